/*
 * Checks the wave generators against the closed-form sine and, when the sox program can be run,
 * against sox's own synthesis in period, level and sample values. It also covers seeded noise
 * statistics, phase, DC shift and Nyquist edge cases, and GenerateWave's validation, naming,
 * reports and frame counts, plus the zoom helpers. Signals come from Blank as one-sample-per-frame
 * 16-bit buffers that the generators fill in place. Comparisons with sox skip the test when sox is
 * missing or its command fails, after any formula checks already done in that test.
 */
#include "core/modules/tools/wavegen/WaveGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <numeric>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

constexpr double kPi = std::numbers::pi;

// Gives one 16-bit sample per frame, so 5 s at 8000 Hz is 40000 samples. EXPECT_TRUE is used
// because a fatal assertion cannot sit in a function that returns a value.
std::unique_ptr<Wav> Blank(int rate, double seconds) {
    auto w = std::make_unique<Wav>();
    EXPECT_TRUE(w->CreateBlank(true, rate, static_cast<float>(seconds), 1, 2, " ", WavKindSource));
    return w;
}

// Copies every sample so that runs can be compared after the buffer is regenerated.
std::vector<int16_t> Samples(const Wav& w) { return {w.Samples16(), w.Samples16() + w.SampleCount()}; }

// sox's synthesis of `seconds` of a wave at 8000 Hz, 16-bit, without dither;
// empty when sox is missing.
std::vector<int16_t> SoxSynth(const std::string& wave, double frequency, double amplitude, double seconds = 5) {
    // An empty result tells the callers to skip, not to fail.
    if (!HaveProgram("sox")) return {};
    TempDir dir;
    char cmd[512];
    // The rate goes before -n: it is the rate the synthesis runs at.
    std::snprintf(cmd, sizeof cmd, "sox -D -r 8000 -n -b 16 -c 1 -e signed -t raw %s synth %g %s %.10g vol %.10g",
                  dir.File("x.raw").c_str(), seconds, wave.c_str(), frequency, amplitude / 65534.0);
    // A nonzero exit from the command is treated like a missing sox.
    if (std::system(cmd) != 0) return {};
    const std::vector<uint8_t> bytes = ReadBytes(dir.File("x.raw"));
    // sox writes little-endian 16-bit pairs; any odd trailing byte is dropped.
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return v;
}

// Frames where the wave passes from below zero to zero or above.
std::vector<int64_t> UpwardCrossings(const std::vector<int16_t>& v) {
    std::vector<int64_t> c;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0 && v[i] >= 0) c.push_back(static_cast<int64_t>(i));
    return c;
}

// Compares only the shorter common length.
int MaxAbsDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

}  // namespace

TEST(WaveGenConformance, SineFollowsTheFormulaAndSox) {
    struct Case {
        double amplitude, frequency, phase;
    };
    for (const Case c : {Case{20000, 1000, 0}, Case{65534, 440, 0}, Case{1001, 3999, 0}, Case{30000, 440.5, 0.25},
                         Case{12345, 97, -1.5}}) {
        SCOPED_TRACE(testing::Message() << c.amplitude << " " << c.frequency << " Hz, phase " << c.phase);
        auto w = Blank(8000, 5);
        ASSERT_TRUE(GenerateSine(w.get(), c.amplitude, c.frequency, static_cast<float>(c.phase), 0));
        const std::vector<int16_t> ours = Samples(*w);
        ASSERT_EQ(ours.size(), 40000u);
        // Amplitude is peak to peak, so the peak is half of it, truncated: 65534 gives 32767 and
        // 1001 gives 500.
        const double m = std::trunc(c.amplitude / 2);
        int worst = 0;
        for (size_t n = 0; n < ours.size(); ++n) {
            const double exact = m * std::sin(2 * kPi * c.frequency * static_cast<double>(n) / 8000 + c.phase * kPi);
            // Any error above zero and up to 1 counts as 1. The 1e-9 keeps a difference that comes
            // out as 1.0000000001 from counting as 2.
            worst = std::max(worst, static_cast<int>(std::ceil(std::abs(ours[n] - exact) - 1e-9)));
        }
        EXPECT_LE(worst, 1);
        // sox is given no phase, so only phase-0 cases are compared with it.
        if (c.phase != 0) continue;
        const std::vector<int16_t> sox = SoxSynth("sine", c.frequency, c.amplitude);
        if (sox.empty()) GTEST_SKIP() << "sox is not available";
        ASSERT_EQ(sox.size(), ours.size());
        EXPECT_LE(MaxAbsDiff(ours, sox), 1);
    }
}

TEST(WaveGenConformance, SquareTriangleAndSawtoothMatchSoxInPeriodAndLevel) {
    struct Case {
        const char* soxName;
        int waveform;
        double frequency;
        double phase;  // ours, to start where sox starts
    };
    // sox's triangle starts at its minimum, which is our phase -0.5.
    for (const Case c : {Case{"square", WaveSquare, 440, 0}, Case{"square", WaveSquare, 1000, 0},
                         Case{"triangle", WaveTriangle, 440, -0.5}, Case{"triangle", WaveTriangle, 97, -0.5},
                         Case{"sawtooth", WaveSawtooth, 440, 0}, Case{"sawtooth", WaveSawtooth, 1234, 0}}) {
        SCOPED_TRACE(testing::Message() << c.soxName << " " << c.frequency);
        const std::vector<int16_t> sox = SoxSynth(c.soxName, c.frequency, 20000);
        if (sox.empty()) GTEST_SKIP() << "sox is not available";
        auto w = Blank(8000, 5);
        const auto phase = static_cast<float>(c.phase);
        if (c.waveform == WaveSquare) GenerateSquare(w.get(), 20000, c.frequency, phase, 0);
        if (c.waveform == WaveTriangle) GenerateTriangle(w.get(), 20000, c.frequency, phase, 0);
        if (c.waveform == WaveSawtooth) GenerateSawtooth(w.get(), 20000, c.frequency, phase, 0);
        const std::vector<int16_t> ours = Samples(*w);
        const std::vector<int64_t> a = UpwardCrossings(ours), b = UpwardCrossings(sox);
        // At 5 s even 97 Hz gives about 485 periods, so more than 100 crossings must be compared.
        ASSERT_GT(a.size(), 100u);
        ASSERT_EQ(a.size(), b.size());
        int64_t worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        EXPECT_LE(worst, 1);
        // Levels: extremes within 2 % of the amplitude (the saw-tooth drops the
        // last sliver of each period to its start) and the RMS within 1 %.
        const auto [ourMin, ourMax] = std::minmax_element(ours.begin(), ours.end());
        const auto [soxMin, soxMax] = std::minmax_element(sox.begin(), sox.end());
        EXPECT_NEAR(*ourMax, *soxMax, 400);
        EXPECT_NEAR(*ourMin, *soxMin, 400);
        const auto rms = [](const std::vector<int16_t>& v) {
            double e = 0;
            for (int16_t x : v) e += static_cast<double>(x) * x;
            return std::sqrt(e / v.size());
        };
        EXPECT_NEAR(rms(ours), rms(sox), 0.01 * rms(sox));
    }
}

TEST(WaveGenConformance, SeededNoiseHasItsStatisticsAndBounds) {
    auto w = Blank(100000, 10);  // 10^6 samples
    // The runs below with 1000 and 5000 and the same seed must give the same samples, so the
    // fractional parts .7 and .9 take no part in generation.
    ASSERT_TRUE(GenerateGaussianNoise(w.get(), 1000.7, 5000.9, 0, 12345));
    const std::vector<int16_t> g = Samples(*w);
    ASSERT_EQ(g.size(), 1000000u);
    const double mean = std::accumulate(g.begin(), g.end(), 0.0) / g.size();
    double var = 0;
    for (int16_t v : g) var += (v - mean) * (v - mean);
    EXPECT_NEAR(mean, 1000, 10);  // 1 % of the mean (values truncated to whole numbers)
    EXPECT_NEAR(std::sqrt(var / g.size()), 5000, 50);
    // The same seed gives the same noise; another seed other noise.
    auto again = Blank(100000, 10), other = Blank(100000, 10);
    GenerateGaussianNoise(again.get(), 1000, 5000, 0, 12345);
    GenerateGaussianNoise(other.get(), 1000, 5000, 0, 54321);
    EXPECT_EQ(Samples(*again), g);
    EXPECT_NE(Samples(*other), g);

    // Over 10^6 draws both bounds must actually appear, which shows the range includes its ends.
    ASSERT_TRUE(GenerateUniformNoise(w.get(), -20000, 20000, 0, 7));
    const std::vector<int16_t> u = Samples(*w);
    const auto [lo, hi] = std::minmax_element(u.begin(), u.end());
    EXPECT_EQ(*lo, -20000);
    EXPECT_EQ(*hi, 20000);
    EXPECT_NEAR(std::accumulate(u.begin(), u.end(), 0.0) / u.size(), 0, 100);
}

TEST(WaveGenerators, PhasesDcShiftAndLimits) {
    auto a = Blank(8000, 0.1), b = Blank(8000, 0.1);
    // Phase 2 is phase 0; phase 0.5 starts the sine at its peak; phase -1.5 is 0.5.
    GenerateSine(a.get(), 20000, 1000, 2.0f, 0);
    GenerateSine(b.get(), 20000, 1000, 0.0f, 0);
    EXPECT_EQ(Samples(*a), Samples(*b));
    GenerateSine(a.get(), 20000, 1000, 0.5f, 0);
    EXPECT_EQ(a->Samples16()[0], 10000);
    GenerateSine(b.get(), 20000, 1000, -1.5f, 0);
    EXPECT_EQ(Samples(*a), Samples(*b));
    // Phase 1 turns a square wave with whole half periods upside down.
    GenerateSquare(a.get(), 20000, 1000, 0.0f, 0);
    GenerateSquare(b.get(), 20000, 1000, 1.0f, 0);
    EXPECT_EQ(a->Samples16()[0], 10000);
    EXPECT_EQ(a->Samples16()[4], -10000);
    for (int i = 0; i < 800; ++i) ASSERT_EQ(a->Samples16()[i], -b->Samples16()[i]) << i;
    // A square wave at half the rate alternates.
    GenerateSquare(a.get(), 100, 4000, 0.0f, 0);
    EXPECT_EQ(std::vector<int16_t>(a->Samples16(), a->Samples16() + 4), (std::vector<int16_t>{50, -50, 50, -50}));
    // A huge phase still places every sample exactly once.
    GenerateSawtooth(a.get(), 800, 10, 1e7f, 0);
    GenerateSawtooth(b.get(), 800, 10, 0.0f, 0);
    std::vector<int16_t> x = Samples(*a), y = Samples(*b);
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    EXPECT_EQ(x, y);
    // The DC shift saturates instead of wrapping.
    GenerateSine(a.get(), 65534, 1000, 0.5f, 1000);
    EXPECT_EQ(a->Samples16()[0], 32767);
    EXPECT_EQ(a->Samples16()[4], -32767 + 1000);
    // A sine at half the rate stays silent, but takes the DC shift.
    auto silent = Blank(8000, 0.1);
    // At half the rate with phase 0, every sample lands on a zero of the sine, so only the shift
    // of -5 remains.
    GenerateSine(silent.get(), 20000, 4000, 0.0f, -5);
    EXPECT_EQ(SamplesOf(*silent), std::vector<int>(800, -5));
    EXPECT_FALSE(GenerateSine(nullptr, 1, 1, 0, 0));
}

TEST(WaveGenApply, DefaultsStereoEightBitAndInteractive) {
    WaveGenParams p;
    WaveGenOutput out;
    // The defaults give 5 s of a 1000 Hz sine at 8000 Hz with amplitude 20000, so 40000 frames,
    // peak 10000, and a zoom of 5 periods of 8 samples.
    ASSERT_EQ(GenerateWave(p, out), "");
    ASSERT_TRUE(out.wav);
    EXPECT_EQ(out.wav->m_name, "  (WAVEGEN) Sin");
    EXPECT_EQ(out.wav->m_frames, 40000);
    EXPECT_EQ(out.wav->m_peak, 10000);
    EXPECT_EQ(out.wav->GetKind(), WavKindSource);
    EXPECT_EQ(out.zoomSamples, 40);
    EXPECT_EQ(out.wav->Samples16()[0], 0);
    EXPECT_GT(out.wav->Samples16()[1], 0);
    EXPECT_EQ(out.report,
              "Wave generator module has been applied\r\n\r\nSinusoid wave has been generated :\r\nParameters:\r\n"
              "Amplitude: 20000.00\r\nFreq: 1000.00\r\nPhase [/p]: 0.00\r\n");
    EXPECT_EQ(out.wav->m_info, out.report);

    p.frequency = 440;
    p.waveform = WaveSquare;
    p.channels = 2;
    p.bits = 8;
    p.dcShift = 256;
    ASSERT_EQ(GenerateWave(p, out), "");
    EXPECT_EQ(out.wav->m_name, "  (WAVEGEN) Square");
    EXPECT_EQ(out.wav->m_channels, 2);
    EXPECT_EQ(out.wav->m_bitsPerSample, 8);
    EXPECT_EQ(out.wav->Samples8()[0], out.wav->Samples8()[1]);
    // (10000 + 256) >> 8 = 40, and 40 + 128 = 168. The shift is added to the 16-bit value before
    // the 8-bit conversion.
    EXPECT_EQ(out.wav->Samples8()[0], ((10000 + 256) >> 8) + 128);  // shifted before the conversion
    EXPECT_EQ(out.zoomSamples, 90);                                  // trunc(8000 / 440 x 5)

    p.tab = WaveGenRandom;
    p.noiseKind = NoiseKindUniform;
    p.bits = 16;
    p.channels = 1;
    p.dcShift = 0;
    ASSERT_EQ(GenerateWave(p, out), "");
    EXPECT_EQ(out.wav->m_name, "  (WAVEGEN) Uniform");
    // -1 means no zoom is proposed for noise.
    EXPECT_EQ(out.zoomSamples, -1);
    EXPECT_TRUE(out.report.ends_with("Uniform wave has been generated :\r\nParameters:\r\nLBound: -20000\r\n"
                                     "UBound: 20000\r\n"));

    p.tab = WaveGenInteractive;
    p.channels = 2;
    p.bits = 8;
    p.dcShift = 100;
    ASSERT_EQ(GenerateWave(p, out), "");
    EXPECT_EQ(out.wav->m_name, "  (WAVEGEN) Interactive");
    // Channels and bits are overridden in this mode, and the samples stay zero even with a DC
    // shift of 100.
    EXPECT_EQ(out.wav->m_channels, 1);  // stays mono 16-bit while the mode lasts
    EXPECT_EQ(out.wav->m_bitsPerSample, 16);
    EXPECT_TRUE(out.wav->m_peakFixed);
    EXPECT_EQ(out.wav->m_peak, 32767);
    EXPECT_EQ(SamplesOf(*out.wav), std::vector<int>(40000, 0));
    EXPECT_TRUE(out.report.ends_with("This wave is a superposition of the \r\nfollowing sine waves:\r\n"));
}

TEST(WaveGenApply, RefusesWhatWouldGiveNoSignalOrAWrongOne) {
    struct Case {
        const char* what;
        void (*change)(WaveGenParams&);
    };
    const Case refused[] = {
        {"rate 0", [](WaveGenParams& p) { p.sampleRate = 0; }},
        {"rate above the reader's", [](WaveGenParams& p) { p.sampleRate = 10000001; p.duration = 0.001; }},
        {"rate 3000000000", [](WaveGenParams& p) { p.sampleRate = 3000000000; p.duration = 0.000001; }},
        {"frame count too large", [](WaveGenParams& p) { p.sampleRate = 10000000; p.duration = 300; }},
        {"no frames", [](WaveGenParams& p) { p.duration = 0.00001; }},
        {"frequency 0", [](WaveGenParams& p) { p.frequency = 0; }},
        {"sine at half the rate", [](WaveGenParams& p) { p.frequency = 4000; }},
        {"triangle at half the rate", [](WaveGenParams& p) { p.frequency = 4000; p.waveform = WaveTriangle; }},
        {"square above half the rate", [](WaveGenParams& p) { p.frequency = 4000.5; p.waveform = WaveSquare; }},
        {"negative amplitude", [](WaveGenParams& p) { p.amplitude = -1; }},
        {"amplitude above 65535", [](WaveGenParams& p) { p.amplitude = 65536; }},
        {"uniform min above max", [](WaveGenParams& p) { p.tab = WaveGenRandom; p.noiseKind = NoiseKindUniform; p.minAmplitude = 5; p.maxAmplitude = 4; }},
        {"uniform bound outside 16 bits", [](WaveGenParams& p) { p.tab = WaveGenRandom; p.noiseKind = NoiseKindUniform; p.maxAmplitude = 40000; }},
        {"mean outside 16 bits", [](WaveGenParams& p) { p.tab = WaveGenRandom; p.mean = -40000; }},
        {"negative deviation", [](WaveGenParams& p) { p.tab = WaveGenRandom; p.stdDev = -1; }},
        {"deviation outside 16 bits", [](WaveGenParams& p) { p.tab = WaveGenRandom; p.stdDev = 32768; }},
        {"three channels", [](WaveGenParams& p) { p.channels = 3; }},
        {"12 bits", [](WaveGenParams& p) { p.bits = 12; }},
    };
    // Each refused case must give a nonempty message and no signal.
    for (const Case& c : refused) {
        WaveGenParams p;
        c.change(p);
        WaveGenOutput out;
        EXPECT_NE(GenerateWave(p, out), "") << c.what;
        EXPECT_FALSE(out.wav) << c.what;
    }
    // A square wave at exactly half the rate is accepted even though a sine or triangle there is
    // refused, and a sawtooth is accepted even above it.
    const Case accepted[] = {
        {"square at half the rate", [](WaveGenParams& p) { p.frequency = 4000; p.waveform = WaveSquare; }},
        {"saw-tooth above half the rate", [](WaveGenParams& p) { p.frequency = 5000; p.waveform = WaveSawtooth; }},
        {"amplitude 0 and 65535", [](WaveGenParams& p) { p.amplitude = 65535; }},
        {"any phase", [](WaveGenParams& p) { p.phase = -123.25; }},
        {"30 s", [](WaveGenParams& p) { p.duration = 30; }},
        {"periodic values ignored on the random tab", [](WaveGenParams& p) { p.tab = WaveGenRandom; p.frequency = -1; }},
    };
    for (const Case& c : accepted) {
        WaveGenParams p;
        c.change(p);
        WaveGenOutput out;
        EXPECT_EQ(GenerateWave(p, out), "") << c.what;
    }
    // Parsing is exact and case-sensitive: "stereo" and an unsupported width both give 0.
    EXPECT_EQ(ChannelsFromText("Stereo"), 2);
    EXPECT_EQ(ChannelsFromText("stereo"), 0);
    EXPECT_EQ(BitsFromText("8"), 8);
    EXPECT_EQ(BitsFromText("24"), 0);
}

TEST(WaveGenApply, ADurationOfUpToSixDecimalsGivesExactlyRateTimesDurationFrames) {
    struct Case {
        double duration;
        int64_t rate, frames;
    } cases[] = {
        {0.7, 8000, 5600},         // 0.7f x 8000 is 5599.9998
        {0.29, 100, 29},           // 0.29 x 100 is 28.999999999999996 even in double precision
        {0.123457, 1000000, 123457},
        {29.999999, 10000000, 299999990},
        {0.7, 7, 4},               // 4.9 frames: truncated
        {0.69999999, 8000, 5599},  // eight decimals: truncated as before
        {0.70000001, 8000, 5600},
    };
    for (const Case& c : cases) {
        WaveGenParams p;
        p.tab = WaveGenRandom;  // noise at any rate
        p.duration = c.duration;
        p.sampleRate = c.rate;
        EXPECT_EQ(WaveGenFrames(p), c.frames) << c.duration << " s at " << c.rate << " Hz";
        // Only the frame count is checked for the 299999990-frame case; no signal is generated for
        // it.
        if (c.frames > 1000000) continue;
        WaveGenOutput out;
        ASSERT_EQ(GenerateWave(p, out), "") << c.duration << " s at " << c.rate << " Hz";
        EXPECT_EQ(out.wav->m_frames, c.frames) << c.duration << " s at " << c.rate << " Hz";
    }
}

TEST(WaveGenZoom, FivePeriodsAndTenPeriodsOfTheLowestFrequency) {
    // Five periods: 8000 / 1000 x 5 = 40. At 0.5 Hz, 80000 samples exceed the 40000-sample signal,
    // giving -1.
    EXPECT_EQ(PeriodicZoomSamples(8000, 1000, 40000), 40);
    EXPECT_EQ(PeriodicZoomSamples(8000, 0.5, 40000), -1);  // 80000 samples are more than the signal
    // Ten periods of the lowest frequency: 8000 / 1000 x 10 = 80. For 3 Hz, 8000 / 3 = 2666 in
    // whole numbers, then x 10 = 26660. For 1 Hz, 80000 is more than the signal, so -1.
    EXPECT_EQ(InteractiveZoomSamples(8000, 1000, 40000), 80);
    EXPECT_EQ(InteractiveZoomSamples(8000, 100, 40000), 800);
    EXPECT_EQ(InteractiveZoomSamples(8000, 3, 40000), 26660);  // whole-number division first
    EXPECT_EQ(InteractiveZoomSamples(8000, 1, 40000), -1);
    EXPECT_EQ(InteractiveZoomSamples(8000, 0, 40000), -1);  // 0 Hz leaves the zoom
}
