// PESQ of an 8-second speech-like pair (voiced bursts and pauses, the
// degraded copy with noise added) at 8000 and 16000 Hz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

namespace {

std::unique_ptr<Wav> MakeSignal(const std::vector<int16_t>& s, int rate) {
    auto w = std::make_unique<Wav>();
    w->m_channels = 1;
    w->m_bitsPerSample = 16;
    w->m_sampleRate = static_cast<uint32_t>(rate);
    w->m_frames = static_cast<int64_t>(s.size());
    w->m_samples.Allocate(SampleBufferBytes(s.size() * 2, 16));
    std::memcpy(w->Samples16(), s.data(), s.size() * 2);
    return w;
}

// 8 s: bursts of 0.6 to 1.4 s of a pitch-varying harmonic tone, separated by pauses.
void MakePair(int rate, std::unique_ptr<Wav>* ref, std::unique_ptr<Wav>* deg) {
    const size_t n = static_cast<size_t>(rate) * 8;
    std::vector<int16_t> r(n, 0), d(n);
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 300.0);
    size_t pos = static_cast<size_t>(rate / 2);
    double phase = 0;
    while (pos < n - rate / 2) {
        const size_t len = static_cast<size_t>(rate * (0.6 + 0.8 * (gen() % 100) / 100.0));
        for (size_t i = 0; i < len && pos + i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double f0 = 120.0 + 40.0 * std::sin(2 * M_PI * 1.5 * t);
            phase += 2 * M_PI * f0 / rate;
            const double env = std::sin(M_PI * i / len);
            double v = 0;
            for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
            r[pos + i] = static_cast<int16_t>(6000.0 * env * v);
        }
        pos += len + static_cast<size_t>(rate * 0.4);
    }
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<int16_t>(std::clamp(r[i] + noise(gen), -32768.0, 32767.0));
    *ref = MakeSignal(r, rate);
    *deg = MakeSignal(d, rate);
}

void BM_Pesq(benchmark::State& state) {
    std::unique_ptr<Wav> ref, deg;
    MakePair(static_cast<int>(state.range(0)), &ref, &deg);
    for (auto _ : state) benchmark::DoNotOptimize(ComputePesqText(ref.get(), deg.get()));
}
BENCHMARK(BM_Pesq)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
