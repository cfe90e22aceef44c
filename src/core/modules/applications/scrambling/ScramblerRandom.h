// Random numbers of the speech scrambler: a 15-bit linear congruential
// generator seeded from a clock (the scrambler's "key"), the minimal-standard
// generator behind Ran0Draw and the cell permutation, and the shuffled
// generator with its Gaussian deviates for the channel noise. Every state
// lives in an object of one run; nothing is process-wide.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Seconds since the epoch; the scrambler seeds its generators from it. Tests
// inject a fixed clock to repeat a run.
using ScramblerClock = std::function<int64_t()>;
ScramblerClock SystemScramblerClock();

// The portable example generator of the C standard: 15-bit results.
class Random15 {
public:
    static constexpr int kMax = 32767;
    void Seed(uint32_t seed) { next_ = seed; }
    int Next() {
        next_ = next_ * 1103515245u + 12345u;
        return static_cast<int>((next_ / 65536u) % 32768u);
    }

private:
    uint32_t next_ = 1;
};

// One step of the minimal-standard generator, s = 16807 s mod (2^31 - 1), by
// Schrage's method (exact in 32 bits).
int32_t MinimalStandardStep(int32_t s);

// 0 .. 999999 from one minimal-standard step of seed XOR 123459876.
int Ran0Draw(int seed);

// A permutation of 0 .. count - 1: for each i in turn, entry i is swapped
// with entry j = (draw x 1000000) mod count, the draws coming from one
// minimal-standard state started at seed. Empty for count <= 0.
std::vector<int> RandomPermutation(int count, int seed);

// Uniform deviates in (0, 1) from a shuffle table over the minimal-standard
// generator, and Gaussian deviates (mean 0, variance 1) made from pairs of
// them. The caller's state is reseeded (as 1 when it is positive) on the
// first call and whenever it is zero or negative.
class ScramblerNoiseSource {
public:
    double Ran1(int32_t& state);
    double GasDev(int32_t& state);

private:
    static constexpr int kTable = 32;
    int32_t m_table[kTable] = {};
    int32_t m_last = 0;  // previous output; 0 until the first call
    bool m_haveSpare = false;
    double m_spare = 0.0;
};
