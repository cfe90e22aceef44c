#include "core/modules/tools/wavegen/SineSum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/modules/tools/wavegen/WaveGen.h"
#include "core/signal/Wav.h"

namespace {

std::vector<int16_t> Written(const SineSum& s) {
    std::vector<int16_t> v(static_cast<size_t>(s.Frames()));
    s.WriteTo(v.data(), s.Frames());
    return v;
}

}  // namespace

TEST(SineSum, AddedSineIsTheGeneratorsSine) {
    // 440 peak to peak at 1000 Hz from its maximum; and an odd frequency
    // whose period is the whole second.
    for (const SineEntry e : {SineEntry{440, 1000, 0.5f}, SineEntry{30001, 997, 0.25f}, SineEntry{65534, 3999, 1.5f}}) {
        SineSum sum;
        ASSERT_TRUE(sum.Reset(16000, 8000, 0));
        sum.Add(e);
        auto w = std::make_unique<Wav>();
        ASSERT_TRUE(w->CreateBlank(true, 8000, 2.0f, 1, 2, " ", WavKindSource));
        GenerateSine(w.get(), e.amplitude, e.frequency, e.phase, 0);
        const std::vector<int16_t> v = Written(sum);
        int worst = 0;
        for (size_t i = 0; i < v.size(); ++i) worst = std::max(worst, std::abs(v[i] - w->Samples16()[i]));
        EXPECT_LE(worst, 1) << e.frequency;
    }
    SineSum sum;
    sum.Reset(80, 8000, 0);
    sum.Add({440, 1000, 0.5f});
    const std::vector<int16_t> v = Written(sum);
    EXPECT_EQ(v[0], 220);
    EXPECT_EQ(*std::max_element(v.begin(), v.end()), 220);
}

TEST(SineSum, RemovalUndoesAdditionExactlyEvenWhereTheSumClips) {
    SineSum sum;
    ASSERT_TRUE(sum.Reset(48000, 48000, 100));
    const SineEntry a{65534, 50, 0.5f}, b{60000, 50, 0.5f}, c{1234, 7777, 0.3f};
    sum.Add(a);
    EXPECT_EQ(Written(sum)[0], 32767);  // 32767 + 100 saturates
    sum.Add(b);
    sum.Add(c);
    const std::vector<int16_t> clipped = Written(sum);
    EXPECT_EQ(clipped[0], 32767);  // the clipped sum saturates, it does not wrap
    EXPECT_EQ(*std::min_element(clipped.begin(), clipped.end()), -32768);
    sum.Remove(b);
    sum.Remove(a);
    SineSum only;
    only.Reset(48000, 48000, 100);
    only.Add(c);
    EXPECT_EQ(Written(sum), Written(only));
    // The last sine goes with the DC shift: all samples are 0 again.
    sum.Remove(c);
    EXPECT_EQ(sum.Count(), 0);
    EXPECT_EQ(Written(sum), std::vector<int16_t>(48000, 0));
}

TEST(SineSum, ReplaceAndSinesThatAddNothing) {
    SineSum sum;
    ASSERT_TRUE(sum.Reset(800, 8000, 0));
    sum.Add({1000, 440, 0.0f});
    const std::vector<int16_t> before = Written(sum);
    sum.Replace({1000, 440, 1.0f}, {1000, 440, 0.0f});  // phase 0 -> 1 flips the sign
    const std::vector<int16_t> after = Written(sum);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], -before[i]) << i;
    EXPECT_EQ(sum.Count(), 1);
    // A sine at half the rate, or of amplitude 1, adds nothing but counts:
    // the DC shift stays while it is held.
    SineSum silent;
    silent.Reset(10, 8000, -7);
    silent.Add({20000, 4000, 0.0f});
    silent.Add({1, 100, 0.5f});
    EXPECT_EQ(Written(silent), std::vector<int16_t>(10, -7));
    // 0 Hz is a constant M cos(phi).
    SineSum dc;
    dc.Reset(4, 8000, 0);
    dc.Add({200, 0, 0.5f});
    EXPECT_EQ(Written(dc), std::vector<int16_t>(4, 100));
}

TEST(SineSum, ReportTexts) {
    EXPECT_EQ(SineReportLines({440, 1000, 0.5f}), "Amplitude: 440\r\nFreq: 1000\r\nPhase: 0.50*PI\r\n");
    EXPECT_EQ(SineListReport({{"440", "1000", "0.50"}, {"2", "3", "1.00"}}),
              "Wave generator module has been applied\r\n\r\nThis wave is a superposition of the \r\n"
              "following sine waves:\r\nAmplitude: 440\r\nFreq: 1000\r\nPhase: 0.50*PI\r\n"
              "Amplitude: 2\r\nFreq: 3\r\nPhase: 1.00*PI\r\n");
}
