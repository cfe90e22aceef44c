// Whole-signal G.729 / Annex D coding through an in-memory serial bit
// stream: 82 words per frame of 80 samples (sync word 0x6B21, the bit count
// 80 or 64, then one word per bit, 0x0081 for a one and 0x007F for a zero,
// most significant bit of each parameter first). A 6.4 kbit/s frame uses its
// first 66 words; the other 16 are left 0 and never read.
//
// This driver is our own; the serial format is that of the ITU-T G.729 /
// Annex D description's coderd and decoderd programs (readme.txt,
// bitstrea.txt of G.729 Software Package Release 2), and the coder it runs
// follows that description (see G729Common.h).
#pragma once

#include <cstdint>

#include "core/modules/applications/phoneline/g729/G729Common.h"

namespace g729 {

// The rate modes: 6.4 kbit/s every frame, 8 kbit/s every frame, or the rate
// toggling every frame (8 kbit/s first).
enum Mode { kMode6400 = 1, kMode8000 = 2, kModeToggle = 3 };

constexpr int kFrameWords = kSerialWords;

// Frames for `count` samples: ceil(count / 80).
inline int64_t FrameCount(int64_t count) { return count <= 0 ? 0 : (count + kFrame - 1) / kFrame; }

// Codes `count` samples of `in` into FrameCount(count) x 82 words of
// `stream`, the last frame completed with zeros. A new coder each call.
void G729Encode(const int16_t* in, int16_t* stream, int64_t count, int mode);

// Decodes the frames of `stream` into exactly `count` samples of `out`. In
// the toggling mode each frame's rate comes from its bit count word. A frame
// with a bit word of 0 is decoded as erased. A new decoder each call.
void G729Decode(const int16_t* stream, int16_t* out, int64_t count, int mode);

}  // namespace g729
