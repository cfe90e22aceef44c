// Helpers shared by the tests: temporary folders, a recording notifier,
// signal makers and paths of the shared reference data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

namespace testing_support {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Records every box instead of showing it; answers questions with `answer`.
class RecordingNotifier : public Notifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;
    void Show(const std::string& text, const std::string& caption, BoxIcon icon) override;
    bool Ask(const std::string& text, const std::string& caption) override;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = true;

private:
    Notifier* previous_;
};

// A 16-bit signal with the given interleaved samples.
std::unique_ptr<Wav> MakeWav16(const std::vector<int16_t>& samples, int channels = 1, int rate = 8000);
// An 8-bit signal with the given interleaved bytes.
std::unique_ptr<Wav> MakeWav8(const std::vector<uint8_t>& samples, int channels = 1, int rate = 8000);
// A 16-bit sine: every channel of frame k holds round(amplitude sin(step k)).
std::unique_ptr<Wav> MakeSine16(int64_t frames, double amplitude, double step, int channels = 1, int rate = 8000);
// Interleaved samples of a signal, as signed values (8-bit minus 128).
std::vector<int> SamplesOf(const Wav& w);

// Reads a whole file into bytes; writes bytes to a file.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Path of something under ../shared (quality-vectors, codec-vectors).
std::string SharedPath(const std::string& relative);
// True when the shared reference folder `relative` (e.g. "codec-vectors/g726") exists.
bool HaveShared(const std::string& relative);
// One row of a reference-score table (scores.csv of shared/quality-vectors):
// reference,degraded,rate,score_kind,score.
struct ScoreRow {
    std::string reference, degraded, kind;
    int rate = 0;
    double value = 0;
};
// The rows of such a table, header left out; empty when the file is missing.
std::vector<ScoreRow> ReadScoreRows(const std::string& path);
// A WAV file as a signal (boxes recorded, not shown); null when it does not load.
std::unique_ptr<Wav> LoadWavFile(const std::string& path);

// True when a program is on the PATH.
bool HaveProgram(const std::string& name);

}  // namespace testing_support

// Skips the running test with one line naming the folder when the shared
// reference data it reads is absent (a clone without ../shared/).
#define SKIP_WITHOUT_SHARED(relative)                                                          \
    do {                                                                                       \
        if (!testing_support::HaveShared(relative))                                            \
            GTEST_SKIP() << "needs ../shared/" << (relative) << ", which is not here";          \
    } while (0)

// Skips a test that measures quality figures over whole recordings in the
// sanitizer build, where it would run for many minutes; the plain build
// measures them, and the module's other tests run under the sanitizers.
#ifdef WAVELORE_SANITIZED
#define SKIP_WHEN_SANITIZED() GTEST_SKIP() << "quality figures are measured in the plain build"
#else
#define SKIP_WHEN_SANITIZED() static_cast<void>(0)
#endif
