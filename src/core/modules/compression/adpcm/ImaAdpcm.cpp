/*
 * Codes and decodes IMA ADPCM with the step and index-adjust tables below. ImaAdpcmEncode and
 * ImaAdpcmDecode both load the predicted value and a clamped index from the caller's
 * ImaAdpcmState. They run one per-sample step (EncodeSample or DecodeNibble) that moves both
 * values, then store them back, so consecutive calls continue one stream. The encoder updates its
 * prediction with the same vpdiff the decoder rebuilds from the code. A decoder fed the encoder's
 * codes from the same starting state therefore tracks the encoder's predicted value exactly.
 */
#include "core/modules/compression/adpcm/ImaAdpcm.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int16_t kStepSizes[] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kMaxIndex = static_cast<int>(std::size(kStepSizes)) - 1;
static_assert(kMaxIndex == 88);

// Indexed by the full 4-bit code, so the sign bit does not matter. Magnitudes 0..3 lower the index
// by one; magnitudes 4..7 raise it by 2, 4, 6 or 8.
constexpr int kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int Saturate16(int v) { return std::clamp(v, -32768, 32767); }

int ClampIndex(int index) { return std::clamp(index, 0, kMaxIndex); }

// Codes one sample; updates the predicted value and index.
int EncodeSample(int x, int& predicted, int& index, int16_t* stepOut, int16_t* errorOut) {
    // The index must already be 0..88 here: callers clamp it on entry, and ClampIndex keeps it in
    // range after each update.
    int step = kStepSizes[index];
    if (stepOut) *stepOut = static_cast<int16_t>(step);
    int diff = x - predicted;
    // The reported error is the raw difference, taken before the successive subtractions below
    // reduce it.
    if (errorOut) *errorOut = static_cast<int16_t>(Saturate16(diff));

    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // Successive approximation: diff is compared with step, step/2 and step/4. Each hit sets a
    // magnitude bit and adds that amount to vpdiff, which starts at step/8. Example: step 16, diff
    // 21 sets bit 4 (diff 5, vpdiff 18), fails 8, then passes 4 (vpdiff 22), giving code 5.
    int vpdiff = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        vpdiff += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
        vpdiff += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 1;
        vpdiff += step;
    }
    // The prediction moves by the quantised vpdiff, not by the true difference, so it matches what
    // DecodeNibble reconstructs from the same code.
    predicted = Saturate16((code & 8) ? predicted - vpdiff : predicted + vpdiff);
    index = ClampIndex(index + kIndexAdjust[code]);
    return code;
}

int DecodeNibble(int nibble, int& predicted, int& index) {
    const int step = kStepSizes[index];
    int vpdiff = step >> 3;
    if (nibble & 4) vpdiff += step;
    // step >> 1 and step >> 2 equal the halvings the encoder applies in turn, so both sides add
    // identical amounts.
    if (nibble & 2) vpdiff += step >> 1;
    if (nibble & 1) vpdiff += step >> 2;
    predicted = Saturate16((nibble & 8) ? predicted - vpdiff : predicted + vpdiff);
    index = ClampIndex(index + kIndexAdjust[nibble]);
    return predicted;
}

}  // namespace

int ImaAdpcmEncode(const int16_t* in, uint8_t* codes, int count, ImaAdpcmState& state,
                   int16_t* stepSizes, int16_t* predictionErrors) {
    int predicted = state.predicted;
    int index = ClampIndex(state.index);
    int bytes = 0;
    int high = 0;
    for (int i = 0; i < count; ++i) {
        const int code = EncodeSample(in[i], predicted, index, stepSizes ? stepSizes + i : nullptr,
                                      predictionErrors ? predictionErrors + i : nullptr);
        // An even-indexed sample's code waits in `high` until its odd partner arrives. The pair is
        // then written as one byte, with the earlier sample in the high nibble.
        if ((i & 1) == 0) {
            high = code;
        } else {
            codes[bytes++] = static_cast<uint8_t>((high << 4) | code);
        }
    }
    state.predicted = static_cast<int16_t>(predicted);
    state.index = static_cast<uint8_t>(index);
    return bytes;
}

int ImaAdpcmDecode(const uint8_t* codes, int16_t* out, int byteCount, ImaAdpcmState& state) {
    // Returns before touching the state, so a call with no bytes leaves the stream position
    // unchanged.
    if (byteCount <= 0) return 0;
    int predicted = state.predicted;
    int index = ClampIndex(state.index);
    for (int i = 0; i < byteCount; ++i) {
        out[2 * i] = static_cast<int16_t>(DecodeNibble(codes[i] >> 4, predicted, index));
        out[2 * i + 1] = static_cast<int16_t>(DecodeNibble(codes[i] & 0x0F, predicted, index));
    }
    state.predicted = static_cast<int16_t>(predicted);
    state.index = static_cast<uint8_t>(index);
    return 2 * byteCount;
}
