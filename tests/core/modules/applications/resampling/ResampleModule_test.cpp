/*
 * Checks the resampling module without its dialog. It covers the automatic filter length, the
 * messages for refused ratios, filter lengths, too-short signals and out-of-range result rates
 * (each refusal leaves both outputs unset), and the outputs of a run. A run yields a resampled
 * signal at the new rate and a relabelled one carrying the same samples at the original rate, both
 * named with their rate and ending in the same report.
 */
#include "core/modules/applications/resampling/ResampleModule.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Builds the parameters as up, down, filter length and window. A length of 0 takes the automatic
// length, raised to at least 40. The window is passed through as given.
ResampleParams Params(int64_t up, int64_t down, int64_t length = 0, int window = 2) {
    return ResampleParams{up, down, length ? length : std::max<int64_t>(40, AutoFilterLength(up, down)), window};
}

std::unique_ptr<Wav> Sine(int64_t frames, int channels, int rate) { return MakeSine16(frames, 8000, 0.05, channels, rate); }

}  // namespace

// The expected values fit 20 times the larger ratio after reduction. 7/8 gives 20 x 8 = 160, 4/2
// reduces to 2/1 and gives 40, and 1000/999 gives 20000. A zero or negative ratio gives 0.
TEST(ResampleModule, AutoLengthFromReducedRatios) {
    EXPECT_EQ(AutoFilterLength(7, 8), 160);
    EXPECT_EQ(AutoFilterLength(4, 2), 40);
    EXPECT_EQ(AutoFilterLength(1000, 999), 20000);
    EXPECT_EQ(AutoFilterLength(0, 8), 0);
    EXPECT_EQ(AutoFilterLength(-5, 8), 0);
}

// The negative ratio gets the range message, not the zero one. 6/6 counts as equal ratios. 200/100
// passes with length 40 because it is reduced to 2/1 before the length is compared. 100/1 fails
// with 99 because the length must exceed both ratios. Only the refused cases are run as well.
TEST(ResampleModule, RefusesBadRatiosAndFilterLengths) {
    const std::string zero = "Multirate must use upsampling and downsampling ratios with values greater than zero.";
    const std::string range =
        "Multirate must use upsampling and downsampling ratios that are whole numbers from 1 to 1000.";
    const std::string same = "Multirate must use upsampling and downsampling ratios that are diffrent from each other.";
    const std::string filter = "Filter length must be at least 40 samples long and longer then both ratio prameters.";
    struct Case {
        ResampleParams p;
        std::string message;
    } cases[] = {
        {Params(0, 8, 160), zero},
        {Params(7, 0, 160), zero},
        {Params(-5, 8, 160), range},  // once parsed unsigned, it hung the ratio reduction
        {Params(1001, 8, 160), range},
        {Params(3, 3, 40), same},
        {Params(6, 2 * 3, 40), same},
        {Params(7, 8, 30), filter},
        {Params(100, 1, 99), filter},
        {Params(200, 100, 40), ""},  // reduced to 2 / 1 first
        {Params(2, 1, 100001), "Filter length must not be longer than 100000 samples."},
    };
    auto src = Sine(100, 1, 8000);
    for (const Case& c : cases) {
        EXPECT_EQ(CheckResampleParams(c.p), c.message) << c.p.up << "/" << c.p.down << " " << c.p.filterLength;
        if (c.message.empty()) continue;
        ResampleOutputs out;
        std::string error;
        EXPECT_FALSE(RunResampling(*src, c.p, out, error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(out.resampled || out.relabelled);
    }
}

// The output length is frames x up / down rounded down. One frame gives 7/8, which is 0, and is
// refused; two frames give 14/8, which is 1.
TEST(ResampleModule, RefusesASignalThatWouldKeepNoSample) {
    ResampleOutputs out;
    std::string error;
    EXPECT_FALSE(RunResampling(*Sine(1, 1, 8000), Params(7, 8), out, error));
    EXPECT_EQ(error, "The signal is too short to be resampled by 7/8: no sample would be left.");
    EXPECT_FALSE(out.resampled || out.relabelled);
    EXPECT_TRUE(RunResampling(*Sine(2, 1, 8000), Params(7, 8), out, error)) << error;
    EXPECT_EQ(out.resampled->m_frames, 1);
}

// The result rate is rate x up / down in whole hertz and must lie between 1 and 10000000. For
// example, 1 Hz halved becomes 0 and is refused, while 3 Hz halved becomes 1 and is accepted.
TEST(ResampleModule, RefusesAResultRateThatNoWavFileCanBeOpenedAt) {
    const auto refusal = [](int rate) {
        return "The result would have a sample rate of " + std::to_string(rate) +
               " Hz. A signal can be saved and opened again only at 1 to 10000000 Hz.";
    };
    struct Case {
        int rate;
        int64_t up, down;
        std::string message;
        int resultRate;
    } cases[] = {
        {10000000, 2, 1, refusal(20000000), 0},
        {5000001, 2, 1, refusal(10000002), 0},
        {5000000, 2, 1, "", 10000000},
        {10000000, 1, 2, "", 5000000},
        {1, 1, 2, refusal(0), 0},
        {3, 1, 2, "", 1},
    };
    for (const Case& c : cases) {
        ResampleOutputs out;
        std::string error;
        EXPECT_EQ(RunResampling(*Sine(400, 1, c.rate), Params(c.up, c.down), out, error), c.message.empty())
            << c.rate << " x " << c.up << "/" << c.down;
        EXPECT_EQ(error, c.message);
        if (c.message.empty()) {
            ASSERT_TRUE(out.resampled);
            EXPECT_EQ(out.resampled->m_sampleRate, static_cast<uint32_t>(c.resultRate));
        } else {
            EXPECT_FALSE(out.resampled || out.relabelled);
        }
    }
}

// The expected values follow from the reduced ratio. 8000 x 7/8 = 7000 frames, 1001 / 2 rounds
// down to 500, and 48000 x 147/160 = 44100 Hz. The report prints 4/2 as 2 and 1.
TEST(ResampleModule, OutputsFramesRatesNamesAndReport) {
    struct Case {
        int64_t up, down, frames;
        int channels, bits, rate;
        int64_t expectedFrames;
        int expectedRate;
        const char* type;
        const char* upLine;
    } cases[] = {
        {7, 8, 8000, 1, 16, 8000, 7000, 7000, "Compression", "Upsample by\t: 7\r\nDownsample by\t: 8\r\n"},
        {4, 2, 1000, 1, 16, 8000, 2000, 16000, "Expansion", "Upsample by\t: 2\r\nDownsample by\t: 1\r\n"},
        {1, 2, 1001, 2, 8, 16000, 500, 8000, "Compression", "Upsample by\t: 1\r\nDownsample by\t: 2\r\n"},
        {147, 160, 16000, 2, 16, 48000, 14700, 44100, "Compression", "Upsample by\t: 147\r\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Wav> src = Sine(c.frames, c.channels, c.rate);
        // An 8-bit source checks that the bit depth is carried over to the output.
        if (c.bits == 8) {
            ASSERT_TRUE(src->To8Bit());
        }
        src->m_name = "A";
        ResampleOutputs out;
        std::string error;
        ASSERT_TRUE(RunResampling(*src, Params(c.up, c.down), out, error)) << error;
        const Wav& r = *out.resampled;
        const Wav& s = *out.relabelled;
        EXPECT_EQ(r.m_frames, c.expectedFrames);
        EXPECT_EQ(static_cast<int>(r.m_sampleRate), c.expectedRate);
        EXPECT_EQ(r.m_channels, c.channels);
        EXPECT_EQ(r.m_bitsPerSample, c.bits);
        EXPECT_EQ(s.m_frames, c.expectedFrames);
        EXPECT_EQ(static_cast<int>(s.m_sampleRate), c.rate);
        EXPECT_EQ(SamplesOf(s), SamplesOf(r));
        EXPECT_EQ(r.m_name, "A (RESAMPLE) at: " + std::to_string(c.expectedRate) + "Hz");
        EXPECT_EQ(s.m_name, "A (RESAMPLE) at: " + std::to_string(c.rate) + "Hz");
        EXPECT_NE(out.report.find(c.upLine), std::string::npos) << out.report;
        EXPECT_NE(out.report.find(std::string("Type\t\t: ") + c.type + "\r\n"), std::string::npos);
        EXPECT_NE(out.report.find("Original sample rate\t: " + std::to_string(c.rate) + " Hz\r\n"), std::string::npos);
        // The outputs' info may hold earlier text, so only its end is compared with the report.
        EXPECT_TRUE(r.m_info.ends_with(out.report));
        EXPECT_TRUE(s.m_info.ends_with(out.report));
    }
}

// Default parameters run 7/8 with a 160-sample filter, and the report names the window as Hamming.
TEST(ResampleModule, DefaultReportText) {
    auto src = Sine(800, 1, 8000);
    ResampleOutputs out;
    std::string error;
    ASSERT_TRUE(RunResampling(*src, ResampleParams{}, out, error));
    EXPECT_EQ(out.report,
              "Resampling module has been applied :\r\n\r\nParameters:\r\nUpsample by\t: 7\r\nDownsample by\t: 8\r\n"
              "Filter length\t: 160 samples\r\nWindow type\t: Hamming\r\n\r\nResults:\r\nType\t\t: Compression\r\n"
              "Original sample rate\t: 8000 Hz\r\nResult sample rate\t: 7000 Hz\r\n");
}
