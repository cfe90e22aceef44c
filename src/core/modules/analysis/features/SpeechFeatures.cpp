/*
 * Computes frame-by-frame speech features of a mono 16-bit signal: short-time energy, zero
 * crossings, a voice activity decision, a voiced/unvoiced decision and pitch by up to four methods
 * (autocorrelation, cross-correlation, cepstrum, AMDF). RunSpeechFeatures checks the parameters,
 * makes three derived copies of the input, allocates the per-method graphs and then calls
 * AnalyzeFrames. AnalyzeFrames normalises and low-passes the signal, cuts it into frames laid out
 * by ComputeFrameLayout, and runs ComputeFrameFeatures, center clipping and each enabled pitch
 * method on every frame. Each method's lag row goes to a LagRowSink, which CurveRows writes into
 * the graph curves. The median-smoothed pitch tracks then become held tracks, marker curves and
 * per-frame texts, and every std::bad_alloc is reported as one SpeechFeatureError message.
 */
#include "core/modules/analysis/features/SpeechFeatures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <new>

#include "core/dsp/Fft.h"
#include "core/framework/Progress.h"
#include "core/signal/Wav.h"

// Message of the SpeechFeatureError thrown whenever AnalyzeFrames or RunSpeechFeatures catches
// std::bad_alloc.
const char* const kSpeechFeaturesAllocFailed = "Could not allocate memory for the new signal";

namespace {

// Upper bound for lags, 2^30, so converting a very large fs / pitch ratio to int cannot overflow.
constexpr int kLagLimit = 1 << 30;

// Converts a lag in samples to int by truncation: NaN, zero and negative values give 0, values at
// or above kLagLimit give kLagLimit; e.g. 8000 Hz / 400 Hz = 20.
int ClampLag(double v) {
    if (!(v > 0)) return 0;
    if (v >= kLagLimit) return kLagLimit;
    return static_cast<int>(v);
}

// A 16-bit value of a float: truncated, saturated, NaN as 0.
int16_t ToShort(double v) {
    // NaN is tested first because both comparisons below are false for NaN and casting NaN to an
    // integer is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 32767) return 32767;
    if (v <= -32768) return -32768;
    return static_cast<int16_t>(v);
}

// Maxima (or minima) that differ by no more than this fraction are taken
// as equal, so that rounding does not decide between a period and its
// multiples: the first of them wins.
constexpr float kTieFraction = 1e-3f;

// The lag search of the correlations and the cepstrum: the largest row value
// above 0 at lags first .. end - 1. Of equal maxima the first wins: the first
// lag within kTieFraction of the largest value, moved up to the top of its
// own peak. False when no value is above 0.
bool SearchMaximum(const float* row, int first, int end, int* lag, float* peak) {
    // Starting at 0 means only positive values can become the maximum; an empty range (first >=
    // end) leaves top at 0.
    float top = 0;
    for (int k = first; k < end; ++k) top = std::max(top, row[k]);
    // On failure *lag and *peak are left untouched, so callers preset them to their defaults.
    if (!(top > 0)) return false;
    // For example top = 0.8 gives level 0.7992; the scan below stops at the first lag reaching it,
    // which exists because top itself lies in the range.
    const float level = top - kTieFraction * top;
    // With peaks of 0.8000 at lag 50 and 0.8001 at lag 100, level is about 0.7993, so the scan
    // stops near 50 and climbs to the top of that peak: the shorter period wins.
    int k = first;
    while (row[k] < level) ++k;
    while (k + 1 < end && row[k + 1] > row[k]) ++k;
    *lag = k;
    *peak = row[k];
    return true;
}

// The constrained peak search of the two correlation methods: from `from`,
// at lags strictly inside the valid range; `from` and 0 when nothing
// qualifies. A lag of 0 becomes 1.
void SearchPeak(const float* row, int l, int from, const FrameLayout& f, int* lag, float* peak) {
    *lag = from;
    *peak = 0;
    // With fs 8000, minPitchHz 50 and maxPitchHz 400 (lagLo 20, lagHi 160) the search covers lags
    // max(from, 21) .. 159; if nothing is above 0, lag stays `from` and peak stays 0.
    SearchMaximum(row, std::max(from, f.lagLo + 1), std::min(l, f.lagHi), lag, peak);
    // Keeps fs / lag in the callers from dividing by zero.
    if (*lag == 0) *lag = 1;
}

// Inclusive at both ends; a NaN pitch is never in range.
bool InRange(float pitch, const SpeechFeatureParams& p) { return p.minPitchHz <= pitch && pitch <= p.maxPitchHz; }

// Formats one value into a 160-byte buffer; snprintf truncates anything longer before it is
// appended.
void Append(std::string& s, const char* format, double v) {
    char line[160];
    std::snprintf(line, sizeof line, format, v);
    s += line;
}

}  // namespace

// Every method is off when useCorrelation is false; any method number other than the first three
// reads the AMDF flag.
bool MethodOn(const SpeechFeatureParams& p, int method) {
    if (!p.useCorrelation) return false;
    switch (method) {
        case MethodAutocorrelation: return p.useAutocorrelation;
        case MethodCrossCorrelation: return p.useCrossCorrelation;
        case MethodCepstrum: return p.useCepstrum;
        default: return p.useAmdf;
    }
}

// ---------------------------------------------------------------- frames

int64_t SpeechFrameSamples(uint32_t fs, float frameLengthMs) {
    const float product = static_cast<float>(fs) * frameLengthMs;
    const double v = static_cast<double>(product) * 0.001;
    if (!(v > 0)) return 0;
    if (v >= 9.0e18) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

// Smallest power of two that is at least n and at least 4, with its base-2 exponent in *order: n =
// 256 gives 256 and 8, n = 300 gives 512 and 9, n = 1 gives 4 and 2.
int FrameFftSize(int n, int* order) {
    int l = 4, o = 2;
    while (l < n) {
        l *= 2;
        ++o;
    }
    if (order) *order = o;
    return l;
}

// With n = 256 and 50 % overlap: ov = 128, hop = 128; a 1000-sample signal leaves rest = 872,
// giving 6 full hops plus a partial one, so 7 frames, and the last frame holds 1000 - 6 * 128 =
// 232 samples (never more than n).
FrameLayout ComputeFrameLayout(uint32_t fs, int64_t signalFrames, const SpeechFeatureParams& p) {
    FrameLayout f;
    // The cap of 2^29 samples keeps f.l, the power of two above n, within int.
    f.n = static_cast<int>(std::min<int64_t>(SpeechFrameSamples(fs, p.frameLengthMs), 1 << 29));
    f.l = FrameFftSize(f.n, &f.order);
    f.ov = static_cast<int>(static_cast<float>(f.n) * p.overlapPercent / 100.0f);
    // Clamping to n - 1 keeps hop at 1 or more, so the frame count below never divides by zero.
    f.ov = std::clamp(f.ov, 0, std::max(f.n - 1, 0));
    f.hop = f.n - f.ov;
    const int64_t rest = signalFrames - f.ov;
    f.frames = f.hop > 0 && rest > 0 ? rest / f.hop + (rest % f.hop ? 1 : 0) : 0;
    f.last = f.frames > 0 ? static_cast<int>(signalFrames - (f.frames - 1) * f.hop) : 0;
    // The highest pitch gives the shortest lag and the lowest pitch the longest: 8000 / 400 = 20
    // and 8000 / 50 = 160.
    f.lagLo = ClampLag(static_cast<double>(fs) / p.maxPitchHz);
    f.lagHi = ClampLag(static_cast<double>(fs) / p.minPitchHz);
    return f;
}

// ---------------------------------------------------------------- building blocks

void NormalizeSignal(float* s, int64_t count) {
    // Divides by the largest sample when it is positive, otherwise by the largest magnitude, so a
    // signal whose peak is negative is still scaled; an all-zero or empty signal is left as it is.
    if (count <= 0) return;
    float top = *std::max_element(s, s + count);
    if (!(top > 0)) {
        top = 0;
        for (int64_t i = 0; i < count; ++i) top = std::max(top, std::fabs(s[i]));
    }
    if (top == 0) return;
    for (int64_t i = 0; i < count; ++i) s[i] /= top;
}

// Causal FIR filter with kSpeechLowPassTaps, applied in place with zero initial state; acc[i] =
// sum over k of h[k] * s[start + i - k], accumulated in double.
void LowPassSignal(float* samples, int64_t count) {
    constexpr int taps = kSpeechLowPassTapCount;
    float h[taps];
    for (int k = 0; k < taps; ++k) h[k] = static_cast<float>(kSpeechLowPassTaps[k]);
    // Blocks of outputs; `in` keeps the taps - 1 inputs before the block.
    constexpr int block = 1024;
    // The first taps - 1 entries hold the previous inputs (zeros before the first block), so each
    // block's window at taps - 1 - k starts k samples back.
    std::vector<float> in(static_cast<size_t>(block + taps - 1), 0.0f);
    std::vector<double> acc(block);
    for (int64_t start = 0; start < count; start += block) {
        const int m = static_cast<int>(std::min<int64_t>(block, count - start));
        std::copy(samples + start, samples + start + m, in.begin() + (taps - 1));
        std::fill(acc.begin(), acc.begin() + m, 0.0);
        for (int k = 0; k < taps; ++k) {
            const double hk = h[k];
            const float* x = in.data() + (taps - 1 - k);
            for (int i = 0; i < m; ++i) acc[static_cast<size_t>(i)] += hk * x[i];
        }
        // Keep the last inputs for the next block before writing over them.
        std::copy(in.begin() + m, in.begin() + m + (taps - 1), in.begin());
        // Writing in place is possible because the history needed by the next block is already
        // kept in `in` and later samples are not yet overwritten.
        for (int i = 0; i < m; ++i) samples[start + i] = static_cast<float>(acc[static_cast<size_t>(i)]);
    }
}

// Counts neighbouring pairs on opposite sides of zero, with 0 taken as non-negative; n <= 1 gives
// 0.
int CountSignChanges(const float* frame, int n) {
    int count = 0;
    for (int i = 1; i < n; ++i) count += (frame[i] < 0) != (frame[i - 1] < 0);
    return count;
}

// Energy is the mean square of all n values, zero padding of a short last frame included; the two
// decisions are combined according to vadUseEnergy, vadUseZcr and vadLogic.
FrameFeatures ComputeFrameFeatures(const float* frame, int n, const SpeechFeatureParams& p) {
    FrameFeatures r;
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += static_cast<double>(frame[i]) * frame[i];
    r.energy = n > 0 ? static_cast<float>(sum / n) : 0.0f;
    r.zeroCrossings = CountSignChanges(frame, n);
    // dE serves both the VAD and the SlotEnergyActive bit of the decision word.
    const bool dE = r.energy > p.vadEnergyThreshold;
    const bool dZ = static_cast<float>(r.zeroCrossings) < p.vadZcrThreshold;
    if (p.vadUseEnergy && p.vadUseZcr) r.vad = p.vadLogic == LogicOr ? (dE || dZ) : (dE && dZ);
    else if (p.vadUseEnergy) r.vad = dE;
    else if (p.vadUseZcr) r.vad = dZ;
    // These bits feed DecideVoicing, which reads them only when the matching vuUse flag is on.
    if (r.energy > p.vuEnergyThreshold) r.word |= 1u << SlotEnergyVoiced;
    if (static_cast<float>(r.zeroCrossings) < p.vuZcrThreshold) r.word |= 1u << SlotZcrVoiced;
    if (dE) r.word |= 1u << SlotEnergyActive;
    return r;
}

// Reads frame[0], so l must be at least 1; threshold t = fraction * peak magnitude, e.g. fraction
// 0.3 and peak 1 give t = 0.3, so 0.5 becomes 0.2, -0.2 becomes 0 and -0.8 becomes -0.5.
void CenterClipFrame(const float* frame, int l, float fraction, float* out) {
    float hi = frame[0], lo = frame[0];
    for (int i = 1; i < l; ++i) {
        hi = std::max(hi, frame[i]);
        lo = std::min(lo, frame[i]);
    }
    const float t = fraction * std::max(hi, -lo);
    for (int i = 0; i < l; ++i) {
        const float s = frame[i];
        out[i] = s >= t ? s - t : (s <= -t ? s + t : 0.0f);
    }
}

// Autocorrelation of the clipped frame over l values, normalised to row[0] = 1; the peak search
// starts after the main lobe, at the first lag where the row falls below 0.2.
PitchResult PitchByAutocorrelation(const float* c, const FrameLayout& f, uint32_t fs, const SpeechFeatureParams& p,
                                   float* row) {
    const int l = f.l;
    std::fill(row, row + l, 0.0f);
    // R[m] = sum c[i] c[i + m]; the clipped frame is mostly zeros.
    for (int i = 0; i < l; ++i) {
        const float ci = c[i];
        if (ci == 0.0f) continue;
        const float* ahead = c + i;
        const int count = l - i;
        for (int m = 0; m < count; ++m) row[m] += ci * ahead[m];
    }
    PitchResult r;
    const float r0 = row[0];
    // A silent frame leaves the row at zero, so no lag falls below level, g stays l, the search
    // range is empty and the frame is unvoiced with peak 0.
    if (r0 > 0) {
        for (int m = 0; m < l; ++m) row[m] /= r0;
    } else {
        std::fill(row, row + l, 0.0f);  // a silent frame
    }
    const float level = 0.2f * row[0];
    int g = l;
    for (int m = 0; m < l; ++m)
        if (row[m] < level) {
            g = m;
            break;
        }
    SearchPeak(row, l, g, f, &r.lag, &r.peak);
    r.pitch = static_cast<float>(fs) / static_cast<float>(r.lag);
    // Voiced when the peak exceeds autocorrelationRatio times row[0] and the pitch lies inside the
    // valid range.
    r.voiced = p.autocorrelationRatio * row[0] < r.peak && InRange(r.pitch, p);
    return r;
}

// Normalised cross-correlation of the first half-frame c[0 .. half] with windows of the same
// length shifted by i; it reads c up to index l + half, so the caller's buffer must hold at least
// 2 l values (the upper half zero).
PitchResult PitchByCrossCorrelation(const float* c, const FrameLayout& f, uint32_t fs, const SpeechFeatureParams& p,
                                    float* row) {
    const int l = f.l, half = (l - 1) / 2;
    std::fill(row, row + l, 0.0f);
    // Numerators: the first half-frame against its shifted copies.
    for (int k = 0; k <= half; ++k) {
        const float ck = c[k];
        if (ck == 0.0f) continue;
        const float* ahead = c + k;
        for (int i = 0; i < l; ++i) row[i] += ck * ahead[i];
    }
    // Energies of the shifted windows from running sums of squares.
    std::vector<double> squares(static_cast<size_t>(l + half + 2), 0.0);
    // Prefix sums of c[t]^2: squares[t + 1] holds the energy of c[0 .. t]; with l = 256, half =
    // 127 this reads c[0 .. 383].
    for (int t = 0; t < l + half + 1; ++t)
        squares[static_cast<size_t>(t) + 1] = squares[static_cast<size_t>(t)] + static_cast<double>(c[t]) * c[t];
    const double first = squares[static_cast<size_t>(half) + 1];
    for (int i = 0; i < l; ++i) {
        const double shifted = squares[static_cast<size_t>(i + half) + 1] - squares[static_cast<size_t>(i)];
        const double denominator = std::sqrt(std::max(shifted, 0.0)) * std::sqrt(first);
        // A zero denominator (a silent window) gives 0 instead of a division by zero.
        row[i] = denominator > 0 && row[i] != 0.0f ? static_cast<float>(row[i] / denominator) : 0.0f;
    }
    PitchResult r;
    // Unlike the autocorrelation, the 0.2 threshold here is absolute, and the search starts at the
    // first lag whose correlation drops below it.
    int off = l;
    for (int i = 0; i < l; ++i)
        if (row[i] < 0.2f) {
            off = i;
            break;
        }
    SearchPeak(row, l, off, f, &r.lag, &r.peak);
    r.pitch = static_cast<float>(fs) / static_cast<float>(r.lag);
    r.voiced = p.crossCorrelationRatio * row[0] < r.peak && InRange(r.pitch, p);
    return r;
}

// Real cepstrum of the unclipped frame: forward transform, log10 of each magnitude, inverse
// transform, real part divided by l.
PitchResult PitchByCepstrum(const float* frame, const FrameLayout& f, uint32_t fs, const SpeechFeatureParams& p,
                            float* row) {
    const int l = f.l;
    std::vector<std::complex<double>> spectrum(static_cast<size_t>(l));
    bool silent = true;
    for (int i = 0; i < l; ++i) {
        spectrum[static_cast<size_t>(i)] = frame[i];
        silent = silent && frame[i] == 0.0f;
    }
    PitchResult r;
    // Lag 20 is kept when no value in the quefrency range is above 0, e.g. for a silent frame
    // whose row is all zero.
    r.lag = 20;
    if (silent) {
        std::fill(row, row + l, 0.0f);
    } else {
        const dsp::ComplexFftPlan<double> plan(l);
        plan.Forward(spectrum.data(), spectrum.data());
        // log10 of a zero magnitude is taken as 0: no infinity enters the row.
        for (std::complex<double>& v : spectrum) {
            const double magnitude = std::abs(v);
            v = magnitude > 0 ? std::log10(magnitude) : 0.0;
        }
        plan.Inverse(spectrum.data(), spectrum.data());
        for (int i = 0; i < l; ++i) row[i] = static_cast<float>(spectrum[static_cast<size_t>(i)].real() / l);
    }
    // Quefrencies 40 .. 239 inside the valid lag range; bins beyond the row are 0 and never win.
    SearchMaximum(row, std::max(40, f.lagLo + 1), std::min({240, f.lagHi, l}), &r.lag, &r.peak);
    r.pitch = static_cast<float>(fs) / static_cast<float>(r.lag);
    // No pitch range test here: voicing depends only on the peak against cepstrumRatio times
    // row[0].
    r.voiced = r.peak > p.cepstrumRatio * row[0];
    return r;
}

// Average magnitude difference over n values: row[i] = sum over k = 0 .. n/2 of |c[k + i] - c[k]|,
// which reads c up to index n/2 + n - 1; it sets no voicing bit.
PitchResult PitchByAmdf(const float* c, const FrameLayout& f, uint32_t fs, float* row) {
    const int n = f.n, half = n / 2;
    std::fill(row, row + n, 0.0f);
    for (int k = 0; k <= half; ++k) {
        const float ck = c[k];
        const float* ahead = c + k;
        for (int i = 0; i < n; ++i) row[i] += std::fabs(ahead[i] - ck);
    }
    // Lags at n and above read as 0. Of equal minima the first wins: the first
    // lag within kTieFraction of the range's spread above the smallest value,
    // moved down to the bottom of its own dip.
    auto at = [&](int j) { return j < n ? row[j] : 0.0f; };
    // end is at least lagLo + 1, so the range always has one lag; the scan below stops because the
    // minimum itself lies at or under level.
    const int end = std::max(std::min(f.lagHi, n + 1), f.lagLo + 1);
    float minimum = at(f.lagLo), spread = minimum;
    for (int j = f.lagLo; j < end; ++j) {
        minimum = std::min(minimum, at(j));
        spread = std::max(spread, at(j));
    }
    const float level = minimum + kTieFraction * (spread - minimum);
    PitchResult r;
    r.lag = f.lagLo;
    while (at(r.lag) > level) ++r.lag;
    while (r.lag + 1 < end && at(r.lag + 1) < at(r.lag)) ++r.lag;
    minimum = at(r.lag);
    // lagLo can be 0 when maxPitchHz exceeds fs; lag 1 keeps the division below defined.
    if (r.lag == 0) r.lag = 1;
    r.peak = minimum;
    // Integer division, so the pitch is a whole number of hertz: 8000 / 63 = 126.
    r.pitch = static_cast<float>(fs / static_cast<uint32_t>(r.lag));
    return r;
}

// The method vote covers autocorrelation, cross-correlation and cepstrum only; an And vote starts
// true and an Or vote false, so with none of the three enabled And votes true and Or votes false.
bool DecideVoicing(uint16_t word, const SpeechFeatureParams& p) {
    const std::pair<bool, int> methods[] = {{p.useAutocorrelation, SlotAutocorrelationVoiced},
                                            {p.useCrossCorrelation, SlotCrossCorrelationVoiced},
                                            {p.useCepstrum, SlotCepstrumVoiced}};
    bool vote = p.methodLogic != LogicOr;
    for (auto [on, slot] : methods) {
        if (!on) continue;
        if (p.methodLogic == LogicOr) vote = vote || SlotSet(word, slot);
        else vote = vote && SlotSet(word, slot);
    }
    const bool energy = SlotSet(word, SlotEnergyVoiced), zcr = SlotSet(word, SlotZcrVoiced);
    // Or: any enabled feature that holds decides voiced; And: every enabled feature must hold, and
    // disabled ones count as passed.
    if (p.featureLogic == LogicOr)
        return (p.vuUseEnergy && energy) || (p.vuUseZcr && zcr) || (p.useCorrelation && vote);
    return (!p.vuUseEnergy || energy) && (!p.vuUseZcr || zcr) && (!p.useCorrelation || vote);
}

// Odd window of mask values centred on each frame, with indices clamped so the ends repeat; e.g.
// {100, 0, 120} with mask 3 gives {100, 100, 120}; mask <= 1 or an empty track returns a copy.
std::vector<float> MedianSmooth(const std::vector<float>& track, int mask) {
    const int64_t k = static_cast<int64_t>(track.size());
    if (mask <= 1 || k == 0) return track;
    const int half = mask / 2;
    std::vector<float> out(track.size()), window(static_cast<size_t>(mask));
    for (int64_t j = 0; j < k; ++j) {
        for (int t = -half; t <= half; ++t)
            window[static_cast<size_t>(t + half)] = track[static_cast<size_t>(std::clamp<int64_t>(j + t, 0, k - 1))];
        std::nth_element(window.begin(), window.begin() + half, window.end());
        out[static_cast<size_t>(j)] = window[static_cast<size_t>(half)];
    }
    return out;
}

// ---------------------------------------------------------------- analysis

SpeechFeatureResult AnalyzeFrames(const int16_t* samples, int64_t count, uint32_t fs, const SpeechFeatureParams& p,
                                  ProgressSink* progress, LagRowSink* rows) {
    // The layout is stored in the result, so callers read frame count, hop and lag limits from it.
    SpeechFeatureResult res;
    FrameLayout& f = res.layout;
    f = ComputeFrameLayout(fs, count, p);
    // Also rejects a signal shorter than one frame, which would make the first frame copy read
    // past the end.
    if (f.n < 1 || f.frames < 1 || count < f.n)
        throw SpeechFeatureError("Please choose the length to be at least one frame length");
    try {
        // Signal preparation: y normalised, x = y low-passed (its delay is not compensated).
        std::vector<float> y(samples, samples + count);
        NormalizeSignal(y.data(), count);
        // x, the low-passed copy, feeds the features and the clipped methods; y, unfiltered, feeds
        // the cepstrum.
        std::vector<float> x = y;
        LowPassSignal(x.data(), count);

        const size_t k = static_cast<size_t>(f.frames), l = static_cast<size_t>(f.l);
        res.energy.assign(k, 0.0f);
        res.zeroCrossings.assign(k, 0);
        res.vad.assign(k, 0);
        res.decisions.assign(k, 0);
        for (int m = 0; m < kPitchMethodCount; ++m)
            if (MethodOn(p, m)) {
                // Only enabled methods get lag and pitch vectors; the others stay empty and
                // indexing them would be out of range.
                res.lag[m].assign(k, 0);
                res.pitch[m].assign(k, 0.0f);
            }
        // a and b hold one frame zero-padded to l; clipped has 2 l values whose upper half stays
        // zero for the reads of the cross-correlation and AMDF; row is reused by every method.
        std::vector<float> a(l), b(l), clipped(2 * l, 0.0f), row(l);
        const float clip = p.centerClipPercent / 100.0f;
        for (int64_t j = 0; j < f.frames; ++j) {
            ReportProgress(progress, static_cast<int>(j * 100 / f.frames));
            const int64_t start = j * f.hop;
            // Every frame but the last copies n samples; the last copies f.last, which never
            // exceeds n.
            const int c = j + 1 < f.frames ? f.n : f.last;
            std::fill(a.begin(), a.end(), 0.0f);
            std::fill(b.begin(), b.end(), 0.0f);
            std::copy(x.begin() + start, x.begin() + start + c, a.begin());
            std::copy(y.begin() + start, y.begin() + start + c, b.begin());

            const FrameFeatures ff = ComputeFrameFeatures(a.data(), f.n, p);
            res.energy[j] = ff.energy;
            res.zeroCrossings[j] = ff.zeroCrossings;
            res.vad[j] = ff.vad;
            uint16_t word = ff.word;
            // Clipping runs over all l values, so zero padding takes part but cannot change the
            // peak used for the threshold.
            if (p.useCorrelation) CenterClipFrame(a.data(), f.l, clip, clipped.data());
            for (int m = 0; m < kPitchMethodCount; ++m) {
                if (!MethodOn(p, m)) continue;
                PitchResult r;
                switch (m) {
                    case MethodAutocorrelation:
                        r = PitchByAutocorrelation(clipped.data(), f, fs, p, row.data());
                        if (r.voiced) word |= 1u << SlotAutocorrelationVoiced;
                        break;
                    case MethodCrossCorrelation:
                        r = PitchByCrossCorrelation(clipped.data(), f, fs, p, row.data());
                        if (r.voiced) word |= 1u << SlotCrossCorrelationVoiced;
                        break;
                    case MethodCepstrum:
                        r = PitchByCepstrum(b.data(), f, fs, p, row.data());
                        if (r.voiced) word |= 1u << SlotCepstrumVoiced;
                        break;
                    default: r = PitchByAmdf(clipped.data(), f, fs, row.data()); break;
                }
                res.lag[m][j] = r.lag;
                res.pitch[m][j] = r.pitch;
                // The sink must consume the row now, since the next method overwrites the same
                // buffer.
                if (rows) rows->Row(m, j, row.data(), f.n);
            }
            if (DecideVoicing(word, p)) word |= 1u << SlotVoiced;
            res.decisions[j] = word;
        }
        // medianIndex 0 .. 5 maps to masks 1 .. 11; 0 gives mask 1, which leaves the track
        // unsmoothed.
        const int mask = 2 * std::clamp(p.medianIndex, 0, 5) + 1;
        // Disabled methods have empty pitch vectors and so get empty smoothed vectors.
        for (int m = 0; m < kPitchMethodCount; ++m) res.smoothed[m] = MedianSmooth(res.pitch[m], mask);
    } catch (const std::bad_alloc&) {
        throw SpeechFeatureError(kSpeechFeaturesAllocFailed);
    }
    return res;
}

// ---------------------------------------------------------------- module

std::string CheckSpeechFeatureParams(const SpeechFeatureParams& p) {
    // Written so that a NaN fails each check.
    if (!(p.overlapPercent >= 0 && p.overlapPercent < 100)) return "Please enter Overlap parameter between 0 to 99 ";
    // The checks run in order and the first failing one gives the message; an empty string means
    // the parameters were accepted.
    if (!(p.frameLengthMs > 0)) return "Please enter a positive Frame Length";
    if (!(p.vadEnergyThreshold >= 0 && p.vadEnergyThreshold <= 1))
        return "Please enter a positive VAD Energy threshold parameter [0,1]";
    if (!(p.vadZcrThreshold > 0)) return "Please enter a positive Zero Cross parameter";
    if (!(p.centerClipPercent >= 0 && p.centerClipPercent <= 100))
        return "Please enter Center Clip parameter between 0 to 100";
    if (!(p.vuEnergyThreshold > 0)) return "Please enter a positive Mean Energy parameter";
    if (!(p.minPitchHz > 0)) return "Please enter a positive minimum pitch frequency";
    if (!(p.maxPitchHz > 0)) return "Please enter a positive maximum pitch frequency";
    if (p.minPitchHz > p.maxPitchHz)
        return "Please enter a maximum pitch frequency which is BIGGER THAN the minimum pitch frequency";
    if (!(p.autocorrelationRatio >= 0 && p.autocorrelationRatio <= 1))
        return "Please enter a Auto-Correlation Ratio parameter between 0 to 1";
    if (!(p.crossCorrelationRatio >= 0 && p.crossCorrelationRatio <= 1))
        return "Please enter a Cross-Correlation Ratio parameter between 0 to 1";
    if (!(p.cepstrumRatio >= 0 && p.cepstrumRatio <= 1))
        return "Please enter a Cepstrum Ratio parameter between 0 to 1";
    // Comes after the positivity check, so a value such as 10 ms gets this message rather than the
    // one above.
    if (p.frameLengthMs < 20) return "Please choose a longer frame length";
    if (!p.vadUseEnergy && !p.vadUseZcr) return "Please choose at least one VAD threshold";
    // Voicing needs at least one of energy, zero crossings or the correlation vote.
    if (!p.vuUseEnergy && !p.vuUseZcr && !p.useCorrelation) return "Please choose at least one voiced/unvoiced method";
    if (p.useCorrelation && !p.useAutocorrelation && !p.useCrossCorrelation && !p.useCepstrum && !p.useAmdf)
        return "Please choose at least one correlation method";
    return "";
}

std::string SpeechFeatureReport(const SpeechFeatureParams& p) {
    // Lines end in CRLF; between enabled items the chosen Or or And word is inserted as its own
    // line.
    std::string r = "Speech features module has been applied :\r\n\r\nParameters:\r\n";
    Append(r, "Frame Length\t\t: %.2f[ms]\r\n", p.frameLengthMs);
    Append(r, "Overlap\t\t\t: %.0f[%%]\r\n", p.overlapPercent);
    r += "\r\nVAD Decision Parameters :\r\n";
    if (p.vadUseEnergy && p.vadUseZcr) {
        Append(r, "Energy Threshold\t\t: %.4f ", p.vadEnergyThreshold);
        r += p.vadLogic == LogicOr ? "\r\n\tOr\r\n" : "\r\n\tAnd\r\n";
        Append(r, "Zero Crossings Rate Threshold\t: %.0f\r\n", p.vadZcrThreshold);
    } else if (p.vadUseEnergy) {
        Append(r, "Energy Threshold\t\t: %.2f\r\n", p.vadEnergyThreshold);
        r += "None\r\n";
    } else if (p.vadUseZcr) {
        Append(r, "Zero Crossings Rate Threshold\t: %-.0f\r\n", p.vadZcrThreshold);
    }
    r += "\r\nVoice/Unvoiced Parameters:\r\n";
    const char* featureLogic = p.featureLogic == LogicOr ? "\tOr\r\n" : "\tAnd\r\n";
    if (p.vuUseZcr) {
        Append(r, "Zero Crossings\t\t: %-.0f\r\n", p.vuZcrThreshold);
        // A connector follows a feature only when another feature is printed after it.
        if (p.vuUseEnergy || p.useCorrelation) r += featureLogic;
    }
    if (p.vuUseEnergy) {
        Append(r, "Energy\t\t\t: %-.2f\r\n", p.vuEnergyThreshold);
        if (p.useCorrelation) r += featureLogic;
    }
    if (p.useCorrelation) {
        r += "{\r\n";
        const bool on[] = {p.useAutocorrelation, p.useCrossCorrelation, p.useCepstrum, p.useAmdf};
        const char* lines[] = {"\tAuto-Correlation\t: %-.2f\r\n", "\tCross-Correlation\t: %-.2f\r\n",
                               "\tCepstrum\t\t: %-.2f\r\n"};
        const float ratios[] = {p.autocorrelationRatio, p.crossCorrelationRatio, p.cepstrumRatio};
        for (int m = 0; m < kPitchMethodCount; ++m) {
            if (!on[m]) continue;
            // AMDF has no ratio and is the last method, so it is printed without a value or
            // connector.
            if (m == MethodAmdf) {
                r += "\tAMDF\r\n";
                continue;
            }
            Append(r, lines[m], ratios[m]);
            // The method connector is printed only if a later method is also enabled.
            if (std::any_of(on + m + 1, on + kPitchMethodCount, [](bool b) { return b; }))
                r += p.methodLogic == LogicOr ? "\t\tOr\r\n" : "\t\tAnd\r\n";
        }
        r += "}\r\n";
    }
    r += "\r\n";
    char line[200];
    std::snprintf(line, sizeof line, "Valid Pitch Freq. Range\t: %-.2f - %-.2f [Hz]\r\n",
                  static_cast<double>(p.minPitchHz), static_cast<double>(p.maxPitchHz));
    r += line;
    Append(r, "Center Clipping\t\t: %-.0f%%\r\n", p.centerClipPercent);
    if (p.medianIndex == 0) {
        r += "No Median Filter Applied to VAD Decision\r\n";
    } else {
        // The printed mask is 2 * medianIndex + 1 as given.
        std::snprintf(line, sizeof line, "Median Mask Size\t\t: %d\r\n", 2 * p.medianIndex + 1);
        r += line;
    }
    return r;
}

// The same inclusive range test as the voicing checks use.
bool PitchShown(float pitch, const SpeechFeatureParams& p) { return InRange(pitch, p); }

namespace {

// Indexed by method number, in the order of the method constants used by MethodOn.
const char* const kMethodTitles[kPitchMethodCount] = {"Auto-correlation", "Cross-correlation", "Cepstrum", "AMDF"};

// Writes each frame's lag row straight into the first curve of its method's graph.
class CurveRows : public LagRowSink {
public:
    // One entry per method: an array of per-frame curve buffers, or null when the method has no
    // graph, in which case Row writes nothing.
    std::array<int16_t**, kPitchMethodCount> curve{};
    void Row(int method, int64_t frame, const float* row, int n) override {
        int16_t** segments = curve[static_cast<size_t>(method)];
        if (!segments) return;
        // Correlation and cepstrum rows are about -1 .. 1 and are scaled to the full 16-bit range;
        // AMDF sums are scaled by 100 and saturate through ToShort.
        const double scale = method == MethodAmdf ? 100.0 : 32767.0;
        int16_t* out = segments[frame];
        for (int k = 0; k < n; ++k) out[k] = ToShort(static_cast<double>(row[k]) * scale);
    }
};

// Holds a frame's value over the samples of its hop (the last frame over the rest).
template <typename Value>
void FillTrack(int16_t* track, const FrameLayout& f, int64_t total, Value value) {
    // Frame j covers samples j * hop up to the next frame's start, the last frame up to total;
    // with hop 128, 7 frames and total 1000 the last covers 768 .. 999.
    for (int64_t j = 0; j < f.frames; ++j) {
        const int16_t v = value(j);
        const int64_t from = j * f.hop, to = j + 1 < f.frames ? from + f.hop : total;
        std::fill(track + from, track + to, v);
    }
}

std::unique_ptr<Wav> CopyOf(const Wav& src, const std::string& name) {
    auto w = std::make_unique<Wav>();
    // Failures are turned into std::bad_alloc so that the caller's catch reports them with the
    // allocation message.
    if (!w->CreateFrom(&src, false, WavKindDerived)) throw std::bad_alloc();
    w->m_name = name;
    w->m_info = src.m_info;
    return w;
}

int16_t* AddTrack(Wav& w, const std::string& label) {
    int16_t* buffer = nullptr;
    if (!w.AddTrack16(label, TrackStylePolyline | TrackFlagAllZooms, &buffer) || !buffer) throw std::bad_alloc();
    return buffer;
}

void FixPeak(Wav& w) {
    const int peak = w.ComputePeak();
    // One above the computed peak, capped at the 16-bit maximum.
    w.SetFixedPeak(static_cast<int16_t>(std::min(peak + 1, 32767)));
}

}  // namespace

// Order matters: parameters and format are checked, outputs copied, graphs allocated before
// AnalyzeFrames so the row sink has buffers, and tracks, markers and texts written afterwards from
// the smoothed pitch.
SpeechFeatureOutputs RunSpeechFeatures(const Wav& input, const SpeechFeatureParams& p, ProgressSink* progress) {
    const std::string refusal = CheckSpeechFeatureParams(p);
    if (!refusal.empty()) throw SpeechFeatureError(refusal);
    if (input.m_channels != 1 || input.m_bitsPerSample != 16)
        throw SpeechFeatureError("This module requires a mono 16-bit signal");
    SpeechFeatureOutputs out;
    try {
        out.pitch = CopyOf(input, p.useCorrelation ? "Pitch Frequency" : "VAD Decisions");
        // The energy and zero-crossing outputs are copied from the first copy, so all three share
        // its format and info.
        out.energy = CopyOf(*out.pitch, "Short-Time Energy");
        out.zeroCrossings = CopyOf(*out.pitch, "Zero Crossing Rate");
        const int64_t total = input.m_frames;
        const FrameLayout f = ComputeFrameLayout(input.m_sampleRate, total, p);
        if (f.n < 1 || total < f.n) throw SpeechFeatureError("Please choose the length to be at least one frame length");
        out.report = SpeechFeatureReport(p);

        // The method graphs first, so that the analysis writes its rows into them.
        Wav& pitch = *out.pitch;
        // Counts enabled methods; it stays 0 when useCorrelation is off.
        int methods = 0;
        for (int m = 0; m < kPitchMethodCount; ++m) methods += MethodOn(p, m);
        // The method graphs hold n values per frame in three curves each; a
        // dense overlap on a long signal would ask for more than memory holds.
        constexpr double kMaxCurveValues = 512.0 * 1024 * 1024;
        // For example 1000 frames of 256 samples with 4 methods need 3,072,000 values, far below
        // the 536,870,912 limit.
        if (static_cast<double>(f.frames) * f.n * 3 * methods > kMaxCurveValues) throw std::bad_alloc();
        CurveRows rows;
        std::array<int16_t**, kPitchMethodCount> rangeCurve{}, pitchCurve{};
        std::string* texts = nullptr;
        if (p.useCorrelation) {
            // One graph per enabled method plus one text graph for the per-frame pitch texts.
            if (!pitch.AllocSegments(SegmentSetTime, f.n, f.ov, static_cast<uint8_t>(methods + 1), 0))
                throw std::bad_alloc();
            // Graph numbers count enabled methods only, so they stay consecutive when some methods
            // are off.
            uint8_t graph = 0;
            for (int m = 0; m < kPitchMethodCount; ++m) {
                if (!MethodOn(p, m)) continue;
                const bool amdf = m == MethodAmdf;
                const bool cep = m == MethodCepstrum;
                if (!pitch.AddSegmentGraph(SegmentSetTime, graph, f.n, 3, kMethodTitles[m], amdf ? "X" : cep ? "quefrency" : "Lag",
                                           amdf ? "Y" : kMethodTitles[m], false, -1, 1, 0, 256, true, 1, 1, 1) ||
                    !pitch.AddSegmentCurve(SegmentSetTime, graph, kMethodTitles[m], TrackStylePolyline, &rows.curve[m]) ||
                    !pitch.AddSegmentCurve(SegmentSetTime, graph, "Valid Pitch Range", TrackStyleMarker, &rangeCurve[m]) ||
                    !pitch.AddSegmentCurve(SegmentSetTime, graph, "Pitch Frequency", TrackStyleMarker, &pitchCurve[m]))
                    throw std::bad_alloc();
                ++graph;
            }
            if (!pitch.AddSegmentTextGraph(SegmentSetTime, graph, "Pitch Frequency", &texts, 1, 0.3))
                throw std::bad_alloc();
        }

        // rows is passed even without correlation; then no method is on and Row is never called.
        const SpeechFeatureResult res = AnalyzeFrames(input.Samples16(), total, input.m_sampleRate, p, progress, &rows);
        const uint32_t fs = input.m_sampleRate;
        // A pitch is shown only for frames with voice activity, a voiced decision and a smoothed
        // pitch inside the valid range.
        auto shown = [&](int m, int64_t j) {
            return res.Vad(j) && res.Voiced(j) && PitchShown(res.smoothed[m][static_cast<size_t>(j)], p);
        };

        // Tracks.
        if (!pitch.AllocTracks(static_cast<uint8_t>(p.useCorrelation ? methods : 2), "") ||
            !out.energy->AllocTracks(3, "") || !out.zeroCrossings->AllocTracks(3, ""))
            throw std::bad_alloc();
        if (p.useCorrelation) {
            for (int m = 0; m < kPitchMethodCount; ++m) {
                if (!MethodOn(p, m)) continue;
                FillTrack(AddTrack(pitch, kMethodTitles[m]), f,
                          total, [&](int64_t j) {
                              return shown(m, j) ? ToShort(res.smoothed[m][static_cast<size_t>(j)]) : int16_t{0};
                          });
            }
        } else {
            FillTrack(AddTrack(pitch, "VAD Decision"), f, total,
                      [&](int64_t j) { return static_cast<int16_t>(res.Vad(j) ? 2 : 0); });
            FillTrack(AddTrack(pitch, "V/U Decision"), f, total,
                      [&](int64_t j) { return static_cast<int16_t>(res.Voiced(j) ? 1 : 0); });
        }
        // Energies and both thresholds share one scale, so the largest of them reaches 32767; it
        // is above 0 because vuEnergyThreshold was checked positive. With energies up to 0.05 and
        // thresholds 0.01 and 0.02, an energy of 0.025 maps to 16383.
        float scale = std::max(p.vuEnergyThreshold, p.vadEnergyThreshold);
        for (float e : res.energy) scale = std::max(scale, e);
        FillTrack(AddTrack(*out.energy, "Short-Time Energy"), f, total, [&](int64_t j) {
            return ToShort(static_cast<double>(res.energy[static_cast<size_t>(j)] / scale) * 32767);
        });
        const int16_t vuLevel = ToShort(static_cast<double>(p.vuEnergyThreshold) * 32767 / scale);
        const int16_t vadLevel = ToShort(static_cast<double>(p.vadEnergyThreshold) * 32767 / scale);
        FillTrack(AddTrack(*out.energy, "Short-Time Energy V/U Threshold"), f, total, [&](int64_t) { return vuLevel; });
        FillTrack(AddTrack(*out.energy, "Short-Time Energy VAD Threshold"), f, total, [&](int64_t) { return vadLevel; });
        FillTrack(AddTrack(*out.zeroCrossings, "Zero Crossing Rate"), f, total,
                  [&](int64_t j) { return ToShort(res.zeroCrossings[static_cast<size_t>(j)]); });
        // ToShort saturates thresholds beyond the 16-bit range.
        const int16_t vuZcr = ToShort(p.vuZcrThreshold), vadZcr = ToShort(p.vadZcrThreshold);
        FillTrack(AddTrack(*out.zeroCrossings, "Zero Crossing Rate V/U Threshold"), f, total,
                  [&](int64_t) { return vuZcr; });
        FillTrack(AddTrack(*out.zeroCrossings, "Zero Crossing Rate VAD Threshold"), f, total,
                  [&](int64_t) { return vadZcr; });

        // The marker curves and the texts of each frame.
        if (p.useCorrelation) {
            // The range markers cover lags lagLo .. lagHi - 1, cut to the n values of each curve.
            const int from = std::min(f.lagLo, f.n), to = std::min(f.lagHi, f.n);
            for (int64_t j = 0; j < f.frames; ++j) {
                std::string text;
                if (!res.Vad(j)) text = "No voice detected in this frame";
                else if (!res.Voiced(j)) text = "The frame is UnVoiced ";
                else text = "The Pitch Frequency is [Hz]:";
                for (int m = 0; m < kPitchMethodCount; ++m) {
                    if (!MethodOn(p, m)) continue;
                    const float smoothed = res.smoothed[m][static_cast<size_t>(j)];
                    // std::max(from, to) keeps the fill range from running backwards when the
                    // clipped bounds cross.
                    std::fill(rangeCurve[m][j] + from, rangeCurve[m][j] + std::max(from, to), int16_t{1});
                    // The smoothed pitch is turned back into a rounded lag, e.g. 8000 / 123.4 =
                    // 64.83 gives 65; a pitch of 0 gives infinity, which the clamp moves to n - 1.
                    const double lag = std::trunc(static_cast<double>(fs) / smoothed + 0.5);
                    const int at = std::isnan(lag) ? f.n - 1 : static_cast<int>(std::clamp(lag, 0.0, f.n - 1.0));
                    pitchCurve[m][j][at] = 1;
                    // Only frames that are active and voiced list each method's pitch, and "unk"
                    // stands for a smoothed pitch outside the valid range.
                    if (res.Vad(j) && res.Voiced(j)) {
                        static const char* const names[] = {"Auto-Correlation", "Cross-Correlation", "Cepstrum", "AMDF"};
                        char line[96];
                        if (PitchShown(smoothed, p))
                            std::snprintf(line, sizeof line, "\nBy %s: %-.2f", names[m], static_cast<double>(smoothed));
                        else
                            std::snprintf(line, sizeof line, "\nBy %s: unk", names[m]);
                        text += line;
                    }
                }
                // texts is indexed by frame, one entry each.
                texts[j] = std::move(text);
            }
        }
        // Fixed peaks are set only after all tracks are filled, so they cover every written value.
        FixPeak(pitch);
        FixPeak(*out.energy);
        FixPeak(*out.zeroCrossings);
    } catch (const std::bad_alloc&) {
        // Any allocation failure in the outputs, graphs or analysis is reported with the same
        // message.
        throw SpeechFeatureError(kSpeechFeaturesAllocFailed);
    }
    return out;
}
