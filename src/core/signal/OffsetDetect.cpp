#include "core/signal/OffsetDetect.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "core/dsp/MulDiv.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

const char* OffsetDetectMessage(OffsetDetectError error) {
    switch (error) {
        case OffsetDetectError::NoParent: return "Error accessing parent";
        case OffsetDetectError::SignalTooShort: return "Signal too short";
        case OffsetDetectError::ParentTooShort: return "Parent Signal too short";
        case OffsetDetectError::Memory: return "Memory error";
        case OffsetDetectError::Silent: return "The signal is silent where the offset is measured";
        case OffsetDetectError::None: break;
    }
    return "";
}

std::vector<int64_t> CrossCorrelationSums(const int16_t* a, size_t na, const int16_t* b, size_t nb, size_t lags) {
    std::vector<int64_t> sums(lags, 0);
    for (size_t n = 0; n < lags; ++n) {
        if (n >= nb) break;
        const size_t count = std::min(na, nb - n);
        const int16_t* bn = b + n;
        int64_t s = 0;
        for (size_t k = 0; k < count; ++k) s += static_cast<int32_t>(a[k]) * bn[k];
        sums[n] = s;
    }
    return sums;
}

int16_t ScaleLagSum(int64_t sum, int scaleFactor) {
    int64_t q;
    if (scaleFactor <= 0) {
        q = sum;
    } else {
        // Floor division by 2^sf, then round to nearest with halves to even.
        const int64_t unit = int64_t{1} << scaleFactor;
        q = sum >> scaleFactor;
        const int64_t rest = sum - q * unit;  // 0 .. unit - 1
        const int64_t half = unit / 2;
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    return static_cast<int16_t>(std::clamp<int64_t>(q, -32768, 32767));
}

size_t PeakLagIndex(const std::vector<int64_t>& sums) {
    if (sums.empty()) return 0;
    auto peak = [&sums](int sf) {
        size_t best = 0;
        int16_t bestValue = ScaleLagSum(sums[0], sf);
        for (size_t n = 1; n < sums.size(); ++n) {
            const int16_t v = ScaleLagSum(sums[n], sf);
            if (v > bestValue) {
                bestValue = v;
                best = n;
            }
        }
        return std::pair<size_t, int16_t>(best, bestValue);
    };
    int sf = 16;
    auto found = peak(sf);
    while (found.second > 29999 && sf < 31) found = peak(++sf);
    return found.first;
}

namespace {

// A mono 16-bit copy of frames [from, to) of src, resampled to rate; null
// when memory runs out.
std::unique_ptr<Wav> Excerpt(const Wav& src, int64_t from, int64_t to, int rate) {
    auto copy = std::unique_ptr<Wav>(new (std::nothrow) Wav);
    if (!copy || !copy->CreateFrom(&src, false, WavKindDerived, from, to)) return nullptr;
    if (!copy->Resample(rate) || !copy->ToMono() || !copy->To16Bit()) return nullptr;
    return copy;
}

}  // namespace

OffsetDetection FindSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset) {
    OffsetDetection result;
    auto fail = [&result](OffsetDetectError e) {
        result.error = e;
        return result;
    };
    if (!parent) return fail(OffsetDetectError::NoParent);
    if (!child) return fail(OffsetDetectError::SignalTooShort);
    if (minOffset > maxOffset) std::swap(minOffset, maxOffset);

    const int64_t rate = child->m_sampleRate;
    const int64_t window = rate * 40 / 1000;  // 40 ms of the child
    // The child's excerpt starts at childStart, the parent's stretch at
    // parentStart (both at the child's rate); lag n then stands for the
    // offset maxOffset - n.
    const int64_t childStart = maxOffset >= 0 ? maxOffset : 0;
    const int64_t parentStart = childStart - maxOffset;
    const int64_t lags = static_cast<int64_t>(maxOffset) - minOffset + 1;
    if (window < 1 || child->m_frames < childStart + window) return fail(OffsetDetectError::SignalTooShort);

    const int64_t parentRate = parent->m_sampleRate;
    if (parentRate < 1) return fail(OffsetDetectError::ParentTooShort);
    const int64_t parentFrom = MulDiv64(parentStart, parentRate, rate);
    const int64_t parentTo = MulDiv64(parentStart + lags - 1 + window, parentRate, rate) + 10;
    if (parent->m_frames < parentTo) return fail(OffsetDetectError::ParentTooShort);

    std::unique_ptr<Wav> p = Excerpt(*parent, parentFrom, parentTo, static_cast<int>(rate));
    if (!p) return fail(OffsetDetectError::Memory);
    std::unique_ptr<Wav> c = Excerpt(*child, childStart, childStart + window, static_cast<int>(rate));
    if (!c) return fail(OffsetDetectError::Memory);

    auto silent = [](const Wav& w) {
        const int16_t* x = w.Samples16();
        return std::all_of(x, x + w.m_frames, [](int16_t v) { return v == 0; });
    };
    if (silent(*c) || silent(*p)) return fail(OffsetDetectError::Silent);

    try {
        const std::vector<int64_t> sums =
            CrossCorrelationSums(c->Samples16(), static_cast<size_t>(c->m_frames), p->Samples16(),
                                 static_cast<size_t>(p->m_frames), static_cast<size_t>(lags));
        result.offset = maxOffset - static_cast<int>(PeakLagIndex(sums));
    } catch (const std::bad_alloc&) {
        return fail(OffsetDetectError::Memory);
    }
    return result;
}

int DetectSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset) {
    const OffsetDetection d = FindSyncOffset(child, parent, minOffset, maxOffset);
    if (d.error == OffsetDetectError::None) return d.offset;
    Notify(OffsetDetectMessage(d.error), BoxIcon::Warning, "Wavelore");
    return kOffsetDetectFailed;
}
