// A reader of AAC ADTS streams that walks the syntax of every raw data block
// far enough to learn the window sequence of each channel of each frame
// (the AAC encoder does not report it). Every element type is read; an
// individual channel stream is skipped completely (sections, scale factors,
// pulse and TNS data, spectral data with escapes; noise and intensity bands),
// which a channel pair without a common window needs to reach its second
// channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The window sequences of an AAC frame; they are also the block types shown
// by the AAC module.
enum AacWindowSequence : int {
    AacOnlyLong = 0,
    AacLongStart = 1,
    AacEightShort = 2,
    AacLongStop = 3,
};

struct AdtsFrame {
    size_t offset = 0;  // first byte of the frame in the stream
    size_t length = 0;  // frame_length of the header
    int profile = 0;    // the header's profile field (0 Main, 1 LC, 2 SSR, 3 LTP)
    int samplingIndex = 0;
    int channelConfiguration = 0;
    int rawDataBlocks = 0;
    // One per channel, in the order of the frame's elements (SCE and LFE one
    // channel, CPE two; coupling elements are no channel).
    std::vector<int> windowSequences;
    // What the frame used, for the record: channel pairs coded without a
    // common window, bands of noise (13) and intensity (14, 15) sections.
    int pairsWithoutCommonWindow = 0;
    int noiseBands = 0;
    int intensityBands = 0;
};

// Reads one frame at data[0..size). False, with error set, when the header
// is not an ADTS header, the frame does not fit, an element cannot be read,
// or the last block does not end with ID_END right at the frame's end.
bool ParseAdtsFrame(const uint8_t* data, size_t size, AdtsFrame& frame, std::string& error);

// Reads every frame of a stream of back-to-back ADTS frames. False, with the
// frames read so far and error set, at the first frame that fails.
bool ParseAdtsStream(const uint8_t* data, size_t size, std::vector<AdtsFrame>& frames, std::string& error);

// For the tests of the tables: whether spectral book 1..11, or the scale-factor
// book (0), is a complete prefix code (every bit string starts with exactly
// one codeword); why tells the first fault otherwise.
bool AacBookIsCompletePrefixCode(int book, std::string& why);

// The sampling rate of an ADTS sampling-frequency index, 0 when reserved.
int AacSamplingRate(int samplingIndex);
