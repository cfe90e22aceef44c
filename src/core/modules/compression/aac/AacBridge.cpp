/*
 * Wraps the FAAC encoder and FAAD2 decoder for whole signals held in memory. AacEncode opens the
 * encoder and sets it to give ADTS from float input. It then feeds it blocks of 2048 stereo values
 * built by AacReadBlock, flushes it, and appends every frame it returns to one byte vector.
 * AacDecodeFile runs the other way: an AacStreamBuffer holds a window of the stream, and
 * AacFillBuffer and AacAdvanceBuffer slide that window after each decode call. AacWriteFrame
 * places each decoded frame at writePos in the target's 16-bit samples.
 */
#include "core/modules/compression/aac/AacBridge.h"

#include <faac.h>
#include <neaacdec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/signal/Wav.h"

namespace {

const char* const kNoMemory = "Could not allocate memory for the new signal";

// These deleters let the void handles sit in unique_ptrs, so every early return closes the encoder
// or decoder; unique_ptr does not call them on a null handle.
struct EncoderCloser {
    void operator()(void* h) const { faacEncClose(static_cast<faacEncHandle>(h)); }
};
struct DecoderCloser {
    void operator()(void* h) const { NeAACDecClose(static_cast<NeAACDecHandle>(h)); }
};

// True only when more bytes are held than the tag's length and the buffer begins with the tag; a
// buffer holding exactly the tag's bytes does not match.
bool StartsWith(const AacStreamBuffer& b, const char* tag) {
    const size_t n = std::strlen(tag);
    return b.bytesInBuffer > n && std::memcmp(b.buffer, tag, n) == 0;
}

}  // namespace

int AacReadBlock(const int16_t* samples16, const uint8_t* samples8, int bitsPerSample, float* out, int count,
                 int64_t k, int64_t end) {
    // k counts blocks of count values, so with count 2048 block 2 starts at value 4096.
    const int64_t first = k * count;
    if (count <= 0 || first >= end || first < 0) return 0;
    // The count is clamped to the values left: with end 5000, block 2 converts 904 values.
    const int n = static_cast<int>(std::min<int64_t>(count, end - first));
    if (bitsPerSample == 16) {
        for (int i = 0; i < n; ++i) out[i] = samples16[first + i];
    } else {
        // The unsigned 8-bit centre 128 becomes 0; 255 gives 127 * 256 = 32512, and 0 gives
        // -32768.
        for (int i = 0; i < n; ++i) out[i] = static_cast<float>((samples8[first + i] - 128) * 256);
    }
    return n;
}

// At 44100 Hz: 6144 * 44100 / 1024 = 264600, which rounds to 264600.
int AacMaxBitrate(int sampleRate) { return static_cast<int>(6144.0 * sampleRate / 1024.0 + 0.5); }

bool AacEncode(const Wav& input, const AacEncoderSettings& settings, AacEncodeResult& result, std::string& error) {
    result = AacEncodeResult{};
    if (input.m_channels != 2 || input.m_bitsPerSample != 16 || input.m_sampleRate == 0) {
        error = "The AAC coder takes stereo 16-bit signals";
        return false;
    }
    unsigned long valuesPerCall = 0, maxBytes = 0;
    std::unique_ptr<void, EncoderCloser> encoder(faacEncOpen(input.m_sampleRate, 2, &valuesPerCall, &maxBytes));
    // The loop below sizes its blocks by valuesPerCall and counts blocks in units of 1024 frames,
    // so any other input size is refused.
    if (!encoder || valuesPerCall != 2048) {
        error = "Unable to open the AAC encoder";
        return false;
    }
    faacEncConfigurationPtr config = faacEncGetCurrentConfiguration(encoder.get());
    config->mpegVersion = MPEG2;
    config->aacObjectType = static_cast<unsigned>(settings.objectType);
    config->allowMidside = 1;
    config->useTns = settings.useTns ? 1 : 0;
    config->shortctl = settings.shortControl;
    // Per channel; 0 (quality mode) must be written too, or the library's own
    // default rate would decide and the quality would have no effect.
    config->bitRate = static_cast<unsigned long>(settings.bitRate / 2);
    config->bandWidth = 0;
    if (settings.quality != 0) config->quantqual = static_cast<unsigned long>(settings.quality);
    config->outputFormat = ADTS_STREAM;
    // With float input, the encoder reads the block as floats despite the int32_t pointer in the
    // call below; the values keep their 16-bit scale from AacReadBlock.
    config->inputFormat = FAAC_INPUT_FLOAT;
    if (!faacEncSetConfiguration(encoder.get(), config)) {
        error = "Unable to set configuration params";
        return false;
    }

    const int64_t end = input.SampleCount();
    // Rounds up: 2500 frames give 3 blocks.
    result.blocks = (input.m_frames + 1023) / 1024;
    try {
        std::vector<float> block(valuesPerCall);
        std::vector<unsigned char> out(maxBytes);
        result.stream.reserve(static_cast<size_t>(result.blocks) * 400 + 4096);
        // The encoder gives one frame per call, the first ones only after its
        // look-ahead is full: every block goes in, then empty calls flush it
        // until the frame that holds the last samples' overlap is out.
        const int64_t wantFrames = result.blocks + 1;
        int idleFlushes = 0;
        for (int64_t k = 0;; ++k) {
            const int n = k < result.blocks
                              ? AacReadBlock(input.Samples16(), input.Samples8(), 16, block.data(),
                                             static_cast<int>(valuesPerCall), k, end)
                              : 0;
            // Only a partial last block is padded; with 2500 frames it holds 904 values followed
            // by 1144 zeros.
            if (n > 0 && n < static_cast<int>(valuesPerCall)) std::fill(block.begin() + n, block.end(), 0.0f);
            const int bytes = faacEncEncode(encoder.get(), reinterpret_cast<int32_t*>(block.data()),
                                            static_cast<unsigned>(n), out.data(), static_cast<unsigned>(maxBytes));
            ++result.calls;
            if (bytes < 0) {
                error = "The AAC encoder failed";
                return false;
            }
            if (bytes > 0) {
                result.stream.insert(result.stream.end(), out.begin(), out.begin() + bytes);
                ++result.frames;
            }
            // Flush calls are the ones with n == 0 after the last block. Once blocks + 1 frames
            // are out, the first empty flush ends the loop; before that, the ninth empty flush
            // does.
            if (k + 1 >= result.blocks && n == 0) {
                if (bytes == 0 && result.frames >= wantFrames) break;
                if (bytes == 0 && ++idleFlushes > 8) break;  // never: the encoder gave all it had
            }
        }
    } catch (const std::bad_alloc&) {
        // A partial stream is discarded together with its counts.
        result = AacEncodeResult{};
        error = kNoMemory;
        return false;
    }
    return true;
}

void AacFillBuffer(AacStreamBuffer& b) {
    if (b.bytesConsumed > 0) {
        // memmove is used because the unconsumed bytes and their new place at the front can
        // overlap.
        if (b.bytesInBuffer > 0) std::memmove(b.buffer, b.buffer + b.bytesConsumed, b.bytesInBuffer);
        if (!b.atEof) {
            // Exactly the consumed count is refilled, so a full buffer stays full until the stream
            // runs short; a short read sets atEof, and no later call reads again.
            const size_t want = b.bytesConsumed;
            const size_t got = std::min(want, b.sourceSize - std::min(b.readPos, b.sourceSize));
            if (got > 0) std::memcpy(b.buffer + b.bytesInBuffer, b.source + b.readPos, got);
            b.readPos += got;
            b.bytesInBuffer += got;
            if (got < want) b.atEof = true;
        }
        b.bytesConsumed = 0;
    }
    // The check runs after every refill, so a trailer that reaches the front empties the buffer,
    // and the decode loop, which runs only while bytes are held, stops.
    if (StartsWith(b, "TAG") || StartsWith(b, "LYRICSBEGIN") || StartsWith(b, "APETAGEX")) b.bytesInBuffer = 0;
}

void AacAdvanceBuffer(AacStreamBuffer& b, size_t bytes) {
    // Clamping keeps bytesInBuffer from wrapping when more bytes are reported than are held, as a
    // long ID3 size can.
    bytes = std::min(bytes, b.bytesInBuffer);
    b.fileOffset += bytes;
    b.bytesInBuffer -= bytes;
    // The consumed bytes stay at the front until the next AacFillBuffer, which must run before the
    // buffer is read again.
    b.bytesConsumed = bytes;
}

void AacWriteFrame(int64_t position, const int16_t* frame, size_t count, Wav& target) {
    const int64_t total = target.SampleCount();
    // position and count are in 16-bit values, not frames; a start outside the samples or a target
    // that is not 16-bit writes nothing.
    if (position < 0 || position >= total || target.m_bitsPerSample != 16) return;
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), total - position));
    std::memcpy(target.Samples16() + position, frame, n * sizeof(int16_t));
}

int AacDecodeFile(const std::vector<uint8_t>& stream, int defaultObjectType, int outputFormat, int downMatrix,
                  int infoOnly, int oldAdts, Wav* target, std::string* message) {
    // Returns 1, the code for a decoder that could not start, and sets message when one is given.
    auto fail = [&](const std::string& text) {
        if (message) *message = text;
        return 1;
    };
    auto b = std::make_unique<AacStreamBuffer>();
    b->source = stream.data();
    b->sourceSize = stream.size();
    b->target = target;
    // Up to kSize bytes are preloaded; a stream shorter than the buffer is at EOF from the start.
    b->bytesInBuffer = std::min(stream.size(), AacStreamBuffer::kSize);
    if (b->bytesInBuffer > 0) std::memcpy(b->buffer, stream.data(), b->bytesInBuffer);
    b->readPos = b->bytesInBuffer;
    b->atEof = b->bytesInBuffer < AacStreamBuffer::kSize;

    // An ID3v2 tag in front: skip it, but never past the bytes held.
    if (b->bytesInBuffer >= 10 && std::memcmp(b->buffer, "ID3", 3) == 0) {
        // The ID3v2 size is four 7-bit bytes after the 10-byte header: bytes 00 00 02 01 give 2 *
        // 128 + 1 = 257, plus 10 = 267 bytes skipped.
        const size_t tag = ((static_cast<size_t>(b->buffer[6]) << 21) | (static_cast<size_t>(b->buffer[7]) << 14) |
                            (static_cast<size_t>(b->buffer[8]) << 7) | b->buffer[9]) +
                           10;
        AacAdvanceBuffer(*b, tag);
        AacFillBuffer(*b);
    }

    std::unique_ptr<void, DecoderCloser> decoder(NeAACDecOpen());
    if (!decoder) return fail("Unable to open the AAC decoder");
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder.get());
    config->defObjectType = static_cast<unsigned char>(defaultObjectType);
    config->outputFormat = static_cast<unsigned char>(outputFormat);
    config->downMatrix = static_cast<unsigned char>(downMatrix);
    config->useOldADTSFormat = static_cast<unsigned char>(oldAdts);
    config->dontUpSampleImplicitSBR = 1;
    if (!NeAACDecSetConfiguration(decoder.get(), config)) return fail("The AAC decoder refused its configuration");

    // A buffer that begins with a trailer is emptied here, which makes the init below fail.
    AacFillBuffer(*b);
    unsigned long rate = 0;
    unsigned char channels = 0;
    // NeAACDecInit returns the number of header bytes to skip, or a negative value when it finds
    // no stream.
    const long header = b->bytesInBuffer > 0
                            ? NeAACDecInit(decoder.get(), b->buffer, static_cast<unsigned long>(b->bytesInBuffer),
                                           &rate, &channels)
                            : -1;
    if (header < 0) return fail("The AAC decoder found no stream to decode");
    AacAdvanceBuffer(*b, static_cast<size_t>(header));
    AacFillBuffer(*b);

    int lastError = 0;
    void* samples = nullptr;
    do {
        NeAACDecFrameInfo info;
        std::memset(&info, 0, sizeof info);
        // The returned pointer belongs to the decoder; AacWriteFrame copies each frame out before
        // the next call.
        samples = NeAACDecDecode(decoder.get(), &info, b->buffer, static_cast<unsigned long>(b->bytesInBuffer));
        AacAdvanceBuffer(*b, info.bytesconsumed);
        // This is overwritten on every call, so only the last call's code is returned.
        lastError = info.error;
        if (info.error != 0) {
            if (message) *message = NeAACDecGetErrorMessage(info.error);
        } else if (info.samples > 0 && !infoOnly && target && outputFormat == FAAD_FMT_16BIT) {
            // info.samples counts interleaved values, which is why writePos advances in values and
            // not in frames.
            AacWriteFrame(b->writePos, static_cast<const int16_t*>(samples), info.samples, *target);
            b->writePos += static_cast<int64_t>(info.samples);
        }
        AacFillBuffer(*b);
    } while (b->bytesInBuffer > 0 && samples != nullptr);
    return lastError;
}
