// ITU-T G.726 ADPCM encoder and decoder at 2, 3, 4 and 5 bits per code (16,
// 24, 32 and 40 kbit/s at 8 kHz) working on G.711 code words, bit-exact to the
// Recommendation. One function per computational block of the Recommendation,
// a state record of its delayed variables and whole-buffer calls with a reset
// flag. The encoder also hands out three internal signals per sample: the
// difference signal d(k), the quantiser scale factor y(k) and the
// speed-control parameter ap.
//
// G.711 code words: one per 16-bit word, the octet as sent on the line in the
// low 8 bits (see G711.h). ADPCM codes: one per 16-bit word, right-justified,
// the code I read as an unsigned number (its top bit is the sign).
#pragma once

#include <cstdint>

// The delayed variables of G.726, each held as the bit pattern the
// Recommendation gives it (two's complement values as int16_t; yl, a 19-bit
// quantity, in 32 bits). One record serves one channel at a time.
struct G726State {
    int16_t a[2] = {0, 0};           // pole predictor coefficients a1, a2
    int16_t b[6] = {0, 0, 0, 0, 0, 0};  // zero predictor coefficients b1 .. b6
    int16_t dq[6] = {32, 32, 32, 32, 32, 32};  // quantised difference history dq1 .. dq6 (floating format)
    int16_t sr[2] = {32, 32};        // reconstructed signal history sr1, sr2 (floating format)
    int16_t pk[2] = {0, 0};          // signs of the partial signal estimate pk1, pk2
    int16_t dms = 0;                 // short-term average of F[I]
    int16_t dml = 0;                 // long-term average of F[I]
    int16_t ap = 0;                  // speed-control parameter
    int16_t yu = 544;                // fast (unlocked) scale factor
    int32_t yl = 34816;              // slow (locked) scale factor
    int16_t td = 0;                  // tone detector
};

// Puts `state` into the G.726 reset state: yu 544, yl 34816, dq1 .. dq6 and
// sr1, sr2 32 (zero in the floating format), everything else 0.
void G726Reset(G726State& state);

// Law flag: '1' is A-law; any other value (normally '0') is µ-law.
constexpr char G726ALaw = '1';
constexpr char G726MuLaw = '0';

// Encodes `count` G.711 code words of `in` into `count` ADPCM codes of
// `rate` bits (2 .. 5) in `codes`. With `reset` the state is reset before the
// first sample; later samples run from the updated state. For A-law, every
// word of `in` is XORed with 0x55 in place first (the buffer no longer holds
// line octets afterwards). For sample k the encoder writes, unless the
// pointer is null:
//   difference[k]   d(k) = sl(k) - se(k), 16-bit two's complement, in the
//                   14-bit linear scale of the expanded G.711 input;
//   scaleFactor[k]  y(k), the scale factor used for this sample (544 .. 5120);
//   speedControl[k] ap after this sample's update, the value the next sample
//                   uses (0 .. 1023; 256 after a detected transition).
// Nothing happens for count <= 0 or a rate outside 2 .. 5.
void G726Encode(int16_t* in, int16_t* codes, int count, char law, int rate, bool reset,
                G726State& state, int16_t* difference, int16_t* scaleFactor,
                int16_t* speedControl);

// Decodes `count` ADPCM codes of `rate` bits (only the low `rate` bits of each
// word count) into G.711 code words of the law, with the synchronous coding
// adjustment. With `reset` the state is reset before the first code. Nothing
// happens for count <= 0 or a rate outside 2 .. 5.
void G726Decode(const int16_t* codes, int16_t* out, int count, char law, int rate, bool reset,
                G726State& state);

// Linear forms (the uniform-PCM input and output of the Recommendation): the
// encoder takes 16-bit samples and codes x >> 2 as the 14-bit signal SL; the
// decoder gives the reconstructed signal SR << 2, saturated to 16 bits.
// `reset`, `rate` and the call rules are those of G726Encode/G726Decode.
void G726EncodeLinear(const int16_t* in, int16_t* codes, int count, int rate, bool reset, G726State& state);
void G726DecodeLinear(const int16_t* codes, int16_t* out, int count, int rate, bool reset, G726State& state);
