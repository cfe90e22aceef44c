/*
 * Converts a double signal into per-frame speech flags. Each 80-sample frame is saturated to 16
 * bits and fed to a bcg729 encoder channel opened with voice activity detection on, and the coded
 * length decides the flag. The unique_ptr with EncoderCloser closes the channel on every return
 * path.
 */
#include "core/modules/enhancement/mixmax/MixmaxVad.h"

#include <cmath>
#include <memory>

extern "C" {
#include <bcg729/encoder.h>
}

namespace {

struct EncoderCloser {
    void operator()(bcg729EncoderChannelContextStruct* c) const { closeBcg729EncoderChannel(c); }
};

int16_t TruncateSample(double v) {
    // This test fails only for NaN, which is mapped to 0; other values are truncated toward zero
    // and then clamped.
    if (!(v == v)) return 0;
    const double t = std::trunc(v);
    if (t >= 32767) return 32767;
    if (t <= -32768) return -32768;
    return static_cast<int16_t>(t);
}

}  // namespace

std::vector<uint8_t> MixmaxVadFlags(const double* x, int64_t count) {
    std::vector<uint8_t> flags;
    if (!x || count < 80) return flags;
    std::unique_ptr<bcg729EncoderChannelContextStruct, EncoderCloser> encoder(initBcg729EncoderChannel(1));
    if (!encoder) return flags;
    const int64_t frames = count / 80;
    flags.resize(static_cast<size_t>(frames));
    int16_t frame[80];
    uint8_t bits[16];
    for (int64_t k = 0; k < frames; ++k) {
        for (int i = 0; i < 80; ++i) frame[i] = TruncateSample(x[k * 80 + i]);
        uint8_t length = 0;
        bcg729Encoder(encoder.get(), frame, bits, &length);
        // Only a full 10-byte frame counts as speech.
        flags[static_cast<size_t>(k)] = length == 10 ? 1 : 0;
    }
    return flags;
}
