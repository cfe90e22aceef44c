/*
 * Provides the scrambler's random sources. MinimalStandardStep advances the minimal-standard
 * generator and is shared by the other routines. Ran0Draw and RandomPermutation mask their state
 * with kMask before each step. ScramblerNoiseSource keeps a 32-entry shuffle table and the
 * previous output between calls; Ran1 draws uniform deviates from it, and GasDev pairs them into
 * Gaussian deviates, keeping the second one for the next call.
 */
#include "core/modules/applications/scrambling/ScramblerRandom.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace {

// Schrage's constants: kQuotient = 2147483647 / 16807 and kRemainder = 2147483647 mod 16807, so no
// product exceeds 32 bits.
constexpr int32_t kModulus = 2147483647;
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;
constexpr int32_t kRemainder = 2836;
constexpr int32_t kMask = 123459876;

}  // namespace

ScramblerClock SystemScramblerClock() {
    return [] { return static_cast<int64_t>(std::time(nullptr)); };
}

int32_t MinimalStandardStep(int32_t s) {
    const int32_t k = s / kQuotient;
    s = kMultiplier * (s - k * kQuotient) - kRemainder * k;
    if (s < 0) s += kModulus;
    return s;
}

int Ran0Draw(int seed) {
    const int32_t s = MinimalStandardStep(seed ^ kMask);
    return static_cast<int>(static_cast<double>(s) * (1.0 / kModulus) * 1000000.0);
}

std::vector<int> RandomPermutation(int count, int seed) {
    if (count <= 0) return {};
    std::vector<int> p(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) p[static_cast<size_t>(i)] = i;
    // The XOR at the start of each pass undoes the previous pass's `state ^= kMask`, so the chain
    // is plain minimal-standard steps from seed XOR kMask.
    int32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = MinimalStandardStep(state ^ kMask);
        const double u = static_cast<double>(state) / kModulus;
        state ^= kMask;
        // Example: count 3 and u = 0.5 give 500000 % 3 = 2, so entry i swaps with entry 2.
        const int j = static_cast<int>(u * 1000000.0) % count;
        std::swap(p[static_cast<size_t>(i)], p[static_cast<size_t>(j)]);
    }
    return p;
}

double ScramblerNoiseSource::Ran1(int32_t& state) {
    // kDivisor is 67108864, so m_last / kDivisor always lies in 0 .. 31 and indexes the table.
    constexpr int32_t kDivisor = 1 + (kModulus - 1) / kTable;
    constexpr double kLargest = 1.0 - 1.2e-7;
    if (state <= 0 || m_last == 0) {
        state = state < 0 && state != INT32_MIN ? -state : 1;
        // Forty steps: the first eight are discarded, then the table fills from index 31 down to
        // 0.
        for (int j = kTable + 7; j >= 0; --j) {
            state = MinimalStandardStep(state);
            if (j < kTable) m_table[j] = state;
        }
        m_last = m_table[0];
    }
    state = MinimalStandardStep(state);
    const int j = m_last / kDivisor;
    m_last = m_table[j];
    m_table[j] = state;
    const double value = static_cast<double>(m_last) / kModulus;
    // Clipping keeps every result strictly below 1.
    return value > kLargest ? kLargest : value;
}

double ScramblerNoiseSource::GasDev(int32_t& state) {
    // A negative state reseeds Ran1, so the spare from the old sequence is dropped.
    if (state < 0) m_haveSpare = false;
    if (m_haveSpare) {
        m_haveSpare = false;
        return m_spare;
    }
    double v1, v2, r;
    do {
        v1 = 2.0 * Ran1(state) - 1.0;
        v2 = 2.0 * Ran1(state) - 1.0;
        r = v1 * v1 + v2 * v2;
    } while (r >= 1.0 || r == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(r) / r);
    m_spare = v1 * factor;
    m_haveSpare = true;
    return v2 * factor;
}
