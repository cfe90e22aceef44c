// Drawing helpers shared by the signal view's source files: colours, tick
// tables, fonts, small painter helpers and the geometry of one paint.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/signal/Wav.h"
#include "gui/views/AxisFont.h"
#include "gui/views/WavView.h"

namespace wavview {


// Colours (0x00BBGGRR).
inline constexpr uint32_t ColorSourceBack = 0xFFFFFF;
inline constexpr uint32_t ColorDerivedBack = 0xDCFFDC;
inline constexpr uint32_t ColorDifferenceBack = 0xFFE6E6;
inline constexpr uint32_t ColorAxisBand = 0xB0D786;
inline constexpr uint32_t ColorGrid = 0xFFD2D2;
inline constexpr uint32_t ColorTick = 0x00FF00;
inline constexpr uint32_t ColorAxisText = 0xFF0000;
inline constexpr uint32_t ColorZeroLine = 0xFF8080;
inline constexpr uint32_t ColorSelection = 0x808080;
inline constexpr uint32_t TrackColors[10] = {0x0000FF, 0xFF0000, 0xFF00FF, 0x008000, 0x400080,
                                      0x808080, 0xB0D786, 0xC08000, 0x9B9BFF, 0x0080FF};

inline constexpr double AmplitudeSteps16[] = {10000, 5000, 2500, 1000, 500, 250, 100, 50, 25, 10, 5, 2, 1};
inline constexpr double AmplitudeSteps8[] = {50, 25, 10, 5, 2, 1};
inline constexpr double TimeStepsSamples[] = {1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000,
                                       500,     250,    100,    50,     25,    10,    5,     2,    1};
inline constexpr double TimeStepsSeconds[] = {100,   50,     25,    10,     5,      2,     1,      0.5,    0.25,  0.1,
                                       0.05,  0.025,  0.01,  0.005,  0.0025, 0.001, 0.0005, 0.00025, 0.0001};

// The first (largest) step of a descending table that fits `span` at least
// `count` times, else the table's last.
template <size_t N>
inline double LargestStep(const double (&table)[N], double span, double count) {
    for (double step : table)
        if (span / step >= count) return step;
    return table[N - 1];
}

// Nearest integer, halves upward, for 64-bit positions.
inline int64_t RoundHalfUp64(double x) {
    double f = std::floor(x);
    return static_cast<int64_t>(x - f < 0.5 ? f : std::ceil(x));
}

// Truncation toward zero of a drawing position.
inline int64_t Trunc(double x) { return static_cast<int64_t>(x); }

inline const QFont& SmallFont() {
    static const QFont f = AxisFont(11);
    return f;
}
// The legend's line fills the 14-pixel title band and is not cut by its end.
inline const QFont& LegendFont() {
    static const QFont f = AxisFontForCell(14);
    return f;
}

// Text with its top-left corner at (x, y), as the drawing positions give it.
inline void TextAt(QPainter& p, int x, int y, const QString& text) {
    QFontMetrics fm(p.font());
    p.drawText(x, y + fm.ascent(), text);
}

inline QPen SolidPen(QColor c, int width = 1) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Inverts the colours under a rectangle.
inline void InvertRect(QPainter& p, const QRect& r) {
    if (r.isEmpty()) return;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.fillRect(r, Qt::white);
    p.restore();
}

// Value of a track buffer at frame s as the drawing uses it (16-bit as is,
// 8-bit as stored), and whether it is the no-value mark.
struct TrackValue {
    int stored = 0;
    int value = 0;  // signed: 8-bit byte - 128
    bool none = true;
};

inline TrackValue ReadTrack(const WavTrack& t, bool right, bool eightBit, int64_t s) {
    TrackValue v;
    if (eightBit) {
        const auto& d = right ? t.m_dataRight8 : t.m_data8;
        if (s < 0 || s >= static_cast<int64_t>(d.size())) return v;
        v.stored = d[static_cast<size_t>(s)];
        v.value = v.stored - 128;
        v.none = v.stored == NoValue8;
    } else {
        const auto& d = right ? t.m_dataRight16 : t.m_data16;
        if (s < 0 || s >= static_cast<int64_t>(d.size())) return v;
        v.stored = d[static_cast<size_t>(s)];
        v.value = v.stored;
        v.none = v.stored == NoValue16;
    }
    return v;
}

inline int StyleOf(const WavTrack& t) { return t.m_style & TrackStyleMask; }

// Tells whether a column at client x, drawn `step` pixels from its
// neighbours, touches the region being painted.
class ColumnFilter {
public:
    ColumnFilter(const QRegion& region, double step) : rects_(region.begin(), region.end()), step_(step) {}
    bool operator()(int x) const {
        int a = static_cast<int>(x - step_ - 1), b = static_cast<int>(x + step_ + 1);
        for (const QRect& r : rects_)
            if (r.right() >= a && r.left() <= b) return true;
        return false;
    }

private:
    QVector<QRect> rects_;
    double step_;
};


}  // namespace wavview

// Everything one paint needs, fixed at its start.
struct WavView::Geometry {
    int W = 0;       // client width
    int H = 0;       // height of one half
    int halves = 1;  // 2 for stereo
    int lm = 0, bm = 0;
    int plotH = 0;   // H - bottom margin
    int64_t T = 0, X = 0;
    double P = 0;    // plot width
    int64_t frames = 0;
    int bits = 16;
    double scale = 1;  // pixels per amplitude unit
    // Client x of a total-coordinate position (truncated toward zero).
    int Cx(double x) const { return static_cast<int>(wavview::Trunc(x) - X); }
    // y of a sample value in half c, clamped to that half's plot.
    int ValueY(int v, int c) const {
        int64_t y = wavview::RoundHalfUp64(plotH / 2 - scale * v) + c * H;
        return static_cast<int>(std::clamp<int64_t>(y, c * H, (c + 1) * H - bm));
    }
    // Calls column(x, client x, sample) for every column step pixels apart
    // that touches region, and gap() for each one skipped in between.
    template <class Column, class Gap>
    void ForEachColumn(double step, const QRegion& region, Column column, Gap gap) const;
    int CxI(int64_t x) const { return static_cast<int>(x - X); }
};

template <class Column, class Gap>
void WavView::Geometry::ForEachColumn(double step, const QRegion& region, Column column, Gap gap) const {
    const wavview::ColumnFilter visible(region, step);
    for (int64_t k = 0;; ++k) {
        double x = static_cast<double>(X + lm) + static_cast<double>(k) * step;
        if (x >= static_cast<double>(X + W)) break;
        int xc = Cx(x);
        if (visible(xc))
            column(x, xc, wavview::RoundHalfUp64((x - lm) * static_cast<double>(frames) / P));
        else
            gap();
    }
}

