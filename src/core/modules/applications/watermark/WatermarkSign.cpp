/*
 * Embeds a key-dependent, perceptually shaped watermark into a 16-bit signal frame by frame. For
 * each frame SignWatermark slides a buffer over the source and seeds pseudo-random noise from the
 * public key and the buffer's integer content (FrameSeed, MakePseudoRandomFrame, LfsrUniform). It
 * then computes a masking threshold with a psychoacoustic model (PsychoacousticSpectrum,
 * MaskingThreshold, with the tables from MakeThresholdTables). ShapeWatermark filters the noise to
 * follow that threshold, LimitToEnvelope keeps it under the signal's decaying envelope, and the
 * result is added to the frame and also written alone as the watermark. The envelope state carries
 * across frames, and graphs are captured only for the first segments.
 */
#include "core/modules/applications/watermark/WatermarkSign.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "core/dsp/FftHelper.h"
#include "core/framework/Progress.h"
#include "core/signal/Wav.h"

namespace {

// Keeps the low 26 bits, the width of the shift register that makes the noise.
constexpr uint32_t kRegisterMask = (1u << 26) - 1;
// Floor in dB for spectrum values and for empty power sums (10^-20 as power).
constexpr double kNoLevel = -200.0;

// Line boundaries of the 25 critical bands of the non-tonal components.
constexpr int kBandEdges[26] = {0,  1,  2,  4,  5,  7,  8,   10,  12,  14,  16,  19,  22,
                                26, 31, 36, 44, 51, 61, 73,  87,  107, 131, 179, 231, 256};

// Turns a value into a 16-bit graph point, truncated and clamped; +infinity gives 32767, while
// -infinity and NaN give -200.
int16_t ToCurve(double v) {
    if (!std::isfinite(v)) return v > 0 ? int16_t{32767} : int16_t{-200};
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace

// Counts the set bits among the low width bits; e.g. 0b1011 with width 3 gives 2, and a width of
// 32 or more counts all bits.
int CountBits(uint32_t value, int width) {
    const uint32_t mask = width >= 32 ? ~0u : ((1u << width) - 1);
    return std::popcount(value & mask);
}

// Each output maps the current state from [0, 2^width) onto [-1, 1), e.g. 2^25 with width 26 gives
// 0, and the register then steps width times, each step shifting in the parity of the tapped bits.
// A zero state stays zero and yields -1 throughout; state is advanced in place for the caller.
std::vector<float> LfsrUniform(uint32_t& state, uint32_t tapMask, int width, int count) {
    std::vector<float> out(static_cast<size_t>(std::max(count, 0)));
    const uint32_t mask = width >= 32 ? ~0u : ((1u << width) - 1);
    const double scale = 2.0 / static_cast<double>(uint64_t{1} << width);
    for (int i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] = static_cast<float>(scale * state - 1.0);
        for (int s = 0; s < width; ++s) state = ((state << 1) | (std::popcount(state & tapMask) & 1u)) & mask;
    }
    return out;
}

// Each sample is the mean of ten consecutive register values, so it stays within [-1, 1). A seed
// that masks to zero is replaced by 1 so the register cannot stick at zero.
void MakePseudoRandomFrame(uint32_t seed, float out[kWmFrame]) {
    uint32_t state = seed & kRegisterMask;
    if (state == 0) state = 1;
    const std::vector<float> values = LfsrUniform(state, kWmTapMask, 26, 10 * kWmFrame);
    for (int i = 0; i < kWmFrame; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 10; ++j) sum += values[static_cast<size_t>(10 * i + j)];
        out[i] = sum / 10.0f;
    }
}

// The same key and the same absolute sum always give the same seed; different sums are spread over
// the 26 bits by multiply-xorshift rounds. The result may be 0, which MakePseudoRandomFrame
// replaces by 1.
uint32_t FrameSeed(int publicKey, int64_t absoluteSum) {
    // Integer mixing only, so that signing and re-signing agree bit for bit.
    uint64_t x = static_cast<uint64_t>(static_cast<uint32_t>(publicKey)) * 0x9E3779B97F4A7C15ull +
                 static_cast<uint64_t>(absoluteSum);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<uint32_t>(x) & kRegisterMask;
}

void MakeThresholdTables(float quiet[kWmLines], float bark[kWmLines]) {
    // The 106 rows of the layer I table at 44.1 kHz stand for FFT lines 1 to
    // 48, every second line to 96 and every fourth line to 232. Their
    // critical band rates and thresholds in quiet are the standard's
    // rounded values (3 and 2 decimals), the threshold held at 68 dB at the
    // top; here it is lowered by 12 dB.
    auto rowLine = [](int row) { return row <= 48 ? row : row <= 72 ? 48 + 2 * (row - 48) : 96 + 4 * (row - 72); };
    // Critical band rate in Bark of the row's frequency, with a line spacing of 44100 / 512 ≈
    // 86.13 Hz.
    auto rowBark = [&](int row) {
        const double f = rowLine(row) * 44100.0 / 512.0;
        const double z = 13.0 * std::atan(0.00076 * f) + 3.5 * std::atan((f / 7500.0) * (f / 7500.0));
        return std::round(z * 1000.0) / 1000.0;
    };
    // Threshold in quiet in dB at the row's frequency in kHz, capped at 68 before rounding, then
    // lowered by 12.
    auto rowQuiet = [&](int row) {
        const double k = rowLine(row) * 44100.0 / 512.0 / 1000.0;
        const double t = 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * std::pow(k, 4);
        return std::round(std::min(t, 68.0) * 100.0) / 100.0 - 12.0;
    };
    // Each row held over the lines it stands for: rows 1-47 one line, 48-71
    // two, 72-104 four, 105 five and 106 the last 24.
    int entry = 0;
    // The rows cover 47 + 48 + 132 + 5 + 24 = 256 entries; the inner bound stops early if kWmLines
    // is smaller.
    for (int row = 1; row <= 106; ++row) {
        const int lines = row <= 47 ? 1 : row <= 71 ? 2 : row <= 104 ? 4 : row == 105 ? 5 : 24;
        for (int i = 0; i < lines && entry < kWmLines; ++i, ++entry) {
            quiet[entry] = static_cast<float>(rowQuiet(row));
            bark[entry] = static_cast<float>(rowBark(row));
        }
    }
}

// Hann window divided by n + 1, so w[0] is 0 and the last value stays above 0; the factor
// sqrt(8/3), rounded through float first, lifts the window's mean square of about 3/8 to about 1.
std::vector<float> MakeScaledHannWindow(int n) {
    std::vector<float> w(static_cast<size_t>(n));
    const double scale = std::sqrt(static_cast<double>(static_cast<float>(8.0 / 3.0)));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / (n + 1))) * scale);
    return w;
}

// Takes a spectrum in dB normalised to a 96 dB peak and writes the global masking threshold in dB
// for each line; capture, when given, receives the component levels before and after decimation.
void MaskingThreshold(const float spectrum[kWmBuffer], float threshold[kWmLines], const float quiet[kWmLines],
                      const float bark[kWmLines], MaskingCapture* capture) {
    const float* X = spectrum;
    bool tonal[kWmLines] = {}, nonTonal[kWmLines] = {}, excluded[kWmLines] = {};
    double level[kWmLines] = {};

    // 1. Tonal components.
    for (int k = 2; k <= 248; ++k) {
        if (!(X[k] > X[k - 1] && X[k] > X[k + 1])) continue;
        const int n = k <= 61 ? 2 : k <= 125 ? 3 : 6;
        bool peak = true;
        for (int j = 2; j <= n && peak; ++j) peak = X[k] - X[k - j] > 7.0f && X[k] - X[k + j] > 7.0f;
        if (!peak) continue;
        // The tonal level is the power sum of the peak and its two neighbours, back in dB; it
        // counts only above the threshold in quiet at k, and its neighbours are then kept out of
        // the non-tonal sums.
        const double l = 10.0 * std::log10(std::pow(10.0, X[k - 1] / 10.0) + std::pow(10.0, X[k] / 10.0) +
                                           std::pow(10.0, X[k + 1] / 10.0));
        if (l > quiet[k]) {
            tonal[k] = true;
            level[k] = l;
            excluded[k - 1] = excluded[k + 1] = true;
        }
        // Skipping k + 1 loses nothing: it is lower than X[k], so it cannot be a local maximum.
        ++k;  // the line after a local maximum is not examined
    }

    // 2. Non-tonal components, one per critical band.
    for (int b = 1; b < 26; ++b) {
        // The band's remaining line powers are summed from a 10^-20 floor; the component sits at
        // the power-weighted mean line, where a fraction above .5 rounds up and .5 or less rounds
        // down, e.g. 10.6 gives 11.
        double sum = std::pow(10.0, kNoLevel / 10.0), weighted = 0.0;
        int count = 0;
        for (int k = kBandEdges[b - 1]; k < kBandEdges[b]; ++k) {
            if (tonal[k] || excluded[k]) continue;
            const double p = std::pow(10.0, X[k] / 10.0);
            sum += p;
            weighted += k * p;
            ++count;
        }
        if (count == 0) continue;
        const double l = 10.0 * std::log10(sum);
        if (!(l > kNoLevel)) continue;
        const double mean = weighted / sum;
        int at = static_cast<int>(std::floor(mean));
        if (mean - at > 0.5) ++at;
        at = std::min(at, kWmLines - 1);
        // A non-tonal component cannot share a tonal line: it moves one line up if that stays in
        // the band, otherwise one line down.
        if (tonal[at]) at = at + 1 < kBandEdges[b] ? at + 1 : at - 1;
        at = std::clamp(at, 0, kWmLines - 1);
        if (l >= quiet[at]) {
            nonTonal[at] = true;
            level[at] = l;
        }
    }
    // Capture records only positive levels; other lines show 0.
    auto capture2 = [&](float* t, float* nt) {
        for (int k = 0; k < kWmLines; ++k) {
            t[k] = tonal[k] && level[k] > 0 ? static_cast<float>(level[k]) : 0.0f;
            nt[k] = nonTonal[k] && level[k] > 0 ? static_cast<float>(level[k]) : 0.0f;
        }
    };
    if (capture) capture2(capture->tonal, capture->nonTonal);

    // 3. Decimation of tonal maskers closer than half a Bark.
    int previous = -1;
    // Of two tonal maskers less than 0.5 Bark apart the weaker is dropped, the later one on equal
    // levels; non-tonal maskers are not decimated.
    for (int k = 2; k <= 248; ++k) {
        if (!tonal[k]) continue;
        if (previous >= 0 && bark[k] - bark[previous] < 0.5f) {
            if (level[k] > level[previous]) {
                tonal[previous] = false;
                previous = k;
            } else {
                tonal[k] = false;
            }
        } else {
            previous = k;
        }
    }
    if (capture) capture2(capture->tonalDecimated, capture->nonTonalDecimated);

    // 4. Global threshold: the threshold in quiet plus every masker's
    // individual threshold, summed as powers.
    double power[kWmLines];
    for (int k = 0; k < kWmLines; ++k) power[k] = std::pow(10.0, quiet[k] / 10.0);
    for (int j = 0; j < kWmLines; ++j) {
        if (!tonal[j] && !nonTonal[j]) continue;
        const double xm = X[j], zj = bark[j];
        // Masking index in dB: tonal maskers get -1.525 - 0.275 z - 4.5, non-tonal ones -1.525 -
        // 0.175 z - 0.5, with z the masker's Bark.
        const double av = nonTonal[j] ? -1.525 - 0.175 * zj - 0.5 : -1.525 - 0.275 * zj - 4.5;
        for (int k = 0; k < kWmLines; ++k) {
            const double dz = static_cast<double>(bark[k]) - zj;
            // Only lines from 3 Bark below to 8 Bark above the masker are reached; the break holds
            // because bark never falls as k rises.
            if (dz < -3.0) continue;
            if (dz > 8.0) break;
            double vf;
            // Spreading function in dB, piecewise in dz and dependent on the masker's spectrum
            // level xm; e.g. dz = 0 gives 0 dB and dz = 1 gives -17 dB.
            if (dz < -1.0) vf = 17.0 * (dz + 1.0) - (0.4 * xm + 6.0);
            else if (dz < 0.0) vf = (0.4 * xm + 6.0) * dz;
            else if (dz < 1.0) vf = -17.0 * dz;
            else vf = -(dz - 1.0) * (17.0 - 0.15 * xm) - 17.0;
            // Each masker's individual threshold is its line's spectrum level plus masking index
            // plus spreading, added as power.
            power[k] += std::pow(10.0, (xm + av + vf) / 10.0);
        }
    }
    for (int k = 0; k < kWmLines; ++k) threshold[k] = static_cast<float>(10.0 * std::log10(power[k]));
}

// Returns the peak magnitude in dB before normalisation; the threshold is computed on the spectrum
// shifted so its peak is 96 dB. A silent buffer returns -200 with a flat 96 dB spectrum.
float PsychoacousticSpectrum(const float buffer[kWmBuffer], const float window[kWmBuffer], float threshold[kWmLines],
                             const float quiet[kWmLines], const float bark[kWmLines], MaskingCapture* capture) {
    float windowed[kWmBuffer], re[kWmBuffer], im[kWmBuffer], X[kWmBuffer];
    for (int i = 0; i < kWmBuffer; ++i) windowed[i] = buffer[i] * window[i];
    ComplexFft(kWmBuffer, 0, windowed, nullptr, re, im);
    float peak = static_cast<float>(kNoLevel);
    for (int k = 0; k < kWmBuffer; ++k) {
        const double m = std::sqrt(static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k]);
        // A zero magnitude, or anything below -200 dB, is held at -200.
        X[k] = m > 0.0 ? static_cast<float>(std::max(20.0 * std::log10(m), kNoLevel)) : static_cast<float>(kNoLevel);
        peak = std::max(peak, X[k]);
    }
    for (float& v : X) v += 96.0f - peak;
    if (capture) std::copy_n(X, kWmLines, capture->spectrum);
    MaskingThreshold(X, threshold, quiet, bark, capture);
    return peak;
}

// Colours count noise samples so that their spectrum follows the threshold, scales them to the
// signal level and gainDb, and optionally writes the coloured spectrum in dB.
void ShapeWatermark(float* noise, int count, const float threshold[kWmLines], float level, int gainDb,
                    const float window[kWmBuffer], float* coloured) {
    constexpr int n = kWmBuffer, half = n / 2;
    float mirrored[n];
    // The threshold lines are mirrored into a symmetric n-line response; each group of 8 lines
    // then takes its minimum, a staircase that never exceeds the threshold.
    for (int i = 0; i < n; ++i) mirrored[i] = i < half ? threshold[i] : threshold[n - 1 - i];
    for (int g = 0; g < n; g += 8) {
        const float m = *std::min_element(mirrored + g, mirrored + g + 8);
        std::fill(mirrored + g, mirrored + g + 8, m);
    }
    float A[n], h[n], hi[n];
    // The staircase as linear amplitude; its transform, with the halves swapped so the response is
    // centred at index half and then windowed, is the filter h.
    for (int i = 0; i < n; ++i) A[i] = static_cast<float>(std::pow(10.0, mirrored[i] / 20.0));
    ComplexFft(n, 1, A, nullptr, h, hi);
    for (int i = 0; i < half; ++i) std::swap(h[i], h[i + half]);
    for (int i = 0; i < n; ++i) h[i] *= window[i];

    // y[m] = sum over i of h[i] x[m + 256 - i], x the noise zero-padded to 512.
    float x[n] = {};
    std::copy_n(noise, std::min(count, n), x);
    const int used = std::min(count, n);
    float y[n];
    for (int m = 0; m < n; ++m) {
        // lo and hiIndex keep x's index m + half - i within 0..used-1, so the zero padding is
        // never summed.
        const int lo = std::max(0, m + half - (used - 1)), hiIndex = std::min(n - 1, m + half);
        double s = 0.0;
        for (int i = lo; i <= hiIndex; ++i) s += static_cast<double>(h[i]) * x[m + half - i];
        y[m] = static_cast<float>(s);
    }
    float Yr[n], Yi[n], Y[n];
    ComplexFft(n, 0, y, nullptr, Yr, Yi);
    // g is the largest gain in dB that keeps the filtered noise's spectrum at or below A on every
    // lower-half line; with no non-zero line it stays infinite and falls back to 0 dB.
    double g = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) Y[k] = std::sqrt(Yr[k] * Yr[k] + Yi[k] * Yi[k]);
    for (int k = 0; k < half; ++k)
        if (Y[k] != 0.0f) g = std::min(g, 20.0 * std::log10(A[k]) - 20.0 * std::log10(Y[k]));
    if (!std::isfinite(g)) g = 0.0;
    const double gain = std::pow(10.0, g / 20.0);

    // The gain chain in double: a gain of +1000 dB overflows a float.
    const double scale = std::pow(10.0, gainDb / 20.0) * gain / std::pow(10.0, (96.0 - level) / 20.0);
    for (int i = 0; i < count; ++i) {
        // Only the first n filtered samples are used; any later positions get 0, and NaN becomes
        // 0.
        const double v = i < n ? scale * y[i] : 0.0;
        noise[i] = std::isnan(v) ? 0.0f : static_cast<float>(v);
    }
    if (coloured)
        for (int k = 0; k < half; ++k) coloured[k] = static_cast<float>(20.0 * std::log10(gain * Y[k]));
}

// Peak-hold envelope decaying as exp(-0.01 × samples since the peak): a peak of 0.5 falls to about
// 0.18 a hundred samples later, and a sample at or above the envelope becomes the new peak. The
// watermark is clamped to ±envelope and NaN set to 0. keepState false restarts from peak 0;
// otherwise peak and sincePeak carry over between calls.
void LimitToEnvelope(const float* signal, float* watermark, int count, bool keepState, float* peak, int* sincePeak) {
    if (!keepState) {
        *peak = 0.0f;
        *sincePeak = 1;
    }
    for (int i = 0; i < count; ++i) {
        float e = *peak * std::exp(-0.01f * static_cast<float>(*sincePeak));
        const float a = std::fabs(signal[i]);
        if (a >= e) {
            *peak = a;
            *sincePeak = 1;
            e = a;
        } else {
            ++*sincePeak;
        }
        const float w = watermark[i];
        watermark[i] = std::isnan(w) ? 0.0f : std::clamp(w, -e, e);
    }
}

void SignWatermark(const Wav& source, Wav& watermarked, Wav& watermark, int publicKey, int gainDb,
                   ProgressSink* progress, const WatermarkGraphs* graphs) {
    const int64_t N = source.SampleCount();
    // A source too short for one buffer gives Problem 104; a source or output that is not 16-bit,
    // or an output of the wrong length, gives Problem 105.
    if (N < kWmBuffer + 1) throw Problem(104, "");
    if (source.m_bitsPerSample != 16 || watermarked.SampleCount() != N || watermark.SampleCount() != N ||
        watermarked.m_bitsPerSample != 16 || watermark.m_bitsPerSample != 16)
        throw Problem(105, "");
    try {
        const int16_t* in = source.Samples16();
        int16_t* outSigned = watermarked.Samples16();
        int16_t* outMark = watermark.Samples16();
        // Samples past the last whole frame stay as in the source, with a zero watermark.
        std::copy_n(in, N, outSigned);
        std::fill_n(outMark, N, int16_t{0});

        const std::vector<float> window = MakeScaledHannWindow(kWmBuffer);
        float quiet[kWmLines], bark[kWmLines];
        MakeThresholdTables(quiet, bark);

        // V whole frames; each step keeps the last 128 buffer samples and appends kWmBuffer - 128
        // source samples, and the first 64 source samples are preloaded at the end so the first
        // frame starts 64 into the buffer.
        const int64_t V = N / kWmFrame;
        int32_t samples[kWmBuffer] = {};  // the buffer as 16-bit values
        std::copy_n(in, 64, samples + 448);
        int64_t next = 64;  // the next source sample to append
        float buffer[kWmBuffer], noise[kWmFrame], threshold[kWmLines], coloured[kWmLines];
        float peak = 0.0f;
        int sincePeak = 1;
        MaskingCapture capture;
        for (int64_t t = 0; t < V; ++t) {
            // (1 + 100 t) / V percent at the start of each frame; e.g. V = 4 gives 0, 25, 50, 75.
            ReportProgress(progress, static_cast<int>((1 + 100 * t) / V));
            const bool last = t == V - 1;
            // On the last frame the buffer keeps 192 samples and appends 64 fewer, so the frame
            // sits at 128 instead of 64.
            const int keep = last ? 192 : 128, add = kWmBuffer - keep;
            std::copy(samples + kWmBuffer - keep, samples + kWmBuffer, samples);
            for (int i = 0; i < add; ++i) samples[keep + i] = in[next + i];
            next += add;
            // The seed depends only on the key and on the integer sum of absolute source values in
            // the buffer, so the same source and key reproduce the same noise.
            int64_t absoluteSum = 0;
            for (int i = 0; i < kWmBuffer; ++i) {
                buffer[i] = static_cast<float>(samples[i]) / 32768.0f;
                absoluteSum += std::abs(samples[i]);
            }
            const int frameAt = last ? 128 : 64;  // the frame's place in the buffer

            MakePseudoRandomFrame(FrameSeed(publicKey, absoluteSum), noise);
            // Graphs are captured only for frames below graphs->segments, and each curve pointer
            // may be null.
            const bool capturing = graphs && static_cast<uint64_t>(t) < graphs->segments;
            if (capturing && graphs->pseudoRandomNoise)
                for (int i = 0; i < kWmFrame; ++i) graphs->pseudoRandomNoise[t][i] = ToCurve(noise[i] * 32767.0);

            const float level = PsychoacousticSpectrum(buffer, window.data(), threshold, quiet, bark,
                                                       capturing ? &capture : nullptr);
            ShapeWatermark(noise, kWmFrame, threshold, level, gainDb, window.data(), capturing ? coloured : nullptr);
            // keepState is always true here, so the envelope runs on across frames from the
            // initial peak 0.
            LimitToEnvelope(buffer + frameAt, noise, kWmFrame, true, &peak, &sincePeak);

            const int64_t frameStart = t * kWmFrame;
            for (int j = 0; j < kWmFrame; ++j) {
                const float x = buffer[frameAt + j];
                float u = noise[j];
                // If adding the mark would reach full scale, its sign flips: x = 0.9 with u = 0.2
                // gives a mark of -0.2.
                if (std::fabs(u + x) >= 1.0f) u = -u;
                // Scaled back to 16 bits, truncating toward zero: u = 0.5 gives 16384.
                const int mark = static_cast<int>(u * 32768.0f);
                const int sum = in[frameStart + j] + mark;
                outMark[frameStart + j] = static_cast<int16_t>(std::clamp(mark, -32768, 32767));
                outSigned[frameStart + j] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
            }

            if (capturing) {
                // The same captured spectrum fills each of the three non-null spectrum curves.
                for (int s = 0; s < 3; ++s)
                    if (graphs->spectrum[s])
                        for (int k = 0; k < kWmLines; ++k) graphs->spectrum[s][t][k] = ToCurve(capture.spectrum[k]);
                auto put = [&](int16_t** curve, const float* values) {
                    if (curve)
                        for (int k = 0; k < kWmLines; ++k) curve[t][k] = ToCurve(values[k]);
                };
                put(graphs->globalThreshold, threshold);
                put(graphs->quietThreshold, quiet);
                put(graphs->colouredNoise, coloured);
                put(graphs->tonal, capture.tonal);
                put(graphs->nonTonal, capture.nonTonal);
                put(graphs->tonalDecimated, capture.tonalDecimated);
                put(graphs->nonTonalDecimated, capture.nonTonalDecimated);
            }
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory anywhere in signing is reported as Problem 105.
        throw Problem(105, "");
    }
}
