// The CS-ACELP encoder's frame: the steps of Coder_ld8kD (codld8kd.c) of the
// ITU-T fixed-point C description of G.729 with Annex D, version 1.3 (ITU-T
// G.729 Software Package Release 2, November 2006), in its order and with its
// arithmetic; NeedsTaming and UpdateTaming follow its test_err and
// update_exc_err statement by statement. The state is held in the object
// instead of the description's static buffers.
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
#include "core/modules/applications/phoneline/g729/G729Encoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/modules/applications/phoneline/g729/G729EncoderParts.h"
#include "core/modules/applications/phoneline/g729/G729Tables.h"

namespace g729 {

using namespace enc;

namespace {

constexpr int16_t kTamedGain = 15564; // pitch gain bound while taming, Q14
constexpr int32_t kTameThreshold = 983040000;
constexpr int kLookAhead = 40;
constexpr int kInterpolHalf = 10;

constexpr int16_t kInitialLsp[kOrder] = {30000, 26000, 21000, 15000, 8000, 0, -8000, -15000, -21000, -26000};

// ap[i] = a[i] * gamma^i
inline void Expand(const int16_t* a, int16_t gamma, int16_t* ap) {
    ScaleByPowers(a, gamma, kOrder, ap);
}

} // namespace

G729Encoder::G729Encoder() { Reset(); }

void G729Encoder::Reset() {
    pre_ = HighPassState{};
    std::fill(std::begin(speechHistory_), std::end(speechHistory_), 0);
    std::fill(std::begin(wspHistory_), std::end(wspHistory_), 0);
    std::fill(std::begin(excHistory_), std::end(excHistory_), 0);
    std::copy(std::begin(kInitialLsp), std::end(kInitialLsp), lastLsp_);
    std::copy(std::begin(kInitialLsp), std::end(kInitialLsp), lastLspQ_);
    std::fill(std::begin(synthMem_), std::end(synthMem_), 0);
    std::fill(std::begin(targetMem_), std::end(targetMem_), 0);
    std::fill(std::begin(wspMem_), std::end(wspMem_), 0);
    std::fill(std::begin(errorMem_), std::end(errorMem_), 0);
    pitchSharp_ = kSharpMin;
    std::fill(std::begin(pitchErr_), std::end(pitchErr_), 0x4000);
    std::fill(std::begin(pastEnergyErr_), std::end(pastEnergyErr_), -14336);
    std::fill(std::begin(lastA_), std::end(lastA_), 0);
    lastA_[0] = 4096;
    lastRc_[0] = lastRc_[1] = 0;
    lspMem_.Reset();
    smooth_ = 1;
    prevLar_[0] = prevLar_[1] = 0;
    searchExtra_ = 30;
}


namespace {

// Worst accumulated adaptive-codebook error over the lags that the present
// pitch reaches; 1 when the pitch gain has to be bounded.
int16_t NeedsTaming(const int32_t err[4], int16_t t0, int16_t frac) {
    int16_t t1 = frac > 0 ? Add(t0, 1) : t0;
    int16_t i = Sub(t1, kSubframe + kInterpolHalf);
    if (i < 0) i = 0;
    int16_t zoneLo = kTamingZone[i];
    i = Add(t1, kInterpolHalf - 2);
    int16_t zoneHi = kTamingZone[i];
    int32_t maxErr = -1;
    for (i = zoneHi; i >= zoneLo; i--)
        if (LSub(err[i], maxErr) > 0) maxErr = err[i];
    return LSub(maxErr, kTameThreshold) > 0 ? 1 : 0;
}

int32_t PropagateError(int32_t e, int16_t gainPit) {
    int16_t hi, lo;
    LExtract(e, hi, lo);
    int32_t t = Mpy32By16(hi, lo, gainPit);
    t = LShl(t, 1);
    return LAdd(0x4000, t);
}

void UpdateTaming(int32_t err[4], int16_t gainPit, int16_t t0) {
    int32_t worst = -1;
    int16_t n = Sub(t0, kSubframe);
    if (n < 0) {
        int32_t t = PropagateError(err[0], gainPit);
        if (LSub(t, worst) > 0) worst = t;
        t = PropagateError(t, gainPit);
        if (LSub(t, worst) > 0) worst = t;
    } else {
        int16_t zoneLo = kTamingZone[n];
        int16_t zoneHi = kTamingZone[Sub(t0, 1)];
        for (int i = zoneLo; i <= zoneHi; i++) {
            int32_t t = PropagateError(err[i], gainPit);
            if (LSub(t, worst) > 0) worst = t;
        }
    }
    err[3] = err[2];
    err[2] = err[1];
    err[1] = err[0];
    err[0] = worst;
}

} // namespace

void G729Encoder::EncodeFrame(const int16_t speechIn[kFrame], Rate codecRate, int16_t prm[]) {
    const int rate = codecRate == Rate::k8000 ? 1 : 0;
    int16_t* newSpeech = speechHistory_ + kTotal - kFrame;
    int16_t* speech = newSpeech - kLookAhead;
    int16_t* window = speechHistory_ + kTotal - kWindow;
    int16_t* wsp = wspHistory_ + kPitchMax;
    int16_t* exc = excHistory_ + kPitchMax + kInterpolLen;
    std::memcpy(newSpeech, speechIn, sizeof(int16_t) * kFrame);
    // High-pass at 140 Hz that also halves the signal.
    HighPass(pre_, kPreHpB, kPreHpA, 3, 0, newSpeech, kFrame);

    // LP analysis of the window, LSP quantisation and interpolation.
    int16_t rh[kOrder + 1], rl[kOrder + 1], rc[kOrder];
    int16_t aUnq[2 * (kOrder + 1)], aQuant[2 * (kOrder + 1)];
    int16_t lspNew[kOrder], lspNewQ[kOrder], lsfInt[kOrder], lsfNew[kOrder];
    Autocorrelate(window, rh, rl);
    ApplyLagWindow(rh, rl);
    Levinson(rh, rl, aUnq + kOrder + 1, rc, lastA_, lastRc_);
    AzToLsp(aUnq + kOrder + 1, lspNew, lastLsp_);
    QuantiseLsp(lspNew, lspNewQ, prm, lspMem_);
    prm += 2;

    InterpolateLpcFirst(lastLsp_, lspNew, lsfInt, lsfNew, aUnq);
    InterpolateLpcPair(lastLspQ_, lspNewQ, aQuant);
    std::copy(lspNew, lspNew + kOrder, lastLsp_);
    std::copy(lspNewQ, lspNewQ + kOrder, lastLspQ_);

    int16_t gamma1[2], gamma2[2];
    WeightingState ws{smooth_, {prevLar_[0], prevLar_[1]}};
    AdaptWeighting(gamma1, gamma2, lsfInt, lsfNew, rc, ws);
    smooth_ = ws.smooth;
    prevLar_[0] = ws.prevLar[0];
    prevLar_[1] = ws.prevLar[1];

    // Weighted speech of the frame and open-loop pitch.
    int16_t ap1[kOrder + 1], ap2[kOrder + 1];
    for (int s = 0; s < 2; s++) {
        Expand(aUnq + s * (kOrder + 1), gamma1[s], ap1);
        Expand(aUnq + s * (kOrder + 1), gamma2[s], ap2);
        AllZeroFilter(ap1, speech + s * kSubframe, wsp + s * kSubframe, kSubframe);
        AllPoleFilter(ap2, wsp + s * kSubframe, wsp + s * kSubframe, kSubframe, wspMem_, true);
    }
    int16_t tOp = OpenLoopPitch(wsp);
    int16_t t0Min, t0Max;
    LagRange(tOp, 3, 6, t0Min, t0Max);

    int16_t* error = errorMem_ + kOrder;
    for (int s = 0; s < 2; s++) {
        const int sub = s * kSubframe;
        const int16_t* a = aUnq + s * (kOrder + 1);
        const int16_t* aq = aQuant + s * (kOrder + 1);
        Expand(a, gamma1[s], ap1);
        Expand(a, gamma2[s], ap2);

        // Impulse response of the weighted synthesis filter.
        int16_t h1[kSubframe], xn[kSubframe], xn2[kSubframe], code[kSubframe], y1[kSubframe], y2[kSubframe];
        {
            int16_t impulse[kSubframe] = {};
            std::copy(ap1, ap1 + kOrder + 1, impulse);
            int16_t zeros[kOrder] = {};
            AllPoleFilter(aq, impulse, h1, kSubframe, zeros, false);
            AllPoleFilter(ap2, h1, h1, kSubframe, zeros, false);
        }
        // Target: residual through 1/A(z) with the error memory, then W(z).
        AllZeroFilter(aq, speech + sub, exc + sub, kSubframe);
        AllPoleFilter(aq, exc + sub, error, kSubframe, errorMem_, false);
        AllZeroFilter(ap1, error, xn, kSubframe);
        AllPoleFilter(ap2, xn, xn, kSubframe, targetMem_, false);

        int16_t t0Frac;
        int16_t t0 = ClosedLoopPitch(exc + sub, xn, h1, t0Min, t0Max, s, rate, &t0Frac);
        int16_t index = EncodeLag(t0, t0Frac, &t0Min, &t0Max, s, rate);
        *prm++ = index;
        if (s == 0 && rate == 1) *prm++ = PitchParity(index);

        PastExcitationAt(exc + sub, t0, t0Frac, kSubframe);
        Convolve(exc + sub, h1, y1, kSubframe);
        int16_t gCoeff[4];
        int16_t gainPit = PitchGain(xn, y1, gCoeff);
        int16_t tame = NeedsTaming(pitchErr_, t0, t0Frac);
        if (tame == 1 && gainPit > kTamedGain) gainPit = kTamedGain;
        for (int i = 0; i < kSubframe; i++) xn2[i] = Sub(xn[i], ExtractH(LShl(LMult(y1[i], gainPit), 1)));

        int16_t sign;
        index = SearchCodebook(xn2, h1, t0, pitchSharp_, s, rate, code, y2, &sign, &searchExtra_);
        *prm++ = index;
        *prm++ = sign;

        int16_t g[5], e[5];
        g[0] = gCoeff[0];
        e[0] = Negate(gCoeff[1]);
        g[1] = Negate(gCoeff[2]);
        e[1] = Negate(Add(gCoeff[3], 1));
        CorrelateTargets(xn, y1, y2, g, e);
        int16_t gainCode;
        *prm++ = QuantiseGains(rate, code, g, e, &gainPit, &gainCode, tame, pastEnergyErr_);

        pitchSharp_ = gainPit;
        if (pitchSharp_ > kSharpMax) pitchSharp_ = kSharpMax;
        if (pitchSharp_ < kSharpMin) pitchSharp_ = kSharpMin;

        for (int i = 0; i < kSubframe; i++) {
            int32_t acc = LMult(exc[i + sub], gainPit);
            acc = LMac(acc, code[i], gainCode);
            exc[i + sub] = Round(LShl(acc, 1));
        }
        UpdateTaming(pitchErr_, gainPit, t0);

        int16_t synth[kSubframe];
        AllPoleFilter(aq, exc + sub, synth, kSubframe, synthMem_, true);
        for (int i = kSubframe - kOrder, j = 0; i < kSubframe; i++, j++) {
            errorMem_[j] = Sub(speech[sub + i], synth[i]);
            int16_t t = ExtractH(LShl(LMult(y1[i], gainPit), 1));
            int16_t k = ExtractH(LShl(LMult(y2[i], gainCode), 2));
            targetMem_[j] = Sub(xn[i], Add(t, k));
        }
    }

    std::memmove(speechHistory_, speechHistory_ + kFrame, sizeof(int16_t) * (kTotal - kFrame));
    std::memmove(wspHistory_, wspHistory_ + kFrame, sizeof(int16_t) * kPitchMax);
    std::memmove(excHistory_, excHistory_ + kFrame, sizeof(int16_t) * (kPitchMax + kInterpolLen));
}

} // namespace g729
