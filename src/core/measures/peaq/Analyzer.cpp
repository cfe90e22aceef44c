/*
 * Computes the basic PEAQ model output variables from paired reference and test blocks of up to
 * two channels. ProcessBlocks feeds each block of a channel through that channel's two ear models.
 * Whenever a frame is ready, Channel::Analyse turns it into FrameValues while updating adaptation
 * and modulation state carried between frames, so blocks must arrive in time order. With two
 * channels a Helper thread runs channel 1 beside channel 0, and the channels' per-band detection
 * values are then joined into one binaural series. Finish keeps the audible frames, averages over
 * frames and channels and calls MapToGrade.
 */
#include "core/measures/peaq/Analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>

#include "core/measures/Peaq.h"
#include "core/measures/peaq/NeuralNet.h"

namespace peaq {
namespace {

// Frames per second; Modulation uses it to turn the frame-to-frame change into a per-second rate.
constexpr double kFrameRate = kSampleRate / kStepSize;
// Number of correlation lags of the harmonic error; the log-spectral difference therefore spans 2
// * kMaxLag bins, and its FFT has kMaxLag points.
constexpr int kMaxLag = 256;
// Bins from here up to kFrameSize / 2 set the bandwidth threshold, from the test signal's largest
// power there.
constexpr int kZeroThresholdBin = 921;
// Frames whose reference bandwidth does not exceed this bin count are left out of the bandwidth
// averages, unless no kept frame exceeds it.
constexpr int kMinReferenceBandwidth = 346;
// 16-bit full scale; dividing by it puts the activity and block-energy thresholds on the scale of
// the float samples.
constexpr double kFullScale = 32768.0;

// Averaging of the modulation and noise loudness values starts after 0.5 s
// (24 frames); noise loudness also waits 50 ms (3 frames) after both signals
// reach 0.1 sone.
constexpr int kDelayFrames = 24;
constexpr int kLoudnessDelayFrames = 3;
constexpr double kLoudnessThreshold = 0.1;

// Masking offset m(k) as an energy factor.
const std::array<double, kBands>& MaskFactors() {
    // Up to 12 Bark the offset is 3 dB; above that it is 0.25 dB per Bark, e.g. 20 Bark gives 5
    // dB, a factor of about 3.16. The table is built once, on the first call.
    static const std::array<double, kBands> f = [] {
        std::array<double, kBands> a{};
        for (int k = 0; k < kBands; ++k) {
            const double db = k * kBandStepBark <= 12.0 ? 3.0 : 0.25 * k * kBandStepBark;
            a[k] = std::pow(10.0, db / 10.0);
        }
        return a;
    }();
    return f;
}

// Slope factor s(k) of specific loudness per band.
const std::array<double, kBands>& LoudnessSlopes() {
    // Near 0 Hz the slope is -2 dB (a factor of about 0.63), and it falls further as the band
    // centre rises.
    static const std::array<double, kBands> s = [] {
        std::array<double, kBands> a{};
        const BandTables& t = Tables();
        for (int k = 0; k < kBands; ++k) {
            const double f = t.fc[k];
            const double db = -2.0 - 2.05 * std::atan(f / 4000.0) - 0.75 * std::atan((f / 1600.0) * (f / 1600.0));
            a[k] = std::pow(10.0, db / 10.0);
        }
        return a;
    }();
    return s;
}

// (Et / (s(k) 1e4))^0.23 per band, the factor of specific loudness.
const std::array<double, kBands>& LoudnessFactors() {
    static const std::array<double, kBands> f = [] {
        std::array<double, kBands> a{};
        const std::array<double, kBands>& s = LoudnessSlopes();
        for (int k = 0; k < kBands; ++k) a[k] = std::pow(Tables().loudnessThreshold[k] / (s[k] * 1e4), 0.23);
        return a;
    }();
    return f;
}

// A band whose excitation equals its threshold gives 1 - s + s = 1 and adds nothing; bands below
// threshold subtract, and the clamp keeps the total at zero or above.
double Loudness(const std::array<double, kBands>& e) {
    const BandTables& t = Tables();
    const std::array<double, kBands>& s = LoudnessSlopes();
    const std::array<double, kBands>& factor = LoudnessFactors();
    double sum = 0;
    for (int k = 0; k < kBands; ++k) {
        const double th = t.loudnessThreshold[k];
        sum += factor[k] * (std::pow(1.0 - s[k] + s[k] * e[k] / th, 0.23) - 1.0);
    }
    return std::max(0.0, 1.07664 * 24.0 / kBands * sum);
}

// Highest bin (plus one) below `from` whose power exceeds (strict) or reaches
// `threshold`; 0 if none.
int BandEdge(const std::array<double, kBins>& power, int from, double threshold, bool strict) {
    // Example: with from = 921 the scan starts at bin 920; a result of 500 means bin 499 passed
    // and bins 500 .. 920 did not. If from <= 0 the loop never runs and the result is 0.
    for (int k = from - 1; k >= 0; --k)
        if (strict ? power[k] > threshold : power[k] >= threshold) return k + 1;
    return 0;
}

// Step of the just noticeable level difference at level l (dB).
double DetectionStep(double l) {
    // A non-positive level gives a huge step, which drives both the detection probability and the
    // step count of that band to about zero.
    if (l <= 0) return 1e30;
    return 5.95072 * std::pow(6.39468 / l, 1.71332) + 9.01033e-11 * std::pow(l, 4) + 5.05622e-6 * l * l * l -
           0.00102438 * l * l + 0.0550197 * l - 0.198719;
}

// Et^0.3 per band (the temporal weight's internal noise term).
const std::array<double, kBands>& NoisePow03() {
    // Analyse compares the smoothed reference modulation mean with 100 times this term to form the
    // temporal weight.
    static const std::array<double, kBands> p = [] {
        std::array<double, kBands> a{};
        for (int k = 0; k < kBands; ++k) a[k] = std::pow(Tables().internalNoise[k], 0.3);
        return a;
    }();
    return p;
}

// 10^(log10(log10 2) / b) of the detection probability for b = 4 and 6.
const double kDetectionA4 = std::pow(10.0, std::log10(std::log10(2.0)) / 4.0);
const double kDetectionA6 = std::pow(10.0, std::log10(std::log10(2.0)) / 6.0);

// Per-band modulation of one signal, updated once per frame. mean and change are smoothed with the
// band's adaptCoeff, and previous holds the last E^0.3. Since previous starts at zero, the first
// frame counts its whole E^0.3 as change.
struct Modulation {
    std::array<double, kBands> mean{}, change{}, previous{}, value{};
    void Update(const std::array<double, kBands>& e) {
        const BandTables& t = Tables();
        for (int k = 0; k < kBands; ++k) {
            const double a = t.adaptCoeff[k];
            const double e03 = std::pow(e[k], 0.3);
            change[k] = a * change[k] + (1.0 - a) * kFrameRate * std::abs(e03 - previous[k]);
            mean[k] = a * mean[k] + (1.0 - a) * e03;
            previous[k] = e03;
            // Dividing the change by 1 + mean / 0.3 makes the same change count less in a louder
            // band.
            value[k] = change[k] / (1.0 + mean[k] / 0.3);
        }
    }
};

}  // namespace

struct Analyzer::Channel {
    explicit Channel(double level)
        : refEar(level), testEar(level), ehsFft(std::make_unique<dsp::RealFft<double>>(kMaxLag)) {}
    // ref and test receive the ear model output of the latest frame, which Analyse reads.
    FftEarModel refEar, testEar;
    EarFrame ref, test;
    // levelRef and levelTest are the smoothed excitations of the level adaptation. num and den are
    // the smoothed product sums of the pattern adaptation, and corrRef and corrTest its smoothed
    // correction factors. All of them start at zero and carry over from frame to frame.
    std::array<double, kBands> levelRef{}, levelTest{};
    std::array<double, kBands> num{}, den{}, corrRef{}, corrTest{};
    Modulation modRef, modTest;
    // One entry per analysed frame, in order; Finish indexes it by frame number.
    std::vector<FrameValues> frames;
    // The last analysed frame's per-band values; RunChannel copies them into blockDetection and
    // blockSteps.
    std::array<double, kBands> detection{}, steps{};
    std::unique_ptr<dsp::RealFft<double>> ehsFft;
    // Of the blocks of the last ProcessBlocks call: whether a frame was
    // analysed, and its detection and steps per band.
    std::vector<char> blockReady;
    std::vector<double> blockDetection, blockSteps;

    void Analyse(FrameValues* v);
    double HarmonicError();
};

// The difference is the log ratio of test to reference weighted power over 2 * kMaxLag bins. It is
// autocorrelated over kMaxLag lags, and the normalised correlation, with its mean removed, is
// windowed and transformed. The result is the largest power found past the first local minimum of
// that spectrum.
double Analyzer::Channel::HarmonicError() {
    // Log-spectral difference of the weighted spectra, bins 1 .. 2 * kMaxLag.
    std::array<double, 2 * kMaxLag> d;
    double total = 0;
    for (int k = 0; k < 2 * kMaxLag; ++k) {
        const double r = ref.weighted[k + 1], t = test.weighted[k + 1];
        // A bin where either spectrum is zero or negative adds no difference, instead of an
        // infinite log.
        d[k] = (r > 0 && t > 0) ? std::log(t * t / (r * r)) : 0.0;
        total += d[k] * d[k];
    }
    // Identical spectra give an all-zero difference and an error of 0, without running the
    // correlation.
    if (total == 0) return 0;
    std::array<double, kMaxLag> c;
    double e0 = 0;
    for (int k = 0; k < kMaxLag; ++k) e0 += d[k] * d[k];
    // The lag sums, eight lags side by side (each still added up over k in
    // order): sums[l] = sum_k d[k] d[k + l], k < kMaxLag.
    std::array<double, kMaxLag> sums;
    {
        using Pair = double __attribute__((vector_size(16)));
        // memcpy loads two doubles without needing alignment; the highest index read is 255 + 248
        // + 7 = 510, which lies inside d.
        const auto load = [](const double* p) {
            Pair v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        static_assert(kMaxLag % 8 == 0);
        for (int l = 0; l < kMaxLag; l += 8) {
            // Each accumulator holds two adjacent lags, so one pass over k fills lags l .. l + 7.
            Pair a0 = Pair{}, a1 = Pair{}, a2 = Pair{}, a3 = Pair{};
            for (int k = 0; k < kMaxLag; ++k) {
                const double dk = d[k];
                const double* x = d.data() + k + l;
                a0 += load(x) * dk;
                a1 += load(x + 2) * dk;
                a2 += load(x + 4) * dk;
                a3 += load(x + 6) * dk;
            }
            std::memcpy(&sums[l], &a0, sizeof a0);
            std::memcpy(&sums[l + 2], &a1, sizeof a1);
            std::memcpy(&sums[l + 4], &a2, sizeof a2);
            std::memcpy(&sums[l + 6], &a3, sizeof a3);
        }
    }
    double el = e0;
    // el is the energy of d[l .. l + kMaxLag - 1]. It slides one bin per lag by adding the
    // entering square and removing the leaving one. The max with 0 absorbs rounding that could
    // leave it slightly negative.
    for (int l = 0; l < kMaxLag; ++l) {
        if (l > 0) el += d[kMaxLag + l - 1] * d[kMaxLag + l - 1] - d[l - 1] * d[l - 1];
        const double denom = std::sqrt(e0 * std::max(el, 0.0));
        c[l] = denom > 0 ? sums[l] / denom : 0.0;
    }
    double mean = 0;
    for (double x : c) mean += x;
    mean /= kMaxLag;
    static const std::array<double, kMaxLag> hann = [] {
        std::array<double, kMaxLag> h{};
        // This gain gives the window a mean square of 1, since 0.5 (1 - cos) alone has a mean
        // square of 3/8.
        const double g = 0.5 * std::sqrt(8.0 / 3.0);
        for (int l = 0; l < kMaxLag; ++l) h[l] = g * (1.0 - std::cos(2.0 * std::numbers::pi * l / (kMaxLag - 1)));
        return h;
    }();
    std::array<double, kMaxLag> w;
    for (int l = 0; l < kMaxLag; ++l) w[l] = hann[l] * (c[l] - mean);
    std::array<double, kMaxLag + 2> spec;
    ehsFft->Forward(w.data(), spec.data());
    std::array<double, kMaxLag / 2 + 1> p;
    for (int k = 0; k <= kMaxLag / 2; ++k)
        p[k] = (spec[2 * k] * spec[2 * k] + spec[2 * k + 1] * spec[2 * k + 1]) / (kMaxLag * kMaxLag);
    // k first walks down the falling start of the spectrum to its first local minimum, and the
    // peak is searched from there. For example, powers 5, 3, 2, 4 stop k at bin 2.
    int k = 0;
    while (k < kMaxLag / 2 && p[k + 1] < p[k]) ++k;
    double peak = 0;
    for (; k <= kMaxLag / 2; ++k) peak = std::max(peak, p[k]);
    return peak;
}

void Analyzer::Channel::Analyse(FrameValues* v) {
    const BandTables& t = Tables();
    // Bandwidth, compared as powers: 10 dB = factor 10, 5 dB = sqrt(10). A
    // silent test frame has a threshold of zero (-inf dB), which every test
    // bin reaches.
    double zero = 0;
    for (int k = kZeroThresholdBin; k < kFrameSize / 2; ++k) zero = std::max(zero, test.power[k]);
    v->bandwidthRef = BandEdge(ref.power, kZeroThresholdBin, zero * 10.0, true);
    // The test bandwidth is searched only below the reference bandwidth, so it never exceeds it; a
    // reference bandwidth of 0 leaves the test scan empty and the result 0.
    v->bandwidthTest = BandEdge(test.power, v->bandwidthRef, zero * std::sqrt(10.0), false);

    // Noise-to-mask ratio.
    std::array<double, kBins> noiseBins;
    for (int k = 0; k < kBins; ++k) {
        const double d = ref.weighted[k] - test.weighted[k];
        noiseBins[k] = d * d;
    }
    std::array<double, kBands> noise;
    GroupIntoBands(noiseBins.data(), noise.data());
    const std::array<double, kBands>& maskFactor = MaskFactors();
    double nmrSum = 0, nmrMax = 0;
    for (int k = 0; k < kBands; ++k) {
        // Per band, the noise is divided by the reference excitation lowered by m(k). nmr keeps
        // the linear mean over bands and nmrMax the largest ratio; Finish converts both to dB.
        const double r = noise[k] / (ref.excitation[k] / maskFactor[k]);
        nmrSum += r;
        nmrMax = std::max(nmrMax, r);
    }
    v->nmr = nmrSum / kBands;
    v->nmrMax = nmrMax;

    // Loudness.
    v->loudnessRef = Loudness(ref.excitation);
    v->loudnessTest = Loudness(test.excitation);

    // Level adaptation.
    std::array<double, kBands> adRef, adTest;
    double cross = 0, testSum = 0;
    for (int k = 0; k < kBands; ++k) {
        const double a = t.adaptCoeff[k];
        levelRef[k] = a * levelRef[k] + (1.0 - a) * ref.excitation[k];
        levelTest[k] = a * levelTest[k] + (1.0 - a) * test.excitation[k];
        cross += std::sqrt(levelRef[k] * levelTest[k]);
        testSum += levelTest[k];
    }
    // levCorr is (sum sqrt(PR PT) / sum PT)^2 of the smoothed levels. If the test is a quarter of
    // the reference in every band, the ratio is 0.5 / 0.25 = 2, so levCorr is 4 and the reference
    // is divided by 4. Below 1, the test is multiplied instead. Without any test level, levCorr is
    // 1.
    const double levCorr = testSum > 0 ? (cross / testSum) * (cross / testSum) : 1.0;
    for (int k = 0; k < kBands; ++k) {
        adRef[k] = levCorr > 1.0 ? ref.excitation[k] / levCorr : ref.excitation[k];
        adTest[k] = levCorr > 1.0 ? test.excitation[k] : test.excitation[k] * levCorr;
    }
    // Pattern adaptation.
    std::array<double, kBands> rRef, rTest;
    for (int k = 0; k < kBands; ++k) {
        const double a = t.adaptCoeff[k];
        num[k] = a * num[k] + adTest[k] * adRef[k];
        den[k] = a * den[k] + adRef[k] * adRef[k];
        // Whichever signal has the larger smoothed sum is scaled down by den / num or num / den,
        // while the other keeps factor 1; a zero sum gives factor 1.
        if (num[k] >= den[k]) {
            rTest[k] = num[k] > 0 ? den[k] / num[k] : 1.0;
            rRef[k] = 1.0;
        } else {
            rRef[k] = den[k] > 0 ? num[k] / den[k] : 1.0;
            rTest[k] = 1.0;
        }
    }
    std::array<double, kBands> epRef, epTest;
    for (int k = 0; k < kBands; ++k) {
        // Correction factors are averaged over bands k - 3 .. k + 4, cut at the edges; n is the
        // number of bands actually summed (5 at band 0).
        const int lo = std::max(0, k - 3), hi = std::min(kBands - 1, k + 4);
        double sr = 0, st = 0;
        for (int i = lo; i <= hi; ++i) {
            sr += rRef[i];
            st += rTest[i];
        }
        const double n = hi - lo + 1;
        const double a = t.adaptCoeff[k];
        corrRef[k] = a * corrRef[k] + (1.0 - a) * sr / n;
        corrTest[k] = a * corrTest[k] + (1.0 - a) * st / n;
        epRef[k] = adRef[k] * corrRef[k];
        epTest[k] = adTest[k] * corrTest[k];
    }

    // Modulation.
    modRef.Update(ref.unsmeared);
    modTest.Update(test.unsmeared);
    double diff1 = 0, diff2 = 0, weight = 0;
    for (int k = 0; k < kBands; ++k) {
        const double mr = modRef.value[k], mt = modTest.value[k];
        const double d = std::abs(mt - mr);
        diff1 += d / (1.0 + mr);
        // diff2 counts a rise of the test modulation over the reference in full and a fall at a
        // tenth, and divides by 0.01 + mr instead of 1 + mr.
        diff2 += (mt > mr ? 1.0 : 0.1) * d / (0.01 + mr);
        weight += modRef.mean[k] / (modRef.mean[k] + 100.0 * NoisePow03()[k]);
    }
    v->modDiff1 = 100.0 / kBands * diff1;
    v->modDiff2 = 100.0 / kBands * diff2;
    v->tempWeight = weight;

    // Noise loudness.
    double nl = 0;
    for (int k = 0; k < kBands; ++k) {
        const double sTest = 0.15 * modTest.value[k] + 0.5;
        const double sRef = 0.15 * modRef.value[k] + 0.5;
        const double th = t.internalNoise[k];
        // beta shrinks the masking term when the adapted test excitation exceeds the reference. A
        // band where the scaled test does not exceed the scaled reference has excess 0 and adds
        // nothing.
        const double beta = std::exp(-1.5 * (epTest[k] - epRef[k]) / epRef[k]);
        const double excess = std::max(sTest * epTest[k] - sRef * epRef[k], 0.0);
        nl += std::pow(th / sTest, 0.23) * (std::pow(1.0 + excess / (th + sRef * epRef[k] * beta), 0.23) - 1.0);
    }
    v->noiseLoudness = std::max(0.0, 24.0 / kBands * nl);

    // Detection probability.
    for (int k = 0; k < kBands; ++k) {
        const double lRef = 10.0 * std::log10(ref.excitation[k]);
        const double lTest = 10.0 * std::log10(test.excitation[k]);
        const double l = 0.3 * std::max(lRef, lTest) + 0.7 * lTest;
        const double s = DetectionStep(l);
        const double e = lRef - lTest;
        const double b = e > 0 ? 4.0 : 6.0;
        // a is set so that a difference of exactly one step gives (a e)^b = log10 2, and so a
        // probability of 1 - 10^-log10 2 = 0.5. b is 4 when the reference is louder and 6
        // otherwise; both are even, so a negative e still has a defined power.
        const double a = (e > 0 ? kDetectionA4 : kDetectionA6) / s;
        detection[k] = 1.0 - std::pow(10.0, -std::pow(a * e, b));
        // Whole dB of difference per detection step; ProcessBlocks adds these over bands.
        steps[k] = std::abs(std::trunc(e)) / s;
    }

    // Harmonic structure of the error.
    const double threshold = 8000.0 / (kFullScale * kFullScale);
    // Frames where neither signal's block energy reaches 8000 over full scale squared are left out
    // of the EHS average by Finish.
    v->aboveEnergyThreshold = ref.blockEnergy >= threshold || test.blockEnergy >= threshold;
    v->ehs = HarmonicError();
}

// A single worker thread that runs one job at a time. Start hands over a job, and Wait blocks
// until it has finished, rethrowing any exception it threw. done_ starts true, so a Wait before
// any Start returns at once.
class Analyzer::Helper {
public:
    Helper() : thread_([this] { Loop(); }) {}
    // Stops the loop and joins the thread; a job handed over but not yet started is dropped.
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Start(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
            done_ = false;
            error_ = nullptr;
        }
        wake_.notify_all();
    }
    // Waits for the job; rethrows what it threw.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || job_; });
            if (stop_) return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            // The lock is released while the job runs, so Start and Wait can take it meanwhile.
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            // The exception is stored under the lock together with done_, so Wait sees both at
            // once.
            error_ = error;
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::function<void()> job_;
    std::exception_ptr error_;
    bool done_ = true, stop_ = false;
    std::thread thread_;  // last: starts when everything above exists
};

// activity_ holds two trackers per channel: index 2c for the reference and 2c + 1 for the test.
Analyzer::Analyzer(int channels, double listeningLevelDb) : channels_(channels), activity_(2 * channels) {
    for (int c = 0; c < channels; ++c) channelState_.push_back(std::make_unique<Channel>(listeningLevelDb));
}

Analyzer::~Analyzer() = default;

// Keeps a 5-sample moving sum of absolute values. When it exceeds 200 / 32768, first is set once,
// to the oldest sample of that window (pos - 4), and last moves to each newer such sample.
void Analyzer::Track(ActivityTracker* tr, const float* block, int64_t position) {
    // Samples are multiples of 2^-15 (or 2^-7), so the running sum stays exact.
    const double threshold = 200.0 / kFullScale;
    for (int n = 0; n < kStepSize; ++n) {
        const double v = std::abs(block[n]);
        tr->sum += v - tr->window[tr->next];
        tr->window[tr->next] = v;
        tr->next = (tr->next + 1) % 5;
        if (tr->sum > threshold) {
            const int64_t pos = position + n;
            if (tr->first < 0) tr->first = pos - 4;
            tr->last = pos;
        }
    }
}

void Analyzer::ProcessBlock(const float* const* ref, const float* const* test) { ProcessBlocks(ref, test, 1); }

// ref and test point to blocks * kStepSize consecutive samples of channel c. Per-block results go
// into blockReady, blockDetection and blockSteps, which ProcessBlocks reads by block index.
void Analyzer::RunChannel(int c, const float* ref, const float* test, int blocks) {
    Channel& ch = *channelState_[c];
    ch.blockReady.assign(static_cast<size_t>(blocks), 0);
    ch.blockDetection.resize(static_cast<size_t>(blocks) * kBands);
    ch.blockSteps.resize(static_cast<size_t>(blocks) * kBands);
    for (int b = 0; b < blocks; ++b) {
        const float* r = ref + static_cast<int64_t>(b) * kStepSize;
        const float* t = test + static_cast<int64_t>(b) * kStepSize;
        // samplesSeen_ advances only after every channel has run, so the positions here start from
        // its value before this call.
        const int64_t position = samplesSeen_ + static_cast<int64_t>(b) * kStepSize;
        Track(&activity_[2 * c], r, position);
        Track(&activity_[2 * c + 1], t, position);
        // Only the reference ear's readiness is tested; the test ear still runs on every block so
        // both ears stay on the same frame.
        const bool ready = ch.refEar.Process(r, &ch.ref);
        ch.testEar.Process(t, &ch.test);
        if (!ready) continue;
        FrameValues v;
        ch.Analyse(&v);
        ch.frames.push_back(v);
        ch.blockReady[b] = 1;
        std::copy(ch.detection.begin(), ch.detection.end(), ch.blockDetection.begin() + b * kBands);
        std::copy(ch.steps.begin(), ch.steps.end(), ch.blockSteps.begin() + b * kBands);
    }
}

void Analyzer::ProcessBlocks(const float* const* ref, const float* const* test, int blocks) {
    if (blocks < 1) return;
    // Each channel's state is its own; only the combination below joins them.
    if (channels_ == 2 && !helper_) {
        try {
            helper_ = std::make_unique<Helper>();
        } catch (const std::system_error&) {
            // No thread to be had: the channels run one after the other.
        }
    }
    if (helper_) {
        // The job captures ref, test and blocks by reference; every path below waits for it before
        // leaving, so these outlive it.
        helper_->Start([&] { RunChannel(1, ref[1], test[1], blocks); });
        try {
            RunChannel(0, ref[0], test[0], blocks);
        } catch (...) {
            // If channel 0 throws, channel 1 is awaited first, because its job still reads this
            // call's arguments. Its own exception is then dropped and channel 0's is rethrown.
            try {
                helper_->Wait();
            } catch (...) {
            }
            throw;
        }
        helper_->Wait();
    } else {
        for (int c = 0; c < channels_; ++c) RunChannel(c, ref[c], test[c], blocks);
    }

    // The first block ever only advances samplesSeen_ and yields no frame. After that, each band
    // takes the largest detection and step values over the channels that analysed the block.
    for (int b = 0; b < blocks; ++b) {
        if (samplesSeen_ == 0) {
            samplesSeen_ += kStepSize;
            continue;
        }
        std::array<double, kBands> pBin{}, qBin{};
        for (int c = 0; c < channels_; ++c) {
            const Channel& ch = *channelState_[c];
            if (!ch.blockReady[b]) continue;
            for (int k = 0; k < kBands; ++k) {
                pBin[k] = std::max(pBin[k], ch.blockDetection[b * kBands + k]);
                qBin[k] = std::max(qBin[k], ch.blockSteps[b * kBands + k]);
            }
        }
        double keep = 1.0;
        double stepSum = 0;
        for (int k = 0; k < kBands; ++k) {
            // The total detection probability is 1 minus the product of the per-band misses, e.g.
            // two bands at 0.5 give 1 - 0.25 = 0.75; step counts add up over bands.
            keep *= 1.0 - pBin[k];
            stepSum += qBin[k];
        }
        detection_.push_back(1.0 - keep);
        steps_.push_back(stepSum);
        samplesSeen_ += kStepSize;
        ++frames_;
    }
}

// Returns false before any frame has been combined. Otherwise result gets the channel means of the
// per-channel variables, plus MFPD, ADB and the grade.
bool Analyzer::Finish(PeaqResult* result) const {
    if (frames_ == 0) return false;
    // Frames that overlap the stretch from the first to the last audible
    // samples of any signal and channel (all frames when none is audible).
    int64_t first = -1, last = -1;
    for (const ActivityTracker& tr : activity_) {
        if (tr.first < 0) continue;
        first = first < 0 ? tr.first : std::min(first, tr.first);
        last = std::max(last, tr.last);
    }
    std::vector<bool> inside(frames_, true);
    if (first >= 0) {
        // Frame n is taken to cover samples n * kStepSize .. n * kStepSize + kFrameSize - 1; it is
        // kept when that span touches first .. last.
        for (int n = 0; n < frames_; ++n) {
            const int64_t begin = static_cast<int64_t>(n) * kStepSize, end = begin + kFrameSize;
            inside[n] = end > first && begin <= last;
        }
    }

    PeaqResult r;
    for (int c = 0; c < channels_; ++c) {
        const std::vector<FrameValues>& f = channelState_[c]->frames;
        // Loudness threshold: both signals at 0.1 sone or more.
        int loudFrame = frames_;
        // loudFrame stays frames_ when the two signals never reach 0.1 sone together; then no
        // frame enters the noise loudness.
        for (int n = 0; n < frames_; ++n)
            if (f[n].loudnessRef >= kLoudnessThreshold && f[n].loudnessTest >= kLoudnessThreshold) {
                loudFrame = n;
                break;
            }
        double bwRef = 0, bwTest = 0, bwCount = 0, bwAllRef = 0, bwAllTest = 0, allCount = 0;
        double nmr = 0, distorted = 0, nmrCount = 0;
        double w1 = 0, w2 = 0, wsum = 0;
        double winSum = 0, winCount = 0;
        double nl = 0, nlCount = 0;
        double ehs = 0, ehsCount = 0;
        std::vector<double> roots;
        for (int n = 0; n < frames_; ++n) {
            if (!inside[n]) continue;
            const FrameValues& v = f[n];
            bwAllRef += v.bandwidthRef;
            bwAllTest += v.bandwidthTest;
            ++allCount;
            // Bandwidths are averaged only over frames whose reference bandwidth is above
            // kMinReferenceBandwidth. When there are none, the fallback after the loop uses all
            // kept frames.
            if (v.bandwidthRef > kMinReferenceBandwidth) {
                bwRef += v.bandwidthRef;
                bwTest += v.bandwidthTest;
                ++bwCount;
            }
            nmr += v.nmr;
            // A frame counts as distorted when its largest band NMR is 1.5 dB or more.
            if (10.0 * std::log10(v.nmrMax) >= 1.5) ++distorted;
            ++nmrCount;
            if (n >= kDelayFrames) {
                w1 += v.tempWeight * v.modDiff1;
                w2 += v.tempWeight * v.modDiff2;
                wsum += v.tempWeight;
                roots.push_back(std::sqrt(v.modDiff1));
                // Each kept frame past the delay adds sqrt(modDiff1); every run of four gives the
                // fourth power of its mean. These are averaged, and the square root is taken at
                // the end.
                if (roots.size() >= 4) {
                    const size_t m = roots.size();
                    const double avg = (roots[m - 1] + roots[m - 2] + roots[m - 3] + roots[m - 4]) / 4.0;
                    winSum += avg * avg * avg * avg;
                    ++winCount;
                }
            }
            if (n >= kDelayFrames && n >= loudFrame + kLoudnessDelayFrames) {
                nl += v.noiseLoudness * v.noiseLoudness;
                ++nlCount;
            }
            if (v.aboveEnergyThreshold) {
                ehs += v.ehs;
                ++ehsCount;
            }
        }
        if (bwCount == 0) {
            bwRef = bwAllRef;
            bwTest = bwAllTest;
            bwCount = allCount;
        }
        r.bandwidthRef += bwCount > 0 ? bwRef / bwCount : 0;
        r.bandwidthTest += bwCount > 0 ? bwTest / bwCount : 0;
        // Without kept frames the mean NMR is replaced by 1e-12, which gives -120 dB.
        r.totalNmr += 10.0 * std::log10(nmrCount > 0 ? nmr / nmrCount : 1e-12);
        r.relDistFrames += nmrCount > 0 ? distorted / nmrCount : 0;
        r.avgModDiff1 += wsum > 0 ? w1 / wsum : 0;
        r.avgModDiff2 += wsum > 0 ? w2 / wsum : 0;
        r.winModDiff1 += winCount > 0 ? std::sqrt(winSum / winCount) : 0;
        r.rmsNoiseLoud += nlCount > 0 ? std::sqrt(nl / nlCount) : 0;
        r.ehs += ehsCount > 0 ? 1000.0 * ehs / ehsCount : 0;
    }
    // Each per-channel variable was summed over channels; multiplying by 1 / channels_ turns the
    // sums into means.
    const double inv = 1.0 / channels_;
    for (double* p : {&r.bandwidthRef, &r.bandwidthTest, &r.totalNmr, &r.relDistFrames, &r.avgModDiff1,
                      &r.avgModDiff2, &r.winModDiff1, &r.rmsNoiseLoud, &r.ehs})
        *p *= inv;

    // Binaural detection: maximum filtered probability and average distorted block.
    double smoothed = 0, mfpd = 0, stepSum = 0, distortedFrames = 0;
    for (int n = 0; n < frames_; ++n) {
        if (!inside[n]) continue;
        // The binaural detection probability is smoothed with weights 0.1 and 0.9, starting from 0
        // at the first kept frame; MFPD is the largest smoothed value.
        smoothed = 0.1 * detection_[n] + 0.9 * smoothed;
        mfpd = std::max(mfpd, smoothed);
        if (detection_[n] > 0.5) {
            ++distortedFrames;
            stepSum += steps_[n];
        }
    }
    r.mfpd = mfpd;
    // ADB is log10 of the mean step sum over frames with detection above 0.5. It is 0 when there
    // are no such frames, and -0.5 when there are some but their steps sum to zero.
    r.adb = distortedFrames == 0 ? 0.0 : (stepSum > 0 ? std::log10(stepSum / distortedFrames) : -0.5);
    MapToGrade(&r);
    *result = r;
    return true;
}

}  // namespace peaq
