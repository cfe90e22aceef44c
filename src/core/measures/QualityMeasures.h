// How far a processed signal lies from its unprocessed reference, as the
// text that goes into a report: signal-to-noise ratio, segmental SNR,
// log-spectral distance, PESQ (P.862 raw score) and PEAQ (basic version).
// Every function gives "Error" unless both signals have the same format
// (IsSameWavFormat); none changes its arguments.
#pragma once

#include <cstdint>
#include <string>

class Wav;
class ProgressSink;
struct PeaqResult;

// 10 log10(sum x^2 / sum (x - y)^2) over all samples, "%.2f dB";
// "Identical! (zero noise)" without difference or without samples; "Error"
// when the reference is silent but the difference is not.
std::string ComputeSnrText(const Wav* reference, const Wav* processed);

// Mean of the per-segment SNRs (each limited to -10 .. 35 dB, 35 when the
// segment has no difference) over segments of segmentLength frames
// overlapping by overlapPercent, "%.2f dB".
std::string ComputeSegmentalSnrText(const Wav* reference, const Wav* processed, unsigned segmentLength,
                                    uint8_t overlapPercent);

// Mean over segments (power-of-two length) of the RMS difference in dB of the
// two power spectra, each floored 50 dB under its own overall peak, "%.2f dB".
std::string ComputeLsdText(const Wav* reference, const Wav* processed, unsigned segmentLength,
                           uint8_t overlapPercent);

// PESQ raw score "%.3f" of 16-bit signals at 8000 or 16000 Hz; a stereo pair
// is scored on its mono mix.
std::string ComputePesqText(const Wav* reference, const Wav* processed);

// The PEAQ model output variables, distortion index and objective difference
// grade as report lines (rate at least 44100 Hz). progress may be null.
std::string ComputePeaqReport(const Wav* reference, const Wav* processed, double listeningLevelDb,
                              int offsetSamples, ProgressSink* progress);

// The report lines of a PEAQ result, in the order of ComputePeaqReport.
std::string FormatPeaqReport(const PeaqResult& r);

// The PEAQ objective difference grade "%5.4f" at 92 dB, without offset.
std::string ComputePeaqText(const Wav* reference, const Wav* processed);
