/*
 * Adds generated or loaded noise to a copy of a signal at a requested SNR, and returns the added
 * noise as a second signal. RunNoiseAddition checks the signal and the SNR and copies the source.
 * It then either loads a noise file through LoadNoiseFile or fills a silent companion signal
 * through GenerateNoise; an 8-bit source is generated in 16 bits and converted back afterwards.
 * Gaussian noise already gets its deviation from the SNR. Every other kind is scaled by
 * ScaleNoise, using a gain from the cyclic energies of both signals. AddNoise then mixes the noise
 * into the copy, and out.limited collects every saturation along the way for the report.
 */
#include "core/modules/tools/noise/NoiseAddition.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <numbers>

#include "core/dsp/Generators.h"
#include "core/measures/QualityMeasures.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

namespace {

constexpr const char* kAllocFailed = "Could not allocate memory for the new signal";
constexpr const char* kInvalidFile = "Invalid file, or could not allocate memory for the new signal";

// Formats v with two decimals, for the frequency line of the report.
std::string Fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Sum of the squares of samples i < n of w, taken cyclically (8-bit centred).
int64_t CyclicEnergy(const Wav& w, int64_t n) {
    // Taking indices modulo len makes a noise shorter than the signal count as repeated, just as
    // AddNoise mixes it. An empty signal gives 0, which the caller treats as silence.
    const int64_t len = w.SampleCount();
    int64_t sum = 0;
    if (len == 0) return 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t v = w.SampleAt(i % len);
        sum += v * v;
    }
    return sum;
}

// Makes the silent noise signal of tabs 0 to 2 and generates into it. The
// copy and the noise are 16-bit while generating.
bool GenerateNoise(Wav& copy, Wav& noise, const NoiseParams& p, NoiseOutputs& out, std::string& report,
                   std::string& error) {
    const int64_t n = copy.SampleCount();
    int16_t* d = noise.Samples16();
    switch (p.kind) {
        case NoiseGaussian: {
            int64_t energy = 0;
            // The copy is 16-bit here even for an 8-bit source, so Samples16 is valid. n is at
            // least 1 because RunNoiseAddition refuses empty signals, which keeps the division
            // defined.
            for (int64_t i = 0; i < n; ++i) energy += static_cast<int64_t>(copy.Samples16()[i]) * copy.Samples16()[i];
            const int64_t meanSquare = energy / n;
            // Example: a mean square of 10000 at an SNR of 20 dB gives sqrt(10000) = 100 times
            // 10^-1, a deviation of 10.
            double s = std::trunc(std::sqrt(static_cast<double>(meanSquare)) * std::pow(10.0, p.snrDb / -20.0));
            // A deviation beyond the 16-bit range would wrap; keep it at the top.
            if (s > 32767) {
                s = 32767;
                out.limited = true;
            }
            // A positive count returned by RandGauss16 also marks the run as limited.
            if (dsp::RandGauss16(d, n, 0.0, s, p.seed) > 0) out.limited = true;
            report += "Noise added\t: Gaussian\r\n";
            copy.m_name += " Gaussian";
            return true;
        }
        case NoiseUniform:
            // The noise is generated at full scale; its level is set later by ScaleNoise, as for
            // the periodic kinds.
            dsp::RandUniform16(d, n, -32768, 32767, p.seed);
            report += "Noise added\t: Uniform\r\n";
            copy.m_name += " Uniform";
            return true;
        default: {
            // r is the frequency as a fraction of the sample rate; 1000 Hz at 8000 Hz gives 0.125.
            // The negated range test below also refuses a NaN ratio.
            const float r = static_cast<float>(p.frequencyHz / copy.m_sampleRate);
            const bool phaseOk = p.phasePi >= 0 && p.phasePi <= 2;
            // At half the sample rate or above no interference can be made.
            if (!phaseOk || !(r >= 0 && r < 0.5f)) {
                error = !phaseOk ? "Please enter Phase between 0 and 2"
                                 : "Please enter Frequency between 0 and " +
                                       std::to_string(static_cast<int>(copy.m_sampleRate / 2)) + " Hz";
                return false;
            }
            double phase = p.phasePi;
            if (phase == 2) {
                phase = 0;
                out.phaseReset = true;
            }
            // The phase is given in units of pi, so 1.5 becomes about 4.712 radians.
            const float radians = static_cast<float>(phase * std::numbers::pi);
            if (p.shape == PeriodicSinusoid) {
                // The tone is generated at full amplitude; ScaleNoise brings it to the SNR
                // afterwards.
                dsp::Tone16(d, n, 32767, r, radians);
                report += "Interference\t: Sinusoidal\r\n";
                copy.m_name += " Sinusoidal";
            } else {
                dsp::Triangle16(d, n, 32767, r, radians);
                report += "Interference\t: Triangular\r\n";
                copy.m_name += " Triangular";
            }
            report += "Frequency\t: " + Fixed2(p.frequencyHz) + " Hz\r\n";
            return true;
        }
    }
}

// Loads the noise file and brings it to the copy's format. Refused or
// Declined leave error set or empty.
NoiseOutcome LoadNoiseFile(const Wav& copy, Wav& noise, const NoiseParams& p, std::string& error) {
    // A file without frames is refused, because AddNoise takes noise samples modulo its length.
    if (p.path.empty() || !noise.LoadFile(p.path, WavKindDifference) || noise.m_frames < 1) {
        error = kInvalidFile;
        return NoiseOutcome::Refused;
    }
    if (noise.m_bitsPerSample != copy.m_bitsPerSample || noise.m_channels != copy.m_channels ||
        noise.m_sampleRate != copy.m_sampleRate) {
        if (!AskYesNo("Noise's parameters differ from the signal's, conversion needed.\r\nDo you still want to use "
                      "this noise?",
                      "Convert"))
            return NoiseOutcome::Declined;
        // Both conversions run before either result is checked, so a failure in either one refuses
        // the noise.
        const bool bitsOk = copy.m_bitsPerSample == 8 ? noise.To8Bit() : noise.To16Bit();
        const bool channelsOk = copy.m_channels == 1 ? noise.ToMono() : noise.ToStereo();
        if (!bitsOk || !channelsOk) {
            error = kAllocFailed;
            return NoiseOutcome::Refused;
        }
        // Resampling is tried only when the rates still differ after the depth and channel
        // conversions.
        if (noise.m_sampleRate != copy.m_sampleRate && !noise.Resample(static_cast<int>(copy.m_sampleRate))) {
            error = "Resampling problem";
            return NoiseOutcome::Refused;
        }
        // The frame count is checked again after conversion, because a noise without frames cannot
        // be mixed.
        if (noise.m_frames < 1) {
            error = kInvalidFile;
            return NoiseOutcome::Refused;
        }
    }
    return NoiseOutcome::Done;
}

// Multiplies every noise sample by g (truncating), saturating at the range.
bool ScaleNoise(Wav& noise, double g) {
    // Each product is truncated before it is clamped, so 32767.9 becomes 32767 and does not count
    // as clipped.
    bool clipped = false;
    const int64_t len = noise.SampleCount();
    for (int64_t i = 0; i < len; ++i) {
        if (noise.m_bitsPerSample == 16) {
            const double v = std::trunc(noise.Samples16()[i] * g);
            clipped |= v > 32767 || v < -32768;
            noise.Samples16()[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        } else {
            // 8-bit noise is scaled around 128 and shifted back after clamping to -128..127.
            const double v = std::trunc((noise.Samples8()[i] - 128) * g);
            clipped |= v > 127 || v < -128;
            noise.Samples8()[i] = static_cast<uint8_t>(std::clamp(v, -128.0, 127.0) + 128);
        }
    }
    return clipped;
}

// y[i] = x[i] + n[i mod L], saturated.
void AddNoise(Wav& copy, const Wav& noise) {
    // len is at least 1: file noise is checked for frames, and generated noise is created from the
    // source itself.
    const int64_t n = copy.SampleCount(), len = noise.SampleCount();
    for (int64_t i = 0; i < n; ++i) {
        if (copy.m_bitsPerSample == 16) {
            const int v = copy.Samples16()[i] + noise.Samples16()[i % len];
            copy.Samples16()[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
        } else {
            // Both 8-bit samples carry the 128 offset, so one 128 is removed: 200 + 100 - 128 =
            // 172.
            const int v = copy.Samples8()[i] + noise.Samples8()[i % len] - 128;
            copy.Samples8()[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

}  // namespace

// The product wraps modulo 2^32, as unsigned arithmetic does.
uint32_t NoiseSeedNow() { return static_cast<uint32_t>(std::time(nullptr)) * 2u; }

NoiseOutcome RunNoiseAddition(const Wav& source, const NoiseParams& p, NoiseOutputs& out, std::string& error) {
    out = NoiseOutputs{};
    error.clear();
    if (source.SampleCount() < 1) {
        error = "The signal holds no samples to add noise to";
        return NoiseOutcome::Refused;
    }
    // The test is written as a negated range so that a NaN SNR is refused too.
    if (!(p.snrDb >= -kNoiseSnrLimitDb && p.snrDb <= kNoiseSnrLimitDb)) {
        error = "Please enter an SNR between -200 and 200 dB";
        return NoiseOutcome::Refused;
    }
    auto copy = std::make_unique<Wav>();
    auto noise = std::make_unique<Wav>();
    if (!copy->CreateFrom(&source, false, WavKindDerived, 0, 0)) {
        error = kAllocFailed;
        return NoiseOutcome::Refused;
    }
    copy->m_name += " (NOISE)";
    std::string report = "NOISE module has been applied :\r\n\r\nParameters:\r\n";

    if (p.kind == NoiseFromFile) {
        const NoiseOutcome loaded = LoadNoiseFile(*copy, *noise, p, error);
        if (loaded != NoiseOutcome::Done) return loaded;
        report += "Noise added\t: " + std::filesystem::path(p.path).filename().string() + "\r\n";
        copy->m_name += " From file";
    } else {
        // The noise signal is made in the source's shape and is then filled by GenerateNoise.
        if (!noise->CreateFrom(&source, true, WavKindDifference, 0, 0)) {
            error = kAllocFailed;
            return NoiseOutcome::Refused;
        }
        const bool narrow = copy->m_bitsPerSample == 8;
        // The generators write 16-bit samples, so 8-bit signals are widened here and narrowed
        // again after generation.
        if (narrow && (!copy->To16Bit() || !noise->To16Bit())) {
            error = kAllocFailed;
            return NoiseOutcome::Refused;
        }
        if (!GenerateNoise(*copy, *noise, p, out, report, error)) return NoiseOutcome::Refused;
        if (narrow && (!copy->To8Bit() || !noise->To8Bit())) {
            error = kAllocFailed;
            return NoiseOutcome::Refused;
        }
        noise->UpdatePeak();
    }

    if (p.kind != NoiseGaussian) {
        const int64_t n = copy->SampleCount();
        const double ps = static_cast<double>(CyclicEnergy(*copy, n));
        const double pn = static_cast<double>(CyclicEnergy(*noise, n));
        // A silent signal or a noise silent over the signal's length cannot be
        // brought to a ratio: the noise is then silenced.
        const double g = pn > 0 ? std::sqrt(std::pow(10.0, p.snrDb / -10.0) * ps / pn) : 0.0;
        if (ScaleNoise(*noise, g)) out.limited = true;
        noise->UpdatePeak();
    }

    // The noise signal gets the report before the results are added, so its info holds only the
    // parameters.
    noise->m_name = "(DIFF) " + copy->m_name;
    noise->m_info += report;
    AddNoise(*copy, *noise);
    copy->UpdatePeak();
    // The SNR is measured between the source and the mixed copy, so it includes any saturation
    // from mixing.
    report += "\r\nResults:\r\nSNR\t\t: " + ComputeSnrText(&source, copy.get());
    if (out.limited)
        report += "\r\nThe noise reached the limits of the sample range, so the asked SNR could not be reached.";
    copy->m_info += report;
    out.noisy = std::move(copy);
    out.noise = std::move(noise);
    out.report = std::move(report);
    return NoiseOutcome::Done;
}
