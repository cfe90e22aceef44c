// Pitch analysis of the encoder: open-loop lag on the weighted speech,
// closed-loop fractional lag, lag coding and the adaptive-codebook gain.
//
// Follows the ITU-T fixed-point C description of G.729 with Annex D, version
// 1.3 (ITU-T G.729 Software Package Release 2, November 2006) (pitchd.c)
// statement by statement:
//   OpenLoopPitch, BestLag -> Pitch_ol, Lag_max; ClosedLoopPitch,
//   BestFraction -> Pitch_fr3D (its repeated fraction loops written once);
//   NormalisedCorrelation -> Norm_Corr; Interpolate3 -> Interpol_3;
//   EncodeLag -> Enc_lag3D; PitchGain -> G_pitch.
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

// Dot product with the saturating accumulator; `overflow` is set when any
// step saturated.
inline int32_t Dot(const int16_t* a, const int16_t* b, int n, int32_t acc, bool& overflow) {
    for (int i = 0; i < n; i++) acc = LMac(acc, a[i], b[i], overflow);
    return acc;
}

inline int32_t Dot(const int16_t* a, const int16_t* b, int n, int32_t acc = 0) {
    bool ovf = false;
    return Dot(a, b, n, acc, ovf);
}

// Lag in [lagMin, lagMax] of the highest correlation, and that correlation
// normalised by the energy of the delayed signal.
int16_t BestLag(const int16_t* sig, int lagMax, int lagMin, int16_t* corMax) {
    int32_t best = INT32_MIN;
    int lagBest = lagMax;
    for (int i = lagMax; i >= lagMin; i--) {
        int32_t t = Dot(sig, sig - i, kFrame);
        if (LSub(t, best) >= 0) {
            best = t;
            lagBest = i;
        }
    }
    int32_t e = InvSqrt(Dot(sig - lagBest, sig - lagBest, kFrame));
    int16_t mh, ml, eh, el;
    LExtract(best, mh, ml);
    LExtract(e, eh, el);
    *corMax = ExtractL(Mpy32(mh, ml, eh, el));
    return (int16_t)lagBest;
}

} // namespace

int16_t OpenLoopPitch(const int16_t* wsp) {
    constexpr int16_t kFavourShort = 27853; // 0.85 in Q15
    int16_t scaled[kFrame + kPitchMax];
    int16_t* sig = scaled + kPitchMax;
    bool overflow = false;
    int32_t t0 = Dot(wsp - kPitchMax, wsp - kPitchMax, kFrame + kPitchMax, 0, overflow);
    if (overflow) {
        for (int i = -kPitchMax; i < kFrame; i++) sig[i] = Shr(wsp[i], 3);
    } else if (t0 < (1 << 20)) {
        for (int i = -kPitchMax; i < kFrame; i++) sig[i] = Shl(wsp[i], 3);
    } else {
        for (int i = -kPitchMax; i < kFrame; i++) sig[i] = wsp[i];
    }
    int16_t max1, max2, max3;
    int16_t p1 = BestLag(sig, kPitchMax, 4 * kPitchMin, &max1);
    int16_t p2 = BestLag(sig, 4 * kPitchMin - 1, 2 * kPitchMin, &max2);
    int16_t p3 = BestLag(sig, 2 * kPitchMin - 1, kPitchMin, &max3);
    if (Sub(Mult(max1, kFavourShort), max2) < 0) {
        max1 = max2;
        p1 = p2;
    }
    if (Sub(Mult(max1, kFavourShort), max3) < 0) p1 = p3;
    return p1;
}

namespace {

constexpr int kInterHalf = 4;

// Normalised correlation between the target and the past excitation filtered
// by h, for every lag of [tMin, tMax].
void NormalisedCorrelation(const int16_t* exc, const int16_t xn[kSubframe], const int16_t h[kSubframe], int tMin,
                           int tMax, int16_t* corr) {
    int16_t filteredExc[kSubframe];
    int k = -tMin;
    Convolve(exc + k, h, filteredExc, kSubframe);
    int32_t s = Dot(filteredExc, filteredExc, kSubframe);
    int hShift = 3, scaling = 0;
    if (LSub(s, 67108864) > 0) {
        for (int j = 0; j < kSubframe; j++) filteredExc[j] = Shr(filteredExc[j], 2);
        hShift = 1;
        scaling = 2;
    }
    for (int i = tMin; i <= tMax; i++) {
        int16_t nh, nl, ch, cl;
        LExtract(InvSqrt(Dot(filteredExc, filteredExc, kSubframe)), nh, nl);
        LExtract(Dot(xn, filteredExc, kSubframe), ch, cl);
        corr[i] = ExtractH(LShl(Mpy32(ch, cl, nh, nl), 16));
        if (i != tMax) {
            k--;
            for (int j = kSubframe - 1; j > 0; j--)
                filteredExc[j] = Add(ExtractH(LShl(LMult(exc[k], h[j]), hShift)), filteredExc[j - 1]);
            filteredExc[0] = Shr(exc[k], scaling);
        }
    }
}

int16_t Interpolate3(const int16_t* x, int frac) {
    if (frac < 0) {
        frac += 3;
        x--;
    }
    const int16_t* c1 = &kInter3[frac];
    const int16_t* c2 = &kInter3[3 - frac];
    int32_t s = 0;
    for (int i = 0, k = 0; i < kInterHalf; i++, k += 3) {
        s = LMac(s, x[-i], c1[k]);
        s = LMac(s, x[1 + i], c2[k]);
    }
    return Round(s);
}

// Fraction in [lo, hi] with the highest interpolated correlation around lag;
// the first one wins ties.
int BestFraction(const int16_t* corrAtLag, int lo, int hi) {
    int16_t best = Interpolate3(corrAtLag, lo);
    int frac = lo;
    for (int i = lo + 1; i <= hi; i++) {
        int16_t c = Interpolate3(corrAtLag, i);
        if (c > best) {
            best = c;
            frac = i;
        }
    }
    return frac;
}

} // namespace

int16_t ClosedLoopPitch(const int16_t* exc, const int16_t xn[kSubframe], const int16_t h[kSubframe], int16_t t0Min,
                        int16_t t0Max, int subframe, int rate, int16_t* fracOut) {
    int16_t corrBuf[40];
    int tMin = t0Min - kInterHalf, tMax = t0Max + kInterHalf;
    int16_t* corr = corrBuf - tMin;
    NormalisedCorrelation(exc, xn, h, tMin, tMax, corr);

    int16_t mx = corr[t0Min];
    int lag = t0Min;
    for (int i = t0Min + 1; i <= t0Max; i++) {
        if (corr[i] >= mx) {
            mx = corr[i];
            lag = i;
        }
    }
    if (subframe == 0 && lag > 84) {
        *fracOut = 0;
        return (int16_t)lag;
    }
    int frac;
    if (rate == 1 || subframe == 0) {
        frac = BestFraction(&corr[lag], -2, 2);
    } else {
        // 6.4 kbit/s second subframe: fractions only near the middle of the range.
        int d = lag - (t0Max - 4);
        if (d == -1 || d == 0)
            frac = BestFraction(&corr[lag], -2, 2);
        else if (d == -2)
            frac = BestFraction(&corr[lag], 0, 2);
        else if (d == 1)
            frac = BestFraction(&corr[lag], -2, 0);
        else
            frac = 0;
    }
    if (frac == -2) {
        frac = 1;
        lag--;
    }
    if (frac == 2) {
        frac = -1;
        lag++;
    }
    *fracOut = (int16_t)frac;
    return (int16_t)lag;
}

int16_t EncodeLag(int16_t t0, int16_t frac, int16_t* tMin, int16_t* tMax, int subframe, int rate) {
    if (subframe == 0) {
        int16_t index = t0 <= 85 ? Add(Sub(Add(Add(t0, t0), t0), 58), frac) : Add(t0, 112);
        LagRange(t0, 5, 9, *tMin, *tMax);
        return index;
    }
    int16_t i = Sub(t0, *tMin);
    if (rate == 1) return Add(Add(Add(Add(i, i), i), 2), frac);
    if (i < 3) return i;
    if (i < 7) {
        i = Sub(i, 3);
        i = Add(i, Add(i, i));
        return Add(i, Add(frac, 3));
    }
    return Add(i, 6);
}

int16_t PitchGain(const int16_t xn[kSubframe], const int16_t y1[kSubframe], int16_t gCoeff[4]) {
    int16_t scaled[kSubframe];
    for (int i = 0; i < kSubframe; i++) scaled[i] = Shr(y1[i], 2);

    // <a, y1> normalised; on saturation with y1 / 4 instead (`scaledBy` the
    // exponent correction).
    auto product = [&](const int16_t* a, const int16_t* aScaled, int32_t start, int scaledBy, int16_t& exp) {
        bool overflow = false;
        int32_t s = Dot(a, y1, kSubframe, start, overflow);
        if (overflow) s = Dot(aScaled, scaled, kSubframe, start);
        exp = NormL(s);
        int16_t m = Round(LShl(s, exp));
        if (overflow) exp = Sub(exp, scaledBy);
        return m;
    };
    int16_t expYy, expXy;
    const int16_t yy = product(y1, scaled, 1, 4, expYy);
    int16_t xy = product(xn, xn, 0, 2, expXy);
    gCoeff[0] = yy;
    gCoeff[1] = Sub(15, expYy);
    gCoeff[2] = xy;
    gCoeff[3] = Sub(15, expXy);
    if (xy <= 0) {
        gCoeff[3] = -15;
        return 0;
    }
    int16_t gain = DivS(Shr(xy, 1), yy);
    gain = Shr(gain, Sub(expXy, expYy));
    if (gain > 19661) gain = 19661;
    return gain;
}

} // namespace g729::enc
