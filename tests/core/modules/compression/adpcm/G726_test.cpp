// G.726 against the ITU-T test sequences (reset, homing, decoder-only and the
// variable-rate chain), plus the behaviour of the exposed internal signals.
#include "core/modules/compression/adpcm/G726.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/modules/compression/adpcm/G711.h"
#include "core/modules/compression/adpcm/CodecTestData.h"

namespace {

using codec_test::FirstMismatch;
using codec_test::ReadWords;

// Words of the initialisation files that are real samples (the rest is padding).
constexpr size_t kHomingWords = 3496;

std::vector<int16_t> Encode(std::vector<int16_t> g711, char law, int rate, G726State& state,
                            bool reset) {
    std::vector<int16_t> codes(g711.size());
    G726Encode(g711.data(), codes.data(), static_cast<int>(g711.size()), law, rate, reset, state,
               nullptr, nullptr, nullptr);
    return codes;
}

std::vector<int16_t> Decode(const std::vector<int16_t>& codes, char law, int rate, G726State& state,
                            bool reset) {
    std::vector<int16_t> out(codes.size());
    G726Decode(codes.data(), out.data(), static_cast<int>(codes.size()), law, rate, reset, state);
    return out;
}

std::vector<int16_t> HomingPrefix(const std::string& file) {
    std::vector<int16_t> words = ReadWords(file);
    if (words.size() > kHomingWords) words.resize(kHomingWords);
    return words;
}

char LawOf(const std::string& law) { return law == "a" ? G726ALaw : G726MuLaw; }

class G726Conformance : public testing::TestWithParam<int> {
protected:
    int rate() const { return GetParam(); }
    std::string kbits() const { return std::to_string(8 * GetParam()); }
};

// Encoder on nrm/ovr in both laws, from reset (r) and after the homing
// sequence with no reset in between (h).
TEST_P(G726Conformance, EncoderMatchesReferenceCodes) {
    SKIP_WITHOUT_SHARED("codec-vectors/g726");
    for (const std::string mode : {"r", "h"}) {
        for (const std::string input : {"n", "v"}) {
            for (const std::string law : {"a", "m"}) {
                const std::string source = (input == "n" ? "nrm." : "ovr.") + law;
                const std::string expected = mode + input + kbits() + "f" + law + ".i";
                SCOPED_TRACE(source + " -> " + expected);
                const std::vector<int16_t> in = ReadWords("g726/" + source);
                ASSERT_FALSE(in.empty());
                G726State state;
                if (mode == "h") Encode(HomingPrefix("g726/pcm_init." + law), LawOf(law), rate(), state, true);
                EXPECT_EQ(FirstMismatch(Encode(in, LawOf(law), rate(), state, mode == "r"),
                                        ReadWords("g726/" + expected)),
                          -1);
            }
        }
    }
}

// Decoder on the encoders' codes in both output laws (a/m: the encoder's own
// law, x: A-law codes to µ-law, c: µ-law codes to A-law) and on the
// decoder-only sequences, from reset (r) and after the homing codes of the
// output law (h). hn16fc.o is the one homing reference made from the plain
// reset state instead.
TEST_P(G726Conformance, DecoderMatchesReferenceOutput) {
    SKIP_WITHOUT_SHARED("codec-vectors/g726");
    struct Case {
        std::string codes;     // code file, with R for the rate
        std::string outLaw;    // a or m
        std::string expected;  // reference file, with R for the rate
    };
    const std::vector<Case> cases = {
        {"nRfa.i", "a", "nRfa.o"}, {"nRfa.i", "m", "nRfx.o"}, {"vRfa.i", "a", "vRfa.o"},
        {"vRfa.i", "m", "vRfx.o"}, {"nRfm.i", "m", "nRfm.o"}, {"nRfm.i", "a", "nRfc.o"},
        {"vRfm.i", "m", "vRfm.o"}, {"vRfm.i", "a", "vRfc.o"}, {"iR", "a", "iRfa.o"},
        {"iR", "m", "iRfm.o"},
    };
    auto withRate = [&](std::string name) { return name.replace(name.find('R'), 1, kbits()); };
    for (const std::string mode : {"r", "h"}) {
        for (const Case& c : cases) {
            const std::string codesFile = (c.codes[0] == 'i' ? "" : mode) + withRate(c.codes);
            const std::string expected = mode + withRate(c.expected);
            SCOPED_TRACE(codesFile + " -> " + expected);
            const std::vector<int16_t> codes = ReadWords("g726/" + codesFile);
            ASSERT_FALSE(codes.empty());
            G726State state;
            const bool fromReset = mode == "r" || expected == "hn16fc.o";
            if (!fromReset) {
                Decode(HomingPrefix("g726/i_ini_" + kbits() + "." + c.outLaw), LawOf(c.outLaw), rate(),
                       state, true);
            }
            EXPECT_EQ(FirstMismatch(Decode(codes, LawOf(c.outLaw), rate(), state, fromReset),
                                    ReadWords("g726/" + expected)),
                      -1);
        }
    }
}

// The homing code files are what a reset encoder makes of the homing input.
TEST_P(G726Conformance, HomingCodesComeFromResetEncoder) {
    for (const std::string law : {"a", "m"}) {
        SCOPED_TRACE(law);
        G726State state;
        EXPECT_EQ(FirstMismatch(Encode(HomingPrefix("g726/pcm_init." + law), LawOf(law),
                                       rate(), state, true),
                                HomingPrefix("g726/i_ini_" + kbits() + "." + law)),
                  -1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllRates, G726Conformance, testing::Values(2, 3, 4, 5),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(8 * info.param) + "kbits";
                         });

// The variable-rate chain: A-law, then G.726 encode and decode switching rate
// every 16 samples (16, 24, 32, 40, 32, 24, 16, ...), then A-law expansion.
TEST(G726, VariableRateChainMatchesReference) {
    SKIP_WITHOUT_SHARED("codec-vectors/g726");
    const std::vector<int16_t> voice = ReadWords("g726/voice.src");
    ASSERT_FALSE(voice.empty());
    const int n = static_cast<int>(voice.size());
    std::vector<int16_t> g711(n), codes(n), decoded(n), linear(n);
    G711ALawEncode(n, voice.data(), g711.data());
    const int cycle[] = {2, 3, 4, 5, 4, 3};
    G726State encoder, decoder;
    for (int start = 0, block = 0; start < n; start += 16, ++block) {
        const int count = std::min(16, n - start);
        const int rate = cycle[block % 6];
        G726Encode(g711.data() + start, codes.data() + start, count, G726ALaw, rate, start == 0, encoder,
                   nullptr, nullptr, nullptr);
        G726Decode(codes.data() + start, decoded.data() + start, count, G726ALaw, rate, start == 0,
                   decoder);
    }
    G711ALawDecode(n, decoded.data(), linear.data());
    EXPECT_EQ(FirstMismatch(linear, ReadWords("g726/voicevbr.lrf")), -1);
}

struct Internals {
    std::vector<int16_t> codes, difference, scale, speed;
};

Internals EncodeWithInternals(std::vector<int16_t> g711, char law, int rate) {
    const int n = static_cast<int>(g711.size());
    Internals r{std::vector<int16_t>(n), std::vector<int16_t>(n), std::vector<int16_t>(n),
                std::vector<int16_t>(n)};
    G726State state;
    G726Encode(g711.data(), r.codes.data(), n, law, rate, true, state, r.difference.data(), r.scale.data(),
               r.speed.data());
    return r;
}

// Constant silence from reset: the scale factor stays far below 1536, which
// drives the speed control towards its upper target, so ap climbs from 0
// towards 512. µ-law silence is an exact zero, which the 24, 32 and 40 kbit/s
// quantisers reproduce exactly: d stays 0 and y at its floor 544. A-law has
// no zero level (its smallest code is +1 in 13 bits) and the 16 kbit/s
// quantiser none either, so there d stays tiny and y a little above 544.
TEST(G726, SilenceFromResetKeepsScaleFactorLowAndRaisesSpeedControl) {
    for (int rate = 2; rate <= 5; ++rate) {
        for (const auto& [law, silence] : {std::pair{G726ALaw, 0xD5}, std::pair{G726MuLaw, 0xFF}}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + (law == G726ALaw ? " A-law" : " mu-law"));
            const Internals r =
                EncodeWithInternals(std::vector<int16_t>(400, static_cast<int16_t>(silence)), law, rate);
            for (size_t k = 0; k < r.scale.size(); ++k) {
                if (law == G726MuLaw && rate > 2) {
                    ASSERT_EQ(r.scale[k], 544) << k;
                    ASSERT_EQ(r.difference[k], 0) << k;
                } else {
                    ASSERT_LT(r.scale[k], 640) << k;
                    ASSERT_LE(std::abs(r.difference[k]), 4) << k;
                }
                if (k > 0) {
                    ASSERT_GE(r.speed[k], r.speed[k - 1]) << k;
                }
            }
            EXPECT_GT(r.speed.front(), 0);
            EXPECT_GE(r.speed.back(), 497);  // within one update step of 512
            EXPECT_LE(r.speed.back(), 512);
        }
    }
}

// Rates share the reset predictor, so the first difference is the same; the
// different quantisers then make the predictions part.
TEST(G726, FirstDifferenceIsIndependentOfRate) {
    std::vector<int16_t> g711(200);
    const std::vector<int16_t> speech = codec_test::SpeechLike(2200);
    G711ALawEncode(200, speech.data() + 2000, g711.data());
    const Internals two = EncodeWithInternals(g711, G726ALaw, 2);
    const Internals five = EncodeWithInternals(g711, G726ALaw, 5);
    EXPECT_EQ(two.difference[0], five.difference[0]);
    EXPECT_EQ(two.difference[0], G711ALawToLinear(static_cast<uint8_t>(g711[0])) >> 2);
    EXPECT_NE(two.difference, five.difference);
}

// The difference signal is what was quantised: a negative d always gives a
// code with the sign bit set; a non-negative d only does as the all-ones
// zero-magnitude code. The scale factor stays in its range.
TEST(G726, DifferenceSignMatchesCodeAndScaleFactorInRange) {
    const std::vector<int16_t> speech = codec_test::SpeechLike(16000);
    std::vector<int16_t> g711(speech.size());
    G711MuLawEncode(static_cast<int>(speech.size()), speech.data(), g711.data());
    for (int rate = 2; rate <= 5; ++rate) {
        SCOPED_TRACE(rate);
        const Internals r = EncodeWithInternals(g711, G726MuLaw, rate);
        const int sign = 1 << (rate - 1), ones = (1 << rate) - 1;
        int negatives = 0;
        for (size_t k = 0; k < r.codes.size(); ++k) {
            const bool codeNegative = (r.codes[k] & sign) != 0;
            if (r.difference[k] < 0) {
                ++negatives;
                ASSERT_TRUE(codeNegative) << k;
            } else if (codeNegative) {
                ASSERT_TRUE(rate == 2 ? r.codes[k] == 3 : r.codes[k] == ones) << k;
            }
            ASSERT_GE(r.scale[k], 544);
            ASSERT_LE(r.scale[k], 5120);
            ASSERT_GE(r.speed[k], 0);
            ASSERT_LE(r.speed[k], 1023);
        }
        EXPECT_GT(negatives, 1000);
    }
}

TEST(G726, ALawInputIsInvertedInPlaceMuLawLeftAlone) {
    std::vector<int16_t> in = {0xD5, 0x2A, 0x80, 0x55};
    const std::vector<int16_t> original = in;
    std::vector<int16_t> codes(4);
    G726State state;
    G726Encode(in.data(), codes.data(), 4, G726ALaw, 4, true, state, nullptr, nullptr, nullptr);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i], original[i] ^ 0x55);
    in = original;
    G726Encode(in.data(), codes.data(), 4, G726MuLaw, 4, true, state, nullptr, nullptr, nullptr);
    EXPECT_EQ(in, original);
}

TEST(G726, EmptyCountOrBadRateDoesNothing) {
    int16_t in[2] = {0xD5, 0xD5}, codes[2] = {-7, -7}, d[2] = {-7, -7};
    G726State state;
    state.yu = 1234;
    for (const auto& [count, rate] : {std::pair{0, 4}, std::pair{-5, 4}, std::pair{2, 1}, std::pair{2, 6}}) {
        G726Encode(in, codes, count, G726ALaw, rate, true, state, d, d, d);
        G726Decode(codes, in, count, G726ALaw, rate, true, state);
    }
    EXPECT_EQ(in[0], 0xD5);
    EXPECT_EQ(codes[0], -7);
    EXPECT_EQ(d[0], -7);
    EXPECT_EQ(state.yu, 1234);
}

// Only the low `rate` bits of a code word count.
TEST(G726, DecoderIgnoresBitsAboveTheCode) {
    SKIP_WITHOUT_SHARED("codec-vectors/g726");
    std::vector<int16_t> codes = ReadWords("g726/rn24fa.i");
    ASSERT_FALSE(codes.empty());
    std::vector<int16_t> noisy = codes;
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<int16_t>(noisy[i] | (0x5A50 << (i % 3)));
    G726State a, b;
    EXPECT_EQ(Decode(codes, G726ALaw, 3, a, true), Decode(noisy, G726ALaw, 3, b, true));
}

}  // namespace
