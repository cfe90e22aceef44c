/*
 * Converts between 16-bit linear samples and 8-bit G.711 A-law and µ-law codes one value at a
 * time, and applies those conversions over buffers whose 16-bit words carry each code in their low
 * byte.
 */
#include "core/modules/compression/adpcm/G711.h"

uint8_t G711ALawFromLinear(int16_t v) {
    // 11-bit magnitude of the top 12 bits; one's complement for negatives.
    int m = (v < 0 ? ~static_cast<int>(v) : static_cast<int>(v)) >> 4;
    // Values above 15 are shifted down until they fit 5 bits, counting the exponent. For example,
    // v = 1000 gives m = 62, which shifts once to 31 with exponent 2, so m becomes 15 + 32 = 47:
    // segment 2, mantissa 15.
    if (m > 15) {
        int exponent = 1;
        while (m > 31) {
            m >>= 1;
            ++exponent;
        }
        m = m - 16 + 16 * exponent;
    }
    if (v >= 0) m |= 0x80;
    return static_cast<uint8_t>(m ^ 0x55);
}

int16_t G711ALawToLinear(uint8_t code) {
    const int t = (code ^ 0x55) & 0x7F;
    const int exponent = t >> 4;
    int mantissa = t & 0x0F;
    if (exponent > 0) mantissa += 16;
    int value = mantissa * 16 + 8;
    // Decoding that code gives mantissa 31 and 31 * 16 + 8 = 504, shifted once to 1008.
    if (exponent > 1) value <<= exponent - 1;
    return static_cast<int16_t>(code < 128 ? -value : value);
}

uint8_t G711MuLawFromLinear(int16_t v) {
    // For example, v = 1000 gives a = 250 + 33 = 283, and 283 >> 6 = 4 takes three shifts to
    // clear, so segment = 4. The mantissa is (283 >> 4) & 15 = 1, giving code 4 * 16 + 15 - 1 =
    // 78, then 206 with the sign bit.
    int a = ((v < 0 ? ~static_cast<int>(v) : static_cast<int>(v)) >> 2) + 33;
    if (a > 8191) a = 8191;
    int segment = 1;
    for (int rest = a >> 6; rest != 0; rest >>= 1) ++segment;
    int code = (8 - segment) * 16 + 15 - ((a >> segment) & 0x0F);
    if (v >= 0) code |= 0x80;
    return static_cast<uint8_t>(code);
}

int16_t G711MuLawToLinear(uint8_t code) {
    const int n = ~code & 0xFF;
    const int exponent = (n >> 4) & 7;
    const int mantissa = n & 0x0F;
    const int step = 4 << (exponent + 1);
    // Decoding 206 gives exponent 3, mantissa 1 and step 64, so the value is 1024 + 64 + 32 - 132
    // = 988.
    const int value = (128 << exponent) + step * mantissa + step / 2 - 132;
    return static_cast<int16_t>(code < 128 ? -value : value);
}

void G711ALawEncode(int count, const int16_t* in, int16_t* out) {
    for (int i = 0; i < count; ++i) out[i] = G711ALawFromLinear(in[i]);
}

void G711ALawDecode(int count, const int16_t* in, int16_t* out) {
    // Only the low byte of each word is decoded, so a high byte that is not zero is ignored.
    for (int i = 0; i < count; ++i) out[i] = G711ALawToLinear(static_cast<uint8_t>(in[i] & 0xFF));
}

void G711MuLawEncode(int count, const int16_t* in, int16_t* out) {
    for (int i = 0; i < count; ++i) out[i] = G711MuLawFromLinear(in[i]);
}

void G711MuLawDecode(int count, const int16_t* in, int16_t* out) {
    for (int i = 0; i < count; ++i) out[i] = G711MuLawToLinear(static_cast<uint8_t>(in[i] & 0xFF));
}
