// Graph window: shows one graph record of a signal (a SegmentGraph of its time
// or frequency segment set) for the segment that the user points at in the
// signal view, as curves drawn by style with axes and a legend, or as a text.
// Closing it only hides it: it belongs to its signal view, which deletes it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "core/render/GraphScale.h"
#include "gui/views/WavView.h"

class QMenu;
class QScrollBar;
class QTimer;
class Wav;

class SegmentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int HoverDelayMs = 1000;  // the value tip waits for timer ID_TIMER_HOVER

    explicit SegmentView(QWidget* parent = nullptr);
    ~SegmentView() override;

    // Shows graph `graph` of segment set `set` (SegmentSetTime or
    // SegmentSetFrequency) of wav, for the signal view parentView. Without
    // per-segment normalisation the maximum is taken over all segments. The
    // window (its MDI frame, when it has one) is shown and raised.
    void Attach(Wav* wav, uint8_t set, int graph, WavView* parentView);

    // Shows segment `segment` with `text` (its span) in the title. Ignored
    // (false) for a segment beyond the record's segment count.
    bool ShowSegment(int segment, const QString& text);

    // Runs one command of the pop-up menu (ID_NORMALIZE_EACH_SEGMENT,
    // ID_GLOBAL_NORMALIZATION, ID_WINDOW_CLOSE, ID_EDIT_COPY, ID_CLOSE_DERIVED).
    void OnCommand(int id);
    // Builds the pop-up menu IDR_GRAPH_POPUP with the items' check marks and enabled
    // states as they are now; the caller owns it. Its actions carry their
    // ids as object names.
    QMenu* CreatePopupMenu(QWidget* parent = nullptr);
    // Opens the pop-up menu at a global position (also used by the Tree Bar).
    void ShowPopupMenu(const QPoint& globalPos);

    // Hides the window (its frame), has the main frame mark its Tree Bar item
    // hidden and reports it through hiddenByUser.
    void HideWindow();
    // The window that shows this graph: its MDI frame, or the widget itself.
    QWidget* FrameWidget() const;

    // Draws the background and the graph into a painter of the given size
    // (used for painting, the clipboard copy and tests).
    void Render(QPainter& p, const QSize& size) const;
    QImage RenderImage() const;
    // The hover text for a point of the client area, empty where there is none.
    QString HoverTextAt(const QPoint& pos) const;
    // Where the margins, the plot, the labels and the legend of one half of a
    // curve graph go in a client area of the given size, from the fonts.
    graph_scale::GraphLayout Layout(const QSize& size) const;
    // The least client size at which the layout of a curve graph holds (its
    // minimum size; the window's frame grows to it where it is smaller).
    QSize LeastSize() const;
    // The scroll bars of a text graph (shown where the text is larger than the window).
    QScrollBar* TextScrollBar(Qt::Orientation orientation) const;

    const SegmentGraph* Graph() const;
    Wav* GetWav() const { return m_wav; }
    WavView* GetParentView() const { return m_parentView.data(); }
    uint8_t Set() const { return m_set; }
    int GraphIndex() const { return m_graphIndex; }
    int Segment() const { return m_segment; }
    int Maximum() const { return m_maximum; }
    bool TwoHalves() const { return m_twoHalves; }
    bool SegmentShown() const { return m_segmentShown; }
    bool HoverTimerOn() const { return m_hoverTimerOn; }

    // Hint shown before any segment was shown.
    static QString HintText(uint8_t set);

signals:
    // The window (its frame) became the active window.
    void activated(SegmentView* view);
    // The user closed the window; it is hidden, not destroyed.
    void hiddenByUser(SegmentView* view);
    // A left click in the window asks the parent view to turn segment mode on.
    void segmentModeRequested(WavView* parentView);
    // "C&lose derived windows" was chosen (after the parent view's document
    // was told to close its derived windows).
    void closeDerivedWindowsRequested(WavView* parentView);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void OnHoverTimer();
    void WatchFrame();
    void CopyToClipboard();
    int HalfHeight(int clientHeight) const { return m_twoHalves ? clientHeight / 2 : clientHeight; }
    // The texts of a text graph for the segment shown (upper and lower half).
    QString SegmentText(bool right) const;
    // Shows the text graph's scroll bars where its text is larger than the window.
    void UpdateTextScroll();
    // Keeps the window no smaller than LeastSize for the texts shown now.
    void UpdateLeastSize();
    graph_scale::TextMeasure Measure() const;
    void DrawText(QPainter& p, const QSize& size) const;
    void DrawAxes(QPainter& p, const SegmentGraph& g, const graph_scale::GraphLayout& l, int top) const;
    void DrawCurve(QPainter& p, const SegmentGraph& g, int curve, bool right, const graph_scale::GraphLayout& l) const;
    void DrawLegend(QPainter& p, const SegmentGraph& g, const graph_scale::GraphLayout& l, int top) const;

    Wav* m_wav = nullptr;
    int m_graphIndex = -1;
    int m_segment = 0;
    int m_maximum = 32767;
    bool m_twoHalves = false;
    bool m_segmentShown = false;
    uint8_t m_set = 0;
    bool m_hoverTimerOn = false;
    QPointer<WavView> m_parentView;
    QPoint m_lastMouse;
    QTimer* m_hoverTimer;
    QPointer<QWidget> m_watchedFrame;
    QScrollBar* m_vScroll;
    QScrollBar* m_hScroll;
};
