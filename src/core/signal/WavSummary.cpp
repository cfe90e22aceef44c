/*
 * Keeps a pyramid of per-channel minimum and maximum values over a signal's samples, so that range
 * queries over long stretches need not read every sample. Build scans whole BaseBlock-frame blocks
 * into level 0. It then merges Fanout blocks at a time into each higher level until a level has
 * fewer than 2 × Fanout blocks. MinMax scans the raw samples of the partial blocks at each end and
 * hands the whole blocks to Range, which recurses upward over the middle. The summary keeps the
 * signal's sample address, not the samples, so Matches compares that address and format to tell
 * whether Build must run again.
 */
#include "core/signal/WavSummary.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/signal/Wav.h"

namespace {

// Running minimum and maximum per channel; lane parity picks the channel of
// interleaved stereo samples.
struct ChannelMinMax {
    // Starts at the extremes of int, so the first Add replaces them. A channel that receives no
    // sample keeps these values.
    int mn[2] = {INT32_MAX, INT32_MAX};
    int mx[2] = {INT32_MIN, INT32_MIN};
    void Add(int ch, int v) {
        mn[ch] = std::min(mn[ch], v);
        mx[ch] = std::max(mx[ch], v);
    }
    // lo and hi hold per-lane minima and maxima. In stereo, lane k belongs to channel k & 1, which
    // holds because every vector run starts at an even sample index.
    void AddLanes(const int* lo, const int* hi, int lanes, int channels) {
        for (int k = 0; k < lanes; ++k) {
            int c = channels == 2 ? (k & 1) : 0;
            mn[c] = std::min(mn[c], lo[k]);
            mx[c] = std::max(mx[c], hi[k]);
        }
    }
};

#if defined(__SSE2__)
// Vector part over whole 16-byte chunks; returns the samples consumed.
int64_t VectorMinMax(const int16_t* p, int64_t count, int channels, ChannelMinMax& acc) {
    if (count < 8) return 0;
    __m128i vmin = _mm_set1_epi16(32767), vmax = _mm_set1_epi16(-32768);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        vmin = _mm_min_epi16(vmin, v);
        vmax = _mm_max_epi16(vmax, v);
    }
    // i advances in steps of 8 and the scalar loop in ScanInterleaved resumes at i, so the tail
    // keeps the same left/right parity as the lanes.
    alignas(16) int16_t a[8], b[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), vmin);
    _mm_store_si128(reinterpret_cast<__m128i*>(b), vmax);
    int lo[8], hi[8];
    std::copy(a, a + 8, lo);
    std::copy(b, b + 8, hi);
    acc.AddLanes(lo, hi, 8, channels);  // lanes alternate left/right in stereo
    return i;
}

int64_t VectorMinMax(const uint8_t* p, int64_t count, int channels, ChannelMinMax& acc) {
    if (count < 16) return 0;
    // Uses unsigned byte comparisons, because stored 8-bit values run from 0 to 255. The minimum
    // starts at 255 and the maximum at 0.
    __m128i vmin = _mm_set1_epi8(static_cast<char>(0xff)), vmax = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        vmin = _mm_min_epu8(vmin, v);
        vmax = _mm_max_epu8(vmax, v);
    }
    alignas(16) uint8_t a[16], b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), vmin);
    _mm_store_si128(reinterpret_cast<__m128i*>(b), vmax);
    int lo[16], hi[16];
    std::copy(a, a + 16, lo);
    std::copy(b, b + 16, hi);
    acc.AddLanes(lo, hi, 16, channels);
    return i;
}
#endif

// Adds count interleaved samples (as stored; 8-bit: the unsigned byte
// values) to the per-channel minimum and maximum. channels is 1 or 2.
template <typename T>
void ScanInterleaved(const T* p, int64_t count, int channels, ChannelMinMax& acc) {
    int64_t i = 0;
#if defined(__SSE2__)
    i = VectorMinMax(p, count, channels, acc);
#endif
    for (; i < count; ++i) acc.Add(channels == 2 ? static_cast<int>(i & 1) : 0, p[i]);
}

// Minimum and maximum over n blocks of (min, max) pairs `stride` values apart.
void ScanRun(const int16_t* pairs, int64_t n, int stride, int& mn, int& mx) {
    // Each block's minimum sits at pairs[0] and its maximum at pairs[1]. The loop widens the
    // caller's running values rather than resetting them.
    int lo = mn, hi = mx;
    for (int64_t i = 0; i < n; ++i, pairs += stride) {
        lo = std::min<int>(lo, pairs[0]);
        hi = std::max<int>(hi, pairs[1]);
    }
    mn = lo;
    mx = hi;
}

}  // namespace

void WavSummary::Clear() {
    m_levels.clear();
    m_data = nullptr;
    m_frames = 0;
    m_channels = 0;
    m_bits = 0;
}

bool WavSummary::Matches(const Wav& wav) const {
    return m_data == static_cast<const void*>(wav.Samples8()) && m_frames == wav.m_frames &&
           m_channels == wav.m_channels && m_bits == wav.m_bitsPerSample;
}

bool WavSummary::Build(const Wav& wav) {
    Clear();
    m_data = wav.Samples8();
    m_frames = wav.m_frames;
    m_channels = wav.m_channels;
    m_bits = wav.m_bitsPerSample;
    // A signal without samples, without frames or in an unsupported format gets no levels but
    // still counts as built, so MinMax returns its empty defaults.
    if (!m_data || m_frames <= 0 || (m_channels != 1 && m_channels != 2) || (m_bits != 8 && m_bits != 16))
        return true;
    const int ch = m_channels;
    try {
        int64_t blocks = m_frames / BaseBlock;  // only whole blocks are summarised
        if (blocks == 0) return true;
        // Each block stores min then max for each channel, so stereo is laid out as Lmin, Lmax,
        // Rmin, Rmax. 8-bit values stay unsigned here (0 to 255), which fits int16.
        const int stride = 2 * ch;
        Level base;
        base.v.resize(static_cast<size_t>(blocks * stride));
        for (int64_t b = 0; b < blocks; ++b) {
            ChannelMinMax acc;
            if (m_bits == 16)
                ScanInterleaved(wav.Samples16() + b * BaseBlock * ch, BaseBlock * ch, ch, acc);
            else
                ScanInterleaved(wav.Samples8() + b * BaseBlock * ch, BaseBlock * ch, ch, acc);
            for (int c = 0; c < ch; ++c) {
                base.v[static_cast<size_t>(b * stride + 2 * c)] = static_cast<int16_t>(acc.mn[c]);
                base.v[static_cast<size_t>(b * stride + 2 * c + 1)] = static_cast<int16_t>(acc.mx[c]);
            }
        }
        m_levels.push_back(std::move(base));
        // Trailing blocks that do not fill a whole Fanout group get no upper block. Range reads
        // those blocks at the lower level.
        while (m_levels.back().Blocks(ch) >= Fanout * 2) {
            const int64_t n = m_levels.back().Blocks(ch) / Fanout;
            Level up;
            up.v.resize(static_cast<size_t>(n * stride));
            const Level& below = m_levels.back();
            for (int64_t b = 0; b < n; ++b)
                for (int c = 0; c < ch; ++c) {
                    int mn = 32767, mx = -32768;
                    ScanRun(&below.v[static_cast<size_t>(b * Fanout * stride + 2 * c)], Fanout, stride, mn, mx);
                    up.v[static_cast<size_t>(b * stride + 2 * c)] = static_cast<int16_t>(mn);
                    up.v[static_cast<size_t>(b * stride + 2 * c + 1)] = static_cast<int16_t>(mx);
                }
            m_levels.push_back(std::move(up));
        }
    } catch (const std::bad_alloc&) {
        // On allocation failure all levels are dropped, and MinMax then answers by scanning
        // samples only. False reports the failure.
        m_levels.clear();
        return false;
    }
    return true;
}

void WavSummary::ScanSamples(int ch, int64_t from, int64_t to, int& mn, int& mx) const {
    if (from >= to) return;
    // Both channels of the run at once (vectorised), then the one asked for.
    ChannelMinMax acc;
    // Offsets are frame × channels, so the run starts on a left sample and lane parity matches the
    // channel.
    if (m_bits == 16)
        ScanInterleaved(static_cast<const int16_t*>(m_data) + from * m_channels, (to - from) * m_channels, m_channels, acc);
    else
        ScanInterleaved(static_cast<const uint8_t*>(m_data) + from * m_channels, (to - from) * m_channels, m_channels, acc);
    mn = std::min(mn, acc.mn[ch]);
    mx = std::max(mx, acc.mx[ch]);
}

void WavSummary::ScanBlocks(int level, int ch, int64_t from, int64_t to, int& mn, int& mx) const {
    if (from >= to) return;
    const Level& l = m_levels[static_cast<size_t>(level)];
    const int stride = 2 * m_channels;
    ScanRun(&l.v[static_cast<size_t>(from * stride + 2 * ch)], to - from, stride, mn, mx);
}

// Blocks [from, to) of one level.
void WavSummary::Range(int level, int ch, int64_t from, int64_t to, int& mn, int& mx) const {
    if (from >= to) return;
    // upFrom rounds up and upTo rounds down, so only upper blocks lying wholly inside [from, to)
    // are used. For example, if Fanout were 4, blocks [3, 17) would give block 3, then upper
    // blocks [1, 4) for blocks 4 to 15, then block 16.
    int64_t upFrom = (from + Fanout - 1) / Fanout, upTo = to / Fanout;
    if (level + 1 >= static_cast<int>(m_levels.size()) || upFrom >= upTo) {
        ScanBlocks(level, ch, from, to, mn, mx);
        return;
    }
    ScanBlocks(level, ch, from, upFrom * Fanout, mn, mx);
    Range(level + 1, ch, upFrom, upTo, mn, mx);
    ScanBlocks(level, ch, upTo * Fanout, to, mn, mx);
}

void WavSummary::MinMax(int channel, int64_t from, int64_t to, int* minOut, int* maxOut) const {
    int mn = 32767, mx = -32768;
    // The range is clipped to the signal. An empty range returns 32767 and -32768 (each 128 lower
    // for 8-bit).
    from = std::max<int64_t>(from, 0);
    to = std::min(to, m_frames);
    // Channel 2 means right only in a stereo signal. Any other request, and any request on a mono
    // signal, reads the first channel.
    int ch = (channel == 2 && m_channels == 2) ? 1 : 0;
    if (m_data && from < to) {
        int64_t bFrom = (from + BaseBlock - 1) / BaseBlock, bTo = to / BaseBlock;
        if (m_levels.empty() || bFrom >= bTo) {
            ScanSamples(ch, from, to, mn, mx);
        } else {
            ScanSamples(ch, from, bFrom * BaseBlock, mn, mx);
            Range(0, ch, bFrom, bTo, mn, mx);
            ScanSamples(ch, bTo * BaseBlock, to, mn, mx);
        }
    }
    // Stored 8-bit values are unsigned, so after all scanning both results shift down by 128 into
    // the signed range.
    if (m_bits == 8) {
        mn -= 128;
        mx -= 128;
    }
    *minOut = mn;
    *maxOut = mx;
}
