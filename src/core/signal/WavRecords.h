// Display records that hang on a signal: display tracks (one value per sample
// frame, drawn over the waveform) and graph records grouped in segment sets
// (one short curve or text per time or frequency segment, drawn by graph
// windows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Style byte of a track or curve: the low 6 bits are the style, bit 0x40 is
// TrackFlagAllZooms.
enum TrackStyle : uint8_t {
    TrackStylePolyline = 0,
    TrackStyleSteps = 1,
    TrackStyleStem = 2,
    TrackStyleBar = 3,
    TrackStyleMarker = 4,
    TrackStyleRamp = 5,
    TrackStyleMaskedSignal = 6,
    TrackStyleWaveform = 7,
    TrackStyleCircle = 8,
    TrackStyleSignBar = 9,
};
constexpr uint8_t TrackFlagAllZooms = 0x40;
constexpr uint8_t TrackStyleMask = 0x3f;

// The no-value marks of track and curve buffers.
constexpr int16_t NoValue16 = -32768;
constexpr uint8_t NoValue8 = 0;

enum SegmentSet : uint8_t { SegmentSetTime = 0, SegmentSetFrequency = 1 };

// One display-track slot. Buffers hold one value per frame of the signal's
// sample width: 16-bit signed for 16-bit signals, bytes for 8-bit signals.
struct WavTrack {
    std::string m_label = "Extra Info";
    uint8_t m_style = 0;
    std::vector<int16_t> m_data16, m_dataRight16;  // 16-bit signals
    std::vector<uint8_t> m_data8, m_dataRight8;    // 8-bit signals

    bool HasData() const { return !m_data16.empty() || !m_data8.empty(); }
    bool HasRight() const { return !m_dataRight16.empty() || !m_dataRight8.empty(); }
    // The buffer of one channel (false: left or only), or null.
    void* Data(bool right = false);
    const void* Data(bool right = false) const;
};

// One curve of a graph: per segment a buffer of m_pointsPerSegment values.
struct GraphCurve {
    std::string m_label;
    uint8_t m_style = 0;
    // One pointer per segment into the storage below; empty while the curve is free.
    std::vector<int16_t*> m_segments, m_segmentsRight;
    std::unique_ptr<int16_t[]> m_storage, m_storageRight;

    bool IsFree() const { return m_segments.empty(); }
};

// One graph of a segment set.
struct SegmentGraph {
    uint32_t m_segmentCount = 0;
    uint8_t m_curveCount = 0;
    int32_t m_pointsPerSegment = 0;
    std::vector<int32_t> m_segmentPoints;  // valid points per segment
    std::string m_title;
    std::vector<std::string> m_segmentCaptions;  // empty: none
    std::string m_xLabel, m_yLabel;
    double m_xMin = 0, m_xMax = 0;
    double m_yMin = 0, m_yMax = 0;
    bool m_nonNegative = false;
    std::vector<GraphCurve> m_curves;
    bool m_normalizePerSegment = true;
    bool m_isText = false;
    std::vector<std::string> m_texts, m_textsRight;  // empty: none
    double m_widthFactor = 1.0, m_heightFactor = 1.0;
    double m_scaleFactor = 1.0;
};
