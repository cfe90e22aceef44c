// G.726 against the ITU-T test sequences (reset, homing, decoder-only and the
// variable-rate chain), plus the behaviour of the exposed internal signals.
#include "modules/compression/G726.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/compression/G711.h"
#include "modules/compression/CodecTestData.h"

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

char LawOf(char c) { return c == 'a' ? G726ALaw : G726MuLaw; }

class G726Conformance : public testing::TestWithParam<int> {
protected:
    int rate() const { return GetParam(); }
    std::string kbits() const { return std::to_string(8 * GetParam()); }
};

// Encoder from reset: nrm/ovr in both laws to the rn/rv code files.
TEST_P(G726Conformance, ResetEncoderMatchesReferenceCodes) {
    for (const char* input : {"n", "v"}) {
        for (char law : {'a', 'm'}) {
            const std::string source = std::string(input[0] == 'n' ? "nrm." : "ovr.") + law;
            const std::string expected = "r" + std::string(input) + kbits() + "f" + law + ".i";
            SCOPED_TRACE(source + " -> " + expected);
            const std::vector<int16_t> in = ReadWords("g726/" + source);
            ASSERT_FALSE(in.empty());
            G726State state;
            EXPECT_EQ(FirstMismatch(Encode(in, LawOf(law), rate(), state, true),
                                    ReadWords("g726/" + expected)),
                      -1);
        }
    }
}

struct DecodeCase {
    std::string codes;   // code file (prefix before the rate)
    std::string suffix;  // code file after the rate
    char outLaw;
    std::string expected;  // reference file: prefix + rate + this
};

// Decoder from reset: the encoders' codes in both output laws, and the
// decoder-only sequences.
TEST_P(G726Conformance, ResetDecoderMatchesReferenceOutput) {
    const std::vector<DecodeCase> cases = {
        {"rn", "fa.i", 'a', "fa.o"}, {"rn", "fa.i", 'm', "fx.o"}, {"rv", "fa.i", 'a', "fa.o"},
        {"rv", "fa.i", 'm', "fx.o"}, {"rn", "fm.i", 'm', "fm.o"}, {"rn", "fm.i", 'a', "fc.o"},
        {"rv", "fm.i", 'm', "fm.o"}, {"rv", "fm.i", 'a', "fc.o"}, {"i", "", 'a', "fa.o"},
        {"i", "", 'm', "fm.o"},
    };
    for (const DecodeCase& c : cases) {
        const std::string codesFile = c.codes + kbits() + c.suffix;
        const std::string expected = (c.codes == "i" ? "ri" : c.codes) + kbits() + c.expected;
        SCOPED_TRACE(codesFile + " -> " + expected);
        const std::vector<int16_t> codes = ReadWords("g726/" + codesFile);
        ASSERT_FALSE(codes.empty());
        G726State state;
        EXPECT_EQ(FirstMismatch(Decode(codes, LawOf(c.outLaw), rate(), state, true),
                                ReadWords("g726/" + expected)),
                  -1);
    }
}

// Encoder after the homing sequence, continued without reset.
TEST_P(G726Conformance, HomedEncoderMatchesReferenceCodes) {
    for (const char* input : {"n", "v"}) {
        for (char law : {'a', 'm'}) {
            const std::string source = std::string(input[0] == 'n' ? "nrm." : "ovr.") + law;
            const std::string expected = "h" + std::string(input) + kbits() + "f" + law + ".i";
            SCOPED_TRACE(source + " -> " + expected);
            G726State state;
            Encode(HomingPrefix(std::string("g726/pcm_init.") + law), LawOf(law), rate(), state, true);
            EXPECT_EQ(FirstMismatch(Encode(ReadWords("g726/" + source), LawOf(law), rate(), state, false),
                                    ReadWords("g726/" + expected)),
                      -1);
        }
    }
}

// Decoder after the homing codes of its output law, continued without reset.
// hn16fc.o is the one reference made from the plain reset state instead.
TEST_P(G726Conformance, HomedDecoderMatchesReferenceOutput) {
    const std::vector<DecodeCase> cases = {
        {"hn", "fa.i", 'a', "fa.o"}, {"hn", "fa.i", 'm', "fx.o"}, {"hv", "fa.i", 'a', "fa.o"},
        {"hv", "fa.i", 'm', "fx.o"}, {"hn", "fm.i", 'm', "fm.o"}, {"hn", "fm.i", 'a', "fc.o"},
        {"hv", "fm.i", 'm', "fm.o"}, {"hv", "fm.i", 'a', "fc.o"}, {"i", "", 'a', "fa.o"},
        {"i", "", 'm', "fm.o"},
    };
    for (const DecodeCase& c : cases) {
        const std::string codesFile = c.codes + kbits() + c.suffix;
        const std::string expected = (c.codes == "i" ? "hi" : c.codes) + kbits() + c.expected;
        SCOPED_TRACE(codesFile + " -> " + expected);
        const std::vector<int16_t> codes = ReadWords("g726/" + codesFile);
        ASSERT_FALSE(codes.empty());
        G726State state;
        const bool fromReset = expected == "hn16fc.o";
        if (!fromReset) {
            Decode(HomingPrefix("g726/i_ini_" + kbits() + "." + c.outLaw), LawOf(c.outLaw), rate(),
                   state, true);
        }
        EXPECT_EQ(FirstMismatch(Decode(codes, LawOf(c.outLaw), rate(), state, fromReset),
                                ReadWords("g726/" + expected)),
                  -1);
    }
}

// The homing code files are what a reset encoder makes of the homing input.
TEST_P(G726Conformance, HomingCodesComeFromResetEncoder) {
    for (char law : {'a', 'm'}) {
        SCOPED_TRACE(law);
        G726State state;
        EXPECT_EQ(FirstMismatch(Encode(HomingPrefix(std::string("g726/pcm_init.") + law), LawOf(law),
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

}  // namespace
