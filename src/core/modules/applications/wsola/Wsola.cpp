#include "core/modules/applications/wsola/Wsola.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

const char* const kOutsideSegment = "WSOLA Error: AMDF test is done in areas outside of the segment.";

// The search range around the nominal position e: `room` samples lie
// between the window's half and the segment's end at the nominal position.
void SearchRange(float shift, float room, int w2, int deltaMax, int64_t e, WsolaOutput& out) {
    out.e = e;
    out.right = room >= static_cast<float>(w2 + deltaMax) ? deltaMax : static_cast<int64_t>(room - w2 - 1);
    out.left = shift <= static_cast<float>(deltaMax) ? e : deltaMax;
}

// The AMDF of the segment's first half window over the search range, and
// the best match position p. Among equal minima (a silent stretch matches
// everywhere) the one nearest the nominal position wins, so that such
// stretches keep the requested ratio.
void Match(const float* segment, int w2, WsolaOutput& out) {
    const int64_t span = out.left + out.right;
    out.amdf = AMDF(segment, segment + out.e - out.left, w2, static_cast<int>(w2 + span));
    const int first = FindMaxIndex(out.amdf.data(), static_cast<int>(span + 1));
    int64_t best = first;
    for (int64_t j = first + 1; j <= span; ++j)
        if (out.amdf[j] == out.amdf[first] && std::llabs(j - out.left) < std::llabs(best - out.left)) best = j;
    out.p = out.e + best - out.left;
}

}  // namespace

std::vector<float> AMDF(const float* x, const float* y, int xLength, int yLength) {
    if (yLength < xLength) throw WsolaError("AMDF-error: len_x must be at most the length of y");
    std::vector<float> values;
    try {
        values.resize(static_cast<size_t>(yLength - xLength) + 1);
    } catch (const std::bad_alloc&) {
        throw WsolaError("AMDF Error: unable to alocate memory");
    }
    for (size_t d = 0; d < values.size(); ++d) {
        float sum = 0.0f;
        for (int i = 0; i < xLength; ++i) sum += std::fabs(x[i] - y[i + d]);
        values[d] = sum;
    }
    return values;
}

int FindMaxIndex(const float* values, int count) {
    if (!values) throw WsolaError("FindMaxIndex Error: recived an empty Segment");
    if (count < 1) throw WsolaError("FindMaxIndex Error: length must be bigger then 0");
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (values[i] < values[best]) best = i;
    return best;
}

std::vector<float> MakeWsolaHannWindow(int n) {
    std::vector<float> w(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        w[i] = n > 1 ? 0.5f * (1.0f - std::cos(6.2832f * static_cast<float>(i) / static_cast<float>(n - 1))) : 1.0f;
    return w;
}

WsolaStep WsolaStepOf(float ratio) {
    WsolaStep s;
    if (ratio < 1.8f) {
        s.step = ratio;
        return s;
    }
    s.repetitions = 2 * static_cast<int64_t>(std::ceil(ratio - 1.0f));
    s.step = (ratio - 1.0f) / static_cast<float>(s.repetitions) + 1.0f;
    return s;
}

bool WsolaSegmentFits(int64_t segmentLength, float ratio, int windowLength) {
    if (segmentLength < 1) return false;
    const float h = static_cast<float>(segmentLength), w2 = static_cast<float>(windowLength / 2);
    if (ratio < 1.0f) return w2 < h * ratio;
    if (ratio > 1.0f) return w2 <= h * (2.0f - WsolaStepOf(ratio).step);
    return true;
}

void WSOLA(int segmentLength, const float* segment, float ratio, int windowLength, const float* window,
           int deltaMax, WsolaOutput& out) {
    const int h = segmentLength, w2 = windowLength / 2;
    out = WsolaOutput{};
    if (!WsolaSegmentFits(h, ratio, windowLength)) throw WsolaError(kOutsideSegment);
    const float hf = static_cast<float>(h);
    try {
        if (ratio == 1.0f) {
            out.samples.assign(segment, segment + h);
            out.length = h;
            return;
        }
        if (ratio < 1.0f) {
            // Compression: the segment's start fades out while the match
            // fades in; the stretch between them is dropped.
            const float shift = hf * (1.0f - ratio);
            SearchRange(shift, hf * ratio, w2, deltaMax, static_cast<int64_t>(shift), out);
            Match(segment, w2, out);
            const int64_t p = out.p;
            out.samples.resize(static_cast<size_t>(h - p));
            for (int i = 0; i < w2; ++i) out.samples[i] = segment[i] * window[w2 + i] + segment[p + i] * window[i];
            std::copy(segment + p + w2, segment + h, out.samples.begin() + w2);
            out.length = std::min<int64_t>(static_cast<int64_t>(hf * ratio) + out.e - p, h - p);
            return;
        }
        // Expansion: after the match the signal fades back to the segment's
        // start, so the section of p samples before the match plays again,
        // k times in all.
        out.step = WsolaStepOf(ratio);
        const float t = out.step.step;
        const float shift = hf * (t - 1.0f);
        SearchRange(shift, hf * (2.0f - t), w2, deltaMax, static_cast<int64_t>(shift), out);
        Match(segment, w2, out);
        const int64_t p = out.p, k = out.step.repetitions;
        out.length = h + k * p;
        out.samples.resize(static_cast<size_t>(out.length));
        float* o = out.samples.data();
        std::copy(segment, segment + p, o);
        for (int i = 0; i < w2; ++i) o[p + i] = segment[i] * window[i] + segment[p + i] * window[w2 + i];
        int64_t at = p + w2;
        for (int64_t r = 1; r < k; ++r, at += p) std::copy(o + w2, o + w2 + p, o + at);
        std::copy(segment + w2, segment + h, o + at);
    } catch (const std::bad_alloc&) {
        throw WsolaError("Could not allocate memory for the new signal");
    }
}
