// Packet loss concealment: one channel run (G.711 µ-law, burst losses with
// P 0.1, mu 3, sigma 1, Appendix I concealment with its display markers)
// over ten seconds of 8 kHz voiced signal. "xRealTime" is seconds of signal
// carried per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/modules/applications/plc/PlcChannel.h"

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 10;
constexpr int kSamples = kRate * kSeconds;

// Eight harmonics of a gliding 90-180 Hz fundamental, falling in level,
// in bursts of four per second.
std::vector<int16_t> Voiced() {
    std::vector<int16_t> s(kSamples);
    const double pi = 3.14159265358979;
    double phase = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * pi * (135.0 + 45.0 * std::sin(2 * pi * 0.3 * t)) / kRate;
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
        s[i] = static_cast<int16_t>(6000.0 * v * std::fabs(std::sin(2 * pi * 2.0 * t)));
    }
    return s;
}

void BM_PlcAppendixI(benchmark::State& state) {
    const std::vector<int16_t> input = Voiced();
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
