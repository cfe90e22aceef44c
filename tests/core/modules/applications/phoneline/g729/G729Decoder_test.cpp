#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/modules/applications/phoneline/g729/G729Decoder.h"
#include "support/TestSupport.h"
#include "G729Vectors.h"

using namespace g729;

namespace {

// Decodes a bit stream file as the reference decoder does in the given
// mode (3: the rate of each frame from its bit count).
std::vector<int16_t> DecodeStream(const std::vector<int16_t>& stream, int mode) {
    G729Decoder dec;
    std::vector<int16_t> out;
    int16_t frame[kFrame];
    for (const auto& f : g729_vectors::Frames(stream)) {
        const Rate rate = mode == 1 ? Rate::k6400 : mode == 2 ? Rate::k8000 : (f[1] == kBits6kTotal ? Rate::k6400 : Rate::k8000);
        dec.DecodeFrame(f.data() + 2, rate, frame);
        out.insert(out.end(), frame, frame + kFrame);
    }
    return out;
}

}  // namespace

class G729DecoderVectors : public testing::TestWithParam<g729_vectors::Sequence> {};

TEST_P(G729DecoderVectors, DecodesTheBitStreamSampleForSample) {
    SKIP_WITHOUT_SHARED("codec-vectors/g729");
    const auto& seq = GetParam();
    const std::vector<int16_t> ref = g729_vectors::Words(seq.output);
    const std::vector<int16_t> got = DecodeStream(g729_vectors::Words(seq.bits), seq.mode);
    ASSERT_EQ(got.size(), ref.size());
    size_t same = 0, first = ref.size();
    for (size_t i = 0; i < ref.size(); ++i) {
        if (got[i] == ref[i])
            ++same;
        else if (first == ref.size())
            first = i;
    }
    EXPECT_EQ(same, ref.size()) << seq.name << ": first difference at sample " << first << " (frame " << first / kFrame << ")";
}

INSTANTIATE_TEST_SUITE_P(Sequences, G729DecoderVectors, testing::ValuesIn(g729_vectors::Sequences()),
                         [](const testing::TestParamInfo<g729_vectors::Sequence>& i) { return std::string(i.param.name); });
