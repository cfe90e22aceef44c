// The PEAQ basic version over a pair of signals fed block by block: the ear
// model per channel, the pre-processing of the excitation patterns (level and
// pattern adaptation), the modulation patterns, the per-frame values of the
// eleven model output variables and, at the end, their averages over time
// and channels and the neural network.
//
// Per-frame values kept until Finish (all in memory):
//   - bandwidth of reference and test from the unweighted spectra in dB,
//     threshold = largest test level above 21.6 kHz (bins 921..1023);
//     reference: highest bin below 921 more than 10 dB above it, test: highest
//     bin below that at least 5 dB above it; frames count when the reference
//     bandwidth exceeds 346 bins (8.1 kHz);
//   - noise-to-mask ratio: noise = band energies of (|Fe_ref| - |Fe_test|)^2,
//     mask = reference excitation lowered by 3 dB up to band 48 and by
//     0.25 * band / 4 dB above; mean over bands and largest band value;
//   - modulation differences (offset 1, and 0.01 with weight 0.1 for a test
//     modulation below the reference's) with their temporal weight;
//   - noise loudness from the adapted excitation and the modulation;
//   - loudness of reference and test (for the loudness threshold);
//   - harmonic structure of the error: the log-spectral difference's
//     normalised autocorrelation over 256 lags, windowed, its power spectrum's
//     largest peak after the first valley;
//   - detection probability and steps above threshold per band, combined
//     over channels by the larger value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/framework/peaq/EarModel.h"

struct PeaqResult;

namespace peaq {

class Analyzer {
public:
    Analyzer(int channels, double listeningLevelDb);
    ~Analyzer();
    // ref[c] and test[c]: kStepSize samples of channel c (full scale 1.0).
    void ProcessBlock(const float* const* ref, const float* const* test);
    // Averages the per-frame values and maps them to the grades; false when
    // no frame was processed.
    bool Finish(PeaqResult* result) const;

private:
    struct FrameValues {
        int bandwidthRef = 0, bandwidthTest = 0;
        double nmr = 0, nmrMax = 0;
        double modDiff1 = 0, modDiff2 = 0, tempWeight = 0;
        double noiseLoudness = 0, loudnessRef = 0, loudnessTest = 0;
        double ehs = 0;
        bool aboveEnergyThreshold = false;
    };
    struct Channel;
    struct ActivityTracker {
        double window[5] = {0, 0, 0, 0, 0};
        int64_t first = -1, last = -1;
    };

    void Track(ActivityTracker* tracker, const float* block);

    int channels_;
    std::vector<std::unique_ptr<Channel>> channelState_;
    std::vector<double> detection_, steps_;  // per frame, over channels
    std::vector<ActivityTracker> activity_;
    int64_t samplesSeen_ = 0;
    int frames_ = 0;
};

}  // namespace peaq
