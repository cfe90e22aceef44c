#include "core/render/GraphScale.h"

#include <gtest/gtest.h>

#include "support/GraphFixture.h"

using namespace graph_scale;
using namespace testing_support;


TEST(GraphScale, DisplayedValueAndPointX) {
    EXPECT_DOUBLE_EQ(DisplayedValue(-32768, -2.0, 6.0), -2.0);
    EXPECT_DOUBLE_EQ(DisplayedValue(32767, -2.0, 6.0), 6.0);
    EXPECT_NEAR(DisplayedValue(0, 0.0, 65535.0), 32768.0, 1e-9);

    struct Case {
        int i, n;
        double xMin, xMax, x;
    };
    for (const Case& c : std::vector<Case>{{0, 5, 100, 500, 100},
                                           {4, 5, 100, 500, 500},
                                           {2, 5, 100, 500, 300},
                                           {3, 10, 7, 7, 10},   // equal ends: xMin + index
                                           {0, 1, 100, 500, 100}})  // a lone point sits at the left end
        EXPECT_DOUBLE_EQ(PointX(c.i, c.n, c.xMin, c.xMax), c.x) << c.i << " of " << c.n;
}

TEST(GraphScale, MaximumGlobalAndPerSegment) {
    GraphFixture f(2, 4, /*stereo=*/true);
    f.left[0][0][1] = 1000;
    f.left[1][1][2] = -3000;           // a negative value counts by its size
    f.right[0][2][0] = 2000;           // the right channel counts
    f.left[0][3][3] = NoValue16;       // no value: ignored
    f.left[1][3][0] = 500;
    EXPECT_EQ(GraphMaximum(f.graph(), -1), 3000);
    EXPECT_EQ(GraphMaximum(f.graph(), 0), 1000);
    EXPECT_EQ(GraphMaximum(f.graph(), 1), 3000);
    EXPECT_EQ(GraphMaximum(f.graph(), 2), 2000);
    EXPECT_EQ(GraphMaximum(f.graph(), 3), 500);

    // Points beyond a segment's valid count are not looked at.
    f.left[0][0][3] = 9000;
    f.graph().m_segmentPoints[0] = 3;
    EXPECT_EQ(GraphMaximum(f.graph(), 0), 1000);

    // A non-negative graph looks only at its largest value.
    f.graph().m_nonNegative = true;
    EXPECT_EQ(GraphMaximum(f.graph(), 1), 0);
    EXPECT_EQ(GraphMaximum(f.graph(), -1), 2000);

    // The scale factor multiplies and truncates.
    f.graph().m_scaleFactor = 0.3333;
    EXPECT_EQ(GraphMaximum(f.graph(), 2), 666);

    // A segment of no-value marks only, and an all-zero graph, give 0.
    GraphFixture empty(1, 3);
    EXPECT_EQ(GraphMaximum(empty.graph(), -1), 0);
    std::fill(empty.left[0][1], empty.left[0][1] + 3, NoValue16);
    EXPECT_EQ(GraphMaximum(empty.graph(), 1), 0);
}

TEST(GraphScale, RowMapping) {
    // 230 rows, 30 of bottom margin: a plot of 200 rows, zero line at 100.
    YMapping m = MakeYMapping(0, 230, 30, false, 1000);
    EXPECT_EQ(m.plotHeight, 200);
    EXPECT_EQ(m.ZeroRow(), 100);
    EXPECT_EQ(m.Row(0), 100);
    EXPECT_EQ(m.Row(1000), 0);
    EXPECT_EQ(m.Row(-1000), 200);
    EXPECT_EQ(m.Row(5), 100);       // 99.5 rounds half up to 100
    EXPECT_EQ(m.Row(32767), 0);     // clamped to the plot
    EXPECT_EQ(m.Row(-32768), 200);

    // The lower half adds its top and keeps within it.
    m = MakeYMapping(230, 230, 30, false, 1000);
    EXPECT_EQ(m.Row(1000), 230);
    EXPECT_EQ(m.Row(-5000), 430);

    // Non-negative graphs stand on the bottom.
    m = MakeYMapping(0, 230, 30, true, 1000);
    EXPECT_EQ(m.ZeroRow(), 200);
    EXPECT_EQ(m.Row(500), 100);

    // An all-zero graph maps with one pixel per unit instead of dividing by zero.
    m = MakeYMapping(0, 230, 30, false, 0);
    EXPECT_DOUBLE_EQ(m.scale, 1.0);
    EXPECT_EQ(m.Row(0), 100);
    EXPECT_EQ(m.Row(3), 97);
}

TEST(GraphScale, TickStepsAndLabels) {
    struct Case {
        double span, ratio, step;
    };
    for (const Case& c : std::vector<Case>{{10, 2, 5},
                                           {9.99, 2, 2},
                                           {1, 2, 0.5},
                                           {4000, 3, 1000},
                                           {3e9, 2, 1000000},
                                           {0.0003, 2, 0.0001},
                                           {0, 2, 0.0001},     // nothing fits: the smallest step
                                           {-5, 2, 0.0001}})
        EXPECT_DOUBLE_EQ(ChooseTickStep(c.span, c.ratio), c.step) << c.span;

    struct Label {
        double value, step;
        const char* text;
    };
    for (const Label& l : std::vector<Label>{{0.00015, 0.0005, "0.00015"},
                                             {0.0123, 0.005, "0.0123"},
                                             {0.075, 0.025, "0.075"},
                                             {0.5, 0.5, "0.50"},
                                             {2500, 2500, "2500"},
                                             {-1.0, 1, "-1"}})
        EXPECT_EQ(TickLabel(l.value, l.step), l.text) << l.value;
}

TEST(GraphScale, YTicks) {
    GraphFixture f(1, 4);
    const YMapping m = MakeYMapping(0, 230, 30, false, 32767);
    // A span just under 1.0 gives steps of 0.25, 25 pixels apart: four
    // ticks up from the zero line (the fifth would reach row 0), three down.
    std::vector<Tick> ticks = YTicks(f.graph(), m, 32767);
    ASSERT_EQ(ticks.size(), 7u);
    EXPECT_DOUBLE_EQ(ticks[0].pixel, 100);
    EXPECT_EQ(ticks[0].label, "0.00");
    EXPECT_NEAR(ticks[1].pixel, 75.0, 0.01);
    EXPECT_EQ(ticks[1].label, "0.25");
    EXPECT_NEAR(ticks[3].pixel, 25.0, 0.01);
    EXPECT_EQ(ticks[3].label, "0.75");
    EXPECT_NEAR(ticks[4].pixel, 125.0, 0.01);
    EXPECT_EQ(ticks[4].label, "-0.25");
    EXPECT_NEAR(ticks[6].pixel, 175.0, 0.01);

    // Non-negative: from the bottom upwards only.
    f.graph().m_nonNegative = true;
    const YMapping bottom = MakeYMapping(0, 230, 30, true, 32767);
    ticks = YTicks(f.graph(), bottom, 32767);
    ASSERT_FALSE(ticks.empty());
    for (const Tick& t : ticks) EXPECT_LE(t.pixel, 200);
    EXPECT_DOUBLE_EQ(ticks[0].pixel, 200);
    EXPECT_GT(ticks.back().value, ticks[0].value);

    // Maximum 0: one plot height per step.
    ticks = YTicks(f.graph(), bottom, 0);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_DOUBLE_EQ(ticks[0].pixel, 200);

    // Reversed and empty y ranges draw no ticks (instead of stepping away for ever).
    f.graph().m_nonNegative = false;
    f.graph().m_yMin = 1.0;
    f.graph().m_yMax = -1.0;
    EXPECT_TRUE(YTicks(f.graph(), m, 32767).empty());
    f.graph().m_yMax = 1.0;
    EXPECT_TRUE(YTicks(f.graph(), m, 32767).empty());
}

TEST(GraphScale, XTicks) {
    GraphFixture f(1, 11);
    f.graph().m_xMin = 0;
    f.graph().m_xMax = 4000;
    std::vector<Tick> ticks = XTicks(f.graph(), 11, 40, 440);
    ASSERT_EQ(ticks.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(ticks[k].pixel, 40 + 100 * k);
        EXPECT_EQ(ticks[k].label, std::to_string(1000 * k));
    }

    // Equal ends count points: 11 points span 10, steps of 2 (80 pixels).
    f.graph().m_xMin = f.graph().m_xMax = 5;
    ticks = XTicks(f.graph(), 11, 40, 440);
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_DOUBLE_EQ(ticks[1].pixel, 120);
    EXPECT_DOUBLE_EQ(ticks[1].value, 7);
    EXPECT_DOUBLE_EQ(ticks[5].pixel, 440);

    // A lone point, a reversed range: no ticks.
    EXPECT_TRUE(XTicks(f.graph(), 1, 40, 440).empty());
    f.graph().m_xMin = 10;
    f.graph().m_xMax = 0;
    EXPECT_TRUE(XTicks(f.graph(), 11, 40, 440).empty());
}

TEST(GraphScale, ColumnsAndHover) {
    // Fewer points than pixels: one column per point, dx apart.
    const int16_t few[4] = {1, -2, 3, 0};
    std::vector<Column> cols = MakeColumns(few, 4, 400, 40);
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_DOUBLE_EQ(cols[2].x, 240);
    EXPECT_EQ(cols[1].minValue, -2);
    EXPECT_FALSE(cols[3].allNonZero);

    // 40 points over 378 pixels: never two points in one column (a rounding slip would merge some).
    std::vector<int16_t> forty(40, 1);
    cols = MakeColumns(forty.data(), 40, 378, 40);
    ASSERT_EQ(cols.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(cols[i].first, i);

    // More points than pixels: each pixel gathers its points.
    const int16_t many[10] = {1, 5, -3, 2, NoValue16, 4, 7, 7, 0, 9};
    cols = MakeColumns(many, 10, 4, 40);
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].first, 0);
    EXPECT_EQ(cols[0].last, 3);
    EXPECT_EQ(cols[0].minValue, -3);
    EXPECT_EQ(cols[0].maxValue, 5);
    EXPECT_TRUE(cols[0].allNonZero);
    EXPECT_TRUE(cols[1].hasNoValue);
    EXPECT_FALSE(cols[0].hasNoValue);
    EXPECT_FALSE(cols[3].allNonZero);
    EXPECT_DOUBLE_EQ(cols[3].x, 43);

    EXPECT_EQ(HoverPointIndex(39, 10, 400, 40), -1);
    EXPECT_EQ(HoverPointIndex(40, 10, 400, 40), 0);
    EXPECT_EQ(HoverPointIndex(439, 10, 400, 40), 9);
    EXPECT_EQ(HoverPointIndex(440, 10, 400, 40), -1);
    EXPECT_EQ(HoverPointIndex(100, 10, 400, 40), 1);
}

TEST(GraphScale, HoverText) {
    GraphFixture f(3, 5);
    f.graph().m_xMin = 0;
    f.graph().m_xMax = 400;
    f.graph().m_curves[1].m_style = TrackStyleMarker;
    f.graph().m_curves[2].m_style = TrackStyleWaveform;
    f.left[0][1][2] = 32767;
    f.left[1][1][2] = 1;
    f.left[2][1][2] = NoValue16;
    EXPECT_EQ(HoverText(f.graph(), 1, 2, false), "Time: 200.0000, c0: 1.0000, c1: yes, c2: none");
    f.left[1][1][2] = 0;
    f.left[2][1][2] = -32767;
    f.graph().m_curves[0].m_style = TrackStyleMaskedSignal;
    f.left[0][1][2] = NoValue16;
    EXPECT_EQ(HoverText(f.graph(), 1, 2, false), "Time: 200.0000, c0: none, c1: no, c2: -1.0000");
    // A plain curve shows the mark's value; no right channel: no curves.
    f.graph().m_curves[0].m_style = TrackStyleStem;
    EXPECT_EQ(HoverText(f.graph(), 1, 2, false).substr(0, 25), "Time: 200.0000, c0: -1.00");
    EXPECT_EQ(HoverText(f.graph(), 1, 2, true), "Time: 200.0000");
    EXPECT_EQ(HoverText(f.graph(), 1, 5, false), "");
}

TEST(GraphScale, LabelStrideAndWrappedItems) {
    struct StrideCase {
        double pitch;
        int extent, stride;
    };
    for (const StrideCase& c : std::vector<StrideCase>{{45.75, 13, 1}, {13, 13, 1}, {12.9, 13, 2}, {4, 13, 4},
                                                       {0, 13, 1}, {-3, 13, 1}, {20, 0, 1}})
        EXPECT_EQ(LabelStride(c.pitch, c.extent), c.stride) << c.pitch << " " << c.extent;

    using Lines = std::vector<std::vector<int>>;
    EXPECT_EQ(WrapItems({64, 24, 24}, 408), (Lines{{0, 1, 2}}));
    EXPECT_EQ(WrapItems({64, 128, 128, 128}, 408), (Lines{{0, 1, 2}, {3}}));
    EXPECT_EQ(WrapItems({64, 300, 20}, 100), (Lines{{0}, {1}, {2}}));  // too wide: a line of its own
    EXPECT_EQ(WrapItems({}, 100), Lines{});
}

// Axis texts 6 pixels a character in 13-pixel lines, legend texts 8 in 17.
static TextMeasure EvenTexts() {
    TextMeasure m;
    m.axisHeight = 13;
    m.legendHeight = 17;
    m.axisWidth = [](const std::string& t) { return 6 * static_cast<int>(t.size()); };
    m.legendWidth = [](const std::string& t) { return 8 * static_cast<int>(t.size()); };
    return m;
}

TEST(GraphScale, LayoutMakesRoomForEveryText) {
    const TextMeasure m = EvenTexts();
    GraphFixture f(3, 100);  // curves c0..c2, x title "Time", y -1 .. 1

    GraphLayout l = LayoutGraph(f.graph(), 0, 32767, 440, 230, m);
    EXPECT_EQ(LegendItems(f.graph()), (std::vector<std::string>{"Legend: ", "c0 ", "c1 ", "c2 "}));
    EXPECT_EQ(l.legendLines, (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
    EXPECT_EQ(l.legendLineHeight, 17);                // the legend's line is not cut
    EXPECT_EQ(l.LegendTop(), 230 - 17);
    EXPECT_EQ(l.tickBand, 17);                        // the x labels 3 pixels below the plot
    EXPECT_EQ(l.topMargin, 13);                       // the top label stands above the plot
    EXPECT_EQ(l.plotHeight, 230 - 13 - 17 - 17);
    EXPECT_EQ(l.PlotBottom() + l.tickBand, l.LegendTop());
    EXPECT_EQ(l.leftMargin, 13 + 30 + 3);             // "-0.50" is 30 pixels wide
    EXPECT_EQ(l.yLabelStride, 1);

    // The y labels of a wide range widen the left band.
    f.graph().m_yMin = -32768;
    f.graph().m_yMax = 32767;
    l = LayoutGraph(f.graph(), 0, 32767, 440, 230, m);
    EXPECT_EQ(l.leftMargin, 13 + 6 * 6 + 3);          // "-30000"
    // With little room, the labels skip ticks rather than run into each other.
    l = LayoutGraph(f.graph(), 0, 32767, 440, 70, m);
    const YMapping ym = l.Mapping(0, false, 32767);
    const std::vector<Tick> ticks = YTicks(f.graph(), ym, 32767);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_GT(l.yLabelStride, 1);
    EXPECT_GE(l.yLabelStride * std::abs(ticks[1].pixel - ticks[0].pixel), 13);

    // A legend wider than the room beside the x title goes on to more lines,
    // and the plot gives up the rows.
    for (int c = 0; c < 3; ++c) f.graph().m_curves[c].m_label = "Autocorrelation";
    f.graph().m_xLabel = "quefrency";
    l = LayoutGraph(f.graph(), 0, 32767, 440, 230, m);
    EXPECT_EQ(l.legendLines, (std::vector<std::vector<int>>{{0, 1, 2}, {3}}));
    EXPECT_EQ(l.LegendTop(), 230 - 2 * 17);
    EXPECT_EQ(l.plotHeight, 230 - 13 - 17 - 2 * 17);

    // Long x labels are written every other tick where they would touch.
    f.graph().m_xMin = 1000000;
    f.graph().m_xMax = 1000000.2;
    l = LayoutGraph(f.graph(), 0, 32767, 200, 230, m);
    const std::vector<Tick> xTicks = XTicks(f.graph(), 100, l.leftMargin, 200);
    ASSERT_GE(xTicks.size(), 2u);
    EXPECT_GE(l.xLabelStride * (xTicks[1].pixel - xTicks[0].pixel), 6 * 10 + 4);  // "1000000.05"
    EXPECT_GT(l.xLabelStride, 1);
}

TEST(GraphScale, TheLeastSizeHoldsTheLayout) {
    const TextMeasure m = EvenTexts();
    GraphFixture f(3, 100);  // curves c0..c2, x title "Time", y -1 .. 1
    // At its least size a half's plot has its least rows and columns, the x
    // labels' band and the legend below it, and the y labels beside it.
    auto expectHolds = [&](const char* what) {
        const HalfSize least = LeastHalfSize(f.graph(), 0, 32767, m);
        const GraphLayout l = LayoutGraph(f.graph(), 0, 32767, least.width, least.height, m);
        EXPECT_GE(l.plotHeight, kLeastPlotLines * 13) << what;
        EXPECT_GE(l.PlotWidth(), kLeastPlotWidthLines * 13) << what;
        EXPECT_EQ(l.PlotBottom() + l.tickBand, l.LegendTop()) << what;
        // The x title fits beside the legend's widest item.
        int widest = 0;
        for (const std::string& item : LegendItems(f.graph())) widest = std::max(widest, m.legendWidth(item));
        EXPECT_GE(least.width, widest + m.axisWidth(f.graph().m_xLabel)) << what;
        // and no smaller: the plot, or the legend's line, would not hold.
        EXPECT_TRUE(least.width == l.leftMargin + kLeastPlotWidthLines * 13 ||
                    least.width == widest + m.axisWidth(f.graph().m_xLabel) + m.legendWidth(" "))
            << what;
        return least;
    };
    const HalfSize small = expectHolds("short labels");
    // 46 pixels of y labels ("-0.50") and the plot's 52 columns leave the
    // legend 98 - 32 pixels beside the x title: "Legend: ", "c0 c1 ", "c2 ".
    EXPECT_EQ(small.width, 13 + 30 + 3 + 4 * 13);
    EXPECT_EQ(small.height, 13 + 3 * 13 + 17 + 3 * 17);  // top label, plot, x labels, legend

    // Wide y labels widen it; long curve labels wrap the legend onto more
    // lines, each taller, and widen it for the x title beside the widest.
    f.graph().m_yMin = 1000000;
    f.graph().m_yMax = 1000000.01;
    for (int c = 0; c < 3; ++c) f.graph().m_curves[c].m_label = "Autocorrelation";
    f.graph().m_xLabel = "quefrency";
    const HalfSize wide = expectHolds("long labels");
    EXPECT_GT(wide.width, small.width);
    EXPECT_GT(wide.height, small.height);

    // A text graph scrolls instead.
    f.graph().m_isText = true;
    EXPECT_EQ(LeastHalfSize(f.graph(), 0, 32767, m), (HalfSize{0, 0}));
}
