// The PESQ engine step by step against the values that the ITU-T P.862
// reference program computed on the way (shared quality-vectors/pesq-trace,
// one gzip JSON file per pair of the two PESQ sets): for every pair the
// first step, in the program's order, at which ours parts from it, and how
// many pairs agree at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "core/measures/pesq/Pesq.h"
#include "core/signal/Wav.h"
#include "support/JsonGz.h"
#include "support/TestSupport.h"

namespace {

using testing_support::JsonValue;

// The steps in the order the program takes them. The fine alignment's frames
// and histograms are compared before the utterances they place.
enum Step {
    kReferenceActivity,
    kDegradedActivity,
    kCrudeDelay,
    kFineFrames,
    kFineHistograms,
    kLocated,
    kBounds,
    kSplitTrials,
    kFinal,
    kFirstDisturbances,
    kBadIntervals,
    kDisturbances,
    kIndicators,
    kScore,
    kSteps
};
constexpr const char* kStepNames[kSteps] = {"reference VAD", "degraded VAD",  "crude delay",
                                            "fine frames",   "fine histograms", "located",
                                            "utterance bounds", "split trials", "final utterances",
                                            "disturbances before realignment", "bad intervals",
                                            "final disturbances", "indicators", "score to 3 decimals"};

// A frame's disturbance agrees when within 1 % or 0.01 of the program's.
bool Near(double ours, double theirs) { return std::fabs(ours - theirs) <= std::max(0.01, 0.01 * std::fabs(theirs)); }

std::vector<float> LoadMono(const std::string& path, int* rate) {
    Wav w;
    if (!w.LoadFile(path, WavKindSource) || w.m_channels != 1 || w.m_bitsPerSample != 16) return {};
    *rate = static_cast<int>(w.m_sampleRate);
    return std::vector<float>(w.Samples16(), w.Samples16() + w.m_frames);
}

// How the fine alignment's frames and histograms compare with the program's.
struct FineCounts {
    long frames = 0, framesSameLags = 0, framesEqual = 0;  // all traced frames
    long floor = 0, floorDiffer = 0;                       // of them at the single-precision floor
    long rounding = 0, roundingDiffer = 0;                 // of them at the split window's rounding
    long above = 0, aboveSameLags = 0, aboveEqual = 0;     // the others
    long extra = 0;                                        // ours above the floor that the program did not analyse
    long histograms = 0, histogramsEqual = 0;
    long explainedByFloor = 0, traceInconsistent = 0, followFirstPart = 0, histogramsOff = 0;
    long utterances = 0, utterancesEqual = 0;
    void Add(const FineCounts& o) {
        const long* a = &o.frames;
        long* b = &frames;
        for (size_t i = 0; i < sizeof(FineCounts) / sizeof(long); ++i) b[i] += a[i];
    }
};

struct Comparison {
    bool equal[kSteps] = {};
    std::string how[kSteps];  // what differs, where a step does not agree
    long frames = 0, framesNear = 0;
    double scoreDiff = 0;
    FineCounts fine;
};

// Voice activity per block: the same blocks speech, the values within 1 %.
void CompareActivity(const std::vector<double>& ours, const JsonValue& theirs, Comparison& r, Step step) {
    const std::vector<double> t = theirs.Numbers();
    std::ostringstream how;
    if (ours.size() != t.size()) {
        how << ours.size() << " blocks against " << t.size();
    } else {
        long pattern = 0, first = -1;
        double worst = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            if ((ours[k] > 0) != (t[k] > 0)) {
                ++pattern;
                if (first < 0) first = static_cast<long>(k);
            } else if (t[k] > 0) {
                worst = std::max(worst, std::fabs(ours[k] - t[k]) / t[k]);
            }
        }
        if (pattern) how << pattern << " blocks differ in speech, first " << first;
        else if (worst > 0.01) how << "largest relative difference " << worst;
    }
    r.how[step] = how.str();
    r.equal[step] = r.how[step].empty();
}

// Utterance lists; which fields count depends on the step.
std::string CompareUtterances(const std::vector<pesq::Utterance>& ours, const JsonValue& theirs, bool windows,
                              bool bounds) {
    std::ostringstream how;
    const long n = theirs["n"].Long();
    if (static_cast<long>(ours.size()) != n) {
        how << ours.size() << " utterances against " << n;
        return how.str();
    }
    for (long i = 0; i < n; ++i) {
        const pesq::Utterance& u = ours[i];
        auto field = [&](const char* name, long mine) {
            const long t = theirs[name][i].Long();
            if (mine != t && how.str().empty()) how << "utterance " << i << " " << name << " " << mine << " against " << t;
        };
        if (windows) {
            field("UttSearch_Start", u.searchStart);
            field("UttSearch_End", u.searchEnd);
        }
        if (bounds) {
            field("Utt_Start", u.start);
            field("Utt_End", u.end);
        }
        field("Utt_DelayEst", u.delayEstimate);
        field("Utt_Delay", u.delay);
    }
    return how.str();
}

std::string CompareTrials(const std::vector<pesq::SplitTrial>& ours, const JsonValue& theirs) {
    std::ostringstream how;
    const size_t n = std::min(ours.size(), theirs.Size());
    for (size_t i = 0; i < n && how.str().empty(); ++i) {
        const pesq::SplitTrial& o = ours[i];
        const JsonValue& t = theirs[i];
        auto field = [&](const char* name, long mine) {
            if (mine != t[name].Long() && how.str().empty())
                how << "trial " << i << " " << name << " " << mine << " against " << t[name].Long();
        };
        field("Utt_id", o.index);
        field("Utt_Start", o.start);
        field("Utt_SpeechStart", o.speechStart);
        field("Utt_SpeechEnd", o.speechEnd);
        field("Utt_End", o.end);
        field("Utt_DelayEst", o.delayEstimate);
        const double conf = t["Utt_DelayConf"].number;
        const bool taken = t["Best_DC1"].number > conf && t["Best_DC2"].number > conf;
        if (!how.str().empty()) break;
        if (taken != o.found) {
            how << "trial " << i << (o.found ? " split at " : " not split") << (o.found ? std::to_string(o.best.point) : "")
                << (taken ? ", the program splits at " + std::to_string(t["Best_BP"].Long()) : ", the program does not")
                << " (confidences " << o.best.confidence1 << ", " << o.best.confidence2 << " against " << t["Best_DC1"].number
                << ", " << t["Best_DC2"].number << ")";
            break;
        }
        if (taken) {
            field("Best_BP", o.best.point);
            field("Best_ED1", o.best.estimate1);
            field("Best_D1", o.best.delay1);
            field("Best_ED2", o.best.estimate2);
            field("Best_D2", o.best.delay2);
        }
    }
    if (how.str().empty() && ours.size() != theirs.Size()) how << ours.size() << " trials against " << theirs.Size();
    return how.str();
}

// Per-frame disturbances: frames [0, stop] compared; counts frames agreeing.
std::string CompareFrames(const std::vector<double>& sym, const std::vector<double>& asym, const JsonValue& tsym,
                          const JsonValue& tasym, long* total, long* near) {
    std::ostringstream how;
    const size_t n = tsym.Size();
    long off = 0, first = -1;
    for (size_t f = 0; f < n; ++f) {
        const bool ok = f < sym.size() && Near(sym[f], tsym[f].number) && Near(asym[f], tasym[f].number);
        if (!ok) {
            ++off;
            if (first < 0) first = static_cast<long>(f);
        }
    }
    if (total) *total += static_cast<long>(n);
    if (near) *near += static_cast<long>(n) - off;
    if (sym.size() != n) how << sym.size() << " frames against " << n << "; ";
    if (off) {
        how << off << " frames off, first " << first;
        if (first < static_cast<long>(sym.size()))
            how << " (" << sym[first] << ", " << asym[first] << " against " << tsym[first].number << ", "
                << tasym[first].number << ")";
    }
    return how.str();
}

// The fine alignment frame by frame. A frame agrees when it starts where the
// program's does, votes for the same lags and has its level within 1e-4. The
// program filters each whole signal in single precision before it aligns
// them, which leaves rounding noise about 130 dB below the signal. Where the
// reference or the degraded frame lies more than 60 dB below the loudest
// frame of its signal (digital silence, the filters' pre- and post-ringing),
// that noise moves the level by 1e-5 and more (beyond 1e-4 from 80 dB down)
// and decides near ties of lags, so such frames are counted apart ("at the
// floor"). So are frames of a split search whose window's first values the
// envelope correlations replaced where that noise of the program's can move
// the level by more than 1e-4 ("at the window's rounding"): where those
// values are zero in exact arithmetic the program holds its own rounding
// noise, within +-0.003 (the largest difference on the pair is taken as its
// bound). A pair of frames analysed with both windows is
// traced once, as the program first analysed it; so is ours compared.
// A histogram agrees when it has the same number of frames, the same winning
// lag and its confidence within 1e-5. One that differs is explained when
// every frame of it that differs is counted apart, when the program's own
// sum of vote weights does not follow its traced frames, or (a histogram made
// by one side only) when the first part of its break point differs.
void CompareFine(const pesq::PesqRecord& rec, const JsonValue& t, double windowRounding, Comparison& r) {
    using Key = std::pair<long, long>;
    std::map<Key, const pesq::FineFrame*> ours;
    double refTop = 0, degTop = 0;
    for (const pesq::FineFrame& f : rec.fineFrames) {
        ours.emplace(Key{f.refStart, f.degStart}, &f);  // a pair analysed again with another window: the first
        refTop = std::max(refTop, f.refEnergy);
        degTop = std::max(degTop, f.degEnergy);
    }
    auto atFloor = [&](const pesq::FineFrame* f) {
        return f && (f->refEnergy < 1e-6 * refTop || f->degEnergy < 1e-6 * degTop);
    };
    // The largest change of the cross-correlation that the program's rounding
    // of the replaced window values (windowRounding at most, on this pair)
    // can make, against the frame's largest correlation.
    auto atWindowRounding = [&](const pesq::FineFrame* f) {
        if (!f || f->headValues == 0) return false;
        const double bound = windowRounding * (std::sqrt(f->refHeadEnergy * f->degEnergy) +
                                               std::sqrt(f->refEnergy * f->degHeadEnergy));
        return bound > 1e-4 * f->level / 0.99;
    };
    auto apart = [&](const pesq::FineFrame* f) { return atFloor(f) || atWindowRounding(f); };
    FineCounts& n = r.fine;
    std::map<Key, const JsonValue*> theirs;
    std::set<Key> differ;  // traced frames that do not agree
    std::ostringstream how;
    for (const JsonValue& f : t["frames"].items) {
        const Key k{f[0].Long(), f[1].Long()};
        theirs[k] = &f;
        const auto it = ours.find(k);
        const pesq::FineFrame* o = it == ours.end() ? nullptr : it->second;
        const std::vector<long> lags = f[3].Longs();
        const bool sameLags = o && std::equal(o->lags.begin(), o->lags.end(), lags.begin(), lags.end());
        const bool equal = sameLags && std::fabs(o->level - f[2].number) <= 1e-4 * f[2].number;
        ++n.frames;
        n.framesSameLags += sameLags;
        n.framesEqual += equal;
        if (!equal) differ.insert(k);
        if (atFloor(o)) {
            ++n.floor;
            n.floorDiffer += !equal;
        } else if (atWindowRounding(o)) {
            ++n.rounding;
            n.roundingDiffer += !equal;
        } else {
            ++n.above;
            n.aboveSameLags += sameLags;
            n.aboveEqual += equal;
        }
    }
    // The frames of each histogram: a quarter frame apart, backwards after a break point.
    const long hop = t["nfft"].Long() / 4;
    auto framesOf = [&](const JsonValue& c) {
        std::vector<Key> keys;
        const long step = c["kind"].text == "split-second" ? -hop : hop;
        for (long i = 0; i < c["nframes"].Long(); ++i)
            keys.push_back({c["first"][0].Long() + i * step, c["first"][1].Long() + i * step});
        return keys;
    };
    using HKey = std::tuple<int, long, long, long>;  // kind, utterance or start, end, break point
    auto kindOf = [](const std::string& kind) {
        return kind == "utterance" ? pesq::FineHistogram::kUtterance
                                   : kind == "split-first" ? pesq::FineHistogram::kSplitFirst
                                                           : pesq::FineHistogram::kSplitSecond;
    };
    std::map<HKey, const pesq::FineHistogram*> ourHist;
    for (const pesq::FineHistogram& h : rec.fineHistograms)
        ourHist[h.kind == pesq::FineHistogram::kUtterance ? HKey{h.kind, h.utterance, 0, 0}
                                                          : HKey{h.kind, h.start, h.end, h.breakPoint}] = &h;
    auto keyOf = [&](const JsonValue& c) {
        const int kind = kindOf(c["kind"].text);
        return kind == pesq::FineHistogram::kUtterance ? HKey{kind, c["utt"].Long(), 0, 0}
                                                       : HKey{kind, c["utt_start"].Long(), c["utt_end"].Long(),
                                                              c["bp_block"].Long()};
    };
    std::set<HKey> tracedHist, firstPartOff;
    std::set<Key> tracedOnlyFrames;  // frames of histograms that only the program made
    std::string firstOff;
    for (const JsonValue& c : t["calls"].items) {
        const HKey key = keyOf(c);
        tracedHist.insert(key);
        const auto it = ourHist.find(key);
        const pesq::FineHistogram* o = it == ourHist.end() ? nullptr : it->second;
        const double conf = c["conf"].number;
        const bool confEqual = o && std::fabs(o->confidence - conf) <= 1e-5 * conf;
        const bool equal = confEqual && o->frames == c["nframes"].Long() && o->lag == c["index"].Long();
        ++n.histograms;
        n.histogramsEqual += equal;
        if (std::get<0>(key) == pesq::FineHistogram::kUtterance) {
            ++n.utterances;
            n.utterancesEqual += confEqual;
        }
        if (equal) continue;
        if (std::get<0>(key) == pesq::FineHistogram::kSplitFirst) firstPartOff.insert(key);
        const std::vector<Key> frames = framesOf(c);
        double weight = 0;
        bool floorOnly = o != nullptr;
        for (const Key& k : frames) {
            const JsonValue& f = *theirs[k];
            if (f[2].number > 0) weight += std::pow(f[2].number, 0.125) * f[3].Size();
            if (differ.count(k) && !apart(ours.count(k) ? ours[k] : nullptr)) floorOnly = false;
        }
        if (!o) tracedOnlyFrames.insert(frames.begin(), frames.end());
        if (std::fabs(weight - c["hsum"].number) > 1e-5 * c["hsum"].number) {
            ++n.traceInconsistent;
        } else if (floorOnly) {
            ++n.explainedByFloor;
        } else if (!o && std::get<0>(key) == pesq::FineHistogram::kSplitSecond &&
                   firstPartOff.count({pesq::FineHistogram::kSplitFirst, std::get<1>(key), std::get<2>(key),
                                       std::get<3>(key)})) {
            ++n.followFirstPart;
        } else {
            ++n.histogramsOff;
            if (firstOff.empty()) {
                std::ostringstream s;
                s << c["kind"].text << " " << std::get<1>(key) << ".." << std::get<2>(key) << " at " << std::get<3>(key)
                  << ": ";
                if (o)
                    s << o->frames << " frames, lag " << o->lag << ", confidence " << o->confidence;
                else
                    s << "none";
                s << " against " << c["nframes"].Long() << ", " << c["index"].Long() << ", " << conf;
                firstOff = s.str();
            }
        }
    }
    // Histograms that only we made follow from their first part as well.
    std::set<Key> ourOnlyFrames;
    for (const auto& [key, h] : ourHist) {
        if (tracedHist.count(key)) continue;
        const bool follows = std::get<0>(key) == pesq::FineHistogram::kSplitSecond &&
                             firstPartOff.count({pesq::FineHistogram::kSplitFirst, std::get<1>(key), std::get<2>(key),
                                                 std::get<3>(key)});
        if (follows) {
            ++n.followFirstPart;
            for (long i = 0; i < h->frames; ++i)
                ourOnlyFrames.insert({h->firstRef - i * hop, h->firstDeg - i * hop});
        } else {
            ++n.histogramsOff;
            if (firstOff.empty()) firstOff = "a histogram the program did not make";
        }
    }
    // The first frame that differs above the floor, in the program's numbering.
    for (const auto& [k, f] : theirs) {
        if (!differ.count(k) || tracedOnlyFrames.count(k)) continue;
        const auto it = ours.find(k);
        const pesq::FineFrame* o = it == ours.end() ? nullptr : it->second;
        if (apart(o)) continue;
        if (how.str().empty()) {
            how << "frame " << k.first << ", " << k.second << ": ";
            if (o) {
                how << "level " << o->level << ", " << o->lags.size() << " lags";
                if (!o->lags.empty()) how << " from " << o->lags.front();
            } else {
                how << "none";
            }
            how << " against " << (*f)[2].number << ", " << (*f)[3].Size() << " lags";
            if ((*f)[3].Size()) how << " from " << (*f)[3][0].Long();
        }
    }
    for (const auto& [k, o] : ours)
        if (!theirs.count(k) && !ourOnlyFrames.count(k) && !apart(o)) {
            ++n.extra;
            if (how.str().empty()) how << "frame " << k.first << ", " << k.second << " not analysed by the program";
        }
    r.how[kFineFrames] = how.str();
    r.how[kFineHistograms] = firstOff;
}

// The split searches' envelope correlations and the frame window values
// they replaced, against the program's (window, when it has a file for the
// pair; every other pair keeps the whole Hann window). Where the correlation
// is zero in exact arithmetic the program holds its single-precision rounding
// noise, so the values agree within 0.003. Empty when they agree; *largest
// gets the largest difference of a window value.
std::string CompareSplitWindows(const std::vector<pesq::SplitTrial>& trials, const JsonValue* window, double* largest) {
    std::ostringstream how;
    *largest = 0;
    if (!window) {
        for (size_t i = 0; i < trials.size() && how.str().empty(); ++i)
            if (!trials[i].windowHead.empty())
                how << "trial " << i << " replaced " << trials[i].windowHead.size() << " window values, the program none";
        return how.str();
    }
    const JsonValue& calls = (*window)["calls"];
    for (size_t i = 0; i < std::min(trials.size(), calls.Size()) && how.str().empty(); ++i) {
        const pesq::SplitTrial& o = trials[i];
        const JsonValue& t = calls[i];
        if (o.start != t["utt_start"].Long() || o.end != t["utt_end"].Long()) {
            how << "trial " << i << " " << o.start << ".." << o.end << " against " << t["utt_start"].Long() << ".."
                << t["utt_end"].Long();
        } else if (o.envelopeLengths != t["ny"].Longs()) {
            how << "trial " << i << ": " << o.envelopeLengths.size() << " envelope correlations against "
                << t["ny"].Size() << " or of other lengths";
        } else if (static_cast<long>(o.windowHead.size()) != t["overwritten"].Long()) {
            how << "trial " << i << ": " << o.windowHead.size() << " window values replaced against "
                << t["overwritten"].Long();
        } else {
            for (size_t j = 0; j < o.windowHead.size() && how.str().empty(); ++j) {
                const double d = std::fabs(o.windowHead[j] - t["window"][j].number);
                *largest = std::max(*largest, d);
                if (d > 0.003)
                    how << "trial " << i << " window value " << j << ": " << o.windowHead[j] << " against "
                        << t["window"][j].number;
            }
        }
    }
    if (how.str().empty() && calls.Size() != trials.size())
        how << trials.size() << " split searches against " << calls.Size();
    return how.str();
}

Comparison Compare(const pesq::PesqRecord& rec, double raw, const JsonValue& t, const JsonValue& fine,
                   double windowRounding) {
    Comparison r;
    CompareFine(rec, fine, windowRounding, r);
    CompareActivity(rec.referenceActivity, t["vad_ref"], r, kReferenceActivity);
    CompareActivity(rec.degradedActivity, t["vad_deg"], r, kDegradedActivity);
    if (rec.crudeDelay != t["crude"]["delay_est"].Long())
        r.how[kCrudeDelay] = std::to_string(rec.crudeDelay) + " against " + std::to_string(t["crude"]["delay_est"].Long());
    r.how[kLocated] = CompareUtterances(rec.located, t["located"], true, false);
    r.how[kBounds] = CompareUtterances(rec.utterances, t["utterances"], true, true);
    r.how[kSplitTrials] = CompareTrials(rec.splitTrials, t["split_trials"]);
    r.how[kFinal] = CompareUtterances(rec.finalUtterances, t["final"], false, true);

    const JsonValue& fr = t["frames"];
    std::ostringstream how;
    if (rec.startFrame != fr["start_frame"].Long() || rec.stopFrame != fr["stop_frame"].Long())
        how << "frames " << rec.startFrame << ".." << rec.stopFrame << " against " << fr["start_frame"].Long() << ".."
            << fr["stop_frame"].Long() << "; ";
    long silentOff = 0;
    for (size_t f = 0; f < fr["silent"].Size(); ++f)
        silentOff += f >= rec.silent.size() || (rec.silent[f] != 0) != (fr["silent"][f].number != 0);
    if (silentOff) how << silentOff << " frames differ in silence; ";
    how << CompareFrames(rec.symmetricFirst, rec.asymmetricFirst, fr["disturbance_first"], fr["asym_first"], nullptr,
                         nullptr);
    r.how[kFirstDisturbances] = how.str();

    how.str("");
    const bool theirBad = fr["there_is_a_bad_frame"].number != 0;
    if (rec.anyBadFrame != theirBad) how << (rec.anyBadFrame ? "a bad frame, the program none" : "no bad frame, the program one");
    const JsonValue& bad = t["bad_intervals"];
    if (how.str().empty()) {
        if (rec.badIntervals.size() != bad.Size()) how << rec.badIntervals.size() << " bad intervals against " << bad.Size();
        // The program's stop_frame is the frame after the interval.
        for (size_t i = 0; i < bad.Size() && how.str().empty(); ++i) {
            const pesq::BadInterval& b = rec.badIntervals[i];
            if (b.firstFrame != bad[i]["start_frame"].Long() || b.lastFrame + 1 != bad[i]["stop_frame"].Long() ||
                b.delay != bad[i]["delay"].Long())
                how << "interval " << i << " " << b.firstFrame << ".." << b.lastFrame << " at " << b.delay << " against "
                    << bad[i]["start_frame"].Long() << ".." << bad[i]["stop_frame"].Long() - 1 << " at "
                    << bad[i]["delay"].Long();
        }
    }
    r.how[kBadIntervals] = how.str();

    r.how[kDisturbances] =
        CompareFrames(rec.symmetric, rec.asymmetric, fr["disturbance"], fr["asym"], &r.frames, &r.framesNear);
    const double td = t["d_indicator"].number, ta = t["a_indicator"].number;
    if (std::fabs(rec.symmetricIndicator - td) > 1e-3 * std::max(1.0, td) ||
        std::fabs(rec.asymmetricIndicator - ta) > 1e-3 * std::max(1.0, ta)) {
        std::ostringstream s;
        s << rec.symmetricIndicator << ", " << rec.asymmetricIndicator << " against " << td << ", " << ta;
        r.how[kIndicators] = s.str();
    }
    const double tr = t["raw_mos"].number;
    r.scoreDiff = raw - tr;
    if (std::lround(raw * 1000) != std::lround(tr * 1000)) {
        std::ostringstream s;
        s.precision(4);
        s << std::fixed << raw << " against " << tr;
        r.how[kScore] = s.str();
    }
    for (int s = 0; s < kSteps; ++s) r.equal[s] = r.how[s].empty();
    return r;
}

TEST(PesqSteps, FollowTheReferenceProgram) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq-trace");
    SKIP_WHEN_SANITIZED();
    struct Set {
        const char* folder;
        const char* traces;
        const char* fine;
        const char* window;
    };
    const Set sets[] = {{"quality-vectors/pesq", "quality-vectors/pesq-trace/pesq", "quality-vectors/pesq-trace/fine/pesq",
                         "quality-vectors/pesq-trace/split-window/pesq"},
                        {"quality-vectors/pesq-more", "quality-vectors/pesq-trace/pesq-more",
                         "quality-vectors/pesq-trace/fine/pesq-more", "quality-vectors/pesq-trace/split-window/pesq-more"}};
    long equal[kSteps] = {}, firstOff[kSteps + 1] = {};
    long pairs = 0, frames = 0, framesNear = 0, exact = 0, within001 = 0, within003 = 0;
    long strictFrames = 0, strictHistograms = 0, equalOutsideFine = 0;
    long windowFiles = 0, windowsEqual = 0;
    FineCounts fine;
    double sumDiff = 0;
    std::vector<double> want, got;
    for (const Set& set : sets) {
        for (const auto& row :
             testing_support::ReadScoreRows(testing_support::SharedPath(std::string(set.folder) + "/scores.csv"))) {
            if (row.kind != "P.862_raw_MOS") continue;
            const std::string stem = row.degraded.substr(0, row.degraded.rfind('.'));
            std::string text, error;
            ASSERT_TRUE(testing_support::ReadGzipFile(
                testing_support::SharedPath(std::string(set.traces) + "/" + stem + ".json.gz"), &text))
                << stem;
            const auto trace = testing_support::ParseJson(text, &error);
            ASSERT_TRUE(trace) << stem << ": " << error;
            ASSERT_TRUE(testing_support::ReadGzipFile(
                testing_support::SharedPath(std::string(set.fine) + "/" + stem + ".json.gz"), &text))
                << stem;
            const auto fineTrace = testing_support::ParseJson(text, &error);
            ASSERT_TRUE(fineTrace) << stem << ": " << error;
            int rate = 0, rateDeg = 0;
            const auto ref = LoadMono(testing_support::SharedPath(std::string(set.folder) + "/" + row.reference), &rate);
            const auto deg = LoadMono(testing_support::SharedPath(std::string(set.folder) + "/" + row.degraded), &rateDeg);
            ASSERT_TRUE(!ref.empty() && !deg.empty() && rate == rateDeg) << stem;
            pesq::PesqRecord rec;
            const pesq::PesqScore score = pesq::ComputePesq(ref.data(), ref.size(), deg.data(), deg.size(), rate, &rec);
            ASSERT_TRUE(score.ok) << stem << ": " << score.error;
            // The record holds what the score was made of.
            EXPECT_EQ(rec.raw, score.raw) << stem;
            std::unique_ptr<JsonValue> window;
            if (testing_support::ReadGzipFile(
                    testing_support::SharedPath(std::string(set.window) + "/" + stem + ".json"), &text)) {
                window = testing_support::ParseJson(text, &error);
                ASSERT_TRUE(window) << stem << ": " << error;
                ++windowFiles;
            }
            double windowRounding = 0;
            const std::string windowHow = CompareSplitWindows(rec.splitTrials, window.get(), &windowRounding);
            const Comparison c = Compare(rec, score.raw, *trace, *fineTrace, windowRounding);
            windowsEqual += windowHow.empty();
            if (!windowHow.empty()) std::printf("PESQ steps: %-40s split window differs: %s\n", stem.c_str(), windowHow.c_str());
            fine.Add(c.fine);
            // Strictly: every frame and histogram as the program's, at the floor as well.
            strictFrames += c.fine.framesEqual == c.fine.frames && c.fine.extra == 0 && c.equal[kFineFrames];
            strictHistograms += c.fine.histogramsEqual == c.fine.histograms && c.equal[kFineHistograms] &&
                                c.fine.followFirstPart == 0;
            bool restEqual = true;
            for (int s = 0; s < kSteps; ++s) restEqual = restEqual && (c.equal[s] || s == kFineFrames || s == kFineHistograms);
            equalOutsideFine += restEqual;
            ++pairs;
            int first = kSteps;
            for (int s = 0; s < kSteps; ++s) {
                equal[s] += c.equal[s];
                if (!c.equal[s] && first == kSteps) first = s;
            }
            ++firstOff[first];
            frames += c.frames;
            framesNear += c.framesNear;
            const double diff = std::fabs(c.scoreDiff);
            exact += c.equal[kScore];
            within001 += diff <= 0.01;
            within003 += diff <= 0.03;
            sumDiff += diff;
            want.push_back(trace->members.at("raw_mos").number);
            got.push_back(score.raw);
            if (first < kSteps)
                std::printf("PESQ steps: %-40s %+.4f  first differs at %s: %s\n", stem.c_str(), c.scoreDiff,
                            kStepNames[first], c.how[first].c_str());
            for (int s = first + 1; s < kSteps && (first == kFineFrames || first == kFineHistograms); ++s)
                if (!c.equal[s] && s != kFineHistograms) {
                    std::printf("PESQ steps: %-40s then at %s: %s\n", stem.c_str(), kStepNames[s], c.how[s].c_str());
                    break;
                }
        }
    }
    ASSERT_EQ(pairs, 72 + 111);
    EXPECT_EQ(windowFiles, 31);
    double mw = 0, mg = 0;
    for (size_t i = 0; i < want.size(); ++i) mw += want[i] / want.size(), mg += got[i] / got.size();
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        sxy += (want[i] - mw) * (got[i] - mg);
        sxx += (want[i] - mw) * (want[i] - mw);
        syy += (got[i] - mg) * (got[i] - mg);
    }
    std::printf("PESQ steps: pairs equal at each step, and pairs whose first difference it is:\n");
    for (int s = 0; s < kSteps; ++s)
        std::printf("  %-34s %3ld equal  %3ld first differ here\n", kStepNames[s], equal[s], firstOff[s]);
    std::printf("  %-34s %3ld\n", "equal at every step", firstOff[kSteps]);
    std::printf("  %-34s %3ld\n", "equal at every step but the fine two", equalOutsideFine);
    std::printf("PESQ steps: fine alignment frames (start, lags; level within 1e-4): %ld traced; same start and lags "
                "%ld (%.3f %%), level as well %ld (%.3f %%)\n",
                fine.frames, fine.framesSameLags, 100.0 * fine.framesSameLags / fine.frames, fine.framesEqual,
                100.0 * fine.framesEqual / fine.frames);
    std::printf("  at the single-precision floor %ld, of them %ld differ; at the split window's rounding %ld, of them "
                "%ld differ; the others %ld: same start and lags %ld (%.3f %%), level as well %ld (%.3f %%); %ld of "
                "ours the program did not analyse\n",
                fine.floor, fine.floorDiffer, fine.rounding, fine.roundingDiffer, fine.above, fine.aboveSameLags, 100.0 * fine.aboveSameLags / fine.above,
                fine.aboveEqual, 100.0 * fine.aboveEqual / fine.above, fine.extra);
    std::printf("PESQ steps: fine histograms %ld, equal %ld (%.2f %%); of the others %ld differ only in frames counted apart, "
                "%ld do not follow the program's own traced frames, %ld follow a differing first part, %ld "
                "differ through frames above the floor\n",
                fine.histograms, fine.histogramsEqual, 100.0 * fine.histogramsEqual / fine.histograms,
                fine.explainedByFloor, fine.traceInconsistent, fine.followFirstPart, fine.histogramsOff);
    std::printf("PESQ steps: utterance confidences within 1e-5: %ld of %ld; pairs strictly equal in fine frames %ld, "
                "in fine histograms %ld\n",
                fine.utterancesEqual, fine.utterances, strictFrames, strictHistograms);
    std::printf("PESQ steps: split searches' envelope correlations and window equal on %ld of %ld pairs (%ld with "
                "a replaced window)\n",
                windowsEqual, pairs, windowFiles);
    std::printf("PESQ steps: final frame disturbances within 1 %% or 0.01: %ld of %ld frames (%.3f %%)\n", framesNear,
                frames, 100.0 * framesNear / frames);
    std::printf("PESQ steps: scores exact to 3 decimals %ld, within 0.01 %ld, within 0.03 %ld of %ld; mean |diff| "
                "%.6f, correlation %.7f\n",
                exact, within001, within003, pairs, sumDiff / pairs, sxy / std::sqrt(sxx * syy));

    // The aim: every step equal on every pair, the final disturbances near
    // on 99.5 % of the frames, every score within 0.01 of the program's.
    // Figures reached so far; a change in the engine must not lose any.
    // synM1_8k_lpc10+pink-5dB parts from the program in its first split
    // search: two break points lie within 0.001 of each other in summed
    // confidence, and what orders them is the votes of frames at the floor
    // (with the program's own votes for those frames, every confidence of
    // the search is the program's). So its split, its disturbances and its
    // score (1.504 against 1.522) differ, which the figures below hold.
    const long reached[kSteps] = {183, 183, 183, 182, 182, 180, 180, 182, 181, 180, 183, 180, 182, 182};
    for (int s = 0; s < kSteps; ++s) EXPECT_GE(equal[s], reached[s]) << kStepNames[s];
    EXPECT_GE(firstOff[kSteps], 178);  // equal at every step
    EXPECT_GE(equalOutsideFine, 178);
    EXPECT_GE(windowsEqual, 182);
    EXPECT_GE(100.0 * framesNear / frames, 99.83);
    EXPECT_LE(sumDiff / pairs, 0.0001);
    EXPECT_GE(fine.framesSameLags, 115923);
    EXPECT_GE(fine.aboveSameLags, 84470);
    EXPECT_GE(fine.aboveEqual, 84470);
    EXPECT_GE(fine.histogramsEqual, 8144);
    EXPECT_GE(fine.utterancesEqual, 674);
}

}  // namespace
