// FFT-based peripheral ear model of the PEAQ basic version (48 kHz only).
//
// Each call takes 1024 new samples of one channel (full scale = 1.0) and
// analyses the frame of the latest 2048 samples (the first block only fills
// the first half of the first frame):
//   1. Hann window 0.5 * sqrt(8/3) * (1 - cos(2 pi n / 2047)), FFT, magnitude
//      divided by 2048 and scaled so that a full-scale 1019.5 Hz sine peaks at
//      the listening level (dB SPL).
//   2. Outer and middle ear weighting W(f) = -0.6 * 3.64 * (f/kHz)^-0.8
//      + 6.5 * exp(-0.6 * (f/kHz - 3.3)^2) - 1e-3 * (f/kHz)^3.6 dB.
//   3. Grouping of the bin energies into 109 bands of 1/4 Bark from 80 Hz to
//      18 kHz (z = 7 asinh(f / 650 Hz)), each bin split by its overlap with
//      the band; band energies floored at 1e-12.
//   4. Internal noise 10^(0.4 * 0.364 * (fc/kHz)^-0.8) added.
//   5. Frequency spreading: slopes 27 dB/Bark downwards and
//      -24 - 230 Hz / fc + 0.2 L dB/Bark upwards, each band's spread normalised
//      to unit sum, summed with exponent 0.4 and normalised by the spreading
//      of a 0 dB pattern. Result: the unsmeared excitation.
//   6. Time-domain spreading: first-order smoothing with tau = 8 ms +
//      (100 Hz / fc) * 22 ms, the excitation being the larger of the smoothed
//      and the unsmeared value.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/dsp/Fft.h"

namespace peaq {

constexpr int kFrameSize = 2048;
constexpr int kStepSize = 1024;
constexpr int kBins = kFrameSize / 2 + 1;
constexpr int kBands = 109;
constexpr double kSampleRate = 48000.0;
constexpr double kBandStepBark = 0.25;

// Constant tables of the model, computed once.
struct BandTables {
    std::array<double, kBands> fl, fc, fu;
    std::array<double, kBands> internalNoise;   // added before spreading
    std::array<double, kBands> loudnessThreshold;  // 10^(0.364 (fc/kHz)^-0.8)
    // Grouping: bins firstBin[i] .. firstBin[i] + weights[i].size() - 1.
    std::array<int, kBands> firstBin;
    std::array<std::vector<double>, kBands> weights;
    // Time constant factor exp(-StepSize / (fs * tau)) for tau_100 of 30 ms
    // (smearing) and 50 ms (adaptation, modulation), tau_min 8 ms.
    std::array<double, kBands> smearCoeff, adaptCoeff;
};
const BandTables& Tables();

// Sums squared values of bins into bands (floored at 1e-12).
void GroupIntoBands(const double* binPower, double* bands);

// Results of one frame of one channel.
struct EarFrame {
    std::array<double, kBins> power{};       // |F[k]|^2, before ear weighting
    std::array<double, kBins> weighted{};    // |F[k]| * ear weighting
    std::array<double, kBands> unsmeared{};  // excitation before time spreading
    std::array<double, kBands> excitation{};
    double blockEnergy = 0;                  // sum of squares of the new block
};

class FftEarModel {
public:
    explicit FftEarModel(double listeningLevelDb);
    // block: kStepSize samples. False (out untouched) for the first block.
    bool Process(const float* block, EarFrame* out);

private:
    double scale_;
    std::vector<double> buffer_;
    std::vector<double> windowed_;
    std::vector<double> spectrum_;
    std::array<double, kBands> smeared_{};
    int blocks_ = 0;
    std::unique_ptr<dsp::RealFft<double>> fft_;
};

}  // namespace peaq
