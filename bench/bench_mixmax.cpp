// Mix-Max over 10 s of noisy 8 kHz speech with the shipped speech model and
// the dialog's defaults (the voice activity detector, the noise statistics
// and every frame's estimate), and the training of a model with the default
// settings from 40 s of speech-like sound. "xRealTime" is seconds of signal
// per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"
#include "core/modules/enhancement/mixmax/MixmaxTrain.h"
#include "BenchSpeech.h"

#ifndef WAVELORE_SOURCE_DIR
#define WAVELORE_SOURCE_DIR "."
#endif

namespace {

// Syllables with pauses at 5 dB SNR, 8 kHz.
std::vector<int16_t> NoisySpeech(int seconds) { return bench_speech::NoisySyllables(8000, seconds, 1.5); }

const std::string kModel = std::string(WAVELORE_SOURCE_DIR) + "/data/MixMax Module/speech.mmx";

void BM_MixmaxDenoise(benchmark::State& state) {
    const std::vector<int16_t> noisy = NoisySpeech(10);
    std::vector<int16_t> x;
    std::string error;
    for (auto _ : state) {
        x = noisy;
        if (!MixmaxDenoise(kModel, x.data(), static_cast<int64_t>(x.size()), 8000, MixmaxDenoiseParams{}, nullptr,
                           nullptr, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixmaxDenoise)->Unit(benchmark::kMillisecond);

void BM_MixmaxTrain(benchmark::State& state) {
    const std::vector<int16_t> speech = NoisySpeech(40);
    char folder[] = "/tmp/wavelore-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/model.mmx";
    std::string error;
    for (auto _ : state) {
        if (!MixmaxTrainModel(20, 256, speech.data(), static_cast<int64_t>(speech.size()), 5, path, MixmaxRectangular,
                              nullptr, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(path.c_str());
    rmdir(folder);
    state.counters["xRealTime"] = benchmark::Counter(40.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixmaxTrain)->Unit(benchmark::kMillisecond);

}  // namespace
