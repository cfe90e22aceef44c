// The noise pre-processor of the MELPe speech coder, in double precision, for
// 8000 Hz speech in frames of 180 new samples.
//
// Each frame is analysed in a 256-sample window (76 samples of the previous
// frame and the 180 new ones). The noise power spectrum is tracked by minimum
// statistics with bias compensation, the a priori SNR follows a
// decision-directed rule with an adaptive floor, a per-bin speech absence
// probability is tracked, and a log-spectral-amplitude gain weighted by the
// speech presence probability is applied. The enhanced windows are
// overlap-added over 76 samples, so the output lags the input by 76 samples.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace dsp {
template <typename T>
class RealFft;
}

enum class NppEstimator { MmLsa = 0, OmLsaMcra = 1 };

struct NppSettings {
    int rate = 2400;  // 2400 or 1200: where the first frame sits in the initial window
    int window = 0;   // 0 Tukey, 1 Bartlett, 2 Rectangular
    NppEstimator estimator = NppEstimator::MmLsa;
    double gammaThreshold = 1.41;     // mean a posteriori SNR of a noise frame
    double gammaMaxThreshold = 35.35; // largest a posteriori SNR of a noise frame
    double alphaEta = 0.93;           // weight of the previous frame in the a priori SNR
    double gammaQThreshold = 0.58;
    double qMax = 0.999, qMin = 0.001;
    double alphaQ = 0.066;
    // Diagnostics: a value of 0 or more replaces every computed gain (the
    // analysis-synthesis path alone).
    double fixedGain = -1;
};

constexpr int kNppFrame = 180;
constexpr int kNppWindow = 256;
constexpr int kNppOverlap = 76;
constexpr int kNppBins = 129;

// The gain per bin (MM-LSA or OM-LSA with the MCRA weighting), multiplied by
// the speech presence probability; q is the speech absence probability.
double NppGain(NppEstimator estimator, double xi, double gamma, double q);
// The analysis-synthesis window w(n), n = 0 .. 255, of the window index.
double NppWindow(int window, int n);
// The Parzen lag window (M = 32) of the initial noise estimate, n = 0 .. 31.
double NppLagWindow(int n);

// One pre-processor: its state lives as long as the object and starts fresh
// with each object. Nothing is allocated per frame.
class NppProcessor {
public:
    explicit NppProcessor(const NppSettings& settings);
    ~NppProcessor();
    NppProcessor(const NppProcessor&) = delete;
    NppProcessor& operator=(const NppProcessor&) = delete;

    // Processes one frame. P receives the noisy power spectrum, Q the power
    // spectrum after the gain, q the clamped speech absence probabilities,
    // G the gains; voiceActivity is 1 unless the frame was judged noise.
    void ProcessFrame(const float in[kNppFrame], float out[kNppFrame], int* voiceActivity, double P[kNppBins],
                      double Q[kNppBins], double q[kNppBins], double G[kNppBins]);
    // The same with the output before it is narrowed to float.
    void ProcessFrame(const float in[kNppFrame], double out[kNppFrame], int* voiceActivity, double P[kNppBins],
                      double Q[kNppBins], double q[kNppBins], double G[kNppBins]);

    // Inspection of the state after a frame.
    const std::array<double, kNppBins>& Noise() const { return m_noise; }
    const std::array<double, kNppBins>& Xi() const { return m_xi; }
    double LongTermSnr() const { return m_snrLt; }
    double XiMin() const { return m_xiMin; }
    int32_t FrameCounter() const { return m_frameCount; }
    // Sets the frame counter (tests of its saturation).
    void SetFrameCounter(int32_t count) { m_frameCount = count; }

private:
    using Bins = std::array<double, kNppBins>;
    using Window = std::array<double, kNppWindow>;

    void InitialNoise(const Window& d);
    void AnalyzeWindow(Window& z, double P[], double Q[], double q[], double G[]);
    void SmoothPower(const Bins& Y, double E, Bins& qinv);
    void MinimumSearch(const Bins& qinv);
    double NoiseSlope(double qm) const;
    void UpdateAbsence(const Bins& gamma);
    void Forward(const Window& x);  // into m_spec
    void Inverse(Window& x);        // from m_spec, scaled 1/256

    NppSettings m_settings;
    std::unique_ptr<dsp::RealFft<double>> m_fft;
    Window m_w{};
    std::array<double, kNppWindow + 2> m_spec{};

    Window m_analysis{};
    std::array<double, kNppOverlap> m_tail{};
    Bins m_noise{}, m_prevClean{}, m_smooth{}, m_m1{}, m_m2{}, m_xi{};
    double m_noiseMean = 0;
    double m_alphaC = 0.9;
    std::array<Bins, 8> m_minBuffers{};
    int m_bufferIndex = 0;
    int m_subCounter = 8;
    std::array<bool, kNppBins> m_localFlag{};
    Bins m_actMin{}, m_minTotal{};
    Bins m_absence{};
    double m_xiMin = 0.12;
    double m_longTermLevel = 0;
    double m_snrLt = 0;
    int32_t m_frameCount = 0;
    bool m_noiseFrame = false;
    bool m_started = false, m_absenceStarted = false, m_smoothStarted = false, m_minStarted = false;
};
