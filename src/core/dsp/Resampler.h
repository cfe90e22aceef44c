// Rational resampling by a polyphase windowed-sinc low-pass filter, on
// sequences of doubles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Greatest common divisor of two positive numbers (Euclid); 0 when either is below 1.
int Gcd(int a, int b);

// Where a resampling reads its input and leaves its output, a block at a time:
// the fill writes input frames [from, from + count) as doubles into dst, the
// emit receives output frames [n0, n0 + count) from y; a frame is one value
// per channel, the channels side by side. Each output frame is emitted once.
using ResampleFill = std::function<void(double* dst, int64_t from, int64_t count)>;
using ResampleEmit = std::function<void(const double* y, int64_t n0, int64_t count)>;

// How much of its filter a resampling holds at once. Its branches, and the
// tables that let several outputs be added up side by side, are kept whole
// when they fit tableBytes; a longer filter (large reduced factors) is worked
// out as its outputs need it, each branch once, in pieces of at most chunkTaps
// taps. Either way the outputs are the same to the last bit.
struct ResamplerLimits {
    int64_t tableBytes = int64_t{64} << 20;
    int64_t chunkTaps = int64_t{1} << 16;
};

// Resamples `frames` frames of 1 or 2 channels by up / down, as
// DesignAndResample does each channel, into frames * up / down output frames,
// a block at a time so that no intermediate holds more than a block (a
// filter too long to hold, output by output and not in order). False on bad
// arguments (the window is 0 Bartlett, 1 Blackman, 2 Hamming or 3 Hann) or
// lack of memory, where the emit may have had some of the outputs.
bool ResampleFrames(int channels, int64_t frames, int up, int down, int filterLength, int window,
                    const ResampleFill& fill, const ResampleEmit& emit, const ResamplerLimits& limits = {});

// Designs the filter (relative cut-off 0.5 / max(up, down), not normalised) and
// runs multi(). Empty on bad arguments or lack of memory.
std::vector<double> DesignAndResample(const double* input, int64_t length, int up, int down, int filterLength,
                                      int window);

// Polyphase resampler: L-fold zero insertion, filtering with h, keeping every
// M-th value and multiplying by L, with a fixed delay of floor(P/2) input
// samples (P = ceil(N / L)). Returns seg_len * L / M values; empty on bad
// arguments (null or empty input or filter, a factor below 1) or lack of memory.
std::vector<double> multi(const double* seg, int64_t seg_len, int ratio_ein, int ratio_din, const double* fillter,
                          int fillter_len);
