// Synchronisation offset detection: known delays made by shifting a signal,
// a signal delayed by sox, other rates and formats, the length limits,
// silence, Phone Line results of speech against a direct correlation of the
// whole signals, long signals, and the parts of the search (block sums,
// overlap energies, the normalised peak, the parent resampled in stretches).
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
#include "core/modules/compression/adpcm/CodecTestData.h"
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

// The offset of child against parent in minOffset .. maxOffset at which the
// whole signals agree best, counted directly: the parent resampled whole to
// the child's rate, and at each offset D the sum of parent[j] child[j + D]
// over every j where both have a sample, over the square root of the two
// overlapping parts' energies. The first of equal scores.
int ReferenceOffset(const Wav& parent, const Wav& child, int minOffset = -1000, int maxOffset = 1000) {
    auto p = MakeWav16(SamplesOf16(parent), 1, static_cast<int>(parent.m_sampleRate));
    EXPECT_TRUE(p->Resample(static_cast<int>(child.m_sampleRate)));
    const int16_t* a = p->Samples16();
    const int16_t* b = child.Samples16();
    const int64_t na = p->m_frames, nb = child.m_frames;
    auto prefix = [](const int16_t* x, int64_t n) {
        std::vector<double> e(static_cast<size_t>(n) + 1, 0.0);
        for (int64_t i = 0; i < n; ++i) e[i + 1] = e[i] + double(x[i]) * x[i];
        return e;
    };
    const std::vector<double> ea = prefix(a, na), eb = prefix(b, nb);
    int best = minOffset;
    double bestScore = -2;
    for (int d = minOffset; d <= maxOffset; ++d) {
        const int64_t from = std::max<int64_t>(0, -d), to = std::min(na, nb - d);
        if (to <= from) continue;
        int64_t sum = 0;
        for (int64_t j = from; j < to; ++j) sum += int32_t{a[j]} * b[j + d];
        const double energies = (ea[to] - ea[from]) * (eb[to + d] - eb[from + d]);
        if (energies <= 0) continue;
        const double score = static_cast<double>(sum) / std::sqrt(energies);
        if (score > bestScore) {
            bestScore = score;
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
    // Signals that start with silence, or carry signal only where the other
    // has none. Every sample that meets the other signal at some offset
    // counts, wherever it lies. When at no offset both overlapping parts
    // carry signal, every offset correlates alike, and the box says so
    // instead of answering the end of the range.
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
    // The parent's 2330 samples are the least it may have; the child's noise
    // starts 1000 samples after them, beyond reach at any offset.
    const std::vector<int16_t> shortParent(early.begin(), early.begin() + 2330);
    std::vector<int16_t> beyond = lead(3330);
    struct Case {
        const char* name;
        std::vector<int16_t> parent, child;
        int offset;  // kOffsetDetectFailed: the silence box
    } cases[] = {
        {"amplified", early, amplified(early), 0},
        {"delayed", early, Delayed(early, 300), 300},
        {"advanced", early, Delayed(early, -350), -350},
        {"amplified, late start", late, amplified(late), 0},
        {"delayed, late start", late, Delayed(late, 200), 200},
        {"advanced, late start", late, Delayed(late, -700), -700},
        {"parent silent in its first half", lead(4000), Noise(8000, 13), 0},
        {"child's signal in its last 1000 samples only", early, lead(7000), 0},
        {"silent parent", std::vector<int16_t>(8000, 0), early, kOffsetDetectFailed},
        {"silent child", early, std::vector<int16_t>(8000, 0), kOffsetDetectFailed},
        {"child's signal beyond the parent's reach", shortParent, beyond, kOffsetDetectFailed},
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
    // Speech through the Phone Line with its default settings (a fixed seed
    // for its noise), with the µ-law and the G.729 codec, as the result at
    // the speech's 8 kHz and the 16 kHz result, the speech as it is and after
    // 250 ms of digital silence; besides, a user filter that only delays by
    // 100 samples. The lag the whole signals agree best at is counted
    // directly; the detection must find it within 2 samples, though the
    // line's filters and codec change the waveform, and G.729's output
    // follows its input by a lag that changes from one stretch to the next.
    // The speech is a speech-like signal made here and, where espeak-ng is
    // installed, a spoken sentence.
    using namespace phoneline;
    testing_support::TempDir dir;
    const std::string delay = dir.File("delay100.flt");
    {
        std::ofstream f(delay);
        for (int i = 0; i < 100; ++i) f << "0 ";
        f << "1\n";
    }
    auto speechLike = [](int rate, int silenceMs) {
        std::vector<int16_t> x(static_cast<size_t>(rate) * silenceMs / 1000, 0);
        const std::vector<int16_t> s = codec_test::SpeechLike(rate * 4);
        x.insert(x.end(), s.begin(), s.end());
        return MakeWav16(x, 1, rate);
    };
    const bool spoken = testing_support::HaveProgram("espeak-ng");
    if (!spoken) std::printf("espeak-ng not installed: the speech-like signal only\n");
    struct Case {
        const char* name;
        int rate;  // of the speech
        int filterMode;
        int codec;
        bool at16k;  // the 16 kHz result rather than the one at the speech's rate
        int byConstruction;  // the lag the chain is built to have; 0: not known
    } cases[] = {
        {"mu-law, 8 kHz", 8000, FilterModeModifiedIrs, kCodecMuLaw, false, 0},
        {"mu-law, 16 kHz result", 8000, FilterModeModifiedIrs, kCodecMuLaw, true, 0},
        {"G.729, 8 kHz", 8000, FilterModeModifiedIrs, kCodecG729, false, 0},
        {"G.729, 16 kHz result", 8000, FilterModeModifiedIrs, kCodecG729, true, 0},
        {"delay filter, 16 kHz", 16000, FilterModeUser, kCodecALaw, true, 100},
        {"delay filter, 8 kHz", 8000, FilterModeUser, kCodecALaw, false, 0},
    };
    for (const bool espeak : {false, true}) {
        if (espeak && !spoken) continue;
        for (const int silenceMs : {0, 250}) {
            for (const Case& c : cases) {
                const std::string name = std::string(espeak ? "sentence, " : "speech-like, ") + c.name +
                                         (silenceMs ? ", after 250 ms of silence" : "");
                auto speech = espeak ? Spoken(dir, c.rate, silenceMs) : speechLike(c.rate, silenceMs);
                ASSERT_TRUE(speech) << name;
                PhoneLineSettings s;
                s.seed = 5;
                s.filterMode = c.filterMode;
                if (c.filterMode == FilterModeUser) s.bpNum = delay;
                s.codec = c.codec;
                PhoneLineOutputs out;
                std::string error;
                ASSERT_TRUE(RunPhoneLine(*speech, s, out, error)) << name << ": " << error;
                const Wav& child = c.at16k || !out.atSource ? *out.at16k : *out.atSource;
                ASSERT_EQ(child.m_sampleRate, c.at16k ? 16000u : static_cast<uint32_t>(c.rate)) << name;
                const int truth = ReferenceOffset(*speech, child);
                if (c.byConstruction) {
                    EXPECT_NEAR(truth, c.byConstruction, 1) << name;
                }
                const OffsetDetection r = FindSyncOffset(&child, speech.get(), -1000, 1000);
                std::printf("%-62s whole-signal lag %4d, detected %5d %s\n", name.c_str(), truth, r.offset,
                            OffsetDetectMessage(r.error));
                EXPECT_EQ(r.error, OffsetDetectError::None) << name;
                EXPECT_NEAR(r.offset, truth, 2) << name;
            }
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
    // A quiet parent with a loud unrelated burst: at offsets that lay the
    // burst over loud stretches of the child the raw sums can beat the
    // matching offset, but not once each offset is weighed by the energies
    // of the parts it compares.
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
    // A 200 Hz tone at 8 kHz repeats every 40 samples: a delayed copy fits
    // alike at its delay and at every multiple of 40 beyond it on the side
    // where the copy has no filled-in zeros. The offset nearest zero is the
    // one reported.
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * static_cast<double>(i) / 40)));
    auto parent = MakeWav16(tone);
    for (int d : {0, 7, -13, 20}) {
        auto child = MakeWav16(Delayed(tone, d));
        EXPECT_EQ(FindSyncOffset(child.get(), parent.get(), -1000, 1000).offset, d);
    }
}

TEST(OffsetDetect, LongSignalsAreMeasuredOverTheirMostActiveStretch) {
    // With the measured stretch cut to 6000 frames of the child, a child of
    // 40000 frames whose signal starts late is measured where it carries
    // signal, against a parent at its rate or resampled in stretches from
    // another rate: delays stay exact.
    std::vector<int16_t> x = Noise(40000, 17);
    std::fill_n(x.begin(), 25000, int16_t{0});
    struct Case {
        int parentRate;
        int delay;
    } cases[] = {{8000, 0}, {8000, 731}, {8000, -998}, {16000, 123}, {44100, -377}, {4000, 10}};
    for (const Case& c : cases) {
        auto parent = MakeWav16(x, 1, 8000);
        ASSERT_TRUE(parent->Resample(c.parentRate));
        std::vector<int16_t> y = SamplesOf16(*parent);
        if (c.parentRate != 8000) {
            auto back = MakeWav16(y, 1, c.parentRate);
            ASSERT_TRUE(back->Resample(8000));
            y = SamplesOf16(*back);
        }
        auto child = MakeWav16(Delayed(y, c.delay));
        const OffsetDetection r = FindSyncOffsetWithin(child.get(), parent.get(), -1000, 1000, 6000);
        EXPECT_EQ(r.error, OffsetDetectError::None) << c.parentRate;
        EXPECT_EQ(r.offset, c.delay) << c.parentRate;
    }

    // The stretch: whole blocks of 4096 frames from its start, the loudest.
    std::vector<int16_t> z(50000, 1);
    std::fill(z.begin() + 20000, z.begin() + 26000, int16_t{300});
    const SampleSpan all{z.data(), 0, 50000};
    const SampleSpan loud = MostActiveStretch(all, 100, 50000, 9000);
    EXPECT_EQ(loud.from, 100 + 4 * 4096);
    EXPECT_EQ(loud.to, loud.from + 9000);
    EXPECT_EQ(loud.samples, z.data() + loud.from);
    const SampleSpan whole = MostActiveStretch(all, -50, 60000, 50000);
    EXPECT_EQ(whole.from, 0);
    EXPECT_EQ(whole.to, 50000);
    const SampleSpan flat = MostActiveStretch(SampleSpan{z.data(), 0, 20000}, 0, 20000, 9000);
    EXPECT_EQ(flat.from, 0);
}

TEST(OffsetDetect, ParentStretchesAtTheChildsRateAreThoseOfTheWholeResampledParent) {
    // The parent's frames [from, to) at the child's rate, made from a stretch
    // of the parent, equal those of the whole parent resampled, for ratios
    // small and large, up and down, and stretches at both ends; a stereo
    // parent gives its left channel.
    std::vector<int16_t> stereo = Noise(2 * 30000, 31, 20000);
    for (size_t i = 1; i < stereo.size(); i += 2) stereo[i] = 0;
    for (const int parentRate : {8000, 16000, 44100, 11025}) {
        auto parent = MakeWav16(stereo, 2, parentRate);
        for (const int rate : {8000, 16000, 48000}) {
            auto whole = MakeWav16(stereo, 2, parentRate);
            ASSERT_TRUE(whole->ToMono() && whole->Resample(rate));
            const int64_t n = whole->m_frames;
            for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, 500}, {n / 3, n / 3 + 1234}, {n - 700, n + 300}}) {
                SampleSpan span;
                auto stretch = ParentStretchAtRate(*parent, rate, from, to, span);
                ASSERT_TRUE(stretch);
                const std::string name = std::to_string(parentRate) + " to " + std::to_string(rate) + " from " +
                                         std::to_string(from);
                EXPECT_EQ(span.from, from) << name;
                EXPECT_EQ(span.to, std::min(to, n)) << name;
                int64_t differing = 0;
                for (int64_t i = span.from; i < span.to; ++i) differing += span.At(i) != whole->Samples16()[i];
                EXPECT_EQ(differing, 0) << name;
            }
        }
    }
}

TEST(OffsetDetect, OverlapSumsAndEnergiesMatchADirectCount) {
    // The block sums and the running energies against a direct count, for
    // spans that start anywhere, children shorter than one block and longer
    // than several, ranges on either side of 0 and of one offset.
    struct Case {
        int64_t childFrom, childFrames, parentFrom, parentFrames;
        int minOffset, maxOffset;
    } cases[] = {
        {0, 1320, 0, 2330, -1000, 1000},  {0, 60000, 0, 61000, -1000, 1000}, {5000, 40000, 4000, 30000, -300, 700},
        {0, 3000, 0, 9000, 100, 150},     {0, 9000, 0, 3000, -500, -100},    {700, 5, 0, 800, -2, 2},
        {0, 20000, 0, 20000, 37, 37},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> x = Noise(static_cast<size_t>(c.childFrames), 41, 32767);
        const std::vector<int16_t> y = Noise(static_cast<size_t>(c.parentFrames), 43, 32767);
        const SampleSpan child{x.data(), c.childFrom, c.childFrom + c.childFrames};
        const SampleSpan parent{y.data(), c.parentFrom, c.parentFrom + c.parentFrames};
        const std::vector<double> sums = OverlapSums(child, parent, c.minOffset, c.maxOffset);
        const OverlapEnergies energies = OverlapEnergiesOf(child, parent, c.minOffset, c.maxOffset);
        const auto lags = static_cast<size_t>(c.maxOffset - c.minOffset + 1);
        ASSERT_EQ(sums.size(), lags);
        ASSERT_EQ(energies.child.size(), lags);
        ASSERT_EQ(energies.parent.size(), lags);
        int wrong = 0;
        for (int d = c.minOffset; d <= c.maxOffset; d += std::max(1, (c.maxOffset - c.minOffset) / 97)) {
            double sum = 0;
            int64_t ec = 0, ep = 0;
            for (int64_t j = std::max(parent.from, child.from - d); j < std::min(parent.to, child.to - d); ++j) {
                sum += double(parent.At(j)) * child.At(j + d);
                ec += int64_t{child.At(j + d)} * child.At(j + d);
                ep += int64_t{parent.At(j)} * parent.At(j);
            }
            const size_t k = static_cast<size_t>(d - c.minOffset);
            wrong += std::abs(sums[k] - sum) > 1e-9 * std::sqrt(double(ec) * double(ep)) + 1e-6;
            wrong += energies.child[k] != ec || energies.parent[k] != ep;
        }
        EXPECT_EQ(wrong, 0) << c.childFrames << " frames, " << c.minOffset << " .. " << c.maxOffset;
    }
}

TEST(OffsetDetect, TheBestOffsetWeighsEachByTheEnergiesItCompares) {
    struct Case {
        const char* name;
        std::vector<double> sums;
        std::vector<int64_t> child, parent;
        int minOffset;
        std::optional<int> best;
    } cases[] = {
        // 40 / sqrt(4) = 20 beats 90 / sqrt(81) = 10 though its sum is smaller.
        {"weighed", {90, 40, 30}, {81, 4, 9}, {1, 1, 1}, -1, 0},
        {"a larger sum over more energy loses", {100, 60}, {100, 9}, {100, 16}, 0, 1},
        {"either side silent is left out", {0, -5, 3}, {0, 25, 9}, {4, 1, 0}, 0, 1},
        {"all silent", {0, 0}, {0, 0}, {0, 0}, 0, std::nullopt},
        {"nothing", {}, {}, {}, 0, std::nullopt},
        {"tie, nearer 0 wins", {6, 1, 12}, {9, 1, 36}, {1, 1, 1}, -2, 0},
        {"tie, nearer 0 wins (other side)", {6, 1, 12}, {9, 1, 36}, {1, 1, 1}, 0, 0},
        {"tie at equal distance, positive wins", {6, 1, 12}, {9, 1, 36}, {1, 1, 1}, -1, 1},
        {"negative scores", {-8, -3, -9}, {16, 9, 9}, {1, 1, 1}, 5, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BestNormalisedOffset(c.sums, OverlapEnergies{c.child, c.parent}, c.minOffset), c.best) << c.name;
    // 1 / sqrt(3) and 3 / sqrt(27) are equal, though their doubles differ in
    // the last place: still a tie.
    EXPECT_EQ(BestNormalisedOffset({1, 3}, OverlapEnergies{{3, 27}, {1, 1}}, 0), 0);
}
