// The Wave Generator: one click in interactive mode on a long signal (a sine
// added to the sum and the signal written out, then removed again), and the
// periodic and random waves of a whole Apply.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/modules/tools/wavegen/SineSum.h"
#include "core/modules/tools/wavegen/WaveGen.h"
#include "core/signal/Wav.h"

namespace {

// Adding and removing one sine on a 30 s, 48 kHz interactive signal that
// already holds two: what the user waits for after a click and a delete.
void BM_InteractiveSineEdit(benchmark::State& state) {
    constexpr int64_t kRate = 48000, kFrames = 30 * kRate;
    SineSum sum;
    if (!sum.Reset(kFrames, kRate, 100)) {
        state.SkipWithError("out of memory");
        return;
    }
    sum.Add({20000, 440, 0.0f});
    sum.Add({5000, 1234, 0.5f});
    std::vector<int16_t> signal(kFrames);
    const SineEntry click{30000, 997, 0.0f};
    for (auto _ : state) {
        sum.Add(click);
        sum.WriteTo(signal.data(), kFrames);
        benchmark::DoNotOptimize(signal.data());
        sum.Remove(click);
        sum.WriteTo(signal.data(), kFrames);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InteractiveSineEdit)->Name("BM_InteractiveSineEdit/ThirtySeconds48kHz")->Unit(benchmark::kMillisecond);

// A whole Apply of 30 s at 48 kHz for each periodic waveform and the noises.
void BM_WaveGeneratorApply(benchmark::State& state) {
    WaveGenParams p;
    p.duration = 30;
    p.sampleRate = 48000;
    p.tab = state.range(0) < 4 ? WaveGenPeriodic : WaveGenRandom;
    p.waveform = static_cast<int>(state.range(0) % 4);
    p.noiseKind = state.range(0) == 4 ? NoiseKindGaussian : NoiseKindUniform;
    p.seed = 7;
    for (auto _ : state) {
        WaveGenOutput out;
        GenerateWave(p, out);
        benchmark::DoNotOptimize(out.wav->Samples16());
    }
}
BENCHMARK(BM_WaveGeneratorApply)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
