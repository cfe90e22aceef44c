/*
 * Turns the module's settings into run parameters, denoises a mono 16-bit Wav with the Kalman/EM
 * filter at scale ±1, writes the result back and builds the text report. RunKem calls
 * KemParamsFor, then KemProcessSignal, and touches the samples, name and information only when the
 * run is Done. The report is KemParameterReport's lines plus, given a reference, quality measures
 * taken over segments of the frame length.
 */
#include "core/modules/enhancement/kalman/KemRun.h"

#include <cmath>
#include <vector>

#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

KemParams KemParamsFor(const KemSettings& s, int fs) {
    KemParams p;
    p.p = s.lpcOrder;
    // The product is taken in 64 bits before the truncating division, e.g. 8000 Hz × 25 ms =
    // 200000 / 1000 = 200 samples.
    p.frameLength = static_cast<int>(static_cast<int64_t>(fs) * s.frameLengthMs / 1000);
    p.iterations = s.iterations;
    // noiseLengthMs is a double, so the division keeps fractions: 100 ms gives 0.1 s.
    p.noiseSeconds = s.noiseLengthMs / 1000;
    p.fs = fs;
    p.estimateNoise = s.estimateNoise;
    p.q = s.noiseOrder;
    p.c = s.coefs;
    p.noisePower = s.power;
    return p;
}

std::string KemParameterReport(const KemSettings& s) {
    std::string r = "Parameters:\r\n";
    r += "Frame length\t: " + std::to_string(s.frameLengthMs) + " ms\r\n";
    r += "Speech LPC order\t: " + std::to_string(s.lpcOrder) + "\r\n";
    r += "Number of iterations\t: " + std::to_string(s.iterations) + "\r\n";
    r += "Noise LPC order\t: " + std::to_string(s.noiseOrder) + "\r\n";
    if (s.estimateNoise) {
        const double ms = std::trunc(s.noiseLengthMs);
        r += "Estimate noise from beginning of signal\r\n";
        // A non-finite length is reported as 0 ms.
        r += "using\t\t: " + std::to_string(static_cast<long long>(std::isfinite(ms) ? ms : 0)) + " ms\r\n";
    } else {
        r += "Use pre-defined noise coefficients\r\n";
    }
    return r + "\r\n";
}

KemStatus RunKem(Wav& w, const Wav* reference, const KemSettings& settings, ProgressSink* progress,
                 const KemKeyProbe& keyPending, KemRunOutput& out) {
    // Reset first, so no report or error from an earlier run survives.
    out = KemRunOutput{};
    const KemParams params = KemParamsFor(settings, static_cast<int>(w.m_sampleRate));
    const size_t n = static_cast<size_t>(w.m_frames);
    std::vector<double> y(n);
    const int16_t* in = w.Samples16();
    // Dividing by 32768 maps -32768 to exactly -1.
    for (size_t i = 0; i < n; ++i) y[i] = in[i] / 32768.0;

    KemResult result = KemProcessSignal(params, y, progress, keyPending);
    // Returning here, before any write, is what leaves w unchanged on Refused or Stopped.
    if (result.status != KemStatus::Done) {
        out.error = result.error;
        return result.status;
    }
    int16_t* s = w.Samples16();
    for (size_t i = 0; i < n; ++i) {
        const double v = std::trunc(32768 * result.out[i]);
        // Saturates after truncation, e.g. an output of 1.0 gives 32768, stored as 32767.
        s[i] = static_cast<int16_t>(v >= 32767 ? 32767 : (v <= -32768 ? -32768 : v));
    }
    w.m_name += " (KLMN)";

    const unsigned L = static_cast<unsigned>(params.frameLength);
    out.report = "Kalman filtering module has been applied:\r\n\r\n" + KemParameterReport(settings);
    if (reference) {
        out.report += "Segmental SNR\t: " + ComputeSegmentalSnrText(reference, &w, L, 0) +
                      "\r\nLSD\t\t: " + ComputeLsdText(reference, &w, L, 0) +
                      "\r\nPESQMOS\t: " + ComputePesqText(reference, &w);
    } else {
        out.report += "Select original file in order to evaluate segmental SNR, LSD & PESQ.";
    }
    w.m_info += out.report;
    return KemStatus::Done;
}
