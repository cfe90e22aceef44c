// Shared routines of the G.729 / Annex D coder, following the ITU-T
// fixed-point C description of G.729 with Annex D, version 1.3 (ITU-T G.729
// Software Package Release 2, November 2006) statement by statement:
//   Div32 -> Div_32 (oper_32b.c); Pow2, Log2, InvSqrt -> Pow2, Log2,
//   Inv_sqrt (dspfunc.c, the table interpolation written once);
//   Convolve, AllPoleFilter, AllZeroFilter -> Convolve, Syn_filt, Residu
//   (filterd.c); HighPass -> Pre_Process and Post_Process (pre_proc.c,
//   post_pro.c); ScaleByPowers -> Weight_Az; LspToLpc -> Lsp_Az and
//   Get_lsp_pol; LsfToLsp, LspToLsf, LsfToLspQ13, LspToLsfQ13 -> Lsf_lsp,
//   Lsp_lsf, Lsf_lsp2, Lsp_lsf2; InterpolateLpcPair, InterpolateLpcFirst ->
//   Int_qlpc, Int_lpc (lpcfunc.c); LagRange -> the search range of
//   Enc_lag3D and Dec_lag3D; PastExcitationAt -> Pred_lt_3 (pred_lt3.c);
//   PredictCodeGain, PushGainError, PushErasedGainError -> Gain_predict,
//   Gain_update, Gain_update_erasure (gainpred.c); GainsFromCodebook -> the
//   gain computation of Dec_gain_8k and Dec_gain_6k; SpreadLowLsp,
//   SpreadHighLsp, SpreadAllLsp -> Lsp_expand_1, Lsp_expand_2,
//   Lsp_expand_1_2; AddLspPrediction, RemoveLspPrediction, PushLspResidual,
//   MakeLspStable, DecodeLsf -> Lsp_prev_compose, Lsp_prev_extract,
//   Lsp_prev_update, Lsp_stability, Lsp_get_quant (lspgetq.c);
//   LspMemory::Reset -> Lsp_encw_reset and Lsp_decw_reset.
// ParamsToSerial and SerialToParams write and read the description's
// serial format (prm2bits_ld8kD, bits2prm_ld8kD of bitsd.c) with loops of
// our own; PitchParity gives Parity_Pitch's result by a bit count.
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
#include "core/modules/applications/phoneline/g729/G729Common.h"

#include <algorithm>

#include "core/modules/applications/phoneline/g729/G729Tables.h"

namespace g729 {

// ---- double-precision helpers ------------------------------------------------

int32_t Div32(int32_t num, int16_t denomHi, int16_t denomLo) {
    // First approximation 1 / denom, refined once by Newton's step.
    const int16_t approx = DivS(0x3fff, denomHi);
    int32_t x = LSub(kMax32, Mpy32By16(denomHi, denomLo, approx));
    int16_t hi, lo;
    LExtract(x, hi, lo);
    x = Mpy32By16(hi, lo, approx);
    LExtract(x, hi, lo);
    int16_t numHi, numLo;
    LExtract(num, numHi, numLo);
    return LShl(Mpy32(numHi, numLo, hi, lo), 2);
}

namespace {
// table[i] (Q16) moved towards table[i + 1] by the 15 bits of x below its
// index bits (bits 1..15 of x).
int32_t Interpolate(const int16_t* table, int i, int32_t x) {
    const int16_t a = static_cast<int16_t>(ExtractL(LShr(x, 1)) & 0x7fff);
    return LMsu(LDepositH(table[i]), Sub(table[i], table[i + 1]), a);
}
}  // namespace

int32_t Pow2(int16_t exponent, int16_t fraction) {
    const int32_t x = LMult(fraction, 32);
    return LShrR(Interpolate(kPow2Table, ExtractH(x), x), Sub(30, exponent));
}

void Log2(int32_t x, int16_t& exponent, int16_t& fraction) {
    if (x <= 0) {
        exponent = 0;
        fraction = 0;
        return;
    }
    const int16_t e = NormL(x);
    x = LShl(x, e);
    exponent = Sub(30, e);
    x = LShr(x, 9);
    fraction = ExtractH(Interpolate(kLog2Table, ExtractH(x) - 32, x));
}

int32_t InvSqrt(int32_t x) {
    if (x <= 0) return 0x3fffffff;
    int16_t e = NormL(x);
    x = LShl(x, e);
    e = Sub(30, e);
    if ((e & 1) == 0) x = LShr(x, 1);
    e = Add(Shr(e, 1), 1);
    x = LShr(x, 9);
    return LShr(Interpolate(kInvSqrtTable, ExtractH(x) - 16, x), e);
}

// ---- serial format -----------------------------------------------------------

namespace {
const int16_t* BitsOf(Rate rate) { return rate == Rate::k8000 ? kBits8k : kBits6k; }
}  // namespace

void ParamsToSerial(const int16_t* prm, Rate rate, int16_t* words) {
    *words++ = kSyncWord;
    *words++ = static_cast<int16_t>(BitCount(rate));
    const int16_t* bits = BitsOf(rate);
    for (int i = 0, n = ParamCount(rate); i < n; ++i) {
        for (int b = bits[i] - 1; b >= 0; --b) *words++ = ((prm[i] >> b) & 1) ? kBitOne : kBitZero;
    }
}

void SerialToParams(const int16_t* bitWords, Rate rate, int16_t* prm) {
    const int16_t* bits = BitsOf(rate);
    for (int i = 0, n = ParamCount(rate); i < n; ++i) {
        int v = 0;
        for (int b = 0; b < bits[i]; ++b) v = (v << 1) | (*bitWords++ == kBitOne ? 1 : 0);
        prm[i] = static_cast<int16_t>(v);
    }
}

int16_t PitchParity(int16_t pitchIndex) {
    // One plus the six most significant of the eight bits, modulo 2.
    return static_cast<int16_t>((1 + __builtin_popcount((pitchIndex >> 2) & 0x3f)) & 1);
}

int16_t CheckPitchParity(int16_t pitchIndex, int16_t parity) {
    return static_cast<int16_t>((PitchParity(pitchIndex) + parity) & 1);
}

// ---- filters -----------------------------------------------------------------

void Convolve(const int16_t* x, const int16_t* h, int16_t* y, int len) {
    for (int n = 0; n < len; ++n) {
        int32_t s = 0;
        for (int i = 0; i <= n; ++i) s = LMac(s, x[i], h[n - i]);
        y[n] = ExtractH(LShl(s, 3));
    }
}

bool AllPoleFilter(const int16_t* a, const int16_t* x, int16_t* y, int len, int16_t* mem, bool update) {
    int16_t tmp[kOrder + 2 * kFrame];
    std::copy(mem, mem + kOrder, tmp);
    int16_t* yy = tmp + kOrder;
    bool ov = false;
    for (int i = 0; i < len; ++i) {
        int32_t s = LMult(x[i], a[0], ov);
        for (int j = 1; j <= kOrder; ++j) s = LMsu(s, a[j], yy[i - j], ov);
        yy[i] = Round(LShl(s, 3, ov), ov);
    }
    std::copy(yy, yy + len, y);
    if (update) std::copy(y + len - kOrder, y + len, mem);
    return ov;
}

void AllZeroFilter(const int16_t* a, const int16_t* x, int16_t* y, int len) {
    for (int i = 0; i < len; ++i) {
        int32_t s = LMult(x[i], a[0]);
        for (int j = 1; j <= kOrder; ++j) s = LMac(s, a[j], x[i - j]);
        y[i] = Round(LShl(s, 3));
    }
}

void HighPass(HighPassState& st, const int16_t b[3], const int16_t a[3], int stateShift, int outShift, int16_t* signal,
              int n) {
    HighPassState p = st;
    for (int i = 0; i < n; i++) {
        const int16_t x2 = p.x1;
        p.x1 = p.x0;
        p.x0 = signal[i];
        int32_t acc = Mpy32By16(p.y1Hi, p.y1Lo, a[1]);
        acc = LAdd(acc, Mpy32By16(p.y2Hi, p.y2Lo, a[2]));
        acc = LMac(acc, p.x0, b[0]);
        acc = LMac(acc, p.x1, b[1]);
        acc = LMac(acc, x2, b[2]);
        acc = LShl(acc, stateShift);
        signal[i] = Round(LShl(acc, outShift));
        p.y2Hi = p.y1Hi;
        p.y2Lo = p.y1Lo;
        LExtract(acc, p.y1Hi, p.y1Lo);
    }
    st = p;
}

void ScaleByPowers(const int16_t* a, int16_t gamma, int m, int16_t* ap) {
    ap[0] = a[0];
    int16_t fac = gamma;
    for (int i = 1; i < m; ++i) {
        ap[i] = Round(LMult(a[i], fac));
        fac = Round(LMult(fac, gamma));
    }
    ap[m] = Round(LMult(a[m], fac));
}

// ---- LSP <-> LP ------------------------------------------------------------------

namespace {

// Coefficients f[0..5] of the polynomial with the five LSPs lsp[0], lsp[2], ...
// as roots (Q24).
void LspPolynomial(const int16_t* lsp, int32_t* f) {
    f[0] = LMult(4096, 2048);
    f[1] = LMsu(0, lsp[0], 512);
    for (int i = 2; i <= 5; ++i) {
        const int16_t q = lsp[2 * (i - 1)];
        f[i] = f[i - 2];
        for (int j = i; j > 1; --j) {
            int16_t hi, lo;
            LExtract(f[j - 1], hi, lo);
            const int32_t t = LShl(Mpy32By16(hi, lo, q), 1);
            f[j] = LSub(LAdd(f[j], f[j - 2]), t);
        }
        f[1] = LMsu(f[1], q, 512);
    }
}

}  // namespace

void LspToLpc(const int16_t* lsp, int16_t* a) {
    int32_t f1[6], f2[6];
    LspPolynomial(lsp, f1);
    LspPolynomial(lsp + 1, f2);
    for (int i = 5; i > 0; --i) {
        f1[i] = LAdd(f1[i], f1[i - 1]);
        f2[i] = LSub(f2[i], f2[i - 1]);
    }
    a[0] = 4096;
    for (int i = 1, j = 10; i <= 5; ++i, --j) {
        a[i] = ExtractL(LShrR(LAdd(f1[i], f2[i]), 13));
        a[j] = ExtractL(LShrR(LSub(f1[i], f2[i]), 13));
    }
}

void LsfToLsp(const int16_t* lsf, int16_t* lsp, int m) {
    for (int i = 0; i < m; ++i) {
        const int ind = Shr(lsf[i], 8);
        const int16_t offset = static_cast<int16_t>(lsf[i] & 0xff);
        const int32_t t = LMult(Sub(kCosTable[ind + 1], kCosTable[ind]), offset);
        lsp[i] = Add(kCosTable[ind], ExtractL(LShr(t, 9)));
    }
}

void LspToLsf(const int16_t* lsp, int16_t* lsf, int m) {
    int ind = 63;
    for (int i = m - 1; i >= 0; --i) {
        while (kCosTable[ind] < lsp[i]) --ind;
        const int32_t t = LMult(Sub(lsp[i], kCosTable[ind]), kAcosSlope[ind]);
        lsf[i] = Add(Round(LShl(t, 3)), Shl(static_cast<int16_t>(ind), 8));
    }
}

void LsfToLspQ13(const int16_t* lsf, int16_t* lsp, int m) {
    for (int i = 0; i < m; ++i) {
        const int16_t freq = Mult(lsf[i], 20861);
        int ind = Shr(freq, 8);
        const int16_t offset = static_cast<int16_t>(freq & 0xff);
        if (ind > 63) ind = 63;
        const int32_t t = LMult(kCosSlope[ind], offset);
        lsp[i] = Add(kCos2Table[ind], ExtractL(LShr(t, 13)));
    }
}

void LspToLsfQ13(const int16_t* lsp, int16_t* lsf, int m) {
    int ind = 63;
    for (int i = m - 1; i >= 0; --i) {
        while (kCos2Table[ind] < lsp[i]) {
            --ind;
            if (ind <= 0) break;
        }
        const int16_t offset = Sub(lsp[i], kCos2Table[ind]);
        const int32_t t = LMult(kAcosSlope2[ind], offset);
        const int16_t freq = Add(Shl(static_cast<int16_t>(ind), 9), ExtractL(LShr(t, 12)));
        lsf[i] = Mult(freq, 25736);
    }
}

void InterpolateLpcPair(const int16_t* lspOld, const int16_t* lspNew, int16_t* az) {
    int16_t lsp[kOrder];
    for (int i = 0; i < kOrder; ++i) lsp[i] = Add(Shr(lspNew[i], 1), Shr(lspOld[i], 1));
    LspToLpc(lsp, az);
    LspToLpc(lspNew, az + kOrderP1);
}

void InterpolateLpcFirst(const int16_t* lspOld, const int16_t* lspNew, int16_t* lsfInt, int16_t* lsfNew, int16_t* az) {
    int16_t lsp[kOrder];
    for (int i = 0; i < kOrder; ++i) lsp[i] = Add(Shr(lspNew[i], 1), Shr(lspOld[i], 1));
    LspToLpc(lsp, az);
    LspToLsf(lsp, lsfInt, kOrder);
    LspToLsf(lspNew, lsfNew, kOrder);
}

// ---- pitch --------------------------------------------------------------------------

void LagRange(int centre, int below, int span, int16_t& lo, int16_t& hi) {
    lo = static_cast<int16_t>(std::max(centre - below, kPitchMin));
    hi = static_cast<int16_t>(lo + span);
    if (hi > kPitchMax) {
        hi = kPitchMax;
        lo = static_cast<int16_t>(hi - span);
    }
}

void PastExcitationAt(int16_t* exc, int t0, int frac, int len) {
    const int16_t* x0 = exc - t0;
    frac = -frac;
    if (frac < 0) {
        frac += 3;
        --x0;
    }
    const int16_t* c1 = &kInter3Long[frac];
    const int16_t* c2 = &kInter3Long[3 - frac];
    for (int j = 0; j < len; ++j) {
        const int16_t* x1 = x0++;
        const int16_t* x2 = x0;
        int32_t s = 0;
        for (int i = 0, k = 0; i < 10; ++i, k += 3) {
            s = LMac(s, x1[-i], c1[k]);
            s = LMac(s, x2[i], c2[k]);
        }
        exc[j] = Round(s);
    }
}

// ---- gains --------------------------------------------------------------------------

void PredictCodeGain(const int16_t pastEnergyErr[4], const int16_t* code, int len, int16_t& gainPred, int16_t& gainPredExp) {
    int32_t t = 0;
    for (int i = 0; i < len; ++i) t = LMac(t, code[i], code[i]);
    int16_t e, f;
    Log2(t, e, f);
    t = Mpy32By16(e, f, -24660);
    t = LMac(t, 32588, 32);
    t = LShl(t, 10);
    for (int i = 0; i < 4; ++i) t = LMac(t, kGainPred[i], pastEnergyErr[i]);
    gainPred = ExtractH(t);
    t = LShr(LMult(gainPred, 5439), 8);
    LExtract(t, e, f);
    gainPred = ExtractL(Pow2(14, f));
    gainPredExp = Sub(14, e);
}

void PushGainError(int16_t pastEnergyErr[4], int32_t gainProduct) {
    for (int i = 3; i > 0; --i) pastEnergyErr[i] = pastEnergyErr[i - 1];
    int16_t e, f;
    Log2(gainProduct, e, f);
    const int32_t acc = LComp(Sub(e, 13), f);
    pastEnergyErr[0] = Mult(ExtractH(LShl(acc, 13)), 24660);
}

void GainsFromCodebook(const int16_t row1[2], const int16_t row2[2], Rate rate, int16_t gainPred, int16_t gainPredExp,
                       int16_t pastEnergyErr[4], int16_t& gainPitch, int16_t& gainCode) {
    gainPitch = Add(row1[0], row2[0]);
    const int32_t sum = LAdd(row1[1], row2[1]);
    // The 6.4 kbit/s books hold the correction at twice the scale of the
    // 8 kbit/s ones: halved, it gives the same product.
    const bool full = rate == Rate::k8000;
    const int32_t gainProduct = full ? sum : LShr(sum, 1);
    const int16_t t = ExtractL(full ? LShr(sum, 1) : gainProduct);
    gainCode = ExtractH(LShl(LMult(t, gainPred), Add(Negate(gainPredExp), full ? 4 : 3)));
    PushGainError(pastEnergyErr, gainProduct);
}

void PushErasedGainError(int16_t pastEnergyErr[4]) {
    int32_t t = 0;
    for (int i = 0; i < 4; ++i) t = LAdd(t, pastEnergyErr[i]);
    int16_t mean = Sub(ExtractL(LShr(t, 2)), 4096);
    if (mean < -14336) mean = -14336;
    for (int i = 3; i > 0; --i) pastEnergyErr[i] = pastEnergyErr[i - 1];
    pastEnergyErr[0] = mean;
}

// ---- LSP dequantiser ----------------------------------------------------------------

const int16_t kLspResetFreq[kOrder] = {2339, 4679, 7018, 9358, 11698, 14037, 16377, 18717, 21056, 23396};

void LspMemory::Reset() {
    for (auto& row : pastResiduals) std::copy(kLspResetFreq, kLspResetFreq + kOrder, row);
}

namespace {
void ExpandRange(int16_t* buf, int16_t gap, int first, int end) {
    for (int j = first; j < end; ++j) {
        const int16_t diff = Sub(buf[j - 1], buf[j]);
        const int16_t tmp = Shr(Add(diff, gap), 1);
        if (tmp > 0) {
            buf[j - 1] = Sub(buf[j - 1], tmp);
            buf[j] = Add(buf[j], tmp);
        }
    }
}
}  // namespace

void SpreadLowLsp(int16_t* buf, int16_t gap) { ExpandRange(buf, gap, 1, kOrder / 2); }
void SpreadHighLsp(int16_t* buf, int16_t gap) { ExpandRange(buf, gap, kOrder / 2, kOrder); }
void SpreadAllLsp(int16_t* buf, int16_t gap) { ExpandRange(buf, gap, 1, kOrder); }

void AddLspPrediction(const int16_t* lspResidual, int16_t* lsp, int mode, const LspMemory& mem) {
    for (int j = 0; j < kOrder; ++j) {
        int32_t acc = LMult(lspResidual[j], kLspMaSum[mode][j]);
        for (int k = 0; k < kMaOrder; ++k) acc = LMac(acc, mem.pastResiduals[k][j], kLspMaPred[mode][k][j]);
        lsp[j] = ExtractH(acc);
    }
}

void RemoveLspPrediction(const int16_t* lsp, int16_t* lspResidual, int mode, const LspMemory& mem) {
    for (int j = 0; j < kOrder; ++j) {
        int32_t t = LDepositH(lsp[j]);
        for (int k = 0; k < kMaOrder; ++k) t = LMsu(t, mem.pastResiduals[k][j], kLspMaPred[mode][k][j]);
        t = LMult(ExtractH(t), kLspMaSumInv[mode][j]);
        lspResidual[j] = ExtractH(LShl(t, 3));
    }
}

void PushLspResidual(const int16_t* lspResidual, LspMemory& mem) {
    for (int k = kMaOrder - 1; k > 0; --k) std::copy(mem.pastResiduals[k - 1], mem.pastResiduals[k - 1] + kOrder, mem.pastResiduals[k]);
    std::copy(lspResidual, lspResidual + kOrder, mem.pastResiduals[0]);
}

void MakeLspStable(int16_t* buf) {
    constexpr int16_t kLow = 40, kHigh = 25681, kGap3 = 321;
    for (int j = 0; j < kOrder - 1; ++j) {
        if (buf[j + 1] < buf[j]) std::swap(buf[j], buf[j + 1]);
    }
    if (buf[0] < kLow) buf[0] = kLow;
    for (int j = 0; j < kOrder - 1; ++j) {
        if (int32_t{buf[j + 1]} - buf[j] < kGap3) buf[j + 1] = Add(buf[j], kGap3);
    }
    if (buf[kOrder - 1] > kHigh) buf[kOrder - 1] = kHigh;
}

void DecodeLsf(int16_t code0, int16_t code1, int16_t code2, int mode, LspMemory& mem, int16_t* lspq) {
    int16_t buf[kOrder];
    for (int j = 0; j < kOrder / 2; ++j) buf[j] = Add(kLspCb1[code0][j], kLspCb2[code1][j]);
    for (int j = kOrder / 2; j < kOrder; ++j) buf[j] = Add(kLspCb1[code0][j], kLspCb2[code2][j]);
    SpreadAllLsp(buf, 10);
    SpreadAllLsp(buf, 5);
    AddLspPrediction(buf, lspq, mode, mem);
    PushLspResidual(buf, mem);
    MakeLspStable(lspq);
}

}  // namespace g729
