// Pieces of the G.729 / Annex D coder that its encoder and decoder share:
// sizes, the LP filters, the LSP to LP conversion and interpolation, the LSP
// dequantiser, the fractional pitch predictor, the code gain predictor, the
// pitch parity and the serial bit format. All in the coder's fixed-point
// arithmetic (G729Ops.h).
//
// Where the coder comes from: most of its routines follow the ITU-T
// fixed-point C description of G.729 with Annex D, version 1.3 (ITU-T G.729
// Software Package Release 2, November 2006) statement by statement, because
// the coder has to be bit exact with it; the constants here are its (ld8k.h,
// ld8kd.h). Each .cpp file of this folder names the routines it follows. Our
// own: the object structure and state, the search loops of the algebraic
// codebook, the operators' implementation and the whole-signal driver.
//
// The description's notice (readme.txt of the package, "SOFTWARE AND
// INTELLECTUAL PROPERTY"), which goes with this code derived from it as with
// its tables:
//   This software package is provided as part of ITU-T Recommendation G.729D.
//
//           Original Copyright (c) 1995, AT&T, France Telecom, NTT,
//           Universite de Sherbrooke.
//           All rights reserved.
//           +
//           Copyright (c) 1998, Ericsson, NTT.
//           All rights reserved.
//
// The terms under which the authors give the C description, version 1.3,
// follow it there; README.md (Licence) quotes them whole.
#pragma once

#include <cstdint>

#include "core/modules/applications/phoneline/g729/G729Ops.h"

namespace g729 {

constexpr int kFrame = 80;          // samples per frame (10 ms)
constexpr int kSubframe = 40;       // samples per subframe
constexpr int kOrder = 10;          // LP order
constexpr int kOrderP1 = kOrder + 1;
constexpr int kPitchMin = 20;
constexpr int kPitchMax = 143;
constexpr int kInterpolLen = 11;    // half length + 1 of the 1/3 interpolation filter
constexpr int kMaOrder = 4;         // MA prediction order of the LSPs
constexpr int kSharpMax = 13017;    // pitch sharpening bounds, Q14
constexpr int kSharpMin = 3277;

// The two rates. The number of analysis parameters and of bits per frame
// depend on it.
enum class Rate { k6400, k8000 };
constexpr int kParams8k = 11;
constexpr int kParams6k = 10;
constexpr int kMaxParams = kParams8k;
constexpr int kBits8kTotal = 80;
constexpr int kBits6kTotal = 64;
inline int ParamCount(Rate r) { return r == Rate::k8000 ? kParams8k : kParams6k; }
inline int BitCount(Rate r) { return r == Rate::k8000 ? kBits8kTotal : kBits6kTotal; }

// Serial format: sync word, bit count, one word per bit.
constexpr int16_t kSyncWord = 0x6B21;
constexpr int16_t kBitOne = 0x0081;
constexpr int16_t kBitZero = 0x007F;
constexpr int kSerialWords = 2 + kBits8kTotal;   // 82: room for either rate

// Writes the frame's 2 + BitCount(rate) words (sync, count, bits).
void ParamsToSerial(const int16_t* prm, Rate rate, int16_t* words);
// Reads ParamCount(rate) parameters from BitCount(rate) bit words (the words
// after the two header words): a one is 0x0081, anything else a zero.
void SerialToParams(const int16_t* bitWords, Rate rate, int16_t* prm);

// Parity bit of the first-subframe pitch index (its six most significant bits).
int16_t PitchParity(int16_t pitchIndex);
// 0 when `parity` matches the index, 1 when it does not.
int16_t CheckPitchParity(int16_t pitchIndex, int16_t parity);

// The coder's pseudo-random sequence (seed starts at 21845).
constexpr int16_t kRandomSeed = 21845;
inline int16_t Random(int16_t& seed) {
    seed = ExtractL(LAdd(LShr(LMult(seed, 31821), 1), 13849));
    return seed;
}

// y[n] = sum x[i] h[n-i], h in Q12 (n < len).
void Convolve(const int16_t* x, const int16_t* h, int16_t* y, int len);
// Synthesis 1/A(z), a[0..10] in Q12, len <= 80. `mem` holds the last 10
// outputs; updated when `update`. x and y may be the same buffer. True when
// an operation saturated.
bool AllPoleFilter(const int16_t* a, const int16_t* x, int16_t* y, int len, int16_t* mem, bool update);
// Residual A(z) x: x[-10..-1] must be readable.
void AllZeroFilter(const int16_t* a, const int16_t* x, int16_t* y, int len);
// Second-order IIR section whose output recursion is kept in double
// precision (hi, lo): the coder's input and output high-pass filters.
struct HighPassState {
    int16_t y2Hi = 0, y2Lo = 0, y1Hi = 0, y1Lo = 0, x0 = 0, x1 = 0;
};
// Filters signal[0..n) in place with numerator b and denominator a (a[0]
// unused); the sum is shifted left by stateShift for the recursion and by
// outShift more for the output.
void HighPass(HighPassState& st, const int16_t b[3], const int16_t a[3], int stateShift, int outShift, int16_t* signal,
              int n);
// ap[i] = a[i] gamma^i, i = 0..m.
void ScaleByPowers(const int16_t* a, int16_t gamma, int m, int16_t* ap);

// LSPs (cosine domain, Q15) to a[0..10] in Q12.
void LspToLpc(const int16_t* lsp, int16_t* a);
// LSF (Q15 on the 64-point table) <-> LSP, and the second (Q13 radian) pair.
void LsfToLsp(const int16_t* lsf, int16_t* lsp, int m);
void LspToLsf(const int16_t* lsp, int16_t* lsf, int m);
void LsfToLspQ13(const int16_t* lsf, int16_t* lsp, int m);
void LspToLsfQ13(const int16_t* lsp, int16_t* lsf, int m);
// Interpolated a[] of the first subframe (mean of the two LSP sets) and a[]
// of the second (the new set): az holds 2 x 11 coefficients.
void InterpolateLpcPair(const int16_t* lspOld, const int16_t* lspNew, int16_t* az);
// Unquantised form: az of the first subframe only, plus both LSF sets.
void InterpolateLpcFirst(const int16_t* lspOld, const int16_t* lspNew, int16_t* lsfInt, int16_t* lsfNew, int16_t* az);

// The span + 1 lags from `below` under `centre`, moved to stay inside
// kPitchMin..kPitchMax: the closed-loop search range.
void LagRange(int centre, int below, int span, int16_t& lo, int16_t& hi);
// Adaptive codebook vector with fractional delay t0 + frac/3 (frac in
// -1..1): exc[0..len) from exc[-t0 - 10 ..).
void PastExcitationAt(int16_t* exc, int t0, int frac, int len);

// Predicted code gain of a fixed codevector (gainPred with exponent).
void PredictCodeGain(const int16_t pastEnergyErr[4], const int16_t* code, int len, int16_t& gainPred, int16_t& gainPredExp);
// Pushes the quantised energy error of the gain product (Q13 x Q12).
void PushGainError(int16_t pastEnergyErr[4], int32_t gainProduct);
// Pitch gain (Q14) and code gain of one entry of each gain codebook stage,
// the code gain scaled by the predicted gain; pushes the energy error.
void GainsFromCodebook(const int16_t row1[2], const int16_t row2[2], Rate rate, int16_t gainPred, int16_t gainPredExp,
                       int16_t pastEnergyErr[4], int16_t& gainPitch, int16_t& gainCode);
// Pushes the attenuated mean on an erased frame.
void PushErasedGainError(int16_t pastEnergyErr[4]);

// The MA-predicted LSP quantiser's memory: the last four quantised
// residual vectors (Q13).
struct LspMemory {
    int16_t pastResiduals[kMaOrder][kOrder];
    void Reset();
};
// The initial LSF vector pi (j + 1) / 11 in Q13.
extern const int16_t kLspResetFreq[kOrder];

// Builds the quantised LSFs (Q13) from the codebook indices with predictor
// `mode`, and pushes the new residual into the memory.
void DecodeLsf(int16_t code0, int16_t code1, int16_t code2, int mode, LspMemory& mem, int16_t* lspq);
// Pulls apart neighbours closer than gap: LSPs 0..4, 5..9, and all ten.
void SpreadLowLsp(int16_t* buf, int16_t gap);
void SpreadHighLsp(int16_t* buf, int16_t gap);
void SpreadAllLsp(int16_t* buf, int16_t gap);
void AddLspPrediction(const int16_t* lspResidual, int16_t* lsp, int mode, const LspMemory& mem);
void RemoveLspPrediction(const int16_t* lsp, int16_t* lspResidual, int mode, const LspMemory& mem);
void PushLspResidual(const int16_t* lspResidual, LspMemory& mem);
void MakeLspStable(int16_t* buf);

}  // namespace g729
