// A signal carrying one curve graph in its time set, for the tests of graph
// windows and of their arithmetic.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testing_support {

// 4000 frames at 8000 Hz; the time set has 4 segments of 1000 samples and
// `graphs` graphs. Graph 0 has `curves` curves c0, c1, ... of `points` points
// per segment (all 0 at first), y range -1 .. 1 and x range 0 .. 1.
struct GraphFixture {
    std::unique_ptr<Wav> wav = MakeWav16(std::vector<int16_t>(4000));
    std::vector<int16_t**> left, right;  // per curve: the buffer of each segment

    GraphFixture(int curves, int points, bool stereo = false, bool nonNegative = false, double scaleFactor = 1.0,
                 int graphs = 1) {
        EXPECT_TRUE(wav->AllocSegments(SegmentSetTime, 1000, 0, static_cast<uint8_t>(graphs), 1));
        EXPECT_TRUE(wav->AddSegmentGraph(SegmentSetTime, 0, points, static_cast<uint8_t>(curves), "G", "Time", "Amp",
                                         nonNegative, -1.0, 1.0, 0.0, 1.0, true, 1.0, 1.0, scaleFactor));
        for (int c = 0; c < curves; ++c) {
            int16_t** l = nullptr;
            int16_t** r = nullptr;
            const std::string label = "c" + std::to_string(c);
            if (stereo)
                EXPECT_TRUE(wav->AddSegmentCurveStereo(SegmentSetTime, 0, label, 0, &l, &r));
            else
                EXPECT_TRUE(wav->AddSegmentCurve(SegmentSetTime, 0, label, 0, &l));
            for (int s = 0; s < 4; ++s) {
                std::fill(l[s], l[s] + points, 0);
                if (r) std::fill(r[s], r[s] + points, 0);
            }
            left.push_back(l);
            right.push_back(r);
        }
    }
    SegmentGraph& graph(int index = 0) { return wav->m_graphs[SegmentSetTime][index]; }
    // Fills one segment of a curve (left channel) with a function of the point index.
    template <typename F>
    void Fill(int curve, int segment, F f) {
        for (int i = 0; i < graph().m_pointsPerSegment; ++i) left[curve][segment][i] = static_cast<int16_t>(f(i));
    }
};

}  // namespace testing_support
