// Small numeric helpers: spectra of 8- and 16-bit sample blocks, a radix-2
// complex FFT on float arrays, the spectrogram colour conversion and the
// rounding used when values are mapped to pixels.
#pragma once

#include <complex>
#include <cstdint>

class FftHelper {
public:
    FftHelper() = default;
    // Smallest power of two that is at least n and at least 8.
    static int NextPowerOfTwo(int n);
    // Smallest k >= 3 with 2^k >= n.
    static int PowerOfTwoOrder(int n);
    // Real forward FFT, divided by the length, of n 8-bit samples taken as
    // (x - 127) * 100 / 32768 and zero-padded to NextPowerOfTwo(n). ccsOut gets
    // NextPowerOfTwo(n) + 2 floats: bins 0 .. N/2 as interleaved re, im.
    static void ForwardFft8(const uint8_t* samples, float* ccsOut, int n);
    // The same with 16-bit samples taken as x / 32768.
    static void ForwardFft16(const int16_t* samples, float* ccsOut, int n);
    // out[i] = (short)(|ccs[i]| * 32768) for i = 0 .. n/2 - 1, at most 32767.
    static void Magnitude(const std::complex<float>* ccs, int16_t* out, int n);
    // values[i] = (short)(20 log10(values[i])), in place; 0 for values <= 0.
    static void ToDecibels(int16_t* values, int n);
};

// Out-of-place radix-2 transform of n complex values (n a power of two):
// forward X[k] = sum x[m] e^{+i 2 pi k m / n}; inverse with e^{-i...} and
// divided by n. imagIn may be null (zeros).
void ComplexFft(unsigned n, int inverse, const float* realIn, const float* imagIn, float* realOut, float* imagOut);
int FftBitCount(unsigned n);
unsigned FftReverseBits(unsigned index, unsigned bits);

// h, s, v in 0 .. 1 to 0 .. 255 components (truncated).
void HsvToRgb(double h, double s, double v, int* red, int* green, int* blue);

// floor(x) when x - floor(x) < 0.5, else ceil(x).
int RoundHalfUp(double x);
