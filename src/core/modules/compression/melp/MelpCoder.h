// The MELP speech coder at 2.4 kbit/s (MIL-STD-3005): analysis of 180-sample
// frames at 8000 Hz into the frame parameters, their quantisation with the
// forward error protection of unvoiced frames, the 54-bit channel frame and
// the synthesis of speech from it. Six features can be switched off to hear
// what each one does; with all of them on the channel bits are those of the
// standard's floating-point reference coder.
//
// All state lives in the MelpAnalysis and MelpSynthesis objects; Init() resets
// it, so any number of coders can run side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melp {

constexpr int kMelpFrame = 180;
constexpr int kMelpLpcOrder = 10;
constexpr int kMelpNumHarm = 10;
constexpr int kMelpNumBands = 5;
constexpr int kMelpChannelWords = 9;   // 6 channel bits per word, 54 per frame
constexpr int kMelpResidualLength = 327;
constexpr uint16_t kMelpFrameStart = 0x8000;  // set in word 0 of every frame
constexpr uint16_t kMelpErasure = 0x4000;     // a received word marked as lost

struct MelpFeatures {
    bool quantization = true;
    bool aperiodicPulses = true;
    bool fourierModeling = true;
    bool twoGains = true;
    bool pulseDispersion = true;
    bool spectralEnhancement = true;
};

// The parameters of one frame and their quantiser indexes.
struct MelpParams {
    float pitch = 0;                       // pitch period in samples
    float lsf[kMelpLpcOrder + 1] = {};     // lsf[1..10], 1.0 = 4 kHz; lsf[0] = 0
    float gain[2] = {};                    // dB
    float jitter = 0;
    float bpvc[kMelpNumBands] = {};        // band-pass voicing strengths
    bool unvoiced = false;
    float fsMag[kMelpNumHarm] = {};        // Fourier magnitudes
    int pitchIndex = 0;
    int lsfIndex[4] = {};
    int jitterIndex = 0;
    int bpvcIndex = 0;
    int gainIndex[2] = {};
    int fsIndex = 0;
};

// One frame on the channel: 9 words of 6 bits (bit 0 sent first), word 0
// marked with kMelpFrameStart.
struct MelpChannelFrame {
    uint16_t word[kMelpChannelWords] = {};
};

// What the analysis of one frame hands out besides the channel frame.
struct MelpAnalysisResult {
    MelpParams quantized;        // values as quantised (the analysis values when quantisation is off)
    MelpParams unquantized;      // analysis values before quantisation
    float lpc[kMelpLpcOrder + 1] = {};  // analysis LPC (a0 = 1), bandwidth-expanded
    float pitchCorrelation = 0;
    float bpvcStrength[kMelpNumBands] = {};  // band-pass voicing before quantisation
};

class MelpAnalysis {
public:
    MelpAnalysis();
    void Init();
    // Analyses the next 180 samples. `residual`, when not null, receives the
    // 327-sample residual window of a voiced frame (zeros when unvoiced).
    void Analyze(const float* frame, const MelpFeatures& features, MelpAnalysisResult& result,
                 MelpChannelFrame& channel, float* residual = nullptr);
    // Warnings of the LSF spacing check and root search since Init().
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    void Quantize(MelpParams& par, const float* lpc);
    void WriteChannel(MelpParams& par, bool packLsf, MelpChannelFrame& channel);
    float PitchAnalysis(const float* speech, const float* resid, float pitchEst, float* pcorr);
    void BandVoicing(const float* speech, float* bpvc, float* pitch);
    float AveragePitch(float pitch, float pcorr);
    void Warn(const char* text);

    float speech_[231 + kMelpFrame];
    float sigbuf_[kMelpResidualLength];
    float pitchBuf_[kMelpResidualLength];
    float bandBuf_[kMelpResidualLength];
    float dcDelay_[4];
    float lowpassDelay_[6];
    float residLowpassDelay_[6];
    float bandDelay_[kMelpNumBands][6];
    float envDelay_[kMelpNumBands][2];
    float envPrev_[kMelpNumBands];
    float fpitch_[2];
    float pitchAvg_;
    float goodPitch_[3];
    float prevGain_;
    int sync_;
    std::vector<std::string> warnings_;
};

// Decoded parameters of one synthesized frame (what the synthesis used).
struct MelpSynthesisFrame {
    MelpParams params;           // as decoded (the analysis values when quantisation is off), switches applied
    float gainUsed[2] = {};      // the gains after noise attenuation
    float lpc[kMelpLpcOrder + 1] = {};  // LPC of the frame's LSFs (a0 = 1)
    bool erased = false;
    float noiseGain = 0;
};

class MelpSynthesis {
public:
    MelpSynthesis();
    void Init();
    // Decodes one channel frame and synthesizes the next 180 samples of the
    // continuous output. With quantisation off, `analysis` supplies the pitch,
    // gains, LSFs and Fourier magnitudes. With `excitationOnly` the LPC
    // synthesis filter is skipped.
    void Synthesize(const MelpChannelFrame& channel, const MelpFeatures& features,
                    const MelpParams* analysis, bool excitationOnly, float* out,
                    MelpSynthesisFrame* frame = nullptr);
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    bool ReadChannel(const MelpChannelFrame& channel, MelpParams& par);
    float Random();

    MelpParams prev_;
    float sigsave_[2 * 160 + kMelpFrame];
    int synBegin_;
    float noiseGain_;
    bool firstCall_;
    float prevTilt_;
    float prevScale_;
    float prevGainDec_;
    float prevPcof_[33];
    float prevNcof_[33];
    float pulseDelay_[32];
    float noiseDelay_[32];
    float lpcDelay_[10];
    float aseDelay_[10];
    float tiltDelay_[1];
    float dispDelay_[64];
    // Additive lagged-Fibonacci generator of the C library's default rand().
    uint32_t randRing_[34];
    uint64_t randCount_;
    std::vector<std::string> warnings_;
};

}  // namespace melp
