/*
 * Provides the sample-level blocks of the phone line chain: in-place FIR and IIR filtering, rate
 * change by sample picking or zero insertion, Gaussian noise, talker echo and a dB spectrum. Each
 * filter is one template, instantiated twice; only the store functor differs, with Saturate
 * rounding and clipping for int16 buffers and an identity lambda passing doubles through. Every
 * filter call starts from zero state, so filtering a signal in pieces gives a different result
 * than one call. The noise draws from the caller's generator, so its values depend on the order of
 * the calls.
 */
#include "core/modules/applications/phoneline/PhoneLineFilters.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/Fft.h"
#include "core/dsp/Windows.h"

namespace phoneline {

// The numerator b0..b4 is the denominator a0..a4 reversed, which makes the filter all-pass, with
// unit magnitude at every frequency; a0 is 1, so ApplyIir's normalisation leaves the taps
// unchanged.
const float kGroupDelayAllPass[10] = {0.47072f, 0.15378f, -1.075f, -0.52215f, 1.0f,
                                      1.0f,     -0.52215f, -1.075f, 0.15378f, 0.47072f};

namespace {

int16_t Saturate(double v) {
    if (!(v > -32768.5)) return -32768;  // NaN included
    if (v >= 32767.5) return 32767;
    // Values reaching here lie within the 16-bit range after rounding; lround takes halves away
    // from zero, so -2.5 gives -3.
    return static_cast<int16_t>(std::lround(v));
}

// The FIR on any sample type, folding the symmetric pairs when the taps are symmetric.
template <typename T, typename Out>
void Fir(T* x, int64_t count, const float* taps, Out store) {
    std::vector<double> h(taps, taps + kFirTaps);
    bool symmetric = true;
    // Exact equality is required; one mismatched pair sends every sample through the full
    // 257-multiply loop.
    for (int k = 0; k < kFirTaps / 2; ++k) symmetric = symmetric && h[k] == h[kFirTaps - 1 - k];
    // A history of the last 256 inputs followed by the signal.
    std::vector<double> buf(static_cast<size_t>(count) + kFirTaps - 1, 0.0);
    // The leading 256 zeros are the zero initial state, and the copy lets the writes to x below
    // overwrite inputs that later outputs still read.
    for (int64_t i = 0; i < count; ++i) buf[static_cast<size_t>(i) + kFirTaps - 1] = x[i];
    for (int64_t n = 0; n < count; ++n) {
        const double* p = buf.data() + n;  // p[kFirTaps - 1 - k] = x[n - k]
        double acc = 0;
        if (symmetric) {
            // The pairs share a tap, so this takes 128 multiplies plus the centre tap 128 instead
            // of 257; h[0] scales x[n] and x[n-256] together.
            for (int k = 0; k < kFirTaps / 2; ++k) acc += h[k] * (p[kFirTaps - 1 - k] + p[k]);
            acc += h[kFirTaps / 2] * p[kFirTaps / 2];
        } else {
            for (int k = 0; k < kFirTaps; ++k) acc += h[k] * p[kFirTaps - 1 - k];
        }
        x[n] = store(acc);
    }
}

template <typename T, typename Out>
void Iir(T* x, int64_t count, const double* b, const double* a, int order, Out store) {
    const double a0 = a[0];
    if (order <= 0) {
        const double g = b[0] / a0;
        for (int64_t n = 0; n < count; ++n) x[n] = store(g * x[n]);
        return;
    }
    // After dividing by a0, an[0] is 1 and is never read.
    std::vector<double> bn(b, b + order + 1), an(a, a + order + 1);
    for (double& v : bn) v /= a0;
    for (double& v : an) v /= a0;
    std::vector<double> xs(static_cast<size_t>(order), 0.0), ys(static_cast<size_t>(order), 0.0);  // newest first
    for (int64_t n = 0; n < count; ++n) {
        const double in = x[n];
        double acc = bn[0] * in;
        for (int k = 1; k <= order; ++k) acc += bn[k] * xs[k - 1] - an[k] * ys[k - 1];
        // These shifts keep xs[k-1] = x[n-k] and ys[k-1] = y[n-k] for the next sample.
        std::copy_backward(xs.begin(), xs.end() - 1, xs.end());
        std::copy_backward(ys.begin(), ys.end() - 1, ys.end());
        xs[0] = in;
        ys[0] = acc;
        x[n] = store(acc);
    }
}

}  // namespace

void ApplyFir257(int16_t* x, int64_t count, const float* taps) { Fir(x, count, taps, Saturate); }
void ApplyFir257(double* x, int64_t count, const float* taps) {
    Fir(x, count, taps, [](double v) { return v; });
}
void ApplyIir(int16_t* x, int64_t count, const double* b, const double* a, int order) {
    Iir(x, count, b, a, order, Saturate);
}
void ApplyIir(double* x, int64_t count, const double* b, const double* a, int order) {
    Iir(x, count, b, a, order, [](double v) { return v; });
}

std::vector<int16_t> ConvertRateBy2(const int16_t* x, int64_t count, bool up) {
    std::vector<int16_t> out;
    if (up) {
        out.assign(static_cast<size_t>(2 * count), 0);
        for (int64_t i = 0; i < count; ++i) out[static_cast<size_t>(2 * i)] = x[i];
    } else {
        // An odd count drops the last sample: 5 inputs give samples 0 and 2.
        out.resize(static_cast<size_t>(count / 2));
        for (int64_t i = 0; i < count / 2; ++i) out[static_cast<size_t>(i)] = x[2 * i];
    }
    return out;
}

int NoiseSigma(double levelDbov, double scale) {
    // At -76.15 dBov this is trunc(32767 x 10^-3.8075) = trunc(5.10) = 5; a scale of 2 then gives
    // 2.
    double sigma = std::trunc(std::pow(10.0, levelDbov / 20.0) * 32767.0);
    if (scale > 1.0) sigma = std::trunc(sigma / scale);
    // A NaN level leaves sigma NaN, which this test turns into 0.
    if (!(sigma >= 0)) sigma = 0;
    return static_cast<int>(std::min(sigma, 32767.0));
}

void AddGaussianNoise(const int16_t* signal, int16_t* out, int64_t count, double levelDbov, double scale,
                      std::mt19937_64& rng) {
    const int sigma = NoiseSigma(levelDbov, scale);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (int64_t i = 0; i < count; ++i) {
        // The sum is formed in int, so it cannot wrap before the clamp.
        const int noise = Saturate(sigma * gauss(rng));
        out[i] = static_cast<int16_t>(std::clamp(noise + signal[i], -32768, 32767));
    }
}

bool AddEcho(const int16_t* signal, int16_t* out, int64_t count, int rate, double delayMs, double weplDb) {
    if (!(delayMs >= 0)) return false;
    // At 8000 Hz and 2.5 ms, delay is 20 samples; at 110 dB the gain is about 3.16e-6, so even
    // 32767 gives trunc(0.10) = 0 and no echo.
    const double delay = std::trunc(static_cast<double>(rate) * delayMs / 1000.0);
    const double gain = std::pow(10.0, -weplDb / 20.0);
    // Capping d at count keeps the cast in range, and with d equal to count no i reaches the echo
    // branch.
    const int64_t d = delay < static_cast<double>(count) ? static_cast<int64_t>(delay) : count;
    for (int64_t i = 0; i < count; ++i) {
        double echo = 0;
        if (i >= d) echo = std::trunc(signal[i - d] * gain);
        echo = std::clamp(echo, -32768.0, 32767.0);
        out[i] = static_cast<int16_t>(std::clamp(static_cast<int>(echo) + signal[i], -32768, 32767));
    }
    return true;
}

void SpectrumDb(const double* x, int16_t* out513, bool window) {
    constexpr int n = 1024;
    static const std::vector<double> hamming = dsp::MakeWindow(dsp::WindowKind::Hamming, n);
    // spectrum holds 513 interleaved real and imaginary pairs, read back at 2k and 2k+1.
    std::vector<double> in(x, x + n), spectrum(n + 2);
    if (window)
        for (int i = 0; i < n; ++i) in[i] *= hamming[i];
    dsp::RealFft<double> fft(n);
    fft.Forward(in.data(), spectrum.data());
    for (int k = 0; k <= n / 2; ++k) {
        const double mag = std::hypot(spectrum[2 * k], spectrum[2 * k + 1]);
        out513[k] = mag > 0 ? Saturate(20.0 * std::log10(mag)) : int16_t{-32768};
    }
}

}  // namespace phoneline
