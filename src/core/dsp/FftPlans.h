// The machinery behind the transform classes of Fft.h, shared by the
// double-precision and the single-precision halves (Fft.cpp, FftFloat.cpp).
// Each half defines its Fftw<T> before instantiating the classes, so that a
// program using one precision only loads one FFTW library.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "core/dsp/Fft.h"

namespace dsp::fft_detail {

enum class Kind { R2C, C2R, C2CF, C2CB, C2CF_IN_PLACE, C2CB_IN_PLACE };

// Per precision: the plan type, Make(kind, n, aligned), Aligned(p),
// Destroy(plan) and Cleanup().
//
// Plans are made for arrays with SIMD alignment (what malloc and vectors
// give): planning for them is several times cheaper than for arbitrary
// arrays and their plans run at least as fast. Arrays not so aligned (an
// odd offset into a buffer) get a second plan made for any alignment.
template <typename T>
struct Fftw;

// Plans live for the whole process: one per (precision, kind, size,
// alignment). They are released at exit, with FFTW's own planner memory.
// FFTW's planner is not thread-safe; plans are made and cached under a lock
// (one per precision: the two libraries plan apart). Executing a plan with
// the new-array interface is thread-safe.
template <typename T>
struct PlanCache {
    std::mutex mutex;
    std::map<std::tuple<int, int, bool>, typename Fftw<T>::Plan> plans;
    ~PlanCache() {
        for (auto& [key, plan] : plans) Fftw<T>::Destroy(plan);
        Fftw<T>::Cleanup();
    }
};

template <typename T>
typename Fftw<T>::Plan CachedPlan(Kind k, int n, bool aligned) {
    static PlanCache<T> holder;
    std::lock_guard<std::mutex> lock(holder.mutex);
    auto& cache = holder.plans;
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

}  // namespace dsp::fft_detail

namespace dsp {

template <typename T>
struct RealFft<T>::Impl {
    Impl(int n) : fwd(fft_detail::Kind::R2C, n), inv(fft_detail::Kind::C2R, n) {}
    fft_detail::LazyPlan<T> fwd, inv;
};

template <typename T>
struct ComplexFftPlan<T>::Impl {
    Impl(int n)
        : fwd(fft_detail::Kind::C2CF, n), inv(fft_detail::Kind::C2CB, n), fwdInPlace(fft_detail::Kind::C2CF_IN_PLACE, n),
          invInPlace(fft_detail::Kind::C2CB_IN_PLACE, n) {}
    fft_detail::LazyPlan<T> fwd, inv, fwdInPlace, invInPlace;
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

}  // namespace dsp
