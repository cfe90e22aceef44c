/*
 * Tests the AAC bridge: encoding a Wav into an ADTS stream, parsing that stream frame by frame,
 * and decoding it into a target Wav through AacDecodeFile. Small helpers build stereo Wavs, encode
 * with a window control, TNS and bit rate, parse, and decode into a target prefilled with 0x5A5A
 * so that samples left unwritten show up. Walk noise and PeakLag check timing against the input.
 * Probe and FfmpegDecode compare with ffmpeg, and tests needing ffmpeg skip when it is absent. A
 * bit writer builds a frame by hand that holds every element type.
 */
#include "core/modules/compression/aac/AacBridge.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/modules/compression/RoundTripTestSupport.h"
#include "core/modules/compression/aac/AacAdts.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace roundtrip_test;

namespace {

std::unique_ptr<Wav> Stereo(const std::vector<int16_t>& interleaved, int rate = 44100) {
    return MakeWav16(interleaved, 2, rate);
}

// A refused encode fails the current test, but the result is still returned.
AacEncodeResult Encode(const Wav& w, int shortControl = AacWindowsNormal, bool tns = true, int64_t bitRate = 0) {
    AacEncoderSettings s;
    s.shortControl = shortControl;
    s.useTns = tns;
    s.bitRate = bitRate;
    AacEncodeResult r;
    std::string error;
    EXPECT_TRUE(AacEncode(w, s, r, error)) << error;
    return r;
}

std::vector<AdtsFrame> Parse(const std::vector<uint8_t>& stream) {
    std::vector<AdtsFrame> frames;
    std::string error;
    EXPECT_TRUE(ParseAdtsStream(stream.data(), stream.size(), frames, error)) << error;
    return frames;
}

std::vector<int16_t> Samples16Of(const Wav& w) {
    return std::vector<int16_t>(w.Samples16(), w.Samples16() + w.SampleCount());
}

// FAAD2's whole output of a stream: (frames - 1) x 1024 stereo frames.
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& stream, int64_t frames, int* rc = nullptr) {
    // Every target sample starts at 0x5A5A so samples the decoder never wrote can be counted.
    auto target = Stereo(std::vector<int16_t>(static_cast<size_t>(frames * 2), 0x5A5A));
    const int code = AacDecodeFile(stream, kAacObjectLow, 1, 0, 0, 0, target.get());
    if (rc) *rc = code;
    // Returns exactly frames stereo frames from the target, whatever was written into it.
    return std::vector<int16_t>(target->Samples16(), target->Samples16() + frames * 2);
}

// 2 s of silence at 44.1 kHz with a click at `at`, in both channels.
std::unique_ptr<Wav> ClickInSilence(int64_t at) {
    std::vector<int16_t> s(88200 * 2, 0);
    // 40 samples alternating ±20000, starting at frame at, are written to both channels of each
    // interleaved pair.
    for (int i = 0; i < 40; ++i) s[static_cast<size_t>((at + i) * 2)] = s[static_cast<size_t>((at + i) * 2 + 1)] =
                                     static_cast<int16_t>(i % 2 ? -20000 : 20000);
    return Stereo(s);
}

}  // namespace

TEST(AacBridge, ReadBlockConvertsWithinBounds) {
    const std::vector<int16_t> s16 = {1, -2, 3, -4, 5, -6, 7};
    const std::vector<uint8_t> s8 = {0, 128, 255, 1, 127};
    struct Case {
        int bits, count;
        int64_t k, end;
        std::vector<float> want;
    };
    // Block k starts at k × count and stops at end. {16,3,2,7} starts at 6 and yields only 7,
    // {16,2,1,3} stops at index 3 after one sample, and a block starting at or past end yields
    // nothing. 8-bit values become (v − 128) × 256: 255 → 32512, 1 → −32512, 127 → −256.
    const Case cases[] = {
        {16, 3, 0, 7, {1, -2, 3}},   {16, 3, 2, 7, {7}},   {16, 3, 3, 7, {}}, {16, 4, 1, 7, {5, -6, 7}},
        {16, 2, 1, 3, {3}},          {8, 2, 0, 5, {-32768, 0}}, {8, 2, 1, 5, {32512, -32512}}, {8, 2, 2, 5, {-256}},
        {8, 2, 9, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, count " << c.count << ", block " << c.k);
        // Filled with 99 so any write past the returned count is caught.
        std::vector<float> out(8, 99.0f);
        const int n = AacReadBlock(s16.data(), s8.data(), c.bits, out.data(), c.count, c.k, c.end);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        for (int i = 0; i < n; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], c.want[static_cast<size_t>(i)]);
        EXPECT_EQ(out[static_cast<size_t>(n)], 99.0f);  // nothing beyond
    }
    // In all three cases the maximum is 6 × the sampling rate, e.g. 44100 × 6 = 264600.
    EXPECT_EQ(AacMaxBitrate(44100), 264600);
    EXPECT_EQ(AacMaxBitrate(48000), 288000);
    EXPECT_EQ(AacMaxBitrate(8000), 48000);
}

TEST(AacBridge, EveryBlockIsCodedAndEveryFrameComesOut) {
    // Blocks = ceil(N / 1024); the encoder gives one frame more (its priming),
    // also for signals shorter than its look-ahead.
    for (int64_t n : {1, 100, 1024, 3000, 4096, 10240, 10241}) {
        SCOPED_TRACE(n);
        auto w = Stereo(Walk(n, 2, 3));
        const AacEncodeResult r = Encode(*w);
        // For example, 10241 samples make 11 blocks and 12 frames, and a single sample still makes
        // one block and two frames.
        EXPECT_EQ(r.blocks, (n + 1023) / 1024);
        EXPECT_EQ(r.frames, r.blocks + 1);
        const std::vector<AdtsFrame> frames = Parse(r.stream);
        ASSERT_EQ(static_cast<int>(frames.size()), r.frames);
        EXPECT_EQ(frames.back().offset + frames.back().length, r.stream.size());  // every byte kept
        for (const AdtsFrame& f : frames) {
            EXPECT_EQ(f.profile, 1);  // LC
            // Sampling index 4 is the ADTS table entry for 44100 Hz.
            EXPECT_EQ(f.samplingIndex, 4);
            EXPECT_EQ(f.channelConfiguration, 2);
            // One window sequence is recorded per channel, two for this stereo pair.
            EXPECT_EQ(f.windowSequences.size(), 2u);
        }
        // The decoder's output lines up with the input and covers all of it.
        const std::vector<int16_t> x = Samples16Of(*w);
        const std::vector<int16_t> y = DecodeAll(r.stream, n);
        // No 0x5A5A remains, so the decoder wrote every input frame.
        EXPECT_EQ(std::count(y.begin(), y.end(), 0x5A5A), 0);
        // Lags are compared only on signals long enough for 1500-frame margins at both ends and
        // lags up to ±300.
        if (n >= 10240) {
            EXPECT_EQ(PeakLag(x, y, 2, 0, 300, 1500), 0);
            EXPECT_EQ(PeakLag(x, y, 2, 1, 300, 1500), 0);
        }
    }
}

TEST(AacAdts, EveryHuffmanBookIsACompletePrefixCode) {
    for (int book = 0; book <= 11; ++book) {
        std::string why;
        EXPECT_TRUE(AacBookIsCompletePrefixCode(book, why)) << "book " << book << ": " << why;
    }
}

TEST(AacAdts, WindowsFollowTheClickAndTheWindowControl) {
    const int64_t click = 44100;  // in segment 43
    auto w = ClickInSilence(click);
    const int64_t m = click / 1024;
    for (bool tns : {false, true}) {
        SCOPED_TRACE(tns ? "TNS" : "no TNS");
        const std::vector<AdtsFrame> frames = Parse(Encode(*w, AacWindowsNormal, tns).stream);
        ASSERT_EQ(frames.size(), 87u + 1);  // ceil(88200 / 1024) blocks + 1
        // Frame s transforms segments s - 1 and s: frames m and m + 1 cover the click.
        const int near = frames[static_cast<size_t>(m)].windowSequences[0] == AacEightShort ||
                         frames[static_cast<size_t>(m + 1)].windowSequences[0] == AacEightShort;
        EXPECT_TRUE(near);
        for (size_t s = 0; s < frames.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "frame " << s);
            for (int ch = 0; ch < 2; ++ch) {
                const int seq = frames[s].windowSequences[static_cast<size_t>(ch)];
                // Away from the click, that is from frame 4 on and outside m − 3 .. m + 4, every
                // channel must use ONLY_LONG.
                if (s >= 4 && (static_cast<int64_t>(s) < m - 3 || static_cast<int64_t>(s) > m + 4)) {
                    EXPECT_EQ(seq, AacOnlyLong);
                }
                if (s == 0) continue;  // the first frame may be any
                const int before = frames[s - 1].windowSequences[static_cast<size_t>(ch)];
                // Consecutive windows must chain. ONLY_LONG or LONG_START follows ONLY_LONG or
                // LONG_STOP, and EIGHT_SHORT or LONG_STOP follows LONG_START or EIGHT_SHORT.
                if (seq == AacOnlyLong || seq == AacLongStart)
                    EXPECT_TRUE(before == AacOnlyLong || before == AacLongStop) << before << " -> " << seq;
                else
                    EXPECT_TRUE(before == AacLongStart || before == AacEightShort) << before << " -> " << seq;
            }
        }
        // Forcing long-only or short-only windows makes every channel of every frame use that one
        // sequence.
        for (auto [control, only] : {std::pair{AacWindowsLongOnly, AacOnlyLong}, {AacWindowsShortOnly, AacEightShort}})
            for (const AdtsFrame& f : Parse(Encode(*w, control, tns).stream))
                EXPECT_EQ(f.windowSequences, std::vector<int>({only, only}));
    }
}

TEST(AacAdts, ParserEndsEveryFrameOfOtherEncodersStreams) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/packages.txt)";
    // Noise in both channels with different clicks: the other encoder codes
    // noise substitution, intensity stereo and pairs without a common window.
    std::vector<int16_t> s = Walk(44100 * 3, 2, 9, 0.2);
    std::mt19937 rng(4);
    std::normal_distribution<double> hiss(0, 3000);
    // Adds Gaussian hiss, clamped to ±32000, before storing back as 16-bit samples.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(std::clamp(s[i] + hiss(rng), -32000.0, 32000.0));
    for (int64_t at : {30000, 70000, 110000})
        for (int i = 0; i < 30; ++i) s[static_cast<size_t>((at + i) * 2)] = static_cast<int16_t>(i % 2 ? 30000 : -30000);
    auto w = Stereo(s);
    TempDir dir;
    ASSERT_TRUE(w->SaveFile(dir.File("in.wav")));
    int pairs = 0, noise = 0, intensity = 0, frameCount = 0;
    // The three option sets turn noise substitution, intensity stereo, M/S and TNS on or off, at
    // different bit rates and with the fast coder.
    for (const char* options : {"-aac_pns 1 -aac_is 1 -aac_ms 0 -aac_tns 1 -b:a 48k",
                                "-aac_pns 0 -aac_is 0 -aac_ms 1 -aac_tns 0 -b:a 160k",
                                "-aac_coder fast -b:a 96k"}) {
        SCOPED_TRACE(options);
        const std::string out = dir.File("out.aac");
        const std::string log = RunAndRead("ffmpeg -nostdin -v error -i '" + dir.File("in.wav") + "' -c:a aac " +
                                           options + " -f adts -y '" + out + "' 2>&1");
        ASSERT_EQ(log, "");
        const std::vector<uint8_t> stream = ReadBytes(out);
        for (const AdtsFrame& f : Parse(stream)) {
            pairs += f.pairsWithoutCommonWindow;
            noise += f.noiseBands;
            intensity += f.intensityBands;
            ++frameCount;
        }
    }
    // Three runs of about 130 frames each (3 s at 44.1 kHz in 1024-sample frames) must all parse.
    EXPECT_GT(frameCount, 300);
    // Each of the three features must appear at least once across the streams.
    EXPECT_GT(pairs, 0);
    EXPECT_GT(noise, 0);
    EXPECT_GT(intensity, 0);
}

TEST(AacAdts, DamagedFramesAreRefusedNotOverrun) {
    auto w = Stereo(Walk(5000, 2, 1));
    const std::vector<uint8_t> stream = Encode(*w).stream;
    const std::vector<AdtsFrame> frames = Parse(stream);
    ASSERT_GE(frames.size(), 3u);
    std::vector<AdtsFrame> got;
    std::string error;
    // Cut inside the second frame.
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(frames[1].offset + 20));
    EXPECT_FALSE(ParseAdtsStream(cut.data(), cut.size(), got, error));
    // The first frame parses and is kept, and the error names the second frame by its zero-based
    // index 1.
    EXPECT_EQ(got.size(), 1u);
    EXPECT_NE(error.find("frame 1"), std::string::npos);
    // A frame length one byte short: ID_END no longer ends the frame.
    std::vector<uint8_t> shorter(stream.begin(), stream.begin() + static_cast<long>(frames[0].length));
    const size_t len = frames[0].length - 1;
    // The 13-bit ADTS frame length spans the low 2 bits of byte 3, all of byte 4 and the top 3
    // bits of byte 5; these three lines write len into it.
    shorter[3] = static_cast<uint8_t>((shorter[3] & 0xFC) | (len >> 11));
    shorter[4] = static_cast<uint8_t>((len >> 3) & 0xFF);
    shorter[5] = static_cast<uint8_t>((shorter[5] & 0x1F) | ((len & 7) << 5));
    // Only len bytes are passed, so the buffer matches the new length and only the element parse
    // can fail.
    EXPECT_FALSE(ParseAdtsStream(shorter.data(), len, got, error));
    // Garbage.
    const std::vector<uint8_t> junk(500, 0xFF);
    // Every byte is 0xFF, so the sync pattern is present throughout, yet the stream must be
    // refused.
    EXPECT_FALSE(ParseAdtsStream(junk.data(), junk.size(), got, error));
}

TEST(AacBridge, DecodersAgreeOnEveryStreamWeMake) {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/packages.txt)";
    const int64_t n = 30000;
    auto w = Stereo(Walk(n, 2, 21));
    // Each window control is tried at bit rate 0 and at 128000.
    for (int control : {AacWindowsNormal, AacWindowsLongOnly, AacWindowsShortOnly})
        for (int64_t bitRate : {0, 128000}) {
            SCOPED_TRACE(testing::Message() << "windows " << control << ", bit rate " << bitRate);
            const AacEncodeResult r = Encode(*w, control, true, bitRate);
            EXPECT_EQ(Probe(r.stream, ".aac"), "aac,44100,2\n");
            int rc = -1;
            const int64_t decoded = (r.frames - 1) * 1024;
            const std::vector<int16_t> faad = DecodeAll(r.stream, decoded, &rc);
            EXPECT_EQ(rc, 0);
            bool ok = false;
            const std::vector<int16_t> other = FfmpegDecode(r.stream, ".aac", ok);
            EXPECT_TRUE(ok);
            // Some ffmpeg versions give out the priming frame that FAAD2 holds
            // back; Debian 12's drops it itself.
            const size_t extra = other.size() - faad.size();
            // 2048 values are exactly one extra frame of 1024 stereo samples.
            ASSERT_TRUE(extra == 0 || extra == 2048) << other.size();
            int largest = 0;
            for (size_t i = 0; i < faad.size(); ++i) largest = std::max(largest, std::abs(faad[i] - other[i + extra]));
            // The two decoders may differ by at most 4 in any sample.
            EXPECT_LE(largest, 4);
        }
}

TEST(AacBridge, DecoderInputEdgesLeaveTheTargetSafe) {
    auto w = Stereo(Walk(6000, 2, 2));
    const std::vector<uint8_t> stream = Encode(*w).stream;
    const std::vector<int16_t> plain = DecodeAll(stream, 6000);

    // An empty stream: the decoder cannot start; the target keeps its samples.
    auto target = Stereo(std::vector<int16_t>(200, 7));
    std::string message;
    EXPECT_EQ(AacDecodeFile({}, kAacObjectLow, 1, 0, 0, 0, target.get(), &message), 1);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Samples16Of(*target), std::vector<int16_t>(200, 7));

    // An ID3v1 trailer ends the stream without an error; an ID3v2 tag in front is skipped.
    std::vector<uint8_t> tagged = stream;
    // The trailer is "TAG" and text, padded with zeros to 128 bytes.
    const char tag[] = "TAGtitle";
    tagged.insert(tagged.end(), tag, tag + 8);
    tagged.resize(tagged.size() + 120, 0);
    int rc = -1;
    EXPECT_EQ(DecodeAll(tagged, 6000, &rc), plain);
    EXPECT_EQ(rc, 0);
    // An ID3v2 header whose syncsafe size is 20, then 20 zero bytes, 30 bytes in all before the
    // stream.
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    id3.resize(30, 0);
    id3.insert(id3.end(), stream.begin(), stream.end());
    EXPECT_EQ(DecodeAll(id3, 6000, &rc), plain);
    EXPECT_EQ(rc, 0);
    // A tag that claims more than is held: the skip stops at the bytes held.
    std::vector<uint8_t> huge = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    huge.resize(5000, 0);
    DecodeAll(huge, 6000, &rc);

    // A stream cut short: what was decoded is written, the rest keeps its value.
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    const std::vector<int16_t> partial = DecodeAll(cut, 6000);
    // The last sample keeps the 0x5A5A fill.
    EXPECT_EQ(partial.back(), 0x5A5A);
    // The first 2048 values, 1024 stereo frames, match the full decoding.
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + 2048, plain.begin()));

    // A frame never writes past the target's end.
    auto small = Stereo(std::vector<int16_t>(10, 3));
    AacDecodeFile(stream, kAacObjectLow, 1, 0, 0, 0, small.get());
    EXPECT_EQ(small->SampleCount(), 10);
}

namespace {

// MSB-first bit writer for hand-made frames.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    // Writes the low n bits of value, highest first. A zero byte is appended at each byte
    // boundary, and set bits are ORed in at position bits % 8 from the top.
    void Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
        }
    }
    // Pads with zero bits to the next byte boundary and does nothing when already aligned.
    void Align() {
        while (bits % 8) Put(0, 1);
    }
};

// An individual channel stream without bands (max_sfb 0), ics_info included.
void EmptyChannelStream(BitWriter& w, int windowSequence) {
    w.Put(100, 8);  // global gain
    w.Put(0, 1);    // reserved
    w.Put(static_cast<uint32_t>(windowSequence), 2);
    w.Put(0, 1);  // shape
    // EIGHT_SHORT takes a 4-bit max_sfb and 7 grouping bits; other sequences take a 6-bit max_sfb
    // and the predictor flag.
    if (windowSequence == AacEightShort) {
        w.Put(0, 4);
        w.Put(0x5A, 7);  // grouping
    } else {
        w.Put(0, 6);
        w.Put(0, 1);  // no predictor
    }
    w.Put(0, 3);  // no pulse, TNS or gain control
}

std::vector<uint8_t> HandMadeFrame(bool crc) {
    BitWriter body;
    // Element ids take 3 bits and instance tags 4; this SCE has tag 1.
    body.Put(0, 3), body.Put(1, 4), EmptyChannelStream(body, AacEightShort);  // SCE
    // CPE with a common LONG_START window and no M/S.
    body.Put(1, 3), body.Put(2, 4), body.Put(1, 1);
    body.Put(0, 1), body.Put(AacLongStart, 2), body.Put(1, 1), body.Put(0, 6), body.Put(0, 1);
    // ms_mask_present 0, then each channel's global gain of 90 and three clear flags.
    body.Put(0, 2);
    for (int ch = 0; ch < 2; ++ch) body.Put(90, 8), body.Put(0, 3);
    // CCE coupled to one element: no channel of its own.
    body.Put(2, 3), body.Put(0, 4), body.Put(0, 1), body.Put(0, 3), body.Put(0, 1), body.Put(1, 4);
    // cc_domain, the gain sign and the 2-bit gain scale, all 0, come before the coupling channel's
    // own stream.
    body.Put(0, 4);
    EmptyChannelStream(body, AacOnlyLong);
    body.Put(3, 3), body.Put(0, 4), EmptyChannelStream(body, AacLongStop);  // LFE
    // DSE, byte-aligned, 3 bytes.
    body.Put(4, 3), body.Put(0, 4), body.Put(1, 1), body.Put(3, 8), body.Align();
    body.Put(0xABCDEF, 24);
    // PCE: one front CPE, no mixdowns, a 2-byte comment.
    body.Put(5, 3), body.Put(0, 4), body.Put(1, 2), body.Put(4, 4);
    // One front element and no side, back, LFE, associated data or coupling elements.
    body.Put(1, 4), body.Put(0, 4), body.Put(0, 4), body.Put(0, 2), body.Put(0, 3), body.Put(0, 4);
    // The three mixdown flags are clear, then the front element is_cpe 1 with tag 0, then
    // alignment.
    body.Put(0, 3), body.Put(1, 1), body.Put(0, 4), body.Align();
    body.Put(2, 8), body.Put(0x6869, 16);
    // FIL with an escaped count: 15 + 3 - 1 = 17 bytes.
    body.Put(6, 3), body.Put(15, 4), body.Put(3, 8);
    for (int i = 0; i < 17; ++i) body.Put(0xA5, 8);
    // ID_END, then zero padding to a byte boundary.
    body.Put(7, 3), body.Align();

    // The header's frame length counts the 7 header bytes, the 2-byte CRC when present, and the
    // body.
    const size_t length = 7 + (crc ? 2 : 0) + body.bytes.size();
    BitWriter f;
    // Sync word, ID bit 1, layer 0, protection_absent set only without CRC, profile 1, sampling
    // index 4 and private bit 0.
    f.Put(0xFFF, 12), f.Put(1, 1), f.Put(0, 2), f.Put(crc ? 0 : 1, 1), f.Put(1, 2), f.Put(4, 4), f.Put(0, 1);
    // Channel configuration 0, four zero flag bits, the 13-bit length, buffer fullness 0x7FF and
    // one raw data block.
    f.Put(0, 3), f.Put(0, 4), f.Put(static_cast<uint32_t>(length), 13), f.Put(0x7FF, 11), f.Put(0, 2);
    if (crc) f.Put(0x1234, 16);
    f.bytes.insert(f.bytes.end(), body.bytes.begin(), body.bytes.end());
    return f.bytes;
}

}  // namespace

TEST(AacAdts, EveryElementTypeIsReadToTheFramesEnd) {
    for (bool crc : {false, true}) {
        SCOPED_TRACE(crc ? "with CRC" : "without CRC");
        const std::vector<uint8_t> frame = HandMadeFrame(crc);
        std::vector<AdtsFrame> frames;
        std::string error;
        ASSERT_TRUE(ParseAdtsStream(frame.data(), frame.size(), frames, error)) << error;
        ASSERT_EQ(frames.size(), 1u);
        // SCE, CPE (two channels), LFE; the coupling element is no channel.
        EXPECT_EQ(frames[0].windowSequences,
                  std::vector<int>({AacEightShort, AacLongStart, AacLongStart, AacLongStop}));
        // The header's channel configuration 0 is reported as it stands.
        EXPECT_EQ(frames[0].channelConfiguration, 0);
        // One byte more or less in the frame and ID_END no longer ends it.
        std::vector<uint8_t> longer = frame;
        longer.push_back(0);
        const size_t len = longer.size();
        // The length field is rewritten to the longer size, bit by bit as in the damaged-frame
        // test.
        longer[3] = static_cast<uint8_t>((longer[3] & 0xFC) | (len >> 11));
        longer[4] = static_cast<uint8_t>((len >> 3) & 0xFF);
        longer[5] = static_cast<uint8_t>((longer[5] & 0x1F) | ((len & 7) << 5));
        EXPECT_FALSE(ParseAdtsStream(longer.data(), longer.size(), frames, error));
    }
}
