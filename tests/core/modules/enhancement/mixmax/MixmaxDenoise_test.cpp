// Mix-Max denoising: the per-frame estimate against numpy/scipy figures
// (tests/data/enhancement/mixmax_estimator.txt, written by
// scripts/make_mixmax_fixtures.py), the floor table, the analysis window,
// and whole runs with the shipped model.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/modules/enhancement/EnhancementFixtures.h"
#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"
#include "core/modules/enhancement/mixmax/MixmaxSupport.h"
#include "core/modules/enhancement/mixmax/MixmaxVad.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace mixmax_test;
using enhancement_test::ReadTable;
using enhancement_test::RelativeDifference;

namespace {

// Speech-like test input at `rate`: bursts of a harmonic vowel with pauses of
// low white noise between them.
std::vector<int16_t> BurstSignal(double seconds, int rate, double noiseLevel = 200, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noiseLevel);
    const auto count = static_cast<int64_t>(seconds * rate);
    std::vector<int16_t> x(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Samples whose position within the current second is past 0.4 s carry the vowel, so the
        // first 0.4 s of every second is noise only; at 8000 Hz that is samples 0 to 3200 of each
        // second.
        const bool voiced = std::fmod(t, 1.0) > 0.4;
        double v = gauss(rng);
        if (voiced)
            for (int h = 1; h <= 12; ++h) v += 6000.0 / h * std::sin(2 * M_PI * 130 * h * t + h);
        // Rounding and clamping before the cast keep the sum in the int16 range. Twelve harmonics
        // can peak near 6000 × 3.1 ≈ 18600, plus noise.
        x[i] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
    }
    return x;
}

// Owns one int16 buffer per segment, each filled with -32768 so that untouched entries can be told
// from written ones. It also owns the table of segment pointers that MixmaxCurve refers to. An
// instance must outlive any use of its curve.
struct Curves {
    explicit Curves(int segments, int points) : data(segments, std::vector<int16_t>(points, -32768)) {
        for (auto& d : data) pointers.push_back(d.data());
        curve = MixmaxCurve{pointers.data(), segments, points};
    }
    std::vector<std::vector<int16_t>> data;
    std::vector<int16_t*> pointers;
    MixmaxCurve curve;
};

}  // namespace

TEST(MixmaxDenoise, FrameEstimateMatchesNumpyTermByTerm) {
    const auto t = ReadTable("mixmax_estimator.txt");
    ASSERT_FALSE(t.empty());
    // The fixture's shape row gives M mixtures and an N-point frame; K counts the one-sided
    // spectrum bins, e.g. N = 256 gives K = 129.
    const int M = static_cast<int>(t.at("shape")[0]), N = static_cast<int>(t.at("shape")[1]), K = N / 2 + 1;
    MixmaxModel model;
    model.mixtures = M;
    model.weights = t.at("weights");
    // The matrices are sized for M by K before their data vectors are replaced wholesale by the
    // fixture's, so those vectors must already hold M·K values in the matching order.
    ASSERT_TRUE(MixmaxAllocMatrix(model.means, 1, M, 1, K));
    ASSERT_TRUE(MixmaxAllocMatrix(model.stdDevs, 1, M, 1, K));
    model.means.data = t.at("means");
    model.stdDevs.data = t.at("stds");
    const MixmaxNoiseStats noise{t.at("noise_mean"), t.at("noise_std")};
    const std::vector<double>& fa = t.at("floor_args");
    // The fixture stores floor_args as low, high, threshold, rate, while MixmaxFloorTable takes
    // frame size, rate, threshold, low, high; hence the reordered indices.
    const std::vector<double> floor = MixmaxFloorTable(N, static_cast<int>(fa[3]), static_cast<int>(fa[2]), fa[0], fa[1]);
    const std::vector<double>& expectedFloor = t.at("floor");
    ASSERT_EQ(floor.size(), expectedFloor.size());
    // Exact equality is expected because each entry is just the log of one of the two floors.
    for (int b = 0; b < K; ++b) EXPECT_EQ(floor[b], expectedFloor[b]) << b;

    // Both estimators share model, noise, level and floor and differ only in the last flag.
    MixmaxEstimator plain(model, noise, t.at("level")[0], floor, false);
    MixmaxEstimator post(model, noise, t.at("level")[0], floor, true);
    for (int f = 0; f < 3; ++f) {
        const std::string p = "frame" + std::to_string(f) + "_";
        const std::vector<double>& y = t.at(p + "y");
        MixmaxFrameTerms terms;
        std::vector<double> x(N), xPost(N);
        // Only the plain estimator is asked for its intermediate terms; the post-processed one is
        // compared on its output alone.
        plain.Estimate(y.data(), x.data(), &terms);
        post.Estimate(y.data(), xPost.data());
        const std::vector<std::pair<std::string, const std::vector<double>*>> checks = {
            {"gn", &terms.gn}, {"Gn", &terms.Gn}, {"rn", &terms.rn}, {"gs", &terms.gs}, {"Gs", &terms.Gs},
            {"rs", &terms.rs}, {"P", &terms.P},   {"E", &terms.E},   {"l", &terms.l},   {"q", &terms.q}};
        // Every intermediate term must match the numpy figure to a relative difference of 1e-10,
        // and its length must match first.
        for (const auto& [key, values] : checks) {
            const std::vector<double>& expected = t.at(p + key);
            ASSERT_EQ(values->size(), expected.size()) << key;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_LE(RelativeDifference((*values)[i], expected[i]), 1e-10) << p << key << "[" << i << "]";
        }
        const std::vector<double>& ex = t.at(p + "x");
        // Only the first K entries of the plain output are compared, while the post-processed
        // output is checked over all N entries.
        for (int b = 0; b < K; ++b) EXPECT_LE(RelativeDifference(x[b], ex[b]), 1e-10) << p << "x " << b;
        const std::vector<double>& exPost = t.at(p + "xpost");
        ASSERT_EQ(exPost.size(), static_cast<size_t>(N));
        for (int b = 0; b < N; ++b) EXPECT_LE(RelativeDifference(xPost[b], exPost[b]), 1e-10) << p << "xpost " << b;
    }
}

TEST(MixmaxDenoise, FloorTableSplitsAtTheThresholdBin) {
    const double lo = std::log(0.35), hi = std::log(0.18);
    struct Case {
        // lastLowBin is the highest bin still given the Low floor; every later bin takes High.
        int rate, thresholdHz, lastLowBin;  // -1: no bin takes Low
    };
    // 256-point frames: bin b lies at b (rate / 2) / 128 Hz.
    for (const Case& c : {Case{8000, 0, 0}, Case{8000, 4000, 128}, Case{8000, 1120, 35}, Case{16000, 1120, 17},
                          Case{16000, 4000, 64}, Case{8000, 30, 0}, Case{16000, 8000, 128}}) {
        // With 256 points, bins are 31.25 Hz apart at 8000 Hz, so 1120 Hz falls at 35.84 and bin
        // 35 is the last Low bin. At 16000 Hz the spacing is 62.5 Hz, giving 17.92 and bin 17. A 0
        // Hz or 30 Hz threshold still leaves bin 0 Low.
        const std::vector<double> table = MixmaxFloorTable(256, c.rate, c.thresholdHz, 0.35, 0.18);
        ASSERT_EQ(table.size(), 129u);
        for (int b = 0; b <= 128; ++b)
            EXPECT_EQ(table[b], b <= c.lastLowBin ? lo : hi) << c.rate << " Hz, " << c.thresholdHz << " Hz, bin " << b;
    }
}

TEST(MixmaxDenoise, AnalysisWindowSumsToOneAtHalfFrameHop) {
    for (int n : {16, 256, 1024}) {
        const std::vector<double> w = MixmaxAnalysisWindow(n);
        // The last sample is exactly zero; each pair of samples half a frame apart must sum to 1,
        // so frames overlapped at a hop of N/2 add back to unit gain.
        EXPECT_EQ(w[n - 1], 0.0);
        for (int i = 0; i < n / 2; ++i) EXPECT_NEAR(w[i] + w[i + n / 2], 1.0, 1e-15) << n << " " << i;
    }
}

TEST(MixmaxDenoise, RefusesWhatItCannotDenoise) {
    TempDir dir;
    const MixmaxDenoiseParams params;
    std::string error;
    // Two seconds at 8000 Hz give 16000 samples, enough for the later cases that only vary the
    // model path.
    std::vector<int16_t> x = BurstSignal(2, 8000);
    const std::vector<int16_t> original = x;
    struct Case {
        const char* name;
        std::string path;
        int64_t count;
        const char* error;
    };
    // One hundred bytes of 0x01 give a model file that exists but cannot be parsed.
    WriteBytes(dir.File("bad.mmx"), std::vector<uint8_t>(100, 1));
    const std::vector<Case> cases = {
        {"no samples", ShippedModel(), 0, "Empty signal selected"},
        {"missing model", dir.File("none.mmx"), 16000, "Bad parameter file specified"},
        {"malformed model", dir.File("bad.mmx"), 16000, "Bad parameter file specified"},
        {"under 25 frames", ShippedModel(), 25 * 256 - 1, "Not enough signal frames to work on"},
    };
    // Each refusal must produce exactly the expected message, not just a false return.
    for (const Case& c : cases) {
        EXPECT_FALSE(MixmaxDenoise(c.path, x.data(), c.count, 8000, params, nullptr, nullptr, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    std::vector<int16_t> zeros(16000, 0);
    EXPECT_FALSE(MixmaxDenoise(ShippedModel(), zeros.data(), 16000, 8000, params, nullptr, nullptr, error));
    EXPECT_EQ(error, "The signal is silent: there is nothing to denoise");
    // Every refused call above wrote nothing into the caller's buffer.
    EXPECT_EQ(x, original);

    // Speech without a pause: a loud vowel from the first sample to the last.
    std::vector<int16_t> vowel(16000);
    for (size_t i = 0; i < vowel.size(); ++i) {
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += 6000.0 / h * std::sin(2 * M_PI * 130 * h * i / 8000.0 + h);
        vowel[i] = static_cast<int16_t>(std::lround(v));
    }
    // The VAD gives one flag per 80 samples, so 16000 samples yield 200 flags.
    const std::vector<uint8_t> flags = MixmaxVadFlags(std::vector<double>(vowel.begin(), vowel.end()).data(), 16000);
    ASSERT_EQ(flags.size(), 200u);
    // With no pause anywhere the VAD flags no frame as noise, and the denoiser refuses because it
    // has nothing to estimate the noise from.
    EXPECT_FALSE(MixmaxDenoise(ShippedModel(), vowel.data(), 16000, 8000, params, nullptr, nullptr, error));
    EXPECT_EQ(error, "The VAD wasn`t able to recognize any noise in the signal");
}

TEST(MixmaxDenoise, VadClassifiesTheLastCompleteFrameOnly) {
    std::vector<int16_t> x = BurstSignal(1, 8000);
    std::vector<double> d(x.begin(), x.end());
    // A trailing partial 80-sample frame is dropped rather than classified, so 7999 samples give
    // 99 flags.
    EXPECT_EQ(MixmaxVadFlags(d.data(), 8000).size(), 100u);  // an exact multiple of 80
    EXPECT_EQ(MixmaxVadFlags(d.data(), 7999).size(), 99u);
    // Over three seconds the later pauses (the first 0.4 s of every second)
    // are found, and the vowels are speech.
    x = BurstSignal(3, 8000);
    d.assign(x.begin(), x.end());
    const std::vector<uint8_t> flags = MixmaxVadFlags(d.data(), 24000);
    ASSERT_EQ(flags.size(), 300u);
    int speech = 0, noise = 0;
    for (int sec = 1; sec < 3; ++sec) {
        // Each flag covers 10 ms at 8000 Hz. Frames 5 to 39 of each later second lie inside the
        // pause and frames 45 to 99 lie in the vowel. This gives 70 pause frames and 110 vowel
        // frames over the two seconds checked.
        for (int k = 100 * sec + 5; k < 100 * sec + 40; ++k) noise += 1 - flags[k];
        for (int k = 100 * sec + 45; k < 100 * sec + 100; ++k) speech += flags[k];
    }
    EXPECT_GE(noise, 20);  // the hangover keeps the start of a pause as speech
    EXPECT_GE(speech, 105);
}

TEST(MixmaxDenoise, ZeroesTheTailAndBoundsBelowWithUnitFloor) {
    const int N = 256;
    std::vector<int16_t> x = BurstSignal(4, 8000);
    // Four seconds minus 100 samples leaves 31900 samples. That is 124 whole frames, which is
    // 31744 samples, plus a 156-sample tail.
    x.resize(x.size() - 100);  // not a multiple of N
    const int64_t count = static_cast<int64_t>(x.size());
    const int64_t L = count / N * N;
    // Frames overlap by half, so L = 31744 gives 2·124 − 1 = 247 analysis frames.
    const int frames = static_cast<int>(2 * L / N - 1);
    // The noisy and cleaned curves hold one 128-bin segment per frame; the two density curves hold
    // one 400-point segment per bin.
    Curves noisy(frames, N / 2), cleaned(frames, N / 2), speech(N / 2, 400), noisePdf(N / 2, 400);
    const MixmaxGraphBuffers graphs{speech.curve, noisePdf.curve, noisy.curve, cleaned.curve};
    MixmaxDenoiseParams params;
    // Setting both floors to 1 means the cleaned magnitude cannot drop below the noisy one.
    params.low = params.high = 1;
    std::string error;
    ASSERT_TRUE(MixmaxDenoise(ShippedModel(), x.data(), count, 8000, params, &graphs, nullptr, error)) << error;
    // Samples past the last whole frame must come back as zeros.
    for (int64_t j = L; j < count; ++j) EXPECT_EQ(x[j], 0) << j;
    bool anyNonZero = false;
    for (int64_t j = 0; j < L; ++j) anyNonZero |= x[j] != 0;
    EXPECT_TRUE(anyNonZero);
    // With Low = High = 1 the cleaned magnitude is at least the noisy one.
    for (int k = 0; k < frames; ++k)
        for (int b = 0; b < N / 2; ++b) {
            // The sentinel check shows that every frame's noisy curve was actually written before
            // it is compared.
            ASSERT_NE(noisy.data[k][b], -32768) << k;
            EXPECT_GE(cleaned.data[k][b], noisy.data[k][b]) << "frame " << k << " bin " << b;
        }
    // Both density curves start on every bin.
    for (int b = 0; b < N / 2; ++b) {
        EXPECT_NE(speech.data[b][0], -32768);
        EXPECT_NE(noisePdf.data[b][0], -32768);
    }
}

TEST(MixmaxDenoise, SixteenKilohertzSignalIsDenoised) {
    // Vowel bursts in white noise at 16 kHz: the pauses get quieter.
    std::vector<int16_t> x = BurstSignal(4, 16000, 1500);
    const std::vector<int16_t> noisy = x;
    std::string error;
    Curves noisyCurve(1000, 128), cleanedCurve(1000, 128);
    // Only the noisy and cleaned curves are requested; the two density curves are passed empty.
    const MixmaxGraphBuffers graphs{{}, {}, noisyCurve.curve, cleanedCurve.curve};
    ASSERT_TRUE(MixmaxDenoise(ShippedModel(), x.data(), static_cast<int64_t>(x.size()), 16000, MixmaxDenoiseParams{},
                              &graphs, nullptr, error))
        << error;
    auto pausePower = [](const std::vector<int16_t>& s) {
        double p = 0;
        for (int sec = 0; sec < 4; ++sec)
            for (int i = 16000 * sec + 1600; i < 16000 * sec + 4800; ++i) p += double(s[i]) * s[i];
        return p;
    };
    auto voicedPower = [](const std::vector<int16_t>& s) {
        double p = 0;
        for (int sec = 0; sec < 4; ++sec)
            for (int i = 16000 * sec + 8000; i < 16000 * sec + 15000; ++i) p += double(s[i]) * s[i];
        return p;
    };
    const double before = 10 * std::log10(voicedPower(noisy) / pausePower(noisy));
    const double after = 10 * std::log10(voicedPower(x) / pausePower(x));
    // The vowel-to-pause power ratio must rise by more than 6 dB.
    EXPECT_GT(after, before + 6) << before << " dB -> " << after << " dB";
}
