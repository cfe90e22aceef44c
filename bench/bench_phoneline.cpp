// Phone Line Simulator: the IS-54 VSELP coder on a minute of 8 kHz
// speech-like signal per iteration (encode and decode; the goal is 30x real
// time), the whole chain on 10 s (P.830 filters and G.729; goal 20x) and each
// codec adapter on 10 s (goal 50x). "xRealTime" is seconds of signal per second.
// BM_PhoneLineAtRate runs the chain once at rates far from 16 kHz and keeps
// the peak memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/PhoneLineChain.h"
#include "core/modules/applications/phoneline/vselp/Vselp.h"
#include "BenchAnchors.h"
#include "core/signal/Wav.h"

namespace {

// A vowel-like pulse train whose pitch glides, through one resonance that
// drifts, in syllables of rising and falling loudness.
std::vector<int16_t> SpeechLike(int samples) {
    std::vector<int16_t> s(samples);
    const double pi = 3.14159265358979;
    double phase = 0, y1 = 0, y2 = 0;
    uint32_t noise = 12345;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 8000.0;
        phase += (120.0 + 25.0 * std::sin(2 * pi * 0.4 * t)) / 8000.0;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        if (phase >= 1.0) phase -= 1.0;
        const double c = 2 * 0.95 * std::cos(2 * pi * (800.0 + 350.0 * std::sin(2 * pi * 0.9 * t)) / 8000.0);
        const double y = pulse + c * y1 - 0.9025 * y2;
        y2 = y1;
        y1 = y;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 60.0;
        const double v = 2500.0 * y * std::fabs(std::sin(2 * pi * 1.7 * t)) + hiss;
        s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
    }
    return s;
}

void BM_VselpCode(benchmark::State& state) {
    const int samples = 60 * 8000;
    const auto in = SpeechLike(samples);
    std::vector<int16_t> out(samples);
    for (auto _ : state) {
        vselp::VselpCode(in.data(), out.data(), samples);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VselpCode)->Unit(benchmark::kMillisecond);

void BM_PhoneLineChain(benchmark::State& state) {
    const auto samples = SpeechLike(10 * 8000);
    Wav input;
    input.CreateBlank(true, 8000, 10.0f, 1, 2, "speech", WavKindDerived);
    std::copy(samples.begin(), samples.begin() + std::min<int64_t>(input.m_frames, 80000), input.Samples16());
    phoneline::PhoneLineSettings settings;
    settings.filterMode = phoneline::FilterModeModifiedIrs;
    settings.codec = phoneline::kCodecG729;
    settings.seed = 1;
    for (auto _ : state) {
        phoneline::PhoneLineOutputs out;
        std::string error;
        if (!phoneline::RunPhoneLine(input, settings, out, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.at16k.get());
    }
    state.counters["xRealTime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhoneLineChain)->Unit(benchmark::kMillisecond);

// The whole chain on a sine at a source rate whose conversion to and from
// 16 kHz has large reduced factors (rate and seconds from the arguments),
// once per case. Counters: the process's resident size at its peak during the
// run (input, results and all) and its growth, in MiB.
void BM_PhoneLineAtRate(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const double seconds = static_cast<double>(state.range(1));
    Wav input;
    input.CreateBlank(true, rate, static_cast<float>(seconds), 1, 2, "sine", WavKindDerived);
    int16_t* s = input.Samples16();
    for (int64_t i = 0; i < input.m_frames; ++i)
        s[i] = static_cast<int16_t>(8000.0 * std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / rate));
    phoneline::PhoneLineSettings settings;
    settings.seed = 1;
    for (auto _ : state) {
        bench_anchors::TimeOnceWithPeak(state, [&] {
            phoneline::PhoneLineOutputs out;
            std::string error;
            if (!phoneline::RunPhoneLine(input, settings, out, error)) state.SkipWithError(error.c_str());
        });
    }
}
BENCHMARK(BM_PhoneLineAtRate)
    ->ArgNames({"rate", "s"})
    ->Args({44100, 10})
    ->Args({47999, 10})
    ->Args({96001, 10})
    ->Args({384001, 10})
    ->Args({999999, 1})
    ->Args({2999999, 1})
    ->Args({9999999, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Codec(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const auto& codec = *phoneline::CodecCatalog()[static_cast<size_t>(index)];
    state.SetLabel(codec.Text());
    if (!codec.Available()) {
        state.SkipWithError("not available in this build");
        return;
    }
    const auto in = SpeechLike(10 * 8000);
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        phoneline::CodecRun run;
        codec.RoundTrip(in.data(), out.data(), static_cast<int64_t>(in.size()), run);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Codec)->DenseRange(0, phoneline::kCodecCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
