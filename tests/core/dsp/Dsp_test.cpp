/*
 * Checks the real and complex FFT classes against the direct DFT sum and against each other, then
 * checks window shapes and the windowed FIR lowpass design. The real FFT writes bins 0..n/2 as
 * interleaved real and imaginary pairs into an n+2 buffer. Neither inverse divides by n, so the
 * tests apply the 1/n themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "core/dsp/Fft.h"
#include "core/dsp/Windows.h"

TEST(Dsp, RealFftMatchesTheDefinitionAndInverts) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // Sizes 8, 12 and 256 show that even lengths need not be powers of two.
    for (int n : {8, 12, 256}) {
        std::vector<double> x(n), X(n + 2), back(n);
        for (auto& v : x) v = u(rng);
        dsp::RealFft<double> fft(n);
        fft.Forward(x.data(), X.data());
        for (int k = 0; k <= n / 2; ++k) {
            std::complex<double> ref = 0;
            // The direct sum uses e^{-i2πkm/n}, so this also pins the forward sign convention.
            for (int m = 0; m < n; ++m) ref += x[m] * std::polar(1.0, -2 * std::numbers::pi * k * m / n);
            EXPECT_NEAR(X[2 * k], ref.real(), 1e-9);
            EXPECT_NEAR(X[2 * k + 1], ref.imag(), 1e-9);
        }
        fft.Inverse(X.data(), back.data());
        for (int m = 0; m < n; ++m) EXPECT_NEAR(back[m] / n, x[m], 1e-12);
    }
    // An odd length such as 7 is rejected with invalid_argument.
    EXPECT_THROW(dsp::RealFft<float>(7), std::invalid_argument);
}

TEST(Dsp, ComplexFftInPlaceAndOutOfPlaceAgree) {
    const int n = 64;
    std::vector<std::complex<float>> x(n), a(n);
    for (int i = 0; i < n; ++i) x[i] = {static_cast<float>(std::sin(i * 0.3)), static_cast<float>(i % 5)};
    dsp::ComplexFftPlan<float> plan(n);
    plan.Forward(x.data(), a.data());
    std::vector<std::complex<float>> b = x;
    // Passing the same pointer as input and output exercises the in-place path.
    plan.Forward(b.data(), b.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::abs(a[i] - b[i]), 0, 1e-4);
    plan.Inverse(b.data(), b.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::abs(b[i] / float(n) - x[i]), 0, 1e-5);
}

TEST(Dsp, WindowsAndLowpass) {
    const auto hamming = dsp::MakeWindow(dsp::WindowKind::Hamming, 5);
    // Five-point Hamming is symmetric over n-1 = 4: 0.54 - 0.46 cos 0 = 0.08 at the ends and 0.54
    // - 0.46 cos π = 1 at the centre.
    EXPECT_NEAR(hamming[0], 0.08, 1e-12);
    EXPECT_NEAR(hamming[2], 1.0, 1e-12);
    const auto hann = dsp::MakeWindow(dsp::WindowKind::Hann, 5);
    EXPECT_NEAR(hann[0], 0.0, 1e-12);
    // Hann at index 1: 0.5 - 0.5 cos(2π/4) = 0.5.
    EXPECT_NEAR(hann[1], 0.5, 1e-12);
    const auto bartlett = dsp::MakeWindow(dsp::WindowKind::Bartlett, 5);
    EXPECT_NEAR(bartlett[1], 0.5, 1e-12);
    const auto blackman = dsp::MakeWindow(dsp::WindowKind::Blackman, 5);
    EXPECT_NEAR(blackman[2], 1.0, 1e-12);
    // A one-point window is exactly {1}.
    EXPECT_EQ(dsp::MakeWindow(dsp::WindowKind::Hann, 1), std::vector<double>{1.0});

    // A cut-off of 0.25 passes DC with gain ~1 and stops 0.4 cycles/sample.
    const auto h = dsp::FirLowpass(0.25, 81, dsp::WindowKind::Hamming, false);
    double dc = 0;
    std::complex<double> stop = 0;
    for (int k = 0; k < 81; ++k) {
        // The sum of the taps is the gain at DC, and the phasor sum is the gain at 0.4
        // cycles/sample.
        dc += h[k];
        stop += h[k] * std::polar(1.0, -2 * std::numbers::pi * 0.4 * k);
    }
    EXPECT_NEAR(dc, 1.0, 0.01);
    EXPECT_LT(std::abs(stop), 0.005);
    // With the last argument true, the taps sum to 1 to within rounding, whereas the unnormalised
    // filter above only comes within 0.01.
    const auto norm = dsp::FirLowpass(0.1, 41, dsp::WindowKind::Blackman, true);
    double sum = 0;
    for (double v : norm) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12);
}
