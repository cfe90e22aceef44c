// The signal view's segment mode and its graph windows.
#include "gui/views/WavView.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "core/signal/Wav.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/SegmentView.h"
#include "gui/views/WavViewDrawingParts.h"

using namespace wavview;

// ---------------------------------------------------------------- segment mode

bool WavView::HasTimeGraphs() const {
    return m_wav && m_mode != ViewModeExtraSpectrogram && m_wav->m_graphCount[SegmentSetTime] > 0;
}

bool WavView::HasFreqGraphs() const {
    return m_wav && m_mode != ViewModeExtraSpectrogram && m_wav->m_graphCount[SegmentSetFrequency] > 0;
}

// The cursor is picked by the two low bits of m_segmentSelection: 0 gives the pointing hand, 1
// (time segments) horizontal resize, 2 (frequency segments) vertical resize and 3 (both) the
// four-way cursor. Outside segment mode the viewport falls back to its default cursor.
void WavView::UpdateSegmentCursor() {
    if (!m_segmentMode) {
        viewport()->unsetCursor();
        return;
    }
    static const Qt::CursorShape shapes[4] = {Qt::PointingHandCursor, Qt::SizeHorCursor, Qt::SizeVerCursor,
                                              Qt::SizeAllCursor};
    viewport()->setCursor(shapes[m_segmentSelection & 3]);
}

void WavView::InvalidateSegmentBands() {
    // The bands span the plot of each half; repainting the view is cheap.
    viewport()->update();
}

// Bit 0 selects time segments and bit 1 selects frequency segments, which exist only on a
// spectrogram view. For example, a spectrogram with both kinds of graphs gets 3. If neither bit
// applies, the previous selection stays as it was.
void WavView::DeriveSegmentSelection() {
    if (!m_segmentMode) return;
    const bool spec = m_viewKind == ViewKindSpectrogram;
    if (HasTimeGraphs())
        m_segmentSelection = (spec && HasFreqGraphs()) ? 3 : 1;
    else if (spec)
        m_segmentSelection = 2;
    UpdateSegmentCursor();
}

// Entering the mode needs graph windows, and it raises them before the selection is derived.
// Leaving keeps m_segmentSelection, so re-entering derives it again.
void WavView::ToggleSegmentMode() {
    if (!m_segmentMode) {
        if (!HasGraphWindows()) return;
        m_segmentMode = true;
        emit GraphWindowsRaised();
        DeriveSegmentSelection();
    } else {
        m_segmentMode = false;
        UpdateSegmentCursor();
    }
    InvalidateSegmentBands();
}

void WavView::SetSegmentSelection(int selection) {
    // Masking keeps the value in 0..3, which the cursor table indexes.
    m_segmentSelection = selection & 3;
    UpdateSegmentCursor();
}

// With both kinds available, a click cycles 0→1→2→3→0. With only time graphs it flips bit 0, and
// with only frequency graphs on a spectrogram it flips bit 1. Otherwise nothing changes.
void WavView::SegmentClick() {
    const bool spec = m_viewKind == ViewKindSpectrogram;
    if (!HasTimeGraphs()) {
        if (spec) m_segmentSelection ^= 2;
    } else if (spec && HasFreqGraphs()) {
        m_segmentSelection = (m_segmentSelection + 1) % 4;
    } else {
        m_segmentSelection ^= 1;
    }
    UpdateSegmentCursor();
}

QString WavView::SegmentText(int set, int segment) const {
    if (!m_wav) return QString();
    // Segments step by length minus overlap. With length 1024 and overlap 512, segment 3 spans
    // 1536-2560, read as Hz for the frequency set, as samples when the x unit is 1, and otherwise
    // as seconds.
    const int64_t hop = m_wav->m_segmentLength[set] - m_wav->m_segmentOverlap[set];
    const int64_t start = segment * hop, end = start + m_wav->m_segmentLength[set];
    if (set == SegmentSetFrequency) return QStringLiteral("%1-%2 Hz").arg(start).arg(end);
    if (m_xAxisUnit == 1) return QStringLiteral("%1-%2").arg(start).arg(end);
    // A zero sample rate divides by 1 instead, so the text never divides by zero.
    const double rate = m_wav->m_sampleRate ? m_wav->m_sampleRate : 1;
    return QString::asprintf("%lf-%lf Sec", start / rate, end / rate);
}

void WavView::SegmentMouseMove(QPoint pos) {
    if (!m_wav || Frames() <= 0) return;
    const Geometry g = MakeGeometry();
    if (g.P <= 0) return;
    if (HasTimeGraphs() && (m_segmentSelection & 1)) {
        const int64_t hop = m_wav->m_segmentLength[SegmentSetTime] - m_wav->m_segmentOverlap[SegmentSetTime];
        const int64_t count = m_wav->m_segmentCount[SegmentSetTime];
        if (hop > 0 && count > 0) {
            // The client x is shifted into total coordinates, past the left margin, and then
            // scaled to a frame. For example, with X 0, lm 40, pos.x 140, 1000 frames and P 500,
            // the sample is 200. With a hop of 64 that is segment 3, clamped to the last segment.
            int64_t sample = Trunc(static_cast<double>(g.X + pos.x() - g.lm) * static_cast<double>(g.frames) / g.P);
            int t = static_cast<int>(std::clamp<int64_t>(sample / hop, 0, count - 1));
            // The signal and repaint happen only when the segment under the mouse changes.
            if (t != m_timeSegment) {
                m_timeSegment = t;
                InvalidateSegmentBands();
                emit SegmentShown(SegmentSetTime, t, SegmentText(SegmentSetTime, t));
            }
        }
    }
    if (m_viewKind == ViewKindSpectrogram && HasFreqGraphs() && (m_segmentSelection & 2) && g.plotH > 0) {
        const int64_t hop =
            m_wav->m_segmentLength[SegmentSetFrequency] - m_wav->m_segmentOverlap[SegmentSetFrequency];
        const int64_t count = m_wav->m_segmentCount[SegmentSetFrequency];
        if (hop > 0 && count > 0) {
            const int c = (g.halves == 2 && pos.y() >= g.H) ? 1 : 0;
            // The distance above the bottom of the plot in the pointed half is scaled so that
            // plotH pixels cover 0 to half the sample rate. With a rate of 8000, plotH 400 and 100
            // pixels above, the result is 1000 Hz, which is segment 3 at a hop of 256. Points in
            // the bottom margin give negative values and clamp to segment 0.
            const int above = c * g.H + g.plotH - pos.y();
            int64_t freq = Trunc((m_wav->m_sampleRate / 2.0) / g.plotH * above);
            int f = static_cast<int>(std::clamp<int64_t>(freq / hop, 0, count - 1));
            if (f != m_freqSegment) {
                m_freqSegment = f;
                InvalidateSegmentBands();
                emit SegmentShown(SegmentSetFrequency, f, SegmentText(SegmentSetFrequency, f));
            }
        }
    }
}

// Each view's window number shifts its windows by 20 pixels. Tiled windows split the default width
// into at least 3 columns: with count 2 and width 600, index 1 spans 200..400. Untiled windows
// cascade, and text windows are 0.4 wide and 13/8 tall.
QRect WavView::GraphWindowRect(const GraphPlacement& g) {
    const int n = g.windowNumber, i = g.index, Wd = g.defaultWidth, Hd = g.defaultHeight;
    int left, top, right, bottom;
    if (g.tiled) {
        const int o = g.count >= 4 ? g.count : 3;
        left = 20 * n + i * Wd / o;
        right = 20 * n + (i + 1) * Wd / o;
        top = g.stereo ? 20 * n : 20 * n + Hd - (2 * Hd) / 3;
        bottom = 20 * n + Hd - 2;
    } else {
        left = top = 20 * (i + n);
        if (g.isText) {
            right = left + static_cast<int>(0.4 * Wd);
            bottom = top + 13 * Hd / 8;
        } else {
            right = left + Wd;
            bottom = top + Hd - 2;
        }
    }
    // The factors stretch the window from its left and top edges. A factor of 1 leaves the size
    // unchanged.
    right += static_cast<int>((g.widthFactor - 1) * (right - left));
    bottom += static_cast<int>((g.heightFactor - 1) * (bottom - top));
    return QRect(left, top, right - left, bottom - top);
}

// ---------------------------------------------------------------- graph windows

void WavView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    OnInitialUpdate();
}

void WavView::OnInitialUpdate() {
    // showEvent fires each time the view is shown, but the graph windows are opened only once.
    if (m_initialUpdateDone) return;
    m_initialUpdateDone = true;
    OpenGraphWindows();
}

QList<QWidget*> WavView::GraphWindows() const {
    QList<QWidget*> out;
    // QPointer entries turn null once their window is destroyed, and those are skipped.
    for (const QPointer<QWidget>& w : m_graphWindows)
        if (w) out.append(w);
    return out;
}

void WavView::OpenGraphWindows() {
    if (!m_wav || m_mode == ViewModeExtraSpectrogram) return;
    const int count = m_wav->m_graphCount[SegmentSetTime] + m_wav->m_graphCount[SegmentSetFrequency];
    if (count == 0) return;
    CWaveloreApp* app = CWaveloreApp::Instance();
    CMainFrame* mainFrame = app ? app->MainFrame() : nullptr;
    QMdiArea* mdi = mainFrame ? mainFrame->MdiArea() : nullptr;
    // Without a main frame, the default size is 600x300 and windows are placed with setGeometry
    // instead of being added to a workspace.
    const QSize defaultSize = mainFrame ? mainFrame->DefaultChildSize() : QSize(600, 300);
    int index = 0;
    // index runs through both sets, so frequency graphs tile after the time graphs.
    for (uint8_t set = SegmentSetTime; set <= SegmentSetFrequency; ++set) {
        for (int graph = 0; graph < m_wav->m_graphCount[set]; ++graph, ++index) {
            // The loop stops early when fewer graph records exist than the count claims.
            if (static_cast<size_t>(graph) >= m_wav->m_graphs[set].size()) break;
            const SegmentGraph& record = m_wav->m_graphs[set][static_cast<size_t>(graph)];
            GraphPlacement place;
            place.tiled = m_wav->m_tilePopups;
            place.count = count;
            place.index = index;
            place.windowNumber = m_windowNumber;
            place.defaultWidth = defaultSize.width();
            place.defaultHeight = defaultSize.height();
            place.stereo = m_wav->m_channels == 2;
            place.isText = record.m_isText;
            place.widthFactor = record.m_widthFactor;
            place.heightFactor = record.m_heightFactor;
            auto* graphView = new SegmentView();
            graphView->setWindowTitle(QString::fromStdString(record.m_title));
            // Attached first, the window knows the least size its texts need
            // before it is placed.
            QMdiSubWindow* sub = mdi ? mdi->addSubWindow(graphView) : nullptr;
            graphView->Attach(m_wav, set, graph, this);
            if (sub)
                mainFrame->PlaceInWorkspace(sub, GraphWindowRect(place));
            else
                graphView->setGeometry(GraphWindowRect(place));
            // Each window reacts only to segments of its own set.
            connect(this, &WavView::SegmentShown, graphView, [graphView, set](int s, int segment, const QString& text) {
                if (s == set) graphView->ShowSegment(segment, text);
            });
            connect(this, &WavView::GraphWindowsRaised, graphView, [graphView] {
                QWidget* w = graphView->FrameWidget();
                w->showNormal();
                w->raise();
            });
            connect(graphView, &SegmentView::segmentModeRequested, this, [this] {
                if (!m_segmentMode) ToggleSegmentMode();
            });
            m_graphWindows.append(graphView);
        }
    }
    // A new view follows the kinds of segments it has graphs for.
    if (HasTimeGraphs()) m_segmentSelection ^= 1;
    // XOR flips the bit, so it ends up set only if it was clear before.
    if (m_viewKind == ViewKindSpectrogram && HasFreqGraphs()) m_segmentSelection ^= 2;
    // The Tree Bar lists them under the view once the view has its item.
    QPointer<WavView> self(this);
    // The Tree Bar update is deferred to the event loop. The QPointer skips the update if the view
    // is destroyed before the callback runs.
    QTimer::singleShot(0, this, [self, mainFrame] {
        if (!self || !mainFrame || !mainFrame->GetTreeBar()) return;
        for (QWidget* w : self->GraphWindows()) mainFrame->GetTreeBar()->AddGraphWindow(self, w);
    });
}
