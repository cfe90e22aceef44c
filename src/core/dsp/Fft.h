// Fast Fourier transforms on FFTW3.
//
// Plans are made once per size and kept for the life of the process, so a
// transform object is cheap to create. Transforms are unnormalised unless the
// function says otherwise:
//
//   forward  X[k] = sum_{m=0}^{n-1} x[m] * exp(-i 2 pi k m / n)
//   inverse  x[m] = sum_{k=0}^{n-1} X[k] * exp(+i 2 pi k m / n)   (no 1/n)
//
// Real transforms use the "half-complex packed as pairs" layout: a real
// forward transform of n values (n even) yields n/2 + 1 complex values
// X[0] .. X[n/2] (X[0] and X[n/2] have zero imaginary part), stored as
// interleaved re, im pairs in an array of n + 2 values. This is the same
// layout that the "CCS" format of other DSP libraries uses.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace dsp {

// Real <-> complex transform of one fixed size n (n >= 2, even).
template <typename T>
class RealFft {
public:
    explicit RealFft(int n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int Size() const { return n_; }
    // in: n real values. out: n + 2 values (n/2 + 1 interleaved complex).
    // in and out may not overlap.
    void Forward(const T* in, T* out) const;
    // in: n + 2 values (n/2 + 1 interleaved complex). out: n real values,
    // unnormalised (a Forward then Inverse multiplies by n).
    void Inverse(const T* in, T* out) const;

private:
    int n_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Complex <-> complex transform of one fixed size n (n >= 1).
template <typename T>
class ComplexFftPlan {
public:
    explicit ComplexFftPlan(int n);
    ~ComplexFftPlan();
    ComplexFftPlan(const ComplexFftPlan&) = delete;
    ComplexFftPlan& operator=(const ComplexFftPlan&) = delete;

    int Size() const { return n_; }
    // n complex values in, n complex values out; in == out is allowed.
    void Forward(const std::complex<T>* in, std::complex<T>* out) const;
    // Unnormalised inverse (exp(+i...)); divide by n yourself.
    void Inverse(const std::complex<T>* in, std::complex<T>* out) const;

private:
    int n_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The smallest power of two >= n (1 for n <= 1).
int NextPow2(int n);
// True when n is a positive power of two.
bool IsPow2(long long n);

}  // namespace dsp
