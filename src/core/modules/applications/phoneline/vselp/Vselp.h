// IS-54 VSELP speech coder (7950 bit/s, 8 kHz), double precision.
//
// VselpCode encodes a whole signal frame by frame and decodes each frame's
// codes straight away, so the caller receives the decoded speech aligned
// with the input (the 65-sample look-ahead is absorbed: the last up to 64
// samples come out as zero). Every call is a fresh coder; all state lives in
// the objects below.
//
// Where this code comes from: the IS-54 VSELP coder of the ITU-T Software
// Tool Library (G.191), Motorola's reference implementation (vselp.c v.1.3,
// folder src/is54 of the public repository openitu/STL at commit
// 139db49783b5096abf40d4f271d74fda9d591d20), built with its
// double-precision switch. We reproduce it bit for bit, so the encoder and
// decoder follow its routines step by step, in the same order and with the
// same sums; Vselp.cpp names them. The structure (objects instead of global
// buffers, arrays instead of pointer walks), the display hooks and the
// whole-signal calls are ours; the reference's optional adaptive
// post-filter is not implemented.
//
// The reference's notices. Motorola's, as in each of its source files
// (lag.c, v_srch.c, flatv.c, ...), asks that copies and derivative works
// include it and all other proprietary notices:
//                 (C) Copyright 1990, Motorola Inc., U.S.A.
//
// Note:  Reproduction and use for the development of North American digital
//        cellular standards or development of digital speech coding
//        standards within the International Telecommunications Union -
//        Telecommunications Standardization Sector is authorized by Motorola
//        Inc.  No other use is intended or authorized.
//
//        The availability of this material does not provide any license
//        by implication, estoppel, or otherwise under any patent rights
//        of Motorola Inc. or others covering any use of the contents
//        herein.
//
//        Any copies or derivative works must incude this and all other
//        proprietary notices.
//
//
// Systems Research Laboratories
// Chicago Corporate Research and Development Center
// Motorola Inc.
//
// vselp.c adds to it:
//        Permision has been granted to include this software in ITU-T
//        Software Tool Library, for the only purpose of helping the
//        development of new ITU standards.
//
// and the STL's README.md for the coder reads:
//        COPYRIGHT NOTE: This source code, and all of its derivations,
//        is subject to the "ITU-T General Public License". Please have
//        it  read  in    the  distribution  disk,   or  in  the  ITU-T
//        Recommendation G.191 on "SOFTWARE TOOLS FOR SPEECH AND  AUDIO
//        CODING STANDARDS". In special, this software had its use kindly
//        authorized by Motorola, who keeps the original copyright. See
//        file cpyright on this directory.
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
