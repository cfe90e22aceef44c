// Packet loss concealment: one channel run (G.711 µ-law, burst losses with
// P 0.1, mu 3, sigma 1, Appendix I concealment with its display markers)
// over ten seconds of 8 kHz voiced signal. "xRealTime" is seconds of signal
// carried per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchSignals.h"
#include "core/modules/applications/plc/PlcChannel.h"

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 10;
constexpr int kSamples = kRate * kSeconds;

void BM_PlcAppendixI(benchmark::State& state) {
    const std::vector<int16_t> input = bench_signals::Voiced(kRate, kSeconds);
    std::vector<int16_t> received(kSamples), concealed(kSamples), loss(kSamples);
    const int64_t bound = PlcMarkerBound(kSamples);
    std::vector<std::vector<int16_t>> m(7, std::vector<int16_t>(static_cast<size_t>(bound)));
    PlcMarkerBuffers markers{m[0].data(), m[1].data(), m[2].data(), m[3].data(), m[4].data(), m[5].data(),
                             m[6].data(), bound};
    PlcSettings settings;  // µ-law, burst P 0.1 (3, 1), Appendix I
    int64_t lost = 0;
    for (auto _ : state) {
        lost = RunPacketLossConcealment(kSamples, input.data(), settings, received.data(), concealed.data(),
                                        loss.data(), &markers);
        benchmark::DoNotOptimize(concealed.data());
        ++settings.seed;
    }
    state.counters["lostFrames"] = static_cast<double>(lost);
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlcAppendixI)->Unit(benchmark::kMillisecond);

}  // namespace
