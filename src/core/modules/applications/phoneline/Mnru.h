// Modulated noise reference unit, narrow-band (ITU-T P.810): the signal plus
// noise proportional to its instantaneous amplitude, at a ratio of Q dB,
// with the DC-removal input filter and the 3.4 kHz output low-pass of the
// ITU-T G.191 tools. Its noise generator is seeded afresh on every start, so
// a run repeats exactly.
#pragma once

#include <cstdint>
#include <vector>

namespace phoneline {

enum class MnruMode { SignalOnly, ModulatedNoise };

class Mnru {
public:
    static constexpr uint32_t kSeed = 314159265u;
    static constexpr int kBlock = 256;

    explicit Mnru(double qDb, MnruMode mode = MnruMode::ModulatedNoise, uint32_t seed = kSeed);
    // Processes samples in full-scale units (x / 32768), continuing the state.
    void Process(const float* in, float* out, int count);

private:
    float Gaussian();

    double gain_;
    MnruMode mode_;
    std::vector<float> table_;
    double index_ = 12345.0;
    double xPrev_ = 0, dPrev_ = 0;
    double s1_[2] = {0, 0}, s2_[2] = {0, 0};  // the two low-pass sections' states
};

// The whole signal through the unit in blocks of 256 samples, started on the
// first block and stopped after the last; output rounded half away from zero
// and saturated.
void ApplyMnru(const int16_t* in, int16_t* out, int64_t count, double qDb,
               MnruMode mode = MnruMode::ModulatedNoise);

}  // namespace phoneline
