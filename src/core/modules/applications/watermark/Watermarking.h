// One Apply of the Digital Watermarking module: signing a signal (with the
// graph windows of the psychoacoustic model) or detecting the watermark of a
// reference in a suspect signal, with the validation boxes, the outputs and
// the report.
#pragma once

#include <functional>
#include <memory>
#include <string>

class ProgressSink;
class Wav;

constexpr int kDefaultPublicKey = 1234;

struct SigningSettings {
    int publicKey = kDefaultPublicKey;
    int gainDb = 0;
};

struct DetectionSettings {
    int publicKey = kDefaultPublicKey;
    int gainDb = 0;
    int sourceIndex = 0;  // 0 the stored signed signal, 1 a file
    std::string path;
    int partialPercent = 100;
    bool useSimilarity = true;
    int similarityThreshold = 50;  // percent
    int combineIndex = 1;          // 0 AND, 1 OR
    bool useCorrelation = true;
    int correlationThreshold = 50;  // percent
    bool useLms = true;
    int lmsLength = 32;
    int lmsShift = 16;
    bool useCrossCorrelation = true;
    int xcorrLength = 128;
};

// The decision rule on the two figures (thresholds as fractions).
bool IsWatermarkDetected(float correlation, float similarity, const DetectionSettings& settings);

// The progress window of a run: a new stage (title, clock restarted, 0 %),
// then percentages through the sink. Both may be empty.
struct WatermarkProgress {
    std::function<void(const std::string& title)> start;
    ProgressSink* sink = nullptr;
    std::function<void()> close;
};

struct SigningOutputs {
    std::unique_ptr<Wav> reference;    // copy of the input with the graphs
    std::unique_ptr<Wav> watermarked;
    std::unique_ptr<Wav> watermark;
    std::unique_ptr<Wav> stored;       // the copy detection may use; may be null
    std::string report;
};

struct DetectionOutputs {
    std::unique_ptr<Wav> newWatermarked;
    std::unique_ptr<Wav> newWatermark;
    std::unique_ptr<Wav> suspect;
    std::string report;
};

// input: the module's input copy (mono, 16 bits, 44100 Hz). False, with the
// box text in error and no outputs, when a value is out of range or memory
// runs out. A failure of signing itself goes into the report instead.
bool RunSigning(const Wav& input, const SigningSettings& settings, const WatermarkProgress& progress,
                SigningOutputs& out, std::string& error);
// stored: the last signed signal of the module (may be null).
bool RunDetection(const Wav& input, const DetectionSettings& settings, const Wav* stored,
                  const WatermarkProgress& progress, DetectionOutputs& out, std::string& error);
