// The codec catalogue of the Phone Line Simulator: one entry per item of its
// codec list, each coding the whole 8 kHz line signal and decoding it again
// at once, so that only the coding distortion reaches the output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace phoneline {

// Index of each codec in the list (the dialog's combo index).
enum CodecIndex {
    kCodecMuLaw = 0,
    kCodecALaw = 1,
    kCodecG726First = 2,  // 2..5 µ-law 16/24/32/40 kbit/s, 6..9 A-law
    kCodecMnru = 10,
    kCodecVselp = 11,
    kCodecGsm = 12,
    kCodecG729 = 13,
    kCodecG729D = 14,
    kCodecG728 = 15,
    kCodecG728H128 = 16,
    kCodecG728H96 = 17,
    kCodecCount = 18,
};

// What one run needs besides the samples, and what it leaves behind.
struct CodecRun {
    double mnruQ = 15.0;              // Q of the MNRU, dB
    std::vector<std::string> log;     // notes of the coder (e.g. VSELP lattice warnings)
    std::string error;                // why the run failed
};

class ICodec {
public:
    virtual ~ICodec() = default;
    // The item's text in the codec list and the report.
    virtual std::string Text() const = 0;
    // Whether the codec can run in this build; if not, why.
    virtual bool Available() const { return true; }
    virtual std::string UnavailableReason() const { return {}; }
    // Codes and decodes `count` samples of `in` into `out` (count samples,
    // distinct from `in`). False with run.error set on failure; `out` is
    // then not to be used.
    virtual bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun& run) const = 0;
};

// The 18 entries in list order (immutable, shared).
const std::vector<std::unique_ptr<ICodec>>& CodecCatalog();

// Runs codec `index` (out of range: `out` becomes a copy of `in`). An
// unavailable codec fails with its reason.
bool ApplyCodec(const int16_t* in, int16_t* out, int64_t count, int index, CodecRun& run);

// The entry point of the library-backed codec (PhoneCodecsExternal.cpp).
bool GsmRoundTrip(const int16_t* in, int16_t* out, int64_t count, std::string& error);

// G.729 (mode 2) or its Annex D at 6.4 kbit/s (mode 1): the whole signal
// coded into the serial bit stream, then decoded into `count` samples.
bool G729RoundTrip(const int16_t* in, int16_t* out, int64_t count, int mode, std::string& error);

// G.711 and G.726 round trips on linear samples.
void G711RoundTrip(const int16_t* in, int16_t* out, int64_t count, bool aLaw);
// G.726 at 2..5 bits per code after the G.711 round trip of the law, on the
// linear entry points (x >> 2 in, SR << 2 out).
void G726RoundTrip(const int16_t* in, int16_t* out, int64_t count, int bits, bool aLaw);

// G.728 at 16 kbit/s: codes `count` samples (the last vector completed with
// zeros) and decodes them, postfilter on or off, into `count` samples.
bool G728RoundTrip(const int16_t* in, int16_t* out, int64_t count, bool postfilter, std::string& error);

// Packs four G.728 codewords (10, 8 or 6 bits for rate kinds 0, 1, 2) most
// significant bit first into 5, 4 or 3 bytes; returns the byte count.
int PackG728Codewords(const uint16_t codewords[4], uint8_t* out, int rateKind);

}  // namespace phoneline
