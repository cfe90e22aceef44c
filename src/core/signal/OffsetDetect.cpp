#include "core/signal/OffsetDetect.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <numeric>
#include <utility>

#include "core/dsp/Fft.h"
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

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

int64_t Square(int64_t v) { return v * v; }

// The FFT size of the block correlation over `lags` lags of `frames` child
// frames: a power of two of about eight times the lags (the least work per
// frame), smaller when the child is short.
int BlockFftSize(int64_t lags, int64_t frames) {
    const int64_t want = std::min(8 * lags, frames + lags - 1);
    int64_t n = 2;
    while (n < want) n *= 2;
    if (n > (int64_t{1} << 30)) throw std::bad_alloc();  // a range no signal could fill
    return static_cast<int>(n);
}

}  // namespace

std::vector<double> OverlapSums(SampleSpan child, SampleSpan parent, int minOffset, int maxOffset) {
    const int64_t lags = int64_t{maxOffset} - minOffset + 1;
    std::vector<double> sums(static_cast<size_t>(std::max<int64_t>(lags, 0)), 0.0);
    // The child frames that meet the parent at some offset.
    const int64_t first = std::max(child.from, parent.from + minOffset);
    const int64_t end = std::min(child.to, parent.to + maxOffset);
    if (lags < 1 || end <= first) return sums;

    // Block b of B child frames from i0 on, against the parent's frames from
    // i0 - maxOffset on (n = B + lags - 1 of them): the correlation of the
    // two at lag k = maxOffset - D holds the block's share of the sum for
    // offset D, and none of it wraps round. The shares add up in the
    // frequency domain; one inverse transform gives every offset's sum.
    const int n = BlockFftSize(lags, end - first);
    const int64_t block = n - lags + 1;
    const dsp::RealFft<double> fft(n);
    std::vector<double> a(static_cast<size_t>(n)), q(static_cast<size_t>(n));
    std::vector<double> spectrumA(static_cast<size_t>(n) + 2), spectrumQ(static_cast<size_t>(n) + 2);
    std::vector<std::complex<double>> total(static_cast<size_t>(n) / 2 + 1);
    // x's frames [j0, j0 + count) as doubles into out[0 .. count), zeros where
    // x has none and on to out[n - 1].
    auto load = [n](SampleSpan x, int64_t j0, int64_t count, double* out) {
        const int64_t lo = std::clamp(x.from - j0, int64_t{0}, count), hi = std::clamp(x.to - j0, lo, count);
        std::fill(out, out + lo, 0.0);
        const int16_t* s = x.samples + (j0 + lo - x.from);
        for (int64_t k = lo; k < hi; ++k) out[k] = s[k - lo];
        std::fill(out + hi, out + n, 0.0);
    };
    for (int64_t i0 = first; i0 < end; i0 += block) {
        load(child, i0, std::min(block, end - i0), a.data());
        load(parent, i0 - maxOffset, n, q.data());
        fft.Forward(a.data(), spectrumA.data());
        fft.Forward(q.data(), spectrumQ.data());
        const auto* sa = reinterpret_cast<const std::complex<double>*>(spectrumA.data());
        const auto* sq = reinterpret_cast<const std::complex<double>*>(spectrumQ.data());
        for (size_t k = 0; k < total.size(); ++k) total[k] += std::conj(sa[k]) * sq[k];
    }
    fft.Inverse(reinterpret_cast<const double*>(total.data()), q.data());
    for (int64_t k = 0; k < lags; ++k) sums[static_cast<size_t>(maxOffset - minOffset - k)] = q[static_cast<size_t>(k)] / n;
    return sums;
}

namespace {

// The energy of x over [lo, hi) (clipped to its frames), for a window whose
// ends move from one call to the next: each end keeps the running sum of the
// squares before it, so that moving it by one frame costs one step.
class WindowEnergy {
public:
    explicit WindowEnergy(SampleSpan x) : x_(x), lo_(x.from), hi_(x.from) {}
    int64_t Over(int64_t lo, int64_t hi) {
        Move(lo_, belowLo_, std::clamp(lo, x_.from, x_.to));
        Move(hi_, belowHi_, std::clamp(hi, x_.from, x_.to));
        return hi_ > lo_ ? belowHi_ - belowLo_ : 0;
    }

private:
    void Move(int64_t& end, int64_t& below, int64_t to) {
        for (; end < to; ++end) below += Square(x_.At(end));
        for (; end > to; --end) below -= Square(x_.At(end - 1));
    }
    SampleSpan x_;
    int64_t lo_, hi_, belowLo_ = 0, belowHi_ = 0;
};

}  // namespace

OverlapEnergies OverlapEnergiesOf(SampleSpan child, SampleSpan parent, int minOffset, int maxOffset) {
    OverlapEnergies e;
    const auto lags = static_cast<size_t>(std::max<int64_t>(int64_t{maxOffset} - minOffset + 1, 0));
    e.child.reserve(lags);
    e.parent.reserve(lags);
    WindowEnergy c(child), p(parent);
    for (int64_t d = minOffset; d <= maxOffset; ++d) {
        // Child frame i meets parent frame i - d.
        e.child.push_back(c.Over(std::max(child.from, parent.from + d), std::min(child.to, parent.to + d)));
        e.parent.push_back(p.Over(std::max(parent.from, child.from - d), std::min(parent.to, child.to - d)));
    }
    return e;
}

std::optional<int> BestNormalisedOffset(const std::vector<double>& sums, const OverlapEnergies& energies,
                                        int minOffset) {
    // Scores lie in -1 .. 1; closer than this they are equal but for rounding.
    constexpr double kTie = 1e-9;
    std::optional<int> best;
    double bestScore = 0;
    auto nearer = [](int64_t a, int64_t b) { return std::abs(a) < std::abs(b) || (std::abs(a) == std::abs(b) && a > b); };
    const size_t count = std::min({sums.size(), energies.child.size(), energies.parent.size()});
    for (size_t k = 0; k < count; ++k) {
        const int64_t ec = energies.child[k], ep = energies.parent[k];
        if (ec <= 0 || ep <= 0) continue;  // nothing to compare with
        const double score = sums[k] / std::sqrt(static_cast<double>(ec) * static_cast<double>(ep));
        const int offset = static_cast<int>(minOffset + static_cast<int64_t>(k));
        if (best) {
            if (score < bestScore - kTie) continue;
            if (score <= bestScore + kTie && !nearer(offset, *best)) continue;
        }
        best = offset;
        bestScore = score;
    }
    return best;
}

SampleSpan MostActiveStretch(SampleSpan x, int64_t from, int64_t to, int64_t longest) {
    from = std::max(from, x.from);
    to = std::min(to, x.to);
    longest = std::max<int64_t>(longest, 1);
    SampleSpan stretch{x.samples + (from - x.from), from, std::max(from, to)};
    if (to - from <= longest) return stretch;
    // Block energies, and the run of blocks making up `longest` frames (the
    // last block cut short) with the most.
    constexpr int64_t kBlock = 4096;
    std::vector<int64_t> blocks;
    for (int64_t b = from; b < to; b += kBlock) {
        int64_t e = 0;
        for (int64_t i = b; i < std::min(to, b + kBlock); ++i) e += Square(x.At(i));
        blocks.push_back(e);
    }
    const int64_t whole = longest / kBlock, rest = longest % kBlock;
    auto partial = [&](int64_t block) {  // the first `rest` frames of a block
        int64_t e = 0;
        for (int64_t i = from + block * kBlock; i < from + block * kBlock + rest; ++i) e += Square(x.At(i));
        return e;
    };
    int64_t run = 0;  // the energy of blocks [start, start + whole)
    for (int64_t b = 0; b < whole; ++b) run += blocks[static_cast<size_t>(b)];
    int64_t bestStart = 0, bestEnergy = run + partial(whole);
    for (int64_t start = 1; from + start * kBlock + longest <= to; ++start) {
        run += blocks[static_cast<size_t>(start + whole - 1)] - blocks[static_cast<size_t>(start - 1)];
        const int64_t e = run + partial(start + whole);
        if (e > bestEnergy) {
            bestEnergy = e;
            bestStart = start;
        }
    }
    stretch.from = from + bestStart * kBlock;
    stretch.to = stretch.from + longest;
    stretch.samples = x.samples + (stretch.from - x.from);
    return stretch;
}

std::unique_ptr<Wav> ParentStretchAtRate(const Wav& parent, int rate, int64_t from, int64_t to, SampleSpan& span) {
    // Resampling by up / down maps parent frame k * down to frame k * up of
    // the result, with the same filter phases. A stretch from such a frame,
    // with a margin beyond the filter's reach at both ends (Wav::Resample's
    // filter spans 20 * max(up, down) taps at the raised rate), gives the
    // frames of the whole resampled parent between the margins.
    const int parentRate = static_cast<int>(parent.m_sampleRate);
    if (rate < 1 || parentRate < 1) return nullptr;
    const int g = std::gcd(rate, parentRate);
    const int64_t up = rate / g, down = parentRate / g;
    const int64_t margin = CeilDiv(2 * CeilDiv(20 * std::max(up, down), up) + 2, down);  // in steps of `down`
    const int64_t k0 = std::max<int64_t>(0, FloorDiv(from, up) - margin);
    const int64_t k1 = CeilDiv(to, up) + margin;
    const int64_t first = k0 * down, last = std::min(parent.m_frames, k1 * down);
    if (first >= last) return nullptr;

    auto copy = std::unique_ptr<Wav>(new (std::nothrow) Wav);
    if (!copy || !copy->CreateFrom(&parent, false, WavKindDerived, first, last)) return nullptr;
    if (!copy->ToMono() || !copy->Resample(rate) || !copy->To16Bit()) return nullptr;
    const int64_t base = k0 * up;  // the copy's frame 0 in the resampled parent
    span.from = std::max(from, base);
    span.to = std::max(span.from, std::min(to, base + copy->m_frames));
    span.samples = copy->Samples16() + (span.from - base);
    return copy;
}

namespace {

// The left channel of w as 16-bit samples: w's own when it is mono 16-bit,
// else those of `copy`, made for it. False when memory runs out.
bool LeftChannel16(const Wav& w, std::unique_ptr<Wav>& copy, SampleSpan& span) {
    const Wav* s = &w;
    if (w.m_channels != 1 || w.m_bitsPerSample != 16) {
        copy.reset(new (std::nothrow) Wav);
        if (!copy || !copy->CreateFrom(&w, false, WavKindDerived) || !copy->ToMono() || !copy->To16Bit()) return false;
        s = copy.get();
    }
    span = SampleSpan{s->Samples16(), 0, s->m_frames};
    return true;
}

}  // namespace

OffsetDetection FindSyncOffset(const Wav* child, const Wav* parent, int minOffset, int maxOffset) {
    return FindSyncOffsetWithin(child, parent, minOffset, maxOffset, kLongestMeasured);
}

OffsetDetection FindSyncOffsetWithin(const Wav* child, const Wav* parent, int minOffset, int maxOffset,
                                     int64_t longest) {
    OffsetDetection result;
    auto fail = [&result](OffsetDetectError e) {
        result.error = e;
        return result;
    };
    if (!parent) return fail(OffsetDetectError::NoParent);
    if (!child) return fail(OffsetDetectError::SignalTooShort);
    if (minOffset > maxOffset) std::swap(minOffset, maxOffset);

    // The least lengths: 40 ms of the child from maxOffset on (from 0 with a
    // negative maxOffset), and the parent's frames under it at every offset
    // plus 10 at its own rate. With them every offset compares at least 40 ms.
    const int64_t rate = child->m_sampleRate;
    const int64_t window = rate * 40 / 1000;
    const int64_t lags = int64_t{maxOffset} - minOffset + 1;
    const int64_t childStart = std::max(maxOffset, 0);
    if (window < 1 || child->m_frames < childStart + window) return fail(OffsetDetectError::SignalTooShort);
    const int64_t parentRate = parent->m_sampleRate;
    if (parentRate < 1) return fail(OffsetDetectError::ParentTooShort);
    const int64_t parentNeeds = MulDiv64(childStart - maxOffset + lags - 1 + window, parentRate, rate) + 10;
    if (parent->m_frames < parentNeeds) return fail(OffsetDetectError::ParentTooShort);

    try {
        std::unique_ptr<Wav> childCopy, parentCopy;
        SampleSpan c, p;
        if (!LeftChannel16(*child, childCopy, c)) return fail(OffsetDetectError::Memory);
        // The frames of the parent at the child's rate, and the child's that
        // meet them at some offset; of those the most active stretch when
        // there are too many.
        const int64_t g = std::gcd(rate, parentRate);
        const int64_t parentFrames = parent->m_frames * (rate / g) / (parentRate / g);
        c = MostActiveStretch(c, minOffset, parentFrames + maxOffset, longest);
        if (c.to <= c.from) return fail(OffsetDetectError::Silent);
        if (parentRate == rate && parent->m_channels == 1 && parent->m_bitsPerSample == 16) {
            const int64_t from = std::max<int64_t>(0, c.from - maxOffset);
            p = SampleSpan{parent->Samples16() + from, from, std::max(from, std::min(parent->m_frames, c.to - minOffset))};
        } else {
            parentCopy = ParentStretchAtRate(*parent, static_cast<int>(rate), c.from - maxOffset, c.to - minOffset, p);
            if (!parentCopy) return fail(OffsetDetectError::Memory);
        }

        const std::vector<double> sums = OverlapSums(c, p, minOffset, maxOffset);
        const std::optional<int> best = BestNormalisedOffset(sums, OverlapEnergiesOf(c, p, minOffset, maxOffset), minOffset);
        if (!best) return fail(OffsetDetectError::Silent);
        result.offset = *best;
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
