// The Kalman filter with EM: LPC against statsmodels' Yule-Walker, one Kalman
// pass against a direct numpy filter (both in tests/data/enhancement, made by
// scripts/make_kalman_fixtures.py), the framing of a run, the guards that keep
// the output finite, the limits and the module's report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "core/framework/Progress.h"
#include "core/modules/enhancement/EnhancementFixtures.h"
#include "core/modules/enhancement/kalman/Kem.h"
#include "core/modules/enhancement/kalman/KemRun.h"
#include "support/TestSupport.h"

using namespace enhancement_test;
using namespace testing_support;

namespace {

// The excitation generator of the fixture script: splitmix64, then Box-Muller.
class SplitMix {
public:
    explicit SplitMix(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>((Next() >> 11) + 1) * (1.0 / 9007199254740992.0); }
    std::vector<double> Gauss(size_t n) {
        std::vector<double> out;
        while (out.size() < n) {
            const double u1 = Uniform(), u2 = Uniform();
            const double r = std::sqrt(-2.0 * std::log(u1));
            out.push_back(r * std::cos(2.0 * M_PI * u2));
            out.push_back(r * std::sin(2.0 * M_PI * u2));
        }
        out.resize(n);
        return out;
    }

private:
    uint64_t state_;
};

// Largest |a - b| over the arrays relative to the largest |b|.
double MaxRelative(const std::vector<double>& a, const std::vector<double>& b) {
    double scale = 0, diff = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        scale = std::max(scale, std::fabs(b[i]));
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    }
    return scale == 0 ? diff : diff / scale;
}

std::vector<double> WhiteNoise(size_t n, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, sigma);
    std::vector<double> x(n);
    for (double& v : x) v = g(rng);
    return x;
}

// Voiced bursts (harmonics of 140 Hz under a decaying envelope) with digital
// silence between them, over light noise while they sound.
std::vector<double> BurstsWithSilence(size_t n, int fs) {
    std::vector<double> x(n, 0.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> g(0, 0.01);
    for (size_t i = 0; i < n; ++i) {
        const size_t phase = i % static_cast<size_t>(fs / 2);
        if (phase >= static_cast<size_t>(fs / 4)) continue;  // a quarter second of zeros
        const double t = static_cast<double>(i) / fs;
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * 140 * h * t) / h;
        x[i] = 0.3 * v * std::exp(-3.0 * phase / fs) + g(rng);
    }
    return x;
}

bool AllFinite(const std::vector<double>& x) {
    for (double v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

KemParams Defaults8k() {
    KemParams p;
    p.frameLength = 200;
    return p;
}

}  // namespace

TEST(KemConformance, LpcMatchesYuleWalkerOfAnAr10Process) {
    const Table t = ReadTable("kalman_lpc.txt");
    ASSERT_EQ(t.count("rho"), 1u) << "tests/data/enhancement/kalman_lpc.txt";
    const std::vector<double>& theta = t.at("true_theta");
    const std::vector<double>& rho = t.at("rho");
    const double sigma2 = t.at("sigma2")[0];
    const size_t n = 100000;
    const std::vector<double> e = SplitMix(20261214).Gauss(n);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        double s = e[i];
        for (size_t k = 1; k <= 10 && k <= i; ++k) s += theta[k - 1] * x[i - k];
        x[i] = s;
    }
    bool solved = false;
    const std::vector<double> a = KemLpc(x.data(), static_cast<int>(n), 10, &solved);
    ASSERT_TRUE(solved);
    double worstOracle = 0, worstTrue = 0, oracleVsTrue = 0;
    for (int k = 0; k < 10; ++k) {
        worstOracle = std::max(worstOracle, RelativeDifference(-a[k], rho[k]));
        worstTrue = std::max(worstTrue, std::fabs(-a[k] - theta[k]));
        oracleVsTrue = std::max(oracleVsTrue, std::fabs(rho[k] - theta[k]));
    }
    std::printf("largest relative difference to statsmodels %.3g, to the true coefficients %.4f (statsmodels %.4f)\n",
                worstOracle, worstTrue, oracleVsTrue);
    EXPECT_LT(worstOracle, 1e-9);
    EXPECT_LT(RelativeDifference(a[10], sigma2), 1e-9);
    EXPECT_LT(worstTrue, 0.02);
    EXPECT_LT(oracleVsTrue, 0.02);
}

TEST(KemConformance, KalmanPassMatchesADirectFilter) {
    const Table t = ReadTable("kalman_pass.txt");
    ASSERT_EQ(t.count("states"), 1u) << "tests/data/enhancement/kalman_pass.txt";
    KemModel m;
    m.p = 4;
    m.q = 2;
    m.theta = t.at("theta");
    m.c = t.at("c");
    m.speechVar = t.at("variances")[0];
    m.noiseVar = t.at("variances")[1];
    const std::vector<double>& z = t.at("z");
    ASSERT_EQ(z.size(), 200u);
    std::vector<double> states;
    KemMatrix P, A;
    KemKalmanPass(m, z.data(), 200, t.at("x0"), t.at("P0"), states, P, A);
    ASSERT_EQ(states.size(), t.at("states").size());
    const double ds = MaxRelative(states, t.at("states")), dp = MaxRelative(P, t.at("P")),
                 da = MaxRelative(A, t.at("A"));
    std::printf("largest relative differences: states %.3g, P %.3g, A %.3g\n", ds, dp, da);
    EXPECT_LT(ds, 1e-9);
    EXPECT_LT(dp, 1e-9);
    EXPECT_LT(da, 1e-9);
}

// With one iteration the output is one Kalman pass with the cumulant estimate,
// its prediction error power and the noise model from the start of the signal.
TEST(KemProcess, OneIterationIsTheKalmanPassOfTheCumulantModel) {
    KemParams s = Defaults8k();
    s.iterations = 1;
    s.p = 6;
    s.q = 2;
    std::vector<double> y = BurstsWithSilence(1000, 8000);
    const std::vector<double> noise = WhiteNoise(y.size(), 0.02, 3);
    for (size_t i = 0; i < y.size(); ++i) y[i] += noise[i];
    const KemResult r = KemProcessSignal(s, y);
    ASSERT_EQ(r.status, KemStatus::Done);

    KemModel m;
    m.p = s.p;
    m.q = s.q;
    const std::vector<double> lpc = KemLpc(y.data(), 800, s.q);
    m.c.assign(lpc.begin(), lpc.begin() + s.q);
    m.noiseVar = lpc[s.q];
    m.theta = KemCumulantAr(y.data(), 200, s.p);
    m.speechVar = KemPredictionErrorPower(y.data(), 200, m.theta.data(), s.p);
    const int e = m.StateSize();
    std::vector<double> x0(y.begin(), y.begin() + e), P0(static_cast<size_t>(e) * e, 0.0), states;
    for (int i = 0; i < e; ++i) P0[static_cast<size_t>(i) * e + i] = i <= s.p ? m.speechVar : m.noiseVar;
    KemMatrix P, A;
    KemKalmanPass(m, y.data(), 200, x0, P0, states, P, A);
    for (int t = 1; t <= 200; ++t) ASSERT_DOUBLE_EQ(r.out[t - 1], states[static_cast<size_t>(t) * e + s.p]) << t;
}

TEST(KemProcess, FramesTailAndUncoveredSamples) {
    const KemParams s = Defaults8k();
    std::vector<double> y = BurstsWithSilence(1200, 8000);
    const std::vector<double> noise = WhiteNoise(y.size(), 0.02, 4);
    for (size_t i = 0; i < y.size(); ++i) y[i] += noise[i];

    // 1000 = 5 frames, no tail; 1050: a tail of 50 keeps its input; 1101: a
    // tail of 101 is processed, and the frames before it do not change.
    const std::vector<double> y1000(y.begin(), y.begin() + 1000), y1050(y.begin(), y.begin() + 1050),
        y1101(y.begin(), y.begin() + 1101);
    const KemResult r1000 = KemProcessSignal(s, y1000), r1050 = KemProcessSignal(s, y1050),
                    r1101 = KemProcessSignal(s, y1101);
    ASSERT_EQ(r1000.status, KemStatus::Done);
    ASSERT_EQ(r1050.status, KemStatus::Done);
    ASSERT_EQ(r1101.status, KemStatus::Done);
    int changed = 0;
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(r1050.out[i], r1000.out[i]) << i;
        ASSERT_EQ(r1101.out[i], r1000.out[i]) << i;
        changed += r1000.out[i] != y[i];
    }
    EXPECT_GT(changed, 900);
    for (size_t i = 1000; i < 1050; ++i) EXPECT_EQ(r1050.out[i], y[i]) << i;
    int tailChanged = 0;
    for (size_t i = 1000; i < 1101; ++i) tailChanged += r1101.out[i] != y[i];
    EXPECT_GT(tailChanged, 90);

    // A whole signal shorter than a frame and not above 100 samples: unchanged.
    KemParams predefined = s;
    predefined.estimateNoise = false;
    predefined.noisePower = 1e-4;
    const std::vector<double> shortSignal(y.begin(), y.begin() + 90);
    const KemResult r90 = KemProcessSignal(predefined, shortSignal);
    ASSERT_EQ(r90.status, KemStatus::Done);
    EXPECT_EQ(r90.out, shortSignal);
}

// The estimated noise model is the LPC of the first nv samples (their mean
// square for white noise), exactly as if it had been typed in; typed
// coefficients beyond the order are not used.
TEST(KemProcess, NoiseModelFromTheStartOrGiven) {
    std::vector<double> y = BurstsWithSilence(2400, 8000);
    const std::vector<double> noise = WhiteNoise(y.size(), 0.03, 6);
    for (size_t i = 0; i < y.size(); ++i) y[i] += noise[i];
    KemParams estimated = Defaults8k();
    estimated.q = 2;
    KemParams given = estimated;
    given.estimateNoise = false;
    const std::vector<double> lpc = KemLpc(y.data(), 800, 2);
    given.c = {lpc[0], lpc[1], 5, -7, 9, 11};
    given.noisePower = lpc[2];
    EXPECT_EQ(KemProcessSignal(estimated, y).out, KemProcessSignal(given, y).out);

    estimated.q = given.q = 0;
    double meanSquare = 0;
    for (int t = 0; t < 800; ++t) meanSquare += y[t] * y[t];
    given.noisePower = meanSquare / 800;
    EXPECT_EQ(KemProcessSignal(estimated, y).out, KemProcessSignal(given, y).out);
}

TEST(KemProcess, OutputStaysFiniteOnHardInputs) {
    // All zeros: all zeros out (every solver is singular here).
    {
        const std::vector<double> zeros(4000, 0.0);
        const KemResult r = KemProcessSignal(Defaults8k(), zeros);
        ASSERT_EQ(r.status, KemStatus::Done);
        EXPECT_EQ(r.out, zeros);
        // q = 0 and pre-defined noise of zero power take other roads to the same place.
        KemParams white = Defaults8k();
        white.q = 0;
        EXPECT_EQ(KemProcessSignal(white, zeros).out, zeros);
        KemParams given = Defaults8k();
        given.estimateNoise = false;
        EXPECT_EQ(KemProcessSignal(given, zeros).out, zeros);
    }
    struct Case {
        const char* name;
        std::vector<double> y;
        int p, L, fs;
    };
    std::vector<double> speech16 = BurstsWithSilence(16000, 16000);
    const std::vector<double> n16 = WhiteNoise(speech16.size(), 0.05, 9);
    for (size_t i = 0; i < speech16.size(); ++i) speech16[i] += n16[i];
    const Case cases[] = {
        {"white Gaussian noise", WhiteNoise(16000, 0.1, 1), 10, 200, 8000},
        {"bursts with digital silence", BurstsWithSilence(16000, 8000), 10, 200, 8000},
        {"order 16, 2000-sample frames", speech16, 16, 2000, 16000},
    };
    for (const Case& c : cases) {
        KemParams s = Defaults8k();
        s.p = c.p;
        s.frameLength = c.L;
        s.fs = c.fs;
        const KemResult r = KemProcessSignal(s, c.y);
        ASSERT_EQ(r.status, KemStatus::Done) << c.name;
        EXPECT_TRUE(AllFinite(r.out)) << c.name;
    }
}

TEST(KemProcess, CumulantEstimateFallsBackOnSilence) {
    const std::vector<double> zeros(200, 0.0);
    for (double v : KemCumulantAr(zeros.data(), 200, 10)) EXPECT_EQ(v, 0.0);
    // Gaussian noise has no fourth-order cumulants: whatever the system gives, it is finite.
    const std::vector<double> w = WhiteNoise(2000, 1, 11);
    for (double v : KemCumulantAr(w.data(), 2000, 4)) EXPECT_TRUE(std::isfinite(v));
    bool solved = true;
    const std::vector<double> a = KemLpc(zeros.data(), 200, 4, &solved);
    EXPECT_FALSE(solved);
    EXPECT_EQ(a, std::vector<double>(5, 0.0));
}

TEST(KemProcess, LimitsRefuseWithTheirText) {
    struct Case {
        const char* name;
        KemParams params;
        int64_t n;
        const char* words;
    };
    auto with = [](auto change) {
        KemParams s = Defaults8k();
        change(s);
        return s;
    };
    const Case cases[] = {
        {"order 0", with([](KemParams& s) { s.p = 0; }), 8000, "between 1 and 16"},
        {"order 17", with([](KemParams& s) { s.p = 17; }), 8000, "between 1 and 16"},
        {"11 iterations", with([](KemParams& s) { s.iterations = 11; }), 8000, "between 1 and 10"},
        {"noise order 7", with([](KemParams& s) { s.q = 7; }), 8000, "between 0 and 6"},
        {"250 ms at 16 kHz", with([](KemParams& s) { s.fs = 16000; s.frameLength = 4000; }), 80000,
         "4000 samples at 16000 Hz"},
        {"frame of 79", with([](KemParams& s) { s.frameLength = 79; }), 8000, "between 80 and 2000"},
        {"signal as long as the noise", Defaults8k(), 800, "longer than the noise segment (800 samples)"},
        {"noise segment too short", with([](KemParams& s) { s.noiseSeconds = 0.0001; }), 8000,
         "at least 20 samples; it holds 0"},
    };
    for (const Case& c : cases) {
        const std::string text = KemCheckParams(c.params, c.n);
        EXPECT_NE(text.find(c.words), std::string::npos) << c.name << ": " << text;
        const KemResult r = KemProcessSignal(c.params, std::vector<double>(static_cast<size_t>(c.n), 0.1));
        EXPECT_EQ(r.status, KemStatus::Refused) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    // The noise length does not matter with given noise coefficients.
    KemParams given = Defaults8k();
    given.estimateNoise = false;
    given.noiseSeconds = 10;
    EXPECT_EQ(KemCheckParams(given, 8000), "");
}

TEST(KemRun, ReportStopAndRefusal) {
    RecordingNotifier notifier;
    std::vector<int16_t> samples(8000);
    std::mt19937 rng(2);
    std::normal_distribution<double> g(0, 3000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::clamp(g(rng) + ((i / 40) % 2 ? 32767.0 : -32768.0), -32768.0, 32767.0));
    auto w = MakeWav16(samples);
    w->m_name = "noisy";
    KemSettings settings;
    settings.noiseLengthMs = 100.7;
    KemRunOutput out;
    ASSERT_EQ(RunKem(*w, nullptr, settings, nullptr, {}, out), KemStatus::Done);
    EXPECT_EQ(w->m_name, "noisy (KLMN)");
    EXPECT_EQ(out.report,
              "Kalman filtering module has been applied:\r\n\r\nParameters:\r\nFrame length\t: 25 ms\r\n"
              "Speech LPC order\t: 10\r\nNumber of iterations\t: 5\r\nNoise LPC order\t: 1\r\n"
              "Estimate noise from beginning of signal\r\nusing\t\t: 100 ms\r\n\r\n"
              "Select original file in order to evaluate segmental SNR, LSD & PESQ.");
    EXPECT_EQ(w->m_info, out.report);
    settings.estimateNoise = false;
    EXPECT_EQ(KemParameterReport(settings).substr(KemParameterReport(settings).size() - 38),
              "Use pre-defined noise coefficients\r\n\r\n");

    // Stopped after the first frame: nothing changes, the question was asked once.
    auto again = MakeWav16(samples);
    again->m_name = "noisy";
    notifier.answer = false;
    KemSettings defaults;
    ASSERT_EQ(RunKem(*again, nullptr, defaults, nullptr, [] { return true; }, out), KemStatus::Stopped);
    EXPECT_EQ(again->m_name, "noisy");
    EXPECT_EQ(SamplesOf(*again), std::vector<int>(samples.begin(), samples.end()));
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");

    // Refused: the text names the limit, nothing changes.
    KemSettings longFrames;
    longFrames.frameLengthMs = 250;
    auto w16 = MakeWav16(samples, 1, 16000);
    EXPECT_EQ(RunKem(*w16, nullptr, longFrames, nullptr, {}, out), KemStatus::Refused);
    EXPECT_NE(out.error.find("4000 samples at 16000 Hz"), std::string::npos) << out.error;
    EXPECT_EQ(SamplesOf(*w16), std::vector<int>(samples.begin(), samples.end()));
}

TEST(KemRun, ReportsProgressPerFrame) {
    struct Recorder : ProgressSink {
        std::vector<int> seen;
        void SetPercent(int p) override { seen.push_back(p); }
    } progress;
    const std::vector<double> y = WhiteNoise(1000, 0.1, 8);
    ASSERT_EQ(KemProcessSignal(Defaults8k(), y, &progress).status, KemStatus::Done);
    EXPECT_EQ(progress.seen, (std::vector<int>{20, 40, 60, 80, 100}));
}
