/*
 * Tests the perceptual quality measure, which compares a reference signal with a test signal and
 * fills a result with model output values, a distortion index and an overall grade. Synthetic
 * material built from sine partials over noise covers identical, noisy, stereo, 8-bit,
 * band-flooded and shifted pairs, as well as progress reporting and refused inputs. The last test
 * measures shared reference pairs and checks what share of grades and distortion indices fall
 * within the expected scores read from a CSV file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/measures/Peaq.h"
#include "core/framework/Progress.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Music-like test material: 24 partials from 100 Hz to 11.7 kHz (about
// -21 dBFS together, some slowly modulated) over a faint noise floor, with
// `silentTail` zero frames at the end.
std::vector<int16_t> Material(int frames, int channels, unsigned seed, int silentTail = 0) {
    // A fixed seed makes equal arguments give identical samples, which the identical-signal cases
    // rely on.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 30.0);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    std::vector<double> phases(24 * channels);
    for (double& p : phases) p = phase(rng);
    // Frames in the silent tail stay zero, because the vector starts zero-filled and the loop
    // stops before them.
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int n = 0; n < frames - silentTail; ++n) {
        const double t = static_cast<double>(n) / 48000.0;
        for (int c = 0; c < channels; ++c) {
            double v = noise(rng);
            for (int i = 0; i < 24; ++i) {
                // Partial i sits at 100 * 1.23^i Hz, so i = 23 gives about 11.7 kHz. Each channel
                // is shifted up by another 1 %, so channels differ.
                const double f = 100.0 * std::pow(1.23, i) * (1.0 + 0.01 * c);
                // Every third partial is modulated at 4 Hz between zero and full depth.
                const double depth = i % 3 == 0 ? 0.5 * (1.0 + std::sin(2 * std::numbers::pi * 4.0 * t)) : 1.0;
                v += 800.0 * depth * std::sin(2 * std::numbers::pi * f * t + phases[24 * c + i]);
            }
            // Samples are interleaved frame by frame.
            s[static_cast<size_t>(n) * channels + c] = static_cast<int16_t>(std::lround(v));
        }
    }
    return s;
}

// The material with white noise added (about 21 dB below it).
std::vector<int16_t> Degraded(std::vector<int16_t> s, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 250.0);
    // Clamping before the cast makes samples near full scale saturate instead of wrapping.
    for (int16_t& v : s) v = static_cast<int16_t>(std::clamp(std::lround(v + noise(rng)), -32768L, 32767L));
    return s;
}

// Reference bandwidths above this many bins make a frame count as wide-band.
constexpr double kWideBandBins = 346;

// Progress sink that keeps every reported percentage in call order.
class RecordingSink : public ProgressSink {
public:
    void SetPercent(int percent) override { values.push_back(percent); }
    std::vector<int> values;
};

bool Measure(const Wav* ref, const Wav* test, PeaqResult* r, int offset = 0, ProgressSink* sink = nullptr) {
    // Every measurement in this file goes through here with the same fixed third argument, and
    // with no offset and no sink unless the caller gives them.
    return RunPeaq(ref, test, 92.0, offset, sink, r);
}

// Values that are zero whenever the compared signals are the same.
void ExpectNoDistortion(const PeaqResult& r) {
    EXPECT_DOUBLE_EQ(r.winModDiff1, 0);
    EXPECT_DOUBLE_EQ(r.avgModDiff1, 0);
    EXPECT_DOUBLE_EQ(r.avgModDiff2, 0);
    EXPECT_DOUBLE_EQ(r.rmsNoiseLoud, 0);
    EXPECT_DOUBLE_EQ(r.relDistFrames, 0);
    EXPECT_DOUBLE_EQ(r.mfpd, 0);
    EXPECT_DOUBLE_EQ(r.adb, 0);
    EXPECT_DOUBLE_EQ(r.ehs, 0);
    // Equal inputs must give equal bandwidths, whatever their size.
    EXPECT_DOUBLE_EQ(r.bandwidthRef, r.bandwidthTest);
    // Total NMR has no zero for equal signals; it only drops very low.
    EXPECT_LT(r.totalNmr, -100);
}

TEST(Peaq, IdenticalSignalsGradeNearZero) {
    // Both 44.1 and 48 kHz are accepted, with two seconds of material each.
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        // a and b are built separately from the same seed, so the samples are equal but the
        // objects are distinct.
        auto a = MakeWav16(Material(rate * 2, 1, 1), 1, rate);
        auto b = MakeWav16(Material(rate * 2, 1, 1), 1, rate);
        PeaqResult r;
        ASSERT_TRUE(Measure(a.get(), b.get(), &r));
        ExpectNoDistortion(r);
        // The partials reach high enough that the reference counts as wide-band.
        EXPECT_GT(r.bandwidthRef, 346);
        // An exact copy grades about 0.2, not 0.
        EXPECT_NEAR(r.odg, 0.2, 0.05);
    }
}

TEST(Peaq, NoiseLowersTheGradeAndStereoAveragesChannels) {
    const std::vector<int16_t> ref = Material(96000, 1, 2);
    const std::vector<int16_t> test = Degraded(ref, 3);
    auto monoRef = MakeWav16(ref, 1, 48000), monoTest = MakeWav16(test, 1, 48000);
    PeaqResult mono;
    ASSERT_TRUE(Measure(monoRef.get(), monoTest.get(), &mono));
    // Noise about 21 dB below the material must lower the grade below -0.5.
    EXPECT_LT(mono.odg, -0.5);
    EXPECT_GT(mono.rmsNoiseLoud, 0.05);
    EXPECT_GT(mono.totalNmr, -40);

    // The same pair in both channels of a stereo pair gives the same values.
    std::vector<int16_t> stereoRef, stereoTest;
    for (size_t i = 0; i < ref.size(); ++i) {
        // Duplicating each sample gives a stereo pair whose two channels both equal the mono
        // signal.
        stereoRef.insert(stereoRef.end(), {ref[i], ref[i]});
        stereoTest.insert(stereoTest.end(), {test[i], test[i]});
    }
    auto sRef = MakeWav16(stereoRef, 2, 48000), sTest = MakeWav16(stereoTest, 2, 48000);
    PeaqResult stereo;
    ASSERT_TRUE(Measure(sRef.get(), sTest.get(), &stereo));
    // Values are averaged over channels, so two equal channels reproduce the mono results.
    EXPECT_NEAR(stereo.odg, mono.odg, 1e-9);
    EXPECT_NEAR(stereo.distortionIndex, mono.distortionIndex, 1e-9);
    EXPECT_NEAR(stereo.avgModDiff2, mono.avgModDiff2, 1e-9);
    EXPECT_NEAR(stereo.bandwidthTest, mono.bandwidthTest, 1e-9);

    // Distortion in one channel only is counted (averaged over both).
    std::vector<int16_t> oneSided = stereoRef;
    // Only the second channel, at the odd indices, carries the added noise.
    for (size_t i = 0; i < ref.size(); ++i) oneSided[2 * i + 1] = test[i];
    auto oTest = MakeWav16(oneSided, 2, 48000);
    PeaqResult half;
    ASSERT_TRUE(Measure(sRef.get(), oTest.get(), &half));
    // The clean channel adds zero, which halves the averaged value.
    EXPECT_NEAR(half.avgModDiff1, mono.avgModDiff1 / 2, 1e-9);
    PeaqResult same;
    ASSERT_TRUE(Measure(sRef.get(), sRef.get(), &same));
    EXPECT_GT(half.odg, mono.odg);
    // Half the distortion grades better than the noisy mono pair, but still at least 0.02 below an
    // exact copy.
    EXPECT_LT(half.odg, same.odg - 0.02);
}

TEST(Peaq, EightBitSignalsMeasureLikeTheirSixteenBitValues) {
    const std::vector<int16_t> ref = Material(48000, 1, 12);
    const std::vector<int16_t> test = Degraded(ref, 13);
    std::vector<uint8_t> ref8(ref.size()), test8(test.size());
    std::vector<int16_t> ref16(ref.size()), test16(test.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        // The 16-bit values are truncated toward zero by /256 and offset by 128. The 16-bit copies
        // are those 8-bit values scaled back by 256, so both pairs hold the same numbers.
        ref8[i] = static_cast<uint8_t>(128 + ref[i] / 256);
        test8[i] = static_cast<uint8_t>(128 + test[i] / 256);
        ref16[i] = static_cast<int16_t>((ref8[i] - 128) * 256);
        test16[i] = static_cast<int16_t>((test8[i] - 128) * 256);
    }
    auto a8 = MakeWav8(ref8, 1, 48000), b8 = MakeWav8(test8, 1, 48000);
    auto a16 = MakeWav16(ref16, 1, 48000), b16 = MakeWav16(test16, 1, 48000);
    PeaqResult r8, r16;
    ASSERT_TRUE(Measure(a8.get(), b8.get(), &r8));
    ASSERT_TRUE(Measure(a16.get(), b16.get(), &r16));
    // Exact equality shows that 8-bit samples reach the model just like their 16-bit counterparts.
    EXPECT_DOUBLE_EQ(r8.odg, r16.odg);
    EXPECT_DOUBLE_EQ(r8.rmsNoiseLoud, r16.rmsNoiseLoud);
    EXPECT_DOUBLE_EQ(r8.totalNmr, r16.totalNmr);
}

TEST(Peaq, NoFrameWideEnoughStillGivesAGrade) {
    // Loud white noise raises the test's level above 21.6 kHz so far that no
    // reference frame counts as wide-band; the bandwidths then come from all
    // frames instead of being undefined.
    const std::vector<int16_t> ref = Material(48000, 2, 10);
    std::vector<int16_t> test = ref;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3000.0);
    // Noise with standard deviation 3000 sits far above the material's faint floor across the
    // whole band.
    for (int16_t& v : test) v = static_cast<int16_t>(std::clamp(std::lround(v + noise(rng)), -32768L, 32767L));
    auto a = MakeWav16(ref, 2, 48000), b = MakeWav16(test, 2, 48000);
    PeaqResult r;
    ASSERT_TRUE(Measure(a.get(), b.get(), &r));
    EXPECT_GT(r.bandwidthRef, 0);
    EXPECT_LE(r.bandwidthRef, kWideBandBins);
    // The distortion index stays finite with the all-frame bandwidths.
    EXPECT_TRUE(std::isfinite(r.distortionIndex));
    EXPECT_LT(r.odg, -3.0);
}

TEST(Peaq, OffsetSkipsSamplesOfOneSignal) {
    const int frames = 72000, shift = 1500;
    // The 4800 silent frames at the end cover the 1500 frames later drops, so both signals carry
    // the same sound.
    const std::vector<int16_t> x = Material(frames, 1, 4, 4800);
    // later = x delayed by `shift` frames (other material in front).
    std::vector<int16_t> later = Material(shift, 1, 5);
    // later keeps x's 72000 frames, because signals of different lengths are refused.
    later.insert(later.end(), x.begin(), x.end() - shift);
    auto plain = MakeWav16(x, 1, 48000), delayed = MakeWav16(later, 1, 48000);

    PeaqResult r;
    ASSERT_TRUE(Measure(plain.get(), delayed.get(), &r));
    EXPECT_LT(r.odg, -2.0);  // misaligned
    // Positive: skip samples of the test signal; negative: of the reference.
    ASSERT_TRUE(Measure(plain.get(), delayed.get(), &r, shift));
    // Skipping 1500 test frames lines the signals up exactly.
    ExpectNoDistortion(r);
    // With the roles swapped, a negative offset skips the same frames of the reference instead.
    ASSERT_TRUE(Measure(delayed.get(), plain.get(), &r, -shift));
    ExpectNoDistortion(r);
    // The wrong direction stays misaligned.
    ASSERT_TRUE(Measure(plain.get(), delayed.get(), &r, -shift));
    EXPECT_LT(r.odg, -2.0);
}

TEST(Peaq, ProgressGoesFromZeroToHundredByTestShare) {
    auto a = MakeWav16(Material(3000, 1, 6), 1, 48000);
    auto b = MakeWav16(Material(3000, 1, 7), 1, 48000);
    PeaqResult r;
    RecordingSink sink;
    ASSERT_TRUE(Measure(a.get(), b.get(), &r, 0, &sink));
    // With 3000 test frames, 34 and 68 match 1024 and 2048 frames consumed (1024 / 3000 = 34.1 %),
    // and 100 is reported twice.
    EXPECT_EQ(sink.values, (std::vector<int>{0, 34, 68, 100, 100}));
    // With an offset the test signal's skipped part counts as consumed.
    RecordingSink offsetSink;
    ASSERT_TRUE(Measure(a.get(), b.get(), &r, 600, &offsetSink));
    // The 600 skipped frames count from the start: (600 + 1024) / 3000 = 54.1 % and (600 + 2048) /
    // 3000 = 88.3 %.
    EXPECT_EQ(offsetSink.values, (std::vector<int>{0, 54, 88, 100, 100}));
}

TEST(Peaq, InputsItCannotMeasure) {
    // Each case below differs from good in one property.
    auto good = MakeWav16(Material(4096, 1, 8), 1, 48000);
    auto low = MakeWav16(Material(4096, 1, 8), 1, 32000);
    auto lowToo = MakeWav16(Material(4096, 1, 9), 1, 32000);
    auto stereo = MakeWav16(Material(4096, 2, 8), 2, 48000);
    auto shorter = MakeWav16(Material(4000, 1, 8), 1, 48000);
    auto otherRate = MakeWav16(Material(4096, 1, 8), 1, 44100);
    auto tiny = MakeWav16(Material(1000, 1, 8), 1, 48000);
    auto tinyToo = MakeWav16(Material(1000, 1, 9), 1, 48000);
    auto eightBit = MakeWav8(std::vector<uint8_t>(4096, 128), 1, 48000);
    struct Case {
        const char* what;
        const Wav* ref;
        const Wav* test;
        int offset;
    };
    const Case cases[] = {
        {"rate below 44100 Hz", low.get(), lowToo.get(), 0},
        {"channels differ", good.get(), stereo.get(), 0},
        {"lengths differ", good.get(), shorter.get(), 0},
        {"rates differ", good.get(), otherRate.get(), 0},
        {"bits differ", good.get(), eightBit.get(), 0},
        {"no reference", nullptr, good.get(), 0},
        {"no test", good.get(), nullptr, 0},
        {"offset past the end", good.get(), good.get(), 4096},
        {"negative offset past the end", good.get(), good.get(), -5000},
        {"too short for one frame", tiny.get(), tinyToo.get(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeaqResult r;
        // A sentinel grade shows that a refused measurement leaves the result untouched.
        r.odg = 123;
        EXPECT_FALSE(Measure(c.ref, c.test, &r, c.offset));
        EXPECT_EQ(r.odg, 123);
    }
    // A null result pointer is refused as well.
    EXPECT_FALSE(RunPeaq(good.get(), good.get(), 92.0, 0, nullptr, nullptr));
}

// ---- the reference pairs ----

struct Expected {
    // Name of the reference file, and the expected score for each value name.
    std::string reference;
    std::map<std::string, double> values;
};

std::map<std::string, Expected> ReadScores(const std::string& path) {
    std::map<std::string, Expected> out;
    for (const auto& r : testing_support::ReadScoreRows(path)) {
        // Rows with the same degraded file merge into one entry, and a later row's reference name
        // replaces an earlier one.
        out[r.degraded].reference = r.reference;
        out[r.degraded].values[r.kind] = r.value;
    }
    return out;
}

std::unique_ptr<Wav> Load(const std::string& path) { return testing_support::LoadWavFile(path); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the two middle values, for example {1, 2, 3, 4} gives 2.5.
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

TEST(Peaq, ReferencePairsMeetTheAccuracyGoal) {
    // Skips the test when the shared quality vectors are absent.
    SKIP_WITHOUT_SHARED("quality-vectors/peaq");
    const std::string dir = SharedPath("quality-vectors/peaq/");
    const auto scores = ReadScores(dir + "scores.csv");
    ASSERT_GE(scores.size(), 20u);
    const char* names[] = {"WinModDiff1B", "AvgModDiff1B", "AvgModDiff2B", "RmsNoiseLoudB",
                           "BandwidthRefB", "BandwidthTestB", "RelDistFramesB", "TotalNMRB",
                           "MFPDB", "ADBB", "EHSB", "DI", "ODG"};
    std::map<std::string, std::vector<double>> diffs;
    for (const auto& [degraded, expected] : scores) {
        SCOPED_TRACE(degraded);
        auto ref = Load(dir + expected.reference);
        auto test = Load(dir + degraded);
        ASSERT_TRUE(ref && test);
        PeaqResult r;
        ASSERT_TRUE(Measure(ref.get(), test.get(), &r));
        // The order follows names, so index i pairs each value with its expected column.
        const double mine[] = {r.winModDiff1,   r.avgModDiff1,   r.avgModDiff2,   r.rmsNoiseLoud, r.bandwidthRef,
                               r.bandwidthTest, r.relDistFrames, r.totalNmr,      r.mfpd,         r.adb,
                               r.ehs,           r.distortionIndex, r.odg};
        // For identical pairs the noise floor sets Total NMR and with it DI.
        const bool identical = degraded.find("identical") != std::string::npos;
        for (size_t i = 0; i < std::size(names); ++i) {
            const std::string name = names[i];
            // Identical pairs are left out of Total NMR and DI only, so those two lists can be
            // shorter than the others.
            if (identical && (name == "TotalNMRB" || name == "DI")) continue;
            diffs[name].push_back(std::abs(mine[i] - expected.values.at(name)));
        }
    }
    std::printf("%-16s %10s %10s\n", "value", "median", "largest");
    for (const char* n : names)
        std::printf("%-16s %10.4f %10.4f\n", n, Median(diffs[n]), *std::max_element(diffs[n].begin(), diffs[n].end()));
    // Fraction of differences at or below the limit. For example, 17 of 20 within 0.1 gives 0.85,
    // which passes the 0.8 goal.
    const auto share = [](const std::vector<double>& v, double limit) {
        return static_cast<double>(std::count_if(v.begin(), v.end(), [&](double d) { return d <= limit; })) / v.size();
    };
    const std::vector<double>& odg = diffs["ODG"];
    const std::vector<double>& di = diffs["DI"];
    std::printf("ODG within 0.1: %.0f %%, within 0.3: %.0f %%; DI within 0.2: %.0f %%\n", 100 * share(odg, 0.1),
                100 * share(odg, 0.3), 100 * share(di, 0.2));
    // The goal: 80 % of grades within 0.1, every grade within 0.3, and 80 % of distortion indices
    // within 0.2.
    EXPECT_GE(share(odg, 0.1), 0.8);
    EXPECT_EQ(share(odg, 0.3), 1.0);
    EXPECT_GE(share(di, 0.2), 0.8);
    // What the model reaches beyond the goal, so that a regression shows.
    EXPECT_LE(*std::max_element(odg.begin(), odg.end()), 0.02);
    EXPECT_LE(*std::max_element(di.begin(), di.end()), 0.02);
}

}  // namespace
