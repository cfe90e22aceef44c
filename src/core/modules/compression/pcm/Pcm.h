// PCM requantisation: keeps the top N bits of every sample and reports the
// signal-to-noise ratio of the result against its source.
#pragma once

#include <memory>
#include <string>

class Wav;

// Clears the low bits of every sample of every channel in place so that
// `bits` (1 .. 16) significant bits remain: a 16-bit sample is ANDed with
// 0xFFFF << (16 - bits), an 8-bit sample with 0xFF << (8 - bits) (bits of 9
// or more leave 8-bit samples as they are). Truncation goes toward minus
// infinity: 16-bit samples are two's complement, 8-bit ones unsigned around 128.
void RequantizeSamples(Wav& wav, int bits);

struct PcmOutputs {
    std::unique_ptr<Wav> result;      // source name + " (PCM) Quantized to N bit"
    std::unique_ptr<Wav> difference;  // source minus result before any change of width; may be null
    std::string report;               // this run's report (also appended to result's information)
};

// Requantises a copy of source to `bits` bits (1 .. 16). A 16-bit copy with
// 8 bits or fewer is then narrowed to 8 bits, an 8-bit copy asked for 9 bits
// or more widened to 16 bits. False, with error set, when no copy can be made.
bool RunPcm(const Wav& source, int bits, PcmOutputs& out, std::string& error);
