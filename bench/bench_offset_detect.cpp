// Synchronisation offset detection over the offset dialog's range (-1000 ..
// 1000) at 8 and 48 kHz: the whole search (excerpts, resampling of a parent
// at twice the rate, lag sums, stretch energies, peak search) and the lag
// search on the excerpts alone.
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

// The lag search on a 40 ms excerpt at 8 kHz over 2001 lags: sums, the
// running energies of the parent's stretch and the normalised peak.
void BM_LagSearch(benchmark::State& state) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-8000, 8000);
    std::vector<int16_t> a(320), b(2001 + 320);
    for (auto& v : a) v = static_cast<int16_t>(d(rng));
    for (auto& v : b) v = static_cast<int16_t>(d(rng));
    for (auto _ : state) {
        const auto sums = CrossCorrelationSums(a.data(), a.size(), b.data(), b.size(), 2001);
        const auto energies = StretchEnergies(b.data(), b.size(), a.size(), 2001);
        benchmark::DoNotOptimize(NormalisedPeakLag(sums, energies, 1000));
    }
}
BENCHMARK(BM_LagSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
