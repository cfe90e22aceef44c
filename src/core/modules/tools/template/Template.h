// The Template module's processing, a demonstration of what a module can hand
// over: a copy of the signal amplified (and optionally reversed) and shifted,
// with a display track, and a difference signal carrying frequency and time
// segment sets with curve and text graphs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ProgressSink;
class Wav;

// True when a key was pressed since the last call (the key is consumed).
using TemplateKeyProbe = std::function<bool()>;

// The questions asked when a key is pressed during the amplification.
extern const char* const kTemplateInvertQuestion;   // while reversing
extern const char* const kTemplateAmplifyQuestion;  // without reversing

struct TemplateParams {
    bool invert = true;    // "Invert" (true) or "Don't Invert"
    int64_t percent = 100; // "Amplify"
    int64_t shift = 0;     // "Shift", frames (negative: earlier)
};

// Amplifies every sample by percent (x * percent / 100 in floating point,
// truncated and clipped: 16-bit to -32768..32767, 8-bit around 128 to 0..255),
// reversing the order of all samples when invert is set. keyPending is asked
// every few thousand samples; a key puts the question of the mode (Yes/No)
// and No stops with false. progress gets the share of samples done.
bool TemplateAmplify(Wav& wav, int64_t percent, bool invert, ProgressSink* progress,
                     const TemplateKeyProbe& keyPending);
// Moves the frames shift frames later (earlier when negative) and fills the
// frames left empty with silence; a shift of at least the frame count leaves
// silence only.
void TemplateShift(Wav& wav, int64_t shift);

enum class TemplateOutcome { Done, Failed, Stopped };

struct TemplateOutputs {
    std::unique_ptr<Wav> output;      // input name + " (TPLT) Invert: Yes|No Amplify: p%"
    std::unique_ptr<Wav> difference;  // "(DIFF) " + the output's name
    std::string report;
};

// The whole processing of one Apply on input (the module's adjusted copy).
// Failed: error holds the message for an "Error" box. Stopped: the user
// answered No; nothing is handed over. A graph record that cannot be made
// shows its own box and the rest goes on.
TemplateOutcome RunTemplate(const Wav& input, const TemplateParams& params, ProgressSink* progress,
                            const TemplateKeyProbe& keyPending, TemplateOutputs& out, std::string& error);
