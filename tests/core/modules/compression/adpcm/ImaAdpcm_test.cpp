// IMA ADPCM: the reported step sizes and prediction errors, odd lengths,
// saturation and state handling. Agreement with an independent coder is in
// Spandsp_test.cpp.
#include "core/modules/compression/adpcm/ImaAdpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/modules/compression/adpcm/CodecTestData.h"

namespace {

struct Coded {
    std::vector<uint8_t> codes;
    std::vector<int16_t> steps, errors, decoded;
    ImaAdpcmState encoderState;
    int bytes = 0;
};

Coded Code(const std::vector<int16_t>& x) {
    Coded c;
    const int n = static_cast<int>(x.size());
    c.codes.assign(n / 2 + 1, 0xEE);
    c.steps.assign(n, -1);
    c.errors.assign(n, -1);
    c.bytes = ImaAdpcmEncode(x.data(), c.codes.data(), n, c.encoderState, c.steps.data(), c.errors.data());
    c.decoded.assign(2 * c.bytes, 0);
    ImaAdpcmState state;
    ImaAdpcmDecode(c.codes.data(), c.decoded.data(), c.bytes, state);
    return c;
}

// The decoder's sample k is the encoder's prediction for sample k + 1, which
// the reports give as x - error wherever the error did not saturate; the step
// reported for k + 1 follows from the index after sample k.
TEST(ImaAdpcm, ReportsAgreeWithDecoder) {
    for (const auto& x : {codec_test::SpeechLike(8000), codec_test::Noise(4000), codec_test::Overload(4000)}) {
        const Coded c = Code(x);
        ASSERT_EQ(c.bytes, static_cast<int>(x.size()) / 2);
        EXPECT_EQ(c.steps[0], 7);
        EXPECT_EQ(c.errors[0], x[0]);
        for (size_t k = 0; k + 1 < c.decoded.size(); ++k) {
            if (c.errors[k + 1] == 32767 || c.errors[k + 1] == -32768) continue;
            ASSERT_EQ(c.decoded[k], x[k + 1] - c.errors[k + 1]) << k;
        }
    }
}

// Alternating full-scale samples: the step grows to its maximum, the error
// x - p exceeds 16 bits both ways and the prediction overshoots the top;
// all of it saturates instead of wrapping.
TEST(ImaAdpcm, FullScaleJumpsSaturateErrorAndPrediction) {
    std::vector<int16_t> x;
    for (int i = 0; i < 20; ++i) {
        x.push_back(32767);
        x.push_back(-32768);
    }
    x.insert(x.end(), 30, 32767);  // from the top with a large step: overshoots upwards
    const Coded c = Code(x);
    EXPECT_EQ(c.steps[39], 32767);
    EXPECT_EQ(*std::max_element(c.errors.begin(), c.errors.end()), 32767);
    EXPECT_EQ(*std::min_element(c.errors.begin(), c.errors.end()), -32768);
    EXPECT_EQ(*std::max_element(c.decoded.begin(), c.decoded.end()), 32767);
    EXPECT_EQ(*std::min_element(c.decoded.begin(), c.decoded.end()), -32768);
    for (size_t k = 20; k < c.decoded.size(); ++k) {
        EXPECT_EQ(c.decoded[k] > 0, x[k] > 0) << k;  // no wrap-around flips the sign
    }
    EXPECT_EQ(c.decoded.back(), 32767);
}

TEST(ImaAdpcm, SingleSampleWritesReportsButNoByte) {
    const int16_t x = 1000;
    uint8_t code = 0xEE;
    int16_t step = -1, error = -1;
    ImaAdpcmState state;
    EXPECT_EQ(ImaAdpcmEncode(&x, &code, 1, state, &step, &error), 0);
    EXPECT_EQ(code, 0xEE);
    EXPECT_EQ(step, 7);
    EXPECT_EQ(error, 1000);
    EXPECT_EQ(state.predicted, 11);  // (7 >> 3) + 7 + (7 >> 1) + (7 >> 2)
    EXPECT_EQ(state.index, 8);
}

TEST(ImaAdpcm, OddLengthCodesLastSampleWithoutByte) {
    const std::vector<int16_t> x = codec_test::SpeechLike(801);
    const Coded odd = Code(x);
    const Coded even = Code(std::vector<int16_t>(x.begin(), x.end() - 1));
    EXPECT_EQ(odd.bytes, 400);
    EXPECT_EQ(odd.codes[400], 0xEE);  // nothing written past the last pair
    EXPECT_EQ(std::vector<uint8_t>(odd.codes.begin(), odd.codes.begin() + 400),
              std::vector<uint8_t>(even.codes.begin(), even.codes.begin() + 400));
    EXPECT_EQ(odd.steps.size(), 801u);
    EXPECT_NE(odd.steps[800], -1);
    EXPECT_NE(odd.errors[800], -1);
    // The state moved on by the last sample.
    EXPECT_NE(odd.encoderState.predicted, even.encoderState.predicted);
}

TEST(ImaAdpcm, DecodingZeroByteFromClearedState) {
    const uint8_t zero = 0;
    int16_t out[2] = {5, 5};
    ImaAdpcmState state;
    EXPECT_EQ(ImaAdpcmDecode(&zero, out, 1, state), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(state.predicted, 0);
    EXPECT_EQ(state.index, 0);
    EXPECT_EQ(ImaAdpcmDecode(&zero, out, 0, state), 0);
}

TEST(ImaAdpcm, OutOfRangeStepIndexIsClamped) {
    const int16_t x[2] = {0, 0};
    uint8_t code = 0;
    int16_t steps[2];
    ImaAdpcmState state;
    state.index = 200;
    ImaAdpcmEncode(x, &code, 2, state, steps, nullptr);
    EXPECT_EQ(steps[0], 32767);
    EXPECT_LE(state.index, 88);
    int16_t out[2];
    state.index = 255;
    ImaAdpcmDecode(&code, out, 1, state);
    EXPECT_LE(state.index, 88);
}

}  // namespace
