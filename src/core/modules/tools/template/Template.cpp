/*
 * Builds the Template module's results from one input signal. RunTemplate copies the input, runs
 * TemplateAmplify and then TemplateShift on the copy, adds a marker track, and extends the copy's
 * name and info with a report. It then makes a difference signal from the finished copy and the
 * input, and gives it a frequency and a time segment set with sample curves and per-segment text.
 * An allocation failure ends with Failed and a No during amplification ends with Stopped, both
 * before anything reaches out. Failures in the graph helpers only raise a warning box, and the run
 * goes on.
 */
#include "core/modules/tools/template/Template.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/framework/Progress.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

const char* const kTemplateInvertQuestion = "Operation interrupted by User\nContinue working?";
const char* const kTemplateAmplifyQuestion = "Calculation interrupted by User\nContinue working?";

namespace {

// RunTemplate returns this text both when the output copy cannot be made and when the difference
// signal cannot.
constexpr const char* kAllocFailed = "Could not allocate memory for the new signal";
constexpr const char* kProgram = "Wavelore";
// Samples between two looks for a pressed key.
constexpr int64_t kKeyProbeInterval = 4096;

template <class T>
void Reverse(T* s, int64_t n) {
    std::reverse(s, s + n);
}

// Samples of channel ch of frames [first, first + count) into dst, 0 past the end.
void CopySegment(const Wav& w, int ch, int64_t first, int count, int16_t* dst) {
    for (int k = 0; k < count; ++k) {
        const int64_t frame = first + k;
        // Samples are interleaved, so channel ch of a frame sits at frame * m_channels + ch.
        // Frames at or past m_frames read as 0, which pads the last segments with silence.
        dst[k] = frame < w.m_frames ? static_cast<int16_t>(w.SampleAt(frame * w.m_channels + ch)) : 0;
    }
}

// Two curves "graph 1" and "graph 2" holding every segment's samples (a
// stereo curve holds the left and the right channel; on a mono signal both
// curves are the same).
bool FillSampleCurves(Wav& w, uint8_t set, uint8_t graph) {
    const bool stereo = w.m_channels == 2;
    const int length = w.m_segmentLength[set];
    // Consecutive segments start step frames apart; e.g. length 1024 with overlap 512 gives step
    // 512, so segment 3 covers frames 1536..2559.
    const int64_t step = length - w.m_segmentOverlap[set];
    for (const char* label : {"graph 1", "graph 2"}) {
        int16_t **left = nullptr, **right = nullptr;
        const bool ok = stereo ? w.AddSegmentCurveStereo(set, graph, label, 0, &left, &right)
                               : w.AddSegmentCurve(set, graph, label, 0, &left);
        // A curve that cannot be added for either label aborts the fill, and AddCurveGraph then
        // shows its warning.
        if (!ok) return false;
        for (uint32_t s = 0; s < w.m_segmentCount[set]; ++s) {
            CopySegment(w, 0, static_cast<int64_t>(s) * step, length, left[s]);
            if (stereo) CopySegment(w, 1, static_cast<int64_t>(s) * step, length, right[s]);
        }
    }
    return true;
}

bool AddCurveGraph(Wav& w, uint8_t set, uint8_t graph) {
    char title[32];
    std::snprintf(title, sizeof title, "window %d", graph);
    if (!w.AddSegmentGraph(set, graph, w.m_segmentLength[set], 2, title, "x axis", "y axis", false, 0, 1000,
                           -0.0005, 0.0005, true, 1.0, 1.0)) {
        Notify("problem in adding a popup window", BoxIcon::Warning, kProgram);
        return false;
    }
    if (!FillSampleCurves(w, set, graph)) {
        Notify("problem in adding the data!", BoxIcon::Warning, kProgram);
        return false;
    }
    return true;
}

void AddFrequencyGraphs(Wav& w) {
    if (!w.AllocSegments(SegmentSetFrequency, 1024, 512, 1, 1)) {
        Notify("problem in adding segmentation", BoxIcon::Warning, kProgram);
        return;
    }
    // Each graph is tried on its own: AddCurveGraph reports its own failure and the loop carries
    // on with the next graph.
    for (uint8_t g = 0; g < w.m_graphCount[SegmentSetFrequency]; ++g) AddCurveGraph(w, SegmentSetFrequency, g);
}

void AddTimeGraphs(Wav& w) {
    if (!w.AllocSegments(SegmentSetTime, 64, 32, 2, 1)) {
        Notify("problem in adding segmentation", BoxIcon::Warning, kProgram);
        return;
    }
    const bool stereo = w.m_channels == 2;
    std::string *left = nullptr, *right = nullptr;
    const bool ok = stereo ? w.AddSegmentTextGraphStereo(SegmentSetTime, 0, "Text Window", &left, &right)
                           : w.AddSegmentTextGraph(SegmentSetTime, 0, "Text Window", &left);
    if (!ok) {
        Notify("problem in adding a popup window", BoxIcon::Warning, kProgram);
    } else {
        char text[96];
        for (uint32_t s = 0; s < w.m_segmentCount[SegmentSetTime]; ++s) {
            if (!stereo) {
                std::snprintf(text, sizeof text, "this is the text for\nsegment number\t: %u", s);
                // text is a reused buffer; assigning it copies it into the segment's std::string,
                // so each segment keeps its own number.
                left[s] = text;
                continue;
            }
            std::snprintf(text, sizeof text, "this is the text for\nsegment num\t: %u\nleft side", s);
            left[s] = text;
            std::snprintf(text, sizeof text, "this is the text for\nsegment num\t: %u\nright side", s);
            right[s] = text;
        }
    }
    // The curve graph is added whether or not the text graph succeeded.
    AddCurveGraph(w, SegmentSetTime, 1);
}

// The "Extra info" marker track: 1 on the first 100 frames (8-bit: 1 on
// frames 0..99 and 2 on 100..199), 0 elsewhere, within the signal.
bool AddExtraInfoTrack(Wav& w) {
    if (!w.AllocTracks(1, "Signal")) return false;
    const bool stereo = w.m_channels == 2;
    const int64_t n = w.m_frames;
    if (w.m_bitsPerSample == 16) {
        int16_t *l = nullptr, *r = nullptr;
        const bool ok = stereo ? w.AddTrack16Stereo("Extra info", TrackStyleMarker, &l, &r)
                               : w.AddTrack16("Extra info", TrackStyleMarker, &l);
        if (!ok) return false;
        for (int16_t* b : {l, r})
            if (b) std::fill(b, b + std::min<int64_t>(n, 100), int16_t{1});
        return true;
    }
    uint8_t *l = nullptr, *r = nullptr;
    const bool ok = stereo ? w.AddTrack8Stereo("Extra info", TrackStyleMarker, &l, &r)
                           : w.AddTrack8("Extra info", TrackStyleMarker, &l);
    if (!ok) return false;
    for (uint8_t* b : {l, r}) {
        if (!b) continue;
        std::fill(b, b + std::min<int64_t>(n, 100), uint8_t{1});
        // This line runs only when the signal is longer than 100 frames, so the start of the range
        // never passes its end.
        if (n > 100) std::fill(b + 100, b + std::min<int64_t>(n, 200), uint8_t{2});
    }
    return true;
}

}  // namespace

bool TemplateAmplify(Wav& wav, int64_t percent, bool invert, ProgressSink* progress,
                     const TemplateKeyProbe& keyPending) {
    const int64_t n = wav.SampleCount();
    const bool wide = wav.m_bitsPerSample == 16;
    const char* question = invert ? kTemplateInvertQuestion : kTemplateAmplifyQuestion;
    // Multiplying before dividing keeps whole percentages exact: 100 % gives
    // every sample back.
    const auto amplify = [&](int v) {
        // e.g. 8-bit sample 200 at 150 %: v = 72, y = 108, written back as 236. Sample 250 at 150
        // % gives 183, clamped to 127 and written as 255. Truncation goes toward zero, so a 16-bit
        // -3 at 50 % becomes -1.
        const double y = std::trunc(static_cast<double>(v) * static_cast<double>(percent) / 100.0);
        return std::clamp(y, wide ? -32768.0 : -128.0, wide ? 32767.0 : 127.0);
    };
    for (int64_t i = 0; i < n; ++i) {
        if (wide)
            wav.Samples16()[i] = static_cast<int16_t>(amplify(wav.Samples16()[i]));
        else
            wav.Samples8()[i] = static_cast<uint8_t>(amplify(wav.Samples8()[i] - 128) + 128);
        // Progress and the key check run every kKeyProbeInterval samples and once more on the last
        // sample, so the bar reaches 100. n is above 0 inside the loop, so the division is
        // defined.
        if ((i + 1) % kKeyProbeInterval == 0 || i + 1 == n) {
            ReportProgress(progress, static_cast<int>((i + 1) * 100 / n));
            // An empty keyPending is never called. A false answer from AskYesNo returns false with
            // the samples only partly amplified and not reversed.
            if (keyPending && keyPending() && !AskYesNo(question, kProgram)) return false;
        }
    }
    // The reversal runs after the whole amplification and covers the interleaved samples rather
    // than each channel, so on a stereo signal the two channels also trade places.
    if (invert) {
        if (wide)
            Reverse(wav.Samples16(), n);
        else
            Reverse(wav.Samples8(), n);
    }
    return true;
}

void TemplateShift(Wav& wav, int64_t shift) {
    const int64_t frames = wav.m_frames;
    if (shift == 0 || frames <= 0) return;
    const size_t align = wav.GetBlockAlign();
    uint8_t* bytes = wav.Samples8();
    const uint8_t silence = wav.m_bitsPerSample == 8 ? 128 : 0;
    // e.g. 10 frames of 4 bytes with shift 3: moved 3, keep 28 bytes, gap 12. With shift -15:
    // moved 10, keep 0, so the whole buffer becomes silence.
    const int64_t moved = std::min(shift > 0 ? shift : -shift, frames);
    const size_t keep = static_cast<size_t>(frames - moved) * align, gap = static_cast<size_t>(moved) * align;
    if (shift > 0) {
        // memmove is used because source and destination overlap. The kept frames move up by gap
        // bytes, and then the first gap bytes are silenced.
        std::memmove(bytes + gap, bytes, keep);
        std::memset(bytes, silence, gap);
    } else {
        std::memmove(bytes, bytes + gap, keep);
        std::memset(bytes + keep, silence, gap);
    }
}

TemplateOutcome RunTemplate(const Wav& input, const TemplateParams& params, ProgressSink* progress,
                            const TemplateKeyProbe& keyPending, TemplateOutputs& out, std::string& error) {
    // out and error are reset first, so any return other than Done leaves out empty; a partly
    // built output is freed by its unique_ptr.
    out = TemplateOutputs{};
    error.clear();
    auto output = std::unique_ptr<Wav>(new (std::nothrow) Wav);
    if (!output || !output->CreateFrom(&input, false, WavKindDerived)) {
        error = kAllocFailed;
        return TemplateOutcome::Failed;
    }
    output->m_name += " (TPLT)";
    // The name gets its Invert part only after the amplification has finished.
    if (!TemplateAmplify(*output, params.percent, params.invert, progress, keyPending))
        return TemplateOutcome::Stopped;
    output->m_name += params.invert ? " Invert: Yes" : " Invert: No";
    TemplateShift(*output, params.shift);
    // If the marker track cannot be made, the output's tracks are freed and the run goes on
    // without them.
    if (!AddExtraInfoTrack(*output)) output->FreeTracks();

    char line[96];
    std::string report = "TPLT module has been applied :\r\n\r\nParameters:\r\n";
    report += params.invert ? "Invert\t\t: YES\r\n" : "Invert\t\t: NO\r\n";
    std::snprintf(line, sizeof line, "Amplify by\t\t: %lld%%\r\n", static_cast<long long>(params.percent));
    report += line;
    // The same percentage goes into the report line and into the name's " Amplify: p%" suffix.
    std::snprintf(line, sizeof line, " Amplify: %lld%%", static_cast<long long>(params.percent));
    output->m_name += line;
    output->m_info += "This is the text for the information panel:\r\n\r\n" + report;

    // The difference signal is made only after every edit to output, including its name and info,
    // so it starts from the finished output.
    std::unique_ptr<Wav> difference(MakeDifferenceSignal(output.get(), &input));
    if (!difference) {
        error = kAllocFailed;
        return TemplateOutcome::Failed;
    }
    difference->m_name = "(DIFF) " + difference->m_name;
    difference->m_info += "This is the text for the DIFF signal information panel:\r\n\r\n" + report + "\r\n\r\n";
    // Graph failures inside these two calls only show warnings; the run still returns Done.
    AddFrequencyGraphs(*difference);
    AddTimeGraphs(*difference);

    out.output = std::move(output);
    out.difference = std::move(difference);
    out.report = std::move(report);
    return TemplateOutcome::Done;
}
