// The bridge to the AAC encoder (FAAC) and decoder (FAAD2): reading blocks of
// samples as floats, the encoder's bit-rate limit, coding a stereo signal
// into an ADTS stream in memory and decoding such a stream into a signal's
// samples. The libraries' headers stay inside AacBridge.cpp (they define bare
// names such as MAIN, LOW and LTP).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Wav;

// The object types of the encoder's configuration (1-based, as the library
// numbers them). The encoder codes Low Complexity only.
constexpr int kAacObjectMain = 1;
constexpr int kAacObjectLow = 2;
constexpr int kAacObjectLtp = 4;

// Window control of the encoder.
enum AacShortControl { AacWindowsNormal = 0, AacWindowsLongOnly = 1, AacWindowsShortOnly = 2 };

// Converts the values from index k * count on (at most count, and not past
// end, the number of values frames x channels): 16-bit samples as they are,
// 8-bit ones as (x - 128) * 256. Returns the number converted (0 for a block
// that starts at or past end).
int AacReadBlock(const int16_t* samples16, const uint8_t* samples8, int bitsPerSample, float* out, int count,
                 int64_t k, int64_t end);

// The highest bit rate per channel (bit/s) the encoder accepts at a rate:
// truncate(6144 * rate / 1024 + 0.5).
int AacMaxBitrate(int sampleRate);

struct AacEncoderSettings {
    int objectType = kAacObjectLow;
    int quality = 100;           // quantiser quality; 0 keeps the library's
    int64_t bitRate = 0;         // total bit/s, 0 for none; the encoder gets half per channel
    bool useTns = true;
    int shortControl = AacWindowsNormal;
};

struct AacEncodeResult {
    std::vector<uint8_t> stream;  // every ADTS frame the encoder gave
    int64_t blocks = 0;           // encoder calls with samples: ceil(frames / 1024)
    int frames = 0;               // ADTS frames (one per call that gave bytes)
    int calls = 0;                // all encoder calls, flushing ones included
};

// Codes a stereo 16-bit signal (all ceil(N / 1024) blocks, then flushing
// until the encoder has given out every frame). False, with error set, when
// the encoder cannot be opened or refuses the settings ("Unable to set
// configuration params"), or memory runs out.
bool AacEncode(const Wav& input, const AacEncoderSettings& settings, AacEncodeResult& result, std::string& error);

// The decoder's input buffer over a stream held in memory.
struct AacStreamBuffer {
    static constexpr size_t kSize = 4608;
    uint8_t buffer[kSize] = {};
    size_t bytesInBuffer = 0;
    size_t bytesConsumed = 0;  // by the last decode call
    size_t fileOffset = 0;     // of the buffer's first byte in the stream
    bool atEof = false;
    const uint8_t* source = nullptr;  // the stream
    size_t sourceSize = 0;
    size_t readPos = 0;               // next byte of the stream to buffer
    Wav* target = nullptr;
    int64_t writePos = 0;             // in 16-bit values of the target's samples
};

// Moves the unconsumed bytes to the front and reads as many behind them as
// were consumed; an ID3v1, Lyrics3 or APE trailer ("TAG", "LYRICSBEGIN",
// "APETAGEX") at the front ends the stream.
void AacFillBuffer(AacStreamBuffer& b);
// Marks `bytes` as consumed (at most the bytes held).
void AacAdvanceBuffer(AacStreamBuffer& b, size_t bytes);
// Copies `count` values of a decoded frame into the target's samples from
// `position` on, bounded by the end of the target's samples.
void AacWriteFrame(int64_t position, const int16_t* frame, size_t count, Wav& target);

// Decodes an ADTS stream into target's samples from sample 0 on; samples not
// reached keep their values. The arguments after the stream are the
// decoder's configuration (default object type, output format 1 = 16-bit,
// down-mix, information only, old ADTS). Returns the error code of the last
// decode call, 1 when the decoder could not start (target unchanged);
// message receives the decoder's text for a non-zero code.
int AacDecodeFile(const std::vector<uint8_t>& stream, int defaultObjectType, int outputFormat, int downMatrix,
                  int infoOnly, int oldAdts, Wav* target, std::string* message = nullptr);
