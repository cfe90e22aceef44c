/*
 * Implements the shared test helpers: a temporary folder that is removed with its contents, a
 * notifier that records boxes while it is installed, builders of 8- and 16-bit signals, whole-file
 * byte reading and writing, and lookups of the shared reference data and of programs on the PATH.
 * RecordingNotifier installs itself when constructed and puts back the previous notifier when
 * destroyed, so instances must be destroyed in the reverse order of their creation. LoadWavFile
 * uses this to keep load boxes out of sight for the length of one load.
 */
#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

// mkdtemp replaces the trailing XXXXXX in place and creates a folder under that unique name, so it
// needs a writable, nul-terminated copy of the template. A failure throws rather than leaving an
// empty path.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wavelore-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// simply left behind.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

RecordingNotifier::RecordingNotifier() { previous_ = SetNotifier(this); }
RecordingNotifier::~RecordingNotifier() { SetNotifier(previous_); }
// Only the text is kept; the caption and icon are dropped.
void RecordingNotifier::Show(const std::string& text, const std::string&, BoxIcon) { messages.push_back(text); }
bool RecordingNotifier::Ask(const std::string& text, const std::string&) {
    questions.push_back(text);
    return answer;
}

// Frames are the sample count divided by channels, so 6 samples in stereo make 3 frames. The copy
// is skipped for an empty vector, and UpdatePeak runs only after the samples are in place.
std::unique_ptr<Wav> MakeWav16(const std::vector<int16_t>& samples, int channels, int rate) {
    auto w = std::make_unique<Wav>();
    w->m_channels = static_cast<uint16_t>(channels);
    w->m_bitsPerSample = 16;
    w->m_sampleRate = static_cast<uint32_t>(rate);
    w->m_frames = static_cast<int64_t>(samples.size()) / channels;
    w->m_samples.Allocate(SampleBufferBytes(samples.size() * 2, 16));
    if (!samples.empty()) std::memcpy(w->Samples16(), samples.data(), samples.size() * 2);
    w->UpdatePeak();
    return w;
}

std::unique_ptr<Wav> MakeWav8(const std::vector<uint8_t>& samples, int channels, int rate) {
    auto w = std::make_unique<Wav>();
    w->m_channels = static_cast<uint16_t>(channels);
    w->m_bitsPerSample = 8;
    w->m_sampleRate = static_cast<uint32_t>(rate);
    w->m_frames = static_cast<int64_t>(samples.size()) / channels;
    w->m_samples.Allocate(SampleBufferBytes(samples.size(), 8));
    if (!samples.empty()) std::memcpy(w->Samples8(), samples.data(), samples.size());
    w->UpdatePeak();
    return w;
}

// i / channels is the frame index, so every channel of a frame gets the same value: with 2
// channels, i = 5 is frame 2 and holds round(amplitude sin(2 step)).
std::unique_ptr<Wav> MakeSine16(int64_t frames, double amplitude, double step, int channels, int rate) {
    std::vector<int16_t> s(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(step * static_cast<double>(i / channels))));
    return MakeWav16(s, channels, rate);
}

std::vector<int> SamplesOf(const Wav& w) {
    std::vector<int> out(static_cast<size_t>(w.SampleCount()));
    for (size_t i = 0; i < out.size(); ++i) out[i] = w.SampleAt(static_cast<int64_t>(i));
    return out;
}

// A missing file leaves the stream failed, so the iterator range is empty and the result is an
// empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The environment variable overrides the compiled-in folder, e.g. base /x/shared and
// "codec-vectors/g726" give /x/shared/codec-vectors/g726.
std::string SharedPath(const std::string& relative) {
    const char* env = std::getenv("WAVELORE_SHARED_DIR");
    std::string base = env ? env : WAVELORE_SHARED_DIR;
    return base + "/" + relative;
}

// With the error_code overload, an unreadable path counts as absent instead of throwing.
bool HaveShared(const std::string& relative) {
    std::error_code ec;
    return std::filesystem::is_directory(SharedPath(relative), ec);
}

// The first getline drops the header. Fields are split at each comma with no quoting, so
// "a.wav,b.wav,16000,mos,3.2" gives rate 16000 and value 3.2. A row with no score is skipped, an
// empty rate becomes 0, and a non-numeric rate or score throws from stoi or stod.
std::vector<ScoreRow> ReadScoreRows(const std::string& path) {
    std::vector<ScoreRow> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string rate, value;
        ScoreRow r;
        std::getline(ss, r.reference, ',');
        std::getline(ss, r.degraded, ',');
        std::getline(ss, rate, ',');
        std::getline(ss, r.kind, ',');
        std::getline(ss, value, ',');
        if (value.empty()) continue;
        r.rate = rate.empty() ? 0 : std::stoi(rate);
        r.value = std::stod(value);
        rows.push_back(r);
    }
    return rows;
}

// quiet is installed for the whole load and restores the previous notifier on return, on either
// path.
std::unique_ptr<Wav> LoadWavFile(const std::string& path) {
    RecordingNotifier quiet;
    auto w = std::make_unique<Wav>();
    if (!w->LoadFile(path, WavKindSource)) return nullptr;
    return w;
}

// The check runs through the shell: command -v exits with 0 only when it finds the name, and all
// of its output is discarded.
bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace testing_support
