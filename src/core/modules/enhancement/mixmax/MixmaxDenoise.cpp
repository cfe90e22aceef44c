/*
 * Denoises a 16-bit signal in the log-spectral domain, weighing a mixture model of speech read
 * from a parameter file against a per-bin Gaussian noise model. MixmaxDenoise checks the input and
 * reads the model. DenoiseSignal then normalises the signal by its peak and gathers the samples
 * the VAD marks as non-speech. It takes the mean and spread of their Hann-windowed log magnitudes
 * and estimates the speech level. In each half-overlapped frame MixmaxEstimator replaces the log
 * magnitudes, the noisy phase is kept, and the inverse FFTs are overlap-added and scaled by an
 * integer gain. Optional graph buffers receive the spectra and pdf curves, and progress is
 * reported per frame.
 */
#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <new>

#include "core/dsp/Fft.h"
#include "core/dsp/Resampler.h"
#include "core/framework/Progress.h"
#include "core/modules/enhancement/mixmax/MixmaxVad.h"

// These texts reach the caller through the error string.
const char* const kMixmaxEmptySignal = "Empty signal selected";
const char* const kMixmaxBadModelFile = "Bad parameter file specified";
const char* const kMixmaxTooShort = "Not enough signal frames to work on";
const char* const kMixmaxNoNoise = "The VAD wasn`t able to recognize any noise in the signal";
const char* const kMixmaxNoEstimate = "unable to estimate clean signal";
const char* const kMixmaxSilentInput = "The signal is silent: there is nothing to denoise";
const char* const kMixmaxSilentOutput = "The cleaned signal is silent";

namespace {

// kEps keeps logarithms of zero and divisions by a zero deviation finite.
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kHalfLog2Pi = 0.5 * std::log(2 * M_PI);
const double kSqrt2Pi = std::sqrt(2 * M_PI);
// The square root of 2 in the error-function arguments is a single-precision value.
const double kSqrt2Single = static_cast<double>(1.41421354f);
constexpr int kVadRate = 8000;
constexpr int kVadFrame = 80;

// The peak as the noise collection measures it: whole 1/5000 steps of the
// magnitude (the largest magnitude for 16-bit values).
double StepPeak(const double* x, int64_t count) {
    double peak = 0;
    for (int64_t i = 0; i < count; ++i) {
        // Only whole steps count, e.g. 0.12345 gives trunc(617.25) = 617, so the peak becomes
        // 0.1234; any magnitude below 1/5000 counts as zero.
        const double d = std::fabs(std::trunc(5000 * x[i]));
        if (5000 * peak < d) peak = d / 5000;
    }
    return peak;
}

double SampleStdDev(const double* x, size_t n) {
    // Fewer than two samples give 0, which DenoiseSignal turns into a level of kEps.
    if (n < 2) return 0;
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += x[i];
    mean /= static_cast<double>(n);
    double var = 0;
    for (size_t i = 0; i < n; ++i) var += (x[i] - mean) * (x[i] - mean);
    return std::sqrt(var / static_cast<double>(n - 1));
}

// Log magnitudes of bins 0 .. N/2 of the Hann-windowed frame, and the
// complex spectrum of all N bins.
class Analyzer {
public:
    explicit Analyzer(int n) : m_n(n), m_window(MixmaxAnalysisWindow(n)), m_fft(n), m_buf(static_cast<size_t>(n)) {}
    void Run(const double* frame, double* logMag) {
        // The one buffer is reused on every call; the imaginary parts are zeroed each time.
        for (int i = 0; i < m_n; ++i) m_buf[i] = {frame[i] * m_window[i], 0.0};
        m_fft.Forward(m_buf.data(), m_buf.data());
        for (int b = 0; b <= m_n / 2; ++b) {
            const double mag = std::abs(m_buf[b]);
            // A zero bin becomes log(kEps) instead of -infinity.
            logMag[b] = std::log(mag == 0 ? kEps : mag);
        }
    }
    // Returned by reference: after Run it holds all N bins, which DenoiseSignal rewrites and
    // inverts in place.
    std::vector<std::complex<double>>& Spectrum() { return m_buf; }
    const dsp::ComplexFftPlan<double>& Fft() const { return m_fft; }

private:
    int m_n;
    std::vector<double> m_window;
    dsp::ComplexFftPlan<double> m_fft;
    std::vector<std::complex<double>> m_buf;
};

void PutPoint(const MixmaxCurve& curve, int64_t segment, int point, double value) {
    // Missing buffers and out-of-range segments or points are skipped silently.
    if (!curve.segments || segment < 0 || segment >= curve.segmentCount || point >= curve.points) return;
    if (int16_t* out = curve.segments[segment]) out[point] = MixmaxCurvePoint(value);
}

// Voice activity per sample: true for the samples of non-speech 80-sample
// frames at 8 kHz. Other rates are classified on a copy resampled to 8 kHz;
// sample j belongs to the 8 kHz frame that holds time j / rate.
std::vector<uint8_t> NoiseSampleMask(const double* x, int64_t count, int rate) {
    std::vector<uint8_t> mask(static_cast<size_t>(count), 0);
    std::vector<uint8_t> flags;
    if (rate == kVadRate) {
        flags = MixmaxVadFlags(x, count);
    } else {
        const int g = Gcd(kVadRate, rate);
        // At 16000 Hz: g = 8000, up = 1, down = 2, and taps = max(40, 24 × 2 + 1) = 49.
        const int up = kVadRate / g, down = rate / g;
        const int taps = std::max(40, 24 * std::max(up, down) + 1);
        const std::vector<double> copy = DesignAndResample(x, count, up, down, taps, 2);
        flags = MixmaxVadFlags(copy.data(), static_cast<int64_t>(copy.size()));
    }
    for (int64_t j = 0; j < count; ++j) {
        // Maps sample time to the 8 kHz frame, e.g. at 16000 Hz sample 320 is 8 kHz sample 160,
        // frame 2.
        const int64_t frame = (rate == kVadRate ? j : j * kVadRate / rate) / kVadFrame;
        // Samples past the last classified frame count as speech.
        if (frame < static_cast<int64_t>(flags.size()) && flags[static_cast<size_t>(frame)] == 0) mask[j] = 1;
    }
    return mask;
}

}  // namespace

std::vector<double> MixmaxAnalysisWindow(int n) {
    std::vector<double> w(static_cast<size_t>(n));
    // With i running 1..n, w[n-1] is 0 and w[n/2-1] is 1, and two copies shifted by n/2 sum to 1,
    // so half-overlapped frames add back at unit gain.
    for (int i = 1; i <= n; ++i) w[i - 1] = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
    return w;
}

std::vector<double> MixmaxFloorTable(int n, int sampleRate, int thresholdHz, double low, double high) {
    const int half = n / 2;
    std::vector<double> table(static_cast<size_t>(half) + 1, std::log(high));
    // Bins 0..t take log(low) and the rest log(high), with t = thresholdHz × N / rate for even N,
    // e.g. N = 256, 8000 Hz, 1000 Hz gives bins 0..32; a rate of 0 or less gives t = -1, so every
    // bin is high.
    const int64_t t = sampleRate > 0 ? static_cast<int64_t>(thresholdHz) * half * 2 / sampleRate : -1;
    if (t >= 0)
        for (int64_t b = 0; b <= std::min<int64_t>(t, half); ++b) table[b] = std::log(low);
    return table;
}

MixmaxEstimator::MixmaxEstimator(const MixmaxModel& model, const MixmaxNoiseStats& noise, double level,
                                 std::vector<double> floorTable, bool postprocessing)
    : m_model(model), m_noise(noise), m_K(model.Bins()), m_M(model.mixtures), m_floor(std::move(floorTable)),
      m_post(postprocessing) {
    // Per-component arrays hold one value per mixture and bin, at index m × K + b; the model's own
    // tables are indexed from 1.
    const size_t size = static_cast<size_t>(m_M) * m_K;
    m_mu.resize(size);
    m_sigma.resize(size);
    m_logSigma.resize(size);
    m_erfScale.resize(size);
    const double logLevel = std::log(level);
    for (int m = 0; m < m_M; ++m)
        for (int b = 0; b < m_K; ++b) {
            const size_t i = static_cast<size_t>(m) * m_K + b;
            // Adding log(level) scales the speech model to this signal's estimated speech level.
            m_mu[i] = model.means(m + 1, b + 1) + logLevel;
            m_sigma[i] = model.stdDevs(m + 1, b + 1);
            m_logSigma[i] = std::log(m_sigma[i] + kEps);
            m_erfScale[i] = kSqrt2Single * m_sigma[i] + kEps;
        }
    m_logW.resize(static_cast<size_t>(m_M));
    // A zero weight gives -infinity, so that component ends with V = -infinity.
    for (int m = 0; m < m_M; ++m) m_logW[m] = std::log(model.weights[m]);
    m_gn.resize(static_cast<size_t>(m_K));
    m_Gn.resize(static_cast<size_t>(m_K));
    m_rn.resize(static_cast<size_t>(m_K));
    m_V.resize(static_cast<size_t>(m_M));
    m_E.resize(size);
}

void MixmaxEstimator::Estimate(const double* y, double* x, MixmaxFrameTerms* terms) {
    const int K = m_K, M = m_M;
    if (terms) {
        const size_t size = static_cast<size_t>(M) * K;
        // The optional terms are resized and zeroed on every call.
        for (auto* v : {&terms->gn, &terms->Gn, &terms->rn}) v->assign(static_cast<size_t>(K), 0.0);
        for (auto* v : {&terms->gs, &terms->Gs, &terms->rs, &terms->P, &terms->E, &terms->l}) v->assign(size, 0.0);
        terms->q.assign(static_cast<size_t>(M), 0.0);
    }
    for (int b = 0; b < K; ++b) {
        const double mu = m_noise.mean[b], sd = m_noise.stdDev[b];
        const double z = (y[b] - mu) / (sd + kEps);
        m_gn[b] = -kHalfLog2Pi - std::log(sd + kEps) - 0.5 * z * z;
        m_Gn[b] = std::log(0.5 * std::erf((y[b] - mu) / (kSqrt2Single * sd + kEps)) + 0.5 + kEps);
        // rn is the noise pdf over its cdf at the observed log magnitude.
        m_rn[b] = std::exp(m_gn[b]) / (std::exp(m_Gn[b]) + kEps);
        if (terms) {
            terms->gn[b] = m_gn[b];
            terms->Gn[b] = m_Gn[b];
            terms->rn[b] = m_rn[b];
        }
    }
    double A = -std::numeric_limits<double>::infinity();
    for (int m = 0; m < M; ++m) {
        double sumL = 0;
        for (int b = 0; b < K; ++b) {
            const size_t i = static_cast<size_t>(m) * K + b;
            const double mu = m_mu[i], sd = m_sigma[i];
            const double d = y[b] - mu;
            const double z = d / (sd + kEps);
            const double gs = -kHalfLog2Pi - m_logSigma[i] - 0.5 * z * z;
            const double Gs = std::log(0.5 * std::erf(d / m_erfScale[i]) + 0.5 + kEps);
            // rs is the speech pdf over its cdf.
            const double rs = std::exp(gs - Gs);
            // P is the posterior chance that speech dominates the bin.
            const double P = rs / (rs + m_rn[b] + kEps);
            // When speech dominates, its value is y; otherwise speech lies below y, and its
            // conditional mean is that of the truncated Gaussian, mu - sd²·rs.
            m_E[i] = P * y[b] + (1 - P) * (mu - sd * sd * rs);
            const double a = gs + m_Gn[b], c = m_gn[b] + Gs;
            const double hi = std::max(a, c), lo = std::min(a, c);
            // l = log(e^a + e^c), the log likelihood of y as the larger of speech and noise;
            // factoring out the larger exponent keeps it from overflowing.
            const double l = hi + std::log(std::exp(lo - hi) + 1);
            sumL += l;
            if (terms) {
                terms->gs[i] = gs;
                terms->Gs[i] = Gs;
                terms->rs[i] = rs;
                terms->P[i] = P;
                terms->E[i] = m_E[i];
                terms->l[i] = l;
            }
        }
        // V(m) is the log weight plus the summed bin likelihoods, i.e. the unnormalised log
        // posterior of component m.
        m_V[m] = m_logW[m] + sumL;
        A = std::max(A, m_V[m]);
    }
    // Subtracting the maximum A makes the largest term exp(0) = 1 before normalising; a non-finite
    // A, e.g. every weight zero, gives a uniform posterior.
    if (std::isfinite(A)) {
        double S = 0;
        for (int m = 0; m < M; ++m) S += std::exp(m_V[m] - A);
        const double logS = std::log(S);
        for (int m = 0; m < M; ++m) m_V[m] = std::exp(m_V[m] - A - logS);
    } else {
        // No component has weight: all count alike.
        std::fill(m_V.begin(), m_V.end(), 1.0 / M);
    }
    if (terms) terms->q = m_V;
    for (int b = 0; b < K; ++b) {
        double sum = 0;
        for (int m = 0; m < M; ++m) sum += m_V[m] * m_E[static_cast<size_t>(m) * K + b];
        // The estimate is the posterior-weighted mean of the per-component expectations.
        x[b] = sum;
        // The floor is in log terms, so the cleaned magnitude never falls below low (or high)
        // times the noisy magnitude.
        if (m_post) x[b] = std::max(x[b], y[b] + m_floor[b]);
    }
    const int n = 2 * (K - 1);
    // Mirrors bins to fill all N values, so x must hold N entries: with N = 256, K = 129, x[255] =
    // x[1] .. x[129] = x[127]; bins 0 and 128 are not copied.
    for (int b = 1; b < K - 1; ++b) x[n - b] = x[b];
}

void MixmaxNoisePdfGraph(const MixmaxModel& model, int halfFrame, const MixmaxNoiseStats& noise,
                         const MixmaxCurve& curve) {
    if (!curve.segments || model.mixtures < 1) return;
    double lowLn, highLn, stepLn;
    MixmaxPdfRange(model, halfFrame, lowLn, highLn, stepLn);
    // Draws one noise Gaussian per bin over MixmaxPdfRange's grid, scaled by 32767/100, stopping
    // at the curve's point count or the top of the range.
    const int bins = std::min({halfFrame, curve.segmentCount, static_cast<int>(noise.mean.size())});
    for (int b = 0; b < bins; ++b) {
        int16_t* out = curve.segments[b];
        if (!out) continue;
        const double mu = noise.mean[b], sd = noise.stdDev[b];
        double x = lowLn;
        for (int i = 0; i < curve.points && x <= highLn; ++i, x += stepLn) {
            const double z = (x - mu) / (sd + kEps);
            out[i] = MixmaxCurvePoint(std::exp(-0.5 * z * z) / (sd * kSqrt2Pi + kEps) * 32767 / 100);
        }
    }
}

namespace {

// Everything after the model is read; x holds the signal as doubles.
bool DenoiseSignal(const MixmaxModel& model, int N, std::vector<double>& x, int sampleRate,
                   const MixmaxDenoiseParams& params, const MixmaxGraphBuffers* graphs, ProgressSink* progress,
                   std::vector<int16_t>& result, MixmaxNoiseStats& noise, std::string& error) {
    const int64_t count = static_cast<int64_t>(x.size());
    const int half = N / 2;
    const int K = half + 1;

    // ---- noise collection ----
    const double inputPeak = StepPeak(x.data(), count);
    // Silent input is refused before the peak is used as a divisor.
    if (inputPeak == 0) {
        error = kMixmaxSilentInput;
        return false;
    }
    // The VAD runs on the unscaled samples; the normalisation to peak 1 comes afterwards.
    const std::vector<uint8_t> noiseMask = NoiseSampleMask(x.data(), count, sampleRate);
    for (double& v : x) v /= inputPeak;
    int64_t noiseLength = 0;
    for (uint8_t f : noiseMask) noiseLength += f;
    if (noiseLength == 0) {
        error = kMixmaxNoNoise;
        return false;
    }
    // Noise samples are packed into whole frames, padded with zeros: 1000 samples with N = 256
    // give R = 4 and 24 trailing zeros.
    const int64_t R = (noiseLength + N - 1) / N;
    std::vector<double> noiseBuffer(static_cast<size_t>(R * N), 0.0);
    for (int64_t j = 0, k = 0; j < count; ++j)
        if (noiseMask[j]) noiseBuffer[k++] = x[j];

    // ---- noise statistics and speech level ----
    Analyzer analyzer(N);
    // 2R - 1 frames at a hop of N/2 end exactly at R × N, e.g. R = 4 gives 7 frames, the last
    // starting at 768.
    const int64_t noiseFrames = 2 * R - 1;
    noise.mean.assign(static_cast<size_t>(K), 0.0);
    noise.stdDev.assign(static_cast<size_t>(K), 0.0);
    {
        std::vector<double> sum(static_cast<size_t>(K), 0.0), logMag(static_cast<size_t>(K));
        std::vector<double> spectra(static_cast<size_t>(noiseFrames * K));
        for (int64_t f = 0; f < noiseFrames; ++f) {
            analyzer.Run(noiseBuffer.data() + f * half, spectra.data() + f * K);
            for (int b = 0; b < K; ++b) sum[b] += spectra[f * K + b];
        }
        for (int b = 0; b < K; ++b) noise.mean[b] = sum[b] / static_cast<double>(noiseFrames);
        // A single frame leaves every deviation at zero.
        if (noiseFrames > 1) {
            for (int b = 0; b < K; ++b) {
                double var = 0;
                for (int64_t f = 0; f < noiseFrames; ++f) {
                    const double d = spectra[f * K + b] - noise.mean[b];
                    var += d * d;
                }
                noise.stdDev[b] = std::sqrt(var / static_cast<double>(noiseFrames - 1));
            }
        }
    }
    const double sN = SampleStdDev(x.data(), x.size());
    const double sV = SampleStdDev(noiseBuffer.data(), noiseBuffer.size());
    // The speech level is the spread left after removing the noise variance; when noise is as
    // large as the whole signal, half the total deviation is used.
    double level = sN * sN - sV * sV > 0 ? std::sqrt(sN * sN - sV * sV) : sN / 2;
    // A constant signal has no spread at all; its level is taken as tiny.
    if (!(level > 0)) level = kEps;
    // Releases the noise buffer's memory before the frame loop.
    noiseBuffer = std::vector<double>();

    // ---- frames ----
    const int64_t L = count / N * N;
    std::vector<double> out(static_cast<size_t>(L), 0.0);
    MixmaxEstimator estimator(model, noise, level,
                              MixmaxFloorTable(N, sampleRate, params.thresholdHz, params.low, params.high),
                              params.postprocessing);
    std::vector<double> y(static_cast<size_t>(K)), xs(static_cast<size_t>(N));
    std::vector<std::complex<double>>& Y = analyzer.Spectrum();
    ReportProgress(progress, 0);
    // Frames start every half frame, and the condition keeps the last start at L - N or lower, so
    // each frame fits in the output.
    for (int64_t k = 0, s = 0; s + 1 < L - half; ++k, s += half) {
        analyzer.Run(x.data() + s, y.data());
        if (graphs)
            for (int b = 0; b < half; ++b) PutPoint(graphs->noisySpectrum, k, b, 20 * y[b]);
        estimator.Estimate(y.data(), xs.data());
        for (int b = 0; b < N; ++b) {
            const double phase = std::arg(Y[b]);
            // Magnitude from the estimate, phase from the noisy spectrum.
            Y[b] = std::exp(xs[b]) * std::complex<double>(std::cos(phase), std::sin(phase));
        }
        if (graphs)
            for (int b = 0; b < half; ++b) {
                const double mag = std::abs(Y[b]);
                PutPoint(graphs->cleanedSpectrum, k, b, 20 * std::log(mag == 0 ? kEps : mag));
            }
        analyzer.Fft().Inverse(Y.data(), Y.data());
        // Only the real part is overlap-added at the half-frame hop.
        for (int i = 0; i < N; ++i) out[s + i] += Y[i].real() / N;
        ReportProgress(progress, static_cast<int>(100 * (1 + k * half) / (L - half)));
    }

    // ---- output scale ----
    const double outputPeak = StepPeak(out.data(), L);
    if (outputPeak == 0) {
        error = kMixmaxSilentOutput;
        return false;
    }
    // An integer gain of at least 1 restores the input scale, e.g. an input peak of 12000 over an
    // output peak of 0.8 gives 15000.
    const double gain = std::fabs(std::trunc(std::ceil(inputPeak / outputPeak)));
    result.assign(static_cast<size_t>(count), 0);
    for (int64_t j = 0; j < L; ++j) result[j] = MixmaxCurvePoint(gain * out[j]);
    return true;
}

}  // namespace

bool MixmaxDenoise(const std::string& path, int16_t* samples, int64_t count, int sampleRate,
                   const MixmaxDenoiseParams& params, const MixmaxGraphBuffers* graphs, ProgressSink* progress,
                   std::string& error) {
    if (!samples || count <= 0) {
        error = kMixmaxEmptySignal;
        return false;
    }
    MixmaxModel model;
    MixmaxHeader header;
    if (!MixmaxReadModel(path, model, header)) {
        error = kMixmaxBadModelFile;
        return false;
    }
    const int N = header.frameSize;
    // At least 25 frames are needed, e.g. 6400 samples for N = 256.
    if (static_cast<double>(count) / N < 25) {
        error = kMixmaxTooShort;
        return false;
    }
    if (sampleRate <= 0) {
        error = kMixmaxNoEstimate;
        return false;
    }
    // An allocation failure anywhere below is reported as an error; samples are written only after
    // a successful run.
    try {
        std::vector<double> x(samples, samples + count);
        std::vector<int16_t> result;
        MixmaxNoiseStats noise;
        if (!DenoiseSignal(model, N, x, sampleRate, params, graphs, progress, result, noise, error)) return false;
        // result holds count values, so the whole buffer is replaced.
        std::copy(result.begin(), result.end(), samples);
        if (graphs) {
            MixmaxSpeechPdfGraph(model, N / 2, graphs->speechPdf);
            MixmaxNoisePdfGraph(model, N / 2, noise, graphs->noisePdf);
        }
    } catch (const std::bad_alloc&) {
        error = "No sufficient memory";
        return false;
    }
    // The final 100 % is reported only on success.
    ReportProgress(progress, 100);
    return true;
}
