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

// The filter's taps: a caller's array, or the windowed-sinc low-pass worked
// out tap by tap (the values dsp::FirLowpass gives), so that a filter too long
// to hold need never be held whole.
class TapSource {
public:
    explicit TapSource(const double* taps) : array_(taps) {}
    TapSource(double relCutoff, int64_t length, dsp::WindowKind window)
        : cutoff_(relCutoff), length_(length), window_(window) {}
    double operator()(int64_t k) const { return array_ ? array_[k] : dsp::LowpassTap(cutoff_, k, length_, window_); }

private:
    const double* array_ = nullptr;
    double cutoff_ = 0.0;
    int64_t length_ = 0;
    dsp::WindowKind window_ = dsp::WindowKind::Hamming;
};

// The filter split into L branches of P taps. Branch v is stored reversed so
// that each output is a plain dot product of P consecutive padded inputs with
// P consecutive taps. The padded input is the signal preceded by floor(P/2)
// zeros and followed by zeros.
//
// The branches are held as tables only where they fit `tableBytes` (with the
// pair and quad tables each only where they fit as well); otherwise none is
// held and StreamByPhase makes each branch as its outputs come.
struct Polyphase {
    int L = 1, M = 1, P = 1, r = 0;
    TapSource taps;
    std::vector<double> branches;  // empty when the branches are made as needed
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

    Polyphase(int up, int down, TapSource source, int N, int64_t tableBytes) : L(up), M(down), taps(source) {
        const int m = N / L;
        r = N % L;
        P = m + (r != 0 ? 1 : 0);
        const int64_t oneTable = static_cast<int64_t>(L) * P * static_cast<int64_t>(sizeof(double));
        if (oneTable > tableBytes) return;
        branches.resize(static_cast<size_t>(L) * P);
        for (int v = 0; v < L; ++v) FillBranch(v, 0, P, branches.data() + static_cast<size_t>(v) * P);
        if (3 * oneTable > tableBytes) return;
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
        if (7 * oneTable + static_cast<int64_t>(L) * static_cast<int64_t>(sizeof(int)) <= tableBytes) PlanQuads();
    }
    // Values [i0, i1) of branch b as stored (reversed: value i is the branch's
    // tap P - 1 - i); the branches that have one tap less start with a zero.
    void FillBranch(int b, int64_t i0, int64_t i1, double* out) const {
        const bool full = (r == 0 || b < r);
        for (int64_t i = i0; i < i1; ++i) {
            const int64_t k = P - 1 - i;
            out[i - i0] = full ? taps(b + k * L) : (k == 0 ? 0.0 : taps(b + (k - 1) * L));
        }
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
    int BranchOf(int phase) const { return phase + r >= L ? phase + r - L : phase + r; }
    const double* Branch(int phase) const { return branches.data() + static_cast<size_t>(BranchOf(phase)) * P; }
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
            else if (!f.pairTaps.empty())
                ConvolveMono<6>(f, x.data(), s1 - s0, s0, n0, count, y.data(), tables);
            else
                Convolve<1, 4>(f, x.data(), s0, n0, count, y.data());
        } else
            Convolve<C, 4>(f, x.data(), s0, n0, count, y.data());
        emit(y.data(), n0, count);
    }
}

// Padded frames [u0, u0 + len) of a signal of `frames` frames into dst (the
// signal preceded by `pad` zeros and followed by zeros).
template <int C, class Fill>
void ReadPadded(const Fill& fill, int64_t frames, int64_t pad, int64_t u0, int64_t len, double* dst) {
    const int64_t a = std::clamp(u0 - pad, int64_t{0}, frames), b = std::clamp(u0 + len - pad, int64_t{0}, frames);
    if (b <= a) {
        std::fill(dst, dst + len * C, 0.0);
        return;
    }
    const int64_t lead = a + pad - u0;
    std::fill(dst, dst + lead * C, 0.0);
    fill(dst + lead * C, a, b - a);
    std::fill(dst + (lead + b - a) * C, dst + len * C, 0.0);
}

// Runs the resampler without its tables, phase by phase: outputs n and
// n + L / gcd(L, M) share a branch, so each branch is worked out once, in
// pieces of at most chunkTaps taps, and serves every output of its phase
// before the next is made. Each output is still added up tap by tap in
// order, as Stream adds it up, so both give the same values; up to K outputs
// of a phase are added up side by side.
template <int C, class Fill, class Emit>
void StreamByPhase(const Polyphase& f, int64_t frames, int64_t outFrames, int64_t chunkTaps, const Fill& fill,
                   const Emit& emit) {
    using F = Frame<C>;
    using T = typename F::Type;
    constexpr int K = 4;
    const int64_t period = f.L / Gcd(f.L, f.M);
    const int64_t chunk = std::clamp<int64_t>(chunkTaps, 1, f.P);
    const int64_t pad = f.P / 2;
    const double gain = f.L;
    std::vector<double> h(static_cast<size_t>(chunk)), x(static_cast<size_t>(K * chunk * C)), y(C);
    std::vector<T> sums;
    for (int64_t first = 0; first < std::min(period, outFrames); ++first) {
        const int branch = f.BranchOf(f.Phase(first));
        const int64_t count = (outFrames - 1 - first) / period + 1;  // outputs first, first + period, ...
        sums.assign(static_cast<size_t>(count), T{});
        for (int64_t i0 = 0; i0 < f.P; i0 += chunk) {
            const int64_t len = std::min(chunk, f.P - i0);
            f.FillBranch(branch, i0, i0 + len, h.data());
            for (int64_t j0 = 0; j0 < count; j0 += K) {
                const int64_t group = std::min<int64_t>(K, count - j0);
                for (int64_t k = 0; k < group; ++k)
                    ReadPadded<C>(fill, frames, pad, f.First(first + (j0 + k) * period) + i0, len,
                                  x.data() + k * chunk * C);
                T* a = sums.data() + j0;
                if (group == K) {
                    T s[K];
                    for (int k = 0; k < K; ++k) s[k] = a[k];
                    for (int64_t i = 0; i < len; ++i)
                        for (int k = 0; k < K; ++k) s[k] += F::Load(x.data() + (k * chunk + i) * C) * h[i];
                    for (int k = 0; k < K; ++k) a[k] = s[k];
                } else {
                    for (int64_t k = 0; k < group; ++k) {
                        T s = a[k];
                        for (int64_t i = 0; i < len; ++i) s += F::Load(x.data() + (k * chunk + i) * C) * h[i];
                        a[k] = s;
                    }
                }
            }
        }
        for (int64_t j = 0; j < count; ++j) {
            F::Store(y.data(), gain * sums[static_cast<size_t>(j)]);
            emit(y.data(), first + j * period, 1);
        }
    }
}

template <int C, class Fill, class Emit>
void Run(const Polyphase& f, int64_t frames, int64_t outFrames, int64_t chunkTaps, const Fill& fill,
         const Emit& emit) {
    if (!f.branches.empty())
        Stream<C>(f, frames, outFrames, fill, emit);
    else
        StreamByPhase<C>(f, frames, outFrames, chunkTaps, fill, emit);
}

// The low-pass filter of a resampling by up / down: relative cut-off
// 0.5 / max(up, down), not normalised, tap by tap.
TapSource Lowpass(int up, int down, int filterLength, int window) {
    return TapSource(0.5 / std::max(up, down), filterLength, static_cast<dsp::WindowKind>(window));
}

// multi() with the taps from `taps`.
std::vector<double> MultiWith(const double* seg, int64_t seg_len, int L, int M, TapSource taps, int N) {
    if (!seg || seg_len < 1 || N < 1 || M < 1 || L < 1) return {};
    try {
        const ResamplerLimits limits;
        const Polyphase f(L, M, taps, N, limits.tableBytes);
        const int64_t D = seg_len * L / M;
        std::vector<double> y(static_cast<size_t>(D));
        Run<1>(
            f, seg_len, D, limits.chunkTaps,
            [&](double* dst, int64_t from, int64_t count) { std::copy(seg + from, seg + from + count, dst); },
            [&](const double* out, int64_t n0, int64_t count) { std::copy(out, out + count, y.begin() + n0); });
        return y;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

std::vector<double> multi(const double* seg, int64_t seg_len, int ratio_ein, int ratio_din, const double* fillter,
                          int fillter_len) {
    if (!fillter) return {};
    return MultiWith(seg, seg_len, ratio_ein, ratio_din, TapSource(fillter), fillter_len);
}

std::vector<double> DesignAndResample(const double* input, int64_t length, int up, int down, int filterLength,
                                      int window) {
    if (up < 1 || down < 1 || filterLength < 1 || window < 0 || window > 3) return {};
    return MultiWith(input, length, up, down, Lowpass(up, down, filterLength, window), filterLength);
}

bool ResampleFrames(int channels, int64_t frames, int up, int down, int filterLength, int window,
                    const ResampleFill& fill, const ResampleEmit& emit, const ResamplerLimits& limits) {
    if (channels < 1 || channels > 2 || frames < 1 || up < 1 || down < 1 || filterLength < 1 || window < 0 ||
        window > 3)
        return false;
    const int64_t outFrames = frames * up / down;
    try {
        const Polyphase f(up, down, Lowpass(up, down, filterLength, window), filterLength, limits.tableBytes);
        if (channels == 2)
            Run<2>(f, frames, outFrames, limits.chunkTaps, fill, emit);
        else
            Run<1>(f, frames, outFrames, limits.chunkTaps, fill, emit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
