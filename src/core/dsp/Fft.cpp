#include "core/dsp/Fft.h"

#include <fftw3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace dsp {
namespace {

// FFTW's planner is not thread-safe; plans are made and cached under a lock.
// Executing a plan with the new-array interface is thread-safe.
std::mutex& PlannerMutex() {
    static std::mutex m;
    return m;
}

enum class Kind { R2C, C2R, C2CF, C2CB, C2CF_IN_PLACE, C2CB_IN_PLACE };

template <typename T>
struct Fftw;

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    static Plan Make(Kind k, int n) {
        // Plan on scratch arrays; executed later on the caller's arrays.
        double* a = fftw_alloc_real(2 * (n + 2));
        double* b = fftw_alloc_real(2 * (n + 2));
        Plan p = nullptr;
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        switch (k) {
        case Kind::R2C: p = fftw_plan_dft_r2c_1d(n, a, reinterpret_cast<fftw_complex*>(b), flags); break;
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

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    static Plan Make(Kind k, int n) {
        float* a = fftwf_alloc_real(2 * (n + 2));
        float* b = fftwf_alloc_real(2 * (n + 2));
        Plan p = nullptr;
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        switch (k) {
        case Kind::R2C: p = fftwf_plan_dft_r2c_1d(n, a, reinterpret_cast<fftwf_complex*>(b), flags); break;
        case Kind::C2R: p = fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(a), b, flags | FFTW_PRESERVE_INPUT); break;
        case Kind::C2CF: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(b), FFTW_FORWARD, flags); break;
        case Kind::C2CB: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(b), FFTW_BACKWARD, flags); break;
        case Kind::C2CF_IN_PLACE: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(a), FFTW_FORWARD, flags); break;
        case Kind::C2CB_IN_PLACE: p = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a), reinterpret_cast<fftwf_complex*>(a), FFTW_BACKWARD, flags); break;
        }
        fftwf_free(a);
        fftwf_free(b);
        return p;
    }
};

void DestroyPlan(fftw_plan p) { fftw_destroy_plan(p); }
void DestroyPlan(fftwf_plan p) { fftwf_destroy_plan(p); }

// Plans live for the whole process: one per (precision, kind, size). They are
// released at exit, with FFTW's own planner memory.
template <typename T>
struct PlanCache {
    std::map<std::pair<int, int>, typename Fftw<T>::Plan> plans;
    ~PlanCache() {
        for (auto& [key, plan] : plans) DestroyPlan(plan);
        if constexpr (std::is_same_v<T, double>)
            fftw_cleanup();
        else
            fftwf_cleanup();
    }
};

template <typename T>
typename Fftw<T>::Plan CachedPlan(Kind k, int n) {
    static PlanCache<T> holder;
    auto& cache = holder.plans;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    auto key = std::make_pair(static_cast<int>(k), n);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto p = Fftw<T>::Make(k, n);
    if (!p) throw std::runtime_error("FFT plan could not be made");
    cache.emplace(key, p);
    return p;
}

}  // namespace

template <typename T>
struct RealFft<T>::Impl {
    typename Fftw<T>::Plan fwd;
    typename Fftw<T>::Plan inv;
};

template <typename T>
struct ComplexFftPlan<T>::Impl {
    typename Fftw<T>::Plan fwd;
    typename Fftw<T>::Plan inv;
    typename Fftw<T>::Plan fwdInPlace;
    typename Fftw<T>::Plan invInPlace;
};

template <typename T>
RealFft<T>::RealFft(int n) : n_(n), impl_(new Impl) {
    if (n < 2 || (n & 1)) throw std::invalid_argument("real FFT size must be even and at least 2");
    impl_->fwd = CachedPlan<T>(Kind::R2C, n);
    impl_->inv = CachedPlan<T>(Kind::C2R, n);
}
template <typename T>
RealFft<T>::~RealFft() = default;

template <>
void RealFft<double>::Forward(const double* in, double* out) const {
    fftw_execute_dft_r2c(impl_->fwd, const_cast<double*>(in), reinterpret_cast<fftw_complex*>(out));
}
template <>
void RealFft<double>::Inverse(const double* in, double* out) const {
    fftw_execute_dft_c2r(impl_->inv, reinterpret_cast<fftw_complex*>(const_cast<double*>(in)), out);
}
template <>
void RealFft<float>::Forward(const float* in, float* out) const {
    fftwf_execute_dft_r2c(impl_->fwd, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
}
template <>
void RealFft<float>::Inverse(const float* in, float* out) const {
    fftwf_execute_dft_c2r(impl_->inv, reinterpret_cast<fftwf_complex*>(const_cast<float*>(in)), out);
}

template <typename T>
ComplexFftPlan<T>::ComplexFftPlan(int n) : n_(n), impl_(new Impl) {
    if (n < 1) throw std::invalid_argument("complex FFT size must be positive");
    impl_->fwd = CachedPlan<T>(Kind::C2CF, n);
    impl_->inv = CachedPlan<T>(Kind::C2CB, n);
    impl_->fwdInPlace = CachedPlan<T>(Kind::C2CF_IN_PLACE, n);
    impl_->invInPlace = CachedPlan<T>(Kind::C2CB_IN_PLACE, n);
}
template <typename T>
ComplexFftPlan<T>::~ComplexFftPlan() = default;

template <>
void ComplexFftPlan<double>::Forward(const std::complex<double>* in, std::complex<double>* out) const {
    fftw_execute_dft(in == out ? impl_->fwdInPlace : impl_->fwd, reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(in)),
                     reinterpret_cast<fftw_complex*>(out));
}
template <>
void ComplexFftPlan<double>::Inverse(const std::complex<double>* in, std::complex<double>* out) const {
    fftw_execute_dft(in == out ? impl_->invInPlace : impl_->inv, reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(in)),
                     reinterpret_cast<fftw_complex*>(out));
}
template <>
void ComplexFftPlan<float>::Forward(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft(in == out ? impl_->fwdInPlace : impl_->fwd, reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in)),
                      reinterpret_cast<fftwf_complex*>(out));
}
template <>
void ComplexFftPlan<float>::Inverse(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft(in == out ? impl_->invInPlace : impl_->inv, reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in)),
                      reinterpret_cast<fftwf_complex*>(out));
}

template class RealFft<float>;
template class RealFft<double>;
template class ComplexFftPlan<float>;
template class ComplexFftPlan<double>;

int NextPow2(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

bool IsPow2(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace dsp
