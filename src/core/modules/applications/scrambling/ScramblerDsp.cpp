/*
 * Scrambles and descrambles 8 kHz speech with kN-point spectra. RunScrambler pads the samples to
 * whole blocks of K frames and draws a key from a clock-seeded Random15: the per-frame inversion
 * flags and a permutation of the K × U cells. It also fills a ScramblerSetup with the window and
 * the filter magnitude spectra. Each block goes through ScrambleBlock into a buffer U times as
 * long: the frames are windowed, inverted, band-passed, padded with random dummy lines and split
 * into U bands, and the cells are permuted in time. Keeping every U-th sample gives the scrambled
 * signal. That signal is taken back up by zero insertion, and DescrambleBlock reverses the steps
 * before SmoothBlockEdges evens out the frame edges.
 */
#include "core/modules/applications/scrambling/ScramblerDsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "core/dsp/Fft.h"

namespace {

// This is the sampling rate in Hz. Cut-offs given in Hz are divided by it.
constexpr double kRate = 8000.0;
constexpr int kN = kScramblerFftSize;

// Zeroth-order modified Bessel function of the first kind, by its series.
double BesselI0(double x) {
    // Each term is the previous one times (x²/4) / k², which gives Σ (x²/4)^k / (k!)². The sum
    // stops when a term falls below 1e-17 of the sum, or after 200 terms. At x = 0 it returns 1.
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

std::vector<double> Kaiser(int n, double beta) {
    std::vector<double> w(static_cast<size_t>(n));
    const double denom = BesselI0(beta);
    for (int i = 0; i < n; ++i) {
        // r runs from -1 to 1 across the window, giving 1 at the centre and 1 / I0(beta) at the
        // ends. A single-sample window is 1. The max guards against rounding that makes 1 - r²
        // slightly negative.
        const double r = n > 1 ? 2.0 * i / (n - 1) - 1.0 : 0.0;
        w[static_cast<size_t>(i)] = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / denom;
    }
    return w;
}

// Ideal low-pass (cut-off in Hz) sampled about the centre (n - 1) / 2.
double IdealLowPass(double cutoff, double t) {
    const double fc = cutoff / kRate;
    // This is the limit at t = 0. For example, a 2000 Hz cut-off gives fc 0.25 and a centre value
    // of 0.5.
    if (t == 0.0) return 2.0 * fc;
    return std::sin(2.0 * std::numbers::pi * fc * t) / (std::numbers::pi * t);
}

// Kaiser-windowed ideal filter passing low .. high Hz (low 0: low-pass; high
// 4000: high-pass, which needs an odd length).
std::vector<double> DesignBand(int n, double low, double high, double beta) {
    const std::vector<double> w = Kaiser(n, beta);
    std::vector<double> h(static_cast<size_t>(n));
    const double centre = (n - 1) / 2.0;
    for (int i = 0; i < n; ++i) {
        const double t = i - centre;
        // At the Nyquist limit the upper low-pass becomes a unit impulse, an all-pass. It lands on
        // a tap only when the centre falls on an integer, which is why a high-pass needs an odd
        // length.
        const double top = high >= kRate / 2 ? (t == 0.0 ? 1.0 : 0.0) : IdealLowPass(high, t);
        const double bottom = low <= 0.0 ? 0.0 : IdealLowPass(low, t);
        h[static_cast<size_t>(i)] = (top - bottom) * w[static_cast<size_t>(i)];
    }
    // Exactly symmetric (linear phase), whatever the rounding of either half.
    for (int i = 0; i < n / 2; ++i) h[static_cast<size_t>(n - 1 - i)] = h[static_cast<size_t>(i)];
    return h;
}

std::vector<double> DesignBandPass() {
    // Half gain at 308 and 3946 Hz; the bandwidth is chosen so that the
    // centre tap is 0.9097146013789 once a multiple of the window has been
    // taken away to leave no gain at 0 Hz.
    constexpr int kTaps = 381;
    // For an ideal band-pass, the centre tap equals twice the bandwidth divided by the rate. So
    // this tap fixes a bandwidth of tap × 4000 Hz, about 3639 Hz with no correction, which is the
    // span from 308 to 3946 Hz.
    constexpr double kCentreTap = 0.9097146013789;
    constexpr double kBeta = 7.0;
    constexpr double kMid = (308.0 + 3946.0) / 2.0;
    const std::vector<double> w = Kaiser(kTaps, kBeta);
    double windowSum = 0.0;
    for (double v : w) windowSum += v;
    double correction = 0.0;
    std::vector<double> h;
    for (int pass = 0; pass < 6; ++pass) {
        const double bandwidth = (kCentreTap + correction) * kRate / 2.0;
        h = DesignBand(kTaps, kMid - bandwidth / 2.0, kMid + bandwidth / 2.0, kBeta);
        double sum = 0.0;
        for (double v : h) sum += v;
        // The window's centre is 1, so the later subtraction of w × sum / windowSum lowers the
        // centre tap by this correction. Widening the band by it beforehand lets the final centre
        // tap meet its target. Six passes let the correction settle.
        correction = sum / windowSum;
    }
    double sum = 0.0;
    for (double v : h) sum += v;
    // The taps now sum to exactly 0 (no gain at 0 Hz), since the window's total times sum /
    // windowSum is sum.
    for (int i = 0; i < kTaps; ++i) h[static_cast<size_t>(i)] -= w[static_cast<size_t>(i)] * sum / windowSum;
    for (int i = 0; i < kTaps / 2; ++i) h[static_cast<size_t>(kTaps - 1 - i)] = h[static_cast<size_t>(i)];
    return h;
}

std::vector<std::vector<double>> DesignBandSet(int bands) {
    static constexpr int kLengths2[] = {334, 343};
    static constexpr int kLengths4[] = {334, 334, 334, 343};
    static constexpr int kLengths8[] = {341, 369, 369, 369, 369, 369, 369, 371};
    // Any band count other than 2 or 4 uses the 8-band lengths. ScrBandFilters accepts only 2, 4
    // and 8.
    const int* lengths = bands == 2 ? kLengths2 : bands == 4 ? kLengths4 : kLengths8;
    // Half gain a few hertz inside each inner band edge.
    const double inset = bands == 8 ? 4.0 : 8.0;
    const double beta = bands == 8 ? 3.3 : 7.5;
    std::vector<std::vector<double>> set;
    for (int j = 0; j < bands; ++j) {
        // The bands split 0 .. 4000 Hz equally, each pulled in by the inset. For example, with 4
        // bands, band 1 passes 1008 .. 1992 Hz. The first band is a low-pass and the last a
        // high-pass.
        const double low = j == 0 ? 0.0 : j * 4000.0 / bands + inset;
        const double high = j == bands - 1 ? 4000.0 : (j + 1) * 4000.0 / bands - inset;
        set.push_back(DesignBand(lengths[j], low, high, beta));
    }
    return set;
}

const dsp::ComplexFftPlan<double>& Plan() {
    // Each thread builds its kN-point plan once, and RealSpectrum and InverseRealPart reuse it.
    thread_local const dsp::ComplexFftPlan<double> plan(kN);
    return plan;
}

std::vector<double> MakeCosineWindow(int n, double a0, double a1, double a2) {
    std::vector<double> w(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const double x = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        // The constants are 2π and 4π rounded. x runs from 0 to 1, so both ends equal a0 - a1 +
        // a2: about 0 for Hann and 0.08 for Hamming.
        w[static_cast<size_t>(i)] = a0 - a1 * std::cos(6.2832 * x) + a2 * std::cos(12.5664 * x);
    }
    return w;
}

// Integer part toward zero, held within 32 bits.
int64_t TruncatedSample(double v) {
    // NaN gives 0. Other values are clamped to ±2147483647 and truncated toward zero, so -3.7
    // becomes -3.
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 2147483647.0;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

int SaturateSample(int64_t v, int bitsPerSample) {
    // 8-bit samples are unsigned 0 .. 255, and every other width is held to the 16-bit range.
    return bitsPerSample == 8 ? static_cast<int>(std::clamp<int64_t>(v, 0, 255))
                              : static_cast<int>(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

const std::vector<double>& ScrBandPassFilter() {
    // Designed on the first call and shared by every later call.
    static const std::vector<double> taps = DesignBandPass();
    return taps;
}

const std::vector<double>& ScrBandFilters(int bands, int band) {
    static const std::vector<std::vector<double>> two = DesignBandSet(2), four = DesignBandSet(4),
                                                  eight = DesignBandSet(8);
    // The set is chosen before the check, but nothing is read from it before an invalid count
    // throws. A band index outside the set throws from at().
    const auto& set = bands == 2 ? two : bands == 4 ? four : eight;
    if (bands != 2 && bands != 4 && bands != 8) throw std::invalid_argument("band count");
    return set.at(static_cast<size_t>(band));
}

std::vector<double> ScrFilterMagnitude(const std::vector<double>& taps) {
    // These are the magnitudes of the taps zero-padded to kN. ScrambleFrames and DescrambleBlock
    // use them as zero-phase gains, line by line.
    const std::vector<ScrComplex> s = RealSpectrum(taps.data(), static_cast<int>(taps.size()), kN);
    std::vector<double> m(s.size());
    for (size_t k = 0; k < s.size(); ++k) m[k] = std::abs(s[k]);
    return m;
}

std::vector<double> MakeRectangularWindow(int n) { return std::vector<double>(static_cast<size_t>(std::max(n, 0)), 1.0); }
std::vector<double> MakeHannWindow(int n) { return MakeCosineWindow(n, 0.5, 0.5, 0.0); }
std::vector<double> MakeHammingWindow(int n) { return MakeCosineWindow(n, 0.54, 0.46, 0.0); }
std::vector<double> MakeBlackmanWindow(int n) { return MakeCosineWindow(n, 0.42, 0.5, 0.08); }

std::vector<double> MakeBartlettWindow(int n) {
    std::vector<double> w(static_cast<size_t>(std::max(n, 0)));
    // The ends are not zero. For example, n = 3 gives 0.5, 1, 0.5.
    for (int i = 0; i < n; ++i) w[static_cast<size_t>(i)] = 1.0 - std::abs(2.0 * i - n + 1) / (n + 1);
    return w;
}

std::vector<double> MakeScramblerWindow(ScrWindowKind kind, int n) {
    switch (kind) {
    case ScrWindowKind::Bartlett: return MakeBartlettWindow(n);
    case ScrWindowKind::Blackman: return MakeBlackmanWindow(n);
    case ScrWindowKind::Hamming: return MakeHammingWindow(n);
    case ScrWindowKind::Hann: return MakeHannWindow(n);
    case ScrWindowKind::Rectangular: break;
    }
    // Rectangular, and any value outside the listed kinds, gives all ones.
    return MakeRectangularWindow(n);
}

std::vector<ScrComplex> RealSpectrum(const double* values, int count, int n) {
    std::vector<ScrComplex> s(static_cast<size_t>(n));
    // Input longer than n is cut, and shorter input is zero-padded.
    const int used = std::min(count, n);
    for (int i = 0; i < used; ++i) s[static_cast<size_t>(i)] = values[i];
    if (n == kN) {
        Plan().Forward(s.data(), s.data());
    } else {
        // Sizes other than kN build a plan for this call only.
        const dsp::ComplexFftPlan<double> plan(n);
        plan.Forward(s.data(), s.data());
    }
    return s;
}

std::vector<double> InverseRealPart(const ScrComplex* spectrum, int n) {
    std::vector<ScrComplex> t(spectrum, spectrum + n);
    if (n == kN) {
        Plan().Inverse(t.data(), t.data());
    } else {
        const dsp::ComplexFftPlan<double> plan(n);
        plan.Inverse(t.data(), t.data());
    }
    std::vector<double> out(static_cast<size_t>(n));
    // Only the real part is kept, divided by n. Any imaginary part is dropped.
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = t[static_cast<size_t>(i)].real() / n;
    return out;
}

void AlternateSigns(double* values, int n) {
    // Multiplying by (-1)^k shifts the spectrum by half the sampling rate, which mirrors a real
    // signal's band: the frequency inversion.
    for (int k = 1; k < n; k += 2) values[k] = -values[k];
}

std::vector<double> Convolve(const double* a, const double* b, int n) {
    if (n <= 0) return {};
    // A full linear convolution of two length-n inputs has 2n - 1 outputs.
    std::vector<double> c(static_cast<size_t>(2 * n - 1), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) c[static_cast<size_t>(i + j)] += a[i] * b[j];
    return c;
}

void SmoothBlockEdges(std::vector<double>& buffer, int step, int blocks, int framesPerBlock) {
    // At every frame edge p, the 30 samples p - 15 .. p + 14 are replaced by a 30-tap Hann moving
    // average, normalised by the window's sum. The kernel is zero-padded to 60 so that it can be
    // convolved with 60 samples. Edges are taken in order and in place.
    constexpr int kHalf = 15, kTaps = 2 * kHalf, kSpan = 2 * kTaps;
    const std::vector<double> hann = MakeHannWindow(kTaps);
    double weightSum = 0.0;
    for (double v : hann) weightSum += v;
    std::vector<double> kernel(kSpan, 0.0);
    std::copy(hann.begin(), hann.end(), kernel.begin());
    const int64_t boundaries = static_cast<int64_t>(blocks) * framesPerBlock;
    const int64_t size = static_cast<int64_t>(buffer.size());
    std::vector<double> around(kSpan);
    // This covers every frame edge, not only block edges. For example, step 160 with 2 blocks of 4
    // frames gives 7 edges, at 160 .. 1120.
    for (int64_t b = 1; b < boundaries; ++b) {
        const int64_t p = b * step;
        // The 60 samples about the boundary (zero beyond the buffer); the
        // window centred on sample p - 15 + t is full-convolution index t + 29.
        for (int i = 0; i < kSpan; ++i) {
            const int64_t at = p - kTaps + i;
            around[static_cast<size_t>(i)] = at >= 0 && at < size ? buffer[static_cast<size_t>(at)] : 0.0;
        }
        const std::vector<double> c = Convolve(around.data(), kernel.data(), kSpan);
        for (int t = 0; t < kTaps; ++t) {
            const int64_t at = p - kHalf + t;
            if (at >= 0 && at < size) buffer[static_cast<size_t>(at)] = c[static_cast<size_t>(t + kTaps - 1)] / weightSum;
        }
    }
}

void AddNoiseAtSnr(double* values, double snrDb, int64_t count, Random15& random, const ScramblerClock& clock) {
    if (count <= 0) return;
    // The generator is reseeded from the clock, so the noise differs from run to run.
    random.Seed(static_cast<uint32_t>(clock()));
    int32_t state = random.Next() * 1000;
    double power = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const double v = std::trunc(values[i]);
        power += v * v;
    }
    // The mean power is taken over truncated values. A silent or non-finite signal makes the
    // comparison below fail and is left unchanged.
    power /= static_cast<double>(count);
    if (!(power > 0.0)) return;
    // This sets the noise level below the signal power by snrDb. For example, a power of 1e6 at 20
    // dB gives an amplitude of 100. Each draw is clamped to ±1 before it is scaled.
    const double amplitude = std::sqrt(power * std::pow(10.0, -snrDb / 10.0));
    ScramblerNoiseSource source;
    for (int64_t i = 0; i < count; ++i) values[i] += amplitude * std::clamp(source.GasDev(state), -1.0, 1.0);
}

std::vector<int> DummyBins(int flag) {
    std::vector<int> bins;
    if (flag == 0) {
        for (int k = 384; k <= 639; ++k) bins.push_back(k);
    } else {
        for (int k = 0; k <= 383; ++k) bins.push_back(k);
        for (int k = 1023; k >= 640; --k) bins.push_back(k);
    }
    return bins;
}

std::vector<std::vector<double>> ScrambleFrames(std::vector<std::vector<double>>& frames, const ScramblerSetup& setup,
                                                Random15& random, uint32_t seed) {
    // The frames are changed in place (windowed and possibly inverted). Each frame gives U cells
    // of kN samples, stored at i × U + j. Seeding with seed makes the dummy lines repeat for the
    // same seed.
    const int X = setup.frameLength, K = setup.framesPerBlock, U = setup.bands;
    random.Seed(seed);
    for (int i = 0; i < K; ++i) {
        auto& f = frames[static_cast<size_t>(i)];
        for (int m = 0; m < X; ++m) f[static_cast<size_t>(m)] *= setup.window[static_cast<size_t>(m)];
        if (setup.flags[static_cast<size_t>(i)]) AlternateSigns(f.data(), X);
    }
    // Dummy parts lie in 0 .. 31999 for 16-bit samples and in 0 .. 255 for 8-bit ones, where
    // offset is 128.
    const int modulus = setup.offset == 0 ? 32000 : 256;
    std::vector<std::vector<double>> cells(static_cast<size_t>(K) * U);
    std::vector<ScrComplex> band(kN);
    for (int i = 0; i < K; ++i) {
        std::vector<ScrComplex> s = RealSpectrum(frames[static_cast<size_t>(i)].data(), X, kN);
        for (int k = 0; k < kN; ++k) s[static_cast<size_t>(k)] *= setup.bandPass[static_cast<size_t>(k)];
        if (setup.dummyInsertion) {
            for (int k : DummyBins(setup.flags[static_cast<size_t>(i)])) {
                const double re = Ran0Draw(random.Next()) % modulus;
                const double im = Ran0Draw(random.Next()) % modulus;
                s[static_cast<size_t>(k)] = ScrComplex(re, im);
            }
        }
        for (int j = 0; j < U; ++j) {
            if (U == 1) {
                band = s;
            } else if (!setup.filtering) {
                std::fill(band.begin(), band.end(), ScrComplex());
                // Line k is paired with line 1023 - k, not with its true mirror
                // 1024 - k (kept as designed): the bands still partition all 1024
                // lines, but the line at each inner band edge ends up half in the
                // band below and half in the band above once the real part is taken.
                for (int k = j * 512 / U; k < (j + 1) * 512 / U; ++k) {
                    band[static_cast<size_t>(k)] = s[static_cast<size_t>(k)];
                    band[static_cast<size_t>(kN - 1 - k)] = s[static_cast<size_t>(kN - 1 - k)];
                }
            } else {
                const auto& g = setup.bandMagnitudes[static_cast<size_t>(j)];
                for (int k = 0; k < kN; ++k) band[static_cast<size_t>(k)] = s[static_cast<size_t>(k)] * g[static_cast<size_t>(k)];
            }
            // The band-pass is applied a second time here, after the band has been split out.
            for (int k = 0; k < kN; ++k) band[static_cast<size_t>(k)] *= setup.bandPass[static_cast<size_t>(k)];
            cells[static_cast<size_t>(i) * U + j] = InverseRealPart(band.data(), kN);
        }
    }
    return cells;
}

std::vector<double> ScrambleBlock(const double* block, const ScramblerSetup& setup, const std::vector<int>& permutation,
                                  Random15& random, uint32_t seed) {
    const int X = setup.frameLength, K = setup.framesPerBlock, U = setup.bands;
    std::vector<std::vector<double>> frames(static_cast<size_t>(K));
    // The block must hold K × X samples. Only the first X samples of each kN-sample cell are kept,
    // so the output is U times as long as the block.
    for (int i = 0; i < K; ++i) frames[static_cast<size_t>(i)].assign(block + static_cast<ptrdiff_t>(i) * X, block + static_cast<ptrdiff_t>(i + 1) * X);
    std::vector<std::vector<double>> cells = ScrambleFrames(frames, setup, random, seed);
    const int count = K * U;
    if (setup.scrambleInTime)
        for (int c = 0; c < count; ++c) std::swap(cells[static_cast<size_t>(permutation[static_cast<size_t>(c)])], cells[static_cast<size_t>(c)]);
    std::vector<double> out(static_cast<size_t>(count) * X);
    for (int c = 0; c < count; ++c)
        std::copy_n(cells[static_cast<size_t>(c)].begin(), X, out.begin() + static_cast<ptrdiff_t>(c) * X);
    return out;
}

std::vector<std::vector<double>> CombineBands(const std::vector<std::vector<double>>& cells,
                                              const ScramblerSetup& setup) {
    const int X = setup.frameLength, K = setup.framesPerBlock, U = setup.bands;
    std::vector<std::vector<double>> frames(static_cast<size_t>(K));
    std::vector<ScrComplex> s(kN);
    for (int i = 0; i < K; ++i) {
        if (U == 1) {
            s = RealSpectrum(cells[static_cast<size_t>(i)].data(), X, kN);
        } else {
            std::fill(s.begin(), s.end(), ScrComplex());
            for (int j = 0; j < U; ++j) {
                const std::vector<ScrComplex> c = RealSpectrum(cells[static_cast<size_t>(i) * U + j].data(), X, kN);
                const auto& g = setup.bandMagnitudes[static_cast<size_t>(j)];
                // Each cell's spectrum is weighted by U times its band's gain, and the sum
                // rebuilds the full band.
                for (int k = 0; k < kN; ++k) s[static_cast<size_t>(k)] += static_cast<double>(U) * g[static_cast<size_t>(k)] * c[static_cast<size_t>(k)];
            }
        }
        // The dummy lines are zeroed so that the random values inserted when scrambling do not
        // reach the output.
        if (setup.dummyInsertion)
            for (int k : DummyBins(setup.flags[static_cast<size_t>(i)])) s[static_cast<size_t>(k)] = ScrComplex();
        frames[static_cast<size_t>(i)] = InverseRealPart(s.data(), kN);
    }
    return frames;
}

std::vector<double> DescrambleBlock(const double* upBlock, const ScramblerSetup& setup,
                                    const std::vector<int>& permutation) {
    // upBlock must hold K × U × X samples: one cell of X samples for each frame and band. Each
    // cell is windowed again before the spectra are combined.
    const int X = setup.frameLength, K = setup.framesPerBlock, U = setup.bands;
    const int count = K * U;
    std::vector<std::vector<double>> cells(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        auto& cell = cells[static_cast<size_t>(c)];
        cell.assign(upBlock + static_cast<ptrdiff_t>(c) * X, upBlock + static_cast<ptrdiff_t>(c + 1) * X);
        for (int m = 0; m < X; ++m) cell[static_cast<size_t>(m)] *= setup.window[static_cast<size_t>(m)];
    }
    if (setup.scrambleInTime)
        for (int c = count - 1; c >= 0; --c) std::swap(cells[static_cast<size_t>(permutation[static_cast<size_t>(c)])], cells[static_cast<size_t>(c)]);
    std::vector<std::vector<double>> frames = CombineBands(cells, setup);
    std::vector<double> out(static_cast<size_t>(K) * X);
    for (int i = 0; i < K; ++i) {
        auto& z = frames[static_cast<size_t>(i)];
        // The inversion is undone over all kN samples, before the band-pass and the cut to X
        // samples.
        if (setup.flags[static_cast<size_t>(i)]) AlternateSigns(z.data(), kN);
        std::vector<ScrComplex> spectrum = RealSpectrum(z.data(), kN, kN);
        for (int k = 0; k < kN; ++k) spectrum[static_cast<size_t>(k)] *= setup.bandPass[static_cast<size_t>(k)];
        z = InverseRealPart(spectrum.data(), kN);
        std::copy_n(z.begin(), X, out.begin() + static_cast<ptrdiff_t>(i) * X);
    }
    return out;
}

ScramblerResult RunScrambler(const std::vector<int>& samples, int bitsPerSample, const ScramblerOptions& options,
                             const ScramblerClock& clock) {
    ScramblerSetup setup;
    // At 8 samples per ms, a 20 ms frame is 160 samples.
    setup.frameLength = 8 * options.frameMs;
    setup.framesPerBlock = options.framesPerBlock;
    setup.bands = options.bands;
    setup.filtering = options.filtering;
    setup.scrambleInTime = options.scrambleInTime;
    setup.dummyInsertion = options.dummyInsertion;
    // 8-bit samples are unsigned and centred on 128, which is subtracted before processing and
    // added back after.
    setup.offset = bitsPerSample == 8 ? 128 : 0;
    const int X = setup.frameLength, K = setup.framesPerBlock, U = setup.bands, d = setup.offset;
    if (X <= 0 || K <= 0 || (U != 1 && U != 2 && U != 4 && U != 8)) throw std::invalid_argument("scrambler settings");

    const int64_t N = static_cast<int64_t>(samples.size());
    const int64_t blockLength = static_cast<int64_t>(K) * X;
    // There is always at least one padding block. For example, with blockLength 640, N = 1000
    // gives B = 2 and L = 1280, and N = 1280 gives B = 3.
    const int64_t B = N / blockLength + 1;
    const int64_t L = B * blockLength;
    // This keeps U × L, and the sizes derived from it, from overflowing int64_t.
    if (L > std::numeric_limits<int64_t>::max() / (8 * U)) throw std::bad_alloc();

    // 1, 2: the sample buffer, held in 32 bits so that nothing wraps.
    std::vector<int64_t> q(static_cast<size_t>(L), d);
    std::copy(samples.begin(), samples.end(), q.begin());
    // Reversing the whole padded buffer puts the padding first, so o = L - N later picks out the
    // real samples.
    if (options.timeInversion) std::reverse(q.begin(), q.end());

    // 3, 4: the key of this run.
    Random15 random;
    const int64_t now = clock();
    random.Seed(static_cast<uint32_t>(now));
    setup.flags.assign(static_cast<size_t>(K), 0);
    if (options.frequencyInversion) {
        const int v = Ran0Draw(random.Next());
        // The flags are the low K bits of one draw, with bit b going to frame K - 1 - b. For
        // example, K = 3 and v = 6 give flags 1, 1, 0.
        for (int b = 0; b < K; ++b) setup.flags[static_cast<size_t>(K - 1 - b)] = (v >> b) & 1;
    }
    const std::vector<int> permutation = RandomPermutation(K * U, random.Next() * 1000);

    // 5, 6: window and filter spectra.
    setup.window = MakeScramblerWindow(options.window, X);
    setup.bandPass = ScrFilterMagnitude(ScrBandPassFilter());
    if (U > 1)
        for (int j = 0; j < U; ++j) setup.bandMagnitudes.push_back(ScrFilterMagnitude(ScrBandFilters(U, j)));

    // 7: scramble block by block into the up-rate buffer.
    std::vector<double> R(static_cast<size_t>(U * L));
    std::vector<double> block(static_cast<size_t>(blockLength));
    for (int64_t b = 0; b < B; ++b) {
        for (int64_t m = 0; m < blockLength; ++m)
            block[static_cast<size_t>(m)] = static_cast<double>(q[static_cast<size_t>(b * blockLength + m)] - d);
        const std::vector<double> cells =
            ScrambleBlock(block.data(), setup, permutation, random, static_cast<uint32_t>(clock()));
        std::copy(cells.begin(), cells.end(), R.begin() + static_cast<ptrdiff_t>(b * blockLength * U));
    }

    // 8, 9, 10: channel noise, decimation, the scrambled signal.
    if (options.addNoise) AddNoiseAtSnr(R.data(), options.snrDb, U * L, random, clock);
    // Decimation keeps the last sample of each group of U, at m × U + U - 1. The zero insertion
    // below refills exactly those positions.
    for (int64_t m = 0; m < L; ++m) q[static_cast<size_t>(m)] = TruncatedSample(d + R[static_cast<size_t>(m * U + U - 1)]);
    ScramblerResult result;
    result.blocks = static_cast<int>(B);
    result.flags = setup.flags;
    result.permutation = permutation;
    const int64_t o = options.timeInversion ? L - N : 0;
    result.scrambled.resize(static_cast<size_t>(N));
    for (int64_t n = 0; n < N; ++n)
        result.scrambled[static_cast<size_t>(n)] = SaturateSample(q[static_cast<size_t>(o + n)], bitsPerSample);

    // 11: the descrambling key.
    result.descramblePermutation = permutation;
    // With this option, descrambling uses a permutation drawn from a second seed, so the result
    // shows the effect of decoding with a different key.
    if (options.scrambleInTime && options.anotherKey) {
        random.Seed(static_cast<uint32_t>(2 * clock()));
        result.descramblePermutation = RandomPermutation(K * U, random.Next() * 1000);
    }

    // 12, 13: up-rate by zero insertion, descramble block by block.
    for (int64_t j = 0; j < U * L; ++j)
        R[static_cast<size_t>(j)] = (j + 1) % U == 0 ? static_cast<double>(q[static_cast<size_t>(j / U)] - d) : 0.0;
    std::vector<double> D(static_cast<size_t>(L));
    for (int64_t b = 0; b < B; ++b) {
        const std::vector<double> frames =
            DescrambleBlock(R.data() + b * blockLength * U, setup, result.descramblePermutation);
        std::copy(frames.begin(), frames.end(), D.begin() + static_cast<ptrdiff_t>(b * blockLength));
    }

    // 14, 15, 16.
    SmoothBlockEdges(D, X, static_cast<int>(B), K);
    if (options.timeInversion) std::reverse(D.begin(), D.end());
    result.descrambled.resize(static_cast<size_t>(N));
    for (int64_t n = 0; n < N; ++n)
        result.descrambled[static_cast<size_t>(n)] = SaturateSample(TruncatedSample(d + D[static_cast<size_t>(n)]), bitsPerSample);
    return result;
}
