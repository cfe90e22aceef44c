// Speech feature analysis and power spectrum estimation on a minute of
// speech-like signal. "xRealTime" is seconds of signal analysed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/modules/analysis/features/SpeechFeatures.h"
#include "core/modules/analysis/pse/PowerSpectrum.h"

namespace {

// Glottal pulses at a gliding pitch through a drifting resonance, in syllables
// separated by pauses, with a little noise.
std::vector<int16_t> SpeechLike(int rate, int seconds) {
    // The size is taken as a size_t product, so rate times seconds is not computed in int.
    std::vector<int16_t> s(static_cast<size_t>(rate) * seconds);
    const double pi = std::numbers::pi;
    double phase = 0, y1 = 0, y2 = 0;
    uint32_t noise = 12345;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The phase counts pitch cycles; the pitch glides between 80 and 160 Hz, swinging once
        // every 2.5 s.
        phase += (120.0 + 40.0 * std::sin(2 * pi * 0.4 * t)) / rate;
        // A unit impulse fires each time the phase wraps past one, so at 120 Hz and 16 kHz about
        // every 133 samples.
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0) phase -= 1.0;
        // This is a two-pole resonator with pole radius 0.97, where y = x + 2r cos(w) y1 - r^2 y2.
        // Its centre drifts between 350 and 850 Hz at 0.9 Hz.
        const double c = 2 * 0.97 * std::cos(2 * pi * (600.0 + 250.0 * std::sin(2 * pi * 0.9 * t)) / rate);
        const double y = pulse + c * y1 - 0.97 * 0.97 * y2;
        y2 = y1;
        y1 = y;
        // This linear congruential step wraps modulo 2^32. Its top eight bits, minus 128, add
        // noise in -128..127.
        noise = noise * 1664525u + 1013904223u;
        // The half-wave rectified 1.7 Hz sine gives syllables of about 0.29 s, separated by pauses
        // of the same length.
        const double envelope = std::fmax(0.0, std::sin(2 * pi * 1.7 * t));
        const double v = 2500.0 * y * envelope + static_cast<double>(noise >> 24) - 128;
        // The value is clamped to the int16_t range before the cast, so loud peaks saturate rather
        // than wrap.
        s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
    }
    return s;
}

void BM_SpeechFeatures(benchmark::State& state) {
    // As a function-local static, the minute is generated once, and every repetition of the
    // benchmark reuses it.
    static const std::vector<int16_t> speech = SpeechLike(16000, 60);
    const SpeechFeatureParams p;  // every method ticked
    for (auto _ : state) {
        SpeechFeatureResult r =
            AnalyzeFrames(speech.data(), static_cast<int64_t>(speech.size()), 16000, p, nullptr, nullptr);
        benchmark::DoNotOptimize(r.smoothed[MethodAmdf].data());
    }
    // With kIsRate, 60 s times the iteration count is divided by the elapsed time; for example, 10
    // iterations in 2 s give 300.
    state.counters["xRealTime"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpeechFeatures)->Name("BM_SpeechFeatures/OneMinute16kHz")->Unit(benchmark::kMillisecond);

void BM_PowerSpectrum(benchmark::State& state) {
    static const std::vector<int16_t> speech = SpeechLike(8000, 60);
    PseParams p;  // Welch, 30 ms, 50 %
    p.calculateMv = true;
    p.order = 25;
    for (auto _ : state) {
        PseSpectra s = EstimatePowerSpectra(speech.data(), static_cast<int64_t>(speech.size()), 8000, p, nullptr);
        benchmark::DoNotOptimize(s.M.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PowerSpectrum)->Name("BM_PowerSpectrum/OneMinute8kHz")->Unit(benchmark::kMillisecond);

}  // namespace
