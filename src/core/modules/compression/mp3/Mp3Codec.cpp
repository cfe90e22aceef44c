/*
 * Runs a Layer III round trip in memory. Mp3Encode checks the rate and channel count, sets up a
 * constant-rate LAME encoder for the mode letter, and feeds it the interleaved samples split into
 * left and right chunks. Mp3Decode pushes the whole byte stream into an mpg123 feed handle and
 * drains 16-bit output until the decoder asks for more. Mp3EncodeAndDecode chains the two and
 * lines the decoded samples up with the input by skipping info.delaySamples frames, which
 * Mp3Encode fills from the encoder's delay plus the fixed decoder delay. Both library handles are
 * held by unique_ptrs with closers, so every early return releases them.
 */
#include "core/modules/compression/mp3/Mp3Codec.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <new>

namespace {

// Added to the encoder's own delay in Mp3Encode to give info.delaySamples, the frames
// Mp3EncodeAndDecode skips at the start of the decoded output.
constexpr int kDecoderDelay = 529;  // samples of every Layer III decoder's synthesis delay

const char* const kNoMemory = "Could not allocate memory for the new signal";

// Deleters for unique_ptr. The LAME flags are closed, and the mpg123 handle is closed and then
// deleted, on every return path.
struct LameCloser {
    void operator()(lame_global_flags* g) const { lame_close(g); }
};
struct Mpg123Closer {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// LAME and mpg123 talk on the console unless told otherwise.
void Quiet(const char*, va_list) {}

MPEG_mode LameMode(Mp3Mode mode) {
    switch (mode) {
        case Mp3Mode::Mono: return MONO;
        case Mp3Mode::DualChannel: return DUAL_CHANNEL;
        case Mp3Mode::JointStereo: return JOINT_STEREO;
        case Mp3Mode::Stereo: break;
    }
    return STEREO;
}

}  // namespace

// Texts are matched exactly, case included; any other text gives 's', which Mp3ModeFromLetter
// turns into stereo.
char Mp3ModeLetter(const std::string& modeText) {
    if (modeText == "Mono") return 'i';
    if (modeText == "Dual Chanel") return 'd';
    if (modeText == "Joint Stereo") return 'j';
    return 's';
}

Mp3Mode Mp3ModeFromLetter(char letter) {
    // The cast keeps tolower defined for negative char values, so 'I' and 'i' give the same mode.
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'i': return Mp3Mode::Mono;
        case 'd': return Mp3Mode::DualChannel;
        case 'j': return Mp3Mode::JointStereo;
        default: return Mp3Mode::Stereo;
    }
}

bool Mp3RateSupported(int sampleRate) {
    switch (sampleRate) {
        case 16000: case 22050: case 24000: case 32000: case 44100: case 48000: return true;
        default: return false;
    }
}

bool Mp3Encode(const int16_t* samples, int channels, int64_t frames, int sampleRate, int bitRateKbps,
               char modeLetter, std::vector<uint8_t>& stream, Mp3StreamInfo& info, std::string& error) {
    // The outputs are reset first, so a false return leaves an empty stream and a default info.
    stream.clear();
    info = Mp3StreamInfo{};
    if (!Mp3RateSupported(sampleRate)) {
        error = std::to_string(sampleRate) +
                " Hz is not a legal sample rate for the MP3 coder (16000, 22050, 24000, 32000, 44100 or 48000 Hz)";
        return false;
    }
    // Besides requiring mono or stereo, frames is capped at INT_MAX / 2, which keeps frames *
    // channels within an int for both channel counts.
    if ((channels != 1 && channels != 2) || frames < 0 || frames > INT_MAX / 2) {
        error = "The MP3 coder takes mono or stereo signals of at most " + std::to_string(INT_MAX / 2) + " frames";
        return false;
    }
    const Mp3Mode mode = Mp3ModeFromLetter(modeLetter);
    // A mono signal in a two-channel mode is coded as the same samples twice.
    const int inChannels = mode == Mp3Mode::Mono ? channels : 2;

    // A null from lame_init is reported as lack of memory.
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) {
        error = kNoMemory;
        return false;
    }
    lame_global_flags* g = lame.get();
    lame_set_errorf(g, Quiet);
    lame_set_debugf(g, Quiet);
    lame_set_msgf(g, Quiet);
    lame_set_num_channels(g, inChannels);
    // Equal in and out rates mean no resampling, so the decoded rate matches the input's.
    lame_set_in_samplerate(g, sampleRate);
    lame_set_out_samplerate(g, sampleRate);  // else LAME picks a lower rate for 32 kbit/s
    lame_set_VBR(g, vbr_off);
    lame_set_brate(g, bitRateKbps);
    lame_set_mode(g, LameMode(mode));
    // No CRC, header flags or emphasis, and below no Xing/Info frame and no ID3 tag, so the stream
    // carries only the coded audio frames.
    lame_set_error_protection(g, 0);
    lame_set_original(g, 0);
    lame_set_copyright(g, 0);
    lame_set_extension(g, 0);
    lame_set_emphasis(g, 0);
    lame_set_bWriteVbrTag(g, 0);
    lame_set_write_id3tag_automatic(g, 0);
    if (lame_init_params(g) < 0) {
        error = "The MP3 encoder refused its parameters";
        return false;
    }

    try {
        constexpr int kChunk = 8192;  // frames per encoder call
        std::vector<int16_t> left(kChunk), right(kChunk);
        // lame.h gives 1.25 x samples + 7200 bytes as the worst case for one call, so no call can
        // overrun this buffer; the flush reuses it.
        std::vector<uint8_t> out(static_cast<size_t>(kChunk * 5 / 4 + 7200));
        // Only a capacity hint; the stream grows past it when needed.
        stream.reserve(static_cast<size_t>(frames / 8 + 8192));
        for (int64_t pos = 0; pos < frames; pos += kChunk) {
            const int n = static_cast<int>(std::min<int64_t>(kChunk, frames - pos));
            const int16_t* src = samples + pos * channels;
            for (int i = 0; i < n; ++i) {
                left[i] = src[i * channels];
                // The frame's last channel: for a mono input it is the same sample as left, which
                // is how the signal is duplicated for a two-channel mode.
                right[i] = src[i * channels + channels - 1];
            }
            // With a single input channel no right buffer is passed.
            const int bytes = lame_encode_buffer(g, left.data(), inChannels == 2 ? right.data() : nullptr, n,
                                                 out.data(), static_cast<int>(out.size()));
            if (bytes < 0) {
                // -2 is LAME's allocation failure; other negative codes are reported by number.
                error = bytes == -2 ? kNoMemory : "The MP3 encoder failed (code " + std::to_string(bytes) + ")";
                return false;
            }
            stream.insert(stream.end(), out.begin(), out.begin() + bytes);
        }
        // The flush codes the samples LAME still holds and completes the last frame; without it
        // the stream would end early.
        const int bytes = lame_encode_flush(g, out.data(), static_cast<int>(out.size()));
        if (bytes < 0) {
            error = "The MP3 encoder failed (code " + std::to_string(bytes) + ")";
            return false;
        }
        stream.insert(stream.end(), out.begin(), out.begin() + bytes);
    } catch (const std::bad_alloc&) {
        stream.clear();
        error = kNoMemory;
        return false;
    }

    // Read back after the flush. lame_get_version gives 1 for MPEG-1, and any other value is
    // reported as 2.
    info.mpegVersion = lame_get_version(g) == 1 ? 1 : 2;
    info.bitRateKbps = lame_get_brate(g);
    info.sampleRate = lame_get_out_samplerate(g);
    info.mode = mode;
    info.codedChannels = mode == Mp3Mode::Mono ? 1 : 2;
    info.samplesPerFrame = lame_get_framesize(g);
    // Frames coded so far, which after the flush is the whole stream.
    info.frames = lame_get_frameNum(g);
    // In samples per channel: an encoder delay of, say, 576 gives 576 + 529 = 1105 frames to skip.
    info.delaySamples = lame_get_encoder_delay(g) + kDecoderDelay;
    info.streamBytes = stream.size();
    return true;
}

bool Mp3Decode(const std::vector<uint8_t>& stream, std::vector<int16_t>& pcm, int& channels, int& rate,
               std::string& error) {
    // channels and rate stay 0 unless the decoder reports a format.
    pcm.clear();
    channels = 0;
    rate = 0;
    int err = MPG123_OK;
#if MPG123_API_VERSION < 46
    // Before API version 46 the library must be initialised before a handle is made.
    mpg123_init();
#endif
    std::unique_ptr<mpg123_handle, Mpg123Closer> handle(mpg123_new(nullptr, &err));
    if (!handle) {
        error = std::string("The MP3 decoder could not start: ") + mpg123_plain_strerror(err);
        return false;
    }
    mpg123_handle* h = handle.get();
    // Quiet, no gapless trimming (the caller trims the delay itself), and
    // always signed 16-bit output at the stream's own rate and channels.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    // Clearing the format table and then allowing only signed 16-bit output for every rate, mono
    // or stereo, is what makes reading the output buffer as int16_t below valid.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h) != MPG123_OK) {
        error = std::string("The MP3 decoder could not start: ") + mpg123_strerror(h);
        return false;
    }
    try {
        pcm.reserve(stream.size() * 24);
        std::vector<unsigned char> buffer(65536);
        const unsigned char* in = stream.data();
        size_t inSize = stream.size();
        for (;;) {
            size_t done = 0;
            // The first call hands over the whole stream. Later calls pass no input and only drain
            // output decoded from what was already fed.
            const int rc = mpg123_decode(h, in, inSize, buffer.data(), buffer.size(), &done);
            in = nullptr;
            inSize = 0;
            if (done > 0) {
                const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
                // done counts bytes, two per 16-bit sample.
                pcm.insert(pcm.end(), s, s + done / 2);
            }
            // Output may arrive together with a format change, which is why it is appended before
            // this check.
            if (rc == MPG123_NEW_FORMAT) {
                long r = 0;
                int ch = 0, enc = 0;
                mpg123_getformat(h, &r, &ch, &enc);
                rate = static_cast<int>(r);
                channels = ch;
                continue;
            }
            // NEED_MORE means all fed data is used up, which ends the stream; OK means more output
            // may still be waiting.
            if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
            if (rc == MPG123_OK) continue;
            // Any other code is a failure, and everything decoded so far is discarded.
            error = std::string("The MP3 decoder failed: ") + mpg123_strerror(h);
            pcm.clear();
            return false;
        }
    } catch (const std::bad_alloc&) {
        pcm.clear();
        error = kNoMemory;
        return false;
    }
    return true;
}

bool Mp3EncodeAndDecode(const int16_t* samples, int bitRateKbps, char modeLetter, int channels, int64_t frames,
                        int sampleRate, std::vector<int16_t>& result, Mp3StreamInfo& info, std::string& error) {
    result.clear();
    std::vector<uint8_t> stream;
    if (!Mp3Encode(samples, channels, frames, sampleRate, bitRateKbps, modeLetter, stream, info, error))
        return false;
    std::vector<int16_t> pcm;
    int decodedChannels = 0, decodedRate = 0;
    if (!Mp3Decode(stream, pcm, decodedChannels, decodedRate, error)) return false;
    try {
        // Zeros first, so input frames the decoded stream does not reach stay silent.
        result.assign(static_cast<size_t>(frames * channels), 0);
    } catch (const std::bad_alloc&) {
        error = kNoMemory;
        return false;
    }
    // No format was ever reported, so no frame was decoded and the result stays all zero.
    if (decodedChannels <= 0) return true;  // no frame: silence
    const int64_t decodedFrames = static_cast<int64_t>(pcm.size()) / decodedChannels;
    const int64_t delay = info.delaySamples;
    // Decoded frame i + delay becomes input frame i. With a delay of 1105, 10000 decoded frames
    // and 9000 input frames, i stops at 8894 and the last 105 input frames stay zero.
    for (int64_t i = 0; i < frames && i + delay < decodedFrames; ++i) {
        const int16_t* d = &pcm[static_cast<size_t>((i + delay) * decodedChannels)];
        int16_t* r = &result[static_cast<size_t>(i * channels)];
        if (channels == decodedChannels) {
            for (int c = 0; c < channels; ++c) r[c] = d[c];
        } else if (channels == 2) {  // one coded channel into both
            r[0] = r[1] = d[0];
        } else {  // a mono signal coded twice: the mean of the pair
            // The sum is formed in int, so it cannot overflow before the halving.
            r[0] = static_cast<int16_t>((d[0] + d[1]) / 2);
        }
    }
    return true;
}
