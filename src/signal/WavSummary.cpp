/*
 * Builds a min/max pyramid over a signal's samples so per-channel extremes over any frame range
 * are found without reading every sample. Level 0 holds the minimum and maximum of each channel
 * over each BaseBlock-frame block; each higher level merges Fanout blocks of the one below,
 * stopping once fewer than 2 * Fanout blocks remain. MinMax scans the ragged edges of a range
 * sample by sample and hands the whole blocks to Range, which climbs levels recursively for their
 * aligned middle. Matches tells whether a summary still fits a given Wav through its sample
 * pointer, frame count, channels and bits.
 */
#include "signal/WavSummary.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "signal/Wav.h"

namespace {

// Running minimum and maximum per channel; lane parity picks the channel of
// interleaved stereo samples.
struct ChannelMinMax {
    // Starting at the extremes lets the first value added replace them.
    int mn[2] = {INT32_MAX, INT32_MAX};
    int mx[2] = {INT32_MIN, INT32_MIN};
    void Add(int ch, int v) {
        mn[ch] = std::min(mn[ch], v);
        mx[ch] = std::max(mx[ch], v);
    }
    void AddLanes(const int* lo, const int* hi, int lanes, int channels) {
        for (int k = 0; k < lanes; ++k) {
            // In interleaved stereo even lanes are left and odd lanes right; this holds because
            // the vector loop starts at index 0 and its lane counts, 8 and 16, are even.
            int c = channels == 2 ? (k & 1) : 0;
            mn[c] = std::min(mn[c], lo[k]);
            mx[c] = std::max(mx[c], hi[k]);
        }
    }
};

#if defined(__SSE2__)
// Vector part over whole 16-byte chunks; returns the samples consumed.
int64_t VectorMinMax(const int16_t* p, int64_t count, int channels, ChannelMinMax& acc) {
    // Reads 8 samples per step and returns the count consumed, a multiple of 8; the scalar loop in
    // BlockMinMax finishes the tail.
    if (count < 8) return 0;
    __m128i vmin = _mm_set1_epi16(32767), vmax = _mm_set1_epi16(-32768);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        vmin = _mm_min_epi16(vmin, v);
        vmax = _mm_max_epi16(vmax, v);
    }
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
    // Unsigned byte compares, starting from 255 as minimum and 0 as maximum.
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

// Min and max of each channel over n frames of interleaved samples, as stored
// (8-bit: the unsigned byte values). channels is 1 or 2.
template <typename T>
void BlockMinMax(const T* p, int64_t n, int channels, int16_t* mn, int16_t* mx) {
    const int64_t count = n * channels;
    ChannelMinMax acc;
    int64_t i = 0;
#if defined(__SSE2__)
    i = VectorMinMax(p, count, channels, acc);
#endif
    // Scalar tail, continuing from the index the vector part stopped at.
    for (; i < count; ++i) acc.Add(channels == 2 ? static_cast<int>(i & 1) : 0, p[i]);
    for (int c = 0; c < channels; ++c) {
        // Both stored ranges fit int16: -32768..32767 for 16-bit and 0..255 for 8-bit bytes.
        mn[c] = static_cast<int16_t>(acc.mn[c]);
        mx[c] = static_cast<int16_t>(acc.mx[c]);
    }
}

// Min and max of channel ch over frames [from, to), as stored.
template <typename T>
void ScanChannel(const T* p, int channels, int ch, int64_t from, int64_t to, int& mn, int& mx) {
    for (int64_t f = from; f < to; ++f) {
        int v = p[f * channels + ch];
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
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
    // Unsupported layouts leave no levels and still return true; false is reserved for running out
    // of memory.
    if (!m_data || m_frames <= 0 || (m_channels != 1 && m_channels != 2) || (m_bits != 8 && m_bits != 16))
        return true;
    const int ch = m_channels;
    try {
        // Frames after the last whole block are left to the sample scans in MinMax.
        int64_t blocks = m_frames / BaseBlock;  // only whole blocks are summarised
        if (blocks == 0) return true;
        Level base;
        base.min.resize(static_cast<size_t>(blocks * ch));
        base.max.resize(static_cast<size_t>(blocks * ch));
        for (int64_t b = 0; b < blocks; ++b) {
            size_t o = static_cast<size_t>(b * ch);
            if (m_bits == 16)
                BlockMinMax(wav.Samples16() + b * BaseBlock * ch, BaseBlock, ch, &base.min[o], &base.max[o]);
            else
                BlockMinMax(wav.Samples8() + b * BaseBlock * ch, BaseBlock, ch, &base.min[o], &base.max[o]);
        }
        m_levels.push_back(std::move(base));
        // For a Fanout of 4, 10 base blocks give 2 blocks above, and 2 < 8 stops the loop.
        while (static_cast<int64_t>(m_levels.back().min.size()) / ch >= Fanout * 2) {
            // below refers into m_levels and is read only before the push_back below, which may
            // reallocate it.
            const Level& below = m_levels.back();
            // Rounded down: leftover blocks have no parent and Range scans them at this level.
            int64_t n = static_cast<int64_t>(below.min.size()) / ch / Fanout;
            Level up;
            up.min.resize(static_cast<size_t>(n * ch));
            up.max.resize(static_cast<size_t>(n * ch));
            for (int64_t b = 0; b < n; ++b) {
                for (int c = 0; c < ch; ++c) {
                    int mn = 32767, mx = -32768;
                    for (int64_t k = 0; k < Fanout; ++k) {
                        size_t s = static_cast<size_t>((b * Fanout + k) * ch + c);
                        mn = std::min<int>(mn, below.min[s]);
                        mx = std::max<int>(mx, below.max[s]);
                    }
                    up.min[static_cast<size_t>(b * ch + c)] = static_cast<int16_t>(mn);
                    up.max[static_cast<size_t>(b * ch + c)] = static_cast<int16_t>(mx);
                }
            }
            m_levels.push_back(std::move(up));
        }
    } catch (const std::bad_alloc&) {
        // A partly built pyramid is dropped, so no level is ever incomplete.
        m_levels.clear();
        return false;
    }
    return true;
}

void WavSummary::ScanSamples(int ch, int64_t from, int64_t to, int& mn, int& mx) const {
    if (m_bits == 16)
        ScanChannel(static_cast<const int16_t*>(m_data), m_channels, ch, from, to, mn, mx);
    else
        ScanChannel(static_cast<const uint8_t*>(m_data), m_channels, ch, from, to, mn, mx);
}

void WavSummary::ScanBlocks(int level, int ch, int64_t from, int64_t to, int& mn, int& mx) const {
    const Level& l = m_levels[static_cast<size_t>(level)];
    for (int64_t b = from; b < to; ++b) {
        size_t s = static_cast<size_t>(b * m_channels + ch);
        mn = std::min<int>(mn, l.min[s]);
        mx = std::max<int>(mx, l.max[s]);
    }
}

// Blocks [from, to) of one level.
void WavSummary::Range(int level, int ch, int64_t from, int64_t to, int& mn, int& mx) const {
    if (from >= to) return;
    // upFrom rounds up and upTo down, so only parents wholly inside the range climb; with a Fanout
    // of 4, blocks 5..23 scan 5..8 here, send parents 2..5 (blocks 8..20) up and scan 20..23 here.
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
    from = std::max<int64_t>(from, 0);
    to = std::min(to, m_frames);
    // Channel 2 selects the right channel of a stereo signal; any other value, or a mono signal,
    // reads channel 0.
    int ch = (channel == 2 && m_channels == 2) ? 1 : 0;
    if (m_data && from < to) {
        // The same split as in Range, at sample level: partial blocks at either end are scanned
        // and whole blocks go to the pyramid.
        int64_t bFrom = (from + BaseBlock - 1) / BaseBlock, bTo = to / BaseBlock;
        if (m_levels.empty() || bFrom >= bTo) {
            ScanSamples(ch, from, to, mn, mx);
        } else {
            ScanSamples(ch, from, bFrom * BaseBlock, mn, mx);
            Range(0, ch, bFrom, bTo, mn, mx);
            ScanSamples(ch, bTo * BaseBlock, to, mn, mx);
        }
    }
    // 8-bit bytes are shifted to centre on zero; an empty range gives min 32767 and max -32768
    // (each minus 128 for 8-bit), so min > max marks it.
    if (m_bits == 8) {
        mn -= 128;
        mx -= 128;
    }
    *minOut = mn;
    *maxOut = mx;
}
