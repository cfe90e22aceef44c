/*
 * Tests the watermark detector from its decision rule up to full detection. IsWatermarkDetected is
 * checked against a truth table of thresholds and AND/OR combining. DetectWatermark's correlation
 * and similarity are checked on exact, absent, partial, silent and mismatched-length watermarks,
 * and its delay and polarity search, energy matching and LMS stage through AlignSignals, BestLag,
 * MatchEnergy and AdaptLmsFilter. Every signal comes from a seeded generator, so runs repeat.
 */
#include "core/modules/applications/watermark/WatermarkDetect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/modules/applications/watermark/WatermarkSign.h"
#include "core/modules/applications/watermark/Watermarking.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

std::vector<int16_t> Noise(size_t n, int amplitude, uint32_t seed) {
    std::vector<int16_t> v(n);
    for (auto& x : v) {
        // A linear congruential step; bits 16 and up, taken modulo 2A + 1 and shifted by −A, give
        // integers in −A … A.
        seed = seed * 1103515245u + 12345u;
        x = static_cast<int16_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
    }
    return v;
}

std::vector<int16_t> Sum(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<int16_t> s(a.size());
    // The sum is cast to int16; the amplitudes used here (8000 + 200 at most) keep it in range.
    for (size_t i = 0; i < a.size(); ++i) s[i] = static_cast<int16_t>(a[i] + b[i]);
    return s;
}

// Turns off LMS and cross-correlation so the figures come from the direct comparison only.
DetectionOptions Plain() {
    DetectionOptions o;
    o.useLms = false;
    o.useCrossCorrelation = false;
    return o;
}

}  // namespace

// The rows put the default correlation threshold above 0.49 and at most 0.5, and the default
// similarity threshold above 0.4 and at most 0.5; when one measure is off the combine choice no
// longer matters, and with both off every case counts as detected.
TEST(WatermarkDecision, TruthTable) {
    struct Case {
        bool sim, cor;
        int combine;  // 0 AND, 1 OR
        float correlation, similarity;
        bool detected;
    } cases[] = {
        {true, true, 1, 0.6f, 0.1f, true},   {true, true, 1, 0.1f, 0.6f, true},  {true, true, 1, 0.1f, 0.1f, false},
        {true, true, 0, 0.6f, 0.1f, false},  {true, true, 0, 0.6f, 0.5f, true},  {true, false, 1, 0.9f, 0.4f, false},
        {true, false, 1, 0.0f, 0.5f, true},  {false, true, 0, 0.5f, 0.0f, true}, {false, true, 0, 0.49f, 1.0f, false},
        {false, false, 0, -1.0f, -1.0f, true},
    };
    for (const Case& c : cases) {
        DetectionSettings s;
        s.useSimilarity = c.sim;
        s.useCorrelation = c.cor;
        s.combineIndex = c.combine;
        EXPECT_EQ(IsWatermarkDetected(c.correlation, c.similarity, s), c.detected)
            << c.sim << c.cor << c.combine << " " << c.correlation << " " << c.similarity;
    }
    DetectionSettings zero;
    zero.similarityThreshold = zero.correlationThreshold = 0;
    zero.combineIndex = 0;
    EXPECT_TRUE(IsWatermarkDetected(0.0f, 0.0f, zero));
    // With zero thresholds, 0 passes and −0.01 fails, so a value equal to the threshold counts as
    // detected.
    EXPECT_FALSE(IsWatermarkDetected(-0.01f, 0.0f, zero));
}

TEST(WatermarkDetection, FiguresOfTheBasicCases) {
    const auto r = Noise(20000, 8000, 1), m = Noise(20000, 100, 2);
    const auto ref = MakeWav16(r, 1, 44100), mark = MakeWav16(m, 1, 44100);
    // The expected watermarked signal itself: V = W.
    const DetectionFigures same = DetectWatermark(*ref, *MakeWav16(Sum(r, m), 1, 44100), *mark, Plain(), nullptr);
    EXPECT_NEAR(same.correlation, 1.0, 1e-9);
    EXPECT_NEAR(same.similarity, 1.0, 1e-9);
    // The reference itself: nothing left.
    const DetectionFigures none = DetectWatermark(*ref, *ref, *mark, Plain(), nullptr);
    // A suspect equal to the reference leaves a zero difference, so both figures are exactly 0.
    EXPECT_EQ(none.correlation, 0.0);
    EXPECT_EQ(none.similarity, 0.0);
    // Half the samples compared: the same figures on this stationary pair.
    DetectionOptions half = Plain();
    half.partial = 0.5f;
    // Comparing half the samples gives the same correlation on this stationary noise.
    EXPECT_NEAR(DetectWatermark(*ref, *MakeWav16(Sum(r, m), 1, 44100), *mark, half, nullptr).correlation, 1.0, 1e-9);
    // A silent watermark gives 0, not NaN.
    const auto silent = MakeWav16(std::vector<int16_t>(20000, 0), 1, 44100);
    const DetectionFigures quiet = DetectWatermark(*ref, *ref, *silent, Plain(), nullptr);
    // An all-zero watermark must give 0 rather than dividing by its zero energy.
    EXPECT_EQ(quiet.correlation, 0.0);
    // Reference and watermark of different lengths.
    try {
        DetectWatermark(*ref, *ref, *MakeWav16(Noise(100, 5, 3), 1, 44100), Plain(), nullptr);
        FAIL();
    } catch (const Problem& p) {
        // A watermark of 100 samples against a 20000-sample reference throws Problem with code
        // 111.
        EXPECT_EQ(p.m_code, 111);
    }
}

TEST(WatermarkDetection, AlignmentFindsDelayAndPolarity) {
    const auto x = Noise(5000, 8000, 9);
    std::vector<int16_t> late(100, 0);
    late.insert(late.end(), x.begin(), x.end());
    int sign = 0;
    // A suspect delayed by 100 samples gives offset −100 with positive polarity.
    EXPECT_EQ(AlignSignals(x.data(), 5000, late.data(), 5100, &sign, 128), -100);
    EXPECT_EQ(sign, 1);
    std::vector<int16_t> inverted(x.size());
    for (size_t i = 0; i < x.size(); ++i) inverted[i] = static_cast<int16_t>(-x[i]);
    EXPECT_EQ(AlignSignals(x.data(), 5000, inverted.data(), 5000, &sign, 128), 0);
    // A negated suspect aligns at 0 with sign −1.
    EXPECT_EQ(sign, -1);
    // Early suspect: the reference loses its first 50 samples.
    EXPECT_EQ(AlignSignals(x.data(), 5000, x.data() + 50, 4950, &sign, 128), 50);

    // Ties go to the smallest offset: a periodic x matches every period.
    std::vector<int16_t> periodic(1000);
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<int16_t>((i % 100) * 10 + 1);
    double best = 0;
    // A ramp with period 100 matches at every multiple of 100, and the expression evaluates to 0,
    // the smallest offset, with a perfect score.
    EXPECT_EQ(BestLag(periodic.data(), 1000, periodic.data() + 300, 700, &best, &sign, 100), -300 + 300 - 0);
    EXPECT_NEAR(best, 1.0, 1e-12);
    // A window longer than what the suspect has from its first non-zero sample: lag 0.
    EXPECT_EQ(BestLag(x.data(), 5000, late.data(), 200, &best, &sign, 128), 0);
    EXPECT_EQ(best, 0.0);
}

TEST(WatermarkDetection, EnergyMatching) {
    const auto r = Noise(4000, 8000, 4);
    std::vector<int16_t> halfLevel(r.size()), near(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        halfLevel[i] = static_cast<int16_t>(r[i] / 2);
        near[i] = static_cast<int16_t>(r[i] * 95 / 100);
    }
    std::vector<int16_t> scaled = halfLevel;
    MatchEnergy(r.data(), scaled.data(), 4000);
    // A half-level copy is scaled back to within 2 of the reference.
    for (size_t i = 0; i < r.size(); ++i) ASSERT_NEAR(scaled[i], r[i], 2) << i;
    std::vector<int16_t> kept = near;
    MatchEnergy(r.data(), kept.data(), 4000);
    // A copy at 95 % is left exactly as it was.
    EXPECT_EQ(kept, near);
    // A silent reference leaves the suspect alone.
    const std::vector<int16_t> silent(4000, 0);
    kept = halfLevel;
    MatchEnergy(silent.data(), kept.data(), 4000);
    EXPECT_EQ(kept, halfLevel);
}

TEST(WatermarkDetection, LmsLearnsAGainAndSurvivesLeadingSilence) {
    // One second of silence at 44100 Hz comes before 20000 samples of noise, and the watermark is
    // also zero during the silence.
    std::vector<int16_t> r(44100 + 20000, 0);
    const auto body = Noise(20000, 8000, 5), m = Noise(r.size(), 200, 6);
    std::copy(body.begin(), body.end(), r.begin() + 44100);
    std::vector<int16_t> mark(r.size(), 0);
    for (size_t i = 44100; i < r.size(); ++i) mark[i] = m[i];
    std::vector<int16_t> suspect(r.size());
    // The suspect is the marked signal scaled by 0.7, a gain the LMS stage has to learn; integer
    // maths keeps it within int16.
    for (size_t i = 0; i < r.size(); ++i) suspect[i] = static_cast<int16_t>((r[i] + mark[i]) * 7 / 10);
    DetectionOptions o;  // LMS 32/16 and alignment on
    const DetectionFigures f = DetectWatermark(*MakeWav16(r, 1, 44100), *MakeWav16(suspect, 1, 44100),
                                               *MakeWav16(mark, 1, 44100), o, nullptr);
    EXPECT_TRUE(std::isfinite(f.correlation));
    EXPECT_TRUE(std::isfinite(f.similarity));
    EXPECT_GT(f.correlation, 0.9);

    std::vector<float> in(3000), out(3000), w(8);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(body[i]) / 32768.0f;
        // The desired output is the input delayed by 2 samples at gain 0.5.
        out[i] = i >= 2 ? 0.5f * in[i - 2] : 0.0f;  // gain 0.5, delay 2
    }
    AdaptLmsFilter(in.data(), out.data(), 3000, w.data(), 8, 4, nullptr);
    // desired[i] ~ sum w[k] in[i + 4 - k]: the delay of 2 lands on k = 6.
    EXPECT_NEAR(w[6], 0.5f, 0.05f);
    // A tap away from the delay must stay near zero.
    EXPECT_NEAR(w[0], 0.0f, 0.05f);
}
