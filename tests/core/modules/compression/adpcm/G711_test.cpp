// G.711 against the ITU-T G.191 sweep: every 16-bit value encoded in both
// laws, every code decoded.
#include "core/modules/compression/adpcm/G711.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/modules/compression/adpcm/CodecTestData.h"

namespace {

using codec_test::FirstMismatch;
using codec_test::ReadWords;

struct SweepCase {
    const char* name;
    void (*encode)(int, const int16_t*, int16_t*);
    void (*decode)(int, const int16_t*, int16_t*);
    const char* codesFile;
    const char* decodedFile;
};

TEST(G711, SweepMatchesReferenceInBothLaws) {
    SKIP_WITHOUT_SHARED("codec-vectors/g711");
    const std::vector<int16_t> sweep = ReadWords("g711/sweep.src");
    ASSERT_EQ(sweep.size(), 65536u);
    const int n = static_cast<int>(sweep.size());
    const SweepCase cases[] = {
        {"A-law", G711ALawEncode, G711ALawDecode, "g711/sweep-r.a", "g711/sweep-r.rea"},
        {"mu-law", G711MuLawEncode, G711MuLawDecode, "g711/sweep-r.u", "g711/sweep-r.reu"},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> codes(n), decoded(n);
        c.encode(n, sweep.data(), codes.data());
        EXPECT_EQ(FirstMismatch(codes, ReadWords(c.codesFile)), -1);
        // Decode the reference codes, so that an encoder fault cannot hide one here.
        const std::vector<int16_t> referenceCodes = ReadWords(c.codesFile);
        c.decode(n, referenceCodes.data(), decoded.data());
        EXPECT_EQ(FirstMismatch(decoded, ReadWords(c.decodedFile)), -1);
    }
}

// Full scale and the two zeros in line form: A-law 32767 is 0xFF before the
// even-bit inversion, µ-law has a positive and a negative zero.
TEST(G711, ExtremesAndLineForm) {
    struct Case {
        const char* name;
        void (*encode)(int, const int16_t*, int16_t*);
        void (*decode)(int, const int16_t*, int16_t*);
        std::vector<int16_t> codes;    // for 32767, -32768, 0, -1
        std::vector<int16_t> decoded;  // of those codes
    };
    const Case cases[] = {
        {"A-law", G711ALawEncode, G711ALawDecode, {0xAA, 0x2A, 0xD5, 0x55}, {32256, -32256, 8, -8}},
        {"mu-law", G711MuLawEncode, G711MuLawDecode, {0x80, 0x00, 0xFF, 0x7F}, {32124, -32124, 0, 0}},
    };
    const int16_t in[] = {32767, -32768, 0, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> codes(4), decoded(4);
        c.encode(4, in, codes.data());
        EXPECT_EQ(codes, c.codes);
        c.decode(4, codes.data(), decoded.data());
        EXPECT_EQ(decoded, c.decoded);
    }
}

TEST(G711, DecodersIgnoreTheHighByte) {
    const int16_t codes[] = {static_cast<int16_t>(0x7FAA), static_cast<int16_t>(0xFF80)};
    int16_t a[2], u[2];
    G711ALawDecode(2, codes, a);
    G711MuLawDecode(2, codes, u);
    EXPECT_EQ(a[0], 32256);
    EXPECT_EQ(u[1], 32124);
}

}  // namespace
