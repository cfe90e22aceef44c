/*
 * Draws one graph of a Wav's segment graph sets for a single chosen segment, either as curves with
 * axis bands, ticks and a legend, or as scrollable text, split into upper and lower halves when
 * the graph holds right-side data. Attach binds the view to a Wav, set, graph index and parent
 * view; Graph() returns null until then, so every drawing, hover and command path checks it before
 * use. ShowSegment picks the segment and marks it shown, and a hint is drawn until that first
 * happens. m_segment, m_maximum and m_twoHalves feed the graph_scale layout, which both painting
 * and the least size read, so any change to them is followed by UpdateLeastSize and update().
 * Closing the window only hides its frame, so the view and its state survive for a later Attach.
 */
#include "gui/views/SegmentView.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/views/LeastSize.h"
#include "core/dsp/FftHelper.h"
#include "gui/resources/Icons.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/views/AxisFont.h"
#include "gui/views/TabColumns.h"
#include "gui/views/ColorRef.h"

using namespace graph_scale;

namespace {

const QColor kBackground = ColorFromRef(0xFFAF50);
const QColor kFill = ColorFromRef(0xFFC864);      // circles and bars
const QColor kZeroLine = ColorFromRef(0xFFDC78);
const QColor kGrid = ColorFromRef(0xFFC864);
const QColor kAxisBand = ColorFromRef(0xB0D786);
const QColor kTick = ColorFromRef(0x00FF00);
const QColor kAxisText = ColorFromRef(0xFF0000);
const uint32_t kCurveColours[5] = {0x000000, 0xFF0000, 0xE229B5, 0x008000, 0x0000FF};

// Curves past the fifth reuse the colours from the start: curve 7 takes entry 7 % 5 = 2.
QColor CurveColour(int curve) { return ColorFromRef(kCurveColours[curve % 5]); }

constexpr int kAxisFontHeight = 11;
constexpr int kLegendFontHeight = 14;
constexpr int kHintFontHeight = 15;
constexpr int kTextFontHeight = 17;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
// Large enough that text laid out in a box of this size never wraps and is never cut by the box
// itself.
constexpr int kUnbounded = 1 << 20;

// The size of a text as DrawBoxText writes it without wrapping.
QSize TextExtent(const QFontMetrics& fm, const QString& text) {
    // Measuring in an unbounded box gives the natural size of multi-line text, with tabs spaced by
    // TabDistance.
    return fm.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), kTextFlags, text, TabDistance(fm, text)).size();
}

// Black text on the background colour, tabs expanded, from a corner, cut at
// the rectangle's edges; with wrap, words wrapped to the rectangle's width.
void DrawBoxText(QPainter& p, const QRect& rect, const QString& text, int fontHeight, bool wrap = false) {
    // Saving and restoring keeps the clip, font, pen and background mode from leaking into the
    // caller's later drawing.
    p.save();
    // Intersecting keeps any clip the caller already set, such as a half's room in DrawText, and
    // narrows it to this rectangle.
    p.setClipRect(rect, Qt::IntersectClip);
    p.setFont(AxisFont(fontHeight));
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kBackground);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    SetColumnTabs(option, QFontMetrics(p.font()), text);
    // Without wrap the layout width is unbounded, so long lines run on past the rectangle and the
    // clip cuts them instead of wrapping them.
    p.drawText(QRectF(rect.topLeft(), QSizeF(wrap ? rect.width() : kUnbounded, kUnbounded)), text, option);
    p.restore();
}

// The hint in a box: as written, line by line, where that fits; otherwise
// its words wrapped to the box's width.
void DrawHint(QPainter& p, const QRect& box, const QString& text) {
    // An empty box draws nothing, for instance when the plot is smaller than the 4-pixel inset the
    // callers take off.
    if (box.width() <= 0 || box.height() <= 0) return;
    const QSize lines = TextExtent(QFontMetrics(AxisFont(kHintFontHeight)), text);
    // When the lines fit, the hint keeps its line breaks; otherwise the newlines become spaces so
    // word wrap can reflow the sentence to the box width.
    if (lines.width() <= box.width() && lines.height() <= box.height())
        DrawBoxText(p, box, text, kHintFontHeight);
    else
        DrawBoxText(p, box, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), kHintFontHeight, true);
}

}  // namespace

SegmentView::SegmentView(QWidget* parent)
    : QWidget(parent),
      m_hoverTimer(new QTimer(this)),
      m_vScroll(new QScrollBar(Qt::Vertical, this)),
      m_hScroll(new QScrollBar(Qt::Horizontal, this)) {
    // Each bar starts hidden and only UpdateTextScroll shows it; a value change repaints because
    // DrawText reads the bar values as the text offset.
    for (QScrollBar* bar : {m_vScroll, m_hScroll}) {
        bar->hide();
        // The arrow cursor overrides the pointing hand that the view sets for itself.
        bar->setCursor(Qt::ArrowCursor);
        connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Tracking delivers moves without a pressed button, which is what restarts the hover timer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Render fills the whole area with the background first, so Qt need not erase it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(HoverDelayMs);
    connect(m_hoverTimer, &QTimer::timeout, this, &SegmentView::OnHoverTimer);
}

SegmentView::~SegmentView() = default;

// Null before Attach, for any set above 1, or for a graph index outside the set's list.
const SegmentGraph* SegmentView::Graph() const {
    if (!m_wav || m_set > 1 || m_graphIndex < 0) return nullptr;
    const auto& graphs = m_wav->m_graphs[m_set];
    if (m_graphIndex >= static_cast<int>(graphs.size())) return nullptr;
    return &graphs[m_graphIndex];
}

void SegmentView::Attach(Wav* wav, uint8_t set, int graph, WavView* parentView) {
    m_wav = wav;
    m_set = set;
    m_graphIndex = graph;
    m_parentView = parentView;
    const SegmentGraph* g = Graph();
    if (g) {
        // Two halves are used when there is right-side data: right texts for text graphs, or right
        // segments of the first curve for curve graphs.
        m_twoHalves = g->m_isText ? !g->m_textsRight.empty()
                                  : (!g->m_curves.empty() && !g->m_curves[0].m_segmentsRight.empty());
        // With global normalization the maximum over all segments (-1) is taken once here; a
        // per-segment maximum waits until ShowSegment picks a segment.
        if (!g->m_normalizePerSegment) m_maximum = GraphMaximum(*g, -1);
        setWindowTitle(QString::fromStdString(g->m_title));
    }
    // The frame is watched before it is shown so its close and activation are caught, and the
    // least size is set first so the frame opens large enough.
    WatchFrame();
    UpdateLeastSize();
    UpdateTextScroll();
    QWidget* frame = FrameWidget();
    frame->setWindowIcon(ResourceIcon(IDI_GRAPH));
    frame->show();
    // Raising applies only to a frame distinct from the view.
    if (frame != this) frame->raise();
    update();
}

// Returns false, leaving the title and the segment unchanged, when there is no graph or the
// segment is out of range.
bool SegmentView::ShowSegment(int segment, const QString& text) {
    const SegmentGraph* g = Graph();
    if (!g || segment < 0 || segment >= static_cast<int>(g->m_segmentCount)) return false;
    QString title = QString::fromStdString(g->m_title);
    if (segment < static_cast<int>(g->m_segmentCaptions.size()))
        title += QString::fromStdString(g->m_segmentCaptions[segment]);
    // Example: title "Spectrum", caption " L", segment 3 and text "0.5 s" give "Spectrum L (3: 0.5
    // s)"; the caption is appended with no separator.
    title += QStringLiteral(" (%1: ").arg(segment) + text + QStringLiteral(")");
    setWindowTitle(title);
    // The maximum, least size and repaint are redone only when the segment changes or is shown for
    // the first time; the title and scroll bars are refreshed on every call.
    if (segment != m_segment || !m_segmentShown) {
        m_segment = segment;
        if (g->m_normalizePerSegment && !g->m_isText) m_maximum = GraphMaximum(*g, segment);
        UpdateLeastSize();
        update();
    }
    m_segmentShown = true;
    // This runs after m_segmentShown is set, because UpdateTextScroll keeps the bars hidden until
    // a segment is shown.
    UpdateTextScroll();
    return true;
}

// A set equal to SegmentSetFrequency names "frequency"; any other set names "time".
QString SegmentView::HintText(uint8_t set) {
    return QStringLiteral("Please change to\nsegment mode and\nchoose a %1\nsegment, in order\nto see relevant\ndata in this window.")
        .arg(set == SegmentSetFrequency ? QStringLiteral("frequency") : QStringLiteral("time"));
}

// ---------------------------------------------------------------- commands and menu

QMenu* SegmentView::CreatePopupMenu(QWidget* parent) {
    const SegmentGraph* g = Graph();
    // With no graph the menu is built as for text, so both normalization items are disabled.
    const bool text = !g || g->m_isText;
    const bool perSegment = g && g->m_normalizePerSegment;
    auto* menu = new QMenu(parent);
    // The menu and each action carry their resource or command id as a decimal object name.
    menu->setObjectName(QString::number(IDR_GRAPH_POPUP));
    auto add = [&](int id, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::number(id));
        // Each action passes its id to OnCommand, so the menu and direct command calls share one
        // path.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        return a;
    };
    QAction* each = add(ID_NORMALIZE_EACH_SEGMENT, QStringLiteral("Normalize each segment"));
    QAction* global = add(ID_GLOBAL_NORMALIZATION, QStringLiteral("Global normalization"));
    each->setCheckable(true);
    global->setCheckable(true);
    // The two normalization items always show opposite check states.
    each->setChecked(perSegment);
    global->setChecked(!perSegment);
    each->setEnabled(!text);
    global->setEnabled(!text);
    menu->addSeparator();
    add(ID_WINDOW_CLOSE, QStringLiteral("Close"));
    add(ID_EDIT_COPY, QStringLiteral("Copy to Clipboard"));
    menu->addSeparator();
    add(ID_CLOSE_DERIVED, QStringLiteral("C&lose derived windows"));
    return menu;
}

void SegmentView::ShowPopupMenu(const QPoint& globalPos) {
    // A fresh menu is built for every popup and deleted when it closes, so its check states follow
    // the current graph.
    QMenu* menu = CreatePopupMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void SegmentView::OnCommand(int id) {
    // Graph() is const, but the normalization commands write the flag into the graph held in
    // m_wav's graph set.
    auto* g = const_cast<SegmentGraph*>(Graph());
    switch (id) {
    case ID_NORMALIZE_EACH_SEGMENT:
        // Acts only when the mode actually changes; LeastSize depends on m_maximum, so it is
        // refreshed along with the maximum.
        if (g && !g->m_isText && !g->m_normalizePerSegment) {
            g->m_normalizePerSegment = true;
            m_maximum = GraphMaximum(*g, m_segment);
            UpdateLeastSize();
            update();
        }
        break;
    case ID_GLOBAL_NORMALIZATION:
        if (g && !g->m_isText && g->m_normalizePerSegment) {
            g->m_normalizePerSegment = false;
            m_maximum = GraphMaximum(*g, -1);
            UpdateLeastSize();
            update();
        }
        break;
    case ID_WINDOW_CLOSE:
        HideWindow();
        break;
    case ID_EDIT_COPY:
        CopyToClipboard();
        break;
    case ID_CLOSE_DERIVED:
        // The parent view stands for no frame, so every frame of its document
        // but the source frame closes.
        if (m_parentView && m_parentView->GetDocument()) m_parentView->GetDocument()->CloseDerivedWindows(m_parentView);
        // The document call and the signal both happen; receivers get the parent view pointer as a
        // raw pointer.
        emit closeDerivedWindowsRequested(m_parentView.data());
        break;
    default:
        break;
    }
}

void SegmentView::HideWindow() {
    // Hiding rather than closing keeps the view alive, and the main frame and listeners are told
    // it was hidden.
    FrameWidget()->hide();
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (CMainFrame* mainFrame = app ? app->MainFrame() : nullptr) mainFrame->MarkWindowHidden(this);
    emit hiddenByUser(this);
}

QWidget* SegmentView::FrameWidget() const {
    // Inside an MDI subwindow the frame is that subwindow; otherwise the view is its own top-level
    // window.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return const_cast<SegmentView*>(this);
}

void SegmentView::CopyToClipboard() {
    // The image is a fresh render at the current widget size, so child widgets such as the scroll
    // bars are not part of it.
    QApplication::clipboard()->setImage(RenderImage());
}

// ---------------------------------------------------------------- events

void SegmentView::WatchFrame() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Returns early when the parent is unchanged; on reparenting, the filter and every connection
    // move from the old frame to the new one.
    if (sub == m_watchedFrame) return;
    if (m_watchedFrame) {
        m_watchedFrame->removeEventFilter(this);
        disconnect(m_watchedFrame, nullptr, this, nullptr);
    }
    m_watchedFrame = sub;
    if (!sub) return;
    sub->installEventFilter(this);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates old, Qt::WindowStates now) {
        // Emits only on the transition into the active state, not on every other state change.
        if ((now & Qt::WindowActive) && !(old & Qt::WindowActive)) emit activated(this);
    });
}

bool SegmentView::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) WatchFrame();
    // Without an MDI frame, activation comes from the view's own window.
    if (e->type() == QEvent::WindowActivate && !m_watchedFrame) emit activated(this);
    return QWidget::event(e);
}

bool SegmentView::eventFilter(QObject* watched, QEvent* e) {
    // Closing the frame only hides it.
    if (watched == m_watchedFrame && e->type() == QEvent::Close) {
        // Ignoring the event keeps the frame open, and returning true stops the close from
        // reaching the subwindow.
        e->ignore();
        HideWindow();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void SegmentView::closeEvent(QCloseEvent* e) {
    // A top-level view is likewise hidden instead of closed.
    e->ignore();
    HideWindow();
}

void SegmentView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The timer restarts only when the position changes, so the tooltip appears after the pointer
    // rests at one point for HoverDelayMs.
    if (pos != m_lastMouse) {
        m_lastMouse = pos;
        m_hoverTimer->start();
        m_hoverTimerOn = true;
    }
    QWidget::mouseMoveEvent(e);
}

void SegmentView::OnHoverTimer() {
    m_hoverTimerOn = false;
    const QString text = HoverTextAt(m_lastMouse);
    // An empty hover text shows no tooltip.
    if (!text.isEmpty()) QToolTip::showText(mapToGlobal(m_lastMouse), text, this);
}

void SegmentView::mouseReleaseEvent(QMouseEvent* e) {
    // A left click asks for segment mode on behalf of the parent view.
    if (e->button() == Qt::LeftButton) emit segmentModeRequested(m_parentView.data());
    QWidget::mouseReleaseEvent(e);
}

void SegmentView::contextMenuEvent(QContextMenuEvent* e) { ShowPopupMenu(e->globalPos()); }

void SegmentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Render(p, size());
}

QImage SegmentView::RenderImage() const {
    // Render fills every pixel, so the image needs no alpha channel and no clearing.
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    Render(p, size());
    return image;
}

QString SegmentView::HoverTextAt(const QPoint& pos) const {
    const SegmentGraph* g = Graph();
    if (!g || g->m_isText) return {};
    const int halfHeight = HalfHeight(height());
    const GraphLayout l = Layout(size());
    bool right = false;
    // Only the plot rows count: 0 up to PlotBottom gives the left data and the same band moved
    // down by halfHeight gives the right; for example, with PlotBottom 150 and halfHeight 200, y =
    // 170 gives nothing and y = 260 gives right.
    if (pos.y() >= 0 && pos.y() < l.PlotBottom()) {
        right = false;
    } else if (m_twoHalves && pos.y() >= halfHeight && pos.y() < halfHeight + l.PlotBottom()) {
        right = true;
    } else {
        return {};
    }
    const int n = SegmentPointCount(*g, m_segment);
    // A negative index means the x position lies outside the points.
    const int index = HoverPointIndex(pos.x(), n, l.PlotWidth(), l.leftMargin);
    if (index < 0) return {};
    return QString::fromStdString(HoverText(*g, m_segment, index, right));
}

void SegmentView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The room for text depends on the size, so the scroll bars are recomputed on every resize.
    UpdateTextScroll();
}

void SegmentView::wheelEvent(QWheelEvent* e) {
    // Over a text that scrolls, the wheel scrolls it (sideways with Shift or
    // when it only scrolls sideways).
    if (!m_vScroll->isHidden() || !m_hScroll->isHidden()) {
        // Sideways when only the horizontal bar shows, or with Shift while it shows; the bar
        // handles the wheel and its valueChanged repaints the view.
        const bool sideways = m_vScroll->isHidden() || (e->modifiers() & Qt::ShiftModifier && !m_hScroll->isHidden());
        QApplication::sendEvent(sideways ? m_hScroll : m_vScroll, e);
        return;
    }
    QWidget::wheelEvent(e);
}

// ---------------------------------------------------------------- text graphs

QScrollBar* SegmentView::TextScrollBar(Qt::Orientation orientation) const {
    return orientation == Qt::Vertical ? m_vScroll : m_hScroll;
}

// A segment outside the text list, including one not yet chosen, gives an empty text.
QString SegmentView::SegmentText(bool right) const {
    const SegmentGraph* g = Graph();
    if (!g) return {};
    const std::vector<std::string>& texts = right ? g->m_textsRight : g->m_texts;
    return m_segment >= 0 && m_segment < static_cast<int>(texts.size()) ? QString::fromStdString(texts[m_segment])
                                                                         : QString();
}

// Bars are hidden and reset for curve graphs, for a missing graph and before a segment is shown,
// so DrawText never reads a stale offset.
void SegmentView::UpdateTextScroll() {
    const SegmentGraph* g = Graph();
    if (!g || !g->m_isText || !m_segmentShown) {
        for (QScrollBar* bar : {m_vScroll, m_hScroll}) {
            bar->hide();
            bar->setValue(0);
        }
        return;
    }
    // The larger of the two halves' texts against the room of one half.
    const QFontMetrics fm(AxisFont(kTextFontHeight));
    QSize text = TextExtent(fm, SegmentText(false));
    if (m_twoHalves) text = text.expandedTo(TextExtent(fm, SegmentText(true)));
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int halves = m_twoHalves ? 2 : 1;
    // The vertical test first ignores a horizontal bar; the horizontal test then allows for the
    // vertical bar, and a horizontal bar triggers a vertical retest with its height removed.
    bool vertical = text.height() > height() / halves;
    const bool horizontal = text.width() > width() - (vertical ? bar : 0);
    if (horizontal) vertical = text.height() > (height() - bar) / halves;
    // Example: text 500x300, view 480x400, two halves, bar 16: 300 > 200 gives vertical, 500 > 464
    // gives horizontal, 300 > 192 keeps vertical, room is 464x192, ranges 0..108 and 0..36.
    const QSize room(width() - (vertical ? bar : 0), (height() - (horizontal ? bar : 0)) / halves);
    m_vScroll->setRange(0, std::max(text.height() - room.height(), 0));
    // The page step is at least 1 even when the room collapses to zero or below.
    m_vScroll->setPageStep(std::max(room.height(), 1));
    m_vScroll->setSingleStep(fm.height());
    m_hScroll->setRange(0, std::max(text.width() - room.width(), 0));
    m_hScroll->setPageStep(std::max(room.width(), 1));
    // One sideways step is four average character widths.
    m_hScroll->setSingleStep(fm.averageCharWidth() * 4);
    m_vScroll->setGeometry(width() - bar, 0, bar, height() - (horizontal ? bar : 0));
    m_hScroll->setGeometry(0, height() - bar, width() - (vertical ? bar : 0), bar);
    m_vScroll->setVisible(vertical);
    m_hScroll->setVisible(horizontal);
    // A hidden bar's value is cleared so that it can no longer shift the text.
    if (!vertical) m_vScroll->setValue(0);
    if (!horizontal) m_hScroll->setValue(0);
}

void SegmentView::DrawText(QPainter& p, const QSize& size) const {
    // The room left by the scroll bars, shared by the halves.
    const int right = size.width() - (m_vScroll->isHidden() ? 0 : m_vScroll->width());
    const int bottom = size.height() - (m_hScroll->isHidden() ? 0 : m_hScroll->height());
    const int halfHeight = HalfHeight(bottom);
    const QPoint scroll(m_hScroll->value(), m_vScroll->value());
    for (int half = 0; half < (m_twoHalves ? 2 : 1); ++half) {
        const QRect room(0, half * halfHeight, right, halfHeight);
        p.save();
        p.setClipRect(room);
        // Both halves take the same scroll offset, so they scroll together; the unbounded box
        // leaves the room clip set above as the only cut.
        DrawBoxText(p, QRect(room.topLeft() - scroll, QSize(kUnbounded, kUnbounded)), SegmentText(half == 1),
                    kTextFontHeight);
        p.restore();
    }
    if (m_twoHalves) {
        p.setPen(Qt::black);
        p.drawLine(0, halfHeight, right, halfHeight);
    }
}

// ---------------------------------------------------------------- drawing

TextMeasure SegmentView::Measure() const {
    // The fonts match the heights that drawing uses, so the layout measures the same text that is
    // later drawn.
    return MeasureTexts(AxisFont(kAxisFontHeight), AxisFont(kLegendFontHeight));
}

GraphLayout SegmentView::Layout(const QSize& size) const {
    const SegmentGraph* g = Graph();
    if (!g) return GraphLayout{};
    // Without a graph the default layout is returned.
    return LayoutGraph(*g, m_segment, m_maximum, size.width(), HalfHeight(size.height()), Measure());
}

QSize SegmentView::LeastSize() const {
    const SegmentGraph* g = Graph();
    if (!g) return QSize(0, 0);
    const HalfSize half = LeastHalfSize(*g, m_segment, m_maximum, Measure());
    // The least size of one half, doubled in height when there are two halves.
    return QSize(half.width, half.height * (m_twoHalves ? 2 : 1));
}

void SegmentView::UpdateLeastSize() {
    KeepLeastSize(this, LeastSize());
}

void SegmentView::Render(QPainter& p, const QSize& size) const {
    // Filling first makes the opaque-paint attribute hold and gives the clipboard image a defined
    // background.
    p.fillRect(QRect(QPoint(0, 0), size), kBackground);
    const SegmentGraph* g = Graph();
    if (!g) return;
    const int halfHeight = HalfHeight(size.height());
    if (g->m_isText) {
        // Text graphs show their text once a segment is shown, otherwise the hint inset 2 pixels
        // from every edge.
        if (m_segmentShown)
            DrawText(p, size);
        else
            DrawHint(p, QRect(QPoint(2, 2), size - QSize(4, 4)), HintText(m_set));
        return;
    }
    const GraphLayout l = Layout(size);
    // The axes are drawn even before a segment is shown, so the hint can sit inside the upper
    // plot.
    DrawAxes(p, *g, l, 0);
    if (m_twoHalves) DrawAxes(p, *g, l, halfHeight);
    if (!m_segmentShown) {
        // Inside the upper plot, clear of the axes and their labels.
        DrawHint(p, QRect(l.leftMargin + 2, l.topMargin + 2, l.PlotWidth() - 4, l.plotHeight - 4), HintText(m_set));
        return;
    }
    // Curves are drawn from last to first, so curve 0 ends up on top; curves with no data for this
    // segment are skipped.
    for (int c = static_cast<int>(g->m_curves.size()) - 1; c >= 0; --c) {
        if (!CurveHasData(*g, c, m_segment, m_twoHalves)) continue;
        DrawCurve(p, *g, c, false, l);
        if (m_twoHalves) DrawCurve(p, *g, c, true, l);
    }
    DrawLegend(p, *g, l, 0);
    if (m_twoHalves) DrawLegend(p, *g, l, halfHeight);
}

void SegmentView::DrawAxes(QPainter& p, const SegmentGraph& g, const GraphLayout& l, int top) const {
    // top is 0 for the upper half and halfHeight for the lower one, which also gets a black
    // divider line.
    const bool lower = top > 0;
    const int width = l.width;
    const YMapping m = l.Mapping(top, g.m_nonNegative, m_maximum);
    const int legendTop = top + l.LegendTop();
    p.save();
    p.setFont(AxisFont(kAxisFontHeight));
    const QFontMetrics fm(p.font());

    // Left band, and the y title written upwards in the column before it,
    // from the top down as far as the band reaches.
    p.fillRect(QRect(l.labelColumn, top, l.leftMargin - l.labelColumn, l.LegendTop()), kAxisBand);
    p.save();
    p.setPen(kAxisText);
    // After the rotation, local x runs up the screen and local y to the right, so the negative
    // rectangle is the column left of labelColumn below top+1, and right alignment ends the text
    // at the top.
    p.translate(l.labelColumn, top + 1);
    p.rotate(-90);
    // The title is elided to fit the band's height less 2 pixels.
    const QString yLabel = fm.elidedText(QString::fromStdString(g.m_yLabel), Qt::ElideRight, l.LegendTop() - 2);
    const int yLabelWidth = fm.horizontalAdvance(yLabel);
    p.drawText(QRect(-yLabelWidth - 1, -l.labelColumn, yLabelWidth + 1, l.labelColumn), Qt::AlignRight | Qt::AlignBottom,
               yLabel);
    p.restore();

    // Y ticks with grid lines from the zero line outwards; the labels stand on
    // their ticks, as many as fit one above the other.
    for (const Tick& t : YTicks(g, m, m_maximum)) {
        // Tick positions are fractional pixels, rounded half up and moved into this half.
        const int y = m.top + RoundHalfUp(t.pixel);
        p.setPen(kGrid);
        p.drawLine(l.leftMargin, y, width, y);
        p.setPen(kTick);
        // A tick without a label is a short mark at the plot, clear of the labels.
        if (t.k % l.yLabelStride != 0) {
            p.drawLine(l.leftMargin - 2, y, l.leftMargin, y);
            continue;
        }
        p.drawLine(l.labelColumn, y, l.leftMargin, y);
        p.setPen(kAxisText);
        // Bottom alignment sets the label just above its tick line.
        p.drawText(QRect(l.labelColumn + 1, y - fm.height(), l.leftMargin - l.labelColumn - 1, fm.height()),
                   Qt::AlignLeft | Qt::AlignBottom, QString::fromStdString(t.label));
    }
    if (lower) {
        p.setPen(Qt::black);
        p.drawLine(0, top, width, top);
    }
    if (!g.m_nonNegative) {
        p.setPen(kZeroLine);
        // Only signed graphs get a zero line.
        const int y0 = m.ZeroRow();
        p.drawLine(l.leftMargin, y0, width, y0);
    }

    // Bottom band with the x tick labels, and the x title at the right end of
    // the legend's last line.
    const int plotBottom = top + l.PlotBottom();
    p.fillRect(QRect(l.leftMargin, plotBottom, width - l.leftMargin, l.tickBand), kAxisBand);
    p.setPen(kAxisText);
    // The x title is right-aligned within the last legend line of this half.
    p.drawText(QRect(0, top + l.halfHeight - l.legendLineHeight, width, l.legendLineHeight),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(g.m_xLabel));
    const int n = SegmentPointCount(g, m_segment);
    for (const Tick& t : XTicks(g, n, l.leftMargin, width)) {
        const int x = RoundHalfUp(t.pixel);
        p.setPen(kGrid);
        p.drawLine(x, m.top, x, plotBottom);
        p.setPen(kTick);
        if (t.k % l.xLabelStride != 0) {
            p.drawLine(x, plotBottom, x, plotBottom + 2);
            continue;
        }
        p.drawLine(x, plotBottom, x, legendTop - 1);
        const QString label = QString::fromStdString(t.label);
        // A label is drawn only when it ends before the right edge; its tick is drawn either way.
        if (x + 2 + fm.horizontalAdvance(label) < width) {
            p.setPen(kAxisText);
            p.drawText(QPoint(x + 2, plotBottom + 3 + fm.ascent()), label);
        }
    }
    p.restore();
}

void SegmentView::DrawCurve(QPainter& p, const SegmentGraph& g, int curve, bool right, const GraphLayout& l) const {
    const GraphCurve& c = g.m_curves[curve];
    // v is this segment's point array for the chosen side, and each point takes dx pixels: with
    // plotWidth 400 and n = 100, dx = 4, t = RoundHalfUp(1.33) = 1, and point 10 sits at
    // leftMargin + 40.
    const int16_t* v = (right ? c.m_segmentsRight : c.m_segments)[m_segment];
    const int n = SegmentPointCount(g, m_segment);
    const int width = l.width;
    const int leftMargin = l.leftMargin;
    const int plotWidth = l.PlotWidth();
    // Nothing is drawn for missing data, no points or no plot width.
    if (!v || n <= 0 || plotWidth <= 0) return;
    const YMapping m = l.Mapping(right ? l.halfHeight : 0, g.m_nonNegative, m_maximum);
    const int zero = m.ZeroRow();
    const double dx = static_cast<double>(plotWidth) / n;
    const int t = RoundHalfUp(dx / 3);
    auto xOf = [&](int i) { return leftMargin + static_cast<int>(i * dx); };

    p.save();
    // Nothing of a curve reaches beyond its plot.
    p.setClipRect(QRect(leftMargin, m.top, plotWidth, m.plotHeight + 1));
    p.setPen(QPen(CurveColour(curve), 1));
    p.setBrush(kFill);

    // Envelope per pixel column: a vertical line from minimum to maximum, the
    // midpoints joined. With gaps, a column holding a no-value point is left
    // out and breaks the run; waveform runs are closed down to the zero line.
    auto envelope = [&](bool gaps, bool closeRuns) {
        bool inRun = false;
        QPoint previous;
        auto endRun = [&] {
            if (inRun && closeRuns) p.drawLine(previous, QPoint(previous.x(), zero));
            inRun = false;
        };
        // Each column groups the points that fall into one pixel column.
        for (const Column& col : MakeColumns(v, n, plotWidth, leftMargin)) {
            const int x = static_cast<int>(col.x);
            // Columns past the right edge end the curve.
            if (x >= width) break;
            if (gaps && col.hasNoValue) {
                endRun();
                continue;
            }
            const int yTop = m.Row(col.maxValue), yBottom = m.Row(col.minValue);
            const QPoint mid(x, (yTop + yBottom) / 2);
            p.drawLine(x, yTop, x, yBottom);
            if (inRun)
                p.drawLine(previous, mid);
            else if (closeRuns)
                p.drawLine(QPoint(x, zero), mid);
            previous = mid;
            inRun = true;
        }
        endRun();
    };

    switch (c.m_style & TrackStyleMask) {
    case TrackStyleSteps:
        // With more points than pixels, steps fall back to the envelope.
        if (n > plotWidth) {
            envelope(false, false);
            break;
        }
        for (int i = 0, previousY = 0; i < n; ++i) {
            const double x = leftMargin + i * dx;
            if (x >= width) break;
            const int y = m.Row(v[i]);
            // A step reaches half a spacing either side of its point, and the first starts at its
            // point; with dx = 4, point 3 spans leftMargin + 10 to + 14, and a riser at the left
            // end joins the previous level.
            const int left = static_cast<int>(i == 0 ? x : x - dx / 2);
            p.drawLine(left, y, static_cast<int>(x + dx / 2), y);
            if (i > 0) p.drawLine(left, previousY, left, y);
            previousY = y;
        }
        break;
    case TrackStyleStem:
        for (int i = 0; i < n && xOf(i) < width; ++i) {
            // Points without a value are left out of stems.
            if (v[i] == NoValue16) continue;
            const QPoint point(xOf(i), m.Row(v[i]));
            p.drawLine(point.x(), zero, point.x(), point.y());
            p.drawEllipse(point, 2, 2);
        }
        break;
    case TrackStyleBar:
        for (int i = 0; i < n && xOf(i) < width; ++i) {
            const int x = xOf(i);
            // A bar spans 2t columns around its point, but one at the left margin starts at the
            // point, which keeps it inside the plot.
            const int left = x > leftMargin ? x - t : x;
            const int y = m.Row(v[i]);
            // Covers columns left .. x + t and the rows from the zero line to the value.
            p.drawRect(QRect(QPoint(left, std::min(y, zero)), QPoint(x + t - 1, std::max(y, zero) - 1)));
        }
        break;
    case TrackStyleMarker: {
        // Markers sit on a line a quarter of the way down the plot; with plotHeight 240 the line
        // is at top + 60 with ticks 10 pixels each way.
        const int y = m.top + m.plotHeight / 4;
        const int tick = (m.plotHeight / 4) / 6;
        auto mark = [&](int x) { p.drawLine(x, y - tick, x, y + tick); };
        int runStart = -1;
        for (const Column& col : MakeColumns(v, n, plotWidth, leftMargin)) {
            const int x = static_cast<int>(col.x);
            if (x >= width) break;
            // A run starts at the first column whose points are all non-zero and ends at the next
            // column that is not; each end gets a tick.
            if (col.allNonZero && runStart < 0) {
                runStart = x;
                mark(x);
            } else if (!col.allNonZero && runStart >= 0) {
                p.drawLine(runStart, y, x, y);
                mark(x);
                runStart = -1;
            }
        }
        // A run still open at the end is closed at the last pixel column.
        if (runStart >= 0) {
            p.drawLine(runStart, y, width - 1, y);
            mark(width - 1);
        }
        break;
    }
    case TrackStyleMaskedSignal:
        envelope(true, false);
        break;
    case TrackStyleWaveform:
        envelope(true, true);
        break;
    case TrackStyleCircle:
        for (int i = 0; i < n && xOf(i) < width; ++i)
            if (v[i] != NoValue16) p.drawEllipse(QPoint(xOf(i), m.Row(v[i])), 5, 5);
        break;
    case TrackStyleSignBar:
        for (int i = 0; i < n && xOf(i) < width; ++i) {
            const int x = xOf(i);
            // Each further curve's bar is moved 3 pixels right so the curves stand side by side;
            // each bar is 2 pixels wide.
            const int xs = x + 3 * curve - (x > leftMargin ? t : 0);
            const int y = m.Row(v[i]);
            // The bar ends 3 pixels short of the value, on its zero-line side.
            const int end = y <= zero ? std::min(y + 3, zero) - 2 : std::max(y - 3, zero) + 2;
            p.drawLine(xs, end, xs, zero);
            p.drawLine(xs + 1, end, xs + 1, zero);
        }
        break;
    default:  // polylines and every other style value
        envelope(false, false);
        break;
    }
    p.restore();
}

void SegmentView::DrawLegend(QPainter& p, const SegmentGraph& g, const GraphLayout& l, int top) const {
    // Item 0 is the lead text and item k is curve k-1's label; the layout's legendLines say which
    // items share each line.
    const std::vector<std::string> items = LegendItems(g);
    if (items.empty()) return;
    p.save();
    p.setFont(AxisFont(kLegendFontHeight));
    const QFontMetrics fm(p.font());
    int y = top + l.LegendTop();
    for (const std::vector<int>& line : l.legendLines) {
        int x = 0;
        for (int item : line) {
            // "Legend: " in the axis colour, each label in its curve's colour.
            p.setPen(item == 0 ? kAxisText : CurveColour(item - 1));
            const QString text = QString::fromStdString(items[static_cast<size_t>(item)]);
            // Each line restarts at x = 0, and the text is centred in the layout's line height.
            p.drawText(QPoint(x, y + (l.legendLineHeight - fm.height()) / 2 + fm.ascent()), text);
            x += fm.horizontalAdvance(text);
        }
        y += l.legendLineHeight;
    }
    p.restore();
}
