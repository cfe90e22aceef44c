// The speech feature analysis against numpy/scipy oracles and Praat's pitch
// tracker (tests/data/features), on synthetic periodic signals, and the
// module's checks, report and outputs.
#include "core/modules/analysis/features/SpeechFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <numbers>
#include <tuple>

#include "core/modules/analysis/SectionFile.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using analysis_test::ReadSections;
using analysis_test::Sections;
using analysis_test::TestDataPath;

namespace {

// Reads the fixture file only on the first call and shares the map across all tests. A missing
// file gives an empty map, which the tests check in order to skip. Lookups go through at(), so a
// section the file lacks throws instead of reading as empty.
const Sections& Fixtures() {
    static const Sections s = ReadSections(TestDataPath("features/features_fixtures.txt"));
    return s;
}

// Copies m_frames samples starting at Samples16() into a vector of its own. When the WAV cannot be
// loaded it returns an empty vector, and the callers treat that as a reason to skip.
std::vector<int16_t> SpeechClip() {
    std::unique_ptr<Wav> w = testing_support::LoadWavFile(TestDataPath("features/speech.wav"));
    if (!w) return {};
    return std::vector<int16_t>(w->Samples16(), w->Samples16() + w->m_frames);
}

// Keeps every row the analysis hands out.
struct KeptRows : LagRowSink {
    // Keyed by (method index, frame index). A second row for the same key replaces the first, so
    // each key holds only the last row it was given.
    std::map<std::pair<int, int64_t>, std::vector<float>> rows;
    // Copies the n floats into storage the sink owns, so the tests can read every row after
    // AnalyzeFrames has returned.
    void Row(int method, int64_t frame, const float* row, int n) override {
        rows[{method, frame}] = std::vector<float>(row, row + n);
    }
};

// Indexed by the method number m from 0 to 3, in the same order as r.lag[m] and r.pitch[m]. It
// only labels messages and printouts.
const char* const kMethodNames[] = {"autocorrelation", "cross-correlation", "cepstrum", "AMDF"};

// A periodic test signal: pulses every fs / f0 samples, or a sox waveform.
std::vector<int16_t> PulseTrain(uint32_t fs, double f0, double seconds) {
    // The length fs * seconds is truncated to whole samples. At 8000 Hz and one second that is
    // 8000 samples.
    std::vector<int16_t> x(static_cast<size_t>(fs * seconds), 0);
    // Each pulse lands at the floor of t, and t steps by fs / f0, which need not be whole. At 8000
    // Hz and 100 Hz the pulses fall at 0, 80, 160 and so on, 100 of them. At 175 Hz the step is
    // 45.71, so the gaps alternate between 45 and 46 samples.
    for (double t = 0; t < x.size(); t += fs / f0) x[static_cast<size_t>(t)] = 20000;
    return x;
}

// Has sox write one second of the named shape at fs as a 16-bit mono file at half volume, with
// dither off (-D), in a temporary directory, and then loads it. Sox's stderr is discarded.
std::vector<int16_t> SoxWave(const std::string& shape, uint32_t fs, double f0) {
    testing_support::TempDir dir;
    const std::string path = dir.File("wave.wav");
    const std::string command = "sox -D -n -r " + std::to_string(fs) + " -b 16 -c 1 " + path + " synth 1 " + shape +
                                " " + std::to_string(f0) + " vol 0.5 2>/dev/null";
    // A failing sox run or an unreadable file both give an empty vector. The callers assert on
    // that or check the size instead of going on.
    if (std::system(command.c_str()) != 0) return {};
    std::unique_ptr<Wav> w = testing_support::LoadWavFile(path);
    return w ? std::vector<int16_t>(w->Samples16(), w->Samples16() + w->m_frames) : std::vector<int16_t>{};
}

}  // namespace

// Worked layout, first row: 30 ms at 8000 Hz gives n = 240, and l = 256 is the next power of two.
// Frames follow ceil((count - ov) / hop) = ceil(8000 / 240) = 34, and last = 8000 - 33 * 240 = 80.
// In the 99.5 % row, 318.4 overlap samples become ov = 318, hop = 2, frames = ceil(82 / 2) = 41
// and last = 400 - 40 * 2 = 320.
TEST(SpeechFeatureFrames, Arithmetic) {
    struct Case {
        uint32_t fs;
        float ms, overlap;
        int64_t count;
        int n, l, ov, hop;
        int64_t frames;
        int last;
    };
    const Case cases[] = {
        {8000, 30, 0, 8000, 240, 256, 0, 240, 34, 80},      // 8000 = 33 * 240 + 80
        {8000, 30, 50, 8000, 240, 256, 120, 120, 66, 200},  // ceil(7880 / 120)
        {8000, 32, 0, 512, 256, 256, 0, 256, 2, 256},
        {16000, 30, 0, 16000, 480, 512, 0, 480, 34, 160},
        {16000, 20, 99.5f, 400, 320, 512, 318, 2, 41, 320},
        {8000, 20, 0, 160, 160, 256, 0, 160, 1, 160},
    };
    for (const Case& c : cases) {
        SpeechFeatureParams p;
        p.frameLengthMs = c.ms;
        p.overlapPercent = c.overlap;
        // SCOPED_TRACE labels any failing EXPECT below with the row's rate, length and overlap.
        const FrameLayout f = ComputeFrameLayout(c.fs, c.count, p);
        SCOPED_TRACE(std::to_string(c.fs) + " Hz " + std::to_string(c.ms) + " ms " + std::to_string(c.overlap) + " %");
        EXPECT_EQ(f.n, c.n);
        EXPECT_EQ(f.l, c.l);
        EXPECT_EQ(f.ov, c.ov);
        EXPECT_EQ(f.hop, c.hop);
        EXPECT_EQ(f.frames, c.frames);
        EXPECT_EQ(f.last, c.last);
    }
    // The order is the base-2 exponent of the returned size, as in 256 = 2^8. Even a one-sample
    // frame gets a size of 4 (order 2).
    int order = 0;
    EXPECT_EQ(FrameFftSize(240, &order), 256);
    EXPECT_EQ(order, 8);
    EXPECT_EQ(FrameFftSize(1, &order), 4);
    EXPECT_EQ(order, 2);
    SpeechFeatureParams p;
    // With the default 50 to 400 Hz range at 8000 Hz, lagLo = 8000 / 400 = 20 and lagHi = 8000 /
    // 50 = 160.
    const FrameLayout f = ComputeFrameLayout(8000, 8000, p);
    EXPECT_EQ(f.lagLo, 20);
    EXPECT_EQ(f.lagHi, 160);
    // 8000 / 1e-30 is about 8e33, far beyond an int. The layout pins lagHi at 1 << 30 instead.
    p.minPitchHz = 1e-30f;  // the bound is clamped, not overflowed
    EXPECT_EQ(ComputeFrameLayout(8000, 8000, p).lagHi, 1 << 30);
}

// Runs the clip through NormalizeSignal and then LowPassSignal in place. The result must match
// scipy's lfilter output sample by sample, to within 1e-5 absolute.
TEST(SpeechFeatureFilter, EqualsScipyLfilterAndMeetsItsMasks) {
    const std::vector<int16_t> clip = SpeechClip();
    if (clip.empty() || Fixtures().empty()) GTEST_SKIP() << "tests/data/features is missing";
    std::vector<float> x(clip.begin(), clip.end());
    NormalizeSignal(x.data(), static_cast<int64_t>(x.size()));
    LowPassSignal(x.data(), static_cast<int64_t>(x.size()));
    const std::vector<double>& want = Fixtures().at("lowpass_out");
    double worst = 0;
    // Walks only the fixture's length, so the clip must hold at least that many samples.
    for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(x[i] - want[i]));
    std::printf("low-pass: largest difference from scipy lfilter %.2g\n", worst);
    EXPECT_LT(worst, 1e-5);

    // The response of the float taps: pass band 0 .. 0.1 within 0.56 dB, stop band from 0.1125 at least 72 dB down.
    double passLo = 1e9, passHi = -1e9, stop = -1e9;
    // Samples the response at 4001 frequencies from 0 to 0.5 cycles per sample, which is Nyquist.
    // The band between 0.1 and 0.1125 is the transition band and is left unchecked.
    for (int i = 0; i <= 4000; ++i) {
        const double f = 0.5 * i / 4000;
        std::complex<double> h = 0;
        // Evaluates H(f) = sum of tap_k * e^(-j 2 pi f k) directly. Each tap is first rounded to
        // float, so the check covers the precision the filter is applied with.
        for (int k = 0; k < kSpeechLowPassTapCount; ++k)
            h += static_cast<double>(static_cast<float>(kSpeechLowPassTaps[k])) *
                 std::polar(1.0, -2 * std::numbers::pi * f * k);
        const double db = 20 * std::log10(std::abs(h));
        // Tracks the lowest and highest pass-band gain, so the ripple is bounded on both sides of
        // 0 dB.
        if (f <= 0.1) passLo = std::min(passLo, db), passHi = std::max(passHi, db);
        if (f >= 0.1125) stop = std::max(stop, db);
    }
    std::printf("low-pass response: pass band %.3f .. %.3f dB, stop band %.2f dB\n", passLo, passHi, stop);
    EXPECT_GT(passLo, -0.56);
    EXPECT_LT(passHi, 0.56);
    EXPECT_LT(stop, -72);
    // Pins the symmetric pairs 0/201 and 100/101 and the exact stored values at 202 and 203. Any
    // edit to the tap table shows up here.
    EXPECT_EQ(kSpeechLowPassTaps[0], kSpeechLowPassTaps[201]);
    EXPECT_EQ(kSpeechLowPassTaps[100], kSpeechLowPassTaps[101]);
    EXPECT_EQ(kSpeechLowPassTaps[202], -0.00011933849600609392);
    EXPECT_EQ(kSpeechLowPassTaps[203], 0.0);
}

// Analyses the clip at 16 kHz with the default parameters and compares each frame with numpy. The
// KeptRows sink collects the lag rows for the second half of the test.
TEST(SpeechFeatureAnalysis, SpeechClipEqualsNumpyFrameByFrame) {
    const std::vector<int16_t> clip = SpeechClip();
    if (clip.empty() || Fixtures().empty()) GTEST_SKIP() << "tests/data/features is missing";
    SpeechFeatureParams p;
    KeptRows kept;
    const SpeechFeatureResult r = AnalyzeFrames(clip.data(), static_cast<int64_t>(clip.size()), 16000, p, nullptr, &kept);
    const std::vector<double>& frames = Fixtures().at("frames");
    // The "frames" section holds 10 numbers per frame, in this order: energy, zero crossings, and
    // then for each of the four methods its lag followed by a near-tie flag.
    ASSERT_EQ(frames.size(), static_cast<size_t>(r.layout.frames) * 10);
    int zMatch = 0, lagCompared[4] = {};
    for (int64_t j = 0; j < r.layout.frames; ++j) {
        const double* f = &frames[static_cast<size_t>(j) * 10];
        // The tolerance is relative, 1e-4 of the expected energy, with a floor of 1e-6 on the
        // scale. A silent frame therefore still allows 1e-10.
        EXPECT_NEAR(r.energy[j], f[0], 1e-4 * std::max(f[0], 1e-6)) << j;
        const int dz = std::abs(r.zeroCrossings[j] - static_cast<int>(f[1]));
        zMatch += dz == 0;
        EXPECT_LE(dz, 2) << j;
        for (int m = 0; m < 4; ++m) {
            // A nonzero flag marks frames where numpy found two lags nearly equal. These are
            // skipped rather than compared.
            if (f[3 + 2 * m]) continue;  // a near-tie: either lag is right
            ++lagCompared[m];
            EXPECT_EQ(r.lag[m][j], static_cast<int>(f[2 + 2 * m])) << kMethodNames[m] << " frame " << j;
        }
    }
    std::printf("zero crossings equal on %d of %ld frames; lags compared (no near-tie): %d %d %d %d\n", zMatch,
                static_cast<long>(r.layout.frames), lagCompared[0], lagCompared[1], lagCompared[2], lagCompared[3]);
    // As an example, with 500 frames at least 495 must match exactly.
    EXPECT_GE(zMatch, 0.99 * r.layout.frames);
    // Silent frames are ties of every lag; the voiced and unvoiced frames count.
    for (int m = 0; m < 4; ++m) {
        EXPECT_GE(lagCompared[m], 60) << kMethodNames[m];
    }

    // For each frame named in "rowframes", each method's row must match "rows/<frame>/<method>".
    // at() throws if the sink never received that row.
    double worstRow[4] = {};
    for (double jj : Fixtures().at("rowframes")) {
        const int64_t j = static_cast<int64_t>(jj);
        for (int m = 0; m < 4; ++m) {
            const std::vector<double>& want = Fixtures().at("rows/" + std::to_string(j) + "/" + std::to_string(m));
            const std::vector<float>& got = kept.rows.at({m, j});
            ASSERT_EQ(got.size(), want.size());
            // The scale starts at 1, so a row whose values are all small is held to an absolute
            // 1e-4, not to a tolerance relative to its tiny peak.
            double top = 1;
            for (double v : want) top = std::max(top, std::abs(v));
            double worst = 0;
            for (size_t k = 0; k < want.size(); ++k) worst = std::max(worst, std::abs(got[k] - want[k]));
            EXPECT_LT(worst, 1e-4 * top) << kMethodNames[m] << " frame " << j;
            worstRow[m] = std::max(worstRow[m], worst / top);
        }
    }
    std::printf("rows: largest difference from numpy relative to the row's scale: %.2g %.2g %.2g %.2g\n", worstRow[0],
                worstRow[1], worstRow[2], worstRow[3]);
}

// MedianSmooth must reproduce scipy's median filter in "nearest" mode exactly. A median always
// picks one of the inputs, so the float results compare equal to the fixture's values.
TEST(SpeechFeatureAnalysis, MedianSmoothingEqualsScipyNearestMode) {
    if (Fixtures().empty()) GTEST_SKIP() << "tests/data/features is missing";
    const std::vector<double>& in = Fixtures().at("median_in");
    const std::vector<float> track(in.begin(), in.end());
    // A mask of 1 must return the track unchanged.
    EXPECT_EQ(MedianSmooth(track, 1), track);
    for (int mask : {3, 5, 7, 9, 11}) {
        const std::vector<double>& want = Fixtures().at("median/" + std::to_string(mask));
        const std::vector<float> got = MedianSmooth(track, mask);
        EXPECT_EQ(std::vector<double>(got.begin(), got.end()), want) << mask;
    }
    // With nearest-mode edges, element 0 sees six 7s and five 1s, so its median is 7. Element 1
    // sees five 7s and six 1s, so its median is 1. A mask wider than the track therefore returns
    // the track itself.
    EXPECT_EQ(MedianSmooth({7, 1}, 11), (std::vector<float>{7, 1}));
}

// The test builds 42 one-second signals: pulses, sawtooth and square waves at 5 pitches for 8 kHz
// (100 to 200 Hz) and 9 pitches for 16 kHz (100 to 300 Hz). Every signal is analysed with the
// default parameters.
TEST(SpeechFeaturePitch, PeriodicSignalsWithinTwoPercentOnEveryFullFrame) {
    ASSERT_TRUE(testing_support::HaveProgram("sox")) << "sox (scripts/packages.txt) is needed for the test waves";
    struct Signal {
        std::string what;
        uint32_t fs;
        double f0;
        std::vector<int16_t> samples;
    };
    std::vector<Signal> signals;
    // Uses an ASSERT rather than a skip, so a machine without sox fails this test.
    for (auto [fs, lo, hi] : {std::tuple{8000u, 100.0, 200.0}, std::tuple{16000u, 100.0, 300.0}})
        for (double f0 = lo; f0 <= hi; f0 += 25) {
            signals.push_back({"pulses", fs, f0, PulseTrain(fs, f0, 1)});
            signals.push_back({"sawtooth", fs, f0, SoxWave("sawtooth", fs, f0)});
            signals.push_back({"square", fs, f0, SoxWave("square", fs, f0)});
        }
    // Per method: full frames, and those within 2 % (all of them; and after the
    // first frame, which holds the low-pass filter's start, on signals whose
    // period is a whole number of samples).
    int frames[4] = {}, within[4] = {}, wholeFrames[4] = {}, wholeWithin[4] = {};
    SpeechFeatureParams p;
    for (const Signal& s : signals) {
        ASSERT_FALSE(s.samples.empty()) << s.what;
        // A whole period means fs / f0 divides exactly, as with 8000 / 125 = 64. 8000 / 150 =
        // 53.33 does not qualify.
        const bool wholePeriod = std::fmod(s.fs / s.f0, 1.0) == 0;
        const SpeechFeatureResult r =
            AnalyzeFrames(s.samples.data(), static_cast<int64_t>(s.samples.size()), s.fs, p, nullptr, nullptr);
        for (int m = 0; m < 4; ++m)
            for (int64_t j = 0; j + 1 < r.layout.frames; ++j) {
                // At 125 Hz this accepts any pitch from 122.5 to 127.5 Hz.
                const bool ok = std::abs(r.pitch[m][j] - s.f0) <= 0.02 * s.f0;
                ++frames[m];
                within[m] += ok;
                if (wholePeriod && j > 0) {
                    ++wholeFrames[m];
                    wholeWithin[m] += ok;
                }
                if (m == MethodAutocorrelation) {
                    EXPECT_TRUE(ok) << s.what << " " << s.f0 << " Hz at " << s.fs << " Hz, frame " << j << ": "
                                    << r.pitch[m][j];
                }
            }
    }
    for (int m = 0; m < 4; ++m)
        std::printf("%-17s within 2 %%: %d of %d full frames; whole periods after the first frame: %d of %d\n",
                    kMethodNames[m], within[m], frames[m], wholeWithin[m], wholeFrames[m]);
    // Cross-correlation and AMDF pick a multiple of a period that is not a whole
    // number of samples when it fits the samples better; on whole periods they hold.
    EXPECT_EQ(wholeWithin[MethodCrossCorrelation], wholeFrames[MethodCrossCorrelation]);
    EXPECT_EQ(wholeWithin[MethodAmdf], wholeFrames[MethodAmdf]);
    EXPECT_GE(within[MethodCrossCorrelation], 0.75 * frames[MethodCrossCorrelation]);
    EXPECT_GE(within[MethodAmdf], 0.75 * frames[MethodAmdf]);
    EXPECT_GE(within[MethodCepstrum], 0.75 * frames[MethodCepstrum]);
}

// Checks the pitch against Praat's F0 track only on frames that both the analysis and Praat call
// voiced, with a per-method share that must fall within 5 %.
TEST(SpeechFeaturePitch, SpeechAgreesWithPraatOnFramesBothCallVoiced) {
    const std::vector<int16_t> clip = SpeechClip();
    if (clip.empty() || Fixtures().empty()) GTEST_SKIP() << "tests/data/features is missing";
    SpeechFeatureParams p;
    // At 50 % overlap and 16 kHz the hop is 240 samples instead of 480.
    p.overlapPercent = 50;  // twice the frames of the short clip
    const SpeechFeatureResult r = AnalyzeFrames(clip.data(), static_cast<int64_t>(clip.size()), 16000, p, nullptr, nullptr);
    const std::vector<double>& praat = Fixtures().at("praat_f0");  // time, F0 pairs every 10 ms
    auto praatAt = [&](double t) {
        double best = 0, distance = 1e9;
        for (size_t i = 0; i + 1 < praat.size(); i += 2)
            if (std::abs(praat[i] - t) < distance) distance = std::abs(praat[i] - t), best = praat[i + 1];
        // Praat's 10 ms spacing puts a point within 5 ms of any time inside its track, so 6 ms
        // only fails past the track's ends.
        return distance <= 0.006 ? best : 0.0;
    };
    // The AMDF, summed over the first half-frame only, loses voicing onsets and
    // offsets where the clipped half-frame is nearly empty: it reaches about 68 %.
    const double need[] = {0.90, 0.90, 0.80, 0.65};
    for (int m = 0; m < 4; ++m) {
        int both = 0, close = 0;
        for (int64_t j = 0; j + 1 < r.layout.frames; ++j) {
            // The low-passed frames (all but the cepstrum's) lag the signal by the filter's 101.5 samples.
            const double delay = m == MethodCepstrum ? 0 : 101.5;
            // Example: frame 10 of a low-passed method, with n = 480 and hop = 240, is centred at
            // (2400 + 240 - 101.5) / 16000, about 0.1587 s.
            const double centre = (static_cast<double>(j) * r.layout.hop + r.layout.n / 2.0 - delay) / 16000;
            const double f0 = praatAt(centre);
            // The estimator's own voicing call; the AMDF has none and takes the frame's decision.
            const int slot = m == MethodAmdf ? SlotVoiced : SlotAutocorrelationVoiced + m;
            // A frame counts only when Praat gives a positive F0, the VAD is on, and the chosen
            // voicing bit is set.
            if (f0 <= 0 || !r.Vad(j) || !SlotSet(r.decisions[j], slot)) continue;
            ++both;
            close += std::abs(r.pitch[m][j] - f0) <= 0.05 * f0;
        }
        ASSERT_GE(both, 50) << kMethodNames[m];
        std::printf("%-17s within 5 %% of Praat on %d of %d frames both call voiced\n", kMethodNames[m], close, both);
        EXPECT_GE(close, need[m] * both) << kMethodNames[m];
    }
}

// At 8000 Hz with 240-sample frames, frames 0 to 15 end at sample 3839, before the tone begins at
// 4000. Frame 20 starts at 4800, well inside the tone.
TEST(SpeechFeatureAnalysis, SilenceGivesZeroRowsAndNoVoicing) {
    // Half a second of silence, then a tone: the silent frames are finite and unvoiced.
    std::vector<int16_t> x(8000, 0);
    for (int i = 4000; i < 8000; ++i) x[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 150 * i / 8000));
    KeptRows kept;
    SpeechFeatureParams p;
    const SpeechFeatureResult r = AnalyzeFrames(x.data(), 8000, 8000, p, nullptr, &kept);
    for (const auto& [key, row] : kept.rows)
        for (float v : row) ASSERT_TRUE(std::isfinite(v)) << key.first << " " << key.second;
    // The loop checks the VAD off and every voicing slot except the zero-crossing one off on all
    // 16 silent frames.
    for (int64_t j = 0; j < 16; ++j) {
        EXPECT_FALSE(r.Vad(j));
        // No method calls silence voiced (zero crossings alone may, by the feature logic).
        for (int slot : {SlotAutocorrelationVoiced, SlotCrossCorrelationVoiced, SlotCepstrumVoiced, SlotEnergyVoiced})
            EXPECT_FALSE(SlotSet(r.decisions[j], slot));
        // Only methods 0 to 2 must give all-zero rows on silence. The AMDF row is left out.
        for (int m = 0; m < 3; ++m)
            for (float v : kept.rows.at({m, j})) ASSERT_EQ(v, 0.0f);
    }
    EXPECT_TRUE(r.Vad(20));

    // All-zero signal: nothing to normalise by, still no NaN.
    std::vector<int16_t> zeros(1000, 0);
    // 1000 zero samples at 8000 Hz. The largest magnitude is zero, yet every energy must come out
    // exactly 0.
    const SpeechFeatureResult z = AnalyzeFrames(zeros.data(), 1000, 8000, p, nullptr, nullptr);
    for (float e : z.energy) EXPECT_EQ(e, 0.0f);
    // A negative-only signal is scaled by its largest magnitude.
    std::vector<float> neg = {-2, -4, -1};
    // The largest magnitude here is 4, so -2 / 4 gives -0.5, and the signs are kept.
    NormalizeSignal(neg.data(), 3);
    EXPECT_EQ(neg, (std::vector<float>{-0.5f, -1, -0.25f}));
}

// With the defaults at 8000 Hz, n = 240 and l = 256. The frame buffer is 2 * l long, zero past n,
// and the row holds l values.
TEST(SpeechFeatureAnalysis, LagSearchesStayInsideTheirRows) {
    SpeechFeatureParams p;
    p.maxPitchHz = 20000;  // above fs: lagLo 0
    p.minPitchHz = 1;      // lagHi 8000, far beyond the rows
    FrameLayout f = ComputeFrameLayout(8000, 8000, p);
    EXPECT_EQ(f.lagLo, 0);
    // Lag bounds here: 8000 / 20000 = 0.4 truncates to lagLo = 0, and 8000 / 1 gives lagHi = 8000.
    std::vector<float> frame(2 * f.l, 0.0f), row(f.l);
    for (int i = 0; i < f.n; ++i) frame[i] = std::sin(0.3f * i);
    // Even with lagLo = 0 the AMDF must not report lag 0, and its pitch must stay finite.
    const PitchResult amdf = PitchByAmdf(frame.data(), f, 8000, row.data());
    EXPECT_GE(amdf.lag, 1);
    EXPECT_TRUE(std::isfinite(amdf.pitch));
    const PitchResult cep = PitchByCepstrum(frame.data(), f, 8000, p, row.data());
    // The cepstrum's lag must stay inside [20, 240), whatever the wide range asks for.
    EXPECT_GE(cep.lag, 20);
    EXPECT_LT(cep.lag, 240);
    const PitchResult ac = PitchByAutocorrelation(frame.data(), f, 8000, p, row.data());
    EXPECT_GE(ac.lag, 1);
    // Beyond the AMDF row the values read as 0: with the range reaching past n the search ends there.
    p.maxPitchHz = 400;
    f = ComputeFrameLayout(8000, 8000, p);
    std::fill(frame.begin(), frame.end(), 0.0f);
    for (int i = 0; i < f.n; ++i) frame[i] = std::sin(0.0137f * i * i);  // no period: every lag differs
    p.minPitchHz = 20;  // lagHi 400, beyond the row of 240
    f = ComputeFrameLayout(8000, 8000, p);
    // The chirp sin(0.0137 i^2) has no repeating period. Past n the AMDF values read as 0, so the
    // smallest value sits at lag n = 240, which is where the search stops.
    EXPECT_EQ(PitchByAmdf(frame.data(), f, 8000, row.data()).lag, f.n);
}

TEST(SpeechFeatureDecisions, VadAndVoicingLogic) {
    // Energy of a constant frame is its square; a frame with k sign changes.
    auto features = [](float level, int changes, const SpeechFeatureParams& p) {
        // A constant frame of 100 samples. Its first `changes` samples after index 0 alternate
        // -level, +level, giving exactly `changes` sign changes when `changes` is even, as 10 and
        // 60 are.
        std::vector<float> frame(100, level);
        for (int i = 0; i < changes; ++i) frame[i + 1] = (i % 2 == 0) ? -level : level;
        return ComputeFrameFeatures(frame.data(), 100, p);
    };
    // With the default thresholds 0.001 and 45: level 0.5 (energy 0.25) passes and 0.01 (1e-4)
    // fails, and 10 changes pass while 60 fail.
    SpeechFeatureParams p;  // VAD: energy > 0.001 AND zero crossings < 45
    struct Case {
        bool useE, useZ;
        int logic;
        float level;
        int changes;
        bool vad;
    };
    // Each row gives: energy on, zero crossings on, logic, level, changes, and the expected VAD.
    // The last row, with both tests off, must give false.
    const Case vad[] = {
        {true, true, LogicAnd, 0.5f, 10, true},   {true, true, LogicAnd, 0.5f, 60, false},
        {true, true, LogicOr, 0.5f, 60, true},    {true, true, LogicOr, 0.01f, 60, false},
        {true, false, LogicAnd, 0.5f, 60, true},  {false, true, LogicAnd, 0.01f, 10, true},
        {false, false, LogicOr, 0.5f, 10, false},
    };
    for (const Case& c : vad) {
        p.vadUseEnergy = c.useE;
        p.vadUseZcr = c.useZ;
        p.vadLogic = c.logic;
        const FrameFeatures f = features(c.level, c.changes, p);
        EXPECT_EQ(f.vad, c.vad) << c.useE << c.useZ << c.logic << " " << c.level << " " << c.changes;
    }
    // Zero counts as positive, so the signs run + + - + + + and only the two steps into and out of
    // -1 count.
    EXPECT_EQ(CountSignChanges(std::vector<float>{1, 0, -1, 0, 0, 2}.data(), 6), 2);  // zero counts as positive

    // Voicing: feature logic over energy, zero crossings and the correlation vote.
    SpeechFeatureParams v;
    // Each decision slot is one bit of the 16-bit word that DecideVoicing reads.
    const uint16_t energy = 1u << SlotEnergyVoiced, zcr = 1u << SlotZcrVoiced;
    const uint16_t ac = 1u << SlotAutocorrelationVoiced, xc = 1u << SlotCrossCorrelationVoiced,
                   cep = 1u << SlotCepstrumVoiced;
    // By default the features are joined by OR and the methods by AND, so energy alone is enough
    // but the methods need all three votes.
    EXPECT_TRUE(DecideVoicing(energy, v));  // OR of the features
    EXPECT_FALSE(DecideVoicing(ac | xc, v));  // method logic AND: cepstrum missing
    EXPECT_TRUE(DecideVoicing(ac | xc | cep, v));
    v.methodLogic = LogicOr;
    EXPECT_TRUE(DecideVoicing(cep, v));
    v.featureLogic = LogicAnd;
    EXPECT_FALSE(DecideVoicing(energy | zcr, v));
    EXPECT_TRUE(DecideVoicing(energy | zcr | xc, v));
    // With all three voting methods off, their OR is 0. Under feature AND, that 0 outweighs the
    // energy and zero-crossing bits that are set.
    v.useAutocorrelation = v.useCrossCorrelation = v.useCepstrum = false;  // AMDF alone never votes: OR of none is 0
    EXPECT_FALSE(DecideVoicing(energy | zcr | ac | xc | cep, v));
    v.methodLogic = LogicAnd;  // AND of none is 1
    EXPECT_TRUE(DecideVoicing(energy | zcr, v));
    v.vuUseEnergy = false;
    v.useCorrelation = false;
    EXPECT_TRUE(DecideVoicing(zcr, v));
}

// Each case edits fresh defaults and expects the first failing message. An empty string means the
// parameters pass. The trailing space in the overlap message is part of the expected text.
TEST(SpeechFeatureModule, ChecksInOrder) {
    using Edit = void (*)(SpeechFeatureParams&);
    const std::pair<Edit, const char*> cases[] = {
        {[](SpeechFeatureParams& p) { p.overlapPercent = 100; }, "Please enter Overlap parameter between 0 to 99 "},
        {[](SpeechFeatureParams& p) { p.overlapPercent = -1; }, "Please enter Overlap parameter between 0 to 99 "},
        {[](SpeechFeatureParams& p) { p.frameLengthMs = 0; }, "Please enter a positive Frame Length"},
        {[](SpeechFeatureParams& p) { p.vadEnergyThreshold = 1.5f; },
         "Please enter a positive VAD Energy threshold parameter [0,1]"},
        {[](SpeechFeatureParams& p) { p.vadZcrThreshold = 0; }, "Please enter a positive Zero Cross parameter"},
        {[](SpeechFeatureParams& p) { p.centerClipPercent = 101; }, "Please enter Center Clip parameter between 0 to 100"},
        {[](SpeechFeatureParams& p) { p.vuEnergyThreshold = 0; }, "Please enter a positive Mean Energy parameter"},
        {[](SpeechFeatureParams& p) { p.minPitchHz = 0; }, "Please enter a positive minimum pitch frequency"},
        {[](SpeechFeatureParams& p) { p.maxPitchHz = -5; }, "Please enter a positive maximum pitch frequency"},
        {[](SpeechFeatureParams& p) { p.minPitchHz = 500; },
         "Please enter a maximum pitch frequency which is BIGGER THAN the minimum pitch frequency"},
        {[](SpeechFeatureParams& p) { p.autocorrelationRatio = 1.1f; p.useAutocorrelation = false; },
         "Please enter a Auto-Correlation Ratio parameter between 0 to 1"},
        {[](SpeechFeatureParams& p) { p.crossCorrelationRatio = -0.1f; },
         "Please enter a Cross-Correlation Ratio parameter between 0 to 1"},
        {[](SpeechFeatureParams& p) { p.cepstrumRatio = 2; }, "Please enter a Cepstrum Ratio parameter between 0 to 1"},
        {[](SpeechFeatureParams& p) { p.frameLengthMs = 19.9f; }, "Please choose a longer frame length"},
        {[](SpeechFeatureParams& p) { p.vadUseEnergy = p.vadUseZcr = false; }, "Please choose at least one VAD threshold"},
        {[](SpeechFeatureParams& p) { p.vuUseEnergy = p.vuUseZcr = p.useCorrelation = false; },
         "Please choose at least one voiced/unvoiced method"},
        {[](SpeechFeatureParams& p) {
             // All four methods off trips the last check.
             p.useAutocorrelation = p.useCrossCorrelation = p.useCepstrum = p.useAmdf = false;
         },
         "Please choose at least one correlation method"},
        // The first failing check wins; the V/U zero-crossing threshold is not checked.
        {[](SpeechFeatureParams& p) { p.frameLengthMs = 10; p.overlapPercent = 100; },
         "Please enter Overlap parameter between 0 to 99 "},
        {[](SpeechFeatureParams& p) { p.vuZcrThreshold = -3; p.overlapPercent = 99.5f; }, ""},
    };
    // The parameters are rebuilt for every case, so no edit leaks into the next case.
    for (const auto& [edit, text] : cases) {
        SpeechFeatureParams p;
        edit(p);
        EXPECT_EQ(CheckSpeechFeatureParams(p), text);
    }
}

// The report uses CRLF line ends. It joins the enabled tests with And or Or according to the logic
// settings and names only the tests that are enabled.
TEST(SpeechFeatureModule, ReportVariants) {
    SpeechFeatureParams p;
    EXPECT_EQ(SpeechFeatureReport(p),
              "Speech features module has been applied :\r\n\r\nParameters:\r\n"
              "Frame Length\t\t: 30.00[ms]\r\nOverlap\t\t\t: 0[%]\r\n"
              "\r\nVAD Decision Parameters :\r\nEnergy Threshold\t\t: 0.0010 \r\n\tAnd\r\n"
              "Zero Crossings Rate Threshold\t: 45\r\n"
              "\r\nVoice/Unvoiced Parameters:\r\nZero Crossings\t\t: 45\r\n\tOr\r\nEnergy\t\t\t: 0.03\r\n\tOr\r\n"
              "{\r\n\tAuto-Correlation\t: 0.35\r\n\t\tAnd\r\n\tCross-Correlation\t: 0.35\r\n\t\tAnd\r\n"
              "\tCepstrum\t\t: 0.35\r\n\t\tAnd\r\n\tAMDF\r\n}\r\n"
              "\r\nValid Pitch Freq. Range\t: 50.00 - 400.00 [Hz]\r\nCenter Clipping\t\t: 65%\r\n"
              "No Median Filter Applied to VAD Decision\r\n");
    p.vadUseZcr = false;
    p.vuUseZcr = false;
    p.useCorrelation = false;
    // Median index 2 prints a mask size of 5. The default prints that no median filter was
    // applied.
    p.medianIndex = 2;
    p.featureLogic = LogicAnd;
    EXPECT_EQ(SpeechFeatureReport(p),
              "Speech features module has been applied :\r\n\r\nParameters:\r\n"
              "Frame Length\t\t: 30.00[ms]\r\nOverlap\t\t\t: 0[%]\r\n"
              "\r\nVAD Decision Parameters :\r\nEnergy Threshold\t\t: 0.00\r\nNone\r\n"
              "\r\nVoice/Unvoiced Parameters:\r\nEnergy\t\t\t: 0.03\r\n"
              "\r\nValid Pitch Freq. Range\t: 50.00 - 400.00 [Hz]\r\nCenter Clipping\t\t: 65%\r\n"
              "Median Mask Size\t\t: 5\r\n");
    // Resets to the defaults before checking a zero-crossing-only VAD and an Or join of the
    // remaining two methods.
    p = SpeechFeatureParams{};
    p.vadUseEnergy = false;
    p.vadLogic = LogicOr;
    p.useAutocorrelation = p.useCepstrum = false;
    p.methodLogic = LogicOr;
    const std::string r = SpeechFeatureReport(p);
    EXPECT_NE(r.find("VAD Decision Parameters :\r\nZero Crossings Rate Threshold\t: 45\r\n\r\n"), std::string::npos);
    EXPECT_NE(r.find("{\r\n\tCross-Correlation\t: 0.35\r\n\t\tOr\r\n\tAMDF\r\n}\r\n"), std::string::npos);
}

// Runs the whole module on a 125 Hz sawtooth at 8000 Hz whose first 1000 samples are zeroed.
// Frames 0 to 3 (samples 0 to 959) are fully silent.
TEST(SpeechFeatureModule, DefaultOutputsOnASawtooth) {
    std::vector<int16_t> x = SoxWave("sawtooth", 8000, 125);
    ASSERT_EQ(x.size(), 8000u);
    for (int i = 0; i < 1000; ++i) x[i] = 0;  // an opening silence
    auto input = testing_support::MakeWav16(x, 1, 8000);
    input->m_info = "source info";
    SpeechFeatureParams p;
    const SpeechFeatureOutputs out = RunSpeechFeatures(*input, p, nullptr);
    EXPECT_EQ(out.report, SpeechFeatureReport(p));
    const Wav& pitch = *out.pitch;
    EXPECT_EQ(pitch.m_name, "Pitch Frequency");
    EXPECT_EQ(out.energy->m_name, "Short-Time Energy");
    EXPECT_EQ(out.zeroCrossings->m_name, "Zero Crossing Rate");
    for (const Wav* w : {out.pitch.get(), out.energy.get(), out.zeroCrossings.get()}) {
        EXPECT_EQ(w->m_info, "source info");
        EXPECT_EQ(w->m_mainLabel, "");
        EXPECT_EQ(w->GetKind(), WavKindDerived);
        // Every output keeps one value per input sample, 8000 in all, not one value per frame.
        EXPECT_EQ(w->m_frames, 8000);
        EXPECT_TRUE(w->m_peakFixed);
        // The stored peak is one above the computed peak and is capped at 32767.
        EXPECT_EQ(w->m_peak, std::min(w->ComputePeak() + 1, 32767));
    }
    ASSERT_EQ(pitch.m_trackCount, 4);
    const char* labels[] = {"Auto-correlation", "Cross-correlation", "Cepstrum", "AMDF"};
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(pitch.m_tracks[m].m_label, labels[m]);
        EXPECT_EQ(pitch.m_tracks[m].m_style, TrackStylePolyline | TrackFlagAllZooms);
        // Frame 10 (samples 2400 ..) is voiced: every method shows 125 Hz within 2 %.
        EXPECT_NEAR(pitch.m_tracks[m].m_data16[2400], 125, 2.5) << labels[m];
        EXPECT_EQ(pitch.m_tracks[m].m_data16[100], 0);  // silence
    }
    ASSERT_EQ(out.energy->m_trackCount, 3);
    EXPECT_EQ(out.energy->m_tracks[1].m_label, "Short-Time Energy V/U Threshold");
    const std::vector<int16_t>& e = out.energy->m_tracks[0].m_data16;
    EXPECT_EQ(*std::max_element(e.begin(), e.end()), 32767);
    // The energy track reaches 32767, so peak + 1 is capped at 32767.
    EXPECT_EQ(out.energy->m_peak, 32767);  // peak + 1 saturates
    EXPECT_EQ(out.zeroCrossings->m_tracks[2].m_label, "Zero Crossing Rate VAD Threshold");
    // Track 2 holds the VAD threshold of 45 up to the last sample.
    EXPECT_EQ(out.zeroCrossings->m_tracks[2].m_data16[7999], 45);

    // Graphs: four method graphs and the text graph, one segment per frame.
    ASSERT_EQ(pitch.m_graphCount[SegmentSetTime], 5);
    // 34 segments, one per frame, as in the first row of the layout arithmetic (8000 samples in
    // 240-sample frames).
    EXPECT_EQ(pitch.m_segmentCount[SegmentSetTime], 34u);
    const SegmentGraph& ac = pitch.m_graphs[SegmentSetTime][0];
    EXPECT_EQ(ac.m_title, "Auto-correlation");
    EXPECT_EQ(ac.m_pointsPerSegment, 240);
    EXPECT_EQ(ac.m_xMax, 256);
    ASSERT_EQ(ac.m_curves.size(), 3u);
    // The row is scaled so that R[0] = 1 maps to 32767.
    EXPECT_EQ(ac.m_curves[0].m_segments[10][0], 32767);  // R[0] = 1
    EXPECT_EQ(ac.m_curves[1].m_label, "Valid Pitch Range");
    // The valid-range curve is 1 on lags 20 to 159, that is from lagLo up to but not including
    // lagHi = 160.
    EXPECT_EQ(ac.m_curves[1].m_segments[10][19], 0);
    EXPECT_EQ(ac.m_curves[1].m_segments[10][20], 1);
    EXPECT_EQ(ac.m_curves[1].m_segments[10][159], 1);
    EXPECT_EQ(ac.m_curves[1].m_segments[10][160], 0);
    // Curve 2 marks the chosen lag, 8000 / 125 = 64.
    EXPECT_EQ(ac.m_curves[2].m_segments[10][64], 1);  // 8000 / 125
    EXPECT_EQ(pitch.m_graphs[SegmentSetTime][3].m_xLabel, "X");
    EXPECT_EQ(pitch.m_graphs[SegmentSetTime][2].m_xLabel, "quefrency");
    const SegmentGraph& text = pitch.m_graphs[SegmentSetTime][4];
    EXPECT_TRUE(text.m_isText);
    EXPECT_EQ(text.m_title, "Pitch Frequency");
    EXPECT_EQ(text.m_heightFactor, 0.3);
    EXPECT_EQ(text.m_texts[0], "No voice detected in this frame");
    // Only the leading "12" of the pitch is checked, so any value from 120 to 129 Hz passes.
    EXPECT_EQ(text.m_texts[10].rfind("The Pitch Frequency is [Hz]:\nBy Auto-Correlation: 12", 0), 0u);
    EXPECT_NE(text.m_texts[10].find("\nBy AMDF: 12"), std::string::npos);
}

// With correlation off, the pitch output becomes two decision tracks and has no graphs.
TEST(SpeechFeatureModule, WithoutCorrelationAndRefusals) {
    auto input = testing_support::MakeWav16(SoxWave("square", 8000, 150), 1, 8000);
    SpeechFeatureParams p;
    p.useCorrelation = false;
    const SpeechFeatureOutputs out = RunSpeechFeatures(*input, p, nullptr);
    EXPECT_EQ(out.pitch->m_name, "VAD Decisions");
    ASSERT_EQ(out.pitch->m_trackCount, 2);
    EXPECT_EQ(out.pitch->m_tracks[0].m_label, "VAD Decision");
    EXPECT_EQ(out.pitch->m_tracks[1].m_label, "V/U Decision");
    EXPECT_EQ(out.pitch->m_graphCount[SegmentSetTime], 0);
    // The VAD track is drawn at 2 and the V/U track at 1, so the two tracks can be told apart on
    // one plot.
    for (int16_t v : out.pitch->m_tracks[0].m_data16) ASSERT_TRUE(v == 0 || v == 2);
    for (int16_t v : out.pitch->m_tracks[1].m_data16) ASSERT_TRUE(v == 0 || v == 1);

    // 239 samples is one short of the 240-sample frame at 8000 Hz, so the module refuses the
    // input.
    auto shortInput = testing_support::MakeWav16(std::vector<int16_t>(239, 100), 1, 8000);
    try {
        RunSpeechFeatures(*shortInput, SpeechFeatureParams{}, nullptr);
        FAIL();
    } catch (const SpeechFeatureError& e) {
        EXPECT_STREQ(e.what(), "Please choose the length to be at least one frame length");
    }
    p.frameLengthMs = 19.9f;
    // A parameter check that fails also surfaces as a SpeechFeatureError.
    EXPECT_THROW(RunSpeechFeatures(*input, p, nullptr), SpeechFeatureError);

    // 50 s at 99.5 % overlap: 200 000 frames of 240 lags in twelve curves is
    // refused as out of memory before anything is made.
    auto longInput = testing_support::MakeWav16(std::vector<int16_t>(400000, 100), 1, 8000);
    p = SpeechFeatureParams{};
    // At 99.5 % the overlap is 238 of 240 samples, so the hop is 2 and 400 000 samples give
    // ceil(399 762 / 2) = 199 881 frames.
    p.overlapPercent = 99.5f;
    try {
        RunSpeechFeatures(*longInput, p, nullptr);
        FAIL();
    } catch (const SpeechFeatureError& e) {
        EXPECT_STREQ(e.what(), "Could not allocate memory for the new signal");
    }
}
