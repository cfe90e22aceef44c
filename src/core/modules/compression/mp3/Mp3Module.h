// The MP3 module's Apply without its dialog: codes a copy of the signal as
// MPEG audio Layer III at 32 kbit/s and back, and makes the decoded signal
// and its difference from the input.
#pragma once

#include <memory>
#include <string>

class Wav;

// The bit rate of every coding; the rate chosen on the "Enc" page is not used.
constexpr int kMp3BitRateKbps = 32;

struct Mp3Outputs {
    std::unique_ptr<Wav> decoded;     // input name + " (MP3)" + " Output Wav"; the input's format
    std::unique_ptr<Wav> difference;  // input minus decoded; may be null
    std::string report;
};

// One Apply on `source` with the mode text of the "Enc" page. An 8-bit signal
// is widened to 16 bits for the coding and narrowed back. False, with error
// set and no outputs, when the rate is not one the coder takes or memory runs
// out.
bool RunMp3(const Wav& source, const std::string& modeText, Mp3Outputs& out, std::string& error);
