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
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "core/dsp/FftHelper.h"
#include "gui/resources/Icons.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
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

QColor CurveColour(int curve) { return ColorFromRef(kCurveColours[curve % 5]); }

QFont AxisFont(int pixelHeight) {
    QFont f(QStringLiteral("Axis"));
    f.setPixelSize(pixelHeight);
    f.setBold(true);
    return f;
}

constexpr int kAxisFontHeight = 11;
constexpr int kLegendFontHeight = 14;
constexpr int kHintFontHeight = 15;
constexpr int kTextFontHeight = 17;

// Black text on the background colour, tabs expanded, from a corner.
void DrawBoxText(QPainter& p, const QRect& rect, const QString& text, int fontHeight) {
    p.save();
    p.setFont(AxisFont(fontHeight));
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kBackground);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, text);
    p.restore();
}

}  // namespace

SegmentView::SegmentView(QWidget* parent) : QWidget(parent), m_hoverTimer(new QTimer(this)) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(HoverDelayMs);
    connect(m_hoverTimer, &QTimer::timeout, this, &SegmentView::OnHoverTimer);
}

SegmentView::~SegmentView() = default;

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
        m_twoHalves = g->m_isText ? !g->m_textsRight.empty()
                                  : (!g->m_curves.empty() && !g->m_curves[0].m_segmentsRight.empty());
        if (!g->m_normalizePerSegment) m_maximum = GraphMaximum(*g, -1);
        setWindowTitle(QString::fromStdString(g->m_title));
    }
    WatchFrame();
    QWidget* frame = FrameWidget();
    frame->setWindowIcon(ResourceIcon(IDI_GRAPH));
    frame->show();
    if (frame != this) frame->raise();
    update();
}

bool SegmentView::ShowSegment(int segment, const QString& text) {
    const SegmentGraph* g = Graph();
    if (!g || segment < 0 || segment >= static_cast<int>(g->m_segmentCount)) return false;
    QString title = QString::fromStdString(g->m_title);
    if (segment < static_cast<int>(g->m_segmentCaptions.size()))
        title += QString::fromStdString(g->m_segmentCaptions[segment]);
    title += QStringLiteral(" (%1: ").arg(segment) + text + QStringLiteral(")");
    setWindowTitle(title);
    if (segment != m_segment || !m_segmentShown) {
        m_segment = segment;
        if (g->m_normalizePerSegment && !g->m_isText) m_maximum = GraphMaximum(*g, segment);
        update();
    }
    m_segmentShown = true;
    return true;
}

QString SegmentView::HintText(uint8_t set) {
    return QStringLiteral("Please change to\nsegment mode and\nchoose a %1\nsegment, in order\nto see relevant\ndata in this window.")
        .arg(set == SegmentSetFrequency ? QStringLiteral("frequency") : QStringLiteral("time"));
}

// ---------------------------------------------------------------- commands and menu

QMenu* SegmentView::CreatePopupMenu(QWidget* parent) {
    const SegmentGraph* g = Graph();
    const bool text = !g || g->m_isText;
    const bool perSegment = g && g->m_normalizePerSegment;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::number(IDR_GRAPH_POPUP));
    auto add = [&](int id, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::number(id));
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        return a;
    };
    QAction* each = add(ID_NORMALIZE_EACH_SEGMENT, QStringLiteral("Normalize each segment"));
    QAction* global = add(ID_GLOBAL_NORMALIZATION, QStringLiteral("Global normalization"));
    each->setCheckable(true);
    global->setCheckable(true);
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
    QMenu* menu = CreatePopupMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void SegmentView::OnCommand(int id) {
    auto* g = const_cast<SegmentGraph*>(Graph());
    switch (id) {
    case ID_NORMALIZE_EACH_SEGMENT:
        if (g && !g->m_isText && !g->m_normalizePerSegment) {
            g->m_normalizePerSegment = true;
            m_maximum = GraphMaximum(*g, m_segment);
            update();
        }
        break;
    case ID_GLOBAL_NORMALIZATION:
        if (g && !g->m_isText && g->m_normalizePerSegment) {
            g->m_normalizePerSegment = false;
            m_maximum = GraphMaximum(*g, -1);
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
        emit closeDerivedWindowsRequested(m_parentView.data());
        break;
    default:
        break;
    }
}

void SegmentView::HideWindow() {
    FrameWidget()->hide();
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (CMainFrame* mainFrame = app ? app->MainFrame() : nullptr) mainFrame->MarkWindowHidden(this);
    emit hiddenByUser(this);
}

QWidget* SegmentView::FrameWidget() const {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return const_cast<SegmentView*>(this);
}

void SegmentView::CopyToClipboard() {
    QApplication::clipboard()->setImage(RenderImage());
}

// ---------------------------------------------------------------- events

void SegmentView::WatchFrame() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub == m_watchedFrame) return;
    if (m_watchedFrame) {
        m_watchedFrame->removeEventFilter(this);
        disconnect(m_watchedFrame, nullptr, this, nullptr);
    }
    m_watchedFrame = sub;
    if (!sub) return;
    sub->installEventFilter(this);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates old, Qt::WindowStates now) {
        if ((now & Qt::WindowActive) && !(old & Qt::WindowActive)) emit activated(this);
    });
}

bool SegmentView::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) WatchFrame();
    if (e->type() == QEvent::WindowActivate && !m_watchedFrame) emit activated(this);
    return QWidget::event(e);
}

bool SegmentView::eventFilter(QObject* watched, QEvent* e) {
    // Closing the frame only hides it.
    if (watched == m_watchedFrame && e->type() == QEvent::Close) {
        e->ignore();
        HideWindow();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void SegmentView::closeEvent(QCloseEvent* e) {
    e->ignore();
    HideWindow();
}

void SegmentView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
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
    if (!text.isEmpty()) QToolTip::showText(mapToGlobal(m_lastMouse), text, this);
}

void SegmentView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit segmentModeRequested(m_parentView.data());
    QWidget::mouseReleaseEvent(e);
}

void SegmentView::contextMenuEvent(QContextMenuEvent* e) { ShowPopupMenu(e->globalPos()); }

void SegmentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Render(p, size());
}

QImage SegmentView::RenderImage() const {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    Render(p, size());
    return image;
}

QString SegmentView::HoverTextAt(const QPoint& pos) const {
    const SegmentGraph* g = Graph();
    if (!g || g->m_isText) return {};
    const int halfHeight = m_twoHalves ? height() / 2 : height();
    const int plotHeight = halfHeight - BottomMargin;
    bool right = false;
    if (pos.y() >= 0 && pos.y() < plotHeight) {
        right = false;
    } else if (m_twoHalves && pos.y() >= halfHeight && pos.y() < halfHeight + plotHeight) {
        right = true;
    } else {
        return {};
    }
    const int n = SegmentPointCount(*g, m_segment);
    const int index = HoverPointIndex(pos.x(), n, width() - LeftMargin, LeftMargin);
    if (index < 0) return {};
    return QString::fromStdString(HoverText(*g, m_segment, index, right));
}

// ---------------------------------------------------------------- drawing

void SegmentView::Render(QPainter& p, const QSize& size) const {
    p.fillRect(QRect(QPoint(0, 0), size), kBackground);
    const SegmentGraph* g = Graph();
    if (!g) return;
    const int width = size.width();
    const int halfHeight = m_twoHalves ? size.height() / 2 : size.height();
    if (!m_segmentShown) {
        QPoint corner(2, 2);
        if (!g->m_isText) {
            DrawAxes(p, *g, width, halfHeight, 0);
            if (m_twoHalves) DrawAxes(p, *g, width, halfHeight, halfHeight);
            corner = QPoint(LeftMargin + 2, 2);
        }
        DrawBoxText(p, QRect(corner, QPoint(width - 1, size.height() - 1)), HintText(m_set), kHintFontHeight);
        return;
    }
    if (g->m_isText) {
        auto textOf = [&](const std::vector<std::string>& texts) {
            return m_segment < static_cast<int>(texts.size()) ? QString::fromStdString(texts[m_segment]) : QString();
        };
        DrawBoxText(p, QRect(0, 0, width, halfHeight), textOf(g->m_texts), kTextFontHeight);
        if (m_twoHalves) {
            DrawBoxText(p, QRect(0, halfHeight, width, halfHeight), textOf(g->m_textsRight), kTextFontHeight);
            p.setPen(Qt::black);
            p.drawLine(0, halfHeight, width, halfHeight);
        }
        return;
    }
    DrawAxes(p, *g, width, halfHeight, 0);
    if (m_twoHalves) DrawAxes(p, *g, width, halfHeight, halfHeight);
    for (int c = static_cast<int>(g->m_curves.size()) - 1; c >= 0; --c) {
        if (!CurveHasData(*g, c, m_segment, m_twoHalves)) continue;
        DrawCurve(p, *g, c, false, width, halfHeight);
        if (m_twoHalves) DrawCurve(p, *g, c, true, width, halfHeight);
    }
    DrawLegend(p, *g, 0 + halfHeight - LegendHeight);
    if (m_twoHalves) DrawLegend(p, *g, 2 * halfHeight - LegendHeight - 1);
}

void SegmentView::DrawAxes(QPainter& p, const SegmentGraph& g, int width, int halfHeight, int top) const {
    const bool lower = top > 0;
    const YMapping m = MakeYMapping(top, halfHeight, BottomMargin, g.m_nonNegative, m_maximum);
    p.save();
    p.setFont(AxisFont(kAxisFontHeight));
    const QFontMetrics fm(p.font());

    // Left band with the y label written upwards, ending at (13, top + 1).
    p.fillRect(QRect(AxisBandX, top, LeftMargin - AxisBandX, halfHeight - LegendHeight), kAxisBand);
    p.save();
    p.setPen(kAxisText);
    p.translate(AxisBandX, top + 1);
    p.rotate(-90);
    const QString yLabel = QString::fromStdString(g.m_yLabel);
    p.drawText(QRect(-fm.horizontalAdvance(yLabel) - 1, -fm.height(), fm.horizontalAdvance(yLabel) + 1, fm.height()),
               Qt::AlignRight | Qt::AlignBottom, yLabel);
    p.restore();

    // Y ticks with grid lines from the zero line outwards.
    for (const Tick& t : YTicks(g, m, m_maximum)) {
        const int y = top + RoundHalfUp(t.pixel);
        p.setPen(kGrid);
        p.drawLine(LeftMargin, y, width, y);
        p.setPen(kTick);
        p.drawLine(AxisBandX, y, LeftMargin, y);
        p.setPen(kAxisText);
        p.drawText(QRect(AxisBandX, y - fm.height(), width, fm.height()), Qt::AlignLeft | Qt::AlignBottom,
                   QString::fromStdString(t.label));
    }
    if (lower) {
        p.setPen(Qt::black);
        p.drawLine(0, top, width, top);
    }
    if (!g.m_nonNegative) {
        p.setPen(kZeroLine);
        const int y0 = m.ZeroRow();
        p.drawLine(LeftMargin, y0, width, y0);
    }

    // Bottom band, x label and x ticks.
    p.fillRect(QRect(LeftMargin, top + halfHeight - BottomMargin, width - AxisBandX, BottomMargin - LegendHeight),
               kAxisBand);
    p.setPen(kAxisText);
    const int labelTop = top + halfHeight - LegendHeight - (lower ? 1 : 0);
    p.drawText(QRect(0, labelTop, width, LegendHeight), Qt::AlignRight | Qt::AlignTop,
               QString::fromStdString(g.m_xLabel));
    const int n = SegmentPointCount(g, m_segment);
    for (const Tick& t : XTicks(g, n, LeftMargin, width)) {
        const int x = RoundHalfUp(t.pixel);
        p.setPen(kGrid);
        p.drawLine(x, top, x, top + m.plotHeight);
        p.setPen(kTick);
        p.drawLine(x, top + m.plotHeight, x, top + halfHeight - LegendHeight);
        const QString label = QString::fromStdString(t.label);
        if (x + 2 + fm.horizontalAdvance(label) < width) {
            p.setPen(kAxisText);
            p.drawText(QPoint(x + 2, top + halfHeight - BottomMargin + 3 + fm.ascent()), label);
        }
    }
    p.restore();
}

void SegmentView::DrawCurve(QPainter& p, const SegmentGraph& g, int curve, bool right, int width,
                            int halfHeight) const {
    const GraphCurve& c = g.m_curves[curve];
    const int16_t* v = (right ? c.m_segmentsRight : c.m_segments)[m_segment];
    const int n = SegmentPointCount(g, m_segment);
    const int plotWidth = width - LeftMargin;
    if (!v || n <= 0 || plotWidth <= 0) return;
    const YMapping m = MakeYMapping(right ? halfHeight : 0, halfHeight, BottomMargin, g.m_nonNegative, m_maximum);
    const int zero = m.ZeroRow();
    const double dx = static_cast<double>(plotWidth) / n;
    const int t = RoundHalfUp(dx / 3);
    auto xOf = [&](int i) { return LeftMargin + static_cast<int>(i * dx); };

    p.save();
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
        for (const Column& col : MakeColumns(v, n, plotWidth, LeftMargin)) {
            const int x = static_cast<int>(col.x);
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
        if (n > plotWidth) {
            envelope(false, false);
            break;
        }
        for (int i = 0, previousY = 0; i < n; ++i) {
            const double x = LeftMargin + i * dx;
            if (x >= width) break;
            const int y = m.Row(v[i]);
            const int left = static_cast<int>(i == 0 ? x : x - dx / 2);
            p.drawLine(left, y, static_cast<int>(x + dx / 2), y);
            if (i > 0) p.drawLine(left, previousY, left, y);
            previousY = y;
        }
        break;
    case TrackStyleStem:
        for (int i = 0; i < n && xOf(i) < width; ++i) {
            if (v[i] == NoValue16) continue;
            const QPoint point(xOf(i), m.Row(v[i]));
            p.drawLine(point.x(), zero, point.x(), point.y());
            p.drawEllipse(point, 2, 2);
        }
        break;
    case TrackStyleBar:
        for (int i = 0; i < n && xOf(i) < width; ++i) {
            const int x = xOf(i);
            const int left = x > LeftMargin ? x - t : x;
            const int y = m.Row(v[i]);
            // Covers columns left .. x + t and the rows from the zero line to the value.
            p.drawRect(QRect(QPoint(left, std::min(y, zero)), QPoint(x + t - 1, std::max(y, zero) - 1)));
        }
        break;
    case TrackStyleMarker: {
        const int y = m.top + m.plotHeight / 4;
        const int tick = (m.plotHeight / 4) / 6;
        auto mark = [&](int x) { p.drawLine(x, y - tick, x, y + tick); };
        int runStart = -1;
        for (const Column& col : MakeColumns(v, n, plotWidth, LeftMargin)) {
            const int x = static_cast<int>(col.x);
            if (x >= width) break;
            if (col.allNonZero && runStart < 0) {
                runStart = x;
                mark(x);
            } else if (!col.allNonZero && runStart >= 0) {
                p.drawLine(runStart, y, x, y);
                mark(x);
                runStart = -1;
            }
        }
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
            const int xs = x + 3 * curve - (x > LeftMargin ? t : 0);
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

void SegmentView::DrawLegend(QPainter& p, const SegmentGraph& g, int top) const {
    const bool any = std::any_of(g.m_curves.begin(), g.m_curves.end(),
                                 [](const GraphCurve& c) { return !c.m_label.empty(); });
    if (!any) return;
    p.save();
    p.setFont(AxisFont(kLegendFontHeight));
    const QFontMetrics fm(p.font());
    int x = 0;
    auto write = [&](const QString& text, const QColor& colour) {
        p.setPen(colour);
        p.drawText(QPoint(x, top + fm.ascent()), text);
        x += fm.horizontalAdvance(text);
    };
    write(QStringLiteral("Legend: "), kAxisText);
    for (size_t c = 0; c < g.m_curves.size(); ++c)
        write(QString::fromStdString(g.m_curves[c].m_label) + QLatin1Char(' '), CurveColour(static_cast<int>(c)));
    p.restore();
}
