// The two denoisers over 10 s of voiced syllables in white noise (5 dB SNR):
// the MELPe noise pre-processor at 8 kHz and OM-LSA at 8 and 16 kHz, each a
// whole module run without a reference. "xRealTime" is seconds of signal
// processed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/modules/enhancement/npp/NppRun.h"
#include "core/modules/enhancement/omlsa/Omlsa.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kSeconds = 10;

// Harmonics of a wandering pitch under a syllable envelope, plus white noise
// 5 dB below the signal's power.
std::unique_ptr<Wav> NoisySpeech(int rate) {
    const int n = rate * kSeconds;
    std::vector<double> clean(n);
    double phase = 0, power = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2 * M_PI * (120 + 25 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
        const double envelope = std::pow(std::max(0.0, std::sin(2 * M_PI * 2.5 * t)), 2);
        clean[i] = 6000 * envelope * v;
        power += clean[i] * clean[i];
    }
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, std::sqrt(power / n / std::pow(10, 0.5)));
    auto w = std::make_unique<Wav>();
    w->CreateBlank(true, rate, kSeconds, 1, 2, "speech", WavKindSource);
    int16_t* s = w->Samples16();
    for (int i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::fmax(-32768, std::fmin(32767, clean[i] + noise(rng))));
    return w;
}

void BM_Npp(benchmark::State& state) {
    const auto input = NoisySpeech(8000);
    for (auto _ : state) {
        NppOutputs out;
        RunNpp(*input, nullptr, NppRunParams{}, nullptr, {}, out);
        benchmark::DoNotOptimize(out.cleaned->Samples16());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Npp)->Unit(benchmark::kMillisecond);

void RunOmlsaBench(benchmark::State& state, int rate) {
    const auto input = NoisySpeech(rate);
    for (auto _ : state) {
        Wav w;
        w.CreateFrom(input.get(), false, WavKindDerived);
        OmlsaRun run;
        RunOmlsa(w, nullptr, OmlsaParams{}, nullptr, {}, run);
        benchmark::DoNotOptimize(w.Samples16());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Omlsa8k(benchmark::State& state) { RunOmlsaBench(state, 8000); }
BENCHMARK(BM_Omlsa8k)->Unit(benchmark::kMillisecond);

// 32 ms frames at 75 % overlap, the defaults.
void BM_Omlsa16k(benchmark::State& state) { RunOmlsaBench(state, 16000); }
BENCHMARK(BM_Omlsa16k)->Unit(benchmark::kMillisecond);

}  // namespace
