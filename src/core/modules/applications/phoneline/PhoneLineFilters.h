// The building blocks of the phone line chain: its fixed filters, user
// IIR filters, rate halving/doubling without filtering, Gaussian noise and
// the talker echo. All work on 16-bit buffers with double accumulators,
// rounding to nearest and saturating.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace phoneline {

// The five 257-tap linear-phase tables at 16 kHz (PhoneLineFirTables.cpp).
constexpr int kFirTaps = 257;
extern const float kBandPassFir[kFirTaps];
extern const float kIrsSendFir[kFirTaps];
extern const float kIrsReceiveFir[kFirTaps];
extern const float kModifiedIrsSendFir[kFirTaps];
extern const float kModifiedIrsReceiveFir[kFirTaps];

// The 4th-order group-delay all-pass of the line at 8 kHz: b0..b4, a0..a4.
extern const float kGroupDelayAllPass[10];

// Direct-form FIR of 257 taps from zero state, in place.
void ApplyFir257(int16_t* x, int64_t count, const float* taps);
// IIR y = (b0 x[n] + ... + bN x[n-N] - a1 y[n-1] - ... - aN y[n-N]) / a0 from
// zero state, in place; order 0 is the gain b0 / a0. a0 must not be 0.
void ApplyIir(int16_t* x, int64_t count, const double* b, const double* a, int order);
// The same on a double buffer (no rounding): impulse responses for the graphs.
void ApplyIir(double* x, int64_t count, const double* b, const double* a, int order);
void ApplyFir257(double* x, int64_t count, const float* taps);

// Up: a zero after every sample (2 count values). Down: the even samples
// (count / 2 values, rounded down).
std::vector<int16_t> ConvertRateBy2(const int16_t* x, int64_t count, bool up);

// Standard deviation of the noise at `levelDbov` (truncated to an integer,
// divided by `scale` when above 1 and truncated again, at most 32767).
int NoiseSigma(double levelDbov, double scale);
// signal + Gaussian noise of NoiseSigma into `out`, saturated; the values
// come from `rng` (one generator per Apply serves both noise additions).
void AddGaussianNoise(const int16_t* signal, int16_t* out, int64_t count, double levelDbov, double scale,
                      std::mt19937_64& rng);

// Talker echo: out = signal + trunc(g x signal delayed by d samples), g =
// 10^(-weplDb/20), d = trunc(rate x delayMs / 1000), saturated. A delay of
// the signal's length or more adds no echo. False (nothing written) for a
// negative or non-numeric delay.
bool AddEcho(const int16_t* signal, int16_t* out, int64_t count, int rate, double delayMs, double weplDb);

// Magnitude in dB of `n` = 1024 values through a Hamming window and a real
// FFT, 513 values rounded and saturated to 16 bits (-32768 for 0).
void SpectrumDb(const double* x, int16_t* out513, bool window);

}  // namespace phoneline
