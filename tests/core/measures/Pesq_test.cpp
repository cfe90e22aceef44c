// The PESQ engine against the raw scores of the ITU-T reference program on
// the shared quality vectors (8000 and 16000 Hz speech pairs).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

namespace {

struct Pair {
    std::string folder, reference, degraded;
    double score;
};

// The raw scores of both development sets: the first with common
// impairments, the second with long digital silences between utterances,
// short zeroed gaps, constant delays and LPC-10 at 16 kHz.
constexpr const char* kFolders[] = {"quality-vectors/pesq", "quality-vectors/pesq-more"};

std::vector<Pair> ReferenceScores() {
    std::vector<Pair> pairs;
    for (const char* folder : kFolders)
        for (const auto& r : testing_support::ReadScoreRows(testing_support::SharedPath(std::string(folder) + "/scores.csv")))
            if (r.kind == "P.862_raw_MOS") pairs.push_back({folder, r.reference, r.degraded, r.value});
    return pairs;
}

std::unique_ptr<Wav> Load(const std::string& name, const std::string& folder = kFolders[0]) {
    return testing_support::LoadWavFile(testing_support::SharedPath(folder + "/" + name));
}

// Agreement of our scores with the reference's over a set of pairs.
struct Agreement {
    std::vector<double> want, got;
    double worst = 0, sum = 0;
    size_t within = 0;

    size_t exact = 0;  // the same to three decimals

    void Add(double reference, double ours) {
        const double diff = std::fabs(ours - reference);
        within += diff <= 0.03;
        exact += diff < 0.0005;
        worst = std::max(worst, diff);
        sum += diff;
        want.push_back(reference);
        got.push_back(ours);
    }
    double Mean() const { return sum / want.size(); }
    double Correlation() const {
        double mw = 0, mg = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            mw += want[i];
            mg += got[i];
        }
        mw /= want.size();
        mg /= got.size();
        double sxy = 0, sxx = 0, syy = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            sxy += (want[i] - mw) * (got[i] - mg);
            sxx += (want[i] - mw) * (want[i] - mw);
            syy += (got[i] - mg) * (got[i] - mg);
        }
        return sxy / std::sqrt(sxx * syy);
    }
    void Print(const char* what) const {
        std::printf("PESQ %s: mean |diff| %.5f, largest %.4f, correlation %.6f, %zu of %zu within 0.03, %zu the same "
                    "to three decimals\n",
                    what, Mean(), worst, Correlation(), within, want.size(), exact);
    }
};

TEST(Pesq, MatchesTheReferenceProgram) {
    for (const char* folder : kFolders) SKIP_WITHOUT_SHARED(folder);
    const auto pairs = ReferenceScores();
    ASSERT_EQ(pairs.size(), 72u + 111u);
    Agreement first, all;
    for (const Pair& p : pairs) {
        const auto ref = Load(p.reference, p.folder), deg = Load(p.degraded, p.folder);
        ASSERT_TRUE(ref && deg) << p.degraded;
        const std::string text = ComputePesqText(ref.get(), deg.get());
        ASSERT_NE(text, "Error") << p.degraded;
        const double score = std::stod(text);
        const double diff = std::fabs(score - p.score);
        const bool inFirst = p.folder == std::string(kFolders[0]);
        // One pair's split search chooses between two break points that lie
        // within 0.001 of each other in confidence, and what orders them is
        // frames 60 dB below the loudest, where the program's single-precision
        // rounding decides their votes (the step test shows it).
        const bool decidedAtTheFloor = p.degraded == "synM1_8k_lpc10+pink-5dB.wav";
        EXPECT_LE(diff, decidedAtTheFloor ? 0.02 : 0.01) << p.degraded << ": " << score << " against " << p.score;
        if (diff >= 0.0005) std::printf("PESQ: %s %.3f against %.3f\n", p.degraded.c_str(), score, p.score);
        if (inFirst) first.Add(p.score, score);
        all.Add(p.score, score);
    }
    first.Print(kFolders[0]);
    all.Print("both folders");
    // The goal: every pair within 0.01, at least 181 of 183 the same to
    // three decimals, mean 0.0005 at most. Figures reached: every pair but
    // the one above the same to three decimals. A change in the engine must
    // not lose them.
    EXPECT_GE(first.exact, first.want.size() - 1);
    EXPECT_GE(all.exact, all.want.size() - 1);
    EXPECT_LE(all.Mean(), 0.0001);
    EXPECT_GE(all.Correlation(), 0.999998);
}

// Pairs of 128 s (a pair of the set played sixteen times over) are scored
// like their 8 s part: long signals are no reason to fail.
TEST(Pesq, ScoresLongPairs) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    SKIP_WHEN_SANITIZED();
    auto repeated = [](const Wav& w) {
        std::vector<int16_t> s;
        for (int k = 0; k < 16; ++k) s.insert(s.end(), w.Samples16(), w.Samples16() + w.m_frames);
        return testing_support::MakeWav16(s, 1, static_cast<int>(w.m_sampleRate));
    };
    for (const char* rate : {"8k", "16k"}) {
        const auto ref = Load(std::string("natA_") + rate + "_ref.wav");
        const auto deg = Load(std::string("natA_") + rate + "_gsm.wav");
        ASSERT_TRUE(ref && deg) << rate;
        const auto longRef = repeated(*ref), longDeg = repeated(*deg);
        ASSERT_EQ(longRef->m_frames, 128 * static_cast<int64_t>(ref->m_sampleRate)) << rate;
        const std::string text = ComputePesqText(longRef.get(), longDeg.get());
        ASSERT_NE(text, "Error") << rate;
        EXPECT_NEAR(std::stod(text), std::stod(ComputePesqText(ref.get(), deg.get())), 0.1) << rate;
    }
}

TEST(Pesq, AlignsDelayAndLevelAndScoresStereoOnItsMonoMix) {
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    const auto ref = Load("natA_8k_ref.wav"), noisy = Load("natA_8k_white-10dB.wav");
    const auto delayed = Load("natA_8k_delay-60ms.wav"), quiet = Load("natA_8k_gain-10dB.wav");
    ASSERT_TRUE(ref && noisy && delayed && quiet);
    EXPECT_EQ(ComputePesqText(ref.get(), ref.get()), "4.500");
    EXPECT_EQ(ComputePesqText(ref.get(), delayed.get()), "4.500");
    EXPECT_GE(std::stod(ComputePesqText(ref.get(), quiet.get())), 4.45);

    auto stereo = [](const Wav& w) {
        std::vector<int16_t> s;
        for (int64_t i = 0; i < w.m_frames; ++i) {
            s.push_back(w.Samples16()[i]);
            s.push_back(w.Samples16()[i]);
        }
        return testing_support::MakeWav16(s, 2, static_cast<int>(w.m_sampleRate));
    };
    const std::string mono = ComputePesqText(ref.get(), noisy.get());
    const auto sr = stereo(*ref), sn = stereo(*noisy);
    EXPECT_EQ(ComputePesqText(sr.get(), sn.get()), mono);
    EXPECT_LT(std::stod(mono), 2.0);
}

}  // namespace
