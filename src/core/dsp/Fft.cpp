#include "core/dsp/Fft.h"

#include <fftw3.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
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

// Plans are made for arrays with SIMD alignment (what malloc and vectors
// give): planning for them is several times cheaper than for arbitrary
// arrays and their plans run at least as fast. Arrays not so aligned (an
// odd offset into a buffer) get a second plan made for any alignment.
template <typename T>
struct Fftw;

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    static bool Aligned(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0; }
    static Plan Make(Kind k, int n, bool aligned) {
        // Plan on scratch arrays; executed later on the caller's arrays.
        double* a = fftw_alloc_real(2 * (n + 2));
        double* b = fftw_alloc_real(2 * (n + 2));
        Plan p = nullptr;
        const unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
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
    static bool Aligned(const void* p) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0; }
    static Plan Make(Kind k, int n, bool aligned) {
        float* a = fftwf_alloc_real(2 * (n + 2));
        float* b = fftwf_alloc_real(2 * (n + 2));
        Plan p = nullptr;
        const unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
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

// Plans live for the whole process: one per (precision, kind, size,
// alignment). They are released at exit, with FFTW's own planner memory.
template <typename T>
struct PlanCache {
    std::map<std::tuple<int, int, bool>, typename Fftw<T>::Plan> plans;
    ~PlanCache() {
        for (auto& [key, plan] : plans) DestroyPlan(plan);
        if constexpr (std::is_same_v<T, double>)
            fftw_cleanup();
        else
            fftwf_cleanup();
    }
};

template <typename T>
typename Fftw<T>::Plan CachedPlan(Kind k, int n, bool aligned) {
    static PlanCache<T> holder;
    auto& cache = holder.plans;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    const auto key = std::make_tuple(static_cast<int>(k), n, aligned);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto p = Fftw<T>::Make(k, n, aligned);
    if (!p) throw std::runtime_error("FFT plan could not be made");
    cache.emplace(key, p);
    return p;
}

// One transform of a transform object: the plan for aligned arrays, and
// the one for any arrays, each fetched when first needed.
template <typename T>
class LazyPlan {
public:
    using Plan = typename Fftw<T>::Plan;
    LazyPlan(Kind k, int n) : kind_(k), n_(n) {}
    Plan For(const void* in, const void* out) const {
        const bool aligned = Fftw<T>::Aligned(in) && Fftw<T>::Aligned(out);
        std::atomic<Plan>& slot = aligned ? aligned_ : unaligned_;
        Plan p = slot.load(std::memory_order_acquire);
        if (!p) {
            p = CachedPlan<T>(kind_, n_, aligned);
            slot.store(p, std::memory_order_release);
        }
        return p;
    }

private:
    Kind kind_;
    int n_;
    mutable std::atomic<Plan> aligned_{nullptr}, unaligned_{nullptr};
};

}  // namespace

template <typename T>
struct RealFft<T>::Impl {
    Impl(int n) : fwd(Kind::R2C, n), inv(Kind::C2R, n) {}
    LazyPlan<T> fwd, inv;
};

template <typename T>
struct ComplexFftPlan<T>::Impl {
    Impl(int n)
        : fwd(Kind::C2CF, n), inv(Kind::C2CB, n), fwdInPlace(Kind::C2CF_IN_PLACE, n), invInPlace(Kind::C2CB_IN_PLACE, n) {}
    LazyPlan<T> fwd, inv, fwdInPlace, invInPlace;
};

template <typename T>
RealFft<T>::RealFft(int n) : n_(n) {
    if (n < 2 || (n & 1)) throw std::invalid_argument("real FFT size must be even and at least 2");
    impl_ = std::make_unique<Impl>(n);
    // The plans for aligned arrays are made now, so that a size that cannot
    // be planned fails here rather than in a transform.
    alignas(64) T probe[2] = {};
    impl_->fwd.For(probe, probe);
    impl_->inv.For(probe, probe);
}
template <typename T>
RealFft<T>::~RealFft() = default;

template <>
void RealFft<double>::Forward(const double* in, double* out) const {
    fftw_execute_dft_r2c(impl_->fwd.For(in, out), const_cast<double*>(in), reinterpret_cast<fftw_complex*>(out));
}
template <>
void RealFft<double>::Inverse(const double* in, double* out) const {
    fftw_execute_dft_c2r(impl_->inv.For(in, out), reinterpret_cast<fftw_complex*>(const_cast<double*>(in)), out);
}
template <>
void RealFft<float>::Forward(const float* in, float* out) const {
    fftwf_execute_dft_r2c(impl_->fwd.For(in, out), const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(out));
}
template <>
void RealFft<float>::Inverse(const float* in, float* out) const {
    fftwf_execute_dft_c2r(impl_->inv.For(in, out), reinterpret_cast<fftwf_complex*>(const_cast<float*>(in)), out);
}

template <typename T>
ComplexFftPlan<T>::ComplexFftPlan(int n) : n_(n) {
    if (n < 1) throw std::invalid_argument("complex FFT size must be positive");
    // Every size has complex plans; each of the four is made when first
    // used, so that a large transform run only in place (or only out of
    // place) never pays for planning the other two.
    impl_ = std::make_unique<Impl>(n);
}
template <typename T>
ComplexFftPlan<T>::~ComplexFftPlan() = default;

template <>
void ComplexFftPlan<double>::Forward(const std::complex<double>* in, std::complex<double>* out) const {
    fftw_execute_dft((in == out ? impl_->fwdInPlace : impl_->fwd).For(in, out),
                     reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(in)), reinterpret_cast<fftw_complex*>(out));
}
template <>
void ComplexFftPlan<double>::Inverse(const std::complex<double>* in, std::complex<double>* out) const {
    fftw_execute_dft((in == out ? impl_->invInPlace : impl_->inv).For(in, out),
                     reinterpret_cast<fftw_complex*>(const_cast<std::complex<double>*>(in)), reinterpret_cast<fftw_complex*>(out));
}
template <>
void ComplexFftPlan<float>::Forward(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft((in == out ? impl_->fwdInPlace : impl_->fwd).For(in, out),
                      reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in)), reinterpret_cast<fftwf_complex*>(out));
}
template <>
void ComplexFftPlan<float>::Inverse(const std::complex<float>* in, std::complex<float>* out) const {
    fftwf_execute_dft((in == out ? impl_->invInPlace : impl_->inv).For(in, out),
                      reinterpret_cast<fftwf_complex*>(const_cast<std::complex<float>*>(in)), reinterpret_cast<fftwf_complex*>(out));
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
