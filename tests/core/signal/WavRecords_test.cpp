/*
 * Tests the records a Wav carries beside its samples: segment counts per set, the graphs, curves
 * and text graphs hung on segments, track slots, and the way PrepareTracks rewrites each track
 * style. Each test first allocates with AllocTracks or AllocSegments and only then adds tracks,
 * graphs or curves into the slots made. The helper Prepared16 turns one track into an
 * input/expected pair: it builds a wav, adds one track, copies values in, runs PrepareTracks and
 * reads the rewritten values back.
 */
#include <gtest/gtest.h>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

std::vector<int16_t> Prepared16(std::vector<int16_t> values, uint8_t style, std::vector<int16_t> main = {}) {
    // With no main samples given, a zero signal of the same length is used, so the wav has one
    // frame per track value and the copy into t stays inside the track buffer.
    if (main.empty()) main.assign(values.size(), 0);
    auto w = MakeWav16(main);
    EXPECT_TRUE(w->AllocTracks(1, "Signal"));
    int16_t* t = nullptr;
    EXPECT_TRUE(w->AddTrack16("t", style, &t));
    std::copy(values.begin(), values.end(), t);
    w->PrepareTracks();
    return std::vector<int16_t>(t, t + values.size());
}

}  // namespace

TEST(WavRecords, SegmentCounts) {
    struct Case {
        int frames, rate;
        uint8_t set;
        int length, overlap;
        uint32_t count;
    };
    // Time set: 1000 frames with length 256 and overlap 128 (step 128) expect 7 segments, and 384
    // frames expect 2. The frequency set expects 8 for a 10-frame signal with length 500.
    for (const Case& c : std::vector<Case>{{1000, 8000, SegmentSetTime, 256, 128, 7},
                                           {384, 8000, SegmentSetTime, 256, 128, 2},
                                           {10, 8000, SegmentSetFrequency, 500, 0, 8}}) {
        auto w = MakeWav16(std::vector<int16_t>(c.frames), 1, c.rate);
        ASSERT_TRUE(w->AllocSegments(c.set, c.length, c.overlap, 2, 1));
        EXPECT_EQ(w->m_segmentCount[c.set], c.count);
        // Graph 1 of the set, one of the two graphs AllocSegments made, carries the same segment
        // count as its set.
        EXPECT_EQ(w->m_graphs[c.set][1].m_segmentCount, c.count);
    }
    auto w = MakeWav16(std::vector<int16_t>(100));
    EXPECT_FALSE(w->AllocSegments(SegmentSetTime, 0, 0, 1, 1));
    EXPECT_FALSE(w->AllocSegments(SegmentSetTime, 64, 64, 1, 1));  // no step: would divide by zero
    // A set index of 2 is refused.
    EXPECT_FALSE(w->AllocSegments(2, 64, 0, 1, 1));
}

TEST(WavRecords, TracksFillSlotsUntilFull) {
    auto w = MakeWav16({1, 2, 3});
    // A zero slot count fails and leaves the main label at its default.
    EXPECT_FALSE(w->AllocTracks(0, "x"));
    EXPECT_EQ(w->m_mainLabel, "Signal");
    ASSERT_TRUE(w->AllocTracks(2, "Main"));
    int16_t *a, *b, *l, *r;
    EXPECT_TRUE(w->AddTrack16("a", TrackStyleSteps, &a));
    // A stereo track fills one slot, so the two slots are full after two adds and the third add
    // fails.
    EXPECT_TRUE(w->AddTrack16Stereo("b", TrackStyleBar, &l, &r));
    EXPECT_FALSE(w->AddTrack16("c", TrackStyleSteps, &b));
    EXPECT_EQ(w->m_tracks[1].m_label, "b");
    EXPECT_TRUE(w->m_tracks[1].HasRight());
}

TEST(WavRecords, PrepareTrackMarkersRampsAndMasks) {
    // A marker maps 0 to -32768 and any set value to 24575.
    EXPECT_EQ(Prepared16({0, 0, 1, 1, 0, 1}, TrackStyleMarker),
              (std::vector<int16_t>{-32768, -32768, 24575, 24575, -32768, 24575}));
    // A run of equal values becomes a ramp spread end to end: value 2 runs down from 32767 to
    // -32767, value 1 runs up.
    EXPECT_EQ(Prepared16({2, 2, 2}, TrackStyleRamp), (std::vector<int16_t>{32767, 0, -32767}));
    EXPECT_EQ(Prepared16({1, 1, 1}, TrackStyleRamp), (std::vector<int16_t>{-32767, 0, 32767}));
    // A one-sample run keeps only the ramp's starting value.
    EXPECT_EQ(Prepared16({2}, TrackStyleRamp), (std::vector<int16_t>{32767}));
    // Where the mask is 1 the main sample shows through, with -32768 lifted to -32767; where it is
    // 0 the result is -32768, so only masked-out samples hold -32768.
    EXPECT_EQ(Prepared16({1, 0, 1}, TrackStyleMaskedSignal, {-32768, 5, 77}),
              (std::vector<int16_t>{-32767, -32768, 77}));
    EXPECT_EQ(Prepared16({1, 0, 3}, TrackStylePolyline), (std::vector<int16_t>{1, 0, 3}));

    // 8-bit: marks at 223, ramps 1..255, masked samples with 0 lifted to 1.
    auto w = MakeWav8({0, 9, 9, 9});
    ASSERT_TRUE(w->AllocTracks(3, "Signal"));
    uint8_t *m, *ramp, *mask;
    ASSERT_TRUE(w->AddTrack8("m", TrackStyleMarker, &m));
    ASSERT_TRUE(w->AddTrack8("r", TrackStyleRamp, &ramp));
    ASSERT_TRUE(w->AddTrack8("k", TrackStyleMaskedSignal, &mask));
    // Expected 8-bit results: markers 0 and 223; the run of three 1s ramps 1, 128, 255 and the
    // lone 2 gives 255; masked samples take the main values 0 (lifted to 1) and 9, and masked-out
    // ones become 0.
    const uint8_t mv[] = {0, 1, 1, 0}, rv[] = {1, 1, 1, 2}, kv[] = {1, 1, 0, 0};
    std::copy(mv, mv + 4, m);
    std::copy(rv, rv + 4, ramp);
    std::copy(kv, kv + 4, mask);
    w->PrepareTracks();
    EXPECT_EQ(std::vector<int>(m, m + 4), (std::vector<int>{0, 223, 223, 0}));
    EXPECT_EQ(std::vector<int>(ramp, ramp + 4), (std::vector<int>{1, 128, 255, 255}));
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 9, 0, 0}));
}

TEST(WavRecords, PrepareTracksStopsAtFirstEmptySlot) {
    auto w = MakeWav16({0, 0});
    ASSERT_TRUE(w->AllocTracks(2, "Signal"));
    // Fill only the second slot by hand: the walk stops at the empty first one.
    w->m_tracks[1].m_data16 = {1, 0};
    w->m_tracks[1].m_style = TrackStyleMarker;
    w->PrepareTracks();
    // Still raw: a prepared marker would have read -32768 and 24575.
    EXPECT_EQ(w->m_tracks[1].m_data16, (std::vector<int16_t>{1, 0}));
}

TEST(WavRecords, GraphsAndCurves) {
    auto w = MakeWav16(std::vector<int16_t>(1000));
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 256, 128, 2, 0));
    // Passing 0 as the last AllocSegments argument leaves tile popups off, where a default Wav has
    // them on.
    EXPECT_FALSE(w->m_tilePopups);
    // Only graphs 0 and 1 were allocated, so graph index 2 is refused.
    EXPECT_FALSE(w->AddSegmentGraph(SegmentSetTime, 2, 10, 1, "t", "x", "y", false, -1, 1, 0, 9));
    ASSERT_TRUE(w->AddSegmentGraph(SegmentSetTime, 0, 10, 1, "Spectrum", "Hz", "dB", true, 0, 1, 0, 4000));
    const SegmentGraph& g = w->m_graphs[0][0];
    // Each of the 7 segments records the 10 points asked for.
    EXPECT_EQ(g.m_segmentPoints, std::vector<int32_t>(7, 10));
    int16_t** segs = nullptr;
    ASSERT_TRUE(w->AddSegmentCurve(SegmentSetTime, 0, "c", TrackStyleBar, &segs));
    segs[6][9] = 42;  // every segment buffer is writable to its end
    EXPECT_EQ(g.m_curves[0].m_segments[6][9], 42);
    // A second curve on graph 0 is refused.
    EXPECT_FALSE(w->AddSegmentCurve(SegmentSetTime, 0, "d", TrackStyleBar, &segs));

    std::string* texts = nullptr;
    // A text graph holds one string per segment; index 6 is the last of the 7.
    ASSERT_TRUE(w->AddSegmentTextGraph(SegmentSetTime, 1, "Coefficients", &texts));
    texts[6] = "a1 = 0.5";
    EXPECT_TRUE(w->m_graphs[0][1].m_isText);
    EXPECT_EQ(w->m_graphs[0][1].m_texts[6], "a1 = 0.5");

    w->FreeSegments();
    EXPECT_EQ(w->m_graphCount[0], 0);
    EXPECT_TRUE(w->m_graphs[0].empty());
}
