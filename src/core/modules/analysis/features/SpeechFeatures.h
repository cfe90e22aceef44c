// Frame-by-frame speech features of a mono 16-bit signal: short-time energy,
// zero crossings, a voice-activity decision, pitch by autocorrelation,
// cross-correlation, cepstrum and AMDF with their lag-domain rows, a
// voiced/unvoiced decision and median-smoothed pitch tracks; and the Speech
// Features module's outputs built from them.
//
// All state lives in the call (AnalyzeFrames) or in the result it returns.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class ProgressSink;
class Wav;

// A failure of the analysis, shown by the module in an "Error" box.
class SpeechFeatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

extern const char* const kSpeechFeaturesAllocFailed;

// The low-pass FIR applied before the energy, zero-crossing and correlation
// analysis (generated table).
constexpr int kSpeechLowPassTapCount = 204;
extern const double kSpeechLowPassTaps[kSpeechLowPassTapCount];

enum SpeechLogic { LogicAnd = 0, LogicOr = 1 };

struct SpeechFeatureParams {
    // Frame page
    float frameLengthMs = 30;
    float overlapPercent = 0;
    // VAD page
    bool vadUseEnergy = true;
    float vadEnergyThreshold = 0.001f;
    bool vadUseZcr = true;
    float vadZcrThreshold = 45;
    int vadLogic = LogicAnd;
    int medianIndex = 0;  // 0 none, 1 .. 5: masks 3 .. 11
    // Voiced/Unvoiced page
    bool vuUseEnergy = true;
    float vuEnergyThreshold = 0.03f;
    bool vuUseZcr = true;
    float vuZcrThreshold = 45;
    bool useCorrelation = true;
    int featureLogic = LogicOr;
    bool useAutocorrelation = true;
    float autocorrelationRatio = 0.35f;
    bool useCrossCorrelation = true;
    float crossCorrelationRatio = 0.35f;
    bool useCepstrum = true;
    float cepstrumRatio = 0.35f;
    bool useAmdf = true;
    int methodLogic = LogicAnd;
    // Correlation page
    float centerClipPercent = 65;
    float minPitchHz = 50;
    float maxPitchHz = 400;
};

// The pitch methods, in the order of their tracks and graphs.
enum PitchMethod { MethodAutocorrelation = 0, MethodCrossCorrelation = 1, MethodCepstrum = 2, MethodAmdf = 3 };
constexpr int kPitchMethodCount = 4;
// True when the method is computed: correlation and the method are ticked.
bool MethodOn(const SpeechFeatureParams& p, int method);

// Slots of a frame's decision word.
enum DecisionSlot {
    SlotEnergyVoiced = 0,
    SlotZcrVoiced = 1,
    SlotEnergyActive = 2,
    SlotAutocorrelationVoiced = 3,
    SlotCrossCorrelationVoiced = 4,
    SlotCepstrumVoiced = 5,
    SlotVoiced = 6,
};
inline bool SlotSet(uint16_t word, int slot) { return (word >> slot) & 1u; }

// The frame arithmetic of one run.
struct FrameLayout {
    int n = 0;      // samples per frame
    int l = 0;      // transform length: power of two >= n, >= 4
    int order = 0;  // log2 l
    int ov = 0;     // overlapping samples
    int hop = 0;
    int64_t frames = 0;  // K
    int last = 0;        // samples in the last frame (E)
    int lagLo = 0, lagHi = 0;
};
// Samples per frame: trunc(fs * frame length * 0.001).
int64_t SpeechFrameSamples(uint32_t fs, float frameLengthMs);
// L and its order for a frame of n samples.
int FrameFftSize(int n, int* order);
// The layout of a signal of `signalFrames` samples; the caller has made sure
// that the signal holds at least one frame. Lag bounds are clamped to
// 0 .. 2^30.
FrameLayout ComputeFrameLayout(uint32_t fs, int64_t signalFrames, const SpeechFeatureParams& p);

// ---- building blocks ----
// Divides by the signed maximum when it is positive, else by the largest
// magnitude; an all-zero signal stays as it is.
void NormalizeSignal(float* samples, int64_t count);
// The 204-tap low-pass, in place, from a zero state.
void LowPassSignal(float* samples, int64_t count);
// Sign changes between neighbours, zero counted as positive.
int CountSignChanges(const float* frame, int n);

struct FrameFeatures {
    float energy = 0;
    int zeroCrossings = 0;
    bool vad = false;
    uint16_t word = 0;  // SlotEnergyVoiced, SlotZcrVoiced, SlotEnergyActive
};
FrameFeatures ComputeFrameFeatures(const float* frame, int n, const SpeechFeatureParams& p);

// out[i] = s - T (s >= T), s + T (s <= -T), else 0; T = fraction * max |s|.
void CenterClipFrame(const float* frame, int l, float fraction, float* out);

struct PitchResult {
    int lag = 0;
    float peak = 0;
    float pitch = 0;  // Hz
    bool voiced = false;
};
// Each method reads its frame (l values followed by l zeros: the methods look
// beyond the frame) and writes its lag row: l values for the correlations and
// the cepstrum, n values for the AMDF. A silent frame gives a zero row and no
// voicing.
PitchResult PitchByAutocorrelation(const float* clipped, const FrameLayout& f, uint32_t fs,
                                   const SpeechFeatureParams& p, float* row);
PitchResult PitchByCrossCorrelation(const float* clipped, const FrameLayout& f, uint32_t fs,
                                    const SpeechFeatureParams& p, float* row);
PitchResult PitchByCepstrum(const float* frame, const FrameLayout& f, uint32_t fs, const SpeechFeatureParams& p,
                            float* row);
PitchResult PitchByAmdf(const float* clipped, const FrameLayout& f, uint32_t fs, float* row);

// The voiced/unvoiced decision from a decision word.
bool DecideVoicing(uint16_t word, const SpeechFeatureParams& p);
// Centred median of `mask` values, the edge values repeated (mask 1: a copy).
std::vector<float> MedianSmooth(const std::vector<float>& track, int mask);

// ---- the analysis ----
// Receives the first n values of each computed method's lag row of every frame.
class LagRowSink {
public:
    virtual ~LagRowSink() = default;
    virtual void Row(int method, int64_t frame, const float* row, int n) = 0;
};

struct SpeechFeatureResult {
    FrameLayout layout;
    std::vector<float> energy;
    std::vector<int> zeroCrossings;
    std::vector<uint8_t> vad;          // voice activity per frame
    std::vector<uint16_t> decisions;  // decision word per frame
    std::array<std::vector<int>, kPitchMethodCount> lag;
    std::array<std::vector<float>, kPitchMethodCount> pitch, smoothed;  // empty for methods not computed

    bool Vad(int64_t j) const { return vad[static_cast<size_t>(j)] != 0; }
    bool Voiced(int64_t j) const { return SlotSet(decisions[static_cast<size_t>(j)], SlotVoiced); }
};
// One run over `count` 16-bit samples at fs (count >= one frame). Progress
// goes to the sink per frame; rows to `rows` when given.
SpeechFeatureResult AnalyzeFrames(const int16_t* samples, int64_t count, uint32_t fs, const SpeechFeatureParams& p,
                                  ProgressSink* progress, LagRowSink* rows);

// ---- the module ----
// The first failing of the module's parameter checks, or "".
std::string CheckSpeechFeatureParams(const SpeechFeatureParams& p);
// The module's report.
std::string SpeechFeatureReport(const SpeechFeatureParams& p);
// True when a smoothed pitch is shown: minF <= pitch <= maxF.
bool PitchShown(float pitch, const SpeechFeatureParams& p);

struct SpeechFeatureOutputs {
    std::unique_ptr<Wav> pitch;  // "Pitch Frequency" or "VAD Decisions"
    std::unique_ptr<Wav> energy;
    std::unique_ptr<Wav> zeroCrossings;
    std::string report;
};
// One Apply on the mono 16-bit input copy. SpeechFeatureError with the box
// text when the parameters are refused, the signal is shorter than a frame
// or memory runs out; then no output is made.
SpeechFeatureOutputs RunSpeechFeatures(const Wav& input, const SpeechFeatureParams& p, ProgressSink* progress);
