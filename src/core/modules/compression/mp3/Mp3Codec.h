// MPEG audio Layer III round trip in memory: the samples are coded with LAME
// into a byte buffer and decoded again with mpg123 through its feed
// interface. No file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The frame-header channel modes of the stream.
enum class Mp3Mode { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

// The mode letter of a mode text of the "Enc" page ("Mono" i, "Dual Chanel"
// d, "Joint Stereo" j, "Stereo" s); an unknown text gives 's'.
char Mp3ModeLetter(const std::string& modeText);
// The mode of a letter, in either case; any other letter gives stereo.
Mp3Mode Mp3ModeFromLetter(char letter);
// True for the six rates the coder takes: 32000, 44100, 48000 (MPEG-1) and
// 16000, 22050, 24000 Hz (the lower sampling frequencies).
bool Mp3RateSupported(int sampleRate);

struct Mp3StreamInfo {
    int mpegVersion = 1;        // 1 or 2
    int bitRateKbps = 0;
    int sampleRate = 0;
    Mp3Mode mode = Mp3Mode::Stereo;
    int codedChannels = 0;
    int samplesPerFrame = 0;    // per channel: 1152 (MPEG-1) or 576
    int frames = 0;             // Layer III frames in the stream
    int delaySamples = 0;       // encoder delay + decoder delay, trimmed from the output
    size_t streamBytes = 0;
};

// Codes `frames` frames of interleaved 16-bit samples (`channels` 1 or 2) at
// bitRateKbps, CBR, in the mode of the letter, into `stream`. A mono signal
// is duplicated for a two-channel mode; a stereo signal is mixed down by the
// encoder for mono. False, with error set, when the rate is not one of the
// six or the encoder refuses its set-up or runs out of memory.
bool Mp3Encode(const int16_t* samples, int channels, int64_t frames, int sampleRate, int bitRateKbps,
               char modeLetter, std::vector<uint8_t>& stream, Mp3StreamInfo& info, std::string& error);

// Decodes an MPEG audio stream to interleaved 16-bit samples of the stream's
// own channels; `channels` and `rate` receive its format (0 when no frame was
// found). False, with error set, when the decoder fails.
bool Mp3Decode(const std::vector<uint8_t>& stream, std::vector<int16_t>& pcm, int& channels, int& rate,
               std::string& error);

// The whole round trip: the result holds channels x frames values in the
// input's channel layout, delayed by nothing (the coder's delay is trimmed)
// and cut or zero-filled to the input's length. A stream coded as one channel
// gives that channel in both of a stereo input's channels; a mono input coded
// in a two-channel mode gives the mean of the decoded pair.
bool Mp3EncodeAndDecode(const int16_t* samples, int bitRateKbps, char modeLetter, int channels, int64_t frames,
                        int sampleRate, std::vector<int16_t>& result, Mp3StreamInfo& info, std::string& error);
