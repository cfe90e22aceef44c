// Speech-like test input of the denoiser benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/signal/Wav.h"

namespace bench_speech {

// Harmonics of a wandering pitch under a syllable envelope
// (max(0, sin 2 pi envelopeHz t)^2), plus white noise 5 dB below the
// signal's power; 16-bit values truncated toward zero.
inline std::vector<int16_t> NoisySyllables(int rate, int seconds, double envelopeHz) {
    const int n = rate * seconds;
    std::vector<double> clean(n);
    double phase = 0, power = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2 * M_PI * (120 + 25 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
        const double envelope = std::pow(std::max(0.0, std::sin(2 * M_PI * envelopeHz * t)), 2);
        clean[i] = 6000 * envelope * v;
        power += clean[i] * clean[i];
    }
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, std::sqrt(power / n / std::pow(10, 0.5)));
    std::vector<int16_t> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<int16_t>(std::clamp(clean[i] + noise(rng), -32768.0, 32767.0));
    return x;
}

// NoisySyllables as a mono 16-bit signal.
inline std::unique_ptr<Wav> NoisySyllablesWav(int rate, int seconds, double envelopeHz) {
    const std::vector<int16_t> x = NoisySyllables(rate, seconds, envelopeHz);
    auto w = std::make_unique<Wav>();
    w->CreateBlank(true, rate, seconds, 1, 2, "speech", WavKindSource);
    std::copy(x.begin(), x.end(), w->Samples16());
    return w;
}

}  // namespace bench_speech
