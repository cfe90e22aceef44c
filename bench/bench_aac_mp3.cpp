// AAC and MP3 round trips: one iteration codes and decodes one minute of
// 44.1 kHz stereo music-like signal in memory (the AAC one also reads the
// window sequences back from the stream). The goal is 30 times real time or
// better, so under 2 s per iteration. "xRealTime" is seconds of signal per
// second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/modules/compression/aac/AacAdts.h"
#include "core/modules/compression/aac/AacBridge.h"
#include "core/modules/compression/mp3/Mp3Codec.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int64_t kFrames = int64_t{kRate} * kSeconds;

// Two detuned tone clusters with a slow tremolo, some hiss and a tick every
// half second: tonal and transient content for both coders.
const Wav& Music() {
    static const std::unique_ptr<Wav> music = [] {
        auto w = std::make_unique<Wav>();
        w->CreateBlank(true, kRate, static_cast<float>(kSeconds), 2, 2, "music", WavKindSource);
        std::mt19937 rng(1);
        std::normal_distribution<double> hiss(0, 300);
        const double pi = 3.14159265358979;
        int16_t* s = w->Samples16();
        for (int64_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double env = 0.6 + 0.4 * std::sin(2 * pi * 0.3 * t);
            for (int c = 0; c < 2; ++c) {
                double v = env * (4000 * std::sin(2 * pi * (220.0 + c) * t) + 2500 * std::sin(2 * pi * 331.0 * t) +
                                  1200 * std::sin(2 * pi * (1760.0 - 3 * c) * t)) +
                           hiss(rng);
                if (i % (kRate / 2) < 40) v += (i % 2 ? 12000 : -12000);
                s[i * 2 + c] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v)));
            }
        }
        return w;
    }();
    return *music;
}

void BM_AacRoundTrip(benchmark::State& state) {
    const Wav& music = Music();
    auto target = std::make_unique<Wav>();
    target->CreateFrom(&music, true, WavKindDerived);
    AacEncoderSettings settings;
    settings.bitRate = 128000;
    for (auto _ : state) {
        AacEncodeResult coded;
        std::string error;
        if (!AacEncode(music, settings, coded, error)) state.SkipWithError(error.c_str());
        std::vector<AdtsFrame> frames;
        ParseAdtsStream(coded.stream.data(), coded.stream.size(), frames, error);
        benchmark::DoNotOptimize(frames.data());
        AacDecodeFile(coded.stream, kAacObjectLow, 1, 0, 0, 0, target.get());
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AacRoundTrip)->Unit(benchmark::kMillisecond);

void BM_Mp3RoundTrip(benchmark::State& state) {
    const Wav& music = Music();
    for (auto _ : state) {
        std::vector<int16_t> result;
        Mp3StreamInfo info;
        std::string error;
        if (!Mp3EncodeAndDecode(music.Samples16(), 32, 'j', 2, kFrames, kRate, result, info, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
