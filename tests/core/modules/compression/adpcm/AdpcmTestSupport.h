// Shared by the ADPCM module tests: one channel or track of a signal, and the
// coders of one channel called directly, as references for the module's runs.
#pragma once

#include <cstdint>
#include <vector>

#include "core/modules/compression/adpcm/G711.h"
#include "core/modules/compression/adpcm/G726.h"
#include "core/modules/compression/adpcm/ImaAdpcm.h"
#include "core/signal/Wav.h"

namespace adpcm_test {

// One channel of an interleaved 16-bit signal.
inline std::vector<int16_t> ChannelOf(const Wav& w, int c) {
    std::vector<int16_t> out(static_cast<size_t>(w.m_frames));
    for (size_t i = 0; i < out.size(); ++i) out[i] = w.Samples16()[i * w.m_channels + c];
    return out;
}

inline std::vector<int16_t> TrackOf(const Wav& w, int track, bool right = false) {
    const auto* d = static_cast<const int16_t*>(w.m_tracks.at(track).Data(right));
    return d ? std::vector<int16_t>(d, d + w.m_frames) : std::vector<int16_t>{};
}

// The G.726 chain of one channel, called directly on the coders.
struct G726Channel {
    std::vector<int16_t> decoded, difference, scale, speed;
};
inline G726Channel CodeChannelG726(const std::vector<int16_t>& x, int bits, bool muLaw) {
    const int n = static_cast<int>(x.size());
    std::vector<int16_t> law(n), codes(n);
    G726Channel r{std::vector<int16_t>(n), std::vector<int16_t>(n), std::vector<int16_t>(n),
                  std::vector<int16_t>(n)};
    (muLaw ? G711MuLawEncode : G711ALawEncode)(n, x.data(), law.data());
    G726State s;
    const char flag = muLaw ? G726MuLaw : G726ALaw;
    G726Encode(law.data(), codes.data(), n, flag, bits, true, s, r.difference.data(), r.scale.data(),
               r.speed.data());
    G726Decode(codes.data(), law.data(), n, flag, bits, true, s);
    (muLaw ? G711MuLawDecode : G711ALawDecode)(n, law.data(), r.decoded.data());
    return r;
}

struct ImaChannel {
    std::vector<int16_t> decoded, error, step;
};
inline ImaChannel CodeChannelIma(const std::vector<int16_t>& x) {
    const int n = static_cast<int>(x.size());
    ImaChannel r{x, std::vector<int16_t>(n), std::vector<int16_t>(n)};
    std::vector<uint8_t> codes(n / 2 + 1);
    ImaAdpcmState s;
    ImaAdpcmEncode(x.data(), codes.data(), n, s, r.step.data(), r.error.data());
    s = {};
    ImaAdpcmDecode(codes.data(), r.decoded.data(), n / 2, s);  // an odd last sample keeps its value
    return r;
}

}  // namespace adpcm_test
