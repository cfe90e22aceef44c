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
#include "BenchSpeech.h"

namespace {

constexpr int kSeconds = 10;

std::unique_ptr<Wav> NoisySpeech(int rate) { return bench_speech::NoisySyllablesWav(rate, kSeconds, 2.5); }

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
