// Synchronisation offset detection: known delays made by shifting a signal,
// a signal delayed by sox, other rates and formats, the length limits,
// silence where the offset is measured, and the peak search over scale
// factors.
#include "core/signal/OffsetDetect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/PhoneLineChain.h"
#include "support/TestSupport.h"

using testing_support::MakeWav16;

namespace {

std::vector<int16_t> Noise(size_t n, unsigned seed = 7, int amplitude = 8000) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int16_t> s(n);
    for (auto& v : s) v = static_cast<int16_t>(d(rng));
    return s;
}

// x delayed by d samples (d < 0: advanced), zeros where x has no sample.
std::vector<int16_t> Delayed(const std::vector<int16_t>& x, int d) {
    std::vector<int16_t> y(x.size(), 0);
    for (size_t j = 0; j < y.size(); ++j) {
        const long long i = static_cast<long long>(j) - d;
        if (i >= 0 && i < static_cast<long long>(x.size())) y[j] = x[static_cast<size_t>(i)];
    }
    return y;
}

std::vector<int16_t> SamplesOf16(const Wav& w) { return {w.Samples16(), w.Samples16() + w.m_frames}; }

// A sentence spoken by espeak-ng (mono, 16 bits, at `rate`) after `silenceMs`
// of digital silence; null when it cannot be made.
std::unique_ptr<Wav> Spoken(const testing_support::TempDir& dir, int rate, int silenceMs) {
    const std::string path = dir.File("spoken.wav");
    const std::string cmd = "espeak-ng -v en-gb -w '" + path +
                            "' 'A small dog ran across the wet field to greet its owner.' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return nullptr;
    auto w = testing_support::LoadWavFile(path);
    if (!w || !w->ConvertTo(1, 0x8000, rate)) return nullptr;
    std::vector<int16_t> x(static_cast<size_t>(rate) * silenceMs / 1000, 0);
    const std::vector<int16_t> s = SamplesOf16(*w);
    x.insert(x.end(), s.begin(), s.end());
    return MakeWav16(x, 1, rate);
}

// The lag of y behind x in -1000 .. 1000 by correlation over the whole
// signals (same rate): the D with the largest sum of x[j] y[j + D].
int WholeSignalLag(const Wav& x, const Wav& y) {
    const int16_t* a = x.Samples16();
    const int16_t* b = y.Samples16();
    int best = 0;
    double bestSum = -1e300;
    for (int d = -1000; d <= 1000; ++d) {
        double sum = 0;
        for (int64_t j = std::max<int64_t>(0, -d); j < x.m_frames && j + d < y.m_frames; ++j)
            sum += static_cast<double>(a[j]) * b[j + d];
        if (sum > bestSum) {
            bestSum = sum;
            best = d;
        }
    }
    return best;
}

}  // namespace

TEST(OffsetDetect, FindsTheDelayOfAShiftedSignal) {
    const std::vector<int16_t> x = Noise(8000);
    auto parent = MakeWav16(x);
    for (int d : {0, 1, 250, -300, 999, -1000, 1000}) {
        auto child = MakeWav16(Delayed(x, d));
        const OffsetDetection r = FindSyncOffset(child.get(), parent.get(), -1000, 1000);
        EXPECT_EQ(r.error, OffsetDetectError::None) << d;
        EXPECT_EQ(r.offset, d);
    }
    // A range that is not symmetric still reports the delay itself.
    auto child = MakeWav16(Delayed(x, 120));
    EXPECT_EQ(FindSyncOffset(child.get(), parent.get(), -200, 500).offset, 120);
    EXPECT_EQ(FindSyncOffset(child.get(), parent.get(), 100, 150).offset, 120);
    auto early = MakeWav16(Delayed(x, -120));
    EXPECT_EQ(FindSyncOffset(early.get(), parent.get(), -500, -100).offset, -120);
}

TEST(OffsetDetect, ComparesAtTheChildsRateOnTheLeftChannel) {
    // A child at half the parent's rate: the parent is resampled to it.
    const std::vector<int16_t> x = Noise(16000, 11);
    auto parent = MakeWav16(x, 1, 16000);
    auto half = MakeWav16(x, 1, 16000);
    ASSERT_TRUE(half->Resample(8000));
    std::vector<int16_t> h(half->Samples16(), half->Samples16() + half->m_frames);
    auto child = MakeWav16(Delayed(h, 180), 1, 8000);
    EXPECT_EQ(FindSyncOffset(child.get(), parent.get(), -1000, 1000).offset, 180);

    // An 8-bit stereo child whose left channel is the delayed parent.
    const std::vector<int16_t> y = Noise(8000, 3, 30000);
    auto mono = MakeWav16(y);
    const std::vector<int16_t> left = Delayed(y, -64);
    std::vector<uint8_t> bytes(2 * left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>((left[i] >> 8) + 128);
        bytes[2 * i + 1] = static_cast<uint8_t>(128 + (i % 7) * 9);  // unrelated right channel
    }
    auto stereo8 = testing_support::MakeWav8(bytes, 2);
    EXPECT_EQ(FindSyncOffset(stereo8.get(), mono.get(), -1000, 1000).offset, -64);
}

TEST(OffsetDetect, AgreesWithASoxPaddedSignal) {
    if (!testing_support::HaveProgram("sox")) GTEST_SKIP() << "sox not installed";
    testing_support::TempDir dir;
    auto parent = MakeWav16(Noise(12000, 5), 1, 8000);
    const std::string in = dir.File("parent.wav"), out = dir.File("delayed.wav");
    ASSERT_TRUE(parent->SaveFile(in));
    const std::string cmd = "sox '" + in + "' '" + out + "' pad 250s";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Wav child;
    ASSERT_TRUE(child.LoadFile(out, WavKindDerived));
    ASSERT_EQ(child.m_frames, 12250);
    EXPECT_EQ(FindSyncOffset(&child, parent.get(), -1000, 1000).offset, 250);
    // The other way round the parent lags: the offset is negative.
    EXPECT_EQ(FindSyncOffset(parent.get(), &child, -1000, 1000).offset, -250);
}

TEST(OffsetDetect, LengthLimitsAndErrorsShowOneBoxEach) {
    // At 8 kHz the child needs 320 + 1000 frames; the parent 2000 + 320 + 10.
    const std::vector<int16_t> x = Noise(4000);
    auto parent = MakeWav16(x);
    auto exact = MakeWav16(std::vector<int16_t>(x.begin(), x.begin() + 1320));
    auto shortChild = MakeWav16(std::vector<int16_t>(x.begin(), x.begin() + 1319));
    auto exactParent = MakeWav16(std::vector<int16_t>(x.begin(), x.begin() + 2330));
    auto shortParent = MakeWav16(std::vector<int16_t>(x.begin(), x.begin() + 2329));
    EXPECT_EQ(FindSyncOffset(exact.get(), parent.get(), -1000, 1000).error, OffsetDetectError::None);
    EXPECT_EQ(FindSyncOffset(exact.get(), parent.get(), -1000, 1000).offset, 0);
    EXPECT_EQ(FindSyncOffset(exact.get(), exactParent.get(), -1000, 1000).error, OffsetDetectError::None);

    testing_support::RecordingNotifier notifier;
    struct Case {
        const Wav* child;
        const Wav* parent;
        const char* message;
    } cases[] = {
        {exact.get(), nullptr, "Error accessing parent"},
        {shortChild.get(), parent.get(), "Signal too short"},
        {exact.get(), shortParent.get(), "Parent Signal too short"},
    };
    for (const Case& c : cases) {
        notifier.messages.clear();
        EXPECT_EQ(DetectSyncOffset(c.child, c.parent, -1000, 1000), kOffsetDetectFailed) << c.message;
        ASSERT_EQ(notifier.messages.size(), 1u);
        EXPECT_NE(notifier.messages[0].find(c.message), std::string::npos) << notifier.messages[0];
    }
    EXPECT_STREQ(OffsetDetectMessage(OffsetDetectError::Memory), "Memory error");
}

TEST(OffsetDetect, SilenceWhereTheOffsetIsMeasuredIsSaidSo) {
    // Signals that start with silence: where the 40 ms excerpt at sample 1000
    // is silent, the first 40 ms block after it that carries signal is
    // measured. When no block that can be measured carries signal, or the
    // parent's stretch under the excerpt is all zeros, every lag correlates
    // alike, and the box says so instead of answering the end of the range.
    auto lead = [](size_t zeros) {
        std::vector<int16_t> x = Noise(8000, 13);
        std::fill_n(x.begin(), zeros, int16_t{0});
        return x;
    };
    auto amplified = [](std::vector<int16_t> x) {
        for (auto& v : x) v = static_cast<int16_t>(v * 3 / 2);
        return x;
    };
    const std::vector<int16_t> early = lead(600), late = lead(1500);
    struct Case {
        const char* name;
        std::vector<int16_t> parent, child;
        int offset;  // kOffsetDetectFailed: the silence box
    } cases[] = {
        {"amplified", early, amplified(early), 0},
        {"delayed", early, Delayed(early, 300), 300},
        {"advanced", early, Delayed(early, -350), -350},
        {"amplified, silent excerpt", late, amplified(late), 0},
        {"delayed, silent excerpt", late, Delayed(late, 200), 200},
        {"advanced, silent excerpt", late, Delayed(late, -700), -700},
        {"silent parent", lead(4000), Noise(8000, 13), kOffsetDetectFailed},
        {"silent child", early, std::vector<int16_t>(8000, 0), kOffsetDetectFailed},
        // The first block carrying signal lies where the parent's stretch
        // would run past the parent's end.
        {"signal too late", early, lead(7000), kOffsetDetectFailed},
    };
    testing_support::RecordingNotifier notifier;
    for (const Case& c : cases) {
        auto parent = MakeWav16(c.parent);
        auto child = MakeWav16(c.child);
        notifier.messages.clear();
        EXPECT_EQ(DetectSyncOffset(child.get(), parent.get(), -1000, 1000), c.offset) << c.name;
        if (c.offset == kOffsetDetectFailed) {
            ASSERT_EQ(notifier.messages.size(), 1u) << c.name;
            EXPECT_NE(notifier.messages[0].find("The signal is silent where the offset is measured"), std::string::npos)
                << notifier.messages[0];
        } else {
            EXPECT_TRUE(notifier.messages.empty()) << c.name;
        }
    }
}

TEST(OffsetDetect, FindsTheLagOfPhoneLineResultsOfSpeech) {
    // Speech through the Phone Line (fixed seed for its noise): a user filter
    // that only delays by 100 samples at 16 kHz, the modified IRS filters with
    // the µ-law and the G.729 codec; the speech as spoken and after 250 ms of
    // digital silence. The true lag is the one the whole signals correlate
    // best at; the 40 ms measurement must find it though the line's filters
    // and codec change the waveform and louder stretches of the parent lie in
    // the searched range. G.729's output follows its input by a lag that
    // changes from one 40 ms stretch to the next (by 11 to 18 samples in many
    // stretches of these sentences), so one 40 ms excerpt places it only that
    // closely.
    using namespace phoneline;
    if (!testing_support::HaveProgram("espeak-ng")) GTEST_SKIP() << "espeak-ng not installed";
    testing_support::TempDir dir;
    const std::string delay = dir.File("delay100.flt");
    {
        std::ofstream f(delay);
        for (int i = 0; i < 100; ++i) f << "0 ";
        f << "1\n";
    }
    struct Case {
        const char* name;
        int rate;
        int filterMode;
        int codec;
        int byConstruction;  // the lag the chain is built to have; 0: not known
        int tolerance;
    } cases[] = {
        {"delay filter, 16 kHz", 16000, FilterModeUser, kCodecALaw, 100, 2},
        {"delay filter, 8 kHz", 8000, FilterModeUser, kCodecALaw, 0, 2},
        {"modified IRS, mu-law", 8000, FilterModeModifiedIrs, kCodecMuLaw, 0, 2},
        {"modified IRS, G.729", 8000, FilterModeModifiedIrs, kCodecG729, 0, 20},
    };
    for (const int silenceMs : {0, 250}) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (silenceMs ? ", leading silence" : "");
            auto speech = Spoken(dir, c.rate, silenceMs);
            ASSERT_TRUE(speech) << name;
            PhoneLineSettings s;
            s.seed = 5;
            s.filterMode = c.filterMode;
            if (c.filterMode == FilterModeUser) s.bpNum = delay;
            s.codec = c.codec;
            PhoneLineOutputs out;
            std::string error;
            ASSERT_TRUE(RunPhoneLine(*speech, s, out, error)) << name << ": " << error;
            const Wav& child = out.atSource ? *out.atSource : *out.at16k;
            ASSERT_EQ(child.m_sampleRate, static_cast<uint32_t>(c.rate)) << name;
            const int truth = WholeSignalLag(*speech, child);
            if (c.byConstruction) {
                EXPECT_NEAR(truth, c.byConstruction, 1) << name;
            }
            const OffsetDetection r = FindSyncOffset(&child, speech.get(), -1000, 1000);
            std::printf("%-40s true lag %4d, detected %5d %s\n", name.c_str(), truth, r.offset,
                        OffsetDetectMessage(r.error));
            EXPECT_EQ(r.error, OffsetDetectError::None) << name;
            EXPECT_NEAR(r.offset, truth, c.tolerance) << name;
        }
    }
}

TEST(OffsetDetect, FindsTheDelayOfSpeechAfterLeadingSilence) {
    // Speech after 250 ms of digital silence: at 8 kHz the 40 ms at sample
    // 1000 are silent, so the measurement moves on to the first 40 ms that
    // carry signal; a plain delayed copy gives its delay, an advanced one too.
    if (!testing_support::HaveProgram("espeak-ng")) GTEST_SKIP() << "espeak-ng not installed";
    testing_support::TempDir dir;
    auto speech = Spoken(dir, 8000, 250);
    ASSERT_TRUE(speech);
    const std::vector<int16_t> x = SamplesOf16(*speech);
    for (int d : {0, 137, -411, 1000}) {
        auto child = MakeWav16(Delayed(x, d));
        const OffsetDetection r = FindSyncOffset(child.get(), speech.get(), -1000, 1000);
        EXPECT_EQ(r.error, OffsetDetectError::None) << d;
        EXPECT_EQ(r.offset, d);
    }
    // A parent at twice the child's rate: the stretch moved past the silence
    // is taken from the parent at its own rate and resampled.
    auto wide = Spoken(dir, 16000, 250);
    ASSERT_TRUE(wide);
    auto narrow = MakeWav16(SamplesOf16(*wide), 1, 16000);
    ASSERT_TRUE(narrow->Resample(8000));
    auto child = MakeWav16(Delayed(SamplesOf16(*narrow), 137));
    const OffsetDetection r = FindSyncOffset(child.get(), wide.get(), -1000, 1000);
    EXPECT_EQ(r.error, OffsetDetectError::None);
    EXPECT_NEAR(r.offset, 137, 1);
}

TEST(OffsetDetect, ALouderStretchOfTheParentDoesNotWin) {
    // A quiet parent with a loud unrelated burst inside the searched stretch:
    // the burst correlates more with the child's excerpt in raw sums than the
    // matching quiet stretch does, but not once each lag is weighed by the
    // energy of the parent's stretch under the excerpt.
    std::vector<int16_t> x = Noise(8000, 21, 1000);
    std::vector<int16_t> parent = x;
    const std::vector<int16_t> burst = Noise(600, 22, 30000);
    std::copy(burst.begin(), burst.end(), parent.begin() + 1750);
    auto p = MakeWav16(parent);
    for (int d : {300, -200}) {
        auto child = MakeWav16(Delayed(x, d));
        EXPECT_EQ(FindSyncOffset(child.get(), p.get(), -1000, 1000).offset, d);
    }
}

TEST(OffsetDetect, EqualScoresGoToTheOffsetNearestZero) {
    // A 200 Hz tone at 8 kHz repeats every 40 samples, and the 40 ms excerpt
    // holds whole periods: every multiple of 40 fits alike. The offset nearest
    // zero is the one reported.
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * static_cast<double>(i) / 40)));
    auto parent = MakeWav16(tone);
    for (int d : {0, 7, -13, 20}) {
        auto child = MakeWav16(Delayed(tone, d));
        EXPECT_EQ(FindSyncOffset(child.get(), parent.get(), -1000, 1000).offset, d);
    }
}

TEST(OffsetDetect, LagSearchWeighsEachLagByTheEnergyUnderTheExcerpt) {
    // The sums and energies treat samples beyond the second excerpt as zeros;
    // the energies slide along b.
    const int16_t a[] = {1, 2, 3};
    const int16_t b[] = {4, 5, 6, 7};
    EXPECT_EQ(CrossCorrelationSums(a, 3, b, 4, 4), (std::vector<int64_t>{32, 38, 20, 7}));
    EXPECT_EQ(StretchEnergies(b, 4, 3, 4), (std::vector<int64_t>{77, 110, 85, 49}));
    EXPECT_EQ(StretchEnergies(b, 4, 3, 6), (std::vector<int64_t>{77, 110, 85, 49, 0, 0}));

    struct Case {
        const char* name;
        std::vector<int64_t> sums, energies;
        size_t preferred;
        std::optional<size_t> peak;
    } cases[] = {
        // 40 / 2 = 20 beats 90 / 9 = 10 though its raw sum is smaller.
        {"weighed", {90, 40, 30}, {81, 4, 9}, 0, 1},
        {"a silent stretch is left out", {0, -5, 0}, {0, 25, 0}, 0, 1},
        {"all silent", {0, 0}, {0, 0}, 0, std::nullopt},
        {"nothing", {}, {}, 0, std::nullopt},
        // 6 / 3 = 12 / 6 = 2: a tie, settled by the distance to `preferred`.
        {"tie, nearer wins", {6, 1, 12}, {9, 1, 36}, 2, 2},
        {"tie, nearer wins (other side)", {6, 1, 12}, {9, 1, 36}, 0, 0},
        {"tie at equal distance, lower wins", {6, 1, 12}, {9, 1, 36}, 1, 0},
        {"negative scores", {-8, -3, -9}, {16, 9, 9}, 2, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalisedPeakLag(c.sums, c.energies, c.preferred), c.peak) << c.name;
    // 1 / sqrt(3) and 3 / sqrt(27) are equal, though their doubles differ in
    // the last place: still a tie.
    EXPECT_EQ(NormalisedPeakLag({1, 3}, {3, 27}, 1), 1u);
}
