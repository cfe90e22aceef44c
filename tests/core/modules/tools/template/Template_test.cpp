/*
 * Checks RunTemplate, which turns one input into an output signal plus a difference signal, a
 * report, a marker track and segment graphs. The output is the input, optionally reversed sample
 * by sample, amplified by a percentage with clipping and truncation, then shifted by a number of
 * samples. The difference is output minus input, clamped to the sample range. The later tests
 * check names, info texts, track values, the layout of the frequency and time graphs, and how a
 * key press leads to a question on the RecordingNotifier, whose stored answer decides between Done
 * and Stopped.
 */
#include "core/modules/tools/template/Template.h"

#include <gtest/gtest.h>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Returns n consecutive values from `from` upward, so the default gives 1..n.
std::vector<int16_t> Ramp(int n, int from = 1) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(from + i);
    return v;
}

}  // namespace

TEST(Template, ProcessingCases) {
    RecordingNotifier notifier;  // signals this short have no time segments: a box each
    struct Case {
        const char* what;
        std::unique_ptr<Wav> input;
        TemplateParams params;
        std::vector<int> expected;
    };
    std::vector<Case> cases;
    // At 100 % with no shift, even the extreme values 32767 and -32768 pass unchanged.
    cases.push_back({"100 % without inversion gives the input", MakeWav16({5, -3, 32767, -32768}), {false, 100, 0},
                     {5, -3, 32767, -32768}});
    cases.push_back({"inversion reverses", MakeWav16({1, 2, 3}), {true, 100, 0}, {3, 2, 1}});
    // The expected result is 10 zeros followed by 1..10: the ramp is appended after the zeros and
    // cut back to the input length of 20.
    std::vector<int> shifted(10, 0);
    for (int v : Ramp(20)) shifted.push_back(v);
    shifted.resize(20);
    cases.push_back({"shift 10 starts with 10 zeros", MakeWav16(Ramp(20)), {false, 100, 10}, shifted});
    cases.push_back({"negative shift moves earlier", MakeWav16({1, 2, 3, 4}), {false, 100, -1}, {2, 3, 4, 0}});
    cases.push_back({"a shift past the end leaves silence", MakeWav16({1, 2, 3}), {false, 100, -3}, {0, 0, 0}});
    // 20000 x 2.5 clips to 32767, and 3 x 2.5 = 7.5 truncates toward zero to 7 (and -7.5 to -7).
    cases.push_back({"amplification clips and truncates", MakeWav16({20000, -20000, 3, -3}), {false, 250, 0},
                     {32767, -32768, 7, -7}});
    // Read as signed, the 8-bit values are 0, 72, -118, 1. Shifting by 1 gives 0, 0, 72, -118, and
    // doubling gives 0, 0, 144 -> 127, -236 -> -128.
    cases.push_back({"8-bit around 128, silence is 128", MakeWav8({128, 200, 10, 129}), {false, 200, 1},
                     {0, 0, 127, -128}});
    // Reversal runs over interleaved samples, not frames: 1,2,3,4 becomes 4,3,2,1, and 50 %
    // truncates that to 2,1,1,0.
    cases.push_back({"stereo reverses all samples", MakeWav16({1, 2, 3, 4}, 2), {true, 50, 0}, {2, 1, 1, 0}});
    for (Case& c : cases) {
        TemplateOutputs out;
        std::string error;
        ASSERT_EQ(RunTemplate(*c.input, c.params, nullptr, {}, out, error), TemplateOutcome::Done) << c.what;
        EXPECT_EQ(SamplesOf(*out.output), c.expected) << c.what;
        std::vector<int> diff;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // For the 8-bit case, 127 - (-118) = 245 clamps to 127 and -128 - 1 = -129 clamps to
            // -128.
            const int d = c.expected[i] - c.input->SampleAt(static_cast<int64_t>(i));
            diff.push_back(std::clamp(d, c.input->m_bitsPerSample == 8 ? -128 : -32768,
                                      c.input->m_bitsPerSample == 8 ? 127 : 32767));
        }
        EXPECT_EQ(SamplesOf(*out.difference), diff) << c.what;
    }
}

TEST(Template, NamesReportTrackAndGraphs) {
    // The ramp runs from -700 to 799 across 1500 interleaved samples.
    auto input = MakeWav16(Ramp(1500, -700), 2, 8000);  // 750 stereo frames
    input->m_name = "in";
    TemplateOutputs out;
    std::string error;
    ASSERT_EQ(RunTemplate(*input, {false, 100, 0}, nullptr, {}, out, error), TemplateOutcome::Done);
    EXPECT_EQ(out.output->m_name, "in (TPLT) Invert: No Amplify: 100%");
    EXPECT_EQ(out.output->GetKind(), WavKindDerived);
    EXPECT_EQ(out.report, "TPLT module has been applied :\r\n\r\nParameters:\r\nInvert\t\t: NO\r\nAmplify by\t\t: 100%\r\n");
    EXPECT_TRUE(out.output->m_info.ends_with("This is the text for the information panel:\r\n\r\n" + out.report));

    ASSERT_EQ(out.output->m_trackCount, 1);
    const WavTrack& t = out.output->m_tracks[0];
    EXPECT_EQ(t.m_label, "Extra info");
    EXPECT_EQ(t.m_style, TrackStyleMarker);
    // The track holds one value per frame for each side, so 750 each.
    ASSERT_EQ(t.m_dataRight16.size(), 750u);
    EXPECT_EQ(t.m_data16[99], 1);
    EXPECT_EQ(t.m_data16[100], 0);
    EXPECT_EQ(t.m_dataRight16[0], 1);

    const Wav& d = *out.difference;
    // The difference name is the output name with "(DIFF) " in front.
    EXPECT_EQ(d.m_name, "(DIFF) in (TPLT) Invert: No Amplify: 100%");
    EXPECT_EQ(d.GetKind(), WavKindDifference);
    EXPECT_TRUE(d.m_info.ends_with("This is the text for the DIFF signal information panel:\r\n\r\n" + out.report +
                                   "\r\n\r\n"));
    // Frequency set: one graph of two stereo curves of 1024 points.
    ASSERT_EQ(d.m_graphCount[SegmentSetFrequency], 1);
    const SegmentGraph& f = d.m_graphs[SegmentSetFrequency][0];
    EXPECT_EQ(f.m_title, "window 0");
    EXPECT_EQ(f.m_pointsPerSegment, 1024);
    ASSERT_EQ(f.m_curves.size(), 2u);
    EXPECT_EQ(f.m_curves[1].m_label, "graph 2");
    EXPECT_FALSE(f.m_curves[0].m_segmentsRight.empty());
    // Time set: a text graph and a curve graph over segments of 64 frames.
    ASSERT_EQ(d.m_graphCount[SegmentSetTime], 2);
    const SegmentGraph& text = d.m_graphs[SegmentSetTime][0];
    EXPECT_TRUE(text.m_isText);
    EXPECT_EQ(text.m_title, "Text Window");
    // In a stereo difference each segment has a separate left and right text; the mono test below
    // shows one text with no side.
    EXPECT_EQ(text.m_texts[3], "this is the text for\nsegment num\t: 3\nleft side");
    EXPECT_EQ(text.m_textsRight[3], "this is the text for\nsegment num\t: 3\nright side");
    EXPECT_EQ(d.m_graphs[SegmentSetTime][1].m_title, "window 1");
}

TEST(Template, CurvesHoldTheSegmentsSamplesAndStayInsideShortSignals) {
    // A mono difference signal of 100 frames: inverted 1..100 minus 1..100.
    auto input = MakeWav16(Ramp(100), 1, 8000);
    TemplateOutputs out;
    std::string error;
    ASSERT_EQ(RunTemplate(*input, {true, 100, 0}, nullptr, {}, out, error), TemplateOutcome::Done);
    const Wav& d = *out.difference;
    EXPECT_EQ(d.m_graphs[SegmentSetTime][0].m_texts[1], "this is the text for\nsegment number\t: 1");
    const SegmentGraph& g = d.m_graphs[SegmentSetTime][1];
    // 64-point segments that start 32 frames apart, so neighbouring segments overlap by half.
    ASSERT_EQ(g.m_pointsPerSegment, 64);
    for (const GraphCurve& c : g.m_curves) {
        // Segment 1 starts at frame 32; frames past 99 are 0.
        EXPECT_EQ(c.m_segments[1][0], d.Samples16()[32]);
        EXPECT_EQ(c.m_segments[1][67 - 32], d.Samples16()[67]);
        EXPECT_EQ(c.m_segments[2][99 - 64], d.Samples16()[99]);
        // Segment 2 covers frames 64..127, so index 63 is frame 127, past the 100-frame signal.
        EXPECT_EQ(c.m_segments[2][63], 0);
    }
    // The track stays inside a 100-frame 8-bit signal (values 1 on 0..99).
    auto small = MakeWav8(std::vector<uint8_t>(150, 128));
    // 150 frames of the 8-bit silence value 128.
    ASSERT_EQ(RunTemplate(*small, {false, 100, 0}, nullptr, {}, out, error), TemplateOutcome::Done);
    const std::vector<uint8_t>& t = out.output->m_tracks[0].m_data8;
    ASSERT_EQ(t.size(), 150u);
    EXPECT_EQ(t[99], 1);
    EXPECT_EQ(t[100], 2);
    EXPECT_EQ(t[149], 2);
}

// The callback reports a key press on every call, so the question is always asked. Its wording
// depends on the invert flag, "Operation" when inverted and "Calculation" otherwise.
TEST(Template, KeyPressAsksTheQuestionOfItsMode) {
    RecordingNotifier notifier;
    auto input = MakeWav16(Ramp(10000));
    TemplateOutputs out;
    std::string error;
    notifier.answer = true;
    EXPECT_EQ(RunTemplate(*input, {true, 100, 0}, nullptr, [] { return true; }, out, error), TemplateOutcome::Done);
    ASSERT_FALSE(notifier.questions.empty());
    EXPECT_EQ(notifier.questions[0], "Operation interrupted by User\nContinue working?");
    // Cleared so that the next run can be checked to ask exactly once.
    notifier.questions.clear();
    notifier.answer = false;
    EXPECT_EQ(RunTemplate(*input, {false, 100, 0}, nullptr, [] { return true; }, out, error),
              TemplateOutcome::Stopped);
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
    // out still held the first run's results, so a stopped run must leave both outputs empty.
    EXPECT_FALSE(out.output);
    EXPECT_FALSE(out.difference);
}
