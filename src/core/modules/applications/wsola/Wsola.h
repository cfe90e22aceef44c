// Waveform-similarity overlap-add (WSOLA) time-scale modification of one
// segment: a stretch of about (1 - ratio) segment lengths is removed
// (compression) or a pitch-synchronous section is repeated (expansion), at
// the position near the nominal one where the waveform best matches the
// segment's start (least average magnitude difference), joined with the two
// halves of a Hann window.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

// A failed precondition of the functions below; what() is the text for the user.
class WsolaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Average magnitude difference function of x over y: yLength - xLength + 1
// values, value d = sum over i < xLength of |x[i] - y[i + d]|. Throws
// WsolaError when y is shorter than x or memory runs out.
std::vector<float> AMDF(const float* x, const float* y, int xLength, int yLength);

// The index of the smallest of count values, the first one on ties. Throws
// WsolaError for a null array or a count below 1.
int FindMaxIndex(const float* values, int count);

// The Hann window of n points 0.5 (1 - cos(6.2832 i / (n - 1))).
std::vector<float> MakeWsolaHannWindow(int n);

// Repetitions k of the repeated section and step ratio t of a ratio above 1:
// one repetition with t = ratio below 1.8; from 1.8 on k = 2 ceil(ratio - 1)
// and t = (ratio - 1) / k + 1.
struct WsolaStep {
    int64_t repetitions = 1;
    float step = 1.0f;
};
WsolaStep WsolaStepOf(float ratio);

// True when the match of a segment of H samples lies inside it for this
// ratio and window: W/2 < H ratio for compression, W/2 <= H (2 - t) for
// expansion (always for ratio 1); H >= 1.
bool WsolaSegmentFits(int64_t segmentLength, float ratio, int windowLength);

// One segment's result and how it was made.
struct WsolaOutput {
    int64_t length = 0;          // the samples that go into the result
    std::vector<float> samples;  // at least `length` values
    // The match: nominal position e, search range e - left .. e + right,
    // match position p, the AMDF over the search range; all 0 (and no AMDF)
    // for ratio 1.
    int64_t e = 0, left = 0, right = 0, p = 0;
    std::vector<float> amdf;
    WsolaStep step;  // expansion only
};

// WSOLA of one segment of segmentLength samples with a window of
// windowLength points (its first half fades in, its second half out) and a
// search range of deltaMax samples either side. Throws WsolaError when the
// search would leave the segment.
void WSOLA(int segmentLength, const float* segment, float ratio, int windowLength, const float* window,
           int deltaMax, WsolaOutput& out);
