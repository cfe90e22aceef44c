// Feeds arbitrary bytes to the WAV reader as a file, and saves and reloads
// whatever it accepts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

namespace {

class Silent : public Notifier {
public:
    void Show(const std::string&, const std::string&, BoxIcon) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
};

std::string Dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/wavelore-fuzz-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silent silent;
    SetNotifier(&silent);
    const std::string in = Dir() + "/in.wav", out = Dir() + "/out.wav";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Wav w;
    if (w.LoadFile(in, WavKindSource)) {
        // Everything accepted must be consistent and survive a round trip.
        if (w.m_channels < 1 || w.m_channels > 2 || (w.m_bitsPerSample != 8 && w.m_bitsPerSample != 16)) std::abort();
        int lo, hi;
        w.GetMinMax(1, 0, w.m_frames, &lo, &hi);
        if (w.SaveFile(out)) {
            Wav back;
            if (!back.LoadFile(out, WavKindSource) || back.m_frames != w.m_frames || back.m_info != w.m_info) std::abort();
        }
    }
    return 0;
}
