/*
 * Encodes or decodes one LPC-10e frame per call and, when display targets are given, fills the
 * module's per-frame curves, texts and coefficient arrays from that frame. Lpc10Encode scales the
 * samples to -1 .. 1, high-passes them, analyses them with the chosen method, keeps the two
 * voicing decisions, makes the displays, then quantises and packs the frame into bytes.
 * Lpc10Decode unpacks the bytes into `dec.last`, which lasts across calls, makes its displays from
 * it and synthesises the samples. LpcSpectrum reuses its own FFT buffers for every curve, so one
 * instance cannot draw two curves at the same time.
 */
#include "core/modules/analysis/lpc/Lpc10.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/modules/analysis/lpc/LpcMath.h"
#include "core/modules/analysis/lpc/LpcText.h"

using lpc10::kFrame;
using lpc10::kOrder;

LpcSpectrum::LpcSpectrum() : fft_(kLpcFftSize) {}

void LpcSpectrum::Magnitudes(const float* in, int n, double* mag)
{
    // Clamping n to 1024 keeps memcpy inside in_; whatever is left is zero-padded.
    n = std::min(n, kLpcFftSize);
    std::memcpy(in_, in, sizeof(float) * n);
    std::fill(in_ + n, in_ + kLpcFftSize, 0.f);
    fft_.Forward(in_, out_);
    const float scale = 1.0f / kLpcFftSize;
    for (int k = 0; k < kLpcCurvePoints; ++k) {
        // Each component is saturated to 16 bits before the magnitude is taken: a component of 0.5
        // after scaling becomes 32768 and is held at 32767.
        double re = lpcmath::SaturateToInt16(static_cast<double>(out_[2 * k] * scale) * 65536.0);
        double im = lpcmath::SaturateToInt16(static_cast<double>(out_[2 * k + 1] * scale) * 65536.0);
        mag[k] = std::sqrt(re * re + im * im);
    }
}

void LpcSpectrum::SignalCurve(const int16_t* samples, int n, int16_t* curve)
{
    float x[kFrame];
    // x holds kFrame values, so a longer n is cut to kFrame.
    n = std::min(n, kFrame);
    for (int i = 0; i < n; ++i)
        x[i] = samples[i] / 32768.0f;
    double mag[kLpcCurvePoints];
    Magnitudes(x, n, mag);
    for (int k = 0; k < kLpcCurvePoints; ++k)
        curve[k] = LpcDecibels(mag[k]);
    LpcFillGaps(curve, kLpcCurvePoints);
}

void LpcSpectrum::EnvelopeCurve(const float* c, float gain, int16_t* curve)
{
    float p[kOrder + 1];
    p[0] = 1.f;
    for (int i = 0; i < kOrder; ++i)
        p[i + 1] = std::isfinite(c[i]) ? c[i] : 0.f;
    double mag[kLpcCurvePoints];
    Magnitudes(p, kOrder + 1, mag);
    for (int k = 0; k < kLpcCurvePoints; ++k)
        curve[k] = LpcDecibels(gain / mag[k]);
    LpcFillGaps(curve, kLpcCurvePoints);
}

int16_t LpcDecibels(double x)
{
    // Because of fabs, gains and losses of the same size come out equal: x = 0.1 and x = 10 both
    // give 20.
    return lpcmath::SaturateToInt16(std::fabs(20.0 * std::log10(x)));
}

void LpcFillGaps(int16_t* curve, int n)
{
    int16_t previous = 0;
    for (int k = 0; k < n; ++k) {
        // A true 0 dB point (x = 1) is replaced as well, since it cannot be told apart from a gap.
        if (curve[k] == 0 || curve[k] == 32767 || curve[k] == -32768)
            curve[k] = previous;
        previous = curve[k];
    }
}

void Lpc10EncoderInit(Lpc10Encoder& enc)
{
    lpc10::InitEncoderState(enc.state);
    enc.voice[0] = enc.voice[1] = 0;
}

namespace {

void MakeEncoderDisplays(const lpc10::AnalysisResult& r, const Lpc10EncoderDisplay& d)
{
    if (d.gain)
        *d.gain = r.gain;
    const int s = d.segment;
    // A segment outside the range leaves only the gain written.
    if (s < 0 || s >= d.segments)
        return;
    // Both decisions set gives "Voiced", one gives "Transition" and none gives "Unvoiced".
    const int voiced = r.voice[0] + r.voice[1];
    if (d.texts) {
        std::string& t = d.texts[s];
        t += voiced == 2 ? "Voiced frame\n" : (voiced == 1 ? "Transition frame\n" : "Unvoiced frame\n");
        // A gain of zero or less is printed as 0 dB instead of taking the log of a value that is
        // not positive.
        double db = r.gain > 0 ? 20.0 * std::log10(static_cast<double>(r.gain)) : 0.0;
        t += "Gain: " + LpcFixed(db, 2, false) + " dB\n";
    }
    if (d.lpc)
        std::copy(r.a, r.a + kOrder, d.lpc);
    if (d.lar) {
        if (voiced >= 1) {
            float c[kOrder], k[kOrder];
            for (int i = 0; i < kOrder; ++i)
                c[i] = -r.a[i];
            lpcmath::PolynomialToReflection(c, k, kOrder);
            lpcmath::ReflectionToLar(k, d.lar, kOrder, 0.9f);
        } else {
            std::fill(d.lar, d.lar + kOrder, 0.f);
        }
    }
    float c[kOrder];
    for (int i = 0; i < kOrder; ++i)
        c[i] = -r.a[i];
    if (d.envelope && d.spectrum)
        d.spectrum->EnvelopeCurve(c, r.gain, d.envelope[s]);
    if (d.lsf) {
        int16_t* curve = d.lsf[s];
        std::fill(curve, curve + kLpcCurvePoints, 0);
        // LSF points are marked only for fully voiced frames with all 10 roots found; otherwise
        // the curve stays zero and lsfValues keeps its old contents.
        if (voiced == 2) {
            float lsp[kOrder];
            if (lpcmath::PolynomialToLsp(c, kOrder, lsp, 20, 10) == kOrder) {
                if (d.lsfValues)
                    std::copy(lsp, lsp + kOrder, d.lsfValues);
                for (float v : lsp) {
                    // For example, cosine 0 gives acos = 1.5708, which is about 2001 Hz, and point
                    // = 2001 * 511 / 4000 = 255.
                    int hz = static_cast<int>(std::acos(static_cast<double>(v)) / 3.14 * 4000);
                    int point = hz * 511 / 4000;
                    if (point >= 0 && point < kLpcCurvePoints)
                        curve[point] = 1;
                }
            }
        }
    }
}

void MakeDecoderDisplays(const lpc10::DecodedFrame& f, const Lpc10DecoderDisplay& d)
{
    const int s = d.segment;
    if (s < 0 || s >= d.segments)
        return;
    // The lag is taken as at least 1, so the division always has a divisor: pitch 80 gives e = 100
    // and point = 100 * 512 / 4000 = 12.
    const int e = 8000 / std::max(f.pitch, 1);
    const bool voiced = f.voice[0] == 1 && f.voice[1] == 1;
    if (d.pitch) {
        int16_t* curve = d.pitch[s];
        std::fill(curve, curve + kLpcCurvePoints, 0);
        if (voiced) {
            int point = e * 512 / 4000;
            if (point >= 0 && point < kLpcCurvePoints)
                curve[point] = 1;
        }
    }
    if (d.texts) {
        std::string line = voiced ? "Pitch Frequency: " + std::to_string(e) + " Hz\n" : "Pitch Frequency: irrelevant\n";
        // Inserting at 0 puts the pitch line before the text the segment already holds.
        d.texts[s].insert(0, line);
    }
    float a[kOrder], c[kOrder];
    lpc10::ReflectionToPredictor(f.rc, a, kOrder);
    for (int i = 0; i < kOrder; ++i)
        c[i] = -a[i];
    if (d.qlpc)
        std::copy(c, c + kOrder, d.qlpc);
    // The envelope uses the gain taken from the encoder display, not a decoded one.
    if (d.envelope && d.spectrum)
        d.spectrum->EnvelopeCurve(c, d.gain, d.envelope[s]);
}

}  // namespace

int Lpc10Encode(const int16_t* samples, uint8_t* bytes, Lpc10Encoder& enc, int method,
                const Lpc10EncoderDisplay* display)
{
    float speech[kFrame];
    for (int i = 0; i < kFrame; ++i)
        speech[i] = samples[i] / 32768.0f;
    // The gain is computed only when displays are requested.
    enc.state.computeGain = display != nullptr;
    lpc10::HighPass(enc.state, speech);
    lpc10::AnalysisResult r;
    // 1 selects autocorrelation, 2 covariance, and any other value LPC-10e.
    lpc10::Method m = method == 1 ? lpc10::Method::Autocorrelation
                                  : (method == 2 ? lpc10::Method::Covariance : lpc10::Method::Lpc10e);
    lpc10::Analyse(enc.state, speech, m, r);
    enc.voice[0] = r.voice[0];
    enc.voice[1] = r.voice[1];
    if (display)
        MakeEncoderDisplays(r, *display);
    lpc10::FrameCodes codes;
    lpc10::EncodeParameters(r, codes);
    lpc10::WriteChannel(codes, enc.state.isync, bytes);
    return lpc10::kFrameBytes;
}

void Lpc10DecoderInit(Lpc10Decoder& dec, lpc10::NoiseGenerator* noise)
{
    lpc10::InitDecoderState(dec.state, noise);
    dec.last = lpc10::DecodedFrame{};
}

int16_t Lpc10OutputSample(float value)
{
    double v = std::round(static_cast<double>(value) * 32768.0);  // halves away from zero
    // v == v is false only for NaN, which becomes 0. Otherwise 0.5 gives 16384 and 1.0 gives
    // 32768, which is clamped to 32767.
    if (!(v == v))
        return 0;
    return static_cast<int16_t>(std::min(std::max(v, -32768.0), 32767.0));
}

int Lpc10Decode(const uint8_t* bytes, int16_t* samples, Lpc10Decoder& dec, const Lpc10DecoderDisplay* display)
{
    lpc10::FrameCodes codes;
    lpc10::ReadChannel(bytes, codes);
    lpc10::DecodeParameters(dec.state, codes, dec.last);
    if (display)
        MakeDecoderDisplays(dec.last, *display);
    float speech[kFrame];
    lpc10::Synthesise(dec.state, dec.last, speech);
    for (int i = 0; i < kFrame; ++i)
        samples[i] = Lpc10OutputSample(speech[i]);
    return kFrame;
}

void ResetLpc10NoiseGenerator()
{
    lpc10::SharedNoiseGenerator().Reset();
}
