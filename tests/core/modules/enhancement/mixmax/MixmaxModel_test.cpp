// The speech-model file: bit-exact round trip, its length, and the files the
// readers refuse; the density curves drawn from a model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/modules/enhancement/mixmax/MixmaxModel.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Weights are drawn uniformly and normalised to sum to 1. Means fall in [-3, 1) and deviations in
// [0.3, 1.3). The fixed seed makes each model repeatable.
MixmaxModel RandomModel(int mixtures, int frameSize, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int k = frameSize / 2 + 1;
    MixmaxModel m;
    m.mixtures = mixtures;
    EXPECT_TRUE(MixmaxAllocMatrix(m.means, 1, mixtures, 1, k));
    EXPECT_TRUE(MixmaxAllocMatrix(m.stdDevs, 1, mixtures, 1, k));
    double sum = 0;
    for (int i = 0; i < mixtures; ++i) sum += m.weights.emplace_back(u(rng));
    for (double& w : m.weights) w /= sum;
    for (double& v : m.means.data) v = -3 + 4 * u(rng);
    for (double& v : m.stdDevs.data) v = 0.3 + u(rng);
    return m;
}

// These helpers overwrite a double or a 32-bit integer at a byte offset, in host byte order, to
// corrupt a copy of a model file.
void PutDouble(std::vector<uint8_t>& bytes, size_t offset, double v) { std::memcpy(&bytes[offset], &v, 8); }
void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t v) { std::memcpy(&bytes[offset], &v, 4); }

}  // namespace

TEST(MixmaxModel, WrittenModelReadsBackBitExactWithTheLengthFormula) {
    TempDir dir;
    for (auto [mixtures, frameSize] : {std::pair{1, 16}, std::pair{3, 64}, std::pair{30, 1024}}) {
        const MixmaxModel model = RandomModel(mixtures, frameSize, 11u + mixtures);
        const std::string path = dir.File("model.mmx");
        ASSERT_TRUE(MixmaxWriteModel(path, model, 5, frameSize));
        const size_t k = frameSize / 2 + 1;
        // The file holds a 36-byte header, 8 bytes per weight, and two mixtures-by-k matrices of
        // doubles. For example, 3 mixtures with 64-point frames give k = 33 and 36 + 24 + 1584 =
        // 1644 bytes.
        EXPECT_EQ(ReadBytes(path).size(), 36 + 8 * mixtures + 16 * mixtures * k);

        MixmaxHeader header;
        ASSERT_TRUE(MixmaxReadHeader(path, header));
        EXPECT_EQ(header.iterations, 5);
        EXPECT_EQ(header.frameSize, frameSize);
        EXPECT_EQ(header.mixtures, mixtures);
        MixmaxModel back;
        ASSERT_TRUE(MixmaxReadModel(path, back, header));
        EXPECT_EQ(back.mixtures, mixtures);
        // Comparing raw bytes rather than values makes the round trip bit-exact, including signs
        // of zero.
        EXPECT_EQ(std::memcmp(back.weights.data(), model.weights.data(), 8 * mixtures), 0);
        EXPECT_EQ(std::memcmp(back.means.data.data(), model.means.data.data(), 8 * mixtures * k), 0);
        EXPECT_EQ(std::memcmp(back.stdDevs.data.data(), model.stdDevs.data.data(), 8 * mixtures * k), 0);

        // The display range is 20 times the natural-log range of the curves.
        double lowLn, highLn, stepLn;
        // The range is taken over frameSize / 2 bins, the same count the density curves use.
        MixmaxPdfRange(model, frameSize / 2, lowLn, highLn, stepLn);
        EXPECT_DOUBLE_EQ(header.low, 20 * lowLn);
        EXPECT_DOUBLE_EQ(header.high, 20 * highLn);
        EXPECT_DOUBLE_EQ(header.step, 20 * stepLn);
    }
}

TEST(MixmaxModel, EveryWrittenModelReadsBack) {
    // Models whose display range would pass the file's limits, and one
    // without any spread: the axis is brought within the limits, the model
    // itself is written as it is.
    struct Case {
        const char* name;
        double mean, std;  // one mean and one spread put into a random model
        double low, high;  // the display range expected in the file
    };
    const Case cases[] = {
        {"far below", -60, 2, -1000, 0},
        {"far above", 60, 2, 0, 1000},
        {"no spread", 1, 0, 19, 21},
    };
    TempDir dir;
    for (const Case& c : cases) {
        MixmaxModel model = RandomModel(2, 16, 5);
        // With no spread, every mean and every deviation is set; otherwise only one mean and one
        // deviation of the random model are pushed out.
        if (c.std == 0) {
            MixmaxFillMatrix(model.means, c.mean);
            MixmaxFillMatrix(model.stdDevs, 0);
        } else {
            model.means(1, 3) = c.mean;
            model.stdDevs(2, 4) = c.std;
        }
        const std::string path = dir.File("model.mmx");
        ASSERT_TRUE(MixmaxWriteModel(path, model, 5, 16)) << c.name;
        MixmaxModel back;
        MixmaxHeader header;
        ASSERT_TRUE(MixmaxReadModel(path, back, header)) << c.name;
        // The means read back unchanged, so only the header's display range was brought within
        // limits.
        EXPECT_EQ(std::memcmp(back.means.data.data(), model.means.data.data(), 8 * model.means.data.size()), 0)
            << c.name;
        EXPECT_GE(header.low, -1000) << c.name;
        EXPECT_LE(header.high, 1000) << c.name;
        // A zero in the expected range marks that bound as not checked for this case.
        if (c.low != 0) {
            EXPECT_DOUBLE_EQ(header.low, c.low) << c.name;
        }
        if (c.high != 0) {
            EXPECT_DOUBLE_EQ(header.high, c.high) << c.name;
        }
    }
}

TEST(MixmaxModel, ReadersRefuseMalformedFiles) {
    TempDir dir;
    const MixmaxModel model = RandomModel(2, 16, 3);
    const std::string good = dir.File("good.mmx");
    ASSERT_TRUE(MixmaxWriteModel(good, model, 5, 16));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    // Offsets match the layout for 2 mixtures and 9 bins. Weights start after the 36-byte header.
    // Deviations start after the two weights (16 bytes) and the 2 × 9 means (144 bytes), at byte
    // 196.
    const size_t weights = 36, stds = 36 + 16 + 2 * 9 * 8;

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        bool headerRefuses;  // MixmaxReadHeader fails too
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The header fields sit at byte 0 for iterations, 4 for frame size, 8 for mixtures, 12 for
    // low, 20 for high, and 28 for step.
    const std::vector<Case> cases = {
        {"31 mixtures", [](auto& b) { PutInt(b, 8, 31); }, true},
        {"0 iterations", [](auto& b) { PutInt(b, 0, 0); }, true},
        {"21 iterations", [](auto& b) { PutInt(b, 0, 21); }, true},
        {"step 0.0005", [](auto& b) { PutDouble(b, 28, 0.0005); }, true},
        {"frame 48", [](auto& b) { PutInt(b, 4, 48); }, true},
        {"frame 8", [](auto& b) { PutInt(b, 4, 8); }, true},
        {"low below -1000", [](auto& b) { PutDouble(b, 12, -1000.5); }, true},
        {"high above 1000", [](auto& b) { PutDouble(b, 20, 1000.5); }, true},
        {"low equal to high", [](auto& b) { PutDouble(b, 12, 10); PutDouble(b, 20, 10); }, true},
        {"too many points", [](auto& b) { PutDouble(b, 12, -1000); PutDouble(b, 20, 1000); PutDouble(b, 28, 0.001); },
         true},
        {"NaN step", [nan](auto& b) { PutDouble(b, 28, nan); }, true},
        {"one byte short", [](auto& b) { b.pop_back(); }, true},
        {"one byte too many", [](auto& b) { b.push_back(0); }, true},
        {"header only", [](auto& b) { b.resize(36); }, true},
        {"shorter than a header", [](auto& b) { b.resize(20); }, true},
        {"NaN mean", [nan](auto& b) { PutDouble(b, weights + 16 + 8, nan); }, false},
        {"infinite weight", [](auto& b) { PutDouble(b, weights, HUGE_VAL); }, false},
        {"negative weight", [](auto& b) { PutDouble(b, weights + 8, -0.1); }, false},
        {"negative deviation", [](auto& b) { PutDouble(b, stds + 8, -1e-3); }, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> changed = bytes;
        // Each case corrupts a fresh copy of the good bytes, so only one change is tested at a
        // time.
        c.change(changed);
        const std::string path = dir.File("bad.mmx");
        WriteBytes(path, changed);
        MixmaxHeader header;
        MixmaxModel read;
        EXPECT_FALSE(MixmaxReadModel(path, read, header)) << c.name;
        // A refused file leaves the model with no mixtures rather than partly filled.
        EXPECT_EQ(read.mixtures, 0) << c.name;
        EXPECT_FALSE(MixmaxParseModel(changed.data(), changed.size(), read, header)) << c.name;
        // The header reader also rejects a wrong file length, but it accepts bad values that lie
        // only in the body.
        EXPECT_EQ(MixmaxReadHeader(path, header), !c.headerRefuses) << c.name;
    }
    MixmaxHeader header;
    MixmaxModel read;
    // The unchanged bytes parse, so each failure above comes from its own change.
    EXPECT_TRUE(MixmaxParseModel(bytes.data(), bytes.size(), read, header));
    EXPECT_FALSE(MixmaxReadHeader(dir.File("missing.mmx"), header));
}

TEST(MixmaxModel, SpeechDensityCurveFollowsTheMixturePerBin) {
    MixmaxModel model = RandomModel(2, 16, 5);
    // Nine 50-point buffers start at -1, so any write into them shows up.
    std::vector<std::vector<int16_t>> buffers(9, std::vector<int16_t>(50, -1));
    std::vector<int16_t*> segments;
    for (auto& b : buffers) segments.push_back(b.data());
    // Only 8 segments exist: the ninth buffer (bin N/2) must stay untouched.
    MixmaxSpeechPdfGraph(model, 8, MixmaxCurve{segments.data(), 8, 50});
    double lowLn, highLn, stepLn;
    MixmaxPdfRange(model, 8, lowLn, highLn, stepLn);
    // The model's range spans more than 50 steps, so the 50-point limit, not the range, ends each
    // curve.
    ASSERT_GT((highLn - lowLn) / stepLn, 50);  // the curve is cut by the points per segment
    for (int b = 0; b < 8; ++b) {
        double x = lowLn;
        for (int i = 0; i < 50; ++i, x += stepLn)
            EXPECT_EQ(buffers[b][i], static_cast<int16_t>(MixmaxMixturePdf(model, b, x) * 32767 / 100)) << b;
    }
    for (int16_t v : buffers[8]) EXPECT_EQ(v, -1);

    // One component: the density at the mean is 1 / (std sqrt(2 pi)).
    model = RandomModel(1, 16, 6);
    // With a single component, the density at its mean is the Gaussian peak. The bin index here is
    // 0-based while the matrix indices are 1-based, so bin 3 uses column 4.
    EXPECT_NEAR(MixmaxMixturePdf(model, 3, model.means(1, 4)), 1 / (model.stdDevs(1, 4) * std::sqrt(2 * M_PI)),
                1e-12);
}
