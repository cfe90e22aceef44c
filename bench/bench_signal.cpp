// Signal model: loading and saving a one-hour file, resampling, conversion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dsp/Resampler.h"
#include "core/signal/Wav.h"

namespace {

std::unique_ptr<Wav> MakeSignal(int rate, int channels, double seconds) {
    auto w = std::make_unique<Wav>();
    w->m_sampleRate = static_cast<uint32_t>(rate);
    w->m_channels = static_cast<uint16_t>(channels);
    w->m_bitsPerSample = 16;
    w->m_frames = static_cast<int64_t>(rate * seconds);
    w->m_samples.Allocate(SampleBufferBytes(w->GetDataSize(), 16));
    int16_t* s = w->Samples16();
    for (int64_t i = 0; i < w->SampleCount(); ++i)
        s[i] = static_cast<int16_t>(8000 * std::sin(0.01 * static_cast<double>(i)) + (i * 7919) % 2000 - 1000);
    return w;
}

// One hour of 44.1 kHz stereo, written once into a temporary folder.
const std::string& HourFile() {
    static std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("wavelore-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string p = (dir / "hour.wav").string();
        MakeSignal(44100, 2, 3600)->SaveFile(p);
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(HourFile()).parent_path()); });
        return p;
    }();
    return path;
}

void BM_ReadBytesBaseline(benchmark::State& state) {
    const std::string& path = HourFile();
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::unique_ptr<char[]> buf(new char[size]);
        FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.get(), 1, size, f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadBytesBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadFileHour(benchmark::State& state) {
    const std::string& path = HourFile();
    for (auto _ : state) {
        Wav w;
        benchmark::DoNotOptimize(w.LoadFile(path, WavKindSource));
    }
}
BENCHMARK(BM_LoadFileHour)->Unit(benchmark::kMillisecond);

void BM_SaveFileHour(benchmark::State& state) {
    auto w = MakeSignal(44100, 2, 3600);
    const std::string path = HourFile() + ".out.wav";
    for (auto _ : state) benchmark::DoNotOptimize(w->SaveFile(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFileHour)->Unit(benchmark::kMillisecond);

void BM_Resample(benchmark::State& state) {
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    auto src = MakeSignal(from, 1, 600);
    for (auto _ : state) {
        state.PauseTiming();
        Wav w;
        w.CreateFrom(src.get(), false, WavKindDerived);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.Resample(to));
    }
}
BENCHMARK(BM_Resample)->Args({44100, 48000})->Args({8000, 16000})->Unit(benchmark::kMillisecond);

void BM_StereoToMono(benchmark::State& state) {
    auto src = MakeSignal(44100, 2, 600);
    for (auto _ : state) {
        state.PauseTiming();
        Wav w;
        w.CreateFrom(src.get(), false, WavKindDerived);
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.ConvertTo(1, 0, 0));
    }
}
BENCHMARK(BM_StereoToMono)->Unit(benchmark::kMillisecond);

}  // namespace
