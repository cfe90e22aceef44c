#include <gtest/gtest.h>

#include <random>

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
