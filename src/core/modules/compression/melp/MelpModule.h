// One Apply of the MELP module: codes a mono 16-bit 8000 Hz signal with the
// MELP coder and makes the synthesized speech (with per-frame text, LPC and
// excitation graphs), a pitch signal, a band-voicing signal and the
// excitation signal, and the report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/modules/compression/melp/MelpCoder.h"

class Wav;

struct MelpModuleOutputs {
    std::unique_ptr<Wav> synthesized;  // input name + " (MELP)"
    std::unique_ptr<Wav> pitch;        // " (MELP) Pitch": the pitch frequency as a track
    std::unique_ptr<Wav> voicing;      // " (MELP) Voice/Unvoiced": five band tracks
    std::unique_ptr<Wav> excitation;   // " (MELP) Excitation Signal"
    std::string report;
    std::vector<std::string> warnings;  // the coder's warnings, for a debug log
    std::string error;                  // set when the run failed (no outputs then)
};

extern const char* const kMelpAllocationError;

// input: mono, 16 bits, 8000 Hz. False with out.error set when it fails.
bool RunMelpModule(const Wav& input, const melp::MelpFeatures& features, MelpModuleOutputs& out);

// The feature lines of the report, in the order the module lists them.
std::string MelpFeatureLines(const melp::MelpFeatures& features);
