// Shared by the coder tests: the reference sequences under codec-vectors and
// generated test signals (speech-like, noise, overload).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace codec_test {

// A codec-vectors file as 16-bit little-endian words (empty when unreadable).
inline std::vector<int16_t> ReadWords(const std::string& relative) {
    const std::vector<uint8_t> bytes =
        testing_support::ReadBytes(testing_support::SharedPath("codec-vectors/" + relative));
    std::vector<int16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return words;
}

// Index of the first difference of two sequences, or -1 when equal (a length
// difference counts at the shorter length).
template <typename A, typename B>
long FirstMismatch(const std::vector<A>& a, const std::vector<B>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<long>(a[i]) != static_cast<long>(b[i])) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

inline int16_t Clip16(double v) {
    return static_cast<int16_t>(std::lround(std::fmin(32767.0, std::fmax(-32768.0, v))));
}

// Voiced-speech-like 8 kHz signal: a glottal pulse train with drifting pitch
// through two resonances, syllable-shaped loudness from silence to near full
// scale, and short pauses.
inline std::vector<int16_t> SpeechLike(int n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> breath(0.0, 30.0);
    std::vector<int16_t> out(n);
    double phase = 0.0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    const double pi = 3.14159265358979;
    for (int i = 0; i < n; ++i) {
        const double t = i / 8000.0;
        const double f0 = 120.0 + 40.0 * std::sin(2 * pi * 0.7 * t);
        phase += f0 / 8000.0;
        double excitation = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            excitation = 1.0;
        }
        const double f1 = 500.0 + 200.0 * std::sin(2 * pi * 1.3 * t);
        const double f2 = 1500.0 + 600.0 * std::sin(2 * pi * 0.9 * t + 1.0);
        const double r = 0.97;
        const double c1 = 2 * r * std::cos(2 * pi * f1 / 8000.0), c2 = 2 * r * std::cos(2 * pi * f2 / 8000.0);
        const double y = excitation + c1 * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        const double z = y + c2 * z1 - r * r * z2;
        z2 = z1;
        z1 = z;
        const double syllable = std::fmax(0.0, std::sin(2 * pi * 2.5 * t));
        const double loud = 0.05 + 0.95 * std::fabs(std::sin(2 * pi * 0.11 * t));
        out[i] = Clip16(z * 900.0 * syllable * loud + breath(rng));
    }
    return out;
}

// White Gaussian noise of the given standard deviation.
inline std::vector<int16_t> Noise(int n, double sigma = 5000.0, unsigned seed = 2) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    std::vector<int16_t> out(n);
    for (auto& v : out) v = Clip16(g(rng));
    return out;
}

// Overload: sweeping sine driven four times past full scale and clipped,
// alternating with full-scale square bursts and sudden steps.
inline std::vector<int16_t> Overload(int n) {
    std::vector<int16_t> out(n);
    const double pi = 3.14159265358979;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        phase += (100.0 + 3800.0 * (i % 4000) / 4000.0) / 8000.0;
        const int block = (i / 1000) % 3;
        if (block == 0) out[i] = Clip16(4.0 * 32768.0 * std::sin(2 * pi * phase));
        else if (block == 1) out[i] = ((i / 7) & 1) ? 32767 : -32768;
        else out[i] = ((i / 300) & 1) ? -32768 : 32767;
    }
    return out;
}

}  // namespace codec_test
