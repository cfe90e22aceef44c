/*
 * Tests format requirements made of a channel mask, a sample-width mask and a rate, where zero
 * leaves that part free. It covers their text, whether a signal fits, converted copies, and the
 * messages that refuse a conversion. It also checks the progress clock's time strings, and how
 * module output gets its separator, recomputed peak and kept or dropped graphs.
 */
#include "core/framework/FormatRequirement.h"

#include <gtest/gtest.h>

#include "core/framework/ModuleOutputs.h"
#include "core/framework/ProgressClock.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(FormatRequirement, TextOfEachPart) {
    struct Case {
        FormatRequirement format;
        const char* text;
    } cases[] = {
        {{1, 0x8000, 8000}, "Mono, 8000 Hz, 16 bpc"},
        {{2, 0x8000, 0}, "Stereo, 16 bpc"},
        {{1, 0, 0}, "Mono"},
        {{0, 0x80, 0}, "8 bpc"},
        {{0, 0, 44100}, "44100 Hz"},
        {{0, 0, 0}, ""},
    };
    // Parts appear in the order channels, rate, width, and zero parts are left out, so an all-zero
    // requirement gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(FormatRequirementText(c.format), c.text);
}

TEST(FormatRequirement, FitsOnlyWhenEveryNonZeroPartAdmits) {
    auto mono16 = MakeWav16({1, 2, 3, 4}, 1, 16000);
    auto stereo8 = MakeWav8({1, 2, 3, 4}, 2, 8000);
    // Channels and widths are bit masks: 1 mono, 2 stereo, 0x80 8-bit, 0x8000 16-bit. An all-zero
    // requirement admits any signal.
    EXPECT_TRUE(WavFitsFormat(mono16.get(), {0, 0, 0}));
    EXPECT_TRUE(WavFitsFormat(mono16.get(), {1, 0x8000, 16000}));
    EXPECT_TRUE(WavFitsFormat(mono16.get(), {3, 0x8080, 0}));  // either channel count or width
    EXPECT_FALSE(WavFitsFormat(mono16.get(), {1, 0x8000, 8000}));
    EXPECT_FALSE(WavFitsFormat(mono16.get(), {2, 0, 0}));
    EXPECT_FALSE(WavFitsFormat(mono16.get(), {0, 0x80, 0}));
    EXPECT_TRUE(WavFitsFormat(stereo8.get(), {2, 0x80, 8000}));
    // A null signal fits nothing.
    EXPECT_FALSE(WavFitsFormat(nullptr, {0, 0, 0}));
}

TEST(FormatRequirement, AdjustedCopyIsANewConvertedSignal) {
    auto src = MakeWav16(std::vector<int16_t>(3200, 1000), 2, 16000);
    src->m_name = "speech";
    src->m_info = "log";
    // Going from stereo 16 kHz to mono 8 kHz changes the channels and rate but keeps the 16-bit
    // width. The name and info are copied, and the copy is marked derived.
    auto copy = MakeAdjustedCopy(src.get(), {1, 0x8000, 8000});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_channels, 1);
    EXPECT_EQ(copy->m_sampleRate, 8000u);
    EXPECT_EQ(copy->m_bitsPerSample, 16);
    EXPECT_EQ(copy->GetKind(), WavKindDerived);
    EXPECT_EQ(copy->m_name, "speech");
    EXPECT_EQ(copy->m_info, "log");
    EXPECT_EQ(src->m_channels, 2);  // the source is untouched
    EXPECT_EQ(src->m_sampleRate, 16000u);

    // Even with nothing to change, a separate signal with equal samples comes back rather than the
    // source itself.
    auto same = MakeAdjustedCopy(src.get(), {0, 0, 0});
    ASSERT_TRUE(same);
    EXPECT_NE(same.get(), src.get());
    EXPECT_EQ(SamplesOf(*same), SamplesOf(*src));
    // A null source gives null.
    EXPECT_EQ(MakeAdjustedCopy(nullptr, {0, 0, 0}), nullptr);
}

TEST(FormatRequirement, ASignalTooShortForTheRateIsRefusedNotEmptied) {
    // Two stereo frames at 44100 Hz give 2 * 8000 / 44100, which rounds down to 0 frames, so the
    // conversion is refused and no copy is made.
    auto twoFrames = MakeWav8({200, 60, 90, 140}, 2, 44100);
    EXPECT_EQ(AdjustmentRefusal(twoFrames.get(), {1, 0x8000, 8000}),
              "The signal is too short to be converted to 8000 Hz: no sample would be left.");
    EXPECT_EQ(MakeAdjustedCopy(twoFrames.get(), {1, 0x8000, 8000}), nullptr);
    // Without a rate change no frame can be lost, so nothing is refused.
    EXPECT_EQ(AdjustmentRefusal(twoFrames.get(), {1, 0x8000, 0}), "");
    auto six = MakeWav16(std::vector<int16_t>(6, 5), 1, 44100);  // 6 * 80 / 441 rounds down to 1
    EXPECT_EQ(AdjustmentRefusal(six.get(), {0, 0, 8000}), "");
    // A result of a single frame is still accepted.
    auto one = MakeAdjustedCopy(six.get(), {0, 0, 8000});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->m_frames, 1);
}

TEST(FormatRequirement, AConversionTooLongForAWavFileIsRefusedBeforeItIsMade) {
    // Only the format and length are looked at: signals without samples do.
    const auto header = [](int rate, int channels, int bits, int64_t frames) {
        auto w = std::make_unique<Wav>();
        w->m_sampleRate = static_cast<uint32_t>(rate);
        w->m_channels = static_cast<uint16_t>(channels);
        w->m_bitsPerSample = static_cast<uint16_t>(bits);
        w->m_frames = frames;
        return w;
    };
    // Over three days at 7 Hz become 2285714285 frames at 8000 Hz.
    EXPECT_EQ(AdjustmentRefusal(header(7, 1, 16, 2000000).get(), {1, 0x8000, 8000}),
              "The signal is too long to be converted to Mono, 8000 Hz, 16 bpc: its samples would not fit a WAV file.");
    // The same 2285714285 frames at 8 bits take 2285714285 bytes, which fits, while twice that
    // does not, so the limit is on sample bytes, not frames.
    EXPECT_EQ(AdjustmentRefusal(header(7, 1, 8, 2000000).get(), {1, 0x80, 8000}), "");
    // 8-bit stereo of 1.5 GB: as 16-bit mono it fits, as 16-bit stereo it does not.
    EXPECT_EQ(AdjustmentRefusal(header(44100, 2, 8, 1500000000).get(), {1, 0x8000, 0}), "");
    // 1.5e9 frames take 3e9 bytes as 16-bit mono but 6e9 bytes as 16-bit stereo.
    EXPECT_EQ(AdjustmentRefusal(header(44100, 2, 8, 1500000000).get(), {2, 0x8000, 0}),
              "The signal is too long to be converted to Stereo, 16 bpc: its samples would not fit a WAV file.");
    // Mono first would fit, but the rate is changed while the signal is still stereo.
    EXPECT_NE(AdjustmentRefusal(header(8000, 2, 16, 600000000).get(), {1, 0x8000, 16000}), "");
}

TEST(ProgressClock, HmsAndRemainingTime) {
    // 3725.9 s shows as 01:02:05, so the fraction is dropped, and hours may run past two digits.
    EXPECT_EQ(FormatHms(3725.9f), "01:02:05");
    EXPECT_EQ(FormatHms(0.0f), "00:00:00");
    EXPECT_EQ(FormatHms(360000.0f), "100:00:00");
    EXPECT_EQ(FormatRemaining(0, 12.0), "--:--:--");  // no estimate before any progress
    // 25 percent done after 10 s leaves 10 * 75 / 25 = 30 s.
    EXPECT_EQ(FormatRemaining(25, 10.0), "00:00:30");
    EXPECT_EQ(FormatRemaining(100, 10.0), "00:00:00");
}

TEST(ModuleOutputs, PreparedOutputEndsWithTheSeparatorAndKeepsOrDropsGraphs) {
    const std::string separator = "\r\n" + std::string(68, '-') + "\r\n";
    ASSERT_EQ(std::string(kOutputSeparatorLine), separator);
    for (bool drop : {false, true}) {
        auto w = MakeWav16(std::vector<int16_t>(400, 0), 1, 8000);
        // One sample of -1234 shows that the peak is recomputed from the samples as a magnitude.
        w->Samples16()[7] = -1234;
        w->m_peak = 0;
        w->m_info = "report\r\n";
        // A time segment set gives the signal graphs, so the drop flag decides whether their count
        // falls to zero.
        ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 100, 0, 1, 1));
        PrepareOutputForShow(*w, drop);
        // Info that already ends in CR LF still gets the whole separator appended.
        EXPECT_EQ(w->m_info, "report\r\n" + separator);
        EXPECT_EQ(w->m_peak, 1234);
        EXPECT_EQ(w->m_graphCount[SegmentSetTime] == 0, drop);
    }
}
