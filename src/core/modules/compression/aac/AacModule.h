// The AAC module's Apply without its dialog: codes a stereo 16-bit signal
// with the AAC encoder and back, and dresses the decoded signal with the
// window sequence the encoder chose per frame and channel, the spectra
// before and after coding, and the report with ratio, bit rate, segmental
// SNR, LSD and PEAQ.
//
// Display: one time segment of 1024 frames per AAC frame. Segment s shows
// ADTS frame s, whose transform spans segments s - 1 and s (frame 0 starts
// over the encoder's priming, and the decoder gives out nothing for it; the
// last frame, which only flushes the encoder, is not shown). The "Window
// structure" track carries over each segment the 1024-point template of its
// frame's window sequence; a partial last segment gets its template clipped
// and no spectrum.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class Wav;

struct AacParams {
    int profile = 0;        // 0 Main, 1 Low Complexity, 2 Long Term Prediction
    int quality = 100;      // quality mode: 10 .. 500
    int bitrateKbps = 120;  // bit-rate mode: units of 1024 bit/s, 0 for none
    int rateMode = 0;       // 0 quality, 1 average bit rate
    int windows = 0;        // 0 long and short, 1 long only, 2 short only
    bool useTns = true;
};

struct AacOutputs {
    std::unique_ptr<Wav> output;  // the decoded signal with its displays
    std::string report;
};

// The template of a window sequence (0 .. 3) over one segment: 1 everywhere,
// 0 at the window's edges and joints.
const std::array<int16_t, 1024>& AacWindowTemplate(int windowSequence);
// The "Window Type" text of a window sequence for the left (0) or right (1) channel.
std::string AacWindowText(int windowSequence, int channel);

// One Apply on `input`, a stereo 16-bit copy that becomes the output. False,
// with error set and no output, for a rate or quality out of range, a
// configuration the encoder refuses, or memory that runs out.
bool RunAac(std::unique_ptr<Wav> input, const AacParams& params, AacOutputs& out, std::string& error);
