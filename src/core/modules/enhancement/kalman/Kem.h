// Kalman filtering of noisy speech with EM re-estimation of the speech model.
//
// Speech and noise are autoregressive processes carried in one state vector:
//   s(t) = θ1 s(t-1) + ... + θp s(t-p) + excitation of variance σs²   (predictor form)
//   v(t) = -(c1 v(t-1) + ... + cq v(t-q)) + excitation of variance σn² (polynomial form)
//   y(t) = s(t) + v(t)                                                 (no measurement noise)
// The state is x = [s(t-p) .. s(t), v(t-q) .. v(t)], oldest first in each part,
// e = p + q + 2 values (at most 24). The noise model is estimated once by LPC
// from the start of the signal (or given); the speech model starts in every
// frame from a fourth-order cumulant estimate and is refined by EM: a Kalman
// pass over the frame, then the AR fit to the accumulated second moments.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ProgressSink;

constexpr int kKemMaxSpeechOrder = 16;
constexpr int kKemMaxNoiseOrder = 6;
constexpr int kKemMaxState = kKemMaxSpeechOrder + kKemMaxNoiseOrder + 2;
constexpr int kKemMinFrame = 80;
constexpr int kKemMaxFrame = 2000;
constexpr int kKemMaxIterations = 10;
// Fewest samples the noise estimate accepts (and always more than 2q).
constexpr int kKemMinNoiseSamples = 20;
// Variances never fall below this (signal scale ±1).
constexpr double kKemVarianceFloor = 1e-10;

// Unbiased autocorrelation r(k) = 1/(n-k) Σ_{t=k}^{n-1} x(t) x(t-k), k = 0..m.
std::vector<double> KemAutocorrelation(const double* x, int n, int m);

// Order-m LPC of x(0..n-1) from the unbiased autocorrelation: a1..am (A(z) =
// 1 + a1 z^-1 + ...) followed by the prediction error power. When the normal
// equations are singular (silence) the coefficients are 0, the power is r(0)
// and *solved (when given) is false.
std::vector<double> KemLpc(const double* x, int n, int m, bool* solved = nullptr);

// Mirrored roots lie at most this far from the origin.
constexpr double kKemMaxPoleRadius = 0.999;

// Keeps A(z) = 1 + a1 z^-1 + ... + am z^-m minimum phase, so that the AR
// model 1/A(z) cannot grow without input. When the step-down recursion finds
// a reflection coefficient of magnitude 1 or more, the roots on or outside
// the unit circle are mirrored into it (r -> 1/conj(r), at most
// kKemMaxPoleRadius from the origin), which keeps the shape of |A(e^jw)|; the
// roots inside stay. True when the coefficients changed (they are all zero
// when the roots could not be found).
bool KemStabilize(double* a, int m);

// AR(p) coefficients θ1..θp (predictor form) from the fourth-order cumulants
// of z(0..n-1): one equation per triple 0 <= l <= k <= i <= p-1, solved in the
// least-squares sense. A rank-deficient system falls back to KemLpc on the
// frame, and to θ = 0 when that is singular too. The model is made stable
// (KemStabilize) before it is returned.
std::vector<double> KemCumulantAr(const double* z, int n, int p);

// (1/n) Σ_t (z(t) - θ1 z(t-1) - ... - θm z(t-m))², m = min(t, p).
double KemPredictionErrorPower(const double* z, int n, const double* theta, int p);

// The state-space model of one EM iteration.
struct KemModel {
    int p = 0, q = 0;
    std::vector<double> theta;  // θ1..θp
    std::vector<double> c;      // c1..cq
    double speechVar = 0, noiseVar = 0;
    int StateSize() const { return p + q + 2; }
};

// Row-major e by e matrix in a plain vector (for tests and callers without Eigen).
using KemMatrix = std::vector<double>;

// One Kalman pass (the E-step) over z(0..n-1) from state x0 and covariance P0.
// states receives n + 1 rows of e values (row 0 = x0, row t = the filtered state
// after observation z(t-1)); P the final covariance; A = P0 + Σ_t (x xᵀ + P).
void KemKalmanPass(const KemModel& model, const double* z, int n, const std::vector<double>& x0,
                   const KemMatrix& P0, std::vector<double>& states, KemMatrix& P, KemMatrix& A);

// The parameters of one run.
struct KemParams {
    int p = 10;              // speech AR order, 1..16
    int frameLength = 200;   // L in samples, 80..2000
    int iterations = 5;      // EM iterations per frame, 1..10
    double noiseSeconds = 0.1;  // length of the noise estimate
    int fs = 8000;
    bool estimateNoise = true;
    int q = 1;               // noise AR order, 0..6
    std::array<double, 6> c{};  // given noise coefficients (only c1..cq are used)
    double noisePower = 0;      // given noise excitation variance
};

enum class KemStatus {
    Done,
    Refused,  // a parameter or the signal length is outside the limits; error says which
    Stopped,  // the user stopped the run
};

struct KemResult {
    KemStatus status = KemStatus::Done;
    std::string error;
    std::vector<double> out;  // the enhanced signal, same length and scale as y
};

// True when a key was pressed since the last call (the question then follows).
using KemKeyProbe = std::function<bool()>;

extern const char* const kKemInterruptQuestion;

// Checks the parameters against a signal of n samples; empty when they fit,
// otherwise the text of the box that names the limit.
std::string KemCheckParams(const KemParams& params, int64_t n);

// The whole run over y (scale ±1). Samples that no frame covers (a tail of
// up to 100 samples) keep their input values; a frame whose output is not
// finite passes its input through. Every AR model the filter runs with is
// stable: the noise model (estimated or given), each frame's cumulant
// estimate and each M-step's re-estimate pass through KemStabilize. A model
// it changed takes the prediction error power it leaves on the data it was
// estimated from (a given noise power is kept). Progress is reported per
// frame; after each frame keyPending is asked and, on a key, the user whether
// to go on.
KemResult KemProcessSignal(const KemParams& params, const std::vector<double>& y, ProgressSink* progress = nullptr,
                           const KemKeyProbe& keyPending = {});
