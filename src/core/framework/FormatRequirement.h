// The signal format a module accepts, and the converted input copy made for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Wav;

// Each part is a mask or value where 0 means "any":
//  channelMask: bit (channels - 1), so 1 mono, 2 stereo;
//  bitsMask:    bit (bits - 1), so 0x80 for 8 bits, 0x8000 for 16 bits;
//  sampleRate:  the rate in Hz.
struct FormatRequirement {
    int32_t channelMask = 0;
    int32_t bitsMask = 0;
    int32_t sampleRate = 0;
};

// "Mono, 8000 Hz, 16 bpc" for {1, 0x8000, 8000}; empty for {0, 0, 0}.
std::string FormatRequirementText(FormatRequirement format);

// True when every non-zero part of format admits the signal (false for null).
bool WavFitsFormat(const Wav* wav, FormatRequirement format);

// A new derived copy of src converted to format (equal to src when it already
// fits); null when the copy or the conversion fails.
std::unique_ptr<Wav> MakeAdjustedCopy(const Wav* src, FormatRequirement format);

// Why src cannot be converted to format, or empty: a signal too short to keep
// one sample at the required rate is refused, and so is one whose converted
// copy would be too long for a WAV file.
std::string AdjustmentRefusal(const Wav* src, FormatRequirement format);
