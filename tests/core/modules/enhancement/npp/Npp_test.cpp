/*
 * These tests drive NppProcessor one frame at a time through Step, then the whole-signal RunNpp.
 * The processor keeps its state between frames, so frames are fed in signal order. Its noise, ξ, q
 * and gain figures are checked against an offline table, and its frame timing against a fixed
 * gain. The lag and analysis windows and the two gain rules are checked at fixed points, and the
 * noise estimate against white noise of known power. The RunNpp tests cover padding of short
 * signals, the output tail, graphs and VAD tracks with and without a clean reference, refusals,
 * stopping, and saturation.
 */
#include "core/modules/enhancement/npp/Npp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/modules/enhancement/npp/NppRun.h"
#include "core/signal/Wav.h"
#include "core/modules/enhancement/EnhancementFixtures.h"
#include "support/TestSupport.h"

using enhancement_test::ReadTable;
using enhancement_test::RelativeDifference;
using testing_support::MakeWav16;
using testing_support::RecordingNotifier;
using testing_support::SamplesOf;

namespace {

// Holds one frame's output samples and the per-bin arrays that ProcessFrame fills. The vad field
// starts at −1, so a decision that was never written stays visible.
struct FrameOut {
    double out[kNppFrame];
    double P[kNppBins], Q[kNppBins], q[kNppBins], G[kNppBins];
    int vad = -1;
};

// Each call advances the processor's state. Calling Step on the same processor out of signal order
// changes every later frame.
FrameOut Step(NppProcessor& p, const float* in) {
    FrameOut f;
    p.ProcessFrame(in, f.out, &f.vad, f.P, f.Q, f.q, f.G);
    return f;
}

// Values are rounded to whole numbers. ToShorts can then turn them into 16-bit samples without
// loss, except for clamping, so the processor and RunNpp see identical samples.
std::vector<float> Noise(size_t n, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0, sigma);
    std::vector<float> x(n);
    for (auto& v : x) v = static_cast<float>(std::round(d(rng)));
    return x;
}

// Clamps to the 16-bit range before the cast, so large values saturate instead of wrapping.
std::vector<int16_t> ToShorts(const std::vector<float>& x) {
    std::vector<int16_t> s(x.size());
    for (size_t i = 0; i < x.size(); ++i) s[i] = static_cast<int16_t>(std::clamp(x[i], -32768.f, 32767.f));
    return s;
}

}  // namespace

TEST(NppProcessor, TwentyFramesMatchTheOfflineFiguresForBothEstimators) {
    const auto table = ReadTable("npp_frames.txt");
    ASSERT_FALSE(table.empty()) << "tests/data/enhancement/npp_frames.txt is missing";
    const auto& bins = table.at("bins");
    const auto& input = table.at("input");
    ASSERT_EQ(input.size(), 20u * kNppFrame);
    double worst = 0;
    // A fresh processor for each estimator is fed the same 20 frames. Expected rows are keyed as
    // name.estimator.frame and cover only the bins listed under bins.
    for (int est : {0, 1}) {
        NppSettings s;
        s.estimator = static_cast<NppEstimator>(est);
        NppProcessor p(s);
        for (int j = 0; j < 20; ++j) {
            float in[kNppFrame];
            for (int n = 0; n < kNppFrame; ++n) in[n] = static_cast<float>(input[j * kNppFrame + n]);
            const FrameOut f = Step(p, in);
            // The accessor is generic, so processor state (Noise, Xi) and per-frame outputs (q, G)
            // are checked the same way.
            auto check = [&](const char* name, auto value) {
                const auto& expected = table.at(std::string(name) + "." + std::to_string(est) + "." + std::to_string(j));
                for (size_t i = 0; i < bins.size(); ++i) {
                    const double d = RelativeDifference(value(static_cast<int>(bins[i])), expected[i]);
                    worst = std::max(worst, d);
                    EXPECT_LE(d, 1e-9) << name << " estimator " << est << " frame " << j << " bin " << bins[i];
                }
            };
            check("N", [&](int k) { return p.Noise()[k]; });
            check("xi", [&](int k) { return p.Xi()[k]; });
            check("q", [&](int k) { return f.q[k]; });
            check("G", [&](int k) { return f.G[k]; });
        }
    }
    // The worst relative difference over every check is recorded as a test property.
    RecordProperty("worst_relative", testing::PrintToString(worst));
}

TEST(NppProcessor, UnityGainsGiveTheInputDelayedBy76Samples) {
    NppSettings s;
    // A fixed gain of 1 turns the processor into a pure overlap-add delay.
    s.fixedGain = 1;
    NppProcessor p(s);
    const std::vector<float> x = Noise(30 * kNppFrame, 3000, 4);
    std::vector<double> y;
    for (int j = 0; j < 30; ++j) {
        const FrameOut f = Step(p, x.data() + j * kNppFrame);
        y.insert(y.end(), f.out, f.out + kNppFrame);
    }
    // The output lags the input by kNppOverlap (76) samples. The first 76 outputs have no input
    // behind them and stay at zero.
    for (int n = 0; n < kNppOverlap; ++n) EXPECT_NEAR(y[n], 0.0, 1e-9);
    for (size_t n = kNppOverlap; n < y.size(); ++n) ASSERT_NEAR(y[n], x[n - kNppOverlap], 1e-9) << n;
}

TEST(NppProcessor, FirstFrameHasGainsOf012AndStartsWith76Zeros) {
    for (int window : {0, 1, 2}) {
        NppSettings s;
        s.window = window;
        NppProcessor p(s);
        const std::vector<float> x = Noise(kNppFrame, 3000, 9);
        const FrameOut f = Step(p, x.data());
        // In the first frame every bin gets gain 0.12 and speech absence probability qMax,
        // whatever the window.
        for (int k = 0; k < kNppBins; ++k) EXPECT_EQ(f.G[k], 0.12);
        for (int k = 0; k < kNppBins; ++k) EXPECT_EQ(f.q[k], s.qMax);
        for (int n = 0; n < kNppOverlap; ++n) EXPECT_NEAR(f.out[n], 0.0, 1e-9);  // 0 once truncated to samples
        // After the first 76 samples: 0.12 times the input under the window applied twice.
        for (int n = kNppOverlap; n < kNppFrame; ++n)
            EXPECT_NEAR(f.out[n], 0.12 * x[n - kNppOverlap] * std::pow(NppWindow(window, n), 2), 1e-9);
        EXPECT_EQ(p.FrameCounter(), 1);
    }
}

TEST(NppProcessor, WindowsAndTheLagWindow) {
    EXPECT_DOUBLE_EQ(NppLagWindow(0), 1);
    EXPECT_DOUBLE_EQ(NppLagWindow(1), 0.99432373046875);
    // The lag window is 1 at lag 0 and falls to 0.25 at lag 16.
    EXPECT_DOUBLE_EQ(NppLagWindow(16), 0.25);
    EXPECT_DOUBLE_EQ(NppLagWindow(31), 6.103515625e-05);
    EXPECT_DOUBLE_EQ(NppWindow(0, 100), 1);
    EXPECT_DOUBLE_EQ(NppWindow(0, 75), 1);  // sin(pi 76 / 152)
    EXPECT_DOUBLE_EQ(NppWindow(1, 0), 1.0 / 256);
    // Window 1 takes the same value, 1/256, at both ends of its 256 points.
    EXPECT_DOUBLE_EQ(NppWindow(1, 255), 1.0 / 256);
    EXPECT_DOUBLE_EQ(NppWindow(2, 17), 1);
}

TEST(NppProcessor, EstimatorsDifferOnlyInTheGainRule) {
    // ξ large: MM-LSA reaches 1, OM-LSA MCRA stays at ξ / (ξ + 1 - q).
    EXPECT_DOUBLE_EQ(NppGain(NppEstimator::MmLsa, 100, 101, 0.001), 1.0);
    // With ξ = 100 and q = 0.001 the OM-LSA MCRA gain is 100 / 100.999, about 0.9901, while MM-LSA
    // gives exactly 1.
    EXPECT_NEAR(NppGain(NppEstimator::OmLsaMcra, 100, 101, 0.001), 100 / 100.999, 1e-12);
    const double mm = NppGain(NppEstimator::MmLsa, 0.5, 2, 0.3), om = NppGain(NppEstimator::OmLsaMcra, 0.5, 2, 0.3);
    EXPECT_NE(mm, om);
    for (double g : {mm, om}) {
        EXPECT_GT(g, 0);
        EXPECT_LE(g, 1);
    }
    // No bin gives a non-finite gain, even with ξ γ at 0.
    EXPECT_TRUE(std::isfinite(NppGain(NppEstimator::MmLsa, 0, 0, 0.5)));
    EXPECT_TRUE(std::isfinite(NppGain(NppEstimator::OmLsaMcra, 0, 0, 0.5)));
}

TEST(NppProcessor, FrameCounterStopsAtItsMaximum) {
    NppProcessor p(NppSettings{});
    const std::vector<float> x = Noise(3 * kNppFrame, 1000, 5);
    Step(p, x.data());
    // The counter is pushed to the int32 maximum. The two frames that follow must leave it there
    // rather than wrap to a negative value.
    p.SetFrameCounter(std::numeric_limits<int32_t>::max());
    Step(p, x.data() + kNppFrame);
    Step(p, x.data() + 2 * kNppFrame);
    EXPECT_EQ(p.FrameCounter(), std::numeric_limits<int32_t>::max());
}

TEST(NppProcessor, NoiseEstimateTracksWhiteNoise) {
    const double sigma = 1000;
    NppProcessor p(NppSettings{});
    // 10 s at 8000 Hz, as whole frames (integer division).
    const int frames = 10 * 8000 / kNppFrame;
    const std::vector<float> x = Noise(frames * kNppFrame, sigma, 17);
    double windowEnergy = 0;
    for (int n = 0; n < kNppWindow; ++n) windowEnergy += NppWindow(0, n) * NppWindow(0, n);
    // The true PSD in the scale of the estimate: E|X(k)|^2 / 256 + 0.001.
    const double truth = sigma * sigma * windowEnergy / kNppWindow + 0.001;
    std::vector<double> meanNoise(kNppBins, 0.0);
    int counted = 0;
    for (int j = 0; j < frames; ++j) {
        Step(p, x.data() + j * kNppFrame);
        // The first 12000 samples (1.5 s) are skipped so the estimate can settle before it is
        // averaged.
        if (j * kNppFrame < 12000) continue;  // from 1.5 s on
        for (int k = 0; k < kNppBins; ++k) meanNoise[k] += p.Noise()[k];
        ++counted;
    }
    double total = 0;
    int within = 0;
    // Bins 0 and 128 hold a real-valued spectrum: their PSD is twice as spread; leave them out.
    for (int k = 1; k < kNppBins - 1; ++k) {
        meanNoise[k] /= counted;
        total += meanNoise[k];
        // Counts the inner bins whose average estimate lies within ±3 dB of the true power.
        within += std::fabs(10 * std::log10(meanNoise[k] / truth)) <= 3;
    }
    const double meanDb = 10 * std::log10(total / (kNppBins - 2) / truth);
    RecordProperty("mean_error_db", testing::PrintToString(meanDb));
    RecordProperty("bins_within_3db", testing::PrintToString(within));
    EXPECT_NEAR(meanDb, 0, 1.5);
    // The mean over the 127 inner bins must be within 1.5 dB, and at least 90% of them (115 bins)
    // within 3 dB.
    EXPECT_GE(within, 0.9 * (kNppBins - 2));
}

// ---------------------------------------------------------------- one Apply

TEST(NppRun, ShortSignalRunsAsOnePaddedFrame) {
    // Shorter than a frame: it is processed as one frame padded with zeros,
    // exactly as a processor of its own would do it.
    const std::vector<float> x = Noise(179, 3000, 1);
    auto input = MakeWav16(ToShorts(x));
    NppOutputs out;
    // No reference, default parameters and an empty stop callback. A single 179-sample frame must
    // finish normally.
    ASSERT_EQ(RunNpp(*input, nullptr, NppRunParams{}, nullptr, {}, out), NppOutcome::Done);
    NppProcessor p{NppSettings{}};
    std::vector<float> frame(kNppFrame, 0.0f);
    std::copy(x.begin(), x.end(), frame.begin());
    const FrameOut f = Step(p, frame.data());
    const std::vector<int> cleaned = SamplesOf(*out.cleaned);
    ASSERT_EQ(cleaned.size(), x.size());
    // The run's samples must equal the truncated outputs of a separate processor fed the same
    // frame zero-padded to kNppFrame. Only the first 179 are kept.
    for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(cleaned[n], static_cast<int>(std::trunc(f.out[n]))) << n;
    // The first frame starts with 76 zeros.
    for (int n = 0; n < kNppOverlap; ++n) EXPECT_EQ(cleaned[n], 0);
    ASSERT_EQ(out.vad->m_tracks.size(), 1u);
    // A single frame means one VAD decision, so every sample of the VAD track carries it.
    for (int16_t v : out.vad->m_tracks[0].m_data16) EXPECT_EQ(v, f.vad);
    ASSERT_EQ(out.cleaned->m_segmentCount[SegmentSetTime], 1u);
    const auto& graphs = out.cleaned->m_graphs[SegmentSetTime];
    // The third time graph stores each bin's gain as a coefficient: the gain times 32768,
    // truncated.
    EXPECT_EQ(graphs[2].m_curves[0].m_segments[0][10], static_cast<int16_t>(std::trunc(32768 * f.G[10])));
    // With no reference there is nothing to compare, so the report stays empty.
    EXPECT_TRUE(out.report.empty());
}

TEST(NppRun, TheTailLagsLikeTheRest) {
    // With unit gains the output is the input 76 samples late (truncation
    // may take one off), the samples after the last complete frame included,
    // whatever their number.
    for (int rest : {1, 75, 76, 77, 179}) {
        const std::vector<float> x = Noise(20 * kNppFrame + rest, 3000, 6);
        auto input = MakeWav16(ToShorts(x));
        NppRunParams params;
        params.settings.fixedGain = 1;
        NppOutputs out;
        ASSERT_EQ(RunNpp(*input, nullptr, params, nullptr, {}, out), NppOutcome::Done);
        const std::vector<int> y = SamplesOf(*out.cleaned);
        ASSERT_EQ(y.size(), x.size());
        for (int n = 0; n < kNppOverlap; ++n) ASSERT_EQ(y[n], 0) << rest << " " << n;
        // Unit gain, so after the first 76 zeros each output sample is the input 76 samples
        // earlier. A tolerance of 1 allows for truncation.
        for (size_t n = kNppOverlap; n < y.size(); ++n) ASSERT_NEAR(y[n], x[n - kNppOverlap], 1) << rest << " " << n;
    }
}

TEST(NppRun, OutputsGraphsAndTracksWithAndWithoutReference) {
    const std::vector<float> clean = [] {
        std::vector<float> x(40 * kNppFrame);
        // A 6000-amplitude sinusoid switched on in every other block of 1600 samples, giving
        // alternating speech and silence over 40 frames.
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(6000 * std::sin(0.07 * i) * ((i / 1600) % 2));
        return x;
    }();
    std::vector<float> noisy = Noise(clean.size(), 800, 2);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] += clean[i];
    std::vector<int> cleanedAlone;
    // The run without a reference goes first. It stores the cleaned samples that the run with a
    // reference must reproduce.
    for (bool withReference : {false, true}) {
        auto input = MakeWav16(ToShorts(noisy));
        input->m_name = "talk";
        std::unique_ptr<Wav> ref = withReference ? MakeWav16(ToShorts(clean)) : nullptr;
        NppOutputs out;
        ASSERT_EQ(RunNpp(*input, std::move(ref), NppRunParams{}, nullptr, {}, out), NppOutcome::Done);
        EXPECT_EQ(out.cleaned->m_name, "talk (NPP) Cleaned Signal");
        // The reference runs through its own pre-processor: the cleaned
        // signal does not depend on it.
        if (withReference) {
            EXPECT_EQ(SamplesOf(*out.cleaned), cleanedAlone);
        } else {
            cleanedAlone = SamplesOf(*out.cleaned);
        }
        EXPECT_EQ(out.vad->m_name, "VAD");
        EXPECT_EQ(out.vad->m_mainLabel, "");
        ASSERT_EQ(out.cleaned->m_graphCount[SegmentSetTime], 3);
        EXPECT_EQ(out.cleaned->m_segmentLength[SegmentSetTime], 256);
        EXPECT_EQ(out.cleaned->m_segmentOverlap[SegmentSetTime], 76);
        const auto& graphs = out.cleaned->m_graphs[SegmentSetTime];
        EXPECT_EQ(graphs[0].m_title, "Spectrum");
        ASSERT_EQ(graphs[0].m_curveCount, withReference ? 3 : 2);
        if (withReference) {
            EXPECT_EQ(graphs[0].m_curves[2].m_label, "Original Spectrum");
        }
        EXPECT_EQ(graphs[1].m_title, "Speech Absence Probability");
        EXPECT_EQ(graphs[1].m_curves[0].m_label, "qk");
        EXPECT_EQ(graphs[2].m_title, "Speech Spectral Coefficients");
        EXPECT_EQ(graphs[2].m_curves[0].m_label, "Coefficients");
        ASSERT_EQ(out.vad->m_tracks.size(), withReference ? 2u : 1u);
        EXPECT_EQ(out.vad->m_tracks[0].m_label, "VAD");
        EXPECT_EQ(out.vad->m_tracks[0].m_style, TrackStylePolyline | TrackFlagAllZooms);
        // The noisy signal's VAD track uses 0 and 1, and the clean reference's track uses 0 and 2,
        // so the two tracks are drawn apart.
        for (int16_t v : out.vad->m_tracks[0].m_data16) ASSERT_TRUE(v == 0 || v == 1);
        if (withReference) {
            EXPECT_EQ(out.vad->m_tracks[1].m_label, "VAD Clean");
            for (int16_t v : out.vad->m_tracks[1].m_data16) ASSERT_TRUE(v == 0 || v == 2);
            EXPECT_NE(out.report.find("PESQ result NPP Cleaned<->Clean \r\nPESQMOS\t: "), std::string::npos);
            EXPECT_NE(out.report.find("PESQ result Noisy<->Clean \r\nPESQMOS\t: "), std::string::npos);
            EXPECT_NE(out.cleaned->m_info.find(out.report), std::string::npos);
        } else {
            EXPECT_TRUE(out.report.empty());
        }
        // The coefficients are the gains times 32768; a gain of 0.12 in the first frame.
        EXPECT_EQ(graphs[2].m_curves[0].m_segments[0][10], static_cast<int16_t>(0.12 * 32768));
        // The VAD window's peak is one above its computed peak.
        EXPECT_EQ(out.vad->m_peak, out.vad->ComputePeak() + 1);
    }
}

TEST(NppRun, ReferenceLongerThanTheInputStaysWithinItsFrames) {
    auto input = MakeWav16(ToShorts(Noise(10 * kNppFrame + 50, 2000, 3)));
    auto ref = MakeWav16(ToShorts(Noise(30 * kNppFrame, 2000, 4)));
    NppOutputs out;
    ASSERT_EQ(RunNpp(*input, std::move(ref), NppRunParams{}, nullptr, {}, out), NppOutcome::Done);
    ASSERT_EQ(out.vad->m_tracks.size(), 2u);
    // The reference has 30 frames but the input only 10 frames plus 50 samples. The clean VAD
    // track is cut to the input's length.
    EXPECT_EQ(out.vad->m_tracks[1].m_data16.size(), input->m_frames);
    // The PESQ lines compare signals of different lengths: "Error", not a crash.
    EXPECT_NE(out.report.find("PESQMOS\t: Error"), std::string::npos);
}

TEST(NppRun, ReferenceOfAnotherRateIsConverted) {
    auto input = MakeWav16(ToShorts(Noise(20 * kNppFrame, 2000, 3)));
    auto ref = MakeWav16(ToShorts(Noise(40 * kNppFrame, 2000, 4)), 2, 16000);
    NppOutputs out;
    ASSERT_EQ(RunNpp(*input, std::move(ref), NppRunParams{}, nullptr, {}, out), NppOutcome::Done);
    ASSERT_EQ(out.vad->m_tracks.size(), 2u);
    int active = 0;
    for (int16_t v : out.vad->m_tracks[1].m_data16) active += v == 2;
    // After conversion the clean VAD must still mark some samples as active (value 2).
    EXPECT_GT(active, 0);
}

TEST(NppRun, RefusesQkOrderAndBadReferencesAndStopsOnNo) {
    RecordingNotifier notifier;
    auto input = MakeWav16(ToShorts(Noise(20 * kNppFrame, 2000, 3)));
    NppRunParams p;
    // qMin equal to qMax is refused before any output is made.
    p.settings.qMax = p.settings.qMin = 0.5;
    NppOutputs out;
    EXPECT_EQ(RunNpp(*input, nullptr, p, nullptr, {}, out), NppOutcome::Failed);
    EXPECT_EQ(out.error, "QK Min must be less than QK Max.");
    EXPECT_FALSE(out.cleaned);

    // A reference that cannot be brought to 8000 Hz stops the run.
    auto broken = MakeWav16(ToShorts(Noise(20 * kNppFrame, 2000, 4)));
    // A sample rate of 0 cannot be converted to 8000 Hz, so the run stops with no output.
    broken->m_sampleRate = 0;
    EXPECT_EQ(RunNpp(*input, std::move(broken), NppRunParams{}, nullptr, {}, out), NppOutcome::Failed);
    EXPECT_EQ(out.error, "Could not convert the clean signal to mono, 16 bits, 8000 Hz");
    EXPECT_FALSE(out.cleaned);

    int frames = 0;
    notifier.answer = false;
    // The callback asks to stop on its fourth call. The recording notifier then receives the
    // continue question and answers no, so the run ends as Stopped with neither output.
    EXPECT_EQ(RunNpp(*input, nullptr, NppRunParams{}, nullptr, [&] { return ++frames == 4; }, out),
              NppOutcome::Stopped);
    EXPECT_EQ(frames, 4);
    EXPECT_FALSE(out.cleaned);
    EXPECT_FALSE(out.vad);
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
}

TEST(NppRun, LoudOutputSaturatesInsteadOfWrapping) {
    // The rectangular window doubles the overlapped region: full scale becomes 2 x 30000.
    auto input = MakeWav16(std::vector<int16_t>(10 * kNppFrame, 30000));
    NppRunParams p;
    p.settings.window = 2;
    p.settings.fixedGain = 1;
    NppOutputs out;
    ASSERT_EQ(RunNpp(*input, nullptr, p, nullptr, {}, out), NppOutcome::Done);
    const int16_t* y = out.cleaned->Samples16();
    for (int j = 1; j < 10; ++j) {
        // In each frame after the first, the 76 overlapped samples sum two frames to 60000, which
        // clips to 32767. Sample 100 lies outside the overlap and keeps 30000.
        for (int n = 0; n < kNppOverlap; ++n) EXPECT_EQ(y[j * kNppFrame + n], 32767);
        EXPECT_EQ(y[j * kNppFrame + 100], 30000);
    }
}
