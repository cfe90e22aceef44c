// LP analysis of the encoder: autocorrelation, Levinson-Durbin, LSPs,
// their quantiser and the adaptive perceptual weighting.
//
// Follows the ITU-T fixed-point C description of G.729 with Annex D, version
// 1.3 (ITU-T G.729 Software Package Release 2, November 2006) statement by
// statement:
//   Autocorrelate -> Autocorr (the overflow test written with a 64-bit sum),
//   ApplyLagWindow -> Lag_window, Levinson -> Levinson, AzToLsp and
//   Chebyshev -> Az_lsp, Chebps_11 and Chebps_10 (lpc.c); QuantiseLsp,
//   Weights, SelectSecondStage -> Qua_lsp, Lsp_qua_cs, Relspwed, Get_wegt,
//   Lsp_pre_select, Lsp_select_1, Lsp_select_2, Lsp_get_tdist and
//   Lsp_last_select (qua_lsp.c); AdaptWeighting -> perc_var (pwf.c).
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
#include <cstdlib>

#include "core/modules/applications/phoneline/g729/G729EncoderParts.h"
#include "core/modules/applications/phoneline/g729/G729Tables.h"

namespace g729::enc {

// Windows the frame with kLpWindow, then returns r[0..kOrder] scaled by one common shift. Each
// value is split into high and low words for the double-precision steps that follow.
void Autocorrelate(const int16_t x[kWindow], int16_t rh[kOrder + 1], int16_t rl[kOrder + 1]) {
    int16_t y[kWindow];
    for (int i = 0; i < kWindow; i++) y[i] = MultR(x[i], kLpWindow[i]);

    // Energy, scaling the windowed signal down while it saturates.
    int32_t sum;
    // The energy is summed in 64 bits, so going past INT32_MAX is seen exactly. On overflow every
    // sample is shifted right by 2 (energy divided by 16) and the sum is retried until it fits.
    // Starting at 1 keeps the sum nonzero even for a silent frame, so NormL always gets a positive
    // value.
    for (;;) {
        int64_t acc = 1;
        bool overflow = false;
        for (int i = 0; i < kWindow; i++) {
            acc += 2 * (int32_t)y[i] * y[i];
            if (acc > INT32_MAX) {
                overflow = true;
                break;
            }
        }
        if (!overflow) {
            sum = (int32_t)acc;
            break;
        }
        for (int i = 0; i < kWindow; i++) y[i] = (int16_t)(y[i] >> 2);
    }
    // The shift that normalises r[0] is applied to every lag, so the ratios r[k]/r[0] that
    // Levinson works with are unchanged.
    int16_t norm = NormL(sum);
    LExtract(LShl(sum, norm), rh[0], rl[0]);
    for (int k = 1; k <= kOrder; k++) {
        int32_t s = 0;
        for (int j = 0; j < kWindow - k; j++) s = LMac(s, y[j], y[j + k]);
        LExtract(LShl(s, norm), rh[k], rl[k]);
    }
}

// Only lags 1..kOrder are multiplied, by lag-window entry k-1 in double precision; r[0] keeps its
// value.
void ApplyLagWindow(int16_t rh[kOrder + 1], int16_t rl[kOrder + 1]) {
    for (int i = 1; i <= kOrder; i++) LExtract(Mpy32(rh[i], rl[i], kLagWindowHi[i - 1], kLagWindowLo[i - 1]), rh[i], rl[i]);
}

// Runs the recursion in double precision and fills a and rc. A frame that completes is copied into
// lastA and lastRc. A frame that meets a reflection coefficient too close to 1 leaves lastA
// untouched, so later unstable frames keep falling back to the same filter.
void Levinson(const int16_t rh[kOrder + 1], const int16_t rl[kOrder + 1], int16_t a[kOrder + 1],
              int16_t rc[kOrder], int16_t lastA[kOrder + 1], int16_t lastRc[2]) {
    int16_t ah[kOrder + 1], al[kOrder + 1], anh[kOrder + 1], anl[kOrder + 1];
    int16_t kh, kl, hi, lo, errHi, errLo, errExp;

    // K = A[1] = -R[1] / R[0]
    int32_t t1 = LComp(rh[1], rl[1]);
    // Div32 is given magnitudes and the sign is put back afterwards: negated when R[1] is
    // positive, giving K = -R[1]/R[0].
    int32_t t0 = Div32(LAbs(t1), rh[0], rl[0]);
    if (t1 > 0) t0 = LNegate(t0);
    LExtract(t0, kh, kl);
    rc[0] = kh;
    LExtract(LShr(t0, 4), ah[1], al[1]);

    // Alpha = R[0] * (1 - K^2)
    t0 = LAbs(Mpy32(kh, kl, kh, kl));
    // 1 - K^2 is formed as the largest 32-bit value minus |K^2|. The error R[0](1 - K^2) is
    // normalised, and errExp remembers the shift for undoing after each division.
    t0 = LSub(0x7fffffff, t0);
    LExtract(t0, hi, lo);
    t0 = Mpy32(rh[0], rl[0], hi, lo);
    errExp = NormL(t0);
    LExtract(LShl(t0, errExp), errHi, errLo);

    for (int i = 2; i <= kOrder; i++) {
        t0 = 0;
        for (int j = 1; j < i; j++) t0 = LAdd(t0, Mpy32(rh[j], rl[j], ah[i - j], al[i - j]));
        t0 = LShl(t0, 4);
        t0 = LAdd(t0, LComp(rh[i], rl[i]));

        int32_t t2 = Div32(LAbs(t0), errHi, errLo);
        if (t0 > 0) t2 = LNegate(t2);
        t2 = LShl(t2, errExp);
        LExtract(t2, kh, kl);
        rc[i - 1] = kh;

        // A high word beyond 32750 in magnitude marks an unstable or nearly unstable filter. Then
        // a is replaced by lastA and rc[0..1] by lastRc. Entries rc[2..i-1] keep this frame's
        // values.
        if (AbsS(kh) > 32750) {
            for (int j = 0; j <= kOrder; j++) a[j] = lastA[j];
            rc[0] = lastRc[0];
            rc[1] = lastRc[1];
            return;
        }

        // New coefficients A[j] + K*A[i-j] go to anh/anl, so the old set stays intact until every
        // term is formed. The new last coefficient is K, held 4 bits lower like the others.
        for (int j = 1; j < i; j++) {
            t0 = Mpy32(kh, kl, ah[i - j], al[i - j]);
            t0 = LAdd(t0, LComp(ah[j], al[j]));
            LExtract(t0, anh[j], anl[j]);
        }
        LExtract(LShr(t2, 4), anh[i], anl[i]);

        // The error is multiplied by (1 - K^2) and renormalised, with errExp accumulating the
        // shifts.
        t0 = LAbs(Mpy32(kh, kl, kh, kl));
        t0 = LSub(0x7fffffff, t0);
        LExtract(t0, hi, lo);
        t0 = Mpy32(errHi, errLo, hi, lo);
        int16_t n = NormL(t0);
        LExtract(LShl(t0, n), errHi, errLo);
        errExp = Add(errExp, n);

        for (int j = 1; j <= i; j++) {
            ah[j] = anh[j];
            al[j] = anl[j];
        }
    }

    // The coefficients are shifted left by 1 and rounded into a and lastA. lastRc keeps rc[0..1],
    // so a later unstable frame repeats exactly this filter.
    a[0] = 4096;
    for (int i = 1; i <= kOrder; i++) {
        a[i] = Round(LShl(LComp(ah[i], al[i]), 1));
        lastA[i] = a[i];
    }
    lastA[0] = 4096;
    lastRc[0] = rc[0];
    lastRc[1] = rc[1];
}

namespace {

constexpr int kHalfOrder = kOrder / 2;
constexpr int kGridPoints = 60;

// Chebyshev series of the half-order polynomial at x (Q15); coefficients in
// Q(qf), the result in Q14 saturated.
template <int QF>
int16_t Chebyshev(int16_t x, const int16_t f[kHalfOrder + 1]) {
    // b2 = 1.0 and b1 = 2x + f[1] in double precision at Q(QF + 13).
    constexpr int16_t kOneHi = QF == 11 ? 256 : 128;
    // Both Q variants start with the same series; only the constants for 1.0 and 2x change with
    // QF.
    constexpr int16_t kTwoX = QF == 11 ? 512 : 256;
    int16_t b2h = kOneHi, b2l = 0, b1h, b1l, b0h, b0l;
    int32_t t0 = LMult(x, kTwoX);
    t0 = LMac(t0, f[1], 4096);
    LExtract(t0, b1h, b1l);
    // Each step forms b0 = 2x*b1 - b2 + f[i]. The left shift doubles x*b1, and the two
    // multiply-subtracts remove b2 from both of its words.
    for (int i = 2; i < kHalfOrder; i++) {
        t0 = LShl(Mpy32By16(b1h, b1l, x), 1);
        t0 = LMac(t0, b2h, -32768);
        t0 = LMsu(t0, b2l, 1);
        t0 = LMac(t0, f[i], 4096);
        LExtract(t0, b0h, b0l);
        b2l = b1l;
        b2h = b1h;
        b1l = b0l;
        b1h = b0h;
    }
    // The last step uses x*b1 rather than 2x*b1 and half of the final coefficient (2048 instead of
    // 4096), so the value is x*b1 - b2 + f[kHalfOrder]/2.
    t0 = Mpy32By16(b1h, b1l, x);
    t0 = LMac(t0, b2h, -32768);
    t0 = LMsu(t0, b2l, 1);
    t0 = LMac(t0, f[kHalfOrder], 2048);
    t0 = LShl(t0, QF == 11 ? 6 : 7);
    return ExtractH(t0);
}

} // namespace

// Forms the two half-order polynomials, then walks kLspGrid looking for sign changes. After each
// root it switches between f1 and f2. Each bracket is refined by four bisections and a linear
// interpolation.
void AzToLsp(const int16_t a[kOrder + 1], int16_t lsp[kOrder], const int16_t oldLsp[kOrder]) {
    int16_t f1[kHalfOrder + 1], f2[kHalfOrder + 1];
    bool coarse = false;
    f1[0] = 2048;
    f2[0] = 2048;
    for (int i = 0; i < kHalfOrder; i++) {
        // (a[i+1] +- a[M-i]) / 2 in Q11 cannot saturate; the recursions can,
        // and then the polynomials are formed again in Q10.
        bool ov = false;
        // Multiplying by 16384 and keeping the high word halves each coefficient. Subtracting the
        // previous f1 term and adding the previous f2 term runs the recursive division that forms
        // f1 and f2.
        int16_t x = ExtractH(LMac(LMult(a[i + 1], 16384), a[kOrder - i], 16384, ov));
        coarse |= ov;
        f1[i + 1] = Sub(x, f1[i], ov);
        coarse |= ov;
        ov = false;
        x = ExtractH(LMsu(LMult(a[i + 1], 16384), a[kOrder - i], 16384, ov));
        coarse |= ov;
        f2[i + 1] = Add(x, f2[i], ov);
        coarse |= ov;
    }
    // Any saturation in the first pass redoes the whole set at half scale (leading coefficient
    // 1024 instead of 2048). The coarse flag then selects the Q10 evaluator for every later point.
    if (coarse) {
        f1[0] = 1024;
        f2[0] = 1024;
        for (int i = 0; i < kHalfOrder; i++) {
            int16_t x = ExtractH(LMac(LMult(a[i + 1], 8192), a[kOrder - i], 8192));
            f1[i + 1] = Sub(x, f1[i]);
            x = ExtractH(LMsu(LMult(a[i + 1], 8192), a[kOrder - i], 8192));
            f2[i + 1] = Add(x, f2[i]);
        }
    }
    auto cheb = [coarse](int16_t x, const int16_t* f) {
        return coarse ? Chebyshev<10>(x, f) : Chebyshev<11>(x, f);
    };

    int nf = 0;
    int ip = 0;
    const int16_t* coef = f1;
    int16_t xlow = kLspGrid[0];
    int16_t ylow = cheb(xlow, coef);
    int j = 0;
    // The scan stops when all kOrder roots are found or j reaches kGridPoints. kLspGrid is
    // therefore read up to index kGridPoints.
    while (nf < kOrder && j < kGridPoints) {
        j++;
        int16_t xhigh = xlow, yhigh = ylow;
        xlow = kLspGrid[j];
        ylow = cheb(xlow, coef);
        // A product at or below zero means the polynomial changes sign, or is zero, between the
        // two points.
        if (LMult(ylow, yhigh) <= 0) {
            // Four halvings shrink the bracket to 1/16 of the grid step, each time keeping the
            // half that still holds the sign change.
            for (int i = 0; i < 4; i++) {
                int16_t xmid = Add(Shr(xlow, 1), Shr(xhigh, 1));
                int16_t ymid = cheb(xmid, coef);
                if (LMult(ylow, ymid) <= 0) {
                    yhigh = ymid;
                    xhigh = xmid;
                } else {
                    ylow = ymid;
                    xlow = xmid;
                }
            }
            // The root is found by linear interpolation: xlow - ylow*(xhigh-xlow)/(yhigh-ylow).
            // The reciprocal of the normalised |y| comes from DivS, and the 20-e shift undoes the
            // normalisation. A flat bracket (y == 0) takes xlow.
            int16_t x = Sub(xhigh, xlow);
            int16_t y = Sub(yhigh, ylow);
            int16_t xint;
            if (y == 0) {
                xint = xlow;
            } else {
                int16_t sign = y;
                y = AbsS(y);
                int16_t e = NormS(y);
                y = Shl(y, e);
                y = DivS(16383, y);
                int32_t t0 = LMult(x, y);
                t0 = LShr(t0, Sub(20, e));
                y = ExtractL(t0);
                if (sign < 0) y = Negate(y);
                t0 = LShr(LMult(ylow, y), 11);
                xint = Sub(xlow, ExtractL(t0));
            }
            // The scan resumes from the root on the other polynomial, without going back on the
            // grid. The two polynomials' roots interleave along the grid.
            lsp[nf++] = xint;
            xlow = xint;
            ip = 1 - ip;
            coef = ip ? f2 : f1;
            ylow = cheb(xlow, coef);
        }
    }
    // If fewer than kOrder roots turn up, every partial result is dropped and the previous frame's
    // LSPs are used whole.
    if (nf < kOrder)
        for (int i = 0; i < kOrder; i++) lsp[i] = oldLsp[i];
}

// ---------------------------------------------------------------------------
// LSP quantiser

namespace {

constexpr int kMaPredictors = 2;
constexpr int kStage1Size = 128;
constexpr int kStage2Size = 32;
constexpr int16_t kGap1 = 10;
constexpr int16_t kGap2 = 5;

// Weights come from the spacing of each LSF's neighbours. A spacing term above zero gives the base
// weight 2048. Otherwise the weight is 10 times its square plus 2048. Entries 4 and 5 are then
// scaled by kOnePointTwo, and all are shifted so the largest uses the full 16 bits.
void Weights(const int16_t lsf[kOrder], int16_t w[kOrder]) {
    constexpr int16_t kPi04 = 1029, kPi92 = 23677, kTen = 10 * 2048, kOnePointTwo = 19661;
    int16_t buf[kOrder];
    buf[0] = Sub(lsf[1], kPi04 + 8192);
    for (int i = 1; i < kOrder - 1; i++) buf[i] = Sub(Sub(lsf[i + 1], lsf[i - 1]), 8192);
    buf[kOrder - 1] = Sub(kPi92 - 8192, lsf[kOrder - 2]);
    for (int i = 0; i < kOrder; i++) {
        if (buf[i] > 0) {
            w[i] = 2048;
        } else {
            int16_t t = ExtractH(LShl(LMult(buf[i], buf[i]), 2));
            t = ExtractH(LShl(LMult(t, kTen), 2));
            w[i] = Add(t, 2048);
        }
    }
    w[4] = ExtractH(LShl(LMult(w[4], kOnePointTwo), 1));
    w[5] = ExtractH(LShl(LMult(w[5], kOnePointTwo), 1));
    int16_t mx = 0;
    for (int i = 0; i < kOrder; i++)
        if (w[i] > mx) mx = w[i];
    int16_t sft = NormS(mx);
    for (int i = 0; i < kOrder; i++) w[i] = Shl(w[i], sft);
}

// Searches all kStage2Size entries of kLspCb2 over coordinates from..to-1 for the least weighted
// squared error against target minus the first-stage vector. Only that range of buf is written and
// read. Ties keep the lower index.
int SelectSecondStage(const int16_t target[kOrder], const int16_t* first, const int16_t w[kOrder], int from, int to) {
    int16_t buf[kOrder];
    for (int j = from; j < to; j++) buf[j] = Sub(target[j], first[j]);
    int best = 0;
    int32_t dmin = INT32_MAX;
    for (int k = 0; k < kStage2Size; k++) {
        int32_t dist = 0;
        for (int j = from; j < to; j++) {
            int16_t t = Sub(buf[j], kLspCb2[k][j]);
            dist = LMac(dist, Mult(w[j], t), t);
        }
        if (LSub(dist, dmin) < 0) {
            dmin = dist;
            best = k;
        }
    }
    return best;
}

} // namespace

// For each MA predictor, the first stage is searched unweighted over all kStage1Size entries. The
// two halves of the second stage are searched independently with the weights. The spaced candidate
// is then scored, and the predictor with the smaller score wins.
void QuantiseLsp(const int16_t lsp[kOrder], int16_t lspQ[kOrder], int16_t index[2], LspMemory& mem) {
    int16_t lsf[kOrder], w[kOrder];
    LspToLsfQ13(lsp, lsf, kOrder);
    Weights(lsf, w);

    int cand[kMaPredictors], idx1[kMaPredictors], idx2[kMaPredictors];
    int32_t tdist[kMaPredictors];
    for (int mode = 0; mode < kMaPredictors; mode++) {
        // Target with the MA prediction removed.
        int16_t target[kOrder];
        RemoveLspPrediction(lsf, target, mode, mem);
        int c = 0;
        int32_t dmin = INT32_MAX;
        for (int i = 0; i < kStage1Size; i++) {
            int32_t d = 0;
            for (int j = 0; j < kOrder; j++) {
                int16_t t = Sub(target[j], kLspCb1[i][j]);
                d = LMac(d, t, t);
            }
            if (LSub(d, dmin) < 0) {
                dmin = d;
                c = i;
            }
        }
        cand[mode] = c;
        const int16_t* first = kLspCb1[c];
        int16_t buf[kOrder];
        idx1[mode] = SelectSecondStage(target, first, w, 0, kOrder / 2);
        for (int j = 0; j < kOrder / 2; j++) buf[j] = Add(first[j], kLspCb2[idx1[mode]][j]);
        SpreadLowLsp(buf, kGap1);
        idx2[mode] = SelectSecondStage(target, first, w, kOrder / 2, kOrder);
        for (int j = kOrder / 2; j < kOrder; j++) buf[j] = Add(first[j], kLspCb2[idx2[mode]][j]);
        SpreadHighLsp(buf, kGap1);
        SpreadAllLsp(buf, kGap2);

        int32_t d = 0;
        for (int j = 0; j < kOrder; j++) {
            // The error after spacing is multiplied by that predictor's kLspMaSum row before
            // weighting, and this scaled error decides between the predictors.
            int16_t t = Mult(Sub(buf[j], target[j]), kLspMaSum[mode][j]);
            int16_t t2 = ExtractH(LShl(LMult(w[j], t), 4));
            d = LMac(d, t2, t);
        }
        tdist[mode] = d;
    }
    // Ties go to predictor 0. The 7-bit first-stage index sits below the predictor bit, and the
    // two 5-bit second-stage indices are packed together. For example, predictor 1 with candidate
    // 5 gives 133, and halves 3 and 7 give 3*32+7 = 103.
    int mode = LSub(tdist[1], tdist[0]) < 0 ? 1 : 0;
    index[0] = (int16_t)((mode << 7) | cand[mode]);
    index[1] = (int16_t)((idx1[mode] << 5) | idx2[mode]);

    int16_t lsfQ[kOrder];
    DecodeLsf((int16_t)cand[mode], (int16_t)idx1[mode], (int16_t)idx2[mode], mode, mem, lsfQ);
    LsfToLspQ13(lsfQ, lspQ, kOrder);
}

// ---------------------------------------------------------------------------
// Perceptual weighting adaptation

void AdaptWeighting(int16_t gamma1[2], int16_t gamma2[2], int16_t lsfInt[kOrder], int16_t lsfNew[kOrder],
                    const int16_t rc[2], WeightingState& st) {
    // Approximates the log-area ratio of each reflection coefficient piecewise. Up to kSeg1 it is
    // |rc|>>4 itself; above that, one of three lines a*r - b applies, chosen by segment. The sign
    // is restored afterwards.
    constexpr int16_t kA1 = 4567, kA2 = 11776, kA3 = 27443;
    constexpr int32_t kB1 = 3271557, kB2 = 16357786, kB3 = 46808433;
    constexpr int16_t kSeg1 = 1299, kSeg2 = 1815, kSeg3 = 1944;
    constexpr int16_t kLow1 = -3562, kLow2 = -3116, kHigh1 = 1336, kHigh2 = 890;
    constexpr int16_t kGamma1Flat = 32113, kGamma1 = 30802, kGamma2Low = 13107, kGamma2High = 22938, kGamma2 = 19661;
    constexpr int16_t kAlpha = 19302, kBeta = 1024;

    for (int k = 0; k < kOrder; k++) {
        lsfInt[k] = Shl(lsfInt[k], 1);
        lsfNew[k] = Shl(lsfNew[k], 1);
    }
    int16_t lar[4];
    int16_t* larNew = &lar[2];
    for (int i = 0; i < 2; i++) {
        int16_t r = Shr(AbsS(rc[i]), 4);
        if (r <= kSeg1) {
            larNew[i] = r;
        } else {
            int16_t a;
            int32_t b;
            if (r <= kSeg2) {
                a = kA1;
                b = kB1;
            } else if (r <= kSeg3) {
                a = kA2;
                b = kB2;
            } else {
                a = kA3;
                b = kB3;
            }
            r = Shr(r, 1);
            larNew[i] = ExtractL(LShr(LSub(LMult(r, a), b), 11));
        }
        if (rc[i] < 0) larNew[i] = Sub(0, larNew[i]);
    }
    // The first subframe uses the mean of this frame's and the previous frame's ratios, the second
    // uses the new ones. prevLar is overwritten only after its use.
    lar[0] = Shr(Add(larNew[0], st.prevLar[0]), 1);
    st.prevLar[0] = larNew[0];
    lar[1] = Shr(Add(larNew[1], st.prevLar[1]), 1);
    st.prevLar[1] = larNew[1];

    // smooth persists in st and is updated per subframe. Entering the flat state needs both bounds
    // crossed, while leaving it needs only one. The thresholds differ, which keeps the state from
    // toggling near the boundary.
    for (int k = 0; k < 2; k++) {
        int16_t crit0 = lar[2 * k], crit1 = lar[2 * k + 1];
        if (st.smooth != 0) {
            if (crit0 < kLow1 && crit1 > kHigh1) st.smooth = 0;
        } else {
            if (crit0 > kLow2 || crit1 < kHigh2) st.smooth = 1;
        }
        if (st.smooth == 0) {
            gamma1[k] = kGamma1Flat;
            const int16_t* lsf = k == 0 ? lsfInt : lsfNew;
            int16_t dmin = Sub(lsf[1], lsf[0]);
            // dmin is the smallest of all kOrder-1 adjacent spacings, starting from the pair
            // (0,1).
            for (int i = 1; i < kOrder - 1; i++) {
                int16_t t = Sub(lsf[i + 1], lsf[i]);
                if (t < dmin) dmin = t;
            }
            // Smaller spacing gives a larger gamma2, clamped to [kGamma2Low, kGamma2High]. For
            // dmin = 1000, Mult gives 589 and (1024-589)*32 = 13920. At dmin = 0 the shift
            // saturates and the clamp gives kGamma2High.
            int16_t g = Shl(Sub(kBeta, Mult(kAlpha, dmin)), 5);
            if (g > kGamma2High) g = kGamma2High;
            if (g < kGamma2Low) g = kGamma2Low;
            gamma2[k] = g;
        } else {
            gamma1[k] = kGamma1;
            gamma2[k] = kGamma2;
        }
    }
}

} // namespace g729::enc
