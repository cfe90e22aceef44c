// The G.729 / Annex D decoder: parameter decoding at 8 and 6.4 kbit/s (the
// rate may change from frame to frame), frame-erasure concealment, the
// adaptive post-filter and the output high-pass.
//
// Its routines and state follow the ITU-T fixed-point C description of
// G.729 with Annex D, version 1.3 (G.729 Software Package Release 2): the
// .cpp files name the routines, G729Common.h gives the description's notice.
#pragma once

#include <cstdint>

#include "core/modules/applications/phoneline/g729/G729Common.h"

namespace g729 {

class G729Decoder {
public:
    G729Decoder();
    void Reset();

    // Decodes one frame from its BitCount(rate) bit words (the serial words
    // after the sync and count words). The frame counts as erased when any
    // bit word is 0; at 8 kbit/s a pitch parity error conceals the first
    // pitch lag.
    void DecodeFrame(const int16_t* bitWords, Rate rate, int16_t out[kFrame]);

    // The same from the ParamCount(rate) parameters in serial order.
    // `parityError` only counts at 8 kbit/s.
    void DecodeParams(const int16_t* prm, bool erased, bool parityError, Rate rate, int16_t out[kFrame]);

private:
    // Synthesis from the parameters: the 80 synthesised samples into
    // synth_ + kOrder, the two sets of LP coefficients into az, the first
    // subframe's pitch lag into t0First.
    void Synthesise(const int16_t* prm, bool erased, bool parityError, Rate rate, int16_t* az, int& t0First);
    // Synthesis filter of a 6.4 kbit/s subframe with adaptive phase
    // dispersion of the fixed codevector.
    void SynthesiseDispersed(const int16_t* a, const int16_t* exc, int16_t* y, int16_t* code);
    void UpdateDispersion(int16_t gainPitch, int16_t gainCode);
    // Post-filter of one subframe: long-term, short-term and tilt
    // compensation with gain control. Returns the long-term delay (0 when
    // unvoiced).
    int PostFilter(int t0, const int16_t* signal, const int16_t* az, int16_t* out);
    int LongTermPostFilter(int t0, const int16_t* res, int16_t* out);

    static constexpr int kExcHistory = kPitchMax + kInterpolLen;            // 154
    static constexpr int kResHistory = kPitchMax + 1 + 8;                   // 152

    // Decoder.
    int16_t excHistory_[kFrame + kExcHistory];
    int16_t lastLsp_[kOrder];
    int16_t synthMem_[kOrder];
    int16_t pitchSharp_, prevT0_, gainCode_, gainPitch_;
    int16_t pastEnergyErr_[4];
    LspMemory lspMem_;
    int16_t prevLsp_[kOrder];
    int prevMaMode_;
    int16_t seed_;
    // Phase dispersion (6.4 kbit/s), also tracked at 8 kbit/s.
    int16_t gainMem_[6];
    int16_t prevState_, prevCbGain_, onset_;
    // Synthesised speech with the previous frame's last kOrder samples.
    int16_t synth_[kOrder + kFrame];
    int voicing_;
    // Post-filter.
    int16_t numCoef_[20];
    int16_t postSynthMem_[kOrder];
    int16_t resHistory_[kResHistory + kSubframe];
    int16_t postGain_;
    // Output high-pass.
    HighPassState post_;
};

}  // namespace g729
