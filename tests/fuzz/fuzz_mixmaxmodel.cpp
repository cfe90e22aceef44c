// Feeds arbitrary bytes to the speech-model readers, from memory and as a
// file, and draws the density curves of whatever they accept.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/modules/enhancement/mixmax/MixmaxModel.h"

namespace {

std::string Path() {
    static std::string path = [] {
        char tmpl[] = "/tmp/wavelore-fuzz-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d) + "/model.mmx";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MixmaxModel model;
    MixmaxHeader header;
    const bool parsed = MixmaxParseModel(data, size, model, header);

    FILE* f = std::fopen(Path().c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    MixmaxModel read;
    MixmaxHeader readHeader;
    if (MixmaxReadModel(Path(), read, readHeader) != parsed) std::abort();
    MixmaxHeader onlyHeader;
    if (parsed && !MixmaxReadHeader(Path(), onlyHeader)) std::abort();
    if (!parsed) return 0;

    // The curves the dialog draws: the points per segment it allocates.
    const int half = header.frameSize / 2;
    const int points = static_cast<int>(std::ceil((header.high - header.low) / header.step));
    std::vector<std::vector<int16_t>> buffers(static_cast<size_t>(half), std::vector<int16_t>(static_cast<size_t>(points)));
    std::vector<int16_t*> segments;
    for (auto& b : buffers) segments.push_back(b.data());
    MixmaxSpeechPdfGraph(model, half, MixmaxCurve{segments.data(), half, points});
    return 0;
}
