/*
 * These tests pin down the saturating fixed-point operators with worked values at the edges of
 * their ranges. They cover 16- and 32-bit arithmetic, shifts, rounding, normalisation, the
 * overflow flag and the double-precision helpers. The last two tests check the serial bit packing
 * and pitch parity from G729Common. Every test is independent and uses only literal inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/modules/applications/phoneline/g729/G729Common.h"
#include "core/modules/applications/phoneline/g729/G729Ops.h"

using namespace g729;

TEST(G729Ops, SixteenBitOperatorsSaturate) {
    EXPECT_EQ(Add(32000, 1000), 32767);
    EXPECT_EQ(Add(-32000, -1000), -32768);
    EXPECT_EQ(Sub(-32768, 1), -32768);
    EXPECT_EQ(Sub(100, -32768), 32767);
    EXPECT_EQ(Negate(-32768), 32767);
    EXPECT_EQ(AbsS(-32768), 32767);
    // Mult is (a·b)>>15: (−32768)² >> 15 = 32768 saturates to 32767, and −32768·16384 >> 15 =
    // −16384. The right shift floors, so −1·1 gives −1.
    EXPECT_EQ(Mult(-32768, -32768), 32767);
    EXPECT_EQ(Mult(-32768, 16384), -16384);
    EXPECT_EQ(Mult(-1, 1), -1);   // floors
    EXPECT_EQ(MultR(-32768, -32768), 32767);
    // MultR adds 0x4000 before shifting: 16384·3 = 49152, and (49152 + 16384) >> 15 = 2.
    EXPECT_EQ(MultR(16384, 3), 2);
    EXPECT_EQ(Shl(0x4000, 1), 32767);
    EXPECT_EQ(Shl(-0x4001, 1), -32768);
    EXPECT_EQ(Shl(3, 20), 32767);
    EXPECT_EQ(Shl(0, 20), 0);
    // A negative count shifts the other way: −8 shifted by −2 is −8 >> 2 = −2.
    EXPECT_EQ(Shl(-8, -2), -2);
    EXPECT_EQ(Shr(-1, 20), -1);
    EXPECT_EQ(Shr(-5, 1), -3);
    EXPECT_EQ(Shr(3, -14), 32767);
    // ShrR rounds half up: (5 + 1) >> 1 = 3 and (−5 + 1) >> 1 = −2, whereas Shr(−5, 1) floors to
    // −3.
    EXPECT_EQ(ShrR(5, 1), 3);
    EXPECT_EQ(ShrR(-5, 1), -2);
    EXPECT_EQ(ShrR(-32768, 15), -1);
    EXPECT_EQ(ShrR(1000, 16), 0);
    // DivS gives the Q15 quotient of num ≤ den: 1/3 gives 10922, which is floor(10922.67). Equal
    // operands give 32767, not 32768.
    EXPECT_EQ(DivS(1, 2), 16384);
    EXPECT_EQ(DivS(7, 7), 32767);
    EXPECT_EQ(DivS(1, 3), 10922);
    EXPECT_EQ(DivS(0, 9), 0);
}

TEST(G729Ops, ThirtyTwoBitOperatorsSaturate) {
    // LMult is 2·a·b: 2·(−32768)·32767 = −2147418112, while (−32768)² doubled saturates.
    EXPECT_EQ(LMult(-32768, -32768), kMax32);
    EXPECT_EQ(LMult(-32768, 32767), -2147418112);
    EXPECT_EQ(LAdd(kMax32, 1), kMax32);
    EXPECT_EQ(LAdd(kMin32, -1), kMin32);
    EXPECT_EQ(LSub(kMin32, 1), kMin32);
    EXPECT_EQ(LSub(0, kMin32), kMax32);
    EXPECT_EQ(LMac(kMax32 - 1, 1, 1), kMax32);
    EXPECT_EQ(LMsu(kMin32 + 1, 1, 1), kMin32);
    EXPECT_EQ(LNegate(kMin32), kMax32);
    EXPECT_EQ(LAbs(kMin32), kMax32);
    EXPECT_EQ(LShl(0x3fffffff, 1), 0x7ffffffe);
    EXPECT_EQ(LShl(0x40000000, 1), kMax32);
    // −0x40000000 doubled is exactly kMin32 and needs no saturation; one less saturates to the
    // same value.
    EXPECT_EQ(LShl(-0x40000000, 1), kMin32);
    EXPECT_EQ(LShl(-0x40000001, 1), kMin32);
    EXPECT_EQ(LShl(-1, 31), kMin32);
    EXPECT_EQ(LShl(-1, 40), kMin32);
    EXPECT_EQ(LShl(1, 40), kMax32);
    EXPECT_EQ(LShr(-1, 40), -1);
    EXPECT_EQ(LShr(-7, 1), -4);
    // A negative count turns LShr into a left shift: 1 << 31 saturates to kMax32.
    EXPECT_EQ(LShr(1, -31), kMax32);
    EXPECT_EQ(LShrR(-7, 1), -3);
    EXPECT_EQ(LShrR(kMin32, 31), -1);
    EXPECT_EQ(LShrR(12345, 32), 0);
    // Round adds 0x8000 and keeps the high half: 0x17fff gives 0x1ffff, so 1, and 0x18000 gives
    // 0x20000, so 2.
    EXPECT_EQ(Round(kMax32), 32767);
    EXPECT_EQ(Round(0x00017fff), 1);
    EXPECT_EQ(Round(0x00018000), 2);
    EXPECT_EQ(MacR(0, 16384, 1), 1);
    // LMult saturates to kMax32, and 0 − kMax32 = −2147483647. Adding 0x8000 and keeping the high
    // half gives −32768.
    EXPECT_EQ(MsuR(0, -32768, -32768), -32768);
    EXPECT_EQ(ExtractH(-65536), -1);
    EXPECT_EQ(ExtractL(0x12348765), static_cast<int16_t>(0x8765));
    EXPECT_EQ(LDepositH(-1), -65536);
}

TEST(G729Ops, Normalisation) {
    // NormS is the left shift that brings a value into [0x4000, 0x7fff] or [−0x8000, −0x4001].
    // Zero gives 0 and −1 gives 15.
    const struct { int16_t v; int16_t n; } s[] = {{0, 0}, {-1, 15}, {1, 14}, {0x4000, 0}, {0x3fff, 1}, {-32768, 0}, {-0x4000, 1}, {-0x4001, 0}, {-2, 14}};
    for (const auto& c : s) EXPECT_EQ(NormS(c.v), c.n) << c.v;
    const struct { int32_t v; int16_t n; } l[] = {{0, 0}, {-1, 31}, {1, 30}, {0x40000000, 0}, {kMin32, 0}, {-2, 30}, {0x00008000, 15}};
    for (const auto& c : l) EXPECT_EQ(NormL(c.v), c.n) << c.v;
}

TEST(G729Ops, OverflowFlagFollowsTheOperators) {
    bool ov = false;
    int32_t s = 0;
    // One LMac adds 2·32767² = 2147352578; the second one overflows, so the flag is set and the
    // sum saturates.
    for (int i = 0; i < 3; ++i) s = LMac(s, 32767, 32767, ov);
    EXPECT_TRUE(ov);
    EXPECT_EQ(s, kMax32);
    ov = false;
    // The sum goes 20000 and then back to 0, with no overflow along the way.
    s = LMac(LMac(0, 100, 100, ov), -100, 100, ov);
    EXPECT_FALSE(ov);
    // The 32-bit operators only ever set the flag.
    ov = true;
    LAdd(1, 1, ov);
    EXPECT_TRUE(ov);
    // The 16-bit ones report on their own result.
    ov = true;
    EXPECT_EQ(Add(1, 1, ov), 2);
    EXPECT_FALSE(ov);
    EXPECT_EQ(Sub(-32768, 1, ov), -32768);
    EXPECT_TRUE(ov);
    ov = false;
    EXPECT_EQ(Round(kMax32 - 10, ov), 32767);
    EXPECT_TRUE(ov);
    ov = false;
    LShl(0x20000000, 2, ov);
    EXPECT_TRUE(ov);
    ov = false;
    LMult(-32768, -32768, ov);
    EXPECT_TRUE(ov);
}

TEST(G729Ops, DoublePrecisionHelpers) {
    int16_t hi, lo;
    // lo holds the low 16 bits halved, so LComp rebuilds the value without its lowest bit.
    LExtract(0x12345678, hi, lo);
    EXPECT_EQ(hi, 0x1234);
    EXPECT_EQ(LComp(hi, lo), 0x12345678 & ~1);
    // 0.5 x 0.5 = 0.25 (Q31)
    LExtract(0x40000000, hi, lo);
    // 0x40000000 is 0.5 in Q31, and 16384 is 0.5 in Q15. Both products are 0.25, which is
    // 0x20000000.
    EXPECT_EQ(Mpy32(hi, lo, hi, lo), 0x20000000);
    EXPECT_EQ(Mpy32By16(hi, lo, 16384), 0x20000000);
    // 0.25 / 0.5 = 0.5
    EXPECT_NEAR(Div32(0x20000000, hi, lo), 0x40000000, 16);
    int16_t e, f;
    // 1024 = 2^10, so the exponent is 10 and the fraction is 0. Pow2(10, 0) inverts this.
    Log2(1024, e, f);
    EXPECT_EQ(e, 10);
    EXPECT_EQ(f, 0);
    Log2(0, e, f);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Pow2(10, 0), 1024);
    // A zero input returns this fixed value. The loop below allows a relative error of 0.2%.
    EXPECT_EQ(InvSqrt(0), 0x3fffffff);
    // 1 / sqrt(x) of an integer x, in Q30.
    for (int32_t x : {1, 4, 1000, 123456789, kMax32}) EXPECT_NEAR(InvSqrt(x) / 1073741824.0, 1.0 / std::sqrt(double(x)), 2e-3 / std::sqrt(double(x))) << x;
}

TEST(G729Common, SerialPackingRoundTripsBothRates) {
    const int16_t prm8[kParams8k] = {0xA5, 0x3C7, 0x81, 1, 0x1ABC, 0x9, 0x55, 0x13, 0x0F0F, 0x6, 0x2A};
    int16_t words[kSerialWords];
    // Each bit becomes one word after the sync word and the bit count: 80 bits at 8 kbit/s and 64
    // at 6.4 kbit/s.
    ParamsToSerial(prm8, Rate::k8000, words);
    EXPECT_EQ(words[0], kSyncWord);
    EXPECT_EQ(words[1], 80);
    // Most significant bit first: 0xA5 = 1010 0101.
    const int16_t first[8] = {kBitOne, kBitZero, kBitOne, kBitZero, kBitZero, kBitOne, kBitZero, kBitOne};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[2 + i], first[i]);
    int16_t back[kMaxParams] = {};
    SerialToParams(words + 2, Rate::k8000, back);
    for (int i = 0; i < kParams8k; ++i) EXPECT_EQ(back[i], prm8[i]) << i;
    const int16_t prm6[kParams6k] = {0x7F, 0x2AA, 0xC3, 0x1FF, 2, 0x2D, 0xA, 0x101, 1, 0x3F};
    ParamsToSerial(prm6, Rate::k6400, words);
    EXPECT_EQ(words[1], 64);
    SerialToParams(words + 2, Rate::k6400, back);
    for (int i = 0; i < kParams6k; ++i) EXPECT_EQ(back[i], prm6[i]) << i;
}

TEST(G729Common, PitchParityCoversTheSixTopBits) {
    for (int idx = 0; idx < 256; ++idx) {
        int ones = 0;
        // The parity covers bits 2 to 7 of the index. p = (ones + 1) & 1, so the six bits plus p
        // always hold an odd count of ones; for example, idx 4 has one bit set, so p = 0.
        // CheckPitchParity returns 0 on a match and 1 otherwise.
        for (int b = 2; b < 8; ++b) ones += (idx >> b) & 1;
        const int16_t p = PitchParity(static_cast<int16_t>(idx));
        EXPECT_EQ(p, (ones + 1) & 1) << idx;
        EXPECT_EQ(CheckPitchParity(static_cast<int16_t>(idx), p), 0);
        EXPECT_EQ(CheckPitchParity(static_cast<int16_t>(idx), static_cast<int16_t>(p ^ 1)), 1);
    }
}
