// Small vector and filter routines of the MELP coder. They compute in float,
// one rounding per operation and in the order written, because the coder's
// channel bits must agree exactly with the floating-point reference; keep the
// expressions as they are (this folder is built without contraction).
#pragma once

#include <cmath>

namespace melp::dsp {

constexpr int kFrame = 180;
constexpr int kLpcOrder = 10;
constexpr int kNumHarm = 10;
constexpr int kNumGainFr = 2;
constexpr int kGainFr = 90;
constexpr int kNumBands = 5;
constexpr int kPitchMin = 20;
constexpr int kPitchMax = 160;
constexpr int kLpcFrame = 200;
constexpr int kFftLength = 512;

inline void Copy(float* to, const float* from, int n) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
}

inline void Zero(float* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = 0.0f;
}

inline void Fill(float* v, float value, int n) {
    for (int i = 0; i < n; ++i) v[i] = value;
}

inline void Scale(float* v, float factor, int n) {
    for (int i = 0; i < n; ++i) v[i] *= factor;
}

inline void Add(float* v, const float* w, int n) {
    for (int i = 0; i < n; ++i) v[i] += w[i];
}

inline float MagSq(const float* v, int n) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += v[i] * v[i];
    return sum;
}

inline float Inner(const float* a, const float* b, int n) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

inline void Window(const float* in, const float* win, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = win[i] * in[i];
}

// All-pole filter 1/A(z), coef[0] unused; out[-order .. -1] hold the past
// outputs. In place is allowed.
inline void PoleFilter(const float* in, const float* coef, float* out, int order, int n) {
    for (int i = 0; i < n; ++i) {
        float acc = in[i];
        for (int j = 1; j <= order; ++j) acc -= out[i - j] * coef[j];
        out[i] = acc;
    }
}

// All-zero filter B(z); in[-order .. -1] hold the past inputs. Runs from the
// end backwards so that it may work in place.
inline void ZeroFilter(const float* in, const float* coef, float* out, int order, int n) {
    for (int i = n - 1; i >= 0; --i) {
        float acc = 0.0f;
        for (int j = 0; j <= order; ++j) acc += in[i - j] * coef[j];
        out[i] = acc;
    }
}

// Interpolation out = f * curr + (1 - f) * prev.
inline void Interpolate(const float* prev, const float* curr, float* out, float f, int n) {
    float f2 = static_cast<float>(1.0 - f);
    for (int i = 0; i < n; ++i) out[i] = f * curr[i] + f2 * prev[i];
}

// Uniform scalar quantiser of `levels` levels over [lo, hi]: replaces *value
// by its level and returns the index.
inline int QuantUniform(float* value, float lo, float hi, int levels) {
    float step = (hi - lo) / static_cast<float>(levels - 1);
    float bound = static_cast<float>(lo + 0.5 * step);
    int i = 0;
    for (; i < levels - 1; ++i) {
        if (*value < bound) break;
        bound += step;
    }
    *value = lo + static_cast<float>(i) * step;
    return i;
}

inline float DequantUniform(int index, float lo, float hi, int levels) {
    float step = (hi - lo) / static_cast<float>(levels - 1);
    return lo + static_cast<float>(index) * step;
}

// Radix-2 complex FFT of n points in place on interleaved re/im pairs; sign
// -1 is the forward transform.
void Fft(float* data, int n, int sign);

// LPC helpers (MelpLpc.cpp). Arrays are indexed 1..order, a[0] = 1.
float Schur(const float* r, float* a, float* k, int order);
void BandwidthExpand(const float* a, float* out, float factor, int order);
// Returns false when not all line spectral frequencies were found.
bool PredToLsf(const float* a, float* w, int order);
void LsfToPred(float* w, float* a, int order);
void PredToRefl(const float* a, float* k, int order);
// Sorts and spaces LSFs by at least delta; returns a warning text or nullptr.
const char* ClampLsf(float* w, float delta, int order);
float PowerAt(const float* a, float w, int order);

}  // namespace melp::dsp
