// Speech scrambler: scrambling and descrambling one minute of 8 kHz
// speech-like signal with 8 bands (filtering), frequency inversion, dummy
// coefficients, time inversion and permutation. "xRealTime" is seconds of
// signal processed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/modules/applications/scrambling/ScramblerDsp.h"

namespace {

std::vector<int> Minute() {
    constexpr int kRate = 8000, kSamples = 60 * kRate;
    std::vector<int> s(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = 4000 * std::sin(2 * 3.14159265 * (300 + 200 * std::sin(3 * t)) * t) * std::fabs(std::sin(6 * t)) +
                         1500 * std::sin(2 * 3.14159265 * 2200 * t);
        s[static_cast<size_t>(i)] = static_cast<int>(v);
    }
    return s;
}

void BM_ScrambleMinute8Bands(benchmark::State& state) {
    const std::vector<int> speech = Minute();
    ScramblerOptions o;
    o.bands = 8;
    o.filtering = true;
    o.frameMs = static_cast<int>(state.range(0));
    o.frequencyInversion = o.dummyInsertion = o.timeInversion = o.scrambleInTime = true;
    const ScramblerClock clock = [] { return int64_t{1234}; };
    for (auto _ : state) benchmark::DoNotOptimize(RunScrambler(speech, 16, o, clock));
    state.counters["xRealTime"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrambleMinute8Bands)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace
