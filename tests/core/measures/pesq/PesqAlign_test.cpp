// Time alignment of the PESQ engine: delays that differ between utterances
// and a delay that changes inside one.
#include <gtest/gtest.h>

#include <memory>
#include <set>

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
// while they start at the break point or later. Every frame is listed once,
// and asking for the record changes nothing.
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
    for (const auto& f : rec.fineFrames) EXPECT_TRUE(listed.insert({f.refStart, f.degStart}).second);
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

}  // namespace
