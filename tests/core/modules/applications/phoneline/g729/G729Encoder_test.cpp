#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <ostream>
#include <vector>

#include "core/modules/applications/phoneline/g729/G729Common.h"
#include "core/modules/applications/phoneline/g729/G729Encoder.h"
#include "core/modules/applications/phoneline/g729/G729Tables.h"
#include "G729Vectors.h"

using namespace g729;

namespace g729_vectors {
// Names the sequence in test listings.
inline void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }
}  // namespace g729_vectors

namespace {

// Rate of frame `n` in a rate mode (3 toggles, starting at 8 kbit/s).
Rate RateOf(int mode, size_t n) {
    if (mode == 1) return Rate::k6400;
    if (mode == 2) return Rate::k8000;
    return n % 2 == 0 ? Rate::k8000 : Rate::k6400;
}

// Serial frames (82 words, unused tail 0) of `speech` coded in `mode`.
std::vector<std::vector<int16_t>> Encode(const std::vector<int16_t>& speech, int mode, G729Encoder& enc) {
    std::vector<std::vector<int16_t>> frames;
    for (size_t at = 0, n = 0; at + kFrame <= speech.size(); at += kFrame, n++) {
        int16_t prm[kMaxParams];
        const Rate rate = RateOf(mode, n);
        enc.EncodeFrame(&speech[at], rate, prm);
        std::vector<int16_t> words(kSerialWords, 0);
        ParamsToSerial(prm, rate, words.data());
        frames.push_back(std::move(words));
    }
    return frames;
}

class G729EncoderVectors : public ::testing::TestWithParam<g729_vectors::Sequence> {};

}  // namespace

// Every test input codes to its reference bit stream bit for bit.
TEST_P(G729EncoderVectors, CodesTheReferenceBitStream) {
    SKIP_WITHOUT_SHARED("codec-vectors/g729");
    const g729_vectors::Sequence& seq = GetParam();
    const std::vector<int16_t> speech = g729_vectors::Words(seq.input);
    const auto expected = g729_vectors::Frames(g729_vectors::Words(seq.bits));
    ASSERT_EQ(expected.size(), speech.size() / kFrame);

    G729Encoder enc;
    const auto got = Encode(speech, seq.mode, enc);
    ASSERT_EQ(got.size(), expected.size());
    size_t differing = 0, first = got.size();
    for (size_t f = 0; f < got.size(); f++) {
        if (got[f] != expected[f]) {
            differing++;
            first = std::min(first, f);
        }
    }
    EXPECT_EQ(differing, 0u) << seq.name << ": " << differing << " of " << got.size()
                             << " frames differ, the first at frame " << first;
}

INSTANTIATE_TEST_SUITE_P(Sequences, G729EncoderVectors,
                         ::testing::ValuesIn([] {
                             std::vector<g729_vectors::Sequence> coded;
                             for (const auto& s : g729_vectors::Sequences())
                                 if (s.input[0] != '\0') coded.push_back(s);
                             return coded;
                         }()),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Test signals of 2 s that push the fixed-point ranges: silence, full-scale
// square waves, full-scale noise, a constant at the negative limit, and a
// voiced-like sum of harmonics with a gliding pitch.
std::vector<std::vector<int16_t>> Stressing() {
    constexpr int n = 16000;
    std::vector<std::vector<int16_t>> s(6, std::vector<int16_t>(n));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> full(-32768, 32767);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        s[0][i] = 0;
        s[1][i] = (i & 1) ? 32767 : -32768;
        s[2][i] = (i / 20) % 2 ? 32767 : -32768;
        s[3][i] = static_cast<int16_t>(full(rng));
        s[4][i] = -32768;
        phase += 2 * M_PI * (60 + 300.0 * i / n) / 8000;
        double v = 0;
        for (int h = 1; h <= 20; h++) v += std::sin(h * phase);
        s[5][i] = static_cast<int16_t>(std::clamp(3000 * v, -32768.0, 32767.0));
    }
    return s;
}

}  // namespace

// Whatever the input, every parameter fits its field in the bit stream.
TEST(G729Encoder, ParametersFitTheirFieldsOnStressingInputs) {
    for (int mode = 1; mode <= 3; mode++) {
        for (const auto& x : Stressing()) {
            G729Encoder enc;
            for (size_t at = 0, f = 0; at + kFrame <= x.size(); at += kFrame, f++) {
                int16_t prm[kMaxParams];
                const Rate rate = RateOf(mode, f);
                enc.EncodeFrame(&x[at], rate, prm);
                const int16_t* bits = rate == Rate::k8000 ? kBits8k : kBits6k;
                for (int p = 0; p < ParamCount(rate); p++) {
                    ASSERT_GE(prm[p], 0) << "mode " << mode << " frame " << f << " parameter " << p;
                    ASSERT_LT(prm[p], 1 << bits[p]) << "mode " << mode << " frame " << f << " parameter " << p;
                }
            }
        }
    }
}

// Each encoder keeps its own state: coding two signals frame by frame in
// turn gives what each gives alone, and Reset starts a new run.
TEST(G729Encoder, ObjectsAreIndependentAndResetStartsAgain) {
    const auto signals = Stressing();
    const std::vector<int16_t>& a = signals[5];
    const std::vector<int16_t>& b = signals[3];
    G729Encoder alone;
    const auto expected = Encode(a, 3, alone);

    G729Encoder first, second;
    for (int run = 0; run < 2; run++) {
        for (size_t at = 0, f = 0; at + kFrame <= a.size(); at += kFrame, f++) {
            int16_t prm[kMaxParams], other[kMaxParams];
            const Rate rate = RateOf(3, f);
            first.EncodeFrame(&a[at], rate, prm);
            second.EncodeFrame(&b[at], RateOf(1, f), other);
            std::vector<int16_t> words(kSerialWords, 0);
            ParamsToSerial(prm, rate, words.data());
            ASSERT_EQ(words, expected[f]) << "run " << run << " frame " << f;
        }
        first.Reset();
    }
}
