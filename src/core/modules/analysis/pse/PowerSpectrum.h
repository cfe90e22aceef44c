// Power spectrum estimation of a mono 16-bit signal: the averaged
// periodogram (periodogram, Bartlett and Welch are the one procedure with
// different frame lengths and overlaps), the periodogram of each whole
// non-overlapping segment, and the minimum variance spectrum; the module's
// report and graph built from them.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class ProgressSink;
class Wav;

// A failure of the estimation, shown by the module in an "Error" box.
class PseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The allocation failure text of the module.
extern const char* const kPseAllocFailed;

// ---- the matrix helpers of the minimum variance estimator ----
// A real (float) or complex (float pairs) matrix, one row per element of `elements`.
template <typename T>
struct MatrixOf {
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<T>> elements;
};
using Matrix = MatrixOf<float>;
using ComplexMatrix = MatrixOf<std::complex<float>>;

// A zeroed matrix; PseError for a size below 1 x 1 or when memory runs out.
Matrix matrix_allocate(int rows, int cols);
ComplexMatrix matrix_allocate_complex(int rows, int cols);
// The inverse by Gauss-Jordan elimination with full pivoting, in float. A
// singular matrix (a pivot of exactly 0) gives the 1 x 1 matrix holding 0.
// PseError for an empty or non-square matrix.
Matrix matrix_invert(const Matrix& a);
// True for the 1 x 1 zero that matrix_invert returns for a singular matrix.
bool IsSingularResult(const Matrix& inverse);
// a x b; PseError when the inner dimensions differ.
ComplexMatrix matrix_multiply(const ComplexMatrix& a, const ComplexMatrix& b);

// ---- the estimators ----
enum class PseEstimator { Periodogram = 0, Bartlett = 1, Welch = 2, MinimumVariance = 3 };
const char* PseEstimatorName(int estimator);

struct PseParams {
    float frameLengthMs = 30;
    float overlapPercent = 50;
    std::string windowType = "Rectangular";  // "Rectangular", "Hamming", "Hann", "Bartlett", "Blackman"
    int order = 25;                          // 15 .. 200
    bool calculateMv = false;
    int estimator = static_cast<int>(PseEstimator::Welch);
};

// Samples per frame: trunc(rate * frame length / 1000), formed in floating point.
double PseFrameSamples(uint32_t rate, float frameLengthMs);

// The checks made before any processing, in order. `text` is empty when the
// request may run; `silent` marks a refusal without a box (an order outside
// 15 .. 200, which the page's own range check reports).
struct PseCheck {
    bool ok = true;
    bool silent = false;
    std::string text;
};
PseCheck CheckPseRequest(const PseParams& params, int64_t frames, uint32_t rate);

// Window-power factor ||w||^2 / N of a window named by its exact text (1 for
// any other text: no window).
double WindowPowerFactor(const std::string& windowType, int n);
// Multiplies n samples by the window named by its exact text; any other text leaves them.
void ApplyNamedWindow(const std::string& windowType, double* data, int n);

// Periodogram of one segment: P[k] = |sum x[m] e^(-2 pi i k m / N)|^2 / (N rate), k < N.
void ComputePeriodogram(const std::complex<double>* x, int n, uint32_t rate, double* p);

// Minimum variance spectrum of one segment of n real samples with
// correlation order p: N points from 0 towards rate/2, point j the value
// |1 / (rate e^H R^-1 e)| at w = pi j / n. A singular autocorrelation matrix
// gives zeros. R is inverted once; e^H R^-1 e is formed from the sums of the
// diagonals of R^-1.
void ComputeMvSpectrum(const double* x, int n, int order, uint32_t rate, double* out);
// The same value by the direct products e^H (R^-1 e) with the matrix helpers.
void ComputeMvSpectrumDirect(const double* x, int n, int order, uint32_t rate, double* out);

// Progress of the three stages: a stage begins with its title and ends.
class PseProgress {
public:
    virtual ~PseProgress() = default;
    // The sink of the stage (may be null).
    virtual ProgressSink* BeginStage(const std::string& title) = 0;
    virtual void EndStage() = 0;
};

// What one run computes.
struct PseSpectra {
    int n = 0;         // samples per frame
    int hop = 0;       // integer hop of the averaged walks
    int averaged = 0;  // segments averaged into S and M
    int wholeSegments = 0;
    std::vector<double> S;                       // averaged spectrum, N bins over 0 .. rate
    std::vector<double> M;                       // minimum variance spectrum, N points over 0 .. rate/2
    std::vector<std::vector<double>> segments;   // one periodogram per whole segment
    double sigmaS = 0, sigmaM = 0;               // sample standard deviations (n - 1)
};

// The three stages on frames samples at rate. The request must have passed
// CheckPseRequest. PseError on failure.
PseSpectra EstimatePowerSpectra(const int16_t* samples, int64_t frames, uint32_t rate, const PseParams& params,
                                PseProgress* progress);

// The report of a run.
std::string PseReport(const PseParams& params, const PseSpectra& spectra);

// 1000 log10(v) truncated to 16 bits: a zero or negative v gives -32768,
// NaN gives -32768 and values beyond the range saturate.
int16_t DeciBelTimes100(double v);

// One Apply on the converted input copy: checks the request, estimates,
// gives the copy its "Power Spectrum" graph and appends the report to its
// information string. Returns the report. PseError (with its box text) on a
// refused request or failure; a silent refusal throws PseError with an empty
// text. On failure the copy keeps no half-made graph.
std::string RunPse(Wav& copy, const PseParams& params, PseProgress* progress);
