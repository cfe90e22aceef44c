/*
 * Estimates the power spectrum of a mono 16-bit signal and attaches the result to the signal as a
 * graph and a text report. RunPse is the entry point: it validates the request with
 * CheckPseRequest, then EstimatePowerSpectra runs up to three stages, each wrapped in a Stage for
 * progress reporting. The first stage averages windowed periodograms over overlapping segments,
 * the second takes one periodogram per whole non-overlapping segment, and the optional third
 * averages minimum variance spectra over the overlapping segments. The minimum variance path
 * inverts a Toeplitz autocorrelation matrix using the float matrix helpers defined below.
 */
#include "core/modules/analysis/pse/PowerSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>

#include "core/dsp/Fft.h"
#include "core/dsp/Windows.h"
#include "core/framework/Progress.h"
#include "core/signal/Wav.h"

// RunPse throws this text in place of a std::bad_alloc, after it has undone any partial changes to
// the copy.
const char* const kPseAllocFailed = "Could not allocate memory for the new signal";

namespace {

// Builds rows vectors of cols value-initialised elements, so float and complex matrices start at
// zero; matrix_multiply relies on this to accumulate its products.
template <typename T>
MatrixOf<T> Allocate(int rows, int cols) {
    if (rows < 1 || cols < 1) throw PseError("Could not allocate a matrix of " + std::to_string(rows) + "x" +
                                             std::to_string(cols) + " elements");
    MatrixOf<T> m;
    m.rows = rows;
    m.cols = cols;
    m.elements.assign(static_cast<size_t>(rows), std::vector<T>(static_cast<size_t>(cols), T{}));
    return m;
}

// The window of the module's window combo, by its exact text.
bool WindowOfName(const std::string& name, dsp::WindowKind* kind) {
    // Any other text, "Rectangular" included, returns false, so callers leave the samples
    // unwindowed and use a power factor of 1.
    if (name == "Hamming") *kind = dsp::WindowKind::Hamming;
    else if (name == "Hann") *kind = dsp::WindowKind::Hann;
    else if (name == "Bartlett") *kind = dsp::WindowKind::Bartlett;
    else if (name == "Blackman") *kind = dsp::WindowKind::Blackman;
    else return false;
    return true;
}

// Samples of the frame and the integer hop of the averaged walks.
int FrameSamples(uint32_t rate, float frameLengthMs) { return static_cast<int>(PseFrameSamples(rate, frameLengthMs)); }

// Hop is n minus the overlapped part, truncated. For example, n = 240 at 50% gives 120, while n =
// 2 at 80% gives 0.4, truncated to 0, which CheckPseRequest refuses.
int HopSamples(int n, float overlapPercent) {
    const float hop = static_cast<float>(n) - static_cast<float>(n) * overlapPercent / 100.0f;
    return static_cast<int>(hop);
}

// Divides by size - 1. With fewer than two values that divisor would be zero, so the function
// returns 0 instead.
double SampleStdDev(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    double mean = 0;
    for (double x : v) mean += x;
    mean /= static_cast<double>(v.size());
    double sum = 0;
    for (double x : v) sum += (x - mean) * (x - mean);
    return std::sqrt(sum / static_cast<double>(v.size() - 1));
}

// Runs one progress stage over the body; the stage ends also when the body throws.
class Stage {
public:
    // With a null progress no stage is begun and the sink stays null. The destructor therefore
    // only ends a stage that was actually begun.
    Stage(PseProgress* progress, const char* title) : progress_(progress) {
        if (progress_) sink_ = progress_->BeginStage(title);
    }
    ~Stage() {
        if (progress_) progress_->EndStage();
    }
    void Set(int percent) { ReportProgress(sink_, percent); }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    PseProgress* progress_;
    ProgressSink* sink_ = nullptr;
};

// The walk of the averaged estimators: segments of n samples every hop
// samples while the segment fits; calls body(start) for each and returns
// their number.
template <typename Body>
int WalkSegments(int64_t frames, int n, int hop, Stage& stage, Body body) {
    // Starts run 0, hop, 2·hop, ... up to and including frames - n. For example, frames 1000, n
    // 300 and hop 150 give starts 0, 150, 300, 450 and 600, so count is 5, and the reported
    // percentages are 0, 21, 42, 64 and 85. When frames equals n, span is 0, so the single segment
    // reports 0%.
    int count = 0;
    const double span = static_cast<double>(frames - n);
    for (int64_t start = 0; start <= frames - n; start += hop) {
        stage.Set(span > 0 ? static_cast<int>(static_cast<double>(start) * 100.0 / span) : 0);
        body(start);
        ++count;
    }
    return count;
}

// Plain autocorrelation r[m] = sum x[i] x[i + m], m < order.
void AutoCorrelation(const double* x, int n, int order, std::vector<double>& r) {
    // The lag count is capped at n - i so that ahead[m] never reads past x. If order exceeds n,
    // the lags at n and above stay 0. For n = 3 and order = 2: r[0] = x0² + x1² + x2² and r[1] =
    // x0x1 + x1x2.
    r.assign(static_cast<size_t>(order), 0.0);
    double* out = r.data();
    // Sample by sample into all lags at once (each sum still runs over i in order).
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        const double* ahead = x + i;
        const int lags = std::min(order, n - i);
        for (int m = 0; m < lags; ++m) out[m] += xi * ahead[m];
    }
}

// The inverse of the order x order Toeplitz matrix of r, or the singular mark.
Matrix InvertToeplitz(const std::vector<double>& r, int order) {
    // Element (i, j) is r[|i - j|], narrowed to float. r must hold at least order lags.
    Matrix R = matrix_allocate(order, order);
    for (int i = 0; i < order; ++i)
        for (int j = 0; j < order; ++j) R.elements[i][j] = static_cast<float>(r[static_cast<size_t>(std::abs(i - j))]);
    return matrix_invert(R);
}

// |1 / (rate d)|; 0 for d = 0.
double MvValue(std::complex<double> d, uint32_t rate) {
    // Takes the magnitude of the complex quadratic form and turns it into the reciprocal scaled by
    // rate. A zero form maps to 0 rather than to infinity.
    const double magnitude = std::sqrt(d.real() * d.real() + d.imag() * d.imag());
    return magnitude > 0 ? 1.0 / (static_cast<double>(rate) * magnitude) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- matrices

Matrix matrix_allocate(int rows, int cols) { return Allocate<float>(rows, cols); }

ComplexMatrix matrix_allocate_complex(int rows, int cols) { return Allocate<std::complex<float>>(rows, cols); }

// Performs Gauss-Jordan elimination in place on a flat row-major copy. Each pass picks the largest
// element among the free rows and columns, moves it onto the diagonal by a row swap, and
// eliminates its column. The inverse then builds up in the same storage.
Matrix matrix_invert(const Matrix& in) {
    if (in.rows < 1 || in.elements.empty()) throw PseError("No matrix to invert");
    if (in.rows != in.cols)
        throw PseError("Cannot invert a non-square matrix of " + std::to_string(in.rows) + "x" +
                       std::to_string(in.cols) + " elements");
    const int n = in.rows;
    const size_t un = static_cast<size_t>(n);
    // The work copy, row after row.
    std::vector<float> a(un * un);
    for (size_t r = 0; r < un; ++r) std::copy(in.elements[r].begin(), in.elements[r].end(), a.begin() + r * un);
    auto row = [&](int r) { return a.data() + static_cast<size_t>(r) * un; };
    std::vector<int> rowOf(un), colOf(un);
    // Indices not yet pivoted on (rows and columns alike), and 1 for each such column.
    std::vector<int> free(un);
    std::vector<float> open(un, 1.0f), rowBest(un);
    for (int i = 0; i < n; ++i) free[static_cast<size_t>(i)] = i;
    for (int pass = 0; pass < n; ++pass) {
        // The largest remaining element, scanning rows then columns; a later
        // one wins on equal magnitude. First the largest magnitude of each
        // free row over the free columns, then the last place that holds it.
        float big = 0;
        // open[k] is 0 for columns already used as pivots, so multiplying by it removes those
        // columns from the maximum. NaN elements never win, because std::max keeps its first
        // argument when the comparison is false.
        for (int j : free) {
            const float* rj = row(j);
            // Four running maxima side by side, then the largest of them.
            float lane[4] = {0, 0, 0, 0};
            int k = 0;
            for (; k + 4 <= n; k += 4)
                for (int l = 0; l < 4; ++l)
                    lane[l] = std::max(lane[l], std::fabs(rj[k + l]) * open[static_cast<size_t>(k + l)]);
            for (; k < n; ++k) lane[0] = std::max(lane[0], std::fabs(rj[k]) * open[static_cast<size_t>(k)]);
            const float best = std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
            rowBest[static_cast<size_t>(j)] = best;
            big = std::max(big, best);
        }
        // Both scans overwrite on each match, so the last row and then the last column holding the
        // maximum become the pivot.
        int prow = -1, pcol = -1;
        for (int j : free)
            if (rowBest[static_cast<size_t>(j)] == big) prow = j;
        if (prow >= 0)
            for (int k : free)
                if (std::fabs(row(prow)[k]) == big) pcol = k;
        // A maximum of 0 means every remaining element is zero or NaN. The function then returns
        // the 1 x 1 zero matrix that IsSingularResult detects.
        if (prow < 0 || pcol < 0 || big == 0) return matrix_allocate(1, 1);  // zero or NaN pivots only
        // The pivot column index is retired both as a column and as a row, because after the swap
        // the pivot sits on the diagonal at (pcol, pcol).
        free.erase(std::find(free.begin(), free.end(), pcol));
        open[static_cast<size_t>(pcol)] = 0.0f;
        if (prow != pcol) std::swap_ranges(row(prow), row(prow) + n, row(pcol));
        rowOf[static_cast<size_t>(pass)] = prow;
        colOf[static_cast<size_t>(pass)] = pcol;
        float* pivotRow = row(pcol);
        const float pivot = pivotRow[pcol];
        if (pivot == 0.0f) return matrix_allocate(1, 1);
        const float inverse = 1.0f / pivot;
        // Setting the diagonal to 1 before scaling leaves 1/pivot there. In this way the
        // identity's column is formed in place without a second matrix.
        pivotRow[pcol] = 1.0f;
        for (int c = 0; c < n; ++c) pivotRow[c] *= inverse;
        for (int r = 0; r < n; ++r) {
            if (r == pcol) continue;
            float* target = row(r);
            const float factor = target[pcol];
            if (factor == 0.0f) continue;
            // The target's pivot column is zeroed first, so the subtraction leaves -factor/pivot
            // there, which is that row's entry of the inverse.
            target[pcol] = 0.0f;
            for (int c = 0; c < n; ++c) target[c] -= pivotRow[c] * factor;
        }
    }
    // Undo the column exchanges in reverse order.
    for (int pass = n - 1; pass >= 0; --pass) {
        const int r = rowOf[static_cast<size_t>(pass)], c = colOf[static_cast<size_t>(pass)];
        if (r == c) continue;
        for (int i = 0; i < n; ++i) std::swap(row(i)[r], row(i)[c]);
    }
    Matrix out = matrix_allocate(n, n);
    for (size_t r = 0; r < un; ++r) std::copy(a.begin() + r * un, a.begin() + (r + 1) * un, out.elements[r].begin());
    return out;
}

// The test relies on both the 1 x 1 shape and the exact zero that the singular path in
// matrix_invert produces.
bool IsSingularResult(const Matrix& inverse) {
    return inverse.rows == 1 && inverse.cols == 1 && inverse.elements[0][0] == 0.0f;
}

// Uses i-k-j order: each a[i][k] scales row k of b into row i of c. This depends on c starting at
// zero.
ComplexMatrix matrix_multiply(const ComplexMatrix& a, const ComplexMatrix& b) {
    if (a.cols != b.rows) throw PseError("Cannot multiply the given matrices");
    ComplexMatrix c = matrix_allocate_complex(a.rows, b.cols);
    for (int i = 0; i < a.rows; ++i)
        for (int k = 0; k < a.cols; ++k) {
            const std::complex<float> aik = a.elements[static_cast<size_t>(i)][static_cast<size_t>(k)];
            const std::vector<std::complex<float>>& brow = b.elements[static_cast<size_t>(k)];
            std::vector<std::complex<float>>& crow = c.elements[static_cast<size_t>(i)];
            for (int j = 0; j < b.cols; ++j) crow[static_cast<size_t>(j)] += aik * brow[static_cast<size_t>(j)];
        }
    return c;
}

// ---------------------------------------------------------------- estimators

const char* PseEstimatorName(int estimator) {
    // Any value outside 0 .. 2, negative values included, is named "Minimum Variance".
    switch (estimator) {
        case 0: return "Periodogram";
        case 1: return "Bartlett";
        case 2: return "Welch";
        default: return "Minimum Variance";
    }
}

// For example, 8000 Hz and 30 ms give 240 samples. Truncating means a rate of 0 gives 0 samples.
double PseFrameSamples(uint32_t rate, float frameLengthMs) {
    return std::trunc(static_cast<double>(rate) * static_cast<double>(frameLengthMs) / 1000.0);
}

// The checks run in order: overlap, order, frame size, signal length, MV order, hop. Only the
// first refusal is reported. Each call to refuse returns a copy of c with ok cleared.
PseCheck CheckPseRequest(const PseParams& p, int64_t frames, uint32_t rate) {
    PseCheck c;
    auto refuse = [&c](std::string text) {
        c.ok = false;
        c.text = std::move(text);
        return c;
    };
    const double n = PseFrameSamples(rate, p.frameLengthMs);
    // The negated test also refuses a NaN overlap.
    if (!(p.overlapPercent >= 0 && p.overlapPercent <= 80)) return refuse("Overlap percent must be between 0% to 80%");
    if (p.order < 15 || p.order > 200) {
        c.silent = true;
        return refuse("");
    }
    // A frame under two samples has no spectrum to speak of (and none at all at 0).
    if (!(n >= 2)) return refuse("Please choose a frame length of at least 2 samples");
    if (static_cast<double>(frames) < n) {
        char text[96];
        // This is the longest frame the signal allows, in whole milliseconds; for example, 4000
        // frames at 8000 Hz give 500. A rate of 0 would already have failed the frame-size check,
        // but the division is guarded anyway.
        const uint64_t maxMs = rate ? static_cast<uint64_t>(frames) * 1000u / rate : 0;
        std::snprintf(text, sizeof text, "Segment must be shorter than the signal\nMax frame length is %d ms",
                      static_cast<int>(std::min<uint64_t>(maxMs, static_cast<uint64_t>(INT32_MAX))));
        return refuse(text);
    }
    // The correlation order is compared with the segment length only when the minimum variance
    // stage will run.
    if (p.calculateMv && p.order > n) return refuse("Correlation order must be smaller than segment length");
    // The walk would never advance.
    if (HopSamples(static_cast<int>(n), p.overlapPercent) < 1)
        return refuse("Please choose a smaller overlap: the frames would not advance");
    return c;
}

// Windowing a vector of ones yields the window itself, so the result is the mean of w². Unknown
// names and n < 1 give 1, which leaves spectra unscaled.
double WindowPowerFactor(const std::string& windowType, int n) {
    dsp::WindowKind kind;
    if (!WindowOfName(windowType, &kind) || n < 1) return 1.0;
    std::vector<double> w(static_cast<size_t>(n), 1.0);
    dsp::ApplyWindow(kind, w.data(), n);
    double sum = 0;
    for (double v : w) sum += v * v;
    return sum / n;
}

void ApplyNamedWindow(const std::string& windowType, double* data, int n) {
    dsp::WindowKind kind;
    if (WindowOfName(windowType, &kind)) dsp::ApplyWindow(kind, data, n);
}

namespace {

// The plan must have been made for length n. work is reused across calls, so repeated calls
// allocate no new memory. Each bin is |X[k]|² / (n · rate).
void Periodogram(const dsp::ComplexFftPlan<double>& plan, const std::complex<double>* x, int n, uint32_t rate,
                 std::vector<std::complex<double>>& work, double* p) {
    work.assign(x, x + n);
    plan.Forward(work.data(), work.data());
    const double scale = 1.0 / (static_cast<double>(n) * rate);
    for (int k = 0; k < n; ++k) p[k] = std::norm(work[static_cast<size_t>(k)]) * scale;
}

}  // namespace

// Builds a new FFT plan for every call. EstimatePowerSpectra instead keeps a single plan for all
// of its segments.
void ComputePeriodogram(const std::complex<double>* x, int n, uint32_t rate, double* p) {
    std::vector<std::complex<double>> work;
    Periodogram(dsp::ComplexFftPlan<double>(n), x, n, rate, work, p);
}

namespace {

// The minimum variance spectrum of segments of one length and order: the
// cosines and sines of w k for every point and lag are made once.
class MvSpectrum {
public:
    // The tables are lag-major (index k · n + j), so Compute walks a contiguous row of n points
    // for each lag. Reducing j·k modulo 2n keeps each angle below 2π: for n = 240, j = 100 and k =
    // 10, 1000 mod 480 = 40, giving an angle of π/6.
    MvSpectrum(int n, int order, uint32_t rate) : n_(n), order_(order), rate_(rate) {
        const size_t size = static_cast<size_t>(n) * static_cast<size_t>(order);
        cos_.resize(size);
        sin_.resize(size);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < order; ++k) {
                // w k = pi j k / n; the angle is reduced exactly before the cosine.
                const int64_t turn = (static_cast<int64_t>(j) * k) % (2 * static_cast<int64_t>(n));
                const double angle = std::numbers::pi * static_cast<double>(turn) / n;
                cos_[static_cast<size_t>(k) * n + j] = std::cos(angle);
                sin_[static_cast<size_t>(k) * n + j] = std::sin(angle);
            }
    }

    // Inverts R once per segment, then folds R⁻¹ into one diagonal sum per lag. Each of the n
    // points then costs order operations instead of order². Index 0 of even_ and odd_ is never
    // used.
    void Compute(const double* x, double* out) {
        AutoCorrelation(x, n_, order_, r_);
        const Matrix inv = InvertToeplitz(r_, order_);
        if (IsSingularResult(inv)) {
            std::fill(out, out + n_, 0.0);
            return;
        }
        // e^H A e = sum over k, l of A[k][l] e^(i w (l - k)): with the sums of
        // A's diagonals above (d = l - k > 0) and below the main one,
        // D = main + sum over d of (above + below) cos(w d) + i (above - below) sin(w d).
        even_.assign(static_cast<size_t>(order_), 0.0);
        odd_.assign(static_cast<size_t>(order_), 0.0);
        double main = 0;
        for (int k = 0; k < order_; ++k) {
            const std::vector<float>& row = inv.elements[static_cast<size_t>(k)];
            main += row[static_cast<size_t>(k)];
            for (int l = k + 1; l < order_; ++l) {
                even_[static_cast<size_t>(l - k)] += row[static_cast<size_t>(l)];
                odd_[static_cast<size_t>(l - k)] += row[static_cast<size_t>(l)];
            }
            for (int l = 0; l < k; ++l) {
                even_[static_cast<size_t>(k - l)] += row[static_cast<size_t>(l)];
                odd_[static_cast<size_t>(k - l)] -= row[static_cast<size_t>(l)];
            }
        }
        re_.assign(static_cast<size_t>(n_), main);
        im_.assign(static_cast<size_t>(n_), 0.0);
        for (int d = 1; d < order_; ++d) {
            const double* c = &cos_[static_cast<size_t>(d) * n_];
            const double* sn = &sin_[static_cast<size_t>(d) * n_];
            const double e = even_[static_cast<size_t>(d)], o = odd_[static_cast<size_t>(d)];
            for (int j = 0; j < n_; ++j) {
                re_[static_cast<size_t>(j)] += e * c[j];
                im_[static_cast<size_t>(j)] += o * sn[j];
            }
        }
        // Point j corresponds to w = πj/n, so the n points span 0 towards rate/2. This is half the
        // frequency spacing of the periodogram bins.
        for (int j = 0; j < n_; ++j) out[j] = MvValue({re_[static_cast<size_t>(j)], im_[static_cast<size_t>(j)]}, rate_);
    }

private:
    int n_, order_;
    uint32_t rate_;
    std::vector<double> cos_, sin_, r_, even_, odd_, re_, im_;
};

}  // namespace

// Builds the cosine and sine tables on every call. EstimatePowerSpectra instead builds them once
// for all of its segments.
void ComputeMvSpectrum(const double* x, int n, int order, uint32_t rate, double* out) {
    MvSpectrum(n, order, rate).Compute(x, out);
}

// Here w = 2π(rate·j/(2n))/rate reduces to πj/n, the same grid as MvSpectrum. The quadratic form
// is evaluated in float complex arithmetic, at order² cost per point.
void ComputeMvSpectrumDirect(const double* x, int n, int order, uint32_t rate, double* out) {
    std::vector<double> r;
    AutoCorrelation(x, n, order, r);
    const Matrix inv = InvertToeplitz(r, order);
    if (IsSingularResult(inv)) {
        std::fill(out, out + n, 0.0);
        return;
    }
    ComplexMatrix a = matrix_allocate_complex(order, order);
    for (int i = 0; i < order; ++i)
        for (int j = 0; j < order; ++j) a.elements[i][j] = inv.elements[i][j];
    ComplexMatrix e = matrix_allocate_complex(order, 1), eh = matrix_allocate_complex(1, order);
    for (int j = 0; j < n; ++j) {
        const double w = 2 * std::numbers::pi * (static_cast<double>(rate) * j / (2.0 * n)) / rate;
        for (int k = 0; k < order; ++k) {
            const std::complex<float> v(static_cast<float>(std::cos(w * k)), static_cast<float>(std::sin(w * k)));
            e.elements[k][0] = v;
            eh.elements[0][k] = std::conj(v);
        }
        const ComplexMatrix d = matrix_multiply(eh, matrix_multiply(a, e));
        out[j] = MvValue(std::complex<double>(d.elements[0][0]), rate);
    }
}

// The throw repeats the frame-length text for every impossible shape. Callers that passed
// CheckPseRequest never reach it.
PseSpectra EstimatePowerSpectra(const int16_t* samples, int64_t frames, uint32_t rate, const PseParams& p,
                                PseProgress* progress) {
    PseSpectra s;
    const int n = FrameSamples(rate, p.frameLengthMs);
    const int hop = HopSamples(n, p.overlapPercent);
    if (n < 2 || hop < 1 || frames < n || rate == 0) throw PseError("Please choose a frame length of at least 2 samples");
    s.n = n;
    s.hop = hop;
    s.wholeSegments = static_cast<int>(frames / n);
    s.S.assign(static_cast<size_t>(n), 0.0);
    std::vector<std::complex<double>> segment(static_cast<size_t>(n));
    std::vector<double> re(static_cast<size_t>(n)), periodogram(static_cast<size_t>(n));
    const dsp::ComplexFftPlan<double> plan(n);
    std::vector<std::complex<double>> work;
    // Converts the 16-bit samples at start to double, windows them, and stores them as complex
    // values with zero imaginary parts for the FFT.
    auto window = [&](int64_t start) {
        for (int i = 0; i < n; ++i) re[static_cast<size_t>(i)] = samples[start + i];
        ApplyNamedWindow(p.windowType, re.data(), n);
        for (int i = 0; i < n; ++i) segment[static_cast<size_t>(i)] = re[static_cast<size_t>(i)];
    };

    {
        Stage stage(progress, "PSD step 1");
        s.averaged = WalkSegments(frames, n, hop, stage, [&](int64_t start) {
            window(start);
            Periodogram(plan, segment.data(), n, rate, work, periodogram.data());
            for (int k = 0; k < n; ++k) s.S[static_cast<size_t>(k)] += periodogram[static_cast<size_t>(k)];
        });
        // averaged is at least 1 here, because the walk covers start 0 whenever frames ≥ n.
        for (double& v : s.S) v /= s.averaged;
    }
    {
        Stage stage(progress, "PSD step 2");
        // Whole segments start at g · n regardless of the overlap, so a trailing remainder shorter
        // than n gets no periodogram.
        s.segments.resize(static_cast<size_t>(s.wholeSegments));
        for (int g = 0; g < s.wholeSegments; ++g) {
            stage.Set(g * 100 / s.wholeSegments);
            window(static_cast<int64_t>(g) * n);
            s.segments[static_cast<size_t>(g)].resize(static_cast<size_t>(n));
            Periodogram(plan, segment.data(), n, rate, work, s.segments[static_cast<size_t>(g)].data());
        }
    }
    if (p.calculateMv) {
        Stage stage(progress, "MV calculation");
        s.M.assign(static_cast<size_t>(n), 0.0);
        std::vector<double> mv(static_cast<size_t>(n));
        MvSpectrum estimator(n, p.order, rate);
        const int count = WalkSegments(frames, n, hop, stage, [&](int64_t start) {
            // The minimum variance path uses the raw samples without any window, which is why it
            // is exempt from the power factor below.
            for (int i = 0; i < n; ++i) re[static_cast<size_t>(i)] = samples[start + i];
            estimator.Compute(re.data(), mv.data());
            for (int k = 0; k < n; ++k) s.M[static_cast<size_t>(k)] += mv[static_cast<size_t>(k)];
        });
        // count equals the number of segments in step 1, since the walk uses the same frames, n
        // and hop.
        for (double& v : s.M) v /= count;
    }
    // The windows' power is taken out of the periodograms (not of M, which is unwindowed).
    const double factor = WindowPowerFactor(p.windowType, n);
    for (double& v : s.S) v /= factor;
    for (std::vector<double>& seg : s.segments)
        for (double& v : seg) v /= factor;
    s.sigmaS = SampleStdDev(s.S);
    if (p.calculateMv) s.sigmaM = SampleStdDev(s.M);
    return s;
}

// Lines end in \r\n. The window line is left out when the chosen estimator is minimum variance.
std::string PseReport(const PseParams& p, const PseSpectra& s) {
    std::string r = "Power Spectrum Est. module has been applied:\r\n\r\n";
    char line[256];
    std::snprintf(line, sizeof line, "Frame length (ms): %3.0f \r\n", static_cast<double>(p.frameLengthMs));
    r += line;
    if (p.estimator != static_cast<int>(PseEstimator::MinimumVariance)) {
        std::snprintf(line, sizeof line, "Window type: %s \r\n", p.windowType.c_str());
        r += line;
    }
    std::snprintf(line, sizeof line, "Overlap %%: %3.0lf \r\n", static_cast<double>(p.overlapPercent));
    r += line;
    std::snprintf(line, sizeof line, "Estimator: %s \r\n\r\n", PseEstimatorName(p.estimator));
    r += line;
    std::snprintf(line, sizeof line, "PSD standard deviation: %10.3lf \r\n\r\n", s.sigmaS);
    r += line;
    if (p.calculateMv) {
        std::snprintf(line, sizeof line, "Correlation order: %d \r\n", p.order);
        r += line;
        std::snprintf(line, sizeof line, "PSD minimum variance: %10.3lf", s.sigmaM);
        r += line;
    }
    return r;
}

// The result is truncated toward zero. For example, v = 2 gives 301.03, stored as 301, while v =
// 1e-40 gives -40000, which saturates to -32768.
int16_t DeciBelTimes100(double v) {
    if (std::isnan(v) || v <= 0) return -32768;
    const double d = std::trunc(1000.0 * std::log10(v));
    if (d >= 32767) return 32767;
    if (d <= -32768) return -32768;
    return static_cast<int16_t>(d);
}

// The steps run in order: check, format test, estimation, segment allocation, report, graph,
// curves, then filling. The info string is saved first so that any failure can restore it. A
// silent refusal throws with the empty check text.
std::string RunPse(Wav& copy, const PseParams& p, PseProgress* progress) {
    const PseCheck check = CheckPseRequest(p, copy.m_frames, copy.m_sampleRate);
    if (!check.ok) throw PseError(check.text);
    if (copy.m_channels != 1 || copy.m_bitsPerSample != 16) throw PseError("This module requires a mono 16-bit signal");
    const std::string oldInfo = copy.m_info;
    try {
        const PseSpectra s = EstimatePowerSpectra(copy.Samples16(), copy.m_frames, copy.m_sampleRate, p, progress);
        // Only the lower half of the bins is plotted. For example, n = 240 gives 120 points from 0
        // to rate/2.
        const int n = s.n, points = n / 2;
        // A false return from any of the segment, graph or curve calls is treated as out of
        // memory, which the handler below turns into kPseAllocFailed.
        if (!copy.AllocSegments(SegmentSetTime, n, 0, 1, 0)) throw std::bad_alloc();
        const std::string report = PseReport(p, s);
        copy.m_info += report;
        const uint8_t curves = p.calculateMv ? 3 : 2;
        // The value range of -32768 .. 32767 matches the outputs of DeciBelTimes100. The x axis
        // ends at rate/2, computed in integer arithmetic.
        if (!copy.AddSegmentGraph(SegmentSetTime, 0, points, curves, "Power Spectrum", "Hz", "Amplitude", false, -32768,
                                  32767, 0, static_cast<double>(copy.m_sampleRate / 2), true, 1, 1, 1))
            throw std::bad_alloc();
        int16_t **signal = nullptr, **segment = nullptr, **mv = nullptr;
        if (!copy.AddSegmentCurve(SegmentSetTime, 0, "Signal PSD", TrackStylePolyline, &signal) ||
            !copy.AddSegmentCurve(SegmentSetTime, 0, "Segment PSD", TrackStylePolyline, &segment) ||
            (p.calculateMv &&
             !copy.AddSegmentCurve(SegmentSetTime, 0, "Minimum Variance of Signal", TrackStylePolyline, &mv)))
            throw std::bad_alloc();
        std::vector<int16_t> signalDb(static_cast<size_t>(points)), mvDb(p.calculateMv ? points : 0);
        for (int k = 0; k < points; ++k) {
            signalDb[static_cast<size_t>(k)] = DeciBelTimes100(s.S[static_cast<size_t>(k)]);
            // M point 2k sits at 2k · rate/(2n) = k · rate/n Hz, the same frequency as S bin k.
            // Since 2k ≤ n - 2, the index stays inside M.
            if (p.calculateMv) mvDb[static_cast<size_t>(k)] = DeciBelTimes100(s.M[static_cast<size_t>(2 * k)]);
        }
        // A final partial segment keeps the zeros its curves start with.
        for (int g = 0; g < s.wholeSegments; ++g) {
            // Each whole segment repeats the same averaged curve, and the MV curve when present.
            // Only the segment curve differs from one segment to the next.
            std::copy(signalDb.begin(), signalDb.end(), signal[g]);
            for (int k = 0; k < points; ++k)
                segment[g][k] = DeciBelTimes100(s.segments[static_cast<size_t>(g)][static_cast<size_t>(k)]);
            if (p.calculateMv) std::copy(mvDb.begin(), mvDb.end(), mv[g]);
        }
        return report;
    } catch (const std::bad_alloc&) {
        // Both handlers free any segments already added and restore the saved info string. A
        // bad_alloc becomes PseError with kPseAllocFailed, and every other exception is rethrown
        // unchanged.
        copy.FreeSegments();
        copy.m_info = oldInfo;
        throw PseError(kPseAllocFailed);
    } catch (...) {
        copy.FreeSegments();
        copy.m_info = oldInfo;
        throw;
    }
}
