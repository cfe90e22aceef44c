/*
 * Fills 16-bit sample buffers with Gaussian or uniform noise from a seeded std::mt19937, or with a
 * cosine or triangle wave. The Gaussian and periodic generators pass every value through Round16,
 * which clamps to the int16 range instead of wrapping, and only the Gaussian generator counts the
 * clamped values. The periodic generators check their arguments with PeriodicArgsOk before writing
 * anything.
 */
#include "core/dsp/Generators.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace dsp {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// std::nearbyint follows the current rounding mode, so halfway values round as that mode says. The
// optional counter goes up once for each clamped value.
int16_t Round16(double v, int64_t* saturated = nullptr) {
    const double r = std::nearbyint(v);
    if (r > 32767.0 || r < -32768.0) {
        if (saturated) ++*saturated;
        return r > 0 ? 32767 : -32768;
    }
    return static_cast<int16_t>(r);
}

bool PeriodicArgsOk(double relFreq, double phase) {
    return relFreq >= 0.0 && relFreq < 0.5 && phase >= 0.0 && phase < kTwoPi;
}

// Uniform in (0, 1].
double OpenUnit(std::mt19937& g) { return (static_cast<double>(g()) + 1.0) / 4294967296.0; }

}  // namespace

int64_t RandGauss16(int16_t* dst, int64_t n, double mean, double stdDev, uint32_t seed) {
    std::mt19937 g(seed);
    int64_t saturated = 0;
    // Each pass draws two uniforms and yields two samples; for an odd n the last pass's sine value
    // is dropped.
    for (int64_t k = 0; k < n; k += 2) {
        // OpenUnit never returns 0, so the log is finite; r is at most sqrt(64 ln 2), about 6.66.
        const double r = std::sqrt(-2.0 * std::log(OpenUnit(g)));
        const double a = kTwoPi * OpenUnit(g);
        dst[k] = Round16(mean + stdDev * r * std::cos(a), &saturated);
        if (k + 1 < n) dst[k + 1] = Round16(mean + stdDev * r * std::sin(a), &saturated);
    }
    return saturated;
}

void RandUniform16(int16_t* dst, int64_t n, int low, int high, uint32_t seed) {
    std::mt19937 g(seed);
    // Computed in 64 bits, so the full range -32768 .. 32767 gives a span of 65536 without
    // overflow.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    for (int64_t k = 0; k < n; ++k) {
        // Scaling a 32-bit draw keeps the values within one part in 2^32 of uniform.
        const uint64_t v = (static_cast<uint64_t>(g()) * span) >> 32;
        // Example: low = -3 and high = 3 give span 7, so v runs over 0 .. 6 and dst over -3 .. 3.
        dst[k] = static_cast<int16_t>(low + static_cast<int64_t>(v));
    }
}

bool Tone16(int16_t* dst, int64_t n, int magnitude, double relFreq, double phase) {
    if (!PeriodicArgsOk(relFreq, phase)) return false;
    for (int64_t k = 0; k < n; ++k) {
        // fmod keeps the angle in [0, 2 pi) however large k grows.
        const double t = std::fmod(kTwoPi * relFreq * static_cast<double>(k) + phase, kTwoPi);
        dst[k] = Round16(magnitude * std::cos(t));
    }
    return true;
}

bool Triangle16(int16_t* dst, int64_t n, int magnitude, double relFreq, double phase) {
    if (!PeriodicArgsOk(relFreq, phase)) return false;
    const double pi = std::numbers::pi;
    for (int64_t k = 0; k < n; ++k) {
        const double t = std::fmod(kTwoPi * relFreq * static_cast<double>(k) + phase, kTwoPi);
        // Both pieces cross zero at the quarter points: t = pi / 2 and t = 3 pi / 2 both give 0.
        const double shape = t <= pi ? 1.0 - 2.0 * t / pi : 2.0 * t / pi - 3.0;
        dst[k] = Round16(magnitude * shape);
    }
    return true;
}

}  // namespace dsp
