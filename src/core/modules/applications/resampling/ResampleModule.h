// The Resampling module: a signal resampled by a rational factor up / down
// (polyphase windowed-sinc filter), shown at its new rate and, as a second
// output, with the same samples labelled with the old rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Wav;

// Largest accepted upsampling or downsampling ratio and filter length.
constexpr int64_t kMaxResampleRatio = 1000;
constexpr int64_t kMaxResampleFilterLength = 100000;

// Names of the window kinds 0 .. 3 ("Bartlett", "Blackman", "Hamming", "Hann").
const char* ResampleWindowName(int window);

// 20 x max(up / g, down / g) with g = Gcd(up, down); 0 when either ratio is
// below 1 (the length is then not recomputed).
int64_t AutoFilterLength(int64_t up, int64_t down);

struct ResampleParams {
    int64_t up = 7;
    int64_t down = 8;
    int64_t filterLength = 160;
    int window = 2;  // Hamming
};

// The message that refuses params, or empty. Ratios must be whole numbers
// from 1 to kMaxResampleRatio, reduced ratios must differ, and the filter must
// hold at least 40 taps, no fewer than either reduced ratio, and at most
// kMaxResampleFilterLength.
std::string CheckResampleParams(const ResampleParams& params);

struct ResampleOutputs {
    std::unique_ptr<Wav> resampled;  // name + " (RESAMPLE) at: <new rate>Hz"
    std::unique_ptr<Wav> relabelled; // the same samples at the old rate
    std::string report;
};

// False, with error set, when the parameters are refused, the signal is too
// short to keep a sample at the new rate, the result's rate or length is more
// than a WAV file holds, memory runs out or the resampler fails; nothing is
// made then.
bool RunResampling(const Wav& source, const ResampleParams& params, ResampleOutputs& out, std::string& error);
