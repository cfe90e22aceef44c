#include "core/dsp/Resampler.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/dsp/Windows.h"
#include "core/signal/Wav.h"

int Gcd(int a, int b) {
    if (a < 1 || b < 1) return 0;
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

std::vector<double> multi(const double* seg, int64_t seg_len, int ratio_ein, int ratio_din, const double* fillter,
                          int fillter_len) {
    if (!seg || seg_len < 1 || !fillter || fillter_len < 1 || ratio_din < 1 || ratio_ein < 1) return {};
    const int L = ratio_ein, M = ratio_din, N = fillter_len;
    const int m = N / L, r = N % L;
    const int P = m + (r != 0 ? 1 : 0);
    try {
        // Branch v, stored reversed so that each output is a plain dot product
        // of P consecutive padded inputs with P consecutive taps.
        std::vector<double> branches(static_cast<size_t>(L) * P, 0.0);
        for (int v = 0; v < L; ++v) {
            double* rev = branches.data() + static_cast<size_t>(v) * P;
            const bool full = (r == 0 || v < r);
            for (int k = 0; k < P; ++k) {
                // Forward branch value at position k.
                double tap;
                if (full)
                    tap = fillter[v + static_cast<int64_t>(k) * L];
                else
                    tap = (k == 0) ? 0.0 : fillter[v + static_cast<int64_t>(k - 1) * L];
                rev[P - 1 - k] = tap;
            }
        }
        std::vector<double> padded(static_cast<size_t>(P + seg_len - 1), 0.0);
        std::copy(seg, seg + seg_len, padded.begin() + P / 2);

        const int64_t D = seg_len * L / M;
        std::vector<double> y(static_cast<size_t>(D));
        // With t = (n + 1) M: s = (t - 1) / L and phase = (t - 1) mod L, kept
        // incrementally; the branch is (phase + r) mod L.
        const int64_t sStep = M / L;
        const int phaseStep = M % L;
        int64_t s = (M - 1) / L;
        int phase = (M - 1) % L;
        for (int64_t n = 0; n < D; ++n) {
            const int b = phase + r >= L ? phase + r - L : phase + r;
            const double* x = padded.data() + s;
            const double* h = branches.data() + static_cast<size_t>(b) * P;
            double acc = 0.0;
            for (int i = 0; i < P; ++i) acc += x[i] * h[i];
            y[static_cast<size_t>(n)] = L * acc;
            s += sStep;
            phase += phaseStep;
            if (phase >= L) {
                phase -= L;
                ++s;
            }
        }
        return y;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<double> DesignAndResample(const double* input, int64_t length, int up, int down, int filterLength,
                                      int window) {
    if (up < 1 || down < 1 || filterLength < 1 || window < 0 || window > 3) return {};
    const std::vector<double> taps =
        dsp::FirLowpass(0.5 / std::max(up, down), filterLength, static_cast<dsp::WindowKind>(window), false);
    return multi(input, length, up, down, taps.data(), filterLength);
}

bool ResampleWav(Wav* wav, int up, int down, int filterLength, int window) {
    if (!wav || up < 1 || down < 1 || filterLength < 40 || filterLength < up || filterLength < down) return false;
    if (window < 0 || window > 3) return false;
    if (up == down) return true;
    const int g = Gcd(up, down);
    up /= g;
    down /= g;
    const int64_t frames = wav->m_frames;
    const int channels = wav->m_channels;
    const bool wide = wav->m_bitsPerSample == 16;
    const int64_t newFrames = static_cast<int64_t>(up) * frames / down;
    const int64_t newRate = static_cast<int64_t>(up) * wav->m_sampleRate / down;
    // A signal too short to keep one sample at the new rate is refused rather
    // than turned into an empty one.
    if (frames < 1 || newFrames < 1 || channels < 1 || channels > 2 || newRate < 1 || newRate > 0xFFFFFFFFll)
        return false;
    const uint64_t newBytes = static_cast<uint64_t>(newFrames) * wav->GetBlockAlign();
    if (newBytes > MaxWavDataBytes) return false;

    SampleBuffer out;
    if (!out.Allocate(newBytes)) return false;
    try {
        std::vector<double> in(static_cast<size_t>(frames));
        for (int ch = 0; ch < channels; ++ch) {
            for (int64_t i = 0; i < frames; ++i) in[static_cast<size_t>(i)] = wav->SampleAt(i * channels + ch);
            const std::vector<double> y = DesignAndResample(in.data(), frames, up, down, filterLength, window);
            if (static_cast<int64_t>(y.size()) != newFrames) return false;
            // Truncate toward zero and saturate at the sample range.
            if (wide) {
                int16_t* d = out.Shorts();
                for (int64_t i = 0; i < newFrames; ++i) {
                    const double v = std::clamp(std::trunc(y[static_cast<size_t>(i)]), -32768.0, 32767.0);
                    d[i * channels + ch] = static_cast<int16_t>(v);
                }
            } else {
                uint8_t* d = out.Bytes();
                for (int64_t i = 0; i < newFrames; ++i) {
                    const double v = std::clamp(std::trunc(y[static_cast<size_t>(i)] + 128.0), 0.0, 255.0);
                    d[i * channels + ch] = static_cast<uint8_t>(v);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    wav->FreeTracks();
    wav->m_samples.Swap(out);
    wav->m_frames = newFrames;
    wav->m_sampleRate = static_cast<uint32_t>(newRate);
    wav->m_offset = 0;
    return true;
}
