// Mix-Max denoising: in every frequency bin the noisy log magnitude is taken
// as the larger of the speech and the noise log magnitudes. The speech is
// the trained model, shifted to the speech level of the signal; the noise is
// one Gaussian per bin, estimated from the frames that the voice activity
// detector marks as non-speech. Per frame the estimator gives the
// conditional mean of the clean log magnitude, optionally bounded below by a
// fraction of the noisy magnitude, and the frame is resynthesised with the
// noisy phase by overlap-add (Hann analysis window at hop N/2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/enhancement/mixmax/MixmaxModel.h"

class ProgressSink;

extern const char* const kMixmaxEmptySignal;
extern const char* const kMixmaxBadModelFile;
extern const char* const kMixmaxTooShort;
extern const char* const kMixmaxNoNoise;
extern const char* const kMixmaxNoEstimate;
extern const char* const kMixmaxSilentInput;
extern const char* const kMixmaxSilentOutput;

// The curves a denoising run fills (any may be left empty): per bin the
// speech and noise densities (frequency segments), per frame the noisy and
// cleaned spectra (time segments).
struct MixmaxGraphBuffers {
    MixmaxCurve speechPdf;
    MixmaxCurve noisePdf;
    MixmaxCurve noisySpectrum;
    MixmaxCurve cleanedSpectrum;
};

struct MixmaxDenoiseParams {
    bool postprocessing = true;
    int thresholdHz = 1120;  // Low applies up to here, High above
    double low = 0.35;
    double high = 0.18;
};

// Mean and sample standard deviation of the noise log magnitude per bin.
struct MixmaxNoiseStats {
    std::vector<double> mean;
    std::vector<double> stdDev;
};

// The N analysis-window values: points 1 .. N of the (N + 1)-point Hann
// window (they sum to 1 at hop N/2).
std::vector<double> MixmaxAnalysisWindow(int n);

// ln of the spectral floor of bins 0 .. N/2: ln(low) up to the threshold bin
// trunc(thresholdHz (N/2) / (rate/2)), ln(high) above it.
std::vector<double> MixmaxFloorTable(int n, int sampleRate, int thresholdHz, double low, double high);

// The intermediate terms of one frame's estimate (for checking the
// arithmetic): per bin b the noise terms, per component m and bin b (index
// m K + b) the speech terms, per component the posterior q.
struct MixmaxFrameTerms {
    std::vector<double> gn, Gn, rn;
    std::vector<double> gs, Gs, rs, P, E, l;
    std::vector<double> q;
};

// The per-frame estimator for one model, noise estimate and speech level.
class MixmaxEstimator {
public:
    MixmaxEstimator(const MixmaxModel& model, const MixmaxNoiseStats& noise, double level,
                    std::vector<double> floorTable, bool postprocessing);
    // y: noisy log magnitudes of bins 0 .. N/2; x: N values, the clean log
    // magnitudes mirrored to bins N/2 + 1 .. N - 1.
    void Estimate(const double* y, double* x, MixmaxFrameTerms* terms = nullptr);

private:
    const MixmaxModel& m_model;
    const MixmaxNoiseStats& m_noise;
    int m_K, m_M;
    std::vector<double> m_floor;
    bool m_post;
    std::vector<double> m_mu, m_sigma, m_logSigma, m_erfScale, m_logW;  // per component and bin
    std::vector<double> m_gn, m_Gn, m_rn, m_V, m_E;
};

// Denoises count 16-bit samples at sampleRate in place with the model in
// path. Voice activity is found at 8 kHz (other rates on a resampled copy,
// its decisions mapped back by time). On failure error holds the text for
// the user and the samples are unchanged.
bool MixmaxDenoise(const std::string& path, int16_t* samples, int64_t count, int sampleRate,
                   const MixmaxDenoiseParams& params, const MixmaxGraphBuffers* graphs, ProgressSink* progress,
                   std::string& error);

// Per bin b < N/2, the noise density on the x grid of the speech curves.
void MixmaxNoisePdfGraph(const MixmaxModel& model, int halfFrame, const MixmaxNoiseStats& noise,
                         const MixmaxCurve& curve);
