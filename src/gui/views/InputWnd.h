// The "Interactive Input Window" of the Wave Generator: a stem plot of a list
// of sine waves, frequency (x) against amplitude (y), that the user edits with
// the mouse and keyboard. A click in the plot adds a point, a drag selects the
// points in its band, Ctrl+A selects all, Delete removes the selected ones, the
// right button clears the selection. Every edit made here is reported to the
// owner by a registered message (UPDATE_MODULE and DELETE_ENTRY posted, with
// the point's frequency in the low word and its amplitude in the high word of
// lParam); closing reports INPUTWND_CLOSED (sent): wParam 1 when the user
// closes the window, then wParam 0 when it is destroyed.
//
// The window belongs to the signal view of the generated signal, which opens
// and closes it (WavView::OpenInputWnd and its companions).
//
// Scales: with W x H the client size, plot width Pw = W - 40 and plot height
// Ph = H - 30, a point (f, a) sits at x = 40 + Pw (f - xMin) / (xMax - xMin),
// y = Ph (1 - (a - yMin) / (yMax - yMin)), truncated; a client position maps
// back the same way. An empty range or an empty plot maps every value to the
// plot's origin and every position to the minimums.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <vector>

#include "gui/app/CommandHandler.h"

class QImage;
class QPainter;
class WavView;

class CInputWnd : public QMdiSubWindow, public CommandHandler {
    Q_OBJECT
public:
    // One point of the plot.
    struct s {
        int frequency = 0;
        int amplitude = 0;
        int selected = 0;
    };

    static constexpr int LeftMargin = 40;
    static constexpr int BottomMargin = 30;
    static constexpr int HoverDelayMs = 1000;

    explicit CInputWnd(QWidget* parent = nullptr);
    // Tells the owner (when it still exists) that the window is destroyed.
    ~CInputWnd() override;

    // Keeps the view, the owner (receiver of the messages), the texts and the
    // axis ranges; brings the window to the top and shows it.
    void Init(WavView* view, QObject* owner, const QString& caption, const QString& xLabel, const QString& yLabel,
              double xMax, double xMin, double yMax, double yMin);

    // Edits coming from the Wave Generator's list (nothing is sent back):
    // a new unselected point at the head of the list (values truncated),
    void AddPoint(float frequency, float amplitude);
    // the first point equal to the pair (truncated) removed,
    void RemovePoint(float frequency, float amplitude);
    // the first point equal to the old pair takes the new one.
    void MovePoint(float newFrequency, float newAmplitude, float oldFrequency, float oldAmplitude);

    // The points, head of the list first.
    const std::vector<s>& Points() const { return m_points; }
    WavView* ParentView() const;
    QObject* Owner() const { return m_owner; }
    QString Caption() const { return m_caption; }
    // True from the user's closing until the window is gone.
    bool IsClosing() const { return m_closing; }

    // The client area (the plot), where the mouse and keys act.
    QWidget* Client() const { return m_client; }
    // The client position of a point, and the (truncated) values a client
    // position stands for.
    QPoint ToClient(double frequency, double amplitude) const;
    void FromClient(QPoint pos, int& frequency, int& amplitude) const;
    // True for a position inside the plot (right of the left margin, above its bottom).
    bool InPlot(QPoint pos) const;
    // The hover text for a client position, or empty outside the plot.
    QString HoverText(QPoint pos) const;

    // Background and plot, in client coordinates.
    void Draw(QPainter& p);
    QImage RenderImage();
    // The client area as a bitmap on the clipboard.
    void CopyToClipboard();

    // "Close" and "&Copy" while the window is the active MDI child.
    bool HandlesCommand(int id) const override;
    void OnCommand(int id) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class PlotWidget;
    friend class PlotWidget;

    void MousePress(QMouseEvent* e);
    void MouseRelease(QMouseEvent* e);
    void MouseMove(QMouseEvent* e);
    void KeyPress(QKeyEvent* e);
    void ShowHover();
    void SelectAll(bool selected);
    void DeleteSelected();
    void DrawAxes(QPainter& p, int W, int H);
    QRect DragBand() const;

    QString m_caption, m_xLabel, m_yLabel;
    double m_xMax = 0, m_xMin = 0, m_yMax = 0, m_yMin = 0;
    int m_leftMargin = LeftMargin, m_bottomMargin = BottomMargin;
    QPointer<WavView> m_parentView;
    QPointer<QObject> m_owner;
    QPoint m_lastMouse{-1, -1};
    std::vector<s> m_points;
    bool m_dragging = false;
    QPoint m_dragStart{-1000, -1000};
    bool m_closing = false;
    QTimer m_hoverTimer;
    QWidget* m_client = nullptr;
};
