// OM-LSA speech enhancement (optimally modified log-spectral amplitude).
//
// Per frame and frequency bin the noise power is tracked through minima of a
// smoothed power spectrum, the a priori SNR follows the decision-directed
// rule, an a priori speech absence probability is formed from local, global
// and frame-wise averages of the a priori SNR, and the LSA gain is combined
// with a gain floor through the speech presence probability.
//
// OmlsaProcessor holds the state of one run; RunOmlsa is one Apply of the
// module over a whole signal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dsp/Windows.h"

class ProgressSink;
class Wav;

namespace dsp {
template <typename T>
class RealFft;
}

struct OmlsaParams {
    double frameLengthMs = 32;      // frame length in milliseconds
    double overlapPercent = 75;     // its integer part is used
    double aprioriSmoothing = 0.92;  // alpha of the decision-directed rule
    double noiseSmoothing = 0.95;    // alpha_d of the noise update
    dsp::WindowKind window = dsp::WindowKind::Bartlett;
    double gainFloorDb = -15;
};

// The exponent c that scales the smoothing constants to the frame step:
// frame length x overlap (its integer part, in percent) / 24 ms.
// 32 ms at 75 % gives 1.
double OmlsaSmoothingExponent(double frameLengthMs, int overlapPercent);

// Everything a run derives from the parameters, the rate and the length.
struct OmlsaSetup {
    int M = 0;    // frame length in samples (even)
    int Mo = 0;   // overlap in samples
    int H = 0;    // hop
    int K = 0;    // bins, M/2 + 1
    int64_t F = 0;  // frames
    int V = 0;    // frames between two minima restarts
    int kl = 0, ku = 0;  // band of the frame-wise a priori SNR mean
    double alpha = 0, alphaD = 0;           // a priori and noise smoothing
    double alphaS = 0, alphaS2 = 0, beta = 0;  // 0.8^c, 0.95^c, 0.7^c
    double gh0 = 0, xiMin = 0;              // gain floor, its square
    std::vector<double> analysis, synthesis;  // M values each
};

enum class OmlsaCheck {
    Ok,
    Refused,   // a parameter is out of range; the text says which
    TooShort,  // fewer samples than one frame
};

// Checks the parameters for a signal of `frames` samples at rate fs and
// fills the setup. On Refused or TooShort, error holds the box text.
OmlsaCheck MakeOmlsaSetup(const OmlsaParams& params, double fs, int64_t frames, OmlsaSetup& setup,
                          std::string& error);

// The analysis and synthesis windows for frame M, hop H and the integer
// overlap percentage O. O >= 68: both are w / sqrt(mean over the hop phases
// of the summed squared windows). Otherwise the synthesis window is w and
// the analysis window w divided, per hop phase, by the sum of w^2 over
// that phase (0 where that sum is 0).
void MakeOmlsaWindows(dsp::WindowKind kind, int M, int H, int O, std::vector<double>& analysis,
                      std::vector<double>& synthesis);

// Exponential integral E1(x) by its series (x <= 2) or a continued fraction
// (x > 2); x = 0 counts as 1e-10.
double OmlsaExpint(double x);

// Probability of speech presence from a level in dB (step between -10 and
// -5 dB from 0.05 to 1).
double OmlsaLevelProbability(double levelDb);

// The state of one run. Sizes come from the setup; all buffers are made by
// the constructor (std::bad_alloc when memory runs out).
class OmlsaProcessor {
public:
    explicit OmlsaProcessor(const OmlsaSetup& setup);
    ~OmlsaProcessor();
    OmlsaProcessor(const OmlsaProcessor&) = delete;
    OmlsaProcessor& operator=(const OmlsaProcessor&) = delete;

    // Initial noise: the mean power spectrum of the first min(F, 6) frames
    // of the signal x (at least M + 5 H samples or F frames).
    void InitNoise(const double* x);
    // Processes the frame of M samples at x and adds its windowed
    // reconstruction to out[0 .. M-1]. ref (M samples) may be null.
    void ProcessFrame(const double* x, double* out, const double* ref = nullptr);

    int Bins() const { return m_setup.K; }
    int64_t FramesDone() const { return m_frame; }
    // The values of the last frame, per bin.
    const std::vector<double>& Lambda() const { return m_lambda; }
    const std::vector<double>& Gamma() const { return m_gamma; }
    const std::vector<double>& Xi() const { return m_xi; }
    const std::vector<double>& PresenceProbability() const { return m_p; }
    const std::vector<double>& AbsenceProbability() const { return m_q; }
    const std::vector<double>& Gain() const { return m_G; }
    // 20 log10 of |Y|, |G Y| and |Yref| of the last frame.
    const std::vector<double>& NoisyDb() const { return m_noisyDb; }
    const std::vector<double>& CleanedDb() const { return m_cleanedDb; }
    const std::vector<double>& ReferenceDb() const { return m_refDb; }

private:
    void Spectrum(const double* x, double* power);

    OmlsaSetup m_setup;
    std::unique_ptr<dsp::RealFft<double>> m_fft;
    int64_t m_frame = 0;
    std::vector<double> m_time, m_spec;  // M values, M + 2 values
    std::vector<double> m_Y2, m_Sf, m_S, m_Smin, m_Stmp, m_S2, m_Smin2, m_Stmp2, m_lambda, m_gamma, m_xi,
        m_zeta, m_zetaGlobal, m_Plocal, m_Pglobal, m_q, m_p, m_G, m_G2gamma, m_noisyDb, m_cleanedDb, m_refDb;
    std::vector<double> m_globalKernel;  // 31 values
    double m_zetaFramePrev = 0;
    double m_zetaPeak = 0;
};

// ---- one Apply over a whole signal ----

extern const char* const kOmlsaInterruptQuestion;
extern const char* const kOmlsaAllocFailed;
extern const char* const kOmlsaWrongReference;

// True when a key was pressed since the last call (the question then follows).
using OmlsaKeyProbe = std::function<bool()>;

enum class OmlsaOutcome {
    Done,
    Refused,  // error holds the box text (no caption); nothing made
    TooShort, // "Not enough signal frames to work on"; Apply is to be disabled
    Failed,   // memory ran out; error holds the box text
    Stopped,  // the user answered No; nothing made
};

struct OmlsaRun {
    std::string report;
    std::string error;
};

// True when the reference may be compared with w: mono with w's rate,
// bits per sample and number of frames.
bool OmlsaReferenceFits(const Wav& w, const Wav& reference);

// Denoises w (mono, 8 or 16 bits) in place: renames it " (OMLSA)", replaces
// its samples and attaches the graphs "Spectrum", "Speech Presence
// Probability" and "A Priori Speech Absence Probability". With a reference
// the report gives segmental SNR, LSD and PESQ. After every frame the
// progress is set and, when keyPending says a key was pressed, the user is
// asked whether to go on. On any outcome but Done, w is left as it came.
OmlsaOutcome RunOmlsa(Wav& w, const Wav* reference, const OmlsaParams& params, ProgressSink* progress,
                      const OmlsaKeyProbe& keyPending, OmlsaRun& out);
