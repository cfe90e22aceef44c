// Rational resampling by a polyphase windowed-sinc low-pass filter.
#pragma once

#include <cstdint>
#include <vector>

class Wav;

// Greatest common divisor of two positive numbers (Euclid); 0 when either is below 1.
int Gcd(int a, int b);

// Resamples wav in place by up / down with a low-pass filter of filterLength taps
// and the given window (0 Bartlett, 1 Blackman, 2 Hamming, 3 Hann). False, with
// the signal unchanged, when wav is null, up or down is below 1, filterLength is
// below 40, up or down, the result would hold no frame, or memory runs out.
// Samples saturate at their range.
bool ResampleWav(Wav* wav, int up, int down, int filterLength, int window);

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
