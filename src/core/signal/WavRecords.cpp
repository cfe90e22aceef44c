// Display tracks and segment sets of a Wav.
#include <algorithm>
#include <new>

#include "core/signal/Wav.h"

// The mutable overload reuses the const one and only drops const from its result.
void* WavTrack::Data(bool right) {
    return const_cast<void*>(static_cast<const WavTrack*>(this)->Data(right));
}

// Each channel prefers its 16-bit buffer and falls back to the byte buffer. It returns null when
// the channel has neither.
const void* WavTrack::Data(bool right) const {
    if (right) {
        if (!m_dataRight16.empty()) return m_dataRight16.data();
        if (!m_dataRight8.empty()) return m_dataRight8.data();
        return nullptr;
    }
    if (!m_data16.empty()) return m_data16.data();
    if (!m_data8.empty()) return m_data8.data();
    return nullptr;
}

// Destroys every slot with its buffers, so pointers handed out by the AddTrack calls no longer
// point into live storage.
void Wav::FreeTracks() {
    m_tracks.clear();
    m_trackCount = 0;
}

// A count of 0 is refused. The new empty slots are built first and swapped in, so on allocation
// failure the previous tracks, count and label stay. On success the previous tracks are discarded.
bool Wav::AllocTracks(uint8_t count, const std::string& mainLabel) {
    if (count == 0) return false;
    try {
        std::vector<WavTrack> slots(count);
        m_tracks.swap(slots);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_trackCount = count;
    m_mainLabel = mainLabel;
    return true;
}

// Takes the first slot without data, so filled slots always form a prefix of m_tracks, which
// PrepareTracks relies on. A signal with no frames gets no track.
bool Wav::AddTrackSlot(const std::string& label, uint8_t style, bool stereo, int size, void** left, void** right) {
    auto it = std::find_if(m_tracks.begin(), m_tracks.end(), [](const WavTrack& t) { return !t.HasData(); });
    if (it == m_tracks.end() || m_frames <= 0) return false;
    WavTrack& t = *it;
    const size_t n = static_cast<size_t>(m_frames);
    try {
        // A size of 2 gives 16-bit buffers and any other size gives bytes. Buffers are
        // value-initialised to 0, which is NoValue8 for bytes and the value PrepareTrack turns
        // into NoValue16 for 16-bit.
        if (size == 2) {
            std::vector<int16_t> l(n), r(stereo ? n : 0);
            t.m_data16.swap(l);
            t.m_dataRight16.swap(r);
            *left = t.m_data16.data();
            // The right pointer is written only for stereo, so mono callers may pass null.
            if (stereo) *right = t.m_dataRight16.data();
        } else {
            std::vector<uint8_t> l(n), r(stereo ? n : 0);
            t.m_data8.swap(l);
            t.m_dataRight8.swap(r);
            *left = t.m_data8.data();
            if (stereo) *right = t.m_dataRight8.data();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Label and style are set only after the buffers exist. A failed allocation swaps nothing, so
    // the slot stays free for the next call.
    t.m_label = label;
    t.m_style = style;
    return true;
}

bool Wav::AddTrack16(const std::string& label, uint8_t style, int16_t** buffer) {
    void* l = nullptr;
    if (!AddTrackSlot(label, style, false, 2, &l, nullptr)) return false;
    *buffer = static_cast<int16_t*>(l);
    return true;
}

bool Wav::AddTrack8(const std::string& label, uint8_t style, uint8_t** buffer) {
    void* l = nullptr;
    if (!AddTrackSlot(label, style, false, 1, &l, nullptr)) return false;
    *buffer = static_cast<uint8_t*>(l);
    return true;
}

bool Wav::AddTrack16Stereo(const std::string& label, uint8_t style, int16_t** left, int16_t** right) {
    void *l = nullptr, *r = nullptr;
    if (!AddTrackSlot(label, style, true, 2, &l, &r)) return false;
    *left = static_cast<int16_t*>(l);
    *right = static_cast<int16_t*>(r);
    return true;
}

bool Wav::AddTrack8Stereo(const std::string& label, uint8_t style, uint8_t** left, uint8_t** right) {
    void *l = nullptr, *r = nullptr;
    if (!AddTrackSlot(label, style, true, 1, &l, &r)) return false;
    *left = static_cast<uint8_t*>(l);
    *right = static_cast<uint8_t*>(r);
    return true;
}

// ---------------------------------------------------------------- segment sets

bool Wav::AllocSegments(uint8_t set, int length, int overlap, uint8_t graphCount, int tilePopups) {
    // Only sets 0 and 1 exist, and a zero length or zero graph count is refused.
    if (set > 1 || length == 0 || graphCount == 0) return false;
    // The time set segments the frames. The frequency set segments a range of sampleRate / 2
    // values instead.
    const int64_t n = set == SegmentSetTime ? m_frames : static_cast<int64_t>(m_sampleRate / 2);
    // The step must be positive and the overlap must fit in the signal.
    if (length <= 0 || overlap < 0 || overlap >= length || overlap > n) return false;
    const int64_t step = length - overlap;
    // count is the ceiling of (n - overlap) / step. With n = 1000, length 256 and overlap 128,
    // step is 128, and 872 / 128 gives 6 remainder 104, so 7 segments. An overlap equal to n gives
    // 0 segments.
    int64_t count = (n - overlap) / step;
    if ((n - overlap) % step) ++count;
    // The count must fit the uint32 fields it is stored in.
    if (count > 0xFFFFFFFFll) return false;
    try {
        // Each graph starts blank apart from its segment count. The new graphs replace the set's
        // previous ones only once all are allocated.
        std::vector<SegmentGraph> graphs(graphCount);
        for (SegmentGraph& g : graphs) g.m_segmentCount = static_cast<uint32_t>(count);
        m_graphs[set].swap(graphs);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_graphCount[set] = graphCount;
    m_segmentCount[set] = static_cast<uint32_t>(count);
    m_segmentLength[set] = length;
    m_segmentOverlap[set] = overlap;
    m_tilePopups = tilePopups != 0;
    return true;
}

SegmentGraph* Wav::GraphAt(uint8_t set, uint8_t graph) {
    // Checks both the recorded count and the vector's size, so a set that was freed or never
    // allocated yields null.
    if (set > 1 || graph >= m_graphCount[set] || graph >= m_graphs[set].size()) return nullptr;
    return &m_graphs[set][graph];
}

bool Wav::AddSegmentGraphEx(uint8_t set, uint8_t graph, int pointsPerSegment, int** segmentPoints,
                            uint8_t curveCount, const std::string& title, const std::string& xLabel,
                            const std::string& yLabel, bool nonNegative, double yMin, double yMax, double xMin,
                            double xMax, bool normalizePerSegment, double widthFactor, double heightFactor,
                            double scaleFactor) {
    SegmentGraph* g = GraphAt(set, graph);
    // The graph must exist and have at least one curve slot, and a negative point count is
    // refused.
    if (!g || curveCount == 0 || pointsPerSegment < 0) return false;
    try {
        std::vector<GraphCurve> curves(curveCount);
        // Every curve slot becomes free and every segment's valid-point count starts at 0; the
        // caller fills the counts through segmentPoints. Existing captions and texts are left
        // untouched.
        std::vector<int32_t> points(g->m_segmentCount, 0);
        g->m_curves.swap(curves);
        g->m_segmentPoints.swap(points);
    } catch (const std::bad_alloc&) {
        return false;
    }
    g->m_curveCount = curveCount;
    // AddCurve sizes each curve's storage from this value, so curves must be added after the graph
    // is set up.
    g->m_pointsPerSegment = pointsPerSegment;
    g->m_title = title;
    g->m_xLabel = xLabel;
    g->m_yLabel = yLabel;
    g->m_nonNegative = nonNegative;
    g->m_yMin = yMin;
    g->m_yMax = yMax;
    g->m_xMin = xMin;
    g->m_xMax = xMax;
    g->m_normalizePerSegment = normalizePerSegment;
    g->m_widthFactor = widthFactor;
    g->m_heightFactor = heightFactor;
    g->m_scaleFactor = scaleFactor;
    if (segmentPoints) *segmentPoints = g->m_segmentPoints.data();
    return true;
}

bool Wav::AddSegmentGraph(uint8_t set, uint8_t graph, int pointsPerSegment, uint8_t curveCount,
                          const std::string& title, const std::string& xLabel, const std::string& yLabel,
                          bool nonNegative, double yMin, double yMax, double xMin, double xMax,
                          bool normalizePerSegment, double widthFactor, double heightFactor, double scaleFactor) {
    int* points = nullptr;
    if (!AddSegmentGraphEx(set, graph, pointsPerSegment, &points, curveCount, title, xLabel, yLabel, nonNegative,
                           yMin, yMax, xMin, xMax, normalizePerSegment, widthFactor, heightFactor, scaleFactor))
        return false;
    // Marks every segment as holding all pointsPerSegment points, so callers whose counts do not
    // vary need not fill them.
    std::fill(m_graphs[set][graph].m_segmentPoints.begin(), m_graphs[set][graph].m_segmentPoints.end(),
              pointsPerSegment);
    return true;
}

bool Wav::AddSegmentGraphCaptioned(uint8_t set, uint8_t graph, int pointsPerSegment, int** segmentPoints,
                                   uint8_t curveCount, const std::string& title, std::string** captions,
                                   const std::string& xLabel, const std::string& yLabel, bool nonNegative,
                                   double yMin, double yMax, double xMin, double xMax, bool normalizePerSegment,
                                   double widthFactor, double heightFactor, double scaleFactor) {
    if (!AddSegmentGraphEx(set, graph, pointsPerSegment, segmentPoints, curveCount, title, xLabel, yLabel,
                           nonNegative, yMin, yMax, xMin, xMax, normalizePerSegment, widthFactor, heightFactor,
                           scaleFactor))
        return false;
    // Captions are added only after AddSegmentGraphEx has set up the graph. If their allocation
    // fails, that setup stays in place but false is returned.
    SegmentGraph& g = m_graphs[set][graph];
    try {
        g.m_segmentCaptions.assign(g.m_segmentCount, std::string());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (captions) *captions = g.m_segmentCaptions.data();
    return true;
}

bool Wav::AddSegmentTextGraph(uint8_t set, uint8_t graph, const std::string& title, std::string** texts,
                              double widthFactor, double heightFactor) {
    // A null right pointer makes the graph mono, so no right texts are allocated.
    return AddSegmentTextGraphStereo(set, graph, title, texts, nullptr, widthFactor, heightFactor);
}

bool Wav::AddSegmentTextGraphStereo(uint8_t set, uint8_t graph, const std::string& title, std::string** left,
                                    std::string** right, double widthFactor, double heightFactor) {
    SegmentGraph* g = GraphAt(set, graph);
    if (!g) return false;
    try {
        // Allocates one empty string per segment for each channel. The right vector ends up empty
        // when right is null.
        std::vector<std::string> l(g->m_segmentCount), r(right ? g->m_segmentCount : 0);
        g->m_texts.swap(l);
        g->m_textsRight.swap(r);
    } catch (const std::bad_alloc&) {
        g->m_texts.clear();
        return false;
    }
    g->m_title = title;
    // Only the title, text flag and size factors change; curves and point settings are left as
    // they were.
    g->m_isText = true;
    g->m_widthFactor = widthFactor;
    g->m_heightFactor = heightFactor;
    if (left) *left = g->m_texts.data();
    if (right) *right = g->m_textsRight.data();
    return true;
}

bool Wav::AddCurve(uint8_t set, uint8_t graph, const std::string& label, uint8_t style, bool stereo,
                   int16_t*** left, int16_t*** right) {
    SegmentGraph* g = GraphAt(set, graph);
    if (!g) return false;
    // Takes the first free curve slot. Once all curveCount slots hold curves, further calls fail.
    auto it = std::find_if(g->m_curves.begin(), g->m_curves.end(), [](const GraphCurve& c) { return c.IsFree(); });
    if (it == g->m_curves.end()) return false;
    GraphCurve& c = *it;
    // A negative point count is treated as 0 points.
    const size_t segs = g->m_segmentCount, pts = static_cast<size_t>(std::max(g->m_pointsPerSegment, 0));
    try {
        auto fill = [&](std::unique_ptr<int16_t[]>& storage, std::vector<int16_t*>& table) {
            // Values are zero-initialised, and at least one element is allocated even when there
            // are no points or no segments. With 3 segments of 4 points, 12 values are allocated
            // and the table points at offsets 0, 4 and 8.
            std::unique_ptr<int16_t[]> s(new int16_t[std::max<size_t>(segs * pts, 1)]());
            std::vector<int16_t*> t(segs);
            for (size_t i = 0; i < segs; ++i) t[i] = s.get() + i * pts;
            storage.swap(s);
            table.swap(t);
        };
        // The curve is built aside and moved in only when every allocation succeeds, so a failure
        // leaves the slot free.
        GraphCurve fresh;
        fill(fresh.m_storage, fresh.m_segments);
        if (stereo) fill(fresh.m_storageRight, fresh.m_segmentsRight);
        fresh.m_label = label;
        fresh.m_style = style;
        c = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    *left = c.m_segments.data();
    // The right table is handed out only for stereo, so mono callers may pass null.
    if (stereo) *right = c.m_segmentsRight.data();
    return true;
}

bool Wav::AddSegmentCurve(uint8_t set, uint8_t graph, const std::string& label, uint8_t style, int16_t*** segments) {
    return AddCurve(set, graph, label, style, false, segments, nullptr);
}

bool Wav::AddSegmentCurveStereo(uint8_t set, uint8_t graph, const std::string& label, uint8_t style,
                                int16_t*** left, int16_t*** right) {
    return AddCurve(set, graph, label, style, true, left, right);
}

// Removes every graph of both sets. Segment counts, lengths and overlaps stay recorded, but
// GraphAt now finds no graph.
void Wav::FreeSegments() {
    for (int s = 0; s < 2; ++s) {
        m_graphs[s].clear();
        m_graphCount[s] = 0;
    }
}

// ---------------------------------------------------------------- track preparation

void Wav::PrepareTracks() {
    // Stops at the first empty slot, because filled slots form a prefix.
    for (WavTrack& t : m_tracks) {
        if (!t.HasData()) break;
        const uint8_t s = t.m_style & TrackStyleMask;
        // The flag bits are masked off first. Only the marker, ramp and masked-signal styles are
        // rewritten.
        if (s != TrackStyleMarker && s != TrackStyleRamp && s != TrackStyleMaskedSignal) continue;
        PrepareTrack(t.Data(false), t.m_style, false);
        if (t.HasRight()) PrepareTrack(t.Data(true), t.m_style, true);
    }
}

// Turns a filled buffer into display values in place: each zero is a gap, and each run of non-zero
// values is rewritten according to the style. It must run only once per buffer, because a second
// pass over a 16-bit buffer would treat NoValue16 entries as non-zero runs.
void Wav::PrepareTrack(void* buffer, uint8_t style, bool rightChannel) {
    const uint8_t s = style & TrackStyleMask;
    if (!buffer || (s != TrackStyleMarker && s != TrackStyleRamp && s != TrackStyleMaskedSignal)) return;
    const int64_t n = m_frames;
    // Reads the signal's right channel only when the signal is stereo; otherwise it reads the
    // left/mono samples.
    const int ch = (rightChannel && m_channels == 2) ? 1 : 0;
    if (m_bitsPerSample == 16) {
        int16_t* d = static_cast<int16_t*>(buffer);
        const int16_t* main = Samples16();
        int64_t i = 0;
        while (i < n) {
            if (d[i] == 0) {
                // In 16-bit buffers a 0 becomes the no-value mark, since 0 is a drawable 16-bit
                // value.
                d[i++] = NoValue16;
                continue;
            }
            int64_t j = i;
            if (s == TrackStyleMarker) {
                while (j < n && d[j] != 0) d[j++] = 0x5FFF;
            } else if (s == TrackStyleRamp) {
                // A ramp covers a run of equal values, and a different non-zero value starts a new
                // ramp. Value 1 ramps up from -32767 to 32767 and any other value ramps down. A
                // run of 3 with v = 1 gives steps 0, 32767 and 65534, so -32767, 0, 32767; a run
                // of 1 keeps the start value.
                const int16_t v = d[i];
                while (j < n && d[j] == v) ++j;
                const int64_t len = j - i;
                for (int64_t k = 0; k < len; ++k) {
                    const int64_t step = len > 1 ? k * 65534 / (len - 1) : 0;
                    d[i + k] = static_cast<int16_t>(v == 1 ? step - 32767 : 32767 - step);
                }
            } else {
                while (j < n && d[j] != 0) {
                    const int16_t m = main ? main[j * m_channels + ch] : 0;
                    // Copies the signal's sample and lifts -32768 to -32767, so the copy is not
                    // read as no value.
                    d[j++] = m == -32768 ? -32767 : m;
                }
            }
            i = j;
        }
    } else {
        uint8_t* d = static_cast<uint8_t*>(buffer);
        const uint8_t* main = Samples8();
        int64_t i = 0;
        while (i < n) {
            // A zero byte already equals NoValue8, so gaps are left as they are.
            if (d[i] == 0) {
                ++i;
                continue;
            }
            int64_t j = i;
            if (s == TrackStyleMarker) {
                while (j < n && d[j] != 0) d[j++] = 223;
            } else if (s == TrackStyleRamp) {
                const uint8_t v = d[i];
                while (j < n && d[j] == v) ++j;
                const int64_t len = j - i;
                for (int64_t k = 0; k < len; ++k) {
                    // Byte ramps span 1 to 255 and never reach 0. A run of 3 with v = 1 gives
                    // steps 0, 127 and 254, so 1, 128, 255; other values run from 255 down to 1.
                    const int64_t step = len > 1 ? k * 254 / (len - 1) : 0;
                    d[i + k] = static_cast<uint8_t>(v == 1 ? step + 1 : 255 - step);
                }
            } else {
                while (j < n && d[j] != 0) {
                    const uint8_t m = main ? main[j * m_channels + ch] : 128;
                    // A signal byte of 0 becomes 1, so the masked copy never reads as no value.
                    // Without samples, 128, the 8-bit zero level, is used.
                    d[j++] = m == 0 ? 1 : m;
                }
            }
            i = j;
        }
    }
}
