/*
 * Tests the WAV reader and writer of Wav in three ways: saving signals and loading them back,
 * checking the written bytes at fixed offsets, and loading files built byte by byte. The helpers
 * in the anonymous namespace build little-endian RIFF pieces. Chunk writes an id, a size and a
 * body, with a pad byte after an odd body. FmtChunk, InfoList and Riff build on it to make the
 * format chunk, a LIST/INFO chunk and the outer RIFF/WAVE chunk. Each malformed input must fail
 * with a single message naming the file and the reason, and must leave the Wav empty. When sox is
 * installed, the last test compares the loaded samples with the raw bytes sox decodes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "core/signal/Wav.h"
#include "core/signal/WaveFile.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Reads a little-endian 32-bit value at byte offset at. The top byte is cast to uint32_t first, so
// shifting it by 24 cannot overflow a signed int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Appends v least significant byte first, the order RIFF uses for sizes and fields.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

// Builds a format chunk with a 16-byte body. The block size is channels times bits over 8 unless
// align is given, and the byte rate is rate times block size. For example, 2 channels of 16 bits
// at 8000 Hz give a block of 4 and 32000 bytes per second. Passing align lets a test write a block
// size that disagrees with the other fields.
std::vector<uint8_t> FmtChunk(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits, uint16_t align = 0) {
    std::vector<uint8_t> c;
    PutId(c, "fmt ");
    Put32(c, 16);
    Put16(c, tag);
    Put16(c, ch);
    Put32(c, rate);
    const uint16_t a = align ? align : static_cast<uint16_t>(ch * bits / 8);
    Put32(c, rate * a);
    Put16(c, a);
    Put16(c, bits);
    return c;
}

// Writes the id, the size and the body. A non-negative declared replaces the true body size, so a
// test can write sizes that do not match the bytes. An odd body is followed by one zero pad byte
// that the size field does not count.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, int64_t declared = -1) {
    std::vector<uint8_t> c;
    PutId(c, id);
    Put32(c, declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1) c.push_back(0);
    return c;
}

// Builds a LIST chunk whose body is "INFO" followed by one item per pair. Each text ends in a zero
// byte, and Chunk pads odd items: "ab" gives a 3-byte item plus a pad, while "abc" gives a 4-byte
// item.
std::vector<uint8_t> InfoList(const std::vector<std::pair<const char*, std::string>>& items) {
    std::vector<uint8_t> body;
    PutId(body, "INFO");
    for (auto& [id, text] : items) {
        std::vector<uint8_t> t(text.begin(), text.end());
        t.push_back(0);
        auto c = Chunk(id, t);
        body.insert(body.end(), c.begin(), c.end());
    }
    return Chunk("LIST", body);
}

// Places the chunks, in the order given, after "WAVE" inside a RIFF chunk; declared overrides the
// RIFF size.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks, int64_t declared = -1) {
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    for (auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk("RIFF", body, declared);
}

// Little-endian 16-bit PCM bytes; the cast to uint16_t keeps the two's complement bit pattern.
std::vector<uint8_t> Pcm16(std::initializer_list<int16_t> v) {
    std::vector<uint8_t> b;
    for (int16_t s : v) Put16(b, static_cast<uint16_t>(s));
    return b;
}

}  // namespace

TEST(WaveFile, SaveAndLoadRoundTripKeepsSamplesFormatAndInfo) {
    TempDir dir;
    std::mt19937 rng(1);
    for (int bits : {8, 16})
        for (int ch : {1, 2}) {
            std::unique_ptr<Wav> w;
            if (bits == 16) {
                // Each signal has 501 frames, an odd count. The 16-bit case draws 1002 values and
                // keeps the first 501 per channel.
                std::vector<int16_t> s(2 * 501);
                for (auto& v : s) v = static_cast<int16_t>(rng());
                w = MakeWav16(std::vector<int16_t>(s.begin(), s.begin() + 501 * ch), ch, 22050);
            } else {
                std::vector<uint8_t> s(501 * ch);
                for (auto& v : s) v = static_cast<uint8_t>(rng());
                w = MakeWav8(s, ch, 11025);
            }
            // Multi-line text with CRLF line ends and tabs must come back unchanged through the
            // INFO chunk.
            w->m_info = "PCM module has been applied :\r\n\r\nBits\t: 4\r\n";
            const std::string path = dir.File("round-" + std::to_string(bits) + "-" + std::to_string(ch) + ".wav");
            ASSERT_TRUE(w->SaveFile(path));
            Wav back;
            ASSERT_TRUE(back.LoadFile(path, WavKindSource));
            EXPECT_EQ(SamplesOf(back), SamplesOf(*w));
            EXPECT_EQ(back.m_channels, ch);
            EXPECT_EQ(back.m_bitsPerSample, bits);
            EXPECT_EQ(back.m_sampleRate, w->m_sampleRate);
            EXPECT_EQ(back.m_info, w->m_info);
            EXPECT_EQ(back.m_kind, WavKindSource);
            // The loaded name is the file name without its folder and its .wav extension.
            EXPECT_EQ(back.m_name, "round-" + std::to_string(bits) + "-" + std::to_string(ch));
        }
}

TEST(WaveFile, LongFileLoadsExactlyWithItsPeak) {
    // Long enough to be read in many pieces by several threads; the loudest
    // sample sits in one piece near the end, and 8-bit data has an odd length.
    TempDir dir;
    for (int bits : {16, 8}) {
        // 6,000,001 stereo 16-bit frames make 24,000,004 bytes. 20,000,001 mono 8-bit frames make
        // an odd byte count, so that data chunk ends with a pad byte.
        const int64_t frames = bits == 16 ? 6'000'001 : 20'000'001;
        std::unique_ptr<Wav> w;
        std::mt19937 rng(5);
        if (bits == 16) {
            std::vector<int16_t> s(static_cast<size_t>(2 * frames));
            for (auto& v : s) v = static_cast<int16_t>(static_cast<int>(rng() % 2001) - 1000);
            // The other samples stay within ±1000, so this one, 12345 values from the end, alone
            // sets the peak magnitude of 30000.
            s[s.size() - 12345] = -30000;
            w = MakeWav16(s, 2, 44100);
        } else {
            std::vector<uint8_t> s(static_cast<size_t>(frames));
            // 8-bit samples are unsigned around 128, so values 100 to 156 stay within 28 of it.
            // The 3 placed below lies 125 from 128, which is the expected peak.
            for (auto& v : s) v = static_cast<uint8_t>(100 + rng() % 57);
            s[s.size() - 777] = 3;
            w = MakeWav8(s, 1, 44100);
        }
        const std::string path = dir.File("long" + std::to_string(bits) + ".wav");
        ASSERT_TRUE(w->SaveFile(path));
        Wav back;
        ASSERT_TRUE(back.LoadFile(path, WavKindSource));
        ASSERT_EQ(back.m_frames, w->m_frames);
        // Compares raw sample bytes, so any piece read at a wrong offset shows up as a mismatch.
        EXPECT_EQ(std::memcmp(back.m_samples.Bytes(), w->m_samples.Bytes(), w->GetDataSize()), 0) << bits;
        EXPECT_EQ(back.m_peak, bits == 16 ? 30000 : 125);
    }
}

TEST(WaveFile, WrittenLayoutPadsOddDataAndSizesInfoItems) {
    TempDir dir;
    auto w = MakeWav8({1, 2, 3});
    w->m_info = "abcd";  // even length: text plus two zero bytes, item size 6
    ASSERT_TRUE(w->SaveFile(dir.File("a.wav")));
    auto b = ReadBytes(dir.File("a.wav"));
    // Expected layout: RIFF header 0-11, fmt chunk 12-35, data header 36-43, three samples 44-46,
    // pad 47, LIST header 48-55, then INFO and its items from 56.
    ASSERT_GE(b.size(), 60u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le32(b, 40), 3u);          // data size excludes the pad byte
    EXPECT_EQ(b[47], 0);                 // the pad byte
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "LIST");
    const uint32_t listSize = Le32(b, 52);
    // The RIFF size counts everything after its own 8 bytes. That is 36 for "WAVE", the 24-byte
    // fmt chunk and the data header, then the 3 samples, the pad, and the LIST chunk with its
    // 8-byte header.
    EXPECT_EQ(Le32(b, 4), 3 + 36 + 1 + listSize + 8);
    EXPECT_EQ(b.size(), 8 + Le32(b, 4));
    EXPECT_EQ(std::string(b.begin() + 56, b.begin() + 64), "INFOICMT");
    EXPECT_EQ(Le32(b, 64), 6u);
    EXPECT_EQ(std::string(b.begin() + 74, b.begin() + 78), "ISFT");
    EXPECT_EQ(Le32(b, 78), 28u);  // the 26-character software text gets a space, then its zero byte
    // Every INFO item has an even size.
    size_t at = 60;
    // Walks the items from the first one at offset 60. Landing exactly on the file end shows that
    // each item's size plus its header adds up.
    while (at + 8 <= b.size()) {
        EXPECT_EQ(Le32(b, at + 4) % 2, 0u);
        at += 8 + Le32(b, at + 4);
    }
    EXPECT_EQ(at, b.size());

    // An odd text, 5 characters plus one zero byte, also gives an item size of 6.
    w->m_info = "abcde";
    ASSERT_TRUE(w->SaveFile(dir.File("b.wav")));
    EXPECT_EQ(Le32(ReadBytes(dir.File("b.wav")), 64), 6u);

    // With no information text no comment item is written, so the software item comes first after
    // INFO.
    w->m_info.clear();
    ASSERT_TRUE(w->SaveFile(dir.File("c.wav")));
    auto c = ReadBytes(dir.File("c.wav"));
    EXPECT_EQ(std::string(c.begin() + 56, c.begin() + 64), "INFOISFT");
}

TEST(WaveFile, ReaderFindsChunksAnywhereAndTheFirstComment) {
    TempDir dir;
    // One data chunk, holding three samples, is shared by every case.
    const auto data = Chunk("data", Pcm16({5, -6, 7}));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string info;
    };
    const std::vector<Case> cases = {
        {"data-before-fmt", Riff({data, FmtChunk(1, 1, 8000, 16)}), ""},
        {"comment", Riff({FmtChunk(1, 1, 8000, 16), data, InfoList({{"ICMT", "hello"}})}), "hello"},
        {"software-first", Riff({FmtChunk(1, 1, 8000, 16), InfoList({{"ISFT", "x"}, {"IXYZ", "?"}, {"ICMT", "second"}}), data}), "second"},
        {"other-list", Riff({FmtChunk(1, 1, 8000, 16), Chunk("LIST", {'a', 'd', 't', 'l', 0, 0}), data}), ""},
        // The first item's id comes again before the comment: every item is read once.
        {"first-id-repeats", Riff({FmtChunk(1, 1, 8000, 16), data, InfoList({{"ISFT", "a"}, {"ISFT", "b"}, {"ICMT", "third"}})}), "third"},
    };
    // A list that claims more bytes than a truncated file holds: its items are read up to the end.
    std::vector<uint8_t> cut = Riff({FmtChunk(1, 1, 8000, 16), data, InfoList({{"ICMT", "kept"}})});
    // Adds 40 to the low byte of the LIST size only. The list holds 18 bytes ("INFO", an 8-byte
    // item header, "kept" with its zero and a pad), so 58 needs no carry.
    for (size_t i = 0; i + 4 <= cut.size(); ++i)
        if (std::memcmp(cut.data() + i, "LIST", 4) == 0) cut[i + 4] = static_cast<uint8_t>(cut[i + 4] + 40);  // its size
    std::vector<Case> all = cases;
    all.push_back({"list-past-the-end", cut, "kept"});
    // Every case must yield the same three samples and no message, whatever the chunk order or
    // list content.
    for (const Case& c : all) {
        WriteBytes(dir.File(c.name), c.file);
        RecordingNotifier rec;
        Wav w;
        ASSERT_TRUE(w.LoadFile(dir.File(c.name), WavKindSource)) << c.name;
        EXPECT_EQ(SamplesOf(w), (std::vector<int>{5, -6, 7})) << c.name;
        EXPECT_EQ(w.m_info, c.info) << c.name;
        EXPECT_TRUE(rec.messages.empty());
    }
}

TEST(WaveFile, MalformedFilesAreRefusedWithoutHarm) {
    TempDir dir;
    const auto fmt = FmtChunk(1, 1, 8000, 16);
    const auto good = Riff({fmt, Chunk("data", Pcm16({1, 2, 3, 4}))});
    std::vector<uint8_t> truncatedData = good;
    truncatedData.resize(truncatedData.size() - 3);
    // Declares nearly 0x7FFFFFF0 bytes of data while holding only 4.
    std::vector<uint8_t> hugeData = Riff({fmt, Chunk("data", Pcm16({1, 2}), 0x7FFFFFF0)});
    std::vector<uint8_t> fmtShort = Riff({Chunk("fmt ", {1, 0, 1, 0}), Chunk("data", Pcm16({1}))});
    // The ICMT item claims 0x7FFFFFFF bytes but holds a single byte.
    std::vector<uint8_t> hugeInfo = Riff({fmt, Chunk("data", Pcm16({1})), Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 0xff, 0xff, 0xff, 0x7f, 'a'})});
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // the second line of the box: "<file>: <reason>."
    };
    const std::vector<Bad> bad = {
        {"empty", {}, "it is not a RIFF file"},
        {"not-riff", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "it is not a RIFF file"},
        {"not-wave", Riff({fmt}), "it is a RIFF file but not a WAVE file"},
        {"no-data", Riff({fmt}), "it has no data chunk"},
        {"three-channels", Riff({FmtChunk(1, 3, 8000, 16), Chunk("data", Pcm16({1, 2, 3}))}), "it has 3 channels"},
        {"24-bit", Riff({FmtChunk(1, 1, 8000, 24), Chunk("data", {1, 2, 3})}), "its samples are 24 bits wide"},
        {"float", Riff({FmtChunk(3, 1, 8000, 16), Chunk("data", Pcm16({1}))}), "its samples are floating point"},
        {"adpcm", Riff({FmtChunk(2, 1, 8000, 4), Chunk("data", Pcm16({1}))}), "its encoding (format 2) is not supported"},
        {"bad-align", Riff({FmtChunk(1, 2, 8000, 16, 2), Chunk("data", Pcm16({1, 2}))}), "block size"},
        {"zero-rate", Riff({FmtChunk(1, 1, 0, 16), Chunk("data", Pcm16({1}))}), "its sample rate 0 Hz is out of range"},
        {"rate-too-high", Riff({FmtChunk(1, 1, 10000001, 16), Chunk("data", Pcm16({1}))}),
         "its sample rate 10000001 Hz is out of range"},
        {"fmt-short", fmtShort, "its format chunk is too short"},
        {"truncated-data", truncatedData, "it is truncated"},
        {"huge-data", hugeData, "it is truncated"},
    };
    for (const Bad& c : bad) {
        std::vector<uint8_t> b = c.bytes;
        // not-wave and no-data have the same bytes up to here; here the form type after the RIFF
        // size is replaced.
        if (std::string(c.name) == "not-wave") std::memcpy(b.data() + 8, "AVI ", 4);
        WriteBytes(dir.File(c.name), b);
        RecordingNotifier rec;
        Wav w;
        EXPECT_FALSE(w.LoadFile(dir.File(c.name), WavKindSource)) << c.name;
        ASSERT_EQ(rec.messages.size(), 1u) << c.name;
        // The message begins with a fixed heading and the file name. The reason is searched for
        // after them, so only its key words must match.
        const std::string head = "The file is not a valid Wave file!\n" + std::string(c.name) + ": ";
        EXPECT_EQ(rec.messages[0].substr(0, head.size()), head) << c.name;
        EXPECT_NE(rec.messages[0].find(c.reason, head.size()), std::string::npos) << c.name << ": " << rec.messages[0];
        // A refused file must leave no frames and no sample storage behind.
        EXPECT_EQ(w.m_frames, 0) << c.name;
        EXPECT_TRUE(w.m_samples.Empty()) << c.name;
    }
    // A named pipe is refused before it is opened (opening it would wait for a writer).
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        RecordingNotifier rec;
        Wav w;
        EXPECT_FALSE(w.LoadFile(fifo, WavKindSource));
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_NE(rec.messages[0].find("pipe.wav: it is not a regular file."), std::string::npos) << rec.messages[0];
    }
    // An INFO item that claims more than is there is read only as far as it goes.
    WriteBytes(dir.File("huge-info"), hugeInfo);
    Wav w;
    RecordingNotifier rec;
    ASSERT_TRUE(w.LoadFile(dir.File("huge-info"), WavKindSource));
    EXPECT_EQ(w.m_info, "");
    RecordingNotifier rec2;
    // A missing file fails too; its message is not checked.
    EXPECT_FALSE(w.LoadFile(dir.File("does-not-exist.wav"), WavKindSource));
}

TEST(WaveFile, FailedSaveLeavesExistingFileIntact) {
    TempDir dir;
    auto w = MakeWav16({1, 2, 3});
    // A save into a folder that does not exist must fail.
    EXPECT_FALSE(w->SaveFile(dir.File("no/such/folder/x.wav")));
    const std::string path = dir.File("keep.wav");
    ASSERT_TRUE(w->SaveFile(path));
    const auto before = ReadBytes(path);
    // A signal too large for a RIFF file is refused before anything is written.
    Wav huge;
    huge.m_channels = 2;
    huge.m_bitsPerSample = 16;
    huge.m_sampleRate = 8000;
    // 2^31 stereo 16-bit frames make 2^33 bytes, more than a 32-bit RIFF size field can hold.
    huge.m_frames = int64_t{1} << 31;
    EXPECT_FALSE(huge.SaveFile(path));
    EXPECT_EQ(ReadBytes(path), before);
    // No temporary files are left behind.
    int files = 0;
    // Only keep.wav should remain in the folder.
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(WaveFile, LoadsExactlyTheSamplesSoxDecodes) {
    if (!HaveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    struct Fmt {
        int rate, ch, bits;
    };
    for (const Fmt& f : std::vector<Fmt>{{8000, 1, 8}, {8000, 1, 16}, {44100, 2, 16}, {16000, 2, 8}}) {
        const std::string wav = dir.File("s.wav"), raw = dir.File("s.raw");
        // 8-bit WAV data is unsigned and 16-bit data is signed, so sox is asked for those
        // encodings.
        const std::string enc = f.bits == 8 ? "-e unsigned-integer" : "-e signed-integer";
        const std::string make = "sox -n -r " + std::to_string(f.rate) + " -c " + std::to_string(f.ch) + " -b " +
                                 std::to_string(f.bits) + " " + enc + " " + wav +
                                 " synth 0.3 sine 300 sine 1234 gain -2 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Converting to headerless raw gives the decoded sample bytes, which must match the loaded
        // data byte for byte.
        ASSERT_EQ(std::system(("sox " + wav + " -t raw " + raw + " 2>/dev/null").c_str()), 0);
        Wav w;
        ASSERT_TRUE(w.LoadFile(wav, WavKindSource));
        const auto rawBytes = ReadBytes(raw);
        ASSERT_EQ(rawBytes.size(), w.GetDataSize());
        EXPECT_EQ(0, std::memcmp(rawBytes.data(), w.Samples8(), rawBytes.size()));
        EXPECT_EQ(w.m_sampleRate, static_cast<uint32_t>(f.rate));
        EXPECT_EQ(w.m_channels, f.ch);
    }
}
