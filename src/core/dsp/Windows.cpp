#include "core/dsp/Windows.h"

#include <cmath>
#include <numbers>

namespace dsp {

std::vector<double> MakeWindow(WindowKind kind, int n) {
    std::vector<double> w(n > 0 ? n : 0);
    if (n == 1) {
        w[0] = 1.0;
        return w;
    }
    const double denom = n - 1;
    for (int k = 0; k < n; ++k) {
        const double x = 2.0 * std::numbers::pi * k / denom;
        switch (kind) {
        case WindowKind::Bartlett: w[k] = 1.0 - std::fabs(2.0 * k / denom - 1.0); break;
        case WindowKind::Blackman: w[k] = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x); break;
        case WindowKind::Hamming: w[k] = 0.54 - 0.46 * std::cos(x); break;
        case WindowKind::Hann: w[k] = 0.5 - 0.5 * std::cos(x); break;
        }
    }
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

std::vector<double> FirLowpass(double relCutoff, int taps, WindowKind window, bool normalize) {
    std::vector<double> h = MakeWindow(window, taps);
    const double c = (taps - 1) / 2.0;
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
        const double t = k - c;
        const double ideal = (t == 0.0) ? 2.0 * relCutoff
                                        : std::sin(2.0 * std::numbers::pi * relCutoff * t) / (std::numbers::pi * t);
        h[k] *= ideal;
        sum += h[k];
    }
    if (normalize && sum != 0.0)
        for (double& v : h) v /= sum;
    return h;
}

}  // namespace dsp
