// One Apply of the Scrambling module: scrambles a mono 8000 Hz signal in
// frequency and/or time, optionally adds channel noise, descrambles it again
// and makes the descrambled, scrambled and difference signals with the
// per-frame graphs and the report.
#pragma once

#include <memory>
#include <string>

#include "core/modules/applications/scrambling/ScramblerRandom.h"

class Wav;

// The dialog's choices, as its pages hold them.
struct ScramblingSettings {
    bool frequency = true;  // "Frequency" domain
    bool time = true;       // "Time" domain
    int framesPerBlock = 10;
    int frameMs = 80;
    int windowIndex = 2;  // 0 Bartlett, 1 Blackman, 2 Rectangular, 3 Hamming, 4 Hann
    bool noise = false;
    int snrDb = 15;
    int bands = 1;
    int bandSplit = 0;  // 0 masking, 1 filtering
    bool frequencyInversion = true;
    bool dummyInsertion = false;
    bool timeInversion = true;
    bool scrambleInTime = false;
    bool anotherKey = false;
};

extern const char* const kScrChooseDomain;  // "Choose Time/Freq Domain"
extern const char* const kScrAllocFailed;   // "Could not allocate memory for the new signal"

struct ScramblingOutputs {
    std::unique_ptr<Wav> descrambled;  // main result, carries the graphs
    std::unique_ptr<Wav> scrambled;
    std::unique_ptr<Wav> difference;   // may be null
    std::string report;
};

// input is the module's input copy (mono, 8000 Hz, 8 or 16 bits). False,
// with error set and no outputs, when neither domain is chosen, when the
// input does not have that format, or when memory runs out.
bool RunScrambling(const Wav& input, const ScramblingSettings& settings, const ScramblerClock& clock,
                   ScramblingOutputs& out, std::string& error);
