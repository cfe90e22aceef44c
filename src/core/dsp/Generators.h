// Signal generators writing 16-bit samples.
#pragma once

#include <cstdint>

namespace dsp {

// Gaussian noise: dst[k] = round(mean + stdDev * z_k), saturated to
// -32768..32767, where z_k are standard normal values drawn by the Box-Muller
// transform from a 32-bit Mersenne twister (std::mt19937) seeded with seed:
// u1, u2 uniform in (0, 1], z = sqrt(-2 ln u1) cos(2 pi u2), then
// sqrt(-2 ln u1) sin(2 pi u2) for the next value. Returns the number of
// samples that had to be saturated.
int64_t RandGauss16(int16_t* dst, int64_t n, double mean, double stdDev, uint32_t seed);

// Uniform noise: dst[k] uniformly distributed over the whole numbers
// low .. high (low <= high), drawn from std::mt19937 seeded with seed.
void RandUniform16(int16_t* dst, int64_t n, int low, int high, uint32_t seed);

// Tone: dst[k] = round(magnitude * cos(2 pi relFreq k + phase)). False, with
// nothing written, unless 0 <= relFreq < 0.5 and 0 <= phase < 2 pi.
bool Tone16(int16_t* dst, int64_t n, int magnitude, double relFreq, double phase);

// Symmetric triangle wave shaped like the cosine: with t = (2 pi relFreq k +
// phase) mod 2 pi, dst[k] = round(magnitude * (1 - 2 t / pi)) for t <= pi and
// round(magnitude * (2 t / pi - 3)) above (magnitude at t = 0, -magnitude at
// t = pi). False, with nothing written, unless 0 <= relFreq < 0.5 and
// 0 <= phase < 2 pi.
bool Triangle16(int16_t* dst, int64_t n, int magnitude, double relFreq, double phase);

}  // namespace dsp
