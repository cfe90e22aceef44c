// Window functions and FIR design.
#pragma once

#include <cstdint>
#include <vector>

namespace dsp {

// Window kinds, numbered as the settings and module dialogs store them.
enum class WindowKind { Bartlett = 0, Blackman = 1, Hamming = 2, Hann = 3 };

// The window of length n, w[k] for k = 0 .. n-1 with x = 2 pi k / (n - 1):
//   Bartlett  1 - |2k/(n-1) - 1|                 (zero at both ends)
//   Blackman  0.42 - 0.5 cos x + 0.08 cos 2x
//   Hamming   0.54 - 0.46 cos x
//   Hann      0.5 - 0.5 cos x                    (zero at both ends)
// n = 1 gives the single value 1.
std::vector<double> MakeWindow(WindowKind kind, int n);

// w[k] of MakeWindow(kind, n), one value at a time (0 <= k < n).
double WindowValue(WindowKind kind, int64_t k, int64_t n);

// Multiplies data[0..n-1] by the window of length n, in place.
void ApplyWindow(WindowKind kind, double* data, int n);
void ApplyWindow(WindowKind kind, float* data, int n);

// Windowed-sinc low-pass FIR of `taps` coefficients with relative cut-off
// frequency `relCutoff` (cycles per sample, 0 < relCutoff < 0.5):
//   c = (taps - 1) / 2
//   h[k] = 2 relCutoff                                   for k == c
//   h[k] = sin(2 pi relCutoff (k - c)) / (pi (k - c))    otherwise
//   h[k] *= window[k]
// Its pass-band gain is about 1. With normalize the taps are divided by
// their sum so that the DC gain is exactly 1.
std::vector<double> FirLowpass(double relCutoff, int taps, WindowKind window, bool normalize);

// h[k] of FirLowpass(relCutoff, taps, window, false), one tap at a time
// (0 <= k < taps), the same value to the last bit: a filter too long to hold
// can be used a piece at a time.
double LowpassTap(double relCutoff, int64_t k, int64_t taps, WindowKind window);

}  // namespace dsp
