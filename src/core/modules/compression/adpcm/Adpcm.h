// The ADPCM module's processing: codes a signal with G.726 (over G.711
// A-law or µ-law) or with IMA ADPCM, decodes it again, and makes the
// reconstructed signal, a prediction-error signal that carries the coder's
// adaptation signals as display tracks, and the difference signal.
#pragma once

#include <functional>
#include <memory>
#include <string>

class Wav;

enum class AdpcmMethod { G726 = 0, Ima = 1 };

struct AdpcmParams {
    AdpcmMethod method = AdpcmMethod::G726;
    int bits = 3;        // G.726 bits per code, 2 .. 5
    bool muLaw = false;  // G.726 companding: false A-law, true µ-law
};

// The allocation failure text of the module.
extern const char* const kAdpcmAllocFailed;

// ---- the coders over whole signals ----
// Both take the reconstructed signal (16-bit; on entry a copy of the source,
// on return the decoded signal) and the prediction-error signal (a blank
// 16-bit signal of the same format). They give the prediction-error signal
// its tracks and fill it and them with the coder's own per-sample values.
// False, with nothing coded, when a buffer cannot be allocated.

// G.726 at `bits` bits per code over G.711 of the law: prediction error d(k)
// with the tracks "Scale Factor" y(k) and "Speed Control" ap, each channel
// coded from the reset state.
bool CodeG726(Wav& reconstructed, Wav& predictionError, int bits, bool muLaw);
// IMA ADPCM: prediction error with the track "Step Size", each channel coded
// and decoded from a cleared state. A last odd frame is coded (its error and
// step are reported) but gets no code, so it keeps the source's sample.
bool CodeIma(Wav& reconstructed, Wav& predictionError);

struct AdpcmOutputs {
    std::unique_ptr<Wav> reconstructed;    // source name + " (ADPCM)" + the method's words
    std::unique_ptr<Wav> predictionError;  // always 16-bit, with the coder's tracks
    std::unique_ptr<Wav> difference;       // source minus reconstructed; may be null
    std::string report;                    // this run's report
};

// One Apply: copies the source (an 8-bit copy is widened to 16 bits for the
// coding and narrowed back afterwards), codes and decodes it, measures the
// reconstructed signal against the source (SNR, LSD, PESQ) and appends the
// report to the outputs' information strings. False, with error set to
// kAdpcmAllocFailed and no outputs, when any buffer cannot be allocated.
bool RunAdpcm(const Wav& source, const AdpcmParams& params, AdpcmOutputs& out, std::string& error);

// Test seam: asked before every buffer allocation of the functions above;
// false makes that allocation fail. Null (the default) lets all through.
// Returns the previous gate.
using AdpcmAllocationGate = std::function<bool()>;
AdpcmAllocationGate SetAdpcmAllocationGate(AdpcmAllocationGate gate);
