/*
 * Runs WSOLA time-scale modification on a mono signal and records how each segment was matched.
 * PlanWsola turns the millisecond parameters into sample counts and refuses unusable ones.
 * RunWsolaModule calls it first, then copies the input into a float buffer padded to whole
 * segments. It runs WSOLA on each segment in turn and appends that segment's samples to one
 * growing result, which becomes the samples of a derived copy. Each segment's match is kept in a
 * SegmentResult so that AddGraphs can draw three graphs per segment on a second, unchanged copy.
 * Both copies then get the same text report.
 */
#include "core/modules/applications/wsola/WsolaModule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "core/framework/Progress.h"
#include "core/framework/ReportNumbers.h"
#include "core/modules/applications/wsola/Wsola.h"
#include "core/signal/Wav.h"
#include "core/signal/WavLimits.h"

namespace {

// Shared by real allocation failures and by refusals that have no text of their own, such as a
// segment too long for int or an input that is not mono.
const char* const kAllocFailed = "Could not allocate memory for the new signal";
// Longer than any signal a WAV file holds at any rate; keeps R ms in range.
constexpr int64_t kMaxMs = 1000000000;

// Truncates rate * ms / 1000; for example 44100 Hz and 10 ms give 441. Capping ms at kMaxMs keeps
// the product within int64 for any 32-bit rate.
int64_t SamplesOf(uint32_t rate, int64_t ms) { return static_cast<int64_t>(rate) * std::min(ms, kMaxMs) / 1000; }

// A value of the work buffer as a sample: its integer part, saturated.
int SampleOf(float v, bool eightBit) {
    // Truncation is toward zero, so 255.9 becomes 255 and -0.7 becomes 0 before the clamp.
    const float t = std::trunc(v);
    // 8-bit samples are unsigned, 0..255 around 128; 16-bit samples are signed.
    const float lo = eightBit ? 0.0f : -32768.0f, hi = eightBit ? 255.0f : 32767.0f;
    return static_cast<int>(std::clamp(t, lo, hi));
}

// The same as shown in a graph: 8-bit samples centred on 0.
int16_t Shown(float v, bool eightBit) { return static_cast<int16_t>(SampleOf(v, eightBit) - (eightBit ? 128 : 0)); }

// Clamps symmetrically to ±32767, so a scaled graph value never reaches -32768; the cast then
// drops the fraction.
int16_t Scaled(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// What the graphs need of one segment's WSOLA.
struct SegmentResult {
    // offset is where this segment's samples begin in the joined result; the other fields are
    // copied from WsolaOutput.
    int64_t offset = 0, length = 0, e = 0, left = 0, right = 0, p = 0;
    std::vector<float> amdf;
};

// Holds references, so a context must not outlive the plan and the window it was built from.
struct GraphContext {
    const WsolaPlan& plan;
    float ratio;
    int64_t repetitions;
    const std::vector<float>& window;
    bool eightBit;
};

// Graphs 0 and 1 take h points per array and graph 2 takes s.length points. Window curves are
// scaled by the peak displayed sample so they share the signal's scale. NoValue16 marks points
// that have no value.
void FillSegmentGraphs(const GraphContext& c, const float* segment, const float* output,
                       const SegmentResult& s, int16_t* original, int16_t* searchArea, int16_t* compare,
                       int16_t* best, int16_t* amdf, int16_t* minimum, int16_t* outOriginal, int16_t* synthetic,
                       int16_t* outCompare, int16_t* outBest) {
    const int64_t h = c.plan.segment, w2 = c.plan.window / 2;
    const bool changed = c.ratio != 1.0f, compress = c.ratio < 1.0f;
    const float* w = c.window.data();

    // Graph 0: the segment, the search area and the two windows.
    int peak = 0;
    // peak is the largest displayed magnitude, after 8-bit samples are centred on 0.
    for (int64_t i = 0; i < h; ++i) {
        original[i] = Shown(segment[i], c.eightBit);
        peak = std::max(peak, std::abs(static_cast<int>(original[i])));
        compare[i] = best[i] = amdf[i] = minimum[i] = NoValue16;
        searchArea[i] = 0;
    }
    // WSOLA leaves the match at 0 and the AMDF empty for ratio 1. This guard also keeps
    // min_element off an empty AMDF.
    if (changed) {
        // Each candidate is compared over w2 samples, so the marked area runs half a window past
        // the last candidate. For example, e=300, left=right=50, w2=100 and h=800 mark 250..450.
        for (int64_t i = s.e - s.left; i <= std::min(s.e + s.right + w2, h - 1); ++i) searchArea[i] = 1;
        for (int64_t i = 0; i < w2 && i < h; ++i) compare[i] = Scaled(peak * (compress ? w[w2 + i] : w[i]));
        for (int64_t i = 0; i < w2 && s.p + i < h; ++i)
            best[s.p + i] = Scaled(peak * (compress ? w[i] : w[w2 + i]));

        // Graph 1: the AMDF over the search area, scaled to 600 at its minimum.
        const float least = *std::min_element(s.amdf.begin(), s.amdf.end());
        // Puts the AMDF minimum at 600, so least=2 maps a=10 to 3000. When the minimum is 0, an
        // exact match, every nonzero value saturates and zeros show at 600.
        auto scale = [least](float a) { return least > 0 ? Scaled(a * 600.0 / least) : Scaled(a > 0 ? 32767 : 600); };
        // j counts from the start of the search range; values past the segment's end are dropped.
        for (size_t j = 0; j < s.amdf.size() && s.e - s.left + static_cast<int64_t>(j) < h; ++j)
            amdf[s.e - s.left + j] = scale(s.amdf[j]);
        // p - (e - left) is the match's index within the AMDF.
        minimum[s.p] = scale(s.amdf[static_cast<size_t>(s.p - (s.e - s.left))]);
    }

    // Graph 2: the result, its made part and the cross-fades.
    int outPeak = 0;
    for (int64_t i = 0; i < s.length; ++i) {
        outOriginal[i] = Shown(output[i], c.eightBit);
        outPeak = std::max(outPeak, std::abs(static_cast<int>(outOriginal[i])));
        synthetic[i] = outCompare[i] = outBest[i] = NoValue16;
    }
    if (!changed) return;
    // The made part is the first w2 samples for compression. For expansion it is the k repeats of
    // the p-long section, e.g. p=200 and k=2 give 200..600.
    const int64_t from = compress ? 0 : s.p;
    const int64_t to = std::min(compress ? w2 : (c.repetitions + 1) * s.p, s.length);
    for (int64_t i = from; i < to; ++i) {
        synthetic[i] = outOriginal[i];
        // Only the made curve shows inside the part; the original keeps the end points so both
        // curves join.
        if (i > from && i < to - 1) outOriginal[i] = NoValue16;  // the two curves share their end samples
    }
    // Compression has one cross-fade at the start; expansion has one at each of p, 2p, …, kp.
    const int64_t fades = compress ? 1 : c.repetitions;
    for (int64_t r = 0; r < fades; ++r) {
        const int64_t at = compress ? 0 : s.p + r * s.p;
        for (int64_t i = 0; i < w2 && at + i < s.length; ++i) {
            outCompare[at + i] = Scaled(outPeak * (compress ? w[w2 + i] : w[i]));
            outBest[at + i] = Scaled(outPeak * (compress ? w[i] : w[w2 + i]));
        }
    }
}

// The three graph records of every segment on the unchanged copy.
bool AddGraphs(Wav& original, const GraphContext& c, const std::vector<float>& buffer,
               const std::vector<float>& values, const std::vector<SegmentResult>& segments) {
    // Graphs 0 and 1 have H points in every record; graph 2 has a per-record count, sized here to
    // the longest result segment.
    const int h = static_cast<int>(c.plan.segment);
    int64_t longest = 0;
    for (const SegmentResult& s : segments) longest = std::max(longest, s.length);
    // Point counts are int, so a longer result segment cannot be drawn.
    if (longest > INT_MAX) return false;
    if (!original.AllocSegments(SegmentSetTime, h, 0, 3, 1)) return false;
    const double hi = 32767, lo = -32768;
    int* points = nullptr;
    std::string* captions = nullptr;
    int16_t **orig, **search, **compare, **best, **amdf, **minimum, **outOrig, **synth, **outCompare, **outBest;
    const bool ok =
        original.AddSegmentGraph(SegmentSetTime, 0, h, 4, "Original segment", "samples", " ", false, lo, hi, 0, h) &&
        original.AddSegmentCurve(SegmentSetTime, 0, "Original Segment", TrackStylePolyline, &orig) &&
        original.AddSegmentCurve(SegmentSetTime, 0, "Search Area ", TrackStyleMarker, &search) &&
        original.AddSegmentCurve(SegmentSetTime, 0, "Compare Window ", TrackStyleWaveform, &compare) &&
        original.AddSegmentCurve(SegmentSetTime, 0, "Best Matched Window ", TrackStyleWaveform, &best) &&
        original.AddSegmentGraph(SegmentSetTime, 1, h, 2, "AMDF on Search Area", "samples", " ", false, lo, hi, 0,
                                 h) &&
        original.AddSegmentCurve(SegmentSetTime, 1, "AMDF", TrackStyleMaskedSignal, &amdf) &&
        original.AddSegmentCurve(SegmentSetTime, 1, "Minimum", TrackStyleCircle, &minimum) &&
        original.AddSegmentGraphCaptioned(SegmentSetTime, 2, static_cast<int>(longest), &points, 4,
                                          "Result Segment - Actual Ratio", &captions, "samples", " ", false, lo, hi,
                                          0, 0) &&
        original.AddSegmentCurve(SegmentSetTime, 2, "Original Segment", TrackStyleMaskedSignal, &outOrig) &&
        original.AddSegmentCurve(SegmentSetTime, 2, "Synthetic Area", TrackStyleMaskedSignal, &synth) &&
        original.AddSegmentCurve(SegmentSetTime, 2, "Compare Window", TrackStyleWaveform, &outCompare) &&
        original.AddSegmentCurve(SegmentSetTime, 2, "Best Match Window", TrackStyleWaveform, &outBest);
    // Record j must be segment j; any other count would fill the arrays out of step.
    if (!ok || original.m_segmentCount[SegmentSetTime] != segments.size()) return false;
    for (size_t j = 0; j < segments.size(); ++j) {
        const SegmentResult& s = segments[j];
        points[j] = static_cast<int>(s.length);
        // The caption shows the segment's own ratio, its result length over H, e.g. 1764 / 882
        // gives 2.
        captions[j] = ": " + FixedText(static_cast<double>(s.length) / h, 6);
        // buffer holds the padded input segment j; values + offset is that segment's result.
        FillSegmentGraphs(c, buffer.data() + j * h, values.data() + s.offset, s, orig[j], search[j], compare[j],
                          best[j], amdf[j], minimum[j], outOrig[j], synth[j], outCompare[j], outBest[j]);
    }
    return true;
}

}  // namespace

// The plan is filled only after every check passes; on any refusal it stays all zero.
bool PlanWsola(const Wav& input, const WsolaParams& params, WsolaPlan& plan, std::string& error) {
    plan = WsolaPlan{};
    // Millisecond values must satisfy D <= W <= H.
    if (!(params.segmentMs >= params.windowMs && params.windowMs >= params.deltaMaxMs)) {
        error = "Parameters should be: Delta max<=Window length<=Segment length";
        return false;
    }
    // Written as a negation so that NaN is refused too.
    if (!(params.ratio > 0.0f)) {
        error = "Enter correct percentage!";
        return false;
    }
    const uint32_t rate = input.m_sampleRate;
    int64_t w = SamplesOf(rate, params.windowMs);
    // Makes the window even so that it splits into two halves of W/2, e.g. 441 becomes 442.
    if (w % 2) ++w;
    const int64_t h = SamplesOf(rate, params.segmentMs), d = SamplesOf(rate, params.deltaMaxMs);
    // The signal must hold at least one full segment.
    if (input.m_frames < h) {
        error = "Segment size is bigger then the given signal";
        return false;
    }
    if (params.ratio < 0.05f) {
        error = "please enter values greater then 5% in the ratio box";
        return false;
    }
    if (w < 1) {
        error = "Window must have a size";
        return false;
    }
    // The window is clamped to int range only for the call; a window wider than INT_MAX cannot
    // pass this test anyway.
    if (h < 1 || !WsolaSegmentFits(h, params.ratio, static_cast<int>(std::min<int64_t>(w, INT_MAX)))) {
        error = "WSOLA Error: AMDF test is done in areas outside of the segment.";
        return false;
    }
    if (h > INT_MAX / 2 || input.m_channels != 1) {
        error = kAllocFailed;
        return false;
    }
    // M = ceil(frames / H), e.g. 1000 frames with H=441 give 3 segments, the last one padded.
    const int64_t segments = (input.m_frames + h - 1) / h;
    // The result, about ratio times as long as the segments, must fit a WAV file.
    const double resultFrames =
        static_cast<double>(params.ratio) * static_cast<double>(segments) * static_cast<double>(h);
    // The estimate is capped before the cast because converting a double beyond int64 range is
    // undefined. An empty refusal text means the size is accepted.
    error = WavResultRefusal(rate, resultFrames < 9.0e18 ? static_cast<int64_t>(resultFrames) : INT64_MAX, 1,
                             input.m_bitsPerSample / 8);
    if (!error.empty()) return false;
    plan.window = w;
    plan.segment = h;
    plan.deltaMax = d;
    plan.segments = segments;
    return true;
}

bool RunWsolaModule(const Wav& input, const WsolaParams& params, ProgressSink* progress, WsolaOutputs& out,
                    std::string& error) {
    // The outputs are reset first, so a failure leaves none.
    out = WsolaOutputs{};
    WsolaPlan plan;
    if (!PlanWsola(input, params, plan, error)) return false;
    auto fail = [&](const char* text) {
        error = text;
        return false;
    };
    const bool eightBit = input.m_bitsPerSample == 8;
    const int h = static_cast<int>(plan.segment), w = static_cast<int>(plan.window);
    const int d = static_cast<int>(plan.deltaMax), w2 = w / 2;
    const int64_t m = plan.segments, n = input.m_frames;
    const float ratio = params.ratio;
    // For ratio 1 or below there is a single pass with t equal to the ratio; graphs and report
    // read this value.
    const WsolaStep step = ratio > 1.0f ? WsolaStepOf(ratio) : WsolaStep{1, ratio};
    // The result must fit a WAV file (PlanWsola refused a ratio that makes it longer).
    const int64_t limit = static_cast<int64_t>(MaxWavDataBytes / (eightBit ? 1 : 2));

    auto result = std::make_unique<Wav>();
    auto original = std::make_unique<Wav>();
    std::vector<float> buffer, values;
    std::vector<SegmentResult> segments;
    try {
        if (!result->CreateFrom(&input, false, WavKindDerived, 0, 0) ||
            !original->CreateFrom(&input, false, WavKindDerived, 0, 0))
            return fail(kAllocFailed);
        const std::vector<float> window = MakeWsolaHannWindow(w);
        // Pads the buffer to M*H samples with silence: 128 for unsigned 8-bit, 0 for 16-bit.
        buffer.assign(static_cast<size_t>(m * h), eightBit ? 128.0f : 0.0f);
        for (int64_t i = 0; i < n; ++i)
            buffer[i] = eightBit ? static_cast<float>(input.Samples8()[i]) : static_cast<float>(input.Samples16()[i]);
        // Reserves about ratio*M*H plus one segment of slack, capped at what a WAV file can hold.
        values.reserve(static_cast<size_t>(std::min<double>(static_cast<double>(ratio) * m * h + h, limit)));
        segments.resize(static_cast<size_t>(m));

        WsolaOutput o;
        for (int64_t j = 0; j < m; ++j) {
            // o is reused across segments; its AMDF is moved out below, so each call must fill it
            // again.
            WSOLA(h, buffer.data() + j * h, ratio, w, window.data(), d, o);
            // Stops before the result passes the WAV limit and reports the length it would have
            // reached.
            if (static_cast<int64_t>(values.size()) + o.length > limit) {
                error = WavResultRefusal(input.m_sampleRate, static_cast<int64_t>(values.size()) + o.length, 1,
                                         eightBit ? 1 : 2);
                return false;
            }
            SegmentResult& s = segments[j];
            // offset is taken before the insert, so it is this segment's first index in values.
            s = {static_cast<int64_t>(values.size()), o.length, o.e, o.left, o.right, o.p, std::move(o.amdf)};
            values.insert(values.end(), o.samples.begin(), o.samples.begin() + o.length);
            // Segments cover 0..90 percent; conversion and graphs take the rest.
            ReportProgress(progress, static_cast<int>((j + 1) * 90 / m));
        }

        // The result replaces the copy's samples.
        const int64_t total = static_cast<int64_t>(values.size());
        SampleBuffer samples;
        const uint64_t bytes = static_cast<uint64_t>(total) * (eightBit ? 1 : 2);
        if (!samples.Allocate(SampleBufferBytes(bytes, input.m_bitsPerSample))) return fail(kAllocFailed);
        for (int64_t i = 0; i < total; ++i) {
            // Each value is truncated and saturated the same way the graphs show it.
            if (eightBit) samples.Bytes()[i] = static_cast<uint8_t>(SampleOf(values[i], true));
            else samples.Shorts()[i] = static_cast<int16_t>(SampleOf(values[i], false));
        }
        // The new samples replace the copy's, so the frame count and peak must be updated after
        // the swap.
        result->m_samples.Swap(samples);
        result->m_frames = total;
        result->UpdatePeak();

        const GraphContext context{plan, ratio, step.repetitions, window, eightBit};
        if (!AddGraphs(*original, context, buffer, values, segments)) return fail(kAllocFailed);
        ReportProgress(progress, 100);
    } catch (const WsolaError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail(kAllocFailed);
    }

    // Measured against the padded length M*H, e.g. 3 segments of 441 and 2646 frames give 2.0.
    const double actual = static_cast<double>(result->m_frames) / (static_cast<double>(m) * h);
    // Only t > 1 counts as expansion, so ratio 1 is reported as compression.
    const bool expansion = step.step > 1.0f;
    // The search range as a run reports it: around e = |(1 - t) H|.
    const int64_t e = static_cast<int64_t>(std::fabs((1.0f - step.step) * static_cast<float>(h)));
    // Left is D, or less when e lies closer to the segment start than D.
    const int64_t left = e <= d ? e : d;
    // Right is D unless the last window would pass the segment end. For example, h=800, e=400,
    // D=100 and w2=200 fit (800 >= 700), so right is 100.
    const int64_t right = h >= e + d + w2 ? d : h - e - w2 - 1;
    std::string report = "WSOLA module has been applied :\r\n\r\nParameters:\r\n";
    report += "Window length\t: " + std::to_string(params.windowMs) + " ms\r\n";
    report += "Segment length\t: " + std::to_string(params.segmentMs) + " ms\r\n";
    report += "Delta max\t\t: " + std::to_string(params.deltaMaxMs) + " ms\r\n";
    report += "\r\nResults:\r\n";
    report += expansion ? "Type\t\t: Expansion\r\n" : "Type\t\t: Compression\r\n";
    report += "Window length\t: " + std::to_string(w) + " samples\r\n";
    report += "Segment length\t: " + std::to_string(h) + " samples\r\n";
    report += "Delta max\t\t: " + std::to_string(d) + " samples\r\n";
    report += "Adjustment in delta - \r\n  to the left\t: " + std::to_string(left) + " samples\r\n";
    report += "  to the right\t: " + std::to_string(right) + " samples\r\n";
    report += "\r\nRequsted ratio\t: " + FixedText(ratio, 6) + "\r\n";
    report += "Actual ratio\t: " + FixedText(actual, 6) + "\r\n";

    result->m_info += report;
    original->m_info += report;
    result->m_name += std::string(" (WSOLA)") + (expansion ? " Expanded " : " Compressed ") + FixedText(actual, 2);
    original->m_name += " (WSOLA) Original";
    out.result = std::move(result);
    out.original = std::move(original);
    out.report = std::move(report);
    out.actualRatio = actual;
    return true;
}
