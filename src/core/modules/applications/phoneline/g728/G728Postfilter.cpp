// The decoder's adaptive postfilter: a long-term (pitch) section, a short-
// term (formant) section with spectral tilt compensation, and automatic gain
// control that keeps the output level of the decoded speech.
//
// Once per adaptation cycle the pitch period is found from the LPC residual
// of the decoded speech: a coarse search on the residual low-passed and
// decimated 4:1, a fine search around the coarse lag at the full rate, and a
// check whether the period near the previous one (a possible fundamental of
// a multiple) serves nearly as well.
//
// Follows the floating-point G.728 coder of the ITU-T Software Tool Library
// (src/g728/g728float, see G728.h) routine by routine: Run -> g728_postf
// with the residual filter of g728decode, ExtractPitch and BestLag ->
// g728_decp and maxautocorr, UpdateLongTermCoefficients -> g728_ltpfcoef,
// NewShortTerm -> the short-term postfilter update of g728decode (g728pf.c,
// g728dec.c).
//
// The reference's notice, from its source files and the STL's LICENSE.md
// for G.728; by its own words it applies to the software "and all of its
// derivations", this code as well as the tables:
//   (c) Copyright 1990-2007 AT&T Intellectual Property.
//   All rights reserved.
//
//   NOTICE:
//   This software source code ("Software"), and all of its derivations,
//   is subject to the "ITU-T General Public License". It can be viewed
//   in the distribution disk, or in the ITU-T Recommendation G.191 on
//   "SOFTWARE TOOLS FOR SPEECH AND AUDIO CODING STANDARDS".
//
//   The availability of this "Software" does not provide any license by
//   implication, estoppel, or otherwise under any patent rights owned or
//   controlled by AT&T Inc. or others covering any use of the Software
//   herein.
#include <algorithm>
#include <cmath>

#include "core/modules/applications/phoneline/g728/G728Adapt.h"
#include "core/modules/applications/phoneline/g728/G728Tables.h"

namespace g728 {

namespace {

constexpr int kMinPitch = 20, kMaxPitch = 140, kPitchDelta = 6;
constexpr int kPitchWindow = 100, kDecimation = 4;
constexpr int kHistory = kPitchWindow + kMaxPitch;
constexpr double kVoicingThreshold = 0.6;   // smaller pitch taps switch the long-term section off
constexpr double kLongTermWeight = 0.15;
constexpr double kFundamentalThreshold = 0.4;
constexpr double kTiltWeight = 0.15;
constexpr double kAgc = 0.99, kAgcStep = 1.0 - 0.99;
constexpr double kOutputLimit = 32767.0;

// Lag in [lo, hi] where the correlation of sig[0..n-1] with sig[lag..] is
// largest (the first of equals); returns that correlation.
double BestLag(const double* sig, int lo, int hi, int n, int& lag) {
    double best = -1e20;
    for (int i = lo; i <= hi; ++i) {
        const double c = Dot(sig, sig + i, n);
        if (c > best) {
            best = c;
            lag = i;
        }
    }
    return best;
}

double SumMagnitudes(const double* x) {
    double sum = 0.0;
    for (int k = 0; k < kVectorSize; ++k) sum += std::fabs(x[k]);
    return sum;
}

}  // namespace

PostfilterState::PostfilterState()
    : speechHistory(kHistory, 0.0), residual(kHistory, 0.0), decimated(kHistory / kDecimation, 0.0) {}

void PostfilterState::NewShortTerm(const double* a, double firstReflection) {
    std::copy(a, a + kPostfilterOrder, predictor);
    tilt = firstReflection * kTiltWeight;
    for (int i = 0; i < kPostfilterOrder; ++i) {
        zero[i] = predictor[i] * kBwePostfilterZero[i];
        pole[i] = predictor[i] * kBwePostfilterPole[i];
    }
}

void PostfilterState::Run(const double* speech, int phase, double* out) {
    // LPC residual of the vector for the pitch analysis.
    double res[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) res[k] = speech[k] + Dot(predictor, speech + k + 1, kPostfilterOrder);
    PushFront(residual, res, kVectorSize);
    if (phase == kPitchUpdate) {
        ExtractPitch();
        UpdateLongTermCoefficients();
    }
    PushFront(speechHistory, speech, kVectorSize);

    // Long-term section, then the short-term pole-zero section.
    double y[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k)
        y[k] = longTermGain * speech[k] + longTermTap * speechHistory[static_cast<size_t>(pitch + k)];
    for (int k = kVectorSize - 1; k >= 0; --k) {
        const double v = y[k] + Dot(zero, zeroMem, kPostfilterOrder);
        ShiftIn(zeroMem, kPostfilterOrder, y[k]);
        y[k] = v;
    }
    for (int k = kVectorSize - 1; k >= 0; --k) ShiftIn(poleMem, kPostfilterOrder, y[k] - Dot(pole, poleMem, kPostfilterOrder));
    // Tilt compensation.
    for (int k = 0; k < kVectorSize; ++k) y[k] = poleMem[k] + tilt * poleMem[k + 1];

    // Gain control: a low-passed scale factor brings the output to the mean
    // magnitude of the decoded speech.
    const double filtered = SumMagnitudes(y);
    const double step = (filtered <= 1.0 ? 1.0 : SumMagnitudes(speech) / filtered) * kAgcStep;
    for (int k = kVectorSize - 1; k >= 0; --k) {
        scale = kAgc * scale + step;
        out[k] = std::clamp(y[k] * scale, -kOutputLimit, kOutputLimit);
    }
}

void PostfilterState::ExtractPitch() {
    // Low-pass the newest cycle of residual and keep every fourth sample.
    double lp[kCycleSamples];
    for (int i = 0; i < kCycleSamples; ++i) lp[i] = Dot(kPitchLowpassB, residual.data() + i, 4);
    for (int i = kCycleSamples - 1; i >= 0; --i) {
        lp[i] -= Dot(kPitchLowpassA, lowpassMem, 3);
        ShiftIn(lowpassMem, 3, lp[i]);
    }
    double kept[kCycleSamples / kDecimation];
    for (int i = 0; i < kCycleSamples / kDecimation; ++i) kept[i] = lp[i * kDecimation];
    PushFront(decimated, kept, kCycleSamples / kDecimation);

    int coarse = kMinPitch / kDecimation;
    BestLag(decimated.data(), kMinPitch / kDecimation, kMaxPitch / kDecimation, kPitchWindow / kDecimation, coarse);
    const double* r = residual.data();
    int lag = kMinPitch;
    const double cor = BestLag(r, std::max(kDecimation * coarse - (kDecimation - 1), kMinPitch),
                               std::min(kDecimation * coarse + (kDecimation - 1), kMaxPitch), kPitchWindow, lag);
    // A lag near the previous period, shorter than the one found, is taken
    // when its tap is not much weaker: the one found may be a multiple.
    const int lo = std::max(pitch - kPitchDelta, kMinPitch), hi = pitch + kPitchDelta;
    if (hi < lag) {
        int near = lo;
        const double corNear = BestLag(r, lo, hi, kPitchWindow, near);
        const double energy = Dot(r + lag, r + lag, kPitchWindow);
        const double energyNear = Dot(r + near, r + near, kPitchWindow);
        const double tap = std::clamp(energy == 0.0 ? 0.0 : cor / energy, 0.0, 1.0);
        const double tapNear = std::clamp(energyNear == 0.0 ? 0.0 : corNear / energyNear, 0.0, 1.0);
        if (tapNear > kFundamentalThreshold * tap) lag = near;
    }
    pitch = lag;
}

void PostfilterState::UpdateLongTermCoefficients() {
    // Single-tap predictor of the decoded speech (up to the previous vector)
    // at the pitch period.
    const double* s = speechHistory.data();
    const double energy = Dot(s + pitch, s + pitch, kPitchWindow);
    const double cor = Dot(s, s + pitch, kPitchWindow);
    double tap = energy != 0.0 ? std::clamp(cor / energy, 0.0, 1.0) : 0.0;
    if (tap < kVoicingThreshold) tap = 0.0;
    tap *= kLongTermWeight;
    longTermGain = 1.0 / (tap + 1.0);
    longTermTap = longTermGain * tap;
}

}  // namespace g728
