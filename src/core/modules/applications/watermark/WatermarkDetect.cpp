/*
 * Measures how strongly a suspect signal carries a known watermark. DetectWatermark forms the
 * expected signal (reference plus watermark, clamped to 16 bits) and lines the suspect up with it
 * through AlignSignals, which runs BestLag in both directions. It then flips the suspect's
 * polarity if needed, shortens the comparison to the requested fraction and rescales the suspect
 * with MatchEnergy. When enabled, AdaptLmsFilter learns a filter from the expected signal to the
 * suspect, and the figures of the filtered comparison replace the direct ones where larger.
 * Progress runs 0–45 during alignment, 0–89 during adaptation, then 95.
 */
#include "core/modules/applications/watermark/WatermarkDetect.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/framework/Progress.h"
#include "core/modules/applications/watermark/WatermarkSign.h"
#include "core/signal/Wav.h"

namespace {

// Maps a 16-bit sample onto [-1, 1): 16384 becomes 0.5.
constexpr double kScale = 1.0 / 32768.0;
// The LMS power estimate never falls below this (digital silence).
constexpr float kLmsPowerFloor = 1e-10f;

// Reports from + (to - from) * done / total, and only when that whole percent changes; e.g. from
// 0, to 45, with 50 of 100 done, gives 22.
void PercentOf(ProgressSink* progress, int from, int to, int64_t done, int64_t total, int& last) {
    if (!progress || total <= 0 || to <= from) return;
    const int p = from + static_cast<int>((to - from) * done / total);
    if (p != last) {
        last = p;
        progress->SetPercent(p);
    }
}

}  // namespace

// best and sign are set to 0 first, so an all-zero y, or a window that does not fit in x or in y
// after y's leading zeros, returns lag 0 with both still 0.
int64_t BestLag(const int16_t* x, int64_t xLength, const int16_t* y, int64_t yLength, double* best, int* sign,
                int windowLength, ProgressSink* progress, int progressFrom, int progressTo) {
    *best = 0.0;
    *sign = 0;
    int64_t lag = 0;
    int64_t i0 = 0;
    while (i0 < yLength && y[i0] == 0) ++i0;
    if (i0 == yLength) return 0;
    const int64_t B = windowLength;
    if (B <= 0 || yLength - i0 < B || xLength < B) return lag;
    const int16_t* w = y + i0;
    int64_t syy = 0;
    for (int64_t c = 0; c < B; ++c) syy += int64_t{w[c]} * w[c];
    // Sums of the window of x at a, kept exactly in integers while a moves down.
    int64_t a = xLength - B;
    int64_t sxx = 0;
    for (int64_t c = 0; c < B; ++c) sxx += int64_t{x[a + c]} * x[a + c];
    int last = -1;
    for (; a >= 0; --a) {
        // Slides the energy sum one step down: the sample entering at a is added and the one
        // leaving at a + B dropped, so there is no full re-sum per position.
        if (a != xLength - B) sxx += int64_t{x[a]} * x[a] - int64_t{x[a + B]} * x[a + B];
        int64_t sxy = 0;
        // Each product of two 16-bit values is at most 2^30, so int32 holds it; the cross sum is
        // recomputed at every position, B multiplications each.
        for (int64_t c = 0; c < B; ++c) sxy += int32_t{x[a + c]} * int32_t{w[c]};
        double rho = 0.0;
        int s = 1;
        // A silent window on either side gives rho 0 with sign +1; because best starts at 0, such
        // a position can still win, so an entirely silent x yields lag -i0 with sign 1.
        if (sxx != 0 && syy != 0) {
            rho = static_cast<double>(sxy) / (std::sqrt(static_cast<double>(sxx)) * std::sqrt(static_cast<double>(syy)));
            s = rho >= 0 ? 1 : -1;
        }
        // With >= and a counting down, the smallest offset wins a tie.
        if (std::fabs(rho) >= *best) {
            *best = std::fabs(rho);
            *sign = s;
            // With lag = a - i0, x[k + lag] lines up with y[k]; e.g. y's first non-zero sample at
            // 3 matching x at 10 gives lag 7.
            lag = a - i0;
        }
        // Progress is reported every 65536 positions, including the final a = 0.
        if ((a & 0xFFFF) == 0) PercentOf(progress, progressFrom, progressTo, xLength - B - a, xLength - B + 1, last);
    }
    return lag;
}

// The second BestLag swaps x and y and uses the second half of the progress range; its lag is
// negated so both mean x[k + lag] ≈ y[k], and the first direction wins a tie of correlations.
int AlignSignals(const int16_t* x, int64_t xLength, const int16_t* y, int64_t yLength, int* sign, int windowLength,
                 ProgressSink* progress, int progressFrom, int progressTo) {
    double c1 = 0, c2 = 0;
    int s1 = 0, s2 = 0;
    const int mid = (progressFrom + progressTo) / 2;
    const int64_t lag1 = BestLag(x, xLength, y, yLength, &c1, &s1, windowLength, progress, progressFrom, mid);
    const int64_t lag2 = BestLag(y, yLength, x, xLength, &c2, &s2, windowLength, progress, mid, progressTo);
    if (c1 >= c2) {
        *sign = s1;
        return static_cast<int>(lag1);
    }
    *sign = s2;
    return static_cast<int>(-lag2);
}

// Divides every suspect sample by a = sqrt(ss / rr) and truncates toward zero; e.g. a suspect
// twice as loud gives ss/rr = 4, a = 2 and halved samples, while a = 1.05 leaves it unchanged.
void MatchEnergy(const int16_t* reference, int16_t* suspect, int64_t count) {
    int64_t rr = 0, ss = 0;  // at most 2^30 per sample: 64 bits hold any signal
    for (int64_t i = 0; i < count; ++i) {
        rr += int64_t{reference[i]} * reference[i];
        ss += int64_t{suspect[i]} * suspect[i];
    }
    if (rr == 0) return;  // a silent reference gives nothing to match
    const float a = static_cast<float>(std::sqrt(static_cast<double>(ss) / static_cast<double>(rr)));
    // A silent suspect (a = 0) is left as it is rather than divided by zero.
    if (a == 0.0f || std::fabs(a - 1.0f) < 0.1f) return;
    for (int64_t i = 0; i < count; ++i) {
        const float v = static_cast<float>(suspect[i]) / a;
        suspect[i] = static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
    }
}

void AdaptLmsFilter(const float* input, const float* desired, int64_t count, float* weights, int length, int shift,
                    ProgressSink* progress) {
    // Weights start at zero, so the early return leaves an all-zero filter.
    std::fill_n(weights, length, 0.0f);
    if (length <= 0 || count < length + 1) return;
    // The step size 0.1 / length is divided at each step by the power estimate p, which normalises
    // the update to the input level.
    const float mu = 0.1f / static_cast<float>(length);
    // p starts from the square of the first tap's first value; zero or NaN falls back to 0.01.
    float p = input[length - 1] * input[length - 1];
    if (!(p > 0.0f)) p = 0.01f;
    std::vector<float> u(static_cast<size_t>(length));
    int last = -1;
    const int64_t total = count - length + 1;
    // Tap k reads input[i + shift - k], so desired[i] is predicted from input up to shift samples
    // ahead of it; the bounds keep taps within input[0..count-1], giving count - length + 1 steps.
    for (int64_t i = length - shift - 1; i <= count - shift - 1; ++i) {
        float y = 0.0f, largest = 0.0f;
        for (int k = 0; k < length; ++k) {
            const float v = input[i + shift - k];
            u[static_cast<size_t>(k)] = v;
            y += weights[k] * v;
            largest = std::max(largest, v * v);
        }
        // Power estimate: a 5 % share of the largest squared tap in the current taps, smoothed
        // over steps and kept at or above kLmsPowerFloor.
        p = std::max(0.05f * largest + 0.95f * p, kLmsPowerFloor);
        const float error = desired[i] - y;
        const float step = mu / p * error;
        for (int k = 0; k < length; ++k)
            weights[k] += step * u[static_cast<size_t>(k)] * (10.0f * std::fabs(weights[k]) + 1.0f);
        if (progress) {
            // Reports 0 to 89 percent directly, not within the range the alignment used.
            const int percent = static_cast<int>(90 * (i - (length - shift - 1)) / total);
            if (percent != last) {
                last = percent;
                progress->SetPercent(percent);
            }
        }
    }
}

DetectionFigures DetectWatermark(const Wav& reference, const Wav& suspect, const Wav& watermark,
                                 const DetectionOptions& options, ProgressSink* progress) {
    // Checked before any copy, so this Problem is thrown outside the bad_alloc handler below.
    if (reference.SampleCount() != watermark.SampleCount()) throw Problem(111, "");
    DetectionFigures f;
    try {
        int64_t e = reference.SampleCount(), g = suspect.SampleCount();
        // Working copies: the suspect can be flipped and rescaled without changing the input Wavs.
        std::vector<int16_t> r(reference.Samples16(), reference.Samples16() + e);
        std::vector<int16_t> s(suspect.Samples16(), suspect.Samples16() + g);
        std::vector<int16_t> m(watermark.Samples16(), watermark.Samples16() + e);
        std::vector<int16_t> x(static_cast<size_t>(e));
        // Expected signal, summed in int and clamped: 30000 + 5000 gives 32767.
        for (int64_t i = 0; i < e; ++i) x[i] = static_cast<int16_t>(std::clamp(r[i] + m[i], -32768, 32767));

        int64_t rFrom = 0, sFrom = 0;
        if (options.useCrossCorrelation) {
            f.lag = AlignSignals(x.data(), e, s.data(), g, &f.sign, options.crossCorrelationLength, progress, 0, 45);
            // A negative lag skips the suspect's first -lag samples; otherwise that many samples
            // of reference and watermark are skipped; the skipped side's length shrinks by the
            // same amount.
            if (f.lag < 0) {
                sFrom = -static_cast<int64_t>(f.lag);
                g += f.lag;
            } else {
                rFrom = f.lag;
                e -= f.lag;
            }
        }
        // Compared length: the shorter of the two aligned remainders, never negative.
        int64_t n = std::max<int64_t>(0, std::min(e, g));
        int16_t* sp = s.data() + sFrom;
        const int16_t* rp = r.data() + rFrom;
        const int16_t* mp = m.data() + rFrom;
        // sign stays 0 without cross-correlation, so only a detected inversion flips the suspect;
        // -(-32768) clamps to 32767.
        if (f.sign < 0)
            for (int64_t i = 0; i < n; ++i) sp[i] = static_cast<int16_t>(std::clamp(-int{sp[i]}, -32768, 32767));
        // Only a fraction strictly between 0 and 1 applies; e.g. 0.5 of 1000 aligned samples
        // compares the first 500, and MatchEnergy sees just those.
        if (options.partial > 0.0f && options.partial < 1.0f) n = static_cast<int64_t>(options.partial * n);
        MatchEnergy(rp, sp, n);

        std::vector<float> G, H;
        const int L = static_cast<int>(options.lmsLength), D = static_cast<int>(options.lmsShift);
        // The filter needs at least L + 1 samples, matching AdaptLmsFilter's own check.
        const bool lms = options.useLms && L > 0 && n >= L + 1;
        if (lms) {
            std::vector<float> input(static_cast<size_t>(n)), desired(static_cast<size_t>(n)), w(static_cast<size_t>(L));
            for (int64_t i = 0; i < n; ++i) {
                // The input is the expected signal, summed unclamped here; the desired output is
                // the aligned suspect; both are scaled by kScale.
                input[i] = static_cast<float>((mp[i] + rp[i]) * kScale);
                desired[i] = static_cast<float>(sp[i] * kScale);
            }
            AdaptLmsFilter(input.data(), desired.data(), n, w.data(), L, D, progress);
            G.assign(static_cast<size_t>(n), 0.0f);
            H.assign(static_cast<size_t>(n), 0.0f);
            // G and H apply the learned taps to reference and watermark separately, with the same
            // shift D and samples outside 0..n-1 taken as zero; by linearity their sum is the
            // filter applied to the expected signal.
            for (int64_t t = 0; t < n; ++t) {
                double gs = 0, hs = 0;
                for (int k = 0; k < L; ++k) {
                    const int64_t at = t + D - k;
                    if (at < 0 || at >= n) continue;
                    gs += rp[at] * static_cast<double>(w[k]);
                    hs += mp[at] * static_cast<double>(w[k]);
                }
                G[t] = static_cast<float>(gs * kScale);
                H[t] = static_cast<float>(hs * kScale);
            }
        }
        ReportProgress(progress, 95);

        // v is suspect minus reference, w the watermark; correlation is their normalised
        // correlation and similarity A / C the least-squares scale of w in v, e.g. a watermark at
        // half amplitude gives similarity 0.5 and correlation 1. Both stay 0 when n, B or C is 0.
        double A = 0, B = 0, C = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double v = sp[i] * kScale - rp[i] * kScale, w = mp[i] * kScale;
            A += v * w;
            B += v * v;
            C += w * w;
        }
        if (n > 0 && B > 0 && C > 0) {
            f.correlation = A / (std::sqrt(B) * std::sqrt(C));
            f.similarity = A / C;
        }
        // The filtered residual and filtered watermark are added onto the direct pass's sums A, B
        // and C, and each figure keeps the larger of its two values.
        if (lms) {
            for (int64_t i = 0; i < n; ++i) {
                const double v = sp[i] * kScale - G[i], w = H[i];
                A += v * w;
                B += v * v;
                C += w * w;
            }
            if (B > 0 && C > 0) {
                const float c2 = static_cast<float>(A / (std::sqrt(B) * std::sqrt(C)));
                const float s2 = static_cast<float>(A / C);
                f.correlation = std::max(f.correlation, static_cast<double>(c2));
                f.similarity = std::max(f.similarity, static_cast<double>(s2));
            }
        }
    } catch (const std::bad_alloc&) {
        throw Problem(105, "");
    }
    return f;
}
