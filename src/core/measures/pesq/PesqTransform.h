// Two real sequences transformed at once by one complex transform: the
// first in the real part, the second in the imaginary part. Complex plans
// are far cheaper to make than real ones, which matters for a first call.
#pragma once

#include <algorithm>
#include <complex>
#include <vector>

#include "core/dsp/Fft.h"

namespace pesq {

class PairTransform {
public:
    explicit PairTransform(int n) : n_(n), fft_(n), z_(n), spec_(n) {}
    int Size() const { return n_; }

    // Transforms x and y (n values each; y may be null for zeros).
    // A sequence of zeros keeps an exactly zero spectrum (not the rounding
    // residue of the other one), so that silence never looks like a match.
    void Forward(const double* x, const double* y) {
        xZero_ = yZero_ = true;
        for (int i = 0; i < n_; ++i) {
            const double b = y ? y[i] : 0.0;
            z_[i] = {x[i], b};
            xZero_ = xZero_ && x[i] == 0.0;
            yZero_ = yZero_ && b == 0.0;
        }
        fft_.Forward(z_.data(), spec_.data());
    }
    // Bin k (0 .. n-1) of the last transform of x and of y.
    std::complex<double> X(int k) const {
        if (xZero_) return 0.0;
        return yZero_ ? spec_[k] : 0.5 * (spec_[k] + std::conj(spec_[(n_ - k) % n_]));
    }
    std::complex<double> Y(int k) const {
        if (yZero_) return 0.0;
        const std::complex<double> minusI(0.0, -1.0);
        return xZero_ ? minusI * spec_[k] : 0.5 * minusI * (spec_[k] - std::conj(spec_[(n_ - k) % n_]));
    }
    // Circular cross-correlation of the last x and y, times n:
    // r[l] = n * sum_i x[i] * y[(i + l) mod n], in the real parts of the result.
    const std::vector<std::complex<double>>& CrossCorrelation() {
        if (xZero_ || yZero_) {
            std::fill(spec_.begin(), spec_.end(), 0.0);
            return spec_;
        }
        // conj(X[k]) * Y[k] from the joint spectrum Z: with a = Z[k] and
        // b = conj(Z[n - k]), X = (a + b) / 2 and Y = -i (a - b) / 2.
        for (int k = 0; k < n_; ++k) {
            const std::complex<double> a = spec_[k], b = std::conj(spec_[k ? n_ - k : 0]);
            const double xr = 0.5 * (a.real() + b.real()), xi = 0.5 * (a.imag() + b.imag());
            const double yr = 0.5 * (a.imag() - b.imag()), yi = -0.5 * (a.real() - b.real());
            z_[k] = {xr * yr + xi * yi, xr * yi - xi * yr};
        }
        fft_.Inverse(z_.data(), spec_.data());
        return spec_;
    }

private:
    int n_;
    bool xZero_ = true, yZero_ = true;
    dsp::ComplexFftPlan<double> fft_;
    std::vector<std::complex<double>> z_, spec_;
};

}  // namespace pesq
