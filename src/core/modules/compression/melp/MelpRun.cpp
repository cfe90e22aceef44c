// Whole-signal run of the MELP coder with the display outputs.
#include "core/modules/compression/melp/MelpRun.h"

#include <algorithm>
#include <cmath>

#include "core/modules/compression/melp/MelpDsp.h"

namespace melp {

namespace {

// Comparing with `!(value > -32767.0)` also catches NaN, which fails every comparison. Results are
// clamped to ±32767 and then truncated toward zero, so -3.7 becomes -3.
int16_t ToShortDb(double value) {
    if (!(value > -32767.0)) return -32767;  // also -inf and NaN of a zero magnitude
    if (value > 32767.0) return 32767;
    return static_cast<int16_t>(value);
}

// 20 log10 |X| - offset, truncated, for bins 0..255 of the spectrum of n samples.
void SpectrumCurve(const float* samples, int n, double offset, int16_t* curve) {
    // Only the first kMelpCurvePoints of the kFftLength magnitudes are turned into curve points.
    float magnitude[dsp::kFftLength];
    MelpFrameSpectrum(samples, n, magnitude);
    for (int i = 0; i < kMelpCurvePoints; ++i)
        curve[i] = ToShortDb(20.0 * std::log10(static_cast<double>(magnitude[i])) - offset);
}

}  // namespace

// This is a ceiling division. For example, 180 samples give 1 frame, 181 give (181 + 179) / 180 =
// 2, and a count of 0 or less gives 0.
int MelpFrameCount(int count) { return count <= 0 ? 0 : (count + kMelpFrame - 1) / kMelpFrame; }

void MelpFrameSpectrum(const float* samples, int n, float* magnitude) {
    // The buffer holds interleaved real/imaginary pairs, zero-initialised, so the samples are
    // zero-padded up to kFftLength points.
    std::vector<float> buf(2 * dsp::kFftLength, 0.0f);
    // The clamp keeps reads within the buffer. A negative n reads nothing and yields an all-zero
    // spectrum.
    n = std::clamp(n, 0, dsp::kFftLength);
    for (int i = 0; i < n; ++i) buf[2 * i] = samples[i];
    dsp::Fft(buf.data(), dsp::kFftLength, -1);
    for (int i = 0; i < dsp::kFftLength; ++i)
        magnitude[i] = std::sqrt(buf[2 * i] * buf[2 * i] + buf[2 * i + 1] * buf[2 * i + 1]);
}

void MelpLpcSpectrum(const float* lpc, int16_t* curve) {
    // The kMelpLpcOrder zeros in front of the output act as filter memory, the same way the
    // synthesis places its delay history before a filtered block.
    float h[dsp::kFftLength + kMelpLpcOrder] = {};
    float impulse[dsp::kFftLength] = {};
    impulse[0] = 1.0f;
    // Filtering a unit impulse through 1/A gives its impulse response. Its spectrum in dB, with no
    // offset, is the curve.
    dsp::PoleFilter(impulse, lpc, &h[kMelpLpcOrder], kMelpLpcOrder, dsp::kFftLength);
    SpectrumCurve(&h[kMelpLpcOrder], dsp::kFftLength, 0.0, curve);
}

void MelpAlignSpectrum(int16_t* spectrum, const int16_t* reference, int frames) {
    for (int k = 0; k < frames; ++k) {
        int16_t* s = &spectrum[k * kMelpCurvePoints];
        const int16_t* r = &reference[k * kMelpCurvePoints];
        long sumS = 0, sumR = 0;
        for (int i = 0; i < kMelpCurvePoints; ++i) {
            sumS += s[i];
            sumR += r[i];
        }
        // Both means use truncating integer division. For example, sums of 2560 (reference) and
        // 1280 give a shift of 10 - 5 = 5 for every point.
        long shift = sumR / kMelpCurvePoints - sumS / kMelpCurvePoints;
        for (int i = 0; i < kMelpCurvePoints; ++i)
            s[i] = static_cast<int16_t>(std::clamp<long>(s[i] + shift, -32767, 32767));
    }
}

void MelpSpreadFrames(const int16_t* perFrame, int frames, int16_t* samples, int count) {
    for (int n = 0; n < count; ++n) {
        // Samples past the last full frame stay on frame frames-1. With frames ≤ 0, k is negative
        // and the sample is set to 0.
        int k = std::min(n / kMelpFrame, frames - 1);
        samples[n] = k >= 0 ? perFrame[k] : 0;
    }
}

void MelpScaleShorts(int16_t* values, int n, int factor) {
    for (int i = 0; i < n; ++i)
        values[i] = static_cast<int16_t>(std::clamp(values[i] * factor, -32768, 32767));
}

MelpRunResult MelpRun(const int16_t* in, int16_t* out, int count, const MelpRunOptions& options,
                      MelpRunOutputs& o) {
    MelpRunResult result;
    const int frames = MelpFrameCount(count);
    result.frames = frames;
    // With no frames, `out` is left untouched and no warnings are collected.
    if (frames == 0) return result;

    MelpAnalysis analysis;
    MelpSynthesis synthesis;
    const MelpFeatures& f = options.features;
    // The residual is computed only when it is displayed and has a destination.
    const bool wantResidual = options.excitationDisplay && o.residualSpectrum;
    int written = 0;
    float frame[kMelpFrame];
    float synth[kMelpFrame];
    float residual[kMelpResidualLength];
    // The input is read ahead of the output, which may share its buffer: keep
    // the frame being analysed in `frame` before anything is written.
    for (int k = 0; k <= frames; ++k) {
        // The pass with k == frames reads nothing, so read stays 0 and the coder is fed an
        // all-zero frame.
        int read = 0;
        if (k < frames) {
            // The last frame may be partial. For example, with count 400, k = 2 reads 40 samples
            // and the other 140 are zeroed.
            read = std::min(kMelpFrame, count - k * kMelpFrame);
            for (int i = 0; i < read; ++i) frame[i] = in[k * kMelpFrame + i];
        }
        for (int i = read; i < kMelpFrame; ++i) frame[i] = 0.0f;

        MelpAnalysisResult ana;
        MelpChannelFrame channel;
        analysis.Analyze(frame, f, ana, channel, wantResidual ? residual : nullptr);
        MelpSynthesisFrame syn;
        // Synthesis decodes the channel words rather than the analysis parameters. The unquantised
        // analysis is passed in for when quantisation is switched off.
        synthesis.Synthesize(channel, f, &ana.unquantized, options.excitationDisplay, synth, &syn);

        if (k < frames) {
            const MelpParams& p = ana.quantized;
            if (o.pitchFrequency)
                o.pitchFrequency[k] = p.unvoiced ? 0 : static_cast<int16_t>(8000.0f / p.pitch);
            for (int b = 0; b < kMelpNumBands; ++b)
                if (o.bandVoicing[b]) o.bandVoicing[b][k] = static_cast<int16_t>(p.bpvc[b]);
            if (o.aperiodicFlag) o.aperiodicFlag[k] = (syn.params.jitter != 0.0f && f.aperiodicPulses) ? 1 : 0;
            // The gains as analysed (one value twice with one gain per frame).
            if (o.gain1) o.gain1[k] = ana.unquantized.gain[0];
            if (o.gain2) o.gain2[k] = ana.unquantized.gain[1];
            if (o.channel)
                for (int w = 0; w < kMelpChannelWords; ++w) o.channel[k * kMelpChannelWords + w] = channel.word[w];
            if (options.analysisDisplay) {
                if (f.fourierModeling) {
                    if (o.fourierAnalysis) dsp::Copy(&o.fourierAnalysis[k * kMelpNumHarm], p.fsMag, kMelpNumHarm);
                    if (o.fourierSynthesis)
                        dsp::Copy(&o.fourierSynthesis[k * kMelpNumHarm], syn.params.fsMag, kMelpNumHarm);
                }
                if (o.lpcAnalysis) dsp::Copy(&o.lpcAnalysis[k * 11], ana.lpc, 11);
                if (o.lpcSynthesis) dsp::Copy(&o.lpcSynthesis[k * 11], syn.lpc, 11);
                if (o.lpcCurve) MelpLpcSpectrum(ana.lpc, &o.lpcCurve[k * kMelpCurvePoints]);
                if (o.dequantLpcCurve) MelpLpcSpectrum(syn.lpc, &o.dequantLpcCurve[k * kMelpCurvePoints]);
            }
            if ((options.analysisDisplay || options.excitationDisplay) && o.frameSpectrum)
                SpectrumCurve(synth, read, static_cast<double>(ana.unquantized.gain[0] + ana.unquantized.gain[1]),
                              &o.frameSpectrum[k * kMelpCurvePoints]);
            if (wantResidual)
                SpectrumCurve(residual, kMelpResidualLength,
                              static_cast<double>(ana.unquantized.gain[0] + ana.unquantized.gain[1]),
                              &o.residualSpectrum[k * kMelpCurvePoints]);
        }

        // Frame k's synthesis covers samples 180 (k - 1) onward.
        if (k >= 1) {
            // Frame k's synthesis is written from sample 180(k-1). For count 400 (3 frames), k = 1
            // and k = 2 write 180 samples each, and the extra pass k = 3 writes the last 40.
            int n = std::min(kMelpFrame, count - written);
            for (int i = 0; i < n; ++i) {
                // Values are clamped before the cast, then truncated toward zero.
                float v = std::clamp(synth[i], -32767.0f, 32767.0f);
                out[written + i] = static_cast<int16_t>(v);
            }
            written += n;
        }
    }
    for (const auto& w : analysis.Warnings()) result.warnings.push_back(w);
    for (const auto& w : synthesis.Warnings()) result.warnings.push_back(w);
    return result;
}

}  // namespace melp
