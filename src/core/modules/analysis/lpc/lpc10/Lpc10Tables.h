// Tables and filter constants of the FS-1015 LPC-10e coder (generated into
// Lpc10Tables.cpp by scripts/gen_lpc10_tables.py). Indexes are 0-based here.
#pragma once

#include <cstdint>

namespace lpc10 {

extern const int kPitchLags[60];        // AMDF lags, 20 .. 156
extern const int kPitchEncode[60];      // 7-bit code sent for lag index 0 .. 59
extern const int kPitchDecode[128];     // received code -> lag (0 .. 4: not voiced)
extern const int kRmsTable[64];         // RMS quantiser
extern const int kRc12EncodeLar[64];    // RC1/RC2: |k*32768| div 512 -> code magnitude
extern const int kRc12DecodeLar[32];    // RC1/RC2: entry 2|code|
// RC3..RC10 encoding, in the reference's order: row r serves RC(10 - r).
extern const int kRcEncodeAdd[8];
extern const float kRcEncodeScale[8];
extern const int kRcEncodeBits[8];      // low bits dropped
// RC3..RC10 decoding: row r serves RC(r + 3).
extern const float kRcDecodeScale[8];
extern const int kRcDecodeAdd[8];
extern const int kRcDecodeBias[8];
extern const int kRcDecodeShiftBits[10];  // RC1..RC10
extern const int kChannelOrder[53];       // 1 pitch/voicing, 2 RMS, 4 RC10 .. 13 RC1
extern const int kChannelSignMasks[10];   // entry i: RC(10 - i)
extern const float kVoicingCoefficients[50];  // 5 SNR classes x 10 (8 weights, unused, constant)
extern const float kVoicingSnrThresholds[4];
extern const int kExcitationPulse[25];
extern const float kLowpass800[16];       // taps 0 .. 15 (tap 30 - j equals tap j)
extern const float kHighpassFeedback[4];  // section 1 a1, a2; section 2 a1, a2
extern const float kHighpassGain;
extern const float kDeemphasis[5];        // b1 b2 a1 a2 a3
extern const float kPulseLowpass[4];
extern const float kNoiseHighpass[4];
extern const int16_t kNoiseStart[5];
extern const int kNoiseStartJ;
extern const int kNoiseStartK;

}  // namespace lpc10
