#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/dsp/Resampler.h"

namespace {

// The textbook form of the polyphase routine: insert L-1 zeros after each
// (padded) input, filter with g = h preceded by L - (N mod L) zeros when N is
// not a multiple of L (so that the short branches start with their zero tap),
// and keep every M-th value times L, at the routine's fixed delay.
std::vector<double> Reference(const std::vector<double>& x, int L, int M, const std::vector<double>& h) {
    const int N = static_cast<int>(h.size());
    const int r = N % L, P = N / L + (r ? 1 : 0);
    std::vector<double> g(r ? L - r : 0, 0.0);
    g.insert(g.end(), h.begin(), h.end());
    std::vector<double> padded(P / 2, 0.0);
    padded.insert(padded.end(), x.begin(), x.end());
    padded.resize(P + x.size() - 1, 0.0);
    std::vector<double> up(padded.size() * L, 0.0);
    for (size_t i = 0; i < padded.size(); ++i) up[i * L] = padded[i];
    std::vector<double> y(x.size() * L / M);
    for (size_t n = 0; n < y.size(); ++n) {
        const long long j = static_cast<long long>(n + 1) * M - 1 + static_cast<long long>(P - 1) * L;
        double acc = 0;
        for (size_t k = 0; k < g.size(); ++k)
            if (j - static_cast<long long>(k) >= 0 && j - static_cast<long long>(k) < static_cast<long long>(up.size()))
                acc += g[k] * up[j - k];
        y[n] = L * acc;
    }
    return y;
}

}  // namespace

TEST(Resampler, GcdByEuclid) {
    EXPECT_EQ(Gcd(44100, 48000), 300);
    EXPECT_EQ(Gcd(16000, 8000), 8000);
    EXPECT_EQ(Gcd(7, 7), 7);
    EXPECT_EQ(Gcd(0, 5), 0);
    EXPECT_EQ(Gcd(5, -5), 0);
}

TEST(Resampler, PolyphaseEqualsZeroInsertFilterDecimate) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case {
        int L, M, N, len;
    };
    for (const Case& c : std::vector<Case>{{2, 1, 40, 100}, {1, 2, 40, 101}, {3, 2, 41, 77}, {160, 147, 3200, 500}, {5, 7, 23, 64},
                                           // long enough to run over several blocks
                                           {2, 1, 40, 20000}, {1, 3, 40, 70000}, {147, 160, 300, 30011}}) {
        std::vector<double> x(c.len), h(c.N);
        for (auto& v : x) v = u(rng);
        for (auto& v : h) v = u(rng);
        const auto y = multi(x.data(), c.len, c.L, c.M, h.data(), c.N);
        const auto ref = Reference(x, c.L, c.M, h);
        ASSERT_EQ(y.size(), ref.size());
        for (size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], ref[i], 1e-9) << "L=" << c.L << " M=" << c.M << " n=" << i;
    }
    const double one = 1.0;
    EXPECT_TRUE(multi(nullptr, 5, 1, 1, &one, 1).empty());
    EXPECT_TRUE(multi(&one, 0, 1, 1, &one, 1).empty());
    EXPECT_TRUE(multi(&one, 1, 0, 1, &one, 1).empty());
    EXPECT_TRUE(multi(&one, 1, 1, 0, &one, 1).empty());
    EXPECT_TRUE(multi(&one, 1, 1, 1, nullptr, 1).empty());
}

TEST(Resampler, AFilterWorkedOutAsNeededGivesTheSameOutputsAsItsTables) {
    // Without room for its tables the resampler makes each branch when its
    // phase comes, in pieces; every output must be the same to the last bit,
    // and each emitted once. Cases: short branches (N not a multiple of L), a
    // single branch (L = 1), factors not reduced, a signal shorter than the
    // filter, mono and stereo, pieces that do and do not divide the branch.
    struct Case {
        int channels, L, M, N;
        int64_t frames;
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-30000, 30000);
    for (const Case& c : std::vector<Case>{{1, 160, 147, 3200, 20000},
                                           {2, 147, 160, 3200, 20000},
                                           {1, 3, 2, 41, 5000},
                                           {2, 7, 5, 23, 3001},
                                           {1, 1, 3, 60, 10000},
                                           {1, 6, 4, 120, 999},
                                           {2, 2, 1, 40, 7},
                                           {1, 1, 29, 580, 100}}) {
        std::vector<double> x(static_cast<size_t>(c.frames * c.channels));
        for (auto& v : x) v = std::round(u(rng));
        const auto fill = [&](double* dst, int64_t from, int64_t count) {
            std::copy(x.begin() + from * c.channels, x.begin() + (from + count) * c.channels, dst);
        };
        const int64_t out = c.frames * c.L / c.M;
        const auto run = [&](const ResamplerLimits& limits, std::vector<int>* emitted) {
            std::vector<double> y(static_cast<size_t>(out * c.channels), std::nan(""));
            const auto emit = [&](const double* v, int64_t n0, int64_t count) {
                std::copy(v, v + count * c.channels, y.begin() + n0 * c.channels);
                if (emitted)
                    for (int64_t n = n0; n < n0 + count; ++n) ++(*emitted)[static_cast<size_t>(n)];
            };
            EXPECT_TRUE(ResampleFrames(c.channels, c.frames, c.L, c.M, c.N, 2, fill, emit, limits));
            return y;
        };
        const auto tabled = run({}, nullptr);
        // Room for the branches alone (no tables of outputs side by side), then none.
        const int64_t branchBytes = int64_t{c.L} * ((c.N + c.L - 1) / c.L) * 8;
        for (const ResamplerLimits limits : {ResamplerLimits{branchBytes, 1}, ResamplerLimits{0, 1},
                                            ResamplerLimits{0, 7}, ResamplerLimits{0, int64_t{1} << 16}}) {
            std::vector<int> emitted(static_cast<size_t>(out), 0);
            const auto worked = run(limits, &emitted);
            const std::string where = "channels " + std::to_string(c.channels) + " L " + std::to_string(c.L) +
                                      " M " + std::to_string(c.M) + " table bytes " +
                                      std::to_string(limits.tableBytes) + " pieces of " +
                                      std::to_string(limits.chunkTaps);
            ASSERT_EQ(std::memcmp(worked.data(), tabled.data(), tabled.size() * sizeof(double)), 0) << where;
            EXPECT_EQ(std::count(emitted.begin(), emitted.end(), 1), out) << where;
        }
    }
}
