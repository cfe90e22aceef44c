/*
 * Adds noise to a signal in proportion to its amplitude, at a ratio set by Q in dB. The
 * constructor turns Q into gain_ and, except in SignalOnly mode, fills table_ with 8192
 * bell-shaped values drawn from a seeded congruential generator; Gaussian sums eight table entries
 * picked by a second congruential index. Process runs each sample through a first-order high-pass,
 * adds gain_ times noise times that sample, then passes it through two low-pass sections, with all
 * state carried across calls. ApplyMnru wraps this for 16-bit samples in blocks of kBlock.
 */
#include "core/modules/applications/phoneline/Mnru.h"

#include <algorithm>
#include <cmath>

namespace phoneline {

namespace {

// The output low-pass: two second-order sections in transposed direct form,
// H(z) = (a0 + a1 z^-1 + a2 z^-2) / (1 + b0 z^-1 + b1 z^-2).
constexpr double kLpA[2][3] = {{0.775841885724, 1.54552788762, 0.775841885724},
                               {0.775841885724, 1.51915539326, 0.775841885724}};
constexpr double kLpB[2][2] = {{1.23307153957, 0.430807372835}, {1.71128410940, 0.859087959597}};
constexpr int kTableSize = 8192;

int16_t ToSample(float y) {
    const double v = static_cast<double>(y) * 32768.0;
    const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

}  // namespace

Mnru::Mnru(double qDb, MnruMode mode, uint32_t seed)
    : gain_(0.3793 * std::pow(10.0, -qDb / 20.0)), mode_(mode) {
    // SignalOnly never calls Gaussian, so no table is built.
    if (mode_ == MnruMode::SignalOnly) return;
    // A table of Gaussian values by rejection from a 32-bit congruential
    // generator (the low 8 bits of each draw are dropped).
    table_.resize(kTableSize);
    uint32_t s = seed;
    auto draw = [&s] {
        // Wraps modulo 2^32 through unsigned overflow; after the mask, each draw lies in [0, 1).
        s = 69069u * s + 1u;
        return static_cast<double>(s & 0xFFFFFF00u) / 4294967296.0;
    };
    for (float& entry : table_) {
        for (;;) {
            // t is uniform in [-8, 8) and kept with probability exp(-t²/8), a normal shape with
            // standard deviation 2, cut off at ±8.
            const double t = -8.0 + 16.0 * draw();
            const double u = draw();
            if (u <= std::exp(-t * t / 8.0)) {
                entry = static_cast<float>(t);
                break;
            }
        }
    }
}

float Mnru::Gaussian() {
    double sum = 0;
    for (int i = 0; i < 8; ++i) {
        // index_ steps through a congruential sequence modulo 2^24; dividing by 2048 maps it to a
        // slot in 0..8191.
        index_ = std::fmod(253.0 * index_ + 1.0, 16777216.0);
        sum += table_[static_cast<int>(index_ / 2048.0)];
    }
    return static_cast<float>(0.5 * sum);
}

void Mnru::Process(const float* in, float* out, int count) {
    for (int n = 0; n < count; ++n) {
        const double x = in[n];
        // d[n] = x[n] - x[n-1] + 0.985·d[n-1], a DC-blocking high-pass: a constant input decays to
        // zero.
        const double d = x - xPrev_ + 0.985 * dPrev_;
        xPrev_ = x;
        dPrev_ = d;
        double v = d;
        // The noise is multiplied by d itself, so silent input stays silent.
        if (mode_ == MnruMode::ModulatedNoise) v += gain_ * Gaussian() * d;
        // Two cascaded transposed sections with states s1_ and s2_; kLpB supplies the feedback
        // terms.
        for (int k = 0; k < 2; ++k) {
            const double y = kLpA[k][0] * v + s1_[k];
            s1_[k] = kLpA[k][1] * v - kLpB[k][0] * y + s2_[k];
            s2_[k] = kLpA[k][2] * v - kLpB[k][1] * y;
            v = y;
        }
        out[n] = static_cast<float>(v);
    }
}

void ApplyMnru(const int16_t* in, int16_t* out, int64_t count, double qDb, MnruMode mode) {
    // Each call builds a fresh unit with the default seed, so the same input and Q always give the
    // same output.
    Mnru unit(qDb, mode);
    float x[Mnru::kBlock], y[Mnru::kBlock];
    for (int64_t start = 0; start < count; start += Mnru::kBlock) {
        const int n = static_cast<int>(std::min<int64_t>(Mnru::kBlock, count - start));
        for (int i = 0; i < n; ++i) x[i] = static_cast<float>(in[start + i] / 32768.0);
        unit.Process(x, y, n);
        for (int i = 0; i < n; ++i) out[start + i] = ToSample(y[i]);
    }
}

}  // namespace phoneline
