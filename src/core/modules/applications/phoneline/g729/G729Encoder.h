// CS-ACELP speech encoder at 8 kbit/s and at the 6.4 kbit/s lower rate.
//
// One frame of 80 samples (10 ms at 8 kHz) gives one vector of analysis
// parameters: 11 at 8 kbit/s (the pitch parity among them), 10 at 6.4 kbit/s.
// The rate may change from one frame to the next; all memory is carried over.
// An object is one independent coding run.
//
// Its routines and state follow the ITU-T fixed-point C description of
// G.729 with Annex D, version 1.3 (G.729 Software Package Release 2): the
// .cpp files name the routines, G729Common.h gives the description's notice.
#pragma once

#include <cstdint>

#include "core/modules/applications/phoneline/g729/G729Common.h"

namespace g729 {

class G729Encoder {
public:
    G729Encoder();
    // Back to the state of a new run.
    void Reset();
    // High-pass pre-processing and analysis of one frame; `prm` receives
    // ParamCount(rate) values in serial order.
    void EncodeFrame(const int16_t speech[kFrame], Rate rate, int16_t prm[]);

private:
    // Speech: 120 past samples, the present frame and 40 samples of look-ahead.
    static constexpr int kTotal = 240;

    HighPassState pre_{};
    int16_t speechHistory_[kTotal]{};
    int16_t wspHistory_[kFrame + kPitchMax]{};
    int16_t excHistory_[kFrame + kPitchMax + kInterpolLen]{};
    int16_t lastLsp_[kOrder]{};
    int16_t lastLspQ_[kOrder]{};
    int16_t synthMem_[kOrder]{};
    int16_t targetMem_[kOrder]{};
    int16_t wspMem_[kOrder]{};
    int16_t errorMem_[kOrder + kSubframe]{};
    int16_t pitchSharp_ = 0;
    int32_t pitchErr_[4]{};
    int16_t pastEnergyErr_[4]{};
    // Last stable LP filter and its first two reflection coefficients.
    int16_t lastA_[kOrder + 1]{};
    int16_t lastRc_[2]{};
    // MA predictor memory of the LSP quantiser.
    LspMemory lspMem_{};
    // Weighting-filter adaptation.
    int16_t smooth_ = 1;
    int16_t prevLar_[2]{};
    // Spare iterations that the first subframe's pulse search leaves to the second.
    int16_t searchExtra_ = 30;
};

} // namespace g729
