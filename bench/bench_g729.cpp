// CS-ACELP coder speed on a minute of 8 kHz speech-like signal, per rate
// mode (1 = 6.4 kbit/s, 2 = 8 kbit/s, 3 = toggling every frame): the encoder
// alone, and encoding and decoding through the serial bit stream as the
// Phone Line does (goal 55x real time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchSpeech.h"
#include "core/modules/applications/phoneline/g729/G729.h"
#include "core/modules/applications/phoneline/g729/G729Common.h"
#include "core/modules/applications/phoneline/g729/G729Encoder.h"

namespace {

// This is the signal length, and also the seconds credited per iteration in xRealTime.
constexpr int kSeconds = 60;

// The minute is built once, with syllables at 3 Hz, and is shared by every mode of both
// benchmarks.
const std::vector<int16_t>& Minute() {
    static const std::vector<int16_t> x = bench_speech::NoisySyllables(8000, kSeconds, 3.0);
    return x;
}

// Mode 1 and mode 2 give fixed rates. Any other mode alternates, with even frames at 8 kbit/s and
// odd frames at 6.4 kbit/s.
g729::Rate RateOf(int mode, size_t frame) {
    if (mode == 1) return g729::Rate::k6400;
    if (mode == 2) return g729::Rate::k8000;
    return frame % 2 == 0 ? g729::Rate::k8000 : g729::Rate::k6400;
}

void BM_G729Encode(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const std::vector<int16_t>& x = Minute();
    int16_t prm[g729::kMaxParams];
    for (auto _ : state) {
        // The encoder is built inside the loop, so each iteration starts from fresh state and
        // includes construction in the time.
        g729::G729Encoder enc;
        // Only whole frames are coded; fewer than kFrame trailing samples are skipped. The index f
        // picks each frame's rate.
        for (size_t at = 0, f = 0; at + g729::kFrame <= x.size(); at += g729::kFrame, ++f) {
            enc.EncodeFrame(&x[at], RateOf(mode, f), prm);
            benchmark::DoNotOptimize(prm);
        }
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
// DenseRange registers modes 1, 2 and 3, which are read back through state.range(0).
BENCHMARK(BM_G729Encode)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void BM_G729EncodeDecode(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const std::vector<int16_t>& x = Minute();
    const auto count = static_cast<int64_t>(x.size());
    // The stream holds kFrameWords words per frame and is allocated once, outside the timed loop.
    std::vector<int16_t> stream(static_cast<size_t>(g729::FrameCount(count) * g729::kFrameWords));
    std::vector<int16_t> out(x.size());
    for (auto _ : state) {
        g729::G729Encode(x.data(), stream.data(), count, mode);
        // Decoding reads the stream that the encoder just wrote, in the same mode, so the two
        // calls must stay in this order.
        g729::G729Decode(stream.data(), out.data(), count, mode);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G729EncodeDecode)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

}  // namespace
