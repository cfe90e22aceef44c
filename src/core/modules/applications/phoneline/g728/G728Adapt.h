// Inner parts of the G.728 coder shared by its encoder, decoder and
// postfilter: the backward adapters and the state they keep.
//
// Signal histories are kept newest sample first (index 0 is the latest
// sample), which is how the filters and the analysis windows read them. The
// coder is bit-exact with the double-precision reference coder, so the order
// in which every sum is formed matters: the helpers below fix it.
//
// HybridWindow, Durbin, CodebookTables and CoderState follow g728_hybridw,
// g728_durbin, the derived tables of g728rominit and the shared state of
// G728EncData and G728DecData of the reference (see G728.h); Dot and
// DotReversed sum as its g728_vdotp and g728_vrdotp do.
//
// The reference's notice, from its source files and the STL's LICENSE.md
// for G.728; by its own words it applies to the software "and all of its
// derivations", this code as well as the tables:
//   (c) Copyright 1990-2007 AT&T Intellectual Property.
//   All rights reserved.
//
//   NOTICE:
//   This software source code ("Software"), and all of its derivations,
//   is subject to the "ITU-T General Public License". It can be viewed
//   in the distribution disk, or in the ITU-T Recommendation G.191 on
//   "SOFTWARE TOOLS FOR SPEECH AND AUDIO CODING STANDARDS".
//
//   The availability of this "Software" does not provide any license by
//   implication, estoppel, or otherwise under any patent rights owned or
//   controlled by AT&T Inc. or others covering any use of the Software
//   herein.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/modules/applications/phoneline/g728/G728.h"

namespace g728 {

constexpr int kSynthesisOrder = 50;
constexpr int kGainOrder = 10;
constexpr int kWeightOrder = 10;
constexpr int kPostfilterOrder = 10;
constexpr int kVectorsPerCycle = 4;
constexpr int kCycleSamples = kVectorsPerCycle * kVectorSize;
constexpr int kGains = 8;
constexpr int kShapes = 128;
constexpr double kGainOffset = 32.0;          // log gains are kept minus this offset (dB)
constexpr double kSampleLimit = 4095.0;       // range of the synthesised speech
constexpr double kInputScale = 0.125;         // 16-bit samples -> the coder's range
constexpr double kOutputScale = 8.0;
// Samples in the non-recursive part of each hybrid window.
constexpr int kSynthesisNonRecursive = 35, kGainNonRecursive = 20, kWeightNonRecursive = 30;
constexpr int kLongestWindow = kSynthesisOrder + kCycleSamples + kSynthesisNonRecursive;
static_assert(kWeightOrder + kCycleSamples + kWeightNonRecursive <= kLongestWindow &&
              kGainOrder + kVectorsPerCycle + kGainNonRecursive <= kLongestWindow);

// Which vector of the 4-vector adaptation cycle does what: the postfilter's
// pitch update comes before that vector is postfiltered, the others at the
// end of their vector.
enum CyclePhase { kGainUpdate = 0, kFilterSwitch = 1, kPitchUpdate = 2, kSynthesisAnalysis = 3 };

// a[0] b[0] + a[1] b[1] + ..., summed from the first term.
inline double Dot(const double* a, const double* b, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

// a[0] b[n-1] + a[1] b[n-2] + ..., summed from the first term.
inline double DotReversed(const double* a, const double* b, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[n - 1 - i];
    return sum;
}

// Shifts a newest-first filter memory of n values by one and puts v in front.
inline void ShiftIn(double* mem, int n, double v) {
    std::memmove(mem + 1, mem, sizeof(double) * static_cast<size_t>(n - 1));
    mem[0] = v;
}

// Puts n new samples (newest first) in front of a newest-first history.
void PushFront(std::vector<double>& history, const double* newestFirst, int n);

// Hybrid window autocorrelation over a newest-first signal history: a
// recursive (exponentially decaying) part fed once per analysis with the
// block that leaves the non-recursive part, plus the non-recursive part over
// the newest samples.
class HybridWindow {
public:
    HybridWindow(int order, int block, int nonRecursive, const double* windowNewestFirst, double decay);
    void Push(const double* newestFirst, int n) { PushFront(history_, newestFirst, n); }
    const double* History() const { return history_.data(); }
    double* History() { return history_.data(); }
    // r[0..order], r[0] with the white-noise correction; false when r[order]
    // is zero (the history does not yet span the order).
    bool Analyse(double* r);

private:
    int order_, block_, nonRecursive_;
    double decay_;
    const double* window_;
    std::vector<double> history_, recursive_;
};

// Levinson-Durbin recursion that can stop at one order and go on later.
// Predictor A(z) = 1 + sum a[i-1] z^-i.
struct Durbin {
    double a[kSynthesisOrder] = {};
    double error = 0.0;
    double firstReflection = 0.0;
    int order = 0;
    // Raises the order to `to`; false once the prediction error is not positive.
    bool Run(const double* r, int to);
};

// The shape codebook as the coder reads it (each vector newest sample
// first) and the gain and dB tables derived from the codebooks.
struct CodebookTables {
    double shape[kShapes][kVectorSize];
    double shapeDb[kShapes];
    double gainDb[kGains];
    double gainTwice[kGains];      // -2 g
    double gainSquared[kGains];
    double boundary[3];            // between the positive gain levels
};
const CodebookTables& Codebooks();

// What encoder and decoder share: the synthesis filter, the log-gain
// predictor and their backward analyses.
struct CoderState {
    CoderState();
    // Predicted log gain (offset removed, limited) of the next vector.
    double PredictLogGain() const;
    // mem[5..54] <- the newest 50 synthesised samples; mem[0..4] <- the
    // synthesis filter's zero-input response for the next vector.
    void ZeroInputResponse(double* mem) const;
    // Runs the synthesis filter's zero-state response to `excitation`
    // (newest first) into zsr and adds it to mem[0..4], which then hold the
    // limited synthesised vector.
    void AddZeroStateResponse(const double* excitation, double* mem, double* zsr) const;
    // Starts a vector; returns its phase in the adaptation cycle.
    int BeginVector();
    // Ends a vector: keeps the synthesised speech (newest first) and its log
    // gain, then runs the backward analyses that end this vector's phase.
    void EndVector(const double* speech, int shape, int gain, double predictedLogGain);

    int phase = kVectorsPerCycle - 1;         // phase of the current vector
    double synthesis[kSynthesisOrder] = {};   // filter in use
    double nextSynthesis[kSynthesisOrder] = {};
    bool nextSynthesisValid = false;
    double gainPredictor[kGainOrder] = {};
    HybridWindow synthesisWindow, gainWindow;
    // Order-10 stage of the newest synthesis analysis, for the postfilter.
    bool shortTermValid = false;
    double shortTerm[kPostfilterOrder] = {};
    double firstReflection = 0.0;
};

// The decoder's adaptive postfilter.
struct PostfilterState {
    PostfilterState();
    // Filters one decoded vector (newest first; speech[5..14] the samples
    // before it) into out (newest first).
    void Run(const double* speech, int phase, double* out);
    // Takes the order-10 predictor of a new synthesis analysis.
    void NewShortTerm(const double* predictor, double firstReflection);

private:
    void ExtractPitch();
    void UpdateLongTermCoefficients();

    double predictor[kPostfilterOrder] = {};  // residual (inverse) filter
    double zero[kPostfilterOrder] = {}, pole[kPostfilterOrder] = {};
    double tilt = 0.0;
    int pitch = 50;
    double longTermGain = 1.0, longTermTap = 0.0;  // gl and gl * b
    double zeroMem[kPostfilterOrder] = {}, poleMem[kPostfilterOrder] = {};
    double lowpassMem[3] = {};
    double scale = 1.0;
    std::vector<double> speechHistory, residual, decimated;
};

}  // namespace g728
