// WSOLA time-scale modification: one Apply's processing (segments, result
// and the graph records of every segment) on a minute of 16 kHz voiced
// signal at ratio 2 with the default 10 ms window, 20 ms segments and 3 ms
// search. "xRealTime" is seconds of input signal modified per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "BenchSignals.h"
#include "core/modules/applications/wsola/WsolaModule.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kRate = 16000;
constexpr int kSeconds = 60;

void BM_WsolaExpandMinute16k(benchmark::State& state) {
    const std::vector<int16_t> samples = bench_signals::Voiced(kRate, kSeconds);
    Wav input;
    input.CreateBlank(false, kRate, static_cast<float>(kSeconds), 1, 2, "voiced", WavKindSource);
    std::copy(samples.begin(), samples.end(), input.Samples16());
    for (auto _ : state) {
        WsolaOutputs out;
        std::string error;
        if (!RunWsolaModule(input, {2.0f, 10, 20, 3}, nullptr, out, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.result.get());
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WsolaExpandMinute16k)->Unit(benchmark::kMillisecond);

}  // namespace
