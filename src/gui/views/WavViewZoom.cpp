// The signal view's zoom, scrolling, mouse selection, hover values and play cursor.
#include "gui/views/WavView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "core/signal/Wav.h"
#include "gui/views/ViewSync.h"
#include "gui/views/WavViewDrawingParts.h"

using namespace wavview;

// ---------------------------------------------------------------- zoom

void WavView::SetTotalWidth(int64_t total) {
    // Keeping the total at least 1 means the scroll and plot arithmetic never sees a zero or
    // negative content width; every change of total also rebuilds the scrollbar.
    m_total = std::max<int64_t>(total, 1);
    UpdateScrollBar();
}

void WavView::UpdateScrollBar() {
    const int64_t W = viewport()->width();
    const int64_t range = std::max<int64_t>(0, m_total - W);
    // Re-clamped here because a smaller total or a wider viewport can shrink the range below the
    // current offset.
    m_scrollX = std::clamp<int64_t>(m_scrollX, 0, range);
    const int64_t limit = INT_MAX / 2;
    // QScrollBar only holds int values, so once the pixel range exceeds INT_MAX / 2 each bar unit
    // stands for m_scrollScale pixels, rounded up so range / scale stays within the limit; a range
    // of three times the limit gives a scale of 3, and any smaller range a scale of 1.
    m_scrollScale = range > limit ? (range + limit - 1) / limit : 1;
    QScrollBar* sb = horizontalScrollBar();
    // While set, scrollContentsBy ignores the value changes these setters trigger, since m_scrollX
    // is already correct and would otherwise be overwritten with a rounded bar value.
    m_settingScrollBar = true;
    sb->setRange(0, static_cast<int>(range / m_scrollScale));
    sb->setPageStep(static_cast<int>(std::max<int64_t>(1, W / m_scrollScale)));
    sb->setSingleStep(static_cast<int>(std::max<int64_t>(1, W / 4 / m_scrollScale)));
    sb->setValue(static_cast<int>(m_scrollX / m_scrollScale));
    m_settingScrollBar = false;
}

void WavView::SetScrollX(int64_t x) {
    const int64_t range = std::max<int64_t>(0, m_total - viewport()->width());
    // The range is the content width beyond the viewport; a total narrower than the viewport gives
    // range 0 and pins the offset at 0.
    m_scrollX = std::clamp<int64_t>(x, 0, range);
    UpdateScrollBar();
    viewport()->update();
}

void WavView::FitToWindow() {
    // The flag makes resizeEvent refit on every resize; the total becomes the viewport width, so
    // the whole signal fills exactly one screen.
    m_fitToWindow = true;
    m_scrollX = 0;
    SetTotalWidth(std::max(1, viewport()->width()));
    viewport()->update();
}

void WavView::ZoomToSelection() {
    if (!m_wav || m_wav->m_frames <= 0) return;
    const int64_t frames = m_wav->m_frames;
    const int64_t W = viewport()->width();
    // Upper bound on zooming in: MaxPixelsPerSample pixels per frame plus the left margin.
    const int64_t maxTotal = MaxPixelsPerSample * frames + m_leftMargin;
    const int64_t range = m_selEnd - m_selStart;
    // The plot width (W minus margin) is stretched so the selected frames fill it; with W 1000,
    // margin 50, 100000 frames and a 1000-frame selection the total is 950 * 100000 / 1000 + 50 =
    // 95050. An empty selection zooms straight to maxTotal.
    int64_t total = range > 0 ? (W - m_leftMargin) * frames / range + m_leftMargin : maxTotal;
    total = std::min(total, maxTotal);
    m_fitToWindow = false;
    SetTotalWidth(total);
    const double P = static_cast<double>(m_total - m_leftMargin);
    // Frame f sits at content pixel margin + P * f / frames, so an offset of P * selStart / frames
    // puts the selection's first frame just right of the left margin.
    SetScrollX(RoundHalfUp64(P * static_cast<double>(m_selStart) / static_cast<double>(frames)));
    PassOn(HintZoomScroll);
}

void WavView::ZoomOut() {
    const int64_t W = viewport()->width();
    // Zooming out halves the plot width without the margin; when the half would fit in the
    // viewport the view fits to the window instead.
    const int64_t half = (m_total - m_leftMargin) / 2;
    if (half <= W) {
        FitToWindow();
    } else {
        // Keeps the centre in place: the old centre scrollX + W/2 halves to scrollX/2 + W/4, and
        // subtracting W/2 gives scrollX/2 - W/4; for scrollX 4000 and W 1000 that is 1750, clamped
        // to the new range.
        int64_t x = std::clamp<int64_t>(m_scrollX / 2 - W / 4, 0, half - W) + m_leftMargin;
        SetTotalWidth(half);
        SetScrollX(x);
    }
    PassOn(HintZoomScroll);
}

int WavView::ExternZoomIn(int64_t n) {
    // Zooms so that frames 0..n fill the plot by lending the range to ZoomToSelection through the
    // selection fields, then restores the user's selection and scrolls to the start; a negative n
    // becomes 0, which zooms to the maximum. The result is always 0.
    int64_t s = m_selStart, e = m_selEnd;
    m_selStart = 0;
    m_selEnd = std::max<int64_t>(n, 0);
    ZoomToSelection();
    m_selStart = s;
    m_selEnd = e;
    SetScrollX(0);
    viewport()->update();
    return 0;
}

void WavView::ZoomInVertically() {
    // Divides by 1.5 and truncates, never below 1; 100 becomes 66.
    m_zoom = std::max(1, static_cast<int>(m_zoom / 1.5));
    viewport()->update();
    PassOn(HintZoomScroll);
}

void WavView::ZoomOutVertically() {
    // Doubles, capped at 127 for 8-bit signals and 32767 otherwise.
    const int limit = (m_wav && m_wav->m_bitsPerSample == 8) ? 127 : 32767;
    m_zoom = std::min(m_zoom * 2, limit);
    viewport()->update();
    PassOn(HintZoomScroll);
}

void WavView::ZoomToMaxAmplitude() {
    // Uses the signal's peak, at least 1; without a signal the zoom stays as it was.
    if (m_wav) m_zoom = std::max<int>(1, m_wav->m_peak);
    viewport()->update();
    PassOn(HintZoomScroll);
}

void WavView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // In fit mode, or when the viewport has grown wider than the content, the view refits;
    // otherwise only the scrollbar ranges follow the new width.
    if (m_fitToWindow || m_total < viewport()->width())
        FitToWindow();
    else
        UpdateScrollBar();
    PassOn(HintZoomScroll);
}

// ---------------------------------------------------------------- scrolling

void WavView::scrollContentsBy(int, int) {
    if (m_settingScrollBar) return;
    QScrollBar* sb = horizontalScrollBar();
    const int64_t range = std::max<int64_t>(0, m_total - viewport()->width());
    // Bar value times scale can stop short of the real range because of the rounding in
    // UpdateScrollBar, so the bar's maximum maps straight to the range; for a range of 7 and scale
    // 3 the bar ends at 2, which would give 6.
    int64_t x = sb->value() == sb->maximum() ? range : static_cast<int64_t>(sb->value()) * m_scrollScale;
    x = std::clamp<int64_t>(x, 0, range);
    // Positive when the view moves towards the start.
    int64_t dx = m_scrollX - x;
    m_scrollX = x;
    ScrolledBy(dx, m_wheelScrolling);
}

void WavView::ScrolledBy(int64_t dx, bool byWheel) {
    // The axes stay where they are while the plot moves, so the picture is
    // drawn anew rather than moved as a bitmap (which would drag axis bands
    // and labels into the plot).
    if (dx != 0) viewport()->update();
    // Wheel scrolls repaint only and pass no HintZoomScroll.
    if (!byWheel) PassOn(HintZoomScroll);
}

void WavView::wheelEvent(QWheelEvent* event) {
    // sendEvent delivers synchronously, so scrollContentsBy runs while the flag is set and reports
    // the scroll as made by the wheel.
    m_wheelScrolling = true;
    QApplication::sendEvent(horizontalScrollBar(), event);
    m_wheelScrolling = false;
}

// ---------------------------------------------------------------- mouse

void WavView::InvalidateColumns(int64_t x1, int64_t x2) {
    // Accepts the two columns in either order and repaints them inclusively, hence the width x2 -
    // x1 + 1.
    if (x1 > x2) std::swap(x1, x2);
    viewport()->update(QRect(static_cast<int>(x1), 0, static_cast<int>(x2 - x1 + 1), viewport()->height()));
}

void WavView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_wav || m_segmentMode) return;
    const int x = static_cast<int>(event->position().x());
    m_dragging = true;
    m_dragStartX = m_dragLastX = x;
    // The anchor is kept in plot pixels (scroll offset plus x minus margin), so it stays on the
    // same frame if the view scrolls during the drag.
    m_dragAnchor = static_cast<double>(m_scrollX + x - m_leftMargin);
    if (HasSelection()) {
        viewport()->update();
        // Any old selection disappears on the press; the new one is built in mouseMoveEvent.
        m_selStart = m_selEnd = 0;
        PassOn(HintSelection);
    }
}

void WavView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The hover timer restarts only on real movement, so repeated events at one spot do not
    // postpone the tooltip.
    if (pos != m_lastMouse) {
        m_lastMouse = pos;
        m_hoverTimer.start();
    }
    if (m_segmentMode) {
        SegmentMouseMove(pos);
        return;
    }
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !m_wav) return;
    const double frames = static_cast<double>(Frames());
    const double P = PlotWidth();
    if (P <= 0 || frames <= 0) return;
    const int x = pos.x();
    // Pixel to frame: (scroll + x - margin) * frames / P, truncated.
    int64_t cursor = Trunc(static_cast<double>(m_scrollX + x - m_leftMargin) * frames / P);
    int64_t anchor = Trunc(m_dragAnchor * frames / P);
    // Dragging right makes the anchor the start and the cursor the end; otherwise they swap.
    int64_t a = x > m_dragStartX ? anchor : cursor;
    int64_t b = x > m_dragStartX ? cursor : anchor;
    const int64_t last = Frames() - 1;
    m_selStart = std::clamp<int64_t>(a, 0, last);
    m_selEnd = std::clamp<int64_t>(b, 0, last);
    // When a frame is wider than a pixel, 20 extra columns each side are repainted so the whole
    // frame band is refreshed; otherwise 1.
    const int widen = P > frames ? 20 : 1;
    InvalidateColumns(std::min(m_dragLastX, x) - widen, std::max(m_dragLastX, x) + widen);
    m_dragLastX = x;
}

void WavView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_segmentMode) {
        SegmentClick();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    // A press and release with no movement leaves start equal to end, which counts as no
    // selection.
    if (m_selStart == m_selEnd) {
        m_selStart = m_selEnd = 0;
        viewport()->update();
    }
    PassOn(HintSelection);
}

bool WavView::viewportEvent(QEvent* event) {
    // Stopping the timer on Leave keeps a tooltip from appearing after the pointer has left.
    if (event->type() == QEvent::Leave) m_hoverTimer.stop();
    return QAbstractScrollArea::viewportEvent(event);
}

// ---------------------------------------------------------------- hover

QString WavView::HoverText(QPoint pos) const {
    if (!m_wav || m_viewKind != ViewKindWaveform || Frames() <= 0) return QString();
    const Geometry g = MakeGeometry();
    // Values are shown only at half a pixel per frame or more (P * 2 >= frames).
    if (g.P <= 0 || g.P * 2 < static_cast<double>(g.frames)) return QString();
    if (pos.x() < g.lm || pos.x() >= g.W || pos.y() < 0 || g.H <= 0) return QString();
    // Each channel occupies a band of height H; positions in a band below plotH, or in a band
    // beyond the channel count, give no text.
    const int c = pos.y() / g.H;
    if (c >= g.halves || pos.y() - c * g.H >= g.plotH) return QString();
    int64_t s = Trunc(static_cast<double>(g.X + pos.x() - g.lm) * static_cast<double>(g.frames) / g.P);
    s = std::clamp<int64_t>(s, 0, g.frames - 1);
    // Samples are interleaved, so frame s of channel c is at s * channels + c.
    const int64_t idx = s * m_wav->m_channels + c;
    const int stored = m_wav->m_bitsPerSample == 16 ? m_wav->Samples16()[idx] : m_wav->Samples8()[idx];
    // The sample number shown includes the signal's m_offset.
    QString text = QStringLiteral("Sample: %1, Value: %2").arg(s + m_wav->m_offset).arg(stored);
    const bool eight = m_wav->m_bitsPerSample == 8;
    for (const WavTrack& t : m_wav->m_tracks) {
        // Only band 1 reads a track's right data, and it skips tracks that have none.
        const bool right = c == 1;
        if (!t.HasData() || (right && !t.HasRight())) continue;
        TrackValue v = ReadTrack(t, right, eight, s);
        text += QStringLiteral(", %1: %2").arg(QString::fromStdString(t.m_label)).arg(v.stored);
    }
    return text;
}

void WavView::ShowHover() {
    m_hoverTimer.stop();
    QString text = HoverText(m_lastMouse);
    if (!text.isEmpty()) QToolTip::showText(viewport()->mapToGlobal(m_lastMouse), text, viewport());
}

// ---------------------------------------------------------------- play cursor

namespace {
// File-scope state shared by every WavView: the content x and frame of the cursor last drawn, -1
// when none.
int64_t g_lastCursorX = -1;
int64_t g_lastPlayPosition = -1;
PlaybackEngine* g_playbackEngine = nullptr;
}  // namespace

void WavView::SetPlaybackEngine(PlaybackEngine* engine) { g_playbackEngine = engine; }
PlaybackEngine* WavView::GetPlaybackEngine() { return g_playbackEngine; }

void WavView::UpdatePlayCursor(bool show) {
    if (!show || !m_wav || m_wav->GetBlockAlign() == 0) {
        RemovePlayCursor();
        return;
    }
    // With no playback engine the cursor sits at position 0.
    const int64_t bytes = g_playbackEngine ? g_playbackEngine->CursorPosition() : 0;
    // The engine reports bytes; dividing by the block align gives a frame.
    MovePlayCursor(bytes / m_wav->GetBlockAlign());
}

void WavView::MovePlayCursor(int64_t frame) {
    m_playing = true;
    m_playPosition = frame;
    if (!m_wav || Frames() <= 0) return;
    const double P = PlotWidth(), frames = static_cast<double>(Frames());
    // First and last frame visible, from the inverse of the pixel-to-frame mapping.
    const double first = static_cast<double>(m_scrollX - m_leftMargin) * frames / P;
    const double last = static_cast<double>(m_scrollX + viewport()->width() - m_leftMargin) * frames / P;
    auto inView = [&](int64_t f) { return f >= 0 && f >= first && f <= last; };
    // Nothing is repainted when neither the new nor the previous frame is in view.
    if (!inView(frame) && !inView(g_lastPlayPosition)) return;
    int64_t x = Trunc(m_leftMargin + P * static_cast<double>(frame) / frames);
    // Only one-pixel columns are repainted: the new cursor and, below, the previous one.
    viewport()->update(QRect(static_cast<int>(x - m_scrollX), 0, 1, viewport()->height()));
    if (g_lastCursorX >= 0)
        viewport()->update(QRect(static_cast<int>(g_lastCursorX - m_scrollX), 0, 1, viewport()->height()));
    g_lastCursorX = x;
    g_lastPlayPosition = frame;
}

void WavView::RemovePlayCursor() {
    m_playing = false;
    if (g_lastCursorX >= 0)
        viewport()->update(QRect(static_cast<int>(g_lastCursorX - m_scrollX), 0, 1, viewport()->height()));
    g_lastCursorX = -1;
    g_lastPlayPosition = -1;
}
