#include "core/measures/QualityMeasures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "core/measures/Peaq.h"
#include "support/TestSupport.h"

using testing_support::MakeWav16;
using testing_support::MakeWav8;

namespace {

std::vector<int16_t> Noise(size_t n, int amplitude, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> v(n);
    for (auto& x : v) x = static_cast<int16_t>(d(gen) * 2);  // even, so halving is exact
    return v;
}

TEST(QualityMeasures, EveryMeasureRefusesMismatchedSignals) {
    const auto a = MakeWav16({1, 2, 3, 4}, 1, 8000);
    std::vector<std::unique_ptr<Wav>> others;
    others.push_back(MakeWav16({1, 2, 3}, 1, 8000));      // length
    others.push_back(MakeWav16({1, 2, 3, 4}, 2, 8000));   // channels
    others.push_back(MakeWav16({1, 2, 3, 4}, 1, 16000));  // rate
    others.push_back(MakeWav8({1, 2, 3, 4}, 1, 8000));    // bits
    for (const auto& b : others) {
        EXPECT_EQ(ComputeSnrText(a.get(), b.get()), "Error");
        EXPECT_EQ(ComputeSegmentalSnrText(a.get(), b.get(), 2, 0), "Error");
        EXPECT_EQ(ComputeLsdText(a.get(), b.get(), 2, 0), "Error");
        EXPECT_EQ(ComputePesqText(a.get(), b.get()), "Error");
        EXPECT_EQ(ComputePeaqText(a.get(), b.get()), "Error");
        EXPECT_EQ(ComputePeaqReport(a.get(), b.get(), 92, 0, nullptr), "Error");
    }
    EXPECT_EQ(ComputeSnrText(a.get(), nullptr), "Error");
    EXPECT_EQ(ComputeSnrText(nullptr, a.get()), "Error");
}

TEST(QualityMeasures, Snr) {
    struct Case {
        std::vector<int16_t> ref, proc;
        const char* expected;
    };
    const Case cases[] = {
        {{100, -100, 100, -100}, {100, -100, 100, -100}, "Identical! (zero noise)"},
        {{}, {}, "Identical! (zero noise)"},
        {{100, -100, 100, -100}, {110, -90, 110, -90}, "20.00 dB"},  // constant offset
        {{10, 10}, {-10, -10}, "-6.02 dB"},                          // difference larger than the signal
        {{0, 0, 0}, {0, 5, 0}, "Error"},                             // silent reference
    };
    for (const auto& c : cases) {
        const auto r = MakeWav16(c.ref), p = MakeWav16(c.proc);
        EXPECT_EQ(ComputeSnrText(r.get(), p.get()), c.expected) << c.expected;
    }
    // 8-bit energies are measured from 128.
    const auto r8 = MakeWav8({138, 118}), p8 = MakeWav8({128, 128});
    EXPECT_EQ(ComputeSnrText(r8.get(), p8.get()), "0.00 dB");
    // Full-scale 16-bit stereo: large sums stay exact.
    const auto big = MakeWav16(std::vector<int16_t>(20000, -32768), 2), zero = MakeWav16(std::vector<int16_t>(20000, 0), 2);
    EXPECT_EQ(ComputeSnrText(big.get(), zero.get()), "0.00 dB");
}

TEST(QualityMeasures, SegmentalSnr) {
    const std::vector<int16_t> flat(10, 100);
    const auto ref = MakeWav16(flat);
    EXPECT_EQ(ComputeSegmentalSnrText(ref.get(), ref.get(), 4, 50), "35.00 dB");

    // Segments of 4 frames overlapping by 2: [0,4) [2,6) [4,8) [6,10); only
    // the last holds the difference at frame 9 (0 dB there).
    std::vector<int16_t> p = flat;
    p[9] = -100;
    const auto proc = MakeWav16(p);
    EXPECT_EQ(ComputeSegmentalSnrText(ref.get(), proc.get(), 4, 50), "26.25 dB");
    // Without overlap the partial last segment [8,10) is dropped.
    EXPECT_EQ(ComputeSegmentalSnrText(ref.get(), proc.get(), 4, 0), "35.00 dB");
    // A segment longer than the signal: one segment of the whole signal.
    EXPECT_EQ(ComputeSegmentalSnrText(ref.get(), proc.get(), 1000, 0), "3.98 dB");

    // A silent reference segment with a difference counts -10 dB.
    const auto r2 = MakeWav16({0, 0, 50, 50}), p2 = MakeWav16({7, 7, 50, 50});
    EXPECT_EQ(ComputeSegmentalSnrText(r2.get(), p2.get(), 2, 0), "12.50 dB");

    EXPECT_EQ(ComputeSegmentalSnrText(ref.get(), proc.get(), 4, 100), "Error");
    EXPECT_EQ(ComputeSegmentalSnrText(ref.get(), proc.get(), 0, 0), "Error");  // no segment length
    const auto empty = MakeWav16({});
    EXPECT_EQ(ComputeSegmentalSnrText(empty.get(), empty.get(), 4, 0), "Error");
}

TEST(QualityMeasures, LogSpectralDistance) {
    const auto noise = Noise(4096, 3000, 1);
    std::vector<int16_t> half(noise.size());
    for (size_t i = 0; i < noise.size(); ++i) half[i] = static_cast<int16_t>(noise[i] / 2);
    const auto ref = MakeWav16(noise), proc = MakeWav16(half);
    EXPECT_EQ(ComputeLsdText(ref.get(), ref.get(), 256, 50), "0.00 dB");
    // Half the amplitude is 6.02 dB less power in every bin, floors included;
    // segment lengths that are no power of two are rounded down to one.
    for (unsigned length : {256u, 300u, 4096u, 100000u}) EXPECT_EQ(ComputeLsdText(ref.get(), proc.get(), length, 25), "6.02 dB");
    const auto stereoRef = MakeWav16(noise, 2), stereoProc = MakeWav16(half, 2);
    EXPECT_EQ(ComputeLsdText(stereoRef.get(), stereoProc.get(), 1, 0), "6.02 dB");  // one frame, two samples

    const auto zeros = MakeWav16(std::vector<int16_t>(512, 0));
    EXPECT_EQ(ComputeLsdText(zeros.get(), zeros.get(), 64, 0), "Error");  // zero floors
    EXPECT_EQ(ComputeLsdText(ref.get(), proc.get(), 256, 100), "Error");
    EXPECT_EQ(ComputeLsdText(ref.get(), proc.get(), 0, 0), "Error");
    EXPECT_EQ(ComputeLsdText(ref.get(), proc.get(), 1, 0), "Error");  // one mono sample per segment
    const auto empty = MakeWav16({});
    EXPECT_EQ(ComputeLsdText(empty.get(), empty.get(), 64, 0), "Error");
}

TEST(QualityMeasures, PesqRefusesUnsupportedFormats) {
    const auto noise = Noise(44100, 3000, 2);
    const auto at44k = MakeWav16(noise, 1, 44100);
    EXPECT_EQ(ComputePesqText(at44k.get(), at44k.get()), "Error");
    const auto eightBit = MakeWav8(std::vector<uint8_t>(8000, 128), 1, 8000);
    EXPECT_EQ(ComputePesqText(eightBit.get(), eightBit.get()), "Error");
    // Too short (under a quarter of a second), and no speech at all.
    const auto shortOne = MakeWav16(Noise(1000, 3000, 3), 1, 8000);
    EXPECT_EQ(ComputePesqText(shortOne.get(), shortOne.get()), "Error");
    // A silent signal on either side has no level to align.
    const auto silent = MakeWav16(std::vector<int16_t>(16000, 0), 1, 8000);
    const auto loud = MakeWav16(Noise(16000, 3000, 4), 1, 8000);
    EXPECT_EQ(ComputePesqText(silent.get(), loud.get()), "Error");
    EXPECT_EQ(ComputePesqText(loud.get(), silent.get()), "Error");
    // A reference whose only sound is a 100 ms click holds no utterance.
    std::vector<int16_t> click(16000, 0);
    const auto burst = Noise(800, 3000, 6);
    std::copy(burst.begin(), burst.end(), click.begin() + 8000);
    const auto clickOnly = MakeWav16(click, 1, 8000);
    EXPECT_EQ(ComputePesqText(clickOnly.get(), clickOnly.get()), "Error");
}

TEST(QualityMeasures, PeaqChecksFormatAndFormatsTheReport) {
    const auto at16k = MakeWav16(Noise(16000, 3000, 5), 1, 16000);
    EXPECT_EQ(ComputePeaqText(at16k.get(), at16k.get()), "Error");
    EXPECT_EQ(ComputePeaqReport(at16k.get(), at16k.get(), 92, 0, nullptr), "Error");

    PeaqResult r;
    r.winModDiff1 = 1.5;
    r.avgModDiff1 = 2.25;
    r.avgModDiff2 = 3.125;
    r.rmsNoiseLoud = 0.5;
    r.bandwidthRef = 850.25;
    r.bandwidthTest = 840;
    r.relDistFrames = 0.1;
    r.totalNmr = -12.5;
    r.mfpd = 0.75;
    r.adb = 0.2;
    r.ehs = 0.3;
    r.distortionIndex = 1.234;
    r.odg = -0.567;
    EXPECT_EQ(FormatPeaqReport(r),
              "WinModDiff1\t\t:1.5000\r\nAvgModDiff1\t\t:2.2500\r\nAvgModDiff2\t\t:3.1250\r\n"
              "RmsNoiseLoud\t\t:0.5000\r\nBandwidthRef\t\t:850.2500\r\nBandwidthTest\t\t:840.0000\r\n"
              "RelDistFrames\t\t:0.1000\r\nTotal NMR\t\t:-12.5000\r\nMFPD\t\t\t:0.7500\r\nADB\t\t\t:0.2000\r\n"
              "EHS\t\t\t:0.3000\r\n\r\nDIX\t\t\t: 1.23\r\n\r\nPEAQ ODG\t\t:-0.57\r\n");
}

TEST(QualityMeasures, PeaqTextsCarryTheModelsResult) {
    SKIP_WITHOUT_SHARED("quality-vectors/peaq");
    Wav ref, test;
    ASSERT_TRUE(ref.LoadFile(testing_support::SharedPath("quality-vectors/peaq/speechA_mono_ref.wav"), WavKindSource));
    ASSERT_TRUE(test.LoadFile(testing_support::SharedPath("quality-vectors/peaq/speechA_mono_gain-1dB.wav"), WavKindSource));
    PeaqResult direct;
    ASSERT_TRUE(RunPeaq(&ref, &test, 92.0, 0, nullptr, &direct));
    char odg[32];
    std::snprintf(odg, sizeof odg, "%5.4f", direct.odg);
    EXPECT_EQ(ComputePeaqText(&ref, &test), odg);
    PeaqResult atLevel;
    ASSERT_TRUE(RunPeaq(&ref, &test, 80.0, 100, nullptr, &atLevel));
    EXPECT_EQ(ComputePeaqReport(&ref, &test, 80.0, 100, nullptr), FormatPeaqReport(atLevel));
}

}  // namespace
