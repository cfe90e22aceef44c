// Noise and Interference Addition: a copy of a signal with Gaussian noise,
// uniform noise, a periodic interference (triangle or sinusoid) or the samples
// of a noise file added at a chosen signal-to-noise ratio; the added noise is
// a second output of kind difference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Wav;

// The kinds, in the order of the module's pages.
enum NoiseKind { NoiseGaussian = 0, NoiseUniform = 1, NoisePeriodic = 2, NoiseFromFile = 3 };
enum PeriodicShape { PeriodicTriangle = 0, PeriodicSinusoid = 1 };

struct NoiseParams {
    int kind = NoiseGaussian;
    double snrDb = 10;
    double frequencyHz = 1000;  // periodic
    double phasePi = 1.5;       // periodic, in units of pi, 0 .. 2
    int shape = PeriodicTriangle;
    std::string path;           // from file
    uint32_t seed = 0;          // Gaussian and uniform noise
};

// The SNR must lie within +-this many dB.
constexpr double kNoiseSnrLimitDb = 200;

// The seed of a run: the current time in seconds since 1970, times 2.
uint32_t NoiseSeedNow();

enum class NoiseOutcome { Done, Refused, Declined };

struct NoiseOutputs {
    std::unique_ptr<Wav> noisy;  // name + " (NOISE) <kind>"
    std::unique_ptr<Wav> noise;  // "(DIFF) " + the noisy signal's name, kind difference
    std::string report;
    bool phaseReset = false;     // a phase of 2 pi was taken as 0 (the page shows 0)
    bool limited = false;        // noise samples had to be saturated
};

// Refused: error holds the message (shown in an "Error" box). Declined: the
// user did not want a noise file of another format converted. Gaussian noise
// is drawn with standard deviation trunc(sqrt(P) 10^(-SNR/20)) (P the signal's
// mean square) and is not rescaled; the other kinds are scaled by
// g = sqrt(10^(-SNR/10) Ps / Pn) over the signal's length (a shorter noise
// repeats). Noise that reaches the sample range saturates, and the report
// then says that the asked SNR could not be reached.
NoiseOutcome RunNoiseAddition(const Wav& source, const NoiseParams& params, NoiseOutputs& out, std::string& error);
