// Test signals of the benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench_signals {

// Voiced-speech-like signal: eight harmonics of a fundamental gliding
// between 90 and 180 Hz, falling in level with the harmonic number, in
// bursts of four per second.
inline std::vector<int16_t> Voiced(int rate, int seconds) {
    const int n = rate * seconds;
    std::vector<int16_t> s(static_cast<size_t>(n));
    const double pi = 3.14159265358979;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2 * pi * (135.0 + 45.0 * std::sin(2 * pi * 0.3 * t)) / rate;
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
        s[i] = static_cast<int16_t>(6000.0 * v * std::fabs(std::sin(2 * pi * 2.0 * t)));
    }
    return s;
}

}  // namespace bench_signals
