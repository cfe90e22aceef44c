// The signal view's drawing: background, waveform, tracks, axes, selection and bands.
#include "gui/views/WavView.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/render/SignalLayout.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/SpectrogramArea.h"
#include "gui/views/SpectrogramParams.h"
#include "gui/views/ColorRef.h"
#include "gui/views/WavViewDrawingParts.h"

using namespace wavview;

// ---------------------------------------------------------------- painting

void WavView::paintEvent(QPaintEvent* event) {
    // A scroll area paints its content onto the viewport, not onto the view itself.
    QPainter p(viewport());
    Render(p, event->region());
}

// Passing no region makes Render draw the whole viewport. CopyToClipboard copies this image.
QImage WavView::RenderImage() {
    QImage img(viewport()->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Render(p);
    return img;
}

// The min/max summary is rebuilt only when it no longer matches the signal, so repaints reuse it.
void WavView::EnsureSummary() {
    if (m_wav && !m_summary.Matches(*m_wav)) m_summary.Build(*m_wav);
}

// After an edit the summary is rebuilt without the match check, and the cached spectrogram is
// dropped.
void WavView::SamplesChanged() {
    m_spectrogram->Invalidate();
    if (m_wav) m_summary.Build(*m_wav);
    UpdateLeastSize();  // the tracks and their labels may have changed too
    viewport()->update();
}

// Layers are drawn in this order: background, selection under the waveform, time axis, title, then
// waveform or spectrogram with the selection inverted over it, the play cursor, and segment bands
// last because they invert what lies beneath. An empty region means the whole client.
void WavView::Render(QPainter& p, const QRegion& regionIn) {
    const QRect client(QPoint(0, 0), viewport()->size());
    const QRegion region = regionIn.isEmpty() ? QRegion(client) : regionIn;
    p.fillRect(client, BackgroundColor());
    // With no signal, no data or no frames, only the background is drawn.
    if (!m_wav || m_wav->GetDataSize() == 0 || m_wav->m_frames <= 0) return;
    if (m_wav->m_samples.Capacity() < m_wav->GetDataSize()) return;  // never read past the buffer
    const Geometry g = MakeGeometry();
    if (g.P <= 0 || g.H <= 0) return;
    p.setRenderHint(QPainter::Antialiasing, false);

    // The hit rectangles of axis texts and legends are collected anew on each render.
    m_axisTexts.clear();
    m_legendRects.clear();
    if (m_viewKind == ViewKindWaveform) DrawSelection(p, g, false);
    if (m_showGrid) DrawTimeAxis(p, g);
    UpdateTitle();
    if (m_viewKind == ViewKindWaveform) {
        DrawWaveform(p, g, region);
    } else {
        // The spectrogram is skipped while m_sizing is set. The inverted selection is still drawn.
        if (!m_sizing) DrawSpectrogram(p, region);
        DrawSelection(p, g, true);
    }
    if (m_playing) {
        // The cursor is placed at the play position's share of the plot width plus the margin.
        // Example: 250 of 1000 frames, P 500, lm 40 gives 165 before Cx.
        int x = g.Cx(static_cast<double>(m_playPosition) / static_cast<double>(g.frames) * g.P + g.lm);
        p.setPen(SolidPen(Qt::black));
        p.drawLine(x, 0, x, client.height());
    }
    if (m_segmentMode) DrawSegmentBands(p, g);
}

void WavView::DrawSpectrogram(QPainter& p, const QRegion&) {
    if (m_wav) m_spectrogram->Paint(p, *m_wav, CurrentSpectrogramLayout(), CurrentSpectrogramParams());
}

SpectrogramLayout WavView::CurrentSpectrogramLayout() const {
    const Geometry g = MakeGeometry();
    SpectrogramLayout l;
    l.width = g.W;
    l.halfHeight = g.H;
    l.totalWidth = g.T;
    l.scrollX = g.X;
    l.leftMargin = g.lm;
    l.bottomMargin = g.bm;
    return l;
}

SpectrogramSettings WavView::CurrentSpectrogramParams() const {
    SpectrogramSettings s;
    s.windowSize = m_windowSize;
    s.windowType = m_windowType.toStdString();
    s.overlap = m_overlap;
    s.color = m_colorSpectrum;
    return s;
}

// Choosing a new window leaves this view unchanged and only copies its vertical zoom to the new
// one. Otherwise the settings are applied, the view switches to spectral, and the cached image is
// invalidated.
void WavView::OnSpectrogramParams() {
    const SpectrogramParamsChoice choice = RunSpectrogramParams(this, CurrentSpectrogramParams());
    if (!choice.accepted) return;
    if (choice.openNewWindow) {
        // A further window opened from a further window hangs under the same parent.
        WavView* shown = (m_mode == ViewModeExtraSpectrogram && m_parentView) ? m_parentView.data() : this;
        WavFrame* frame = m_doc ? m_doc->OpenExtraSpectrogramWindow(shown) : nullptr;
        if (frame && frame->View()) frame->View()->SetZoom(m_zoom);
        return;
    }
    m_windowSize = choice.settings.windowSize;
    m_colorSpectrum = choice.settings.color;
    m_overlap = choice.settings.overlap;
    m_windowType = QString::fromStdString(choice.settings.windowType);
    m_viewKind = ViewKindSpectrogram;
    UpdateLeastSize();
    m_spectrogram->Invalidate();
    PassOn(5);
    DeriveSegmentSelection();
    viewport()->repaint();
}

void WavView::DrawSelection(QPainter& p, const Geometry& g, bool invert) {
    // A selection ending at frame 0 or earlier draws nothing.
    if (m_selEnd <= 0) return;
    const int64_t minX = g.X + g.lm;
    // Edges are computed in content pixels, clamped to the visible span from X+lm to X+W, then
    // converted by CxI. Example: 2000 pixels over 1000 frames puts frame 100 at 200+lm.
    int64_t x1 = std::max(RoundHalfUp64(g.P * static_cast<double>(m_selStart) / g.frames + g.lm), minX);
    int64_t x2 = std::max(RoundHalfUp64(g.P * static_cast<double>(m_selEnd) / g.frames + g.lm), minX);
    x1 = std::min(x1, g.X + g.W);
    x2 = std::min(x2, g.X + g.W);
    for (int c = 0; c < g.halves; ++c) {
        QRect r(g.CxI(x1), c * g.H, static_cast<int>(x2 - x1), g.plotH);
        // Over the spectrogram the selection is inverted, so the image stays readable. The
        // waveform gets a fill drawn beneath it.
        if (invert)
            InvertRect(p, r);
        else
            p.fillRect(r, ColorFromRef(ColorSelection));
    }
}

// Called only from Render after its checks on m_wav, so the signal is present here.
void WavView::DrawSegmentBands(QPainter& p, const Geometry& g) {
    const int64_t minX = g.X + g.lm;
    if (m_timeSegment != -1 && (m_mode == ViewModeNormal || m_mode == ViewModeTracksOnly)) {
        double L = m_wav->m_segmentLength[SegmentSetTime], O = m_wav->m_segmentOverlap[SegmentSetTime];
        // Time segment k covers frames k(L−O) to (L−O)(k+1)+O−1. Example: L 1024, O 256, k 2 gives
        // frames 1536 to 2303.
        int64_t x1 = Trunc(g.lm + (m_timeSegment * (L - O)) / g.frames * g.P);
        int64_t x2 = Trunc(g.lm + ((L - O) * (m_timeSegment + 1) + O - 1) / g.frames * g.P);
        // A band narrower than one pixel is widened to one pixel so it stays visible.
        if (x2 == x1) ++x2;
        x1 = std::clamp(x1, minX, g.X + g.W);
        x2 = std::clamp(x2, minX, g.X + g.W);
        for (int c = 0; c < g.halves; ++c) InvertRect(p, QRect(g.CxI(x1), c * g.H, static_cast<int>(x2 - x1), g.plotH));
    }
    if (m_freqSegment != -1 && m_viewKind == ViewKindSpectrogram && m_mode == ViewModeNormal && m_wav->m_sampleRate) {
        double L = m_wav->m_segmentLength[SegmentSetFrequency], O = m_wav->m_segmentOverlap[SegmentSetFrequency];
        double nyq = m_wav->m_sampleRate / 2.0;
        // Frequency segments use the same formula in Hz over the Nyquist frequency, measured up
        // from the bottom, so y1 is the lower edge and y2 the upper.
        int y1 = static_cast<int>(g.plotH - (m_freqSegment * (L - O)) / nyq * g.plotH);
        int y2 = static_cast<int>(g.plotH - ((L - O) * (m_freqSegment + 1) + O - 1) / nyq * g.plotH);
        // Lowering y2 keeps a band of at least one pixel. Both edges are clamped at the top of the
        // half.
        if (y2 == y1) --y2;
        y1 = std::max(y1, 0);
        y2 = std::max(y2, 0);
        for (int c = 0; c < g.halves; ++c)
            InvertRect(p, QRect(g.lm, c * g.H + y2, g.W - g.lm, y1 - y2));
    }
}

double WavView::TimeTickStep(double visibleSpan, bool samples) {
    // The step table is chosen by unit, and LargestStep picks a step for the visible span.
    return samples ? LargestStep(TimeStepsSamples, visibleSpan, 3) : LargestStep(TimeStepsSeconds, visibleSpan, 3);
}

QString WavView::TimeTickLabel(double value, double step, bool samples, int64_t offset) {
    // Sample labels add the signal's offset, so ticks show absolute sample numbers.
    if (samples) return QString::asprintf("%.0lf", static_cast<double>(offset) + value);
    // Finer steps get more decimals. Example: step 0.05 uses "%.3lf", so 1.25 is written "1.250".
    const char* fmt = step < 0.001 ? "%.5lf" : step < 0.01 ? "%.4lf" : step < 0.1 ? "%.3lf" : step < 1 ? "%.2lf" : "%.0lf";
    return QString::asprintf(fmt, value);
}

void WavView::DrawTimeAxis(QPainter& p, const Geometry& g) {
    const bool samples = m_xAxisUnit == 1;
    // A sample rate of 0 is treated as 1 so the divisions below stay finite.
    const double rate = m_wav->m_sampleRate ? m_wav->m_sampleRate : 1;
    // The visible span in frames, then in seconds. Example: W 840, lm 40, P 1600 and 48000 frames
    // at 48000 Hz give 24000 frames, which is 0.5 s.
    double visible = (g.W - g.lm) / g.P * static_cast<double>(g.frames);
    if (!samples) visible /= rate;
    const double step = TimeTickStep(visible, samples);
    const double stepFrames = samples ? step : step * rate;
    const double pixelStep = stepFrames * g.P / static_cast<double>(g.frames);
    p.setFont(SmallFont());
    QFontMetrics fm(SmallFont());
    const QColor band = ColorFromRef(ColorAxisBand), grid = ColorFromRef(ColorGrid), tick = ColorFromRef(ColorTick),
                 text = ColorFromRef(ColorAxisText);
    for (int c = 0; c < g.halves; ++c) {
        const int off = c * g.H;
        p.fillRect(QRect(g.lm, off + g.plotH, g.W - AxisBandX, g.bm - TitleBand), band);
        p.setPen(text);
        const QString caption = samples ? QStringLiteral("Samples") : QStringLiteral("Seconds");
        const int captionWidth = fm.horizontalAdvance(caption);
        const QRect captionRect(signal_layout::UnitTitleLeft(g.W, captionWidth), off + g.H - std::max(TitleBand, fm.height()),
                                captionWidth, fm.height());
        TextAt(p, captionRect.left(), captionRect.top(), caption);
        m_axisTexts.push_back(captionRect);
        // A zero or NaN pixel step would never advance, so only the caption is drawn.
        if (!(pixelStep > 0)) continue;
        // Starts at the tick index near the left of the visible span. Ticks left of the amplitude
        // band are skipped, and the loop ends past the right edge.
        int64_t k = Trunc(static_cast<double>(g.X - g.lm) / pixelStep);
        for (;; ++k) {
            double xt = g.lm + static_cast<double>(k) * pixelStep;
            if (xt > static_cast<double>(g.X + g.W)) break;
            if (xt < static_cast<double>(g.X + AxisBandX)) continue;
            int x = g.Cx(xt);
            // Vertical grid lines are drawn over the waveform only. The spectrogram gets just the
            // ticks in the band.
            if (m_viewKind == ViewKindWaveform) {
                p.setPen(grid);
                p.drawLine(x, off, x, off + g.plotH);
            }
            p.setPen(tick);
            p.drawLine(x, off + g.plotH, x, off + g.H - TitleBand);
            double value = static_cast<double>(k) * step;
            QString label = TimeTickLabel(value, step, samples, m_wav->m_offset);
            // Only a label that shows whole: right of the amplitude band,
            // inside the client and clear of the caption.
            const QRect r(x + 2, off + g.plotH + 3, fm.horizontalAdvance(label), fm.height());
            if (r.left() >= g.lm && r.right() < g.W && !r.intersects(captionRect)) {
                p.setPen(text);
                TextAt(p, r.left(), r.top(), label);
                m_axisTexts.push_back(r);
            }
        }
        // The legend is drawn in waveform view only. Its first item is the head, and each
        // following item takes track colour (i−1) mod 10.
        const QStringList legend = m_viewKind == ViewKindWaveform ? LegendItems() : QStringList();
        if (!legend.isEmpty()) {
            p.setFont(LegendFont());
            QFontMetrics lfm(LegendFont());
            int x = g.lm;
            int y = off + g.H - TitleBand;
            // The head in black, then each track's label in its colour.
            for (qsizetype i = 0; i < legend.size(); ++i) {
                p.setPen(i == 0 ? QColor(Qt::black) : ColorFromRef(TrackColors[(i - 1) % 10]));
                TextAt(p, x, y, legend[i]);
                x += lfm.horizontalAdvance(legend[i]);
            }
            m_legendRects.emplace_back(g.lm, y, x - g.lm, lfm.height());
            p.setFont(SmallFont());
        }
    }
}

void WavView::DrawAmplitudeAxis(QPainter& p, const Geometry& g) {
    const bool eight = g.bits == 8;
    const int zoom = m_zoom;
    const double step = eight ? LargestStep(AmplitudeSteps8, zoom, 2) : LargestStep(AmplitudeSteps16, zoom, 2);
    // d is the pixel distance between ticks, since zoom is the amplitude shown at half the plot
    // height. Example: plotH 200, zoom 1000, step 250 gives d 25. A zoom of 0 puts ticks a full
    // half apart.
    const double d = zoom == 0 ? g.H : step * g.plotH * 0.5 / zoom;
    const QColor band = ColorFromRef(ColorAxisBand), grid = ColorFromRef(ColorGrid), tick = ColorFromRef(ColorTick),
                 text = ColorFromRef(ColorAxisText);
    p.setFont(SmallFont());
    QFontMetrics fm(SmallFont());
    const int textHalf = fm.height() / 2;
    for (int c = 0; c < g.halves; ++c) {
        const int off = c * g.H;
        p.fillRect(QRect(AxisBandX, off, g.lm - AxisBandX, g.H - TitleBand), band);
        // The title runs upwards from y 55 along the left edge, or from
        // further down when the font makes it longer than that.
        const int titleLength = fm.horizontalAdvance(QStringLiteral("Amplitude"));
        const int titleBase = signal_layout::AmplitudeTitleBase(titleLength);
        p.save();
        p.setPen(text);
        p.translate(0, off + titleBase);
        p.rotate(-90);
        TextAt(p, 0, 0, QStringLiteral("Amplitude"));
        p.restore();
        const QRect titleRect(0, off + titleBase - titleLength, fm.height(), titleLength);
        m_axisTexts.push_back(titleRect);
        std::vector<QRect> placed;
        // Each tick draws a grid line across the plot and a mark in the band. Its label is
        // right-aligned at lm−2 and drawn only when it fits inside the half and overlaps neither
        // the title nor earlier labels.
        auto drawTick = [&](double y, const QString& label) {
            int yi = off + static_cast<int>(y);
            p.setPen(grid);
            p.drawLine(g.lm, yi, g.W, yi);
            p.setPen(tick);
            p.drawLine(AxisBandX, yi, g.lm, yi);
            // Labels end just left of the plot, so that short ones stay clear
            // of the title; a label is written only where it shows whole:
            // inside its half's band and clear of the title and the others.
            const int width = fm.horizontalAdvance(label);
            const QRect r(g.lm - 2 - width, yi - textHalf, width, fm.height());
            if (r.left() < 0 || r.top() < off || r.bottom() >= off + g.plotH || r.intersects(titleRect)) return;
            for (const QRect& other : placed)
                if (r.intersects(other)) return;
            placed.push_back(r);
            p.setPen(text);
            TextAt(p, r.left(), r.top(), label);
            m_axisTexts.push_back(r);
        };
        if (!(d > 0)) continue;
        // For 16-bit, ticks go outwards from the centre line, with positive values above and
        // negated ones below.
        if (!eight) {
            const double y0 = g.plotH / 2;
            for (int k = 0; y0 - k * d > 0; ++k) {
                QString label = QString::asprintf("%.0f", k * step);
                drawTick(y0 - k * d, label);
                if (k > 0) drawTick(y0 + k * d, QStringLiteral("-") + label);
            }
        } else {
            // 8-bit samples are unsigned around 128, so the bottom edge shows 128−zoom. Example:
            // zoom 100 and step 25 make the first tick 50, drawn 22/25 of d above the bottom.
            const int low = 128 - zoom;
            double first = std::ceil(low / step) * step;
            for (double v = first;; v += step) {
                double y = g.plotH - (v - low) / step * d;
                if (!(y > 0)) break;
                drawTick(y, QString::asprintf("%.0f", v));
            }
        }
    }
}

void WavView::DrawWaveform(QPainter& p, const Geometry& g, const QRegion& region) {
    EnsureSummary();
    const double frames = static_cast<double>(g.frames);
    // When there are more pixels than frames each frame gets P/frames pixels, and otherwise one
    // column per pixel. Example: P 800 over 8000 frames gives step 1 and halfSpan 5, so each
    // column covers 11 frames around s.
    const double step = g.P > frames ? g.P / frames : 1.0;
    const int64_t halfSpan = Trunc(frames / g.P * step * 0.5);
    // Dots mark each sample once a frame has at least half a pixel.
    const bool dots = g.P * 2 >= frames;

    if (m_showGrid) DrawAmplitudeAxis(p, g);
    p.setPen(SolidPen(Qt::black));
    // A stereo signal gets a black line separating the two halves.
    if (g.halves == 2) p.drawLine(0, g.H, g.W, g.H);
    p.setPen(SolidPen(ColorFromRef(ColorZeroLine)));
    for (int c = 0; c < g.halves; ++c) p.drawLine(g.lm, c * g.H + g.plotH / 2, g.W, c * g.H + g.plotH / 2);

    // Tracks-only mode skips the samples and draws just the tracks.
    if (m_mode != ViewModeTracksOnly) {
        // One column: x, the span between the minimum and maximum, the midpoint.
        struct Column {
            int x, y1, y2, mid;
            bool joined;  // the previous drawn column is joined to this one
        };
        std::vector<Column> cols;
        std::vector<QLine> lines;
        std::vector<QRect> rects;
        cols.reserve(static_cast<size_t>(g.W) + 2);
        for (int c = 0; c < g.halves; ++c) {
            const int top = c * g.H, bottom = (c + 1) * g.H - g.bm;
            cols.clear();
            bool havePrev = false;
            g.ForEachColumn(
                step, region,
                [&](double, int xc, int64_t s) {
                    int mn, mx;
                    // Channel numbers start at 1 here. mn greater than mx means there are no
                    // frames, and the next column will not be joined.
                    m_summary.MinMax(c + 1, s - halfSpan, s + halfSpan + 1, &mn, &mx);
                    if (mn > mx) {  // beyond the last frame: nothing to draw
                        havePrev = false;
                        return;
                    }
                    int ymin = g.ValueY(mn, c), ymax = g.ValueY(mx, c);
                    // The midpoint is clamped to this half so joining lines never reach into the
                    // other half.
                    int mid = std::clamp((ymin + ymax) / 2, top, bottom);
                    cols.push_back({xc, std::min(ymin, ymax), std::max(ymin, ymax), mid, havePrev});
                    havePrev = true;
                },
                [&] { havePrev = false; });
            // Neighbouring columns one pixel apart: the joining line from one
            // midpoint to the next covers the left column down to halfway and
            // the right one from there, so each column stays one vertical run.
            for (size_t i = 0; i < cols.size(); ++i) {
                Column& col = cols[i];
                if (!col.joined) continue;
                Column& prev = cols[i - 1];
                if (col.x - prev.x == 1) {
                    int half = (prev.mid + col.mid) / 2;
                    prev.y1 = std::min(prev.y1, half);
                    prev.y2 = std::max(prev.y2, half);
                    col.y1 = std::min(col.y1, half);
                    col.y2 = std::max(col.y2, half);
                } else {
                    // Columns farther apart are joined by a line between their midpoints.
                    lines.emplace_back(prev.x, prev.mid, col.x, col.mid);
                }
            }
            for (const Column& col : cols) {
                rects.emplace_back(col.x, col.y1, 1, col.y2 - col.y1 + 1);
                if (dots) rects.emplace_back(col.x - 1, col.mid - 1, 3, 3);
            }
        }
        // All halves' lines and rectangles are batched and drawn in two calls.
        p.setPen(SolidPen(Qt::black));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
        p.setBrush(Qt::NoBrush);
    }
    DrawTracks(p, g, region);
}

// The first track without data ends the loop, so later tracks are not drawn. Tracks without the
// all-zooms flag appear only once a frame has at least half a pixel.
void WavView::DrawTracks(QPainter& p, const Geometry& g, const QRegion& region) {
    if (m_wav->m_tracks.empty()) return;
    const double frames = static_cast<double>(g.frames);
    const double step = g.P > frames ? g.P / frames : 1.0;
    const bool closeEnough = g.P * 2 >= frames;
    const bool eight = g.bits == 8;
    // Bars are about two thirds of a column wide: step/3 pixels on each side of the centre.
    const int t3 = static_cast<int>(RoundHalfUp64(step / 3));
    const int tickHalf = g.plotH / 6;
    // Markers and ramps map v to plotH/2·(1−2v/range). v equal to range/2 reaches the top of the
    // half, and 0 the centre line.
    const double rampRange = eight ? 381.0 : 98181.0;

    QPen pens[10];
    for (int j = 0; j < 10; ++j) {
        int style = j < static_cast<int>(m_wav->m_tracks.size()) ? m_wav->m_tracks[static_cast<size_t>(j)].m_style : 0;
        bool wide = style == 4 || style == 5 || style == 7 || style == 8 || style >= 10;
        pens[j] = SolidPen(ColorFromRef(TrackColors[j]), wide ? 2 : 1);
    }
    p.setBrush(Qt::white);

    for (size_t i = 0; i < m_wav->m_tracks.size(); ++i) {
        const WavTrack& track = m_wav->m_tracks[i];
        if (!track.HasData()) break;
        if (!closeEnough && !(track.m_style & TrackFlagAllZooms)) continue;
        const int style = StyleOf(track);
        const QPen& pen = pens[i % 10];
        p.setPen(pen);
        for (int c = 0; c < g.halves; ++c) {
            const bool right = c == 1;
            if (right && !track.HasRight()) continue;
            const int top = c * g.H;
            const int zeroY = top + g.plotH / 2;
            auto toY = [&](const TrackValue& v) -> int {
                if (style == TrackStyleMarker || style == TrackStyleRamp)
                    return static_cast<int>(RoundHalfUp64(g.plotH * 0.5 * (1 - 2.0 * v.value / rampRange))) + top;
                return g.ValueY(v.value, c);
            };
            bool prevHad = false, first = true;
            int prevX = 0, prevY = 0;
            g.ForEachColumn(
                step, region,
                [&](double x, int xc, int64_t s) {
                    // A column outside the frames breaks the line so nothing joins across it.
                    if (s < 0 || s >= g.frames) {
                        prevHad = false;
                        return;
                    }
                    TrackValue v = ReadTrack(track, right, eight, s);
                    const bool marksNone =
                        style == TrackStyleMarker || style == TrackStyleRamp || style == TrackStyleMaskedSignal;
                    // A "none" value leaves a gap in these styles. It also clears first, so a
                    // later run opens with a start tick.
                    if (marksNone && v.none) {
                        prevHad = false;
                        first = false;
                        return;
                    }
                    int y = toY(v);
                    switch (style) {
                    case TrackStylePolyline:
                        if (prevHad) p.drawLine(prevX, prevY, xc, y);
                        break;
                    case TrackStyleStem:
                        p.drawLine(xc, zeroY, xc, y);
                        p.drawEllipse(QPoint(xc, y), 2, 2);
                        break;
                    case TrackStyleBar:
                        p.drawRect(QRect(QPoint(xc - t3, std::min(y, zeroY)), QPoint(xc + t3 + 1, std::max(y, zeroY))));
                        break;
                    case TrackStyleMarker: {
                        // A marker run gets a tick where it starts (at frame 0 or after a gap) and
                        // where it ends: the next column's frame is past the end or has no value.
                        if (!prevHad && (!first || s == 0)) p.drawLine(xc, y - tickHalf, xc, y + tickHalf);
                        if (prevHad) p.drawLine(prevX, y, xc, y);
                        int64_t next = RoundHalfUp64((x + step - g.lm) * frames / g.P);
                        if (next >= g.frames || ReadTrack(track, right, eight, next).none)
                            p.drawLine(xc, y - tickHalf, xc, y + tickHalf);
                        break;
                    }
                    case TrackStyleRamp:
                    case TrackStyleMaskedSignal:
                        if (prevHad) p.drawLine(prevX, prevY, xc, y);
                        if (style == TrackStyleMaskedSignal) p.fillRect(xc - 1, y - 1, 3, 3, pen.color());
                        break;
                    case TrackStyleSignBar: {
                        // A sign bar is a 3-pixel stub drawn from the value towards the zero line,
                        // on the side of the value.
                        int a = y < zeroY ? y : std::max(y - 3, zeroY);
                        int b = y < zeroY ? std::min(y + 3, zeroY) : y;
                        p.drawRect(QRect(QPoint(xc - t3, a), QPoint(xc + t3 + 1, b)));
                        break;
                    }
                    default: {
                        // Steps draw a flat run one column wide, centred on the column, with a
                        // riser from the previous value.
                        int half = static_cast<int>(step / 2);
                        if (prevHad) p.drawLine(xc - half, prevY, xc - half, y);
                        p.drawLine(xc - half, y, xc + half, y);
                        break;
                    }
                    }
                    prevHad = true;
                    first = false;
                    prevX = xc;
                    prevY = y;
                },
                [&] { prevHad = false; });
        }
    }
    p.setBrush(Qt::NoBrush);
}
