// IMA ADPCM: 4-bit adaptive differential coding of 16-bit samples with the
// published IMA step-size (89 entries, 7 .. 32767) and index-adjustment
// tables. Two codes per byte: the first sample of a pair in the high nibble,
// the second in the low nibble. A code is sign (bit 3, set for a negative
// difference) and magnitude bits 2, 1, 0.
//
// The encoder also reports, for every sample, the step size in use before its
// update and the prediction error (sample minus predicted value, saturated to
// 16 bits). The predicted value saturates to 16 bits. Both coders work on
// caller-owned buffers, allocate nothing and never fail.
#pragma once

#include <cstdint>

struct ImaAdpcmState {
    int16_t predicted = 0;  // predicted value
    uint8_t index = 0;      // step index, 0 .. 88 (larger values are taken as 88)
};

// Codes `count` samples of `in` into `codes` (count / 2 bytes; a last odd
// sample updates the state and the two reports but writes no byte). Writes
// one value per sample to `stepSizes` and `predictionErrors` unless they are
// null. Returns the number of bytes written.
int ImaAdpcmEncode(const int16_t* in, uint8_t* codes, int count, ImaAdpcmState& state,
                   int16_t* stepSizes, int16_t* predictionErrors);

// Decodes `byteCount` bytes into 2 x byteCount samples of `out`. Returns the
// number of samples written (0 for byteCount <= 0).
int ImaAdpcmDecode(const uint8_t* codes, int16_t* out, int byteCount, ImaAdpcmState& state);
