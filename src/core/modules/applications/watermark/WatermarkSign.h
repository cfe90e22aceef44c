// Signing audio with a psychoacoustically shaped watermark: pseudo-random
// noise from a 26-bit shift register, coloured frame by frame to lie under
// the global masking threshold of the layer I psychoacoustic model 1
// (ISO/IEC 11172-3 Annex D, 44.1 kHz), scaled by a user gain and limited by
// the signal's own envelope. Deterministic: the same source, key and gain
// give the same watermark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ProgressSink;
class Wav;

// The error of signing and detection: a code (104 signal too short, 105 out
// of memory, 111 reference and watermark differ in length) and a text.
class Problem {
public:
    Problem(int code, std::string text) : m_text(std::move(text)), m_code(code) {}
    std::string m_text;
    int m_code;
};

constexpr int kWmFrame = 384;
constexpr int kWmBuffer = 512;
constexpr int kWmLines = 256;

// ---- pseudo-random noise ----
constexpr uint32_t kWmTapMask = (1u << 25) | (1u << 5) | (1u << 1) | (1u << 0);  // taps 26, 6, 2, 1
int CountBits(uint32_t value, int width);
// count values 2 s / 2^26 - 1 of the register state s, the register making
// `width` steps between two values. state advances.
std::vector<float> LfsrUniform(uint32_t& state, uint32_t tapMask, int width, int count);
// 384 means of 10 consecutive register values, the register started at seed
// (26 bits; 0 counts as 1).
void MakePseudoRandomFrame(uint32_t seed, float out[kWmFrame]);
// The start state of a frame: a mix of the public key and the sum of the
// absolute values of the 512 buffered 16-bit samples, in integers.
uint32_t FrameSeed(int publicKey, int64_t absoluteSum);

// ---- the psychoacoustic model ----
// Threshold in quiet (dB, lowered by 12 dB) and critical band rate (Bark) of
// lines 1 .. 256 (entry i for line i + 1), each table row spread over its lines.
void MakeThresholdTables(float quiet[kWmLines], float bark[kWmLines]);
// The 512-point analysis window: 0.5 (1 - cos(2 pi i / 513)) sqrt(8/3).
std::vector<float> MakeScaledHannWindow(int n);

// What one frame's model found, for the graph windows.
struct MaskingCapture {
    float spectrum[kWmLines];        // normalised to a 96 dB peak
    float tonal[kWmLines], nonTonal[kWmLines];
    float tonalDecimated[kWmLines], nonTonalDecimated[kWmLines];
};

// The global masking threshold (dB) of a normalised 512-line spectrum.
void MaskingThreshold(const float spectrum[kWmBuffer], float threshold[kWmLines], const float quiet[kWmLines],
                      const float bark[kWmLines], MaskingCapture* capture = nullptr);
// Windows the buffer, finds its level spectrum, normalises it to 96 dB and
// computes the global masking threshold. Returns the peak level before
// normalisation.
float PsychoacousticSpectrum(const float buffer[kWmBuffer], const float window[kWmBuffer], float threshold[kWmLines],
                             const float quiet[kWmLines], const float bark[kWmLines],
                             MaskingCapture* capture = nullptr);
// Colours the noise (in place, count values) to lie under the threshold,
// scaled to the signal's level and by gainDb. coloured (optional, 256 values)
// gets the coloured noise spectrum in dB of the normalised domain.
void ShapeWatermark(float* noise, int count, const float threshold[kWmLines], float level, int gainDb,
                    const float window[kWmBuffer], float* coloured = nullptr);
// Clips the watermark to a decaying envelope of the signal (peak x
// exp(-0.01 x samples since the peak)).
void LimitToEnvelope(const float* signal, float* watermark, int count, bool keepState, float* peak, int* sincePeak);

// Per-segment curve buffers of the module's graph windows (any may be null);
// segment t receives frame t.
struct WatermarkGraphs {
    uint32_t segments = 0;
    int16_t** spectrum[3] = {nullptr, nullptr, nullptr};  // graphs 3, 1, 2
    int16_t** globalThreshold = nullptr;
    int16_t** quietThreshold = nullptr;
    int16_t** colouredNoise = nullptr;
    int16_t** tonal = nullptr;
    int16_t** nonTonal = nullptr;
    int16_t** tonalDecimated = nullptr;
    int16_t** nonTonalDecimated = nullptr;
    int16_t** pseudoRandomNoise = nullptr;
};

// Signs a mono 16-bit source: watermarked and watermark get the source's
// length and format (the samples after the last whole frame are copied, and
// 0 in the watermark). Throws Problem 104 for fewer than 513 samples, 105
// when memory runs out.
void SignWatermark(const Wav& source, Wav& watermarked, Wav& watermark, int publicKey, int gainDb,
                   ProgressSink* progress, const WatermarkGraphs* graphs = nullptr);
