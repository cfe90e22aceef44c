// Detecting a watermark: the suspect is aligned with the expected watermarked
// signal (reference plus watermark) by normalised cross-correlation, its
// polarity and energy are matched, the reference is subtracted and the
// remainder is correlated with the watermark; optionally an adaptive filter
// first models the path from the expected signal to the suspect.
#pragma once

#include <cstdint>

class ProgressSink;
class Wav;

struct DetectionOptions {
    bool useLms = true;
    unsigned lmsLength = 32;
    unsigned lmsShift = 16;
    float partial = 1.0f;  // fraction of the aligned samples compared
    bool useCrossCorrelation = true;
    int crossCorrelationLength = 128;
};

struct DetectionFigures {
    double correlation = 0;
    double similarity = 0;
    int lag = 0;   // of the alignment (negative: the suspect was late)
    int sign = 0;  // -1 when the suspect was inverted
};

// Throws Problem 111 when reference and watermark differ in length, 105 when
// memory runs out. Degenerate signals give figures of 0.
DetectionFigures DetectWatermark(const Wav& reference, const Wav& suspect, const Wav& watermark,
                                 const DetectionOptions& options, ProgressSink* progress);

// The lag that best lines up y with x (see BestLag), tried both ways.
int AlignSignals(const int16_t* x, int64_t xLength, const int16_t* y, int64_t yLength, int* sign, int windowLength,
                 ProgressSink* progress = nullptr, int progressFrom = 0, int progressTo = 0);
// Slides a window of the first windowLength samples of y from its first
// non-zero sample along x; the largest |normalised correlation| wins (the
// smallest offset on a tie). Returns offset - first non-zero index.
int64_t BestLag(const int16_t* x, int64_t xLength, const int16_t* y, int64_t yLength, double* best, int* sign,
                int windowLength, ProgressSink* progress = nullptr, int progressFrom = 0, int progressTo = 0);
// Scales the suspect to the reference's energy unless they are within 10 %
// or the reference is silent.
void MatchEnergy(const int16_t* reference, int16_t* suspect, int64_t count);
// Proportionate normalised LMS: weights (length values) that map input onto
// desired with the given delay shift.
void AdaptLmsFilter(const float* input, const float* desired, int64_t count, float* weights, int length, int shift,
                    ProgressSink* progress);
