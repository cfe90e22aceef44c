// PEAQ basic version over eight seconds of 48 kHz stereo. The two channels are
// analysed on two threads: "Time" is the wall-clock time, "CPU" the time of
// the whole process (both threads). No other implementation is installed to
// run beside it, so the benchmark prints no ratio: a figure taken from
// elsewhere, on another machine, would not be a measurement.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "core/measures/Peaq.h"
#include "core/signal/Wav.h"

namespace {

std::unique_ptr<Wav> MakeStereo(const std::vector<int16_t>& samples) {
    auto w = std::make_unique<Wav>();
    w->m_channels = 2;
    w->m_bitsPerSample = 16;
    w->m_sampleRate = 48000;
    w->m_frames = static_cast<int64_t>(samples.size()) / 2;
    w->m_samples.Allocate(SampleBufferBytes(samples.size() * 2, 16));
    std::memcpy(w->Samples16(), samples.data(), samples.size() * 2);
    return w;
}

void BM_PeaqStereo8s(benchmark::State& state) {
    const int frames = 8 * 48000;
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 1000.0), small(0.0, 100.0);
    std::vector<int16_t> ref(2 * frames), test(2 * frames);
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < 2; ++c) {
            const double v = 6000.0 * std::sin(2 * std::numbers::pi * (220.0 + 110.0 * c) * n / 48000.0) + noise(rng);
            ref[2 * n + c] = static_cast<int16_t>(std::lround(v));
            test[2 * n + c] = static_cast<int16_t>(std::lround(v + small(rng)));
        }
    auto a = MakeStereo(ref), b = MakeStereo(test);
    PeaqResult r;
    for (auto _ : state) {
        const bool ok = RunPeaq(a.get(), b.get(), 92.0, 0, nullptr, &r);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(r.odg);
    }
}
BENCHMARK(BM_PeaqStereo8s)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
