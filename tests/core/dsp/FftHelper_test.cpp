/*
 * Tests the FFT helper routines: power-of-two sizing and bit reversal, real spectra of 8- and
 * 16-bit sample blocks scaled to full scale and by 1/N, conversion of complex bins to 16-bit
 * magnitudes and then to decibels, a complex FFT whose forward transform uses e^{+i}, and the
 * colour and rounding helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/dsp/FftHelper.h"

TEST(FftHelper, PowersOfTwo) {
    // NextPowerOfTwo never goes below 8, so 1 gives 8, and PowerOfTwoOrder keeps the same floor,
    // so 2 gives order 3.
    EXPECT_EQ(FftHelper::NextPowerOfTwo(1), 8);
    EXPECT_EQ(FftHelper::NextPowerOfTwo(8), 8);
    EXPECT_EQ(FftHelper::NextPowerOfTwo(9), 16);
    EXPECT_EQ(FftHelper::PowerOfTwoOrder(9), 4);
    EXPECT_EQ(FftHelper::PowerOfTwoOrder(2), 3);
    EXPECT_EQ(FftBitCount(1024), 10);
    // Reversing 3 bits turns 001 into 100 (4) and 110 into 011 (3).
    EXPECT_EQ(FftReverseBits(1, 3), 4u);
    EXPECT_EQ(FftReverseBits(6, 3), 3u);
}

TEST(FftHelper, RealSpectraOfSampleBlocks) {
    // Twelve samples of 127 must zero all 18 outputs prefilled with 1, so 127 is the zero level of
    // 8-bit input and every slot is written.
    std::vector<uint8_t> flat(12, 127);
    std::vector<float> ccs(16 + 2, 1.0f);
    FftHelper::ForwardFft8(flat.data(), ccs.data(), 12);
    for (float v : ccs) EXPECT_EQ(v, 0.0f);

    // A 16-bit cosine at bin 2 of 16 points: half its amplitude in bin 2 (scaled by 1/N).
    std::vector<int16_t> cosine(16);
    for (int i = 0; i < 16; ++i) cosine[i] = static_cast<int16_t>(16384 * std::cos(2 * std::numbers::pi * 2 * i / 16));
    FftHelper::ForwardFft16(cosine.data(), ccs.data(), 16);
    // The real part of bin 2 sits at index 4. An amplitude of 16384/32768 = 0.5 is split between
    // bins +2 and -2, which gives 0.25.
    EXPECT_NEAR(ccs[4], 0.25f, 1e-4);
    EXPECT_NEAR(ccs[0], 0.0f, 1e-4);
    std::vector<int16_t> mag(8);
    FftHelper::Magnitude(reinterpret_cast<const std::complex<float>*>(ccs.data()), mag.data(), 16);
    // Magnitude writes n/2 values in 16-bit units: 0.25 * 32768 = 8192.
    EXPECT_NEAR(mag[2], 8192, 1);
    FftHelper::ToDecibels(mag.data(), 3);
    EXPECT_EQ(mag[2], 78);  // 20 log10(8192) = 78.27

    // A full-scale line saturates; silence reads 0 dB rather than a log of 0.
    const std::complex<float> lines[] = {{1.0f, 0.0f}, {0.0f, -1.5f}, {0.0f, 0.0f}, {3e-5f, 0.0f}};
    std::vector<int16_t> loud(4);
    // Full scale 1.0 would be 32768 and 1.5 would be 49152, so both are clamped to 32767. 3e-5
    // gives about 0.98, which comes out as 0 rather than rounding up to 1.
    FftHelper::Magnitude(lines, loud.data(), 8);
    EXPECT_EQ(loud, (std::vector<int16_t>{32767, 32767, 0, 0}));
    FftHelper::ToDecibels(loud.data(), 4);
    // 20 log10(32767) ≈ 90.3 is stored as 90.
    EXPECT_EQ(loud, (std::vector<int16_t>{90, 90, 0, 0}));
}

TEST(ComplexFft, ImpulseRoundTripAndSignConvention) {
    const unsigned n = 16;
    std::vector<float> re(n, 0), im(n, 0), outRe(n), outIm(n), backRe(n), backIm(n);
    re[0] = 1;
    // A second argument of 0 selects the forward transform and 1 the inverse. A null imaginary
    // input is read as all zeros, which is why the impulse gives a flat 1.
    ComplexFft(n, 0, re.data(), nullptr, outRe.data(), outIm.data());
    for (unsigned k = 0; k < n; ++k) {
        EXPECT_NEAR(outRe[k], 1, 1e-6);
        EXPECT_NEAR(outIm[k], 0, 1e-6);
    }
    // The forward transform uses e^{+i...}: x[m] = e^{-i 2 pi m / n} peaks at k = 1.
    for (unsigned m = 0; m < n; ++m) {
        re[m] = static_cast<float>(std::cos(2 * std::numbers::pi * m / n));
        im[m] = static_cast<float>(-std::sin(2 * std::numbers::pi * m / n));
    }
    ComplexFft(n, 0, re.data(), im.data(), outRe.data(), outIm.data());
    // Magnitude n at k = 1 and zero elsewhere shows that the forward transform is unscaled.
    for (unsigned k = 0; k < n; ++k) EXPECT_NEAR(std::hypot(outRe[k], outIm[k]), k == 1 ? n : 0, 1e-4) << k;
    // The inverse returns the input with no division by the caller, so the 1/n lies in the
    // inverse.
    ComplexFft(n, 1, outRe.data(), outIm.data(), backRe.data(), backIm.data());
    for (unsigned m = 0; m < n; ++m) {
        EXPECT_NEAR(backRe[m], re[m], 1e-5);
        EXPECT_NEAR(backIm[m], im[m], 1e-5);
    }
}

TEST(NumericHelpers, HsvAndRounding) {
    int r, g, b;
    HsvToRgb(0, 1, 1, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 0}));
    HsvToRgb(0.5, 1, 1, &r, &g, &b);
    // Hue runs from 0 to 1 around the wheel, so 0.5 is cyan.
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 255, 255}));
    HsvToRgb(0.3, 0, 0.5, &r, &g, &b);
    // Zero saturation gives grey. A value of 0.5 yields 127, not 128, so 127.5 is truncated.
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{127, 127, 127}));
    EXPECT_EQ(RoundHalfUp(2.5), 3);
    // Halves go toward +infinity, so -2.5 gives -2, not -3.
    EXPECT_EQ(RoundHalfUp(-2.5), -2);
    EXPECT_EQ(RoundHalfUp(2.49), 2);
}
