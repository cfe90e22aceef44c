// Synchronisation offset detection over the offset dialog's range (-1000 ..
// 1000): the whole search on a second of signal against a parent at twice
// the rate, on a minute and an hour at 16 kHz (with the parent at 16 and at
// 8 kHz), and the block correlation alone over a whole minute, ten minutes
// and an hour, which shows why longer signals are measured over a bounded
// stretch.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/signal/OffsetDetect.h"
#include "core/signal/Wav.h"

namespace {

std::vector<int16_t> NoiseSamples(int64_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-8000, 8000);
    std::vector<int16_t> x(static_cast<size_t>(frames));
    for (auto& v : x) v = static_cast<int16_t>(d(rng));
    return x;
}

// x delayed by `delay` frames (zeros before it), as a mono 16-bit signal.
std::unique_ptr<Wav> MakeWav(const std::vector<int16_t>& x, int rate, int64_t delay = 0) {
    auto w = std::make_unique<Wav>();
    w->CreateBlank(true, rate, static_cast<float>(x.size()) / static_cast<float>(rate), 1, 2, "noise", WavKindSource);
    int16_t* s = w->Samples16();
    for (int64_t i = delay; i < w->m_frames && i - delay < static_cast<int64_t>(x.size()); ++i) s[i] = x[i - delay];
    return w;
}

void BM_DetectOffset(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    auto parent = MakeWav(NoiseSamples(2 * rate, 1), 2 * rate);
    auto child = MakeWav(NoiseSamples(rate, 2), rate);
    for (auto _ : state) benchmark::DoNotOptimize(FindSyncOffset(child.get(), parent.get(), -1000, 1000));
}
BENCHMARK(BM_DetectOffset)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond);

// Seconds of a 16 kHz child that is its parent, at 16 or at 8 kHz,
// resampled to 16 kHz and delayed by 237 frames.
void BM_DetectOffsetLong(benchmark::State& state) {
    const int64_t seconds = state.range(0);
    const int parentRate = static_cast<int>(state.range(1));
    auto parent = MakeWav(NoiseSamples(parentRate * seconds, 1), parentRate);
    auto atChildRate = MakeWav(std::vector<int16_t>(parent->Samples16(), parent->Samples16() + parent->m_frames), parentRate);
    if (!atChildRate->Resample(16000)) state.SkipWithError("resampling failed");
    auto child = MakeWav(std::vector<int16_t>(atChildRate->Samples16(), atChildRate->Samples16() + atChildRate->m_frames),
                         16000, 237);
    atChildRate.reset();
    for (auto _ : state) {
        const OffsetDetection r = FindSyncOffset(child.get(), parent.get(), -1000, 1000);
        if (r.offset != 237) state.SkipWithError("wrong offset");
    }
}
BENCHMARK(BM_DetectOffsetLong)
    ->ArgNames({"seconds", "parent_rate"})
    ->Args({60, 16000})
    ->Args({3600, 16000})
    ->Args({3600, 8000})
    ->Unit(benchmark::kMillisecond);

// The block correlation and the overlap energies over every frame of a
// child at 16 kHz (no bound): the time grows with the length, about 6 ms a
// minute at 16 kHz; a whole hour would take a third of a second at 16 kHz
// and a second at 48 kHz by itself, before the parent is resampled (half a
// second to well over a second for an hour, by the rates).
void BM_WholeOverlap(benchmark::State& state) {
    const int64_t frames = 16000 * state.range(0);
    const std::vector<int16_t> x = NoiseSamples(frames, 3), y = NoiseSamples(frames, 4);
    const SampleSpan child{x.data(), 0, frames}, parent{y.data(), 0, frames};
    for (auto _ : state) {
        benchmark::DoNotOptimize(OverlapSums(child, parent, -1000, 1000));
        benchmark::DoNotOptimize(OverlapEnergiesOf(child, parent, -1000, 1000));
    }
}
BENCHMARK(BM_WholeOverlap)->ArgName("seconds")->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

}  // namespace
