/*
 * Tests the scrambler's pseudo-random sources, each run from a seed or a caller-held state so
 * results repeat. Random15 is pinned to a fixed sequence after Seed(1) and must reach its stated
 * maximum; the minimal-standard step and Ran0Draw are checked against fixed values and their
 * output range. RandomPermutation must return a true permutation that repeats for a seed, and
 * ScramblerNoiseSource's Ran1 and GasDev are checked statistically.
 */
#include "core/modules/applications/scrambling/ScramblerRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

TEST(ScramblerRandom, Random15FollowsThePortableExampleGenerator) {
    Random15 r;
    r.Seed(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    // The first ten draws after Seed(1) are fixed, so any change to the generator breaks the
    // scrambler keys.
    for (int e : expected) EXPECT_EQ(r.Next(), e);
    int highest = 0;
    // Over 100000 draws the generator must reach kMax exactly.
    for (int i = 0; i < 100000; ++i) highest = std::max(highest, r.Next());
    EXPECT_EQ(highest, Random15::kMax);
    // Its largest value times 1000 still fits a 32-bit int.
    EXPECT_LT(static_cast<int64_t>(Random15::kMax) * 1000, INT32_MAX);
}

TEST(ScramblerRandom, MinimalStandardMeetsItsPublishedCheck) {
    int32_t s = 1;
    // Ten thousand steps from 1 must land on 1043618065.
    for (int i = 0; i < 10000; ++i) s = MinimalStandardStep(s);
    EXPECT_EQ(s, 1043618065);
    // Ran0Draw scales one step of the masked seed to 0 .. 999999.
    EXPECT_EQ(Ran0Draw(123459876 ^ 1), 7);  // 16807 / (2^31 - 1) x 10^6
    EXPECT_EQ(Ran0Draw(123459876 ^ 1043618065), static_cast<int>(MinimalStandardStep(1043618065) / 2147483647.0 * 1e6));
    // Zero, negative, positive and INT32_MAX seeds must all give draws in 0 to 999999.
    for (int seed : {0, 1, -5, 32767000, INT32_MAX}) {
        const int v = Ran0Draw(seed);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 1000000);
    }
}

TEST(ScramblerRandom, PermutationsArePermutationsAndRepeatForASeed) {
    for (int count : {1, 10, 80, 160}) {
        const std::vector<int> p = RandomPermutation(count, 12345000);
        std::vector<int> sorted = p;
        // Sorting to 0 … count−1 proves that each index appears exactly once.
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> identity(static_cast<size_t>(count));
        std::iota(identity.begin(), identity.end(), 0);
        EXPECT_EQ(sorted, identity);
        EXPECT_EQ(p, RandomPermutation(count, 12345000));
    }
    // Different seeds must give different orders, and a count of 0 gives an empty vector.
    EXPECT_NE(RandomPermutation(40, 1000), RandomPermutation(40, 2000));
    EXPECT_TRUE(RandomPermutation(0, 1).empty());
}

TEST(ScramblerRandom, Ran1ShufflesTheMinimalStandardSequence) {
    // A positive state on first use counts as 1; every output is a value of
    // the minimal-standard sequence from 1, divided by 2^31 - 1.
    ScramblerNoiseSource a;
    int32_t state = 32767000;
    std::set<int32_t> sequence;
    int32_t s = 1;
    // The first 3000 values of the sequence from 1 form the set that every Ran1 output must come
    // from.
    for (int i = 0; i < 3000; ++i) sequence.insert(s = MinimalStandardStep(s));
    double sum = 0;
    for (int i = 0; i < 2000; ++i) {
        const double u = a.Ran1(state);
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
        if (u < 1.0 - 1.2e-7) {  // larger values are capped there
            EXPECT_TRUE(sequence.count(static_cast<int32_t>(std::lround(u * 2147483647.0)))) << i;
        }
        sum += u;
    }
    // The mean of 2000 uniform draws must lie within 0.03 of 0.5.
    EXPECT_NEAR(sum / 2000, 0.5, 0.03);
    ScramblerNoiseSource b;
    int32_t one = 1;
    ScramblerNoiseSource c;
    int32_t other = 99;
    // Fresh sources started from states 1 and 99 must give the same first value.
    EXPECT_EQ(b.Ran1(one), c.Ran1(other));
}

TEST(ScramblerRandom, GasDevIsStandardNormal) {
    ScramblerNoiseSource g;
    int32_t state = 5;
    double sum = 0, squares = 0;
    const int n = 200000;
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        const double v = g.GasDev(state);
        sum += v;
        squares += v * v;
        inside += std::abs(v) <= 1.0;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(squares / n, 1.0, 0.02);
    // Mean 0, variance 1, and about 68.27 % of draws within ±1 over 200000 samples.
    EXPECT_NEAR(static_cast<double>(inside) / n, 0.6827, 0.005);
}
