/*
 * Writes the Wave Generator's signals and runs one Apply. GenerateWave refuses bad params through
 * CheckWaveGenParams and its own checks, then makes a blank signal of WaveGenFrames frames and
 * fills it with the Generate function that the tab and waveform select. It then extends the name
 * and report and sets the peak before any conversion to stereo or 8 bits. Each Generate function
 * writes 16-bit mono samples and ends with AddDcShift. Sine and triangle hand a cosine phase from
 * CosinePhase to the dsp routines, while square and sawtooth compute one value per frame and let
 * PlaceShifted move it by the phase.
 */
#include "core/modules/tools/wavegen/WaveGen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <numbers>

#include "core/dsp/Generators.h"
#include "core/signal/Wav.h"

namespace {

constexpr const char* kAllocFailed = "Could not allocate memory for the new signal";

// Every Generate function checks this first and returns false otherwise, which also covers a null
// wav.
bool IsMono16(const Wav* wav) { return wav && wav->m_bitsPerSample == 16 && wav->m_channels == 1; }

int16_t Saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// value is a double, so format must hold exactly one floating-point conversion.
std::string Format(const char* format, double value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string FormatInt(const char* format, long long value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Writes value(i) for every frame i at floor(i - s) mod N, where s is the
// shift of phase pi in samples: the wave advanced by the phase, wrapping
// around the end of the signal.
template <class ValueOf>
void PlaceShifted(int16_t* dst, int64_t n, double shift, ValueOf valueOf) {
    const double dn = static_cast<double>(n);
    // Reduce the shift first, so that a phase of any size keeps its precision.
    double s = std::fmod(shift, dn);
    if (s < 0) s += dn;
    for (int64_t i = 0; i < n; ++i) {
        // e.g. with n 10 and s 2.5, i 0 gives x 7.5 and index 7, and i 3 gives x 0.5 and index 0.
        // A shift of -12 is first reduced to 8.
        double x = static_cast<double>(i) - s;
        if (x < 0) x += dn;
        int64_t index = static_cast<int64_t>(std::floor(x));
        // x + dn can round up to exactly dn when x is a tiny negative number, so the index is
        // folded back into 0..n-1.
        if (index >= n) index -= n;
        if (index < 0) index += n;
        dst[index] = valueOf(i);
    }
}

// The frequency limit of the periodic waves: the sinusoid and the triangle
// need f below half the rate, the square wave allows half the rate itself.
std::string CheckPeriodic(const WaveGenParams& p) {
    const double nyquist = static_cast<double>(p.sampleRate) / 2.0;
    // The comparisons are written negated so that a NaN amplitude or frequency also fails.
    if (!(p.amplitude >= 0 && p.amplitude <= 65535)) return "The amplitude must lie between 0 and 65535.";
    if (!(p.frequency > 0)) return "The frequency must be above 0 Hz.";
    if ((p.waveform == WaveSinusoid || p.waveform == WaveTriangle) && p.frequency >= nyquist)
        return "The frequency must be below half the sample rate.";
    if (p.waveform == WaveSquare && p.frequency > nyquist)
        return "The frequency must not be above half the sample rate.";
    if (!std::isfinite(p.phase)) return "The initial phase must be a number.";
    return {};
}

std::string CheckRandom(const WaveGenParams& p) {
    if (p.noiseKind == NoiseKindGaussian) {
        if (!(p.mean >= -32768 && p.mean < 32768)) return "The mean must lie between -32768 and 32767.";
        if (!(p.stdDev >= 0 && p.stdDev < 32768)) return "The standard deviation must lie between 0 and 32767.";
        return {};
    }
    // The uniform kind checks only its two bounds, and the Gaussian kind only its mean and
    // deviation.
    if (p.minAmplitude < -32768 || p.minAmplitude > 32767 || p.maxAmplitude < -32768 || p.maxAmplitude > 32767)
        return "The amplitudes must lie between -32768 and 32767.";
    if (p.minAmplitude > p.maxAmplitude) return "The minimum amplitude must not be above the maximum amplitude.";
    return {};
}

}  // namespace

double CosinePhase(double phasePi) {
    if (phasePi == 2.0) phasePi = 0.0;
    // e.g. phase 0 gives 1.5 pi, so cos(x + 1.5 pi) = sin(x). Phase 0.5 gives 0. Phase -2 gives
    // fmod -0.5, which wraps to 1.5.
    double turns = std::fmod(phasePi + 1.5, 2.0);
    if (turns < 0) turns += 2.0;
    return turns * std::numbers::pi;
}

// The cast keeps the low 32 bits of the time, and the product wraps modulo 2^32.
uint32_t WaveGenSeedNow() { return static_cast<uint32_t>(std::time(nullptr)) * 2u; }

void AddDcShift(int16_t* samples, int64_t count, int64_t shift) {
    if (shift == 0) return;
    // Clamping bounds the shift before it is added, and Saturate16 then caps the result: 30000 +
    // 5000 becomes 32767.
    shift = std::clamp<int64_t>(shift, -65536, 65536);
    for (int64_t i = 0; i < count; ++i) samples[i] = Saturate16(samples[i] + shift);
}

bool GenerateSine(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift) {
    if (!IsMono16(wav)) return false;
    // e.g. amplitude 20001 gives magnitude 10000. A rate of 0 passes rel -1 on to the dsp routine.
    const int magnitude = static_cast<int>(std::trunc(std::clamp(amplitude, -65536.0, 65536.0) * 0.5));
    const double rel = wav->m_sampleRate ? frequency / wav->m_sampleRate : -1.0;
    if (magnitude > 0) dsp::Tone16(wav->Samples16(), wav->m_frames, magnitude, rel, CosinePhase(phase));
    AddDcShift(wav->Samples16(), wav->m_frames, dcShift);
    return true;
}

bool GenerateTriangle(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift) {
    if (!IsMono16(wav)) return false;
    const int magnitude = static_cast<int>(std::trunc(std::clamp(amplitude, -65536.0, 65536.0) * 0.5));
    const double rel = wav->m_sampleRate ? frequency / wav->m_sampleRate : -1.0;
    if (magnitude > 0) dsp::Triangle16(wav->Samples16(), wav->m_frames, magnitude, rel, CosinePhase(phase));
    AddDcShift(wav->Samples16(), wav->m_frames, dcShift);
    return true;
}

bool GenerateSquare(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift) {
    if (!IsMono16(wav)) return false;
    const double rate = wav->m_sampleRate;
    if (frequency > 0 && rate > 0 && wav->m_frames > 0) {
        const int16_t high = Saturate16(static_cast<int64_t>(std::trunc(amplitude / 2)));
        const int16_t low = Saturate16(-static_cast<int64_t>(std::trunc(amplitude / 2)));
        // e.g. amplitude 20000, f 1000, rate 8000: 0.25 half-waves per sample, so frames 0..3 are
        // 10000 and frames 4..7 are -10000. Phase 1 gives s = 4, half a period.
        const double halfWavesPerSample = 2.0 * frequency / rate;
        PlaceShifted(wav->Samples16(), wav->m_frames, 0.5 * phase * rate / frequency, [&](int64_t i) {
            const double half = std::floor(halfWavesPerSample * static_cast<double>(i));
            return std::fmod(half, 2.0) == 0.0 ? high : low;
        });
    }
    AddDcShift(wav->Samples16(), wav->m_frames, dcShift);
    return true;
}

bool GenerateSawtooth(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift) {
    if (!IsMono16(wav)) return false;
    const double rate = wav->m_sampleRate;
    if (frequency > 0 && rate > 0 && wav->m_frames > 0) {
        // Rounding can leave u just below 1 at the start of a period. Within a tenth of one
        // frame's advance it is taken as 0, so the ramp restarts at the bottom.
        const double threshold = frequency / rate / 10.0;
        PlaceShifted(wav->Samples16(), wav->m_frames, 0.5 * phase * rate / frequency, [&](int64_t i) {
            const double x = static_cast<double>(i) / rate * frequency;
            double u = x - std::floor(x);
            if (1.0 - u < threshold) u = 0.0;
            // e.g. f 1000, rate 8000, amplitude 20000: u steps by 0.125, giving -10000, -7500, ...
            // up to 7500.
            return Saturate16(static_cast<int64_t>(std::trunc(u * amplitude - amplitude / 2.0)));
        });
    }
    AddDcShift(wav->Samples16(), wav->m_frames, dcShift);
    return true;
}

bool GenerateGaussianNoise(Wav* wav, double mean, double stdDev, int64_t dcShift, uint32_t seed) {
    if (!IsMono16(wav)) return false;
    // Mean and deviation are clamped and truncated to whole numbers before the generator sees
    // them.
    const double m = std::trunc(std::clamp(mean, -32768.0, 32767.0));
    const double s = std::trunc(std::clamp(stdDev, 0.0, 32767.0));
    dsp::RandGauss16(wav->Samples16(), wav->m_frames, m, s, seed);
    AddDcShift(wav->Samples16(), wav->m_frames, dcShift);
    return true;
}

bool GenerateUniformNoise(Wav* wav, double low, double high, int64_t dcShift, uint32_t seed) {
    if (!IsMono16(wav)) return false;
    const int lo = static_cast<int>(std::trunc(std::clamp(low, -32768.0, 32767.0)));
    const int hi = static_cast<int>(std::trunc(std::clamp(high, -32768.0, 32767.0)));
    // When lo is above hi nothing is generated, and only the DC shift is applied to the samples as
    // they are.
    if (lo <= hi) dsp::RandUniform16(wav->Samples16(), wav->SampleCount(), lo, hi, seed);
    AddDcShift(wav->Samples16(), wav->m_frames, dcShift);
    return true;
}

int ChannelsFromText(const std::string& text) {
    if (text == "Mono") return 1;
    if (text == "Stereo") return 2;
    return 0;
}

int BitsFromText(const std::string& text) {
    if (text == "8") return 8;
    if (text == "16") return 16;
    return 0;
}

int64_t WaveGenFrames(const WaveGenParams& p) {
    // A zero, negative or NaN duration and a non-positive rate give 0 frames.
    if (p.sampleRate <= 0 || !(p.duration > 0)) return 0;
    const double frames = static_cast<double>(p.sampleRate) * p.duration;
    // The 9e18 limit keeps the final cast below the int64 maximum.
    if (!(frames < 9.0e18)) return 0;
    // A duration typed with up to six decimals is a whole number of
    // microseconds, but its double is not exact (0.7 is 0.6999999999999999556),
    // so that the product can fall just short of a whole number of frames:
    // such a duration is reckoned in whole numbers (0.7 s at 8000 Hz gives
    // 5600 frames, not 5599).
    const double micros = p.duration * 1e6;
    const double whole = std::round(micros);
    // The tolerance is eight epsilons relative to whole, and whole below 9e15 stays an exactly
    // representable integer.
    if (whole < 9.0e15 && std::abs(micros - whole) <= 8 * std::numeric_limits<double>::epsilon() * whole)
        return static_cast<int64_t>(static_cast<__int128>(p.sampleRate) * static_cast<int64_t>(whole) / 1000000);
    return static_cast<int64_t>(frames);
}

std::string CheckWaveGenParams(const WaveGenParams& p) {
    // The checks run in order: sample rate, duration sign (NaN fails too), length, a non-empty
    // signal, then the current tab's values. The first failure is returned.
    if (!IsWavSampleRateReadable(p.sampleRate))
        return "The sample rate must be from " + std::to_string(kMinWavSampleRate) + " to " +
               std::to_string(kMaxWavSampleRate) + " Hz.";
    if (!(p.duration >= 0)) return "The duration must not be negative.";
    const double frames = static_cast<double>(p.sampleRate) * p.duration;
    const int64_t count = WaveGenFrames(p);
    // The signal must fit a WAV file in its final format (stereo 16-bit at most).
    if (!(frames < 9.0e18) || !WavDataFits(count, std::max(p.channels, 1), 2))
        return "The signal would be too long: lower the duration or the sample rate.";
    if (count <= 0) return "The duration and sample rate give a signal without samples.";
    if (p.tab == WaveGenPeriodic) return CheckPeriodic(p);
    if (p.tab == WaveGenRandom) return CheckRandom(p);
    return {};
}

int64_t PeriodicZoomSamples(int64_t sampleRate, double frequency, int64_t frames) {
    if (!(frequency > 0)) return -1;
    // e.g. rate 8000 and f 1000 give 40 samples, which is five periods.
    const double n = std::trunc(static_cast<double>(sampleRate) / frequency * 5.0);
    return n <= static_cast<double>(frames) ? static_cast<int64_t>(n) : -1;
}

int64_t InteractiveZoomSamples(int64_t sampleRate, int lowestFrequency, int64_t frames) {
    if (lowestFrequency <= 0 || sampleRate <= 0) return -1;
    // The division comes before the factor 10, so rate 8000 with lowest frequency 3000 gives 2 x
    // 10 = 20, not 26.
    const uint64_t n = static_cast<uint64_t>(sampleRate) / static_cast<uint64_t>(lowestFrequency) * 10u;
    return n <= static_cast<uint64_t>(std::max<int64_t>(frames, 0)) ? static_cast<int64_t>(n) : -1;
}

std::string GenerateWave(const WaveGenParams& p, WaveGenOutput& out) {
    // out is cleared first, so every refusal returns with it empty, and any signal made so far is
    // freed.
    out = WaveGenOutput{};
    if (p.tab != WaveGenPeriodic && p.tab != WaveGenRandom && p.tab != WaveGenInteractive)
        return "Nothing to generate on this page.";
    if (std::string refusal = CheckWaveGenParams(p); !refusal.empty()) return refusal;
    if (p.channels != 1 && p.channels != 2) return "Only Mono or Stereo supported";
    if (p.bits != 8 && p.bits != 16) return "Invalid sample lenght";

    std::string report = "Wave generator module has been applied\r\n\r\n";
    std::unique_ptr<Wav> wav;
    try {
        wav = std::make_unique<Wav>();
    } catch (const std::bad_alloc&) {
        return kAllocFailed;
    }
    // The Generate functions write only into a mono 16-bit signal, and their boolean results are
    // not checked. Stereo and 8-bit output are reached by conversion after the wave is written.
    if (!wav->CreateBlankFrames(true, static_cast<uint32_t>(p.sampleRate), WaveGenFrames(p), 1, 2, " ",
                                WavKindSource))
        return kAllocFailed;
    wav->m_name += " (WAVEGEN)";

    const auto phase = static_cast<float>(p.phase);
    if (p.tab == WaveGenPeriodic) {
        static const char* const names[] = {" Sin", " Triangle", " Square", " SawTooth"};
        static const char* const titles[] = {
            "Sinusoid wave has been generated :\r\n", "Triangle wave has been generated :\r\n",
            "Square wave has been generated :\r\n", "Saw Tooth wave has been generated :\r\n"};
        // Clamping keeps the names and titles lookups in bounds: a waveform below 0 becomes the
        // sinusoid and one above 3 the saw-tooth.
        const int w = std::clamp(p.waveform, 0, 3);
        switch (w) {
            case WaveSinusoid: GenerateSine(wav.get(), p.amplitude, p.frequency, phase, p.dcShift); break;
            case WaveTriangle: GenerateTriangle(wav.get(), p.amplitude, p.frequency, phase, p.dcShift); break;
            case WaveSquare: GenerateSquare(wav.get(), p.amplitude, p.frequency, phase, p.dcShift); break;
            default: GenerateSawtooth(wav.get(), p.amplitude, p.frequency, phase, p.dcShift); break;
        }
        wav->m_name += names[w];
        report += titles[w];
        report += "Parameters:\r\n";
        report += Format("Amplitude: %.2f\r\n", p.amplitude);
        report += Format("Freq: %.2f\r\n", p.frequency);
        report += Format("Phase [/p]: %.2f\r\n", p.phase);
        out.zoomSamples = PeriodicZoomSamples(p.sampleRate, p.frequency, wav->m_frames);
    } else if (p.tab == WaveGenRandom) {
        if (p.noiseKind == NoiseKindGaussian) {
            GenerateGaussianNoise(wav.get(), p.mean, p.stdDev, p.dcShift, p.seed);
            wav->m_name += " Gaussian";
            report += "Gaussian wave has been generated :\r\nParameters:\r\n";
            report += Format("Mean: %.2f\r\n", p.mean);
            report += Format("StdDev: %.2f\r\n", p.stdDev);
        } else {
            GenerateUniformNoise(wav.get(), static_cast<double>(p.minAmplitude), static_cast<double>(p.maxAmplitude),
                                 p.dcShift, p.seed);
            wav->m_name += " Uniform";
            report += "Uniform wave has been generated :\r\nParameters:\r\n";
            report += FormatInt("LBound: %lld\r\n", static_cast<long long>(p.minAmplitude));
            report += FormatInt("UBound: %lld\r\n", static_cast<long long>(p.maxAmplitude));
        }
    } else {
        wav->m_name += " Interactive";
        report += "This wave is a superposition of the \r\nfollowing sine waves:\r\n";
    }
    wav->m_info += report;

    if (p.tab == WaveGenInteractive) {
        // Interactive signals stay silent, mono and 16-bit; listMaxAmplitude 65534 gives a fixed
        // peak of 32767.
        wav->SetFixedPeak(static_cast<int16_t>(std::clamp(p.listMaxAmplitude / 2, 0, 32767)));
    } else {
        // The peak is taken on the 16-bit mono samples before conversion, and a failed conversion
        // is reported as a memory failure.
        wav->UpdatePeak();
        if ((p.channels == 2 && !wav->ToStereo()) || (p.bits == 8 && !wav->To8Bit())) return kAllocFailed;
    }
    out.wav = std::move(wav);
    out.report = std::move(report);
    return {};
}
