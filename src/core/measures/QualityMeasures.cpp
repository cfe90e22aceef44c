/*
 * Turns a reference and a processed signal of the same format into the report text of five
 * distance measures. SNR and segmental SNR share SumEnergy, which adds integer sample energies and
 * gives up rather than pass kSumLimit. Log-spectral distance runs a real FFT over every segment
 * twice: first to find each signal's spectral peak, then to sum the floored dB differences. PESQ
 * mixes each signal down to mono floats before scoring, and both PEAQ entry points go through
 * RunPeaqChecked for the format and rate checks. Each failure, allocation failure included,
 * becomes the kError text.
 */
#include "core/measures/QualityMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "core/dsp/Fft.h"
#include "core/dsp/LargeBuffer.h"
#include "core/measures/Peaq.h"
#include "core/framework/Progress.h"
#include "core/measures/pesq/Pesq.h"
#include "core/signal/Wav.h"

namespace {

const char* const kError = "Error";

// The energy sums are signed 64-bit; a sum beyond this bound makes the
// measure fail rather than overflow.
constexpr int64_t kSumLimit = 9223372035781000000LL;

std::string Format(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string Decibels(double value) { return Format("%.2f", value) + " dB"; }

// Signal and noise energy of samples [from, to) (interleaved indices).
struct Energy {
    int64_t signal = 0, noise = 0;
};

// Returns nullopt as soon as either running sum passes kSumLimit, so a failed measure never
// reports a wrapped value; an empty range gives two zero sums.
std::optional<Energy> SumEnergy(const Wav* ref, const Wav* proc, int64_t from, int64_t to) {
    Energy e;
    for (int64_t i = from; i < to; ++i) {
        const int64_t x = ref->SampleAt(i);
        const int64_t d = x - proc->SampleAt(i);
        e.signal += x * x;
        e.noise += d * d;
        if (e.signal > kSumLimit || e.noise > kSumLimit) return std::nullopt;
    }
    return e;
}

// Overlap in frames for a segment of length frames: percent of it, one less
// when that would be the whole segment.
int64_t OverlapFrames(int64_t length, unsigned percent) {
    // Example: a length of 1000 frames at 25 percent gives 250, so the caller steps 750 frames
    // from one segment to the next.
    int64_t o = static_cast<int64_t>(percent) * length / 100;
    if (o == length) --o;
    return o;
}

}  // namespace

std::string ComputeSnrText(const Wav* reference, const Wav* processed) {
    if (!IsSameWavFormat(reference, processed)) return kError;
    const auto e = SumEnergy(reference, processed, 0, reference->SampleCount());
    if (!e) return kError;
    // Tested before the silent-reference case, so two silent signals, or signals without samples,
    // read as identical instead of as an error.
    if (e->noise == 0) return "Identical! (zero noise)";
    if (e->signal == 0) return kError;  // a silent reference has no ratio
    return Decibels(10.0 * std::log10(static_cast<double>(e->signal) / static_cast<double>(e->noise)));
}

std::string ComputeSegmentalSnrText(const Wav* reference, const Wav* processed, unsigned segmentLength,
                                    uint8_t overlapPercent) {
    if (!IsSameWavFormat(reference, processed) || overlapPercent >= 100) return kError;
    const int64_t frames = reference->m_frames;
    // A signal shorter than segmentLength is measured as one segment of its whole length; an empty
    // one fails on the next line.
    const int64_t length = std::min<int64_t>(segmentLength, frames);
    if (length <= 0) return kError;
    const int64_t overlap = OverlapFrames(length, overlapPercent);
    const int64_t step = length - overlap;
    // Only segments that fit entirely are counted. With 1000 frames, length 256 and 50 percent,
    // overlap and step are both 128 and (1000 - 128) / 128 = 6 segments, the last ending at frame
    // 896. Because length never exceeds frames, count is at least 1, so the final division is
    // never by zero.
    const int64_t count = (frames - overlap) / step;
    const int ch = reference->m_channels;
    double total = 0;
    for (int64_t k = 0; k < count; ++k) {
        // Segment starts are in frames; multiplying by ch turns them into interleaved sample
        // indices, so every channel of the segment enters one sum.
        const int64_t from = k * step * ch;
        const auto e = SumEnergy(reference, processed, from, from + length * ch);
        if (!e) return kError;
        // A segment without any difference scores the 35 dB ceiling, so one clean passage cannot
        // push the mean to infinity.
        double snr = 35.0;
        if (e->noise != 0) {
            snr = 10.0 * std::log10(static_cast<double>(e->signal) / static_cast<double>(e->noise));
            snr = std::clamp(snr, -10.0, 35.0);  // a silent reference segment gives -inf: -10
        }
        total += snr;
    }
    return Decibels(total / static_cast<double>(count));
}

std::string ComputeLsdText(const Wav* reference, const Wav* processed, unsigned segmentLength,
                           uint8_t overlapPercent) {
    if (!IsSameWavFormat(reference, processed) || overlapPercent >= 100) return kError;
    const int64_t frames = reference->m_frames;
    const int64_t length = std::min<int64_t>(segmentLength, frames);
    if (length <= 0) return kError;
    // m is the largest power of two not above length, e.g. 1000 gives 512; the transform then
    // covers m frames of all channels together.
    int64_t m = 1;
    while (m * 2 <= length) m *= 2;
    const int ch = reference->m_channels;
    const int64_t n = m * ch;  // transform length over interleaved samples
    // Rejects the one-frame mono case and any size too large for the int passed to RealFft.
    if (n < 2 || n > (int64_t{1} << 30)) return kError;
    const int64_t overlap = OverlapFrames(m, overlapPercent);
    const int64_t step = m - overlap;
    const int64_t count = (frames - overlap) / step;
    const int64_t bins = n / 2;
    const int64_t total = reference->SampleCount();
    try {
        dsp::RealFft<double> fft(static_cast<int>(n));
        // out holds interleaved real and imaginary pairs, hence n + 2 values; only pairs 0 .. bins
        // - 1 are compared, so the last pair is left out.
        std::vector<double> in(n), out(n + 2), pRef(bins), pProc(bins);
        auto power = [&](const Wav* w, int64_t k, std::vector<double>& p) {
            const int64_t from = k * step * ch;
            for (int64_t i = 0; i < n; ++i) in[i] = from + i < total ? w->SampleAt(from + i) : 0.0;
            fft.Forward(in.data(), out.data());
            for (int64_t b = 0; b < bins; ++b) p[b] = out[2 * b] * out[2 * b] + out[2 * b + 1] * out[2 * b + 1];
        };
        // First pass: each signal's largest bin power over all segments sets its own floor.
        double maxRef = 0, maxProc = 0;
        for (int64_t k = 0; k < count; ++k) {
            power(reference, k, pRef);
            power(processed, k, pProc);
            for (int64_t b = 0; b < bins; ++b) {
                maxRef = std::max(maxRef, pRef[b]);
                maxProc = std::max(maxProc, pProc[b]);
            }
        }
        // Dividing by 100000 puts each floor 50 dB under that signal's peak. A signal whose
        // spectra are all zero has a zero floor, and its log would be -inf, so the measure fails.
        const double floorRef = maxRef / 100000.0, floorProc = maxProc / 100000.0;
        if (floorRef == 0 || floorProc == 0) return kError;
        double sum = 0;
        // The second pass recomputes the spectra rather than keeping them from the first, so
        // memory stays at one segment per signal; each segment adds the RMS over bins of its dB
        // differences.
        for (int64_t k = 0; k < count; ++k) {
            power(reference, k, pRef);
            power(processed, k, pProc);
            double sq = 0;
            for (int64_t b = 0; b < bins; ++b) {
                const double d = 10.0 * std::log10(std::max(floorRef, pRef[b])) -
                                 10.0 * std::log10(std::max(floorProc, pProc[b]));
                sq += d * d;
            }
            sum += std::sqrt(sq / static_cast<double>(bins));
        }
        return Decibels(sum / static_cast<double>(count));
    } catch (const std::bad_alloc&) {
        return kError;
    }
}

std::string ComputePesqText(const Wav* reference, const Wav* processed) {
    if (!IsSameWavFormat(reference, processed) || reference->m_bitsPerSample != 16) return kError;
    const int rate = static_cast<int>(reference->m_sampleRate);
    // Only 8000 and 16000 Hz are accepted; no resampling is done here.
    if (rate != 8000 && rate != 16000) return kError;
    try {
        // Stereo pairs are scored on the mean of their channels.
        auto mono = [](const Wav* w) {
            const int ch = w->m_channels;
            dsp::LargeVector<float> v(static_cast<size_t>(w->m_frames));
            const int16_t* s = w->Samples16();
            for (int64_t f = 0; f < w->m_frames; ++f) {
                double sum = 0;
                for (int c = 0; c < ch; ++c) sum += s[f * ch + c];
                // Dividing by ch averages the channels, so a mono signal is copied unchanged.
                v[f] = static_cast<float>(sum / ch);
            }
            return v;
        };
        const dsp::LargeVector<float> ref = mono(reference), deg = mono(processed);
        const pesq::PesqScore score = pesq::ComputePesq(ref.data(), ref.size(), deg.data(), deg.size(), rate);
        if (!score.ok) return kError;
        return Format("%.3f", score.raw);
    } catch (const std::bad_alloc&) {
        return kError;
    }
}

namespace {

// Adds the format check and the 44100 Hz minimum in front of RunPeaq; that function's own
// conditions (bits, channels, length after the offset) still decide the rest.
bool RunPeaqChecked(const Wav* reference, const Wav* processed, double level, int offset, ProgressSink* progress,
                    PeaqResult* result) {
    if (!IsSameWavFormat(reference, processed) || reference->m_sampleRate < 44100) return false;
    return RunPeaq(reference, processed, level, offset, progress, result);
}

}  // namespace

// Each line is the name, tabs, a colon and the value, ended by CRLF. The model output variables
// get four decimals; DIX and ODG each follow a blank line and get two.
std::string FormatPeaqReport(const PeaqResult& r) {
    const std::pair<const char*, double> lines[] = {
        {"WinModDiff1\t\t:%5.4f\r\n", r.winModDiff1},     {"AvgModDiff1\t\t:%5.4f\r\n", r.avgModDiff1},
        {"AvgModDiff2\t\t:%5.4f\r\n", r.avgModDiff2},     {"RmsNoiseLoud\t\t:%5.4f\r\n", r.rmsNoiseLoud},
        {"BandwidthRef\t\t:%5.4f\r\n", r.bandwidthRef},   {"BandwidthTest\t\t:%5.4f\r\n", r.bandwidthTest},
        {"RelDistFrames\t\t:%5.4f\r\n", r.relDistFrames}, {"Total NMR\t\t:%5.4f\r\n", r.totalNmr},
        {"MFPD\t\t\t:%5.4f\r\n", r.mfpd},                 {"ADB\t\t\t:%5.4f\r\n", r.adb},
        {"EHS\t\t\t:%5.4f\r\n", r.ehs},                   {"\r\nDIX\t\t\t:%5.2f\r\n", r.distortionIndex},
        {"\r\nPEAQ ODG\t\t:%5.2f\r\n", r.odg},
    };
    std::string s;
    for (const auto& [format, value] : lines) s += Format(format, value);
    return s;
}

std::string ComputePeaqReport(const Wav* reference, const Wav* processed, double listeningLevelDb,
                              int offsetSamples, ProgressSink* progress) {
    PeaqResult r;
    if (!RunPeaqChecked(reference, processed, listeningLevelDb, offsetSamples, progress, &r)) return kError;
    return FormatPeaqReport(r);
}

std::string ComputePeaqText(const Wav* reference, const Wav* processed) {
    PeaqResult r;
    // Uses a fixed listening level of 92 dB, offset 0 and no progress sink.
    if (!RunPeaqChecked(reference, processed, 92.0, 0, nullptr, &r)) return kError;
    return Format("%5.4f", r.odg);
}
