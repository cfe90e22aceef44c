// The single-precision transforms, apart so that programs that use none
// do not load libfftw3f.
#include <fftw3.h>

#include "core/dsp/FftPlans.h"

namespace dsp {
namespace fft_detail {

// Binds the plan cache of FftPlans.h to the single-precision FFTW calls; every float transform
// below goes through this specialisation.
template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    // A result of zero means p has the SIMD alignment that plans made without FFTW_UNALIGNED
    // assume.
    static bool Aligned(const void* p) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0; }
    static void Destroy(Plan p) { fftwf_destroy_plan(p); }
    static void Cleanup() { fftwf_cleanup(); }
    // The scratch arrays exist only to plan on: FFTW_ESTIMATE planning leaves their contents
    // alone, and each plan is later run on the caller's arrays, so both arrays are freed before
    // returning. Each holds 2 * (n + 2) floats, enough for n complex values.
    static Plan Make(Kind k, int n, bool aligned) {
        float* a = fftwf_alloc_real(2 * (n + 2));
        float* b = fftwf_alloc_real(2 * (n + 2));
        Plan p = nullptr;
        const unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
        switch (k) {
        case Kind::R2C: p = fftwf_plan_dft_r2c_1d(n, a, reinterpret_cast<fftwf_complex*>(b), flags); break;
        // FFTW_PRESERVE_INPUT keeps the complex-to-real transform from overwriting its input,
        // which Inverse receives as const.
        case Kind::C2R: p = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(a), b, flags | FFTW_PRESERVE_INPUT); break;
        case Kind::C2CF: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(b), FFTW_FORWARD, flags); break;
        case Kind::C2CB: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(b), FFTW_BACKWARD, flags); break;
        // The in-place plans name the same array as input and output; ComplexFftPlan runs them
        // only when in == out.
        case Kind::C2CF_IN_PLACE: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(a), FFTW_FORWARD, flags); break;
        case Kind::C2CB_IN_PLACE: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(a), FFTW_BACKWARD, flags); break;
        }
        fftwf_free(a);
        fftwf_free(b);
        return p;
    }
};

}  // namespace fft_detail

template <>
void RealFft<float>::Forward(const float* in, float* out) const {
    // An out-of-place real-to-complex transform does not write to its input, so this const cast
    // leaves the caller's data unchanged.
    fftwf_execute_dft_r2c(impl_->fwd.For(in, out), const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
}
template <>
void RealFft<float>::Inverse(const float* in, float* out) const {
    fftwf_execute_dft_c2r(impl_->inv.For(in, out), reinterpret_cast<fftwf_complex*>(const_cast<float*>(in)), out);
}

template <>
void ComplexFftPlan<float>::Forward(const std::complex<float>* in, std::complex<float>* out) const {
    // The in-place plan is chosen when in == out, because a plan made for separate arrays must not
    // be run on a single array.
    fftwf_execute_dft((in == out ? impl_->fwdInPlace : impl_->fwd).For(in, out),
                      reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in)), reinterpret_cast<fftwf_complex*>(out));
}
template <>
void ComplexFftPlan<float>::Inverse(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft((in == out ? impl_->invInPlace : impl_->inv).For(in, out),
                      reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in)), reinterpret_cast<fftwf_complex*>(out));
}

// These explicit instantiations compile the constructors and destructors from FftPlans.h here,
// using this file's Fftw<float>.
template class RealFft<float>;
template class ComplexFftPlan<float>;

}  // namespace dsp
