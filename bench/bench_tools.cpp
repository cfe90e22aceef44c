// The tool modules on ten minutes of 44.1 kHz stereo: the gain loop, Gaussian
// noise addition, and the companding round trip. "xRealTime" is seconds of
// signal processed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/modules/compression/companding/Companding.h"
#include "core/modules/tools/amplitude/AmplitudeAdjust.h"
#include "core/modules/tools/noise/NoiseAddition.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;

// Built once, on the first call, by the static lambda and then shared by every benchmark in the
// file. Sample i/2 gives the two samples of each pair at indices 2k and 2k+1 the same
// 9000-amplitude term, while the 3000-amplitude term moves on every sample. The peak is at most
// 12000, which stays inside int16_t.
const Wav& Music() {
    static const std::unique_ptr<Wav> wav = [] {
        auto w = std::make_unique<Wav>();
        w->CreateBlank(true, kRate, kSeconds, 2, 2, "music", WavKindSource);
        int16_t* s = w->Samples16();
        for (int64_t i = 0; i < w->SampleCount(); ++i)
            s[i] = static_cast<int16_t>(9000 * std::sin(0.031 * static_cast<double>(i / 2)) +
                                        3000 * std::sin(0.0071 * static_cast<double>(i)));
        // Runs after the samples are written, so the stored peak matches the generated signal.
        w->UpdatePeak();
        return w;
    }();
    return *wav;
}

// kIsRate divides the value by the run time. For example, 600 s of signal times 10 iterations
// finished in 2 s reports 3000.
void Finish(benchmark::State& state) {
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_AmplitudeAdjustNormalize(benchmark::State& state) {
    const Wav& src = Music();
    for (auto _ : state) {
        // A new GainOutputs each iteration, so creating the result is part of the timed work.
        GainOutputs out;
        RunAmplitudeAdjust(src, GainParams{GainNormalize, 50, 30000}, nullptr, [] { return false; }, out);
        benchmark::DoNotOptimize(out.result->Samples16());
    }
    Finish(state);
}
BENCHMARK(BM_AmplitudeAdjustNormalize)->Unit(benchmark::kMillisecond);

void BM_NoiseAdditionGaussian(benchmark::State& state) {
    const Wav& src = Music();
    NoiseParams p;
    p.seed = 7;
    for (auto _ : state) {
        NoiseOutputs out;
        std::string error;
        RunNoiseAddition(src, p, out, error);
        benchmark::DoNotOptimize(out.noisy->Samples16());
    }
    Finish(state);
}
BENCHMARK(BM_NoiseAdditionGaussian)->Unit(benchmark::kMillisecond);

void BM_CompandingMuLawSamples(benchmark::State& state) {
    const Wav& src = Music();
    // A private copy, so Music() stays unchanged: CompandSamples gets a writable pointer to this
    // buffer and runs on the same buffer in every iteration.
    std::vector<int16_t> buf(src.Samples16(), src.Samples16() + src.SampleCount());
    for (auto _ : state) {
        CompandSamples(buf.data(), static_cast<int64_t>(buf.size()), CompandMuLaw);
        benchmark::DoNotOptimize(buf.data());
    }
    Finish(state);
}
BENCHMARK(BM_CompandingMuLawSamples)->Unit(benchmark::kMillisecond);

}  // namespace
