// Algebraic (fixed) codebook search of the encoder.
//
// Pulse positions lie on five interleaved tracks t + 5k (k = 0..7). The
// search works on the correlations of the filtered pulses: the diagonal
// energy of each position and the cross terms of two tracks, each cross
// matrix indexed [k_a * 8 + k_b] for positions a + 5k_a and b + 5k_b.
//
// The search loops and the storage of the correlations are our own; they
// pick the pulses that the ITU-T fixed-point C description of G.729 with
// Annex D, version 1.3 (ITU-T G.729 Software Package Release 2, November
// 2006) picks in acelpcod.c, and these parts follow it statement by statement:
// TargetCorrelation -> Cor_h_X; the scaling of h in BuildCorrelations -> the
// start of Cor_h_D; the signs, the threshold and the search-time budget of
// FourPulses -> D4i40_17; the pitch sharpening and the codes of
// SearchCodebook, FourPulses and TwoPulses -> ACELP_CodebookD, D4i40_17 and
// D2i40_11.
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
#include "core/modules/applications/phoneline/g729/G729EncoderParts.h"
#include "core/modules/applications/phoneline/g729/G729Tables.h"

namespace g729::enc {

namespace {

constexpr int kTracks = 5;
constexpr int kPerTrack = 8;
constexpr int kCells = kPerTrack * kPerTrack;

// Running correlations of the scaled impulse response: run[d][m] is the
// saturating sum of 2 h[n] h[n+d] over n = 0..m.
struct Correlations {
    int32_t run[kSubframe][kSubframe];
    int16_t At(int p, int q) const {
        int d = p > q ? p - q : q - p;
        int last = kSubframe - 1 - (p > q ? p : q);
        return ExtractH(run[d][last]);
    }
};

void BuildCorrelations(const int16_t H[kSubframe], Correlations& c) {
    int16_t h[kSubframe];
    int32_t energy = 0;
    for (int i = 0; i < kSubframe; i++) energy = LMac(energy, H[i], H[i]);
    if (ExtractH(energy) > 32000) {
        for (int i = 0; i < kSubframe; i++) h[i] = Shr(H[i], 1);
    } else {
        int k = Shr(NormL(energy), 1);
        for (int i = 0; i < kSubframe; i++) h[i] = Shl(H[i], k);
    }
    for (int d = 0; d < kSubframe; d++) {
        int32_t s = 0;
        for (int n = 0; n + d < kSubframe; n++) {
            s = LMac(s, h[n], h[n + d]);
            c.run[d][n] = s;
        }
    }
}

// Energy of each position of track t (the diagonal of the correlations).
void Diagonal(const Correlations& c, int t, int16_t out[kPerTrack]) {
    for (int k = 0; k < kPerTrack; k++) out[k] = c.At(t + 5 * k, t + 5 * k);
}

// Cross correlations of tracks a and b, weighted by the pulse signs.
void Cross(const Correlations& c, int a, int b, const int16_t sign[kSubframe], int16_t out[kCells]) {
    for (int i = 0; i < kPerTrack; i++)
        for (int j = 0; j < kPerTrack; j++) {
            int p = a + 5 * i, q = b + 5 * j;
            out[i * kPerTrack + j] = Mult(c.At(p, q), Mult(sign[p], sign[q]));
        }
}

// Correlation of the target with the impulse response, scaled to 13 bits.
void TargetCorrelation(const int16_t h[kSubframe], const int16_t x[kSubframe], int16_t d[kSubframe]) {
    int32_t y32[kSubframe];
    int32_t mx = 0;
    for (int i = 0; i < kSubframe; i++) {
        int32_t s = 0;
        for (int j = i; j < kSubframe; j++) s = LMac(s, x[j], h[j - i]);
        y32[i] = s;
        s = LAbs(s);
        if (LSub(s, mx) > 0) mx = s;
    }
    int16_t j = NormL(mx);
    if (j > 16) j = 16;
    j = Sub(18, j);
    for (int i = 0; i < kSubframe; i++) d[i] = ExtractL(LShr(y32[i], j));
}

// Takes the signs out of dn (then all >= 0) into sign (+-1 in Q15).
void SplitSigns(int16_t dn[kSubframe], int16_t sign[kSubframe]) {
    for (int i = 0; i < kSubframe; i++) {
        if (dn[i] >= 0) {
            sign[i] = 0x7fff;
        } else {
            sign[i] = -32768;
            dn[i] = Negate(dn[i]);
        }
    }
}

// Is (ps^2 / alp) better than the best (psc / alpha) so far?
inline bool Better(int16_t psq, int16_t alp, int16_t psc, int16_t alpha) {
    return LMsu(LMult(psq, alpha), psc, alp) > 0;
}

inline int16_t Energy(int32_t acc) { return ExtractL(LShr(acc, 5)); }

// Adds +-h starting at pos into y.
void AddPulse(int16_t y[kSubframe], const int16_t h[kSubframe], int pos, bool positive) {
    for (int i = pos, j = 0; i < kSubframe; i++, j++) y[i] = positive ? Add(y[i], h[j]) : Sub(y[i], h[j]);
}

int16_t FourPulses(int16_t dn[kSubframe], const Correlations& c, const int16_t h[kSubframe], int16_t code[kSubframe],
                   int16_t y[kSubframe], int16_t* signIndex, int subframe, int16_t* extra) {
    constexpr int16_t kThresholdFactor = 13107; // 0.4 in Q15
    constexpr int16_t kMaxTime = 75;
    if (subframe == 0) *extra = 30;

    int16_t sign[kSubframe];
    SplitSigns(dn, sign);

    // Threshold on the first three pulses' correlation.
    int16_t max0 = dn[0], max1 = dn[1], max2 = dn[2];
    for (int i = 5; i < kSubframe; i += 5) {
        if (dn[i] > max0) max0 = dn[i];
        if (dn[i + 1] > max1) max1 = dn[i + 1];
        if (dn[i + 2] > max2) max2 = dn[i + 2];
    }
    max0 = Add(Add(max0, max1), max2);
    int32_t sum = 0;
    for (int i = 0; i < kSubframe; i += 5) {
        sum = LMac(sum, dn[i], 1);
        sum = LMac(sum, dn[i + 1], 1);
        sum = LMac(sum, dn[i + 2], 1);
    }
    int16_t average = ExtractL(LShr(sum, 4));
    int16_t thres = Add(Mult(Sub(max0, average), kThresholdFactor), average);

    int16_t d0[kPerTrack], d1[kPerTrack], d2[kPerTrack], d3[kPerTrack], d4[kPerTrack];
    Diagonal(c, 0, d0);
    Diagonal(c, 1, d1);
    Diagonal(c, 2, d2);
    Diagonal(c, 3, d3);
    Diagonal(c, 4, d4);
    int16_t r01[kCells], r02[kCells], r03[kCells], r04[kCells], r12[kCells], r13[kCells], r14[kCells], r23[kCells],
        r24[kCells];
    Cross(c, 0, 1, sign, r01);
    Cross(c, 0, 2, sign, r02);
    Cross(c, 0, 3, sign, r03);
    Cross(c, 0, 4, sign, r04);
    Cross(c, 1, 2, sign, r12);
    Cross(c, 1, 3, sign, r13);
    Cross(c, 1, 4, sign, r14);
    Cross(c, 2, 3, sign, r23);
    Cross(c, 2, 4, sign, r24);

    int ip0 = 0, ip1 = 1, ip2 = 2, ip3 = 3;
    int16_t psc = 0, alpha = 32767;
    int time = kMaxTime + *extra;

    for (int k0 = 0; k0 < kPerTrack; k0++) {
        const int i0 = 5 * k0;
        const int16_t ps0 = dn[i0];
        const int32_t alp0 = d0[k0];
        for (int k1 = 0; k1 < kPerTrack; k1++) {
            const int i1 = 1 + 5 * k1;
            const int16_t ps1 = Add(ps0, dn[i1]);
            const int32_t alp1 = 2 * alp0 + 2 * d1[k1] + 4 * r01[k0 * 8 + k1];
            for (int k2 = 0; k2 < kPerTrack; k2++) {
                const int i2 = 2 + 5 * k2;
                const int16_t ps2 = Add(ps1, dn[i2]);
                const int32_t alp2 = alp1 + 2 * d2[k2] + 4 * r02[k0 * 8 + k2] + 4 * r12[k1 * 8 + k2];
                if (ps2 <= thres) continue;
                // The fourth pulse on either half of the last track.
                auto fourth = [&](int first, const int16_t* diag, const int16_t* ra, const int16_t* rb,
                                  const int16_t* rc) {
                    for (int k3 = 0; k3 < kPerTrack; k3++) {
                        const int i3 = first + 5 * k3;
                        const int16_t ps3 = Add(ps2, dn[i3]);
                        const int32_t alp3 = alp2 + 2 * diag[k3] + 4 * (ra[k3] + rb[k3] + rc[k3]);
                        const int16_t alp = Energy(alp3);
                        const int16_t sq = Mult(ps3, ps3);
                        if (Better(sq, alp, psc, alpha)) {
                            psc = sq;
                            alpha = alp;
                            ip0 = i0;
                            ip1 = i1;
                            ip2 = i2;
                            ip3 = i3;
                        }
                    }
                };
                fourth(3, d3, r03 + k0 * 8, r13 + k1 * 8, r23 + k2 * 8);
                fourth(4, d4, r04 + k0 * 8, r14 + k1 * 8, r24 + k2 * 8);
                if (--time <= 0) goto done;
            }
        }
    }
done:
    *extra = (int16_t)time;

    const int16_t s0 = sign[ip0], s1 = sign[ip1], s2 = sign[ip2], s3 = sign[ip3];
    for (int i = 0; i < kSubframe; i++) code[i] = 0;
    code[ip0] = Shr(s0, 2);
    code[ip1] = Shr(s1, 2);
    code[ip2] = Shr(s2, 2);
    code[ip3] = Shr(s3, 2);
    for (int i = 0; i < kSubframe; i++) y[i] = 0;
    AddPulse(y, h, ip0, s0 > 0);
    AddPulse(y, h, ip1, s1 > 0);
    AddPulse(y, h, ip2, s2 > 0);
    AddPulse(y, h, ip3, s3 > 0);

    *signIndex = (int16_t)((s0 > 0 ? 1 : 0) + (s1 > 0 ? 2 : 0) + (s2 > 0 ? 4 : 0) + (s3 > 0 ? 8 : 0));
    // Track 3 carries one bit for its sub-track (positions 3+5k or 4+5k).
    int q3 = ip3 / 5;
    int t3 = 2 * q3 + (ip3 - 5 * q3 - 3);
    return (int16_t)(ip0 / 5 + ((ip1 / 5) << 3) + ((ip2 / 5) << 6) + (t3 << 9));
}

int16_t TwoPulses(int16_t dn[kSubframe], const Correlations& c, const int16_t h[kSubframe], int16_t code[kSubframe],
                  int16_t y[kSubframe], int16_t* signIndex) {
    int16_t sign[kSubframe];
    SplitSigns(dn, sign);

    int16_t diag[kTracks][kPerTrack];
    for (int t = 0; t < kTracks; t++) Diagonal(c, t, diag[t]);

    // The eight pairings of the first pulse's tracks {1, 3} (and 1 with 1)
    // with the second's {0, 1, 2, 4}, in the order of the search; `swap`
    // tells which loop carries the first pulse.
    struct Pairing {
        int outer, inner;
        bool swap;
    };
    static constexpr Pairing kPairings[8] = {{0, 1, false}, {1, 1, true},  {0, 3, false}, {3, 4, true},
                                            {1, 2, true},  {1, 3, false}, {1, 4, true},  {2, 3, false}};
    int ip0 = 1, ip1 = 0;
    int16_t psc = 0, alpha = 32767;
    for (const Pairing& p : kPairings) {
        int16_t r[kCells];
        Cross(c, p.outer, p.inner, sign, r);
        const int16_t* dOuter = diag[p.outer];
        const int16_t* dInner = diag[p.inner];
        for (int ka = 0; ka < kPerTrack; ka++) {
            const int i0 = p.outer + 5 * ka;
            const int16_t ps0 = dn[i0];
            const int32_t alp0 = dOuter[ka];
            for (int kb = 0; kb < kPerTrack; kb++) {
                const int i1 = p.inner + 5 * kb;
                const int16_t ps1 = Add(ps0, dn[i1]);
                const int32_t alp1 = 2 * alp0 + 2 * dInner[kb] + 4 * r[ka * kPerTrack + kb];
                const int16_t alp = Energy(alp1);
                const int16_t sq = Mult(ps1, ps1);
                if (Better(sq, alp, psc, alpha)) {
                    psc = sq;
                    alpha = alp;
                    ip0 = p.swap ? i0 : i1;
                    ip1 = p.swap ? i1 : i0;
                }
            }
        }
    }

    int i0 = 0, i1 = 0;
    while (i0 < 16 && kTrack0Low[i0] != ip0) i0++;
    while (i1 < 32 && kTrack1Low[i1] != ip1) i1++;
    const int pos0 = ip0, pos1 = ip1;
    const int16_t sign0 = sign[pos0] > 0 ? 1 : 0;
    const int16_t sign1 = sign[pos1] > 0 ? 1 : 0;
    for (int i = 0; i < kSubframe; i++) code[i] = 0;
    code[pos0] = Shr(sign[pos0], 2);
    code[pos1] = Add(code[pos1], Shr(sign[pos1], 2));
    *signIndex = (int16_t)(2 * sign1 + sign0);

    for (int i = 0; i < kSubframe; i++) y[i] = 0;
    for (int i = pos0, j = 0; i < kSubframe; i++, j++) y[i] = sign0 ? h[j] : Negate(h[j]);
    AddPulse(y, h, pos1, sign1 != 0);
    return (int16_t)(kGrayEncode[i0] + (kGrayEncode[i1] << 4));
}

} // namespace

int16_t SearchCodebook(const int16_t x[kSubframe], int16_t h[kSubframe], int16_t t0, int16_t pitchSharp, int subframe,
                       int rate, int16_t code[kSubframe], int16_t y[kSubframe], int16_t* sign, int16_t* extra) {
    // Fold the fixed-gain pitch contribution into h.
    int16_t sharp = Shl(pitchSharp, 1);
    if (t0 < kSubframe)
        for (int i = t0; i < kSubframe; i++) h[i] = Add(h[i], Mult(h[i - t0], sharp));

    Correlations c;
    BuildCorrelations(h, c);
    int16_t dn[kSubframe];
    TargetCorrelation(h, x, dn);
    int16_t index = rate == 1 ? FourPulses(dn, c, h, code, y, sign, subframe, extra) : TwoPulses(dn, c, h, code, y, sign);

    if (t0 < kSubframe)
        for (int i = t0; i < kSubframe; i++) code[i] = Add(code[i], Mult(code[i - t0], sharp));
    return index;
}

} // namespace g729::enc
