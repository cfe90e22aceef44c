// One Apply of the MELPe-NPP module: runs the noise pre-processor over a
// mono 16-bit 8000 Hz signal and makes the cleaned signal (with spectrum,
// absence-probability and gain graphs) and the voice activity signal.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/modules/enhancement/npp/Npp.h"

class ProgressSink;
class Wav;

struct NppRunParams {
    NppSettings settings;
    bool showVad = true;
    bool showSpectra = true;
    bool showQk = true;
    bool showPesq = true;
    bool showCoefficients = true;
};

struct NppOutputs {
    std::unique_ptr<Wav> cleaned;  // input name + " (NPP) Cleaned Signal"
    std::unique_ptr<Wav> vad;      // "VAD": the decisions as tracks
    std::string report;
    std::string error;
};

enum class NppOutcome { Done, Failed, Stopped };

extern const char* const kNppQkOrder;
extern const char* const kNppInterruptQuestion;

// True when a key was pressed since the last call (the question then follows).
using NppKeyProbe = std::function<bool()>;

// input: mono, 16 bits, 8000 Hz. It runs in frames of 180 samples; the
// samples after the last complete frame run as one more frame padded with
// zeros, so the whole output lags the input by the 76-sample look-ahead. reference: the clean signal (any format, it
// is converted; may be null). The reference and the input each run through a
// fresh pre-processor; the reference pass covers at most the input's frames.
// After every frame the progress is set and, when keyPending says a key was
// pressed, the user is asked whether to go on. Failed: error holds the box
// text (caption "Error"); Failed and Stopped make no outputs.
NppOutcome RunNpp(const Wav& input, std::unique_ptr<Wav> reference, const NppRunParams& params,
                  ProgressSink* progress, const NppKeyProbe& keyPending, NppOutputs& out);
