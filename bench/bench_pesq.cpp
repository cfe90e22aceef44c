// PESQ of an 8-second speech-like pair (voiced bursts and pauses, the
// degraded copy with noise added) at 8000 and 16000 Hz: repeated calls in
// one process (FFT plans already made), and the case a user meets first,
// one call in a fresh process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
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

// Warm: the same pair scored again and again in this process.
void BM_Pesq(benchmark::State& state) {
    std::unique_ptr<Wav> ref, deg;
    MakePair(static_cast<int>(state.range(0)), &ref, &deg);
    for (auto _ : state) benchmark::DoNotOptimize(ComputePesqText(ref.get(), deg.get()));
    state.SetLabel("warm: repeated calls, FFT plans cached");
}
BENCHMARK(BM_Pesq)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The whole fresh process, from start to exit (process start, loading both
// files, one PESQ call with every FFT plan still to be made), timed from
// here: the figure to set beside the run time of another PESQ program.
void BM_PesqColdProcess(benchmark::State& state) {
    std::unique_ptr<Wav> ref, deg;
    MakePair(static_cast<int>(state.range(0)), &ref, &deg);
    char folder[] = "/tmp/wavelore-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string refPath = std::string(folder) + "/ref.wav", degPath = std::string(folder) + "/deg.wav";
    if (!ref->SaveFile(refPath) || !deg->SaveFile(degPath)) {
        std::filesystem::remove_all(folder);
        state.SkipWithError("the pair could not be written");
        return;
    }
    const char* program = WAVELORE_PESQ_ONCE;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(refPath.c_str()), const_cast<char*>(degPath.c_str()),
                    nullptr};
    posix_spawn_file_actions_t quiet;  // the child's score line is not part of the report
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        int status = 0;
        const bool ran = posix_spawn(&child, program, &quiet, nullptr, argv, environ) == 0 &&
                         waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ran) {
            state.SkipWithError("the scoring process failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    std::filesystem::remove_all(folder);
    state.SetLabel("cold: fresh process, load both files, one call");
}
BENCHMARK(BM_PesqColdProcess)->Arg(8000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
