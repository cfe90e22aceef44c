/*
 * Computes each of the four window shapes one value at a time and builds whole windows, in-place
 * windowing and windowed-sinc low-pass taps from that single function, so a tap computed alone
 * equals the same tap of a whole filter to the last bit.
 */
#include "core/dsp/Windows.h"

#include <cmath>
#include <numbers>

namespace dsp {

double WindowValue(WindowKind kind, int64_t k, int64_t n) {
    // With n = 1 the denominator n - 1 would be zero, so the single value is fixed at 1.
    if (n == 1) return 1.0;
    const double denom = static_cast<double>(n - 1);
    const double x = 2.0 * std::numbers::pi * static_cast<double>(k) / denom;
    switch (kind) {
    case WindowKind::Bartlett: return 1.0 - std::fabs(2.0 * static_cast<double>(k) / denom - 1.0);
    case WindowKind::Blackman: return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    case WindowKind::Hamming: return 0.54 - 0.46 * std::cos(x);
    case WindowKind::Hann: return 0.5 - 0.5 * std::cos(x);
    }
    // Only a kind outside the four enumerators reaches this line, giving a window of zeros.
    return 0.0;
}

std::vector<double> MakeWindow(WindowKind kind, int n) {
    std::vector<double> w(n > 0 ? n : 0);
    for (int k = 0; k < n; ++k) w[k] = WindowValue(kind, k, n);
    return w;
}

void ApplyWindow(WindowKind kind, double* data, int n) {
    const auto w = MakeWindow(kind, n);
    for (int k = 0; k < n; ++k) data[k] *= w[k];
}

void ApplyWindow(WindowKind kind, float* data, int n) {
    const auto w = MakeWindow(kind, n);
    for (int k = 0; k < n; ++k) data[k] = static_cast<float>(data[k] * w[k]);
}

double LowpassTap(double relCutoff, int64_t k, int64_t taps, WindowKind window) {
    const double c = static_cast<double>(taps - 1) / 2.0;
    const double t = static_cast<double>(k) - c;
    // At the centre t is 0, and the sinc's limit 2 relCutoff replaces the 0/0; with an even count,
    // e.g. 4 taps, c = 1.5 and no tap lands on it.
    const double ideal = (t == 0.0) ? 2.0 * relCutoff
                                    : std::sin(2.0 * std::numbers::pi * relCutoff * t) / (std::numbers::pi * t);
    return WindowValue(window, k, taps) * ideal;
}

std::vector<double> FirLowpass(double relCutoff, int taps, WindowKind window, bool normalize) {
    std::vector<double> h(taps > 0 ? taps : 0);
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
        h[k] = LowpassTap(relCutoff, k, taps, window);
        sum += h[k];
    }
    // A zero sum would divide by zero, so the taps are then left as designed.
    if (normalize && sum != 0.0)
        for (double& v : h) v /= sum;
    return h;
}

}  // namespace dsp
