/*
 * Computes a * b / c in 128-bit arithmetic, so the product cannot overflow, and rounds halves away
 * from zero through RoundedQuotient; MulDiv64 first tries a faster 64-bit path.
 */
#include "core/dsp/MulDiv.h"

#include <climits>
#include <cstdint>

namespace {

// Rounds n / d (d > 0) to nearest, halves away from zero.
__int128 RoundedQuotient(__int128 n, __int128 d) {
    const __int128 half = d / 2;
    // Example: 7 / 2 becomes (7 + 1) / 2 = 4, and -7 / 2 becomes (-7 - 1) / 2 = -4.
    return n >= 0 ? (n + half) / d : (n - half) / d;
}

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    __int128 n = static_cast<__int128>(a) * b;
    __int128 d = c;
    // Moving the divisor's sign onto the numerator meets RoundedQuotient's d > 0 rule.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const __int128 q = RoundedQuotient(n, d);
    // -2147483648 is rejected too, which keeps the accepted range symmetric.
    if (q > 2147483647 || q < -2147483647) return -1;
    return static_cast<int>(q);
}

int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
    int64_t product = 0;
    // These bounds keep product plus or minus c / 2 inside int64_t; a negative c takes the 128-bit
    // path instead.
    if (!__builtin_mul_overflow(a, b, &product) && c > 0 && product > INT64_MIN + c &&
        product < INT64_MAX - c) {
        // The usual case: the product fits in 64 bits.
        const int64_t half = c / 2;
        return product >= 0 ? (product + half) / c : (product - half) / c;
    }
    __int128 n = static_cast<__int128>(a) * b;
    __int128 d = c;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return static_cast<int64_t>(RoundedQuotient(n, d));
}
