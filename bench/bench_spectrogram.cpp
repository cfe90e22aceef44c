// Full-window spectrograms of long signals in a 1200 x 500 view (grid on,
// Hamming, N 256, overlap 50, colour): ten minutes at 16 kHz and one hour at
// 44.1 kHz. For comparison, `sox FILE -n spectrogram -x 1200 -y 129` on the
// same signal written as a WAV file (skipped when sox is not installed): -y 129
// makes sox use the same 256-point transform as ours. The two do not compute
// the same amount of work: ours transforms one 256-sample frame per pixel
// column (1200 transforms), sox transforms the signal at every hop and
// averages the transforms that fall into a column. BM_Sox runs ours from the
// same file (load and render) alternately with sox and reports the ratio of
// the medians as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "core/render/Spectrogram.h"
#include "core/signal/Wav.h"

extern char** environ;

namespace {

// Speech-like test signal: a few drifting tones over noise, with pauses.
std::unique_ptr<Wav> MakeSignal(int rate, int64_t frames) {
    auto w = std::make_unique<Wav>();
    w->m_channels = 1;
    w->m_bitsPerSample = 16;
    w->m_sampleRate = static_cast<uint32_t>(rate);
    w->m_frames = frames;
    w->m_samples.Allocate(SampleBufferBytes(static_cast<uint64_t>(frames) * 2, 16));
    int16_t* s = w->Samples16();
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-600, 600);
    double phase = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = 200 + 150 * std::sin(t * 1.7);
        phase += 2 * M_PI * f / rate;
        const double envelope = std::fmod(t, 1.3) < 0.9 ? 1.0 : 0.05;
        const double v = envelope * (6000 * std::sin(phase) + 2500 * std::sin(3 * phase) + 1200 * std::sin(7 * phase));
        s[i] = static_cast<int16_t>(std::lround(v) + noise(rng));
    }
    w->m_name = "bench";
    return w;
}

const Wav& Signal(int which) {
    static std::map<int, std::unique_ptr<Wav>> cache;
    auto& w = cache[which];
    if (!w) w = which == 0 ? MakeSignal(16000, 16000LL * 600) : MakeSignal(44100, 44100LL * 3600);
    return *w;
}

SpectrogramLayout Layout() {
    SpectrogramLayout l;
    l.width = 1200;
    l.halfHeight = 500;
    l.totalWidth = 1200;
    return l;
}

void BM_Spectrogram(benchmark::State& state, int which, bool plain) {
    const Wav& wav = Signal(static_cast<int>(which));
    SpectrogramSettings settings;
    SpectrogramImage image;
    for (auto _ : state) {
        if (plain) RenderSpectrogramReference(wav, Layout(), settings, image);
        else RenderSpectrogram(wav, Layout(), settings, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

bool HaveSox() { return std::system("command -v sox > /dev/null 2>&1") == 0; }

// The test signals written as WAV files into a private folder, removed at exit.
class SignalFiles {
public:
    ~SignalFiles() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Path of signal `which` as a file; empty when it cannot be written.
    std::string Path(int which) {
        if (dir_.empty()) {
            char dirTemplate[] = "/tmp/wavelore-bench-XXXXXX";
            if (!mkdtemp(dirTemplate)) return {};
            dir_ = dirTemplate;
        }
        const std::string path = dir_ + "/signal" + std::to_string(which) + ".wav";
        if (!std::filesystem::exists(path) && !Signal(which).SaveFile(path)) return {};
        return path;
    }
    std::string Dir() const { return dir_; }

private:
    std::string dir_;
};

SignalFiles& Files() {
    static SignalFiles files;
    return files;
}

// From the file on disk to the picture: load, then render.
void BM_FileToSpectrogram(benchmark::State& state, int which) {
    const std::string path = Files().Path(which);
    if (path.empty()) {
        state.SkipWithError("could not write the signal");
        return;
    }
    SpectrogramSettings settings;
    SpectrogramImage image;
    for (auto _ : state) {
        Wav wav;
        if (!wav.LoadFile(path, WavKindSource)) {
            state.SkipWithError("could not read the signal");
            break;
        }
        RenderSpectrogram(wav, Layout(), settings, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

void BM_Sox(benchmark::State& state, int which) {
    if (!HaveSox()) {
        state.SkipWithError("sox not installed");
        return;
    }
    const std::string wavPath = Files().Path(which);
    if (wavPath.empty()) {
        state.SkipWithError("could not write the signal");
        return;
    }
    const std::string pngPath = Files().Dir() + "/out.png";
    const char* argv[] = {"sox", wavPath.c_str(), "-n", "spectrogram", "-x", "1200", "-y", "129",
                          "-o", pngPath.c_str(), nullptr};
    SpectrogramSettings settings;
    SpectrogramImage image;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("sox did not start");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const auto t1 = std::chrono::steady_clock::now();
        theirs.push_back(std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(theirs.back());
        Wav wav;
        if (!wav.LoadFile(wavPath, WavKindSource)) {
            state.SkipWithError("could not read the signal");
            break;
        }
        RenderSpectrogram(wav, Layout(), settings, image);
        benchmark::DoNotOptimize(image.pixels.data());
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    }
    if (!ours.empty() && !theirs.empty()) {
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        state.counters["ours_s"] = ours[ours.size() / 2];
        state.counters["ratio_to_sox"] = ours[ours.size() / 2] / theirs[theirs.size() / 2];
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Spectrogram, TenMinutes16kHz, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Spectrogram, OneHour44kHz, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Spectrogram, TenMinutes16kHzEveryFrame, 0, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_FileToSpectrogram, TenMinutes16kHz, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FileToSpectrogram, OneHour44kHz, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Sox, TenMinutes16kHz, 0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_Sox, OneHour44kHz, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
