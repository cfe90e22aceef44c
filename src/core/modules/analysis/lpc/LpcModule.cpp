/*
 * Runs one LPC method over a mono 16-bit signal and returns a resynthesised copy that carries
 * per-frame graph windows. LpcCodeMethod checks the input, creates the output and its three
 * windows, then feeds the signal frame by frame through an Lpc10Encoder and Lpc10Decoder pair. Two
 * display records hand the encoder and decoder the graph arrays and the scratch coefficient
 * buffers, which the loop reads back after each pair of calls to build the text table and the
 * tube. The chain's delay is handled by running four extra iterations, labelling displays with i -
 * 2 and writing output at frame i - 4. LpcRunMethod adds the quality report and the method name.
 */
#include "core/modules/analysis/lpc/LpcModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/measures/QualityMeasures.h"
#include "core/modules/analysis/lpc/Lpc10.h"
#include "core/modules/analysis/lpc/LpcText.h"
#include "core/signal/Wav.h"

// All three tables are indexed by the clamped method number; the report names also become the
// output name's suffix.
const char* const kLpcReportNames[kLpcMethodCount] = {"LPC-10e", "AutoCorrelation", "Covariance"};
const char* const kLpcGraphPrefixes[kLpcMethodCount] = {"LPC-10e", "Auto-correlation method", "Covariance method"};
const char* const kLpcReportHead = "LPC module has been applied :\r\n";
const char* const kLpcAllocFailed = "Could not allocate memory for the new signal";
const char* const kLpcEmptySignal = "The signal holds no samples to code";

using lpc10::kFrame;
using lpc10::kOrder;

// top and bottom must each hold kLpcCurvePoints values. Example: lar = {-0.5, -2.0, ...} gives l0
// = 1.5, then l1 = |-2.0 + 1.5| + 1 = 1.5, drawn at trunc(7.5) = 7 and -7.
void LpcTube(const float* lar, int16_t* top, int16_t* bottom)
{
    double l[kOrder];
    for (int i = 0; i < kOrder; ++i)
        l[i] = std::isfinite(lar[i]) ? lar[i] : 0.0;
    // Non-finite ratios were already set to 0, so the first section is at least 1.
    l[0] = std::fabs(l[0]) + 1;
    for (int i = 1; i < kOrder; ++i) {
        // A negative ratio is folded against the previous section's already mapped value, not its
        // raw one.
        if (l[i] < 0)
            l[i] = std::fabs(l[i] + l[i - 1]);
        if (l[i] > 10)
            l[i] = 10;
        l[i] += 1;
    }
    // After the +1 every section is at least 1, so this reset bounds every section to 1 .. 5
    // (drawn 5 .. 25).
    for (int i = 0; i < kOrder; ++i)
        if (std::fabs(l[i]) > 5)
            l[i] = 1;
    for (int i = 0; i < kOrder; ++i) {
        int16_t v = static_cast<int16_t>(std::trunc(5 * l[i]));
        // Each section spans 52 points; the last one runs on to kLpcCurvePoints, so its width
        // follows that constant.
        int end = i == kOrder - 1 ? kLpcCurvePoints : 52 * i + 52;
        for (int p = 52 * i; p < end; ++p) {
            top[p] = v;
            bottom[p] = static_cast<int16_t>(-v);
        }
    }
}

std::unique_ptr<Wav> LpcCodeMethod(const Wav& input, int method, std::string& error)
{
    // An out-of-range method is clamped rather than rejected, so 7 becomes 2 (covariance).
    method = std::clamp(method, 0, kLpcMethodCount - 1);
    const int64_t frames = input.m_frames;
    // Stereo, other sample widths and empty inputs all report the same empty-signal error.
    if (frames <= 0 || input.m_bitsPerSample != 16 || input.m_channels != 1 || !input.Samples16()) {
        error = kLpcEmptySignal;
        return nullptr;
    }
    auto out = std::make_unique<Wav>();
    if (!out->CreateFrom(&input, false, WavKindDerived)) {
        error = kLpcAllocFailed;
        return nullptr;
    }
    out->m_name += " (LPC)";

    // Example: 400 samples give nFrames = 3 and rem = 40; 360 samples give nFrames = 2 and rem =
    // 0.
    const int nFrames = static_cast<int>((frames + kFrame - 1) / kFrame);
    const int rem = static_cast<int>(frames % kFrame);
    const std::string prefix = kLpcGraphPrefixes[method];
    std::string* texts = nullptr;
    int16_t **spectrum = nullptr, **envelope = nullptr, **qEnvelope = nullptr, **pitch = nullptr, **lsf = nullptr;
    int16_t **top = nullptr, **bottom = nullptr;
    // One time segment set with one segment per kFrame samples and three windows: 0 the
    // coefficient text, 1 the spectral graph with five curves, 2 the tube with two. The chain
    // stops at the first failed step.
    bool ok = out->AllocSegments(SegmentSetTime, kFrame, 0, 3, 0) &&
              out->AddSegmentTextGraph(SegmentSetTime, 0, prefix + " - Coefficients", &texts, 2.2, 0.75) &&
              out->AddSegmentGraph(SegmentSetTime, 1, kLpcCurvePoints, 5, prefix + " - Spectral Envelope", "Hz", "dB",
                                   true, -32768, 32767, 0, 4000, true, 1, 1) &&
              out->AddSegmentCurve(SegmentSetTime, 1, "Spectrum", TrackStylePolyline, &spectrum) &&
              out->AddSegmentCurve(SegmentSetTime, 1, "Spectral Envelope", TrackStylePolyline, &envelope) &&
              out->AddSegmentCurve(SegmentSetTime, 1, "Quantized Spectral Envelope", TrackStylePolyline, &qEnvelope) &&
              out->AddSegmentCurve(SegmentSetTime, 1, "Pitch Frequency", TrackStyleMarker, &pitch) &&
              out->AddSegmentCurve(SegmentSetTime, 1, "LSF", TrackStyleMarker, &lsf) &&
              out->AddSegmentGraph(SegmentSetTime, 2, kLpcCurvePoints, 2, prefix + " - LAR Vocal Tract Pipes", "Tract",
                                   "Size", false, -32768, 32767, 0, 10, false, 1, 1) &&
              out->AddSegmentCurve(SegmentSetTime, 2, "Pipes Top Wall", TrackStylePolyline, &top) &&
              out->AddSegmentCurve(SegmentSetTime, 2, "Pipes Bottom Wall", TrackStylePolyline, &bottom);
    const int segments = static_cast<int>(out->m_segmentCount[SegmentSetTime]);
    // Every frame index up to nFrames - 1 is written into texts, top, bottom and spectrum below,
    // so fewer segments than frames would overrun them.
    if (!ok || segments < nFrames) {
        error = kLpcAllocFailed;
        return nullptr;
    }

    std::unique_ptr<Lpc10Encoder> enc;
    std::unique_ptr<Lpc10Decoder> dec;
    std::unique_ptr<LpcSpectrum> fft;
    // make_unique reports allocation failure by throwing, so the exception is turned into the
    // module's error return.
    try {
        enc = std::make_unique<Lpc10Encoder>();
        dec = std::make_unique<Lpc10Decoder>();
        fft = std::make_unique<LpcSpectrum>();
    } catch (const std::bad_alloc&) {
        error = kLpcAllocFailed;
        return nullptr;
    }
    Lpc10EncoderInit(*enc);
    Lpc10DecoderInit(*dec);

    // These buffers are reached by the coder through ed and dd, and are read after each
    // encode/decode pair as the values of frame s.
    float lpc[kOrder] = {}, qlpc[kOrder] = {}, lar[kOrder] = {}, lsfValues[kOrder] = {};
    float gain = 0;
    const int16_t* src = input.Samples16();
    int16_t* dst = out->Samples16();
    const int firstLen = static_cast<int>(std::min<int64_t>(frames, kFrame));

    Lpc10EncoderDisplay ed;
    ed.texts = texts;
    ed.envelope = envelope;
    ed.lsf = lsf;
    ed.segments = segments;
    ed.lpc = lpc;
    ed.lar = lar;
    ed.lsfValues = lsfValues;
    ed.gain = &gain;
    ed.spectrum = fft.get();
    Lpc10DecoderDisplay dd;
    dd.texts = texts;
    dd.pitch = pitch;
    dd.envelope = qEnvelope;
    dd.segments = segments;
    dd.qlpc = qlpc;
    dd.spectrum = fft.get();

    // Four extra iterations flush the coder's delay. Example: with nFrames = 3, i runs 0 .. 6; i =
    // 2 is the zero-padded last frame and i = 3 .. 6 drain.
    for (int i = 0; i <= nFrames + 3; ++i) {
        int16_t frame[kFrame] = {};
        if (i < nFrames - 1) {
            std::memcpy(frame, src + static_cast<int64_t>(i) * kFrame, sizeof frame);
        } else if (i == nFrames - 1) {
            int n = rem == 0 ? kFrame : rem;
            std::memcpy(frame, src + static_cast<int64_t>(i) * kFrame, sizeof(int16_t) * n);
        } else {
            // draining the coder's delay: the first samples again (zero-padded
            // when the signal is shorter than a frame)
            std::memcpy(frame, src, sizeof(int16_t) * firstLen);
        }
        // The encoder reports the frame from two calls back, so its displays go to segment i - 2;
        // s is negative for the first two calls.
        const int s = i - 2;
        uint8_t bytes[lpc10::kFrameBytes];
        ed.segment = s;
        Lpc10Encode(frame, bytes, *enc, method, &ed);
        dd.segment = s;
        dd.gain = gain;  // the encoder's G of frame s
        int16_t synth[kFrame];
        Lpc10Decode(bytes, synth, *dec, &dd);
        // Drain calls past the last frame and the first two calls have no segment, so no text or
        // tube is written for them.
        if (s >= 0 && s < nFrames) {
            FormatCoefficientTable(lpc, qlpc, lar, lsfValues, texts[s]);
            LpcTube(lar, top[s], bottom[s]);
        }
        // Decoded samples trail the input by four frames. Example: 400 samples with rem = 40 write
        // frames 0 .. 2 at i = 4 .. 6; at i = 6, at = 360 and n = 40, so the write ends at sample
        // 400.
        if (i >= 4) {
            int64_t at = static_cast<int64_t>(i - 4) * kFrame;
            int n = (i == nFrames + 3 && rem != 0) ? rem : kFrame;
            n = static_cast<int>(std::min<int64_t>(n, frames - at));
            if (n > 0)
                std::memcpy(dst + at, synth, sizeof(int16_t) * n);
        }
        // The reference spectrum is taken from the original samples, using rem samples for a
        // partial last frame.
        if (i < nFrames) {
            int n = (i == nFrames - 1 && rem != 0) ? rem : kFrame;
            fft->SignalCurve(src + static_cast<int64_t>(i) * kFrame, n, spectrum[i]);
        }
    }

    return out;
}

// Clamped again so that the name table lookup below stays in range even though LpcCodeMethod
// clamps its own copy.
std::unique_ptr<Wav> LpcRunMethod(const Wav& input, int method, std::string& report, std::string& error)
{
    method = std::clamp(method, 0, kLpcMethodCount - 1);
    std::unique_ptr<Wav> out = LpcCodeMethod(input, method, error);
    if (!out)
        return nullptr;
    report = "\r\nParameters:\r\n";
    report += std::string("LPC Method \t: ") + kLpcReportNames[method] + "\r\n";
    report += "\r\nResults:\r\n";
    // The three measures compare the untouched input with the coded output; LSD uses the coder's
    // frame length.
    report += "SNR\t\t: " + ComputeSnrText(&input, out.get()) + "\r\n";
    report += "LSD\t\t: " + ComputeLsdText(&input, out.get(), kFrame, 0) + "\r\n";
    report += "PESQMOS\t: " + ComputePesqText(&input, out.get()) + "\r\n";
    out->m_info += kLpcReportHead + report;
    out->m_name += std::string(" ") + kLpcReportNames[method];
    return out;
}
