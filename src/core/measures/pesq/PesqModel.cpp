// The perceptual model of the PESQ engine: Bark-scale power densities of
// 32 ms frames, compensation of the linear frequency response and of slow
// gain variations, loudness densities, symmetric and asymmetric disturbance
// per frame, realignment of badly matching intervals, and the aggregation
// of the disturbances into the score.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/dsp/Fft.h"
#include "core/measures/pesq/PesqInternal.h"
#include "core/measures/pesq/PesqTransform.h"

namespace pesq {
namespace {

constexpr double kSilenceOf5Samples = 500.0;  // |x| summed over 5 samples below this is silence
constexpr double kSilentFramePower = 1e7;
constexpr double kZwickerPower = 0.23;
constexpr double kBadFrameDisturbance = 30.0;
constexpr int kMinBadFrames = 5;
constexpr int kFramesPerInterval = 20;  // split-second intervals of 320 ms
constexpr double kMaxDisturbance = 45.0;
constexpr double kSymmetricWeight = 0.1;
constexpr double kAsymmetricWeight = 0.0309;

class Model {
public:
    Model(const Config& c, const Padded& ref, const Padded& deg, const Alignment& a, PesqRecord* record)
        : record_(record), c_(c), b_(*c.bands), nb_(c.bands->count), ref_(ref), deg_(deg), a_(a), nf_(c.frameLength), pair_(nf_),
          window_(nf_), refFrame_(nf_), degFrame_(nf_) {
        for (int i = 0; i < nf_; ++i) window_[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / nf_));
        for (int b = 0; b < nb_; ++b) {
            double h = b_.centreBark[b] < 4 ? std::min(6.0 / (b_.centreBark[b] + 2.0), 2.0) : 1.0;
            exponent_.push_back(kZwickerPower * std::pow(h, 0.15));
            // The factor in front of a band's loudness, the same in every frame.
            loudnessFactor_.push_back(b_.loudnessScale * std::pow(b_.hearingThreshold[b] / 0.5, exponent_.back()));
        }
    }

    // The raw score; none when the reference holds no sound to assess.
    std::optional<double> Score();

private:
    bool InBuffer(const Padded& s, long start) const {
        return start >= 0 && start + nf_ <= static_cast<long>(s.x.size());
    }

    // Bark power densities of the reference frame starting at refStart and
    // the degraded frame at degStart, transformed together; a null output
    // is not wanted. A frame outside its buffer has zero density, and so
    // has a degraded frame not lying wholly after the first sample and
    // before the padded end.
    void Densities(long refStart, double* refOut, long degStart, double* degOut) {
        const bool useRef = refOut && InBuffer(ref_, refStart);
        const bool useDeg = degOut && degStart > 0 &&
                            degStart + nf_ < std::max(ref_.length, deg_.length) + c_.Padding() &&
                            InBuffer(deg_, degStart);
        if (refOut && !useRef) std::fill(refOut, refOut + nb_, 0.0);
        if (degOut && !useDeg) std::fill(degOut, degOut + nb_, 0.0);
        if (!useRef && !useDeg) return;
        const double* w = window_.data();
        const double* r = useRef ? ref_.x.data() + refStart : nullptr;
        const double* d = useDeg ? deg_.x.data() + degStart : nullptr;
        double* rf = refFrame_.data();
        double* df = degFrame_.data();
        for (int i = 0; i < nf_; ++i) {
            rf[i] = r ? r[i] * w[i] : 0.0;
            df[i] = d ? d[i] * w[i] : 0.0;
        }
        pair_.Forward(refFrame_.data(), degFrame_.data());
        if (useRef) Bands(false, refOut);
        if (useDeg) Bands(true, degOut);
    }

    // Bark power densities of a degraded frame given as its nf_ samples.
    void DensitiesOf(const double* samples, double* out) {
        const double* w = window_.data();
        double* df = degFrame_.data();
        for (int i = 0; i < nf_; ++i) df[i] = samples[i] * w[i];
        pair_.Forward(df, nullptr);
        Bands(false, out);
    }

    // Band powers of the first or second sequence of the last transform.
    void Bands(bool second, double* out) const {
        int bin = 0;
        for (int b = 0; b < nb_; ++b) {
            double sum = 0;
            for (int k = 0; k < b_.binsPerBand[b]; ++k, ++bin) sum += second ? pair_.PowerY(bin) : pair_.PowerX(bin);
            out[b] = sum * b_.densityCorrection[b] * b_.powerScale;
        }
    }

    // Sum of the densities above factor x the hearing threshold (band 0 left out).
    double Audible(const double* d, double factor) const {
        double sum = 0;
        for (int b = 1; b < nb_; ++b)
            if (d[b] > factor * b_.hearingThreshold[b]) sum += d[b];
        return sum;
    }

    void Loudness(const double* d, double* out) const {
        for (int b = 0; b < nb_; ++b) {
            const double t = b_.hearingThreshold[b];
            const double g = exponent_[b];
            out[b] = d[b] > t ? loudnessFactor_[b] * (std::pow(0.5 + 0.5 * d[b] / t, g) - 1.0) : 0.0;
        }
    }

    // Weighted Lp norm over the bands (band 0 left out), scaled by the total width.
    double BandNorm(const double* x, double p) const {
        double sum = 0, weight = 0;
        for (int b = 1; b < nb_; ++b) {
            const double w = b_.widthBark[b];
            sum += std::pow(std::fabs(x[b]) * w, p);
            weight += w;
        }
        return std::pow(sum / weight, 1.0 / p) * weight;
    }

    long DelayOfFrame(long refStart) const {
        const auto& us = a_.utterances;
        for (size_t i = us.size(); i-- > 0;)
            if (us[i].start * c_.block <= refStart) return us[i].delay;
        return us.front().delay;
    }

    // The degraded signal laid against the reference by the utterance
    // delays, sample by sample: what meets reference sample i. Defined from
    // the end of the lead-in to the padded end (zero elsewhere); a delayed
    // index is held inside that same stretch.
    double Placed(long i) const {
        const long lead = c_.Lead();
        const long end = PlacedEnd();
        if (i < lead || i >= end) return 0.0;
        const long j = std::clamp(i + DelayOfFrame(i), lead, end - 1);
        return j < static_cast<long>(deg_.x.size()) ? deg_.x[j] : 0.0;
    }

    // The end of the stretch on which Placed is defined.
    long PlacedEnd() const { return std::max(ref_.length, deg_.length) - c_.Lead() + c_.Padding(); }

    // Symmetric and asymmetric disturbance of one frame, from the
    // compensated reference density and the raw degraded density (which is
    // scaled here by the gain factor).
    void Disturbance(const double* refDensity, double* degDensity, double gain, double* sym, double* asym) {
        for (int b = 0; b < nb_; ++b) degDensity[b] *= gain;
        Loudness(refDensity, loudRef_.data());
        Loudness(degDensity, loudDeg_.data());
        for (int b = 0; b < nb_; ++b) {
            double d = loudDeg_[b] - loudRef_[b];
            const double m = 0.25 * std::min(loudDeg_[b], loudRef_[b]);
            d = d > m ? d - m : (d < -m ? d + m : 0.0);
            diff_[b] = d;
        }
        *sym = BandNorm(diff_.data(), 2.0);
        for (int b = 0; b < nb_; ++b) {
            double h = std::pow((degDensity[b] + 50.0) / (refDensity[b] + 50.0), 1.2);
            if (h > 12.0) h = 12.0;
            if (h < 3.0) h = 0.0;
            diff_[b] *= h;
        }
        *asym = BandNorm(diff_.data(), 1.0);
    }

    static double GainFactor(double refAudible, double degAudible) {
        return (refAudible + 5e3) / (degAudible + 5e3);
    }
    static double ClampGain(double g) { return std::clamp(g, 3e-4, 5.0); }

    void SkipRepeatedFrames(long stopFrame, std::vector<double>& sym, std::vector<double>& asym) const;
    void RealignBadIntervals(long stopFrame, std::vector<double>& sym, std::vector<double>& asym);

    PesqRecord* record_;
    const Config& c_;
    const BandLayout& b_;
    int nb_;
    const Padded& ref_;
    const Padded& deg_;
    const Alignment& a_;
    int nf_;
    PairTransform pair_;
    std::vector<double> window_, refFrame_, degFrame_, exponent_, loudnessFactor_;
    std::vector<double> refDensity_, loudRef_, loudDeg_, diff_;
};

// Where the delay drops by more than half a frame from one utterance to the
// next, the degraded signal plays a stretch twice; the frames over the
// repeat are left out (no disturbance).
void Model::SkipRepeatedFrames(long stopFrame, std::vector<double>& sym, std::vector<double>& asym) const {
    const long hop = nf_ / 2;
    const auto& us = a_.utterances;
    for (size_t i = 1; i < us.size(); ++i) {
        const long jump = us[i].delay - us[i - 1].delay;
        if (jump >= -hop) continue;
        const long lead = Config::kSearchBlocks;
        long first = ((us[i].start - lead) * c_.block + us[i].delay) / hop;
        const long previousEnd = ((us[i - 1].end - lead) * c_.block + us[i - 1].delay) / hop;
        first = std::max(std::min(first, previousEnd), 0L);
        const long last = ((us[i].start - lead) * c_.block - jump) / hop + 1;
        for (long f = first; f <= last && f < stopFrame; ++f) sym[f] = asym[f] = 0.0;
    }
}

// Runs of badly matching frames get a further delay of their own from the
// envelopes of both signals; each frame's symmetric and asymmetric
// disturbance is then taken afresh at that delay and each kept where it
// comes out smaller, the one independently of the other.
void Model::RealignBadIntervals(long stopFrame, std::vector<double>& sym, std::vector<double>& asym) {
    const int hop = nf_ / 2;
    std::vector<char> bad(stopFrame + 1), smeared(stopFrame + 1, 0);
    for (long f = 0; f <= stopFrame; ++f) bad[f] = sym[f] > kBadFrameDisturbance;
    bad[0] = 0;
    // A frame counts as bad when bad frames lie within two frames on both sides.
    const int smear = 2;
    for (long f = smear; f < stopFrame - smear; ++f) {
        char left = 0, right = 0;
        for (int i = -smear; i <= 0; ++i) left = std::max(left, bad[f + i]);
        for (int i = 0; i <= smear; ++i) right = std::max(right, bad[f + i]);
        smeared[f] = std::min(left, right);
    }
    std::vector<std::pair<long, long>> intervals;
    long f = 0;
    while (f <= stopFrame) {
        while (f <= stopFrame && !smeared[f]) ++f;
        if (f > stopFrame) break;
        const long first = f;
        while (f <= stopFrame && smeared[f]) ++f;
        if (f <= stopFrame && f - first >= kMinBadFrames) intervals.emplace_back(first, f);
    }
    const long lead = c_.Lead();
    const long placedEnd = PlacedEnd();
    const long range = 4L * nf_;
    std::vector<double> degDensity(nb_), x, y, shifted;
    for (auto [first, stop] : intervals) {
        // The reference over the interval against the placed degraded signal
        // over the interval and `range` samples on either side.
        const long start = lead + first * hop;
        const long count = (stop - first) * hop + nf_;
        x.assign(count, 0.0);
        for (long i = 0; i < count; ++i)
            if (start + i < static_cast<long>(ref_.x.size())) x[i] = ref_.x[start + i];
        y.resize(count + 2 * range);
        for (long i = 0; i < count + 2 * range; ++i) y[i] = Placed(std::clamp(start - range + i, lead, placedEnd - 1));
        double corr = 0;
        long extra = BestEnvelopeLag(x.data(), y.data(), count, range, &corr);
        if (corr < 0.5) extra = 0;  // noise against noise: the delays stand
        if (record_) record_->badIntervals.push_back({first, stop - 1, extra});
        // The placed degraded signal moved by the further delay, held inside
        // the laid-out length.
        const long last = std::max(ref_.length, deg_.length) - 1;
        shifted.resize(count);
        for (long i = 0; i < count; ++i) shifted[i] = Placed(std::clamp(start + i + extra, 0L, last));
        double previousGain = 1.0;
        for (long fr = first; fr < stop; ++fr) {
            const double* rd = &refDensity_[fr * nb_];
            DensitiesOf(shifted.data() + (fr - first) * hop, degDensity.data());
            double gain = GainFactor(Audible(rd, 1.0), Audible(degDensity.data(), 1.0));
            gain = 0.2 * previousGain + 0.8 * gain;
            previousGain = gain;
            gain = ClampGain(gain);
            double s = 0, as = 0;
            Disturbance(rd, degDensity.data(), gain, &s, &as);
            sym[fr] = std::min(sym[fr], s);
            asym[fr] = std::min(asym[fr], as);
        }
    }
}

std::optional<double> Model::Score() {
    const long lead = c_.Lead(), pad = c_.Padding();
    const long maxLength = std::max(ref_.length, deg_.length);
    const int hop = nf_ / 2;
    const long span = maxLength - 2 * lead + pad;  // signal plus padding

    // Leading and trailing silence of the reference is not assessed.
    auto fiveSum = [&](long i) {
        double s = 0;
        for (int k = 0; k < 5; ++k) {
            const long j = i + k;
            if (j >= 0 && j < static_cast<long>(ref_.x.size())) s += std::fabs(ref_.x[j]);
        }
        return s;
    };
    long skipStart = 0;
    while (skipStart < maxLength / 2 && fiveSum(lead + skipStart) < kSilenceOf5Samples) ++skipStart;
    long skipEnd = 0;
    const long endBase = maxLength - lead - 1 + pad;  // last sample of signal plus padding
    while (skipEnd < maxLength / 2 && fiveSum(endBase - skipEnd - 4) < kSilenceOf5Samples) ++skipEnd;
    const long startFrame = skipStart / hop;
    const long stopFrame = (span - skipEnd) / hop - 1;
    if (stopFrame < startFrame || stopFrame < 0) return std::nullopt;
    const long frames = stopFrame + 1;

    refDensity_.assign(frames * nb_, 0.0);
    std::vector<double> degDensity(frames * nb_, 0.0);
    std::vector<char> silent(frames);
    for (long f = 0; f < frames; ++f) {
        const long rs = lead + f * hop;
        const long ds = rs + DelayOfFrame(rs);
        Densities(rs, &refDensity_[f * nb_], ds, &degDensity[f * nb_]);
        silent[f] = Audible(&refDensity_[f * nb_], 1e2) < kSilentFramePower;
    }

    // Linear frequency response: the reference is filtered by the ratio of
    // the average audible densities, limited to +-20 dB.
    const long totalFrames = span / hop - 1;
    for (int b = 0; b < nb_; ++b) {
        double sr = 0, sd = 0;
        const double t = 100.0 * b_.hearingThreshold[b];
        for (long f = 0; f < frames; ++f) {
            if (silent[f]) continue;
            const double r = refDensity_[f * nb_ + b], d = degDensity[f * nb_ + b];
            if (r > t) sr += r;
            if (d > t) sd += d;
        }
        const double avgRef = sr / totalFrames, avgDeg = sd / totalFrames;
        const double x = std::clamp((avgDeg + 1000.0) / (avgRef + 1000.0), 0.01, 100.0);
        for (long f = 0; f < frames; ++f) refDensity_[f * nb_ + b] *= x;
    }

    loudRef_.assign(nb_, 0.0);
    loudDeg_.assign(nb_, 0.0);
    diff_.assign(nb_, 0.0);
    std::vector<double> sym(frames), asym(frames), refPower(frames);
    double previousGain = 0;
    for (long f = 0; f < frames; ++f) {
        const double* rd = &refDensity_[f * nb_];
        double* dd = &degDensity[f * nb_];
        refPower[f] = Audible(rd, 1.0);
        double gain = GainFactor(refPower[f], Audible(dd, 1.0));
        if (f > 0) gain = 0.2 * previousGain + 0.8 * gain;
        previousGain = gain;
        Disturbance(rd, dd, ClampGain(gain), &sym[f], &asym[f]);
    }

    const bool anyBad = std::any_of(sym.begin(), sym.end(), [](double d) { return d > kBadFrameDisturbance; });
    SkipRepeatedFrames(stopFrame, sym, asym);
    if (record_) {
        record_->startFrame = startFrame;
        record_->stopFrame = stopFrame;
        record_->silent = silent;
        record_->symmetricFirst = sym;
        record_->asymmetricFirst = asym;
        record_->anyBadFrame = anyBad;
    }
    if (anyBad)
        RealignBadIntervals(stopFrame, sym, asym);

    // Loud frames weigh a little more; every disturbance is capped.
    for (long f = 0; f < frames; ++f) {
        const double h = std::pow((refPower[f] + 1e5) / 1e7, 0.04);
        sym[f] = std::min(sym[f] / h, kMaxDisturbance);
        asym[f] = std::min(asym[f] / h, kMaxDisturbance);
    }

    // Long signals: later frames weigh more (up to half the weight moves).
    std::vector<double> timeWeight(frames, 1.0);
    if (frames > 1000) {
        const double n = static_cast<double>((maxLength - 2 * lead) / hop - 1);
        const double share = std::min((n - 1000.0) / 5500.0, 0.5);
        for (long f = 0; f < frames; ++f) timeWeight[f] = (1.0 - share) + share * f / n;
    }

    // L6 over intervals of 20 frames (half overlapping), then L2 over time.
    auto aggregate = [&](const std::vector<double>& d) {
        double total = 0, weights = 0;
        for (long s = startFrame; s <= stopFrame; s += kFramesPerInterval / 2) {
            double sum = 0;
            for (long f = s; f < s + kFramesPerInterval; ++f)
                if (f <= stopFrame) sum += std::pow(d[f], 6.0);
            const double interval = std::pow(sum / kFramesPerInterval, 1.0 / 6.0);
            const double w = timeWeight[s - startFrame];
            total += (w * interval) * (w * interval);
            weights += w * w;
        }
        return std::sqrt(total / weights);
    };
    const double d = aggregate(sym);
    const double a = aggregate(asym);
    const double raw = 4.5 - kSymmetricWeight * d - kAsymmetricWeight * a;
    if (record_) {
        record_->symmetric = sym;
        record_->asymmetric = asym;
        record_->timeWeight = timeWeight;
        record_->symmetricIndicator = d;
        record_->asymmetricIndicator = a;
        record_->raw = raw;
    }
    return raw;
}

}  // namespace

std::optional<double> PerceptualScore(const Config& c, const Padded& ref, const Padded& deg, const Alignment& a,
                                      PesqRecord* record) {
    Model m(c, ref, deg, a, record);
    return m.Score();
}

}  // namespace pesq
