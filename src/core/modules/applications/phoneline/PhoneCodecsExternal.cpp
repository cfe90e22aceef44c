// The codec that comes from a system library: GSM 06.10 (libgsm). Each run
// has its own coder states.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/modules/applications/phoneline/PhoneCodecs.h"

extern "C" {
#include <gsm/gsm.h>
}

namespace phoneline {

// Runs libgsm over 160-sample frames with separate encoder and decoder states, created for this
// call and destroyed before it returns on every path.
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
    // fast = 0 turns the fast option off in both states.
    gsm_option(enc, GSM_OPT_FAST, &fast);
    gsm_option(dec, GSM_OPT_FAST, &fast);
    std::array<gsm_signal, 160> frame{}, decoded{};
    gsm_frame bits;
    bool ok = true;
    for (int64_t start = 0; start < count && ok; start += 160) {
        const int n = static_cast<int>(std::min<int64_t>(160, count - start));
        // A short last frame is zero-padded, and only its first n decoded samples are copied, so
        // out gets exactly count samples.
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

}  // namespace phoneline
