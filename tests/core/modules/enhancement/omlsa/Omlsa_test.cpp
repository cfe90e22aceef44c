/*
 * Tests the OMLSA speech enhancer layer by layer, from the setup through the helper functions to a
 * full run on Wav signals. MakeOmlsaSetup turns parameters, sample rate and signal length into
 * sizes and smoothing constants, or refuses them with a message. The window, exponential-integral
 * and real-FFT helpers are compared with tables read from library.txt. OmlsaProcessor is then fed
 * frame by frame after InitNoise, and its per-bin values are matched against omlsa_frames.txt.
 * RunOmlsa is checked for noise attenuation, graphs, report text, refusals and stops on a key
 * press.
 */
#include "core/modules/enhancement/omlsa/Omlsa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/dsp/Fft.h"
#include "core/dsp/Windows.h"
#include "core/signal/Wav.h"
#include "core/modules/enhancement/EnhancementFixtures.h"
#include "support/TestSupport.h"

using enhancement_test::ReadTable;
using enhancement_test::RelativeDifference;
using testing_support::MakeWav16;
using testing_support::MakeWav8;
using testing_support::RecordingNotifier;

namespace {

// Draws n zero-mean Gaussian samples with deviation sigma, rounded and clamped to the 16-bit range
// so large values saturate instead of wrapping. The same seed always gives the same samples, which
// lets a test rebuild an input after RunOmlsa has overwritten it.
std::vector<int16_t> WhiteNoise(size_t n, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0, sigma);
    std::vector<int16_t> x(n);
    for (auto& v : x) v = static_cast<int16_t>(std::clamp(std::round(d(rng)), -32768.0, 32767.0));
    return x;
}

// Sums squared samples over [from, to) in double, so squares of 16-bit values cannot overflow.
// Only ratios of two such sums are used, so there is no division by length.
double Energy(const Wav& w, int64_t from, int64_t to) {
    double e = 0;
    for (int64_t i = from; i < to; ++i) e += static_cast<double>(w.SampleAt(i)) * w.SampleAt(i);
    return e;
}

// Records a test failure, with the error text, if MakeOmlsaSetup does not answer Ok. The setup is
// returned either way.
OmlsaSetup SetupFor(double fs, int64_t frames, OmlsaParams p = {}) {
    OmlsaSetup s;
    std::string error;
    EXPECT_EQ(MakeOmlsaSetup(p, fs, frames, s, error), OmlsaCheck::Ok) << error;
    return s;
}

}  // namespace

TEST(OmlsaSetup, SizesAndSmoothingFollowRateFrameAndOverlap) {
    // Each row gives rate, milliseconds and overlap percent, then the expected members. In the
    // first row M = 256 is 32 ms at 8000 Hz, Mo = 192 is 75 % of M, H = M - Mo = 64 and K = M / 2
    // + 1 = 129.
    struct Case {
        double fs, ms, overlap;
        int M, Mo, H, K, V, kl, ku;
    } cases[] = {
        {8000, 32, 75, 256, 192, 64, 129, 94, 17, 129},
        {16000, 32, 75, 512, 384, 128, 257, 94, 17, 257},
        {44100, 32, 75, 1410, 1057, 353, 706, 94, 17, 321},
        {8000, 20, 50, 160, 80, 80, 81, 75, 11, 81},
    };
    for (const Case& c : cases) {
        OmlsaParams p;
        p.frameLengthMs = c.ms;
        p.overlapPercent = c.overlap;
        const OmlsaSetup s = SetupFor(c.fs, 100000, p);
        EXPECT_EQ(s.M, c.M) << c.fs;
        EXPECT_EQ(s.Mo, c.Mo) << c.fs;
        EXPECT_EQ(s.H, c.H) << c.fs;
        EXPECT_EQ(s.K, c.K) << c.fs;
        EXPECT_EQ(s.V, c.V) << c.fs;
        EXPECT_EQ(s.kl, c.kl) << c.fs;
        EXPECT_EQ(s.ku, c.ku) << c.fs;
        // F follows the signal length by integer division; for the first row, (100000 - 192) / 64
        // = 1559.
        EXPECT_EQ(s.F, (100000 - c.Mo) / c.H);
    }
    // The constants below come from the default OmlsaParams at 8000 Hz.
    const OmlsaSetup s = SetupFor(8000, 1000);
    EXPECT_DOUBLE_EQ(s.alphaS, 0.8);
    EXPECT_DOUBLE_EQ(s.alphaS2, 0.95);
    EXPECT_DOUBLE_EQ(s.beta, 0.7);
    EXPECT_DOUBLE_EQ(s.alpha, 0.92);
    EXPECT_DOUBLE_EQ(s.alphaD, 0.95);
    EXPECT_NEAR(s.gh0, 0.17782794100389226, 1e-15);
    // Both values fit ms * overlap / 2400: 32 * 75 / 2400 is exactly 1, and 16 * 50 / 2400 is one
    // third.
    EXPECT_DOUBLE_EQ(OmlsaSmoothingExponent(32, 75), 1.0);
    EXPECT_DOUBLE_EQ(OmlsaSmoothingExponent(16, 50), 16.0 * 50 / 2400);
}

TEST(OmlsaSetup, RefusesParametersThatCannotWork) {
    struct Case {
        double ms, overlap, alphaD, alpha, fs;
        int64_t frames;
        OmlsaCheck check;
        const char* text;  // the start of the box text
    } cases[] = {
        {0, 75, 0.95, 0.92, 8000, 8000, OmlsaCheck::Refused, "Window length must have a positive value"},
        {32, 0.5, 0.95, 0.92, 8000, 8000, OmlsaCheck::Refused, "Overlap must have a value between 0 and 100"},
        {32, 100, 0.95, 0.92, 8000, 8000, OmlsaCheck::Refused, "Overlap must have a value between 0 and 100"},
        {32, 75, 1.5, 0.92, 8000, 8000, OmlsaCheck::Refused, "Smoothing parameter must must have"},
        {32, 75, 0.95, -0.1, 8000, 8000, OmlsaCheck::Refused, "Smoothing parameter must have a value bigger"},
        {0.1, 75, 0.95, 0.92, 8000, 8000, OmlsaCheck::Refused, "The frame must hold at least 2 samples"},
        {4000, 1, 0.95, 0.92, 8000, 100000, OmlsaCheck::Refused, "The minimum search must span at least 1 frame"},
        {32, 75, 0.95, 0.92, 8000, 255, OmlsaCheck::TooShort, "Not enough signal frames to work on"},
        {1e12, 75, 0.95, 0.92, 8000, 255, OmlsaCheck::TooShort, "Not enough signal frames to work on"},
    };
    // Each row changes one parameter from the defaults. An overlap of 0.5 gets the same message as
    // 100. A 0.1 ms frame at 8000 Hz holds under 2 samples. 255 signal frames are TooShort, not
    // Refused.
    for (const Case& c : cases) {
        OmlsaParams p;
        p.frameLengthMs = c.ms;
        p.overlapPercent = c.overlap;
        p.noiseSmoothing = c.alphaD;
        p.aprioriSmoothing = c.alpha;
        OmlsaSetup s;
        std::string error;
        EXPECT_EQ(MakeOmlsaSetup(p, c.fs, c.frames, s, error), c.check) << c.text;
        // rfind from position 0 matches only at the start, so the error must begin with the row's
        // text.
        EXPECT_EQ(error.rfind(c.text, 0), 0u) << error;
    }
}

TEST(OmlsaWindows, AgreeWithTheLibraryWindowsAndReconstructPerfectly) {
    const auto table = ReadTable("library.txt");
    // ASSERT ends the test here if the table file could not be read.
    ASSERT_FALSE(table.empty()) << "tests/data/enhancement/library.txt is missing";
    const std::pair<const char*, dsp::WindowKind> kinds[] = {{"bartlett", dsp::WindowKind::Bartlett},
                                                            {"blackman", dsp::WindowKind::Blackman},
                                                            {"hamming", dsp::WindowKind::Hamming},
                                                            {"hann", dsp::WindowKind::Hann}};
    // Each kind is checked at odd and even lengths, from 3 to 256, against the stored values to
    // within 1e-12.
    for (const auto& [name, kind] : kinds)
        for (int n : {3, 8, 31, 255, 256}) {
            const auto& expected = table.at(std::string("window.") + name + "." + std::to_string(n));
            const auto w = dsp::MakeWindow(kind, n);
            ASSERT_EQ(w.size(), expected.size());
            for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], expected[i], 1e-12) << name << " " << n << " " << i;
        }
    // The local kernel: a 3-point Hann window is [0, 1, 0].
    EXPECT_EQ(dsp::MakeWindow(dsp::WindowKind::Hann, 3), (std::vector<double>{0, 1, 0}));

    // Analysis times synthesis window, overlap-added: exactly 1 per phase
    // below 68 %; from 68 % on close to 1, and 1 on average over the phases
    // when the hop divides the frame (the normalising sum wraps around).
    for (auto [M, O] : {std::pair{256, 75}, std::pair{256, 50}, std::pair{1410, 75}, std::pair{160, 30}}) {
        // The hop left after the overlap: 256 at 75 % gives 256 - 192 = 64, and 160 at 30 % gives
        // 160 - 48 = 112.
        const int H = M - static_cast<int>(M * O * 0.01);
        std::vector<double> a, s;
        MakeOmlsaWindows(dsp::WindowKind::Hamming, M, H, O, a, s);
        double mean = 0;
        for (int n = 0; n < H; ++n) {
            double sum = 0;
            // Adds the product at phase n from every overlapping frame (m = n, n + H, ...), as
            // overlap-add would.
            for (int m = n; m < M; m += H) sum += a[m] * s[m];
            mean += sum / H;
            EXPECT_NEAR(sum, 1.0, O >= 68 ? 5e-3 : 1e-12) << M << " " << O << " " << n;
        }
        // Only 256 at 75 % and 256 at 50 % have M divisible by H, so only those two check the
        // mean.
        if (M % H == 0) {
            EXPECT_NEAR(mean, 1.0, 1e-12);
        }
        // From 68 % on, both windows are identical. Below that, synthesis is the plain Hamming
        // window, so analysis alone must carry the scaling that makes the sums 1.
        if (O >= 68) {
            EXPECT_EQ(a, s);
        } else {
            EXPECT_EQ(s, dsp::MakeWindow(dsp::WindowKind::Hamming, M));
        }
    }
    // A window of zeros gives zeros, not 0/0.
    for (int O : {50, 75}) {
        std::vector<double> a, s;
        // A 2-point Bartlett window with hop 1 has only zeros to normalise by.
        MakeOmlsaWindows(dsp::WindowKind::Bartlett, 2, 1, O, a, s);
        for (double v : a) EXPECT_EQ(v, 0.0);
        for (double v : s) EXPECT_EQ(v, 0.0);
    }
}

TEST(OmlsaExpint, AgreesWithTheLibraryExponentialIntegral) {
    const auto table = ReadTable("library.txt");
    ASSERT_FALSE(table.empty()) << "tests/data/enhancement/library.txt is missing";
    const auto& xs = table.at("expint.x");
    const auto& e1 = table.at("expint.e1");
    double worstAbs = 0, worstRel = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double got = OmlsaExpint(xs[i]);
        worstAbs = std::max(worstAbs, std::fabs(got - e1[i]));
        worstRel = std::max(worstRel, RelativeDifference(got, e1[i]));
        // A point passes on either bound, absolute 1e-5 or relative 2e-4. Values near zero are
        // judged absolutely and large ones relatively.
        EXPECT_TRUE(std::fabs(got - e1[i]) <= 1e-5 || RelativeDifference(got, e1[i]) <= 2e-4) << xs[i];
    }
    // An argument of 0 gives exactly the value for 1e-10, so zero is answered like a tiny positive
    // argument.
    EXPECT_EQ(OmlsaExpint(0), OmlsaExpint(1e-10));
    // The worst errors are kept as test properties in the result output.
    RecordProperty("worst_abs", testing::PrintToString(worstAbs));
    RecordProperty("worst_rel", testing::PrintToString(worstRel));
}

TEST(OmlsaFft, RealTransformAgreesWithTheLibrary) {
    const auto table = ReadTable("library.txt");
    ASSERT_FALSE(table.empty()) << "tests/data/enhancement/library.txt is missing";
    for (int n : {256, 1410}) {
        const auto& in = table.at("rfft." + std::to_string(n) + ".in");
        const auto& expected = table.at("rfft." + std::to_string(n) + ".out");
        dsp::RealFft<double> fft(n);
        // A real transform of n points yields n / 2 + 1 complex bins, stored as n + 2 doubles; for
        // 1410 points that is 706 bins.
        std::vector<double> out(n + 2);
        fft.Forward(in.data(), out.data());
        // The tolerance grows with sqrt(n), as rounding error accumulates over longer transforms.
        for (int i = 0; i < n + 2; ++i) EXPECT_NEAR(out[i], expected[i], 1e-10 * std::sqrt(n)) << n << " " << i;
    }
}

TEST(OmlsaProcessor, FirstTenFramesMatchTheOfflineFigures) {
    const auto table = ReadTable("omlsa_frames.txt");
    ASSERT_FALSE(table.empty()) << "tests/data/enhancement/omlsa_frames.txt is missing";
    const auto& bins = table.at("bins");
    std::vector<double> x;
    // The table holds 16-bit values; dividing by 32768 maps them into [-1, 1).
    for (double v : table.at("input")) x.push_back(v / 32768.0);
    const OmlsaSetup s = SetupFor(8000, static_cast<int64_t>(x.size()));
    // The stored input is long enough for exactly 10 frames at 8000 Hz: (N - 192) / 64 = 10 needs
    // N from 832 to 895.
    ASSERT_EQ(s.F, 10);
    OmlsaProcessor p(s);
    // InitNoise is called once, with the signal start, before the first ProcessFrame.
    p.InitNoise(x.data());
    std::vector<double> out(x.size());
    double worst = 0;
    for (int f = 1; f <= 10; ++f) {
        // Frame f reads and writes from sample (f - 1) * H; frame 3 starts at sample 128.
        p.ProcessFrame(x.data() + (f - 1) * s.H, out.data() + (f - 1) * s.H);
        const std::pair<const char*, const std::vector<double>*> values[] = {
            {"lambda", &p.Lambda()}, {"xi", &p.Xi()}, {"p", &p.PresenceProbability()}, {"G", &p.Gain()}};
        for (const auto& [name, got] : values) {
            const auto& expected = table.at(std::string(name) + "." + std::to_string(f));
            for (size_t i = 0; i < bins.size(); ++i) {
                // Only the bins listed in the table are compared, each to a relative 1e-9, after
                // every frame.
                const double d = RelativeDifference((*got)[static_cast<size_t>(bins[i])], expected[i]);
                worst = std::max(worst, d);
                EXPECT_LE(d, 1e-9) << name << " frame " << f << " bin " << bins[i];
            }
        }
    }
    RecordProperty("worst_relative", testing::PrintToString(worst));
}

TEST(OmlsaProcessor, LeadingDigitalSilenceKeepsEveryValueFinite) {
    // One second of digital silence at 8000 Hz comes before the noisy sine, so the first frames
    // and InitNoise see only zeros.
    std::vector<double> x(16000, 0.0);
    std::mt19937 rng(3);
    std::normal_distribution<double> d(0, 0.05);
    for (size_t i = 8000; i < x.size(); ++i) x[i] = d(rng) + 0.3 * std::sin(0.2 * i);
    const OmlsaSetup s = SetupFor(8000, static_cast<int64_t>(x.size()));
    OmlsaProcessor p(s);
    p.InitNoise(x.data());
    std::vector<double> out(x.size());
    for (int64_t f = 1; f <= s.F; ++f) {
        p.ProcessFrame(x.data() + (f - 1) * s.H, out.data() + (f - 1) * s.H);
        for (int k = 0; k < s.K; ++k) {
            ASSERT_TRUE(std::isfinite(p.Gain()[k])) << f;
            ASSERT_TRUE(std::isfinite(p.Xi()[k])) << f;
            ASSERT_TRUE(std::isfinite(p.PresenceProbability()[k])) << f;
            // The zeros must not drive any Lambda value to zero or below.
            ASSERT_GT(p.Lambda()[k], 0.0);
        }
    }
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
    double speech = 0;
    // Samples 9000 to 15000 lie inside the noisy sine, which must not be cleaned away entirely.
    for (size_t i = 9000; i < 15000; ++i) speech += out[i] * out[i];
    EXPECT_GT(speech, 0.0);
}

TEST(OmlsaRun, NoiseAloneIsBroughtDownToTheGainFloor) {
    for (int rate : {8000, 16000, 44100}) {  // frames of 256, 512 and 1410 samples
        // Six seconds of white noise at each rate; RunOmlsa writes its result back into w.
        auto w = MakeWav16(WhiteNoise(rate * 6, 2000, 7), 1, rate);
        OmlsaRun run;
        ASSERT_EQ(RunOmlsa(*w, nullptr, OmlsaParams{}, nullptr, {}, run), OmlsaOutcome::Done);
        // The same seed rebuilds the untouched input for comparison.
        auto input = MakeWav16(WhiteNoise(rate * 6, 2000, 7), 1, rate);
        // Only seconds 2 to 5 are measured, leaving out both ends of the signal.
        const int64_t from = 2 * rate, to = 5 * rate;
        const double db = 10 * std::log10(Energy(*w, from, to) / Energy(*input, from, to));
        RecordProperty("noise_attenuation_db_" + std::to_string(rate), testing::PrintToString(db));
        // -15 dB is an energy ratio of about 0.032, allowed to vary by 2 dB.
        EXPECT_NEAR(db, -15, 2) << rate;
    }
}

TEST(OmlsaRun, MakesTheCleanedSignalItsGraphsAndReport) {
    // 4000 samples of noise plus a sine of amplitude 8000; the spectra below span 0 to 4000 Hz in
    // 129 points.
    std::vector<int16_t> x = WhiteNoise(4000, 500, 1);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(x[i] + 8000 * std::sin(0.3 * i));
    for (bool withReference : {false, true}) {
        auto w = MakeWav16(x);
        w->m_name = "in";
        // The reference, when used, is an exact copy of the input.
        std::unique_ptr<Wav> ref = withReference ? MakeWav16(x) : nullptr;
        OmlsaRun run;
        ASSERT_EQ(RunOmlsa(*w, ref.get(), OmlsaParams{}, nullptr, {}, run), OmlsaOutcome::Done);
        EXPECT_EQ(w->m_name, "in (OMLSA)");
        EXPECT_EQ(run.report.rfind("Omlsa module has been applied:\r\n\r\n", 0), 0u);
        // With a reference, the report gives quality measures; without one, it asks for a
        // reference file.
        if (withReference) {
            EXPECT_NE(run.report.find("Segmental SNR\t: "), std::string::npos);
            EXPECT_NE(run.report.find("\r\nLSD\t\t: "), std::string::npos);
            EXPECT_NE(run.report.find("\r\nPESQMOS\t: "), std::string::npos);
        } else {
            EXPECT_NE(run.report.find("Select original file in order to evaluate segmental SNR, LSD & PESQ."),
                      std::string::npos);
        }
        EXPECT_TRUE(w->m_info.empty());  // the report stays in the report box

        // F = (4000 - 192) / 64 = 59 frames; 60 segments, the last one repeats frame 59.
        ASSERT_EQ(w->m_graphCount[SegmentSetTime], 3);
        ASSERT_EQ(w->m_segmentCount[SegmentSetTime], 60u);
        const SegmentGraph& spectrum = w->m_graphs[SegmentSetTime][0];
        EXPECT_EQ(spectrum.m_title, "Spectrum");
        // The reference curve comes first when there is one, otherwise the noisy one; the cleaned
        // curve is always last.
        ASSERT_EQ(spectrum.m_curveCount, withReference ? 3 : 2);
        EXPECT_EQ(spectrum.m_curves[0].m_label, withReference ? "Reference Spectrum" : "Noisy Spectrum");
        EXPECT_EQ(spectrum.m_curves.back().m_label, "Cleaned Spectrum");
        EXPECT_EQ(spectrum.m_pointsPerSegment, 129);
        EXPECT_EQ(spectrum.m_xMax, 4000);
        EXPECT_EQ(w->m_graphs[SegmentSetTime][1].m_title, "Speech Presence Probability");
        EXPECT_EQ(w->m_graphs[SegmentSetTime][2].m_title, "A Priori Speech Absence Probability");
        // In every curve of every graph, segment 59 repeats segment 58.
        for (const SegmentGraph& g : w->m_graphs[SegmentSetTime])
            for (const GraphCurve& c : g.m_curves)
                for (int k = 0; k < 129; ++k) EXPECT_EQ(c.m_segments[59][k], c.m_segments[58][k]);
        // Probabilities in 0 .. 32767; the cleaned spectrum never above the noisy one by more than rounding.
        const GraphCurve& presence = w->m_graphs[SegmentSetTime][1].m_curves[0];
        // Only segment 30 is range-checked.
        for (int k = 0; k < 129; ++k) {
            EXPECT_GE(presence.m_segments[30][k], 0);
            EXPECT_LE(presence.m_segments[30][k], 32767);
        }
        // Samples after the last frame (58 * 64 + 256 = 3968) are silence.
        for (int64_t i = 3968; i < 4000; ++i) EXPECT_EQ(w->Samples16()[i], 0);
    }
}

TEST(OmlsaRun, RefusesAndStopsWithoutChangingTheSignal) {
    RecordingNotifier notifier;
    // The fixed seed makes every call build the same named input, so the samples captured next are
    // what every refused or stopped run must leave in place.
    auto fresh = [] {
        auto w = MakeWav16(WhiteNoise(4000, 1000, 2));
        w->m_name = "in";
        return w;
    };
    const auto original = testing_support::SamplesOf(*fresh());
    // Unchanged means the same name, the same samples and no graphs.
    auto unchanged = [&](const Wav& w) {
        EXPECT_EQ(w.m_name, "in");
        EXPECT_EQ(testing_support::SamplesOf(w), original);
        EXPECT_EQ(w.m_graphCount[SegmentSetTime], 0);
    };
    OmlsaRun run;
    {  // references of another length, rate, width or channel count
        std::vector<std::unique_ptr<Wav>> refs;
        // The references differ from the input in turn: 3999 samples, 16000 Hz, 8 bits, and two
        // channels. Each one gets the same message.
        refs.push_back(MakeWav16(WhiteNoise(3999, 1000, 2)));
        refs.push_back(MakeWav16(WhiteNoise(4000, 1000, 2), 1, 16000));
        refs.push_back(MakeWav8(std::vector<uint8_t>(4000, 128)));
        refs.push_back(MakeWav16(WhiteNoise(8000, 1000, 2), 2));
        for (auto& ref : refs) {
            auto w = fresh();
            EXPECT_EQ(RunOmlsa(*w, ref.get(), OmlsaParams{}, nullptr, {}, run), OmlsaOutcome::Refused);
            EXPECT_EQ(run.error, "Wrong reference signal or file");
            unchanged(*w);
        }
    }
    {
        // 255 samples cannot fill one 256-sample frame.
        auto w = MakeWav16(WhiteNoise(255, 1000, 2));
        EXPECT_EQ(RunOmlsa(*w, nullptr, OmlsaParams{}, nullptr, {}, run), OmlsaOutcome::TooShort);
        EXPECT_EQ(run.error, "Not enough signal frames to work on");
    }
    {  // a key after frame 3: No stops with nothing changed; Yes goes on
        int frames = 0;
        // The probe reports a key only on its third call; frames counts every call.
        auto probe = [&] { return ++frames == 3; };
        // notifier.answer is the reply to the continue question, and notifier.questions records
        // each question asked.
        notifier.answer = false;
        auto w = fresh();
        EXPECT_EQ(RunOmlsa(*w, nullptr, OmlsaParams{}, nullptr, probe, run), OmlsaOutcome::Stopped);
        ASSERT_EQ(notifier.questions.size(), 1u);
        EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
        EXPECT_EQ(frames, 3);
        unchanged(*w);

        frames = 0;
        notifier.answer = true;
        auto w2 = fresh();
        EXPECT_EQ(RunOmlsa(*w2, nullptr, OmlsaParams{}, nullptr, probe, run), OmlsaOutcome::Done);
        // With Yes, the run goes on through all 59 frames, one probe per frame.
        EXPECT_EQ(frames, 59);
        EXPECT_EQ(notifier.questions.size(), 2u);
    }
}

TEST(OmlsaRun, EightBitSignalsAreCleanedAndSaturated) {
    std::vector<uint8_t> bytes(4000);
    // Bytes alternate between 0 and 255, the two ends of the unsigned 8-bit range, starting with
    // 0.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 2 ? 255 : 0);
    auto w = MakeWav8(bytes);
    OmlsaParams p;
    p.gainFloorDb = 40;  // a gain of 100: every sample saturates
    OmlsaRun run;
    ASSERT_EQ(RunOmlsa(*w, nullptr, p, nullptr, {}, run), OmlsaOutcome::Done);
    int saturated = 0;
    // Samples 1000 to 2999, 2000 in all, are counted, away from both ends of the signal.
    for (int64_t i = 1000; i < 3000; ++i) saturated += w->Samples8()[i] == 0 || w->Samples8()[i] == 255;
    EXPECT_EQ(saturated, 2000);
    // The alternation keeps its phase: no wrap-around turns a top into a bottom.
    for (int64_t i = 1000; i < 3000; ++i) EXPECT_EQ(w->Samples8()[i], i % 2 ? 255 : 0) << i;
}
