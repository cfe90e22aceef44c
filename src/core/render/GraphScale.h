// The arithmetic of graph windows, apart from any drawing: how a stored 16-bit
// curve value maps to the value it stands for and to a pixel row, where a
// point of a segment lies, the vertical maximum of a graph (over all segments
// or one), the grouping of points into pixel columns, the choice of axis
// ticks and their labels, where margins, labels and legend go for the sizes
// of the window's texts, and the hover text of a point.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/signal/WavRecords.h"

namespace graph_scale {

// Value that the stored value v stands for: yMin + (v + 32768) * (yMax - yMin) / 65535.
double DisplayedValue(int v, double yMin, double yMax);

// x value of point i of n in a segment: xMin + (xMax - xMin) * i / (n - 1), or
// xMin + i when xMin equals xMax. A segment of one point puts it at xMin.
double PointX(int i, int n, double xMin, double xMax);

// Number of valid points of one segment (the stored count, kept within
// 0 .. points per segment).
int SegmentPointCount(const SegmentGraph& g, int segment);

// True when curve c holds buffers for the segment; with bothChannels the
// right channel must exist too.
bool CurveHasData(const SegmentGraph& g, int curve, int segment, bool bothChannels);

// Vertical maximum of a curve graph over one segment, or over every segment
// when segment is negative: over every curve and both channels, the larger of
// |largest value| and (unless the graph is non-negative) |smallest value|,
// with the no-value mark -32768 left out; times the graph's scale factor,
// truncated. Text graphs and graphs without values give 0.
int GraphMaximum(const SegmentGraph& g, int segment);

// Vertical mapping of one half of a graph window.
struct YMapping {
    int top = 0;          // first row of the half (0 upper, H lower)
    int plotHeight = 0;   // rows of the plot: half height - bottom margin
    double y0 = 0;        // zero line, relative to top
    double scale = 1;     // pixels per stored unit

    // Row of stored value v: RoundHalfUp(y0 - scale * v), kept in 0 .. plotHeight, plus top.
    int Row(int v) const;
    int ZeroRow() const;
};
// An all-zero graph (maximum 0) is drawn with a scale of 1 pixel per unit.
YMapping MakeYMapping(int top, int halfHeight, int bottomMargin, bool nonNegative, int maximum);

// The tick steps, largest first.
const std::vector<double>& TickSteps();
// Largest step of the table for which span / step is at least minRatio, else the smallest.
double ChooseTickStep(double span, double minRatio);
// Label of a tick value, with the precision that the step needs:
// "%.5lf" below 0.001, "%.4lf" below 0.01, "%.3lf" below 0.1, "%.2lf" below 1, "%.0lf" from 1.
std::string TickLabel(double value, double step);

struct Tick {
    double pixel;  // row (y ticks) or column (x ticks)
    double value;  // the value written beside it
    std::string label;  // value formatted for the step of the axis
    int k = 0;     // steps from the zero line (y) or the left end (x)
};

// Y ticks of one half (rows relative to the half's top): from the zero line
// upwards while the row is above 0, and unless non-negative mirrored below it
// while the row is above the plot bottom. A reversed or empty y range gives none.
std::vector<Tick> YTicks(const SegmentGraph& g, const YMapping& m, int maximum);

// X ticks: columns from leftMargin while at most clientWidth, labelled
// xMin + k * step. A reversed or empty x range (or a lone point) gives none.
std::vector<Tick> XTicks(const SegmentGraph& g, int pointCount, int leftMargin, int clientWidth);

// Of a series of labels `pitch` pixels apart, every stride-th is written so
// that labels of `extent` pixels (their height, or their width and a gap)
// do not run into each other: the smallest stride >= 1 with stride * pitch >= extent.
int LabelStride(double pitch, int extent);

// Lines of a legend: items of the given widths laid out in order, as many on
// a line as fit into `available` pixels; an item wider than that has a line
// of its own. Each line lists the indices of its items.
std::vector<std::vector<int>> WrapItems(const std::vector<int>& widths, int available);

// How the fonts of a graph window measure texts: line heights and advances.
struct TextMeasure {
    int axisHeight = 13;    // a line of the axis font (numbers and axis titles)
    int legendHeight = 17;  // a line of the legend font
    std::function<int(const std::string&)> axisWidth;
    std::function<int(const std::string&)> legendWidth;
};

// The least margins of a graph window's half: the plot starts 40 pixels
// from the left, the y title's column is 13 wide, and below the plot 30
// pixels hold the x tick labels (16) and the legend line (14).
constexpr int kMinLeftMargin = 40;
constexpr int kMinLabelColumn = 13;
constexpr int kMinBottomMargin = 30;
constexpr int kMinLegendHeight = 14;

// Where everything of one half of a curve graph window goes, in rows from the
// half's top and columns from the left, worked out from the sizes of the
// texts so that none overlaps another or is cut by the window's edges.
struct GraphLayout {
    int width = 0, halfHeight = 0;
    int labelColumn = kMinLabelColumn;  // the y title is written upwards in x 0 .. labelColumn
    int leftMargin = kMinLeftMargin;    // the plot's first column; the y labels end before it
    int topMargin = 0;                  // rows above the plot: room for the top label and a curve's peak
    int plotHeight = 0;                 // rows of the plot
    int tickBand = 0;                   // rows below the plot for the x tick labels
    int legendLineHeight = kMinLegendHeight;
    std::vector<std::vector<int>> legendLines;  // legend items by line (item 0 is "Legend: ")
    int yLabelStride = 1, xLabelStride = 1;     // every n-th tick is labelled

    int PlotWidth() const { return width - leftMargin; }
    int PlotBottom() const { return topMargin + plotHeight; }  // first row below the plot
    // First row of the legend, which takes the rest of the half (at least one line).
    int LegendTop() const { return halfHeight - LegendRows() * legendLineHeight; }
    int LegendRows() const { return std::max<int>(1, static_cast<int>(legendLines.size())); }
    // Vertical mapping of the half whose first row is halfTop.
    YMapping Mapping(int halfTop, bool nonNegative, int maximum) const;
};

// Texts of the legend of a curve graph: "Legend: " and each curve's label and
// a blank; none when no curve has a label.
std::vector<std::string> LegendItems(const SegmentGraph& g);

// Lays out a half of width x halfHeight pixels of graph g showing `segment`
// (point count) scaled to `maximum`.
GraphLayout LayoutGraph(const SegmentGraph& g, int segment, int maximum, int width, int halfHeight,
                        const TextMeasure& measure);

// The least plot of a graph window: room for a few ticks and their labels,
// in lines of the axis font.
constexpr int kLeastPlotLines = 3;          // rows: three axis lines
constexpr int kLeastPlotWidthLines = 4;     // columns: four axis lines

struct HalfSize {
    int width = 0, height = 0;
    bool operator==(const HalfSize&) const = default;
};

// The least size of one half of a curve graph window at which its layout
// holds: a plot of at least kLeastPlotWidthLines x kLeastPlotLines lines of
// the axis font, with the y labels beside it, the x labels and the legend
// below it, and the x title beside the legend's widest item, none over
// another. Text graphs need none (they scroll): 0 x 0.
HalfSize LeastHalfSize(const SegmentGraph& g, int segment, int maximum, const TextMeasure& measure);

// One pixel column of a curve: the points first .. last - 1 fall into it.
struct Column {
    double x;             // left pixel of the column
    int first, last;      // point range
    int minValue, maxValue;  // over the points, no-value marks included
    bool hasNoValue;      // a point holds -32768
    bool allNonZero;      // every point is non-zero
};
// Groups n points over plotWidth pixels starting at leftMargin: point i lies at
// leftMargin + i * plotWidth / n and the columns are max(plotWidth / n, 1) wide.
std::vector<Column> MakeColumns(const int16_t* values, int n, int plotWidth, int leftMargin);

// Index of the point under column x (pixels), or -1 outside the plot.
int HoverPointIndex(int x, int n, int plotWidth, int leftMargin);

// Hover text of point index of a segment for one channel: the x label and x
// value, then per curve with data its label and the displayed value ("yes" or
// "no" for markers, "none" for a missing value of masked and waveform curves).
std::string HoverText(const SegmentGraph& g, int segment, int index, bool right);

}  // namespace graph_scale
