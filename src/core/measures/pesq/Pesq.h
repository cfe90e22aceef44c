// Perceptual evaluation of speech quality after ITU-T P.862: the raw score
// (-0.5 .. 4.5) of a degraded speech signal against its reference, with the
// narrow-band listening model, at 8000 or 16000 Hz.
#pragma once

#include <cstddef>
#include <string>

namespace pesq {

struct PesqScore {
    bool ok = false;
    double raw = 0.0;   // the P.862 raw score when ok
    std::string error;  // why there is no score otherwise
};

// reference and degraded hold mono samples on the 16-bit scale (-32768 ..
// 32767) at sampleRate (8000 or 16000). They may differ in length; both must
// hold at least a quarter of a second.
PesqScore ComputePesq(const float* reference, size_t referenceCount, const float* degraded, size_t degradedCount,
                      int sampleRate);

}  // namespace pesq
