// The one in-memory signal of the workbench: interleaved 8-bit unsigned or
// 16-bit signed PCM with its name, information string, kind, cached peak,
// display tracks and segment sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/signal/WavLimits.h"
#include "core/signal/WavRecords.h"

enum WavKind : int16_t { WavKindSource = 0, WavKindDerived = 1, WavKindDifference = 2 };

// Owned sample storage. Bytes beyond the data (spare bytes) exist as the
// creating operation asks; the storage is 2-byte aligned for 16-bit access.
// Large buffers are aligned to 2 MiB and advised for huge pages, so that
// filling them (reading a long file) takes few page faults.
class SampleBuffer {
public:
    SampleBuffer() = default;
    // Allocates `bytes` bytes without clearing them; false when memory runs out.
    bool Allocate(size_t bytes);
    void Release();
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(storage_.get()); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(storage_.get()); }
    int16_t* Shorts() { return storage_.get(); }
    const int16_t* Shorts() const { return storage_.get(); }
    size_t Capacity() const { return bytes_; }
    bool Empty() const { return !storage_; }
    void Swap(SampleBuffer& other) {
        storage_.swap(other.storage_);
        std::swap(bytes_, other.bytes_);
    }

private:
    struct Free {
        void operator()(int16_t* p) const;
    };
    std::unique_ptr<int16_t, Free> storage_;
    size_t bytes_ = 0;
};

class Wav {
public:
    Wav() = default;
    virtual ~Wav();
    Wav(const Wav&) = delete;
    Wav& operator=(const Wav&) = delete;

    // ---- members, in the documented order ----
    int16_t m_peak = 0;
    bool m_peakFixed = false;
    std::string m_name = "default";
    std::string m_info;
    int64_t m_frames = 0;
    uint16_t m_channels = 0;
    uint16_t m_bitsPerSample = 0;
    uint32_t m_sampleRate = 0;
    int64_t m_offset = 0;
    SampleBuffer m_samples;
    uint8_t m_trackCount = 0;
    std::vector<WavTrack> m_tracks;  // m_trackCount slots, or empty
    bool m_tilePopups = true;
    uint8_t m_graphCount[2] = {0, 0};
    uint32_t m_segmentCount[2] = {0, 0};
    int32_t m_segmentLength[2] = {0, 0};
    int32_t m_segmentOverlap[2] = {0, 0};
    std::vector<SegmentGraph> m_graphs[2];
    int16_t m_kind = WavKindDerived;
    std::string m_mainLabel = "Signal";

    // ---- sample access ----
    uint8_t* Samples8() { return m_samples.Bytes(); }
    const uint8_t* Samples8() const { return m_samples.Bytes(); }
    int16_t* Samples16() { return m_samples.Shorts(); }
    const int16_t* Samples16() const { return m_samples.Shorts(); }
    // Number of samples over all channels.
    int64_t SampleCount() const { return m_frames * m_channels; }
    // Sample i (interleaved index) as a signed value: 16-bit as is, 8-bit minus 128.
    int SampleAt(int64_t i) const {
        return m_bitsPerSample == 16 ? Samples16()[i] : static_cast<int>(Samples8()[i]) - 128;
    }

    // ---- creation and copying ----
    // Makes this empty signal a copy of frames [from, to) of src (the whole of
    // src when to is 0); with blank the copy holds silence.
    bool CreateFrom(const Wav* src, bool blank, int16_t kind, int64_t from = 0, int64_t to = 0);
    // A signal of trunc(sampleRate x seconds) frames (silence when clear).
    bool CreateBlank(bool clear, int sampleRate, float seconds, uint16_t channels, uint16_t bytesPerSample,
                     const std::string& name, int16_t kind);
    // The same with the frame count given.
    bool CreateBlankFrames(bool clear, uint32_t sampleRate, int64_t frames, uint16_t channels,
                           uint16_t bytesPerSample, const std::string& name, int16_t kind);

    // ---- queries ----
    uint16_t GetBlockAlign() const { return static_cast<uint16_t>(m_channels * (m_bitsPerSample / 8)); }
    uint64_t GetDataSize() const { return static_cast<uint64_t>(GetBlockAlign()) * static_cast<uint64_t>(m_frames); }
    int16_t GetKind() const { return m_kind; }
    // Minimum and maximum of channel 1 (left/mono) or 2 (right) over frames [from, to).
    void GetMinMax(int channel, int64_t from, int64_t to, int* minOut, int* maxOut) const;
    int16_t ComputePeak() const;
    int16_t UpdatePeak();
    void SetFixedPeak(int16_t peak);

    // ---- format conversions (false: out of memory or refused; then unchanged) ----
    bool ToStereo();
    bool ToMono();
    bool To16Bit();
    bool To8Bit();
    bool Resample(int newRate);
    bool ConvertTo(int channelMask, int bitsMask, int rate);

    // ---- display tracks and segment sets ----
    bool AllocTracks(uint8_t count, const std::string& mainLabel);
    bool AddTrack16(const std::string& label, uint8_t style, int16_t** buffer);
    bool AddTrack8(const std::string& label, uint8_t style, uint8_t** buffer);
    bool AddTrack16Stereo(const std::string& label, uint8_t style, int16_t** left, int16_t** right);
    bool AddTrack8Stereo(const std::string& label, uint8_t style, uint8_t** left, uint8_t** right);
    bool AllocSegments(uint8_t set, int length, int overlap, uint8_t graphCount, int tilePopups);
    bool AddSegmentGraphEx(uint8_t set, uint8_t graph, int pointsPerSegment, int** segmentPoints, uint8_t curveCount,
                           const std::string& title, const std::string& xLabel, const std::string& yLabel,
                           bool nonNegative, double yMin, double yMax, double xMin, double xMax,
                           bool normalizePerSegment = true, double widthFactor = 1.0, double heightFactor = 1.0,
                           double scaleFactor = 1.0);
    bool AddSegmentGraph(uint8_t set, uint8_t graph, int pointsPerSegment, uint8_t curveCount,
                         const std::string& title, const std::string& xLabel, const std::string& yLabel,
                         bool nonNegative, double yMin, double yMax, double xMin, double xMax,
                         bool normalizePerSegment = true, double widthFactor = 1.0, double heightFactor = 1.0,
                         double scaleFactor = 1.0);
    bool AddSegmentGraphCaptioned(uint8_t set, uint8_t graph, int pointsPerSegment, int** segmentPoints,
                                  uint8_t curveCount, const std::string& title, std::string** captions,
                                  const std::string& xLabel, const std::string& yLabel, bool nonNegative,
                                  double yMin, double yMax, double xMin, double xMax, bool normalizePerSegment = true,
                                  double widthFactor = 1.0, double heightFactor = 1.0, double scaleFactor = 1.0);
    bool AddSegmentTextGraph(uint8_t set, uint8_t graph, const std::string& title, std::string** texts,
                             double widthFactor = 1.0, double heightFactor = 1.0);
    bool AddSegmentTextGraphStereo(uint8_t set, uint8_t graph, const std::string& title, std::string** left,
                                   std::string** right, double widthFactor = 1.0, double heightFactor = 1.0);
    bool AddSegmentCurve(uint8_t set, uint8_t graph, const std::string& label, uint8_t style, int16_t*** segments);
    bool AddSegmentCurveStereo(uint8_t set, uint8_t graph, const std::string& label, uint8_t style,
                               int16_t*** left, int16_t*** right);
    void FreeSegments();
    void FreeTracks();
    void PrepareTracks();
    void PrepareTrack(void* buffer, uint8_t style, bool rightChannel);

    // ---- files ----
    // Fills this empty signal from a WAV file; shows a box and returns false on failure.
    bool LoadFile(const std::string& path, int16_t kind);
    // Writes the signal with its information string; false (no box) on failure,
    // and an existing file at path is left as it was.
    bool SaveFile(const std::string& path) const;

private:
    bool AddTrackSlot(const std::string& label, uint8_t style, bool stereo, int size, void** left, void** right);
    bool AddCurve(uint8_t set, uint8_t graph, const std::string& label, uint8_t style, bool stereo,
                  int16_t*** left, int16_t*** right);
    SegmentGraph* GraphAt(uint8_t set, uint8_t graph);
};

// A new signal (caller owns it) of kind WavKindDifference holding first - second
// (saturating), or null when the formats differ or memory runs out.
Wav* MakeDifferenceSignal(const Wav* first, const Wav* second);

// True when both exist and have equal bits, channels, frame count and rate.
bool IsSameWavFormat(const Wav* a, const Wav* b);

// Largest absolute value of count samples (8-bit: distance from 128; a 16-bit
// -32768 counts as 32767).
int SamplePeak(const void* samples, int64_t count, int bitsPerSample);

// Spare bytes that creation operations add beyond the data.
size_t SampleBufferBytes(uint64_t dataBytes, int bitsPerSample);
