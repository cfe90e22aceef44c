#include "core/signal/WavResample.h"

#include <algorithm>
#include <cstdint>

#include "core/dsp/Resampler.h"
#include "core/signal/Wav.h"

namespace {

// Resamples the interleaved channels of wav into out (newFrames frames of the
// same sample format), saturating and then truncating toward zero (the
// conversion truncates).
bool ResampleInto(const Wav& wav, int up, int down, int filterLength, int window, SampleBuffer& out) {
    const int channels = wav.m_channels;
    const bool wide = wav.m_bitsPerSample == 16;
    const auto fill = [&](double* dst, int64_t from, int64_t count) {
        const int64_t n = count * channels;
        if (wide) {
            const int16_t* s = wav.Samples16() + from * channels;
            for (int64_t i = 0; i < n; ++i) dst[i] = s[i];
        } else {
            const uint8_t* s = wav.Samples8() + from * channels;
            for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<int>(s[i]) - 128;
        }
    };
    const auto emit = [&](const double* y, int64_t n0, int64_t count) {
        const int64_t n = count * channels;
        if (wide) {
            int16_t* d = out.Shorts() + n0 * channels;
            for (int64_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(std::clamp(y[i], -32768.0, 32767.0));
        } else {
            uint8_t* d = out.Bytes() + n0 * channels;
            for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::clamp(y[i] + 128.0, 0.0, 255.0));
        }
    };
    return ResampleFrames(channels, wav.m_frames, up, down, filterLength, window, fill, emit);
}

}  // namespace

bool ResampleWav(Wav* wav, int up, int down, int filterLength, int window) {
    if (!wav || up < 1 || down < 1 || filterLength < 40 || filterLength < up || filterLength < down) return false;
    if (window < 0 || window > 3) return false;
    if (up == down) return true;
    const int g = Gcd(up, down);
    up /= g;
    down /= g;
    const int64_t frames = wav->m_frames;
    const int channels = wav->m_channels;
    const int64_t newFrames = static_cast<int64_t>(up) * frames / down;
    const int64_t newRate = static_cast<int64_t>(up) * wav->m_sampleRate / down;
    // A signal too short to keep one sample at the new rate is refused rather
    // than turned into an empty one.
    if (frames < 1 || newFrames < 1 || channels < 1 || channels > 2) return false;
    // Nor is a result made that could not be saved and opened again.
    if (!IsWavSampleRateReadable(newRate) || !WavDataFits(newFrames, channels, wav->m_bitsPerSample / 8)) return false;
    const uint64_t newBytes = static_cast<uint64_t>(newFrames) * wav->GetBlockAlign();

    SampleBuffer out;
    if (!out.Allocate(newBytes)) return false;
    if (!ResampleInto(*wav, up, down, filterLength, window, out)) return false;
    wav->FreeTracks();
    wav->m_samples.Swap(out);
    wav->m_frames = newFrames;
    wav->m_sampleRate = static_cast<uint32_t>(newRate);
    wav->m_offset = 0;
    return true;
}
