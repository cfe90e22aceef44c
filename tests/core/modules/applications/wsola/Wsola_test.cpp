// WSOLA of one segment, the module's checks, outputs, graph records and
// report, and the modification against sox's "tempo" (an independent WSOLA).
#include "core/modules/applications/wsola/Wsola.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <string>
#include <vector>

#include "core/framework/Progress.h"
#include "core/modules/applications/wsola/WsolaModule.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

namespace {

using testing_support::MakeWav16;
using testing_support::MakeWav8;
using testing_support::SamplesOf;

// Tests the single-segment WSOLA routines and the module built on them. AMDF and FindMaxIndex are
// checked on small arrays. WSOLA is run on one 160-sample segment with an 80-sample Hann window
// and a 24-sample search, and its nominal and matched positions, length and copied samples are
// checked. RunWsolaModule and PlanWsola are then run on whole Wav signals. Those tests check the
// order of refusals, the sample counts derived from milliseconds, saturation, 8-bit handling,
// graph records on the original, report text, output names, progress and the WAV size limit.
TEST(Wsola, AmdfAndItsMinimum) {
    const float x[] = {1, 2, 3};
    const float y[] = {0, 1, 2, 3, 5, 1};
    const std::vector<float> a = AMDF(x, y, 3, 6);
    // For len_x 3 and len_y 6 there are 6 − 3 + 1 = 4 lags, each a sum of absolute differences:
    // lag 0 gives 1+1+1 = 3, lag 1 gives 0, lag 2 gives 1+1+2 = 4, lag 3 gives 2+3+2 = 7.
    EXPECT_EQ(a, (std::vector<float>{3, 0, 4, 7}));
    // FindMaxIndex is expected to return the position of the smallest value, here the zero at lag
    // 1.
    EXPECT_EQ(FindMaxIndex(a.data(), 4), 1);
    const float ties[] = {4, 2, 7, 2};
    EXPECT_EQ(FindMaxIndex(ties, 4), 1);  // the first of equal minima

    // Pairs a call that must throw WsolaError with the exact text its what() must return.
    struct Refusal {
        std::function<void()> call;
        const char* text;
    };
    const Refusal refusals[] = {
        {[&] { AMDF(x, y, 3, 2); }, "AMDF-error: len_x must be at most the length of y"},
        {[&] { FindMaxIndex(nullptr, 3); }, "FindMaxIndex Error: recived an empty Segment"},
        {[&] { FindMaxIndex(ties, 0); }, "FindMaxIndex Error: length must be bigger then 0"},
        {[&] {
             WsolaOutput o;
             const std::vector<float> segment(160), window = MakeWsolaHannWindow(160);
             WSOLA(160, segment.data(), 0.4f, 160, window.data(), 24, o);  // W/2 = 80 >= 160 x 0.4
         },
         "WSOLA Error: AMDF test is done in areas outside of the segment."},
    };
    for (const Refusal& r : refusals) {
        try {
            r.call();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no error for: " << r.text;
        } catch (const WsolaError& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
    }
}

TEST(Wsola, SegmentArithmeticAtTheNominalSettings) {
    // 20 ms segments, 10 ms window and 3 ms search at 8 kHz: H 160, W 80, D 24.
    const std::vector<float> window = MakeWsolaHannWindow(80);
    EXPECT_NEAR(window[0], 0.0f, 1e-6);
    EXPECT_NEAR(window[79], 0.0f, 1e-4);
    EXPECT_GT(window[39], 0.99f);
    const std::vector<int16_t> speech = codec_test::SpeechLike(160, 2);
    std::vector<float> segment(speech.begin(), speech.end());
    // ratio is the requested stretch, k and t the expected repetitions and step for expansion, and
    // e the expected nominal match position, with −1 meaning e is not checked.
    struct Case {
        float ratio;
        int64_t k;
        float t;
        int64_t e;
    };
    // The expansion cases fit t = 1 + (ratio − 1) / k, e.g. 1.8 gives 1 + 0.8/2 = 1.4 and 3.0
    // gives 1 + 2/4 = 1.5. The compression cases fit e = 160 × (1 − ratio), e.g. 0.75 gives 40.
    for (const Case& c : {Case{2.0f, 2, 1.5f, 80}, Case{1.5f, 1, 1.5f, 80}, Case{1.8f, 2, 1.4f, -1},
                          Case{3.0f, 4, 1.5f, 80}, Case{0.5f, 1, 0.5f, 80}, Case{0.75f, 1, 0.75f, 40}}) {
        SCOPED_TRACE(c.ratio);
        WsolaOutput o;
        WSOLA(160, segment.data(), c.ratio, 80, window.data(), 24, o);
        if (c.e >= 0) {
            EXPECT_EQ(o.e, c.e);
        }
        // The match p may lie from left samples before e to right samples after it, and the AMDF
        // holds one value per candidate position in that range.
        EXPECT_GE(o.p, o.e - o.left);
        EXPECT_LE(o.p, o.e + o.right);
        EXPECT_EQ(o.amdf.size(), static_cast<size_t>(o.left + o.right + 1));
        if (c.ratio > 1) {
            EXPECT_EQ(o.step.repetitions, c.k);
            EXPECT_FLOAT_EQ(o.step.step, c.t);
            EXPECT_EQ(o.length, 160 + c.k * o.p);  // each repetition adds p samples
            // The segment's start plays again after the match, every p samples.
            for (int i = 0; i < o.p; ++i) ASSERT_EQ(o.samples[i], segment[i]);
            // Indices below 40, half of the 80-sample window, are left out of the comparison after
            // the join at p.
            for (int64_t i = 40; i < o.p; ++i) ASSERT_EQ(o.samples[o.p + i], segment[i]) << i;
            // The result ends with the segment's last 120 samples unchanged.
            for (int i = 40; i < 160; ++i) ASSERT_EQ(o.samples[o.length - 160 + i], segment[i]);
        } else {
            // For ratio 0.5, e is 80, so the length is 80 + 80 − p = 160 − p.
            EXPECT_EQ(o.length, static_cast<int64_t>(160 * c.ratio) + o.e - o.p);
            // The length is expected within 24 samples, the search range, of 160 × ratio.
            EXPECT_NEAR(o.length, 160 * c.ratio, 24);
            // From index 40 on, the compressed output is the segment read from p onward.
            for (int64_t i = 40; i < 160 - o.p; ++i) ASSERT_EQ(o.samples[i], segment[o.p + i]) << i;
        }
    }
}

TEST(Wsola, SilenceKeepsTheRequestedRatio) {
    // Every position of a silent segment matches equally well: the match
    // stays at the nominal position.
    const std::vector<float> silence(160, 0.0f), window = MakeWsolaHannWindow(80);
    for (float ratio : {0.5f, 0.75f, 1.5f, 2.0f}) {
        WsolaOutput o;
        WSOLA(160, silence.data(), ratio, 80, window.data(), 24, o);
        EXPECT_EQ(o.p, o.e) << ratio;
        // With p equal to e the length is 160 × ratio rounded: 160 + 2 × 80 = 320 for 2.0, and 80
        // + 80 − 80 = 80 for 0.5.
        EXPECT_EQ(o.length, std::lround(160 * ratio)) << ratio;
    }
}

// Runs the module with the given ratio and millisecond settings and returns its error text, or
// "accepted" on success. A refusal must leave both output Wavs empty.
std::string Refusal(const Wav& input, float ratio, int64_t windowMs, int64_t segmentMs, int64_t deltaMs) {
    WsolaOutputs out;
    std::string error;
    if (RunWsolaModule(input, {ratio, windowMs, segmentMs, deltaMs}, nullptr, out, error)) return "accepted";
    EXPECT_FALSE(out.result || out.original);
    return error;
}

TEST(WsolaModule, ChecksOfAnApplyInTheirOrder) {
    auto speech = MakeWav16(codec_test::SpeechLike(4000, 3));
    auto tiny = MakeWav16(std::vector<int16_t>(100, 5));
    const std::string order = "Parameters should be: Delta max<=Window length<=Segment length";
    const std::string outside = "WSOLA Error: AMDF test is done in areas outside of the segment.";
    // A 30 ms window is longer than the 20 ms segment; on the next line an 11 ms delta is longer
    // than the 10 ms window.
    EXPECT_EQ(Refusal(*speech, 2.0f, 30, 20, 3), order);
    EXPECT_EQ(Refusal(*speech, 2.0f, 10, 20, 11), order);
    EXPECT_EQ(Refusal(*speech, 0.0f, 10, 20, 3), "Enter correct percentage!");
    EXPECT_EQ(Refusal(*speech, -1.0f, 10, 20, 3), "Enter correct percentage!");
    // The 100-sample signal is shorter than one 160-sample segment.
    EXPECT_EQ(Refusal(*tiny, 2.0f, 10, 20, 3), "Segment size is bigger then the given signal");
    // 0.04 is below the 5% lower bound on the ratio.
    EXPECT_EQ(Refusal(*speech, 0.04f, 10, 20, 3), "please enter values greater then 5% in the ratio box");
    // A window and delta of 0 satisfy the ordering 0 <= 0 <= 20, so the window-size check is what
    // refuses.
    EXPECT_EQ(Refusal(*speech, 2.0f, 0, 20, 0), "Window must have a size");
    EXPECT_EQ(Refusal(*speech, 0.3f, 20, 20, 3), outside);  // W/2 = 80 is not below 160 x 0.3
    EXPECT_EQ(Refusal(*speech, 1.6f, 30, 30, 3), outside);   // W/2 = 120 is above 240 x 0.4
    EXPECT_EQ(Refusal(*speech, 2.0f, 0, 0, 0), "Window must have a size");
    EXPECT_EQ(Refusal(*speech, 1.5f, 20, 20, 3), "accepted");  // W/2 = H (2 - t) is allowed
    // Huge millisecond counts do not overflow: the segment is longer than the signal.
    EXPECT_EQ(Refusal(*speech, 2.0f, 10, INT64_MAX, 3), "Segment size is bigger then the given signal");
}

TEST(WsolaModule, OddWindowsGrowByOneSample) {
    auto input = MakeWav16(codec_test::SpeechLike(4500, 4), 1, 44100);
    WsolaPlan plan;
    std::string error;
    ASSERT_TRUE(PlanWsola(*input, {2.0f, 10, 20, 3}, plan, error));
    // At 44.1 kHz, 10 ms is 441 samples, grown to the even 442. 20 ms is 882, and 3 ms is 132.3,
    // kept as 132.
    EXPECT_EQ(plan.window, 442);
    EXPECT_EQ(plan.segment, 882);
    EXPECT_EQ(plan.deltaMax, 132);
    EXPECT_EQ(plan.segments, 6);  // 4500 / 882: five, and a padded sixth
}

TEST(WsolaModule, RatioOneCopiesTheSignalWithThePaddingOfTheLastSegment) {
    const std::vector<int16_t> speech = codec_test::SpeechLike(1000, 5);  // 6 segments of 160 and 40 samples
    std::vector<uint8_t> bytes;
    // Each 16-bit value becomes an 8-bit sample from its top byte offset by 128, so both inputs
    // follow the same speech.
    for (int16_t v : speech) bytes.push_back(static_cast<uint8_t>((v >> 8) + 128));
    for (bool eightBit : {false, true}) {
        SCOPED_TRACE(eightBit);
        auto input = eightBit ? MakeWav8(bytes) : MakeWav16(speech);
        input->m_name = "in";
        WsolaOutputs out;
        std::string error;
        ASSERT_TRUE(RunWsolaModule(*input, {1.0f, 10, 20, 3}, nullptr, out, error)) << error;
        // At ratio 1 the result is the input followed by silence up to 7 × 160 = 1120 samples,
        // while the original output is the input unchanged.
        std::vector<int> expected = SamplesOf(*input);
        expected.resize(1120, 0);  // the padding: silence (128 for 8-bit samples)
        EXPECT_EQ(SamplesOf(*out.result), expected);
        EXPECT_EQ(SamplesOf(*out.original), SamplesOf(*input));
        EXPECT_EQ(out.result->m_bitsPerSample, input->m_bitsPerSample);
        // The result's name is the input's name, " (WSOLA) Compressed " and the ratio to two
        // decimals.
        EXPECT_EQ(out.result->m_name, "in (WSOLA) Compressed 1.00");
        EXPECT_EQ(out.original->m_name, "in (WSOLA) Original");
        EXPECT_NE(out.report.find("Type\t\t: Compression\r\n"), std::string::npos);
        EXPECT_NE(out.report.find("Actual ratio\t: 1.000000\r\n"), std::string::npos);
    }
}

TEST(WsolaModule, FullScaleExpansionSaturatesInsteadOfWrapping) {
    // A full-scale square wave: the two window halves sum to a little over 1
    // where they cross.
    std::vector<int16_t> square(8000);
    // Runs of 37 samples alternate between the two extremes, a period of 74 samples.
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 37) % 2 ? -32768 : 32767;
    auto input = MakeWav16(square);
    WsolaOutputs out;
    std::string error;
    ASSERT_TRUE(RunWsolaModule(*input, {1.5f, 10, 20, 3}, nullptr, out, error)) << error;
    const std::vector<int> r = SamplesOf(*out.result);
    int sawTop = 0;
    for (size_t i = 1; i + 1 < r.size(); ++i) {
        // A wrapped sample would jump between the extremes inside a run.
        if (r[i - 1] > 30000 && r[i + 1] > 30000) {
            ASSERT_GT(r[i], 0) << i;
        }
        if (r[i] == 32767) ++sawTop;
    }
    // More than 1000 samples at exactly 32767 show that sums above full scale are clipped to the
    // top.
    EXPECT_GT(sawTop, 1000);
}

TEST(WsolaModule, EightBitSamplesAreModifiedAsUnsignedValues) {
    std::vector<uint8_t> bytes(4000);
    // A sine of amplitude 100 with a 40-sample period, centred on 128.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(2 * 3.14159265358979 * i / 40)));
    auto input = MakeWav8(bytes);
    WsolaOutputs out;
    std::string error;
    ASSERT_TRUE(RunWsolaModule(*input, {2.0f, 10, 20, 3}, nullptr, out, error)) << error;
    const std::vector<int> r = SamplesOf(*out.result);  // signed: value - 128
    // Ratio 2 roughly doubles the 4000 samples; the bound below leaves out the last 160 samples.
    EXPECT_NEAR(static_cast<double>(r.size()) / 4000, 2.0, 0.05);
    // The tone keeps its level and centre: no sample leaves the tone's range.
    for (size_t i = 0; i < r.size() - 160; ++i) ASSERT_LE(std::abs(r[i]), 103) << i;
    EXPECT_GE(*std::max_element(r.begin(), r.end()), 99);
}

TEST(WsolaModule, GraphRecordsShowEverySegmentsMatch) {
    // 1600 samples at 8 kHz make ten 160-sample segments.
    auto input = MakeWav16(codec_test::SpeechLike(1600, 6));
    input->m_name = "talk";
    WsolaOutputs out;
    std::string error;
    ASSERT_TRUE(RunWsolaModule(*input, {2.0f, 10, 20, 3}, nullptr, out, error)) << error;
    const Wav& o = *out.original;
    // Graph records are attached to the original output only; the result carries none.
    EXPECT_EQ(out.result->m_segmentCount[SegmentSetTime], 0u);
    ASSERT_EQ(o.m_graphCount[SegmentSetTime], 3);
    EXPECT_EQ(o.m_segmentCount[SegmentSetTime], 10u);
    EXPECT_EQ(o.m_segmentLength[SegmentSetTime], 160);
    const auto& g = o.m_graphs[SegmentSetTime];
    EXPECT_EQ(g[0].m_title, "Original segment");
    EXPECT_EQ(g[1].m_title, "AMDF on Search Area");
    EXPECT_EQ(g[2].m_title, "Result Segment - Actual Ratio");
    // Turns each curve into "label:style" so labels and styles are compared together.
    auto curves = [](const SegmentGraph& graph) {
        std::vector<std::string> v;
        for (const GraphCurve& c : graph.m_curves) v.push_back(c.m_label + ":" + std::to_string(c.m_style));
        return v;
    };
    EXPECT_EQ(curves(g[0]), (std::vector<std::string>{"Original Segment:0", "Search Area :4", "Compare Window :7",
                                                      "Best Matched Window :7"}));
    EXPECT_EQ(curves(g[1]), (std::vector<std::string>{"AMDF:6", "Minimum:8"}));
    EXPECT_EQ(curves(g[2]), (std::vector<std::string>{"Original Segment:6", "Synthetic Area:6", "Compare Window:7",
                                                      "Best Match Window:7"}));
    EXPECT_EQ(g[0].m_xLabel, "samples");
    EXPECT_EQ(g[0].m_xMax, 160);
    // Graph 0's x axis spans one segment; graph 2 has no fixed x range.
    EXPECT_EQ(g[2].m_xMax, 0);

    int64_t total = 0;
    const int16_t* input16 = input->Samples16();
    for (uint32_t j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        // points is the length of segment j's result, and its caption is that length over 160,
        // e.g. 320 gives ": 2.000000".
        const int points = g[2].m_segmentPoints[j];
        total += points;
        EXPECT_LE(points, g[2].m_pointsPerSegment);
        EXPECT_EQ(g[2].m_segmentCaptions[j], ": " + std::to_string(points / 160.0));
        // Graph 0 holds the segment; the minimum of the AMDF sits at the match,
        // which graph 0's best window starts at.
        const int16_t* segment = g[0].m_curves[0].m_segments[j];
        EXPECT_TRUE(std::equal(segment, segment + 160, input16 + j * 160));
        const int16_t* minimum = g[1].m_curves[1].m_segments[j];
        // The minimum curve plots one point per segment; its first entry other than NoValue16
        // gives the match p.
        const int p = static_cast<int>(std::find_if(minimum, minimum + 160, [](int16_t v) { return v != NoValue16; }) -
                                       minimum);
        ASSERT_LT(p, 160);
        EXPECT_EQ(minimum[p], 600);
        EXPECT_NE(g[0].m_curves[3].m_segments[j][p], NoValue16);
        // The best-window curve begins exactly at p, with nothing plotted just before it.
        EXPECT_EQ(g[0].m_curves[3].m_segments[j][p - 1], NoValue16);
        // With two repetitions, each adding p samples, segment j's result is 160 + 2p long.
        EXPECT_EQ(points, 160 + 2 * p);
        // The made part of the result is p .. 3p.
        const int16_t* synthetic = g[2].m_curves[1].m_segments[j];
        EXPECT_EQ(synthetic[p - 1], NoValue16);
        EXPECT_NE(synthetic[p], NoValue16);
        EXPECT_NE(synthetic[3 * p - 1], NoValue16);
        EXPECT_EQ(synthetic[3 * p], NoValue16);
    }
    // The per-segment lengths add up to the whole result.
    EXPECT_EQ(total, out.result->m_frames);
}

TEST(WsolaModule, ReportAndNames) {
    auto input = MakeWav16(codec_test::SpeechLike(8000, 7));
    input->m_name = "voice";
    input->m_info = "rec\r\n";
    WsolaOutputs out;
    std::string error;
    ASSERT_TRUE(RunWsolaModule(*input, {2.0f, 10, 20, 3}, nullptr, out, error)) << error;
    // The ratio is formatted with %f, the six decimals the report uses.
    char actual[32];
    std::snprintf(actual, sizeof actual, "%f", out.actualRatio);
    const std::string expected = std::string(
                                     "WSOLA module has been applied :\r\n\r\nParameters:\r\nWindow length\t: 10 ms\r\n"
                                     "Segment length\t: 20 ms\r\nDelta max\t\t: 3 ms\r\n\r\nResults:\r\n"
                                     "Type\t\t: Expansion\r\nWindow length\t: 80 samples\r\nSegment length\t: "
                                     "160 samples\r\nDelta max\t\t: 24 samples\r\nAdjustment in delta - \r\n  to the "
                                     "left\t: 24 samples\r\n  to the right\t: 24 samples\r\n\r\nRequsted ratio\t: "
                                     "2.000000\r\nActual ratio\t: ") +
                                 actual + "\r\n";
    EXPECT_EQ(out.report, expected);
    EXPECT_NEAR(out.actualRatio, 2.0, 0.05);
    char name[64];
    // For expansion the name carries "Expanded" and the actual ratio to two decimals.
    std::snprintf(name, sizeof name, "voice (WSOLA) Expanded %.2f", out.actualRatio);
    EXPECT_EQ(out.result->m_name, name);
    // The report is appended to the input's info on both outputs.
    EXPECT_EQ(out.result->m_info, "rec\r\n" + expected);
    EXPECT_EQ(out.original->m_info, "rec\r\n" + expected);
    // The result's length is the actual ratio times the 8000 input samples, rounded.
    EXPECT_EQ(out.result->m_frames, static_cast<int64_t>(std::llround(out.actualRatio * 8000)));

    ASSERT_TRUE(RunWsolaModule(*input, {0.5f, 10, 20, 3}, nullptr, out, error)) << error;
    EXPECT_NE(out.report.find("Type\t\t: Compression\r\n"), std::string::npos);
    // e = 80 is above D = 24, and 160 >= 80 + 24 + 40.
    EXPECT_NE(out.report.find("to the left\t: 24 samples\r\n  to the right\t: 24 samples"), std::string::npos);
    // For 0.5 the name reads "Compressed 0." followed by the remaining decimals.
    EXPECT_EQ(out.result->m_name.rfind("voice (WSOLA) Compressed 0.", 0), 0u);
}

// Collects every percent the module reports, in the order it reports them.
struct RecordingProgress : ProgressSink {
    std::vector<int> seen;
    void SetPercent(int percent) override { seen.push_back(percent); }
};

TEST(WsolaModule, ReportsProgressUpToAHundred) {
    auto input = MakeWav16(codec_test::SpeechLike(16000, 8));
    RecordingProgress progress;
    WsolaOutputs out;
    std::string error;
    ASSERT_TRUE(RunWsolaModule(*input, {2.0f, 10, 20, 3}, &progress, out, error));
    ASSERT_FALSE(progress.seen.empty());
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
    EXPECT_EQ(progress.seen.back(), 100);
    // 16000 samples are 100 segments, and more than 50 reports are expected.
    EXPECT_GT(progress.seen.size(), 50u);
}

TEST(WsolaModule, AResultTooLongForAWavFileIsRefusedBeforeItIsComputed) {
    auto input = MakeWav16(std::vector<int16_t>(160, 1));
    const std::string tooLong = "The result would be too long: its samples would not fit a WAV file (at most " +
                                std::to_string(MaxWavDataBytes) + " bytes).";
    // 160 samples at ratio 3e7 would be 4.8e9 samples; PlanWsola gives the same refusal, so the
    // limit is applied while planning.
    EXPECT_EQ(Refusal(*input, 3e7f, 10, 20, 3), tooLong);
    WsolaPlan plan;
    std::string error;
    EXPECT_FALSE(PlanWsola(*input, {3e7f, 10, 20, 3}, plan, error));
    EXPECT_EQ(error, tooLong);
    EXPECT_TRUE(PlanWsola(*input, {1.3e7f, 10, 20, 3}, plan, error)) << error;  // 2.08e9 samples fit
}

}  // namespace
