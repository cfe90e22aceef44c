// One Apply of the Mix-Max module on the signal copy it makes: training a
// speech model (the copy keeps the input's samples and carries the model's
// density graph) or denoising (the copy's samples are replaced and carry the
// density and spectrum graphs). Each returns the report, or the error text
// for the box; on failure the copy is to be discarded.
#pragma once

#include <string>

#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"
#include "core/modules/enhancement/mixmax/MixmaxModel.h"

class ProgressSink;
class Wav;

extern const char* const kMixmaxInvalidModelFile;

// The training page's choices: the texts as shown and the window index.
struct MixmaxTrainSettings {
    std::string path;
    std::string frameSize = "256";
    std::string mixtures = "20";
    std::string iterations = "5";
    int window = 4;  // 0 Bartlett, 1 Blackman, 2 Hamming, 3 Hann, 4 Rectangular
};

// The first lines of every report.
std::string MixmaxReportHead();

// Trains a model from copy (mono, 16 bits) into settings.path, reads it back
// for the "PDF model for speech" graph and names the copy
// "<name> (MIXMAX) Copy of Original".
bool RunMixmaxTraining(Wav& copy, const MixmaxTrainSettings& settings, ProgressSink* progress, std::string& report,
                       std::string& error);

// Denoises copy (mono, 16 bits) with the model in path, whose header the
// caller has read; attaches "PDF model for speech & noise" and "Spectrum of
// noisy & cleaned signal" and names the copy "<name> (MIXMAX) Cleaned
// Signal". With a reference the report compares it with the input and with
// the result (when both have the same format).
bool RunMixmaxDenoising(Wav& copy, const Wav& input, const Wav* reference, const std::string& path,
                        const MixmaxHeader& header, const MixmaxDenoiseParams& params, ProgressSink* progress,
                        std::string& report, std::string& error);
