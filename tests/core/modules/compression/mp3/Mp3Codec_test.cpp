/*
 * Tests the MP3 encoder, decoder and module against the MPEG audio frame format. Frames() walks an
 * encoded stream header by header and fails the test unless the frames cover every byte. The codec
 * tests check each header field for every sample rate and mode, and that a round trip keeps the
 * length and alignment. They also check that ffmpeg decodes the same stream to nearly the same
 * samples. The module tests cover output naming, the report, repeatability, 8-bit input, the mode
 * texts and refusal of unsupported rates.
 */
#include "core/modules/compression/mp3/Mp3Codec.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/modules/compression/RoundTripTestSupport.h"
#include "core/modules/compression/mp3/Mp3Module.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace roundtrip_test;

namespace {

// The fields of one MPEG audio frame header.
struct Header {
    // The fields are in the order they sit in the 32-bit header word, from the version bits down
    // to the emphasis bits. The two mode-extension bits are not kept.
    int versionBits, layerBits, protection, bitrateIndex, rateIndex, padding, priv, mode, copyright, original,
        emphasis;
    // This includes the padding byte when the padding bit is set.
    size_t bytes;  // frame length from the header (Layer III)
};

// Indexed by [lsf][rateIndex]. Row 0 holds the MPEG-1 rates (version bits 3) and row 1 the
// lower-rate MPEG-2 set.
constexpr int kRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};
// Indexed by [lsf][bitrateIndex]. Index 0 (free format) and 15 are rejected in Frames(), so 15
// entries cover every accepted index.
constexpr int kKbps[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                              {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};

// Splits a stream into frames; fails the test unless every byte belongs to a
// frame that starts with a sync word (no tag, no trailer).
std::vector<Header> Frames(const std::vector<uint8_t>& s) {
    std::vector<Header> frames;
    size_t pos = 0;
    // The loop stops once fewer than 4 bytes remain. Such a leftover leaves pos short of the size,
    // so the final EXPECT_EQ fails.
    while (pos + 4 <= s.size()) {
        // Assembles the header big-endian. Widening the first byte to uint32_t keeps the shift by
        // 24 from overflowing a signed int.
        const uint32_t h = (uint32_t{s[pos]} << 24) | (s[pos + 1] << 16) | (s[pos + 2] << 8) | s[pos + 3];
        // The top 11 bits must all be set to form the frame sync.
        if ((h >> 21) != 0x7FF) {
            ADD_FAILURE() << "no sync at byte " << pos;
            return frames;
        }
        Header f{static_cast<int>((h >> 19) & 3), static_cast<int>((h >> 17) & 3), static_cast<int>((h >> 16) & 1),
                 static_cast<int>((h >> 12) & 15), static_cast<int>((h >> 10) & 3), static_cast<int>((h >> 9) & 1),
                 static_cast<int>((h >> 8) & 1), static_cast<int>((h >> 6) & 3), static_cast<int>((h >> 3) & 1),
                 static_cast<int>((h >> 2) & 1), static_cast<int>(h & 3), 0};
        // Version bits 3 means MPEG-1. Any other value selects the low-sampling-frequency row of
        // both tables.
        const int lsf = f.versionBits == 3 ? 0 : 1;
        if (f.rateIndex > 2 || f.bitrateIndex == 0 || f.bitrateIndex == 15) {
            ADD_FAILURE() << "bad header at byte " << pos;
            return frames;
        }
        // Length = 144 × bitrate / rate for MPEG-1 (72 for lsf), truncated, plus the padding byte.
        // For 32 kbit/s at 44100 Hz this is 4608000 / 44100 = 104 bytes, or 105 with padding.
        f.bytes = static_cast<size_t>((lsf ? 72 : 144) * 1000 * kKbps[lsf][f.bitrateIndex] / kRates[lsf][f.rateIndex] +
                                      f.padding);
        frames.push_back(f);
        // A wrong length lands on a byte without a sync word, which fails the test at the next
        // pass.
        pos += f.bytes;
    }
    // A pos past the end means the last frame's stated length runs beyond the stream.
    EXPECT_EQ(pos, s.size()) << "the last frame does not end the stream";
    return frames;
}

}  // namespace

TEST(Mp3Codec, HeadersCarryTheFixedParametersFieldByField) {
    struct Case {
        int rate, channels;
        char letter;
        int versionBits, bitrateIndex, rateIndex, modeBits;
    };
    // Each row gives the encoder's mode letter and the header bits it must produce. In MPEG, mode
    // bits 0, 1, 2 and 3 mean stereo, joint stereo, dual channel and single channel. Bitrate index
    // 1 in the MPEG-1 row and 4 in the lsf row both mean the 32 kbit/s passed below.
    const Case cases[] = {
        {44100, 1, 'i', 3, 1, 0, 3}, {48000, 2, 's', 3, 1, 1, 0}, {32000, 2, 'D', 3, 1, 2, 2},
        {44100, 2, 'j', 3, 1, 0, 1}, {22050, 1, 'd', 2, 4, 0, 2}, {24000, 2, 'I', 2, 4, 1, 3},
        {16000, 1, 's', 2, 4, 2, 0}, {44100, 2, 'x', 3, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, mode " << c.letter);
        // Half a second plus 333 samples, so the input is not a whole number of frames. At 44100
        // Hz that is 22383 samples.
        const int64_t n = c.rate / 2 + 333;
        const std::vector<int16_t> x = Walk(n, c.channels, 7);
        std::vector<uint8_t> stream;
        Mp3StreamInfo info;
        std::string error;
        ASSERT_TRUE(Mp3Encode(x.data(), c.channels, n, c.rate, 32, c.letter, stream, info, error)) << error;
        const std::vector<Header> frames = Frames(stream);
        ASSERT_GT(frames.size(), 3u);
        EXPECT_EQ(static_cast<int>(frames.size()), info.frames);
        EXPECT_EQ(info.samplesPerFrame, c.versionBits == 3 ? 1152 : 576);
        // The exact mean frame length. At 44100 Hz it is 104.49 bytes, so about every other frame
        // needs padding. At 48000 Hz it is exactly 96, so no frame is padded.
        const double exactBytes = (c.versionBits == 3 ? 144.0 : 72.0) * 32000.0 / c.rate;
        double total = 0;
        for (size_t k = 0; k < frames.size(); ++k) {
            const Header& f = frames[k];
            SCOPED_TRACE(testing::Message() << "frame " << k);
            EXPECT_EQ(f.versionBits, c.versionBits);
            EXPECT_EQ(f.layerBits, 1);   // Layer III
            EXPECT_EQ(f.protection, 1);  // no CRC
            EXPECT_EQ(f.bitrateIndex, c.bitrateIndex);
            EXPECT_EQ(f.rateIndex, c.rateIndex);
            EXPECT_EQ(f.mode, c.modeBits);
            EXPECT_EQ(f.priv, 0);
            EXPECT_EQ(f.copyright, 0);
            EXPECT_EQ(f.original, 0);
            EXPECT_EQ(f.emphasis, 0);
            // Padding slots keep the running length within one slot of the exact one.
            total += static_cast<double>(f.bytes);
            // Comparing the running sum, not each frame, shows that padding never lets the drift
            // reach a whole byte.
            EXPECT_LT(std::abs(total - exactBytes * static_cast<double>(k + 1)), 1.0);
        }
    }
}

TEST(Mp3Codec, RoundTripKeepsLengthAndAlignmentInEveryModeAndBothDecodersAgree) {
    struct Case {
        int rate, channels;
        char letter;
    };
    // The cases cover both the MPEG-1 and lsf rates, mono input in multichannel modes and stereo
    // input in mono mode.
    const Case cases[] = {{44100, 1, 'i'}, {44100, 2, 's'}, {44100, 2, 'j'}, {22050, 2, 'd'},
                          {22050, 1, 'j'}, {16000, 2, 'i'}, {48000, 1, 's'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, mode " << c.letter);
        // 44100 + 1234 = 45334 samples, which is not a multiple of 1152.
        const int64_t n = c.rate + 1234;  // not a whole number of frames
        const std::vector<int16_t> x = Walk(n, c.channels, 11);
        std::vector<int16_t> y;
        Mp3StreamInfo info;
        std::string error;
        // Note the argument order here: the bitrate and the mode letter come before the channel
        // count, unlike in Mp3Encode.
        ASSERT_TRUE(Mp3EncodeAndDecode(x.data(), 32, c.letter, c.channels, n, c.rate, y, info, error)) << error;
        ASSERT_EQ(y.size(), x.size());
        // A peak lag of 0 means the encoder delay has been removed from y.
        for (int ch = 0; ch < c.channels; ++ch) EXPECT_EQ(PeakLag(x, y, c.channels, ch, 600, 2000), 0);

        // How the channels were put together, from the stream decoded on its own.
        std::vector<uint8_t> stream;
        // Encodes again to get the raw stream; this call overwrites info.
        ASSERT_TRUE(Mp3Encode(x.data(), c.channels, n, c.rate, 32, c.letter, stream, info, error));
        std::vector<int16_t> pcm;
        int decodedChannels = 0, decodedRate = 0;
        ASSERT_TRUE(Mp3Decode(stream, pcm, decodedChannels, decodedRate, error)) << error;
        EXPECT_EQ(decodedRate, c.rate);
        EXPECT_EQ(decodedChannels, info.codedChannels);
        // The raw decode still holds delaySamples leading samples, so it must cover n frames after
        // them.
        ASSERT_GE(pcm.size() / decodedChannels, static_cast<size_t>(n + info.delaySamples));
        for (int64_t i = 0; i < n; i += 97) {
            // Checks every 97th frame, indexing the interleaved decode past the delay.
            const int16_t* d = &pcm[static_cast<size_t>((i + info.delaySamples) * decodedChannels)];
            // Stereo input coded as one channel: both output channels equal the single decoded
            // channel.
            if (c.channels == 2 && decodedChannels == 1) {
                EXPECT_EQ(y[2 * i], d[0]);
                EXPECT_EQ(y[2 * i + 1], d[0]);
            } else if (c.channels == 1 && decodedChannels == 2) {
                EXPECT_EQ(y[i], (d[0] + d[1]) / 2);
            } else {
                for (int ch = 0; ch < c.channels; ++ch) EXPECT_EQ(y[i * c.channels + ch], d[ch]);
            }
        }

        // ffmpeg decodes the same stream to the same samples (within rounding).
        if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/packages.txt)";
        // Probe is expected to return "codec,rate,channels" followed by a newline.
        EXPECT_EQ(Probe(stream, ".mp3"), "mp3," + std::to_string(c.rate) + "," + std::to_string(decodedChannels) + "\n");
        bool ok = false;
        const std::vector<int16_t> other = FfmpegDecode(stream, ".mp3", ok);
        EXPECT_TRUE(ok);
        ASSERT_GE(other.size(), static_cast<size_t>(n * decodedChannels));
        int largest = 0;
        // Both decodes come from the same stream, so they are compared from the start without
        // shifting by the delay.
        for (size_t i = 0; i < static_cast<size_t>(n * decodedChannels); ++i)
            largest = std::max(largest, std::abs(other[i] - pcm[i]));
        EXPECT_LE(largest, 2);
    }
}

TEST(Mp3Module, ApplyNamesOutputsKeepsFormatAndRepeatsExactly) {
    const std::vector<int16_t> x = Walk(30000, 1, 3);
    auto mono = MakeWav16(x, 1, 44100);
    mono->m_name = "voice";
    Mp3Outputs a, b;
    std::string error;
    // Running twice on the same input checks that Apply is deterministic.
    ASSERT_TRUE(RunMp3(*mono, "Mono", a, error)) << error;
    ASSERT_TRUE(RunMp3(*mono, "Mono", b, error)) << error;
    EXPECT_EQ(a.decoded->m_name, "voice (MP3) Output Wav");
    ASSERT_TRUE(a.difference);
    EXPECT_EQ(a.difference->m_name, "(DIFF) voice (MP3) Output Wav");
    EXPECT_EQ(a.difference->GetKind(), WavKindDifference);
    EXPECT_EQ(a.decoded->m_frames, mono->m_frames);
    EXPECT_EQ(SamplesOf(*a.decoded), SamplesOf(*b.decoded));  // two Applies give one result
    EXPECT_NE(a.report.find("MPEG-1 Layer III, 32 kbit/s"), std::string::npos);
    EXPECT_EQ(std::count(a.report.begin(), a.report.end(), '\n'), 2);
    EXPECT_NE(a.decoded->m_info.find(a.report), std::string::npos);
    // 9 is the length of "DIFF:\r\n\r\n". The difference's info must end with that marker followed
    // by the report.
    EXPECT_EQ(a.difference->m_info.rfind("DIFF:\r\n\r\n" + a.report), a.difference->m_info.size() - a.report.size() - 9);
    // The difference is the input minus the output.
    const auto in = SamplesOf(*mono), out = SamplesOf(*a.decoded), diff = SamplesOf(*a.difference);
    // The clamp matters because a difference can leave the 16-bit range: 30000 − (−10000) = 40000
    // stores as 32767.
    for (size_t i = 0; i < in.size(); i += 101) EXPECT_EQ(diff[i], std::clamp(in[i] - out[i], -32768, 32767));

    // An 8-bit stereo signal at 22050 Hz comes back 8-bit stereo of the same length.
    std::vector<uint8_t> bytes;
    // Converts to unsigned 8-bit: the high byte plus 128. For example, −32768 maps to 0.
    for (int16_t v : Walk(9000, 2, 5, 0.3)) bytes.push_back(static_cast<uint8_t>((v >> 8) + 128));
    auto eight = MakeWav8(bytes, 2, 22050);
    Mp3Outputs c;
    ASSERT_TRUE(RunMp3(*eight, "Joint Stereo", c, error)) << error;
    EXPECT_EQ(c.decoded->m_bitsPerSample, 8);
    EXPECT_EQ(c.decoded->m_channels, 2);
    EXPECT_EQ(c.decoded->m_frames, 9000);
    // 22050 Hz is an lsf rate, hence MPEG-2 with 576 samples per frame.
    EXPECT_NE(c.report.find("MPEG-2 Layer III"), std::string::npos);
    EXPECT_NE(c.report.find("576 samples per frame"), std::string::npos);
}

TEST(Mp3Module, EveryModeTextReachesTheStream) {
    auto stereo = MakeWav16(Walk(5000, 2, 4), 2, 32000);
    const std::pair<const char*, const char*> modes[] = {{"Mono", "single channel, 1 channel coded"},
                                                         {"Dual Chanel", "dual channel, 2 channels coded"},
                                                         {"Stereo", "stereo, 2 channels coded"},
                                                         {"Joint Stereo", "joint stereo, 2 channels coded"}};
    // Every mode runs on the same 32 kHz stereo input, so only the mode text varies.
    for (auto [text, line] : modes) {
        Mp3Outputs out;
        std::string error;
        ASSERT_TRUE(RunMp3(*stereo, text, out, error)) << error;
        EXPECT_NE(out.report.find(std::string("Mode\t: ") + line), std::string::npos) << text;
    }
}

TEST(Mp3Module, RateOutsideTheSixIsRefusedWithoutOutputs) {
    // None of these rates is among the six in kRates.
    for (int rate : {8000, 11025, 96000}) {
        auto w = MakeWav16(Walk(4000, 1, 1), 1, rate);
        Mp3Outputs out;
        std::string error;
        EXPECT_FALSE(RunMp3(*w, "Stereo", out, error));
        EXPECT_NE(error.find(std::to_string(rate) + " Hz is not a legal sample rate"), std::string::npos);
        // A refusal leaves both outputs null.
        EXPECT_FALSE(out.decoded);
        EXPECT_FALSE(out.difference);
    }
}
