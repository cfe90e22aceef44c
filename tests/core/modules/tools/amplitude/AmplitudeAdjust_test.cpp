/*
 * Tests RunAmplitudeAdjust, which scales a Wav by a percentage or normalises its peak to a target.
 * It writes a new derived Wav, its name and a report into GainOutputs, and leaves the source
 * untouched. The cases cover rounding and clipping of 16-bit and 8-bit samples, range refusals,
 * the report text, and asking on a key press.
 */
#include "core/modules/tools/amplitude/AmplitudeAdjust.h"

#include <gtest/gtest.h>

#include "core/framework/Progress.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Keeps every percentage reported, so the test can read the first and the last.
struct PercentLog : ProgressSink {
    void SetPercent(int p) override { seen.push_back(p); }
    std::vector<int> seen;
};

// Amplify sets the percentage and Normalize sets the target, each with a fixed value in the other
// field.
GainParams Amplify(int64_t p) { return GainParams{GainAmplify, p, 10000}; }
GainParams Normalize(int64_t t) { return GainParams{GainNormalize, 50, t}; }

}  // namespace

TEST(AmplitudeAdjust, GainOfSamplesRoundsAndClips) {
    struct Case {
        const char* what;
        bool eightBit;
        GainParams params;
        std::vector<int> in, expected;  // 16-bit values or raw bytes
    } cases[] = {
        {"50 % rounds 499.5 away from zero", false, Amplify(50), {999, -999, 1, -1}, {500, -500, 1, -1}},
        {"300 % clips", false, Amplify(300), {20000, -20000, 100}, {32767, -32768, 300}},
        {"0 % silences", false, Amplify(0), {1234, -32768}, {0, 0}},
        {"normalising peak 16384 to 32767", false, Normalize(32767), {16384, -8192, 1}, {32767, -16384, 2}},
        {"a quiet signal normalised high", false, Normalize(32767), {1, -1, 0}, {32767, -32767, 0}},
        {"a silent signal stays silent", false, Normalize(1000), {0, 0}, {0, 0}},
        {"8-bit 200 % clips and centres", true, Amplify(200), {200, 100, 128, 0}, {255, 72, 128, 0}},
        {"8-bit normalised from the centre", true, Normalize(127), {192, 96}, {255, 64}},
    };
    // 999 at 50 % is 499.5, rounded away from zero to 500. Normalising peak 16384 to 32767 scales
    // by about 1.99994, so -8192 becomes -16383.5 and rounds to -16384. 8-bit bytes scale about
    // 128: at 200 %, byte 200 (offset 72) gives 272, clipped to 255; byte 100 (offset -28) gives
    // 72; byte 0 clips to 0.
    for (const Case& t : cases) {
        std::unique_ptr<Wav> w;
        if (t.eightBit) w = MakeWav8(std::vector<uint8_t>(t.in.begin(), t.in.end()));
        else w = MakeWav16(std::vector<int16_t>(t.in.begin(), t.in.end()));
        GainOutputs out;
        ASSERT_EQ(RunAmplitudeAdjust(*w, t.params, nullptr, {}, out), GainOutcome::Done) << t.what;
        std::vector<int> got;
        for (int64_t i = 0; i < out.result->SampleCount(); ++i)
            got.push_back(t.eightBit ? out.result->Samples8()[i] : out.result->Samples16()[i]);
        EXPECT_EQ(got, t.expected) << t.what;
    }
}

TEST(AmplitudeAdjust, RefusesTargetsOutOfRangeAndHugePercentages) {
    auto w16 = MakeWav16({1});
    auto w8 = MakeWav8({130});
    GainOutputs out;
    // The target is refused from 32768 for 16-bit and from 128 for 8-bit signals.
    EXPECT_EQ(RunAmplitudeAdjust(*w16, Normalize(32768), nullptr, {}, out), GainOutcome::Refused);
    EXPECT_EQ(out.error, "The amplitude of 16 bit signals can be only\r\nnormalized to a value between 0 and 32767");
    EXPECT_EQ(RunAmplitudeAdjust(*w8, Normalize(128), nullptr, {}, out), GainOutcome::Refused);
    EXPECT_EQ(out.error, "The amplitude of 8 bit signals can be only\r\nnormalized to a value between 0 and 127");
    EXPECT_EQ(RunAmplitudeAdjust(*w8, Amplify(-1), nullptr, {}, out), GainOutcome::Refused);
    EXPECT_EQ(out.error, "Please enter a percent equal or bigger than 0");
    // kMaxGainPercent is the largest percentage accepted; one more is refused.
    EXPECT_EQ(RunAmplitudeAdjust(*w16, Amplify(kMaxGainPercent + 1), nullptr, {}, out), GainOutcome::Refused);
    EXPECT_EQ(out.error, "Please enter a percent not bigger than 2147483");
    EXPECT_EQ(RunAmplitudeAdjust(*w16, Amplify(kMaxGainPercent), nullptr, {}, out), GainOutcome::Done);
    EXPECT_EQ(out.result->Samples16()[0], 21475);  // 21474.83 rounded
}

TEST(AmplitudeAdjust, NamesAndReport) {
    auto w = MakeWav16({1000, -2000});
    w->m_name = "voice";
    w->m_info = "old\r\n";
    GainOutputs out;
    ASSERT_EQ(RunAmplitudeAdjust(*w, Amplify(150), nullptr, {}, out), GainOutcome::Done);
    EXPECT_EQ(out.result->m_name, "voice (AMP) Amplified by 150%");
    // 150 % of the peak -2000 is -3000, reported as a maximum of 3000.
    EXPECT_EQ(out.report,
              "Amplitude Adjustment module has been applied :\r\n\r\nParameters:\r\nAmplify by \t\t: 150%\r\n"
              "\r\nResults:\r\nMaximum signal amplitude adjusted to: 3000\r\n");
    // The result's info is the source's info followed by the report.
    EXPECT_EQ(out.result->m_info, "old\r\n" + out.report);
    EXPECT_EQ(out.result->GetKind(), WavKindDerived);
    ASSERT_EQ(RunAmplitudeAdjust(*w, Normalize(500), nullptr, {}, out), GainOutcome::Done);
    EXPECT_EQ(out.result->m_name, "voice (AMP) Normalized to 500 amplitude");
    EXPECT_NE(out.report.find("Normalize to \t\t: 500\r\n"), std::string::npos);
    EXPECT_EQ(w->Samples16()[0], 1000);  // the source stays as it was
}

TEST(AmplitudeAdjust, KeyPressAsksAndNoStopsWhileYesGoesOn) {
    std::vector<int16_t> samples(10000, 100);
    auto w = MakeWav16(samples);
    RecordingNotifier notifier;
    int probes = 0;
    // The probe is true only on its second call, so probes is reset before each run.
    PendingKeyProbe keyAtSecondLook = [&probes] { return ++probes == 2; };

    notifier.answer = true;
    PercentLog progress;
    GainOutputs out;
    ASSERT_EQ(RunAmplitudeAdjust(*w, Amplify(200), &progress, keyAtSecondLook, out), GainOutcome::Done);
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
    EXPECT_EQ(out.result->Samples16()[9999], 200);  // went on to the end
    // The log starts at 0 and its last entry is 99.
    EXPECT_EQ(progress.seen.front(), 0);
    EXPECT_EQ(progress.seen.back(), 99);

    probes = 0;
    notifier.answer = false;
    ASSERT_EQ(RunAmplitudeAdjust(*w, Amplify(200), nullptr, keyAtSecondLook, out), GainOutcome::Stopped);
    EXPECT_EQ(notifier.questions.size(), 2u);
    // Stopping with No leaves no result and no report.
    EXPECT_FALSE(out.result);
    EXPECT_TRUE(out.report.empty());

    probes = 0;
    auto empty = MakeWav16({});
    // An empty signal ends Done; with the answer still No, a second probe call would have stopped
    // it.
    EXPECT_EQ(RunAmplitudeAdjust(*empty, Amplify(200), nullptr, keyAtSecondLook, out), GainOutcome::Done);
}
