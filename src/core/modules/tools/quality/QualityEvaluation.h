// Quality Evaluation: one of four objective measures of a test signal against
// a reference (SNR plain or segmental, log-spectral distance, PESQ, PEAQ), as
// a report. It makes no signal.
#pragma once

#include <cstdint>
#include <string>

class ProgressSink;
class Wav;

// The measures, in the order of the module's pages.
enum QevalMethod { QevalSnr = 0, QevalLsd = 1, QevalPesq = 2, QevalPeaq = 3 };

struct QevalParams {
    int method = QevalSnr;
    bool segmental = true;
    int64_t snrSegmentMs = 32;
    int64_t snrOverlap = 0;
    int64_t lsdSegmentMs = 32;
    int64_t lsdOverlap = 0;
    int64_t peaqOffset = 0;  // samples; positive skips the test signal's start, negative the reference's
    double peaqLevelDb = 92.0;
};

// Whether the measure can run with this reference: any signal for SNR and
// LSD; 16-bit at 8000 or 16000 Hz for PESQ; 44100 Hz or more for PEAQ.
bool QevalAcceptsReference(const Wav* reference, int method);
// The message of a click on the disabled Apply for this measure.
std::string QevalDisabledMessage(int method);

// Segment lengths in samples: trunc(rate ms / 1000) for the segmental SNR,
// and for the LSD the largest power of two not above that.
int64_t QevalSnrSegmentSamples(int64_t ms, uint32_t rate);
int64_t QevalLsdSegmentSamples(int64_t ms, uint32_t rate);

// Measures test (whose name gets " (Q-EVAL)") against reference. False, with
// error set, when the formats differ or a parameter is refused; report then
// stays empty.
bool RunQualityEvaluation(const Wav& reference, Wav& test, const QevalParams& params, ProgressSink* progress,
                          std::string& report, std::string& error);
