// Synchronisation offset detection: known delays made by shifting a signal,
// a signal delayed by sox, other rates and formats, the length limits,
// silence where the offset is measured, and the peak search over scale
// factors.
#include "core/signal/OffsetDetect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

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
    // Signals that start with silence: while the 40 ms excerpt at sample 1000
    // and the parent's stretch carry sound, the delay is found; when either is
    // all zeros every lag correlates alike, and the box says so instead of
    // answering the end of the range.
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
        {"amplified, silent excerpt", late, amplified(late), kOffsetDetectFailed},
        {"delayed, silent excerpt", late, Delayed(late, 200), kOffsetDetectFailed},
        {"silent parent", lead(4000), Noise(8000, 13), kOffsetDetectFailed},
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

TEST(OffsetDetect, ScalingRoundsHalvesToEvenAndSaturates) {
    struct Case {
        int64_t sum;
        int sf;
        int expected;
    } cases[] = {
        {3 << 15, 16, 2},          // 1.5 -> 2
        {5 << 15, 16, 2},          // 2.5 -> 2
        {(5 << 15) + 1, 16, 3},
        {-(3 << 15), 16, -2},      // -1.5 -> -2
        {-(5 << 15), 16, -2},      // -2.5 -> -2
        {int64_t{40000} << 16, 16, 32767},
        {-(int64_t{40000} << 16), 16, -32768},
        {int64_t{1} << 46, 31, 32767},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleLagSum(c.sum, c.sf), c.expected) << c.sum << " >> " << c.sf;
}

TEST(OffsetDetect, PeakSearchRescalesUntilTheLargestValueIsSmallEnough) {
    const int64_t u = int64_t{1} << 16;
    // 30000 against 30001 at factor 16; at 17 both are 15000 (half to even),
    // so the first lag wins.
    EXPECT_EQ(PeakLagIndex({30000 * u, 30001 * u}), 0u);
    // Saturated alike at 16, told apart at 17.
    EXPECT_EQ(PeakLagIndex({40000 * u, 50000 * u, -7}), 1u);
    // Small values: the largest at factor 16, no rescaling.
    EXPECT_EQ(PeakLagIndex({-5 * u, 3 * u, 9 * u, 9 * u}), 2u);
    EXPECT_EQ(PeakLagIndex({}), 0u);

    // The sums treat samples beyond the second excerpt as zeros.
    const int16_t a[] = {1, 2, 3};
    const int16_t b[] = {4, 5, 6, 7};
    EXPECT_EQ(CrossCorrelationSums(a, 3, b, 4, 4), (std::vector<int64_t>{32, 38, 20, 7}));
}
