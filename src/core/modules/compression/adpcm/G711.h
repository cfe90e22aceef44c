// ITU-T G.711 A-law and µ-law compression and expansion of 16-bit linear
// samples (left-justified, full scale ±32768), computed as the ITU-T G.191
// software tools do. A code is held in a 16-bit word: the low 8 bits are the
// octet as sent on the line (A-law with its even bits inverted, XOR 0x55;
// µ-law with all bits inverted), the high byte is 0. Bit 0x80 set means a
// non-negative sample.
//
// Encoding truncates: A-law looks at v >> 4, µ-law at v >> 2, and a negative
// v is quantised with the magnitude of its one's complement (~v), so v and
// -v-1 always get codes of equal magnitude.
//
// All functions are element-wise over `count` values (nothing for count <= 0);
// input and output are distinct caller-owned buffers. The decoders look only at
// the low 8 bits of each code word.
#pragma once

#include <cstdint>

void G711ALawEncode(int count, const int16_t* in, int16_t* out);
void G711ALawDecode(int count, const int16_t* in, int16_t* out);
void G711MuLawEncode(int count, const int16_t* in, int16_t* out);
void G711MuLawDecode(int count, const int16_t* in, int16_t* out);

// Single-value forms of the four conversions above.
uint8_t G711ALawFromLinear(int16_t v);
int16_t G711ALawToLinear(uint8_t code);
uint8_t G711MuLawFromLinear(int16_t v);
int16_t G711MuLawToLinear(uint8_t code);
