// Joint quantisation of the adaptive- and fixed-codebook gains: a
// conjugate two-stage codebook per rate, searched around the unquantised
// optimum with the fixed gain predicted from past energies.
//
// Follows the ITU-T fixed-point C description of G.729 with Annex D, version
// 1.3 (ITU-T G.729 Software Package Release 2, November 2006) statement by
// statement, the two rates' copies merged into one routine with a table of
// their differences:
//   QuantiseGains, AlignedDifference -> Qua_gain_8k (qua_g8k.c) and
//   Qua_gain_6k (qua_g6k.c); Preselect -> their Gbk_presel;
//   CorrelateTargets -> Corr_xy2 (codld8kd.c).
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
#include "core/modules/applications/phoneline/g729/G729EncoderParts.h"
#include "core/modules/applications/phoneline/g729/G729Tables.h"

namespace g729::enc {

namespace {

// Normalised <a, b> (with `start` added) as mantissa and exponent.
void NormDot(const int16_t* a, const int16_t* b, int16_t& mant, int16_t& exp) {
    int32_t acc = 1;
    for (int i = 0; i < kSubframe; i++) acc = LMac(acc, a[i], b[i]);
    int16_t e = NormL(acc);
    mant = Round(LShl(acc, e));
    exp = e;
}

// Description of one rate's gain codebooks.
struct GainBook {
    const int16_t (*book1)[2];
    const int16_t (*book2)[2];
    const int16_t* map1;
    const int16_t* map2;
    int size1, size2, cand1, cand2;
    const int16_t* thr1;
    const int16_t* thr2;
    const int16_t (*coef)[2];
    const int32_t (*lCoef)[2];
    int16_t invCoef;
    // Q of the summed fixed-gain correction (12 at 8 kbit/s, 13 at 6.4).
    int codeQ;
    // Q of the preselection terms (coef[0][0] * gain is Q20 at 8 kbit/s, Q19 at 6.4).
    int presQ;
    int thr1Q;
};

const GainBook& Book(int rate) {
    static const GainBook k8 = {kGainCb1,     kGainCb2,     kGainMap1,   kGainMap2,   8, 16, 4, 8,
                                kGainThr1,      kGainThr2,      kGainCoef,   kGainCoefL, -17103, 12, 20, 14};
    static const GainBook k6 = {kGainCb1Low,  kGainCb2Low,  kGainMap1Low, kGainMap2Low, 8, 8, 6, 6,
                                kGainThr1Low,   kGainThr2Low,   kGainCoefLow, kGainCoefLLow, -28940, 13, 19, 13};
    return rate == 1 ? k8 : k6;
}

// Preselects the first entries of both stages' candidate windows.
void Preselect(const GainBook& b, const int16_t best[2], int* cand1, int* cand2, int16_t gainPred) {
    // presQ 20 -> shifts of the 8 kbit/s path; 19 one less.
    const int lessQ = 20 - b.presQ;
    int32_t cfbg = LMult(b.coef[0][0], best[0]);
    int32_t acc = LShr(b.lCoef[1][1], 15);
    acc = LAdd(cfbg, acc);
    int16_t acch = ExtractH(acc);
    int32_t preg = LMult(acch, gainPred);
    acc = LShl(LDepositL(best[1]), 7 - lessQ);
    acc = LSub(acc, preg);
    acch = ExtractH(LShl(acc, 2));
    int32_t tmpX = LMult(acch, b.invCoef);

    acc = LShr(b.lCoef[0][1], 10);
    acc = LSub(cfbg, acc);
    acch = ExtractH(acc);
    acch = Mult(acch, gainPred);
    int32_t tmp = LMult(acch, b.coef[1][0]);
    preg = LMult(b.coef[0][0], best[1]);
    acc = LSub(tmp, LShr(preg, 3));
    acch = ExtractH(LShl(acc, 2));
    int32_t tmpY = LMult(acch, b.invCoef);

    const int thr1Shift = (b.thr1Q + 4 + 1) - 16;
    const int thr2Shift = (15 + 4 + 1) - 15;
    const int last1 = b.size1 - b.cand1, last2 = b.size2 - b.cand2;
    int c1 = 0, c2 = 0;
    if (gainPred > 0) {
        while (c1 < last1 && LSub(tmpY, LShr(LMult(b.thr1[c1], gainPred), thr1Shift)) > 0) c1++;
        while (c2 < last2 && LSub(tmpX, LShr(LMult(b.thr2[c2], gainPred), thr2Shift)) > 0) c2++;
    } else {
        while (c1 < last1 && LSub(tmpY, LShr(LMult(b.thr1[c1], gainPred), thr1Shift)) < 0) c1++;
        while (c2 < last2 && LSub(tmpX, LShr(LMult(b.thr2[c2], gainPred), thr2Shift)) < 0) c2++;
    }
    *cand1 = c1;
    *cand2 = c2;
}

// (l1 * 2^-e1) - (l2 * 2^-e2) aligned on the smaller exponent, halved when
// `half`; returns the normalised mantissa and its exponent.
void AlignedDifference(int32_t l1, int16_t e1, int32_t l2, int16_t e2, bool half, int16_t& mant, int16_t& exp) {
    int32_t t;
    int16_t e;
    int h = half ? 1 : 0;
    if (e1 > e2) {
        t = LSub(LShr(l1, Add(Sub(e1, e2), h)), LShr(l2, h));
        e = Sub(e2, h);
    } else {
        t = LSub(LShr(l1, h), LShr(l2, Add(Sub(e2, e1), h)));
        e = Sub(e1, h);
    }
    int16_t sft = NormL(t);
    mant = ExtractH(LShl(t, sft));
    exp = Sub(Add(e, sft), 16);
}

} // namespace

void CorrelateTargets(const int16_t xn[kSubframe], const int16_t y1[kSubframe], const int16_t y2[kSubframe],
                      int16_t g[5], int16_t e[5]) {
    int16_t y2s[kSubframe];
    for (int i = 0; i < kSubframe; i++) y2s[i] = Shr(y2[i], 3);
    int16_t m, x;
    NormDot(y2s, y2s, m, x);
    g[2] = m;
    e[2] = Add(x, 19 - 16);
    NormDot(xn, y2s, m, x);
    g[3] = Negate(m);
    e[3] = Sub(Add(x, 10 - 16), 1);
    NormDot(y1, y2s, m, x);
    g[4] = m;
    e[4] = Sub(Add(x, 10 - 16), 1);
}

int16_t QuantiseGains(int rate, const int16_t code[kSubframe], const int16_t g[5], const int16_t ex[5],
                      int16_t* gainPit, int16_t* gainCode, int16_t tame, int16_t pastEnergyErr[4]) {
    constexpr int16_t kTamedBest = 481; // Q9
    constexpr int16_t kPitchBound = 16383;
    const GainBook& b = Book(rate);

    int16_t gainPred, gainPredExp;
    PredictCodeGain(pastEnergyErr, code, kSubframe, gainPred, gainPredExp);

    // Unquantised optimum: tmp = -1 / (4 c0 c2 - c4^2).
    int16_t denom, expDenom;
    AlignedDifference(LMult(g[0], g[2]), Add(Add(ex[0], ex[2]), 1 - 2), LMult(g[4], g[4]), Add(Add(ex[4], ex[4]), 1),
                      false, denom, expDenom);
    int16_t invDenom = Negate(DivS(16384, denom));
    int16_t expInvDenom = Sub(14 + 15, expDenom);

    int16_t best[2], nume, expNume;
    AlignedDifference(LMult(g[2], g[1]), Add(ex[2], ex[1]), LMult(g[3], g[4]), Add(Add(ex[3], ex[4]), 1), true, nume,
                      expNume);
    best[0] = ExtractH(LShr(LMult(nume, invDenom), Sub(Add(expNume, expInvDenom), 9 + 16 - 1)));
    if (tame == 1 && best[0] > kTamedBest) best[0] = kTamedBest;
    AlignedDifference(LMult(g[0], g[3]), Add(ex[0], ex[3]), LMult(g[1], g[4]), Add(Add(ex[1], ex[4]), 1), true, nume,
                      expNume);
    best[1] = ExtractH(LShr(LMult(nume, invDenom), Sub(Add(expNume, expInvDenom), 2 + 16 - 1)));

    int16_t gainPredQ4;
    if (gainPredExp >= 4)
        gainPredQ4 = Shr(gainPred, Sub(gainPredExp, 4));
    else
        gainPredQ4 = ExtractH(LShl(LDepositL(gainPred), Sub(4 + 16, gainPredExp)));

    int cand1, cand2;
    Preselect(b, best, &cand1, &cand2, gainPredQ4);

    // Distance terms aligned on a common exponent, in double precision.
    const int q = b.codeQ; // 12 or 13
    int16_t expMin[5];
    expMin[0] = Add(ex[0], 13);
    expMin[1] = Add(ex[1], 14);
    expMin[2] = Add(ex[2], Sub(Shl(gainPredExp, 1), 45 - 2 * q));
    expMin[3] = Add(ex[3], Sub(gainPredExp, 15 - q));
    expMin[4] = Add(ex[4], Sub(gainPredExp, 16 - q));
    int16_t eMin = expMin[0];
    for (int i = 1; i < 5; i++)
        if (expMin[i] < eMin) eMin = expMin[i];
    int16_t cHi[5], cLo[5];
    for (int i = 0; i < 5; i++) LExtract(LShr(LDepositH(g[i]), Sub(expMin[i], eMin)), cHi[i], cLo[i]);

    int32_t distMin = INT32_MAX;
    int index1 = cand1, index2 = cand2;
    for (int i = 0; i < b.cand1; i++) {
        for (int j = 0; j < b.cand2; j++) {
            int16_t gPitch = Add(b.book1[cand1 + i][0], b.book2[cand2 + j][0]);
            if (tame == 1 && gPitch >= kPitchBound) continue;
            int16_t t = ExtractL(LShr(LAdd(b.book1[cand1 + i][1], b.book2[cand2 + j][1]), 1));
            int16_t gCode = Mult(gainPred, t);
            int16_t g2Pitch = Mult(gPitch, gPitch);
            int16_t g2Code = Mult(gCode, gCode);
            int16_t gPitCode = Mult(gCode, gPitch);
            int32_t d = Mpy32By16(cHi[0], cLo[0], g2Pitch);
            d = LAdd(d, Mpy32By16(cHi[1], cLo[1], gPitch));
            d = LAdd(d, Mpy32By16(cHi[2], cLo[2], g2Code));
            d = LAdd(d, Mpy32By16(cHi[3], cLo[3], gCode));
            d = LAdd(d, Mpy32By16(cHi[4], cLo[4], gPitCode));
            if (LSub(d, distMin) < 0) {
                distMin = d;
                index1 = cand1 + i;
                index2 = cand2 + j;
            }
        }
    }

    GainsFromCodebook(b.book1[index1], b.book2[index2], rate == 1 ? Rate::k8000 : Rate::k6400, gainPred, gainPredExp,
                      pastEnergyErr, *gainPit, *gainCode);
    return (int16_t)(b.map1[index1] * b.size2 + b.map2[index2]);
}

} // namespace g729::enc
