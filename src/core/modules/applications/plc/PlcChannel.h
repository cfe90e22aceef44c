// A simulated G.711 voice channel that carries an 8 kHz, 16-bit mono signal
// in 10 ms packets (80 samples), loses packets by an independent (IID) or a
// burst loss model, and repairs the gaps with PlcConcealer.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "core/modules/applications/plc/PlcConcealer.h"

enum PlcLaw : int { PlcLawA = 0, PlcLawMu = 1 };
enum PlcLossKind : int { PlcLossIid = 0, PlcLossBurst = 1 };

struct PlcSettings {
    int law = PlcLawMu;
    int model = PlcLossBurst;
    double probability = 0.1;  // P: probability that a loss starts on a frame
    double mu = 3.0;           // burst length: mean and standard deviation, in frames
    double sigma = 1.0;
    int mode = PlcModeAppendixI;
    uint32_t seed = 0;  // of the loss model's random engine
};

// The fate of one frame.
enum class PlcFrameFate { Received, Lost, LostInBurst };

// The loss decisions of one run, from its own random engine.
//  IID: a frame is lost with probability P.
//  Burst: outside a burst a frame starts one with probability P; its length
//  is e ~ N(mu, sigma) rounded to the nearest whole frame, at least one; the
//  frames of a burst after its first are lost without a draw.
class PlcLossModel {
public:
    PlcLossModel(int model, double probability, double mu, double sigma, uint32_t seed);
    // The fate of the next frame; framesAfter (the frames still to come after
    // this one) bounds the length of a burst that starts here.
    PlcFrameFate Next(int64_t framesAfter);

private:
    double Uniform();  // in [0, 1)

    std::mt19937 m_engine;
    int m_model;
    double m_probability, m_mu, m_sigma;
    int64_t m_burstLeft = 0;
};

// Display buffers of one run, each of `bound` entries (PlcMarkerBound),
// zeroed by the caller, indexed by position in the delayed output stream.
// Any may be null.
struct PlcMarkerBuffers {
    int16_t* pitchStart = nullptr;  // 1 one pitch period before each loss
    int16_t* firstOla = nullptr;
    int16_t* endOla = nullptr;      // 1 over the cross-fade at the end of a loss
    int16_t* secondPeriod = nullptr;
    int16_t* thirdPeriod = nullptr;
    int16_t* firstOffset = nullptr;
    int16_t* secondOffset = nullptr;
    int64_t bound = 0;
};

// Entries of each marker buffer for a signal of n samples.
int64_t PlcMarkerBound(int64_t n);

// One channel run over n samples (n >= 0). The signal goes out in frames of
// 80 samples, a short last one padded with zeros; every frame is G.711 coded; the loss model decides its fate;
// received frames are decoded, lost ones concealed. A final zero frame
// releases the concealer's delay, which is removed from the results:
//  received  - the decoded stream with silence for lost frames,
//  concealed - the repaired stream,
//  loss      - 1 for every sample put out while a packet was missing
//              (80 per lost frame, 30 samples before the frame's own place).
// Each result holds n samples; input may be the same buffer as received or
// concealed. Returns the number of lost frames. Throws std::bad_alloc when
// the work buffers cannot be allocated.
int64_t RunPacketLossConcealment(int64_t n, const int16_t* input, const PlcSettings& settings,
                                 int16_t* received, int16_t* concealed, int16_t* loss,
                                 const PlcMarkerBuffers* markers);

// The same with the losses given instead of drawn: frame k is lost when
// lossMask[k] is not 0 (frames beyond the mask are received). With coded
// false the frames pass without G.711, so the concealer alone is run on the
// linear samples.
int64_t RunPacketLossConcealment(int64_t n, const int16_t* input, const PlcSettings& settings,
                                 const std::vector<uint8_t>& lossMask, bool coded, int16_t* received,
                                 int16_t* concealed, int16_t* loss, const PlcMarkerBuffers* markers);
