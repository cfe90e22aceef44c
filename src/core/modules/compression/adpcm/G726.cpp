// G.726 computed block by block. Every block works on the bit patterns the
// Recommendation defines for its variables (TC: two's complement, SM: sign and
// magnitude, FL: the 11-bit floating format of sign, 4-bit exponent and 6-bit
// mantissa), held unsigned in int; the widths are given per variable.
#include "core/modules/compression/adpcm/G726.h"

#include <algorithm>
#include <bit>

#include "core/modules/compression/adpcm/G711.h"

namespace {

// Per-rate tables, indexed by the magnitude |I| of the ADPCM code.
struct RateTables {
    int levels;             // number of magnitudes |I|
    const int* decisions;   // QUAN: |I| is the number of these that DLN reaches (levels - 1 of them)
    const int* dqln;        // RECONST: log of the reconstructed magnitude, log2 x 128 (-2048 stands for -inf)
    const int* w;           // FUNCTW: scale-factor multiplier W, x 16
    const int* f;           // FUNCTF: speed-control weight F
};

constexpr int kDecisions2[] = {261};
constexpr int kDqln2[] = {116, 365};
constexpr int kW2[] = {-22, 439};
constexpr int kF2[] = {0, 7};

constexpr int kDecisions3[] = {8, 218, 331};
constexpr int kDqln3[] = {-2048, 135, 273, 373};
constexpr int kW3[] = {-4, 30, 137, 582};
constexpr int kF3[] = {0, 1, 2, 7};

constexpr int kDecisions4[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int kDqln4[] = {-2048, 4, 135, 213, 273, 323, 373, 425};
constexpr int kW4[] = {-12, 18, 41, 64, 112, 198, 355, 1122};
constexpr int kF4[] = {0, 0, 0, 1, 1, 1, 3, 7};

constexpr int kDecisions5[] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int kDqln5[] = {-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566};
constexpr int kW5[] = {14, 14, 24, 39, 40, 41, 58, 100, 141, 179, 219, 280, 358, 440, 529, 696};
constexpr int kF5[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

constexpr RateTables kTables[4] = {
    {2, kDecisions2, kDqln2, kW2, kF2},
    {4, kDecisions3, kDqln3, kW3, kF3},
    {8, kDecisions4, kDqln4, kW4, kF4},
    {16, kDecisions5, kDqln5, kW5, kF5},
};

int BitLength(int m) { return static_cast<int>(std::bit_width(static_cast<unsigned>(m))); }

// Two's complement pattern of `bits` bits to a signed value, and back.
int Signed(int pattern, int bits) {
    return (pattern >> (bits - 1)) ? pattern - (1 << bits) : pattern;
}
int Pattern(int value, int bits) { return value & ((1 << bits) - 1); }

// EXPAND: G.711 code (line form) to 14-bit TC linear SL. Both laws come out on
// the same scale (A-law values doubled).
int Expand(int code, bool alaw) {
    const int linear16 = alaw ? G711ALawToLinear(static_cast<uint8_t>(code))
                              : G711MuLawToLinear(static_cast<uint8_t>(code));
    return Pattern(linear16 >> 2, 14);
}

// FMULT: product of a predictor coefficient AN (16-bit TC) and a history
// value SRN (11-bit FL), as a 16-bit TC partial estimate.
int Fmult(int an, int srn) {
    const int ans = an >> 15;
    const int anmag = ans == 0 ? an >> 2 : (16384 - (an >> 2)) & 8191;
    const int anexp = BitLength(anmag);
    const int anmant = anmag == 0 ? 32 : (anmag << 6) >> anexp;
    const int srns = srn >> 10;
    const int srnexp = (srn >> 6) & 15;
    const int srnmant = srn & 63;
    const int wans = srns ^ ans;
    const int wanexp = srnexp + anexp;
    const int wanmant = (srnmant * anmant + 48) >> 4;
    const int wanmag = wanexp <= 26 ? (wanmant << 7) >> (26 - wanexp)
                                    : ((wanmant << 7) << (wanexp - 26)) & 32767;
    return wans ? (65536 - wanmag) & 65535 : wanmag;
}

// FMULT over the eight sections and ACCUM: signal estimate SE and its zero
// part SEZ (15-bit TC).
void Accum(const G726State& s, int& se, int& sez) {
    int sezi = 0;
    for (int n = 0; n < 6; ++n) sezi += Fmult(Pattern(s.b[n], 16), s.dq[n]);
    sezi &= 65535;
    const int sei = (sezi + Fmult(Pattern(s.a[1], 16), s.sr[1]) + Fmult(Pattern(s.a[0], 16), s.sr[0])) & 65535;
    sez = sezi >> 1;
    se = sei >> 1;
}

// LIMA and MIX: scale factor Y (13-bit) from YU, YL and AP.
int Mix(int yu, int yl, int ap) {
    const int al = ap >= 256 ? 64 : ap >> 2;
    const int dif = (yu + 16384 - (yl >> 6)) & 16383;
    const int difs = dif >> 13;
    const int difm = difs ? (16384 - dif) & 8191 : dif;
    const int prodm = (difm * al) >> 6;
    const int prod = difs ? (16384 - prodm) & 16383 : prodm;
    return ((yl >> 6) + prod) & 8191;
}

// SUBTA: difference D (16-bit TC) of SL (14-bit TC) and SE (15-bit TC).
int Subta(int sl, int se) {
    const int sli = (sl >> 13) ? sl + 49152 : sl;
    const int sei = (se >> 14) ? se + 32768 : se;
    return (sli + 65536 - sei) & 65535;
}

// LOG: DL (11-bit: 4-bit exponent, 7-bit mantissa of log2 |D|) and sign DS.
void Log(int d, int& dl, int& ds) {
    ds = d >> 15;
    const int dqm = ds ? (65536 - d) & 32767 : d;
    const int exp = dqm == 0 ? 0 : BitLength(dqm) - 1;
    const int mant = ((dqm << 7) >> exp) & 127;
    dl = (exp << 7) + mant;
}

// SUBTB: log of the normalised difference DLN (12-bit TC).
int Subtb(int dl, int y) { return (dl + 4096 - (y >> 2)) & 4095; }

// QUAN: ADPCM code I from DLN and the sign DS. The all-zero code is never
// produced at 24, 32 and 40 kbit/s: magnitude 0 goes out as all ones.
int Quan(int dln, int ds, int rate) {
    const RateTables& t = kTables[rate - 2];
    const int value = Signed(dln, 12);
    int magnitude = 0;
    while (magnitude < t.levels - 1 && value >= t.decisions[magnitude]) ++magnitude;
    const int ones = (1 << rate) - 1;
    if (ds) return ones - magnitude;
    if (magnitude == 0 && rate > 2) return ones;
    return magnitude;
}

// Magnitude |I| of a code: codes with the sign bit set count down from all ones.
int CodeMagnitude(int code, int rate) {
    return (code >> (rate - 1)) ? ((1 << rate) - 1) - code : code;
}

// RECONST, ADDA and ANTILOG: quantised difference DQ (16-bit SM) from the
// code and Y.
int Reconstruct(int code, int rate, int y) {
    const int dqs = code >> (rate - 1);
    const int dqln = Pattern(kTables[rate - 2].dqln[CodeMagnitude(code, rate)], 12);
    const int dql = (dqln + (y >> 2)) & 4095;
    const int ds = dql >> 11;
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    const int dqmag = ds ? 0 : (dqt << 7) >> (14 - dex);
    return (dqs << 15) + dqmag;
}

// SM (16-bit) to TC (16-bit).
int SmToTc(int dq) { return (dq >> 15) ? (65536 - (dq & 32767)) & 65535 : dq; }

// FLOATA / FLOATB: a 15-bit magnitude with sign to the 11-bit floating format.
int ToFloat(int sign, int mag) {
    const int exp = BitLength(mag);
    const int mant = mag == 0 ? 32 : (mag << 6) >> exp;
    return (sign << 10) + (exp << 6) + mant;
}

// Leak term -x >> shift of a 16-bit TC coefficient, as 16-bit TC.
int Leak(int coefficient, int shift) {
    const int shifted = (coefficient >> 15) ? (coefficient >> shift) + (65536 - (65536 >> shift))
                                            : coefficient >> shift;
    return (65536 - shifted) & 65535;
}

// Everything after the inverse quantiser: reconstructed signal, adaptation of
// scale factor, speed control and predictor, tone and transition detection,
// and the delays. Returns SR (16-bit TC).
int Adapt(G726State& s, int rate, int code, int y, int dq, int se, int sez) {
    const int magnitude = CodeMagnitude(code, rate);
    const RateTables& t = kTables[rate - 2];

    // ADDB: reconstructed signal. The sum wraps modulo 2^16 as the
    // Recommendation defines it (deliberately not saturated: the 40 kbit/s
    // decoder test sequences reach the wrap and expect it).
    const int dqi = SmToTc(dq);
    const int sei = (se >> 14) ? se + 32768 : se;
    const int sr = (dqi + sei) & 65535;

    // ADDC: sign of the partial signal estimate.
    const int sezi = (sez >> 14) ? sez + 32768 : sez;
    const int dqsez = (dqi + sezi) & 65535;
    const int pk0 = dqsez >> 15;
    const int sigpk = dqsez == 0 ? 1 : 0;

    // FUNCTW, FILTD, LIMB: fast scale factor.
    const int wi = Pattern(t.w[magnitude], 12);
    int dif = ((wi << 5) + 131072 - y) & 131071;
    int difsx = (dif >> 16) ? (dif >> 5) + 4096 : dif >> 5;
    const int yut = (y + difsx) & 8191;
    const int geul = ((yut + 11264) & 16383) >> 13;
    const int gell = ((yut + 15840) & 16383) >> 13;
    const int yup = gell == 1 ? 544 : geul == 0 ? 5120 : yut;

    // FILTE: slow scale factor.
    const int yl = s.yl;
    dif = (yup + ((1048576 - yl) >> 6)) & 16383;
    difsx = (dif >> 13) ? dif + 507904 : dif;
    const int ylp = (yl + difsx) & 524287;

    // FUNCTF, FILTA, FILTB: short- and long-term averages.
    const int fi = t.f[magnitude];
    const int dms = Pattern(s.dms, 12);
    dif = ((fi << 9) + 8192 - dms) & 8191;
    difsx = (dif >> 12) ? (dif >> 5) + 3840 : dif >> 5;
    const int dmsp = (difsx + dms) & 4095;
    const int dml = Pattern(s.dml, 14);
    dif = ((fi << 11) + 32768 - dml) & 32767;
    difsx = (dif >> 14) ? (dif >> 7) + 16128 : dif >> 7;
    const int dmlp = (difsx + dml) & 16383;

    // UPA2, LIMC: second pole coefficient.
    const int a1 = Pattern(s.a[0], 16);
    const int a2 = Pattern(s.a[1], 16);
    const int pks1 = pk0 ^ s.pk[0];
    const int pks2 = pk0 ^ s.pk[1];
    const int uga2a = pks2 ? 114688 : 16384;
    int fa1;
    if ((a1 >> 15) == 0) {
        fa1 = a1 <= 8191 ? a1 << 2 : 8191 << 2;
    } else {
        fa1 = a1 >= 57345 ? (a1 << 2) & 131071 : 24577 << 2;
    }
    const int fa = pks1 ? fa1 : (131072 - fa1) & 131071;
    const int uga2b = (uga2a + fa) & 131071;
    int uga2 = 0;
    if (sigpk == 0) uga2 = (uga2b >> 16) ? (uga2b >> 7) + 64512 : uga2b >> 7;
    const int ua2 = (uga2 + Leak(a2, 7)) & 65535;
    const int a2t = (a2 + ua2) & 65535;
    int a2p = a2t;
    if (a2t >= 32768 && a2t <= 53248) a2p = 53248;
    else if (a2t >= 12288 && a2t <= 32767) a2p = 12288;

    // UPA1, LIMD: first pole coefficient.
    int uga1 = 0;
    if (sigpk == 0) uga1 = pks1 ? 65344 : 192;
    const int ua1 = (uga1 + Leak(a1, 8)) & 65535;
    const int a1t = Signed((a1 + ua1) & 65535, 16);
    const int a1ul = 15360 - Signed(a2p, 16);
    const int a1ll = -a1ul;
    int a1p = a1t < a1ll ? a1ll : a1t > a1ul ? a1ul : a1t;

    // XOR, UPB: zero coefficients.
    const int dqs = dq >> 15;
    const int dqmag = dq & 32767;
    const int leakShift = rate == 5 ? 9 : 8;
    int bp[6];
    for (int n = 0; n < 6; ++n) {
        const int bn = Pattern(s.b[n], 16);
        int ugbn = 0;
        if (dqmag != 0) ugbn = ((s.dq[n] >> 10) ^ dqs) ? 65408 : 128;
        bp[n] = (bn + ((ugbn + Leak(bn, leakShift)) & 65535)) & 65535;
    }

    // TONE, TRANS, TRIGB: tone and transition detection.
    const int tdp = (a2p >= 32768 && a2p < 53760) ? 1 : 0;
    const int ylint = yl >> 15;
    const int ylfrac = (yl >> 10) & 31;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const int tr = (dqmag > dqthr && s.td == 1) ? 1 : 0;

    // SUBTC, FILTC, TRIGA: speed control.
    dif = ((dmsp << 2) + 32768 - dmlp) & 32767;
    const int difm = (dif >> 14) ? (32768 - dif) & 16383 : dif;
    const int dthr = dmlp >> 3;
    const int ax = (y >= 1536 && difm < dthr && tdp == 0) ? 0 : 1;
    const int ap = Pattern(s.ap, 10);
    dif = ((ax << 9) + 2048 - ap) & 2047;
    difsx = (dif >> 10) ? (dif >> 4) + 896 : dif >> 4;
    const int app = (difsx + ap) & 1023;
    const int apr = tr ? 256 : app;

    // FLOATA, FLOATB and the delays.
    for (int n = 5; n > 0; --n) s.dq[n] = s.dq[n - 1];
    s.dq[0] = static_cast<int16_t>(ToFloat(dqs, dqmag));
    const int srs = sr >> 15;
    s.sr[1] = s.sr[0];
    s.sr[0] = static_cast<int16_t>(ToFloat(srs, srs ? (65536 - sr) & 32767 : sr));
    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);
    if (tr) {
        a1p = 0;
        a2p = 0;
        for (int& v : bp) v = 0;
    }
    s.a[0] = static_cast<int16_t>(a1p);
    s.a[1] = static_cast<int16_t>(Signed(a2p, 16));
    for (int n = 0; n < 6; ++n) s.b[n] = static_cast<int16_t>(Signed(bp[n], 16));
    s.td = static_cast<int16_t>(tr ? 0 : tdp);
    s.dms = static_cast<int16_t>(dmsp);
    s.dml = static_cast<int16_t>(dmlp);
    s.ap = static_cast<int16_t>(apr);
    s.yu = static_cast<int16_t>(yup);
    s.yl = ylp;
    return sr;
}

// COMPRESS: reconstructed signal SR (16-bit TC) to a G.711 code (line form).
// SR is taken as sign IS and 15-bit magnitude IM (so -32768 is a negative
// zero). The µ-law quantises the magnitude; the A-law quantises a negative
// value by the magnitude of its one's complement. Both are the G.711 encoders
// on the 16-bit scale fed with the value that has that behaviour.
int Compress(int sr, bool alaw) {
    const int is = sr >> 15;
    const int im = is ? (65536 - sr) & 32767 : sr;
    if (!is) {
        const auto v = static_cast<int16_t>(std::min(4 * im, 32767));
        return alaw ? G711ALawFromLinear(v) : G711MuLawFromLinear(v);
    }
    if (alaw) return G711ALawFromLinear(static_cast<int16_t>(im == 0 ? -1 : std::max(-4 * im, -32768)));
    return G711MuLawFromLinear(static_cast<int16_t>(std::max(-4 * im - 1, -32768)));
}

// SYNC: re-quantises the G.711 code SP and moves it one level up or down when
// its ADPCM code would differ from the received one.
int Sync(int code, int sp, int se, int y, int rate, bool alaw) {
    int dlx, dsx;
    Log(Subta(Expand(sp, alaw), se), dlx, dsx);
    const int id = Quan(Subtb(dlx, y), dsx, rate);
    if (id == code) return sp;
    const int signBit = 1 << (rate - 1);
    const bool lower = (id ^ signBit) > (code ^ signBit);
    // Sign and a magnitude index that grows with the level's magnitude. The
    // A-law has no zero level; the µ-law steps over the other zero.
    const int t = alaw ? sp ^ 0x55 : sp;
    bool positive = (t & 0x80) != 0;
    int mag = alaw ? (t & 0x7F) : 0x7F - (t & 0x7F);
    if (lower == positive) {
        if (mag == 0) {
            positive = !positive;
            mag = alaw ? 0 : 1;
        } else {
            --mag;
        }
    } else if (mag < 127) {
        ++mag;
    }
    if (alaw) return ((positive ? 0x80 : 0) | mag) ^ 0x55;
    return (positive ? 0x80 : 0) | (0x7F - mag);
}

bool ValidCall(int count, int rate) { return count > 0 && rate >= 2 && rate <= 5; }

// One sample through the encoder: SL (14-bit TC) to its code; d and y out.
int EncodeOne(G726State& state, int sl, int rate, int& d, int& y) {
    int se, sez;
    Accum(state, se, sez);
    d = Subta(sl, se);
    y = Mix(state.yu, state.yl, Pattern(state.ap, 10));
    int dl, ds;
    Log(d, dl, ds);
    const int code = Quan(Subtb(dl, y), ds, rate);
    Adapt(state, rate, code, y, Reconstruct(code, rate, y), se, sez);
    return code;
}

// One code through the decoder: the reconstructed signal SR (16-bit TC); se and y out.
int DecodeOne(G726State& state, int code, int rate, int& se, int& y) {
    int sez;
    Accum(state, se, sez);
    y = Mix(state.yu, state.yl, Pattern(state.ap, 10));
    return Adapt(state, rate, code, y, Reconstruct(code, rate, y), se, sez);
}

}  // namespace

void G726Reset(G726State& state) { state = G726State{}; }

void G726Encode(int16_t* in, int16_t* codes, int count, char law, int rate, bool reset,
                G726State& state, int16_t* difference, int16_t* scaleFactor,
                int16_t* speedControl) {
    if (!ValidCall(count, rate)) return;
    const bool alaw = law == G726ALaw;
    if (alaw) {
        for (int k = 0; k < count; ++k) in[k] = static_cast<int16_t>(in[k] ^ 0x55);
    }
    if (reset) G726Reset(state);
    for (int k = 0; k < count; ++k) {
        // The buffer now holds A-law codes without their even-bit inversion;
        // EXPAND takes the line form.
        const int line = (alaw ? in[k] ^ 0x55 : in[k]) & 0xFF;
        int d, y;
        const int code = EncodeOne(state, Expand(line, alaw), rate, d, y);
        codes[k] = static_cast<int16_t>(code);
        if (difference) difference[k] = static_cast<int16_t>(Signed(d, 16));
        if (scaleFactor) scaleFactor[k] = static_cast<int16_t>(y);
        if (speedControl) speedControl[k] = state.ap;
    }
}

void G726Decode(const int16_t* codes, int16_t* out, int count, char law, int rate, bool reset,
                G726State& state) {
    if (!ValidCall(count, rate)) return;
    const bool alaw = law == G726ALaw;
    if (reset) G726Reset(state);
    const int mask = (1 << rate) - 1;
    for (int k = 0; k < count; ++k) {
        const int code = codes[k] & mask;
        int se, y;
        const int sr = DecodeOne(state, code, rate, se, y);
        const int sp = Compress(sr, alaw);
        out[k] = static_cast<int16_t>(Sync(code, sp, se, y, rate, alaw));
    }
}

void G726EncodeLinear(const int16_t* in, int16_t* codes, int count, int rate, bool reset, G726State& state) {
    if (!ValidCall(count, rate)) return;
    if (reset) G726Reset(state);
    for (int k = 0; k < count; ++k) {
        int d, y;
        codes[k] = static_cast<int16_t>(EncodeOne(state, Pattern(in[k] >> 2, 14), rate, d, y));
    }
}

void G726DecodeLinear(const int16_t* codes, int16_t* out, int count, int rate, bool reset, G726State& state) {
    if (!ValidCall(count, rate)) return;
    if (reset) G726Reset(state);
    const int mask = (1 << rate) - 1;
    for (int k = 0; k < count; ++k) {
        const int code = codes[k] & mask;
        int se, y;
        const int sr = Signed(DecodeOne(state, code, rate, se, y), 16);
        out[k] = static_cast<int16_t>(std::clamp(sr * 4, -32768, 32767));
    }
}

