/*
 * Turns 16-bit samples into a Mix-Max speech model file. MixmaxTrainModel checks the parameters,
 * zero-pads the samples to whole N-sample frames, scales them to unit standard deviation and drops
 * frames of exact silence. It then passes the remaining frames to MixmaxFrameSpectra for log
 * magnitude spectra and to MixmaxEmTrain for the mixture fit, writes the model and reads it back.
 * Each step returns false on failure, and the driver turns that into one of the error texts
 * defined here, so callers only get a bool and a message.
 */
#include "core/modules/enhancement/mixmax/MixmaxTrain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <new>

#include "core/dsp/Fft.h"
#include "core/dsp/Windows.h"
#include "core/framework/Progress.h"

const char* const kMixmaxTooFewFrames = "Not enough frames in signal to contruct a speech model";
const char* const kMixmaxNoMemory = "No sofficient memory";
const char* const kMixmaxSilentTraining = "The training signal is silent: a speech model cannot be made from it";
const char* const kMixmaxUnusableModel = "No usable speech model could be made from this signal";

namespace {

// Added wherever a log or a division could otherwise meet an exact zero: in the frame values, the
// magnitudes, the deviations and the posterior sums.
constexpr double kEps = std::numeric_limits<double>::epsilon();

}  // namespace

std::vector<double> MixmaxTrainingWindow(int window, int n) {
    // Indices outside Bartlett..Hann give all ones; this includes Rectangular (4) and any negative
    // or larger value.
    if (window < MixmaxBartlett || window > MixmaxHann) return std::vector<double>(static_cast<size_t>(n), 1.0);
    // The window is made two points longer and both ends are cut, so a window whose end points are
    // zero does not zero the first and last sample of every frame.
    const std::vector<double> full = dsp::MakeWindow(static_cast<dsp::WindowKind>(window), n + 2);
    return std::vector<double>(full.begin() + 1, full.end() - 1);
}

bool MixmaxFrameSpectra(const double* x, int frames, int n, int window, MixmaxMatrix& spectra) {
    // Only the non-negative frequency bins are kept: 129 for N = 256.
    const int k = n / 2 + 1;
    if (!MixmaxAllocMatrix(spectra, 1, frames, 1, k)) return false;
    try {
        const std::vector<double> w = MixmaxTrainingWindow(window, n);
        const dsp::RealFft<double> fft(n);
        // spec holds k interleaved real/imaginary pairs (n + 2 values), read as spec[2b] and
        // spec[2b + 1] below.
        std::vector<double> frame(static_cast<size_t>(n)), spec(static_cast<size_t>(n) + 2);
        for (int f = 0; f < frames; ++f) {
            const double* in = x + static_cast<size_t>(f) * n;
            // The offset keeps an all-zero frame from producing an all-zero spectrum.
            for (int i = 0; i < n; ++i) frame[i] = (in[i] + kEps) * w[i];
            fft.Forward(frame.data(), spec.data());
            double* row = spectra.Row(f + 1);
            for (int b = 0; b < k; ++b) {
                const double re = spec[2 * b], im = spec[2 * b + 1];
                const double mag = std::sqrt(re * re + im * im);
                row[b + 1] = std::log(mag == 0 ? kEps : mag);
            }
        }
    } catch (const std::bad_alloc&) {
        // A half-filled matrix is freed, so the caller never sees partial spectra.
        MixmaxFreeMatrix(spectra);
        return false;
    }
    return true;
}

int MixmaxDropSilentFrames(std::vector<double>& x, int frames, int n) {
    size_t kept = 0;
    for (int f = 0; f < frames; ++f) {
        const double* in = x.data() + static_cast<size_t>(f) * n;
        // A frame is dropped when every value equals its first one, so constant frames at any
        // offset count as silence.
        if (std::all_of(in, in + n, [first = in[0]](double v) { return v == first; })) continue;
        // The write slot kept never passes f, so a frame is read before anything overwrites it.
        // For example, with frames A, silent, B, frame B moves to slot 1 and kept ends at 2.
        if (kept != static_cast<size_t>(f)) std::copy(in, in + n, x.begin() + static_cast<std::ptrdiff_t>(kept * n));
        ++kept;
    }
    x.resize(kept * static_cast<size_t>(n));
    return static_cast<int>(kept);
}

bool MixmaxEmTrain(const MixmaxMatrix& frames, int mixtures, int iterations, ProgressSink* progress,
                   MixmaxModel& model) {
    const int M = mixtures;
    const int K = frames.Cols();
    const int F = frames.Rows();
    // Each component needs its own block of at least one frame. With F = 1000 and M = 20, B = 50;
    // with F = 1010, the last 10 frames take no part in initialisation.
    if (M < 1 || F < M) return false;
    ReportProgress(progress, 0);
    MixmaxModel md;
    md.mixtures = M;
    MixmaxMatrix post, sumX, sumX2;
    try {
        md.weights.assign(static_cast<size_t>(M), 1.0 / M);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!MixmaxAllocMatrix(md.means, 1, M, 1, K) || !MixmaxAllocMatrix(md.stdDevs, 1, M, 1, K) ||
        !MixmaxAllocMatrix(post, 1, F, 1, M) || !MixmaxAllocMatrix(sumX, 1, M, 1, K) ||
        !MixmaxAllocMatrix(sumX2, 1, M, 1, K))
        return false;

    // Block initialisation: component m starts at the average of the m-th
    // block of B frames.
    const int B = F / M;
    for (int m = 1; m <= M; ++m) {
        double* mean = md.means.Row(m);
        for (int f = (m - 1) * B + 1; f <= m * B; ++f) {
            const double* x = frames.Row(f);
            for (int c = 1; c <= K; ++c) mean[c] += x[c];
        }
        for (int c = 1; c <= K; ++c) mean[c] /= B;
    }
    // Every deviation starts at 1, the scale of the normalised input.
    MixmaxFillMatrix(md.stdDevs, 1.0);

    const double halfKLog2Pi = 0.5 * K * std::log(2 * M_PI);
    const double sqrt2 = std::sqrt(2.0);
    std::vector<double> L(static_cast<size_t>(M)), logStd(static_cast<size_t>(K) + 1),
        denom(static_cast<size_t>(K) + 1);
    for (int i = 0; i < iterations; ++i) {
        // Expectation: the posterior of every component for every frame.
        for (int f = 1; f <= F; ++f) {
            const double* x = frames.Row(f);
            // A tracks the largest log term so the exponentials below stay in range (log-sum-exp).
            double A = -std::numeric_limits<double>::infinity();
            for (int m = 1; m <= M; ++m) {
                const double* mean = md.means.Row(m);
                const double* sd = md.stdDevs.Row(m);
                double sum = 0;
                for (int c = 1; c <= K; ++c) {
                    // z squared is (x - mean)^2 / (2 sd^2), the exponent of a Gaussian density in
                    // each bin.
                    const double z = (x[c] - mean[c]) / (sd[c] * sqrt2 + kEps);
                    sum += -std::log(sd[c] + kEps) - z * z;
                }
                // The log of the weight times the diagonal Gaussian density of the frame under
                // component m.
                L[m - 1] = std::log(md.weights[m - 1]) - halfKLog2Pi + kEps + sum;
                A = std::max(A, L[m - 1]);
            }
            double S = 0;
            for (int m = 0; m < M; ++m) S += std::exp(L[m] - A);
            const double logS = std::log(S + kEps);
            double* p = post.Row(f);
            // Each frame's posteriors are exp(L - A) / S, so they sum to about 1 across the M
            // components.
            for (int m = 1; m <= M; ++m) p[m] = std::exp(L[m - 1] - A - logS);
        }
        // The expectation step counts as the first half of an iteration for progress.
        ReportProgress(progress, static_cast<int>((i + 0.5) * 100 / iterations));

        // Maximisation.
        MixmaxFillMatrix(sumX, 0);
        MixmaxFillMatrix(sumX2, 0);
        std::fill(md.weights.begin(), md.weights.end(), 0.0);
        for (int f = 1; f <= F; ++f) {
            const double* x = frames.Row(f);
            const double* p = post.Row(f);
            for (int m = 1; m <= M; ++m) {
                const double q = p[m];
                md.weights[m - 1] += q;
                double* s1 = sumX.Row(m);
                double* s2 = sumX2.Row(m);
                for (int c = 1; c <= K; ++c) {
                    s1[c] += q * x[c];
                    s2[c] += q * x[c] * x[c];
                }
            }
        }
        for (int m = 1; m <= M; ++m) {
            // D equals the posterior mass the component gathered. A component that gathered none
            // gets mean 0 instead of a division by zero.
            md.weights[m - 1] /= F;
            const double D = kEps + F * md.weights[m - 1];
            double* mean = md.means.Row(m);
            double* sd = md.stdDevs.Row(m);
            const double* s1 = sumX.Row(m);
            const double* s2 = sumX2.Row(m);
            for (int c = 1; c <= K; ++c) {
                mean[c] = s1[c] / D;
                // Rounding can leave a tiny negative variance.
                sd[c] = std::sqrt(std::max(0.0, s2[c] / D - mean[c] * mean[c]));
            }
        }
        ReportProgress(progress, 100 * (i + 1) / iterations);
    }
    // The caller's model is replaced only after every iteration has finished.
    model = std::move(md);
    return true;
}

bool MixmaxTrainModel(int mixtures, int frameSize, const int16_t* samples, int64_t count, int iterations,
                      const std::string& path, int window, ProgressSink* progress, std::string& error) {
    const int N = frameSize;
    // Accepted ranges: N a power of two from 16 to 1024, 1 to 30 mixtures and 1 to 20 iterations.
    if (N < 16 || N > 1024 || !dsp::IsPow2(N) || mixtures < 1 || mixtures > 30 || iterations < 1 ||
        iterations > 20) {
        error = "Invalid training parameters";
        return false;
    }
    // At least 1000 whole frames are required; with N = 256 that means 256000 samples or more.
    if (count / N <= 999) {
        error = kMixmaxTooFewFrames;
        return false;
    }
    if (!samples) {
        error = kMixmaxNoMemory;
        return false;
    }
    // The frame count is rounded up; the last partial frame is padded with zeros by the assign
    // below.
    const int64_t frames64 = (count + N - 1) / N;
    if (frames64 > std::numeric_limits<int>::max()) {
        error = kMixmaxNoMemory;
        return false;
    }
    const int F = static_cast<int>(frames64);
    const size_t padded = static_cast<size_t>(F) * N;
    std::vector<double> x;
    try {
        x.assign(padded, 0.0);
    } catch (const std::bad_alloc&) {
        error = kMixmaxNoMemory;
        return false;
    }
    double mean = 0;
    // The mean and deviation are taken over the padded length, zeros included.
    for (int64_t i = 0; i < count; ++i) mean += (x[i] = samples[i]);
    mean /= static_cast<double>(padded);
    double var = 0;
    for (double v : x) var += (v - mean) * (v - mean);
    const double sd = std::sqrt(var / static_cast<double>(padded - 1));
    // Written as a negation so that a NaN deviation is also rejected, along with a constant
    // signal.
    if (!(sd > 0)) {
        error = kMixmaxSilentTraining;
        return false;
    }
    for (double& v : x) v /= sd;

    // Frames of exact silence (a recording's gated pauses) carry no spectrum:
    // their log magnitudes sit at ln(eps) and would pull a component far below
    // anything speech produces. They are left out of the model; every
    // component still needs a frame of its own to start from.
    const int used = MixmaxDropSilentFrames(x, F, N);
    // Block initialisation needs at least one kept frame per mixture component.
    if (used < mixtures) {
        error = kMixmaxTooFewFrames;
        return false;
    }

    MixmaxMatrix spectra;
    if (!MixmaxFrameSpectra(x.data(), used, N, window, spectra)) {
        error = kMixmaxNoMemory;
        return false;
    }
    // The normalised samples are released before EM to lower peak memory.
    x = std::vector<double>();
    MixmaxModel model;
    if (!MixmaxEmTrain(spectra, mixtures, iterations, progress, model)) {
        error = kMixmaxNoMemory;
        return false;
    }
    // The model is written with the iteration count and frame size N.
    if (!MixmaxWriteModel(path, model, iterations, N)) {
        error = "Could not write the speech model file " + path;
        return false;
    }
    // A file the denoiser would refuse is not left behind as if it were a model.
    MixmaxModel check;
    MixmaxHeader header;
    if (!MixmaxReadModel(path, check, header)) {
        // Reading back uses the same reader as the denoiser, so a file it rejects is deleted.
        std::remove(path.c_str());
        error = kMixmaxUnusableModel;
        return false;
    }
    return true;
}
