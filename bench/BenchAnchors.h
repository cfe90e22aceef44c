// Helpers for the benchmarks that time an outside tool (sox, cat) on the same
// input in the same run, and for reporting memory: the tool's time and ours
// are taken alternately, and the ratio of the medians is reported as a
// counter, so that a regression shows as a ratio rather than as a time on a
// busy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench_anchors {

// A private temporary folder, removed with everything in it when the object
// goes away (a static one at exit).
class TempDir {
public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "wavelore-bench-XXXXXX").string();
        if (mkdtemp(t.data())) path_ = t;
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Empty when the folder could not be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

struct ToolRun {
    bool ok = false;
    double seconds = 0;  // wall-clock time of the whole process
};

// Runs argv (found on PATH) with standard output and error going to
// /dev/null, and waits for it.
inline ToolRun RunTool(const std::vector<std::string>& args) {
    ToolRun run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"); 0 when unknown.
inline double StatusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::strtod(line.c_str() + n + 1, nullptr) / 1024.0;
    return 0;
}

// Peak resident memory of this process from the call of Start on. Linux lets
// a process reset its high-water mark; where it cannot, the peak since start
// of the process is taken (an upper bound).
class PeakMemory {
public:
    void Start() {
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        base_ = StatusMiB("VmRSS");
    }
    // The largest resident size reached since Start, and how much it grew.
    double PeakMiB() const { return StatusMiB("VmHWM"); }
    double GrowthMiB() const { return std::max(0.0, PeakMiB() - base_); }
    double BaseMiB() const { return base_; }

private:
    double base_ = 0;
};

// One iteration of a manual-time benchmark that also watches memory: runs
// `run`, sets the iteration's time to its wall time and raises the
// "peak_MiB" and "growth_MiB" counters to the largest seen so far.
template <class Run>
void TimeOnceWithPeak(benchmark::State& state, Run&& run) {
    PeakMemory peak;
    peak.Start();
    const auto t0 = std::chrono::steady_clock::now();
    run();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    for (const auto& [name, value] : {std::pair{"peak_MiB", peak.PeakMiB()}, std::pair{"growth_MiB", peak.GrowthMiB()}}) {
        auto& counter = state.counters[name];
        counter = std::max(counter.value, value);
    }
}

}  // namespace bench_anchors
