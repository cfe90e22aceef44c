#include "core/signal/OffsetDetect.h"

#include <algorithm>
#include <cmath>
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

std::vector<int64_t> StretchEnergies(const int16_t* b, size_t nb, size_t na, size_t lags) {
    std::vector<int64_t> energies(lags, 0);
    auto square = [b, nb](size_t i) { return i < nb ? static_cast<int64_t>(int32_t{b[i]} * b[i]) : int64_t{0}; };
    int64_t e = 0;
    for (size_t k = 0; k < na; ++k) e += square(k);
    for (size_t n = 0; n < lags; ++n) {
        energies[n] = e;
        e += square(n + na) - square(n);  // slide the stretch one sample on
    }
    return energies;
}

std::optional<size_t> NormalisedPeakLag(const std::vector<int64_t>& sums, const std::vector<int64_t>& energies,
                                        size_t preferred) {
    std::optional<size_t> best;
    double bestScore = 0;
    const size_t count = std::min(sums.size(), energies.size());
    auto distance = [preferred](size_t n) { return n > preferred ? n - preferred : preferred - n; };
    for (size_t n = 0; n < count; ++n) {
        if (energies[n] <= 0) continue;  // a silent stretch matches nothing
        const double score = static_cast<double>(sums[n]) / std::sqrt(static_cast<double>(energies[n]));
        if (best) {
            // Scores equal but for rounding are ties.
            const double tolerance = 1e-9 * std::max(std::abs(score), std::abs(bestScore));
            if (score < bestScore - tolerance) continue;
            if (score <= bestScore + tolerance && distance(n) >= distance(*best)) continue;
        }
        best = n;
        bestScore = score;
    }
    return best;
}

namespace {

// The energy ratio below which a 40 ms block counts as silent against the
// loudest block that can be measured (30 dB).
constexpr int64_t kSilentRatio = 1000;

// A mono 16-bit copy of frames [from, to) of src, resampled to rate; null
// when memory runs out.
std::unique_ptr<Wav> Excerpt(const Wav& src, int64_t from, int64_t to, int rate) {
    auto copy = std::unique_ptr<Wav>(new (std::nothrow) Wav);
    if (!copy || !copy->CreateFrom(&src, false, WavKindDerived, from, to)) return nullptr;
    if (!copy->Resample(rate) || !copy->ToMono() || !copy->To16Bit()) return nullptr;
    return copy;
}

// The left channel's sample at a frame, as a 16-bit value (8-bit samples
// scaled as the conversion to 16 bits does).
int64_t LeftSample16(const Wav& w, int64_t frame) {
    const int64_t i = frame * w.m_channels;
    return w.m_bitsPerSample == 16 ? w.Samples16()[i] : (static_cast<int64_t>(w.Samples8()[i]) - 128) * 256;
}

int64_t BlockEnergy(const Wav& w, int64_t from, int64_t length) {
    int64_t e = 0;
    for (int64_t i = from; i < from + length; ++i) {
        const int64_t v = LeftSample16(w, i);
        e += v * v;
    }
    return e;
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
    // The child's excerpt starts at `start` (first childStart), the parent's
    // stretch at start - maxOffset (both at the child's rate); lag n then
    // stands for the offset maxOffset - n.
    const int64_t childStart = maxOffset >= 0 ? maxOffset : 0;
    const int64_t lags = static_cast<int64_t>(maxOffset) - minOffset + 1;
    if (window < 1 || child->m_frames < childStart + window) return fail(OffsetDetectError::SignalTooShort);

    const int64_t parentRate = parent->m_sampleRate;
    if (parentRate < 1) return fail(OffsetDetectError::ParentTooShort);
    auto parentFrom = [&](int64_t start) { return MulDiv64(start - maxOffset, parentRate, rate); };
    auto parentTo = [&](int64_t start) { return MulDiv64(start - maxOffset + lags - 1 + window, parentRate, rate) + 10; };
    if (parent->m_frames < parentTo(childStart)) return fail(OffsetDetectError::ParentTooShort);

    // Where to measure: the first 40 ms block from childStart on that carries
    // signal, that is holds at least 1/kSilentRatio of the energy of the
    // loudest block that can be measured (the child's excerpt and the
    // parent's stretch under it both within their signals). A recording that
    // starts with silence or with only line noise is measured where it
    // speaks.
    std::vector<int64_t> blocks;
    try {
        for (int64_t start = childStart;
             start + window <= child->m_frames && parentTo(start) <= parent->m_frames; start += window)
            blocks.push_back(BlockEnergy(*child, start, window));
    } catch (const std::bad_alloc&) {
        return fail(OffsetDetectError::Memory);
    }
    const int64_t loudest = *std::max_element(blocks.begin(), blocks.end());
    if (loudest == 0) return fail(OffsetDetectError::Silent);
    const auto carrying = std::find_if(blocks.begin(), blocks.end(), [loudest](int64_t e) {
        return e > 0 && e * kSilentRatio >= loudest;
    });
    const int64_t start = childStart + (carrying - blocks.begin()) * window;

    std::unique_ptr<Wav> p = Excerpt(*parent, parentFrom(start), parentTo(start), static_cast<int>(rate));
    if (!p) return fail(OffsetDetectError::Memory);
    std::unique_ptr<Wav> c = Excerpt(*child, start, start + window, static_cast<int>(rate));
    if (!c) return fail(OffsetDetectError::Memory);

    try {
        const auto na = static_cast<size_t>(c->m_frames), nb = static_cast<size_t>(p->m_frames);
        const std::vector<int64_t> sums =
            CrossCorrelationSums(c->Samples16(), na, p->Samples16(), nb, static_cast<size_t>(lags));
        const std::vector<int64_t> energies = StretchEnergies(p->Samples16(), nb, na, static_cast<size_t>(lags));
        // Of equal scores the offset nearest 0 is taken.
        const int64_t zeroLag = std::clamp<int64_t>(maxOffset, 0, lags - 1);
        const std::optional<size_t> peak = NormalisedPeakLag(sums, energies, static_cast<size_t>(zeroLag));
        if (!peak) return fail(OffsetDetectError::Silent);  // the parent is all zeros there
        result.offset = maxOffset - static_cast<int>(*peak);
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
