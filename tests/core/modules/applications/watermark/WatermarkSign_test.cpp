/*
 * Exercises the watermark signer from its building blocks up: the 26-bit feedback register and
 * per-frame noise, the threshold tables and Hann window, the psychoacoustic spectrum of a pure
 * tone, and finally SignWatermark on whole signals. Music makes a deterministic 44.1 kHz mono test
 * signal. Sign creates a derived Wav for the marked signal and a difference Wav for the watermark
 * alone from the same source, then signs into both. The signing tests rely on 384-sample hops
 * inside 512-sample analysis frames, so the tail after the last full hop is expected to come out
 * unchanged.
 */
#include "core/modules/applications/watermark/WatermarkSign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Music-like test signal at 44.1 kHz: a few partials with a slow envelope and a little noise.
std::unique_ptr<Wav> Music(int64_t n, double amplitude = 8000, uint32_t seed = 7) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    uint32_t r = seed;
    for (int64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        // Unsigned arithmetic wraps modulo 2^32, so this linear congruential step is fully defined
        // and the same seed always yields the same noise.
        r = r * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1); centred and scaled, the noise
        // lies in [-0.025, 0.025).
        const double noise = (static_cast<double>(r >> 8) / 16777216.0 - 0.5) * 0.05;
        const double v = std::sin(2 * std::numbers::pi * 440 * t) + 0.5 * std::sin(2 * std::numbers::pi * 1320 * t) +
                         0.3 * std::sin(2 * std::numbers::pi * 3100 * t) + noise;
        // The 1.5 Hz envelope swings between 0.2 and 1.0. Dividing by 1.8 keeps the peak of
        // partials plus noise (1 + 0.5 + 0.3 + 0.025 = 1.825) near the amplitude, about 32444 for
        // an amplitude of 32000, still inside int16.
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(amplitude * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 1.5 * t)) * v / 1.8);
    }
    return MakeWav16(s, 1, 44100);
}

// Owns the two outputs of one signing run: the marked signal and the added watermark on its own.
struct Signed {
    std::unique_ptr<Wav> watermarked, watermark;
};

// graphs is passed straight through so a caller can collect per-frame curves. The EXPECTs make a
// failed CreateFrom fail the test without aborting it.
Signed Sign(const Wav& source, int key, int gain, const WatermarkGraphs* graphs = nullptr) {
    Signed out{std::make_unique<Wav>(), std::make_unique<Wav>()};
    EXPECT_TRUE(out.watermarked->CreateFrom(&source, true, WavKindDerived));
    EXPECT_TRUE(out.watermark->CreateFrom(&source, true, WavKindDifference));
    SignWatermark(source, *out.watermarked, *out.watermark, key, gain, nullptr, graphs);
    return out;
}

}  // namespace

TEST(WatermarkNoise, RegisterIsMaximalAndFramesRepeat) {
    EXPECT_EQ(CountBits(0xFFu, 4), 4);
    // The tap mask must have exactly four set bits below bit 26, matching the four taps named
    // below.
    EXPECT_EQ(CountBits(kWmTapMask, 26), 4);
    // Taps 26, 6, 2, 1: the register runs through all 2^26 - 1 non-zero states.
    uint32_t state = 1;
    uint64_t period = 0;
    do {
        // One step shifts left, feeds back the parity of the tapped bits and keeps 26 bits. The
        // period bound stops the loop if the register never returns to 1.
        state = ((state << 1) | (CountBits(state & kWmTapMask, 26) & 1u)) & ((1u << 26) - 1);
        ++period;
    } while (state != 1 && period <= (1u << 26));
    EXPECT_EQ(period, (1u << 26) - 1);

    uint32_t s = 12345;
    // All 1000 values must lie in [-1, 1) and average within 0.1 of zero.
    const std::vector<float> v = LfsrUniform(s, kWmTapMask, 26, 1000);
    double mean = 0;
    for (float x : v) {
        ASSERT_GE(x, -1.0f);
        ASSERT_LT(x, 1.0f);
        mean += x;
    }
    EXPECT_NEAR(mean / 1000, 0.0, 0.1);

    float a[kWmFrame], b[kWmFrame], zero[kWmFrame], one[kWmFrame];
    MakePseudoRandomFrame(777, a);
    MakePseudoRandomFrame(777, b);
    EXPECT_TRUE(std::equal(a, a + kWmFrame, b));
    MakePseudoRandomFrame(0, zero);
    MakePseudoRandomFrame(1, one);
    EXPECT_TRUE(std::equal(zero, zero + kWmFrame, one));
    // The frame seed must change with either argument and repeat for equal arguments, so each
    // frame gets its own reproducible noise.
    EXPECT_NE(FrameSeed(1234, 1000), FrameSeed(1235, 1000));
    EXPECT_NE(FrameSeed(1234, 1000), FrameSeed(1234, 1001));
    EXPECT_EQ(FrameSeed(1234, 1000), FrameSeed(1234, 1000));
}

TEST(WatermarkModel, ThresholdTablesHoldTheStandardRowsOverTheirLines) {
    float quiet[kWmLines], bark[kWmLines];
    MakeThresholdTables(quiet, bark);
    const float firstQuiet[] = {13.87f, 2.85f, -1.28f, -3.5f}, firstBark[] = {0.85f, 1.694f, 2.525f, 3.337f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quiet[i], firstQuiet[i], 1e-4);
        EXPECT_NEAR(bark[i], firstBark[i], 1e-4);
    }
    EXPECT_NEAR(bark[255], 24.573f, 1.5e-3);  // the closed form gives 24.574 at line 232
    // Rows 48-71 hold two lines, 72-104 four, 105 five, 106 the last 24.
    EXPECT_EQ(bark[47], bark[48]);
    EXPECT_NE(bark[46], bark[47]);
    EXPECT_EQ(bark[95], bark[98]);
    EXPECT_NE(bark[94], bark[95]);
    EXPECT_EQ(bark[227], bark[231]);
    EXPECT_NE(bark[231], bark[232]);
    EXPECT_EQ(bark[232], bark[255]);
    // 56 dB (68 dB lowered by 12) from row 95 on (entry 95 + 4 x 23).
    EXPECT_LT(quiet[186], 56.0f);
    for (int i = 187; i < kWmLines; ++i) EXPECT_EQ(quiet[i], 56.0f) << i;
    for (int i = 1; i < kWmLines; ++i) EXPECT_GE(bark[i], bark[i - 1]);
    // The minimum of the threshold in quiet lies near 3.3 kHz.
    const int lowest = static_cast<int>(std::min_element(quiet, quiet + kWmLines) - quiet);
    // Entry k stands for line k + 1, at (k + 1) x 44100 / 512 Hz. For example, entry 37 is 38 x
    // 86.13 = 3273 Hz, within the 200 Hz tolerance of 3300.
    EXPECT_NEAR((lowest + 1) * 44100.0 / 512, 3300, 200);

    const std::vector<float> w = MakeScaledHannWindow(512);
    EXPECT_NEAR(w[0], 0.0f, 1e-7);
    // A Hann window over 513 points, scaled by sqrt(8/3), the inverse root of the Hann mean square
    // 3/8, so windowing keeps the signal power; the first point is 0.
    EXPECT_NEAR(w[256], 0.5 * (1 - std::cos(2 * std::numbers::pi * 256 / 513)) * std::sqrt(8.0 / 3.0), 1e-6);
}

TEST(WatermarkModel, AToneIsATonalMaskerAboveTheQuietThreshold) {
    float quiet[kWmLines], bark[kWmLines], threshold[kWmLines];
    MakeThresholdTables(quiet, bark);
    const std::vector<float> window = MakeScaledHannWindow(512);
    float buffer[kWmBuffer];
    const int line = 40;  // 3445 Hz, exactly on a line
    // The tone completes exactly 40 cycles in 512 samples, so its energy falls on a single line.
    for (int i = 0; i < kWmBuffer; ++i) buffer[i] = 0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * line * i / 512.0));
    MaskingCapture capture;
    const float level = PsychoacousticSpectrum(buffer, window.data(), threshold, quiet, bark, &capture);
    // Worked level: amplitude 0.25 gives a 512-point peak of 0.25 x 256 = 64. The Hann gain halves
    // this and sqrt(8/3) raises it, to about 52.3, which is 34.4 dB.
    EXPECT_NEAR(level, 20 * std::log10(0.25 * 256 * std::sqrt(8.0 / 3.0) / 2), 0.5);
    // The captured spectrum is normalised so that its strongest line reads 96 dB, the same peak
    // the graph test demands in every frame.
    EXPECT_FLOAT_EQ(capture.spectrum[line], 96.0f);
    EXPECT_GT(capture.tonal[line], 90.0f);
    // Only the peak line is recorded as tonal; its neighbour stays 0.
    EXPECT_EQ(capture.tonal[line + 1], 0.0f);
    EXPECT_GT(capture.tonalDecimated[line], 90.0f);
    // The global threshold never falls below the threshold in quiet, allowing 1e-3 dB of float
    // slack.
    for (int k = 0; k < kWmLines; ++k) EXPECT_GE(threshold[k], quiet[k] - 1e-3f) << k;
    EXPECT_GT(threshold[line], quiet[line] + 40);
    EXPECT_LT(threshold[line + 60], threshold[line]);
}

TEST(WatermarkSigning, FramesPaddingAndShortSignals) {
    // 513 samples: one frame in the last-frame layout, 129 samples copied unchanged.
    const auto source = Music(513);
    const Signed s = Sign(*source, 1234, 0);
    const std::vector<int> src = SamplesOf(*source), wm = SamplesOf(*s.watermark), out = SamplesOf(*s.watermarked);
    // With a 384-sample hop, only samples 0..383 are marked; the remaining 129 pass through with a
    // zero watermark.
    for (int i = 384; i < 513; ++i) {
        EXPECT_EQ(out[i], src[i]);
        EXPECT_EQ(wm[i], 0);
    }
    int marked = 0;
    for (int i = 0; i < 384; ++i) {
        // Each marked sample is the source plus the watermark, clamped to 16 bits.
        ASSERT_EQ(out[i], std::clamp(src[i] + wm[i], -32768, 32767));
        marked += wm[i] != 0;
    }
    EXPECT_GT(marked, 0);

    const auto tiny = Music(512);
    auto w = std::make_unique<Wav>(), m = std::make_unique<Wav>();
    w->CreateFrom(tiny.get(), false, WavKindDerived);
    m->CreateFrom(tiny.get(), true, WavKindDifference);
    try {
        // 512 samples are one too few for this layout, so SignWatermark throws Problem 104 with
        // empty text and w keeps the source samples.
        SignWatermark(*tiny, *w, *m, 1, 0, nullptr);
        FAIL() << "no problem thrown";
    } catch (const Problem& p) {
        EXPECT_EQ(p.m_code, 104);
        EXPECT_TRUE(p.m_text.empty());
    }
    EXPECT_EQ(SamplesOf(*w), SamplesOf(*tiny));  // nothing written
}

TEST(WatermarkSigning, IsDeterministicAndDependsOnTheKey) {
    const auto source = Music(44100);
    // Two runs with key 1234 must match bit for bit, and another key must change the watermark.
    const Signed a = Sign(*source, 1234, 0), b = Sign(*source, 1234, 0), c = Sign(*source, 4321, 0);
    EXPECT_EQ(SamplesOf(*a.watermark), SamplesOf(*b.watermark));
    EXPECT_NE(SamplesOf(*a.watermark), SamplesOf(*c.watermark));
}

TEST(WatermarkSigning, GainsSilenceAndFullScaleStayBounded) {
    // A silent source: every level is at the floor, the envelope stays 0.
    const auto silent = MakeWav16(std::vector<int16_t>(10000, 0), 1, 44100);
    for (int v : SamplesOf(*Sign(*silent, 1234, 0).watermark)) ASSERT_EQ(v, 0);

    const auto source = Music(20000);
    // At -1000 dB every watermark sample must come out 0.
    for (int v : SamplesOf(*Sign(*source, 1234, -1000).watermark)) ASSERT_EQ(v, 0);

    // +1000 dB: only the envelope bounds the watermark; nothing wraps.
    const Signed loud = Sign(*source, 1234, 1000);
    const std::vector<int> src = SamplesOf(*source), wm = SamplesOf(*loud.watermark), out = SamplesOf(*loud.watermarked);
    int64_t energy = 0;
    for (size_t i = 0; i < wm.size(); ++i) {
        energy += static_cast<int64_t>(wm[i]) * wm[i];
        ASSERT_LE(std::abs(wm[i]), 32768);
        ASSERT_EQ(out[i], std::clamp(src[i] + wm[i], -32768, 32767));
        // Above 16000, a near-full-scale watermark would wrap an int16; the output must stay
        // positive instead.
        if (src[i] > 16000) {
            ASSERT_GT(out[i], 0) << i;  // a flipped sign, never a wrap
        }
    }
    EXPECT_GT(energy, 0);

    // Near full scale: samples whose sum would reach full scale are flipped.
    const auto fullScale = Music(20000, 32000);
    // At 32000 amplitude the peaks reach about 32444, so a 20 dB gain pushes many sums past full
    // scale.
    const Signed f = Sign(*fullScale, 99, 20);
    const std::vector<int> fs = SamplesOf(*fullScale), fo = SamplesOf(*f.watermarked);
    for (size_t i = 0; i < fs.size(); ++i) {
        if (fs[i] > 30000) {
            ASSERT_GT(fo[i], 0) << i;
        }
        if (fs[i] < -30000) {
            ASSERT_LT(fo[i], 0) << i;
        }
    }
}

TEST(WatermarkSigning, ColouredNoiseLiesUnderTheGlobalThreshold) {
    const auto source = Music(44100);
    Wav graphs;
    graphs.CreateFrom(source.get(), false, WavKindDerived);
    ASSERT_TRUE(graphs.AllocSegments(SegmentSetTime, 512, 128, 1, 1));
    ASSERT_TRUE(graphs.AddSegmentGraph(SegmentSetTime, 0, 256, 3, "t", "Hz", "dB", false, -32768, 32767, 0, 22050));
    WatermarkGraphs g;
    // Tells the signer how many segments each curve holds.
    g.segments = graphs.m_segmentCount[SegmentSetTime];
    ASSERT_TRUE(graphs.AddSegmentCurve(SegmentSetTime, 0, "T", 0, &g.globalThreshold));
    ASSERT_TRUE(graphs.AddSegmentCurve(SegmentSetTime, 0, "C", 0, &g.colouredNoise));
    ASSERT_TRUE(graphs.AddSegmentCurve(SegmentSetTime, 0, "S", 0, &g.spectrum[0]));
    Sign(*source, 1234, 0, &g);
    // 44100 / 384 = 114 whole hops, all of which the graph's segments must cover.
    const uint32_t frames = 44100 / 384;
    ASSERT_GE(g.segments, frames);
    for (uint32_t t = 0; t < frames; ++t) {
        int above = 0;
        // The curves hold whole dB, so one dB of rounding slack is allowed.
        for (int k = 0; k < 256; ++k) above += g.colouredNoise[t][k] > g.globalThreshold[t][k] + 1;  // integer dB
        ASSERT_EQ(above, 0) << "frame " << t;
        ASSERT_EQ(*std::max_element(g.spectrum[0][t], g.spectrum[0][t] + 256), 96) << t;
    }
}
