/*
 * These tests check G729Decoder in two ways: against reference bit streams, sample for sample, and
 * by showing that separate decoder objects keep separate state. DecodeStream splits a serial
 * stream into frames with g729_vectors::Frames and picks each frame's rate from the mode. It
 * passes the words after the two header words to DecodeFrame and appends kFrame samples per frame.
 * The parameterised suite runs one case per entry of g729_vectors::Sequences, named after it. The
 * last test compares two decoders run interleaved with one decoder run over each stream in turn,
 * with a Reset between the streams.
 */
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
        // Mode 1 forces 6.4 kbit/s and mode 2 forces 8 kbit/s. Otherwise a header bit count equal
        // to kBits6kTotal marks a 6.4 kbit/s frame.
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
    // first = ref.size() means no difference has been found yet. The report turns the first
    // differing sample into a frame number by dividing by kFrame.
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

TEST(G729Decoder, DecodersKeepTheirOwnState) {
    // Two streams of arbitrary parameters (some frames erased, the rate
    // changing), decoded interleaved by two decoders and one after the other
    // by fresh ones: the same samples.
    auto makeStream = [](uint32_t seed) {
        std::vector<std::vector<int16_t>> frames;
        for (int f = 0; f < 60; ++f) {
            const Rate rate = (f % 3 == 0) ? Rate::k6400 : Rate::k8000;
            int16_t prm[kMaxParams];
            for (int i = 0; i < ParamCount(rate); ++i) {
                // This is a linear congruential step. Bits 8 to 20 then give a 13-bit value from 0
                // to 8191 for each parameter.
                seed = seed * 1664525u + 1013904223u;
                prm[i] = static_cast<int16_t>((seed >> 8) & 0x1fff);
            }
            std::vector<int16_t> w(kSerialWords, 0);
            ParamsToSerial(prm, rate, w.data());
            // Zeroing payload word 11 (index 13) is what this test treats as an erased frame.
            if (f % 7 == 5) w[2 + 11] = 0;  // erased
            frames.push_back(w);
        }
        return frames;
    };
    const auto a = makeStream(1), b = makeStream(2);
    auto rateOf = [](const std::vector<int16_t>& w) { return w[1] == kBits6kTotal ? Rate::k6400 : Rate::k8000; };
    std::vector<int16_t> aSolo, bSolo, aMixed, bMixed;
    int16_t out[kFrame];
    {
        G729Decoder d;
        for (const auto& w : a) {
            d.DecodeFrame(w.data() + 2, rateOf(w), out);
            aSolo.insert(aSolo.end(), out, out + kFrame);
        }
        // Reset puts the decoder back to a fresh state, so stream b is decoded as a new object
        // would decode it.
        d.Reset();
        for (const auto& w : b) {
            d.DecodeFrame(w.data() + 2, rateOf(w), out);
            bSolo.insert(bSolo.end(), out, out + kFrame);
        }
    }
    G729Decoder da, db;
    for (size_t f = 0; f < a.size(); ++f) {
        da.DecodeFrame(a[f].data() + 2, rateOf(a[f]), out);
        aMixed.insert(aMixed.end(), out, out + kFrame);
        db.DecodeFrame(b[f].data() + 2, rateOf(b[f]), out);
        bMixed.insert(bMixed.end(), out, out + kFrame);
    }
    EXPECT_EQ(aMixed, aSolo);
    EXPECT_EQ(bMixed, bSolo);
    // Different results for the two streams keep the test from passing when the output does not
    // depend on its input.
    EXPECT_NE(aSolo, bSolo);
}
