// Runs the MELP coder over a whole signal held in memory and collects what
// the MELP module shows: per-frame decisions, LPC and Fourier records and
// spectrum curves. Also the small display helpers the module uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/compression/melp/MelpCoder.h"

namespace melp {

constexpr int kMelpCurvePoints = 256;  // points of each per-frame spectrum curve

// Number of frames of a signal of `count` samples: ceil(count / 180).
int MelpFrameCount(int count);

struct MelpRunOptions {
    MelpFeatures features;
    bool analysisDisplay = false;    // LPC and Fourier records, LPC and frame-spectrum curves
    bool excitationDisplay = false;  // skip the LPC synthesis filter; residual and frame-spectrum curves
};

// Per-frame outputs. Each pointer may be null; a non-null one has room for
// MelpFrameCount(count) frames (times the record size given).
struct MelpRunOutputs {
    int16_t* bandVoicing[kMelpNumBands] = {};  // 0 or 1 per frame, one array per band
    float* lpcAnalysis = nullptr;     // 11 per frame: a0 = 1 .. a10 of the analysis
    float* lpcSynthesis = nullptr;    // 11 per frame: what the synthesis used
    float* fourierAnalysis = nullptr; // 10 per frame (only with Fourier modelling)
    float* fourierSynthesis = nullptr;
    int16_t* pitchFrequency = nullptr;  // Hz, 0 for unvoiced frames
    int16_t* aperiodicFlag = nullptr;
    float* gain1 = nullptr;           // dB, as analysed (before quantisation)
    float* gain2 = nullptr;
    int16_t* lpcCurve = nullptr;        // 256 per frame, dB
    int16_t* dequantLpcCurve = nullptr;
    int16_t* frameSpectrum = nullptr;   // spectrum of the frame's output, dB relative to its gains
    int16_t* residualSpectrum = nullptr;
    uint16_t* channel = nullptr;       // 9 channel words per frame
};

struct MelpRunResult {
    int frames = 0;
    std::vector<std::string> warnings;  // the coder's warnings (LSF checks), for a debug log
};

// Codes `count` samples of `in` and writes `count` synthesized samples to
// `out` (which may be `in`). The coder is reset first. Frame k's synthesis
// lands at samples 180 (k - 1) on; one zero frame after the last keeps that
// advance, so every output sample is synthesized.
MelpRunResult MelpRun(const int16_t* in, int16_t* out, int count, const MelpRunOptions& options,
                      MelpRunOutputs& outputs);

// Magnitude spectrum of n <= 512 samples zero-padded to 512 points: 512
// magnitudes into `magnitude`.
void MelpFrameSpectrum(const float* samples, int n, float* magnitude);

// 20 log10 |1/A| at 256 frequencies from 0 to 4000 Hz (truncated) of the
// predictor a[0..10] (a0 = 1).
void MelpLpcSpectrum(const float* lpc, int16_t* curve);

// Shifts each frame's spectrum curve by the difference of the truncated means
// of its reference curve and of itself (both over 256 points).
void MelpAlignSpectrum(int16_t* spectrum, const int16_t* reference, int frames);

// Spreads one value per frame over 180 samples each; the last frame's value
// reaches the end of the signal.
void MelpSpreadFrames(const int16_t* perFrame, int frames, int16_t* samples, int count);

// Multiplies n shorts by factor (saturating).
void MelpScaleShorts(int16_t* values, int n, int factor);

}  // namespace melp
