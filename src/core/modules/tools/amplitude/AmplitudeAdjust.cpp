/*
 * Makes an amplified or normalised copy of a signal using a fixed-point gain. RunAmplitudeAdjust
 * checks the parameters with CheckGainParams, copies and renames the source and starts the report.
 * GainFactor then turns the parameters into a factor in which kUnity stands for 1.0, and ApplyGain
 * scales the copy sample by sample. In normalise mode the copy's peak is refreshed before
 * GainFactor reads it, and again after the gain so that the report shows the new maximum.
 */
#include "core/modules/tools/amplitude/AmplitudeAdjust.h"

#include <algorithm>

#include "core/dsp/MulDiv.h"
#include "core/framework/Progress.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

const char* const kGainInterruptQuestion = "Calculation interrupted by User\nContinue working?";
const char* const kProgramName = "Wavelore";

namespace {

// Fixed-point 1.0 of every gain factor: amplifying by 50 percent gives 50 * 100000 / 100 = 50000,
// half the amplitude.
constexpr int64_t kUnity = 100000;
// Samples between two looks for a pressed key.
constexpr int64_t kKeyPollInterval = 4096;

}  // namespace

int64_t GainFactor(const GainParams& params, const Wav& wav) {
    if (params.mode == GainNormalize) {
        // GainFactor reads the stored peak, so the caller must call UpdatePeak on wav first, as
        // RunAmplitudeAdjust does.
        const int64_t peak = wav.m_peak;
        // A 64-bit factor: a quiet signal normalised to a high target needs
        // more than 32 bits (32767 * 100000 / 1).
        if (peak == 0) return -1;
        // Example: target 10000 with a peak of 2500 gives 10000 * 100000 / 2500 = 400000, a gain
        // of 4.
        return MulDiv64(params.target, kUnity, peak);
    }
    // Amplify mode: 150 percent becomes 150000.
    return MulDiv64(params.percent, kUnity, 100);
}

bool ApplyGain(Wav& wav, int64_t factor, ProgressSink* progress, const PendingKeyProbe& keyPending) {
    const int64_t count = wav.SampleCount();
    const bool sixteen = wav.m_bitsPerSample == 16;
    int lastPercent = -1;
    for (int64_t i = 0; i < count; ++i) {
        if (sixteen) {
            int16_t& x = wav.Samples16()[i];
            x = static_cast<int16_t>(std::clamp<int64_t>(MulDiv64(x, factor, kUnity), -32768, 32767));
        } else {
            uint8_t& x = wav.Samples8()[i];
            // 8-bit samples are centred on 128 before scaling and shifted back afterwards, so
            // silence stays at 128; 192 with factor 50000 gives 64 / 2 + 128 = 160.
            const int64_t y = MulDiv64(static_cast<int>(x) - 128, factor, kUnity) + 128;
            x = static_cast<uint8_t>(std::clamp<int64_t>(y, 0, 255));
        }
        // An empty probe is skipped. Otherwise the probe is asked on the first sample and then
        // every kKeyPollInterval samples.
        if (keyPending && i % kKeyPollInterval == 0 && keyPending()) {
            if (!AskYesNo(kGainInterruptQuestion, kProgramName)) return false;
        }
        // Progress goes out only when the integer percentage changes, so there are at most 100
        // calls. count is non-zero inside the loop, so the division is defined.
        const int percent = static_cast<int>(i * 100 / count);
        if (percent != lastPercent) {
            ReportProgress(progress, percent);
            lastPercent = percent;
        }
    }
    return true;
}

std::string CheckGainParams(const GainParams& params, const Wav& wav) {
    if (params.mode == GainNormalize) {
        if (wav.m_bitsPerSample == 16 && (params.target < 0 || params.target > 32767))
            return "The amplitude of 16 bit signals can be only\r\nnormalized to a value between 0 and 32767";
        if (wav.m_bitsPerSample == 8 && (params.target < 0 || params.target > 127))
            return "The amplitude of 8 bit signals can be only\r\nnormalized to a value between 0 and 127";
        return {};
    }
    if (params.percent < 0) return "Please enter a percent equal or bigger than 0";
    if (params.percent > kMaxGainPercent)
        return "Please enter a percent not bigger than " + std::to_string(kMaxGainPercent);
    return {};
}

GainOutcome RunAmplitudeAdjust(const Wav& source, const GainParams& params, ProgressSink* progress,
                               const PendingKeyProbe& keyPending, GainOutputs& out) {
    // Resets every output, so a refusal or a stop carries nothing over from an earlier run.
    out = GainOutputs{};
    out.error = CheckGainParams(params, source);
    if (!out.error.empty()) return GainOutcome::Refused;
    auto copy = std::make_unique<Wav>();
    if (!copy->CreateFrom(&source, false, WavKindDerived, 0, 0)) {
        out.error = "Could not allocate memory for the new signal";
        return GainOutcome::Refused;
    }
    std::string report = "Amplitude Adjustment module has been applied :\r\n\r\nParameters:\r\n";
    copy->m_name += " (AMP)";
    if (params.mode == GainNormalize) {
        copy->UpdatePeak();
        const std::string t = std::to_string(params.target);
        report += "Normalize to \t\t: " + t + "\r\n";
        copy->m_name += " Normalized to " + t + " amplitude";
    } else {
        const std::string p = std::to_string(params.percent);
        report += "Amplify by \t\t: " + p + "%\r\n";
        copy->m_name += " Amplified by " + p + "%";
    }
    const int64_t factor = GainFactor(params, *copy);
    // On Stopped the copy is freed here, and out has no result and no report.
    if (!ApplyGain(*copy, factor, progress, keyPending)) return GainOutcome::Stopped;
    // The peak is measured again after clipping, so the report gives the amplitude that was
    // actually reached.
    copy->UpdatePeak();
    report += "\r\nResults:\r\nMaximum signal amplitude adjusted to: " + std::to_string(copy->m_peak) + "\r\n";
    copy->m_info += report;
    out.result = std::move(copy);
    out.report = std::move(report);
    return GainOutcome::Done;
}
