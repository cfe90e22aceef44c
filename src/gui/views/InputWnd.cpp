/*
 * Implements the interactive stem-plot window. PlotWidget is the client area; it forwards
 * painting, mouse and key events to CInputWnd, which holds the point list, the axis ranges, the
 * drag band and a hover timer. A left press inside the plot starts a band. The release then either
 * adds a point (a click) and posts WM_UPDATE_MODULE, or selects the points inside the band. Mouse
 * moves redraw the band and restart the timer whose timeout shows the value tip. Until Init sets
 * the ranges every range is empty, so points draw at the plot origin and no ticks appear.
 */
#include "gui/views/InputWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/RegisteredMessages.h"
#include "gui/resources/Icons.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/AxisFont.h"
#include "gui/views/ColorRef.h"
#include "gui/views/WavView.h"

namespace {

// Colours (0x00BBGGRR).
constexpr uint32_t ColorBack = 0xFFAF50;
constexpr uint32_t ColorPointFill = 0xFFC864;
constexpr uint32_t ColorSelected = 0x0000FF;
constexpr uint32_t ColorBand = 0xFF0000;
constexpr uint32_t ColorAxisBand = 0xB0D786;
constexpr uint32_t ColorGrid = 0xFFC864;
constexpr uint32_t ColorTick = 0x00FF00;
constexpr uint32_t ColorAxisText = 0xFF0000;

constexpr int AxisBandX = 13;  // the axis bands start 13 pixels from the left and end 14 above the bottom
constexpr int TitleBand = 14;
constexpr int ClickTolerance = 2;
constexpr int DragExit = 5;
constexpr int BandRepaintMargin = 10;

// Descending candidate tick steps; AxisStep takes the first one that fits at least three times
// into the range.
constexpr double Steps[] = {1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500,
                            250,     100,    50,     25,     10,    5,     2,     1,    0.5,  0.25, 0.1,
                            0.05,    0.025,  0.01,   0.005,  0.0025, 0.001, 0.0005, 0.00025, 0.0001};

// The largest step that divides range at least three times, else the smallest.
double AxisStep(double range) {
    // Example: range 0..20 skips 10 (20/10 = 2) and returns 5 (20/5 = 4), giving ticks at 0, 5,
    // 10, 15 and 20.
    for (double step : Steps)
        if (range / step >= 3) return step;
    // Only ranges below 0.0003 get here, and they use the finest step, 0.0001.
    return Steps[std::size(Steps) - 1];
}

QString AxisValue(double value, double step) {
    // The number of decimals follows the step: 0.25 prints "%.2f", 0.025 prints "%.3f", 0.0005
    // prints "%.5f", and whole steps print no decimals.
    const char* format = step < 0.001 ? "%.5f" : step < 0.01 ? "%.4f" : step < 0.1 ? "%.3f" : step < 1 ? "%.2f" : "%.0f";
    return QString::asprintf(format, value);
}

// Calls tick(offset, label) for the ticks of an axis of `pixels` pixels for
// min .. max, from min on, every step of the table, until tick returns false.
// Nothing for an empty range or axis, or ticks less than a pixel apart.
template <typename Tick>
void ForEachTick(double min, double max, int pixels, Tick tick) {
    const double range = max - min;
    // Written as !(range > 0) so that a NaN range is rejected too.
    if (!(range > 0) || pixels <= 0) return;
    const double step = AxisStep(range);
    // Pixels between ticks. Example: 200 pixels for 0..20 with step 5 gives 50.
    const double spacing = step * pixels / range;
    if (spacing < 1) return;
    // The loop ends only when the callback returns false, so each caller must stop at its axis
    // edge. Each offset is computed afresh as k * spacing, so truncation does not build up from
    // tick to tick.
    for (int k = 0; tick(static_cast<int>(k * spacing), AxisValue(min + k * step, step)); ++k) {
    }
}

// Text with its top-left corner at (x, y).
void TextAt(QPainter& p, int x, int y, const QString& text) {
    // drawText places the baseline at y, so the ascent is added to put the top of the text at y.
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), text);
}

// A value's offset along an axis of `pixels` pixels for the range min .. max;
// 0 when the range or the axis is empty.
double Scale(double value, double min, double max, int pixels) {
    const double range = max - min;
    if (!(range > 0) || pixels <= 0) return 0;
    // Not clamped: values outside min .. max give offsets outside 0 .. pixels.
    return pixels * (value - min) / range;
}

// The value at a pixel offset along such an axis; min when it is empty.
double Unscale(double offset, double min, double max, int pixels) {
    const double range = max - min;
    if (!(range > 0) || pixels <= 0) return min;
    return min + range / pixels * offset;
}

// Null when there is no application object; callers then fall back to QToolTip.
CMainFrame* MainFrame() {
    CWaveloreApp* app = CWaveloreApp::Instance();
    return app ? app->MainFrame() : nullptr;
}

int TruncInt(double v) {
    // Saturates values beyond the int range. NaN fails both comparisons and is not above 0, so it
    // becomes INT_MIN.
    if (!(v > INT_MIN && v < INT_MAX)) return v > 0 ? INT_MAX : INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// The client area: paints through the window and hands it its input.
class CInputWnd::PlotWidget : public QWidget {
public:
    explicit PlotWidget(CInputWnd* wnd) : QWidget(wnd), m_wnd(wnd) {
        // Tracking delivers moves with no button held, which the hover timer needs.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        // Draw fills the whole client first, so Qt need not erase the background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_wnd->Draw(p);
    }
    void mousePressEvent(QMouseEvent* e) override { m_wnd->MousePress(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { m_wnd->MouseRelease(e); }
    void mouseMoveEvent(QMouseEvent* e) override { m_wnd->MouseMove(e); }
    void keyPressEvent(QKeyEvent* e) override { m_wnd->KeyPress(e); }
    // Stops a pending hover so no tip appears after the cursor has left.
    void leaveEvent(QEvent*) override { m_wnd->m_hoverTimer.stop(); }
    bool event(QEvent* e) override {
        // Ctrl+A and Delete belong to the plot, not to any shortcut.
        if (e->type() == QEvent::ShortcutOverride) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Accepting the override makes the key arrive as a keyPressEvent on the plot instead
            // of firing an application shortcut.
            if (k->key() == Qt::Key_Delete || (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier))) {
                e->accept();
                return true;
            }
        }
        return QWidget::event(e);
    }

private:
    CInputWnd* m_wnd;
};

CInputWnd::CInputWnd(QWidget* parent) : QMdiSubWindow(parent) {
    // The destructor therefore runs after a close, and it sends the second closing message.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Interactive Input Window"));
    m_client = new PlotWidget(this);
    setWidget(m_client);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(HoverDelayMs);
    // Single-shot; MouseMove restarts it on each move, so the tip appears after the cursor rests
    // for HoverDelayMs.
    connect(&m_hoverTimer, &QTimer::timeout, this, &CInputWnd::ShowHover);
}

CInputWnd::~CInputWnd() {
    // The view forgets the window first, so that the owner's answer cannot
    // reach a window that is going.
    if (m_parentView && m_parentView->InputWnd() == this) m_parentView->DetachInputWnd();
    // m_owner is cleared before the send, so any call back into this window during the message
    // finds no owner.
    QPointer<QObject> owner = m_owner;
    m_owner = nullptr;
    if (owner) SendRegisteredMessage(owner, WM_INPUTWND_CLOSED, 0, 0);
}

void CInputWnd::Init(WavView* view, QObject* owner, const QString& caption, const QString& xLabel,
                     const QString& yLabel, double xMax, double xMin, double yMax, double yMin) {
    m_parentView = view;
    m_owner = owner;
    m_caption = caption;
    m_xLabel = xLabel;
    m_yLabel = yLabel;
    m_xMax = xMax;
    m_xMin = xMin;
    m_yMax = yMax;
    m_yMin = yMin;
    setWindowIcon(ResourceIcon(IDI_GRAPH));
    show();
    raise();
    // Repaints with the new ranges and texts.
    m_client->update();
}

WavView* CInputWnd::ParentView() const { return m_parentView; }

// ---------------------------------------------------------------- points

void CInputWnd::AddPoint(float frequency, float amplitude) {
    // Same truncation as the mouse path, so a later RemovePoint or MovePoint with the same floats
    // finds the point.
    m_points.insert(m_points.begin(), s{TruncInt(frequency), TruncInt(amplitude), 0});
    m_client->update();
}

void CInputWnd::RemovePoint(float frequency, float amplitude) {
    const int f = TruncInt(frequency), a = TruncInt(amplitude);
    // Pairs are compared after truncation. For example, 100.7 and 100.2 both match a stored 100.
    auto it = std::find_if(m_points.begin(), m_points.end(),
                           [&](const s& pt) { return pt.frequency == f && pt.amplitude == a; });
    // Only the first match goes. A pair that is absent changes nothing but the repaint.
    if (it != m_points.end()) m_points.erase(it);
    m_client->update();
}

void CInputWnd::MovePoint(float newFrequency, float newAmplitude, float oldFrequency, float oldAmplitude) {
    const int f = TruncInt(oldFrequency), a = TruncInt(oldAmplitude);
    for (s& pt : m_points) {
        if (pt.frequency == f && pt.amplitude == a) {
            pt.frequency = TruncInt(newFrequency);
            pt.amplitude = TruncInt(newAmplitude);
            break;
        }
    }
    m_client->update();
}

void CInputWnd::SelectAll(bool selected) {
    for (s& pt : m_points) pt.selected = selected ? 1 : 0;
    m_client->update();
}

void CInputWnd::DeleteSelected() {
    // Copying the unselected points keeps their order. Each selected point posts one DELETE_ENTRY
    // to the owner before the list is replaced.
    std::vector<s> kept;
    kept.reserve(m_points.size());
    for (const s& pt : m_points) {
        if (pt.selected)
            PostRegisteredMessage(m_owner, WM_DELETE_ENTRY, 0, MakeLong(pt.frequency, pt.amplitude));
        else
            kept.push_back(pt);
    }
    m_points.swap(kept);
    m_client->update();
}

// ---------------------------------------------------------------- scales

QPoint CInputWnd::ToClient(double frequency, double amplitude) const {
    // Example: a 440 x 230 client gives plotW 400 and plotH 200. With x 0..1000 and y 0..100, the
    // point (250, 50) lands at (140, 100).
    const int plotW = m_client->width() - m_leftMargin;
    const int plotH = m_client->height() - m_bottomMargin;
    const double x = m_leftMargin + Scale(frequency, m_xMin, m_xMax, plotW);
    const double y = plotH - Scale(amplitude, m_yMin, m_yMax, plotH);
    return QPoint(TruncInt(x), TruncInt(y));
}

void CInputWnd::FromClient(QPoint pos, int& frequency, int& amplitude) const {
    const int plotW = m_client->width() - m_leftMargin;
    const int plotH = m_client->height() - m_bottomMargin;
    // The inverse of ToClient: (140, 100) in that example gives back frequency 250 and amplitude
    // 50.
    frequency = TruncInt(Unscale(pos.x() - m_leftMargin, m_xMin, m_xMax, plotW));
    amplitude = TruncInt(Unscale(plotH - pos.y(), m_yMin, m_yMax, plotH));
}

bool CInputWnd::InPlot(QPoint pos) const {
    // The left margin's own column is excluded (strict test); the top row 0 is included.
    return pos.x() > m_leftMargin && pos.x() < m_client->width() && pos.y() >= 0 &&
           pos.y() < m_client->height() - m_bottomMargin;
}

QString CInputWnd::HoverText(QPoint pos) const {
    if (!InPlot(pos)) return QString();
    int f = 0, a = 0;
    FromClient(pos, f, a);
    return m_xLabel + QStringLiteral(": %1").arg(f) + QStringLiteral(", ") + m_yLabel + QStringLiteral(": %1").arg(a);
}

// ---------------------------------------------------------------- drawing

void CInputWnd::DrawAxes(QPainter& p, int W, int H) {
    const int lm = m_leftMargin, bm = m_bottomMargin;
    const int plotW = W - lm, plotH = H - bm;
    const QColor band = ColorFromRef(ColorAxisBand);
    // The amplitude band runs from x = 13 to the left margin and down to the title band.
    p.fillRect(QRect(AxisBandX, 0, lm - AxisBandX, H - TitleBand), band);
    p.fillRect(QRect(lm, plotH, W - AxisBandX, bm - TitleBand), band);

    p.setFont(AxisFont(11));
    p.setPen(ColorFromRef(ColorAxisText));
    {
        // The amplitude title reads upwards, its end at the top of the band.
        p.save();
        p.translate(AxisBandX, 1);
        // After the -90 degree turn, the rectangle ending at the origin holds text that reads
        // upwards, its end at y = 1.
        p.rotate(-90);
        const QFontMetrics fm(p.font());
        const int w = fm.horizontalAdvance(m_yLabel);
        p.drawText(QRect(-w, -fm.height(), w, fm.height()), Qt::AlignRight | Qt::AlignBottom, m_yLabel);
        p.restore();
    }
    {
        const QFontMetrics fm(p.font());
        // Right-aligned to the client's right edge, with its top at the title band.
        TextAt(p, W - fm.horizontalAdvance(m_xLabel), H - TitleBand, m_xLabel);
    }

    const QPen grid(ColorFromRef(ColorGrid));
    const QPen tick(ColorFromRef(ColorTick));
    const QPen text(ColorFromRef(ColorAxisText));
    // Amplitude ticks from the plot bottom upwards.
    ForEachTick(m_yMin, m_yMax, plotH, [&](int offset, const QString& label) {
        const int y = plotH - offset;
        // Stops once a tick would rise above the client top.
        if (y < 0) return false;
        p.setPen(grid);
        p.drawLine(lm, y, W, y);
        p.setPen(tick);
        p.drawLine(AxisBandX, y, lm, y);
        p.setPen(text);
        // Each label hangs below its tick line, inside the band.
        TextAt(p, AxisBandX, y, label);
        return true;
    });
    // Frequency ticks from the left margin rightwards.
    ForEachTick(m_xMin, m_xMax, plotW, [&](int offset, const QString& label) {
        const int x = lm + offset;
        // Stops at the right edge.
        if (x >= W) return false;
        p.setPen(grid);
        p.drawLine(x, 0, x, plotH);
        p.setPen(tick);
        // The tick crosses the frequency band down to the title band; the label sits 2 px right
        // and 3 px below the plot bottom.
        p.drawLine(x, plotH, x, H - TitleBand);
        p.setPen(text);
        TextAt(p, x + 2, plotH + 3, label);
        return true;
    });
}

void CInputWnd::Draw(QPainter& p) {
    const int W = m_client->width(), H = m_client->height();
    const int plotH = H - m_bottomMargin;
    p.fillRect(QRect(0, 0, W, H), ColorFromRef(ColorBack));
    DrawAxes(p, W, H);

    // Points, head of the list first; selected ones in red.
    const QPen black(Qt::black);
    const QBrush fill(ColorFromRef(ColorPointFill));
    const QPen red(ColorFromRef(ColorSelected));
    const QBrush redFill(ColorFromRef(ColorSelected));
    for (const s& pt : m_points) {
        // The head of the list is drawn first, so points further down the list paint over it where
        // they overlap.
        const QPoint c = ToClient(pt.frequency, pt.amplitude);
        p.setPen(pt.selected ? red : black);
        p.setBrush(pt.selected ? redFill : fill);
        // The stem runs from the plot bottom up to the point, then a 4-pixel circle is drawn
        // centred on it.
        p.drawLine(c.x(), plotH, c.x(), c.y());
        p.drawEllipse(QRect(c.x() - 2, c.y() - 2, 4, 4));
    }
    // Resets the brush so the dashed band drawn below is not filled.
    p.setBrush(Qt::NoBrush);

    // Legend.
    p.setFont(AxisFontForCell(TitleBand));  // whole within the title band
    p.setPen(ColorFromRef(ColorAxisText));
    const QString legend = QStringLiteral("Legend: ");
    TextAt(p, 0, H - TitleBand, legend);
    p.setPen(Qt::black);
    // The caption starts where the "Legend: " text ends.
    TextAt(p, QFontMetrics(p.font()).horizontalAdvance(legend), H - TitleBand, m_caption);

    if (m_dragging) {
        QPen pen(ColorFromRef(ColorBand));
        pen.setStyle(Qt::DashDotLine);
        p.setPen(pen);
        // The band spans from the press to the last mouse position that MouseMove recorded.
        p.drawRect(DragBand());
    }
}

QImage CInputWnd::RenderImage() {
    // RGB32 has no alpha; Draw covers every pixel, so the image needs no clearing.
    QImage img(m_client->size(), QImage::Format_RGB32);
    QPainter p(&img);
    Draw(p);
    return img;
}

void CInputWnd::CopyToClipboard() { QApplication::clipboard()->setImage(RenderImage()); }

// ---------------------------------------------------------------- input

QRect CInputWnd::DragBand() const { return QRect(m_dragStart, m_lastMouse).normalized(); }

void CInputWnd::MousePress(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    if (InPlot(pos)) {
        // A press outside the plot starts no band and leaves m_dragStart at its previous value.
        m_dragging = true;
        m_dragStart = pos;
        m_lastMouse = pos;
    }
}

void CInputWnd::MouseRelease(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Focus is taken on release so that Ctrl+A and Delete reach the plot afterwards.
    m_client->setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::RightButton) {
        SelectAll(false);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Within ClickTolerance on both axes counts as a click. Example: press (100, 100) and release
    // (102, 99) adds a point.
    if (std::abs(pos.x() - m_dragStart.x()) <= ClickTolerance && std::abs(pos.y() - m_dragStart.y()) <= ClickTolerance) {
        // A click: a new point where it landed.
        m_dragging = false;
        if (InPlot(pos)) {
            int f = 0, a = 0;
            FromClient(pos, f, a);
            // Unlike AddPoint, a point added by the mouse is reported to the owner.
            m_points.insert(m_points.begin(), s{f, a, 0});
            m_client->update();
            PostRegisteredMessage(m_owner, WM_UPDATE_MODULE, 0, MakeLong(f, a));
        }
        return;
    }
    // A drag: the points in its band become selected; selected ones stay so.
    if (m_dragging) {
        // The band ends at the release position, not at m_lastMouse.
        const QRect band = QRect(m_dragStart, pos).normalized();
        for (s& pt : m_points)
            if (band.contains(ToClient(pt.frequency, pt.amplitude))) pt.selected = 1;
    }
    m_dragging = false;
    m_client->update();
}

void CInputWnd::MouseMove(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // A move to the same position changes nothing, and the tip and timer are left as they are.
    if (pos == m_lastMouse) return;
    if (CMainFrame* frame = MainFrame())
        frame->HideTip();
    else
        QToolTip::hideText();
    m_hoverTimer.start();
    // The old band is taken before m_lastMouse changes, so the repaint covers both the old and the
    // new rectangle.
    const QRect before = DragBand();
    m_lastMouse = pos;
    if (!m_dragging) return;
    const int m = BandRepaintMargin;
    m_client->update(DragBand().united(before).adjusted(-m, -m, m, m));
    const int W = m_client->width(), plotBottom = m_client->height() - m_bottomMargin;
    // Going DragExit pixels past the left, right or bottom of the plot, or reaching the top,
    // cancels the drag. A later release that is not a click then selects nothing.
    if (pos.x() <= m_leftMargin - DragExit || pos.x() >= W - DragExit || pos.y() >= plotBottom + DragExit ||
        pos.y() <= 0)
        m_dragging = false;
}

void CInputWnd::KeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier))
        SelectAll(true);
    else if (e->key() == Qt::Key_Delete)
        DeleteSelected();
    else
        e->ignore();
}

void CInputWnd::ShowHover() {
    // Also stops the timer when ShowHover is called by other means than its timeout.
    m_hoverTimer.stop();
    const QString text = HoverText(m_lastMouse);
    // Outside the plot there is no tip.
    if (text.isEmpty()) return;
    const QPoint global = m_client->mapToGlobal(m_lastMouse);
    if (CMainFrame* frame = MainFrame())
        frame->ShowTip(global, text, m_client);
    else
        QToolTip::showText(global, text, m_client);
}

// ---------------------------------------------------------------- closing and commands

void CInputWnd::closeEvent(QCloseEvent* event) {
    // The owner hears of it before the window goes (it may detach the view).
    m_closing = true;
    // Sent synchronously, with wParam 1, before the base class handles the close.
    SendRegisteredMessage(m_owner, WM_INPUTWND_CLOSED, 1, 0);
    QMdiSubWindow::closeEvent(event);
    // When the close is refused, IsClosing reports false again.
    if (!event->isAccepted()) m_closing = false;
}

bool CInputWnd::HandlesCommand(int id) const { return id == ID_WINDOW_CLOSE || id == ID_EDIT_COPY; }

void CInputWnd::OnCommand(int id) {
    if (id == ID_WINDOW_CLOSE)
        close();
    else if (id == ID_EDIT_COPY)
        CopyToClipboard();
}
