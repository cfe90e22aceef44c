// Inner parts of the G.728 coder shared by its encoder, decoder and
// postfilter: the backward adapters and the state they keep.
#pragma once

#include <cstdint>
#include <vector>

#include "core/modules/applications/phoneline/g728/G728.h"

namespace g728 {

constexpr int kSynthesisOrder = 50;
constexpr int kGainOrder = 10;
constexpr int kWeightOrder = 10;
constexpr int kVectorsPerFrame = 4;
constexpr int kFrame = kVectorsPerFrame * kVectorSize;
constexpr int kHistoryVectors = 8;
constexpr double kGainOffset = 32.0;
constexpr double kWhiteNoiseCorrection = 257.0 / 256.0;
// Range of the synthesised samples: the 16-bit output range over the output scale 8.
constexpr double kSampleLimit = 4095.0;

// Hybrid window autocorrelation: each Update shifts in one block of samples
// (oldest first) and gives r[0..order].
class HybridWindow {
public:
    HybridWindow(int order, int block, int nonRecursive, const double* windowNewestFirst, double atten);
    void Update(const double* block, double* r);

private:
    int order_, block_, total_;
    double atten_;
    std::vector<double> win_, buf_, ws_, recursive_;
};

// Levinson-Durbin recursion: a[0..m] of A(z) = 1 + sum a_i z^-i. False
// (a untouched) when r[0] <= 0, when r[m] is zero (the analysed history
// does not yet span the order: the coder keeps its start-up coefficients
// until it does) or when the prediction error stops being positive. a10
// (if given) gets the order-10 predictor, k1 the first reflection
// coefficient.
bool Levinson(const double* r, int m, double* a, double* a10, double* k1);

// Which vector of each 4-vector cycle brings new coefficients, and how many
// vectors the analysed block ends before that. The log-gain predictor
// analyses the four newest log gains.
struct AdapterTiming {
    int synthesisPhase = 2, synthesisLag = 2;
    int gainPhase = 1;
    int weightingPhase = 2, weightingLag = 2;
};

struct CoderState {
    CoderState();
    void BeginVector();
    void EndVector(int shape, int gain, double* sq);
    void UpdateSynthesis();
    void UpdateGainPredictor();
    void UpdateWeighting();
    void UpdateCodebookResponse();

    AdapterTiming timing;
    bool weighting = false;
    int64_t vector = 0;
    double sigma = 1.0;

    HybridWindow synWindow, gainWindow, weightWindow;
    double synthesis[kSynthesisOrder + 1] = {1.0};
    double gainPred[kGainOrder + 1] = {1.0};
    double weightZero[kWeightOrder + 1] = {1.0};
    double weightPole[kWeightOrder + 1] = {1.0};
    double delta[kGainOrder] = {};           // offset-free log gains, newest first (start: -32 dB)
    double past[kSynthesisOrder] = {};       // synthesis filter outputs (limited), newest first
    double shortTerm[kWeightOrder + 1] = {1.0};  // order-10 predictor of the last analysis
    double firstReflection = 0.0;
    int64_t synthesisUpdates = 0;

    double sqHistory[kHistoryVectors][kVectorSize] = {};
    double inHistory[kHistoryVectors][kVectorSize] = {};

    // Encoder only.
    double inPast[kWeightOrder] = {}, inWeighted[kWeightOrder] = {};
    double ringWeighted[kWeightOrder] = {};
    double impulse[kVectorSize] = {};
    double shapeEnergy[128] = {};
};

// The decoder's adaptive postfilter.
struct PostfilterState {
    PostfilterState();
    // Filters one decoded vector; `newFilter` is true at the vector of each
    // cycle that may bring new synthesis coefficients (the pitch analysis
    // runs there too).
    void Run(const CoderState& s, bool newFilter, const double* sq, double* out);
    void UpdatePitch();

    double az[kWeightOrder + 1] = {}, ap[kWeightOrder + 1] = {};
    double tilt = 0.0;
    int pitch = 50;
    double pitchTap = 0.0, ltGain = 1.0;
    double stZeroMem[kWeightOrder] = {}, stPoleMem[kWeightOrder] = {};
    double tiltMem = 0.0;
    double scale = 1.0;
    // Decoded speech and its LPC residual, with room for the longest lag.
    std::vector<double> speech, residual, decimated, lowpassIn, lowpassOut;
    int64_t vectors = 0;
    int phase = 0;
};

}  // namespace g728
