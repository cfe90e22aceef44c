// The LPC module's coder calls: one LPC-10e frame encoded or decoded per
// call, and, when display targets are given, the per-frame displays of the
// LPC module made from the values of the frame that the call completes.
//
// Curves are written as the module draws them: decibel values
// |20 log10 x| as 16-bit integers (toward zero, saturating); a point that
// comes out 0 or 32767 (or -32768, or not a number) takes the previous
// point's value of the same curve, which starts at 0 for each segment.
#pragma once

#include <cstdint>
#include <string>

#include "core/dsp/Fft.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Coder.h"

constexpr int kLpcCurvePoints = 512;
constexpr int kLpcFftSize = 1024;

// The transform every display of one run uses (planned once per run).
class LpcSpectrum {
public:
    LpcSpectrum();
    // Real FFT of in[0..n-1] zero-padded to 1024, divided by 1024, every
    // component converted to 16 bits with the factor 65536; mag[k] (k < 512)
    // gets sqrt(re^2 + im^2) of the converted components of bin k.
    void Magnitudes(const float* in, int n, double* mag);
    // "Spectrum" of 180 16-bit samples (taken as x / 32768).
    void SignalCurve(const int16_t* samples, int n, int16_t* curve);
    // An envelope G / |P| of the polynomial [1, c1 .. c10].
    void EnvelopeCurve(const float* c, float gain, int16_t* curve);

private:
    dsp::RealFft<float> fft_;
    float in_[kLpcFftSize];
    float out_[kLpcFftSize + 2];
};

// Decibel value of a magnitude, 16 bits toward zero, saturating.
int16_t LpcDecibels(double x);
// Replaces the points 0, 32767 and -32768 by the previous point's value.
void LpcFillGaps(int16_t* curve, int n);

// What the encoder fills for the LPC module; null pointers are skipped.
struct Lpc10EncoderDisplay {
    std::string* texts = nullptr;       // one text per segment
    int16_t** envelope = nullptr;       // "Spectral Envelope", per segment
    int16_t** lsf = nullptr;            // "LSF", per segment
    int segments = 0;
    int segment = -1;                   // s = i - 2
    float* lpc = nullptr;               // a1..a10 of frame s
    float* lar = nullptr;               // log-area ratios of frame s
    float* lsfValues = nullptr;         // line spectral pairs (cosine), kept when none
    float* gain = nullptr;              // G of frame s
    LpcSpectrum* spectrum = nullptr;
};

struct Lpc10DecoderDisplay {
    std::string* texts = nullptr;
    int16_t** pitch = nullptr;          // "Pitch Frequency", per segment
    int16_t** envelope = nullptr;       // "Quantized Spectral Envelope"
    int segments = 0;
    int segment = -1;
    float gain = 0;                     // G of frame s from the encoder
    float* qlpc = nullptr;              // quantised polynomial c1..c10 of frame s
    LpcSpectrum* spectrum = nullptr;
};

struct Lpc10Encoder {
    lpc10::EncoderState state;
    // The decisions of the last frame completed (for the module).
    int voice[2] = {0, 0};
};

struct Lpc10Decoder {
    lpc10::DecoderState state;
    lpc10::DecodedFrame last{};
};

void Lpc10EncoderInit(Lpc10Encoder& enc);
// Encodes 180 samples into 7 bytes with the given method (0 LPC-10e,
// 1 autocorrelation, 2 covariance). Returns 7.
int Lpc10Encode(const int16_t* samples, uint8_t* bytes, Lpc10Encoder& enc, int method,
                const Lpc10EncoderDisplay* display = nullptr);

// noise: the decoder's noise generator; null takes the shared one.
void Lpc10DecoderInit(Lpc10Decoder& dec, lpc10::NoiseGenerator* noise = nullptr);
// Decodes 7 bytes into 180 samples (8 x the synthesis buffer, rounded half
// away from zero, saturating). Returns 180.
int Lpc10Decode(const uint8_t* bytes, int16_t* samples, Lpc10Decoder& dec,
                const Lpc10DecoderDisplay* display = nullptr);

// Resets the decoders' shared noise generator to its start state.
void ResetLpc10NoiseGenerator();

// Synthesis value (in -1 .. 1 units) to a 16-bit sample.
int16_t Lpc10OutputSample(float value);
