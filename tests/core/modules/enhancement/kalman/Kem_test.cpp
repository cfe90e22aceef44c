// The Kalman filter with EM: LPC against statsmodels' Yule-Walker, one Kalman
// pass against a direct numpy filter (both in tests/data/enhancement, made by
// scripts/make_kalman_fixtures.py), the framing of a run, the guards that keep
// the output finite, stable models and quiet stretches that stay quiet, the
// limits and the module's report.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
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

constexpr double kLsb = 1.0 / 32768;

// A vowel-like sound: a pulse train at f0 through formant resonators at 600,
// 1400 and 2600 Hz, peak amplitude amp, on 16-bit steps with ±1 step of dither.
// It starts and stops at full level, as synthetic speech does.
std::vector<double> Vowel(int n, double f0, double amp, unsigned seed) {
    const int fs = 8000;
    const double formants[3] = {600, 1400, 2600}, bandwidths[3] = {80, 100, 140};
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; i += static_cast<int>(fs / f0)) x[i] = 1;
    for (int k = 0; k < 3; ++k) {
        const double r = std::exp(-M_PI * bandwidths[k] / fs), a1 = 2 * r * std::cos(2 * M_PI * formants[k] / fs),
                     a2 = -r * r;
        double y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = v + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::mt19937 rng(seed);
    for (double& v : x) v = (std::round(v / peak * amp / kLsb) + static_cast<int>(rng() % 3) - 1) * kLsb;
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
// coefficients beyond the order are not used, and an unstable typed model is
// made stable.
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

    // Typed coefficients of an unstable noise filter (pole 1.25) run as their
    // mirror image (pole 0.8); the typed power is kept.
    KemParams unstable = given;
    unstable.q = 1;
    unstable.c = {-1.25, 0, 0, 0, 0, 0};
    unstable.noisePower = 1e-3;
    KemParams mirrored = unstable;
    mirrored.c[0] = -0.8;
    EXPECT_EQ(KemProcessSignal(unstable, y).out, KemProcessSignal(mirrored, y).out);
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

// Roots outside the unit circle are mirrored into it, which keeps the shape
// of |A(e^jw)|; a root on the circle moves just inside; a stable polynomial
// is left alone.
TEST(KemStability, UnstableRootsAreMirroredIntoTheUnitCircle) {
    struct Case {
        const char* name;
        std::vector<double> a, expected;
        bool changed, shapeKept;
    };
    const double r = 1.1, c = std::cos(M_PI / 3);
    const Case cases[] = {
        {"stable: roots 0.9 and -0.5", {-0.4, -0.45}, {-0.4, -0.45}, false, true},
        {"root 1.25 with root -0.5", {-0.75, -0.625}, {-0.3, -0.4}, true, true},
        {"pair 1.1 at +-60 degrees", {-2 * r * c, r * r}, {-2 * c / r, 1 / (r * r)}, true, true},
        {"Nyquist root -1.05 with 0.5", {0.55, -0.525}, {1 / 1.05 - 0.5, -0.5 / 1.05}, true, true},
        {"root on the circle", {-1}, {-kKemMaxPoleRadius}, true, false},
    };
    for (const Case& k : cases) {
        std::vector<double> a = k.a;
        EXPECT_EQ(KemStabilize(a.data(), static_cast<int>(a.size())), k.changed) << k.name;
        ASSERT_EQ(a.size(), k.expected.size());
        for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], k.expected[j], 1e-12) << k.name << " a" << j + 1;
        // |A'(e^jw)| / |A(e^jw)| is the same at every frequency for mirrored roots.
        auto magnitude = [](const std::vector<double>& poly, double w) {
            std::complex<double> sum = 1;
            for (size_t j = 0; j < poly.size(); ++j) sum += poly[j] * std::polar(1.0, -w * (j + 1.0));
            return std::abs(sum);
        };
        if (!k.shapeKept) continue;
        const double ratio0 = magnitude(a, 0.3) / magnitude(k.a, 0.3);
        for (double w : {0.7, 1.3, 2.2, 3.0}) EXPECT_NEAR(magnitude(a, w) / magnitude(k.a, w), ratio0, 1e-9) << k.name;
    }
}

// Quiet stretches inside or after a vowel. A nearly silent frame can fit a
// model whose poles lie outside the unit circle, and the filter then grew from
// the state the vowel left until it clipped. The output must stay within twice
// the loudest input sample nearby: within two frames, which covers the frame
// a sample is in and the frame whose last state it starts from.
TEST(KemProcess, QuietStretchesStayQuiet) {
    struct Quiet {
        const char* name;
        std::function<double(int, std::mt19937&)> sample;
    };
    const Quiet kinds[] = {
        {"digital zero", [](int, std::mt19937&) { return 0.0; }},
        {"dither of one step", [](int, std::mt19937& rng) { return (static_cast<int>(rng() % 3) - 1) * kLsb; }},
        {"one-step tone at the Nyquist frequency, then zeros",
         [](int i, std::mt19937&) { return i < 100 ? (i % 2 ? -kLsb : kLsb) : 0.0; }},
        {"DC offset of 3", [](int, std::mt19937&) { return 3 * kLsb; }},
        {"lone click after silence", [](int i, std::mt19937&) { return i == 250 ? 2000 * kLsb : 0.0; }},
    };
    const KemParams params = Defaults8k();
    const int L = params.frameLength;
    for (const Quiet& kind : kinds) {
        double worstQuiet = 0;
        for (double f0 : {130.0, 220.0}) {
            for (int start : {2400, 2563}) {  // at a frame boundary and inside a frame
                for (bool embedded : {true, false}) {
                    std::vector<double> y = Vowel(start, f0, 0.5, 1);
                    std::mt19937 rng(3);
                    for (int i = 0; i < 800; ++i) y.push_back(kind.sample(i, rng));
                    if (embedded) {
                        const std::vector<double> more = Vowel(1600, 1.1 * f0, 0.4, 2);
                        y.insert(y.end(), more.begin(), more.end());
                    }
                    const KemResult r = KemProcessSignal(params, y);
                    ASSERT_EQ(r.status, KemStatus::Done);
                    const int n = static_cast<int>(y.size());
                    double worst = 0, worstNearby = 0;
                    int at = 0;
                    for (int t = 0; t < n; ++t) {
                        double nearby = 0;
                        for (int j = std::max(0, t - 2 * L); j < std::min(n, t + 2 * L + 1); ++j)
                            nearby = std::max(nearby, std::fabs(y[j]));
                        const double ratio = std::fabs(r.out[t]) / (nearby + 4 * kLsb);
                        if (ratio > worst) {
                            worst = ratio;
                            worstNearby = nearby;
                            at = t;
                        }
                        if (t >= start && t < start + 800) worstQuiet = std::max(worstQuiet, ratio);
                    }
                    EXPECT_LE(worst, 2.0) << kind.name << ", f0 " << f0 << ", quiet from " << start
                                          << (embedded ? ", embedded" : ", at the end") << ": output "
                                          << r.out[at] / kLsb << " at " << at << ", loudest input nearby "
                                          << worstNearby / kLsb;
                }
            }
        }
        std::printf("%-52s largest |output| / (loudest input nearby + 4) in the quiet stretch: %.3f\n", kind.name,
                    worstQuiet);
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
