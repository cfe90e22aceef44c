// Multiply-then-divide with a 64-bit intermediate product, rounded to the
// nearest integer with halves away from zero (0.5 -> 1, -0.5 -> -1).
#pragma once

#include <cstdint>

// a * b / c rounded as above; -1 when c is 0 or the result does not fit in a
// 32-bit int (beyond +-2147483647). A true result of -1 is indistinguishable.
int MulDiv(int a, int b, int c);

// The same rounding for 64-bit operands (128-bit intermediate product); c must
// not be 0 and the result must fit in 64 bits. Used where a factor may pass the
// 32-bit range.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c);
