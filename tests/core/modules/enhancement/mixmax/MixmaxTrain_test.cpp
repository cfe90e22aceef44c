// Training of the speech model: the training windows and EM against
// scipy/scikit-learn figures (tests/data/enhancement, written by
// scripts/make_mixmax_fixtures.py), the closed form of one component, and
// the limits of the training signal.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/modules/enhancement/EnhancementFixtures.h"
#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"
#include "core/modules/enhancement/mixmax/MixmaxTrain.h"
#include "support/TestSupport.h"

using namespace testing_support;
using enhancement_test::ReadTable;
using enhancement_test::RelativeDifference;

namespace {

// Builds a 1-based F × K matrix from row-major values: value f·K + k lands at (f + 1, k + 1). A
// failed allocation is recorded as a test failure, but the matrix is still returned.
MixmaxMatrix FramesOf(const std::vector<double>& values, int F, int K) {
    MixmaxMatrix m;
    EXPECT_TRUE(MixmaxAllocMatrix(m, 1, F, 1, K));
    for (int f = 0; f < F; ++f)
        for (int k = 0; k < K; ++k) m(f + 1, k + 1) = values[static_cast<size_t>(f) * K + k];
    return m;
}

// Noise-like 16-bit samples with a slowly changing colour, so that the
// spectra differ from frame to frame.
std::vector<int16_t> TrainingSignal(int64_t count, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 3000.0);
    std::vector<int16_t> x(static_cast<size_t>(count));
    double prev = 0;
    for (int64_t i = 0; i < count; ++i) {
        // The AR(1) coefficient swings between −0.9 and 0.9 over 40000 samples. Because its
        // magnitude stays below 1, the filter stays stable while the colour drifts. The cast after
        // clamping drops the fraction.
        const double a = 0.9 * std::sin(2 * M_PI * static_cast<double>(i) / 40000.0);
        prev = a * prev + gauss(rng);
        x[i] = static_cast<int16_t>(std::clamp(prev, -32768.0, 32767.0));
    }
    return x;
}

// Vowel-like bursts at 8 kHz in white noise: 0.6 s of twelve harmonics of
// 130 Hz in every second.
std::vector<int16_t> Bursts(double seconds, double noiseLevel, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noiseLevel);
    std::vector<int16_t> x(static_cast<size_t>(seconds * 8000));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / 8000;
        double v = gauss(rng);
        if (std::fmod(t, 1.0) > 0.4)
            for (int h = 1; h <= 12; ++h) v += 6000.0 / h * std::sin(2 * M_PI * 130 * h * t + h) * (1 + 0.3 * std::sin(t));
        x[i] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
    }
    return x;
}

}  // namespace

// For each of the four window kinds at length 16, every point must agree with the table within
// 1e-15. The rectangular kind must be all ones.
TEST(MixmaxTrain, WindowsAreTheMiddleOfTheSymmetricScipyWindows) {
    const auto table = ReadTable("mixmax_windows.txt");
    ASSERT_FALSE(table.empty());
    for (int kind = 0; kind < 4; ++kind) {
        const std::vector<double>& expected = table.at("window_" + std::to_string(kind));
        const std::vector<double> w = MixmaxTrainingWindow(kind, 16);
        ASSERT_EQ(w.size(), expected.size());
        for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], expected[i], 1e-15) << kind << " " << i;
    }
    for (double v : MixmaxTrainingWindow(MixmaxRectangular, 16)) EXPECT_EQ(v, 1.0);
}

TEST(MixmaxTrain, EmMatchesScikitLearnAfterOneAndFiveIterations) {
    const auto table = ReadTable("mixmax_em.txt");
    ASSERT_FALSE(table.empty());
    // The table gives F frames of K values and M components. Means and deviations are stored
    // row-major per component (index m·K + k), while the model matrices are 1-based.
    const int F = static_cast<int>(table.at("shape")[0]), K = static_cast<int>(table.at("shape")[1]),
              M = static_cast<int>(table.at("shape")[2]);
    const MixmaxMatrix frames = FramesOf(table.at("frames"), F, K);
    for (int iterations : {1, 5}) {
        MixmaxModel model;
        ASSERT_TRUE(MixmaxEmTrain(frames, M, iterations, nullptr, model));
        const std::string s = std::to_string(iterations);
        double worst = 0;
        for (int m = 0; m < M; ++m) {
            worst = std::max(worst, RelativeDifference(model.weights[m], table.at("weights_" + s)[m]));
            for (int k = 0; k < K; ++k) {
                worst = std::max(worst, RelativeDifference(model.means(m + 1, k + 1), table.at("means_" + s)[m * K + k]));
                worst = std::max(worst, RelativeDifference(model.stdDevs(m + 1, k + 1), table.at("stds_" + s)[m * K + k]));
            }
        }
        // The worst relative difference over all weights, means and deviations must stay within
        // 1e-8, both after one iteration and after five.
        EXPECT_LE(worst, 1e-8) << iterations << " iterations";
    }
}

// With one component, a single EM step must give weight 1, the column mean, and the population
// spread (divided by F, not F − 1) of each of the K values.
TEST(MixmaxTrain, OneComponentGivesTheAverageAndSpreadOfAllFrames) {
    std::mt19937 rng(9);
    std::normal_distribution<double> gauss(0.0, 2.0);
    const int F = 50, K = 4;
    std::vector<double> values(F * K);
    for (double& v : values) v = gauss(rng);
    MixmaxModel model;
    ASSERT_TRUE(MixmaxEmTrain(FramesOf(values, F, K), 1, 1, nullptr, model));
    EXPECT_NEAR(model.weights[0], 1.0, 1e-15);
    for (int k = 0; k < K; ++k) {
        double mean = 0, sq = 0;
        for (int f = 0; f < F; ++f) mean += values[f * K + k];
        mean /= F;
        for (int f = 0; f < F; ++f) sq += (values[f * K + k] - mean) * (values[f * K + k] - mean);
        EXPECT_NEAR(model.means(1, k + 1), mean, 1e-12);
        EXPECT_NEAR(model.stdDevs(1, k + 1), std::sqrt(sq / F), 1e-12);
    }
}

TEST(MixmaxTrain, NeedsAThousandFramesAndASoundSignal) {
    TempDir dir;
    const int N = 16;
    const std::string path = dir.File("trained.mmx");
    std::string error;
    // For N = 16 this is 999·16 + 15 = 15999 samples, one short of 1000 × 16. The call must fail
    // and write no file.
    std::vector<int16_t> x = TrainingSignal(999 * N + N - 1);
    EXPECT_FALSE(MixmaxTrainModel(4, N, x.data(), static_cast<int64_t>(x.size()), 2, path, MixmaxHann, nullptr, error));
    EXPECT_EQ(error, "Not enough frames in signal to contruct a speech model");
    EXPECT_FALSE(std::filesystem::exists(path));

    x = TrainingSignal(1000 * N);
    error.clear();
    ASSERT_TRUE(MixmaxTrainModel(4, N, x.data(), static_cast<int64_t>(x.size()), 2, path, MixmaxHann, nullptr, error))
        << error;
    MixmaxModel model;
    MixmaxHeader header;
    ASSERT_TRUE(MixmaxReadModel(path, model, header));
    // The header must carry back the iterations, frame size and mixture count passed to training.
    EXPECT_EQ(header.iterations, 2);
    EXPECT_EQ(header.frameSize, N);
    EXPECT_EQ(header.mixtures, 4);

    const std::vector<int16_t> zeros(1000 * N, 0);
    // Here error is not cleared. The equality check holds only if the call replaces the earlier
    // message rather than appending to it.
    EXPECT_FALSE(MixmaxTrainModel(4, N, zeros.data(), 1000 * N, 2, path, MixmaxRectangular, nullptr, error));
    EXPECT_EQ(error, "The training signal is silent: a speech model cannot be made from it");

    // The file name sits in a folder that does not exist, so writing it fails.
    const std::string unwritable = dir.File("no such folder/model.mmx");
    EXPECT_FALSE(MixmaxTrainModel(4, N, x.data(), static_cast<int64_t>(x.size()), 2, unwritable, MixmaxRectangular,
                                  nullptr, error));
    EXPECT_EQ(error, "Could not write the speech model file " + unwritable);
}

TEST(MixmaxTrain, SpeechWithSilentPausesMakesAModelThatDenoises) {
    // Training with the dialog's defaults on a signal whose pauses are exact
    // zeros: the silent frames stay out of the model, which reads back and
    // denoises.
    TempDir dir;
    const std::string path = dir.File("gated.mmx");
    // 34 s at 8000 Hz with the first 0.4 s of every second set to zero.
    std::vector<int16_t> clean = TrainingSignal(34 * 8000);
    for (size_t i = 0; i < clean.size(); ++i)
        if (std::fmod(i / 8000.0, 1.0) < 0.4) clean[i] = 0;
    std::string error;
    // 20 mixtures, frames of 256 samples and 5 EM iterations.
    ASSERT_TRUE(MixmaxTrainModel(20, 256, clean.data(), static_cast<int64_t>(clean.size()), 5, path,
                                 MixmaxRectangular, nullptr, error))
        << error;
    MixmaxModel model;
    MixmaxHeader header;
    ASSERT_TRUE(MixmaxReadModel(path, model, header));
    // ln(eps) is -36; no component may sit down there.
    EXPECT_GT(*std::min_element(model.means.data.begin(), model.means.data.end()), -20);
    EXPECT_GT(header.low, -1000);

    // 4 s of bursts in noise with sigma 1500. The copy in before keeps the noisy signal, because
    // denoising overwrites noisy in place.
    std::vector<int16_t> noisy = Bursts(4, 1500, 9);
    const std::vector<int16_t> before = noisy;
    ASSERT_TRUE(MixmaxDenoise(path, noisy.data(), static_cast<int64_t>(noisy.size()), 8000, MixmaxDenoiseParams{},
                              nullptr, nullptr, error))
        << error;
    // The output is rescaled as a whole: the bursts must stand out more
    // against the pauses than before (a model of coloured noise knows
    // nothing of vowels, so the gain is small).
    auto power = [](const std::vector<int16_t>& s, double from, double to) {
        double p = 0;
        for (int sec = 0; sec < 4; ++sec)
            for (int i = int(8000 * (sec + from)); i < int(8000 * (sec + to)); ++i) p += double(s[i]) * s[i];
        return p;
    };
    // The burst-to-pause power ratio in dB, before and after denoising.
    const double gainBefore = 10 * std::log10(power(before, 0.5, 0.95) / power(before, 0.1, 0.3));
    const double gainAfter = 10 * std::log10(power(noisy, 0.5, 0.95) / power(noisy, 0.1, 0.3));
    EXPECT_GT(gainAfter, gainBefore) << gainBefore << " dB -> " << gainAfter << " dB";
}

TEST(MixmaxTrain, FrameSpectraAreLogMagnitudesOfTheWindowedFrames) {
    // A frame holding one cosine over a whole number of periods: bin 2
    // carries N/2 times the amplitude, the others next to nothing.
    const int N = 32;
    // Two identical frames of 32 samples, each holding exactly two periods of a cosine of
    // amplitude 3.
    std::vector<double> x(2 * N);
    for (int i = 0; i < 2 * N; ++i) x[i] = 3 * std::cos(2 * M_PI * 2 * i / N);
    MixmaxMatrix spectra;
    ASSERT_TRUE(MixmaxFrameSpectra(x.data(), 2, N, MixmaxRectangular, spectra));
    ASSERT_EQ(spectra.Rows(), 2);
    // N / 2 + 1 = 17 columns: bins 0 to 16 of a real frame.
    ASSERT_EQ(spectra.Cols(), N / 2 + 1);
    for (int f = 1; f <= 2; ++f) {
        // Bin 2 sits in column 3 because columns are 1-based. Its magnitude is 3 · 32 / 2 = 48, so
        // its log is ln 48. Column 6 (bin 5) must be below −25.
        EXPECT_NEAR(spectra(f, 3), std::log(3.0 * N / 2), 1e-12);
        EXPECT_LT(spectra(f, 6), -25);
    }
}
