// Digital watermark: signing one minute of 44.1 kHz music-like signal, and
// detecting it with alignment and the LMS filter. "xRealTime" is seconds of
// signal processed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/modules/applications/watermark/WatermarkDetect.h"
#include "core/modules/applications/watermark/WatermarkSign.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kRate = 44100, kSeconds = 60;

// With blank set, every sample is zero; such copies serve as the marked and mark buffers. The
// generator still advances when the copy is blank.
std::unique_ptr<Wav> Minute(bool blank = false) {
    auto w = std::make_unique<Wav>();
    w->m_channels = 1;
    w->m_bitsPerSample = 16;
    w->m_sampleRate = kRate;
    w->m_frames = int64_t{kRate} * kSeconds;
    w->m_samples.Allocate(SampleBufferBytes(static_cast<uint64_t>(w->m_frames) * 2, 16));
    int16_t* s = w->Samples16();
    uint32_t r = 1;
    for (int64_t i = 0; i < w->m_frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A linear congruential step from a fixed seed of 1, so the noise is the same on every
        // run. (r >> 16) - 32768 spans -32768..32767, and dividing by 64 keeps it within about
        // ±512. With 6000 + 2000 + 512, the sum stays inside int16_t.
        r = r * 1664525u + 1013904223u;
        const double v = blank ? 0.0
                               : 6000 * std::sin(2 * 3.14159265 * 440 * t) * std::fabs(std::sin(2 * 3.14159265 * t)) +
                                     2000 * std::sin(2 * 3.14159265 * (1000 + 500 * std::sin(t)) * t) +
                                     (static_cast<double>(r >> 16) - 32768) / 64;
        s[i] = static_cast<int16_t>(v);
    }
    return w;
}

void BM_SignMinute(benchmark::State& state) {
    const auto source = Minute();
    auto marked = Minute(true), mark = Minute(true);
    // The same marked and mark buffers are reused in every iteration, so no allocation is timed.
    for (auto _ : state) SignWatermark(*source, *marked, *mark, 1234, 0, nullptr);
    // Seconds of signal per second of run time: kSeconds times the iterations, divided by the
    // elapsed time.
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SignMinute)->Unit(benchmark::kMillisecond);

void BM_DetectMinuteAligned(benchmark::State& state) {
    const auto source = Minute();
    auto marked = Minute(true), mark = Minute(true);
    // Signed once, before the loop, so only detection is timed.
    SignWatermark(*source, *marked, *mark, 1234, 0, nullptr);
    DetectionOptions o;  // alignment over 128 samples, LMS 32/16
    for (auto _ : state) benchmark::DoNotOptimize(DetectWatermark(*source, *marked, *mark, o, nullptr));
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectMinuteAligned)->Unit(benchmark::kMillisecond);

}  // namespace
