// The codecs that come from system libraries: GSM 06.10 (libgsm) and G.729
// Annex A (bcg729). Each run has its own coder states.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/modules/applications/phoneline/PhoneCodecs.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
#include <gsm/gsm.h>
}

namespace phoneline {

bool GsmRoundTrip(const int16_t* in, int16_t* out, int64_t count, std::string& error) {
    gsm enc = gsm_create();
    gsm dec = gsm_create();
    if (!enc || !dec) {
        if (enc) gsm_destroy(enc);
        if (dec) gsm_destroy(dec);
        error = "Could not create the GSM 06.10 coder";
        return false;
    }
    int fast = 0;
    gsm_option(enc, GSM_OPT_FAST, &fast);
    gsm_option(dec, GSM_OPT_FAST, &fast);
    std::array<gsm_signal, 160> frame{}, decoded{};
    gsm_frame bits;
    bool ok = true;
    for (int64_t start = 0; start < count && ok; start += 160) {
        const int n = static_cast<int>(std::min<int64_t>(160, count - start));
        frame.fill(0);
        std::copy(in + start, in + start + n, frame.begin());
        gsm_encode(enc, frame.data(), bits);
        if (gsm_decode(dec, bits, decoded.data()) != 0) {
            error = "The GSM 06.10 decoder refused a frame";
            ok = false;
            break;
        }
        std::copy(decoded.begin(), decoded.begin() + n, out + start);
    }
    gsm_destroy(enc);
    gsm_destroy(dec);
    return ok;
}

bool G729RoundTrip(const int16_t* in, int16_t* out, int64_t count, std::string& error) {
    bcg729EncoderChannelContextStruct* enc = initBcg729EncoderChannel(0);  // no VAD
    bcg729DecoderChannelContextStruct* dec = initBcg729DecoderChannel();
    if (!enc || !dec) {
        if (enc) closeBcg729EncoderChannel(enc);
        if (dec) closeBcg729DecoderChannel(dec);
        error = "Could not create the G.729 coder";
        return false;
    }
    std::array<int16_t, 80> frame{}, decoded{};
    std::array<uint8_t, 10> bits{};
    for (int64_t start = 0; start < count; start += 80) {
        const int n = static_cast<int>(std::min<int64_t>(80, count - start));
        frame.fill(0);
        std::copy(in + start, in + start + n, frame.begin());
        uint8_t length = 0;
        bcg729Encoder(enc, frame.data(), bits.data(), &length);
        bcg729Decoder(dec, bits.data(), length, 0, 0, 0, decoded.data());
        std::copy(decoded.begin(), decoded.begin() + n, out + start);
    }
    closeBcg729EncoderChannel(enc);
    closeBcg729DecoderChannel(dec);
    return true;
}

}  // namespace phoneline
