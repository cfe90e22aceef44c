/*
 * Tests the resampler through ResampleWav, which takes up and down factors, and through
 * Wav::Resample, which takes a target rate. The cases cover refused arguments, the frame count and
 * rate that result, stereo channels matching their mono results, amplitude kept on a tone,
 * saturation on overshoot, and 8-bit output. A table of 64-bit FNV-1a checksums pins the exact
 * output samples of many rate pairs, so any change to the resampler's arithmetic shows up as a
 * mismatch.
 */
#include "core/signal/WavResample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(WavResample, ResampleWavFramesRatesAndRefusals) {
    auto w = MakeWav16(std::vector<int16_t>(1000, 100), 1, 8000);
    w->m_offset = 5;
    // Up 2, down 1 doubles the frames and the rate; the offset is reset to 0.
    ASSERT_TRUE(ResampleWav(w.get(), 2, 1, 40, 2));
    EXPECT_EQ(w->m_frames, 2000);
    EXPECT_EQ(w->m_sampleRate, 16000u);
    EXPECT_EQ(w->m_offset, 0);

    auto d = MakeWav16(std::vector<int16_t>(1001, 100), 1, 16000);
    // 1001 frames at factor 1/2 give 500 frames, the half frame dropped.
    ASSERT_TRUE(ResampleWav(d.get(), 2, 4, 40, 2));  // reduced to 1/2
    EXPECT_EQ(d->m_frames, 500);
    EXPECT_EQ(d->m_sampleRate, 8000u);

    auto same = MakeWav16({1, 2, 3});
    // Equal factors succeed and leave the samples untouched.
    EXPECT_TRUE(ResampleWav(same.get(), 2, 2, 40, 2));
    EXPECT_EQ(SamplesOf(*same), (std::vector<int>{1, 2, 3}));
    // With factors 2/1 the third argument 39 is refused where 40 is accepted.
    EXPECT_FALSE(ResampleWav(same.get(), 2, 1, 39, 2));
    EXPECT_FALSE(ResampleWav(same.get(), 50, 1, 40, 2));
    EXPECT_FALSE(ResampleWav(same.get(), 0, 1, 40, 2));
    EXPECT_FALSE(ResampleWav(nullptr, 2, 1, 40, 2));
    // 3 frames at factor 1/4 would leave none; like the refusals above, this leaves samples and
    // rate as they were.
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
            // The 8-bit signals reuse the low byte of each random 16-bit value.
            left8[i] = static_cast<uint8_t>(left[i]);
            right8[i] = static_cast<uint8_t>(right[i]);
            both8[2 * i] = left8[i];
            both8[2 * i + 1] = right8[i];
        }
        auto st = bits == 16 ? MakeWav16(both, 2, 44100) : MakeWav8(both8, 2, 44100);
        auto l = bits == 16 ? MakeWav16(left, 1, 44100) : MakeWav8(left8, 1, 44100);
        auto r = bits == 16 ? MakeWav16(right, 1, 44100) : MakeWav8(right8, 1, 44100);
        // 160/147 takes 44100 Hz to 48000 Hz: 44100 / 147 * 160.
        for (Wav* w : {st.get(), l.get(), r.get()}) ASSERT_TRUE(ResampleWav(w, 160, 147, 3200, 2));
        ASSERT_EQ(st->m_frames, l->m_frames);
        for (int64_t i = 0; i < st->m_frames; ++i) {
            // SampleAt indexes interleaved samples: frame i is at 2i on the left and 2i + 1 on the
            // right.
            ASSERT_EQ(st->SampleAt(2 * i), l->SampleAt(i)) << bits << "-bit frame " << i;
            ASSERT_EQ(st->SampleAt(2 * i + 1), r->SampleAt(i)) << bits << "-bit frame " << i;
        }
    }
}

TEST(WavResample, KeepsASineAndSaturatesOvershoot) {
    // 8 kHz -> 16 kHz keeps a 1 kHz tone's amplitude (after the filter's settling).
    std::vector<int16_t> s(4000);
    // A 1 kHz tone at 8 kHz has 8 samples per period, with amplitude 10000.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 8000.0));
    auto w = MakeWav16(s, 1, 8000);
    ASSERT_TRUE(w->Resample(16000));
    int peak = 0;
    // The output has 8000 frames; reading only 1000 to 6999 skips the ends where the filter is
    // still settling.
    for (int64_t i = 1000; i < 7000; ++i) peak = std::max(peak, std::abs(static_cast<int>(w->Samples16()[i])));
    EXPECT_NEAR(peak, 10000, 300);

    // A full-scale square wave overshoots after filtering: values clip, never wrap.
    std::vector<int16_t> sq(2000);
    // A square wave of period 40, 20 samples at each full-scale extreme.
    for (size_t i = 0; i < sq.size(); ++i) sq[i] = (i / 20) % 2 ? -32768 : 32767;
    auto q = MakeWav16(sq, 1, 8000);
    ASSERT_TRUE(ResampleWav(q.get(), 3, 2, 60, 2));
    for (int64_t i = 100; i + 100 < q->m_frames; ++i) {
        const int v = q->Samples16()[i], prev = q->Samples16()[i - 1];
        // Filtered neighbours on the overshooting edges stay under 40000 apart; a value that
        // wrapped past 32767 to near -32768 would jump far more.
        ASSERT_LT(std::abs(v - prev), 40000) << "a wrapped value at " << i;
    }

    // 8-bit stereo stays 8-bit stereo and keeps silence at 128.
    auto st = MakeWav8(std::vector<uint8_t>(200, 128), 2, 8000);
    ASSERT_TRUE(st->Resample(11025));
    EXPECT_EQ(st->m_channels, 2);
    EXPECT_EQ(st->m_bitsPerSample, 8);
    // 8-bit silence at 128 stays 128 after resampling.
    EXPECT_EQ(st->Samples8()[10], 128);
}

namespace {

// A signal with tones, a little noise and a stretch of full-scale square wave
// whose filtered edges overshoot and saturate.
std::vector<int16_t> ChecksumSignal(int64_t frames, int channels) {
    std::vector<int16_t> s(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            const double t = static_cast<double>(i);
            // Two tones with a per-channel phase, plus noise worked out from the index and
            // channel, held in -1000..1000 because the modulus is taken of a non-negative sum.
            double v = 9000 * std::sin(0.013 * t + ch) + 7000 * std::sin(0.41 * t + 0.3) +
                       static_cast<double>((i * 7919 + ch * 104729) % 2001 - 1000);
            // The first quarter of the frames is instead a full-scale square wave of period 50.
            if (i < frames / 4) v = (i / 25) % 2 ? 32767 : -32768;
            // Clamping before the cast keeps sums past the 16-bit range from wrapping.
            s[static_cast<size_t>(i * channels + ch)] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
    return s;
}

uint64_t Fnv1a(const Wav& w) {
    // The standard 64-bit FNV-1a offset basis; the multiplier below is its prime.
    uint64_t h = 14695981039346656037ull;
    for (int64_t i = 0; i < w.SampleCount(); ++i) {
        const int v = w.SampleAt(i);
        for (int b = 0; b < 2; ++b) {
            // Each sample feeds its two low bytes, low byte first.
            h ^= static_cast<uint64_t>((v >> (8 * b)) & 0xff);
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace

TEST(WavResample, ConversionsKeepTheirRecordedSamples) {
    // Checksums of the samples that each conversion gave when the resampler
    // held its whole filter and every table: the rates that modules convert
    // between, rates with no common factor, and factors so large that the
    // filter is now worked out as it is needed. However the filter is held,
    // the samples stay the same.
    struct Case {
        // sum is the expected Fnv1a checksum of the output.
        int from, to, channels, bits;
        uint64_t sum;
    };
    const std::vector<Case> cases{
        {8000, 11025, 1, 16, 0xb5e5ed3b6b115154ull}, {8000, 16000, 1, 16, 0x562debbef1199d37ull},
        {8000, 22050, 1, 16, 0x97365264abe49f85ull}, {8000, 32000, 1, 16, 0x65de06617e167d77ull},
        {8000, 44100, 1, 16, 0xd302db658760b281ull}, {8000, 48000, 1, 16, 0x8d175b94f4b4a8d8ull},
        {8000, 96000, 1, 16, 0x73e32cf66a5f720eull}, {11025, 8000, 1, 16, 0x2328b3c162ff3524ull},
        {11025, 16000, 1, 16, 0x3ecd902821b426bbull}, {11025, 22050, 1, 16, 0x5627a85ebcde6212ull},
        {11025, 32000, 1, 16, 0x285d8b18b6001fb3ull}, {11025, 44100, 1, 16, 0xe5f274d74de1524bull},
        {11025, 48000, 1, 16, 0xa224914b6eea921bull}, {11025, 96000, 1, 16, 0x09450d5689e1a227ull},
        {16000, 8000, 1, 16, 0xc1748d5db6e0ecd1ull}, {16000, 11025, 1, 16, 0x6bfd5da1ec7911c5ull},
        {16000, 22050, 1, 16, 0x77ec67e8eb7f8e39ull}, {16000, 32000, 1, 16, 0x2250d66668670756ull},
        {16000, 44100, 1, 16, 0xba715a19685f99e8ull}, {16000, 48000, 1, 16, 0x3fe3499294ddcec5ull},
        {16000, 96000, 1, 16, 0xbe7d422c691fb5e2ull}, {22050, 8000, 1, 16, 0x7a1999f8ed2a0c0eull},
        {22050, 11025, 1, 16, 0x1678b9543742eb6cull}, {22050, 16000, 1, 16, 0x353363fe68154bbcull},
        {22050, 32000, 1, 16, 0x3fa608733b89e2f7ull}, {22050, 44100, 1, 16, 0x3c20c39240100020ull},
        {22050, 48000, 1, 16, 0x9f5d7552d733700dull}, {22050, 96000, 1, 16, 0xdeeadedbe991c806ull},
        {32000, 8000, 1, 16, 0x164477561e366747ull}, {32000, 11025, 1, 16, 0xbbc69162195f045eull},
        {32000, 16000, 1, 16, 0x5199d6bdd7a8cda3ull}, {32000, 22050, 1, 16, 0xa6a98169574e60d6ull},
        {32000, 44100, 1, 16, 0x15ed7e3156d70ebbull}, {32000, 48000, 1, 16, 0x1bf7c32f79c5b535ull},
        {32000, 96000, 1, 16, 0xe3ff0a26b3c97537ull}, {44100, 8000, 1, 16, 0xfa9b9d0d4e94f628ull},
        {44100, 11025, 1, 16, 0x9eae993c07bb0a1eull}, {44100, 16000, 1, 16, 0x0f66e9d0a7cb6d57ull},
        {44100, 22050, 1, 16, 0xb32a5460851e1968ull}, {44100, 32000, 1, 16, 0x05c159808c400835ull},
        {44100, 48000, 1, 16, 0x30afb98eb805d726ull}, {44100, 96000, 1, 16, 0x8e2b559183e7a41full},
        {48000, 8000, 1, 16, 0x47b3bb76717f9cf4ull}, {48000, 11025, 1, 16, 0xac1879b6d18351cfull},
        {48000, 16000, 1, 16, 0xe6cce55b11db07aaull}, {48000, 22050, 1, 16, 0x3d588d81640fb061ull},
        {48000, 32000, 1, 16, 0x8c0ba22ad3fa0b17ull}, {48000, 44100, 1, 16, 0x15b66228c8bdb669ull},
        {48000, 96000, 1, 16, 0xe8c39c8bfaf0a0bbull}, {96000, 8000, 1, 16, 0x1b07006675c8814dull},
        {96000, 11025, 1, 16, 0x54d7a85e504a9830ull}, {96000, 16000, 1, 16, 0x0b239290ece963bcull},
        {96000, 22050, 1, 16, 0xd9253944154f5c05ull}, {96000, 32000, 1, 16, 0x24a6606c3e80d090ull},
        {96000, 44100, 1, 16, 0xfc337c35b28d4fdbull}, {96000, 48000, 1, 16, 0x25036febbd68e196ull},
        {47999, 8000, 1, 16, 0xb10c3b3c768fdeb7ull}, {8000, 47999, 1, 16, 0x3d1f248d12353c98ull},
        {47999, 16000, 1, 16, 0xf9cfa2ce843ac5b2ull}, {16000, 47999, 1, 16, 0xc8f1cfb6383fb634ull},
        {47999, 44100, 1, 16, 0x2386ef40a7e5efe8ull}, {48000, 47999, 1, 16, 0x4a0fea2841c43007ull},
        {384001, 16000, 1, 16, 0x96d0c8c13c79dea8ull}, {16000, 384001, 1, 16, 0x8f8f4eac6ad7c47eull},
        {44100, 16000, 2, 16, 0x8bc6d0a6fbce4bf9ull}, {22050, 8000, 1, 8, 0xf82c14b9d9360189ull},
        {8000, 44100, 2, 8, 0x2757e47af2127ebaull}, {999999, 16000, 1, 16, 0xa735ff2ab9fab142ull},
        {16000, 999999, 1, 16, 0x201c7dc49552f3e5ull}, {9999999, 16000, 1, 16, 0x9fc584149ba63b54ull},
        {16000, 9999999, 1, 16, 0x150d6f143146e089ull}, {10000000, 9999999, 2, 16, 0xec35ceaa0f56add2ull},
    };
    for (const Case& c : cases) {
        // A quarter of a second, at most 100000 frames in and out.
        const int64_t frames = std::min<int64_t>({c.from / 4, 100000, int64_t{100000} * c.from / c.to});
        const auto s = ChecksumSignal(frames, c.channels);
        std::unique_ptr<Wav> w;
        if (c.bits == 16) {
            w = MakeWav16(s, c.channels, c.from);
        } else {
            std::vector<uint8_t> b(s.size());
            // 8-bit cases take the high byte of each 16-bit sample, -128..127, shifted by 128 into
            // 0..255.
            for (size_t i = 0; i < s.size(); ++i) b[i] = static_cast<uint8_t>((s[i] >> 8) + 128);
            w = MakeWav8(b, c.channels, c.from);
        }
        ASSERT_TRUE(w->Resample(c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(Fnv1a(*w), c.sum) << c.from << " Hz -> " << c.to << " Hz, " << c.channels << " channel(s), "
                                    << c.bits << " bits";
    }
}
