// Fixed tables of the MELP 2400 coder, generated into MelpTables.cpp by
// scripts/gen_melp_tables.py (see that file's header for their source).
#pragma once

namespace melp {

// LSF multi-stage codebook: stages of 128, 64, 64 and 64 vectors of 10 values,
// one after the other, in normalised frequency (1.0 = 4 kHz).
extern const float kMelpLsfCodebook[3200];
// Fourier-magnitude codebook: 256 vectors of 10 values, already weighted.
extern const float kMelpFourierCodebook[2560];
extern const float kMelpFourierWeights[10];     // weight of harmonic 1 .. 10
extern const float kMelpFourierInvWeights[10];  // 1 / weight
extern const int kMelpBitOrder[54];      // channel bit i carries bit-buffer entry kMelpBitOrder[i]
extern const int kMelpParity74[12];      // 3 x 4 parity matrix of the (7,4) Hamming code
extern const int kMelpSyndrome74[8];     // syndrome -> bit to flip (-1 none)
extern const int kMelpParity84[16];      // 4 x 4 parity matrix of the (8,4) code
extern const int kMelpSyndrome84[16];    // syndrome -> bit to flip (-1 none, -2 uncorrectable)
extern const int kMelpPitchEncode[100];  // pitch level + 1 (0 unvoiced) -> 7-bit code
extern const int kMelpPitchDecode[128];  // 7-bit code -> 0 unvoiced, 1 invalid, level + 2
extern const float kMelpLowpassNum[7];
extern const float kMelpLowpassDen[7];
extern const float kMelpBandpassNum[35];  // 5 bands x 7
extern const float kMelpBandpassDen[35];
extern const float kMelpDcNum[5];
extern const float kMelpDcDen[5];
extern const double kMelpEnvelopeC1;
extern const double kMelpEnvelopeC2;
extern const float kMelpWindow[200];          // Hamming window of the LPC analysis
extern const float kMelpMixingFilters[165];   // 5 bands x 33 taps
extern const float kMelpDispersion[65];       // pulse dispersion FIR

}  // namespace melp
