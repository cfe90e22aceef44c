// The codec catalogue of the Phone Line Simulator: the list itself, G.726 on
// its linear entry points against spandsp, the MNRU against the reference
// outputs and its measured Q, and the library adapters against direct frame
// loops of the same libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/measures/pesq/Pesq.h"
#include "core/modules/applications/phoneline/Mnru.h"
#include "core/signal/Wav.h"
#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/g729/G729.h"
#include "core/modules/compression/adpcm/G726.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "support/TestSupport.h"

extern "C" {
#include <gsm/gsm.h>
}
// spandsp last: its telephony.h defines macros that clash with <cmath>.
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/bitstream.h>
#include <spandsp/g726.h>

using namespace phoneline;

namespace {

// Reads a shared data file as little-endian 16-bit samples; an odd trailing byte is dropped by the
// halving.
std::vector<int16_t> ReadPcm(const std::string& relative) {
    const auto bytes = testing_support::ReadBytes(testing_support::SharedPath(relative));
    std::vector<int16_t> s(bytes.size() / 2);
    // The low byte comes first, so the bytes 0x34, 0x12 give 0x1234, and values from 0x8000 up
    // become negative.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

// Signal energy over error energy, in decibels. The test vector must be at least as long as the
// reference, and identical inputs give zero error and an infinite result.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& test) {
    double s = 0, e = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        s += double(reference[i]) * reference[i];
        e += (double(test[i]) - reference[i]) * (double(test[i]) - reference[i]);
    }
    return 10 * std::log10(s / e);
}

// The output starts as a copy of the input. A refusal is recorded as a failed expectation with the
// codec's error, and the output is still returned.
std::vector<int16_t> RunCodec(int codec, const std::vector<int16_t>& in, double q = 15) {
    std::vector<int16_t> out(in);
    CodecRun run;
    run.mnruQ = q;
    EXPECT_TRUE(ApplyCodec(in.data(), out.data(), static_cast<int64_t>(in.size()), codec, run)) << run.error;
    return out;
}

}  // namespace

TEST(PhoneCodecs, CatalogueTextsAndAvailability) {
    // The expected texts are listed in catalogue order, one per index from 0 to kCodecCount - 1.
    const char* texts[kCodecCount] = {"\u00b5-Law", "A-Law", "G.726 ADPCM 16kbps \u00b5-Law",
                                      "G.726 ADPCM 24kbps \u00b5-Law", "G.726 ADPCM 32kbps \u00b5-Law",
                                      "G.726 ADPCM 40kbps \u00b5-Law", "G.726 ADPCM 16kbps A-Law",
                                      "G.726 ADPCM 24kbps A-Law", "G.726 ADPCM 32kbps A-Law",
                                      "G.726 ADPCM 40kbps A-Law", "P.810 (MNRU)", "IS-54 VSELP",
                                      "GSM 06.10 full-rate RPE-LTP", "G.729 CS-ACELP 8kbps",
                                      "G.729 Annex D CS-ACELP 6.4kbps", "G.728 16kbps", "G.728 Annex H 12.8kbps",
                                      "G.728 Annex H 9.6kbps"};
    const auto& catalog = CodecCatalog();
    ASSERT_EQ(catalog.size(), size_t(kCodecCount));
    std::vector<int16_t> in(400, 1000), out(400, 7);
    for (int i = 0; i < kCodecCount; ++i) {
        EXPECT_EQ(catalog[i]->Text(), texts[i]);
        // Only the codecs from kCodecG728H128 onward are expected to be unavailable, and each of
        // them must give a reason.
        const bool missing = i >= kCodecG728H128;
        EXPECT_EQ(catalog[i]->Available(), !missing) << i;
        EXPECT_EQ(catalog[i]->UnavailableReason().empty(), !missing) << i;
        if (missing) {
            // Refused, never run under another coder's name.
            CodecRun run;
            // An unavailable codec must refuse and name itself in the error.
            EXPECT_FALSE(ApplyCodec(in.data(), out.data(), 400, i, run));
            EXPECT_NE(run.error.find(texts[i]), std::string::npos);
        }
    }
    // An index outside the list copies the input.
    CodecRun run;
    // Index 18 is one past the last entry, so the input comes back unchanged; the output buffer
    // started as 7s.
    EXPECT_TRUE(ApplyCodec(in.data(), out.data(), 400, 18, run));
    EXPECT_EQ(out, in);
}

TEST(PhoneCodecs, G726LinearEqualsSpandsp) {
    // Codes bit-exact everywhere; decoded samples too, except that our
    // decoder saturates SR << 2 where spandsp lets it wrap (overload only).
    struct Signal {
        const char* name;
        std::vector<int16_t> samples;
        bool overload;
    } signals[] = {{"speech", codec_test::SpeechLike(16000), false},
                   {"noise", codec_test::Noise(8000), false},
                   {"overload", codec_test::Overload(8000), true}};
    for (const Signal& s : signals)
        for (bool aLaw : {false, true})
            for (int bits = 2; bits <= 5; ++bits) {
                SCOPED_TRACE(std::string(s.name) + (aLaw ? " A-law " : " mu-law ") + std::to_string(bits));
                const int n = static_cast<int>(s.samples.size());
                // The catalogue index adds 4 for A-law and bits - 2 to kCodecG726First. For
                // example, A-law with 3 bits gives kCodecG726First + 5, the 24 kbit/s A-law entry.
                const std::vector<int16_t> ours = RunCodec(kCodecG726First + (aLaw ? 4 : 0) + bits - 2, s.samples);
                std::vector<int16_t> g711(n), ourCodes(n);
                // The signal goes through the G.711 round trip first, so both coders receive the
                // same companded samples.
                G711RoundTrip(s.samples.data(), g711.data(), n, aLaw);
                G726State state;
                G726EncodeLinear(g711.data(), ourCodes.data(), n, bits, true, state);

                // spandsp is set up with linear samples and no packing, so each code takes one
                // byte, matching ourCodes sample for sample.
                g726_state_t* enc = g726_init(nullptr, 8000 * bits, G726_ENCODING_LINEAR, G726_PACKING_NONE);
                g726_state_t* dec = g726_init(nullptr, 8000 * bits, G726_ENCODING_LINEAR, G726_PACKING_NONE);
                std::vector<uint8_t> codes(n);
                std::vector<int16_t> ref(n);
                g726_encode(enc, codes.data(), g711.data(), n);
                g726_decode(dec, ref.data(), codes.data(), n);
                g726_free(enc);
                g726_free(dec);
                EXPECT_EQ(codec_test::FirstMismatch(ourCodes, codes), -1);
                int wrapped = 0, other = 0;
                // A differing sample counts as wrapped only when ours sits at an int16 limit and
                // the reference has the opposite sign. Any other difference fails, and wrapping is
                // allowed only for the overload signal.
                for (int k = 0; k < n; ++k) {
                    if (ours[k] == ref[k]) continue;
                    const bool saturated = ours[k] == 32767 || ours[k] == -32768;
                    (saturated && (ref[k] < 0) != (ours[k] < 0) ? wrapped : other)++;
                }
                EXPECT_EQ(other, 0);
                if (!s.overload) {
                    EXPECT_EQ(wrapped, 0);
                }
            }
}

TEST(PhoneCodecs, MnruEqualsReferenceOutputs) {
    // The test is skipped when the shared MNRU vectors are not present.
    SKIP_WITHOUT_SHARED("codec-vectors/mnru");
    struct Case {
        const char* input;
        const char* expected;
        double q;
        MnruMode mode;
    } cases[] = {{"inputs/tone1004.pcm", "mnru/tone1004.signal.pcm", 100, MnruMode::SignalOnly},
                 {"inputs/speech_m.pcm", "mnru/speech_m.signal.pcm", 100, MnruMode::SignalOnly},
                 {"inputs/tone1004.pcm", "mnru/tone1004.q05.pcm", 5, MnruMode::ModulatedNoise},
                 {"inputs/tone1004.pcm", "mnru/tone1004.q25.pcm", 25, MnruMode::ModulatedNoise},
                 {"inputs/speech_m.pcm", "mnru/speech_m.q15.pcm", 15, MnruMode::ModulatedNoise},
                 {"mnru/stl/sine.src", "mnru/stl/sine-q00.unx", 0, MnruMode::ModulatedNoise},
                 {"mnru/stl/sine.src", "mnru/stl/sine-q35.unx", 35, MnruMode::ModulatedNoise},
                 {"mnru/stl/sine.src", "mnru/stl/sine-q50.unx", 50, MnruMode::ModulatedNoise}};
    // Each case must match its reference output sample for sample, whether it adds no noise or
    // modulated noise at the listed Q.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto in = ReadPcm(std::string("codec-vectors/") + c.input);
        const auto expected = ReadPcm(std::string("codec-vectors/") + c.expected);
        std::vector<int16_t> out(in.size());
        ApplyMnru(in.data(), out.data(), static_cast<int64_t>(in.size()), c.q, c.mode);
        EXPECT_EQ(codec_test::FirstMismatch(out, expected), -1);
    }
}

TEST(PhoneCodecs, MnruMeasuredRatioFollowsQ) {
    // A 1 kHz sine at amplitude 8000, two seconds long at 8 kHz.
    std::vector<int16_t> sine(16000);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0)));
    const auto speech = codec_test::SpeechLike(40000);
    for (const std::vector<int16_t>* in : std::initializer_list<const std::vector<int16_t>*>{&sine, &speech}) {
        std::vector<int16_t> clean(in->size());
        // The run without noise is the reference, so the measured ratio counts only the added
        // noise.
        ApplyMnru(in->data(), clean.data(), static_cast<int64_t>(in->size()), 0, MnruMode::SignalOnly);
        for (int q = 5; q <= 35; q += 5) {
            const auto noisy = RunCodec(kCodecMnru, *in, q);
            // For Q from 5 to 35 in steps of 5, the measured signal-to-noise ratio must lie within
            // 0.5 dB of Q.
            EXPECT_NEAR(SnrDb(clean, noisy), q, 0.5) << (in == &sine ? "sine" : "speech") << " Q " << q;
        }
    }
    // Runs repeat: the generator is seeded afresh every time.
    EXPECT_EQ(RunCodec(kCodecMnru, speech, 10), RunCodec(kCodecMnru, speech, 10));
}

TEST(PhoneCodecs, GsmEqualsDirectLibraryLoop) {
    // 170 samples are one frame plus 10, 1600 are exactly ten frames, and 1234 are seven frames
    // plus 114.
    for (int n : {170, 1600, 1234}) {
        const auto in = codec_test::SpeechLike(n, 3);
        const auto ours = RunCodec(kCodecGsm, in);
        gsm enc = gsm_create(), dec = gsm_create();
        // Fast mode is switched off on both library states in the reference loop.
        int fast = 0;
        gsm_option(enc, GSM_OPT_FAST, &fast);
        gsm_option(dec, GSM_OPT_FAST, &fast);
        std::vector<int16_t> ref;
        for (int start = 0; start < n; start += 160) {
            gsm_signal frame[160] = {0}, decoded[160];
            gsm_frame bits;
            // The last partial frame is padded with zeros, and only the first n - start decoded
            // samples are kept, so the reference has exactly n samples.
            std::memcpy(frame, in.data() + start, sizeof(int16_t) * std::min(160, n - start));
            gsm_encode(enc, frame, bits);
            gsm_decode(dec, bits, decoded);
            ref.insert(ref.end(), decoded, decoded + std::min(160, n - start));
        }
        gsm_destroy(enc);
        gsm_destroy(dec);
        ASSERT_EQ(ours.size(), size_t(n));
        EXPECT_EQ(codec_test::FirstMismatch(ours, ref), -1) << n;
    }
}

TEST(PhoneCodecs, G729FramesTheSignalThroughTheSerialStream) {
    // 100 samples: two frames, the second with 20 samples and 60 zeros; 164
    // stream words; 100 samples back, the same as the catalogue gives.
    const auto in = codec_test::SpeechLike(100, 4);
    for (int mode : {g729::kMode8000, g729::kMode6400}) {
        ASSERT_EQ(g729::FrameCount(100), 2);
        // Two frames of 82 words each. The buffer is prefilled with 0x1234 so that any word left
        // unwritten would show.
        std::vector<int16_t> stream(164, 0x1234);
        g729::G729Encode(in.data(), stream.data(), 100, mode);
        // A frame is 80 samples, 10 ms at 8 kHz, so 8000 bit/s carries 80 bit words and 6400 bit/s
        // carries 64.
        const int16_t bits = mode == g729::kMode8000 ? 80 : 64;
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(stream[82 * f], 0x6B21);
            EXPECT_EQ(stream[82 * f + 1], bits);
            for (int k = 0; k < bits; ++k) {
                const int16_t w = stream[82 * f + 2 + k];
                // Every bit word must hold one of the two listed values.
                EXPECT_TRUE(w == 0x0081 || w == 0x007F) << f << " " << k;
            }
        }
        // The padded frame is what a full frame of those 20 samples and 60
        // zeros gives.
        std::vector<int16_t> padded(160, 0), full(164);
        std::copy(in.begin(), in.end(), padded.begin());
        g729::G729Encode(padded.data(), full.data(), 160, mode);
        // The comparison covers the whole first frame plus the second frame's two header words and
        // its bit words; the unused tail of a 6.4 kbit/s frame is not compared.
        EXPECT_TRUE(std::equal(full.begin(), full.begin() + 2 + 82 + bits, stream.begin())) << mode;
        std::vector<int16_t> out(100, 7);
        // Decoding to 100 samples must give the first 100 samples of decoding the padded
        // 160-sample stream.
        g729::G729Decode(stream.data(), out.data(), 100, mode);
        std::vector<int16_t> longer(160);
        g729::G729Decode(full.data(), longer.data(), 160, mode);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), longer.begin()));
        const auto viaCatalogue = RunCodec(mode == g729::kMode8000 ? kCodecG729 : kCodecG729D, in);
        EXPECT_EQ(viaCatalogue, out);
        if (mode == g729::kMode6400) {
            // Words 66..81 of a 6.4 kbit/s frame are never read (a 0 there
            // would otherwise erase the frame).
            for (int f = 0; f < 2; ++f) std::fill(stream.begin() + 82 * f + 66, stream.begin() + 82 * f + 82, int16_t{0});
            std::vector<int16_t> again(100);
            g729::G729Decode(stream.data(), again.data(), 100, mode);
            EXPECT_EQ(again, out);
        }
    }
}

TEST(PhoneCodecs, G729OutputComesFortySamplesLate) {
    // The coder looks 40 samples ahead: loud noise in the last 40 input
    // samples never reaches the output, and noise starting at sample 400
    // shows only from 440 on.
    std::vector<int16_t> tail(800, 0), middle(800, 0);
    // A linear congruential generator seeded with 1, so the noise is the same on every run. The
    // upper 16 bits, taken modulo 8000 and shifted down by 4000, give samples from -4000 to 3999.
    uint32_t state = 1;
    const auto noise = [&state](auto first, auto last) {
        for (auto it = first; it != last; ++it) {
            state = state * 1664525u + 1013904223u;
            *it = static_cast<int16_t>(static_cast<int>(state >> 16) % 8000 - 4000);
        }
    };
    noise(tail.end() - 40, tail.end());
    noise(middle.begin() + 400, middle.end());
    for (int codec : {kCodecG729, kCodecG729D}) {
        const auto fromTail = RunCodec(codec, tail);
        const auto fromMiddle = RunCodec(codec, middle);
        const auto peak = [](auto first, auto last) {
            int p = 0;
            for (auto it = first; it != last; ++it) p = std::max(p, std::abs(int(*it)));
            return p;
        };
        // A peak of at most 8 counts as silence.
        EXPECT_LE(peak(fromTail.begin(), fromTail.end()), 8) << codec;
        EXPECT_LE(peak(fromMiddle.begin(), fromMiddle.begin() + 440), 8) << codec;
        EXPECT_GT(peak(fromMiddle.begin() + 440, fromMiddle.end()), 200) << codec;
    }
}

TEST(PhoneCodecs, G729OutputsEqualTheReferenceDecoderOnVectorInputs) {
    SKIP_WITHOUT_SHARED("codec-vectors/g729");
    // The reference coder and decoder run on the same inputs (its files hold
    // only whole frames; the adapter codes the remainder too).
    const struct {
        int codec;
        const char* input;
        const char* output;
    } cases[] = {{kCodecG729, "codec-vectors/g729/main/SPEECH.IN", "codec-vectors/g729/main/SPEECH.PST"},
                 {kCodecG729, "codec-vectors/g729/annexd/testfile.raw", "codec-vectors/g729/annexd/testout.2"},
                 {kCodecG729D, "codec-vectors/g729/annexd/testfile.raw", "codec-vectors/g729/annexd/testout.1"}};
    for (const auto& c : cases) {
        const auto in = ReadPcm(c.input);
        const auto ref = ReadPcm(c.output);
        const auto out = RunCodec(c.codec, in);
        ASSERT_EQ(out.size(), in.size());
        // Reference outputs may be shorter than ours, and only their length is compared.
        ASSERT_LE(ref.size(), out.size());
        EXPECT_EQ(codec_test::FirstMismatch(std::vector<int16_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(ref.size())), ref), -1)
            << c.input << " -> " << c.output;
    }
    // The toggling mode through the in-memory stream: the reference bit
    // stream (its 66-word frames widened to 82) and output.
    const auto in = ReadPcm("codec-vectors/g729/annexd/testfile.raw");
    const auto bits = ReadPcm("codec-vectors/g729/annexd/testmid.3");
    const auto ref = ReadPcm("codec-vectors/g729/annexd/testout.3");
    const auto count = static_cast<int64_t>(in.size());
    // The stream is sized at kFrameWords words for each frame that FrameCount gives.
    std::vector<int16_t> stream(static_cast<size_t>(g729::FrameCount(count) * g729::kFrameWords));
    g729::G729Encode(in.data(), stream.data(), count, g729::kModeToggle);
    std::vector<int16_t> expected;
    for (size_t at = 0; at < bits.size();) {
        // The second word of each reference frame is its bit count. Frames with 64 bits take 66
        // words and the others 82, and each frame is padded with zeros to 82 words to match the
        // in-memory layout.
        const size_t n = bits[at + 1] == 64 ? 66 : 82;
        expected.insert(expected.end(), bits.begin() + static_cast<std::ptrdiff_t>(at), bits.begin() + static_cast<std::ptrdiff_t>(at + n));
        expected.resize(expected.size() + 82 - n, 0);
        at += n;
    }
    EXPECT_EQ(codec_test::FirstMismatch(stream, expected), -1);
    std::vector<int16_t> out(in.size());
    g729::G729Decode(stream.data(), out.data(), count, g729::kModeToggle);
    EXPECT_EQ(codec_test::FirstMismatch(out, ref), -1);
}

TEST(PhoneCodecs, VselpThroughTheCatalogue) {
    const auto in = codec_test::SpeechLike(65, 5);
    const auto out = RunCodec(kCodecVselp, in);
    // 65 samples come out as silence, while 2000 samples must give some nonzero output.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    const auto longer = codec_test::SpeechLike(2000, 5);
    const auto coded = RunCodec(kCodecVselp, longer);
    EXPECT_TRUE(std::any_of(coded.begin(), coded.end(), [](int16_t s) { return s != 0; }));
}

TEST(PhoneCodecs, PackG728Codewords) {
    // With kind 0, four 10-bit words are packed most significant bit first into 5 bytes; for
    // example, 0x201, 0x102, 0x084 and 0x048 give 80 50 22 10 48. Kind 1 stores one byte per word.
    // Kind 2 packs four 6-bit words into 3 bytes; for example, 0x21, 0x12, 0x0C and 0x05 give 85
    // 23 05.
    struct Case {
        int kind;
        uint16_t words[4];
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x3FF, 0, 0, 0}, {0xFF, 0xC0, 0x00, 0x00, 0x00}},
        {0, {0, 0, 0, 0x3FF}, {0x00, 0x00, 0x00, 0x03, 0xFF}},
        {0, {0x201, 0x102, 0x084, 0x048}, {0x80, 0x50, 0x22, 0x10, 0x48}},
        {1, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}},
        {2, {0x3F, 0, 0x3F, 0}, {0xFC, 0x0F, 0xC0}},
        {2, {0x21, 0x12, 0x0C, 0x05}, {0x85, 0x23, 0x05}},
    };
    for (const Case& c : cases) {
        uint8_t out[5] = {0};
        // The return value is the number of bytes written, and it sets how many bytes are
        // compared.
        const int n = PackG728Codewords(c.words, out, c.kind);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << "kind " << c.kind;
    }
}

// Each available codec's PESQ on the 8 kHz references, printed for the
// record; VSELP and GSM 06.10 (the same bit-rate class) within 0.3 of each
// other on the speech.
TEST(PhoneCodecs, PesqOnTheEightKilohertzReferences) {
    // The test is skipped when the shared PESQ references are absent.
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    const char* files[] = {"natA_8k_ref.wav", "synF1_8k_ref.wav", "synM1_8k_ref.wav"};
    std::vector<std::vector<int16_t>> refs;
    for (const char* f : files) {
        Wav w;
        // Each reference must be a mono 8000 Hz file.
        ASSERT_TRUE(w.LoadFile(testing_support::SharedPath(std::string("quality-vectors/pesq/") + f), WavKindSource));
        ASSERT_EQ(w.m_sampleRate, 8000u);
        ASSERT_EQ(w.m_channels, 1);
        refs.emplace_back(w.Samples16(), w.Samples16() + w.m_frames);
    }
    auto pesqOf = [](const std::vector<int16_t>& ref, const std::vector<int16_t>& deg) {
        std::vector<float> r(ref.begin(), ref.end()), d(deg.begin(), deg.end());
        // Both signals are passed as float copies, and the raw score is used.
        const pesq::PesqScore s = pesq::ComputePesq(r.data(), r.size(), d.data(), d.size(), 8000);
        EXPECT_TRUE(s.ok) << s.error;
        return s.raw;
    };
    std::vector<double> mean(kCodecCount, 0.0);
    for (int c = 0; c < kCodecCount; ++c) {
        // Unavailable codecs are skipped and keep a mean of 0.
        if (!CodecCatalog()[c]->Available()) continue;
        std::string line = CodecCatalog()[c]->Text() + ":";
        for (const auto& ref : refs) {
            const double p = pesqOf(ref, RunCodec(c, ref, 15));
            // Each score adds a third of its value, giving the average over the three references.
            mean[c] += p / refs.size();
            char buf[16];
            std::snprintf(buf, sizeof buf, " %.3f", p);
            line += buf;
        }
        std::printf("PESQ %s mean %.3f\n", line.c_str(), mean[c]);
    }
    // The two codecs in the same bit-rate class must score within 0.3 of each other on average.
    EXPECT_LT(std::fabs(mean[kCodecVselp] - mean[kCodecGsm]), 0.3);
}
