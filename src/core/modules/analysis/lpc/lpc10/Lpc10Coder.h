// The FS-1015 LPC-10e speech coder (2400 bit/s, 180-sample frames at
// 8000 Hz, 54 bits a frame) with its error-correction option off, split into
// its stages so that the LPC module can look inside each frame.
//
// Conventions pinned here:
// - Reflection coefficients k follow the coder's own sign: the order-m
//   predictor of the step-up recursion has a_m = k_m, and a sample is
//   predicted as sum_j a_j x(n - j). The prediction-error polynomial is
//   A(z) = 1 - sum_j a_j z^-j.
// - Every state lives in a record owned by the caller. The one exception is
//   the decoder's noise generator, which all decoders share unless a decoder
//   is given a generator of its own (see NoiseGenerator).
// - Arithmetic is single precision in the order the standard's reference
//   uses, so that the bitstream is every other LPC-10e coder's. Integer
//   conversions in the encoder truncate toward zero, as the reference does.
//
// Where this code comes from: it is a C++ translation of the LPC-10e coder
// "lpc10 1.5", the f2c translation of the US Government FS-1015 Fortran
// reference coder as hand-edited by Andy Fingerhut (1996), as distributed
// with SoX (its lpc10/ folder; read at the public repository chirlu/sox,
// commit 42b3557e). EncoderState and DecoderState hold the fields of the
// reference's lpc10_encoder_state and lpc10_decoder_state, field for field
// under the same names (lpc10.h), with the same initial values
// (init_lpc10_encoder_state, init_lpc10_decoder_state); the display values
// (gainBuf, aBuf, computeGain) and rcCheckLimit are our additions. Which
// routines follow which reference routine is listed at the top of
// Lpc10Encoder.cpp and Lpc10Decoder.cpp. The reference's source files carry
// no copyright notice and no licence statement (only RCS change logs and
// translation notes), so there is no notice to reproduce here.
#pragma once

#include <cstdint>

namespace lpc10 {

constexpr int kFrame = 180;      // samples per frame
constexpr int kOrder = 10;       // reflection coefficients per frame
constexpr int kFrameBytes = 7;   // 54 bits, least significant bit first

// How the analysis computes the prediction coefficients of a frame.
enum class Method { Lpc10e = 0, Autocorrelation = 1, Covariance = 2 };

struct EncoderState {
    // pre-processing high-pass
    float z11 = 0, z21 = 0, z12 = 0, z22 = 0;
    // three-frame buffers, indexed by the reference's sample numbers
    float inbuf[540];  // 181 .. 720
    float pebuf[540];  // 181 .. 720, pre-emphasised
    float lpbuf[696];  // 25 .. 720, 800 Hz low-passed
    float ivbuf[312];  // 229 .. 540, inverse-filtered
    float bias = 0;
    int osbuf[10];
    int osptr = 1;
    int obound[3];
    int vwin[6];   // (start, end) of frames 1 .. 3
    int awin[6];
    int voibuf[8]; // half-frame decisions of frames 0 .. 3
    float rmsbuf[3];
    float rcbuf[30];
    float zpre = 0;
    // onset detector
    float n = 0, d = 1, fpc = 0;
    float l2buf[16];
    float l2sum1 = 0;
    int l2ptr1 = 1, l2ptr2 = 9, lasti = 0;
    bool hyst = false;
    // voicing classifier
    float dither = 20, maxmin = 0;
    float voice[6];
    int lbve = 3000, lbue = 93, fbve = 3000, fbue = 187, ofbue = 187, sfbue = 187, olbue = 93, slbue = 93;
    float snr = 0;
    // pitch tracker
    float s[60];
    int p[120];
    int ipoint = 0;
    float alphax = 0;
    // channel writer
    int isync = 0;
    // A frame takes the previous frame's reflection coefficients when any
    // of its own exceeds this magnitude.
    float rcCheckLimit = 0.999f;
    // Whether the analysis computes the gain G of each window (a display
    // value only; the bare coder leaves it 0).
    bool computeGain = true;
    // Display values of the last three frames (oldest first): the gain of
    // the analysis window and the prediction coefficients a1..a10.
    float gainBuf[3];
    float aBuf[30];
};

// Sets a state up as the standard's coder starts.
void InitEncoderState(EncoderState& st);

// What one analysis call yields.
struct AnalysisResult {
    // The frame two calls back (the coder's delay): its half-frame voicing,
    // pitch lag index (0 .. 60; 0 only in the first calls), RMS and
    // reflection coefficients.
    int voice[2];
    int pitchIndex;
    float rms;
    float rc[kOrder];
    // The same frame's display values (kept from its own call).
    float a[kOrder];
    float gain;
};

// Input to the analysis: 180 samples in -1 .. 1.
// Runs the pre-processing high-pass in place on `speech`.
void HighPass(EncoderState& st, float* speech);
void Analyse(EncoderState& st, const float* speech, Method method, AnalysisResult& out);

// The prediction coefficients a and reflection coefficients k of one
// analysis window w[0 .. len-1] (len > 10) by the given method. Methods 1 and
// 2 limit k to +-0.999; a silent window gives a = k = 0.
void PredictFrame(const float* w, int len, Method method, float* a, float* k);

// Quantised frame parameters as the channel carries them.
struct FrameCodes {
    int pitchVoicing;   // 7 bits
    int rms;            // 5 bits
    int rc[kOrder];     // two's-complement codes of RC1..RC10
};

// Parameter encoding (error correction off).
void EncodeParameters(const AnalysisResult& frame, FrameCodes& codes);
// Channel bit order with the alternating synchronisation bit, packed:
// channel bit k goes to byte k / 8, bit k % 8 (least significant first).
void WriteChannel(const FrameCodes& codes, int& isync, uint8_t* bytes);
void ReadChannel(const uint8_t* bytes, FrameCodes& codes);

// Shared 16-bit additive noise generator of the synthesiser.
struct NoiseGenerator {
    int16_t y[5];
    int j, k;
    void Reset();
    int Next();
};
// The generator that every decoder uses unless told otherwise. It carries its
// state from one run to the next.
NoiseGenerator& SharedNoiseGenerator();

struct DecoderState {
    int iptold = 60;
    float buf[360];
    int buflen = 180;
    // pitch-synchronous interpolation
    int ivoico = 0, ipito = 0, jsamp = 0;
    float rmso = 1.0f;
    float rco[kOrder];
    bool firstPitsyn = true;
    // excitation and synthesis filter
    int ipo = 0;
    float exc[166], exc2[166];
    float lpi1 = 0, lpi2 = 0, lpi3 = 0, hpi1 = 0, hpi2 = 0, hpi3 = 0;
    float rmsoBsynz = 0;
    // de-emphasis
    float dei1 = 0, dei2 = 0, deo1 = 0, deo2 = 0, deo3 = 0;
    NoiseGenerator* noise = nullptr;
};

void InitDecoderState(DecoderState& st, NoiseGenerator* noise = nullptr);

// Decoded frame parameters (reflection coefficients before the
// synthesiser's limits).
struct DecodedFrame {
    int voice[2];
    int pitch;
    float rms;
    float rc[kOrder];
};

void DecodeParameters(DecoderState& st, const FrameCodes& codes, DecodedFrame& frame);
// Synthesises 180 samples in -1 .. 1 units (buffer / 4096).
void Synthesise(DecoderState& st, const DecodedFrame& frame, float* speech);

// Step-up: reflection coefficients (coder sign) to the predictor a.
void ReflectionToPredictor(const float* k, float* a, int order);

}  // namespace lpc10
