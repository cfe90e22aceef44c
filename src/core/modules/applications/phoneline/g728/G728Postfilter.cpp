// The decoder's adaptive postfilter: a long-term (pitch) section, a short-
// term (formant) section with spectral tilt compensation, and automatic gain
// control that keeps the output level of the decoded speech.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/modules/applications/phoneline/g728/G728Adapt.h"
#include "core/modules/applications/phoneline/g728/G728Tables.h"

namespace g728 {

namespace {

constexpr int kMinPitch = 20, kMaxPitch = 140, kPitchDelta = 6;
constexpr int kPitchWindow = 100, kDecimation = 4;
constexpr double kVoicingThreshold = 0.6, kLongTermZero = 0.15, kMultipleThreshold = 0.4;
constexpr double kTilt = 0.15, kAgc = 0.99;
// History kept: the longest lag plus the analysis window.
constexpr int kKeep = kMaxPitch + kPitchWindow + kVectorSize;

double Correlation(const std::vector<double>& x, int end, int length, int lag) {
    double sum = 0.0;
    for (int n = end - length; n < end; ++n) sum += x[static_cast<size_t>(n)] * x[static_cast<size_t>(n - lag)];
    return sum;
}

}  // namespace

PostfilterState::PostfilterState()
    : speech(kKeep, 0.0), residual(kKeep, 0.0), decimated(kKeep / kDecimation + 1, 0.0),
      lowpassIn(3, 0.0), lowpassOut(3, 0.0) {
    az[0] = ap[0] = 1.0;
}

void PostfilterState::Run(const CoderState& s, bool newFilter, const double* sq, double* out) {
    if (newFilter) {
        for (int i = 1; i <= kWeightOrder; ++i) {
            az[i] = s.shortTerm[i] * kBwePostfilterZero[i - 1];
            ap[i] = s.shortTerm[i] * kBwePostfilterPole[i - 1];
        }
        tilt = kTilt * s.firstReflection;
    }
    // Shift the histories and append this vector, its LPC residual and the
    // low-passed residual (every fourth sample kept).
    std::memmove(speech.data(), speech.data() + kVectorSize, sizeof(double) * (kKeep - kVectorSize));
    std::memmove(residual.data(), residual.data() + kVectorSize, sizeof(double) * (kKeep - kVectorSize));
    for (int k = 0; k < kVectorSize; ++k) {
        const int at = kKeep - kVectorSize + k;
        speech[static_cast<size_t>(at)] = sq[k];
        double d = sq[k];
        for (int i = 1; i <= kWeightOrder; ++i) d += s.shortTerm[i] * speech[static_cast<size_t>(at - i)];
        residual[static_cast<size_t>(at)] = d;
        double y = kPitchLowpassB[0] * d;
        for (int i = 1; i <= 3; ++i)
            y += kPitchLowpassB[i] * lowpassIn[static_cast<size_t>(i - 1)] - kPitchLowpassA[i - 1] * lowpassOut[static_cast<size_t>(i - 1)];
        lowpassIn.insert(lowpassIn.begin(), d);
        lowpassIn.pop_back();
        lowpassOut.insert(lowpassOut.begin(), y);
        lowpassOut.pop_back();
        if (++phase == kDecimation) {
            phase = 0;
            std::memmove(decimated.data(), decimated.data() + 1, sizeof(double) * (decimated.size() - 1));
            decimated.back() = y;
        }
    }
    ++vectors;
    // The pitch analysis runs once per cycle, with the synthesis-filter update.
    if (newFilter) UpdatePitch();

    // Long-term section on the decoded speech.
    double lt[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) {
        const int at = kKeep - kVectorSize + k;
        lt[k] = ltGain * (speech[static_cast<size_t>(at)] + pitchTap * speech[static_cast<size_t>(at - pitch)]);
    }
    // Short-term section and tilt compensation.
    double st[kVectorSize];
    for (int k = 0; k < kVectorSize; ++k) {
        double v = lt[k];
        for (int i = 1; i <= kWeightOrder; ++i) v += az[i] * stZeroMem[i - 1] - ap[i] * stPoleMem[i - 1];
        std::memmove(stZeroMem + 1, stZeroMem, sizeof(double) * (kWeightOrder - 1));
        stZeroMem[0] = lt[k];
        std::memmove(stPoleMem + 1, stPoleMem, sizeof(double) * (kWeightOrder - 1));
        stPoleMem[0] = v;
        st[k] = v + tilt * tiltMem;
        tiltMem = v;
    }
    // Gain control: the output keeps the decoded speech's mean magnitude.
    double inSum = 0.0, outSum = 0.0;
    for (int k = 0; k < kVectorSize; ++k) {
        inSum += std::fabs(sq[k]);
        outSum += std::fabs(st[k]);
    }
    const double ratio = outSum > 1e-12 ? inSum / outSum : 1.0;
    for (int k = 0; k < kVectorSize; ++k) {
        scale = kAgc * scale + (1.0 - kAgc) * ratio;
        out[k] = scale * st[k];
    }
}

void PostfilterState::UpdatePitch() {
    const int end = kKeep;
    // Coarse search on the decimated, low-passed residual.
    const int dEnd = static_cast<int>(decimated.size());
    const int dLen = kPitchWindow / kDecimation;
    int coarse = kMinPitch / kDecimation;
    double bestCor = -1e300;
    for (int lag = kMinPitch / kDecimation; lag <= kMaxPitch / kDecimation; ++lag) {
        const double c = Correlation(decimated, dEnd, dLen, lag);
        if (c > bestCor) {
            bestCor = c;
            coarse = lag;
        }
    }
    // Refinement on the full-rate residual, around the coarse lag and
    // around the last pitch.
    auto refine = [&](int centre, int spread, double& cor) {
        int best = std::clamp(centre, kMinPitch, kMaxPitch);
        cor = -1e300;
        for (int lag = std::max(kMinPitch, centre - spread); lag <= std::min(kMaxPitch, centre + spread); ++lag) {
            const double c = Correlation(residual, end, kPitchWindow, lag);
            if (c > cor) {
                cor = c;
                best = lag;
            }
        }
        return best;
    };
    double cor0 = 0.0, cor1 = 0.0;
    const int p0 = refine(coarse * kDecimation, kDecimation - 1, cor0);
    const int p1 = refine(pitch, kPitchDelta, cor1);
    auto tap = [&](int lag, double cor) {
        const double energy = Correlation(residual, end - lag, kPitchWindow, 0);
        return energy > 0.0 ? cor / energy : 0.0;
    };
    const double tap0 = tap(p0, cor0), tap1 = tap(p1, cor1);
    int chosen = p0;
    double beta = tap0;
    if (tap1 > kMultipleThreshold * tap0 && p1 < p0 && tap1 > 0.0) {
        chosen = p1;
        beta = tap1;
    }
    pitch = chosen;
    if (beta < kVoicingThreshold) {
        pitchTap = 0.0;
    } else {
        pitchTap = kLongTermZero * std::min(beta, 1.0);
    }
    ltGain = 1.0 / (1.0 + pitchTap);
}

}  // namespace g728
