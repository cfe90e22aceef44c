/*
 * Holds the raw sample memory of a Wav and its whole-signal operations: creating a copy or a blank
 * signal, finding extremes and peaks, changing format, and subtracting two signals. SampleBuffer
 * owns one malloc'd or huge-page-aligned block, and Wav keeps its samples in one. CreateFrom and
 * the channel and bit-depth conversions fill a new SampleBuffer and swap it in, so a failed
 * allocation leaves the signal as it was. Conversions drop any tracks (FreeTracks) before
 * rewriting, and bit-depth changes recompute the peak unless it is fixed.
 */
#include "core/signal/Wav.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/dsp/LargeBuffer.h"
#include "core/dsp/Resampler.h"
#include "core/signal/WavResample.h"
#include "core/signal/Notify.h"

namespace {

constexpr const char* kAllocFailed = "Could not allocate memory for the new wav";

int16_t Saturate16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

// ---------------------------------------------------------------- SampleBuffer

bool SampleBuffer::Allocate(size_t bytes) {
    Release();
    // Rounds up to even and adds 2 spare bytes: 5 bytes give 8, 4 give 6. bytes_ keeps the size
    // asked for, not this padded one.
    const size_t size = ((bytes + 1) / 2 + 1) * 2;
    void* p = nullptr;
    // Blocks of at least four huge pages are aligned to a huge page. Smaller ones use plain
    // malloc, and Free releases both kinds with std::free.
    if (size >= 4 * dsp::kHugePage) {
        if (posix_memalign(&p, dsp::kHugePage, size) != 0) return false;
        // Only advice: without transparent huge pages it changes nothing.
        madvise(p, (size + 4095) & ~size_t{4095}, MADV_HUGEPAGE);
    } else {
        p = std::malloc(size);
        if (!p) return false;
    }
    // Release ran first, so a failed Allocate leaves the buffer empty rather than holding the old
    // block.
    storage_.reset(static_cast<int16_t*>(p));
    bytes_ = bytes;
    return true;
}

void SampleBuffer::Free::operator()(int16_t* p) const { std::free(p); }

void SampleBuffer::Release() {
    storage_.reset();
    bytes_ = 0;
}

// For example, 7 bytes of 16-bit data give 10, which Allocate then pads to 12.
size_t SampleBufferBytes(uint64_t dataBytes, int bitsPerSample) {
    // 8-bit buffers get 2 spare bytes; 16-bit buffers the data size rounded
    // down to even plus 4.
    return bitsPerSample == 16 ? static_cast<size_t>((dataBytes & ~uint64_t{1}) + 4) : static_cast<size_t>(dataBytes + 2);
}

// ---------------------------------------------------------------- Wav

Wav::~Wav() = default;

// to == 0 copies the whole source. Otherwise frames [from, to) must lie inside it, and m_offset
// moves by from so the copy knows where it starts in the source.
bool Wav::CreateFrom(const Wav* src, bool blank, int16_t kind, int64_t from, int64_t to) {
    if (!src) return false;
    const uint64_t align = src->GetBlockAlign();
    uint64_t bytes, first;
    if (to != 0) {
        if (from < 0 || from >= to || to > src->m_frames) return false;
        bytes = align * static_cast<uint64_t>(to - from);
        first = static_cast<uint64_t>(from) * align;
        m_offset = src->m_offset + from;
    } else {
        bytes = src->GetDataSize();
        first = 0;
        m_offset = src->m_offset;
    }
    SampleBuffer buf;
    if (!buf.Allocate(SampleBufferBytes(bytes, src->m_bitsPerSample))) {
        Notify(kAllocFailed, BoxIcon::Error);
        return false;
    }
    // Format fields are set only after this swap, and the previous samples are freed when buf
    // leaves scope.
    m_samples.Swap(buf);
    m_channels = src->m_channels;
    m_bitsPerSample = src->m_bitsPerSample;
    m_sampleRate = src->m_sampleRate;
    m_name = src->m_name;
    m_info = src->m_info;
    m_kind = kind;
    m_frames = (to == 0) ? src->m_frames : to - from;
    if (blank) {
        // Silence is 128 for unsigned 8-bit samples and 0 for 16-bit ones.
        std::memset(m_samples.Bytes(), m_bitsPerSample == 8 ? 128 : 0, bytes);
        m_peak = 0;
    } else {
        if (bytes) std::memcpy(m_samples.Bytes(), src->m_samples.Bytes() + first, bytes);
        // A whole copy inherits the source's peak, but a part may lack the loudest samples, so its
        // peak is recomputed.
        if (to == 0)
            m_peak = src->m_peak;
        else
            UpdatePeak();
    }
    return true;
}

bool Wav::CreateBlank(bool clear, int sampleRate, float seconds, uint16_t channels, uint16_t bytesPerSample,
                      const std::string& name, int16_t kind) {
    // For example, 44100 Hz for 1.5 s gives 66150 frames. A non-positive, NaN or out-of-range
    // product gives 0 frames.
    const double frames = static_cast<double>(sampleRate) * static_cast<double>(seconds);
    return CreateBlankFrames(clear, static_cast<uint32_t>(sampleRate),
                             frames > 0 && frames < 9.0e18 ? static_cast<int64_t>(frames) : 0, channels,
                             bytesPerSample, name, kind);
}

bool Wav::CreateBlankFrames(bool clear, uint32_t sampleRate, int64_t frames, uint16_t channels,
                            uint16_t bytesPerSample, const std::string& name, int16_t kind) {
    m_name = name;
    m_mainLabel = name;
    m_sampleRate = sampleRate;
    m_kind = kind;
    m_channels = channels;
    m_bitsPerSample = static_cast<uint16_t>(8 * bytesPerSample);
    m_frames = std::max<int64_t>(frames, 0);
    const uint64_t bytes = GetDataSize();
    // On failure m_frames goes back to 0 so the Wav describes no data, though name, rate and
    // format stay as set.
    if (!WavDataFits(m_frames, channels, bytesPerSample) ||
        !m_samples.Allocate(SampleBufferBytes(bytes, m_bitsPerSample))) {
        m_frames = 0;
        Notify(kAllocFailed, BoxIcon::Error);
        return false;
    }
    if (clear) std::memset(m_samples.Bytes(), m_bitsPerSample == 8 ? 128 : 0, bytes);
    return true;
}

// channel is 1-based. The range is clipped to [0, m_frames), and 8-bit values are shifted by 128
// to centre on zero. An empty range leaves min above max.
void Wav::GetMinMax(int channel, int64_t from, int64_t to, int* minOut, int* maxOut) const {
    int lo = 32767, hi = -32768;
    const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(to, m_frames);
    const int ch = channel - 1, step = m_channels;
    if (m_bitsPerSample == 16) {
        const int16_t* s = Samples16();
        for (int64_t i = a; i < b; ++i) {
            const int v = s[i * step + ch];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    } else {
        const uint8_t* s = Samples8();
        for (int64_t i = a; i < b; ++i) {
            const int v = s[i * step + ch];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        lo -= 128;
        hi -= 128;
    }
    *minOut = lo;
    *maxOut = hi;
}

namespace {

// Largest absolute value; -32768 counts as 32767.
int PeakOf16(const int16_t* s, int64_t n) {
    // Starting both at 0 makes an empty run give 0. Negating -32768 gives 32768, which is clamped
    // so the peak fits int16_t.
    int16_t lo = 0, hi = 0;
    for (int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    return std::min(std::max(-static_cast<int>(lo), static_cast<int>(hi)), 32767);
}

// Largest distance from 128.
int PeakOf8(const uint8_t* s, int64_t n) {
    // The result lies in 0 .. 128. A sample of 0 gives 128.
    uint8_t lo = 128, hi = 128;
    for (int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, s[i]);
        hi = std::max(hi, s[i]);
    }
    return std::max(128 - lo, hi - 128);
}

}  // namespace

int SamplePeak(const void* samples, int64_t count, int bitsPerSample) {
    return bitsPerSample == 16 ? PeakOf16(static_cast<const int16_t*>(samples), count)
                               : PeakOf8(static_cast<const uint8_t*>(samples), count);
}

// Main samples count only when m_mainLabel is non-empty. Every track's left and right data (null
// sides skipped) adds m_frames samples each, and the largest peak of all is kept.
int16_t Wav::ComputePeak() const {
    int peak = 0;
    const bool wide = m_bitsPerSample == 16;
    if (!m_mainLabel.empty() && !m_samples.Empty())
        peak = wide ? PeakOf16(Samples16(), SampleCount()) : PeakOf8(Samples8(), SampleCount());
    for (const WavTrack& t : m_tracks) {
        for (int right = 0; right < 2; ++right) {
            const void* d = t.Data(right != 0);
            if (!d) continue;
            peak = std::max(peak, wide ? PeakOf16(static_cast<const int16_t*>(d), m_frames)
                                       : PeakOf8(static_cast<const uint8_t*>(d), m_frames));
        }
    }
    return static_cast<int16_t>(peak);
}

int16_t Wav::UpdatePeak() {
    // A fixed peak is left alone, and 0 is returned in place of it.
    if (m_peakFixed) return 0;
    m_peak = ComputePeak();
    return m_peak;
}

void Wav::SetFixedPeak(int16_t peak) {
    m_peak = peak;
    m_peakFixed = true;
}

// ---------------------------------------------------------------- conversions

bool Wav::ToStereo() {
    if (m_channels == 2) return true;
    const int64_t n = m_frames;
    SampleBuffer buf;
    // The doubled size is checked against the limit before allocating. Tracks are freed only once
    // the new buffer exists.
    if (GetDataSize() * 2 > MaxWavDataBytes || !buf.Allocate(GetDataSize() * 2)) return false;
    FreeTracks();
    if (m_bitsPerSample == 16) {
        const int16_t* s = Samples16();
        int16_t* d = buf.Shorts();
        for (int64_t i = 0; i < n; ++i) d[2 * i] = d[2 * i + 1] = s[i];
    } else {
        const uint8_t* s = Samples8();
        uint8_t* d = buf.Bytes();
        for (int64_t i = 0; i < n; ++i) d[2 * i] = d[2 * i + 1] = s[i];
    }
    m_samples.Swap(buf);
    m_channels = 2;
    return true;
}

bool Wav::ToMono() {
    if (m_channels == 1) return true;
    const int64_t n = m_frames;
    SampleBuffer buf;
    // Keeps only the left (first interleaved) sample of each frame; nothing is mixed.
    if (!buf.Allocate(GetDataSize() / 2)) return false;
    FreeTracks();
    if (m_bitsPerSample == 16) {
        const int16_t* s = Samples16();
        int16_t* d = buf.Shorts();
        for (int64_t i = 0; i < n; ++i) d[i] = s[2 * i];
    } else {
        const uint8_t* s = Samples8();
        uint8_t* d = buf.Bytes();
        for (int64_t i = 0; i < n; ++i) d[i] = s[2 * i];
    }
    m_samples.Swap(buf);
    m_channels = 1;
    return true;
}

bool Wav::To16Bit() {
    if (m_bitsPerSample == 16) return true;
    const int64_t n = SampleCount();
    SampleBuffer buf;
    if (static_cast<uint64_t>(n) * 2 > MaxWavDataBytes || !buf.Allocate(static_cast<size_t>(n) * 2)) return false;
    FreeTracks();
    const uint8_t* s = Samples8();
    int16_t* d = buf.Shorts();
    // 0 becomes -32768, 128 becomes 0, and 255 becomes 32512.
    for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>((static_cast<int>(s[i]) - 128) * 256);
    m_samples.Swap(buf);
    m_bitsPerSample = 16;
    UpdatePeak();
    return true;
}

bool Wav::To8Bit() {
    if (m_bitsPerSample == 8) return true;
    const int64_t n = SampleCount();
    SampleBuffer buf;
    if (!buf.Allocate(static_cast<size_t>(n))) return false;
    FreeTracks();
    const int16_t* s = Samples16();
    uint8_t* d = buf.Bytes();
    // Keeps the high byte and re-centres on 128: -32768 becomes 0, -1 becomes 127, and 32767
    // becomes 255.
    for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((s[i] >> 8) + 128);
    m_samples.Swap(buf);
    m_bitsPerSample = 8;
    UpdatePeak();
    return true;
}

bool Wav::Resample(int newRate) {
    if (newRate == static_cast<int>(m_sampleRate)) return true;
    if (newRate <= 0 || m_sampleRate == 0) return false;
    // For example, 44100 to 16000 Hz: g = 100, up = 160, down = 441, and the filter has 20 * 441 =
    // 8820 taps.
    const int g = Gcd(newRate, static_cast<int>(m_sampleRate));
    const int up = newRate / g, down = static_cast<int>(m_sampleRate) / g;
    FreeTracks();
    return ResampleWav(this, up, down, 20 * std::max(up, down), 2);
}

bool Wav::ConvertTo(int channelMask, int bitsMask, int rate) {
    if (rate != 0 && rate != static_cast<int>(m_sampleRate))
        if (!Resample(rate)) return false;
    // The rate changes first, then channels, then bit depth. A signal with c channels is kept when
    // bit c - 1 of channelMask is set; otherwise bit 0 chooses mono, else stereo.
    if (channelMask != 0 && m_channels >= 1 && !(channelMask & (1 << (m_channels - 1)))) {
        const bool ok = (channelMask & 1) ? ToMono() : ToStereo();
        if (!ok) return false;
    }
    // Bit depth b is kept when bit b - 1 is set (bit 7 for 8-bit, bit 15 for 16-bit). Otherwise
    // bit 7 chooses 8-bit, else 16-bit, so 0x8000 turns an 8-bit signal into 16-bit.
    if (bitsMask != 0 && m_bitsPerSample >= 1 && !(bitsMask & (1 << (m_bitsPerSample - 1))))
        return (bitsMask & 0x80) ? To8Bit() : To16Bit();
    return true;
}

// ---------------------------------------------------------------- difference

bool IsSameWavFormat(const Wav* a, const Wav* b) {
    // False when either is null.
    return a && b && a->m_bitsPerSample == b->m_bitsPerSample && a->m_channels == b->m_channels &&
           a->m_frames == b->m_frames && a->m_sampleRate == b->m_sampleRate;
}

Wav* MakeDifferenceSignal(const Wav* first, const Wav* second) {
    if (!IsSameWavFormat(first, second)) return nullptr;
    Wav* d = new (std::nothrow) Wav;
    if (!d) return nullptr;
    // The blank copy supplies format and name, and its silence is overwritten below. The caller
    // owns the returned Wav.
    if (!d->CreateFrom(first, true, WavKindDifference, 0, 0)) {
        delete d;
        return nullptr;
    }
    const int64_t n = first->SampleCount();
    if (first->m_bitsPerSample == 16) {
        const int16_t *a = first->Samples16(), *b = second->Samples16();
        int16_t* o = d->Samples16();
        // Saturates: 30000 - (-10000) = 40000 becomes 32767.
        for (int64_t i = 0; i < n; ++i) o[i] = Saturate16(static_cast<int>(a[i]) - b[i]);
    } else {
        const uint8_t *a = first->Samples8(), *b = second->Samples8();
        uint8_t* o = d->Samples8();
        for (int64_t i = 0; i < n; ++i) {
            // The difference of two unsigned samples is re-centred on 128 and clamped: 130 - 128
            // gives 130, 200 - 50 gives 255, and 50 - 200 gives 0.
            const int v = static_cast<int>(a[i]) - b[i];
            o[i] = static_cast<uint8_t>(v >= 128 ? 255 : (v < -128 ? 0 : v + 128));
        }
    }
    d->UpdatePeak();
    return d;
}
