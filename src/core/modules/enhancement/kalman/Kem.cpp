#include "core/modules/enhancement/kalman/Kem.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <complex>

#include "core/framework/Progress.h"
#include "core/signal/Notify.h"

const char* const kKemInterruptQuestion = "Calculation interrupted by User\nContinue working?";

namespace {

// Matrices and vectors of the state never exceed 24 values a side: no heap.
using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor, kKemMaxState, kKemMaxState>;
using Vec = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, kKemMaxState, 1>;
using SmallMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, kKemMaxSpeechOrder,
                               kKemMaxSpeechOrder>;
using SmallVec = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, kKemMaxSpeechOrder, 1>;

// An innovation variance at or below this is no information: the step keeps its prediction.
constexpr double kTinyInnovation = 1e-20;
// Pivots below this fraction of the largest count as zero (rank of the cumulant system).
constexpr double kRankThreshold = 1e-9;

bool AllFinite(const double* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// True when every reflection coefficient of A(z) = 1 + a1 z^-1 + ... + am z^-m
// lies strictly inside (-1, 1): the step-down (backward Levinson) recursion.
bool MinimumPhase(const double* a, int m) {
    std::vector<double> cur(a, a + m), next(static_cast<size_t>(m));
    for (int i = m; i >= 1; --i) {
        const double k = cur[i - 1];
        if (!(std::fabs(k) < 1)) return false;
        const double scale = 1 / (1 - k * k);
        for (int j = 1; j < i; ++j) next[j - 1] = (cur[j - 1] - k * cur[i - j - 1]) * scale;
        std::copy(next.begin(), next.begin() + (i - 1), cur.begin());
    }
    return true;
}

// KemStabilize for a predictor θ1..θp (A(z) = 1 - θ1 z^-1 - ... - θp z^-p).
bool StabilizePredictor(double* theta, int p) {
    std::vector<double> a(theta, theta + std::max(p, 0));
    for (double& v : a) v = -v;
    if (!KemStabilize(a.data(), p)) return false;
    for (int m = 0; m < p; ++m) theta[m] = -a[m];
    return true;
}

// The two AR rows of the transition matrix F. The other rows shift the state:
// F[j][j+1] = 1 for j < p and for p+1 <= j < e-1.
struct Transition {
    int p = 0, q = 0, e = 0;
    double speech[kKemMaxSpeechOrder + 1] = {};  // F[p][0..p]: 0, θp, ..., θ1
    double noise[kKemMaxNoiseOrder + 1] = {};    // F[e-1][p+1..e-1]: 0, -cq, ..., -c1

    void Set(int p_, int q_, const double* theta, const double* c) {
        p = p_;
        q = q_;
        e = p + q + 2;
        speech[0] = 0;
        for (int j = 1; j <= p; ++j) speech[j] = theta[p - j];
        noise[0] = 0;
        for (int j = 1; j <= q; ++j) noise[j] = -c[q - j];
    }

    // out = F in, for in of e rows (a matrix) using the companion structure.
    template <typename In, typename Out>
    void Apply(const In& in, Out& out) const {
        for (int j = 0; j < p; ++j) out.row(j) = in.row(j + 1);
        out.row(p).setZero();
        for (int j = 1; j <= p; ++j) out.row(p) += speech[j] * in.row(j);
        for (int j = 0; j < q; ++j) out.row(p + 1 + j) = in.row(p + 2 + j);
        out.row(e - 1).setZero();
        for (int j = 1; j <= q; ++j) out.row(e - 1) += noise[j] * in.row(p + 1 + j);
    }
};

// Storage of the cumulant fit, kept from frame to frame.
struct CumulantWork {
    Eigen::MatrixXd G;
    Eigen::VectorXd h;
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr;
    std::vector<double> pair, triple;
};

// Storage of one run, made once and reused by every frame and iteration.
struct Work {
    int e = 0;
    Mat P, Pm, B, C, A, P0;
    Vec x, xm, K, g;
    std::vector<double> states;  // (L + 1) rows of e values
    double theta[kKemMaxSpeechOrder] = {};
    CumulantWork cumulants;

    Work(int e_, int maxFrame) : e(e_) {
        P.setZero(e, e);
        Pm.setZero(e, e);
        B.setZero(e, e);
        C.setZero(e, e);
        A.setZero(e, e);
        P0.setZero(e, e);
        x.setZero(e);
        xm.setZero(e);
        K.setZero(e);
        g.setZero(e);
        states.assign(static_cast<size_t>(maxFrame + 1) * e, 0.0);
    }
};

// One Kalman pass over z(0..n-1): states rows 0..n, P the final covariance,
// A = P0 + Σ (x xᵀ + P). x0 is read before states row 0 is written.
void KalmanPass(const Transition& F, double speechVar, double noiseVar, const double* z, int n, const double* x0,
                Work& w) {
    const int e = w.e, p = F.p;
    double* X = w.states.data();
    std::copy(x0, x0 + e, X);
    for (int i = 0; i < e; ++i) w.x(i) = x0[i];
    w.P = w.P0;
    w.A = w.P0;
    for (int t = 1; t <= n; ++t) {
        // Prediction of the state and of its covariance, F P Fᵀ = (F (F P)ᵀ)ᵀ.
        F.Apply(w.x, w.xm);
        F.Apply(w.P, w.B);
        w.B.transposeInPlace();
        F.Apply(w.B, w.C);
        w.Pm = w.C.transpose();
        w.Pm(p, p) += speechVar;
        w.Pm(e - 1, e - 1) += noiseVar;

        // The observation is s(t) + v(t): H = e_p + e_{e-1}.
        const double d = w.Pm(p, p) + w.Pm(p, e - 1) + w.Pm(e - 1, p) + w.Pm(e - 1, e - 1);
        if (d > kTinyInnovation && std::isfinite(d)) {
            w.K = (w.Pm.col(p) + w.Pm.col(e - 1)) / d;
            w.g = (w.Pm.row(p) + w.Pm.row(e - 1)).transpose();
            w.P = w.Pm - w.K * w.g.transpose();
            w.x = w.xm + w.K * (z[t - 1] - w.xm(p) - w.xm(e - 1));
        } else {
            w.P = w.Pm;
            w.x = w.xm;
        }
        w.A.noalias() += w.x * w.x.transpose();
        w.A += w.P;
        double* row = X + static_cast<size_t>(t) * e;
        for (int i = 0; i < e; ++i) row[i] = w.x(i);
    }
}

// The M-step: the speech AR model that fits the accumulated moments A over n
// observations. False (θ and σs² unchanged) when the system is singular. The
// moments of a short frame need not give a stable model; a stabilized one
// takes the mean squared prediction error it leaves on the same moments.
bool MStep(const Mat& A, int p, int n, double* theta, double& speechVar) {
    SmallMat R = A.topLeftCorner(p, p);
    SmallVec b(p);
    for (int j = 0; j < p; ++j) b(j) = A(p, j);
    Eigen::FullPivLU<SmallMat> lu(R);
    if (!lu.isInvertible()) return false;
    const SmallVec phi = lu.solve(b);
    double var = (A(p, p) - phi.dot(b)) / n;
    if (!phi.allFinite() || !std::isfinite(var)) return false;
    double next[kKemMaxSpeechOrder];
    for (int m = 1; m <= p; ++m) next[m - 1] = phi(p - m);
    if (StabilizePredictor(next, p)) {
        // The residual s(t) - θ1 s(t-1) - ... is a·x with a(j) = -θ(p-j), a(p) = 1.
        Vec a(p + 1);
        for (int j = 0; j < p; ++j) a(j) = -next[p - 1 - j];
        a(p) = 1;
        var = a.dot(A.topLeftCorner(p + 1, p + 1) * a) / n;
        if (!std::isfinite(var)) return false;
    }
    std::copy(next, next + p, theta);
    speechVar = std::max(var, kKemVarianceFloor);
    return true;
}

// θ1..θp into theta (p values) from the cumulants of z(0..n-1).
void CumulantAr(const double* z, int n, int p, CumulantWork& work, double* theta) {
    std::fill(theta, theta + std::max(p, 0), 0.0);
    if (p <= 0 || n <= p) return;
    const std::vector<double> r = KemAutocorrelation(z, n, p);
    auto R = [&](int k) { return r[std::abs(k)]; };

    const int equations = p * (p + 1) * (p + 2) / 6;
    Eigen::MatrixXd& G = work.G;
    Eigen::VectorXd& h = work.h;
    G.resize(equations, p);
    h.resize(equations);
    // The product z(t-i) z(t-k) is shared by every l, and the triple product
    // z(t-i) z(t-k) z(t-l) by every m: each fourth moment is then one dot product.
    std::vector<double>& pair = work.pair;
    std::vector<double>& triple = work.triple;
    pair.resize(static_cast<size_t>(n));
    triple.resize(static_cast<size_t>(n));
    int row = 0;
    for (int i = 0; i < p; ++i) {
        for (int k = 0; k <= i; ++k) {
            for (int t = i; t < n; ++t) pair[t] = z[t - i] * z[t - k];
            for (int l = 0; l <= k; ++l) {
                for (int t = i; t < n; ++t) triple[t] = pair[t] * z[t - l];
                for (int m = 0; m <= p; ++m) {
                    const int u = std::max(m, i);
                    double s = 0;
                    for (int t = u; t < n; ++t) s += z[t - m] * triple[t];
                    const double moment = s / (n - u);
                    const double cumulant =
                        moment - R(m - i) * R(k - l) - R(m - k) * R(i - l) - R(m - l) * R(i - k);
                    if (m == 0)
                        h(row) = cumulant;
                    else
                        G(row, m - 1) = cumulant;
                }
                ++row;
            }
        }
    }

    bool ok = G.allFinite() && h.allFinite();
    if (ok) {
        // Least squares on G itself: no squared condition number.
        Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& qr = work.qr;
        qr.compute(G);
        qr.setThreshold(kRankThreshold);
        ok = qr.rank() == p;
        if (ok) {
            const Eigen::VectorXd solution = qr.solve(h);
            ok = solution.allFinite();
            if (ok)
                for (int m = 0; m < p; ++m) theta[m] = solution(m);
        }
    }
    if (!ok) {
        // No usable higher-order statistics (silence, Gaussian-like frames): plain LPC.
        bool solved = false;
        const std::vector<double> a = KemLpc(z, n, p, &solved);
        for (int m = 0; m < p; ++m) theta[m] = solved ? -a[m] : 0.0;
    }
    // A nearly silent frame (a trace of a tone, dither) can fit a model whose
    // poles lie outside the unit circle; the filter would grow without bound.
    StabilizePredictor(theta, p);
}

// One frame of n samples: writes n output samples. X0 holds one starting state
// per iteration number and receives this frame's last states.
void ProcessFrame(const double* z, int n, double* out, std::vector<double>& X0, Transition& F, const double* c,
                  double noiseVar, int p, int q, int iterations, Work& w) {
    const int e = w.e;
    double* theta = w.theta;
    CumulantAr(z, n, p, w.cumulants, theta);
    double speechVar = std::max(KemPredictionErrorPower(z, n, theta, p), kKemVarianceFloor);
    if (!std::isfinite(speechVar)) speechVar = kKemVarianceFloor;
    w.P0.setZero();
    for (int i = 0; i <= p; ++i) w.P0(i, i) = speechVar;
    for (int i = p + 1; i < e; ++i) w.P0(i, i) = noiseVar;

    for (int k = 0; k < iterations; ++k) {
        F.Set(p, q, theta, c);
        double* x0 = X0.data() + static_cast<size_t>(k) * e;
        KalmanPass(F, speechVar, noiseVar, z, n, x0, w);
        MStep(w.A, p, n, theta, speechVar);
        const double* last = w.states.data() + static_cast<size_t>(n) * e;
        // A state that went non-finite would spoil every later frame: start afresh.
        if (AllFinite(last, e))
            std::copy(last, last + e, x0);
        else
            std::fill(x0, x0 + e, 0.0);
    }
    bool finite = true;
    for (int t = 1; t <= n; ++t) {
        out[t - 1] = w.states[static_cast<size_t>(t) * e + p];
        finite = finite && std::isfinite(out[t - 1]);
    }
    if (!finite) std::copy(z, z + n, out);
}

}  // namespace

std::vector<double> KemAutocorrelation(const double* x, int n, int m) {
    std::vector<double> r(static_cast<size_t>(m) + 1, 0.0);
    for (int k = 0; k <= m && k < n; ++k) {
        double s = 0;
        for (int t = k; t < n; ++t) s += x[t] * x[t - k];
        r[k] = s / (n - k);
    }
    return r;
}

std::vector<double> KemLpc(const double* x, int n, int m, bool* solved) {
    std::vector<double> result(static_cast<size_t>(m) + 1, 0.0);
    const std::vector<double> r = KemAutocorrelation(x, n, m);
    result[m] = r[0];
    if (solved) *solved = false;
    if (m == 0) {
        if (solved) *solved = true;
        return result;
    }
    if (!(r[0] > 0) || !std::isfinite(r[0]) || n <= m) return result;
    Eigen::MatrixXd R(m, m);
    Eigen::VectorXd rhs(m);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) R(i, j) = r[std::abs(i - j)];
        rhs(i) = -r[i + 1];
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(R);
    if (ldlt.info() != Eigen::Success) return result;
    // Singular (or nearly) when a pivot of D vanishes against r(0).
    const Eigen::VectorXd D = ldlt.vectorD();
    if (!(D.minCoeff() > 1e-12 * r[0])) return result;
    const Eigen::VectorXd a = ldlt.solve(rhs);
    if (!a.allFinite()) return result;
    double power = r[0];
    for (int i = 0; i < m; ++i) {
        result[i] = a(i);
        power += a(i) * r[i + 1];
    }
    result[m] = power;
    if (solved) *solved = true;
    return result;
}

bool KemStabilize(double* a, int m) {
    if (m <= 0 || MinimumPhase(a, m)) return false;
    // The roots of z^m + a1 z^(m-1) + ... + am: the eigenvalues of the companion matrix.
    Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(m, m);
    for (int j = 0; j < m; ++j) companion(0, j) = -a[j];
    for (int i = 1; i < m; ++i) companion(i, i - 1) = 1;
    Eigen::EigenSolver<Eigen::MatrixXd> solver(companion, false);
    std::vector<std::complex<double>> poly(static_cast<size_t>(m) + 1, 0.0);
    poly[0] = 1;
    bool found = solver.info() == Eigen::Success;
    for (int i = 0; found && i < m; ++i) {
        std::complex<double> r = solver.eigenvalues()(i);
        const double radius = std::abs(r);
        if (!std::isfinite(radius)) found = false;
        if (radius >= 1) r = std::polar(std::min(1 / radius, kKemMaxPoleRadius), std::arg(r));
        // poly *= (1 - r z^-1)
        for (int j = i + 1; j >= 1; --j) poly[j] -= r * poly[j - 1];
    }
    for (int j = 0; j < m; ++j) a[j] = found ? poly[j + 1].real() : 0.0;
    if (found && !MinimumPhase(a, m)) std::fill(a, a + m, 0.0);
    return true;
}

std::vector<double> KemCumulantAr(const double* z, int n, int p) {
    CumulantWork work;
    std::vector<double> theta(static_cast<size_t>(std::max(p, 0)), 0.0);
    CumulantAr(z, n, p, work, theta.data());
    return theta;
}

double KemPredictionErrorPower(const double* z, int n, const double* theta, int p) {
    if (n <= 0) return 0;
    double sum = 0;
    for (int t = 0; t < n; ++t) {
        double err = z[t];
        const int m = std::min(t, p);
        for (int j = 1; j <= m; ++j) err -= theta[j - 1] * z[t - j];
        sum += err * err;
    }
    return sum / n;
}

void KemKalmanPass(const KemModel& model, const double* z, int n, const std::vector<double>& x0,
                   const KemMatrix& P0, std::vector<double>& states, KemMatrix& P, KemMatrix& A) {
    const int e = model.StateSize();
    Transition F;
    F.Set(model.p, model.q, model.theta.data(), model.c.data());
    Work w(e, n);
    for (int i = 0; i < e; ++i)
        for (int j = 0; j < e; ++j) w.P0(i, j) = P0[static_cast<size_t>(i) * e + j];
    KalmanPass(F, model.speechVar, model.noiseVar, z, n, x0.data(), w);
    states.assign(w.states.begin(), w.states.begin() + static_cast<size_t>(n + 1) * e);
    P.resize(static_cast<size_t>(e) * e);
    A.resize(static_cast<size_t>(e) * e);
    for (int i = 0; i < e; ++i)
        for (int j = 0; j < e; ++j) {
            P[static_cast<size_t>(i) * e + j] = w.P(i, j);
            A[static_cast<size_t>(i) * e + j] = w.A(i, j);
        }
}

std::string KemCheckParams(const KemParams& s, int64_t n) {
    if (s.p < 1 || s.p > kKemMaxSpeechOrder) return "The speech LPC order must be between 1 and 16.";
    if (s.iterations < 1 || s.iterations > kKemMaxIterations)
        return "The number of iterations must be between 1 and 10.";
    if (s.q < 0 || s.q > kKemMaxNoiseOrder) return "The noise LPC order must be between 0 and 6.";
    if (s.fs <= 0) return "The signal has no sample rate.";
    if (s.frameLength < kKemMinFrame || s.frameLength > kKemMaxFrame)
        return "A frame must hold between 80 and 2000 samples; the frame length gives " +
               std::to_string(s.frameLength) + " samples at " + std::to_string(s.fs) + " Hz.";
    if (s.estimateNoise) {
        const double nv = std::trunc(s.fs * s.noiseSeconds);
        if (!std::isfinite(nv) || nv >= static_cast<double>(n))
            return "The signal must be longer than the noise segment (" +
                   std::to_string(static_cast<long long>(std::min(nv, 1e15))) + " samples); it has " +
                   std::to_string(static_cast<long long>(n)) + ".";
        const int minimum = std::max(kKemMinNoiseSamples, 2 * s.q + 1);
        if (nv < minimum)
            return "The noise segment must hold at least " + std::to_string(minimum) + " samples; it holds " +
                   std::to_string(static_cast<long long>(nv)) + ".";
    }
    return {};
}

KemResult KemProcessSignal(const KemParams& s, const std::vector<double>& y, ProgressSink* progress,
                           const KemKeyProbe& keyPending) {
    KemResult result;
    const int64_t N = static_cast<int64_t>(y.size());
    result.error = KemCheckParams(s, N);
    if (!result.error.empty()) {
        result.status = KemStatus::Refused;
        return result;
    }
    // Samples that no frame reaches keep their input values.
    result.out = y;

    // The noise model, fixed for the run.
    std::array<double, kKemMaxNoiseOrder> c{};
    double noiseVar = s.noisePower;
    for (int j = 0; j < s.q; ++j) c[j] = s.c[j];
    // The noise segment at the start of the signal, when the model is estimated there.
    const int nv = s.estimateNoise ? static_cast<int>(std::trunc(s.fs * s.noiseSeconds)) : 0;
    if (s.estimateNoise) {
        if (s.q == 0) {
            double sum = 0;
            for (int t = 0; t < nv; ++t) sum += y[t] * y[t];
            noiseVar = sum / nv;
        } else {
            const std::vector<double> a = KemLpc(y.data(), nv, s.q);
            for (int j = 0; j < s.q; ++j) c[j] = a[j];
            noiseVar = a[s.q];
        }
    }
    for (int j = 0; j < s.q; ++j)
        if (!std::isfinite(c[j])) c[j] = 0;
    // The noise model runs through the whole signal: it must be stable. An
    // estimated one that changed takes its prediction error power over the
    // noise segment, Σ Σ a(i) a(j) r(|i-j|) with a(0) = 1.
    if (KemStabilize(c.data(), s.q) && s.estimateNoise) {
        const std::vector<double> r = KemAutocorrelation(y.data(), nv, s.q);
        noiseVar = 0;
        for (int i = 0; i <= s.q; ++i)
            for (int j = 0; j <= s.q; ++j)
                noiseVar += (i ? c[i - 1] : 1.0) * (j ? c[j - 1] : 1.0) * r[std::abs(i - j)];
    }
    if (!std::isfinite(noiseVar) || noiseVar < kKemVarianceFloor) noiseVar = kKemVarianceFloor;

    const int L = s.frameLength;
    const int64_t frames = N / L;
    const int64_t tail = N - frames * L;
    const int64_t total = frames + (tail > 100 ? 1 : 0);
    if (total == 0) return result;

    const int e = s.p + s.q + 2;
    Work w(e, L);
    Transition F;
    std::vector<double> X0(static_cast<size_t>(s.iterations) * e);
    for (int k = 0; k < s.iterations; ++k)
        for (int i = 0; i < e; ++i) X0[static_cast<size_t>(k) * e + i] = y[i];

    for (int64_t f = 0; f < total; ++f) {
        const int64_t offset = f * L;
        const int n = f < frames ? L : static_cast<int>(tail);
        ProcessFrame(y.data() + offset, n, result.out.data() + offset, X0, F, c.data(), noiseVar, s.p, s.q,
                     s.iterations, w);
        ReportProgress(progress, static_cast<int>(100 * (f + 1) / total));
        if (keyPending && keyPending() && !AskYesNo(kKemInterruptQuestion, "Wavelore")) {
            result.status = KemStatus::Stopped;
            result.out.clear();
            return result;
        }
    }
    return result;
}
