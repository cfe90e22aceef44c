// Two real sequences transformed at once by one complex transform: the
// first in the real part, the second in the imaginary part. Complex plans
// are far cheaper to make than real ones, which matters for a first call.
// The loops work on plain arrays of (re, im) pairs.
#pragma once

#include <algorithm>
#include <complex>
#include <vector>

#include "core/dsp/Fft.h"
#include "core/dsp/LargeBuffer.h"

namespace pesq {

class PairTransform {
public:
    explicit PairTransform(int n) : n_(n), fft_(n), z_(n), spec_(n) {}
    int Size() const { return n_; }

    // Transforms x and y (n values each; y may be null for zeros). A
    // sequence of zeros keeps an exactly zero spectrum (not the rounding
    // residue of the other one), so that silence never looks like a match.
    void Forward(const double* x, const double* y) { Forward(x, n_, y, y ? n_ : 0); }

    // The same for nx values of x and ny of y, each padded with zeros to n.
    void Forward(const double* x, long nx, const double* y, long ny) {
        double* z = reinterpret_cast<double*>(z_.data());
        xZero_ = yZero_ = true;
        for (long i = 0; i < n_; ++i) {
            const double a = i < nx ? x[i] : 0.0, b = i < ny ? y[i] : 0.0;
            z[2 * i] = a;
            z[2 * i + 1] = b;
            xZero_ = xZero_ && a == 0.0;
            yZero_ = yZero_ && b == 0.0;
        }
        fft_.Forward(z_.data(), spec_.data());
    }

    // Power |X[k]|^2 or |Y[k]|^2 of bin k (0 .. n-1) of the last transform.
    double PowerX(int k) const { return Power(k, false); }
    double PowerY(int k) const { return Power(k, true); }

    // Circular cross-correlation of the last x and y, times n:
    // r[l] = n * sum_i x[i] * y[(i + l) mod n] at r[2 l] (the real parts).
    const double* CrossCorrelation() {
        double* s = reinterpret_cast<double*>(spec_.data());
        if (xZero_ || yZero_) {
            std::fill(s, s + 2 * n_, 0.0);
            return s;
        }
        // conj(X[k]) * Y[k] from the joint spectrum Z: with a = Z[k] and
        // b = conj(Z[n - k]), X = (a + b) / 2 and Y = -i (a - b) / 2.
        double* z = reinterpret_cast<double*>(z_.data());
        for (int k = 0; k < n_; ++k) {
            const int m = k ? n_ - k : 0;
            const double ar = s[2 * k], ai = s[2 * k + 1], br = s[2 * m], bi = -s[2 * m + 1];
            const double xr = 0.5 * (ar + br), xi = 0.5 * (ai + bi);
            const double yr = 0.5 * (ai - bi), yi = -0.5 * (ar - br);
            z[2 * k] = xr * yr + xi * yi;
            z[2 * k + 1] = xr * yi - xi * yr;
        }
        fft_.Inverse(z_.data(), spec_.data());
        return s;
    }

private:
    double Power(int k, bool second) const {
        if (second ? yZero_ : xZero_) return 0.0;
        const double* s = reinterpret_cast<const double*>(spec_.data());
        if (second ? xZero_ : yZero_) return s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
        const int m = k ? n_ - k : 0;
        const double ar = s[2 * k], ai = s[2 * k + 1], br = s[2 * m], bi = -s[2 * m + 1];
        const double re = second ? 0.5 * (ai - bi) : 0.5 * (ar + br);
        const double im = second ? -0.5 * (ar - br) : 0.5 * (ai + bi);
        return re * re + im * im;
    }

    int n_;
    bool xZero_ = true, yZero_ = true;
    dsp::ComplexFftPlan<double> fft_;
    dsp::LargeVector<std::complex<double>> z_, spec_;
};

}  // namespace pesq
