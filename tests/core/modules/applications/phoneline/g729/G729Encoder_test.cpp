#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/modules/applications/phoneline/g729/G729Common.h"
#include "core/modules/applications/phoneline/g729/G729Encoder.h"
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
