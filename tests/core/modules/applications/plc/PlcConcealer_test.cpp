// The concealer against the reference outputs of G.711 Appendix I (the STL's
// own test data and runs of the reference tool on our inputs), alone and
// inside the coded channel, and the three variants against it.
#include "core/modules/applications/plc/PlcConcealer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/modules/applications/plc/PlcChannel.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "support/TestSupport.h"

namespace {

constexpr int kFrame = 80;
const char* const kVectors = "g711-plc";

std::vector<int16_t> Words(const std::string& file) { return codec_test::ReadWords(std::string(kVectors) + "/" + file); }

// A G.192 pattern as one flag per frame (1 lost), repeated over `frames`.
std::vector<uint8_t> LossMask(const std::string& file, size_t frames) {
    const std::vector<int16_t> words = Words(file);
    std::vector<uint8_t> mask;
    for (size_t k = 0; k < frames && !words.empty(); ++k)
        mask.push_back(static_cast<uint16_t>(words[k % words.size()]) == 0x6B20 ? 1 : 0);
    return mask;
}

struct ChannelRun {
    std::vector<int16_t> received, concealed, loss;
    int64_t lost = 0;
};

ChannelRun Conceal(const std::vector<int16_t>& input, const std::vector<uint8_t>& mask, int mode, bool coded = false,
            int law = PlcLawMu) {
    ChannelRun r;
    const size_t n = input.size();
    r.received.resize(n);
    r.concealed.resize(n);
    r.loss.resize(n);
    PlcSettings s;
    s.mode = mode;
    s.law = law;
    r.lost = RunPacketLossConcealment(static_cast<int64_t>(n), input.data(), s, mask, coded, r.received.data(),
                                      r.concealed.data(), r.loss.data(), nullptr);
    return r;
}

// Frames of a and b that agree from the start.
long IdenticalLeadingFrames(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    const long first = codec_test::FirstMismatch(a, b);
    return first < 0 ? static_cast<long>(a.size() / kFrame) : first / kFrame;
}

TEST(PlcConcealer, AppendixIMatchesTheReferenceOutputsBitExactly) {
    if (Words("stl/f2.le").empty()) GTEST_SKIP() << "../shared/codec-vectors/g711-plc is not available";
    struct Case {
        const char* input;
        const char* pattern;
        const char* expected;
        bool coded;  // through the channel's G.711 instead of the concealer alone
        int law;
    };
    const Case cases[] = {
        {"stl/f2.le", "stl/fe10.g192", "stl/f2_10.raw", false, PlcLawMu},
        {"stl/f2.le", "stl/fe10_2.g192", "stl/f2_10_2.raw", false, PlcLawMu},
        {"speech_m_a.pcm", "random10.g192", "speech_m_a.random10.pcm", false, PlcLawA},
        {"speech_m_a.pcm", "burst3.g192", "speech_m_a.burst3.pcm", false, PlcLawA},
        {"speech_f_u.pcm", "random10.g192", "speech_f_u.random10.pcm", false, PlcLawMu},
        {"speech_f_u.pcm", "burst3.g192", "speech_f_u.burst3.pcm", false, PlcLawMu},
        {"speech_m_a.pcm", "random10.g192", "speech_m_a.random10.pcm", true, PlcLawA},
        {"speech_m_a.pcm", "burst3.g192", "speech_m_a.burst3.pcm", true, PlcLawA},
        {"speech_f_u.pcm", "random10.g192", "speech_f_u.random10.pcm", true, PlcLawMu},
        {"speech_f_u.pcm", "burst3.g192", "speech_f_u.burst3.pcm", true, PlcLawMu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + (c.coded ? " through the channel" : " concealer alone"));
        const std::vector<int16_t> input = Words(c.input), expected = Words(c.expected);
        ASSERT_FALSE(input.empty());
        ASSERT_EQ(input.size(), expected.size());
        const std::vector<uint8_t> mask = LossMask(c.pattern, input.size() / kFrame);
        const ChannelRun r = Conceal(input, mask, PlcModeAppendixI, c.coded, c.law);
        EXPECT_EQ(r.lost, std::count(mask.begin(), mask.end(), 1));
        EXPECT_EQ(IdenticalLeadingFrames(r.concealed, expected), static_cast<long>(input.size() / kFrame));
        EXPECT_EQ(codec_test::FirstMismatch(r.concealed, expected), -1);
    }
}

// Speech-like input with gaps of 1, 2, 3, 8 and 10 frames.
struct GapFixture {
    std::vector<int16_t> input = codec_test::SpeechLike(80 * 160, 5);
    std::vector<uint8_t> mask = std::vector<uint8_t>(160, 0);
    std::vector<std::pair<int, int>> gaps = {{12, 1}, {30, 2}, {55, 3}, {80, 8}, {120, 10}};  // first frame, length
    GapFixture() {
        for (auto [first, length] : gaps) std::fill_n(mask.begin() + first, length, 1);
    }
};

TEST(PlcConcealer, VariantsDifferFromAppendixIOnlyAroundTheGaps) {
    GapFixture f;
    const ChannelRun reference = Conceal(f.input, f.mask, PlcModeAppendixI);
    // Outside the gaps the output is the input itself.
    std::vector<bool> near(f.input.size(), false);
    for (auto [first, length] : f.gaps) {
        const int from = first * kFrame - PlcConcealer::kMaxOverlap, to = (first + length + 1) * kFrame;
        std::fill(near.begin() + from, near.begin() + to, true);
    }
    for (size_t i = 0; i < f.input.size(); ++i)
        if (!near[i]) {
            ASSERT_EQ(reference.concealed[i], f.input[i]) << i;
        }

    for (int mode : {PlcModeNoOla, PlcModeNoAttenuation, PlcModeLastPeriod}) {
        SCOPED_TRACE(mode);
        const ChannelRun r = Conceal(f.input, f.mask, mode);
        for (size_t i = 0; i < f.input.size(); ++i)
            if (!near[i]) {
                ASSERT_EQ(r.concealed[i], reference.concealed[i]) << i;
            }
        EXPECT_NE(r.concealed, reference.concealed);
        for (auto [first, length] : f.gaps) {
            const int after = (first + length) * kFrame;
            const bool crossFades = mode == PlcModeNoAttenuation;
            // Without cross-fades the first frame after a gap comes out as
            // received, and so do the samples just before it.
            const bool sameAfter = std::equal(f.input.begin() + after, f.input.begin() + after + kFrame,
                                              r.concealed.begin() + after);
            const int before = first * kFrame;
            const bool sameBefore =
                std::equal(f.input.begin() + before - PlcConcealer::kMaxOverlap, f.input.begin() + before,
                           r.concealed.begin() + before - PlcConcealer::kMaxOverlap);
            EXPECT_EQ(sameAfter, !crossFades) << first;
            EXPECT_EQ(sameBefore, !crossFades) << first;
        }
    }
}

double Peak(const std::vector<int16_t>& v, int from, int count) {
    int peak = 0;
    for (int i = from; i < from + count; ++i) peak = std::max(peak, std::abs(static_cast<int>(v[i])));
    return peak;
}

TEST(PlcConcealer, LongLossesFadeGoSilentOrRepeatByMode) {
    // A 160 Hz tone: every mode continues it through the loss; the modes
    // differ in level and in what comes after the sixth lost frame.
    std::vector<int16_t> tone(80 * 40);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * 3.14159265358979 * 160.0 * i / 8000)));
    std::vector<uint8_t> mask(40, 0);
    const int first = 10, length = 12;
    std::fill_n(mask.begin() + first, length, 1);
    const int start = first * kFrame, end = (first + length) * kFrame;

    const ChannelRun appendix = Conceal(tone, mask, PlcModeAppendixI);
    const ChannelRun noOla = Conceal(tone, mask, PlcModeNoOla);
    const ChannelRun full = Conceal(tone, mask, PlcModeNoAttenuation);
    const ChannelRun last = Conceal(tone, mask, PlcModeLastPeriod);
    for (int k = 0; k < length; ++k) {
        SCOPED_TRACE(k);
        const int at = start + k * kFrame;
        if (k < PlcConcealer::kSilentAfter) {
            // No attenuation: full level up to the sixth lost frame.
            EXPECT_GT(Peak(full.concealed, at, kFrame), 9500);
            // Appendix I loses a fifth of the level per frame from the second on.
            if (k >= 2) {
                EXPECT_LT(Peak(appendix.concealed, at, kFrame), 10000 * (1.0 - 0.2 * (k - 1)) + 100);
            }
            EXPECT_GT(Peak(appendix.concealed, at, kFrame), 0);
        } else {
            // Modes 0 to 2 are silent after the sixth lost frame.
            for (const ChannelRun* r : {&appendix, &noOla, &full}) EXPECT_EQ(Peak(r->concealed, at, kFrame), 0);
        }
    }
    EXPECT_LT(Peak(noOla.concealed, start + 5 * kFrame, kFrame), 2100);
    // The last-period mode repeats one frame for the whole loss, at full level.
    for (int i = start; i + kFrame < end; ++i) ASSERT_EQ(last.concealed[i], last.concealed[i + kFrame]) << i;
    EXPECT_GT(Peak(last.concealed, end - kFrame, kFrame), 9500);
}

TEST(PlcConcealer, MarksThePeriodsAndWindowsItUses) {
    GapFixture f;
    PlcSettings s;
    const int64_t n = static_cast<int64_t>(f.input.size());
    const int64_t bound = PlcMarkerBound(n);
    std::vector<std::vector<int16_t>> m(7, std::vector<int16_t>(static_cast<size_t>(bound), 0));
    PlcMarkerBuffers buffers{m[0].data(), m[1].data(), m[2].data(), m[3].data(), m[4].data(), m[5].data(),
                             m[6].data(), bound};
    std::vector<int16_t> received(f.input.size()), concealed(f.input.size()), loss(f.input.size());
    RunPacketLossConcealment(n, f.input.data(), s, f.mask, false, received.data(), concealed.data(), loss.data(),
                             &buffers);
    auto count = [](const std::vector<int16_t>& v, int16_t value) { return std::count(v.begin(), v.end(), value); };
    // One pitch start per loss, one pitch period before it.
    EXPECT_EQ(count(m[0], 1), static_cast<long>(f.gaps.size()));
    for (auto [first, length] : f.gaps) {
        const int64_t at = first * kFrame;
        const auto it = std::find(m[0].begin() + at - PlcConcealer::kPitchMax, m[0].begin() + at, 1);
        ASSERT_NE(it, m[0].begin() + at) << first;
        const int64_t pitch = at - (it - m[0].begin());
        EXPECT_GE(pitch, PlcConcealer::kPitchMin);
        // The falling quarter period just before the loss, the rising one a period earlier.
        EXPECT_EQ(m[1][at - 1], 2);
        EXPECT_EQ(m[1][at - pitch], 1);
        // The end window starts with the first frame received again.
        const int64_t back = (first + length) * kFrame;
        EXPECT_EQ(m[2][back], 1);
        EXPECT_EQ(m[2][back - 1], 0);
    }
    // The second and third period windows exist exactly for losses that long.
    EXPECT_GT(count(m[3], 1), 0);
    EXPECT_GT(count(m[4], 1), 0);
    EXPECT_GT(count(m[5], 2), 0);
    EXPECT_GT(count(m[6], 2), 0);
    // The end window grows with the loss: 8 and 10 frames give the full 80 samples.
    EXPECT_EQ(std::count(m[2].begin() + 88 * kFrame, m[2].begin() + 90 * kFrame, 1), kFrame);
}

}  // namespace
