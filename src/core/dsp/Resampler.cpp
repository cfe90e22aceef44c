#include "core/dsp/Resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "core/dsp/Windows.h"

int Gcd(int a, int b) {
    if (a < 1 || b < 1) return 0;
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

namespace {

// The filter split into L branches of P taps. Branch v is stored reversed so
// that each output is a plain dot product of P consecutive padded inputs with
// P consecutive taps. The padded input is the signal preceded by floor(P/2)
// zeros and followed by zeros.
struct Polyphase {
    int L = 1, M = 1, P = 1, r = 0;
    std::vector<double> branches;
    // Per phase: its branch and the next output's branch, tap by tap side by
    // side (used for mono, where two outputs are computed as a pair).
    std::vector<double> pairTaps;
    // Mono with four outputs side by side, where the processor has the wider
    // registers: per phase of the first output, where the next three start
    // reading (relative to it) as one of a few patterns, and the four
    // branches tap by tap side by side. Empty when the ratio gives too many
    // patterns.
    std::vector<std::array<int64_t, 3>> quadPatterns;
    std::vector<int> quadPatternOf;
    std::vector<double> quadTaps;

    Polyphase(int up, int down, const double* filter, int N) : L(up), M(down) {
        const int m = N / L;
        r = N % L;
        P = m + (r != 0 ? 1 : 0);
        branches.assign(static_cast<size_t>(L) * P, 0.0);
        for (int v = 0; v < L; ++v) {
            double* rev = branches.data() + static_cast<size_t>(v) * P;
            const bool full = (r == 0 || v < r);
            for (int k = 0; k < P; ++k) {
                double tap;
                if (full)
                    tap = filter[v + static_cast<int64_t>(k) * L];
                else
                    tap = (k == 0) ? 0.0 : filter[v + static_cast<int64_t>(k - 1) * L];
                rev[P - 1 - k] = tap;
            }
        }
        pairTaps.resize(static_cast<size_t>(L) * 2 * P);
        for (int phase = 0; phase < L; ++phase) {
            const double* a = Branch(phase);
            const double* b = Branch(static_cast<int>((phase + static_cast<int64_t>(M)) % L));
            double* d = pairTaps.data() + static_cast<size_t>(phase) * 2 * P;
            for (int i = 0; i < P; ++i) {
                d[2 * i] = a[i];
                d[2 * i + 1] = b[i];
            }
        }
        PlanQuads();
    }
    void PlanQuads() {
        constexpr size_t kMaxPatterns = 4;
        std::vector<int> patternOf(static_cast<size_t>(L));
        std::vector<std::array<int64_t, 3>> patterns;
        std::array<int, 4> phases{};
        for (int phase = 0; phase < L; ++phase) {
            std::array<int64_t, 3> offsets{};
            int64_t s = 0;
            int ph = phase;
            phases[0] = phase;
            for (int i = 0; i < 3; ++i) {
                s += (ph + static_cast<int64_t>(M)) / L;
                ph = static_cast<int>((ph + static_cast<int64_t>(M)) % L);
                offsets[static_cast<size_t>(i)] = s;
            }
            const auto found = std::find(patterns.begin(), patterns.end(), offsets);
            if (found == patterns.end()) {
                if (patterns.size() == kMaxPatterns) return;
                patterns.push_back(offsets);
            }
            patternOf[static_cast<size_t>(phase)] =
                static_cast<int>(std::find(patterns.begin(), patterns.end(), offsets) - patterns.begin());
        }
        std::vector<double> taps(static_cast<size_t>(L) * 4 * P);
        for (int phase = 0; phase < L; ++phase) {
            double* d = taps.data() + static_cast<size_t>(phase) * 4 * P;
            int ph = phase;
            for (int lane = 0; lane < 4; ++lane) {
                const double* b = Branch(ph);
                for (int i = 0; i < P; ++i) d[4 * i + lane] = b[i];
                ph = static_cast<int>((ph + static_cast<int64_t>(M)) % L);
            }
        }
        quadPatterns = std::move(patterns);
        quadPatternOf = std::move(patternOf);
        quadTaps = std::move(taps);
    }
    // Output n reads padded inputs from First(n) on: with t = (n + 1) M - 1,
    // that is t / L, and its branch is (t mod L + r) mod L.
    int64_t First(int64_t n) const { return ((n + 1) * M - 1) / L; }
    int Phase(int64_t n) const { return static_cast<int>(((n + 1) * M - 1) % L); }
    const double* Branch(int phase) const {
        const int b = phase + r >= L ? phase + r - L : phase + r;
        return branches.data() + static_cast<size_t>(b) * P;
    }
};

// Where output n reads: its first padded input s (relative to a block's start)
// and its phase, stepped from one output to the next without divisions.
struct Cursor {
    const Polyphase& f;
    int64_t s;
    int phase;
    const int64_t sStep;
    const int phaseStep;
    Cursor(const Polyphase& filter, int64_t n, int64_t xBase)
        : f(filter), s(filter.First(n) - xBase), phase(filter.Phase(n)), sStep(filter.M / filter.L),
          phaseStep(filter.M % filter.L) {}
    void Advance() {
        s += sStep;
        phase += phaseStep;
        if (phase >= f.L) {
            phase -= f.L;
            ++s;
        }
    }
};

// The samples of one frame: a plain double for mono, a pair for stereo. Both
// channels of a pair go through the same multiplications and additions in the
// same order as a single channel would, so the result does not depend on the
// grouping.
typedef double Pair __attribute__((vector_size(16)));

template <int C>
struct Frame;
template <>
struct Frame<1> {
    using Type = double;
    static Type Load(const double* p) { return *p; }
    static void Store(double* p, Type v) { *p = v; }
};
template <>
struct Frame<2> {
    using Type = Pair;
    static Type Load(const double* p) {
        Type v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void Store(double* p, Type v) { std::memcpy(p, &v, sizeof v); }
};

// Outputs [n0, n0 + count) of C interleaved channels into y, from padded
// inputs held in x from padded frame xBase on. K outputs are computed side by
// side so that their sums, each still added up tap by tap in order, overlap in
// the processor.
template <int C, int K>
void Convolve(const Polyphase& f, const double* x, int64_t xBase, int64_t n0, int64_t count, double* y) {
    using F = Frame<C>;
    using T = typename F::Type;
    const int P = f.P;
    const double gain = f.L;
    Cursor c(f, n0, xBase);
    const auto next = [&](const double*& xp, const double*& hp) {
        xp = x + c.s * C;
        hp = f.Branch(c.phase);
        c.Advance();
    };
    int64_t n = 0;
    for (; n + K <= count; n += K) {
        const double* xp[K];
        const double* hp[K];
        T a[K];
        for (int k = 0; k < K; ++k) {
            next(xp[k], hp[k]);
            a[k] = T{};
        }
        for (int i = 0; i < P; ++i)
            for (int k = 0; k < K; ++k) a[k] += F::Load(xp[k] + i * C) * hp[k][i];
        for (int k = 0; k < K; ++k) F::Store(y + (n + k) * C, gain * a[k]);
    }
    for (; n < count; ++n) {
        const double *x0, *h0;
        next(x0, h0);
        T a0 = T{};
        for (int i = 0; i < P; ++i) a0 += F::Load(x0 + i * C) * h0[i];
        F::Store(y + n * C, gain * a0);
    }
}

// Mono outputs [n, count) one at a time, from where the cursor stands (the
// ends that the side-by-side loops below leave).
void MonoOutputs(const Polyphase& f, const double* x, Cursor& c, int64_t n, int64_t count, double* y) {
    const double gain = f.L;
    for (; n < count; ++n) {
        const double* x0 = x + c.s;
        const double* h0 = f.Branch(c.phase);
        double a0 = 0.0;
        for (int i = 0; i < f.P; ++i) a0 += x0[i] * h0[i];
        y[n] = gain * a0;
        c.Advance();
    }
}

// Mono: two consecutive outputs n and n + 1 are computed as one pair. Output
// n + 1 reads from First(n) + d on, with d = (phase + M) / L, which is q = M / L
// or q + 1. Two tables hold the input pairs (x[j], x[j + q]) and (x[j],
// x[j + q + 1]), so that one load brings both outputs' inputs, and pairTaps
// brings both outputs' taps. Each output is still added up tap by tap in
// order, as a single one would be.
template <int K>
void ConvolveMono(const Polyphase& f, const double* x, int64_t span, int64_t xBase, int64_t n0, int64_t count,
                  double* y, std::vector<double>& tables) {
    using F = Frame<2>;
    const int P = f.P, L = f.L;
    const double gain = L;
    const int64_t q = f.M / L;
    tables.resize(static_cast<size_t>(4 * span));
    double* t0 = tables.data();
    double* t1 = t0 + 2 * span;
    for (int64_t j = 0; j + q < span; ++j) {
        t0[2 * j] = x[j];
        t0[2 * j + 1] = x[j + q];
    }
    for (int64_t j = 0; j + q + 1 < span; ++j) {
        t1[2 * j] = x[j];
        t1[2 * j + 1] = x[j + q + 1];
    }
    Cursor c(f, n0, xBase);
    int64_t n = 0;
    for (; n + 2 * K <= count; n += 2 * K) {
        const double* xp[K];
        const double* hp[K];
        Pair a[K];
        for (int k = 0; k < K; ++k) {
            const bool longer = (c.phase + static_cast<int64_t>(f.M)) / L > q;
            xp[k] = (longer ? t1 : t0) + 2 * c.s;
            hp[k] = f.pairTaps.data() + static_cast<size_t>(c.phase) * 2 * P;
            a[k] = Pair{};
            c.Advance();
            c.Advance();
        }
        for (int i = 0; i < P; ++i)
            for (int k = 0; k < K; ++k) a[k] += F::Load(xp[k] + 2 * i) * F::Load(hp[k] + 2 * i);
        for (int k = 0; k < K; ++k) F::Store(y + n + 2 * k, gain * a[k]);
    }
    MonoOutputs(f, x, c, n, count, y);
}

// Mono on processors with 256-bit registers: four consecutive outputs as one
// quad, from tables of input quads (x[j], x[j + d1], x[j + d2], x[j + d3]), one
// per pattern of offsets, and the four outputs' taps side by side. Each
// output is still added up tap by tap in order, as a single one would be.
typedef double Quad __attribute__((vector_size(32)));

template <int K>
__attribute__((target("avx"))) void ConvolveQuad(const Polyphase& f, const double* x, int64_t span, int64_t xBase,
                                                 int64_t n0, int64_t count, double* y, std::vector<double>& tables) {
    const int P = f.P;
    const double gain = f.L;
    const size_t patterns = f.quadPatterns.size();
    tables.resize(patterns * 4 * static_cast<size_t>(span));
    // Only the patterns that this block's quads start with: the phase of a
    // quad's first output steps by 4 M.
    std::array<bool, 4> used{};
    {
        const int64_t quads = count / (4 * K) * K;
        const int step = static_cast<int>((4 * static_cast<int64_t>(f.M)) % f.L);
        int phase = f.Phase(n0);
        for (int64_t q = 0; q < std::min<int64_t>(quads, f.L); ++q) {
            used[static_cast<size_t>(f.quadPatternOf[static_cast<size_t>(phase)])] = true;
            phase += step;
            if (phase >= f.L) phase -= f.L;
        }
    }
    for (size_t p = 0; p < patterns; ++p) {
        if (!used[p]) continue;
        const auto& d = f.quadPatterns[p];
        double* t = tables.data() + p * 4 * static_cast<size_t>(span);
        for (int64_t j = 0; j + d[2] < span; ++j) {
            t[4 * j] = x[j];
            t[4 * j + 1] = x[j + d[0]];
            t[4 * j + 2] = x[j + d[1]];
            t[4 * j + 3] = x[j + d[2]];
        }
    }
    Cursor c(f, n0, xBase);
    int64_t n = 0;
    for (; n + 4 * K <= count; n += 4 * K) {
        const double* xp[K];
        const double* hp[K];
        Quad a[K];
        for (int k = 0; k < K; ++k) {
            const size_t pattern = static_cast<size_t>(f.quadPatternOf[static_cast<size_t>(c.phase)]);
            xp[k] = tables.data() + pattern * 4 * static_cast<size_t>(span) + 4 * c.s;
            hp[k] = f.quadTaps.data() + static_cast<size_t>(c.phase) * 4 * P;
            a[k] = Quad{};
            for (int i = 0; i < 4; ++i) c.Advance();
        }
        for (int i = 0; i < P; ++i)
            for (int k = 0; k < K; ++k) {
                Quad xv, hv;
                std::memcpy(&xv, xp[k] + 4 * i, sizeof xv);
                std::memcpy(&hv, hp[k] + 4 * i, sizeof hv);
                a[k] += xv * hv;
            }
        for (int k = 0; k < K; ++k) {
            const Quad v = gain * a[k];
            std::memcpy(y + n + 4 * k, &v, sizeof v);
        }
    }
    MonoOutputs(f, x, c, n, count, y);
}

bool HasAvx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

// Runs the resampler over a signal of `frames` frames block by block, so that
// no intermediate holds more than a block. fill(dst, from, count) writes the
// C interleaved channels of signal frames [from, from + count) as doubles;
// emit(y, n0, count) receives outputs [n0, n0 + count).
template <int C, class Fill, class Emit>
void Stream(const Polyphase& f, int64_t frames, int64_t outFrames, const Fill& fill, const Emit& emit) {
    // About 64k input frames and at most 8k outputs per block.
    const int64_t block = std::clamp<int64_t>(int64_t{65536} * f.L / f.M, 1, 8192);
    const int64_t span = (block - 1) * f.M / f.L + 2 + f.P;
    std::vector<double> x(static_cast<size_t>(span * C)), y(static_cast<size_t>(block * C)), tables;
    const int64_t pad = f.P / 2;
    for (int64_t n0 = 0; n0 < outFrames; n0 += block) {
        const int64_t count = std::min(block, outFrames - n0);
        const int64_t s0 = f.First(n0), s1 = f.First(n0 + count - 1) + f.P;  // padded frames [s0, s1)
        const int64_t a = std::clamp(s0 - pad, int64_t{0}, frames), b = std::clamp(s1 - pad, int64_t{0}, frames);
        const int64_t lead = std::min(a + pad - s0, s1 - s0);  // zeros before the signal
        std::fill(x.begin(), x.begin() + lead * C, 0.0);
        if (b > a) fill(x.data() + lead * C, a, b - a);
        const int64_t used = lead + std::max<int64_t>(b - a, 0);
        std::fill(x.begin() + used * C, x.begin() + (s1 - s0) * C, 0.0);
        if constexpr (C == 1) {
            if (!f.quadPatterns.empty() && HasAvx())
                ConvolveQuad<4>(f, x.data(), s1 - s0, s0, n0, count, y.data(), tables);
            else
                ConvolveMono<6>(f, x.data(), s1 - s0, s0, n0, count, y.data(), tables);
        }
        else
            Convolve<C, 4>(f, x.data(), s0, n0, count, y.data());
        emit(y.data(), n0, count);
    }
}

// The low-pass filter of a resampling by up / down: relative cut-off
// 0.5 / max(up, down), not normalised.
std::vector<double> DesignLowpass(int up, int down, int filterLength, int window) {
    return dsp::FirLowpass(0.5 / std::max(up, down), filterLength, static_cast<dsp::WindowKind>(window), false);
}

}  // namespace

std::vector<double> multi(const double* seg, int64_t seg_len, int ratio_ein, int ratio_din, const double* fillter,
                          int fillter_len) {
    if (!seg || seg_len < 1 || !fillter || fillter_len < 1 || ratio_din < 1 || ratio_ein < 1) return {};
    try {
        const Polyphase f(ratio_ein, ratio_din, fillter, fillter_len);
        const int64_t D = seg_len * ratio_ein / ratio_din;
        std::vector<double> y(static_cast<size_t>(D));
        Stream<1>(
            f, seg_len, D, [&](double* dst, int64_t from, int64_t count) { std::copy(seg + from, seg + from + count, dst); },
            [&](const double* out, int64_t n0, int64_t count) { std::copy(out, out + count, y.begin() + n0); });
        return y;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::vector<double> DesignAndResample(const double* input, int64_t length, int up, int down, int filterLength,
                                      int window) {
    if (up < 1 || down < 1 || filterLength < 1 || window < 0 || window > 3) return {};
    const std::vector<double> taps = DesignLowpass(up, down, filterLength, window);
    return multi(input, length, up, down, taps.data(), filterLength);
}

bool ResampleFrames(int channels, int64_t frames, int up, int down, int filterLength, int window,
                    const ResampleFill& fill, const ResampleEmit& emit) {
    if (channels < 1 || channels > 2 || frames < 1 || up < 1 || down < 1 || filterLength < 1 || window < 0 ||
        window > 3)
        return false;
    const int64_t outFrames = frames * up / down;
    try {
        const std::vector<double> taps = DesignLowpass(up, down, filterLength, window);
        const Polyphase f(up, down, taps.data(), filterLength);
        if (channels == 2)
            Stream<2>(f, frames, outFrames, fill, emit);
        else
            Stream<1>(f, frames, outFrames, fill, emit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
