// The LPC module's processing: one run per prediction method codes the input
// with the LPC-10e coder and makes the resynthesised signal with its
// per-frame graph windows (coefficient text, spectral envelopes with pitch
// and line-spectral-frequency markers, and the vocal-tract tube) and report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Wav;

constexpr int kLpcMethodCount = 3;
// Names by method index 0 LPC-10e, 1 autocorrelation, 2 covariance.
extern const char* const kLpcReportNames[kLpcMethodCount];    // also the output name suffixes
extern const char* const kLpcGraphPrefixes[kLpcMethodCount];

extern const char* const kLpcReportHead;       // "LPC module has been applied :\r\n"
extern const char* const kLpcAllocFailed;      // "Could not allocate memory for the new signal"
extern const char* const kLpcEmptySignal;      // the input holds no samples

// The vocal-tract tube of ten log-area ratios: 512 points of the top wall
// (trunc(5 L_i) over points 52 i .. 52 i + 51) and the bottom wall (its
// negation), after the mapping that keeps every section between 1 and 5.
void LpcTube(const float* lar, int16_t* top, int16_t* bottom);

// The coding and displays of one method without the report: the output is
// named input + " (LPC)" and carries the graphs. Null with error set when the
// input is empty or memory runs out.
std::unique_ptr<Wav> LpcCodeMethod(const Wav& input, int method, std::string& error);

// One method over the whole input (mono, 16 bits, 8000 Hz). On success the
// new output signal, named input + " (LPC) " + the method's name, carries the
// graphs and "LPC module has been applied :\r\n" + report in its information
// string; report gets this method's report. Null with error set when the
// input is empty or memory runs out.
std::unique_ptr<Wav> LpcRunMethod(const Wav& input, int method, std::string& report, std::string& error);
