// Time alignment of the PESQ engine: delays that differ between utterances
// and a delay that changes inside one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "core/measures/pesq/Pesq.h"
#include "core/measures/pesq/PesqInternal.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

namespace {

std::vector<float> LoadSamples(const std::string& name, int* rate) {
    Wav w;
    if (!w.LoadFile(testing_support::SharedPath("quality-vectors/pesq/" + name), WavKindSource)) return {};
    *rate = static_cast<int>(w.m_sampleRate);
    return std::vector<float>(w.Samples16(), w.Samples16() + w.m_frames);
}

// x with `count` zeros put in at `at`, cut to its own length.
std::vector<float> InsertSilence(const std::vector<float>& x, size_t at, size_t count) {
    std::vector<float> y(x.begin(), x.begin() + static_cast<long>(at));
    y.insert(y.end(), count, 0.0f);
    y.insert(y.end(), x.begin() + static_cast<long>(at), x.end());
    y.resize(x.size());
    return y;
}

// Delay of the utterance whose reference part holds the given second.
long DelayAt(const pesq::Alignment& a, const pesq::Config& c, double seconds) {
    const long block = c.Lead() / c.block + static_cast<long>(seconds * c.rate / c.block);
    for (const auto& u : a.utterances)
        if (u.start <= block && block < u.end) return u.delay;
    return -1;
}

// synM1_8k_ref (*ref, 8000 Hz) and a copy with 40 ms put in at 2.0 s, inside
// its first sentence (1.0 .. 2.5 s of speech).
std::vector<float> SentenceWithGap(std::vector<float>* ref, int* rate) {
    *ref = LoadSamples("synM1_8k_ref.wav", rate);
    return ref->size() > 16000 ? InsertSilence(*ref, 16000, 320) : std::vector<float>{};
}

TEST(PesqAlign, FollowsDelayChangesBetweenAndInsideUtterances) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    int rate = 0;
    std::vector<float> ref;
    const auto inside = SentenceWithGap(&ref, &rate);
    ASSERT_EQ(rate, 8000);
    auto p = pesq::Prepare(ref.data(), ref.size(), inside.data(), inside.size(), rate);
    pesq::Alignment a;
    ASSERT_TRUE(pesq::AlignSignals(p.c, p.refAlign, p.degAlign, a));
    EXPECT_EQ(DelayAt(a, p.c, 1.0), 0);
    EXPECT_EQ(DelayAt(a, p.c, 3.0), 320);

    // 100 ms put in at 4.0 s, in the pause between the sentences: each
    // sentence keeps its own delay and nothing is heard as distorted.
    const auto between = InsertSilence(ref, 32000, 800);
    p = pesq::Prepare(ref.data(), ref.size(), between.data(), between.size(), rate);
    ASSERT_TRUE(pesq::AlignSignals(p.c, p.refAlign, p.degAlign, a));
    EXPECT_EQ(DelayAt(a, p.c, 2.0), 0);
    EXPECT_EQ(DelayAt(a, p.c, 6.0), 800);
    const auto score = pesq::ComputePesq(ref.data(), ref.size(), between.data(), between.size(), rate);
    ASSERT_TRUE(score.ok);
    EXPECT_NEAR(score.raw, 4.5, 0.001);
}

// A whole signal delayed (zeros in front, the end cut to the reference's
// length) is aligned utterance by utterance and heard as undistorted.
TEST(PesqAlign, ConstantDelaysScoreAsIdentical) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    for (const char* source : {"natA", "synM1", "synF1"})
        for (const char* rateName : {"8k", "16k"}) {
            int rate = 0;
            const auto ref = LoadSamples(std::string(source) + "_" + rateName + "_ref.wav", &rate);
            ASSERT_FALSE(ref.empty()) << source << rateName;
            for (int ms : {50, 150, 300}) {
                const auto delayed = InsertSilence(ref, 0, static_cast<size_t>(rate / 1000 * ms));
                const auto score = pesq::ComputePesq(ref.data(), ref.size(), delayed.data(), delayed.size(), rate);
                ASSERT_TRUE(score.ok);
                EXPECT_NEAR(score.raw, 4.5, 0.0005) << source << "_" << rateName << " delayed by " << ms << " ms";
            }
        }
}

// The record of the fine alignment: frames a quarter frame apart, an
// utterance's from the start of its search window while they end inside it,
// the part before a break point from the utterance's start while they end
// before the break point, the part after it back from the utterance's end
// while they start at the break point or later. Every frame is listed once
// for each window it was weighted with, and asking for the record changes
// nothing.
TEST(PesqAlign, RecordsTheFineAlignmentFrameByFrame) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    int rate = 0;
    std::vector<float> ref;
    const auto deg = SentenceWithGap(&ref, &rate);
    ASSERT_EQ(rate, 8000);
    pesq::PesqRecord rec;
    const auto scored = pesq::ComputePesq(ref.data(), ref.size(), deg.data(), deg.size(), rate, &rec);
    const auto plain = pesq::ComputePesq(ref.data(), ref.size(), deg.data(), deg.size(), rate);
    ASSERT_TRUE(scored.ok && plain.ok);
    EXPECT_EQ(scored.raw, plain.raw);

    const pesq::Config c = pesq::Config::ForRate(rate);
    const long n = c.alignFft, hop = n / 4, degLength = static_cast<long>(deg.size()) + 2 * c.Lead();
    std::set<std::pair<long, long>> listed;
    std::set<std::tuple<long, long, long>> once;
    for (const auto& f : rec.fineFrames) {
        EXPECT_TRUE(once.insert({f.refStart, f.degStart, f.splitSearch}).second);
        listed.insert({f.refStart, f.degStart});
    }
    int kinds[3] = {};
    for (const auto& h : rec.fineHistograms) {
        ++kinds[h.kind];
        ASSERT_GT(h.frames, 0);
        EXPECT_EQ(h.firstDeg - h.firstRef, h.estimate);
        const bool back = h.kind == pesq::FineHistogram::kSplitSecond;
        const long step = back ? -hop : hop;
        const long last = h.firstRef + (h.frames - 1) * step;
        long unlisted = 0;
        for (long i = 0; i < h.frames; ++i) unlisted += !listed.count({h.firstRef + i * step, h.firstDeg + i * step});
        EXPECT_EQ(unlisted, 0);
        if (h.kind == pesq::FineHistogram::kUtterance) {
            const auto& u = rec.located.at(static_cast<size_t>(h.utterance));
            EXPECT_EQ(h.firstRef, u.searchStart * c.block);
            EXPECT_LE(last + n, u.searchEnd * c.block);
            EXPECT_TRUE(last + hop + n > u.searchEnd * c.block || last + hop + n + h.estimate > degLength);
        } else if (!back) {
            EXPECT_EQ(h.firstRef, h.start * c.block);
            EXPECT_LE(last + n, h.breakPoint * c.block);
            EXPECT_GT(last + hop + n, h.breakPoint * c.block);
        } else {
            EXPECT_EQ(h.firstRef + n, h.end * c.block);
            EXPECT_GE(last, h.breakPoint * c.block);
            EXPECT_LT(last - hop, h.breakPoint * c.block);
        }
    }
    EXPECT_EQ(kinds[pesq::FineHistogram::kUtterance], static_cast<int>(rec.located.size()));
    EXPECT_GT(kinds[pesq::FineHistogram::kSplitFirst], 0);
    EXPECT_GT(kinds[pesq::FineHistogram::kSplitSecond], 0);
}

// The split search weights its frames with a Hann window whose first values
// the envelope correlations of its break points replace where they are long
// enough to reach it (3 nfft + 6 values and more), each by the correlation
// value written last at its place. A sentence said three times without a
// pause, with 40 ms of silence put in the second time, gives an utterance of
// over 4 s at 8000 Hz, whose correlations reach past the whole window.
TEST(PesqAlign, SplitSearchWindowHoldsTheEnvelopeCorrelationsThatReachIt) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    int rate = 0;
    const auto source = LoadSamples("synM1_8k_ref.wav", &rate);
    ASSERT_EQ(rate, 8000);
    ASSERT_GT(source.size(), 20000u);
    std::vector<float> ref;
    for (int i = 0; i < 3; ++i) ref.insert(ref.end(), source.begin() + 7600, source.begin() + 20000);
    const auto deg = InsertSilence(ref, 16000, 320);
    pesq::PesqRecord rec;
    ASSERT_TRUE(pesq::ComputePesq(ref.data(), ref.size(), deg.data(), deg.size(), rate, &rec).ok);

    const auto p = pesq::Prepare(ref.data(), ref.size(), deg.data(), deg.size(), rate);
    const pesq::Activity refAct = pesq::DetectActivity(p.c, p.refAlign), degAct = pesq::DetectActivity(p.c, p.degAlign);
    const long nfft = p.c.alignFft, offset = 3 * nfft + 6;
    ASSERT_FALSE(rec.splitTrials.empty());
    const pesq::SplitTrial& t = rec.splitTrials.front();
    // The envelope stretches of each break point's two parts, in the order the
    // correlations were made, and their correlation at a lag by a direct sum.
    struct Stretch {
        long startr, startd, nr, nd;
    };
    std::vector<Stretch> stretches;
    auto stretch = [&](long from, long to) {
        long startr = from, startd = from + t.delayEstimate / p.c.block;
        if (startd < 0) startr = -t.delayEstimate / p.c.block, startd = 0;
        const long nr = to - startr;
        stretches.push_back({startr, startd, nr, std::min(nr, static_cast<long>(degAct.logEnergy.size()) - startd)});
    };
    for (const auto& h : rec.fineHistograms)
        if (h.kind == pesq::FineHistogram::kSplitFirst && h.start == t.start && h.end == t.end) {
            stretch(t.start, h.breakPoint);
            stretch(h.breakPoint, t.end);
        }
    ASSERT_EQ(stretches.size(), t.envelopeLengths.size());
    long longest = 0;
    for (size_t i = 0; i < stretches.size(); ++i) {
        EXPECT_EQ(t.envelopeLengths[i], stretches[i].nr + stretches[i].nd - 1);
        longest = std::max(longest, t.envelopeLengths[i]);
    }
    ASSERT_EQ(static_cast<long>(t.windowHead.size()), std::clamp(longest - offset, 0L, nfft));
    ASSERT_EQ(t.windowHead.size(), static_cast<size_t>(nfft));
    double largest = 0;
    for (long j = 0; j < nfft; ++j) {
        auto last = stretches.rbegin();
        while (last->nr + last->nd - 1 <= offset + j) ++last;
        const long lag = offset + j - (last->nr - 1);
        double sum = 0;
        for (long m = std::max(0L, -lag); m < last->nr && m + lag < last->nd; ++m)
            sum += refAct.logEnergy[last->startr + m] * degAct.logEnergy[last->startd + m + lag];
        EXPECT_NEAR(t.windowHead[j], sum, 1e-9 * std::max(1.0, std::fabs(sum))) << "window value " << j;
        largest = std::max(largest, std::fabs(sum));
    }
    EXPECT_GT(largest, 1.0);  // speech fills the stretches' ends: the window is far from Hann's

    // Frames of that split search carry its number and the replaced count.
    long weighted = 0;
    for (const auto& f : rec.fineFrames)
        if (f.splitSearch == 0) {
            EXPECT_EQ(f.headValues, nfft);
            ++weighted;
        }
    EXPECT_GT(weighted, 0);
}

}  // namespace
