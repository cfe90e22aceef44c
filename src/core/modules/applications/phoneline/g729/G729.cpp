// Whole-signal G.729 / Annex D coding: our own driver of the coder (see G729.h).
#include "core/modules/applications/phoneline/g729/G729.h"

#include <algorithm>
#include <memory>

#include "core/modules/applications/phoneline/g729/G729Decoder.h"
#include "core/modules/applications/phoneline/g729/G729Encoder.h"

namespace g729 {

// Each 80-sample frame fills kFrameWords words of stream, so for count = 100 two frames are coded:
// the second holds samples 80..99 followed by 60 zeros.
void G729Encode(const int16_t* in, int16_t* stream, int64_t count, int mode) {
    auto enc = std::make_unique<G729Encoder>();
    int16_t frame[kFrame];
    int16_t prm[kMaxParams];
    bool full = false;  // the toggling mode flips it before each frame: 8 kbit/s first
    for (int64_t start = 0; start < count; start += kFrame, stream += kFrameWords) {
        const int n = static_cast<int>(std::min<int64_t>(kFrame, count - start));
        std::copy(in + start, in + start + n, frame);
        std::fill(frame + n, frame + kFrame, int16_t{0});
        // Any mode other than kMode6400 starts at 8 kbit/s, and the toggling mode then overrides
        // it.
        Rate rate = mode == kMode6400 ? Rate::k6400 : Rate::k8000;
        if (mode == kModeToggle) {
            full = !full;
            rate = full ? Rate::k8000 : Rate::k6400;
        }
        enc->EncodeFrame(frame, rate, prm);
        // Clearing the frame first leaves at 0 every word that ParamsToSerial does not write at
        // this rate.
        std::fill(stream, stream + kFrameWords, int16_t{0});
        ParamsToSerial(prm, rate, stream);
    }
}

void G729Decode(const int16_t* stream, int16_t* out, int64_t count, int mode) {
    auto dec = std::make_unique<G729Decoder>();
    int16_t frame[kFrame];
    for (int64_t start = 0; start < count; start += kFrame, stream += kFrameWords) {
        Rate rate = mode == kMode6400 ? Rate::k6400 : Rate::k8000;
        // stream[1] is the frame's bit count word, and DecodeFrame reads from stream + 2, past
        // that word and the sync word.
        if (mode == kModeToggle) rate = stream[1] == kBits6kTotal ? Rate::k6400 : Rate::k8000;
        dec->DecodeFrame(stream + 2, rate, frame);
        // Only samples up to count are copied, so a short last frame never writes past out +
        // count.
        const int n = static_cast<int>(std::min<int64_t>(kFrame, count - start));
        std::copy(frame, frame + n, out + start);
    }
}

}  // namespace g729
