// The drawing summary must answer every column range exactly as a plain scan
// of the samples (Wav::GetMinMax) does.
#include <gtest/gtest.h>

#include <random>

#include "core/signal/WavSummary.h"
#include "support/TestSupport.h"

using testing_support::MakeWav16;
using testing_support::MakeWav8;

namespace {

// Compares summary and scan over column ranges of many widths, as the view
// asks them: [s - half, s + half + 1) for every column of a plot of width P.
void ExpectSameColumns(const Wav& w, std::mt19937& rng) {
    WavSummary sum(w);
    ASSERT_TRUE(sum.Matches(w));
    const int64_t frames = w.m_frames;
    for (int64_t plot : {7, 100, 333, 1024, 4096}) {
        double perColumn = static_cast<double>(frames) / static_cast<double>(plot);
        int64_t half = static_cast<int64_t>(perColumn * 0.5);
        for (int64_t x = 0; x < plot; ++x) {
            int64_t s = static_cast<int64_t>(x * perColumn + 0.5);
            for (int c = 1; c <= w.m_channels; ++c) {
                int a0, a1, b0, b1;
                w.GetMinMax(c, s - half, s + half + 1, &a0, &a1);
                sum.MinMax(c, s - half, s + half + 1, &b0, &b1);
                ASSERT_EQ(a0, b0) << "plot " << plot << " column " << x << " channel " << c;
                ASSERT_EQ(a1, b1) << "plot " << plot << " column " << x << " channel " << c;
            }
        }
    }
    // Random ranges, including empty, reversed and out-of-range ones.
    std::uniform_int_distribution<int64_t> pos(-100, frames + 100);
    for (int i = 0; i < 2000; ++i) {
        int64_t a = pos(rng), b = pos(rng);
        if (i % 3 == 0 && a > b) std::swap(a, b);
        for (int c = 1; c <= w.m_channels; ++c) {
            int a0, a1, b0, b1;
            w.GetMinMax(c, a, b, &a0, &a1);
            sum.MinMax(c, a, b, &b0, &b1);
            ASSERT_EQ(a0, b0) << a << ".." << b;
            ASSERT_EQ(a1, b1) << a << ".." << b;
        }
    }
}

}  // namespace

TEST(WavSummary, SameColumnsAsPlainScanOverRandomSignals) {
    std::mt19937 rng(7);
    for (int64_t frames : {1, 63, 64, 65, 1000, 4097, 70001, 300000}) {
        for (int channels : {1, 2}) {
            std::uniform_int_distribution<int> v16(-32768, 32767), v8(0, 255);
            std::vector<int16_t> s16(static_cast<size_t>(frames * channels));
            std::vector<uint8_t> s8(s16.size());
            // A random walk with rare spikes: local extremes differ per block.
            int walk = 0;
            for (size_t i = 0; i < s16.size(); ++i) {
                walk = std::clamp(walk + v16(rng) / 64, -32768, 32767);
                s16[i] = static_cast<int16_t>(rng() % 997 == 0 ? v16(rng) : walk);
                s8[i] = static_cast<uint8_t>(v8(rng));
            }
            SCOPED_TRACE(::testing::Message() << frames << " frames, " << channels << " channels");
            ExpectSameColumns(*MakeWav16(s16, channels), rng);
            ExpectSameColumns(*MakeWav8(s8, channels), rng);
        }
    }
}

TEST(WavSummary, EmptyRangesAndRebuildAfterChange) {
    auto w8 = MakeWav8({0, 255, 128});
    WavSummary s8(*w8);
    int mn, mx;
    s8.MinMax(1, 2, 2, &mn, &mx);
    EXPECT_EQ(mn, 32639);  // as the plain scan: 32767 - 128
    EXPECT_EQ(mx, -32896);

    std::vector<int16_t> v(1000, 5);
    auto w = MakeWav16(v);
    WavSummary s(*w);
    w->Samples16()[500] = -9;
    s.Build(*w);
    s.MinMax(1, 0, 1000, &mn, &mx);
    EXPECT_EQ(mn, -9);
    EXPECT_EQ(mx, 5);
    EXPECT_TRUE(s.Matches(*w));
    auto other = MakeWav16(v);
    EXPECT_FALSE(s.Matches(*other));
}
