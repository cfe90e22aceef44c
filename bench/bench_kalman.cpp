// Kalman filtering with EM over 10 s of voiced syllables in white noise (5 dB
// SNR), a whole module run without a reference. "xRealTime" is seconds of
// signal processed per second.
//
// Cost per frame with the defaults (p 10, q 1, e = p + q + 2 = 13, 25 ms =
// 200 samples at 8 kHz, 5 iterations):
// - the cumulant fit: 220 equations x 11 fourth moments = 2,420 moments over
//   200 samples, about 2 Mflop when each is its own pass over three products.
//   The products z(t-i) z(t-k) and z(t-i) z(t-k) z(t-l) are shared, so each
//   moment is one dot product: about 1 Mflop;
// - the EM iterations: 5 x 200 = 1,000 Kalman steps. With the companion
//   structure of F (two AR rows, the other rows shift) a step costs about
//   1,000 flop (F P F' about 600, the update and the moment sums about 500):
//   about 1 Mflop.
// About 2 Mflop per 25 ms frame, 400 frames in 10 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "BenchSpeech.h"
#include "core/modules/enhancement/kalman/KemRun.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kSeconds = 10;

std::unique_ptr<Wav> NoisySpeech(int rate) { return bench_speech::NoisySyllablesWav(rate, kSeconds, 2.5); }

void RunKemBench(benchmark::State& state, int rate, const KemSettings& settings) {
    const auto input = NoisySpeech(rate);
    for (auto _ : state) {
        Wav w;
        w.CreateFrom(input.get(), false, WavKindDerived);
        KemRunOutput run;
        RunKem(w, nullptr, settings, nullptr, {}, run);
        benchmark::DoNotOptimize(w.Samples16());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The module's defaults at 8 kHz.
void BM_KalmanEmDefaults(benchmark::State& state) { RunKemBench(state, 8000, KemSettings{}); }
BENCHMARK(BM_KalmanEmDefaults)->Unit(benchmark::kMillisecond);

// The largest model: p 16 (816 equations × 17 moments over 2000 samples per
// frame) and 125 ms frames of 2000 samples at 16 kHz.
void BM_KalmanEmLarge(benchmark::State& state) {
    KemSettings settings;
    settings.lpcOrder = 16;
    settings.frameLengthMs = 125;
    RunKemBench(state, 16000, settings);
}
BENCHMARK(BM_KalmanEmLarge)->Unit(benchmark::kMillisecond);

}  // namespace
