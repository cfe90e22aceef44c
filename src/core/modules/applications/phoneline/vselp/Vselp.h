// IS-54 VSELP speech coder (7950 bit/s, 8 kHz), double precision.
//
// VselpCode encodes a whole signal frame by frame and decodes each frame's
// codes straight away, so the caller receives the decoded speech aligned
// with the input (the 65-sample look-ahead is absorbed: the last up to 64
// samples come out as zero). Every call is a fresh coder; all state lives in
// the objects below.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/applications/phoneline/vselp/VselpTables.h"

namespace vselp {

constexpr int kFrame = 160;
constexpr int kSub = 40;
constexpr int kLookAhead = 65;
constexpr int kBuffer = kFrame + kLookAhead;  // 225
constexpr int kWindow = 170;
constexpr int kOrder = 10;
constexpr int kMinLag = 20;
constexpr int kMaxLag = 146;
constexpr int kHistory = kMaxLag;
constexpr int kCodesPerFrame = 27;
constexpr int kBitsPerFrame = 159;
constexpr double kWeighting = 0.8;

using Codes = std::array<int, kCodesPerFrame>;
using Coefs = std::array<double, kOrder>;  // a1 .. a10 (or k1 .. k10)
using Sub = std::array<double, kSub>;

// Number of frames coded for a signal of `count` samples: 0 below 65, else
// (count - 65) / 160 + 1, so 65 samples make one frame and an input that ends
// on a frame boundary gets a last frame of zeros.
int64_t VselpFrameCount(int64_t count);

// Quantiser: the code is the number of thresholds at or below x; the value is
// that code's level. The code never exceeds the table's top level.
struct Quantized {
    int code;
    double value;
};
Quantized VselpQuantize(const QuantTable& table, double x);
double VselpDequantize(const QuantTable& table, int code);

// Step-up and step-down recursions between reflection and direct-form
// coefficients (A(z) = 1 + a1 z^-1 + ... + a10 z^-10). DirectToReflection
// returns true when the set is unstable (some |k| >= 1).
Coefs ReflectionToDirect(const Coefs& k);
bool DirectToReflection(const Coefs& a, Coefs& k);
double ExcitationScale(double energy, const Coefs& k);

// The 7-bit code word's vector: sum of +-basis vectors (bit m set: +).
Sub BuildCodeVector(const double (&basis)[7][40], int word);
// b[n] = history[146 - L + (n mod L)].
Sub PitchVector(const std::array<double, kHistory>& history, int lag);
// v <- v - (<v,u>/<u,u>) u for each vector; nothing when <u,u> <= 1e-20.
void Orthogonalize(std::array<Sub, 7>& vectors, const Sub& u);
// The best of the 128 words for `target` (largest C^2/G), by the Gray-code walk.
int SearchCodebook(const Sub& target, const std::array<Sub, 7>& q);
// The lag (0 or 20..146) whose filtered pitch vector best matches `target`;
// `aw` the weighted coefficients. Incremental over the lags.
int SearchLag(const Sub& target, const Coefs& aw, const std::array<double, kHistory>& history);
// The same by direct convolution for every lag (reference for tests); also
// gives each lag's correlation and energy.
struct LagScore {
    double c = 0, g = 0;
};
int SearchLagDirect(const Sub& target, const Coefs& aw, const std::array<double, kHistory>& history,
                    std::array<LagScore, kMaxLag + 1>* scores = nullptr);
void LagScores(const Sub& target, const Coefs& aw, const std::array<double, kHistory>& history,
               std::array<LagScore, kMaxLag + 1>& scores);
double ScaleFor(const Sub& v, double rs);

// Coefficient sets of one frame as the interpolation sees them.
struct FrameSet {
    Coefs k{};   // quantised reflection coefficients
    Coefs a{};   // direct form
    Coefs aw{};  // weighted direct form
    double r0 = 0;
};
struct SubframeSet {
    Coefs a{}, aw{};
    double rs = 0;
};
// Sets and excitation scale of subframe s (0..3) between prev and cur.
SubframeSet Interpolate(const FrameSet& prev, const FrameSet& cur, int s);
FrameSet MakeFrameSet(const Coefs& k, double r0);

// The decoder: rebuilds speech from a frame's 27 codes.
class VselpDecoder {
public:
    // Decodes one frame into 160 samples in units of full scale.
    void DecodeFrame(const Codes& codes, std::array<double, kFrame>& out);
    // Called after every subframe (for checks that encoder and decoder agree).
    const std::array<double, kHistory>& History() const { return history_; }
    std::vector<std::array<double, kHistory>>* historyLog = nullptr;

private:
    void DecodeSubframe(const Codes& codes, int s, const SubframeSet& set, double* out);
    FrameSet prev_{};
    std::array<double, kHistory> history_{};
    std::array<double, kOrder> synth_{};  // y[n-1] .. y[n-10]
};

// The encoder: codes 160-sample frames with 65 samples of look-ahead.
class VselpEncoder {
public:
    // Feeds the first 65 samples (full-scale units), before the first frame.
    void Prime(const double* x65);
    // Codes one frame: `x160` are the next 160 samples. Returns true when the
    // lattice went unstable in this frame.
    bool EncodeFrame(const double* x160, Codes& codes);
    std::vector<std::array<double, kHistory>>* historyLog = nullptr;

private:
    void HighPass(double* x, int n);
    bool Flat(const double* s, Codes& codes, Coefs& k, double& r0);
    void EncodeSubframe(int j, const SubframeSet& set, int* codes);

    std::array<double, 4> hpX_{}, hpY_{};
    std::array<double, kBuffer> buf_{};
    FrameSet prev_{};
    Coefs olderK_{};                        // the frame before prev_
    std::array<int, kOrder> prevCodes_{};   // r1..r10 codes of prev_ (all 0 before the first frame)
    std::array<double, kOrder> m1_{}, m2_{}, m3_{};
    std::array<double, kHistory> history_{};
};

struct VselpResult {
    int64_t frames = 0;
    std::vector<Codes> codes;          // one entry per frame
    std::vector<std::string> warnings; // e.g. unstable lattice, one line per frame
};

// Codes and decodes `count` samples of `in` into `out` (which the caller
// sized to `count`; it is filled with zeros first).
VselpResult VselpCode(const int16_t* in, int16_t* out, int64_t count);

// Decodes frames of codes alone into 160 samples each.
std::vector<int16_t> VselpDecode(const std::vector<Codes>& frames);

// The output conversion: round half away from zero, saturate.
int16_t VselpToSample(double y);

}  // namespace vselp
