#include "core/signal/WavResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(WavResample, ResampleWavFramesRatesAndRefusals) {
    auto w = MakeWav16(std::vector<int16_t>(1000, 100), 1, 8000);
    w->m_offset = 5;
    ASSERT_TRUE(ResampleWav(w.get(), 2, 1, 40, 2));
    EXPECT_EQ(w->m_frames, 2000);
    EXPECT_EQ(w->m_sampleRate, 16000u);
    EXPECT_EQ(w->m_offset, 0);

    auto d = MakeWav16(std::vector<int16_t>(1001, 100), 1, 16000);
    ASSERT_TRUE(ResampleWav(d.get(), 2, 4, 40, 2));  // reduced to 1/2
    EXPECT_EQ(d->m_frames, 500);
    EXPECT_EQ(d->m_sampleRate, 8000u);

    auto same = MakeWav16({1, 2, 3});
    EXPECT_TRUE(ResampleWav(same.get(), 2, 2, 40, 2));
    EXPECT_EQ(SamplesOf(*same), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(ResampleWav(same.get(), 2, 1, 39, 2));
    EXPECT_FALSE(ResampleWav(same.get(), 50, 1, 40, 2));
    EXPECT_FALSE(ResampleWav(same.get(), 0, 1, 40, 2));
    EXPECT_FALSE(ResampleWav(nullptr, 2, 1, 40, 2));
    EXPECT_FALSE(ResampleWav(same.get(), 1, 4, 40, 2));  // no frame would be left
    EXPECT_EQ(SamplesOf(*same), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(same->m_sampleRate, 8000u);
}

TEST(WavResample, StereoChannelsMatchTheirMonoResults) {
    // Each channel of a long stereo signal comes out exactly as it does alone,
    // 16-bit and 8-bit, over many blocks.
    std::mt19937 rng(11);
    for (int bits : {16, 8}) {
        const int64_t frames = 50001;
        std::vector<int16_t> left(frames), right(frames), both(2 * frames);
        std::vector<uint8_t> left8(frames), right8(frames), both8(2 * frames);
        for (int64_t i = 0; i < frames; ++i) {
            left[i] = static_cast<int16_t>(rng());
            right[i] = static_cast<int16_t>(rng());
            both[2 * i] = left[i];
            both[2 * i + 1] = right[i];
            left8[i] = static_cast<uint8_t>(left[i]);
            right8[i] = static_cast<uint8_t>(right[i]);
            both8[2 * i] = left8[i];
            both8[2 * i + 1] = right8[i];
        }
        auto st = bits == 16 ? MakeWav16(both, 2, 44100) : MakeWav8(both8, 2, 44100);
        auto l = bits == 16 ? MakeWav16(left, 1, 44100) : MakeWav8(left8, 1, 44100);
        auto r = bits == 16 ? MakeWav16(right, 1, 44100) : MakeWav8(right8, 1, 44100);
        for (Wav* w : {st.get(), l.get(), r.get()}) ASSERT_TRUE(ResampleWav(w, 160, 147, 3200, 2));
        ASSERT_EQ(st->m_frames, l->m_frames);
        for (int64_t i = 0; i < st->m_frames; ++i) {
            ASSERT_EQ(st->SampleAt(2 * i), l->SampleAt(i)) << bits << "-bit frame " << i;
            ASSERT_EQ(st->SampleAt(2 * i + 1), r->SampleAt(i)) << bits << "-bit frame " << i;
        }
    }
}

TEST(WavResample, KeepsASineAndSaturatesOvershoot) {
    // 8 kHz -> 16 kHz keeps a 1 kHz tone's amplitude (after the filter's settling).
    std::vector<int16_t> s(4000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 8000.0));
    auto w = MakeWav16(s, 1, 8000);
    ASSERT_TRUE(w->Resample(16000));
    int peak = 0;
    for (int64_t i = 1000; i < 7000; ++i) peak = std::max(peak, std::abs(static_cast<int>(w->Samples16()[i])));
    EXPECT_NEAR(peak, 10000, 300);

    // A full-scale square wave overshoots after filtering: values clip, never wrap.
    std::vector<int16_t> sq(2000);
    for (size_t i = 0; i < sq.size(); ++i) sq[i] = (i / 20) % 2 ? -32768 : 32767;
    auto q = MakeWav16(sq, 1, 8000);
    ASSERT_TRUE(ResampleWav(q.get(), 3, 2, 60, 2));
    for (int64_t i = 100; i + 100 < q->m_frames; ++i) {
        const int v = q->Samples16()[i], prev = q->Samples16()[i - 1];
        ASSERT_LT(std::abs(v - prev), 40000) << "a wrapped value at " << i;
    }

    // 8-bit stereo stays 8-bit stereo and keeps silence at 128.
    auto st = MakeWav8(std::vector<uint8_t>(200, 128), 2, 8000);
    ASSERT_TRUE(st->Resample(11025));
    EXPECT_EQ(st->m_channels, 2);
    EXPECT_EQ(st->m_bitsPerSample, 8);
    EXPECT_EQ(st->Samples8()[10], 128);
}
