// The Packet Loss Concealment module's processing: one channel run over a
// signal, with the received ("noisy") and repaired ("fixed") signals, the
// display tracks of the concealment on the fixed signal, the quality figures
// and the report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/modules/applications/plc/PlcChannel.h"

class Wav;

extern const char* const kPlcAllocFailed;
extern const char* const kPlcProbabilityRange;

struct PlcOutputs {
    std::unique_ptr<Wav> noisy;       // the received signal, silent where packets were missing
    std::unique_ptr<Wav> fixed;       // the concealed signal, with the concealment's tracks
    std::unique_ptr<Wav> difference;  // fixed minus input; may be null
    std::string report;
    int64_t lostFrames = 0;
};

// The pitch-period tracks: every run of 1 in `first` (set where a period
// begins one pitch before a loss) is widened up to the start of the next
// lost stretch of `loss`; with G its length and E its end, `second` gets 1
// over E - 2G .. E - G - 1 and `third` over E - 3G .. E - 2G - 1, indices
// outside 0 .. n - 1 left out. All buffers hold n entries.
void FillPitchPeriodTracks(int64_t n, const int16_t* loss, int16_t* first, int16_t* second, int16_t* third);

// A seed from the clock, so that two Applies lose different packets.
uint32_t PlcSeedNow();

// One Apply on input (mono, 16 bits, 8000 Hz: the adjusted copy). False with
// error set and no outputs when P lies outside 0 .. 1 (kPlcProbabilityRange)
// or memory runs out (kPlcAllocFailed).
bool RunPlcModule(const Wav& input, const PlcSettings& settings, PlcOutputs& out, std::string& error);
