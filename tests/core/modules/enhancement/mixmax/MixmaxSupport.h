// Helpers of the Mix-Max tests: the shipped speech model and noisy signals.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/signal/Wav.h"

namespace mixmax_test {

// The default model that the program ships (data/MixMax Module).
inline std::string ShippedModel() {
    return std::string(WAVELORE_TEST_DATA_DIR) + "/../../data/MixMax Module/speech.mmx";
}

// Samples of a 16-bit mono signal as doubles.
inline std::vector<double> Samples(const Wav& w) {
    std::vector<double> x(static_cast<size_t>(w.m_frames));
    for (size_t i = 0; i < x.size(); ++i) x[i] = w.Samples16()[i];
    return x;
}

// clean + white Gaussian noise (fixed seed) at snrDb over the whole file.
inline std::unique_ptr<Wav> AddWhiteNoise(const Wav& clean, double snrDb, unsigned seed = 7) {
    const std::vector<double> s = Samples(clean);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> n(s.size());
    double ps = 0, pn = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        n[i] = gauss(rng);
        ps += s[i] * s[i];
        pn += n[i] * n[i];
    }
    const double gain = std::sqrt(ps / pn / std::pow(10, snrDb / 10));
    auto w = std::make_unique<Wav>();
    w->CreateFrom(&clean, false, WavKindDerived);
    for (size_t i = 0; i < s.size(); ++i)
        w->Samples16()[i] = static_cast<int16_t>(std::clamp(std::round(s[i] + gain * n[i]), -32768.0, 32767.0));
    return w;
}

}  // namespace mixmax_test
