// Amplitude Adjustment: a copy of a signal amplified by a percentage or
// normalised so that its peak reaches a target amplitude.
//
// The gain is a fixed-point factor in which 100000 stands for 1.0: amplifying
// by p percent gives MulDiv(p, 100000, 100) = p * 1000; normalising to a
// target T gives T * 100000 / peak rounded (halves away from zero), with the
// peak of the signal (8-bit measured from the centre 128). A silent signal has
// peak 0 and gets the factor -1, which leaves it silent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ProgressSink;
class Wav;

// True when a key was pressed since the last call (the key is consumed).
using PendingKeyProbe = std::function<bool()>;

// The question asked when a key is pressed during the gain loop.
extern const char* const kGainInterruptQuestion;
// Caption of that question: the program's name.
extern const char* const kProgramName;

enum GainMode { GainAmplify = 0, GainNormalize = 1 };

// The largest percentage whose factor (percent * 1000) fits in 32 bits.
constexpr int64_t kMaxGainPercent = 2147483;

struct GainParams {
    int mode = GainAmplify;
    int64_t percent = 50;   // mode GainAmplify
    int64_t target = 10000; // mode GainNormalize
};

// The factor for params on wav (see above).
int64_t GainFactor(const GainParams& params, const Wav& wav);

// Multiplies every sample by factor / 100000 (rounded, halves away from zero),
// clipped to the sample range: 16-bit to -32768..32767, 8-bit around 128 to
// 0..255. Every so many samples keyPending (when given) is asked; after a key
// the question kGainInterruptQuestion is put (AskYesNo); No stops the loop and
// returns false with the samples done so far changed. progress gets
// i * 100 / count. True after the last sample, also for an empty signal.
bool ApplyGain(Wav& wav, int64_t factor, ProgressSink* progress, const PendingKeyProbe& keyPending);

// The message that refuses params for wav, or empty when they are fine.
std::string CheckGainParams(const GainParams& params, const Wav& wav);

enum class GainOutcome { Done, Refused, Stopped };

struct GainOutputs {
    std::unique_ptr<Wav> result;
    std::string report;
    std::string error;  // with GainOutcome::Refused
};

// The whole Apply: checks, copy, naming, gain loop, report. Stopped (no output,
// no report) when the user answered No.
GainOutcome RunAmplitudeAdjust(const Wav& source, const GainParams& params, ProgressSink* progress,
                               const PendingKeyProbe& keyPending, GainOutputs& out);
