// Steps of the CS-ACELP encoder that only the encoder uses. Internal to the
// coder: G729Encoder.cpp strings them together.
//
// Its routines and state follow the ITU-T fixed-point C description of
// G.729 with Annex D, version 1.3 (G.729 Software Package Release 2): the
// .cpp files name the routines, G729Common.h gives the description's notice.
#pragma once

#include <cstdint>

#include "core/modules/applications/phoneline/g729/G729Common.h"

namespace g729::enc {

constexpr int kWindow = 240;

// LP analysis: windowed autocorrelation with lag window (double precision
// hi/lo words), Levinson-Durbin, and the LSPs of the filter.
void Autocorrelate(const int16_t x[kWindow], int16_t rh[kOrder + 1], int16_t rl[kOrder + 1]);
void ApplyLagWindow(int16_t rh[kOrder + 1], int16_t rl[kOrder + 1]);
// On an unstable filter keeps `lastA` and `lastRc` (the last stable ones).
void Levinson(const int16_t rh[kOrder + 1], const int16_t rl[kOrder + 1], int16_t a[kOrder + 1],
              int16_t rc[kOrder], int16_t lastA[kOrder + 1], int16_t lastRc[2]);
void AzToLsp(const int16_t a[kOrder + 1], int16_t lsp[kOrder], const int16_t oldLsp[kOrder]);

// Two-stage MA-predicted LSP quantiser; `mem` is the predictor memory.
void QuantiseLsp(const int16_t lsp[kOrder], int16_t lspQ[kOrder], int16_t index[2],
                 LspMemory& mem);

// Adaptive perceptual weighting factors of the two subframes. The frequency
// vectors are scaled in place.
struct WeightingState {
    int16_t smooth;
    int16_t prevLar[2];
};
void AdaptWeighting(int16_t gamma1[2], int16_t gamma2[2], int16_t lsfInt[kOrder],
                    int16_t lsfNew[kOrder], const int16_t rc[2], WeightingState& st);

// Pitch.
int16_t OpenLoopPitch(const int16_t* wsp);
int16_t ClosedLoopPitch(const int16_t* exc, const int16_t xn[kSubframe], const int16_t h[kSubframe],
                        int16_t tMin, int16_t tMax, int subframe, int rate, int16_t* frac);
int16_t EncodeLag(int16_t t0, int16_t frac, int16_t* tMin, int16_t* tMax, int subframe, int rate);
int16_t PitchGain(const int16_t xn[kSubframe], const int16_t y1[kSubframe], int16_t gCoeff[4]);

// Algebraic codebook: 4 pulses (17 bits) at 8 kbit/s, 2 pulses (11 bits) at
// 6.4 kbit/s. `h` gets the pitch sharpening folded in. Returns the position
// index; `sign` the sign index.
int16_t SearchCodebook(const int16_t x[kSubframe], int16_t h[kSubframe], int16_t t0, int16_t sharp,
                       int subframe, int rate, int16_t code[kSubframe], int16_t y[kSubframe],
                       int16_t* sign, int16_t* extra);

// Gain quantisation (conjugate two-stage codebooks of each rate).
void CorrelateTargets(const int16_t xn[kSubframe], const int16_t y1[kSubframe],
                      const int16_t y2[kSubframe], int16_t g[5], int16_t e[5]);
int16_t QuantiseGains(int rate, const int16_t code[kSubframe], const int16_t g[5], const int16_t e[5],
                      int16_t* gainPit, int16_t* gainCode, int16_t tame, int16_t pastEnergyErr[4]);

} // namespace g729::enc
