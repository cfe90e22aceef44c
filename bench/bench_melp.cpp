// MELP 2.4 kbit/s coder: one iteration encodes and decodes 10 s of 8 kHz
// speech-like signal with every feature on and the displays off.
// "xRealTime" is seconds of signal coded per second (the goal is 50).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/modules/compression/melp/MelpRun.h"

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 10;
constexpr int kSamples = kRate * kSeconds;

// Pitch pulses with a gliding period through two drifting resonances,
// loudness in syllables, a little noise between them.
std::vector<int16_t> Speech() {
    std::vector<int16_t> s(kSamples);
    const double pi = 3.14159265358979;
    double phase = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += (110.0 + 30.0 * std::sin(2 * pi * 0.5 * t)) / kRate;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0) phase -= 1.0;
        const double c1 = 2 * 0.96 * std::cos(2 * pi * (700.0 + 300.0 * std::sin(2 * pi * 1.1 * t)) / kRate);
        const double y = pulse + c1 * a1 - 0.96 * 0.96 * a2;
        a2 = a1;
        a1 = y;
        const double c2 = 2 * 0.9 * std::cos(2 * pi * (1800.0 + 400.0 * std::sin(2 * pi * 0.7 * t)) / kRate);
        const double z = y + c2 * b1 - 0.81 * b2;
        b2 = b1;
        b1 = z;
        const double v = 2000.0 * z * std::fabs(std::sin(2 * pi * 2.0 * t)) +
                         static_cast<double>((static_cast<int64_t>(i) * 7919) % 61) - 30;
        s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
    }
    return s;
}

void BM_MelpRoundTrip(benchmark::State& state) {
    const std::vector<int16_t> in = Speech();
    std::vector<int16_t> out(in.size());
    melp::MelpRunOptions options;
    for (auto _ : state) {
        melp::MelpRunOutputs outputs;
        melp::MelpRunResult r = melp::MelpRun(in.data(), out.data(), kSamples, options, outputs);
        benchmark::DoNotOptimize(r.frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MelpRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
