// LPC module: one minute of 8 kHz speech through the LPC-10e coder.
// BM_Lpc10/OneMinute8kHz is the module's run of method 0 with every display
// value (texts, envelopes, markers, tubes) but without the report's quality
// figures; the goal is under 300 ms (200 times real time). The bare coder
// (encode and decode, no displays) is timed beside spandsp's LPC-10 coder on
// the same minute. Real speech comes from codec-vectors/lpc10 of the shared
// reference data (the folder configured at build time, or the one named by
// WAVELORE_SHARED_DIR), repeated to a minute; without it a speech-like signal
// is coded instead, which the output says on stderr and in each line's label.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/modules/analysis/lpc/Lpc10.h"
#include "core/modules/analysis/lpc/LpcModule.h"
#include "core/signal/Wav.h"

#ifdef WAVELORE_BENCH_SPANDSP
#include <spandsp.h>
#endif

namespace {

constexpr int kRate = 8000;
constexpr int kSamples = kRate * 60;

std::vector<int16_t> SpeechLike()
{
    std::vector<int16_t> s(kSamples);
    const double pi = 3.14159265358979;
    double phase = 0, y1 = 0, y2 = 0;
    uint32_t noise = 12345;
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const bool voiced = std::fmod(t, 0.6) < 0.4;
        phase += (110.0 + 30.0 * std::sin(2 * pi * 0.5 * t)) / kRate;
        double x = 0;
        if (phase >= 1.0) {
            phase -= 1.0;
            x = voiced ? 1.0 : 0.0;
        }
        noise = noise * 1664525u + 1013904223u;
        if (!voiced)
            x = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * 0.05;
        const double c = 2 * 0.96 * std::cos(2 * pi * (700.0 + 300.0 * std::sin(2 * pi * 1.1 * t)) / kRate);
        const double y = x + c * y1 - 0.96 * 0.96 * y2;
        y2 = y1;
        y1 = y;
        s[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, 3000.0 * y)));
    }
    return s;
}

#ifndef WAVELORE_SHARED_DIR
#define WAVELORE_SHARED_DIR "../shared"
#endif

// The minute every benchmark here codes, and what it is made of.
struct Input {
    std::vector<int16_t> samples;
    std::string label;
};

const Input& Minute()
{
    static const Input minute = [] {
        const char* env = std::getenv("WAVELORE_SHARED_DIR");
        const std::string path = std::string(env ? env : WAVELORE_SHARED_DIR) + "/codec-vectors/lpc10/speech.in.raw";
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 2 * kRate) {
            std::fprintf(stderr, "LPC-10e benchmarks: %s missing or too short, coding a synthetic speech-like signal\n",
                         path.c_str());
            return Input{SpeechLike(), "synthetic speech-like signal"};
        }
        std::vector<int16_t> s(kSamples);
        const size_t n = bytes.size() / 2;
        for (int i = 0; i < kSamples; ++i) {
            size_t k = i % n;
            s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * k]) | (static_cast<uint8_t>(bytes[2 * k + 1]) << 8));
        }
        return Input{std::move(s), "speech.in.raw repeated"};
    }();
    return minute;
}

void BM_Lpc10(benchmark::State& state)
{
    Wav input;
    input.CreateBlank(true, kRate, 60.0f, 1, 2, "speech", WavKindSource);
    std::copy(Minute().samples.begin(), Minute().samples.end(), input.Samples16());
    state.SetLabel(Minute().label);
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<Wav> out = LpcCodeMethod(input, 0, error);
        benchmark::DoNotOptimize(out);
    }
    state.counters["xRealTime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Lpc10)->Name("BM_Lpc10/OneMinute8kHz")->Unit(benchmark::kMillisecond);

void BM_Lpc10Bare(benchmark::State& state)
{
    const std::vector<int16_t>& s = Minute().samples;
    std::vector<int16_t> out(kSamples);
    state.SetLabel(Minute().label);
    for (auto _ : state) {
        Lpc10Encoder enc;
        Lpc10EncoderInit(enc);
        lpc10::NoiseGenerator noise;
        noise.Reset();
        Lpc10Decoder dec;
        Lpc10DecoderInit(dec, &noise);
        uint8_t bytes[7];
        for (int f = 0; f + 180 <= kSamples; f += 180) {
            Lpc10Encode(&s[f], bytes, enc, 0);
            Lpc10Decode(bytes, &out[f], dec);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Lpc10Bare)->Name("BM_Lpc10Bare/OneMinute8kHz")->Unit(benchmark::kMillisecond);

#ifdef WAVELORE_BENCH_SPANDSP
void BM_SpandspLpc10(benchmark::State& state)
{
    const std::vector<int16_t>& s = Minute().samples;
    std::vector<int16_t> out(kSamples);
    state.SetLabel(Minute().label);
    for (auto _ : state) {
        lpc10_encode_state_t* enc = lpc10_encode_init(nullptr, 0);
        lpc10_decode_state_t* dec = lpc10_decode_init(nullptr, 0);
        uint8_t bytes[7];
        for (int f = 0; f + 180 <= kSamples; f += 180) {
            lpc10_encode(enc, bytes, &s[f], 180);
            lpc10_decode(dec, &out[f], bytes, 7);
        }
        lpc10_encode_free(enc);
        lpc10_decode_free(dec);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpandspLpc10)->Name("BM_SpandspLpc10/OneMinute8kHz")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
