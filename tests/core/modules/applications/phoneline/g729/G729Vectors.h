// The G.729 and Annex D test sequences under ../shared/codec-vectors/g729,
// and how to read them, for the encoder and decoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/applications/phoneline/g729/G729Common.h"
#include "support/TestSupport.h"

namespace g729_vectors {

// Little-endian 16-bit words of a file under codec-vectors/g729.
inline std::vector<int16_t> Words(const std::string& name) {
    const std::vector<uint8_t> b = testing_support::ReadBytes(testing_support::SharedPath("codec-vectors/g729/" + name));
    std::vector<int16_t> w(b.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return w;
}

// One coded sequence: its input (empty when the set has none), bit stream
// and decoder output, and the rate mode it was made with (1 = 6.4 kbit/s,
// 2 = 8 kbit/s, 3 = toggling every frame, starting at 8 kbit/s). The bit
// stream files hold 82 words for an 8 kbit/s frame and 66 for a 6.4 kbit/s
// one; the bit count word of each frame tells which.
struct Sequence {
    const char* name;
    const char* input;
    const char* bits;
    const char* output;
    int mode;
};

inline const std::vector<Sequence>& Sequences() {
    static const std::vector<Sequence> all = {
        {"ALGTHM", "main/ALGTHM.IN", "main/ALGTHM.BIT", "main/ALGTHM.PST", 2},
        {"ERASURE", "", "main/ERASURE.BIT", "main/ERASURE.PST", 2},
        {"FIXED", "main/FIXED.IN", "main/FIXED.BIT", "main/FIXED.PST", 2},
        {"LSP", "main/LSP.IN", "main/LSP.BIT", "main/LSP.PST", 2},
        {"OVERFLOW", "", "main/OVERFLOW.BIT", "main/OVERFLOW.PST", 2},
        {"PARITY", "", "main/PARITY.BIT", "main/PARITY.PST", 2},
        {"PITCH", "main/PITCH.IN", "main/PITCH.BIT", "main/PITCH.PST", 2},
        {"SPEECH", "main/SPEECH.IN", "main/SPEECH.BIT", "main/SPEECH.PST", 2},
        {"TAME", "main/TAME.IN", "main/TAME.BIT", "main/TAME.PST", 2},
        {"D_MODE1", "annexd/testfile.raw", "annexd/testmid.1", "annexd/testout.1", 1},
        {"D_MODE2", "annexd/testfile.raw", "annexd/testmid.2", "annexd/testout.2", 2},
        {"D_MODE3", "annexd/testfile.raw", "annexd/testmid.3", "annexd/testout.3", 3},
    };
    return all;
}

// The frames of a bit stream file, each widened to 82 words (the words
// after its bits left 0).
inline std::vector<std::vector<int16_t>> Frames(const std::vector<int16_t>& stream) {
    std::vector<std::vector<int16_t>> frames;
    size_t at = 0;
    while (at + 2 <= stream.size()) {
        const size_t n = 2 + static_cast<size_t>(stream[at + 1] == g729::kBits6kTotal ? g729::kBits6kTotal : g729::kBits8kTotal);
        if (at + n > stream.size()) break;
        std::vector<int16_t> f(g729::kSerialWords, 0);
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + n), f.begin());
        frames.push_back(std::move(f));
        at += n;
    }
    return frames;
}

}  // namespace g729_vectors
