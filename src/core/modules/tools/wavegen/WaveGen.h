// The Wave Generator's synthesis: periodic waves (sinusoid, triangle, square,
// saw-tooth) and random waves (Gaussian, uniform) written into a 16-bit mono
// signal, the DC shift, and the whole generation of one Apply with its checks,
// name, report and zoom.
//
// Amplitudes are peak to peak (a wave swings by half the amplitude around
// zero); phases are in units of pi. Sample arithmetic saturates at the 16-bit
// range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Wav;

// The pages of the Wave Generator, in tab order.
enum WaveGenTab { WaveGenPeriodic = 0, WaveGenRandom = 1, WaveGenInteractive = 2, WaveGenGeneral = 3 };
enum WaveGenWaveform { WaveSinusoid = 0, WaveTriangle = 1, WaveSquare = 2, WaveSawtooth = 3 };
enum WaveGenNoise { NoiseKindGaussian = 0, NoiseKindUniform = 1 };

// ---- synthesis on the 16-bit mono samples of wav (false only without a signal) ----

// M cos(2 pi f n / rate + phi) with M = trunc(amplitude / 2) and phi =
// ((phase + 1.5) mod 2) pi, i.e. M sin(2 pi f n / rate + phase pi); the
// samples stay silent unless 0 <= f < rate / 2 and M > 0. Then the DC shift.
bool GenerateSine(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift);
// The triangle of the same magnitude, frequency and phase (its peak where the
// cosine above has its peak), silent under the same conditions.
bool GenerateTriangle(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift);
// +trunc(amplitude / 2) for the first half of every period, the negative value
// for the second (half-wave number floor(2 f i / rate)), advanced by phase pi:
// the value of frame i goes to index floor(i - s) mod N, s = phase rate / 2f.
// Nothing is written unless f > 0.
bool GenerateSquare(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift);
// A ramp from -amplitude / 2 rising by amplitude over every period:
// trunc(u amplitude - amplitude / 2) with u = frac(f i / rate) (taken as 0
// within f / rate / 10 below 1), placed as the square wave. Nothing is written
// unless f > 0.
bool GenerateSawtooth(Wav* wav, double amplitude, double frequency, float phase, int64_t dcShift);
// Gaussian noise of mean and standard deviation truncated to whole numbers.
bool GenerateGaussianNoise(Wav* wav, double mean, double stdDev, int64_t dcShift, uint32_t seed);
// Uniform noise over the whole numbers low .. high (truncated), low <= high.
bool GenerateUniformNoise(Wav* wav, double low, double high, int64_t dcShift, uint32_t seed);
// Adds shift to every sample, saturating; nothing when shift is 0.
void AddDcShift(int16_t* samples, int64_t count, int64_t shift);

// The phase of the cosine in radians, ((phase + 1.5) mod 2) pi, for any phase;
// exactly 2 counts as 0.
double CosinePhase(double phasePi);

// The seed of a run: the current time in seconds since 1970, times 2.
uint32_t WaveGenSeedNow();

// ---- one Apply ----

struct WaveGenParams {
    int tab = WaveGenPeriodic;
    // "Periodic"
    double frequency = 1000;
    double phase = 0;  // units of pi
    double amplitude = 20000;
    int waveform = WaveSinusoid;
    // "Random"
    int noiseKind = NoiseKindGaussian;
    double mean = 0;
    double stdDev = 5000;
    int64_t minAmplitude = -20000;
    int64_t maxAmplitude = 20000;
    // "General"
    double duration = 5;  // seconds
    int64_t sampleRate = 8000;
    int channels = 1;  // 1 or 2
    int bits = 16;     // 8 or 16
    int64_t dcShift = 0;
    // Noise seed.
    uint32_t seed = 0;
    // Top of the interactive list's amplitude column; half of it is the fixed
    // peak of an interactive signal.
    int listMaxAmplitude = 65534;
};

// "Mono" 1, "Stereo" 2, anything else 0; "8" 8, "16" 16, anything else 0.
int ChannelsFromText(const std::string& text);
int BitsFromText(const std::string& text);

// The message that refuses params (shown in an "Error" box), or empty. Only
// the values the current tab uses are looked at, and the General page's always.
std::string CheckWaveGenParams(const WaveGenParams& params);

// Frames of a signal of the General page: trunc(rate x duration), reckoned
// exactly for a duration of up to six decimals (0.7 s at 8000 Hz: 5600).
int64_t WaveGenFrames(const WaveGenParams& params);

struct WaveGenOutput {
    std::unique_ptr<Wav> wav;  // source signal named " (WAVEGEN) <kind>"
    std::string report;        // also appended to the signal's information string
    int64_t zoomSamples = -1;  // samples the new view is to show, -1 to leave it
};

// The whole generation of one Apply on the tab params.tab (not the General
// tab): checks, the new signal, its wave, name, report and format. On the
// Interactive tab the signal stays silent, mono and 16-bit with its peak fixed
// at listMaxAmplitude / 2. Returns the refusal message, or empty on success.
std::string GenerateWave(const WaveGenParams& params, WaveGenOutput& out);

// The zoom after a periodic wave: five periods, trunc(rate / f x 5) samples,
// or -1 when they are more than frames.
int64_t PeriodicZoomSamples(int64_t sampleRate, double frequency, int64_t frames);
// The zoom after an edit of the sine list: ten periods of the lowest frequency,
// (rate / lowest) x 10 in whole numbers, or -1 when they are more than frames
// or the lowest frequency is 0 (the zoom then stays as it is).
int64_t InteractiveZoomSamples(int64_t sampleRate, int lowestFrequency, int64_t frames);
