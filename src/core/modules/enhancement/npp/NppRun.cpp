/*
 * RunNpp cleans a mono 16-bit signal in place on a copy of the input, using NppProcessor on
 * fixed-size frames. It first checks the qk bounds and creates three signals: cleaned, unprocessed
 * and vad. It then attaches the requested graphs and VAD tracks. When a reference is given, it
 * runs through its own processor first, filling only the original-spectrum curve and the "VAD
 * Clean" track. The input then runs frame by frame, writing samples, VAD decisions and per-segment
 * curves. Both passes share the frame buffers and `voice`. Progress covers both passes, and
 * outputs are moved into `out` only on Done.
 */
#include "core/modules/enhancement/npp/NppRun.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/framework/Progress.h"
#include "core/measures/QualityMeasures.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

// Shared through the header; RunNpp returns this text in out.error when qMax is not above qMin.
const char* const kNppQkOrder = "QK Min must be less than QK Max.";
const char* const kNppInterruptQuestion = "Calculation interrupted by User\nContinue working?";

namespace {

// The rate the reference is converted to, matching the rate RunNpp expects of its input.
constexpr int kRate = 8000;

// Truncated toward zero and saturated into 16 bits.
int16_t Trunc16(double v) {
    // The negated test also sends NaN to the lowest value; for example 40000.0 gives 32767 and
    // -3.7 gives -3.
    if (!(v > -32768.0)) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<int16_t>(std::trunc(v));
}

// Per-segment curve rows filled by AttachGraphs; a pointer stays null when its graph is not
// requested, and Store then skips it.
struct NppGraphs {
    int16_t** noisy = nullptr;
    int16_t** cleaned = nullptr;
    int16_t** original = nullptr;
    int16_t** qk = nullptr;
    int16_t** coefficients = nullptr;
};

// The graphs of the cleaned signal; false when memory runs out. A signal too
// short for one segment gets none.
bool AttachGraphs(Wav& c, const NppRunParams& p, bool withReference, NppGraphs& g) {
    // Each flag adds one graph, so count ranges from 0 to 3.
    const uint8_t count = static_cast<uint8_t>(p.showSpectra + p.showQk + p.showCoefficients);
    // Segments of 256 samples overlapping by 76: a signal of fewer than 76
    // samples has none to show.
    if (count == 0 || c.m_frames < kNppOverlap) return true;
    if (!c.AllocSegments(SegmentSetTime, kNppWindow, kNppOverlap, count, 1)) return false;
    uint8_t graph = 0;
    if (p.showSpectra) {
        // Graphs are numbered in the order spectra, qk, coefficients, skipping those not shown;
        // the spectrum graph gets a third curve only when a reference exists, and its x range of
        // 0..4000 Hz is half the 8000 Hz rate.
        if (!c.AddSegmentGraph(SegmentSetTime, graph, kNppBins, withReference ? 3 : 2, "Spectrum", "Hz", "Amp", true,
                               -32768, 32767, 0, 4000, false, 1, 1, 1) ||
            !c.AddSegmentCurve(SegmentSetTime, graph, "Noisy Spectrum", TrackStylePolyline, &g.noisy) ||
            !c.AddSegmentCurve(SegmentSetTime, graph, "Cleaned Spectrum", TrackStylePolyline, &g.cleaned) ||
            (withReference &&
             !c.AddSegmentCurve(SegmentSetTime, graph, "Original Spectrum", TrackStylePolyline, &g.original)))
            return false;
        ++graph;
    }
    if (p.showQk) {
        if (!c.AddSegmentGraph(SegmentSetTime, graph, kNppBins, 1, "Speech Absence Probability", "Bin", "Amp", true,
                               -1, 1, 0, 128, false, 1, 1, 1.1) ||
            !c.AddSegmentCurve(SegmentSetTime, graph, "qk", TrackStyleStem, &g.qk))
            return false;
        ++graph;
    }
    if (p.showCoefficients) {
        if (!c.AddSegmentGraph(SegmentSetTime, graph, kNppBins, 1, "Speech Spectral Coefficients", "Bin", "Amp", true,
                               -1, 1, 0, 128, false, 1, 1, 1.1) ||
            !c.AddSegmentCurve(SegmentSetTime, graph, "Coefficients", TrackStyleStem, &g.coefficients))
            return false;
    }
    return true;
}

// Writes one segment's kNppBins values. Spectra are scaled by 1/32768 and probabilities or gains
// by 32768, so a gain of 0.5 is stored as 16384.
void Store(int16_t** curve, int64_t segment, const double* values, double scale) {
    if (!curve) return;
    int16_t* dst = curve[segment];
    for (int k = 0; k < kNppBins; ++k) dst[k] = Trunc16(values[k] * scale);
}

// Asks whether to go on after a pressed key; false for No.
bool GoOn(const NppKeyProbe& keyPending) {
    // True when there is no probe, no key was pressed, or the user answers Yes.
    return !(keyPending && keyPending() && !AskYesNo(kNppInterruptQuestion, "Wavelore"));
}

}  // namespace

NppOutcome RunNpp(const Wav& input, std::unique_ptr<Wav> reference, const NppRunParams& params,
                  ProgressSink* progress, const NppKeyProbe& keyPending, NppOutputs& out) {
    // Cleared first so that every early return leaves no partial outputs; fail clears again and
    // only sets the error text.
    out = NppOutputs{};
    auto fail = [&](const char* text) {
        out = NppOutputs{};
        out.error = text;
        return NppOutcome::Failed;
    };
    // Written negated so that a NaN bound is refused as well.
    if (!(params.settings.qMax > params.settings.qMin)) return fail(kNppQkOrder);

    auto cleaned = std::make_unique<Wav>();
    if (!cleaned->CreateFrom(&input, false, WavKindDerived, 0, 0))
        return fail("Could not allocate memory for the new signal");
    auto unprocessed = std::make_unique<Wav>();
    // Created before cleaned is processed in place, this signal serves as the noisy side of the
    // second PESQ comparison.
    if (!unprocessed->CreateFrom(cleaned.get(), false, WavKindDerived, 0, 0))
        return fail("Could not allocate memory for the Original Temp WAV");
    // The reference pass reads Samples16 at 180-sample frames, so it needs mono, 16-bit data at
    // the input's rate.
    if (reference && !reference->ConvertTo(1, 0x8000, kRate))
        return fail("Could not convert the clean signal to mono, 16 bits, 8000 Hz");
    auto vad = std::make_unique<Wav>();
    if (!vad->CreateFrom(cleaned.get(), false, WavKindDerived, 0, 0))
        return fail("Could not allocate memory for the VAD signal");
    vad->m_name = "VAD";
    if (cleaned->m_channels != 1 || cleaned->m_bitsPerSample != 16)
        return fail("Could not allocate memory for the new signal");
    cleaned->m_name += " (NPP)";

    NppGraphs graphs;
    int16_t* vadTrack = nullptr;
    int16_t* vadCleanTrack = nullptr;
    // The graph and track allocations may throw bad_alloc as well as return false; both cases end
    // as Failed with the same kind of text.
    try {
        if (!AttachGraphs(*cleaned, params, reference != nullptr, graphs))
            return fail("Could not allocate memory for the new signal");
        if (params.showVad) {
            // With a reference, the VAD signal holds a second track for the clean signal's
            // decisions.
            if (!vad->AllocTracks(reference ? 2 : 1, "")) return fail("Could not allocate memory for the VAD signal");
            if (vad->m_frames > 0) {
                const uint8_t style = TrackStylePolyline | TrackFlagAllZooms;
                if (!vad->AddTrack16("VAD", style, &vadTrack) ||
                    (reference && !vad->AddTrack16("VAD Clean", style, &vadCleanTrack)))
                    return fail("Could not allocate memory for the VAD signal");
            }
        }
    } catch (const std::bad_alloc&) {
        return fail("Could not allocate memory for the new signal");
    }

    const int64_t frames = cleaned->m_frames / kNppFrame;
    // A longer reference would run past the input's track and segments.
    const int64_t refFrames = reference ? std::min(reference->m_frames / kNppFrame, frames) : 0;
    // Progress spans both passes. With 10 input frames and 10 reference frames, reference frame 5
    // reports 25% and the last input frame reports 100%.
    const int64_t total = frames + refFrames;
    float in[kNppFrame];
    double y[kNppFrame];
    double P[kNppBins], Q[kNppBins], q[kNppBins], G[kNppBins];
    // Written by every ProcessFrame call and read back right after it for the VAD tracks.
    int voice = 0;

    if (refFrames > 0) {
        // A separate processor keeps the reference's adaptive state out of the input pass.
        NppProcessor pass(params.settings);
        const int16_t* r = reference->Samples16();
        for (int64_t j = 0; j < refFrames; ++j) {
            for (int n = 0; n < kNppFrame; ++n) in[n] = r[j * kNppFrame + n];
            pass.ProcessFrame(in, y, &voice, P, Q, q, G);
            // This track holds twice the decision, while the input's VAD track holds the decision
            // itself.
            if (vadCleanTrack) std::fill_n(vadCleanTrack + j * kNppFrame, kNppFrame, static_cast<int16_t>(2 * voice));
            Store(graphs.original, j, P, 1.0 / 32768);
            ReportProgress(progress, static_cast<int>(100 * (j + 1) / total));
            if (!GoOn(keyPending)) {
                // Stopping drops everything: the local signals are freed by their unique_ptrs and
                // out is left empty.
                out = NppOutputs{};
                return NppOutcome::Stopped;
            }
        }
    }

    // A fresh processor, so the input pass starts from the same initial state as the reference
    // pass did.
    NppProcessor pass(params.settings);
    int16_t* s = cleaned->Samples16();
    // The curves exist only for the segments AttachGraphs allocated, so frames beyond that count
    // get no graph data.
    const auto segments = static_cast<int64_t>(cleaned->m_segmentCount[SegmentSetTime]);
    // Cleans frame j in place: its first `count` samples, the rest of the
    // processor's frame padded with zeros.
    auto cleanFrame = [&](int64_t j, int count) {
        int16_t* frame = s + j * kNppFrame;
        // Zeroing comes before the copy so that a short tail frame leaves no samples from the
        // previous frame in `in`.
        std::fill_n(in + count, kNppFrame - count, 0.0f);
        for (int n = 0; n < count; ++n) in[n] = frame[n];
        pass.ProcessFrame(in, y, &voice, P, Q, q, G);
        // The result goes back over the same samples; frame j is never read again after this.
        for (int n = 0; n < count; ++n) frame[n] = Trunc16(y[n]);
        if (vadTrack) std::fill_n(vadTrack + j * kNppFrame, count, static_cast<int16_t>(voice));
        if (j < segments) {
            Store(graphs.noisy, j, P, 1.0 / 32768);
            Store(graphs.cleaned, j, Q, 1.0 / 32768);
            Store(graphs.coefficients, j, G, 32768);
            Store(graphs.qk, j, q, 32768);
        }
    };
    // Complete frames first. For 1000 samples with 180-sample frames, frames is 5 and the
    // remaining 100 samples are handled after the loop.
    for (int64_t j = 0; j < frames; ++j) {
        cleanFrame(j, kNppFrame);
        ReportProgress(progress, static_cast<int>(100 * (refFrames + j + 1) / total));
        if (!GoOn(keyPending)) {
            out = NppOutputs{};
            return NppOutcome::Stopped;
        }
    }
    // The samples after the last complete frame go through the processor as
    // one more frame padded with zeros, so that the tail keeps the 76-sample
    // delay and the cleaning of the rest instead of staying raw and early.
    if (const int rest = static_cast<int>(cleaned->m_frames - frames * kNppFrame); rest > 0) cleanFrame(frames, rest);

    std::string report;
    // PESQ needs the clean reference; without one the report stays empty.
    if (params.showPesq && reference) {
        report += "PESQ result NPP Cleaned<->Clean \r\nPESQMOS\t: " + ComputePesqText(reference.get(), cleaned.get()) +
                  "\r\n";
        report += "PESQ result Noisy<->Clean \r\nPESQMOS\t: " + ComputePesqText(reference.get(), unprocessed.get()) +
                  "\r\n";
    }
    cleaned->m_info += report;
    cleaned->m_name += " Cleaned Signal";
    const int16_t peak = vad->ComputePeak();
    // The fixed peak sits one above the measured peak, unless that peak is already 32767, where
    // adding one would not fit in 16 bits.
    vad->SetFixedPeak(peak < 32767 ? static_cast<int16_t>(peak + 1) : peak);
    // Outputs are handed over only here, on the Done path.
    out.cleaned = std::move(cleaned);
    out.vad = std::move(vad);
    out.report = std::move(report);
    return NppOutcome::Done;
}
