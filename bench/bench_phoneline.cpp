// Phone Line Simulator: the IS-54 VSELP coder on a minute of 8 kHz
// speech-like signal per iteration (encode and decode).
// "xRealTime" is seconds of signal coded per second (the goal is 30).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/modules/applications/phoneline/vselp/Vselp.h"

namespace {

// A vowel-like pulse train whose pitch glides, through one resonance that
// drifts, in syllables of rising and falling loudness.
std::vector<int16_t> SpeechLike(int samples) {
    std::vector<int16_t> s(samples);
    const double pi = 3.14159265358979;
    double phase = 0, y1 = 0, y2 = 0;
    uint32_t noise = 12345;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 8000.0;
        phase += (120.0 + 25.0 * std::sin(2 * pi * 0.4 * t)) / 8000.0;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0) phase -= 1.0;
        const double c = 2 * 0.95 * std::cos(2 * pi * (800.0 + 350.0 * std::sin(2 * pi * 0.9 * t)) / 8000.0);
        const double y = pulse + c * y1 - 0.9025 * y2;
        y2 = y1;
        y1 = y;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 60.0;
        const double v = 2500.0 * y * std::fabs(std::sin(2 * pi * 1.7 * t)) + hiss;
        s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
    }
    return s;
}

void BM_VselpCode(benchmark::State& state) {
    const int samples = 60 * 8000;
    const auto in = SpeechLike(samples);
    std::vector<int16_t> out(samples);
    for (auto _ : state) {
        vselp::VselpCode(in.data(), out.data(), samples);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VselpCode)->Unit(benchmark::kMillisecond);

}  // namespace
