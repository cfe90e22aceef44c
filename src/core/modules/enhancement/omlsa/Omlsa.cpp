/*
 * Enhances a signal with OMLSA-style spectral gains, replacing its samples in place.
 * MakeOmlsaSetup validates the parameters and derives frame size, hop, bin count, band limits,
 * smoothing constants and the analysis/synthesis windows. OmlsaProcessor keeps per-bin state
 * across frames: smoothed power, running minima, the noise estimate, a priori SNR and previous
 * gain. InitNoise must run before the first ProcessFrame, and frames must be processed in order.
 * RunOmlsa converts samples to reals and attaches three graphs on time segments. It then
 * overlap-adds each processed frame into a zeroed buffer and writes it back. Finally it reports
 * SNR, LSD and PESQ when a reference is given.
 */
#include "core/modules/enhancement/omlsa/Omlsa.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/dsp/Fft.h"
#include "core/framework/Progress.h"
#include "core/measures/QualityMeasures.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

// Shown as a Yes/No question after a key press during the frame loop; No ends the run as Stopped.
const char* const kOmlsaInterruptQuestion = "Calculation interrupted by User\nContinue working?";
// RunOmlsa compares the setup's error text with this string to tell an allocation failure (Failed)
// from a refused parameter (Refused).
const char* const kOmlsaAllocFailed =
    "Could not allocate memory to work on signal, please save unsaved data and exit the Wavelore";
const char* const kOmlsaWrongReference = "Wrong reference signal or file";

namespace {

// The noise power never drops below this: a frame of digital silence would
// otherwise make the a posteriori SNR 0/0.
constexpr double kLambdaFloor = 1e-12;
// Frames averaged for the first noise estimate.
constexpr int kInitialNoiseFrames = 6;
// Width in bins of the Hann kernel used for the global a priori SNR average.
constexpr int kGlobalKernel = 31;

// Nearest integer, halves upward.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }

// A value saturated into 16 bits (NaN counts as the lowest value).
int16_t Saturate16(double v) {
    if (!(v > -32768.0)) return -32768;
    if (v >= 32767.0) return 32767;
    // The cast truncates toward zero; callers round or truncate before calling.
    return static_cast<int16_t>(v);
}

}  // namespace

// Scales the per-frame smoothing constants to the hop in seconds over 24 ms. For example, 32 ms at
// 75% overlap gives 0.032*0.75/0.024 = 1.0, so alphaS stays 0.8.
double OmlsaSmoothingExponent(double frameLengthMs, int overlapPercent) {
    return frameLengthMs * 0.001 * 0.01 * overlapPercent / 0.024;
}

// Builds windows whose overlap-add over hop H reconstructs the signal. Above 68% overlap, both
// windows are the base window scaled so the squared window, summed per sample position over the
// overlapping frames, averages 1. Otherwise synthesis is the base window and analysis divides it
// by the sum of squares at its phase. The product then sums to exactly 1 at every phase.
void MakeOmlsaWindows(dsp::WindowKind kind, int M, int H, int O, std::vector<double>& analysis,
                      std::vector<double>& synthesis) {
    const std::vector<double> w = dsp::MakeWindow(kind, M);
    analysis.assign(M, 0.0);
    synthesis.assign(M, 0.0);
    if (O >= 68) {
        double sum = 0;
        for (int n = 0; n < H; ++n)
            for (int64_t j = 0; j * H < M; ++j) {
                const double v = w[(n + j * H) % M];
                sum += v * v;
            }
        const double mean = sum / H;
        // A window of zeros (two points of a Bartlett or Hann window) stays zero.
        const double scale = mean > 0 ? 1.0 / std::sqrt(mean) : 0.0;
        for (int n = 0; n < M; ++n) analysis[n] = synthesis[n] = w[n] * scale;
        return;
    }
    synthesis = w;
    for (int phase = 0; phase < H && phase < M; ++phase) {
        double sum = 0;
        for (int n = phase; n < M; n += H) sum += w[n] * w[n];
        for (int n = phase; n < M; n += H) analysis[n] = sum > 0 ? w[n] / sum : 0.0;
    }
}

OmlsaCheck MakeOmlsaSetup(const OmlsaParams& params, double fs, int64_t frames, OmlsaSetup& setup,
                          std::string& error) {
    setup = OmlsaSetup{};
    auto refuse = [&](const char* text) {
        error = text;
        return OmlsaCheck::Refused;
    };
    // Written negated so that NaN values are refused too.
    if (!(params.frameLengthMs > 0)) return refuse("Window length must have a positive value");
    // Only overlaps from 1 to 99 percent pass, so the hop can be positive.
    if (!(params.overlapPercent >= 1 && params.overlapPercent < 100))
        return refuse("Overlap must have a value between 0 and 100");
    if (!(params.noiseSmoothing >= 0 && params.noiseSmoothing <= 1))
        return refuse("Smoothing parameter must must have a value between 0 and 1, included");
    if (!(params.aprioriSmoothing >= 0 && params.aprioriSmoothing <= 1))
        return refuse("Smoothing parameter must have a value bigger or equal to 0 and smaller or equal to 1");
    if (!(fs > 0)) return refuse("The signal has no sampling rate");
    const int O = static_cast<int>(params.overlapPercent);

    // The frame length is forced even. For example, 32 ms at 8000 Hz gives 2*trunc(128) = 256
    // samples.
    const double m = 2.0 * std::trunc(params.frameLengthMs * fs * 0.0005);
    if (m < 2) return refuse("The frame must hold at least 2 samples: please enter a longer frame length");
    // A frame longer than the signal is TooShort rather than Refused; the 2^26 cap keeps M within
    // an int.
    if (m > static_cast<double>(frames) || m > (1 << 26)) {
        error = "Not enough signal frames to work on";
        return OmlsaCheck::TooShort;
    }
    setup.M = static_cast<int>(m);
    // With M=256 and 75% overlap, Mo is 192, H is 64 and K is 129 bins.
    setup.Mo = static_cast<int>(std::trunc(setup.M * O * 0.01));
    setup.H = setup.M - setup.Mo;
    if (setup.H < 1) return refuse("The frame step must be at least 1 sample: please enter a smaller overlap");
    setup.K = setup.M / 2 + 1;
    // The number of whole frames: 8100 samples give (8100-192)/64 = 123.
    setup.F = (frames - setup.Mo) / setup.H;
    // The minimum-search window length in frames, about 0.75 s. At 8000 Hz with H=64 it is
    // round(93.75) = 94.
    const double v = RoundHalfUp(0.75 * fs / setup.H);
    if (v < 1)
        return refuse(
            "The minimum search must span at least 1 frame: please enter a shorter frame length or a larger overlap");
    setup.V = v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(v);
    // The bin band for the frame-level SNR, from 500 Hz to 10 kHz. At M=256 and 8000 Hz, kl = 17
    // and ku = round(321) is capped to K = 129.
    setup.kl = static_cast<int>(RoundHalfUp(500.0 * setup.M / fs + 1));
    setup.ku = static_cast<int>(std::min<double>(RoundHalfUp(10000.0 * setup.M / fs + 1), setup.K));

    const double c = OmlsaSmoothingExponent(params.frameLengthMs, O);
    setup.alpha = params.aprioriSmoothing;
    setup.alphaD = params.noiseSmoothing;
    setup.alphaS = std::pow(0.8, c);
    setup.alphaS2 = std::pow(0.95, c);
    setup.beta = std::pow(0.7, c);
    // Converts the gain floor from dB. For example, -25 dB gives about 0.056, and xiMin is its
    // square.
    setup.gh0 = std::pow(10.0, 0.05 * params.gainFloorDb);
    setup.xiMin = setup.gh0 * setup.gh0;

    try {
        MakeOmlsaWindows(params.window, setup.M, setup.H, O, setup.analysis, setup.synthesis);
    } catch (const std::bad_alloc&) {
        error = kOmlsaAllocFailed;
        return OmlsaCheck::Refused;
    }
    // Checked after the windows, so a signal too short for one frame returns TooShort with the
    // setup otherwise filled.
    if (setup.F < 1) {
        error = "Not enough signal frames to work on";
        return OmlsaCheck::TooShort;
    }
    return OmlsaCheck::Ok;
}

// The exponential integral E1. For x up to 2 it uses a 10-term series after Euler's constant, and
// above 2 a continued fraction. Zero is moved to 1e-10 so the log stays finite.
double OmlsaExpint(double x) {
    if (x == 0) x = 1e-10;
    if (x <= 2) {
        double sum = 0, term = 1;  // term = (-x)^n / n!
        for (int n = 1; n <= 10; ++n) {
            term *= -x / n;
            sum += term / n;
        }
        return -0.5772156649 - std::log(x) - sum;
    }
    const double a5 = x + 5 / (1 + 5 / x);
    const double a4 = x + 4 / (1 + 4 / a5);
    const double a3 = x + 3 / (1 + 3 / a4);
    const double a2 = x + 2 / (1 + 2 / a3);
    const double a1 = x + 1 / (1 + 1 / a2);
    return std::exp(-x) / a1;
}

// Maps a smoothed SNR in dB to a probability. It gives 0.05 at or below -10 dB and 1 from -5 dB
// up, linear between: -7.5 dB gives 0.05 + 0.5*0.95 = 0.525.
double OmlsaLevelProbability(double levelDb) {
    if (levelDb <= -10) return 0.05;
    if (levelDb < -5) return 0.05 + (levelDb + 10) / 5 * 0.95;
    return 1.0;
}

// m_spec holds K complex bins interleaved as real, imaginary (2K = M+2 values). m_G2gamma starts
// at 1, so the first frame's a priori SNR begins from alpha.
OmlsaProcessor::OmlsaProcessor(const OmlsaSetup& setup) : m_setup(setup) {
    const int K = setup.K;
    m_fft = std::make_unique<dsp::RealFft<double>>(setup.M);
    m_time.assign(setup.M, 0.0);
    m_spec.assign(setup.M + 2, 0.0);
    for (auto* v : {&m_Y2, &m_Sf, &m_S, &m_Smin, &m_Stmp, &m_S2, &m_Smin2, &m_Stmp2, &m_lambda, &m_gamma, &m_xi,
                    &m_zeta, &m_zetaGlobal, &m_Plocal, &m_Pglobal, &m_q, &m_p, &m_G, &m_noisyDb, &m_cleanedDb,
                    &m_refDb})
        v->assign(K, 0.0);
    m_G2gamma.assign(K, 1.0);
    // The 31-point Hann window, normalised to sum 1.
    m_globalKernel = dsp::MakeWindow(dsp::WindowKind::Hann, kGlobalKernel);
    double sum = 0;
    for (double h : m_globalKernel) sum += h;
    for (double& h : m_globalKernel) h /= sum;
}

OmlsaProcessor::~OmlsaProcessor() = default;

// Windows a frame with the analysis window and leaves its transform in m_spec. ProcessFrame
// depends on that: it later scales m_spec, so the input's spectrum must be the last one computed.
void OmlsaProcessor::Spectrum(const double* x, double* power) {
    const int M = m_setup.M;
    for (int n = 0; n < M; ++n) m_time[n] = x[n] * m_setup.analysis[n];
    m_fft->Forward(m_time.data(), m_spec.data());
    for (int k = 0; k < m_setup.K; ++k) power[k] = m_spec[2 * k] * m_spec[2 * k] + m_spec[2 * k + 1] * m_spec[2 * k + 1];
}

// The first noise estimate is the mean power of the first min(F, 6) frames, floored per bin.
void OmlsaProcessor::InitNoise(const double* x) {
    const int K = m_setup.K;
    const int64_t frames = std::min<int64_t>(m_setup.F, kInitialNoiseFrames);
    std::fill(m_lambda.begin(), m_lambda.end(), 0.0);
    for (int64_t f = 0; f < frames; ++f) {
        Spectrum(x + f * m_setup.H, m_Y2.data());
        for (int k = 0; k < K; ++k) m_lambda[k] += m_Y2[k];
    }
    for (int k = 0; k < K; ++k) m_lambda[k] = std::max(m_lambda[k] / static_cast<double>(frames), kLambdaFloor);
}

// Adds the frame's synthesis-windowed output into `out` rather than overwriting it, so the caller
// must pass a zeroed buffer and overlapping frames sum.
void OmlsaProcessor::ProcessFrame(const double* x, double* out, const double* ref) {
    const OmlsaSetup& s = m_setup;
    const int K = s.K, M = s.M;
    ++m_frame;

    // 1-2: power spectrum and its smoothing over frequency.
    if (ref) {
        // The reference is transformed before the input, so m_spec ends holding the input's
        // spectrum for the gain step.
        Spectrum(ref, m_Y2.data());
        for (int k = 0; k < K; ++k) m_refDb[k] = 10 * std::log10(m_Y2[k]);
    }
    Spectrum(x, m_Y2.data());
    for (int k = 0; k < K; ++k) {
        // A [0.25, 0.5, 0.25] smoothing over bins; a missing neighbour at either edge counts as
        // zero.
        const double lo = k > 0 ? m_Y2[k - 1] : 0.0, hi = k + 1 < K ? m_Y2[k + 1] : 0.0;
        m_Sf[k] = 0.25 * lo + 0.5 * m_Y2[k] + 0.25 * hi;
    }
    // 3-6: the smoothed power and its minima.
    if (m_frame == 1) {
        // The first frame seeds the smoothed power and all minima, so the min updates below start
        // from real values rather than zeros.
        m_S = m_Smin = m_Stmp = m_Sf;
        m_S2 = m_Smin2 = m_Stmp2 = m_Y2;
    }
    for (int k = 0; k < K; ++k) {
        m_S[k] = s.alphaS * m_S[k] + (1 - s.alphaS) * m_Sf[k];
        m_Smin[k] = std::min(m_Smin[k], m_S[k]);
        m_Stmp[k] = std::min(m_Stmp[k], m_S[k]);
        // The second tracking pass updates only bins whose power stays under five times the first
        // minimum.
        if (m_Y2[k] < 5 * m_Smin[k]) {
            m_S2[k] = (1 - s.alphaD) * m_Y2[k] + s.alphaS2 * m_S2[k];
            m_Smin2[k] = std::min(m_Smin2[k], m_S[k]);
            m_Stmp2[k] = std::min(m_Stmp2[k], m_S[k]);
        }
    }
    // Every V frames each minimum takes the window's running minimum, and the running minimum
    // restarts from the current value.
    if (m_frame % s.V == 0) {
        m_Smin = m_Stmp;
        m_Stmp = m_S;
        m_Smin2 = m_Stmp2;
        m_Stmp2 = m_S2;
    }
    // 7-8: noise and a posteriori SNR.
    for (int k = 0; k < K; ++k) {
        // Noise adapts only in bins judged speech-free by the second minimum; other bins keep the
        // previous estimate.
        if (m_S[k] < 5 * m_Smin2[k]) m_lambda[k] = s.alphaD * m_lambda[k] + (1 - s.alphaD) * m_Y2[k];
        m_lambda[k] = std::max(m_lambda[k], kLambdaFloor);
        m_gamma[k] = m_Y2[k] / m_lambda[k];
    }
    // The DC bin's a posteriori SNR is forced to 1.
    m_gamma[0] = 1;

    // 9-12: a priori speech absence probability.
    bool localPositive = true, globalPositive = true;
    for (int k = 0; k < K; ++k) {
        // zeta smooths the previous frame's xi. On the first frame m_xi is all zero, so zeta is
        // zero and the fallback probabilities below are used.
        m_zeta[k] = s.beta * m_zeta[k] + (1 - s.beta) * m_xi[k];
        if (!(m_zeta[k] > 0)) localPositive = false;  // the local kernel is [0, 1, 0]
    }
    constexpr int half = kGlobalKernel / 2;
    for (int k = 0; k < K; ++k) {
        double sum = 0;
        // The kernel is clipped at the spectrum edges without renormalising, so edge bins average
        // over less than a full weight.
        const int j0 = std::max(0, half - k), j1 = std::min(kGlobalKernel - 1, half + (K - 1 - k));
        for (int j = j0; j <= j1; ++j) sum += m_globalKernel[j] * m_zeta[k + j - half];
        m_zetaGlobal[k] = sum;
        if (!(sum > 0)) globalPositive = false;
    }
    for (int k = 0; k < K; ++k) {
        // If any smoothed SNR is not positive, its log would not be finite, so all bins take the
        // fallback instead: 0.05 for bin 0 and 1 elsewhere.
        m_Plocal[k] = localPositive ? OmlsaLevelProbability(10 * std::log10(m_zeta[k])) : (k == 0 ? 0.05 : 1.0);
        m_Pglobal[k] =
            globalPositive ? OmlsaLevelProbability(10 * std::log10(m_zetaGlobal[k])) : (k == 0 ? 0.05 : 1.0);
    }
    // A band starting past the last bin collapses to the last bin alone, so the mean below never
    // divides by zero.
    const int kHigh = std::min(s.ku, K - 1);
    const int kLow = std::min(s.kl, kHigh);  // a band beyond the last bin shrinks to that bin
    double zetaFrame = 0;
    for (int k = kLow; k <= kHigh; ++k) zetaFrame += m_zeta[k];
    zetaFrame /= (kHigh - kLow + 1);
    const double delta = zetaFrame - m_zetaFramePrev;
    m_zetaFramePrev = zetaFrame;
    double pFrame = 0.05;
    // Rising SNR sets the peak (clamped to 0..10 dB) and gives 1. Falling SNR gives 1 within 5 dB
    // of the peak and 0.05 beyond 10 dB, linear between. For example, peak 8 and z 0 give 0.05 +
    // 0.4*0.95 = 0.43.
    if (zetaFrame > 0) {
        const double z = 10 * std::log10(zetaFrame);
        if (z <= -10) pFrame = 0.05;
        else if (delta >= 0) {
            m_zetaPeak = std::min(std::max(z, 0.0), 10.0);
            pFrame = 1;
        } else if (z >= m_zetaPeak - 5) pFrame = 1;
        else if (z <= m_zetaPeak - 10) pFrame = 0.05;
        else pFrame = 0.05 + (z - m_zetaPeak + 10) / 5 * 0.95;
    }

    // 12-16: probabilities and the gain.
    for (int k = 0; k < K; ++k) {
        // The absence probability is capped at 0.95 so q/(1-q) stays finite.
        const double q = std::min(1 - m_Plocal[k] * m_Pglobal[k] * pFrame, 0.95);
        // Decision-directed estimate: the previous frame's G^2*gamma blended with the current
        // instantaneous SNR, floored at xiMin.
        double xi = s.alpha * m_G2gamma[k] + (1 - s.alpha) * std::max(m_gamma[k] - 1, 0.0);
        xi = std::max(xi, s.xiMin);
        const double v = m_gamma[k] * xi / (1 + xi);
        const double p = 1 / (1 + q / (1 - q) * (1 + xi) * std::exp(-v));
        // Above v = 5, exp(0.5*E1(v)) is close to 1, so the series is skipped.
        const double gh1 = v > 5 ? xi / (1 + xi) : xi / (1 + xi) * std::exp(0.5 * OmlsaExpint(v));
        // Geometric blend of the speech gain and the floor, weighted by the presence probability,
        // then floored at gh0.
        double g = std::pow(gh1, p) * std::pow(s.gh0, 1 - p);
        g = std::max(g, s.gh0);
        m_q[k] = q;
        m_xi[k] = xi;
        m_p[k] = p;
        m_G[k] = g;
        // Kept for the next frame's a priori SNR.
        m_G2gamma[k] = g * g * m_gamma[k];
    }

    // 17-18: the cleaned frame and its spectra.
    for (int k = 0; k < K; ++k) {
        m_noisyDb[k] = 10 * std::log10(m_Y2[k]);
        // Scales the input spectrum left in m_spec by Spectrum at the start of this call.
        m_spec[2 * k] *= m_G[k];
        m_spec[2 * k + 1] *= m_G[k];
        m_cleanedDb[k] = m_noisyDb[k] + 20 * std::log10(m_G[k]);
    }
    // The real inverse ignores the imaginary parts of bins 0 and M/2, as the
    // real part of the full complex inverse does.
    m_fft->Inverse(m_spec.data(), m_time.data());
    const double scale = 1.0 / M;
    // Overlap-add into the caller's buffer at this frame's offset.
    for (int n = 0; n < M; ++n) out[n] += m_time[n] * scale * s.synthesis[n];
}

// The reference must be mono with the same rate, length and sample size as w.
bool OmlsaReferenceFits(const Wav& w, const Wav& reference) {
    return reference.m_channels == 1 && reference.m_sampleRate == w.m_sampleRate &&
           reference.m_frames == w.m_frames && reference.m_bitsPerSample == w.m_bitsPerSample;
}

namespace {

// Samples as reals: 16 bits x / 32768, 8 bits x / 128 - 1.
void ToReals(const Wav& w, std::vector<double>& out) {
    // One real per sample frame; 8-bit samples are unsigned, so 0..255 maps to -1..0.992.
    out.resize(static_cast<size_t>(w.m_frames));
    if (w.m_bitsPerSample == 16) {
        const int16_t* s = w.Samples16();
        for (size_t i = 0; i < out.size(); ++i) out[i] = s[i] / 32768.0;
    } else {
        const uint8_t* s = w.Samples8();
        for (size_t i = 0; i < out.size(); ++i) out[i] = s[i] / 128.0 - 1;
    }
}

// The graph records of the run on w's time segments: curves[0..] in the
// order spectrum curves, presence, absence.
struct OmlsaGraphs {
    std::vector<int16_t**> spectrum;  // reference (optional), noisy, cleaned
    int16_t** presence = nullptr;
    int16_t** absence = nullptr;
    // Segment count set by AllocSegments, which may exceed the number of frames processed.
    uint32_t segments = 0;
};

// Segments of M samples overlapping by Mo match the processing frames one to one. Graph 0 holds
// the spectra, graph 1 the presence probability and graph 2 the absence probability, each with K
// points up to the Nyquist frequency.
bool AttachGraphs(Wav& w, const OmlsaSetup& s, bool withReference, OmlsaGraphs& g, std::string& error) {
    if (!w.AllocSegments(SegmentSetTime, s.M, s.Mo, 3, 1)) {
        error = "problem in adding segmentation";
        return false;
    }
    g.segments = w.m_segmentCount[SegmentSetTime];
    const double nyquist = w.m_sampleRate / 2.0;
    const uint8_t spectrumCurves = withReference ? 3 : 2;
    if (!w.AddSegmentGraph(SegmentSetTime, 0, s.K, spectrumCurves, "Spectrum", "Hz", "dB", false, -32768, 32767, 0,
                           nyquist, true, 1, 1, 1) ||
        !w.AddSegmentGraph(SegmentSetTime, 1, s.K, 1, "Speech Presence Probability", "Hz", "", true, -1, 1, 0,
                           nyquist, true, 1, 1, 1) ||
        !w.AddSegmentGraph(SegmentSetTime, 2, s.K, 1, "A Priori Speech Absence Probability", "Hz", "", true, -1, 1,
                           0, nyquist, true, 1, 1, 1)) {
        error = "problem in adding a popup window";
        return false;
    }
    std::vector<const char*> labels;
    if (withReference) labels.push_back("Reference Spectrum");
    labels.push_back("Noisy Spectrum");
    labels.push_back("Cleaned Spectrum");
    // The order of g.spectrum follows the labels; RunOmlsa relies on it when it advances `curve`.
    g.spectrum.assign(labels.size(), nullptr);
    for (size_t i = 0; i < labels.size(); ++i)
        if (!w.AddSegmentCurve(SegmentSetTime, 0, labels[i], TrackStylePolyline, &g.spectrum[i])) {
            error = "problem in adding the data!";
            return false;
        }
    if (!w.AddSegmentCurve(SegmentSetTime, 1, "", TrackStylePolyline, &g.presence) ||
        !w.AddSegmentCurve(SegmentSetTime, 2, "", TrackStylePolyline, &g.absence)) {
        error = "problem in adding the data!";
        return false;
    }
    return true;
}

// Rounds each dB value half up and saturates it into 16 bits.
void StoreDb(int16_t* dst, const std::vector<double>& db) {
    for (size_t k = 0; k < db.size(); ++k) dst[k] = Saturate16(std::floor(db[k] + 0.5));
}

// A probability of 1 scales to 32768 and saturates to 32767.
void StoreProbability(int16_t* dst, const std::vector<double>& p) {
    for (size_t k = 0; k < p.size(); ++k) dst[k] = Saturate16(std::floor(32768 * p[k] + 0.5));
}

}  // namespace

// Overwrites w's samples and name only after all frames finish. Every failure or stop after the
// graphs are attached frees w's segments again.
OmlsaOutcome RunOmlsa(Wav& w, const Wav* reference, const OmlsaParams& params, ProgressSink* progress,
                      const OmlsaKeyProbe& keyPending, OmlsaRun& out) {
    out = OmlsaRun{};
    OmlsaSetup setup;
    switch (MakeOmlsaSetup(params, w.m_sampleRate, w.m_frames, setup, out.error)) {
    case OmlsaCheck::Ok: break;
    // Only the allocation message counts as a failure; every other setup refusal is a parameter
    // error.
    case OmlsaCheck::Refused: return out.error == kOmlsaAllocFailed ? OmlsaOutcome::Failed : OmlsaOutcome::Refused;
    case OmlsaCheck::TooShort: return OmlsaOutcome::TooShort;
    }
    // Checked after setup, so parameter errors are reported before a wrong reference.
    if (reference && !OmlsaReferenceFits(w, *reference)) {
        out.error = kOmlsaWrongReference;
        return OmlsaOutcome::Refused;
    }

    std::vector<double> x, ref, y;
    std::unique_ptr<OmlsaProcessor> processor;
    OmlsaGraphs graphs;
    try {
        ToReals(w, x);
        if (reference) ToReals(*reference, ref);
        // Zeroed because ProcessFrame accumulates into it.
        y.assign(x.size(), 0.0);
        processor = std::make_unique<OmlsaProcessor>(setup);
        if (!AttachGraphs(w, setup, reference != nullptr, graphs, out.error)) {
            w.FreeSegments();
            return OmlsaOutcome::Failed;
        }
    } catch (const std::bad_alloc&) {
        w.FreeSegments();
        out.error = kOmlsaAllocFailed;
        return OmlsaOutcome::Failed;
    }

    // Must precede the first ProcessFrame: the noise estimate starts from these frames.
    processor->InitNoise(x.data());
    // Frame f starts at sample (f-1)*H, which matches segment f-1.
    for (int64_t f = 1; f <= setup.F; ++f) {
        const int64_t t = (f - 1) * setup.H;
        processor->ProcessFrame(x.data() + t, y.data() + t, reference ? ref.data() + t : nullptr);
        const uint32_t seg = static_cast<uint32_t>(f - 1);
        size_t curve = 0;
        // The reference curve, when present, is first, so the noisy and cleaned curves shift one
        // place.
        if (reference) StoreDb(graphs.spectrum[curve++][seg], processor->ReferenceDb());
        StoreDb(graphs.spectrum[curve++][seg], processor->NoisyDb());
        StoreDb(graphs.spectrum[curve][seg], processor->CleanedDb());
        StoreProbability(graphs.presence[seg], processor->PresenceProbability());
        StoreProbability(graphs.absence[seg], processor->AbsenceProbability());

        ReportProgress(progress, static_cast<int>(100 * f / setup.F));
        // Stopping here leaves w's samples and name untouched, since they are written only after
        // the loop.
        if (keyPending && keyPending() && !AskYesNo(kOmlsaInterruptQuestion, "Wavelore")) {
            w.FreeSegments();
            return OmlsaOutcome::Stopped;
        }
    }
    // One segment more than frames: it repeats the last frame's values.
    if (graphs.segments > static_cast<uint64_t>(setup.F)) {
        const size_t K = static_cast<size_t>(setup.K);
        const uint32_t last = static_cast<uint32_t>(setup.F - 1);
        for (uint32_t seg = last + 1; seg < graphs.segments; ++seg) {
            for (int16_t** c : graphs.spectrum) std::copy(c[last], c[last] + K, c[seg]);
            std::copy(graphs.presence[last], graphs.presence[last] + K, graphs.presence[seg]);
            std::copy(graphs.absence[last], graphs.absence[last] + K, graphs.absence[seg]);
        }
    }

    // The cleaned samples; everything after the last frame is silence.
    const int64_t covered = (setup.F - 1) * setup.H + setup.M;
    for (int64_t i = covered; i < static_cast<int64_t>(y.size()); ++i) y[i] = 0;
    if (w.m_bitsPerSample == 16) {
        int16_t* s = w.Samples16();
        // Values are truncated toward zero and saturated, so an output of 1.0 becomes 32767.
        for (size_t i = 0; i < y.size(); ++i) s[i] = Saturate16(std::trunc(32768 * y[i]));
    } else {
        uint8_t* s = w.Samples8();
        for (size_t i = 0; i < y.size(); ++i) {
            // Samples are mapped back to unsigned 8 bits and clamped to 0..255.
            const double v = std::trunc(128 * (y[i] + 1));
            s[i] = static_cast<uint8_t>(v <= 0 ? 0 : (v >= 255 ? 255 : v));
        }
    }
    w.m_name += " (OMLSA)";

    out.report = "Omlsa module has been applied:\r\n\r\n";
    if (reference) {
        const unsigned K = static_cast<unsigned>(setup.K);
        // The measures get the bin count K of this run.
        out.report += "Segmental SNR\t: " + ComputeSegmentalSnrText(reference, &w, K, 0) +
                      "\r\nLSD\t\t: " + ComputeLsdText(reference, &w, K, 0) +
                      "\r\nPESQMOS\t: " + ComputePesqText(reference, &w);
    } else {
        out.report += "Select original file in order to evaluate segmental SNR, LSD & PESQ.";
    }
    return OmlsaOutcome::Done;
}
