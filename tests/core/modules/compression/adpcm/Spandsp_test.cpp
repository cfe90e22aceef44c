// Our G.711, G.726 and IMA ADPCM coders against the spandsp library as an
// independent oracle, on speech-like, noise and overload signals.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/modules/compression/adpcm/G711.h"
#include "core/modules/compression/adpcm/G726.h"
#include "core/modules/compression/adpcm/ImaAdpcm.h"

// spandsp last: its telephony.h defines macros that clash with <cmath>.
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/bitstream.h>
#include <spandsp/g711.h>
#include <spandsp/g726.h>
#include <spandsp/ima_adpcm.h>
#include <spandsp/private/bitstream.h>
#include <spandsp/private/g726.h>


namespace {

using codec_test::FirstMismatch;

struct NamedSignal {
    std::string name;
    std::vector<int16_t> samples;
};

const std::vector<NamedSignal>& Signals() {
    static const std::vector<NamedSignal> signals = {
        {"speech", codec_test::SpeechLike(40000)},
        {"noise", codec_test::Noise(16000)},
        {"quiet noise", codec_test::Noise(8000, 40.0, 7)},
        {"overload", codec_test::Overload(16000)},
    };
    return signals;
}

TEST(SpandspOracle, G711EncodersAgreeOnSignalsAndEveryValue) {
    std::vector<NamedSignal> inputs = Signals();
    NamedSignal all{"every value", std::vector<int16_t>(65536)};
    for (int v = -32768; v <= 32767; ++v) all.samples[v + 32768] = static_cast<int16_t>(v);
    inputs.push_back(all);
    for (const NamedSignal& s : inputs) {
        SCOPED_TRACE(s.name);
        const int n = static_cast<int>(s.samples.size());
        std::vector<int16_t> alaw(n), ulaw(n);
        G711ALawEncode(n, s.samples.data(), alaw.data());
        G711MuLawEncode(n, s.samples.data(), ulaw.data());
        // spandsp's µ-law encoder quantises a negative x by -x where G.711 (as
        // the G.191 tools and our encoder do) takes ~x = -x - 1: its code for
        // x + 1 is ours for x. The A-law encoders follow the same rule.
        std::vector<int> expectedA(n), expectedU(n);
        for (int i = 0; i < n; ++i) {
            const int x = s.samples[i];
            expectedA[i] = linear_to_alaw(x);
            expectedU[i] = x >= 0 ? linear_to_ulaw(x) : x == -1 ? 0x7F : linear_to_ulaw(x + 1);
        }
        EXPECT_EQ(FirstMismatch(alaw, expectedA), -1);
        EXPECT_EQ(FirstMismatch(ulaw, expectedU), -1);
    }
}

TEST(SpandspOracle, G711DecodersAgreeOnEveryCode) {
    std::vector<int16_t> codes(256), alaw(256), ulaw(256);
    for (int c = 0; c < 256; ++c) codes[c] = static_cast<int16_t>(c);
    G711ALawDecode(256, codes.data(), alaw.data());
    G711MuLawDecode(256, codes.data(), ulaw.data());
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(alaw[c], alaw_to_linear(static_cast<uint8_t>(c))) << c;
        EXPECT_EQ(ulaw[c], ulaw_to_linear(static_cast<uint8_t>(c))) << c;
    }
}

// y(k) as the plain weighted mean of the fast and slow scale factors with the
// speed-control weight al = min(ap, 256) / 4, truncated towards the slow one.
int ExpectedScaleFactor(const g726_state_t& s) {
    const int al = s.ap >= 256 ? 64 : s.ap >> 2;
    const int slow = s.yl >> 6;
    return slow + (s.yu - slow) * al / 64;
}

struct G726Case {
    int rate;
    char law;
};

void PrintTo(const G726Case& c, std::ostream* os) {
    *os << 8 * c.rate << " kbit/s " << (c.law == G726ALaw ? "A-law" : "mu-law");
}

class SpandspG726 : public testing::TestWithParam<G726Case> {};

// Codes, decoded G.711 output, y(k) and ap(k) sample by sample.
TEST_P(SpandspG726, CodesOutputAndInternalSignalsAgree) {
    const G726Case c = GetParam();
    const bool alaw = c.law == G726ALaw;
    const int coding = alaw ? G726_ENCODING_ALAW : G726_ENCODING_ULAW;
    for (const NamedSignal& s : Signals()) {
        SCOPED_TRACE(s.name);
        const int n = static_cast<int>(s.samples.size());
        std::vector<int16_t> g711(n);
        (alaw ? G711ALawEncode : G711MuLawEncode)(n, s.samples.data(), g711.data());
        const std::vector<uint8_t> octets(g711.begin(), g711.end());

        std::vector<int16_t> work = g711, codes(n), diff(n), y(n), ap(n), decoded(n);
        G726State state;
        G726Encode(work.data(), codes.data(), n, c.law, c.rate, true, state, diff.data(), y.data(),
                   ap.data());
        G726Decode(codes.data(), decoded.data(), n, c.law, c.rate, true, state);

        g726_state_t* enc = g726_init(nullptr, 8000 * c.rate, coding, G726_PACKING_NONE);
        g726_state_t* dec = g726_init(nullptr, 8000 * c.rate, coding, G726_PACKING_NONE);
        ASSERT_TRUE(enc && dec);
        std::vector<int> refCodes(n), refOut(n), refY(n), refAp(n);
        for (int k = 0; k < n; ++k) {
            refY[k] = ExpectedScaleFactor(*enc);
            // With G.711 coding spandsp reads and writes one octet per sample.
            uint8_t code = 0;
            g726_encode(enc, &code, reinterpret_cast<const int16_t*>(&octets[k]), 1);
            refCodes[k] = code;
            refAp[k] = enc->ap;
            int16_t out[2] = {0, 0};
            g726_decode(dec, out, &code, 1);
            refOut[k] = reinterpret_cast<const uint8_t*>(out)[0];
        }
        g726_free(enc);
        g726_free(dec);

        EXPECT_EQ(FirstMismatch(codes, refCodes), -1);
        EXPECT_EQ(FirstMismatch(decoded, refOut), -1);
        EXPECT_EQ(FirstMismatch(y, refY), -1);
        EXPECT_EQ(FirstMismatch(ap, refAp), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndLaws, SpandspG726,
                         testing::Values(G726Case{2, G726ALaw}, G726Case{3, G726ALaw},
                                         G726Case{4, G726ALaw}, G726Case{5, G726ALaw},
                                         G726Case{2, G726MuLaw}, G726Case{3, G726MuLaw},
                                         G726Case{4, G726MuLaw}, G726Case{5, G726MuLaw}),
                         [](const testing::TestParamInfo<G726Case>& info) {
                             return std::to_string(8 * info.param.rate) + "kbits" +
                                    (info.param.law == G726ALaw ? "ALaw" : "MuLaw");
                         });

// spandsp's DVI4 variant starts each chunk with a 4-byte header (predicted
// value and step index); after it come the same code bytes, high nibble first.
TEST(SpandspOracle, ImaAdpcmAgreesWithDvi4) {
    constexpr int kHeader = 4;
    for (const NamedSignal& s : Signals()) {
        SCOPED_TRACE(s.name);
        const int n = static_cast<int>(s.samples.size()) & ~1;
        std::vector<uint8_t> codes(n / 2);
        ImaAdpcmState state;
        ASSERT_EQ(ImaAdpcmEncode(s.samples.data(), codes.data(), n, state, nullptr, nullptr), n / 2);

        ima_adpcm_state_t* enc = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
        ASSERT_NE(enc, nullptr);
        std::vector<uint8_t> reference(n / 2 + kHeader + 16);
        const int bytes = ima_adpcm_encode(enc, reference.data(), s.samples.data(), n);
        ima_adpcm_free(enc);
        ASSERT_EQ(bytes, n / 2 + kHeader);
        reference.resize(bytes);
        EXPECT_EQ(FirstMismatch(codes, std::vector<uint8_t>(reference.begin() + kHeader, reference.end())),
                  -1);

        std::vector<int16_t> decoded(n), refDecoded(n + 16);
        state = ImaAdpcmState{};
        ASSERT_EQ(ImaAdpcmDecode(codes.data(), decoded.data(), n / 2, state), n);
        ima_adpcm_state_t* dec = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(ima_adpcm_decode(dec, refDecoded.data(), reference.data(), bytes), n);
        ima_adpcm_free(dec);
        refDecoded.resize(n);
        EXPECT_EQ(FirstMismatch(decoded, refDecoded), -1);
    }
}

}  // namespace
