// The PEAQ basic version over a pair of signals fed block by block: the ear
// model per channel and signal, the per-frame values of the eleven model
// output variables, and at the end their averages over time and channels and
// the neural network. Everything stays in memory.
//
// Per frame and channel (E: excitation, Es: unsmeared excitation, Fe: ear-
// weighted spectrum, Et: internal noise of the ear model, a: time constant
// factor with tau_100 = 50 ms):
//   - bandwidth from the unweighted spectra in dB: threshold = largest test
//     level in bins 921..1023; reference = highest bin below 921 more than
//     10 dB above it, test = highest bin below the reference's at least 5 dB
//     above it (bin + 1);
//   - noise-to-mask ratio: noise = bands of (|Fe_ref| - |Fe_test|)^2, mask =
//     E_ref lowered by 3 dB up to band 48 and by 0.25 * k / 4 dB above it;
//     mean over bands and largest band value;
//   - level adaptation of E (smoothed patterns, squared correlation factor
//     applied to the louder signal) and pattern adaptation (smoothed ratio of
//     test x ref to ref x ref per band, averaged over bands k-3..k+4 and
//     smoothed again), giving the adapted patterns Ep;
//   - modulation of Es^0.3: smoothed absolute change times 48000/1024 over
//     1 + smoothed mean / 0.3; differences |Mt - Mr| / (1 + Mr) and
//     w |Mt - Mr| / (0.01 + Mr) (w = 0.1 when Mt < Mr) times 100 / 109;
//     temporal weight sum_k Er / (Er + 100 Et^0.3) with Er the smoothed mean;
//   - noise loudness 24/109 sum_k (Et/st)^0.23 ((1 + max(st Ep_t - sr Ep_r, 0)
//     / (Et + sr Ep_r beta))^0.23 - 1), s = 0.15 M + 0.5,
//     beta = exp(-1.5 (Ep_t - Ep_r) / Ep_r), not below zero;
//   - loudness of E_ref and E_test (Zwicker form, factor 1.07664);
//   - harmonic structure of the error: d = ln(|Fe_t|^2 / |Fe_r|^2) over bins
//     1..512, its normalised autocorrelation over lags 0..255, mean removed,
//     Hann-windowed, power spectrum / 256^2; largest value after the first
//     valley counted from bin 0;
//   - detection probability and steps above threshold per band from E in dB,
//     combined over channels by the larger value, then over bands.
// Averaging: frames overlapping the audible stretch (5 samples summing to
// more than 200 in 16-bit units, any signal or channel); modulation values
// from frame 24 on; noise loudness also from 3 frames after both signals
// reach 0.1 sone; harmonic error over frames where either signal's new block
// has an energy of 8000 (16-bit units) or more; bandwidths over frames whose
// reference bandwidth exceeds 346 bins, or over all frames when none does.
// Per channel: means, RMS of the noise loudness, the windowed (4 frames)
// modulation difference, 10 log10 of the mean NMR, the share of frames with a
// largest band NMR of 1.5 dB or more; then the mean over channels. Over the
// combined detection: the maximum of the detection probability smoothed with
// 0.9, and log10 of the mean steps of frames with a probability above 0.5
// (-0.5 when that sum is zero, 0 without such frames).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/measures/peaq/EarModel.h"

struct PeaqResult;

namespace peaq {

class Analyzer {
public:
    Analyzer(int channels, double listeningLevelDb);
    ~Analyzer();
    // ref[c] and test[c]: kStepSize samples of channel c (full scale 1.0).
    void ProcessBlock(const float* const* ref, const float* const* test);
    // The same for `blocks` successive blocks (ref[c] and test[c] hold
    // blocks * kStepSize samples). The channels of a stereo pair are analysed
    // at the same time on two threads; the results do not depend on it.
    void ProcessBlocks(const float* const* ref, const float* const* test, int blocks);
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
    // First and last sample where 5 successive magnitudes sum above 200 / 32768.
    struct ActivityTracker {
        double window[5] = {0, 0, 0, 0, 0};
        double sum = 0;
        int next = 0;
        int64_t first = -1, last = -1;
    };

    // position: the sample index of the block's first sample.
    void Track(ActivityTracker* tracker, const float* block, int64_t position);
    // Channel c's ear models and frame values over the blocks.
    void RunChannel(int c, const float* ref, const float* test, int blocks);

    // A thread that analyses the second channel while the caller's thread
    // analyses the first; it lives as long as the analyser.
    class Helper;

    int channels_;
    std::vector<std::unique_ptr<Channel>> channelState_;
    std::unique_ptr<Helper> helper_;
    std::vector<double> detection_, steps_;  // per frame, over channels
    std::vector<ActivityTracker> activity_;
    int64_t samplesSeen_ = 0;
    int frames_ = 0;
};

}  // namespace peaq
