/*
 * Holds the drawing-free arithmetic of curve graph windows. Stored 16-bit values map to displayed
 * values and to rows through YMapping, and axes get ticks from a fixed step table. LayoutGraph
 * works in dependency order: legend lines from the width, then the bands around the plot, then y
 * ticks at that plot height to size the left margin, then x ticks across the rest. LeastHalfSize
 * repeats that layout until the size stops growing. MakeColumns, HoverPointIndex and HoverText
 * relate pixel columns back to points.
 */
#include "core/render/GraphScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/dsp/FftHelper.h"

namespace graph_scale {

double DisplayedValue(int v, double yMin, double yMax) {
    // Example: over 0 .. 10, -32768 gives 0, 32767 gives 10, and 0 gives about 5.0001.
    return yMin + (static_cast<double>(v) + 32768.0) * (yMax - yMin) / 65535.0;
}

double PointX(int i, int n, double xMin, double xMax) {
    if (xMin == xMax) return xMin + i;
    if (n <= 1) return xMin;
    // Example: n = 5 over 0 .. 2 puts point 2 at 1.0.
    return xMin + (xMax - xMin) * i / (n - 1);
}

int SegmentPointCount(const SegmentGraph& g, int segment) {
    if (segment < 0 || segment >= static_cast<int>(g.m_segmentPoints.size())) return 0;
    // A negative points-per-segment count leaves every segment with no points.
    return std::clamp(g.m_segmentPoints[segment], 0, std::max(g.m_pointsPerSegment, 0));
}

bool CurveHasData(const SegmentGraph& g, int curve, int segment, bool bothChannels) {
    if (curve < 0 || curve >= static_cast<int>(g.m_curves.size()) || segment < 0) return false;
    const GraphCurve& c = g.m_curves[curve];
    if (segment >= static_cast<int>(c.m_segments.size()) || !c.m_segments[segment]) return false;
    if (bothChannels && (segment >= static_cast<int>(c.m_segmentsRight.size()) || !c.m_segmentsRight[segment]))
        return false;
    return true;
}

int GraphMaximum(const SegmentGraph& g, int segment) {
    if (g.m_isText) return 0;
    // Both extremes start at 0, so a non-negative graph whose values are all negative gives 0.
    int largest = 0, smallest = 0;
    const int first = segment < 0 ? 0 : segment;
    // A negative segment covers 0 .. m_segmentCount - 1. Each buffer vector further limits the
    // loop to the segments it holds.
    const int last = segment < 0 ? static_cast<int>(g.m_segmentCount) - 1 : segment;
    for (const GraphCurve& c : g.m_curves) {
        for (const auto* buffers : {&c.m_segments, &c.m_segmentsRight}) {
            for (int s = first; s <= last && s < static_cast<int>(buffers->size()); ++s) {
                const int16_t* v = (*buffers)[s];
                if (!v) continue;
                const int n = SegmentPointCount(g, s);
                for (int i = 0; i < n; ++i) {
                    if (v[i] == NoValue16) continue;
                    largest = std::max<int>(largest, v[i]);
                    smallest = std::min<int>(smallest, v[i]);
                }
            }
        }
    }
    int m = std::abs(largest);
    if (!g.m_nonNegative) m = std::max(m, std::abs(smallest));
    // Example: values -3000 .. 1200 in a signed graph give 3000, and scale 0.5 gives 1500. A NaN
    // or non-positive product gives 0, and an oversized one saturates.
    const double scaled = m * g.m_scaleFactor;
    if (!(scaled > 0)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}

int YMapping::Row(int v) const {
    // Example: plotHeight 100, signed, maximum 1000 gives y0 50 and scale 0.05. Then 1000 lands on
    // row 0 and -1000 on row 100, while 2000 (row -50) is clamped to 0.
    const int y = std::clamp(RoundHalfUp(y0 - scale * v), 0, plotHeight);
    return top + y;
}

int YMapping::ZeroRow() const { return top + RoundHalfUp(y0); }

YMapping MakeYMapping(int top, int halfHeight, int bottomMargin, bool nonNegative, int maximum) {
    YMapping m;
    m.top = top;
    m.plotHeight = std::max(halfHeight - bottomMargin, 0);
    // The integer halving puts the zero line of a 101-row signed plot at 50.
    m.y0 = nonNegative ? m.plotHeight : m.plotHeight / 2;
    m.scale = maximum > 0 ? m.y0 / maximum : 1.0;
    return m;
}

const std::vector<double>& TickSteps() {
    static const std::vector<double> steps = {
        1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500,
        250,     100,    50,     25,     10,    5,     2,     1,    0.5,  0.25, 0.1,
        0.05,    0.025,  0.01,   0.005,  0.0025, 0.001, 0.0005, 0.00025, 0.0001};
    return steps;
}

double ChooseTickStep(double span, double minRatio) {
    // Example: span 37 with minRatio 2 rejects 25 (1.48) and takes 10 (3.7). A zero, NaN or tiny
    // span gets the smallest step.
    for (double step : TickSteps())
        if (span / step >= minRatio) return step;
    return TickSteps().back();
}

std::string TickLabel(double value, double step) {
    const char* format = step < 0.001 ? "%.5lf" : step < 0.01 ? "%.4lf" : step < 0.1 ? "%.3lf" : step < 1 ? "%.2lf" : "%.0lf";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::vector<Tick> YTicks(const SegmentGraph& g, const YMapping& m, int maximum) {
    std::vector<Tick> ticks;
    const double range = g.m_yMax - g.m_yMin;
    if (!(range > 0) || !std::isfinite(range)) return ticks;
    // The step must fit at least twice into the value covered by maximum stored units; a
    // non-negative graph halves that value.
    const double span = maximum * range / (g.m_nonNegative ? 131070.0 : 65535.0);
    const double step = ChooseTickStep(span, 2);
    // A zero maximum spaces ticks a whole plot apart, leaving at most the zero tick.
    const double pixelStep = maximum > 0 ? step * (m.y0 / (range * maximum / 65535.0)) : m.plotHeight;
    if (!(pixelStep > 0) || !std::isfinite(pixelStep)) return ticks;
    const double zeroValue = g.m_yMin + range * 32768.0 / 65535.0;
    // Example: range 65535, maximum 1000, signed, y0 50 gives step 500 and 25 rows per step. Ticks
    // fall at rows 50 and 25 (row 0 excluded) and 75 below (100 is the plot bottom).
    for (int k = 0;; ++k) {
        const double y = m.y0 - k * pixelStep;
        if (!(y > 0)) break;
        ticks.push_back({y, zeroValue + k * step, TickLabel(zeroValue + k * step, step), k});
    }
    if (!g.m_nonNegative) {
        // k starts at 1 so the zero tick is not repeated.
        for (int k = 1;; ++k) {
            const double y = m.y0 + k * pixelStep;
            if (!(y < m.plotHeight)) break;
            ticks.push_back({y, zeroValue - k * step, TickLabel(zeroValue - k * step, step), k});
        }
    }
    return ticks;
}

std::vector<Tick> XTicks(const SegmentGraph& g, int pointCount, int leftMargin, int clientWidth) {
    std::vector<Tick> ticks;
    double range = g.m_xMax - g.m_xMin;
    // A zero x range counts points instead, as PointX does, so a lone point gives no ticks.
    if (range == 0) range = pointCount - 1;
    if (!(range > 0) || !std::isfinite(range)) return ticks;
    const int plotWidth = clientWidth - leftMargin;
    const double step = ChooseTickStep(range, 3);
    // Example: x 0 .. 10 over 400 pixels takes step 2 at 80 pixels, giving six ticks, the last on
    // clientWidth itself.
    const double pixelStep = step * plotWidth / range;
    if (!(pixelStep > 0) || !std::isfinite(pixelStep)) return ticks;
    for (int k = 0;; ++k) {
        const double x = leftMargin + k * pixelStep;
        if (!(x <= clientWidth)) break;
        ticks.push_back({x, g.m_xMin + k * step, TickLabel(g.m_xMin + k * step, step), k});
    }
    return ticks;
}

int LabelStride(double pitch, int extent) {
    if (!(pitch > 0) || !std::isfinite(pitch) || extent <= 0) return 1;
    // Example: ticks 7 pixels apart with 13-pixel labels give ceil(1.86) = 2. The cap keeps the
    // int conversion in range.
    const double stride = std::ceil(extent / pitch);
    return stride >= 1e6 ? 1000000 : std::max(1, static_cast<int>(stride));
}

std::vector<std::vector<int>> WrapItems(const std::vector<int>& widths, int available) {
    std::vector<std::vector<int>> lines;
    int used = 0;
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
        // Example: widths 50, 30, 40 in 90 pixels give lines {0, 1} and {2}.
        if (lines.empty() || used + widths[i] > available) {
            lines.emplace_back();
            used = 0;
        }
        lines.back().push_back(i);
        used += widths[i];
    }
    return lines;
}

std::vector<std::string> LegendItems(const SegmentGraph& g) {
    std::vector<std::string> items;
    // Once any curve has a label, every curve gets an item; an unlabelled one is a single blank.
    const bool any = std::any_of(g.m_curves.begin(), g.m_curves.end(),
                                 [](const GraphCurve& c) { return !c.m_label.empty(); });
    if (!any) return items;
    items.push_back("Legend: ");
    for (const GraphCurve& c : g.m_curves) items.push_back(c.m_label + " ");
    return items;
}

YMapping GraphLayout::Mapping(int halfTop, bool nonNegative, int maximum) const {
    // Values map to the rows 0 .. plotHeight - 1 of the plot.
    return MakeYMapping(halfTop + topMargin, std::max(plotHeight - 1, 0), 0, nonNegative, maximum);
}

GraphLayout LayoutGraph(const SegmentGraph& g, int segment, int maximum, int width, int halfHeight,
                        const TextMeasure& measure) {
    // A missing measuring function measures every text as 0 wide.
    auto axisWidth = [&](const std::string& t) { return measure.axisWidth ? measure.axisWidth(t) : 0; };
    auto legendWidth = [&](const std::string& t) { return measure.legendWidth ? measure.legendWidth(t) : 0; };
    GraphLayout l;
    l.width = width;
    l.halfHeight = halfHeight;
    l.labelColumn = std::max(kMinLabelColumn, measure.axisHeight);
    l.legendLineHeight = std::max(kMinLegendHeight, measure.legendHeight);

    // The legend's lines leave room for the x title at their right end.
    const std::vector<std::string> items = LegendItems(g);
    if (!items.empty()) {
        std::vector<int> widths;
        for (const std::string& item : items) widths.push_back(legendWidth(item));
        l.legendLines = WrapItems(widths, width - axisWidth(g.m_xLabel) - legendWidth(" "));
    }
    // Below the plot the x tick labels (3 pixels down), then the legend.
    const int legend = l.LegendRows() * l.legendLineHeight;
    // Example: a 13-pixel axis font and one 17-pixel legend line give max(16, 17, 13) = 17 rows.
    l.tickBand = std::max({kMinBottomMargin - kMinLegendHeight, 3 + measure.axisHeight + 1, kMinBottomMargin - legend});
    // Above the plot room for the top tick's label, which stands on its tick.
    l.topMargin = measure.axisHeight;
    l.plotHeight = std::max(halfHeight - l.topMargin - l.tickBand - legend, 0);

    // The y labels, as many as fit one above the other, set the left margin.
    const YMapping m = l.Mapping(0, g.m_nonNegative, maximum);
    const std::vector<Tick> yTicks = YTicks(g, m, maximum);
    // y ticks run both ways from the zero line, so their spacing is taken as an absolute value.
    if (yTicks.size() >= 2) l.yLabelStride = LabelStride(std::abs(yTicks[1].pixel - yTicks[0].pixel), measure.axisHeight);
    int widest = 0;
    for (const Tick& t : yTicks)
        if (t.k % l.yLabelStride == 0) widest = std::max(widest, axisWidth(t.label));
    l.leftMargin = std::max(kMinLeftMargin, l.labelColumn + widest + 3);

    // The x labels, as many as fit side by side.
    const std::vector<Tick> xTicks = XTicks(g, SegmentPointCount(g, segment), l.leftMargin, width);
    int widestX = 0;
    for (const Tick& t : xTicks) widestX = std::max(widestX, axisWidth(t.label));
    if (xTicks.size() >= 2) l.xLabelStride = LabelStride(xTicks[1].pixel - xTicks[0].pixel, widestX + 4);
    return l;
}

HalfSize LeastHalfSize(const SegmentGraph& g, int segment, int maximum, const TextMeasure& measure) {
    if (g.m_isText) return {};
    auto axisWidth = [&](const std::string& t) { return measure.axisWidth ? measure.axisWidth(t) : 0; };
    auto legendWidth = [&](const std::string& t) { return measure.legendWidth ? measure.legendWidth(t) : 0; };
    const int line = std::max(measure.axisHeight, 1);
    const int plotWidth = kLeastPlotWidthLines * line;
    const int plotHeight = kLeastPlotLines * line;
    // The widest legend item on a line of its own, and the x title beside it.
    int legend = 0;
    for (const std::string& item : LegendItems(g)) legend = std::max(legend, legendWidth(item));
    const int titled = legend + axisWidth(g.m_xLabel) + (legend > 0 ? legendWidth(" ") : 0);
    // The left margin follows the y labels, which follow the plot's height,
    // and the legend's lines follow the width: grow both until they hold.
    HalfSize least{std::max(titled, kMinLeftMargin + plotWidth), 0};
    for (int round = 0; round < 8; ++round) {
        // The tall half measures what goes below the plot at this width, which depends on how the
        // legend wraps rather than on the height.
        GraphLayout l = LayoutGraph(g, segment, maximum, least.width, std::max(least.height, 1 << 12), measure);
        const int below = l.tickBand + l.LegendRows() * l.legendLineHeight;
        const int height = std::max(least.height, l.topMargin + plotHeight + below);
        // The layout is redone at the needed height because the y labels, and so the left margin,
        // follow the plot's height.
        l = LayoutGraph(g, segment, maximum, least.width, height, measure);
        const int width = std::max(least.width, l.leftMargin + plotWidth);
        // Width and height only grow; the loop stops when a round changes neither, or after eight
        // rounds.
        if (width == least.width && height == least.height) break;
        least = {width, height};
    }
    return least;
}

std::vector<Column> MakeColumns(const int16_t* values, int n, int plotWidth, int leftMargin) {
    std::vector<Column> columns;
    if (n <= 0 || plotWidth <= 0) return columns;
    const double dx = static_cast<double>(plotWidth) / n;
    const double width = std::max(dx, 1.0);
    // previous starts at -1 so the first point always opens a column.
    long previous = -1;
    for (int i = 0; i < n; ++i) {
        // One column per point while points are at least a pixel apart.
        const long index = dx >= 1.0 ? i : static_cast<long>(std::floor(i * dx));
        const int v = values[i];
        if (index != previous) {
            columns.push_back({leftMargin + index * width, i, i + 1, v, v, v == NoValue16, v != 0});
            previous = index;
            continue;
        }
        Column& c = columns.back();
        c.last = i + 1;
        c.minValue = std::min(c.minValue, v);
        c.maxValue = std::max(c.maxValue, v);
        c.hasNoValue = c.hasNoValue || v == NoValue16;
        c.allNonZero = c.allNonZero && v != 0;
    }
    return columns;
}

int HoverPointIndex(int x, int n, int plotWidth, int leftMargin) {
    if (n <= 0 || plotWidth <= 0 || x < leftMargin || x >= leftMargin + plotWidth) return -1;
    // Example: with 1000 points over 400 pixels, x = leftMargin + 10 picks point 25. The min keeps
    // the result at n - 1 or below.
    const int i = static_cast<int>(static_cast<double>(n) / plotWidth * (x - leftMargin));
    return std::min(i, n - 1);
}

std::string HoverText(const SegmentGraph& g, int segment, int index, bool right) {
    const int n = SegmentPointCount(g, segment);
    if (index < 0 || index >= n) return {};
    char number[64];
    std::snprintf(number, sizeof number, ": %.4lf", PointX(index, n, g.m_xMin, g.m_xMax));
    std::string text = g.m_xLabel + number;
    for (const GraphCurve& c : g.m_curves) {
        const auto& buffers = right ? c.m_segmentsRight : c.m_segments;
        // A curve without a buffer for this channel and segment is left out, label included.
        if (segment >= static_cast<int>(buffers.size()) || !buffers[segment]) continue;
        const int v = buffers[segment][index];
        // Only the style bits under TrackStyleMask decide how the value is written.
        const int style = c.m_style & TrackStyleMask;
        text += ", " + c.m_label;
        if (style == TrackStyleMarker) {
            text += v != 0 ? ": yes" : ": no";
        } else if ((style == TrackStyleMaskedSignal || style == TrackStyleWaveform) && v == NoValue16) {
            text += ": none";
        } else {
            std::snprintf(number, sizeof number, ": %.4lf", DisplayedValue(v, g.m_yMin, g.m_yMax));
            text += number;
        }
    }
    return text;
}

}  // namespace graph_scale
