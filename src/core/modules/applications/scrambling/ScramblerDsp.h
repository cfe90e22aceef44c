// The building blocks of the speech scrambler: its fixed band-pass and band
// filters, the frame windows, the 1024-point spectra, and the scrambling and
// descrambling of one block of frames.
//
// A block holds K frames of X samples (8000 Hz). Each frame is split into U
// bands; inside a block the scrambler makes K U cells, cell i U + j holding
// band j of frame i, optionally permuted among themselves. After decimation
// by U every scrambled frame consists of U sections of X / U samples, one
// per cell.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "core/modules/applications/scrambling/ScramblerRandom.h"

constexpr int kScramblerFftSize = 1024;

using ScrComplex = std::complex<double>;

// ---- fixed filters (linear phase, designed for 8000 Hz) ----
// The 381-tap band-pass (about 300 to 3950 Hz) that every frame passes; its
// taps sum to 0.
const std::vector<double>& ScrBandPassFilter();
// Band j of the split of 0 .. 4000 Hz into `bands` equal bands (bands 2, 4 or
// 8): a low-pass, band-passes and a high-pass.
const std::vector<double>& ScrBandFilters(int bands, int band);
// |H[k]| of the 1024-point spectrum of the zero-padded taps.
std::vector<double> ScrFilterMagnitude(const std::vector<double>& taps);

// ---- windows, numbered as the dialog lists them ----
enum class ScrWindowKind { Bartlett = 0, Blackman = 1, Rectangular = 2, Hamming = 3, Hann = 4 };
std::vector<double> MakeRectangularWindow(int n);
std::vector<double> MakeHannWindow(int n);
std::vector<double> MakeHammingWindow(int n);
std::vector<double> MakeBlackmanWindow(int n);
std::vector<double> MakeBartlettWindow(int n);
std::vector<double> MakeScramblerWindow(ScrWindowKind kind, int n);

// ---- spectra ----
// The n-point DFT (unscaled, e^{-i...}) of count values zero-padded to n.
std::vector<ScrComplex> RealSpectrum(const double* values, int count, int n);
// The real part of the inverse DFT (with 1/n) of n complex values.
std::vector<double> InverseRealPart(const ScrComplex* spectrum, int n);
// values[k] *= (-1)^k: moves a component at f Hz to 4000 - f Hz.
void AlternateSigns(double* values, int n);

// The full linear convolution (2n - 1 values) of two sequences of n values.
std::vector<double> Convolve(const double* a, const double* b, int n);
// Smooths the descrambled buffer across each internal frame boundary: the 15
// samples either side of it become their 30-point Hann-weighted mean (weights
// normalised by their sum). `step` is the frame length.
void SmoothBlockEdges(std::vector<double>& buffer, int step, int blocks, int framesPerBlock);

// Adds Gaussian noise (each deviate clipped to -1 .. 1) at snrDb below the
// power of the values' integer parts. The generator is seeded from the clock.
// Silent values or count <= 0 leave the values unchanged.
void AddNoiseAtSnr(double* values, double snrDb, int64_t count, Random15& random, const ScramblerClock& clock);

// ---- one block ----
// What every block of a run shares.
struct ScramblerSetup {
    int frameLength = 0;      // X
    int framesPerBlock = 0;   // K
    int bands = 1;            // U
    bool filtering = false;   // band split by the band filters (else by masking bins)
    bool scrambleInTime = false;
    bool dummyInsertion = false;
    int offset = 0;  // d: 128 for 8-bit samples, 0 for 16-bit
    std::vector<double> window;                // X values
    std::vector<int> flags;                    // K inversion flags, 0 or 1
    std::vector<double> bandPass;              // |H|, 1024 values
    std::vector<std::vector<double>> bandMagnitudes;  // |G_j| for U > 1
};

// The spectrum bins that dummy insertion overwrites in a frame with the given
// inversion flag (in the order they are drawn).
std::vector<int> DummyBins(int flag);

// Windows and inverts the K frames (in place) and returns K U cells of 1024
// values. The generator is seeded with seed once, for the dummy values.
std::vector<std::vector<double>> ScrambleFrames(std::vector<std::vector<double>>& frames,
                                                const ScramblerSetup& setup, Random15& random, uint32_t seed);
// Scrambles the K X values of one block into K U X values (the first X
// values of every cell after the optional permutation).
std::vector<double> ScrambleBlock(const double* block, const ScramblerSetup& setup, const std::vector<int>& permutation,
                                  Random15& random, uint32_t seed);
// Recombines the bands of every frame: K arrays of 1024 values.
std::vector<std::vector<double>> CombineBands(const std::vector<std::vector<double>>& cells,
                                              const ScramblerSetup& setup);
// Descrambles the K U X up-rate values of one block into K X values.
std::vector<double> DescrambleBlock(const double* upBlock, const ScramblerSetup& setup,
                                    const std::vector<int>& permutation);

// ---- the whole signal ----
struct ScramblerOptions {
    int framesPerBlock = 10;  // K, 10 .. 20
    int frameMs = 80;         // 20, 40, 80 or 100
    ScrWindowKind window = ScrWindowKind::Rectangular;
    int bands = 1;            // 1, 2, 4 or 8
    bool filtering = false;
    bool frequencyInversion = false;
    bool dummyInsertion = false;
    bool timeInversion = false;
    bool scrambleInTime = false;
    bool anotherKey = false;  // only with scrambleInTime
    bool addNoise = false;
    int snrDb = 15;
};

struct ScramblerResult {
    std::vector<int> scrambled;    // N samples, saturated to the format
    std::vector<int> descrambled;  // N samples, saturated to the format
    std::vector<int> flags;        // the inversion flags drawn
    std::vector<int> permutation, descramblePermutation;
    int blocks = 0;                // B
};

// Scrambles, optionally adds noise, and descrambles the samples (8-bit
// unsigned values or 16-bit signed values). Throws std::bad_alloc when a
// working array cannot be had.
ScramblerResult RunScrambler(const std::vector<int>& samples, int bitsPerSample, const ScramblerOptions& options,
                             const ScramblerClock& clock);
