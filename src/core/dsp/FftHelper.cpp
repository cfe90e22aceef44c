/*
 * Computes scaled spectra of 8- and 16-bit sample blocks through dsp::RealFft, turns them into
 * 16-bit magnitudes and decibels, and also provides a separate radix-2 complex transform plus
 * colour and rounding helpers. ForwardFft zero-pads a block to a power of two of at least 8 and
 * divides the result by that length. Magnitude then reads that output as complex bins, and
 * ToDecibels rewrites those values in place, in that order. ComplexFft works only on the caller's
 * float arrays: the input is copied into bit-reversed order, then butterflies of growing size
 * combine it.
 */
#include "core/dsp/FftHelper.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/dsp/Fft.h"

// Example: n = 100 doubles 8 to 16, 32, 64 and 128, and returns 128; any n up to 8, zero included,
// gives 8.
int FftHelper::NextPowerOfTwo(int n) {
    int p = 8;
    while (p < n) p *= 2;
    return p;
}

// Example: n = 100 gives 7, the exponent of NextPowerOfTwo(100) = 128.
int FftHelper::PowerOfTwoOrder(int n) {
    int k = 3;
    while ((1 << k) < n) ++k;
    return k;
}

namespace {

// ccsOut must hold NextPowerOfTwo(n) + 2 floats, the len / 2 + 1 complex bins as re, im pairs; for
// n = 100 that is 130 floats.
template <typename Sample, typename Scale>
void ForwardFft(const Sample* samples, float* ccsOut, int n, Scale scale) {
    const int len = FftHelper::NextPowerOfTwo(n);
    // Zero-initialised, so the positions past n pad the block with silence.
    std::vector<float> in(static_cast<size_t>(len), 0.0f);
    for (int i = 0; i < n; ++i) in[static_cast<size_t>(i)] = scale(samples[i]);
    dsp::RealFft<float> fft(len);
    fft.Forward(in.data(), ccsOut);
    // Dividing by len keeps bin 0 at the block's mean: len samples all equal to c give bin 0 = c.
    const float inv = 1.0f / static_cast<float>(len);
    for (int i = 0; i < len + 2; ++i) ccsOut[i] *= inv;
}

}  // namespace

void FftHelper::ForwardFft8(const uint8_t* samples, float* ccsOut, int n) {
    // Sample value 127 maps to 0, and 255 maps to 128 * 100 / 32768 = 0.390625.
    ForwardFft(samples, ccsOut, n, [](uint8_t x) { return (static_cast<float>(x) - 127.0f) * 100.0f / 32768.0f; });
}

void FftHelper::ForwardFft16(const int16_t* samples, float* ccsOut, int n) {
    // 32767 maps to just under 1.0 and -32768 maps to exactly -1.0.
    ForwardFft(samples, ccsOut, n, [](int16_t x) { return static_cast<float>(x) / 32768.0f; });
}

void FftHelper::Magnitude(const std::complex<float>* ccs, int16_t* out, int n) {
    // Only the first n / 2 bins are written, so for n = 128 out needs 64 values.
    for (int i = 0; i < n / 2; ++i) {
        const float re = ccs[i].real(), im = ccs[i].imag();
        // A full-scale magnitude saturates rather than wrapping to -32768.
        const float m = std::min(std::sqrt(re * re + im * im) * 32768.0f, 32767.0f);
        // Example: a bin of magnitude 0.5 gives 16384.
        out[i] = static_cast<int16_t>(static_cast<int>(m));
    }
}

// Example: 1000 becomes 60, and 32767 becomes 90 because the result is truncated toward zero.
void FftHelper::ToDecibels(int16_t* values, int n) {
    // A silent line (or a value below 1) reads 0 dB instead of the log of 0.
    for (int i = 0; i < n; ++i)
        values[i] = values[i] > 0 ? static_cast<int16_t>(static_cast<int>(20.0 * std::log10(values[i]))) : int16_t{0};
}

// Counts trailing zero bits, so a power of two 2^k gives k (8 gives 3); ComplexFft rules out n ==
// 0 before calling it.
int FftBitCount(unsigned n) {
    int k = 0;
    while (!(n & 1u)) {
        n >>= 1;
        ++k;
    }
    return k;
}

// Reverses the low `bits` bits: with bits = 3, index 1 (001) becomes 4 (100) and 6 (110) becomes 3
// (011).
unsigned FftReverseBits(unsigned index, unsigned bits) {
    unsigned r = 0;
    for (unsigned i = 0; i < bits; ++i) {
        r = (r << 1) | (index & 1u);
        index >>= 1;
    }
    return r;
}

void ComplexFft(unsigned n, int inverse, const float* realIn, const float* imagIn, float* realOut, float* imagOut) {
    if (n == 0) return;
    const unsigned bits = static_cast<unsigned>(FftBitCount(n));
    // Writing to bit-reversed positions lets the butterflies below run in place on the output
    // arrays; the inputs are read only here, and an input that shared memory with the output could
    // be overwritten before it is read.
    for (unsigned i = 0; i < n; ++i) {
        const unsigned j = FftReverseBits(i, bits);
        realOut[j] = realIn[i];
        imagOut[j] = imagIn ? imagIn[i] : 0.0f;
    }
    const double sign = inverse ? -1.0 : 1.0;
    // Each pass merges pairs of transforms of size block / 2 into transforms of size block, so n =
    // 8 takes passes of 2, 4 and 8.
    for (unsigned block = 2; block <= n; block <<= 1) {
        const double theta = sign * 2.0 * std::numbers::pi / block;
        // Seeding the recurrence with the angles -2 theta and -theta makes its first term cos 0 =
        // 1 and sin 0 = 0, so the k-th twiddle of a block is e^{i k theta}.
        const double sm2 = std::sin(-2 * theta), sm1 = std::sin(-theta);
        const double cm2 = std::cos(-2 * theta), cm1 = std::cos(-theta);
        const double w = 2 * cm1;
        const unsigned half = block / 2;
        for (unsigned i = 0; i < n; i += block) {
            // Twiddles by the three-term recurrence c_j = 2 cos(theta) c_{j-1} - c_{j-2}.
            double ar2 = cm2, ar1 = cm1, ai2 = sm2, ai1 = sm1;
            for (unsigned j = i, k = 0; k < half; ++j, ++k) {
                const double ar0 = w * ar1 - ar2, ai0 = w * ai1 - ai2;
                ar2 = ar1;
                ar1 = ar0;
                ai2 = ai1;
                ai1 = ai0;
                const unsigned m = j + half;
                // tr, ti is the twiddle times the element half a block ahead; the two elements
                // become their sum and difference.
                const double tr = ar0 * realOut[m] - ai0 * imagOut[m];
                const double ti = ar0 * imagOut[m] + ai0 * realOut[m];
                realOut[m] = static_cast<float>(realOut[j] - tr);
                imagOut[m] = static_cast<float>(imagOut[j] - ti);
                realOut[j] = static_cast<float>(realOut[j] + tr);
                imagOut[j] = static_cast<float>(imagOut[j] + ti);
            }
        }
    }
    // Only the inverse divides by n, so a forward pass followed by an inverse pass returns the
    // input to within rounding.
    if (inverse) {
        const float inv = 1.0f / static_cast<float>(n);
        for (unsigned i = 0; i < n; ++i) {
            realOut[i] *= inv;
            imagOut[i] *= inv;
        }
    }
}

void HsvToRgb(double h, double s, double v, int* red, int* green, int* blue) {
    // Zero saturation is grey: every component is v * 255, so v = 0.5 gives 127.
    if (s == 0.0) {
        *red = *green = *blue = static_cast<int>(v * 255.0);
        return;
    }
    double hh = h * 360.0;
    // h = 1.0 is the same hue as 0 and is wrapped so that the sector index stays below 6.
    if (hh >= 360.0) hh = 0.0;
    hh /= 60.0;
    // i is the 60-degree sector and f the position within it; h = 0.5 gives hh = 3, i = 3 and f =
    // 0, so with s = v = 1 the colour is 0, 255, 255.
    const int i = static_cast<int>(std::floor(hh));
    const double f = hh - i;
    const double p = v * (1.0 - s) * 255.0, q = v * (1.0 - s * f) * 255.0, t = v * (1.0 - s * (1.0 - f)) * 255.0;
    const double V = v * 255.0;
    double r, g, b;
    switch (i) {
    case 0: r = V; g = t; b = p; break;
    case 1: r = q; g = V; b = p; break;
    case 2: r = p; g = V; b = t; break;
    case 3: r = p; g = q; b = V; break;
    case 4: r = t; g = p; b = V; break;
    // Sector 5 lands here.
    default: r = V; g = p; b = q; break;
    }
    *red = static_cast<int>(r);
    *green = static_cast<int>(g);
    *blue = static_cast<int>(b);
}

int RoundHalfUp(double x) {
    const double f = std::floor(x);
    // Halves round up: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(x - f < 0.5 ? f : std::ceil(x));
}
