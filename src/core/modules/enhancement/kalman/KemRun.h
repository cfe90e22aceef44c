// One Apply of the Kalman filtering module over a mono 16-bit signal: the
// parameters as the pages give them, the run, the 16-bit result and the report.
#pragma once

#include <array>
#include <string>

#include "core/modules/enhancement/kalman/Kem.h"

class Wav;

// The pages' values.
struct KemSettings {
    int frameLengthMs = 25;
    int lpcOrder = 10;
    int iterations = 5;
    int noiseOrder = 1;
    double noiseLengthMs = 100;
    bool estimateNoise = true;
    std::array<double, 6> coefs{};  // coef 1 .. coef 6
    double power = 0;
};

// The run's parameters for a signal at rate fs: L = trunc(fs × frame length / 1000).
KemParams KemParamsFor(const KemSettings& settings, int fs);

// The parameter lines of the report ("Parameters:" to the empty line after the noise).
std::string KemParameterReport(const KemSettings& settings);

struct KemRunOutput {
    std::string report;
    std::string error;  // the box text when refused
};

// Denoises w (mono, 16 bits) in place: renames it " (KLMN)" and replaces its
// samples (saturated to 16 bits); the report is appended to its information. With a reference (same format) the report
// gives segmental SNR, LSD and PESQ. On any status but Done, w is left as it came.
KemStatus RunKem(Wav& w, const Wav* reference, const KemSettings& settings, ProgressSink* progress,
                 const KemKeyProbe& keyPending, KemRunOutput& out);
