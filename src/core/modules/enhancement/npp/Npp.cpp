/*
 * Implements NppProcessor one frame at a time. ProcessFrame shifts the 256-sample analysis buffer
 * by 180 samples and calls AnalyzeWindow. AnalyzeWindow windows and transforms it, updates the
 * noise estimate (SmoothPower, then MinimumSearch), works out the a priori SNR, absence
 * probability and gain per bin, applies the gain and transforms back; ProcessFrame then
 * overlap-adds 76 samples. The very first frame seeds m_noise through InitialNoise. The started
 * flags seed their state from m_noise on first use, so InitialNoise has to run before SmoothPower
 * and MinimumSearch.
 */
#include "core/modules/enhancement/npp/Npp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dsp/Fft.h"

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kInvSqrt2 = 0.7071067811865475;
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr int kLastBin = kNppBins - 1;
constexpr int kSubFrames = 8;  // sub-windows of the minimum search

// The mean over the 256 bins of a spectrum given by its 129 non-negative bins.
template <typename V>
double SpectrumMean(const V& v) {
    double sum = 0;
    for (int k = 1; k < kLastBin; ++k) sum += v[k];
    // Bins 1..127 each stand for two of the 256 bins, while DC and Nyquist appear once: 2*127 + 2
    // = 256 terms.
    return (2 * sum + v[0] + v[kLastBin]) / kNppWindow;
}

// The exponential-integral approximation of the gain.
double ApproxExpint(double a) {
    // Callers clamp the argument to at least epsilon, so log10 is always defined here.
    if (a < 0.1) return -2.31 * std::log10(a) - 0.6;
    if (a <= 1) return 0.166 - 1.544 * std::log10(a);
    if (a <= 200) return std::pow(10.0, -0.52 * a - 0.26);
    return 1e-20;
}

}  // namespace

double NppWindow(int window, int n) {
    switch (window) {
    case 0:
        // A sine rise over n = 0..75 reaches 1 at n = 75, is flat through n = 179 and falls over
        // 180..255.
        if (n <= 75) return std::sin(M_PI * (n + 1) / 152);
        if (n >= 180) return std::sin(M_PI * (255 - n) / 152);
        return 1;
    // A triangle from 1/256 at n = 0 up to 255/256 at n = 127 and 128, symmetric about the middle.
    case 1: return n <= 127 ? (2.0 * n + 1) / 256 : (511.0 - 2 * n) / 256;
    default: return 1;
    }
}

double NppLagWindow(int n) {
    const double x = n / 32.0;
    // The two branches meet at n = 16, where both give 0.25; the window falls to 0 at n = 32.
    if (n <= 16) return 1 - 6 * x * x + 6 * x * x * x;
    const double y = 1 - x;
    return 2 * y * y * y;
}

double NppGain(NppEstimator estimator, double xi, double gamma, double q) {
    // With q = 0, rho is the Wiener ratio xi / (xi + 1).
    const double rho = xi / (xi + 1 - q);
    const double v = std::max(rho * gamma, kEpsilon);
    const double u = std::max(xi * gamma, kEpsilon);
    double g = estimator == NppEstimator::MmLsa ? xi * std::exp(0.5 * ApproxExpint(u))
                                                : rho * std::exp(0.5 * ApproxExpint(v));
    g = std::min(g, 1.0);
    const double present = (1 - q) * (1 - q);
    // The speech presence probability is floored at 0.12, so it never scales the capped gain below
    // 0.12 of its value.
    const double p = std::max(present / (present + q * (xi + 1 - q) * std::exp(-v)), 0.12);
    return g * p;
}

NppProcessor::NppProcessor(const NppSettings& settings)
    : m_settings(settings), m_fft(std::make_unique<dsp::RealFft<double>>(kNppWindow)) {
    for (int n = 0; n < kNppWindow; ++n) m_w[n] = NppWindow(settings.window, n);
}

NppProcessor::~NppProcessor() = default;

void NppProcessor::Forward(const Window& x) { m_fft->Forward(x.data(), m_spec.data()); }

void NppProcessor::Inverse(Window& x) {
    m_fft->Inverse(m_spec.data(), x.data());
    // Gives the 1/256 scaling the header states for Inverse.
    for (double& v : x) v /= kNppWindow;
}

// Builds a smoothed noise spectrum from one frame: power spectrum, then inverse to an
// autocorrelation, then a lag window, then a forward transform again.
void NppProcessor::InitialNoise(const Window& d) {
    Window x;
    for (int n = 0; n < kNppWindow; ++n) x[n] = d[n] * m_w[n];
    Forward(x);
    for (int k = 0; k < kNppBins; ++k) {
        const double re = m_spec[2 * k], im = m_spec[2 * k + 1];
        m_spec[2 * k] = (re * re + im * im) / kNppWindow;
        m_spec[2 * k + 1] = 0;
    }
    Window r;
    Inverse(r);
    r[0] *= NppLagWindow(0);
    for (int n = 1; n < 32; ++n) {
        r[n] *= NppLagWindow(n);
        r[kNppWindow - n] *= NppLagWindow(n);
    }
    // Indices 225..255 hold lags -31..-1 and were weighted in the loop above; every lag from 32 to
    // 224 is cleared.
    for (int n = 32; n <= 224; ++n) r[n] = 0;
    Forward(r);
    // The 0.001 floor keeps every noise bin positive, since later steps divide by it.
    for (int k = 0; k < kNppBins; ++k) m_noise[k] = kSqrt2 * m_spec[2 * k] + 0.001;
    m_noiseMean = SpectrumMean(m_noise);
    double energy = 0;
    for (double w : m_w) energy += w * w;
    m_snrLt = energy / 96 * 1000000 / m_noiseMean;
}

void NppProcessor::SmoothPower(const Bins& Y, double E, Bins& qinv) {
    if (!m_smoothStarted) {
        m_smoothStarted = true;
        for (int k = 0; k < kNppBins; ++k) {
            m_smooth[k] = m_noise[k] * kInvSqrt2;
            m_m1[k] = 1.22474487139159 * m_smooth[k];
            m_m2[k] = 2 * m_smooth[k] * m_smooth[k];
        }
    }
    // alphaC moves toward 1 / (r^2 + 1), floored at 0.7, where r is the mismatch between the
    // smoothed mean and the frame energy.
    const double r = SpectrumMean(m_smooth) / E - 1;
    m_alphaC = 0.7 * m_alphaC + 0.3 * std::max(1 / (r * r + 1), 0.7);
    // A long-term SNR of 0 or below (or not a number) gives the largest floor.
    const double alphaMin = m_snrLt > 0 ? std::clamp(std::pow(m_snrLt, -0.3125), 0.05, 0.3) : 0.3;
    for (int k = 0; k < kNppBins; ++k) {
        const double d = kSqrt2 * m_smooth[k] / m_noise[k] - 1;
        // A bin whose smoothed power has drifted from the noise estimate gets a smaller alpha, so
        // it follows the new power faster.
        const double alpha = std::max(0.94 * m_alphaC / (d * d + 1), alphaMin);
        m_smooth[k] = alpha * m_smooth[k] + (1 - alpha) * Y[k];
        const double beta = std::min(alpha * alpha, 0.8);
        m_m1[k] = beta * m_m1[k] + (1 - beta) * m_smooth[k];
        m_m2[k] = beta * m_m2[k] + (1 - beta) * m_smooth[k] * m_smooth[k];
        // The normalised variance of the smoothed power, capped at 0.5, drives the bias
        // compensation in MinimumSearch.
        qinv[k] = std::min(2 * (m_m2[k] - m_m1[k] * m_m1[k]) / (m_noise[k] * m_noise[k]), 0.5);
    }
}

double NppProcessor::NoiseSlope(double qm) const {
    if (qm > 0.18) return 1.32;
    // Before 49 frames, or when the variance is very low, the widest slope is used.
    if (qm < 0.03 || m_frameCount < 49) return 8.8;
    if (qm < 0.05) return 4.4;
    if (qm < 0.06) return 2.2;
    return 1.32;
}

// m_subCounter runs 0, 1, ..., 8 and then back to 0, so each sub-window spans nine calls. On the
// first call the counter is at its start value of 8, and that call closes an empty sub-window.
void NppProcessor::MinimumSearch(const Bins& qinv) {
    if (!m_minStarted) {
        m_minStarted = true;
        for (int k = 0; k < kNppBins; ++k) {
            m_actMin[k] = m_minTotal[k] = m_noise[k] * kInvSqrt2;
            for (Bins& b : m_minBuffers) b[k] = m_minTotal[k];
            m_localFlag[k] = false;
        }
    }
    const double qm = std::max(0.0, SpectrumMean(qinv));
    // bc and the two polynomials in the mean variance x scale the smoothed power; p1 feeds the
    // sub-window minimum and p2 the local minimum.
    const double bc = 1 + 1.5 * std::sqrt(qm);
    Bins& current = m_minBuffers[m_bufferIndex];
    for (int k = 0; k < kNppBins; ++k) {
        const double x = qinv[k];
        const double p1 =
            m_smooth[k] * bc * (1 + 8.066905819615052 * x * (x * x + 1.1928383595286172 * x + 1.4228633519629226));
        const double p2 =
            m_smooth[k] * bc * (1 + 1.137863051636519 * x * (x * x + 1.7051077144137983 * x + 2.9073923177534473));
        // Counter 0 opens a new sub-window in the current buffer.
        if (m_subCounter == 0) {
            current[k] = p1;
            m_actMin[k] = p2;
            m_localFlag[k] = false;
        } else if (p1 < current[k]) {
            current[k] = p1;
            m_actMin[k] = p2;
            if (m_subCounter != kSubFrames) m_localFlag[k] = true;
        }
    }
    if (m_subCounter == kSubFrames) {
        const double slope = NoiseSlope(qm);
        for (int k = 0; k < kNppBins; ++k) {
            double least = m_minBuffers[0][k];
            for (const Bins& b : m_minBuffers) least = std::min(least, b[k]);
            m_minTotal[k] = least;
            // A local minimum found inside this sub-window and within slope times the total
            // minimum replaces every buffer, so the noise estimate can rise without waiting eight
            // sub-windows.
            if (m_localFlag[k] && least < m_actMin[k] && m_actMin[k] < slope * least) {
                m_minTotal[k] = m_actMin[k];
                for (Bins& b : m_minBuffers) b[k] = m_actMin[k];
            }
        }
        m_bufferIndex = (m_bufferIndex + 1) % kSubFrames;
    } else if (m_subCounter > 0) {
        // m_noise is rewritten only at counter values 1..7, from the running minimum.
        for (int k = 0; k < kNppBins; ++k) {
            m_minTotal[k] = std::min(m_minTotal[k], m_actMin[k]);
            m_noise[k] = kSqrt2 * m_minTotal[k];
        }
    }
    m_subCounter = m_subCounter == kSubFrames ? 0 : m_subCounter + 1;
}

void NppProcessor::UpdateAbsence(const Bins& gamma) {
    if (!m_absenceStarted) {
        m_absenceStarted = true;
        m_absence.fill(0.5);
    }
    for (int k = 0; k < kNppBins; ++k) {
        // The absence probability is smoothed toward 1 on low-SNR bins and toward 0 otherwise.
        // From 0.5 with alphaQ = 0.066, one low bin gives 0.5 * 0.934 + 0.066 = 0.533.
        m_absence[k] = (1 - m_settings.alphaQ) * m_absence[k];
        if (gamma[k] < m_settings.gammaQThreshold) m_absence[k] += m_settings.alphaQ;
    }
}

void NppProcessor::AnalyzeWindow(Window& z, double P[], double Q[], double q[], double G[]) {
    const NppSettings& s = m_settings;
    Window x;
    for (int n = 0; n < kNppWindow; ++n) x[n] = m_analysis[n] * m_w[n];
    Forward(x);
    Bins Y, qinv, gamma;
    for (int k = 0; k < kNppBins; ++k) {
        P[k] = m_spec[2 * k] * m_spec[2 * k] + m_spec[2 * k + 1] * m_spec[2 * k + 1];
        Y[k] = P[k] / kNppWindow + 0.001;
    }
    const double E = SpectrumMean(Y);
    SmoothPower(Y, E, qinv);
    // MinimumSearch reads the m_smooth that SmoothPower has just updated, so this order is
    // required.
    MinimumSearch(qinv);

    double gammaMax = 0;
    for (int k = 0; k < kNppBins; ++k) {
        gamma[k] = Y[k] / m_noise[k];
        gammaMax = k == 0 ? gamma[k] : std::max(gammaMax, gamma[k]);
    }
    const double gammaMean = SpectrumMean(gamma);
    // A noise frame must pass all three tests: peak SNR, mean SNR and energy against the noise
    // mean.
    m_noiseFrame = gammaMax < s.gammaMaxThreshold && gammaMean < s.gammaThreshold &&
                   E <= 2 * s.gammaThreshold * m_noiseMean;
    for (int k = 0; k < kNppBins; ++k) q[k] = s.qMax;

    // The first frame has no previous clean power to build xi from, so it gets a fixed gain of
    // 0.12.
    if (m_frameCount == 0) {
        for (int k = 0; k < kNppBins; ++k) G[k] = 0.12;
    } else {
        for (int k = 0; k < kNppBins; ++k) {
            // Decision-directed estimate: the previous frame's clean power over the noise, plus
            // the part of gamma above 1/sqrt(2).
            m_xi[k] = s.alphaEta * m_prevClean[k] / (kNppWindow * m_noise[k]);
            if (gamma[k] > kInvSqrt2) m_xi[k] += (1 - s.alphaEta) * (gamma[k] - kInvSqrt2);
        }
        if (m_noiseFrame) {
            // On noise frames xiMin converges to 0.012 / 0.1 = 0.12.
            m_xiMin = 0.9 * m_xiMin + 0.012;
        } else {
            // The floor keeps the log finite even when the long-term SNR is near -0.5.
            const double level = std::max(m_snrLt + 0.5, std::numeric_limits<double>::min());
            m_xiMin = 0.9 * m_xiMin + 0.1 * std::min(0.25, 0.12 * std::exp(0.65 * std::log(level) - 5));
        }
        for (double& xi : m_xi) xi = std::max(xi, m_xiMin);
        if (!m_noiseFrame) {
            if (gammaMean > s.gammaThreshold) {
                m_longTermLevel = 0.9772727272727273 * m_longTermLevel + 0.022727272727272707 * E;
                // The long-term SNR changes only when the level is at least the noise mean, so
                // this update never makes it negative.
                if (m_noiseMean <= m_longTermLevel) m_snrLt = m_longTermLevel / m_noiseMean - 1;
            }
            UpdateAbsence(gamma);
            for (int k = 0; k < kNppBins; ++k) q[k] = std::min(std::max(m_absence[k], s.qMin), s.qMax);
        }
        for (int k = 0; k < kNppBins; ++k) G[k] = NppGain(s.estimator, m_xi[k], gamma[k], q[k]);
    }
    if (s.fixedGain >= 0)
        for (int k = 0; k < kNppBins; ++k) G[k] = s.fixedGain;

    for (int k = 0; k < kNppBins; ++k) {
        // The gained power is kept for the next frame's xi.
        m_prevClean[k] = G[k] * G[k] * P[k];
        m_spec[2 * k] *= G[k];
        m_spec[2 * k + 1] *= G[k];
        Q[k] = m_spec[2 * k] * m_spec[2 * k] + m_spec[2 * k + 1] * m_spec[2 * k + 1];
    }
    Inverse(z);
    for (int n = 0; n < kNppWindow; ++n) z[n] *= m_w[n];

    // The noise mean is refreshed from the noise MinimumSearch left, for the next frame's noise
    // test.
    m_noiseMean = SpectrumMean(m_noise);
    // The counter saturates instead of overflowing.
    if (m_frameCount < std::numeric_limits<int32_t>::max()) ++m_frameCount;
}

void NppProcessor::ProcessFrame(const float in[kNppFrame], double out[kNppFrame], int* voiceActivity,
                                double P[kNppBins], double Q[kNppBins], double q[kNppBins], double G[kNppBins]) {
    if (!m_started) {
        m_started = true;
        Window d{};
        // The first frame seeds the noise in window positions 0..179 at rate 1200 and at 76..255
        // otherwise; the rest of the window is zero.
        const int at = m_settings.rate == 1200 ? 0 : kNppOverlap;
        for (int n = 0; n < kNppFrame; ++n) d[at + n] = in[n];
        InitialNoise(d);
    }
    // The last 76 samples move to the front and the new 180 samples fill positions 76..255.
    std::copy(m_analysis.begin() + kNppFrame, m_analysis.end(), m_analysis.begin());
    for (int n = 0; n < kNppFrame; ++n) m_analysis[kNppOverlap + n] = in[n];

    Window z;
    AnalyzeWindow(z, P, Q, q, G);
    // The previous window's stored tail is added onto the first 76 samples; z[180..255] is kept
    // for the next call, and only z[0..179] is output, which gives the 76-sample lag.
    for (int n = 0; n < kNppOverlap; ++n) z[n] += m_tail[n];
    std::copy(z.begin() + kNppFrame, z.end(), m_tail.begin());
    std::copy(z.begin(), z.begin() + kNppFrame, out);
    // A null voiceActivity pointer is skipped.
    if (voiceActivity) *voiceActivity = m_noiseFrame ? 0 : 1;
}

void NppProcessor::ProcessFrame(const float in[kNppFrame], float out[kNppFrame], int* voiceActivity,
                                double P[kNppBins], double Q[kNppBins], double q[kNppBins], double G[kNppBins]) {
    double wide[kNppFrame];
    // Runs the double version and narrows each sample to float.
    ProcessFrame(in, wide, voiceActivity, P, Q, q, G);
    for (int n = 0; n < kNppFrame; ++n) out[n] = static_cast<float>(wide[n]);
}
