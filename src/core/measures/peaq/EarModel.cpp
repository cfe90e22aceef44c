/*
 * Builds the fixed band, ear-weighting and window tables once on first use, and runs the
 * per-channel ear model. Each Process call shifts in a block, windows and transforms the latest
 * frame, scales it to the listening level, weights it by the ear curve, groups the bins into
 * bands, adds internal noise, spreads the bands across frequency and smooths them over time. The
 * tables live in function-local statics, so every FftEarModel shares one copy. The only state a
 * model carries between calls is its sample buffer, its smoothed excitation and its block count.
 * Blocks must therefore arrive in order, and the first call yields no frame.
 */
#include "core/measures/peaq/EarModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace peaq {
namespace {

// 48000 / 2048 = 23.4375 Hz per bin.
constexpr double kBinWidth = kSampleRate / kFrameSize;
constexpr double kLowerSlopeDbPerBark = 27.0;

double BarkOf(double hz) { return 7.0 * std::asinh(hz / 650.0); }
double HzOf(double bark) { return 650.0 * std::sinh(bark / 7.0); }

// Frame-to-frame smoothing factor, with tau falling from tau100 at 100 Hz towards tauMin as fc
// rises; e.g. fc = 100 Hz and tau100 = 30 ms give exp(-1024 / 1440) ≈ 0.49, while fc = 1000 Hz
// gives tau = 10.2 ms and a factor of about 0.12.
double TimeCoeff(double fc, double tau100, double tauMin) {
    const double tau = tauMin + 100.0 / fc * (tau100 - tauMin);
    return std::exp(-kStepSize / (kSampleRate * tau));
}

BandTables MakeTables() {
    BandTables t{};
    const double zLow = BarkOf(80.0);
    const double zHigh = BarkOf(18000.0);
    // Bands step 0.25 Bark up from 80 Hz; the last band's upper edge is clipped at 18 kHz, and
    // each centre is the Bark midpoint of its (clipped) edges.
    for (int i = 0; i < kBands; ++i) {
        const double zl = zLow + i * kBandStepBark;
        const double zu = std::min(zl + kBandStepBark, zHigh);
        t.fl[i] = HzOf(zl);
        t.fu[i] = HzOf(zu);
        t.fc[i] = HzOf(0.5 * (zl + zu));
        const double khz = t.fc[i] / 1000.0;
        t.internalNoise[i] = std::pow(10.0, 0.4 * 0.364 * std::pow(khz, -0.8));
        t.loudnessThreshold[i] = std::pow(10.0, 0.364 * std::pow(khz, -0.8));
        t.smearCoeff[i] = TimeCoeff(t.fc[i], 0.030, 0.008);
        t.adaptCoeff[i] = TimeCoeff(t.fc[i], 0.050, 0.008);
        // Bin k spans (k - 0.5 .. k + 0.5) * bin width.
        int first = -1;
        for (int k = 0; k < kBins; ++k) {
            const double lo = (k - 0.5) * kBinWidth, hi = (k + 0.5) * kBinWidth;
            // The overlap in Hz divided by the bin width is the share of the bin's power that goes
            // to band i: 1 for a bin wholly inside the band, less at its edges.
            const double overlap = std::min(hi, t.fu[i]) - std::max(lo, t.fl[i]);
            if (overlap <= 0) {
                // A band is one interval, so the first non-overlapping bin after an overlapping
                // one ends its run of bins.
                if (first >= 0) break;
                continue;
            }
            if (first < 0) first = k;
            t.weights[i].push_back(overlap / kBinWidth);
        }
        t.firstBin[i] = first;
    }
    return t;
}

// Outer and middle ear weighting as an amplitude factor per bin.
std::vector<double> MakeEarWeights() {
    std::vector<double> w(kBins, 0.0);
    // Bin 0 keeps weight 0 because f^-0.8 is infinite at 0 Hz; at 1 kHz the curve gives about
    // -1.91 dB, an amplitude factor of about 0.80.
    for (int k = 1; k < kBins; ++k) {
        const double f = k * kBinWidth / 1000.0;
        const double db = -0.6 * 3.64 * std::pow(f, -0.8) + 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) -
                          1e-3 * std::pow(f, 3.6);
        w[k] = std::pow(10.0, db / 20.0);
    }
    return w;
}

std::vector<double> MakeWindow() {
    std::vector<double> w(kFrameSize);
    // g makes the window's mean square about 1: (1 - cos)^2 averages 1.5, and 0.25 * 8/3 * 1.5 =
    // 1.
    const double g = 0.5 * std::sqrt(8.0 / 3.0);
    for (int n = 0; n < kFrameSize; ++n) w[n] = g * (1.0 - std::cos(2.0 * std::numbers::pi * n / (kFrameSize - 1)));
    return w;
}

const std::vector<double>& EarWeights() {
    // Initialised on the first call; the language runs that initialisation once even when two
    // channels call it from two threads at the same time.
    static const std::vector<double> w = MakeEarWeights();
    return w;
}
const std::vector<double>& Window() {
    static const std::vector<double> w = MakeWindow();
    return w;
}

// Level-dependent spreading. Writes sum_j (E[j] * spread(j, k) / A(j))^0.4 for
// every band k (not yet raised to 1/0.4 nor normalised).
void SpreadSums(const double* energy, bool levelDependent, double* sums) {
    const BandTables& t = Tables();
    // 27 dB/Bark over 0.25 Bark is 6.75 dB per band, a power ratio of about 0.211 per band
    // downwards.
    static const double lowerStep = std::pow(10.0, -kLowerSlopeDbPerBark * kBandStepBark / 10.0);
    static const double lowerStep04 = std::pow(lowerStep, 0.4);
    // Sum of the lower slope for a band j: sum_{m=1..j} lowerStep^m.
    static const std::array<double, kBands> lowerSums = [] {
        std::array<double, kBands> s{};
        double acc = 0, p = 1;
        for (int j = 0; j < kBands; ++j) {
            s[j] = acc;
            p *= lowerStep;
            acc += p;
        }
        return s;
    }();
    std::array<double, kBands> c{}, r04{};
    for (int j = 0; j < kBands; ++j) {
        // Upper slope in dB/Bark; 2 log10 E is 0.2 L with L = 10 log10 E. The cap at -1e-6 keeps r
        // below 1, so 1 - r in the series below never becomes zero.
        double slope = -24.0 - 230.0 / t.fc[j];
        if (levelDependent) slope += 2.0 * std::log10(energy[j]);
        slope = std::min(slope, -1e-6);
        const double r = std::pow(10.0, slope * kBandStepBark / 10.0);
        const int upperCount = kBands - j;
        // Geometric series r^0 .. r^(upperCount - 1) is the share band j spreads onto itself and
        // the bands above it; lowerSums covers the j bands below, so dividing by norm makes the
        // band's whole spread sum to its energy.
        const double upperSum = (1.0 - std::pow(r, upperCount)) / (1.0 - r);
        const double norm = lowerSums[j] + upperSum;
        // Each spread term (E r^m / norm)^0.4 equals c r04^m, so the 0.4 power is taken once per
        // band instead of once per band pair.
        c[j] = std::pow(energy[j] / norm, 0.4);
        r04[j] = std::pow(r, 0.4);
    }
    // Upper slopes: band j adds c[j] r04[j]^(k - j) to every band k >= j.
    // Four bands' geometric series run side by side; each sums[k] still
    // receives its terms in the order of j.
    std::fill(sums, sums + kBands, 0.0);
    int j = 0;
    for (; j + 4 <= kBands; j += 4) {
        double v0 = c[j], v1 = c[j + 1], v2 = c[j + 2], v3 = c[j + 3];
        const double q0 = r04[j], q1 = r04[j + 1], q2 = r04[j + 2], q3 = r04[j + 3];
        sums[j] += v0;
        v0 *= q0;
        sums[j + 1] += v0;
        v0 *= q0;
        sums[j + 1] += v1;
        v1 *= q1;
        sums[j + 2] += v0;
        v0 *= q0;
        sums[j + 2] += v1;
        v1 *= q1;
        sums[j + 2] += v2;
        v2 *= q2;
        for (int k = j + 3; k < kBands; ++k) {
            double s = sums[k];
            s += v0;
            s += v1;
            s += v2;
            s += v3;
            sums[k] = s;
            v0 *= q0;
            v1 *= q1;
            v2 *= q2;
            v3 *= q3;
        }
    }
    // 109 = 27 * 4 + 1, so this tail handles only band 108.
    for (; j < kBands; ++j) {
        double v = c[j];
        for (int k = j; k < kBands; ++k) {
            sums[k] += v;
            v *= r04[j];
        }
    }
    // Backward recursion for the lower slopes: at band k, low ends as the sum over j > k of c[j]
    // lowerStep04^(j - k), which takes one pass instead of a double loop.
    double low = 0;
    for (int k = kBands - 2; k >= 0; --k) {
        low = lowerStep04 * (low + c[k + 1]);
        sums[k] += low;
    }
}

// Spreading of an all-ones pattern without the level term, brought back from the 0.4 domain by the
// power 2.5; dividing by it makes that pattern come out as 1 in every band.
const std::array<double, kBands>& SpreadNorm() {
    static const std::array<double, kBands> norm = [] {
        std::array<double, kBands> ones, sums, n{};
        ones.fill(1.0);
        SpreadSums(ones.data(), false, sums.data());
        for (int k = 0; k < kBands; ++k) n[k] = std::pow(sums[k], 2.5);
        return n;
    }();
    return norm;
}

}  // namespace

const BandTables& Tables() {
    static const BandTables t = MakeTables();
    return t;
}

void GroupIntoBands(const double* binPower, double* bands) {
    const BandTables& t = Tables();
    for (int i = 0; i < kBands; ++i) {
        double sum = 0;
        // The weights belong to consecutive bins starting at firstBin, so offsetting the pointer
        // lines each weight up with its bin.
        const double* p = binPower + t.firstBin[i];
        const std::vector<double>& w = t.weights[i];
        for (size_t m = 0; m < w.size(); ++m) sum += w[m] * p[m];
        // The floor keeps every band positive, so logarithms taken of it later stay finite.
        bands[i] = std::max(sum, 1e-12);
    }
}

FftEarModel::FftEarModel(double listeningLevelDb)
    : buffer_(kFrameSize, 0.0), windowed_(kFrameSize), spectrum_(kFrameSize + 2),
      fft_(std::make_unique<dsp::RealFft<double>>(kFrameSize)) {
    // Largest bin of a full-scale 1019.5 Hz sine sets the level.
    const std::vector<double>& w = Window();
    // windowed_ and spectrum_ serve here as scratch space before Process uses them.
    for (int n = 0; n < kFrameSize; ++n)
        windowed_[n] = w[n] * std::sin(2.0 * std::numbers::pi * 1019.5 * n / kSampleRate);
    fft_->Forward(windowed_.data(), spectrum_.data());
    double peak = 0;
    for (int k = 0; k < kBins; ++k) peak = std::max(peak, std::hypot(spectrum_[2 * k], spectrum_[2 * k + 1]));
    peak /= kFrameSize;
    // scale_ includes both divisions, so a full-scale 1019.5 Hz sine's largest bin times scale_ is
    // 10^(L/20) and its power is 10^(L/10); e.g. L = 92 dB puts that bin's power at 10^9.2. 1019.5
    // Hz is 43.5 bins, midway between two bins.
    scale_ = std::pow(10.0, listeningLevelDb / 20.0) / peak / kFrameSize;
}

bool FftEarModel::Process(const float* block, EarFrame* out) {
    // Slides the newer half to the front and writes the new block behind it, so the frame always
    // holds the last two blocks; the first frame (on the second call) is block 1 followed by block
    // 2.
    std::copy(buffer_.begin() + kStepSize, buffer_.end(), buffer_.begin());
    double energy = 0;
    for (int n = 0; n < kStepSize; ++n) {
        buffer_[kStepSize + n] = block[n];
        energy += static_cast<double>(block[n]) * block[n];
    }
    // blocks_ counts every call; on the first one, out and the smoothing state are left as they
    // were.
    if (++blocks_ < 2) return false;
    out->blockEnergy = energy;
    const std::vector<double>& w = Window();
    for (int n = 0; n < kFrameSize; ++n) windowed_[n] = w[n] * buffer_[n];
    fft_->Forward(windowed_.data(), spectrum_.data());
    const std::vector<double>& ear = EarWeights();
    std::array<double, kBins> weightedPower;
    const double s2 = scale_ * scale_;
    // The FFT output holds kBins interleaved real and imaginary pairs, which is kFrameSize + 2
    // values.
    for (int k = 0; k < kBins; ++k) {
        const double re = spectrum_[2 * k], im = spectrum_[2 * k + 1];
        const double p = (re * re + im * im) * s2;
        out->power[k] = p;
        // The ear weights are amplitude factors, so the power takes their square, while weighted
        // keeps the amplitude sqrt(p) * ear[k].
        weightedPower[k] = p * ear[k] * ear[k];
        out->weighted[k] = std::sqrt(weightedPower[k]);
    }
    const BandTables& t = Tables();
    std::array<double, kBands> bands;
    GroupIntoBands(weightedPower.data(), bands.data());
    for (int i = 0; i < kBands; ++i) bands[i] += t.internalNoise[i];
    std::array<double, kBands> sums;
    SpreadSums(bands.data(), true, sums.data());
    const std::array<double, kBands>& norm = SpreadNorm();
    for (int k = 0; k < kBands; ++k) {
        const double es = std::pow(sums[k], 2.5) / norm[k];
        out->unsmeared[k] = es;
        // smeared_ carries only the smoothed value to the next frame, not the max below; e.g. with
        // a factor of 0.5, es going 0, 1, 0 gives smeared 0, 0.5, 0.25 and excitation 0, 1, 0.25.
        smeared_[k] = t.smearCoeff[k] * smeared_[k] + (1.0 - t.smearCoeff[k]) * es;
        out->excitation[k] = std::max(smeared_[k], es);
    }
    return true;
}

}  // namespace peaq
