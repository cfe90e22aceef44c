// The 16/32-bit fixed-point arithmetic of the G.729 coder: saturating
// operators whose results are defined to the bit (the coder is bit exact
// only with exactly these), and the double-precision helpers built on them.
//
// A few steps of the coder look at whether an operation saturated. Each
// operator that can saturate has a second form that takes a `bool& ov`: the
// 32-bit ones and the shifts set it on saturation and leave it alone
// otherwise; the 16-bit Add, Sub, Mult and MultR set it to whether they
// saturated. Nothing is kept anywhere else.
//
// The operators compute the results that the basic operators of the ITU-T
// fixed-point C description of G.729 with Annex D, version 1.3 (ITU-T G.729
// Software Package Release 2, November 2006) (basic_op.c) define; their
// implementation is ours. LExtract, LComp, Mpy32 and Mpy32By16 follow
// L_Extract, L_Comp, Mpy_32 and Mpy_32_16 of oper_32b.c statement by
// statement.
//
// The description's notice (readme.txt of the package, "SOFTWARE AND
// INTELLECTUAL PROPERTY"), which goes with this code derived from it as with
// its tables:
//   This software package is provided as part of ITU-T Recommendation G.729D.
//
//           Original Copyright (c) 1995, AT&T, France Telecom, NTT,
//           Universite de Sherbrooke.
//           All rights reserved.
//           +
//           Copyright (c) 1998, Ericsson, NTT.
//           All rights reserved.
//
// The terms under which the authors give the C description, version 1.3,
// follow it there; README.md (Licence) quotes them whole.
#pragma once

#include <cstdint>

namespace g729 {

constexpr int32_t kMax32 = 0x7fffffff;
constexpr int32_t kMin32 = static_cast<int32_t>(0x80000000u);
constexpr int16_t kMax16 = 0x7fff;
constexpr int16_t kMin16 = -0x8000;

// ---- 16-bit ----------------------------------------------------------------

inline int16_t Sat16(int32_t x) {
    return static_cast<int16_t>(x > kMax16 ? kMax16 : (x < kMin16 ? kMin16 : x));
}
inline int16_t Sat16(int32_t x, bool& ov) {
    ov = x > kMax16 || x < kMin16;
    return Sat16(x);
}

inline int16_t Add(int16_t a, int16_t b) { return Sat16(int32_t{a} + b); }
inline int16_t Add(int16_t a, int16_t b, bool& ov) { return Sat16(int32_t{a} + b, ov); }
inline int16_t Sub(int16_t a, int16_t b) { return Sat16(int32_t{a} - b); }
inline int16_t Sub(int16_t a, int16_t b, bool& ov) { return Sat16(int32_t{a} - b, ov); }
inline int16_t Negate(int16_t a) { return a == kMin16 ? kMax16 : static_cast<int16_t>(-a); }
inline int16_t AbsS(int16_t a) { return a == kMin16 ? kMax16 : static_cast<int16_t>(a < 0 ? -a : a); }

// (a x b) >> 15, saturated (only -1 x -1 saturates).
inline int16_t Mult(int16_t a, int16_t b) { return Sat16((int32_t{a} * b) >> 15); }
inline int16_t Mult(int16_t a, int16_t b, bool& ov) { return Sat16((int32_t{a} * b) >> 15, ov); }
// The same rounded.
inline int16_t MultR(int16_t a, int16_t b) { return Sat16((int32_t{a} * b + 0x4000) >> 15); }
inline int16_t MultR(int16_t a, int16_t b, bool& ov) { return Sat16((int32_t{a} * b + 0x4000) >> 15, ov); }

inline int16_t Shl(int16_t a, int n, bool& ov);
inline int16_t Shr(int16_t a, int n, bool& ov);

// Arithmetic shift right by n (left for n < 0, saturating).
inline int16_t Shr(int16_t a, int n) {
    if (n < 0) {
        bool ov = false;
        return Shl(a, -n, ov);
    }
    if (n >= 15) return a < 0 ? -1 : 0;
    return static_cast<int16_t>(a >> n);
}
inline int16_t Shr(int16_t a, int n, bool& ov) {
    if (n < 0) return Shl(a, -n, ov);
    return Shr(a, n);
}
// Shift left by n (right for n < 0), saturating.
inline int16_t Shl(int16_t a, int n, bool& ov) {
    if (n < 0) return Shr(a, -n);
    if (n > 15) {
        if (a == 0) return 0;
        ov = true;
        return a > 0 ? kMax16 : kMin16;
    }
    const int32_t r = int32_t{a} * (int32_t{1} << n);
    if (r != static_cast<int16_t>(r)) {
        ov = true;
        return a > 0 ? kMax16 : kMin16;
    }
    return static_cast<int16_t>(r);
}
inline int16_t Shl(int16_t a, int n) {
    bool ov = false;
    return Shl(a, n, ov);
}
// Shift right by n with rounding (n > 15 gives 0).
inline int16_t ShrR(int16_t a, int n) {
    if (n > 15) return 0;
    int16_t r = Shr(a, n);
    if (n > 0 && (a & (1 << (n - 1))) != 0) ++r;
    return r;
}

// Left shifts that normalise a (0 for 0, 15 for -1).
inline int16_t NormS(int16_t a) {
    if (a == 0) return 0;
    if (a == -1) return 15;
    const uint32_t v = static_cast<uint32_t>(a < 0 ? ~a : a) & 0xffffu;
    return static_cast<int16_t>(__builtin_clz(v) - 17);
}

// a / b in Q15 for 0 <= a <= b, b > 0 (a == b gives 32767). Operands outside
// that range give 0.
inline int16_t DivS(int16_t a, int16_t b) {
    if (a < 0 || b <= 0 || a > b || a == 0) return 0;
    if (a == b) return kMax16;
    return static_cast<int16_t>((int32_t{a} << 15) / b);
}

// ---- 32-bit ----------------------------------------------------------------

inline int32_t LAdd(int32_t a, int32_t b, bool& ov) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        ov = true;
        return a < 0 ? kMin32 : kMax32;
    }
    return r;
}
inline int32_t LAdd(int32_t a, int32_t b) {
    bool ov = false;
    return LAdd(a, b, ov);
}
inline int32_t LSub(int32_t a, int32_t b, bool& ov) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) {
        ov = true;
        return a < 0 ? kMin32 : kMax32;
    }
    return r;
}
inline int32_t LSub(int32_t a, int32_t b) {
    bool ov = false;
    return LSub(a, b, ov);
}
inline int32_t LNegate(int32_t a) { return a == kMin32 ? kMax32 : -a; }
inline int32_t LAbs(int32_t a) { return a == kMin32 ? kMax32 : (a < 0 ? -a : a); }

// 2 a b, saturated (only -1 x -1 saturates).
inline int32_t LMult(int16_t a, int16_t b, bool& ov) {
    const int32_t p = int32_t{a} * b;
    if (p == 0x40000000) {
        ov = true;
        return kMax32;
    }
    return p * 2;
}
inline int32_t LMult(int16_t a, int16_t b) {
    bool ov = false;
    return LMult(a, b, ov);
}
inline int32_t LMac(int32_t acc, int16_t a, int16_t b) { return LAdd(acc, LMult(a, b)); }
inline int32_t LMac(int32_t acc, int16_t a, int16_t b, bool& ov) { return LAdd(acc, LMult(a, b, ov), ov); }
inline int32_t LMsu(int32_t acc, int16_t a, int16_t b) { return LSub(acc, LMult(a, b)); }
inline int32_t LMsu(int32_t acc, int16_t a, int16_t b, bool& ov) { return LSub(acc, LMult(a, b, ov), ov); }

inline int16_t ExtractH(int32_t a) { return static_cast<int16_t>(a >> 16); }
inline int16_t ExtractL(int32_t a) { return static_cast<int16_t>(a); }
inline int32_t LDepositH(int16_t a) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16); }
inline int32_t LDepositL(int16_t a) { return a; }

// Upper half after adding 0x8000 (saturating).
inline int16_t Round(int32_t a) { return ExtractH(LAdd(a, 0x8000)); }
inline int16_t Round(int32_t a, bool& ov) { return ExtractH(LAdd(a, 0x8000, ov)); }
inline int16_t MacR(int32_t acc, int16_t a, int16_t b) { return Round(LMac(acc, a, b)); }
inline int16_t MsuR(int32_t acc, int16_t a, int16_t b) { return Round(LMsu(acc, a, b)); }

inline int32_t LShl(int32_t a, int n, bool& ov);
// Arithmetic shift right by n (left for n < 0, saturating).
inline int32_t LShr(int32_t a, int n) {
    if (n < 0) {
        bool ov = false;
        return LShl(a, -n, ov);
    }
    if (n >= 31) return a < 0 ? -1 : 0;
    return a >> n;
}
inline int32_t LShr(int32_t a, int n, bool& ov) {
    if (n < 0) return LShl(a, -n, ov);
    return LShr(a, n);
}
// Shift left by n (right for n < 0), saturating.
inline int32_t LShl(int32_t a, int n, bool& ov) {
    if (n <= 0) return LShr(a, -n);
    if (n >= 32) {
        if (a == 0) return 0;
        ov = true;
        return a > 0 ? kMax32 : kMin32;
    }
    if (a > (kMax32 >> n)) {
        ov = true;
        return kMax32;
    }
    if (a < (kMin32 >> n)) {
        ov = true;
        return kMin32;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}
inline int32_t LShl(int32_t a, int n) {
    bool ov = false;
    return LShl(a, n, ov);
}
// Shift right by n with rounding (n > 31 gives 0).
inline int32_t LShrR(int32_t a, int n) {
    if (n > 31) return 0;
    int32_t r = LShr(a, n);
    if (n > 0 && (a & (int32_t{1} << (n - 1))) != 0) ++r;
    return r;
}

// Left shifts that normalise a (0 for 0, 31 for -1).
inline int16_t NormL(int32_t a) {
    if (a == 0) return 0;
    if (a == -1) return 31;
    const uint32_t v = static_cast<uint32_t>(a < 0 ? ~a : a);
    return static_cast<int16_t>(__builtin_clz(v) - 1);
}

// ---- double precision (hi, lo): value = hi << 16 + lo << 1 -------------------

inline void LExtract(int32_t x, int16_t& hi, int16_t& lo) {
    hi = ExtractH(x);
    lo = ExtractL(LMsu(LShr(x, 1), hi, 16384));
}
inline int32_t LComp(int16_t hi, int16_t lo) { return LMac(LDepositH(hi), lo, 1); }
inline int32_t Mpy32(int16_t hi1, int16_t lo1, int16_t hi2, int16_t lo2) {
    int32_t x = LMult(hi1, hi2);
    x = LMac(x, Mult(hi1, lo2), 1);
    return LMac(x, Mult(lo1, hi2), 1);
}
inline int32_t Mpy32By16(int16_t hi, int16_t lo, int16_t n) {
    return LMac(LMult(hi, n), Mult(lo, n), 1);
}
// num / denom for 0 < num < denom, denom normalised (denom_hi >= 16384), Q31.
int32_t Div32(int32_t num, int16_t denomHi, int16_t denomLo);

// 2^(exponent.fraction), fraction in Q15; Q0 result.
int32_t Pow2(int16_t exponent, int16_t fraction);
// log2(x) for x > 0 as exponent and Q15 fraction (both 0 for x <= 0).
void Log2(int32_t x, int16_t& exponent, int16_t& fraction);
// 1 / sqrt(x) in Q30 for x > 0 (x <= 0 gives 0x3fffffff).
int32_t InvSqrt(int32_t x);

}  // namespace g729
