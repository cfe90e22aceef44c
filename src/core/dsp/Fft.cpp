// The double-precision transforms, and the size helpers.
#include <fftw3.h>

#include "core/dsp/FftPlans.h"

namespace dsp {
namespace fft_detail {

// Binds FFTW's double-precision calls to the plan kinds; Make builds a plan for one kind and size,
// and the execute calls below later run it on the caller's own arrays.
template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    static bool Aligned(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0; }
    static void Destroy(Plan p) { fftw_destroy_plan(p); }
    static void Cleanup() { fftw_cleanup(); }
    static Plan Make(Kind k, int n, bool aligned) {
        // Plan on scratch arrays; executed later on the caller's arrays.
        double* a = fftw_alloc_real(2 * (n + 2));
        double* b = fftw_alloc_real(2 * (n + 2));
        Plan p = nullptr;
        // Without FFTW_UNALIGNED, a plan may only run on arrays aligned like the scratch arrays it
        // was made on.
        const unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
        switch (k) {
        case Kind::R2C: p = fftw_plan_dft_r2c_1d(n, a, reinterpret_cast<fftw_complex*>(b), flags); break;
        // FFTW's c2r transforms may overwrite their input by default; FFTW_PRESERVE_INPUT keeps
        // the caller's spectrum intact, as Inverse's const input requires.
        case Kind::C2R: p = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(a), b, flags | FFTW_PRESERVE_INPUT); break;
        case Kind::C2CF: p = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(a), reinterpret_cast<fftw_complex*>(b), FFTW_FORWARD, flags); break;
        case Kind::C2CB: p = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(a), reinterpret_cast<fftw_complex*>(b), FFTW_BACKWARD, flags); break;
        case Kind::C2CF_IN_PLACE: p = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(a), reinterpret_cast<fftw_complex*>(a), FFTW_FORWARD, flags); break;
        case Kind::C2CB_IN_PLACE: p = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(a), reinterpret_cast<fftw_complex*>(a), FFTW_BACKWARD, flags); break;
        }
        fftw_free(a);
        fftw_free(b);
        return p;
    }
};

}  // namespace fft_detail

template <>
void RealFft<double>::Forward(const double* in, double* out) const {
    // The cast only fits FFTW's non-const signature; an out-of-place r2c leaves its input
    // unchanged.
    fftw_execute_dft_r2c(impl_->fwd.For(in, out), const_cast<double*>(in), reinterpret_cast<fftw_complex*>(out));
}
template <>
void RealFft<double>::Inverse(const double* in, double* out) const {
    fftw_execute_dft_c2r(impl_->inv.For(in, out), reinterpret_cast<fftw_complex*>(const_cast<double*>(in)), out);
}
template <>
void ComplexFftPlan<double>::Forward(const std::complex<double>* in, std::complex<double>* out) const {
    // When in == out, the in-place plan is needed, because a plan made for separate arrays may not
    // run in place.
    fftw_execute_dft((in == out ? impl_->fwdInPlace : impl_->fwd).For(in, out),
                     reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(in)), reinterpret_cast<fftw_complex*>(out));
}
template <>
void ComplexFftPlan<double>::Inverse(const std::complex<double>* in, std::complex<double>* out) const {
    fftw_execute_dft((in == out ? impl_->invInPlace : impl_->inv).For(in, out),
                     reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(in)), reinterpret_cast<fftw_complex*>(out));
}
template class RealFft<double>;
template class ComplexFftPlan<double>;

// Doubling from 1, so n = 600 gives 1024 and any n <= 1 gives 1.
int NextPow2(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// n & (n - 1) clears the lowest set bit, so it is zero only when one bit is set: 64 & 63 = 0, but
// 96 & 95 = 64.
bool IsPow2(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace dsp
