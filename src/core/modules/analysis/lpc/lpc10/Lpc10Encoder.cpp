// Analysis half of the LPC-10e coder: pre-processing, buffering, onset
// detection, window placement, pitch and voicing, and the prediction
// coefficients of every frame; then parameter encoding and the channel.
//
// The buffers are addressed by the standard's sample numbers (1-based, the
// newest frame is 541 .. 720) so that the window arithmetic reads as the
// standard writes it.
//
// Translated from the LPC-10e coder "lpc10 1.5" (the f2c translation of the
// FS-1015 reference, as distributed with SoX; see Lpc10Coder.h). These
// follow the reference routine of the same step statement for statement:
//   HighPass -> HP100 (hp100.c), Analyse -> ANALYS (analys.c, with PREEMP,
//   DCBIAS, ENERGY and RCCHK written in line), Onset -> ONSET,
//   PlaceVoicingWindow -> PLACEV, LowPass -> LPFILT, InverseFilter -> IVFILT,
//   Difmag -> DIFMAG, PitchAmdf -> TBDM, VoicingParameters -> VPARMS,
//   Voicing -> VOICIN, PitchTrack -> DYPTRK, PlaceAnalysisWindow -> PLACEA,
//   CovarianceLoad -> MLOAD, CovarianceInvert -> INVERT,
//   EncodeParameters -> ENCODE (without the error-correction option),
//   WriteChannel and ReadChannel -> CHANWR and CHANRD (chanwr.c), and
//   InitEncoderState -> init_lpc10_encoder_state (lpcini.c).
// Our own: the other two analysis methods of PredictFrame (autocorrelation,
// and the double-precision covariance solution with CovarianceSolve and
// SetPrediction), the display gain, the 7-byte packing of the channel bits
// and the adjustable reflection-coefficient check limit.
#include "core/modules/analysis/lpc/lpc10/Lpc10Coder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/modules/analysis/lpc/LpcMath.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Tables.h"

namespace lpc10 {

namespace {

// Default voicing window limits; its length, 462 - 307 + 1 = 156, equals kMaxWin, so it is a
// full-length window.
constexpr int kAf = 3;        // analysis frame in the three-frame buffer
constexpr int kMinWin = 90;
constexpr int kMaxWin = 156;
constexpr int kDvWinL = 307;
constexpr int kDvWinH = 462;
// Capacity of osbuf; Onset stops recording onsets once osptr passes this count.
constexpr int kOsLen = 10;
// Pre-emphasis coefficient: Analyse forms pe(i) = in(i) - 0.9375 * in(i - 1), carrying the last
// input sample across frames in zpre.
constexpr float kPreCoef = .9375f;

// Nearest integer, halves away from zero.
inline int Nint(float x)
{
    // Rounds in double because .5 is a double literal; for example 2.5 gives 3, -2.5 gives -3 and
    // -2.4 gives -2.
    return static_cast<int>(x >= 0 ? std::floor(x + .5) : -std::floor(.5 - x));
}

// Zero counts as positive, so Sign1(0) is +1.
inline float Sign1(float b) { return b >= 0 ? 1.f : -1.f; }

// Maps the standard's 1-based sample numbers onto the state arrays: inbuf and pebuf begin at
// sample 181, lpbuf at 25 and ivbuf at 229. Voi takes frames 0 .. 3 and the window accessors take
// frames 1 .. 3; for example Vwin(1, 3) is vwin[4], the slot InitEncoderState loads with kDvWinL.
struct Buffers {
    EncoderState& st;
    float& In(int i) { return st.inbuf[i - 181]; }
    float& Pe(int i) { return st.pebuf[i - 181]; }
    float& Lp(int i) { return st.lpbuf[i - 25]; }
    float& Iv(int i) { return st.ivbuf[i - 229]; }
    // VOIBUF(h, f), f = 0 .. 3; VWIN/AWIN(h, f), f = 1 .. 3
    int& Voi(int h, int f) { return st.voibuf[2 * f + h - 1]; }
    int& Vwin(int h, int f) { return st.vwin[2 * (f - 1) + h - 1]; }
    int& Awin(int h, int f) { return st.awin[2 * (f - 1) + h - 1]; }
    float& Voice(int h, int f) { return st.voice[2 * (f - 1) + h - 1]; }
};

// Per sample of the newest frame, tracks fpc, a 63/64-leaky ratio of the lag-1 product to the
// energy of the pre-emphasized signal, limited to +-1. A change of more than 1.7 between the
// running sum kept in l2buf and the earlier value read back from the ring marks an onset.
// Hysteresis records one onset per burst.
void Onset(Buffers& b)
{
    EncoderState& st = b.st;
    // Sample numbers repeat every frame, so the last exceedance is moved back one frame to keep i
    // - lasti counting across the frame boundary.
    if (st.hyst)
        st.lasti -= kFrame;
    for (int i = 720 - kFrame + 1; i <= 720; ++i) {
        float x = b.Pe(i), x1 = b.Pe(i - 1);
        st.n = (x * x1 + st.n * 63.f) / 64.f;
        st.d = (x1 * x1 + st.d * 63.f) / 64.f;
        // A zero d (silent input) leaves fpc at its previous value.
        if (st.d != 0.f) {
            if (std::fabs(st.n) > st.d)
                st.fpc = Sign1(st.n);
            else
                st.fpc = st.n / st.d;
        }
        // Read before either slot is overwritten below, so l2sum2 is an older entry of the ring.
        float l2sum2 = st.l2buf[st.l2ptr1 - 1];
        st.l2sum1 = st.l2sum1 - st.l2buf[st.l2ptr2 - 1] + st.fpc;
        st.l2buf[st.l2ptr2 - 1] = st.l2sum1;
        st.l2buf[st.l2ptr1 - 1] = st.fpc;
        // Both pointers cycle 1 .. 16; for example 16 % 16 + 1 = 1.
        st.l2ptr1 = st.l2ptr1 % 16 + 1;
        st.l2ptr2 = st.l2ptr2 % 16 + 1;
        if (std::fabs(st.l2sum1 - l2sum2) > 1.7f) {
            if (!st.hyst) {
                if (st.osptr <= kOsLen) {
                    // The onset is dated 9 samples before the detecting sample; osptr is the next
                    // free 1-based slot, and an onset arriving with the buffer full is not stored.
                    st.osbuf[st.osptr - 1] = i - 9;
                    ++st.osptr;
                }
                st.hyst = true;
            }
            st.lasti = i;
        } else if (st.hyst && i - st.lasti >= 10) {
            st.hyst = false;
        }
    }
}

// Voicing window of the analysis frame from the onsets.
void PlaceVoicingWindow(Buffers& b)
{
    EncoderState& st = b.st;
    const int* os = st.osbuf;  // os[q - 1] is the reference's OSBUF(q)
    const int osptr = st.osptr;
    int& obound = st.obound[2];
    // The window may not overlap the previous frame's voicing window nor start before (kAf - 2) *
    // kFrame + 1; hrange is the end of the analysis frame.
    int lrange = std::max(b.Vwin(2, kAf - 1) + 1, (kAf - 2) * kFrame + 1);
    int hrange = kAf * kFrame;
    // Finds the last onset at or before hrange; after the increment, onsets 1 .. osptr1 - 1 are
    // the candidates.
    int osptr1;
    for (osptr1 = osptr - 1; osptr1 >= 1; --osptr1)
        if (os[osptr1 - 1] <= hrange)
            break;
    ++osptr1;
    // No onset inside lrange .. hrange: a full-length window starting at the later of 307 and the
    // sample after the previous window. obound encodes the bounds as bits, 1 for a start set by an
    // onset and 2 for an end set by one, so 0 means unconstrained.
    if (osptr1 <= 1 || os[osptr1 - 2] < lrange) {
        b.Vwin(1, kAf) = std::max(b.Vwin(2, kAf - 1) + 1, kDvWinL);
        b.Vwin(2, kAf) = b.Vwin(1, kAf) + kMaxWin - 1;
        obound = 0;
        return;
    }
    int q;
    // After the increment, q is the earliest candidate onset that is at or after lrange.
    for (q = osptr1 - 1; q >= 1; --q)
        if (os[q - 1] < lrange)
            break;
    ++q;
    bool crit = false;
    // crit tells whether some later onset lies at least kMinWin after onset q.
    for (int i = q + 1; i <= osptr1 - 1; ++i) {
        if (os[i - 1] - os[q - 1] >= kMinWin) {
            crit = true;
            break;
        }
    }
    // With no such onset and enough room before onset q (os(q) - lrange is at least kMinWin), the
    // window ends just before the onset and is bounded at its end only.
    if (!crit && os[q - 1] > std::max((kAf - 1) * kFrame, lrange + kMinWin - 1)) {
        b.Vwin(2, kAf) = os[q - 1] - 1;
        b.Vwin(1, kAf) = std::max(lrange, b.Vwin(2, kAf) - kMaxWin + 1);
        obound = 2;
        return;
    }
    // Otherwise the window starts at onset q and ends just before the first later onset that is at
    // least kMinWin away, provided it is no more than kMaxWin away (both ends bounded).
    b.Vwin(1, kAf) = os[q - 1];
    for (;;) {
        ++q;
        if (q >= osptr1 || os[q - 1] > b.Vwin(1, kAf) + kMaxWin)
            break;
        if (os[q - 1] < b.Vwin(1, kAf) + kMinWin)
            continue;
        b.Vwin(2, kAf) = os[q - 1] - 1;
        obound = 3;
        return;
    }
    // No closing onset: the window runs kMaxWin samples or up to hrange, bounded only at its
    // start.
    b.Vwin(2, kAf) = std::min(b.Vwin(1, kAf) + kMaxWin - 1, hrange);
    obound = 1;
}

// 31-tap 800 Hz low-pass of the newest frame (541 .. 720).
void LowPass(Buffers& b)
{
    // Symmetric 31-tap FIR: pairs In(j - m) and In(j - 30 + m) share c[m], with c[15] on the
    // centre tap, so filtering frame 541 .. 720 reads input back to sample 511.
    const float* c = kLowpass800;
    for (int j = 541; j <= 720; ++j) {
        float t = (b.In(j) + b.In(j - 30)) * c[0];
        for (int m = 1; m < 15; ++m)
            t += (b.In(j - m) + b.In(j - 30 + m)) * c[m];
        t += b.In(j - 15) * c[15];
        b.Lp(j) = t;
    }
}

// Second-order inverse filter of 361 .. 540 (lags 4 and 8).
void InverseFilter(Buffers& b, float* ivrc)
{
    // Correlations at lags 0, 4 and 8 of the low-passed signal over 361 .. 540, taking every
    // second product.
    float r[3];
    for (int i = 1; i <= 3; ++i) {
        r[i - 1] = 0.f;
        int k = (i - 1) * 4;
        for (int j = 4 * i + 360; j <= 540; j += 2)
            r[i - 1] += b.Lp(j) * b.Lp(j - k);
    }
    float pc1 = 0.f, pc2 = 0.f;
    ivrc[0] = 0.f;
    ivrc[1] = 0.f;
    // Below this energy both coefficients stay 0, so Iv becomes a copy of Lp.
    if (r[0] > 1e-10f) {
        ivrc[0] = r[1] / r[0];
        // Second-order recursion on the lag-4 and lag-8 correlations: ivrc holds the two
        // reflection coefficients, and pc1 = k1 (1 - k2) and pc2 = k2 are the predictor taps at
        // lags 4 and 8.
        ivrc[1] = (r[2] - ivrc[0] * r[1]) / (r[0] - ivrc[0] * r[1]);
        pc1 = ivrc[0] - ivrc[0] * ivrc[1];
        pc2 = ivrc[1];
    }
    for (int i = 361; i <= 540; ++i)
        b.Iv(i) = b.Lp(i) - pc1 * b.Lp(i - 4) - pc2 * b.Lp(i - 8);
}

// Average magnitude difference function of speech[1 .. 312] at the lags.
void Difmag(const float* speech, const int* tau, int ltau, int maxlag, float* amdf, int& minptr, int& maxptr)
{
    // Ties keep the earliest index for both the minimum and the maximum.
    minptr = 1;
    maxptr = 1;
    for (int i = 1; i <= ltau; ++i) {
        // Centres a 156-sample span so that j and j + tau stay within 1 .. maxlag + 156; for tau =
        // maxlag, n1 = 1. Only every fourth difference is summed, 39 terms per lag.
        int n1 = (maxlag - tau[i - 1]) / 2 + 1;
        int n2 = n1 + 156 - 1;
        float sum = 0.f;
        for (int j = n1; j <= n2; j += 4)
            sum += std::fabs(speech[j - 1] - speech[j + tau[i - 1] - 1]);
        amdf[i - 1] = sum;
        if (amdf[i - 1] < amdf[minptr - 1])
            minptr = i;
        if (amdf[i - 1] > amdf[maxptr - 1])
            maxptr = i;
    }
}

// The speech passed by Analyse is ivbuf, so speech[1 .. 312] are inverse-filtered samples 229 ..
// 540. The coarse AMDF over the 60 table lags is refined at nearby integer lags and at half the
// lag; maxptr is then chosen near the final minimum.
void PitchAmdf(const float* speech, float* amdf, int& minptr, int& maxptr, int& mintau)
{
    const int* tau = kPitchLags;
    const int ltau = 60;
    const int maxlag = tau[ltau - 1];
    Difmag(speech, tau, ltau, maxlag, amdf, minptr, maxptr);
    mintau = tau[minptr - 1];
    // The minimum is truncated to an integer, and later candidates must beat that truncated value.
    int minamd = static_cast<int>(amdf[minptr - 1]);
    // all lags within +-3 of the coarse minimum not yet computed
    int tau2[6];
    float amdf2[6];
    int ltau2 = 0;
    // ptr walks kPitchLags alongside i so that lags already in the table are skipped.
    int ptr = minptr - 2;
    int hi = std::min(mintau + 3, maxlag - 1);
    for (int i = std::max(mintau - 3, 41); i <= hi; ++i) {
        while (i > tau[ptr - 1])
            ++ptr;
        if (i != tau[ptr - 1])
            tau2[ltau2++] = i;
    }
    int minp2, maxp2;
    if (ltau2 > 0) {
        Difmag(speech, tau2, ltau2, maxlag, amdf2, minp2, maxp2);
        if (amdf2[minp2 - 1] < static_cast<float>(minamd)) {
            mintau = tau2[minp2 - 1];
            minamd = static_cast<int>(amdf2[minp2 - 1]);
        }
    }
    // one octave up
    if (mintau >= 80) {
        // Half-lag check: an even half is replaced by its two odd neighbours, an odd one is tried
        // directly; for example mintau 100 tries 49 and 51, and 90 tries 45.
        int i = mintau / 2;
        if ((i & 1) == 0) {
            ltau2 = 2;
            tau2[0] = i - 1;
            tau2[1] = i + 1;
        } else {
            ltau2 = 1;
            tau2[0] = i;
        }
        Difmag(speech, tau2, ltau2, maxlag, amdf2, minp2, maxp2);
        if (amdf2[minp2 - 1] < static_cast<float>(minamd)) {
            mintau = tau2[minp2 - 1];
            minamd = static_cast<int>(amdf2[minp2 - 1]);
            // Moves the index pointer 20 table entries down; amdf itself keeps its table values.
            minptr -= 20;
        }
    }
    // Writes the refined minimum into amdf so the caller sees it at minptr, then looks for the
    // maximum only within 5 entries either side of minptr.
    amdf[minptr - 1] = static_cast<float>(minamd);
    maxptr = std::max(minptr - 5, 1);
    int top = std::min(minptr + 5, ltau);
    for (int i = maxptr + 1; i <= top; ++i)
        if (amdf[i - 1] > amdf[maxptr - 1])
            maxptr = i;
}

// Voicing measures of one half of the analysis frame's voicing window.
struct VoicingMeasures {
    int zc, lbe, fbe;
    float qs, rc1, arB, arF;
};

void VoicingParameters(Buffers& b, int half, int mintau, VoicingMeasures& m)
{
    EncoderState& st = b.st;
    float lpRms = 0.f, apRms = 0.f, ePre = 0.f, e0ap = 0.f, rc1 = 0.f, e0 = 0.f, eB = 0.f, eF = 0.f,
          rF = 0.f, rB = 0.f;
    int zc = 0;
    int v1 = b.Vwin(1, kAf), v2 = b.Vwin(2, kAf);
    int vlen = v2 - v1 + 1;
    // Each half covers vlen / 2 samples after v1; for window 307 .. 462 (vlen 156), half 1 is 308
    // .. 385 and half 2 is 386 .. 463.
    int start = v1 + (half - 1) * vlen / 2 + 1;
    int stop = start + vlen / 2 - 1;
    // The dither flips sign every sample, so the previous sample's sign is taken with the opposite
    // offset; input that stays within the dither of zero does not count as crossing.
    float oldsgn = Sign1(b.In(start - 1) - st.dither);
    for (int i = start; i <= stop; ++i) {
        float in = b.In(i), in1 = b.In(i - 1), lp = b.Lp(i);
        lpRms += std::fabs(lp);
        apRms += std::fabs(in);
        ePre += std::fabs(in - in1);
        e0ap += in * in;
        rc1 += in * in1;
        e0 += lp * lp;
        float lb = b.Lp(i - mintau), lf = b.Lp(i + mintau);
        eB += lb * lb;
        eF += lf * lf;
        rF += lp * lf;
        rB += lp * lb;
        if (Sign1(in + st.dither) != oldsgn) {
            ++zc;
            oldsgn = -oldsgn;
        }
        st.dither = -st.dither;
    }
    // Each divisor is at least 1, which keeps silent windows finite.
    m.rc1 = rc1 / std::max(e0ap, 1.f);
    m.qs = ePre / std::max(apRms * 2.f, 1.f);
    m.arB = rB / std::max(eB, 1.f) * (rB / std::max(e0, 1.f));
    m.arF = rF / std::max(eF, 1.f) * (rF / std::max(e0, 1.f));
    // Counts are normalized to a 90-sample half; for example 13 crossings with vlen 156 give
    // Nint(26 * 0.577) = 15.
    m.zc = Nint(static_cast<float>(zc * 2) * (90.f / vlen));
    m.lbe = std::min(Nint(lpRms / 4 * (90.f / vlen)), 32767);
    m.fbe = std::min(Nint(apRms / 4 * (90.f / vlen)), 32767);
}

// Called for half 1 and then half 2 of each frame; half 2 also smooths the decisions two frames
// back, and both update the energy averages and the dither used by the next call.
void Voicing(Buffers& b, int half, float minamd, float maxamd, int mintau, const float* ivrc)
{
    EncoderState& st = b.st;
    if (half == 1) {
        // voice holds the discriminants of frames 1 .. 3, two halves each; half 1 moves them one
        // frame back and computes maxmin once per frame.
        for (int i = 0; i < 4; ++i)
            st.voice[i] = st.voice[i + 2];
        st.maxmin = maxamd / std::max(minamd, 1.f);
    }
    VoicingMeasures m;
    VoicingParameters(b, half, mintau, m);
    // Leaky average of the voiced/unvoiced energy ratio, with integer steady state 64 * ratio * 63
    // / 64; a ratio of 4 settles at 252.
    st.snr = static_cast<float>(Nint((st.snr + st.fbve / static_cast<float>(std::max(st.fbue, 1))) * 63 / 64.f));
    float snr2 = st.snr * st.fbue / std::max(st.lbue, 1);
    int snrl;
    // snrl becomes the first of four thresholds that snr2 exceeds, or 5 when none does, and
    // selects a row of 10 discriminant coefficients.
    for (snrl = 1; snrl <= 4; ++snrl)
        if (snr2 > kVoicingSnrThresholds[snrl - 1])
            break;
    float value[8];
    value[0] = st.maxmin;
    value[1] = static_cast<float>(m.lbe) / std::max(st.lbve, 1);
    value[2] = static_cast<float>(m.zc);
    value[3] = m.rc1;
    value[4] = m.qs;
    value[5] = ivrc[1];
    value[6] = m.arB;
    value[7] = m.arF;
    const float* vdc = &kVoicingCoefficients[(snrl - 1) * 10];
    float& disc = b.Voice(half, 3);
    // vdc[9] is the constant term; a positive discriminant marks the half voiced.
    disc = vdc[9];
    for (int i = 0; i < 8; ++i)
        disc += vdc[i] * value[i];
    b.Voi(half, kAf) = disc > 0.f ? 1 : 0;

    if (half == 2) {
        // Smoothing of the decisions of frame AF-1 (and AF-2) by the rules
        // "unvoiced at least two half-frames in a row; voiced at least two in
        // one frame, otherwise three in a row", with onset overrides.
        const int* ob = st.obound;
        // ot: frame 1's window was bounded by an onset at its end or frame 2's only at its start,
        // while the newest window's start is not onset-bound.
        bool ot = ((ob[0] & 2) != 0 || ob[1] == 1) && (ob[2] & 1) == 0;
        // Bits, high to low: frame 1 half 1, frame 1 half 2, frame 2 half 1, frame 2 half 2; for
        // example 0101 is 5.
        int vstate = (b.Voi(1, kAf - 2) << 3) + (b.Voi(2, kAf - 2) << 2) + (b.Voi(1, kAf - 1) << 1) +
                     b.Voi(2, kAf - 1);
        int f = b.Voi(1, kAf);
        switch (vstate) {
        case 1:  // 0001
            if (ot && f == 1)
                b.Voi(1, kAf - 1) = 1;
            break;
        case 2:  // 0010
            if (f == 0 || b.Voice(1, 2) < -b.Voice(2, 2))
                b.Voi(1, kAf - 1) = 0;
            else
                b.Voi(2, kAf - 1) = 1;
            break;
        case 4:  // 0100
            // A lone voiced half is set unvoiced.
            b.Voi(2, kAf - 2) = 0;
            break;
        case 5:  // 0101
            if (b.Voice(2, 1) < -b.Voice(1, 2))
                b.Voi(2, kAf - 2) = 0;
            else
                b.Voi(1, kAf - 1) = 1;
            break;
        case 6:  // 0110 -> 0111 when the frame before starts voiced, the newest
                 // frame starts voiced or the later discriminant is the larger;
                 // else 1110 (no onset rule here)
            if (b.Voi(1, kAf - 3) == 1 || f == 1 || b.Voice(2, 2) > b.Voice(1, 1))
                b.Voi(2, kAf - 1) = 1;
            else
                b.Voi(1, kAf - 2) = 1;
            break;
        case 7:  // 0111
            if (ot)
                b.Voi(2, kAf - 2) = 0;
            break;
        case 8:  // 1000
            if (ot)
                b.Voi(2, kAf - 2) = 1;
            break;
        case 10:  // 1010 (a tie keeps the voicing)
            if (b.Voice(1, 2) < -b.Voice(2, 1))
                b.Voi(1, kAf - 1) = 0;
            else
                b.Voi(2, kAf - 2) = 1;
            break;
        case 11:  // 1011
            // A single unvoiced half between voiced ones is set voiced.
            b.Voi(2, kAf - 2) = 1;
            break;
        case 13:  // 1101 (a tie keeps the voicing)
            if (f == 0 && b.Voice(2, 2) < -b.Voice(1, 2))
                b.Voi(2, kAf - 1) = 0;
            else
                b.Voi(1, kAf - 1) = 1;
            break;
        case 14:  // 1110
            if (ot && f == 0)
                b.Voi(1, kAf - 1) = 0;
            break;
        default:
            break;
        }
    }

    // energy estimates and the zero-crossing dither
    if (b.Voi(half, kAf) == 0) {
        // Unvoiced: a 63/64 leaky average kept at 8x scale, each input capped at three times the
        // previous unvoiced value. For example sfbue 800, fbe 120 and ofbue 30 give (50400 + 720)
        // / 64 = 798.75, so sfbue becomes 799 and fbue becomes 99.
        st.sfbue = Nint((st.sfbue * 63 + (std::min(m.fbe, st.ofbue * 3) << 3)) / 64.f);
        st.fbue = st.sfbue / 8;
        st.ofbue = m.fbe;
        st.slbue = Nint((st.slbue * 63 + (std::min(m.lbe, st.olbue * 3) << 3)) / 64.f);
        st.lbue = st.slbue / 8;
        st.olbue = m.lbe;
    } else {
        // Voiced halves update the voiced averages directly, without a cap.
        st.lbve = Nint((st.lbve * 63 + m.lbe) / 64.f);
        st.fbve = Nint((st.fbve * 63 + m.fbe) / 64.f);
    }
    // The dither follows the geometric mean of the low-band averages, limited to 1 .. 20; lbue 100
    // and lbve 900 give 300 * 64 / 3000 = 6.4.
    float d = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(st.lbue * st.lbve))) * 64 / 3000);
    st.dither = std::min(std::max(d, 1.f), 20.f);
}

// Dynamic-programming pitch tracker; returns the lag index of frame AF-2
// in `pitch` and that of the newest frame in `midx`.
void PitchTrack(EncoderState& st, const float* amdf, int minptr, int voice, int& pitch, int& midx)
{
    // s holds a running path score per lag index, and p holds two columns of back-pointers that
    // are used alternately, selected by ipoint.
    const int ltau = 60;
    float* s = st.s;
    int* p = st.p;
    // The step penalty follows the AMDF minimum while voiced and decays by 63/64 per unvoiced
    // frame; unvoiced frames with a small alphax use a fixed penalty of 8.
    if (voice == 1)
        st.alphax = st.alphax * .75f + amdf[minptr - 1] / 2.f;
    else
        st.alphax *= .984375f;
    float alpha = st.alphax / 16;
    if (voice == 0 && st.alphax < 128.f)
        alpha = 8.f;
    int iptr = st.ipoint + 1;
    // P(i) is entry i of column iptr (1 or 2) of the 60 x 2 back-pointer table.
    auto P = [&](int i) -> int& { return p[i + iptr * 60 - 61]; };
    P(1) = 1;
    int pbar = 1;
    float sbar = s[0];
    // Forward pass: a lag may take the score of a lower lag plus alpha per index step, recording
    // where that score came from.
    for (int i = 1; i <= ltau; ++i) {
        sbar += alpha;
        if (sbar < s[i - 1]) {
            s[i - 1] = sbar;
            P(i) = pbar;
        } else {
            sbar = s[i - 1];
            P(i) = i;
            pbar = i;
        }
    }
    // Backward pass lets lags be reached from higher lags in the same way; where a lag kept its
    // own score, the pass jumps to the origin recorded for it.
    int i = pbar - 1;
    sbar = s[i];
    while (i >= 1) {
        sbar += alpha;
        if (sbar < s[i - 1]) {
            s[i - 1] = sbar;
            P(i) = pbar;
        } else {
            pbar = P(i);
            i = pbar;
            sbar = s[i - 1];
        }
        --i;
    }
    // The new frame's AMDF is added at half weight, and scores are then shifted so the best lag
    // scores 0.
    s[0] += amdf[0] / 2;
    float minsc = s[0], maxsc = minsc;
    midx = 1;
    for (i = 2; i <= ltau; ++i) {
        s[i - 1] += amdf[i - 1] / 2;
        if (s[i - 1] > maxsc)
            maxsc = s[i - 1];
        if (s[i - 1] < minsc) {
            midx = i;
            minsc = s[i - 1];
        }
    }
    for (i = 1; i <= ltau; ++i)
        s[i - 1] -= minsc;
    maxsc -= minsc;
    int j = 0;
    // Checks 20, 30 and 40 indices below the best; the last one whose score is under a quarter of
    // the spread wins, which moves midx toward shorter lags.
    for (i = 20; i <= 40; i += 10)
        if (midx > i && s[midx - i - 1] < maxsc / 4)
            j = i;
    midx -= j;
    j = st.ipoint;
    pitch = midx;
    // Follows the back-pointers through both columns, from the newest frame to frame AF-2,
    // stopping at an entry below 1.
    for (i = 1; i <= 2; ++i) {
        j = j % 2 + 1;
        pitch = p[pitch + j * 60 - 61];
        if (pitch < 1)
            break;
    }
    st.ipoint = (st.ipoint + 1) % 2;
}

// Pitch-synchronous when the voicing is continuous, or when the window is voiced and not
// onset-bound: the start stays a whole number of pitch periods from the previous frame's analysis
// window. Otherwise the analysis window is the voicing window. ewin, the span used for RMS, is a
// whole number of periods.
void PlaceAnalysisWindow(Buffers& b, int ipitch, int ewin[2])
{
    const int obound = b.st.obound[2];
    int lrange = (kAf - 2) * kFrame + 1;
    int hrange = kAf * kFrame;
    bool allv = b.Voi(2, kAf - 2) == 1 && b.Voi(1, kAf - 1) == 1 && b.Voi(2, kAf - 1) == 1 &&
                b.Voi(1, kAf) == 1 && b.Voi(2, kAf) == 1;
    bool winv = b.Voi(1, kAf) == 1 || b.Voi(2, kAf) == 1;
    bool ephase;
    int& a1 = b.Awin(1, kAf);
    int& a2 = b.Awin(2, kAf);
    if (allv || (winv && obound == 0)) {
        // First sample at or after lrange that is a multiple of ipitch from the previous start;
        // with lrange 181, ipitch 50 and previous start 150 this gives 200.
        int i = (lrange + ipitch - 1 - b.Awin(1, kAf - 1)) / ipitch;
        i *= ipitch;
        i += b.Awin(1, kAf - 1);
        int l = kMaxWin;
        // k is the start that centres a kMaxWin window on the voicing window; with window 307 ..
        // 462, k = 307, and from i = 200 the start becomes 200 + Nint(2.14) * 50 = 300.
        int k = (b.Vwin(1, kAf) + b.Vwin(2, kAf) + 1 - l) / 2;
        a1 = i + Nint(static_cast<float>(k - i) / ipitch) * ipitch;
        a2 = a1 + l - 1;
        // Whole-period shifts keep the window inside an onset-bound end or start, and then inside
        // lrange .. hrange.
        if (obound >= 2 && a2 > b.Vwin(2, kAf)) {
            a1 -= ipitch;
            a2 -= ipitch;
        }
        if ((obound == 1 || obound == 3) && a1 < b.Vwin(1, kAf)) {
            a1 += ipitch;
            a2 += ipitch;
        }
        while (a2 > hrange) {
            a1 -= ipitch;
            a2 -= ipitch;
        }
        while (a1 < lrange) {
            a1 += ipitch;
            a2 += ipitch;
        }
        ephase = true;
    } else {
        a1 = b.Vwin(1, kAf);
        a2 = b.Vwin(2, kAf);
        ephase = false;
    }
    // Longest whole-period span inside the window; 156 samples at ipitch 50 give 150.
    int j = (a2 - a1 + 1) / ipitch * ipitch;
    if (j == 0 || !winv) {
        ewin[0] = b.Vwin(1, kAf);
        ewin[1] = b.Vwin(2, kAf);
    } else if (!ephase && obound == 2) {
        ewin[0] = a2 - j + 1;
        ewin[1] = a2;
    } else {
        ewin[0] = a1;
        ewin[1] = a1 + j - 1;
    }
}

// The covariance matrix (lower triangle, column-major phi[r + 10 c]) and
// vector of the standard's method over speech[1 .. awinf].
void CovarianceLoad(const float* speech, int awinf, float* phi, float* psi)
{
    // Only PHI(r, 1) and psi(10) are summed in full; the remaining entries are obtained from a
    // neighbour by removing the product that leaves the sum range and adding the one that enters.
    // The loop assumes awinf exceeds kOrder.
    const int order = kOrder;
    auto S = [&](int i) { return speech[i - 1]; };
    auto PHI = [&](int r, int c) -> float& { return phi[(r - 1) + (c - 1) * order]; };
    int start = 1 + order;
    for (int r = 1; r <= order; ++r) {
        PHI(r, 1) = 0.f;
        for (int i = start; i <= awinf; ++i)
            PHI(r, 1) += S(i - 1) * S(i - r);
    }
    psi[order - 1] = 0.f;
    for (int i = start; i <= awinf; ++i)
        psi[order - 1] += S(i) * S(i - order);
    for (int r = 2; r <= order; ++r)
        for (int c = 2; c <= r; ++c)
            PHI(r, c) = PHI(r - 1, c - 1) - S(awinf + 1 - r) * S(awinf + 1 - c) + S(start - r) * S(start - c);
    for (int c = 1; c <= order - 1; ++c)
        psi[c - 1] = PHI(c + 1, 1) - S(start - 1) * S(start - 1 - c) + S(awinf) * S(awinf - c);
}

// The standard's Cholesky-based solution, giving reflection coefficients.
void CovarianceInvert(const float* phi, const float* psi, float* rc)
{
    // Column j is reduced by the earlier columns using the inverted pivots kept on the diagonal;
    // rc(j) is the forward-substituted psi scaled by the inverse pivot and limited to +-0.999.
    const int order = kOrder;
    float v[100];
    auto V = [&](int i, int j) -> float& { return v[(i - 1) + (j - 1) * 10]; };
    auto PHI = [&](int r, int c) { return phi[(r - 1) + (c - 1) * order]; };
    int j;
    for (j = 1; j <= order; ++j) {
        for (int i = j; i <= order; ++i)
            V(i, j) = PHI(i, j);
        for (int k = 1; k <= j - 1; ++k) {
            float save = V(j, k) * V(k, k);
            for (int i = j; i <= order; ++i)
                V(i, j) -= V(i, k) * save;
        }
        // At the first pivot below 1e-10 the solution stops, and this coefficient and every later
        // one are set to 0.
        if (std::fabs(V(j, j)) < 1e-10f)
            break;
        rc[j - 1] = psi[j - 1];
        for (int k = 1; k <= j - 1; ++k)
            rc[j - 1] -= rc[k - 1] * V(j, k);
        V(j, j) = 1.f / V(j, j);
        rc[j - 1] *= V(j, j);
        rc[j - 1] = std::max(std::min(rc[j - 1], .999f), -.999f);
    }
    for (int i = j; i <= order; ++i)
        rc[i - 1] = 0.f;
}

// The second covariance method: Phi made full, Phi = L D L', solved for a.
void CovarianceSolve(const double* phiLower, const double* psi, double* a)
{
    // Solves Phi a = psi by L y = psi and then D L' a = y; a zero pivot leaves the column of L
    // undivided and sets that component of y / d to 0.
    const int n = kOrder;
    double phi[kOrder][kOrder], l[kOrder][kOrder] = {}, dd[kOrder], y[kOrder];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c <= r; ++c)
            phi[r][c] = phi[c][r] = phiLower[r + c * n];
    for (int i = 0; i < n; ++i)
        l[i][i] = 1;
    for (int j = 0; j < n; ++j) {
        double s = phi[j][j];
        for (int k = 0; k < j; ++k)
            s -= dd[k] * l[j][k] * l[j][k];
        dd[j] = s;
        for (int i = j + 1; i < n; ++i) {
            double t = phi[i][j];
            for (int k = 0; k < j; ++k)
                t -= dd[k] * l[i][k] * l[j][k];
            l[i][j] = dd[j] != 0 ? t / dd[j] : t;
        }
    }
    for (int m = 0; m < n; ++m) {
        double t = psi[m];
        for (int k = 0; k < m; ++k)
            t -= l[m][k] * y[k];
        y[m] = t;
    }
    for (int c = n - 1; c >= 0; --c) {
        double t = dd[c] != 0 ? y[c] / dd[c] : 0.0;
        for (int jj = c + 1; jj < n; ++jj)
            t -= l[jj][c] * a[jj];
        a[c] = t;
    }
}

// A NaN becomes 0, and every value, infinities included, is limited to +-0.999.
void ClampReflection(float* k)
{
    for (int i = 0; i < kOrder; ++i) {
        if (std::isnan(k[i]))
            k[i] = 0.f;
        k[i] = std::max(std::min(k[i], .999f), -.999f);
    }
}

// a from a double-precision solution, k by step-down of it, limited to
// +-0.999; a solution that is not finite counts as zero.
void SetPrediction(double* ad, float* a, float* k)
{
    // Non-finite terms are zeroed one by one before the step-down, which derives k from a; only k
    // is then limited.
    for (int i = 0; i < kOrder; ++i)
        if (!std::isfinite(ad[i]))
            ad[i] = 0;
    double kd[kOrder];
    lpcmath::StepDown(ad, kd, kOrder);
    for (int i = 0; i < kOrder; ++i) {
        a[i] = static_cast<float>(ad[i]);
        k[i] = static_cast<float>(kd[i]);
    }
    ClampReflection(k);
}

}  // namespace

void PredictFrame(const float* w, int len, Method method, float* a, float* k)
{
    // Biased autocorrelation of the window as given, with no taper, followed by Levinson-Durbin in
    // double precision.
    if (method == Method::Autocorrelation) {
        double r[kOrder + 1], ad[kOrder], kd[kOrder];
        for (int lag = 0; lag <= kOrder; ++lag) {
            double acc = 0;
            for (int n = 0; n + lag < len; ++n)
                acc += static_cast<double>(w[n]) * w[n + lag];
            r[lag] = acc;
        }
        lpcmath::LevinsonDurbin(r, kOrder, ad, kd);
        SetPrediction(ad, a, k);
        return;
    }
    if (method == Method::Covariance) {
        // the standard's matrix and vector, summed in double precision
        double phi[kOrder * kOrder], psi[kOrder], ad[kOrder];
        // phi(r, c) and psi(r) are summed over samples kOrder + 1 .. len, so the window must be
        // longer than kOrder.
        for (int r = 1; r <= kOrder; ++r) {
            for (int c = 1; c <= r; ++c) {
                double acc = 0;
                for (int i = kOrder + 1; i <= len; ++i)
                    acc += static_cast<double>(w[i - 1 - r]) * w[i - 1 - c];
                phi[(r - 1) + (c - 1) * kOrder] = acc;
            }
            double acc = 0;
            for (int i = kOrder + 1; i <= len; ++i)
                acc += static_cast<double>(w[i - 1]) * w[i - 1 - r];
            psi[r - 1] = acc;
        }
        CovarianceSolve(phi, psi, ad);
        SetPrediction(ad, a, k);
        return;
    }
    // Any other method uses the single-precision routines, which give k directly; a is then built
    // from k by step-up.
    float phi[kOrder * kOrder], psi[kOrder];
    CovarianceLoad(w, len, phi, psi);
    CovarianceInvert(phi, psi, k);
    lpcmath::StepUp(k, a, kOrder);
}

void InitEncoderState(EncoderState& st)
{
    // Value-initializes the state and then zeroes every buffer, including the 1-based accessor
    // arrays.
    st = EncoderState();
    std::memset(st.inbuf, 0, sizeof st.inbuf);
    std::memset(st.pebuf, 0, sizeof st.pebuf);
    std::memset(st.lpbuf, 0, sizeof st.lpbuf);
    std::memset(st.ivbuf, 0, sizeof st.ivbuf);
    std::memset(st.osbuf, 0, sizeof st.osbuf);
    std::memset(st.obound, 0, sizeof st.obound);
    std::memset(st.vwin, 0, sizeof st.vwin);
    std::memset(st.awin, 0, sizeof st.awin);
    // Frame 3's voicing and analysis windows start as 307 .. 462, so the shift in the first
    // Analyse call gives PlaceVoicingWindow a previous window to follow.
    st.vwin[4] = kDvWinL;
    st.vwin[5] = kDvWinH;
    st.awin[4] = kDvWinL;
    st.awin[5] = kDvWinH;
    std::memset(st.voibuf, 0, sizeof st.voibuf);
    std::memset(st.rmsbuf, 0, sizeof st.rmsbuf);
    std::memset(st.rcbuf, 0, sizeof st.rcbuf);
    std::memset(st.l2buf, 0, sizeof st.l2buf);
    std::memset(st.voice, 0, sizeof st.voice);
    // 64 times the integer energy ratio, the steady-state value of the snr update in Voicing.
    st.snr = static_cast<float>((st.fbve / st.fbue) << 6);
    std::memset(st.s, 0, sizeof st.s);
    std::memset(st.p, 0, sizeof st.p);
    std::memset(st.gainBuf, 0, sizeof st.gainBuf);
    std::memset(st.aBuf, 0, sizeof st.aBuf);
}

// Two cascaded second-order sections filter the frame in place; each has a double zero at DC (out
// = err - 2 z1 + z2) and feedback taps from kHighpassFeedback. The delay state is kept in st
// between frames.
void HighPass(EncoderState& st, float* speech)
{
    float z11 = st.z11, z21 = st.z21, z12 = st.z12, z22 = st.z22;
    const float* fb = kHighpassFeedback;
    for (int i = 0; i < kFrame; ++i) {
        float err = speech[i] + z11 * fb[0] + z21 * fb[1];
        float out = err - z11 * 2.f + z21;
        z21 = z11;
        z11 = err;
        err = out + z12 * fb[2] + z22 * fb[3];
        out = err - z12 * 2.f + z22;
        z22 = z12;
        z12 = err;
        speech[i] = out * kHighpassGain;
    }
    st.z11 = z11;
    st.z21 = z21;
    st.z12 = z12;
    st.z22 = z22;
}

// Runs a three-frame pipeline: every call adds a frame at 541 .. 720 and returns the parameters of
// the oldest buffered frame, so voicing, pitch, RMS and coefficients all lag the input by two
// frames. The steps depend on this order: onsets set the voicing window, the AMDF and voicing
// decisions set the pitch track, and the pitch sets the analysis window.
void Analyse(EncoderState& st, const float* speech, Method method, AnalysisResult& out)
{
    Buffers b{st};
    // shift the three-frame buffers by one frame
    for (int i = 181; i <= 720 - kFrame; ++i) {
        b.In(i) = b.In(i + kFrame);
        b.Pe(i) = b.Pe(i + kFrame);
    }
    for (int i = 229; i <= 540 - kFrame; ++i)
        b.Iv(i) = b.Iv(i + kFrame);
    for (int i = 25; i <= 720 - kFrame; ++i)
        b.Lp(i) = b.Lp(i + kFrame);
    int j = 1;
    // Onset positions move back one frame, and onsets that would fall at or before sample 0 are
    // dropped.
    for (int i = 1; i <= st.osptr - 1; ++i) {
        if (st.osbuf[i - 1] > kFrame) {
            st.osbuf[j - 1] = st.osbuf[i - 1] - kFrame;
            ++j;
        }
    }
    st.osptr = j;
    st.voibuf[0] = st.voibuf[2];
    st.voibuf[1] = st.voibuf[3];
    for (int i = 1; i <= 2; ++i) {
        b.Vwin(1, i) = b.Vwin(1, i + 1) - kFrame;
        b.Vwin(2, i) = b.Vwin(2, i + 1) - kFrame;
        b.Awin(1, i) = b.Awin(1, i + 1) - kFrame;
        b.Awin(2, i) = b.Awin(2, i + 1) - kFrame;
        st.obound[i - 1] = st.obound[i];
        b.Voi(1, i) = b.Voi(1, i + 1);
        b.Voi(2, i) = b.Voi(2, i + 1);
        st.rmsbuf[i - 1] = st.rmsbuf[i];
        st.gainBuf[i - 1] = st.gainBuf[i];
        for (int k = 0; k < kOrder; ++k) {
            st.rcbuf[(i - 1) * kOrder + k] = st.rcbuf[i * kOrder + k];
            st.aBuf[(i - 1) * kOrder + k] = st.aBuf[i * kOrder + k];
        }
    }
    // scale to sign + 12 bits and follow the long-term DC bias
    float temp = 0.f;
    for (int i = 1; i <= kFrame; ++i) {
        // Input scaled by 4096; the running bias is subtracted before the frame sum is taken.
        b.In(720 - kFrame + i) = speech[i - 1] * 4096.f - st.bias;
        temp += b.In(720 - kFrame + i);
    }
    // The bias moves by one unit per frame when the frame's mean input exceeds +-1.
    if (temp > static_cast<float>(kFrame))
        st.bias += 1;
    if (temp < static_cast<float>(-kFrame))
        st.bias += -1;
    // pre-emphasis, onsets, voicing window
    for (int i = 541; i <= 720; ++i) {
        float t = b.In(i) - kPreCoef * st.zpre;
        st.zpre = b.In(i);
        b.Pe(i) = t;
    }
    Onset(b);
    PlaceVoicingWindow(b);
    // pitch: low-pass, inverse filter, AMDF
    LowPass(b);
    float ivrc[2];
    InverseFilter(b, ivrc);
    float amdf[60];
    int minptr, maxptr, mintau;
    PitchAmdf(st.ivbuf, amdf, minptr, maxptr, mintau);
    // Half 1 must precede half 2, since half 2 smooths the decisions of the older frames.
    for (int half = 1; half <= 2; ++half)
        Voicing(b, half, amdf[minptr - 1], amdf[maxptr - 1], mintau, ivrc);
    int pitch, midx;
    PitchTrack(st, amdf, minptr, b.Voi(2, kAf), pitch, midx);
    int ipitch = kPitchLags[midx - 1];
    int ewin[2];
    PlaceAnalysisWindow(b, ipitch, ewin);
    // window without its short-term DC, then RMS over the energy window
    const int a1 = b.Awin(1, kAf);
    const int lanal = b.Awin(2, kAf) + 1 - a1;
    float abuf[kMaxWin];
    float bias = 0.f;
    for (int i = 0; i < lanal; ++i)
        bias += b.Pe(a1 + i);
    bias /= lanal;
    for (int i = 0; i < lanal; ++i)
        abuf[i] = b.Pe(a1 + i) - bias;
    {
        int len = ewin[1] - ewin[0] + 1;
        // ewin lies inside the analysis window, so it is addressed from abuf's start a1.
        const float* e = &abuf[ewin[0] - a1];
        float rms = 0.f;
        for (int i = 0; i < len; ++i)
            rms += e[i] * e[i];
        st.rmsbuf[2] = static_cast<float>(std::sqrt(rms / len));
    }
    // prediction coefficients of the newest frame
    float* k = &st.rcbuf[2 * kOrder];
    float* a = &st.aBuf[2 * kOrder];
    PredictFrame(abuf, lanal, method, a, k);
    // reflection-coefficient check
    for (int i = 0; i < kOrder; ++i) {
        // If any coefficient exceeds the limit, the whole set is replaced by the previous frame's
        // reflection coefficients; a keeps the new values.
        if (std::fabs(k[i]) > st.rcCheckLimit) {
            for (int m = 0; m < kOrder; ++m)
                k[m] = st.rcbuf[kOrder + m];
            break;
        }
    }
    // gain of the window for the displays
    st.gainBuf[2] = 0.f;
    // Residual energy r0 - sum of a(m) r(m) over the window; its square root, taken of the
    // magnitude, is kept per frame and is returned two frames later like the other outputs.
    if (st.computeGain) {
        double r[kOrder + 1];
        for (int lag = 0; lag <= kOrder; ++lag) {
            double acc = 0;
            for (int n = 0; n + lag < lanal; ++n)
                acc += static_cast<double>(abuf[n]) * abuf[n + lag];
            r[lag] = acc;
        }
        double g = r[0];
        for (int m = 1; m <= kOrder; ++m)
            g -= a[m - 1] * r[m];
        st.gainBuf[2] = static_cast<float>(std::sqrt(std::fabs(g)));
    }

    out.voice[0] = b.Voi(1, 1);
    out.voice[1] = b.Voi(2, 1);
    out.pitchIndex = pitch;
    out.rms = st.rmsbuf[0];
    for (int i = 0; i < kOrder; ++i) {
        out.rc[i] = st.rcbuf[i];
        out.a[i] = st.aBuf[i];
    }
    out.gain = st.gainBuf[0];
}

void EncodeParameters(const AnalysisResult& frame, FrameCodes& codes)
{
    int irc[kOrder];
    // RMS is truncated, and the coefficients become Q15 integers.
    int irms = static_cast<int>(frame.rms);
    for (int i = 0; i < kOrder; ++i)
        irc[i] = static_cast<int>(frame.rc[i] * 32768.f);
    // A fully voiced frame with a valid pitch index sends the table code; otherwise the two
    // voicing bits are sent, so voice {1, 0} gives 2.
    if (frame.voice[0] != 0 && frame.voice[1] != 0 && frame.pitchIndex >= 1)
        codes.pitchVoicing = kPitchEncode[frame.pitchIndex - 1];
    else
        codes.pitchVoicing = (frame.voice[0] << 1) + frame.voice[1];
    // RMS by binary search in the table
    int j = 32, idel = 16;
    irms = std::min(irms, 1023);
    // Binary search with steps 16, 8, 4, 2 and 1 from index 32; larger values move to lower
    // indices, so the search relies on kRmsTable falling with index. For example, a final j of 10
    // gives code 26.
    while (true) {
        if (irms > kRmsTable[j - 1])
            j -= idel;
        if (irms < kRmsTable[j - 1])
            j += idel;
        idel /= 2;
        if (idel <= 0)
            break;
    }
    if (irms > kRmsTable[j - 1])
        --j;
    codes.rms = 31 - j / 2;
    // RC1, RC2 as log-area ratios
    for (int i = 0; i < 2; ++i) {
        int i2 = irc[i];
        bool neg = i2 < 0;
        if (neg)
            i2 = -i2;
        // Magnitude in 64 steps; rc 0.5 is 16384, giving index 32.
        i2 = std::min(i2 / 512, 63);
        i2 = kRc12EncodeLar[i2];
        codes.rc[i] = neg ? -i2 : i2;
    }
    // RC3 .. RC10 linearly
    for (int i = 3; i <= kOrder; ++i) {
        int row = kOrder - i;  // the tables run from RC10 down to RC3
        int i2 = irc[i - 1] / 2;
        // After the offset and scale, the value is limited to +-127 and shortened by the row's bit
        // count. Division truncates toward zero, so negatives get one more step down; with a
        // divisor of 8, -5 gives -1 and 5 gives 0.
        i2 = static_cast<int>((i2 + kRcEncodeAdd[row]) * kRcEncodeScale[row]);
        i2 = std::min(std::max(i2, -127), 127);
        bool neg = i2 < 0;
        i2 /= (1 << kRcEncodeBits[row]);
        if (neg)
            --i2;
        codes.rc[i - 1] = i2;
    }
}

// Thirteen fields (pitch, RMS, a zero field and RC10 .. RC1) are sent one bit at a time, least
// significant bit first, in the bit order of kChannelOrder: 53 bits, then the sync bit as bit 53
// in byte 6. Negative codes send their low bits; isync alternates every frame.
void WriteChannel(const FrameCodes& codes, int& isync, uint8_t* bytes)
{
    int itab[13];
    itab[0] = codes.pitchVoicing;
    itab[1] = codes.rms;
    itab[2] = 0;
    for (int i = 1; i <= kOrder; ++i)
        itab[i + 2] = codes.rc[kOrder - i] & 32767;
    std::memset(bytes, 0, kFrameBytes);
    for (int k = 0; k < 53; ++k) {
        int& field = itab[kChannelOrder[k] - 1];
        if (field & 1)
            bytes[k >> 3] = static_cast<uint8_t>(bytes[k >> 3] | (1 << (k & 7)));
        field /= 2;
    }
    if (isync & 1)
        bytes[53 >> 3] = static_cast<uint8_t>(bytes[53 >> 3] | (1 << (53 & 7)));
    isync = 1 - isync;
}

void ReadChannel(const uint8_t* bytes, FrameCodes& codes)
{
    int itab[13] = {0};
    // Bits are read in reverse send order and shifted in, so the first bit sent ends up least
    // significant.
    for (int k = 52; k >= 0; --k) {
        int bit = (bytes[k >> 3] >> (k & 7)) & 1;
        int& field = itab[kChannelOrder[k] - 1];
        field = (field << 1) + bit;
    }
    // Sign extension per coefficient field: a set sign bit subtracts twice the mask; with mask 16,
    // 20 becomes 20 - 32 = -12. The masks are in the field order RC10 .. RC1, and the sync bit is
    // not read.
    for (int i = 1; i <= kOrder; ++i) {
        int mask = kChannelSignMasks[i - 1];
        if (itab[i + 2] & mask)
            itab[i + 2] -= mask << 1;
    }
    codes.pitchVoicing = itab[0];
    codes.rms = itab[1];
    for (int i = 1; i <= kOrder; ++i)
        codes.rc[i - 1] = itab[kOrder + 3 - i];
}

void ReflectionToPredictor(const float* k, float* a, int order)
{
    // Builds the order-'order' predictor coefficients a from the reflection coefficients k by
    // step-up.
    lpcmath::StepUp(k, a, order);
}

}  // namespace lpc10
