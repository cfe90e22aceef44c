// RIFF chunk reader and WAV reader/writer.
//
// Every file is treated as untrusted: chunk positions are 64-bit, every chunk
// must lie inside its parent and inside the file, and INFO items are bounded
// by their own size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RiffChunk {
    char id[5] = {0};
    uint32_t size = 0;       // for RIFF and LIST: without the 4-byte form type
    char formType[5] = {0};  // RIFF and LIST only
    int64_t dataStart = 0;   // just after the header (after the form type for RIFF and LIST)
    int64_t end = 0;         // dataStart + size, rounded up to even
    int64_t limit = 0;       // dataStart + size, not rounded (what may be read)
};

class RiffFile {
public:
    explicit RiffFile(const char* path);
    ~RiffFile();
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // Why the file could not be opened as a RIFF file.
    const std::string& OpenError() const { return openError_; }
    // Whether the last Descend(id) found the chunk but it runs past its parent.
    bool Overran() const { return overran_; }
    bool Rewind();
    // Enters a sub-chunk of the top chunk: the first with this id (searched
    // from the top chunk's data start) or, with null, the next one at the
    // current position.
    bool Descend(const char* id);
    bool Ascend();
    const char* GetChunkId() const;
    uint32_t GetChunkSize() const;
    const char* GetFormType() const;
    // Bytes that may be read from the top chunk's data start.
    int64_t GetChunkLimit() const;
    bool ReadInfoItem(std::string& name, std::string& value);
    bool NextInfoItem(std::string& name, std::string& value);

    // Reads exactly n bytes at the current position; false on a short read.
    bool Read(void* buffer, size_t n);
    // Reads exactly n bytes at pos without moving the current position; safe
    // to call from several threads at once.
    bool ReadAt(void* buffer, size_t n, int64_t pos) const;
    // File position of the top chunk's data.
    int64_t GetChunkStart() const { return stack_.empty() ? 0 : stack_.back().dataStart; }
    bool Seek(int64_t pos);
    int64_t FileSize() const { return fileSize_; }
    uint32_t RiffSize() const { return riffSize_; }

private:
    bool ReadHeader(RiffChunk& chunk, int64_t parentEnd);

    FILE* file_ = nullptr;
    int64_t fileSize_ = 0;
    std::string openError_;
    bool overran_ = false;
    uint32_t riffSize_ = 0;
    std::vector<RiffChunk> stack_;
};

// The display name of an INFO item id ("ICMT" -> "Comments"), or null.
const char* InfoDisplayName(const char* id);

class WaveFile {
public:
    WaveFile() = default;
    virtual ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    bool OpenRead(const char* path);
    bool ReadSamples8(void* buffer, int64_t frames);
    bool ReadSamples16(void* buffer, int64_t frames);
    // Reads frames [first, first + frames) of the data chunk as they are
    // stored, without moving the reading position; safe to call from several
    // threads at once. False on a short read.
    bool ReadFramesAt(void* buffer, int64_t first, int64_t frames) const;
    bool GetFirstInfoItem(std::string& name, std::string& value);
    bool GetNextInfoItem(std::string& name, std::string& value);
    bool OpenWrite(const char* path);
    void SetFormat(int sampleRate, int bitsPerSample, int channels);
    bool WriteRaw(const void* data, size_t bytes);
    bool WriteHeader(FILE* f);
    bool Close();

    uint16_t FormatTag() const { return m_formatTag; }
    uint16_t Channels() const { return m_channels; }
    uint32_t SampleRate() const { return m_sampleRate; }
    uint32_t ByteRate() const { return m_byteRate; }
    uint16_t BlockAlign() const { return m_blockAlign; }
    uint16_t BitsPerSample() const { return m_bitsPerSample; }
    uint32_t DataSize() const { return m_dataSize; }
    // Why the last call failed, as the second line of an error box reads it.
    const char* LastError() const { return m_error.c_str(); }
    void SetError(std::string error) { m_error = std::move(error); }

private:
    bool Fail(std::string error);

    RiffFile* m_riff = nullptr;
    FILE* m_out = nullptr;
    uint16_t m_formatTag = 0;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_byteRate = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bitsPerSample = 0;
    uint32_t m_dataSize = 0;
    std::string m_error;
    uint8_t m_headerDirty = 1;
};

// The software text written into saved files.
extern const char* const kWaveSoftwareText;
