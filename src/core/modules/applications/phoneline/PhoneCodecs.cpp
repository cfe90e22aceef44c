/*
 * Provides the codec list. Free functions run a coder over a whole signal, small ICodec classes
 * bind them to list entries, and CodecCatalog builds the entries once, in CodecIndex order.
 * ApplyCodec picks an entry by index and calls its RoundTrip, which fills count output samples.
 * Coders that can fail report through CodecRun.error, VSELP appends its warnings to CodecRun.log,
 * and the MNRU entry reads Q from CodecRun. Entries for coders this build lacks are MissingCodec
 * objects that fail with their reason.
 */
#include "core/modules/applications/phoneline/PhoneCodecs.h"

#include <algorithm>
#include <climits>
#include <new>

#include "core/modules/applications/phoneline/Mnru.h"
#include "core/modules/applications/phoneline/g728/G728.h"
#include "core/modules/applications/phoneline/g729/G729.h"
#include "core/modules/applications/phoneline/vselp/Vselp.h"
#include "core/modules/compression/adpcm/G711.h"
#include "core/modules/compression/adpcm/G726.h"

namespace phoneline {

// Each sample is encoded and decoded on its own; no state links neighbouring samples.
void G711RoundTrip(const int16_t* in, int16_t* out, int64_t count, bool aLaw) {
    for (int64_t i = 0; i < count; ++i)
        out[i] = aLaw ? G711ALawToLinear(G711ALawFromLinear(in[i])) : G711MuLawToLinear(G711MuLawFromLinear(in[i]));
}

void G726RoundTrip(const int16_t* in, int16_t* out, int64_t count, int bits, bool aLaw) {
    // The G.711 result in out is the G.726 input, and each piece of it is then overwritten with
    // its decoded samples.
    G711RoundTrip(in, out, count, aLaw);
    G726State enc, dec;
    // At most 65536 codes per piece: a 200,000-sample signal runs as 65536, 65536, 65536 and 3392.
    std::vector<int16_t> codes(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
    // The coder's calls take an int count: go in pieces, the state carrying over.
    for (int64_t start = 0; start < count; start += static_cast<int64_t>(codes.size())) {
        const int n = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(codes.size()), count - start));
        // start == 0 is passed only with the first piece; enc and dec live across pieces.
        G726EncodeLinear(out + start, codes.data(), n, bits, start == 0, enc);
        G726DecodeLinear(codes.data(), out + start, n, bits, start == 0, dec);
    }
}

bool G728RoundTrip(const int16_t* in, int16_t* out, int64_t count, bool postfilter, std::string& error) {
    if (count <= 0) return true;
    try {
        // The last vector is completed with zeros; every input sample comes back.
        const std::vector<uint16_t> codewords = g728::Encode(in, count);
        const std::vector<int16_t> decoded =
            g728::Decode(codewords.data(), static_cast<int64_t>(codewords.size()), postfilter);
        // Only the first count decoded samples are copied, so the zero padding of the last vector
        // is dropped.
        std::copy(decoded.begin(), decoded.begin() + count, out);
    } catch (const std::bad_alloc&) {
        error = "Not enough memory for the G.728 coder.";
        return false;
    }
    return true;
}

bool G729RoundTrip(const int16_t* in, int16_t* out, int64_t count, int mode, std::string& error) {
    if (count <= 0) return true;
    try {
        // Sized as FrameCount(count) frames of kFrameWords words each.
        std::vector<int16_t> stream(static_cast<size_t>(g729::FrameCount(count) * g729::kFrameWords));
        g729::G729Encode(in, stream.data(), count, mode);
        g729::G729Decode(stream.data(), out, count, mode);
    } catch (const std::bad_alloc&) {
        error = "Not enough memory for the G.729 coder.";
        return false;
    }
    return true;
}

// Rate kind 2 packs four 6-bit codes into 24 bits: c = {1, 2, 3, 4} gives the bytes 0x04, 0x20,
// 0xC4.
int PackG728Codewords(const uint16_t c[4], uint8_t* out, int rateKind) {
    switch (rateKind) {
    case 1:
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(c[i]);
        return 4;
    case 2:
        out[0] = static_cast<uint8_t>((c[0] << 2) | (c[1] >> 4));
        out[1] = static_cast<uint8_t>((c[1] << 4) | (c[2] >> 2));
        out[2] = static_cast<uint8_t>((c[2] << 6) | c[3]);
        return 3;
    default:
        // Rate kind 0 and any other value: four 10-bit codes in 40 bits, so each byte joins the
        // low bits of one code with the high bits of the next.
        out[0] = static_cast<uint8_t>(c[0] >> 2);
        out[1] = static_cast<uint8_t>((c[0] << 6) | (c[1] >> 4));
        out[2] = static_cast<uint8_t>((c[1] << 4) | (c[2] >> 6));
        out[3] = static_cast<uint8_t>((c[2] << 2) | (c[3] >> 8));
        out[4] = static_cast<uint8_t>(c[3]);
        return 5;
    }
}

namespace {

class G711Codec : public ICodec {
public:
    explicit G711Codec(bool aLaw) : aLaw_(aLaw) {}
    std::string Text() const override { return aLaw_ ? "A-Law" : "\u00b5-Law"; }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun&) const override {
        G711RoundTrip(in, out, count, aLaw_);
        return true;
    }

private:
    bool aLaw_;
};

class G726Codec : public ICodec {
public:
    G726Codec(int bits, bool aLaw) : bits_(bits), aLaw_(aLaw) {}
    std::string Text() const override {
        // bits 2..5 give 16, 24, 32 and 40 kbps.
        return "G.726 ADPCM " + std::to_string(8 * bits_) + "kbps " + (aLaw_ ? "A-Law" : "\u00b5-Law");
    }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun&) const override {
        G726RoundTrip(in, out, count, bits_, aLaw_);
        return true;
    }

private:
    int bits_;
    bool aLaw_;
};

class MnruCodec : public ICodec {
public:
    std::string Text() const override { return "P.810 (MNRU)"; }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun& run) const override {
        // Q comes from the run, so one catalogue object serves any Q.
        ApplyMnru(in, out, count, run.mnruQ);
        return true;
    }
};

class VselpCodec : public ICodec {
public:
    std::string Text() const override { return "IS-54 VSELP"; }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun& run) const override {
        const vselp::VselpResult r = vselp::VselpCode(in, out, count);
        // VSELP reports success in every case; its warnings are passed on through run.log.
        run.log.insert(run.log.end(), r.warnings.begin(), r.warnings.end());
        return true;
    }
};

class GsmCodec : public ICodec {
public:
    std::string Text() const override { return "GSM 06.10 full-rate RPE-LTP"; }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun& run) const override {
        return GsmRoundTrip(in, out, count, run.error);
    }
};

class G729Codec : public ICodec {
public:
    explicit G729Codec(int mode) : mode_(mode) {}
    std::string Text() const override {
        return mode_ == g729::kMode6400 ? "G.729 Annex D CS-ACELP 6.4kbps" : "G.729 CS-ACELP 8kbps";
    }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun& run) const override {
        return G729RoundTrip(in, out, count, mode_, run.error);
    }

private:
    int mode_;
};

class G728Codec : public ICodec {
public:
    std::string Text() const override { return "G.728 16kbps"; }
    bool RoundTrip(const int16_t* in, int16_t* out, int64_t count, CodecRun& run) const override {
        // The list entry runs with the postfilter on.
        return G728RoundTrip(in, out, count, true, run.error);
    }
};

// A list item whose coder this build does not have: shown greyed, refused by Apply.
class MissingCodec : public ICodec {
public:
    MissingCodec(std::string text, std::string reason) : text_(std::move(text)), reason_(std::move(reason)) {}
    std::string Text() const override { return text_; }
    bool Available() const override { return false; }
    std::string UnavailableReason() const override { return reason_; }
    bool RoundTrip(const int16_t*, int16_t*, int64_t, CodecRun& run) const override {
        // ApplyCodec does not check Available, so an unavailable entry fails here.
        run.error = "The codec \"" + text_ + "\" is not available: " + reason_;
        return false;
    }

private:
    std::string text_, reason_;
};

}  // namespace

const std::vector<std::unique_ptr<ICodec>>& CodecCatalog() {
    // The lambda runs on the first call only, and static initialisation is thread-safe in C++11.
    // The push order must match CodecIndex: 0 µ-law, 1 A-law, 2..5 µ-law G.726 at 16..40 kbps,
    // 6..9 A-law, then MNRU at 10 up to the two Annex H entries at 16 and 17.
    static const std::vector<std::unique_ptr<ICodec>> catalog = [] {
        std::vector<std::unique_ptr<ICodec>> c;
        c.push_back(std::make_unique<G711Codec>(false));
        c.push_back(std::make_unique<G711Codec>(true));
        for (bool aLaw : {false, true})
            for (int bits = 2; bits <= 5; ++bits) c.push_back(std::make_unique<G726Codec>(bits, aLaw));
        c.push_back(std::make_unique<MnruCodec>());
        c.push_back(std::make_unique<VselpCodec>());
        c.push_back(std::make_unique<GsmCodec>());
        c.push_back(std::make_unique<G729Codec>(g729::kMode8000));
        c.push_back(std::make_unique<G729Codec>(g729::kMode6400));
        const std::string noTables = "its tables are not available to this build";
        c.push_back(std::make_unique<G728Codec>());
        c.push_back(std::make_unique<MissingCodec>("G.728 Annex H 12.8kbps", noTables));
        c.push_back(std::make_unique<MissingCodec>("G.728 Annex H 9.6kbps", noTables));
        return c;
    }();
    return catalog;
}

bool ApplyCodec(const int16_t* in, int16_t* out, int64_t count, int index, CodecRun& run) {
    // An empty signal succeeds at once, even for an unavailable codec.
    if (count <= 0) return true;
    const auto& catalog = CodecCatalog();
    if (index < 0 || index >= static_cast<int>(catalog.size())) {
        // An index outside the list gives an unchanged copy.
        std::copy(in, in + count, out);
        return true;
    }
    return catalog[static_cast<size_t>(index)]->RoundTrip(in, out, count, run);
}

}  // namespace phoneline
