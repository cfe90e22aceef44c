// G.711 against the ITU-T G.191 sweep: every 16-bit value encoded in both
// laws, every code decoded.
#include "modules/compression/G711.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/compression/CodecTestData.h"

namespace {

using codec_test::FirstMismatch;
using codec_test::ReadWords;

// One law's encoder and decoder, each taking a count, an input and an output, paired with that
// law's reference code file and reference decoded file, so that a single loop body checks both
// laws.
struct SweepCase {
    const char* name;
    void (*encode)(int, const int16_t*, int16_t*);
    void (*decode)(int, const int16_t*, int16_t*);
    const char* codesFile;
    const char* decodedFile;
};

TEST(G711, SweepMatchesReferenceInBothLaws) {
    const std::vector<int16_t> sweep = ReadWords("g711/sweep.src");
    // One word for each of the 65536 16-bit values; a short or missing file stops the test here,
    // before n is used to size the buffers.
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
        // The test expects FirstMismatch to return -1, meaning that no code word differs from the
        // reference.
        EXPECT_EQ(FirstMismatch(codes, ReadWords(c.codesFile)), -1);
        // Decode the reference codes, so that an encoder fault cannot hide one here.
        const std::vector<int16_t> referenceCodes = ReadWords(c.codesFile);
        c.decode(n, referenceCodes.data(), decoded.data());
        EXPECT_EQ(FirstMismatch(decoded, ReadWords(c.decodedFile)), -1);
    }
}

// Full scale of each sign, zero and -1. The A-law codes are the mu-law-like bytes with the even
// bits flipped: 0x7F becomes 0x2A, 0x80 becomes 0xD5 and 0x00 becomes 0x55. The decoders return
// 32256 and 32124 rather than 32767, the largest magnitude each law rebuilds. Mu-law decodes both
// 0 and -1 back to 0.
TEST(G711, ExtremesAndLineForm) {
    int16_t in[] = {32767, -32768, 0, -1};
    int16_t a[4], u[4], back[4];
    G711ALawEncode(4, in, a);
    EXPECT_EQ(a[0], 0xAA);  // 0xFF before the even-bit inversion
    EXPECT_EQ(a[1], 0x2A);
    EXPECT_EQ(a[2], 0xD5);
    EXPECT_EQ(a[3], 0x55);
    G711ALawDecode(4, a, back);
    EXPECT_EQ(back[0], 32256);
    EXPECT_EQ(back[1], -32256);
    G711MuLawEncode(4, in, u);
    EXPECT_EQ(u[0], 0x80);
    EXPECT_EQ(u[1], 0x00);
    EXPECT_EQ(u[2], 0xFF);
    EXPECT_EQ(u[3], 0x7F);
    G711MuLawDecode(4, u, back);
    EXPECT_EQ(back[0], 32124);
    EXPECT_EQ(back[1], -32124);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[3], 0);
}

// Only the low byte carries the code: 0x7FAA decodes like the A-law code 0xAA above (32256), and
// 0xFF80 decodes like the mu-law code 0x80 (32124).
TEST(G711, DecodersIgnoreTheHighByte) {
    const int16_t codes[] = {static_cast<int16_t>(0x7FAA), static_cast<int16_t>(0xFF80)};
    int16_t a[2], u[2];
    G711ALawDecode(2, codes, a);
    G711MuLawDecode(2, codes, u);
    EXPECT_EQ(a[0], 32256);
    EXPECT_EQ(u[1], 32124);
}

}  // namespace
