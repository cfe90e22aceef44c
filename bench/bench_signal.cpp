// Signal model: loading and saving a one-hour file, resampling, conversion.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchAnchors.h"
#include "core/measures/Peaq.h"
#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"
#include "core/modules/tools/noise/NoiseAddition.h"
#include "core/signal/Notify.h"
#include "core/signal/OffsetDetect.h"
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

using namespace bench_anchors;

TempDir& Dir() {
    static TempDir dir;
    return dir;
}

// One hour of 44.1 kHz stereo (635 MB), written once into a private temporary
// folder that is removed at exit; empty when it cannot be written.
const std::string& HourFile() {
    static const std::string path = [] {
        if (Dir().Path().empty()) return std::string();
        const std::string p = Dir().Path() + "/hour.wav";
        return MakeSignal(44100, 2, 3600)->SaveFile(p) ? p : std::string();
    }();
    return path;
}

void BM_ReadBytesBaseline(benchmark::State& state) {
    const std::string& path = HourFile();
    if (path.empty()) return state.SkipWithError("could not write the file");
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

// Loading the hour (warm cache) beside `cat FILE > /dev/null` on the same file,
// run alternately. Counters: cat's median time, the ratio of the medians
// (ours / cat), and the growth of our resident memory during a load as a
// multiple of the file's size.
void BM_LoadFileHour(benchmark::State& state) {
    const std::string& path = HourFile();
    if (path.empty()) return state.SkipWithError("could not write the file");
    const double fileMiB = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    const bool cat = HaveTool("cat");
    if (cat) RunTool({"cat", path});  // warms the cache
    std::vector<double> ours, theirs;
    double growth = 0;
    for (auto _ : state) {
        PeakMemory peak;
        peak.Start();
        const auto t0 = std::chrono::steady_clock::now();
        {
            Wav w;
            benchmark::DoNotOptimize(w.LoadFile(path, WavKindSource));
            ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            growth = std::max(growth, peak.GrowthMiB());
        }
        state.SetIterationTime(ours.back());
        if (cat) {
            const ToolRun run = RunTool({"cat", path});
            if (run.ok) theirs.push_back(run.seconds);
        }
    }
    state.counters["peak_per_file"] = growth / fileMiB;
    if (!theirs.empty()) {
        state.counters["cat_s"] = Median(theirs);
        state.counters["ratio_to_cat"] = Median(ours) / Median(theirs);
    }
}
BENCHMARK(BM_LoadFileHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BM_SaveFileHour(benchmark::State& state) {
    auto w = MakeSignal(44100, 2, 3600);
    if (Dir().Path().empty()) return state.SkipWithError("no temporary folder");
    const std::string path = Dir().Path() + "/save.wav";
    for (auto _ : state) benchmark::DoNotOptimize(w->SaveFile(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveFileHour)->Unit(benchmark::kMillisecond);

// Resampling in memory (rate, channels, seconds from the arguments) beside
// `sox in.wav -n rate -h RATE` on the same signal as a file, run alternately.
// sox reads and decodes the file, resamples by its high-quality setting and
// discards the result; ours resamples a signal already in memory by the
// workbench's windowed-sinc filter (20 taps per output). Counters: sox's
// median time, the ratio of the medians (ours / sox), and the memory our
// process took beyond input and output at its peak, in MiB.
void BM_Resample(benchmark::State& state) {
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    const int channels = static_cast<int>(state.range(2));
    auto src = MakeSignal(from, channels, static_cast<double>(state.range(3)));
    std::string path;
    if (HaveTool("sox") && !Dir().Path().empty()) {
        path = Dir().Path() + "/resample-in.wav";
        if (!src->SaveFile(path)) path.clear();
    }
    std::vector<double> ours, theirs;
    double beyond = 0;
    for (auto _ : state) {
        double seconds;
        {
            Wav w;
            w.CreateFrom(src.get(), false, WavKindDerived);
            PeakMemory peak;
            peak.Start();
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(w.Resample(to));
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            beyond = std::max(beyond, peak.GrowthMiB() - static_cast<double>(w.GetDataSize()) / (1 << 20));
        }
        ours.push_back(seconds);
        state.SetIterationTime(seconds);
        if (!path.empty()) {
            const ToolRun run = RunTool({"sox", path, "-n", "rate", "-h", std::to_string(to)});
            if (run.ok) theirs.push_back(run.seconds);
        }
    }
    if (!path.empty()) std::filesystem::remove(path);
    state.counters["beyond_in_out_MiB"] = beyond;
    if (!theirs.empty()) {
        state.counters["sox_s"] = Median(theirs);
        state.counters["ratio_to_sox"] = Median(ours) / Median(theirs);
    }
}
BENCHMARK(BM_Resample)
    ->ArgNames({"from", "to", "ch", "s"})
    ->Args({44100, 48000, 1, 600})
    ->Args({8000, 16000, 1, 600})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample)
    ->ArgNames({"from", "to", "ch", "s"})
    ->Args({44100, 48000, 2, 3600})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Conversions whose reduced factors are large, where the filter (20 taps
// per output per factor) grows with the rates: one second of mono at `from`
// Hz to `to` Hz, once per case. Counters: the process's resident size at its
// peak during the conversion (input, result and all) and its growth, in MiB.
void BM_ResampleLargeFactor(benchmark::State& state) {
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    auto src = MakeSignal(from, 1, 1.0);
    for (auto _ : state) {
        Wav w;
        w.CreateFrom(src.get(), false, WavKindDerived);
        TimeOnceWithPeak(state, [&] {
            if (!w.Resample(to)) state.SkipWithError("resampling failed");
        });
    }
}
BENCHMARK(BM_ResampleLargeFactor)
    ->ArgNames({"from", "to"})
    ->Args({47999, 16000})
    ->Args({96001, 16000})
    ->Args({384001, 16000})
    ->Args({999999, 16000})
    ->Args({2999999, 16000})
    ->Args({9999999, 16000})
    ->Args({16000, 9999999})
    ->Args({10000000, 9999999})
    ->Args({9999999, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The other places where a module converts rates, on one second at
// 9,999,999 Hz (a rate with no factor in common with the rates they convert
// to): 0 the format adjustment to 8000 Hz mono, 1 noise from an 8000 Hz file
// added to the signal, 2 the offset detection's stretch of the parent at
// 16000 Hz, 3 PEAQ, 4 the Mix-Max denoiser's voice activity at 8000 Hz.
// Counters as BM_ResampleLargeFactor's.
void BM_ResampleInModules(benchmark::State& state) {
    constexpr int kRate = 9999999;
    const int which = static_cast<int>(state.range(0));
    static const char* const kNames[] = {"format adjustment", "noise from a file", "offset detection", "PEAQ",
                                         "Mix-Max"};
    state.SetLabel(kNames[which]);
    auto src = MakeSignal(kRate, 1, 1.0);
    std::string noisePath;
    if (which == 1) {
        if (Dir().Path().empty()) return state.SkipWithError("no temporary folder");
        noisePath = Dir().Path() + "/noise8k.wav";
        if (!MakeSignal(8000, 1, 1.0)->SaveFile(noisePath)) return state.SkipWithError("could not write the noise");
    }
    struct Yes : Notifier {
        void Show(const std::string&, const std::string&, BoxIcon) override {}
        bool Ask(const std::string&, const std::string&) override { return true; }
    } yes;
    Notifier* const previous = SetNotifier(&yes);
    for (auto _ : state) {
        bool ok = false;
        std::string error;
        TimeOnceWithPeak(state, [&] {
            switch (which) {
            case 0: {
                Wav w;
                ok = w.CreateFrom(src.get(), false, WavKindDerived) && w.ConvertTo(1, 0x8000, 8000);
                break;
            }
            case 1: {
                NoiseParams params;
                params.kind = NoiseFromFile;
                params.path = noisePath;
                NoiseOutputs out;
                ok = RunNoiseAddition(*src, params, out, error) == NoiseOutcome::Done;
                break;
            }
            case 2: {
                SampleSpan span;
                ok = ParentStretchAtRate(*src, 16000, 1000, 15000, span) != nullptr;
                break;
            }
            case 3: {
                PeaqResult result;
                ok = RunPeaq(src.get(), src.get(), 92, 0, nullptr, &result);
                break;
            }
            case 4: {
                std::vector<int16_t> samples(src->Samples16(), src->Samples16() + src->m_frames);
                ok = MixmaxDenoise(std::string(WAVELORE_SOURCE_DIR) + "/data/MixMax Module/speech.mmx",
                                   samples.data(), src->m_frames, kRate, MixmaxDenoiseParams{}, nullptr, nullptr,
                                   error);
                break;
            }
            }
        });
        if (!ok) state.SkipWithError(("failed: " + error).c_str());
    }
    SetNotifier(previous);
    if (!noisePath.empty()) std::filesystem::remove(noisePath);
}
BENCHMARK(BM_ResampleInModules)->DenseRange(0, 4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
