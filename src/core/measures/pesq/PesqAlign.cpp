// Time alignment of the PESQ engine: voice activity on 4 ms blocks, a crude
// delay from the cross-correlation of the log-energy envelopes, utterances,
// a fine delay per utterance from a histogram of frame-wise correlation
// peaks, and the splitting of utterances in which the delay changes.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <unordered_map>

#include "core/dsp/Fft.h"
#include "core/measures/pesq/PesqInternal.h"
#include "core/measures/pesq/PesqTransform.h"

namespace pesq {
namespace {

constexpr int kShortestBurst = 4;     // speech bursts of up to 4 blocks are noise
constexpr int kLongestPause = 50;     // pauses of up to 50 blocks (200 ms) are bridged
constexpr int kThresholdRounds = 12;
constexpr long kMinSplitSpeech = 200; // blocks of speech an utterance needs to be split
constexpr int kSplitPoints = 40;

// Runs of true values, as [first, last + 1).
std::vector<std::pair<long, long>> Runs(const std::vector<char>& on) {
    std::vector<std::pair<long, long>> runs;
    const long n = static_cast<long>(on.size());
    long i = 0;
    while (i < n) {
        while (i < n && !on[i]) ++i;
        if (i >= n) break;
        const long s = i;
        while (i < n && on[i]) ++i;
        runs.emplace_back(s, i);
    }
    return runs;
}

// Circular cross-correlation of x and y (nx and ny values, zero-padded to
// the transform's even size n): r[l] = n * sum_i x[i] * y[(i + l) mod n],
// at r[2 l].
const double* CrossCorrelate(PairTransform& t, const double* x, long nx, const double* y, long ny) {
    t.Forward(x, nx, y, ny);
    return t.CrossCorrelation();
}

// The P.862 reference program keeps the split search's frame window in the
// scratch memory into which the envelope alignments of the break points write
// their cross-correlations (na + nb - 1 values from element 0, the lag -(na - 1)
// first); the window starts at element 3 * nfft + 6. All envelope alignments of
// a split search come before its frames, so a correlation long enough to reach
// the window replaces its first values, each by the value written there last.
// The scores follow the program, so the frames here use the same window.
class SplitScratch {
public:
    explicit SplitScratch(int nfft) : offset_(3L * nfft + 6), head_(nfft) {}

    // A cross-correlation at lags -(na - 1) .. nb - 1, r[l] = n * value at r[2 ((l + n) mod n)].
    void Write(const double* r, int n, long na, long nb) {
        const long count = na + nb - 1;
        lengths_.push_back(count);
        const long reach = std::min(count - offset_, static_cast<long>(head_.size()));
        for (long j = 0; j < reach; ++j) {
            const long lag = offset_ + j - (na - 1);
            head_[j] = r[2 * ((lag + n) % n)] / n;
        }
        written_ = std::max(written_, reach);
    }

    const std::vector<long>& Lengths() const { return lengths_; }
    // The window's values that a correlation replaced.
    std::vector<double> Head() const { return std::vector<double>(head_.begin(), head_.begin() + written_); }

private:
    long offset_;
    std::vector<double> head_;
    long written_ = 0;
    std::vector<long> lengths_;
};

// Linear cross-correlation: the lag L in [-(a.size() - 1), b.size() - 1]
// maximising sum_i a[i] * b[i + L]; 0 when no lag gives a positive sum.
// scratch, when given, gets every lag's value.
long BestLag(const double* a, long na, const double* b, long nb, SplitScratch* scratch = nullptr) {
    if (na <= 0 || nb <= 0) return 0;
    const int n = dsp::NextPow2(static_cast<int>(na + nb));
    PairTransform t(n);
    const double* r = CrossCorrelate(t, a, na, b, nb);
    if (scratch) scratch->Write(r, n, na, nb);
    double best = 0;
    long lag = 0;
    for (long l = -(na - 1); l <= nb - 1; ++l) {
        const double v = r[2 * ((l + n) % n)];
        if (v > best) {
            best = v;
            lag = l;
        }
    }
    return lag;
}

// Histogram alignment: frames of alignFft samples (Hann window), a quarter
// frame apart, from ref[refStart] and deg[degStart] on, forwards or
// backwards, while both frames stay inside their bounds. Each frame
// votes for every lag whose |cross-correlation| exceeds 0.99 of its largest,
// each vote weighing that level (0.99 of the largest) to the power 0.125;
// the votes are smoothed with a triangle and the winning lag returned, its
// share of all votes in *confidence (0 when no frame voted).
class FineAligner {
public:
    explicit FineAligner(const Config& c)
        : n_(c.alignFft), half_(n_ / 64), pair_(n_), hann_(n_), window_(n_), a_(n_), b_(n_), votes_(n_ + 2 * half_),
          near_(n_ + 2 * half_) {
        for (int i = 0; i < n_; ++i) hann_[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / n_));
        window_ = hann_;
    }

    // Frames from now on are weighted with the Hann window whose first
    // values are replaced by head (the whole Hann window when head is empty),
    // the window of split search number search.
    void UseWindowHead(const std::vector<double>& head, long search = -1) {
        window_ = hann_;
        std::copy(head.begin(), head.begin() + std::min<long>(static_cast<long>(head.size()), n_), window_.begin());
        headCache_.clear();
        cache_ = head.empty() ? &hannCache_ : &headCache_;
        headCount_ = std::min<int>(static_cast<int>(head.size()), n_);
        search_ = head.empty() ? -1 : search;
    }

    // Every pair of frames analysed from now on goes to frames, once for
    // each window it is weighted with.
    void Record(std::vector<FineFrame>* frames) { frames_ = frames; }

    // h, when given, gets the histogram's frames and result.
    // Forwards, the frames go on while the reference frame ends by refLimit
    // and the degraded one inside the degraded signal; backwards, while the
    // reference frame starts at refLimit or later and the degraded one at 0
    // or later.
    long Lag(const Padded& ref, const Padded& deg, long refStart, long degStart, long refLimit, bool backwards,
             double* confidence, FineHistogram* h = nullptr) {
        // The votes are laid out with `half` lags of wrap-around on each side
        // for the smoothing below.
        const int half = half_;
        std::fill(votes_.begin(), votes_.end(), 0.0);
        double* v = votes_.data() + half;
        if (h) {
            h->firstRef = refStart;
            h->firstDeg = degStart;
            h->frames = 0;
        }
        const long hop = backwards ? -n_ / 4 : n_ / 4;
        const long refEnd = static_cast<long>(ref.x.size()) - n_;  // the frame must lie in the buffer
        auto inside = [&] {
            if (backwards) return degStart >= 0 && refStart >= refLimit && refStart <= refEnd;
            return degStart + n_ <= deg.length && refStart + n_ <= refLimit && refStart >= 0 && refStart <= refEnd;
        };
        for (; inside(); refStart += hop, degStart += hop) {
            const Votes p = FrameVotes(ref, deg, refStart, degStart);
            if (p.weight > 0)
                for (int k = 0; k < p.count; ++k) v[lags_[p.first + k]] += p.weight;
            if (h) ++h->frames;
        }
        double total = 0;
        for (int i = 0; i < n_; ++i) total += v[i];
        std::copy(v + n_ - half, v + n_, v - half);
        std::copy(v, v + half, v + n_);
        // Circular smoothing with a triangle of half-width n/64. Only lags
        // within reach of a vote can have a positive sum.
        char* near = near_.data() + half;
        std::fill(near_.begin(), near_.end(), 0);
        for (int i = 0; i < n_; ++i)
            if (v[i] != 0.0) std::fill(near + i - half + 1, near + i + half, 1);
        for (int i = 0; i < half; ++i) {
            near[i] |= near[n_ + i];
            near[n_ - 1 - i] |= near[-1 - i];
        }
        double best = 0;
        int at = 0;
        for (int i = 0; i < n_; ++i) {
            if (!near[i]) continue;
            double s = v[i];
            for (int k = 1; k < half; ++k) {
                const double w = 1.0 - static_cast<double>(k) / half;
                s += w * (v[i + k] + v[i - k]);
            }
            if (s > best) {
                best = s;
                at = i;
            }
        }
        *confidence = total > 0 ? best / total : 0.0;
        const long lag = at >= n_ / 2 ? at - n_ : at;
        if (h) {
            h->weight = total;
            h->lag = lag;
            h->confidence = *confidence;
        }
        return lag;
    }

private:
    // The lags one pair of frames votes for (lags_[first .. first + count))
    // and the weight of each vote.
    struct Votes {
        double weight;
        size_t first;
        int count;
    };

    // The split search asks for the same frames many times, so results are kept.
    Votes FrameVotes(const Padded& ref, const Padded& deg, long refStart, long degStart) {
        const uint64_t key = (static_cast<uint64_t>(refStart) << 32) ^ static_cast<uint64_t>(degStart);
        if (const auto it = cache_->find(key); it != cache_->end()) return it->second;
        const double* w = window_.data();
        const double* r = ref.x.data() + refStart;
        const double* d = deg.x.data() + degStart;
        double* a = a_.data();
        double* b = b_.data();
        for (int i = 0; i < n_; ++i) {
            a[i] = r[i] * w[i];
            b[i] = d[i] * w[i];
        }
        pair_.Forward(a, b);
        const double* c = pair_.CrossCorrelation();
        double peak = 0;
        for (int i = 0; i < n_; ++i) peak = std::max(peak, std::fabs(c[2 * i]));
        const double level = 0.99 * peak;
        Votes p{0.0, lags_.size(), 0};
        if (peak > 0) {
            for (int i = 0; i < n_; ++i)
                if (std::fabs(c[2 * i]) > level) {
                    lags_.push_back(i);
                    ++p.count;
                }
            p.weight = std::pow(level / n_, 0.125);
        }
        cache_->emplace(key, p);
        if (frames_) {
            FineFrame& f = frames_->emplace_back();
            f.refStart = refStart;
            f.degStart = degStart;
            f.level = level / n_;
            f.lags.assign(lags_.begin() + static_cast<long>(p.first), lags_.begin() + static_cast<long>(p.first) + p.count);
            for (int i = 0; i < n_; ++i) {
                f.refEnergy += a[i] * a[i];
                f.degEnergy += b[i] * b[i];
            }
            f.splitSearch = search_;
            f.headValues = headCount_;
            for (int i = 0; i < headCount_; ++i) {
                f.refHeadEnergy += r[i] * r[i];
                f.degHeadEnergy += d[i] * d[i];
            }
        }
        return p;
    }

    // Results with the Hann window, and with the window of the split search
    // under way.
    std::unordered_map<uint64_t, Votes> hannCache_, headCache_;
    std::unordered_map<uint64_t, Votes>* cache_ = &hannCache_;
    int headCount_ = 0;  // the window's replaced values
    long search_ = -1;   // the split search they belong to
    std::vector<FineFrame>* frames_ = nullptr;
    std::vector<int> lags_;
    int n_;
    int half_;  // half-width of the smoothing triangle
    PairTransform pair_;
    std::vector<double> hann_, window_, a_, b_, votes_;
    std::vector<char> near_;
};

struct Aligner {
    const Config& c;
    const Padded& ref;
    const Padded& deg;
    Activity refAct, degAct;
    FineAligner fine;
    PesqRecord* record = nullptr;

    Aligner(const Config& cfg, const Padded& r, const Padded& d)
        : c(cfg), ref(r), deg(d), refAct(DetectActivity(cfg, r)), degAct(DetectActivity(cfg, d)), fine(cfg) {}

    // Envelope delay (samples) of reference blocks [refFrom, refTo) around a
    // prior delay estimate. scratch, when given, gets the cross-correlation.
    long EnvelopeDelay(long refFrom, long refTo, long prior, SplitScratch* scratch = nullptr) const {
        long startr = refFrom;
        long startd = startr + prior / c.block;
        if (startd < 0) {
            startr = -prior / c.block;
            startd = 0;
        }
        long nr = refTo - startr;
        const long degBlocks = static_cast<long>(degAct.logEnergy.size());
        long nd = std::min(nr, degBlocks - startd);
        if (nr <= 0 || nd <= 0) return prior;
        const long lag =
            BestLag(refAct.logEnergy.data() + startr, nr, degAct.logEnergy.data() + startd, nd, scratch);
        return prior + lag * c.block;
    }

    // A histogram for the record, or null without one.
    FineHistogram* NewHistogram(FineHistogram::Kind kind, long estimate) {
        if (!record) return nullptr;
        FineHistogram& h = record->fineHistograms.emplace_back();
        h.kind = kind;
        h.estimate = estimate;
        return &h;
    }

    // Fine delay of reference blocks [refFrom, refTo) given an envelope
    // delay, from frames laid from the start of the stretch.
    long FineDelay(long refFrom, long refTo, long estimate, double* confidence, FineHistogram* h) {
        long startr = refFrom * c.block;
        long startd = startr + estimate;
        if (startd < 0) {
            startr = -estimate;
            startd = 0;
        }
        return estimate + fine.Lag(ref, deg, startr, startd, refTo * c.block, false, confidence, h);
    }

    // The same from frames laid back from the end of the stretch.
    long FineDelayFromEnd(long refFrom, long refTo, long estimate, double* confidence, FineHistogram* h) {
        long startr = refTo * c.block - c.alignFft;
        long startd = startr + estimate;
        if (startd + c.alignFft > deg.length) {
            startd = deg.length - c.alignFft;
            startr = startd - estimate;
        }
        return estimate + fine.Lag(ref, deg, startr, startd, refFrom * c.block, true, confidence, h);
    }

    void FindSearchWindows(Alignment& a) const {
        const long n = static_cast<long>(refAct.energy.size());
        const long degStart = Config::kMinUtteranceBlocks - a.crudeDelay / c.block;
        const long degEnd = (deg.length - a.crudeDelay) / c.block - Config::kMinUtteranceBlocks;
        std::vector<char> on(n);
        for (long k = 0; k < n; ++k) on[k] = refAct.energy[k] > 0;
        for (auto [s, e] : Runs(on)) {
            long end = std::min(e, n - 1);  // a run reaching the last block ends there
            if (end - s < Config::kMinUtteranceBlocks || s >= degEnd || end <= degStart) continue;
            if (static_cast<int>(a.utterances.size()) >= Config::kMaxUtterances) break;
            Utterance u;
            u.searchStart = std::max(s - Config::kSearchBlocks, 0L);
            u.searchEnd = std::min(end + Config::kSearchBlocks, n - 1);
            u.start = s;
            u.end = end;
            a.utterances.push_back(u);
        }
    }

    // Bounds of each utterance in the reference: from the middle of the pause
    // before it to the middle of the pause after it, the first from the
    // signal start, the last to its end, kept inside the degraded signal.
    void SetBounds(Alignment& a) const {
        auto& us = a.utterances;
        const long n = static_cast<long>(refAct.energy.size());
        const long lead = Config::kSearchBlocks;
        us.front().start = lead;
        us.back().end = n - lead;
        for (size_t i = 1; i < us.size(); ++i) {
            const long mid = (us[i].start + us[i - 1].end) / 2;
            us[i].start = mid;
            us[i - 1].end = mid;
        }
        if (us.front().start * c.block + us.front().delay < lead * c.block)
            us.front().start = lead + (c.block - 1 - us.front().delay) / c.block;
        if (us.back().end * c.block + us.back().delay > deg.length - lead * c.block)
            us.back().end = (deg.length - us.back().delay) / c.block - lead;
        // Where the delay drops between two utterances the degraded parts
        // would overlap: both meet in the middle of the overlap (in the
        // degraded signal), the later one starting at the first block
        // wholly after it and the earlier ending at the block holding it.
        for (size_t i = 1; i < us.size(); ++i) {
            const long thisStart = us[i].start * c.block + us[i].delay;
            const long lastEnd = us[i - 1].end * c.block + us[i - 1].delay;
            if (thisStart < lastEnd) {
                const long middle = (thisStart + lastEnd) / 2;
                us[i].start = (c.block - 1 + middle - us[i].delay) / c.block;
                us[i - 1].end = (middle - us[i - 1].delay) / c.block;
            }
        }
    }

    // Tries break points across the speech of an utterance, at least a tenth
    // of it (and 300 ms) from either end, about 40 of them on a grid of
    // fine-alignment hops; each part gets its own envelope and fine delay.
    // The chosen point splits the delay by at least one block with both parts
    // more confident than the whole, and the largest sum of confidences.
    // found is false when no point qualifies.
    // The envelope delays of every break point's two parts come first, and
    // the frames' window follows from them (SplitScratch). trial, when given,
    // gets the correlations' lengths and the window's replaced values.
    SplitPoint BestSplit(const Utterance& u, long speechStart, long speechEnd, bool* found, SplitTrial* trial) {
        SplitPoint best;
        *found = false;
        const long len = speechEnd - speechStart;
        const long pad = std::max(len / 10, static_cast<long>(Config::kSearchBlocks));
        const long hop = c.alignFft / (4 * c.block);
        const long step = static_cast<long>((0.801 * len + kSplitPoints * hop - 1) / (kSplitPoints * hop)) * hop;
        std::vector<SplitPoint> points;
        SplitScratch scratch(c.alignFft);
        for (long k = 0, bp = speechStart + pad; k <= kSplitPoints && (k == 0 || bp <= speechEnd - pad); ++k, bp += step) {
            SplitPoint& s = points.emplace_back();
            s.point = bp;
            s.estimate1 = EnvelopeDelay(u.start, bp, u.delayEstimate, &scratch);
            s.estimate2 = EnvelopeDelay(bp, u.end, u.delayEstimate, &scratch);
        }
        const std::vector<double> head = scratch.Head();
        if (trial) {
            trial->envelopeLengths = scratch.Lengths();
            trial->windowHead = head;
        }
        fine.UseWindowHead(head, record ? static_cast<long>(record->splitTrials.size()) : -1);
        auto part = [&](FineHistogram::Kind kind, size_t k, long estimate) {
            FineHistogram* h = NewHistogram(kind, estimate);
            if (h) {
                h->start = u.start;
                h->end = u.end;
                h->breakIndex = static_cast<long>(k);
                h->breakPoint = points[k].point;
            }
            return h;
        };
        for (size_t k = 0; k < points.size(); ++k) {
            SplitPoint& s = points[k];
            s.delay1 = FineDelay(u.start, s.point, s.estimate1, &s.confidence1,
                                 part(FineHistogram::kSplitFirst, k, s.estimate1));
            // A point whose first part is no more confident than the whole
            // cannot qualify; its second part is not aligned at all.
            if (!(s.confidence1 > u.confidence)) continue;
            s.delay2 = FineDelayFromEnd(s.point, u.end, s.estimate2, &s.confidence2,
                                        part(FineHistogram::kSplitSecond, k, s.estimate2));
            if (std::labs(s.delay2 - s.delay1) < c.block) continue;
            if (!(s.confidence2 > u.confidence)) continue;
            if (*found && s.confidence1 + s.confidence2 <= best.confidence1 + best.confidence2) continue;
            best = s;
            *found = true;
        }
        fine.UseWindowHead({});
        return best;
    }

    void SplitUtterances(Alignment& a) {
        auto& us = a.utterances;
        size_t id = 0;
        while (id < us.size() && static_cast<int>(us.size()) < Config::kMaxUtterances) {
            const Utterance u = us[id];
            long speechStart = u.start;
            while (speechStart < u.end && refAct.energy[speechStart] <= 0) ++speechStart;
            long speechEnd = u.end;
            while (speechEnd > u.start && refAct.energy[speechEnd] <= 0) --speechEnd;
            ++speechEnd;
            if (speechEnd - speechStart < kMinSplitSpeech) {
                ++id;
                continue;
            }
            bool found = false;
            SplitTrial t;
            const SplitPoint s = BestSplit(u, speechStart, speechEnd, &found, record ? &t : nullptr);
            if (record) {
                t.index = static_cast<long>(id);
                t.start = u.start;
                t.speechStart = speechStart;
                t.speechEnd = speechEnd;
                t.end = u.end;
                t.delayEstimate = u.delayEstimate;
                t.confidence = u.confidence;
                t.found = found;
                t.best = s;
                record->splitTrials.push_back(t);
            }
            if (!found) {
                ++id;
                continue;
            }
            Utterance first = u, second = u;
            first.delayEstimate = s.estimate1;
            first.delay = s.delay1;
            first.confidence = s.confidence1;
            second.delayEstimate = s.estimate2;
            second.delay = s.delay2;
            second.confidence = s.confidence2;
            if (s.delay2 < s.delay1) {
                first.end = s.point;
                second.start = s.point;
            } else {
                const long shift = (s.delay2 - s.delay1) / (2 * c.block);
                first.end = s.point + shift;
                second.start = s.point - shift;
            }
            // Neither part may reach outside the degraded signal.
            const long lead = Config::kSearchBlocks;
            if ((first.start - lead) * c.block + first.delay < 0)
                first.start = lead + (c.block - 1 - first.delay) / c.block;
            if ((second.end - lead) * c.block + second.delay > deg.length - 2 * lead * c.block)
                second.end = (deg.length - second.delay) / c.block - lead;
            us[id] = first;
            us.insert(us.begin() + static_cast<long>(id) + 1, second);
        }
    }
};

}  // namespace

Activity DetectActivity(const Config& c, const Padded& s) {
    const long n = s.Blocks(c);
    Activity act;
    act.energy.assign(n, 0.0);
    act.logEnergy.assign(n, 0.0);
    if (n < 2) return act;
    std::vector<double> e(n);
    double peak = 0, mean = 0;
    for (long k = 0; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i < c.block; ++i) {
            const double v = s.x[k * c.block + i];
            sum += v * v;
        }
        e[k] = sum / c.block;
        peak = std::max(peak, e[k]);
        mean += e[k];
    }
    if (!(peak > 0)) return act;  // silence: no speech anywhere
    mean /= n;
    const double floorLevel = peak * 1e-4;
    for (double& v : e) v = std::max(v, floorLevel);

    // Noise threshold: mean plus two standard deviations of the blocks under
    // the previous threshold, refined a fixed number of times.
    double threshold = mean;
    for (int round = 0; round < kThresholdRounds; ++round) {
        double sum = 0, sq = 0;
        long count = 0;
        for (double v : e)
            if (v <= threshold) {
                sum += v;
                ++count;
            }
        if (count == 0) break;
        const double noise = sum / count;
        for (double v : e)
            if (v <= threshold) sq += (v - noise) * (v - noise);
        threshold = 1.001 * (noise + 2.0 * std::sqrt(sq / count));
    }
    double signalSum = 0, noiseSum = 0;
    long speechCount = 0;
    std::vector<char> on(n);
    for (long k = 0; k < n; ++k) {
        on[k] = e[k] > threshold;
        if (on[k]) {
            signalSum += e[k];
            ++speechCount;
        } else {
            noiseSum += e[k];
        }
    }
    if (speechCount == 0) return act;
    const double signalLevel = signalSum / speechCount;
    const double noiseLevel = speechCount < n ? noiseSum / (n - speechCount) : 1.0;
    on[0] = on[n - 1] = 0;
    for (auto [a, b] : Runs(on))
        if (b - a <= kShortestBurst) std::fill(on.begin() + a, on.begin() + b, 0);
    // With a clean background, weak bursts are dropped as well.
    if (signalLevel >= noiseLevel * 1000.0) {
        for (auto [a, b] : Runs(on)) {
            double sum = 0;
            for (long k = a; k < b; ++k) sum += e[k];
            if (sum < 3.0 * threshold * (b - a)) std::fill(on.begin() + a, on.begin() + b, 0);
        }
    }
    std::vector<double> level(n, 0.0);
    for (long k = 0; k < n; ++k) level[k] = on[k] ? e[k] : 0.0;
    const auto runs = Runs(on);
    for (size_t r = 1; r < runs.size(); ++r)
        if (runs[r].first - runs[r - 1].second <= kLongestPause)
            for (long k = runs[r - 1].second; k < runs[r].first; ++k) level[k] = floorLevel;
    // Speech fades in over the two blocks before a burst and out over the
    // two after it.
    for (long k = 3; k < n - 2; ++k) {
        if (level[k] > 0 && level[k - 2] <= 0) {
            level[k - 2] = 0.1 * level[k];
            level[k - 1] = 0.3 * level[k];
            ++k;
        }
        if (level[k] <= 0 && level[k - 1] > 0) {
            level[k] = 0.3 * level[k - 1];
            level[k + 1] = 0.1 * level[k - 1];
            k += 3;
        }
    }
    for (long k = 0; k < n; ++k) {
        act.energy[k] = level[k];
        act.logEnergy[k] = level[k] > threshold ? std::log(level[k] / threshold) : 0.0;
    }
    return act;
}

bool AlignSignals(const Config& c, const Padded& ref, const Padded& deg, Alignment& a, PesqRecord* record) {
    Aligner al(c, ref, deg);
    al.record = record;
    const long nr = static_cast<long>(al.refAct.logEnergy.size());
    const long nd = static_cast<long>(al.degAct.logEnergy.size());
    a.crudeDelay = BestLag(al.refAct.logEnergy.data(), nr, al.degAct.logEnergy.data(), nd) * c.block;
    if (record) {
        record->referenceActivity = al.refAct.energy;
        record->degradedActivity = al.degAct.energy;
        record->crudeDelay = a.crudeDelay;
    }
    a.utterances.clear();
    al.FindSearchWindows(a);
    if (a.utterances.empty()) return false;
    if (record) al.fine.Record(&record->fineFrames);
    for (size_t i = 0; i < a.utterances.size(); ++i) {
        Utterance& u = a.utterances[i];
        u.delayEstimate = al.EnvelopeDelay(u.searchStart, u.searchEnd, a.crudeDelay);
        FineHistogram* h = al.NewHistogram(FineHistogram::kUtterance, u.delayEstimate);
        if (h) h->utterance = static_cast<long>(i);
        u.delay = al.FineDelay(u.searchStart, u.searchEnd, u.delayEstimate, &u.confidence, h);
    }
    if (record) record->located = a.utterances;
    al.SetBounds(a);
    if (record) record->utterances = a.utterances;
    al.SplitUtterances(a);
    if (record) record->finalUtterances = a.utterances;
    return true;
}

long BestEnvelopeLag(const double* ref, const double* deg, long count, long range, double* corr) {
    *corr = 0;
    if (count <= 0) return 0;
    const long width = count + 2 * range;
    const int n = dsp::NextPow2(static_cast<int>(2 * width));
    Samples x(width, 0.0), y(width);
    double px = 0, py = 0;
    for (long i = 0; i < count; ++i) {
        x[range + i] = std::fabs(ref[i]);
        px += ref[i] * ref[i];
    }
    for (long i = 0; i < width; ++i) {
        y[i] = std::fabs(deg[i]);
        py += deg[i] * deg[i];
    }
    if (px <= 1e-6 || py <= 1e-6) return 0;
    PairTransform t(n);
    const double* r = CrossCorrelate(t, x.data(), width, y.data(), width);
    const double norm = std::sqrt(px * py) * n;
    long bestLag = 0;
    for (long lag = -range; lag <= range; ++lag) {
        const double v = std::fabs(r[2 * ((lag + n) % n)]) / norm;
        if (v > *corr) {
            *corr = v;
            bestLag = lag;
        }
    }
    return bestLag;
}

}  // namespace pesq
