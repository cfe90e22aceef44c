// Voice activity of 80-sample frames of 8 kHz speech, from a G.729 Annex A
// encoder with the Annex B detector switched on: a frame coded as a full
// 10-byte frame is speech (1); a silence descriptor or an untransmitted
// frame is not (0).
#pragma once

#include <cstdint>
#include <vector>

// One flag per complete 80-sample frame of x (values truncated to 16 bits,
// saturating); samples after the last complete frame are not classified.
// Empty when the encoder cannot be made.
std::vector<uint8_t> MixmaxVadFlags(const double* x, int64_t count);
