// Synchronisation offset detection over the offset dialog's range (-1000 ..
// 1000) at 8 and 48 kHz: the whole search (excerpts, resampling of a parent
// at twice the rate, lag sums, peak search) and the peak search alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/signal/OffsetDetect.h"
#include "core/signal/Wav.h"

namespace {

std::unique_ptr<Wav> Noise(int rate, int64_t frames, unsigned seed) {
    auto w = std::make_unique<Wav>();
    w->CreateBlank(true, rate, static_cast<float>(frames) / rate, 1, 2, "noise", WavKindSource);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-8000, 8000);
    for (int64_t i = 0; i < w->m_frames; ++i) w->Samples16()[i] = static_cast<int16_t>(d(rng));
    return w;
}

void BM_DetectOffset(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    auto parent = Noise(2 * rate, 2 * rate, 1);
    auto child = Noise(rate, rate, 2);
    for (auto _ : state) benchmark::DoNotOptimize(FindSyncOffset(child.get(), parent.get(), -1000, 1000));
}
BENCHMARK(BM_DetectOffset)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_PeakLagIndex(benchmark::State& state) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int64_t> d(-(int64_t{1} << 40), int64_t{1} << 40);
    std::vector<int64_t> sums(2001);
    for (auto& s : sums) s = d(rng);
    for (auto _ : state) benchmark::DoNotOptimize(PeakLagIndex(sums));
}
BENCHMARK(BM_PeakLagIndex)->Unit(benchmark::kMicrosecond);

}  // namespace
