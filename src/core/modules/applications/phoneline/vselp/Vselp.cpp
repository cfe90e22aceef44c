// IS-54 VSELP coder: framing, pre-filter, covariance lattice, quantisation,
// interpolation, excitation search and decoder.
//
// Sums are written in a fixed order, the one of the double-precision
// reference coder this one reproduces bit for bit: a changed order rounds
// differently, which can move a search decision on a near tie, and decides
// the codes outright where a decaying signal underflows.
//
// The reference is the IS-54 VSELP coder of the ITU-T Software Tool Library
// (src/is54, see Vselp.h). These follow its routines step by step:
//   SearchLag, ImpulseResponse -> LAG_SEARCH, i_resp (lag.c);
//   SearchCodebook -> V_SRCH (v_srch.c, the Gray sequence computed instead
//   of read from TABLE); Orthogonalize -> DECORR (decorr.c);
//   SearchGains -> G_QUANT (g_quant.c); MakeExcitation -> EXCITE (excite.c);
//   BuildCodeVector, Combine -> B_CON with V_CON; PitchVector -> P_EX;
//   ScaleFor -> RS_RR (rs_rr.c); VselpEncoder::Flat -> FLATV (flatv.c, the
//   covariance matrix from its first row along the diagonals, and the
//   lattice); VselpQuantize, VselpDequantize -> its QUANT and lookup;
//   R0Table -> the R0 table of initTables (init.c); ReflectionToDirect,
//   DirectToReflection -> RCTOA, ATORC (pconv.c); ExcitationScale ->
//   RES_ENG and Interpolate -> INTERPOLATE and I_MOV (interp.c) with the
//   choice of sets and energies of vselp.c's frame loop; InverseFilter,
//   SynthesisFilter, ZeroInputResponse -> I_DIR, DIR, ZI_DIR (filters.c);
//   VselpEncoder::HighPass -> FILT4 (filt4.c); EncodeSubframe -> T_SUB
//   (t_sub.c); DecodeSubframe -> R_SUB (r_sub.c) without the post-filter;
//   EncodeFrame, DecodeFrame and VselpCode -> the frame loop of vselp.c.
// Our own: LagScores, SearchLagDirect and TruncatedResponse (a direct form of
// the lag search that the tests check SearchLag against), the history log
// and the whole-signal framing.
//
// The reference's notices. Motorola's, as in each of its source files
// (lag.c, v_srch.c, flatv.c, ...), asks that copies and derivative works
// include it and all other proprietary notices:
//                 (C) Copyright 1990, Motorola Inc., U.S.A.
//
// Note:  Reproduction and use for the development of North American digital
//        cellular standards or development of digital speech coding
//        standards within the International Telecommunications Union -
//        Telecommunications Standardization Sector is authorized by Motorola
//        Inc.  No other use is intended or authorized.
//
//        The availability of this material does not provide any license
//        by implication, estoppel, or otherwise under any patent rights
//        of Motorola Inc. or others covering any use of the contents
//        herein.
//
//        Any copies or derivative works must incude this and all other
//        proprietary notices.
//
//
// Systems Research Laboratories
// Chicago Corporate Research and Development Center
// Motorola Inc.
//
// vselp.c adds to it:
//        Permision has been granted to include this software in ITU-T
//        Software Tool Library, for the only purpose of helping the
//        development of new ITU standards.
//
// and the STL's README.md for the coder reads:
//        COPYRIGHT NOTE: This source code, and all of its derivations,
//        is subject to the "ITU-T General Public License". Please have
//        it  read  in    the  distribution  disk,   or  in  the  ITU-T
//        Recommendation G.191 on "SOFTWARE TOOLS FOR SPEECH AND  AUDIO
//        CODING STANDARDS". In special, this software had its use kindly
//        authorized by Motorola, who keeps the original copyright. See
//        file cpyright on this directory.

#include "core/modules/applications/phoneline/vselp/Vselp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vselp {

namespace {

using History = std::array<double, kHistory>;
using Memory = std::array<double, kOrder>;  // oldest first: mem[9] is the latest value

// A(z): y[n] = x[n] + a1 x[n-1] + ... + a10 x[n-10]; mem holds past inputs.
Sub InverseFilter(const double* x, const Coefs& a, Memory& mem) {
    std::array<double, kOrder + kSub> ext{};
    std::copy(mem.begin(), mem.end(), ext.begin());
    std::copy(x, x + kSub, ext.begin() + kOrder);
    Sub y{};
    for (int n = 0; n < kSub; ++n) {
        double acc = 0.0;
        for (int i = 1; i <= kOrder; ++i) acc += a[i - 1] * ext[kOrder + n - i];
        y[n] = acc + ext[kOrder + n];
    }
    std::copy(ext.end() - kOrder, ext.end(), mem.begin());
    return y;
}

// 1/A(z): y[n] = x[n] - a1 y[n-1] - ... - a10 y[n-10]; mem holds past outputs.
Sub SynthesisFilter(const double* x, const Coefs& a, Memory& mem) {
    std::array<double, kOrder + kSub> ext{};
    std::copy(mem.begin(), mem.end(), ext.begin());
    for (int n = 0; n < kSub; ++n) {
        double acc = 0.0;
        for (int i = 1; i <= kOrder; ++i) acc -= a[i - 1] * ext[kOrder + n - i];
        ext[kOrder + n] = acc + x[n];
    }
    std::copy(ext.end() - kOrder, ext.end(), mem.begin());
    Sub y{};
    std::copy(ext.begin() + kOrder, ext.end(), y.begin());
    return y;
}

Sub SynthesisFromZero(const double* x, const Coefs& a) {
    Memory mem{};
    return SynthesisFilter(x, a, mem);
}

Sub ZeroInputResponse(const Coefs& a, const Memory& mem) {
    Memory copy = mem;
    Sub zero{};
    return SynthesisFilter(zero.data(), a, copy);
}

double Dot(const Sub& x, const Sub& y) {
    double s = 0;
    for (int n = 0; n < kSub; ++n) s += x[n] * y[n];
    return s;
}

Coefs Weighted(const Coefs& a) {
    Coefs aw{};
    double w = 1.0;
    for (int i = 0; i < kOrder; ++i) {
        w *= kWeighting;
        aw[i] = a[i] * w;
    }
    return aw;
}

// The searches filter through the first 21 samples of 1/A(z/0.8) only.
constexpr int kResponseTaps = 21;
using Response = std::array<double, kResponseTaps>;

Response ImpulseResponse(const Coefs& aw) {
    Response h{};
    h[0] = 1.0;
    for (int n = 1; n < kResponseTaps; ++n) {
        double s = 0;
        for (int i = 1; i <= kOrder && i <= n; ++i) s += aw[i - 1] * h[n - i];
        h[n] = -s;
    }
    return h;
}

Sub TruncatedResponse(const Response& h, const Sub& e) {
    Sub y{};
    for (int n = 0; n < kSub; ++n) {
        double s = 0;
        for (int k = 0; k <= std::min(n, kResponseTaps - 1); ++k) s += h[k] * e[n - k];
        y[n] = s;
    }
    return y;
}

bool Better(double c, double g, double cBest, double gBest) {
    return c * c * gBest > cBest * cBest * g;
}

// Expands the sign pattern of `word` over seven vectors.
Sub Combine(const std::array<Sub, 7>& v, int word) {
    Sub x{};
    for (int m = 0; m < 7; ++m) {
        const bool plus = (word >> m) & 1;
        for (int n = 0; n < kSub; ++n) x[n] += plus ? v[m][n] : -v[m][n];
    }
    return x;
}

int SearchGains(bool hasLag, double sP, double s1, double s2, const Sub& t, const Sub& bw, const Sub& x1w,
                const Sub& x2w) {
    const double d = hasLag ? Dot(bw, t) : 0, e = Dot(x1w, t), f = Dot(x2w, t);
    const double h = hasLag ? Dot(x1w, bw) : 0, g = hasLag ? Dot(x2w, bw) : 0, l = Dot(x2w, x1w);
    const double m = hasLag ? Dot(bw, bw) : 0, o = Dot(x1w, x1w), q = Dot(x2w, x2w);
    std::array<double, 9> u = {d * sP, e * s1, f * s2, h * sP * s1, g * sP * s2, l * s1 * s2, m * sP * sP, o * s1 * s1,
                               q * s2 * s2};
    if (!hasLag) u[0] = u[3] = u[4] = u[6] = 0;
    const auto& rows = kGainRows;
    double best = -50;
    int code = 0;
    for (int r = 0; r < 256; ++r) {
        double v = 0;
        for (int i = 0; i < 9; ++i) v += u[i] * rows[r][i];
        if (v > best) {
            best = v;
            code = r;
        }
    }
    return code;
}

Sub MakeExcitation(int gain, bool hasLag, double sP, double s1, double s2, const Sub& b, const Sub& x1,
                   const Sub& x2) {
    const GainRow& row = kGainRows[gain];
    Sub ex{};
    for (int n = 0; n < kSub; ++n) {
        const double p = hasLag ? 0.5 * row[0] * sP * b[n] : 0.0;
        ex[n] = p + 0.5 * row[1] * s1 * x1[n] + 0.5 * row[2] * s2 * x2[n];
    }
    return ex;
}

void PushHistory(History& history, const Sub& ex) {
    std::copy(history.begin() + kSub, history.end(), history.begin());
    std::copy(ex.begin(), ex.end(), history.end() - kSub);
}

}  // namespace

// --- tables built at start-up ---

const QuantTable& R0Table() {
    static const std::array<double, 64> values = [] {
        std::array<double, 64> v{};
        const double root = std::sqrt(40.0);
        v[0] = 0;
        v[1] = root * std::pow(10.0, -72.0 / 20.0);
        for (int c = 1; c <= 31; ++c) {
            v[2 * c] = root * std::pow(10.0, (2.0 * c - 66.0) / 20.0);
            v[2 * c + 1] = root * std::pow(10.0, (2.0 * c - 65.0) / 20.0);
        }
        return v;
    }();
    static const QuantTable table{values.data(), 64};
    return table;
}

// --- small helpers ---

int64_t VselpFrameCount(int64_t count) {
    // Frames are coded until a frame comes up short of input: one that ends
    // exactly on a frame boundary is followed by a frame of zeros, which
    // carries its last 65 samples out.
    if (count < kLookAhead) return 0;
    return (count - kLookAhead) / kFrame + 1;
}

Quantized VselpQuantize(const QuantTable& table, double x) {
    const int levels = table.Levels();
    int code = 0;
    while (code < levels - 1 && x >= table.values[2 * code + 1]) ++code;
    return {code, table.values[2 * code]};
}

double VselpDequantize(const QuantTable& table, int code) {
    code = std::clamp(code, 0, table.Levels() - 1);
    return table.values[2 * code];
}

Coefs ReflectionToDirect(const Coefs& k) {
    Coefs a{}, prev{};
    for (int m = 1; m <= kOrder; ++m) {
        prev = a;
        for (int i = 1; i < m; ++i) a[i - 1] = prev[i - 1] + k[m - 1] * prev[m - i - 1];
        a[m - 1] = k[m - 1];
    }
    return a;
}

bool DirectToReflection(const Coefs& aIn, Coefs& k) {
    Coefs a = aIn, next{};
    k = Coefs{};
    for (int m = kOrder; m >= 1; --m) {
        k[m - 1] = a[m - 1];
        // Also -1 exactly, which would divide by zero below.
        if (std::fabs(k[m - 1]) >= 1.0) return true;
        const double scale = 1.0 / (1.0 - k[m - 1] * k[m - 1]);
        for (int i = 1; i < m; ++i) next[i - 1] = scale * (a[i - 1] - k[m - 1] * a[m - i - 1]);
        a = next;
    }
    return false;
}

double ExcitationScale(double energy, const Coefs& k) {
    double p = 1.0;
    for (int i = 0; i < kOrder; ++i) p *= 1.0 - k[i] * k[i];
    return energy * std::sqrt(p);
}

Sub BuildCodeVector(const double (&basis)[7][40], int word) {
    Sub x{};
    for (int m = 0; m < 7; ++m) {
        const bool plus = (word >> m) & 1;
        for (int n = 0; n < kSub; ++n) x[n] += plus ? basis[m][n] : -basis[m][n];
    }
    return x;
}

Sub PitchVector(const History& history, int lag) {
    Sub b{};
    for (int n = 0; n < kSub; ++n) b[n] = history[kHistory - lag + (n % lag)];
    return b;
}

void Orthogonalize(std::array<Sub, 7>& vectors, const Sub& u) {
    const double uu = Dot(u, u);
    if (uu <= 1e-20) return;
    for (Sub& v : vectors) {
        const double f = Dot(v, u) / uu;
        for (int n = 0; n < kSub; ++n) v[n] -= f * u[n];
    }
}

int SearchCodebook(const Sub& target, const std::array<Sub, 7>& q) {
    // Correlations with the target (stored doubled) and the energy of word 0,
    // the diagonal terms first, then each pair once doubled.
    std::array<double, 7> r2{};
    std::array<std::array<double, 7>, 7> d4{};
    double c = 0, g = 0;
    for (int m = 0; m < 7; ++m) {
        double r = 0;
        for (int n = 0; n < kSub; ++n) {
            r += q[m][n] * target[n];
            g += q[m][n] * q[m][n];
        }
        c -= r;
        r2[m] = 2.0 * r;
    }
    for (int m = 0; m < 7; ++m)
        for (int k = m + 1; k < 7; ++k) {
            const double d = Dot(q[m], q[k]);
            g += 2.0 * d;
            d4[m][k] = d4[k][m] = 4.0 * d;
        }
    int best = 0;
    double cBest = c, gBest = g;
    for (int s = 1; s < 64; ++s) {
        const int word = s ^ (s >> 1);
        int b = 0;
        while (!((s >> b) & 1)) ++b;
        const bool set = (word >> b) & 1;
        c = set ? c + r2[b] : c - r2[b];
        // Each other vector's cross term enters with the product of the signs.
        for (int k = 0; k < 7; ++k) {
            if (k == b) continue;
            g = (((word >> k) & 1) != 0) == set ? g + d4[b][k] : g - d4[b][k];
        }
        if (Better(c, g, cBest, gBest)) {
            best = word;
            cBest = c;
            gBest = g;
        }
    }
    return cBest < 0 ? best ^ 127 : best;
}

void LagScores(const Sub& target, const Coefs& aw, const History& history, std::array<LagScore, kMaxLag + 1>& scores) {
    const auto h = ImpulseResponse(aw);
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        const Sub y = TruncatedResponse(h, PitchVector(history, lag));
        scores[lag] = {Dot(target, y), Dot(y, y)};
    }
}

int SearchLagDirect(const Sub& target, const Coefs& aw, const History& history,
                    std::array<LagScore, kMaxLag + 1>* out) {
    std::array<LagScore, kMaxLag + 1> scores{};
    LagScores(target, aw, history, scores);
    if (out) *out = scores;
    int best = 0;
    double cBest = 0, gBest = 1;
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        const double c = scores[lag].c, g = scores[lag].g;
        if (c > 0 && Better(c, g, cBest, gBest)) {
            best = lag;
            cBest = c;
            gBest = g;
        }
    }
    return best;
}

int SearchLag(const Sub& target, const Coefs& aw, const History& history) {
    const auto h = ImpulseResponse(aw);
    // z: the response to the last `lag` history samples as a one-off burst
    // (no repetition), built for lag 20 and then grown one sample further back
    // per lag. Below 40 the pitch vector's response adds z shifted by the lag.
    Sub z{};
    for (int n = 0; n < kSub; ++n)
        for (int i = std::max(0, n - (kResponseTaps - 1)); i <= std::min(n, kMinLag - 1); ++i)
            z[n] += history[kHistory - kMinLag + i] * h[n - i];
    int best = 0;
    double cBest = 0, gBest = 1;
    double tail = 0;  // energy of samples 21..39 for lags of 40 and more
    for (int lag = kMinLag;; ++lag) {
        Sub y = z;
        for (int n = lag; n < kSub; ++n) y[n] += z[n - lag];
        for (int n = 2 * lag; n < kSub; ++n) y[n] += z[n - 2 * lag];
        const double c = Dot(y, target);
        double g = 0;
        if (lag < kSub) {
            g = Dot(y, y);
        } else {
            if (lag == kSub) {
                tail = 0;
                for (int n = kResponseTaps; n < kSub; ++n) tail += y[n] * y[n];
            }
            g = tail;
            for (int n = 0; n < kResponseTaps; ++n) g += y[n] * y[n];
            tail += z[kResponseTaps - 1] * z[kResponseTaps - 1] - z[kSub - 1] * z[kSub - 1];
        }
        if (c > 0 && Better(c, g, cBest, gBest)) {
            best = lag;
            cBest = c;
            gBest = g;
        }
        if (lag == kMaxLag) break;
        const double e0 = history[kHistory - lag - 1];
        for (int n = kSub - 1; n >= kResponseTaps; --n) z[n] = z[n - 1];
        for (int n = kResponseTaps - 1; n >= 1; --n) z[n] = z[n - 1] + e0 * h[n];
        z[0] = e0 * h[0];
    }
    return best;
}

double ScaleFor(const Sub& v, double rs) {
    const double e = Dot(v, v);
    return e > 1e-10 ? rs / std::sqrt(e) : 0.0;
}

FrameSet MakeFrameSet(const Coefs& k, double r0) {
    FrameSet f;
    f.k = k;
    f.a = ReflectionToDirect(k);
    f.aw = Weighted(f.a);
    f.r0 = r0;
    return f;
}

SubframeSet Interpolate(const FrameSet& prev, const FrameSet& cur, int s) {
    SubframeSet out;
    if (s == 3) {
        out.a = cur.a;
        out.aw = cur.aw;
        out.rs = ExcitationScale(cur.r0, cur.k);
        return out;
    }
    const FrameSet* p = &prev;
    const FrameSet* o = &cur;
    double wp = 0.75, wo = 0.25, energy = prev.r0;
    if (s == 1) {
        if (!(prev.r0 >= cur.r0)) std::swap(p, o);
        wp = wo = 0.5;
        energy = std::sqrt(prev.r0 * cur.r0);
    } else if (s == 2) {
        std::swap(p, o);
        energy = cur.r0;
    }
    for (int i = 0; i < kOrder; ++i) {
        out.a[i] = wp * p->a[i] + wo * o->a[i];
        out.aw[i] = wp * p->aw[i] + wo * o->aw[i];
    }
    Coefs k{};
    if (DirectToReflection(out.a, k)) {
        out.a = p->a;
        out.aw = p->aw;
        out.rs = ExcitationScale(energy, p->k);
    } else {
        out.rs = ExcitationScale(energy, k);
    }
    return out;
}

int16_t VselpToSample(double y) {
    const double v = y * 32768.0;
    const double r = std::trunc(v >= 0 ? v + 0.5 : v - 0.5);
    if (!(r > -32768.0)) return -32768;  // NaN too
    if (r > 32767.0) return 32767;
    return static_cast<int16_t>(r);
}

// --- decoder ---

void VselpDecoder::DecodeSubframe(const Codes& codes, int s, const SubframeSet& set, double* out) {
    const int* c = codes.data() + 11 + 4 * s;
    const int lag = c[0] > 0 ? std::clamp(c[0] + 19, kMinLag, kMaxLag) : 0;
    const bool hasLag = lag != 0;
    Sub b{};
    double sP = 0;
    if (hasLag) {
        b = PitchVector(history_, lag);
        sP = ScaleFor(b, set.rs);
    }
    const Sub x1 = BuildCodeVector(kBasis1, c[1] & 127);
    const Sub x2 = BuildCodeVector(kBasis2, c[2] & 127);
    const Sub ex = MakeExcitation(c[3] & 255, hasLag, sP, ScaleFor(x1, set.rs), ScaleFor(x2, set.rs), b, x1, x2);
    PushHistory(history_, ex);
    if (historyLog) historyLog->push_back(history_);
    const Sub y = SynthesisFilter(ex.data(), set.a, synth_);
    std::copy(y.begin(), y.end(), out);
}

void VselpDecoder::DecodeFrame(const Codes& codes, std::array<double, kFrame>& out) {
    Coefs k{};
    for (int i = 0; i < kOrder; ++i) k[i] = VselpDequantize(kRcTables[i], codes[1 + i]);
    const FrameSet cur = MakeFrameSet(k, VselpDequantize(R0Table(), codes[0]));
    for (int s = 0; s < 4; ++s) DecodeSubframe(codes, s, Interpolate(prev_, cur, s), out.data() + kSub * s);
    prev_ = cur;
}

// --- encoder ---

void VselpEncoder::HighPass(double* x, int n) {
    const double* b = kHighPassB;
    const double* a = kHighPassA;
    for (int i = 0; i < n; ++i) {
        const double in = x[i];
        double y = b[0] * in;
        for (int j = 1; j <= 4; ++j) y += b[j] * hpX_[j - 1] - a[j] * hpY_[j - 1];
        hpX_ = {in, hpX_[0], hpX_[1], hpX_[2]};
        hpY_ = {y, hpY_[0], hpY_[1], hpY_[2]};
        x[i] = y;
    }
}

void VselpEncoder::Prime(const double* x65) {
    std::copy(x65, x65 + kLookAhead, buf_.begin());
    HighPass(buf_.data(), kLookAhead);
}

// The covariance lattice on 170 samples: frame energy and r1..r10.
bool VselpEncoder::Flat(const double* s, Codes& codes, Coefs& k, double& r0) {
    // Covariances: the first row by full sums, then each diagonal from its
    // predecessor by dropping the product that leaves the window at its end
    // and taking in the one that enters at its start.
    double cov[11][11];
    for (int d = 0; d <= kOrder; ++d) {
        double sum = 0;
        for (int n = kOrder; n < kWindow; ++n) sum += s[n] * s[n - d];
        cov[0][d] = sum;
        for (int j = 1; j + d <= kOrder; ++j)
            cov[j][j + d] = cov[j - 1][j + d - 1] - s[kWindow - j] * s[kWindow - j - d] + s[kOrder - j] * s[kOrder - j - d];
    }
    double phi[11][11];
    for (int i = 0; i <= kOrder; ++i)
        for (int j = i; j <= kOrder; ++j) phi[i][j] = phi[j][i] = kLagWindow[j - i] * cov[i][j];
    const Quantized q0 = VselpQuantize(R0Table(), std::sqrt((kSub * (cov[0][0] + cov[10][10])) / (2.0 * kFrame)));
    codes[0] = q0.code;
    r0 = q0.value;
    double F[10][10], B[10][10], C[10][10];
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            F[i][j] = phi[i][j];
            B[i][j] = phi[i + 1][j + 1];
            C[i][j] = phi[i][j + 1];
        }
    for (int stage = 1; stage <= kOrder; ++stage) {
        const int m = kOrder - stage;
        const double den = F[0][0] + B[0][0] + F[m][m] + B[m][m];
        const double num = -2.0 * (C[0][0] + C[m][m]);
        if (den == 0.0) {
            // No energy left to analyse: the frame's energy is coded as 0 and
            // the stages not yet reached are left as they were. Their codes
            // are still the previous frame's, while their values come from the
            // coefficient store that the previous and current sets take in
            // turn, which last held the frame before the previous one.
            codes[0] = 0;
            r0 = 0.0;
            for (int i = stage - 1; i < kOrder; ++i) {
                codes[1 + i] = prevCodes_[i];
                k[i] = olderK_[i];
            }
            return false;
        }
        if (den <= std::fabs(num)) {
            for (int j = stage; j <= kOrder; ++j) {
                const Quantized q = VselpQuantize(kRcTables[j - 1], 0.0);
                codes[j] = q.code;
                k[j - 1] = q.value;
            }
            return true;
        }
        const Quantized q = VselpQuantize(kRcTables[stage - 1], num / den);
        codes[stage] = q.code;
        const double r = q.value;
        k[stage - 1] = r;
        const double r2 = r * r;
        double F2[10][10], B2[10][10], C2[10][10];
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                F2[i][j] = F[i][j] + r * (C[i][j] + C[j][i]) + r2 * B[i][j];
                B2[i][j] = B[i + 1][j + 1] + r * (C[i + 1][j + 1] + C[j + 1][i + 1]) + r2 * F[i + 1][j + 1];
                C2[i][j] = C[i][j + 1] + r * (B[i][j + 1] + F[i][j + 1]) + r2 * C[j + 1][i];
            }
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                F[i][j] = F2[i][j];
                B[i][j] = B2[i][j];
                C[i][j] = C2[i][j];
            }
    }
    return false;
}

void VselpEncoder::EncodeSubframe(int j, const SubframeSet& set, int* codes) {
    const Sub r = InverseFilter(buf_.data() + kSub * j, set.a, m1_);
    const Sub p = SynthesisFilter(r.data(), set.aw, m2_);
    const Sub z = ZeroInputResponse(set.aw, m3_);
    Sub t{};
    for (int n = 0; n < kSub; ++n) t[n] = p[n] - z[n];

    const int lag = SearchLag(t, set.aw, history_);
    const bool hasLag = lag != 0;
    Sub b{}, bw{};
    if (hasLag) {
        b = PitchVector(history_, lag);
        bw = SynthesisFromZero(b.data(), set.aw);
    }
    std::array<Sub, 7> q1{}, q2{};
    for (int m = 0; m < 7; ++m) {
        q1[m] = SynthesisFromZero(kBasis1[m], set.aw);
        q2[m] = SynthesisFromZero(kBasis2[m], set.aw);
    }
    if (hasLag) Orthogonalize(q1, bw);
    const int c1 = SearchCodebook(t, q1);
    const Sub x1 = BuildCodeVector(kBasis1, c1);
    const Sub x1q = Combine(q1, c1);
    if (hasLag) Orthogonalize(q2, bw);
    Orthogonalize(q2, x1q);
    const int c2 = SearchCodebook(t, q2);
    const Sub x2 = BuildCodeVector(kBasis2, c2);

    const Sub x1w = SynthesisFromZero(x1.data(), set.aw);
    const Sub x2w = SynthesisFromZero(x2.data(), set.aw);
    const double sP = hasLag ? ScaleFor(b, set.rs) : 0.0;
    const double s1 = ScaleFor(x1, set.rs), s2 = ScaleFor(x2, set.rs);
    const int g = SearchGains(hasLag, sP, s1, s2, t, bw, x1w, x2w);

    codes[0] = hasLag ? lag - 19 : 0;
    codes[1] = c1;
    codes[2] = c2;
    codes[3] = g;

    const Sub ex = MakeExcitation(g, hasLag, sP, s1, s2, b, x1, x2);
    PushHistory(history_, ex);
    if (historyLog) historyLog->push_back(history_);
    SynthesisFilter(ex.data(), set.aw, m3_);
}

bool VselpEncoder::EncodeFrame(const double* x160, Codes& codes) {
    std::copy(x160, x160 + kFrame, buf_.begin() + kLookAhead);
    HighPass(buf_.data() + kLookAhead, kFrame);
    Coefs k{};
    double r0 = 0;
    const bool unstable = Flat(buf_.data() + (kBuffer - kWindow), codes, k, r0);
    const FrameSet cur = MakeFrameSet(k, r0);
    for (int s = 0; s < 4; ++s) EncodeSubframe(s, Interpolate(prev_, cur, s), codes.data() + 11 + 4 * s);
    std::copy(buf_.begin() + kFrame, buf_.end(), buf_.begin());
    olderK_ = prev_.k;
    prev_ = cur;
    for (int i = 0; i < kOrder; ++i) prevCodes_[i] = codes[1 + i];
    return unstable;
}

// --- whole signals ---

VselpResult VselpCode(const int16_t* in, int16_t* out, int64_t count) {
    VselpResult result;
    if (count <= 0) return result;
    std::fill(out, out + count, int16_t{0});
    result.frames = VselpFrameCount(count);
    if (result.frames == 0) return result;
    VselpEncoder encoder;
    VselpDecoder decoder;
    std::array<double, kFrame> x{};
    for (int i = 0; i < kLookAhead; ++i) x[i] = in[i] / 32768.0;
    encoder.Prime(x.data());
    std::array<double, kFrame> y{};
    result.codes.reserve(static_cast<size_t>(result.frames));
    for (int64_t f = 0; f < result.frames; ++f) {
        const int64_t start = kLookAhead + f * kFrame;
        for (int i = 0; i < kFrame; ++i) x[i] = start + i < count ? in[start + i] / 32768.0 : 0.0;
        Codes codes{};
        if (encoder.EncodeFrame(x.data(), codes)) {
            char line[80];
            std::snprintf(line, sizeof line, "WARNING FROM FLATV: k's unstable in frame %lld",
                          static_cast<long long>(f + 1));
            result.warnings.emplace_back(line);
        }
        result.codes.push_back(codes);
        decoder.DecodeFrame(codes, y);
        const int64_t at = f * kFrame;
        for (int i = 0; i < kFrame && at + i < count; ++i) out[at + i] = VselpToSample(y[i]);
    }
    return result;
}

std::vector<int16_t> VselpDecode(const std::vector<Codes>& frames) {
    std::vector<int16_t> out;
    out.reserve(frames.size() * kFrame);
    VselpDecoder decoder;
    std::array<double, kFrame> y{};
    for (const Codes& c : frames) {
        decoder.DecodeFrame(c, y);
        for (double v : y) out.push_back(VselpToSample(v));
    }
    return out;
}

}  // namespace vselp
