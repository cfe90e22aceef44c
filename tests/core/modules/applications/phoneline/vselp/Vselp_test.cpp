// IS-54 VSELP coder: tables against the reference data, the searches against
// brute force, the length rules, and bit-exact conformance with the
// double-precision reference outputs in ../shared/codec-vectors/vselp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include "core/modules/applications/phoneline/vselp/Vselp.h"
#include "support/TestSupport.h"

using namespace vselp;
using testing_support::SharedPath;

namespace {

std::vector<std::vector<double>> ReadRows(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        std::vector<double> row;
        std::string word;
        while (s >> word) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end && *end == 0) row.push_back(v);
        }
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

std::vector<int16_t> ReadPcm(const std::string& path) {
    const auto bytes = testing_support::ReadBytes(path);
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

std::vector<Codes> ReadCodes(const std::string& path) {
    const auto words = ReadPcm(path);
    std::vector<Codes> frames(words.size() / kCodesPerFrame);
    for (size_t f = 0; f < frames.size(); ++f)
        for (int i = 0; i < kCodesPerFrame; ++i) frames[f][i] = words[f * kCodesPerFrame + i];
    return frames;
}

double Energy(const double* v) {
    double e = 0;
    for (int n = 0; n < 40; ++n) e += v[n] * v[n];
    return e;
}

}  // namespace

// ---------------------------------------------------------------- tables

TEST(VselpTables, MatchTheReferenceTables) {
    SKIP_WITHOUT_SHARED("tables/vselp");
    const std::string dir = SharedPath("tables/vselp/");
    for (int book = 1; book <= 2; ++book) {
        const auto rows = ReadRows(dir + "basis" + std::to_string(book) + ".txt");
        const auto& basis = book == 1 ? kBasis1 : kBasis2;
        ASSERT_EQ(rows.size(), 7u);
        for (int m = 0; m < 7; ++m)
            for (int n = 0; n < 40; ++n) EXPECT_EQ(basis[m][n], rows[m][n]) << book << " " << m << " " << n;
    }
    for (int i = 0; i < 10; ++i) {
        const auto rows = ReadRows(dir + "rc" + std::to_string(i + 1) + ".txt");
        ASSERT_EQ(static_cast<int>(rows.size()), kRcTables[i].size);
        for (int j = 0; j < kRcTables[i].size; ++j) EXPECT_EQ(kRcTables[i].values[j], rows[j][0]);
    }
    const auto r0 = ReadRows(dir + "r0.txt");
    ASSERT_EQ(r0.size(), 63u);
    ASSERT_EQ(R0Table().size, 64);
    for (int j = 0; j < 63; ++j) EXPECT_NEAR(R0Table().values[j], r0[j][0], 1e-15 * r0[j][0]) << j;
    EXPECT_EQ(R0Table().Levels(), 32);

    const auto terms = ReadRows(dir + "gain_terms.txt");
    ASSERT_EQ(terms.size(), 256u);
    for (int g = 0; g < 256; ++g) {
        const GainRow& row = kGainRows[g];
        for (int i = 0; i < 9; ++i) EXPECT_EQ(row[i], terms[g][i]) << g << " " << i;
    }
    const auto lag = ReadRows(dir + "lag_window.txt");
    for (int i = 0; i < 11; ++i) EXPECT_EQ(kLagWindow[i], lag[i][0]);
}

TEST(VselpTables, TellingValues) {
    struct Range {
        int table;
        double low, high;
    } ranges[] = {{0, -0.986704, 0.931173}, {1, -0.754735, 0.981611}, {2, -0.860623, 0.696962},
                  {3, -0.450554, 0.871500}, {4, -0.657009, 0.609166}, {5, -0.335101, 0.652501},
                  {6, -0.583486, 0.360104}, {7, -0.383290, 0.582432}, {8, -0.537311, 0.395845},
                  {9, -0.150820, 0.362169}};
    const int levels[] = {64, 32, 32, 16, 16, 8, 8, 8, 8, 4};
    for (const Range& r : ranges) {
        const QuantTable& t = kRcTables[r.table];
        EXPECT_EQ(t.Levels(), levels[r.table]);
        EXPECT_NEAR(t.values[0], r.low, 5e-7);
        EXPECT_NEAR(t.values[t.size - 1], r.high, 5e-7);
    }
    const double r1[] = {-0.986704, -0.983869, -0.981033, -0.978632, -0.976231};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(kRcTables[0].values[i], r1[i], 5e-7);

    const double lag[] = {1.0, 0.999644, 0.998577, 0.996802, 0.994321, 0.991141,
                          0.987268, 0.98271, 0.977478, 0.971581, 0.965032};
    for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(kLagWindow[i], lag[i]);

    // R0: level 0 = 0, 2 dB steps from -64 dB, first threshold at -72 dB.
    const double root = std::sqrt(40.0);
    EXPECT_EQ(R0Table().values[0], 0.0);
    EXPECT_NEAR(R0Table().values[2], root * std::pow(10.0, -64.0 / 20), 1e-15);
    EXPECT_NEAR(R0Table().values[62], root * std::pow(10.0, -4.0 / 20), 1e-12);
    EXPECT_NEAR(R0Table().values[1], root * std::pow(10.0, -72.0 / 20), 1e-15);

    const double b1[] = {0.00134814, -0.000745682, -0.000728043, -0.0010973, -0.000232418};
    const double b2[] = {-0.00421277, 0.00125788, 0.00139535, 0.00235629, 0.00128565};
    for (int n = 0; n < 5; ++n) {
        EXPECT_NEAR(kBasis1[0][n], b1[n], 5e-9);
        EXPECT_NEAR(kBasis2[0][n], b2[n], 5e-9);
    }
    for (int m = 0; m < 7; ++m) {
        EXPECT_GT(Energy(kBasis1[m]), 2.1e-5);
        EXPECT_LT(Energy(kBasis1[m]), 2.8e-5);
        EXPECT_GT(Energy(kBasis2[m]), 5.2e-5);  // vector 3: 5.263e-05
        EXPECT_LT(Energy(kBasis2[m]), 6.3e-5);
    }
    EXPECT_NEAR(Energy(kBasis2[3]), 5.263e-5, 5e-9);

    struct Row {
        int g;
        double v[9];
    } rows[] = {{0, {0.03303, 0.05839, 0.04688, -0.00096, -0.00077, -0.00137, -0.00027, -0.00085, -0.00055}},
                {100, {0.62651, 0.31594, 0.34525, -0.09897, -0.10815, -0.05454, -0.09813, -0.02495, -0.02980}},
                {255, {3.18331, 0.36358, 0.53084, -0.57869, -0.84492, -0.09650, -2.53337, -0.03305, -0.07045}}};
    for (const Row& r : rows)
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(kGainRows[r.g][i], r.v[i], 6e-6) << r.g << " " << i;
    // The rows are the expansions of their triples, to the single-precision
    // rounding the table's product terms carry.
    for (int g = 0; g < 256; ++g) {
        const GainRow& w = kGainRows[g];
        const double b = w[0] / 2, g1 = w[1] / 2, g2 = w[2] / 2;
        const double expected[6] = {-2 * b * g1, -2 * b * g2, -2 * g1 * g2, -b * b, -g1 * g1, -g2 * g2};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(w[3 + i], expected[i], 2e-7 * std::fabs(expected[i])) << g << " " << 3 + i;
    }
}

// ---------------------------------------------------------------- quantiser and recursions

TEST(VselpQuantizer, CountsThresholdsAndClampsLoudFrames) {
    const QuantTable& r1 = kRcTables[0];
    EXPECT_EQ(VselpQuantize(r1, -2.0).code, 0);
    EXPECT_EQ(VselpQuantize(r1, r1.values[1]).code, 1);  // a tie goes up
    EXPECT_EQ(VselpQuantize(r1, std::nextafter(r1.values[1], -1.0)).code, 0);
    EXPECT_EQ(VselpQuantize(r1, 2.0).code, 63);
    EXPECT_EQ(VselpQuantize(r1, 2.0).value, r1.values[126]);
    // Frame energy above the top threshold (about -3 dBFS RMS) keeps the 5-bit limit.
    EXPECT_EQ(VselpQuantize(R0Table(), 10.0).code, 31);
    EXPECT_EQ(VselpQuantize(R0Table(), 0.0).code, 0);

    // A full-scale square wave codes R0 31 in every frame after the first.
    std::vector<int16_t> in(65 + 160 * 4), out(in.size());
    for (size_t n = 0; n < in.size(); ++n) in[n] = (n / 20) % 2 ? 32767 : -32768;
    const VselpResult r = VselpCode(in.data(), out.data(), static_cast<int64_t>(in.size()));
    ASSERT_EQ(r.frames, 5);  // the last one codes the zeros after the input
    for (int f = 1; f < 4; ++f) EXPECT_EQ(r.codes[f][0], 31);
}

TEST(VselpRecursions, StepUpAndDownAreInverseAndFlagInstability) {
    const Coefs k = {0.9, -0.5, 0.3, -0.2, 0.1, 0.05, -0.1, 0.2, -0.3, 0.1};
    Coefs back{};
    EXPECT_FALSE(DirectToReflection(ReflectionToDirect(k), back));
    for (int i = 0; i < kOrder; ++i) EXPECT_NEAR(back[i], k[i], 1e-12);
    for (double bad : {1.5, -1.2}) {
        Coefs u = k;
        u[4] = bad;
        EXPECT_TRUE(DirectToReflection(ReflectionToDirect(u), back)) << bad;
    }
    Coefs a{};
    for (double edge : {1.0, -1.0}) {  // k10 = +-1: unstable, no division by 1 - k^2 = 0
        a[9] = edge;
        EXPECT_TRUE(DirectToReflection(a, back));
    }
    EXPECT_NEAR(ExcitationScale(2.0, Coefs{}), 2.0, 0);
    Coefs half{};
    half[0] = 0.5;
    EXPECT_NEAR(ExcitationScale(2.0, half), 2.0 * std::sqrt(0.75), 1e-15);
}

TEST(VselpOrthogonalize, RemovesTheComponentAndSkipsADegenerateVector) {
    std::mt19937 rng(7);
    std::normal_distribution<double> nd;
    std::array<Sub, 7> v{};
    Sub u{};
    for (auto& x : v)
        for (double& s : x) s = nd(rng);
    for (double& s : u) s = nd(rng);
    auto w = v;
    Orthogonalize(w, u);
    for (const Sub& x : w) EXPECT_NEAR(std::inner_product(x.begin(), x.end(), u.begin(), 0.0), 0.0, 1e-12);
    auto same = v;
    Orthogonalize(same, Sub{});  // zero vector: left alone, no NaN
    EXPECT_EQ(same, v);
}

// ---------------------------------------------------------------- searches

namespace {

// Brute force over all 128 words: the largest C^2/G with C > 0; equal ratios
// go to the word (or complement) met first in the Gray-code order.
int BruteForceCodebook(const Sub& t, const std::array<Sub, 7>& q) {
    std::array<int, 64> rank{};
    for (int s = 0; s < 64; ++s) rank[s ^ (s >> 1)] = s;
    int best = -1;
    double cb = 0, gb = 1;
    int bestRank = 1 << 30;
    for (int w = 0; w < 128; ++w) {
        const Sub x = [&] {
            Sub r{};
            for (int m = 0; m < 7; ++m)
                for (int n = 0; n < 40; ++n) r[n] += ((w >> m) & 1 ? 1.0 : -1.0) * q[m][n];
            return r;
        }();
        double c = 0, g = 0;
        for (int n = 0; n < 40; ++n) {
            c += t[n] * x[n];
            g += x[n] * x[n];
        }
        if (c <= 0) continue;
        const int rk = rank[(w & 64) ? w ^ 127 : w];
        const double lhs = c * c * gb, rhs = cb * cb * g;
        if (best < 0 || lhs > rhs || (lhs == rhs && rk < bestRank)) {
            best = w;
            cb = c;
            gb = g;
            bestRank = rk;
        }
    }
    return best;
}

}  // namespace

TEST(VselpSearch, GrayCodeWalkEqualsBruteForce) {
    std::mt19937 rng(11);
    // Small integers keep every sum exact, so ties are real ties.
    std::uniform_int_distribution<int> small(-2, 2);
    std::normal_distribution<double> nd;
    int ties = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const bool exact = trial % 2 == 0;
        Sub t{};
        std::array<Sub, 7> q{};
        for (double& s : t) s = exact ? small(rng) : nd(rng);
        for (auto& v : q)
            for (double& s : v) s = exact ? small(rng) : nd(rng);
        if (exact && trial % 4 == 0) q[3] = q[1];  // swapping the two signs gives equal words
        if (std::all_of(t.begin(), t.end(), [](double x) { return x == 0; })) continue;
        const int expected = BruteForceCodebook(t, q);
        EXPECT_EQ(SearchCodebook(t, q), expected) << "trial " << trial;
        ties += exact && trial % 4 == 0;
    }
    EXPECT_GT(ties, 50);
}

TEST(VselpSearch, IncrementalLagSearchEqualsDirectConvolution) {
    std::mt19937 rng(5);
    std::normal_distribution<double> nd;
    for (int trial = 0; trial < 200; ++trial) {
        std::array<double, kHistory> history{};
        for (double& h : history) h = nd(rng) * 0.01;
        Sub t{};
        // Targets correlated with some lag, and plain noise.
        const int lag = 20 + trial % 127;
        const Sub b = PitchVector(history, lag);
        for (int n = 0; n < 40; ++n) t[n] = (trial % 3 ? b[n] : 0.0) + nd(rng) * 0.005;
        Coefs k{};
        for (int i = 0; i < kOrder; ++i) k[i] = (nd(rng) * 0.3) / (i + 1);
        const Coefs a = ReflectionToDirect(k);
        Coefs aw{};
        double w = 1;
        for (int i = 0; i < kOrder; ++i) aw[i] = a[i] * (w *= 0.8);
        EXPECT_EQ(SearchLag(t, aw, history), SearchLagDirect(t, aw, history)) << trial;
    }
    // No positive correlation with any lag: no pitch.
    std::array<double, kHistory> zero{};
    Sub t{};
    t[3] = 1;
    EXPECT_EQ(SearchLag(t, Coefs{}, zero), 0);
}

// ---------------------------------------------------------------- lengths and behaviour

TEST(VselpCode, LengthRules) {
    // Frames until one comes up short of input: an input ending on a frame
    // boundary (65 + 160 m samples) gets one more frame, of zeros.
    const int64_t counts[][2] = {{0, 0},   {64, 0},  {65, 1},  {66, 1},       {224, 1},
                                 {225, 2}, {226, 2}, {384, 2}, {65 + 320, 3}, {386, 3}};
    for (const auto& c : counts) EXPECT_EQ(VselpFrameCount(c[0]), c[1]) << c[0];

    std::mt19937 rng(3);
    std::normal_distribution<double> nd;
    // Up to 65 samples: nothing, or one frame whose first two subframes have
    // no energy yet (the previous R0 is 0): silence either way.
    for (int count : {1, 64, 65}) {
        std::vector<int16_t> in(count), out(count, 99);
        for (auto& s : in) s = static_cast<int16_t>(nd(rng) * 3000);
        const VselpResult r = VselpCode(in.data(), out.data(), count);
        EXPECT_EQ(r.frames, count == 65 ? 1 : 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    }
    for (int count : {225, 200}) {
        SCOPED_TRACE(count);
        std::vector<int16_t> in(count), out(count);
        for (size_t n = 0; n < in.size(); ++n) in[n] = static_cast<int16_t>(8000 * std::sin(0.3 * n) + nd(rng) * 500);
        const VselpResult r = VselpCode(in.data(), out.data(), count);
        ASSERT_EQ(r.codes.size(), static_cast<size_t>(r.frames));
        // The first subframe has no energy yet (the previous R0 is 0).
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 40, [](int16_t s) { return s == 0; }));
        EXPECT_TRUE(std::any_of(out.begin() + 40, out.begin() + 160, [](int16_t s) { return s != 0; }));
        // 225 samples: the second frame decodes 160..224; 200: one frame, the rest stays zero.
        const bool tail = std::any_of(out.begin() + 160, out.end(), [](int16_t s) { return s != 0; });
        EXPECT_EQ(tail, count == 225);
    }

    // Silence: R0 code 0 everywhere, zero output.
    std::vector<int16_t> zin(1000), zout(1000, 5);
    const VselpResult z = VselpCode(zin.data(), zout.data(), 1000);
    EXPECT_EQ(z.frames, 6);
    for (const Codes& c : z.codes) EXPECT_EQ(c[0], 0);
    EXPECT_TRUE(std::all_of(zout.begin(), zout.end(), [](int16_t s) { return s == 0; }));
}

TEST(VselpCode, LongDigitalSilenceInsideSpeechFreezesTheCodes) {
    // Speech-like sound, 2.5 s of exact zeros, the sound again. The high-pass
    // tail decays until its squares underflow; from then on every frame has
    // no energy at all: R0 code 0, the r-codes of the last frame that had any,
    // and (once the excitation history holds only zeros) no lag and gain code 0.
    std::mt19937 rng(5);
    std::normal_distribution<double> nd;
    const Coefs a = ReflectionToDirect({-0.8, 0.4, -0.2, 0.2, -0.1, 0.1, 0, 0, 0, 0});
    auto sound = [&](int n) {
        std::vector<int16_t> x(n);
        std::array<double, kOrder> y{};
        for (int i = 0; i < n; ++i) {
            double v = (i % 64 == 0 ? 4000.0 : 0.0) + nd(rng) * 200;
            for (int k = 0; k < kOrder; ++k) v -= a[k] * y[k];
            std::copy_backward(y.begin(), y.end() - 1, y.end());
            y[0] = v;
            x[i] = static_cast<int16_t>(std::clamp(v, -30000.0, 30000.0));
        }
        return x;
    };
    std::vector<int16_t> in = sound(8000);
    in.resize(in.size() + 20000, 0);
    const auto again = sound(4000);
    in.insert(in.end(), again.begin(), again.end());
    std::vector<int16_t> out(in.size());
    const VselpResult r = VselpCode(in.data(), out.data(), static_cast<int64_t>(in.size()));
    const size_t silentFrom = 8000 / kFrame + 2, speechAgain = (8000 + 20000 - kLookAhead) / kFrame;
    auto rCodes = [&](size_t f) { return std::vector<int>(r.codes[f].begin() + 1, r.codes[f].begin() + 11); };
    size_t frozen = speechAgain - 1;
    while (frozen > silentFrom && rCodes(frozen - 1) == rCodes(speechAgain - 1)) --frozen;
    EXPECT_GT(frozen, silentFrom + 40);  // the tail takes over a second to vanish
    for (size_t f = silentFrom; f < speechAgain; ++f) {
        SCOPED_TRACE(f + 1);
        EXPECT_EQ(r.codes[f][0], 0);
        if (f <= frozen) continue;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(r.codes[f][11 + 4 * s], 0);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(r.codes[f][14 + 4 * s], 0);
    }
    EXPECT_LT(frozen, speechAgain - 20);
    EXPECT_TRUE(std::all_of(out.begin() + frozen * kFrame, out.begin() + speechAgain * kFrame,
                            [](int16_t v) { return v == 0; }));
    EXPECT_GT(r.codes[speechAgain + 1][0], 10);
}

TEST(VselpCode, PulseTrainGivesItsLag) {
    // Period 57 at 8 kHz: voiced subframes code lag 57 (code 38) or, for a
    // single pulse per period just as good a match, twice it (code 95),
    // give or take the two samples the filters smear a lone pulse over.
    std::vector<int16_t> in(65 + 160 * 12), out(in.size());
    for (size_t n = 0; n < in.size(); ++n) in[n] = n % 57 == 0 ? 20000 : 0;
    const VselpResult r = VselpCode(in.data(), out.data(), static_cast<int64_t>(in.size()));
    int voiced = 0, base = 0;
    for (size_t f = 2; f + 1 < r.codes.size(); ++f)  // the last frame codes the zeros after the input
        for (int s = 0; s < 4; ++s) {
            const int code = r.codes[f][11 + 4 * s];
            if (code == 0) continue;
            ++voiced;
            base += code == 38;
            const int lag = code + 19;
            EXPECT_TRUE(std::abs(lag - 57) <= 2 || std::abs(lag - 114) <= 2) << "lag " << lag;
        }
    EXPECT_GT(voiced, 30);
    EXPECT_GT(base, voiced / 2) << base << " of " << voiced;
}

TEST(VselpCode, AutoregressiveProcessQuantisesToNearestLevels) {
    // An AR(10) process from known reflection coefficients: the lattice finds
    // them again (within the spread of a 160-sample estimate) as table levels.
    const Coefs k = {-0.85, 0.45, -0.25, 0.3, -0.2, 0.15, -0.1, 0.12, -0.08, 0.05};
    const Coefs a = ReflectionToDirect(k);
    std::mt19937 rng(2);
    std::normal_distribution<double> nd;
    const int count = 65 + 160 * 200;
    std::vector<double> y(count + 500, 0.0);
    for (int n = 0; n < static_cast<int>(y.size()); ++n) {
        double v = nd(rng) * 600;
        for (int i = 1; i <= kOrder && i <= n; ++i) v -= a[i - 1] * y[n - i];
        y[n] = v;
    }
    std::vector<int16_t> in(count), out(count);
    for (int n = 0; n < count; ++n) in[n] = static_cast<int16_t>(std::lround(std::clamp(y[n + 500], -32768.0, 32767.0)));
    const VselpResult r = VselpCode(in.data(), out.data(), count);
    for (int i = 0; i < kOrder; ++i) {
        const QuantTable& t = kRcTables[i];
        double mean = 0;
        for (size_t f = 1; f < r.codes.size(); ++f) mean += VselpDequantize(t, r.codes[f][1 + i]);
        mean /= static_cast<double>(r.codes.size() - 1);
        EXPECT_NEAR(mean, k[i], 0.06) << "r" << i + 1;
    }
    // A steady value lands on its nearest level.
    for (int i = 0; i < kOrder; ++i) {
        const QuantTable& t = kRcTables[i];
        for (int c = 0; c + 1 < t.Levels(); ++c) {
            const double lo = t.values[2 * c], hi = t.values[2 * c + 2];
            EXPECT_EQ(VselpQuantize(t, lo + 0.4 * (hi - lo)).code, c);
            EXPECT_EQ(VselpQuantize(t, lo + 0.6 * (hi - lo)).code, c + 1);
        }
    }
}

TEST(VselpCode, HighPassResponseMatchesFixture) {
    const auto rows = ReadRows(std::string(WAVELORE_TEST_DATA_DIR) + "/phoneline/vselp_highpass.txt");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        const double f = row[0], db = row[1];
        const double w = 2 * M_PI * f / 8000;
        std::complex<double> num = 0, den = 0;
        for (int i = 0; i < 5; ++i) {
            num += kHighPassB[i] * std::polar(1.0, -w * i);
            den += kHighPassA[i] * std::polar(1.0, -w * i);
        }
        EXPECT_NEAR(20 * std::log10(std::abs(num / den)), db, 1e-4) << f;
    }
}

TEST(VselpCode, EncoderAndDecoderHistoriesAgree) {
    std::mt19937 rng(9);
    std::normal_distribution<double> nd;
    std::vector<int16_t> in(65 + 160 * 10);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 180 * n / 8000.0) * (1 + 0.5 * std::sin(n / 300.0)) +
                                     nd(rng) * 800);
    std::vector<std::array<double, kHistory>> enc, dec;
    VselpEncoder encoder;
    VselpDecoder decoder;
    encoder.historyLog = &enc;
    decoder.historyLog = &dec;
    std::vector<double> x(in.begin(), in.end());
    for (double& v : x) v /= 32768.0;
    encoder.Prime(x.data());
    std::array<double, kFrame> y{};
    for (int f = 0; f < 10; ++f) {
        Codes c{};
        encoder.EncodeFrame(x.data() + 65 + 160 * f, c);
        decoder.DecodeFrame(c, y);
        ASSERT_EQ(enc.size(), dec.size());
        for (size_t s = enc.size() - 4; s < enc.size(); ++s) ASSERT_EQ(enc[s], dec[s]) << "frame " << f;
    }
}

// ---------------------------------------------------------------- conformance

namespace {

struct Vector {
    const char* name;
    const char* input;
};
const Vector kVectors[] = {{"speech_m", "inputs/speech_m.pcm"},
                           {"vowel", "inputs/vowel.pcm"},
                           {"tone1004", "inputs/tone1004.pcm"},
                           {"voice", "g726/voice.src"},
                           {"speech_f_lead", "inputs/speech_f_lead.pcm"}};  // 0.4 s of digital silence first

}  // namespace

TEST(VselpConformance, CodesAndSpeechIdenticalToReference) {
    SKIP_WITHOUT_SHARED("codec-vectors/vselp");
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        const std::string base = SharedPath(std::string("codec-vectors/vselp/") + v.name);
        const auto in = ReadPcm(SharedPath(std::string("codec-vectors/") + v.input));
        const auto ref = ReadCodes(base + ".cod");
        const auto refOut = ReadPcm(base + ".out");
        ASSERT_EQ(refOut.size(), in.size());

        // Decoder alone on the reference codes.
        auto decoded = VselpDecode(ref);
        decoded.resize(in.size());
        int64_t sampleDiffs = 0;
        for (size_t n = 0; n < in.size(); ++n) sampleDiffs += decoded[n] != refOut[n];
        EXPECT_EQ(sampleDiffs, 0);

        // Encoder and decoder together.
        std::vector<int16_t> out(in.size());
        const VselpResult r = VselpCode(in.data(), out.data(), static_cast<int64_t>(in.size()));
        ASSERT_EQ(r.codes.size(), ref.size());
        int firstDiff = -1, framesDiffering = 0;
        for (size_t f = 0; f < ref.size(); ++f)
            if (r.codes[f] != ref[f]) {
                if (firstDiff < 0) firstDiff = static_cast<int>(f) + 1;
                ++framesDiffering;
            }
        EXPECT_EQ(framesDiffering, 0) << "first differing frame " << firstDiff;
        // Samples past the last frame stay zero on both sides; compare the coded ones.
        const size_t coded = std::min<size_t>(in.size(), static_cast<size_t>(r.frames) * kFrame);
        int64_t outDiffs = 0;
        for (size_t n = 0; n < coded; ++n) outDiffs += out[n] != refOut[n];
        EXPECT_EQ(outDiffs, 0);

        // The unstable-lattice frames are the reference's, each named in a warning.
        std::vector<std::string> unstable;
        for (const auto& row : ReadRows(base + ".codes.txt"))
            if (row.size() == 29 && row.back() == 1)
                unstable.push_back("WARNING FROM FLATV: k's unstable in frame " + std::to_string(int(row[0])));
        EXPECT_EQ(r.warnings, unstable);
    }
}
