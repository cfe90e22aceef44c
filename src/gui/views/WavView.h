// The signal view: draws one signal (waveform or spectrogram) in a signal
// window and keeps its zoom, selection, segment mode and synchronisation offset.
//
// Geometry: the view scrolls horizontally only. The total width T (the whole
// plot plus the left margin) and the scroll position X are 64-bit, so that a
// multi-hour signal at 20 pixels per sample neither overflows nor breaks the
// scroll bar (the bar's range is scaled down when T exceeds its int range).
// All drawing positions are computed in total coordinates and shifted by X
// just before they reach the painter.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>
#include <cstdint>
#include <memory>

#include "gui/app/CommandHandler.h"
#include "core/render/SignalLayout.h"
#include "core/playback/Playback.h"
#include "core/signal/WavSummary.h"
#include "gui/views/WavViewOffsetInterface.h"

class CInputWnd;
class Wav;
class WavDoc;
class SpectrogramArea;
struct SpectrogramLayout;
struct SpectrogramSettings;
class QMenu;
class QPainter;

enum WavViewMode { ViewModeNormal = 0, ViewModeExtraSpectrogram = 1, ViewModeTracksOnly = 2 };
enum WavViewKind { ViewKindWaveform = 0, ViewKindSpectrogram = 1 };


class WavView : public QAbstractScrollArea,
                public WavViewOffsetInterface,
                public PlaybackTarget,
                public CommandHandler {
    Q_OBJECT
    friend class ViewSync;  // window synchronisation sets the state it passes on

public:
    // The view owns wav unless sharedWav is set (a further spectrogram window
    // on a signal shown elsewhere). parentView is the view the signal was
    // derived from, or null for a source signal.
    WavView(WavDoc* doc, Wav* wav, WavView* parentView, bool sharedWav = false, QWidget* parent = nullptr);
    ~WavView() override;

    Wav* GetWav() const { return m_wav; }
    WavDoc* GetDocument() const { return m_doc; }
    WavView* GetParentView() const { return m_parentView; }
    bool SharesWav() const { return m_sharedWav; }

    // ---- layout constants ----
    static constexpr int LeftMargin = signal_layout::kLeftMargin;
    static constexpr int BottomMargin = signal_layout::kBottomMargin;
    static constexpr int TitleBand = signal_layout::kTitleBand;  // bottom pixels of each half: titles and legend
    static constexpr int AxisBandX = 13;   // the axis band starts 13 pixels right of the origin
    static constexpr int MaxPixelsPerSample = 20;
    static constexpr int HoverDelayMs = 1000;

    // ---- commands (ids of resources/ResourceIds.h) ----
    bool HandlesCommand(int id) const override;
    void UpdateCommand(int id, CommandState& state) override;
    void OnCommand(int id) override;
    // Runs a view command when it is enabled; false when the view does not
    // handle the id.
    bool RunCommand(int id);
    CommandState GetCommandState(int id) const;

    // "&Save As...": asks for a file through the program's file dialogs and
    // writes the signal there.
    void SaveAs();
    // "&Duplicate Selection": the selection (or the whole signal) opens as a
    // new source document.
    void DuplicateSelection();

    void SetViewKind(int kind);
    void SetGrid(bool on);
    void SetXAxisUnit(int unit);
    void ZoomToSelection();
    void ZoomOut();
    void FitToWindow();
    void ZoomInVertically();
    void ZoomOutVertically();
    void ZoomToMaxAmplitude();
    // Makes samples 0 .. n - 1 span the plot (at most 20 pixels per sample;
    // 0 gives that maximum), scrolls to the start and returns 0.
    int ExternZoomIn(int64_t n);

    // ---- state ----
    int Zoom() const { return m_zoom; }
    void SetZoom(int zoom);
    int64_t SelStart() const { return m_selStart; }
    int64_t SelEnd() const { return m_selEnd; }
    bool HasSelection() const { return m_selEnd > 0; }
    // A selection that can be zoomed to: at least one frame wide.
    bool HasRangeSelection() const { return m_selEnd > m_selStart; }
    void SetSelection(int64_t start, int64_t end);
    int ViewKind() const { return m_viewKind; }
    int Mode() const { return m_mode; }
    void SetMode(int mode);
    bool ShowGrid() const { return m_showGrid; }
    int XAxisUnit() const { return m_xAxisUnit; }
    bool IsFitToWindow() const { return m_fitToWindow; }
    int64_t TotalWidth() const { return m_total; }
    int64_t ScrollX() const { return m_scrollX; }
    void SetScrollX(int64_t x);
    double PlotWidth() const { return static_cast<double>(m_total - m_leftMargin); }
    int LeftMarginPx() const { return m_leftMargin; }
    int BottomMarginPx() const { return m_bottomMargin; }
    int WindowNumber() const { return m_windowNumber; }
    void SetWindowNumber(int n) { m_windowNumber = n; }
    int SyncOffset() const { return m_syncOffset; }
    // Set by the frame while the user sizes or moves it.
    void SetSizing(bool sizing);
    bool IsSizing() const { return m_sizing; }

    // The window title as the frame shows it.
    QString Title() const;

    // ---- segment mode ----
    bool SegmentMode() const { return m_segmentMode; }
    // Which segments follow the mouse: 0 locked, bit 0 time, bit 1 frequency.
    int SegmentSelection() const { return m_segmentSelection; }
    int TimeSegment() const { return m_timeSegment; }
    int FreqSegment() const { return m_freqSegment; }
    void SetSegmentState(bool on, int timeSegment, int freqSegment);
    void ToggleSegmentMode();
    void SetSegmentSelection(int selection);
    // Derives which segments follow the mouse from the graphs and view kind.
    void DeriveSegmentSelection();
    // Time and frequency graph records exist (the view's graph windows).
    bool HasTimeGraphs() const;
    bool HasFreqGraphs() const;
    bool HasGraphWindows() const { return HasTimeGraphs() || HasFreqGraphs(); }
    // The text a graph window shows for a segment of a set.
    QString SegmentText(int set, int segment) const;

    // The graph windows opened for the signal (time set first), once shown.
    QList<QWidget*> GraphWindows() const;

    // Where graph window `index` (over both segment sets, time set first) of
    // `count` opens, in the main window's client coordinates: tiled in a row
    // under the signal window or cascaded, then stretched by the record's
    // width and height factors. Wd, Hd: the default child window size.
    struct GraphPlacement {
        bool tiled = true;
        int count = 1;
        int index = 0;
        int windowNumber = 0;
        int defaultWidth = 0, defaultHeight = 0;
        bool stereo = false;
        bool isText = false;
        double widthFactor = 1.0, heightFactor = 1.0;
    };
    static QRect GraphWindowRect(const GraphPlacement& g);

    // ---- copies ----
    // The client area as the window shows it, on the clipboard.
    void CopyToClipboard();
    // A new source signal (caller owns it): the whole signal, or with
    // selectionOnly the selection (the whole signal without one), named as a
    // duplicate ("name_dup<n>.wav"). Null when memory runs out.
    Wav* MakeSourceCopy(bool selectionOnly);

    // Spectrogram parameters of this view.
    QString SpectrogramWindowType() const { return m_windowType; }
    int SpectrogramWindowSize() const { return m_windowSize; }
    int SpectrogramOverlap() const { return m_overlap; }
    bool SpectrogramInColour() const { return m_colorSpectrum; }
    // "Spectral View Params...": the dialog, then its parameters applied to
    // this window or a further spectrogram window opened on its signal.
    void OnSpectrogramParams();
    // The spectrogram of this view as it is to be drawn now.
    SpectrogramLayout CurrentSpectrogramLayout() const;
    SpectrogramSettings CurrentSpectrogramParams() const;
    SpectrogramArea* Spectrogram() const { return m_spectrogram; }

    // ---- drawing ----
    // Paints background and view into p, in client coordinates, limited to
    // the columns that touch region (an empty region means the whole client).
    void Render(QPainter& p, const QRegion& region = QRegion());
    // The whole client area as an image (the clipboard copy and the tests).
    QImage RenderImage();
    // The rectangles of the axis labels and titles the last drawing wrote
    // (each shown whole, none over another).
    const std::vector<QRect>& AxisTextRects() const { return m_axisTexts; }
    // Where the last drawing wrote the legend line, in each half that has one.
    const std::vector<QRect>& LegendRects() const { return m_legendRects; }
    // The items of the legend line as the waveform view writes them:
    // "Legend: " with the main label, then each track's label and a blank.
    QStringList LegendItems() const;
    // The least client size at which the titles, the legend and the plot
    // stay apart in the current display (the view's minimum size, with the
    // scroll bar; the window's frame grows to it where it is smaller).
    QSize LeastClientSize() const;
    QColor BackgroundColor() const;
    // The time axis: the tick step for a visible span (samples or seconds) and
    // the label of a tick value (samples count from the signal's offset).
    static double TimeTickStep(double visibleSpan, bool samples);
    static QString TimeTickLabel(double value, double step, bool samples, int64_t offset);

    // The hover text for a client point, or empty where none is shown.
    QString HoverText(QPoint pos) const;

    // ---- playback ----
    // The program's playback engine, which the views play through and whose
    // position their play cursor follows (null: none).
    static void SetPlaybackEngine(PlaybackEngine* engine);
    static PlaybackEngine* GetPlaybackEngine();
    const Wav* PlaybackWav() const override { return m_wav; }
    // Moves the play cursor to the engine's position (show) or removes it.
    void UpdatePlayCursor(bool show) override;
    void MovePlayCursor(int64_t frame);
    void RemovePlayCursor();

    // The samples changed in place: rebuild the summary and repaint.
    void SamplesChanged();

    // ---- synchronisation ----
    void SetOffset(int offset) override;
    int DetectOffset(int minOffset, int maxOffset) override;

    // ---- the Wave Generator's interactive input window ----
    // Opens it as an MDI child of the main frame (once; with one open nothing
    // happens); owner receives its messages.
    void OpenInputWnd(QObject* owner, const QString& caption, const QString& xLabel, const QString& yLabel,
                      double xMax, double xMin, double yMax, double yMin);
    // Forgets the window without destroying it (it is closing itself).
    void DetachInputWnd();
    // Destroys the window when it still exists, then forgets it.
    void CloseInputWnd();
    // The list's edits, passed on to the window when there is one.
    void AddInputPoint(float frequency, float amplitude);
    void RemoveInputPoint(float frequency, float amplitude);
    void MoveInputPoint(float newFrequency, float newAmplitude, float oldFrequency, float oldAmplitude);
    CInputWnd* InputWnd() const;

signals:
    // A change that derived windows follow: 3 selection, 4 zoom and scroll,
    // 5 view kind.
    void PassedOn(int hint);
    // Segment mode: the graph windows of set (0 time, 1 frequency) are to show
    // segment with text.
    void SegmentShown(int set, int segment, const QString& text);
    // Segment mode went on: the graph windows are to come to the top.
    void GraphWindowsRaised();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Registered messages: EXTERN_ZOOM_IN.
    bool event(QEvent* event) override;

    // Drawing hook of spectrogram views; this base draws nothing.
    virtual void DrawSpectrogram(QPainter& p, const QRegion& region);

    void PassOn(int hint);

public:
    // The view's pop-up menu (menu 133) made of the main frame's actions, or
    // null without a main frame; the caller owns it.
    QMenu* CreatePopupMenu(QWidget* parent = nullptr);

private:
    struct Geometry;
    // Where the last drawing wrote the axes' labels and titles.
    std::vector<QRect> m_axisTexts;
    std::vector<QRect> m_legendRects;
    Geometry MakeGeometry() const;
    void DrawTimeAxis(QPainter& p, const Geometry& g);
    void DrawAmplitudeAxis(QPainter& p, const Geometry& g);
    void DrawWaveform(QPainter& p, const Geometry& g, const QRegion& region);
    void DrawTracks(QPainter& p, const Geometry& g, const QRegion& region);
    void DrawSelection(QPainter& p, const Geometry& g, bool invert);
    void DrawSegmentBands(QPainter& p, const Geometry& g);
    void UpdateTitle();
    // Keeps the view no smaller than LeastClientSize for what it shows now.
    void UpdateLeastSize();
    void EnsureSummary();

    void SetTotalWidth(int64_t total);
    void UpdateScrollBar();
    void ScrolledBy(int64_t dx, bool byWheel);
    void InvalidateColumns(int64_t x1, int64_t x2);
    void ShowHover();
    void UpdateSegmentCursor();
    // First showing of the view: opens one graph window per graph record.
    void OnInitialUpdate();
    void OpenGraphWindows();
    void SegmentMouseMove(QPoint pos);
    void SegmentClick();
    void InvalidateSegmentBands();
    int64_t Frames() const;

    WavDoc* m_doc;
    Wav* m_wav;
    QPointer<WavView> m_parentView;
    bool m_sharedWav;

    int m_zoom = 1;
    int64_t m_selStart = 0, m_selEnd = 0;
    bool m_showGrid = true;
    int m_viewKind = ViewKindWaveform;
    int m_mode = ViewModeNormal;
    int m_xAxisUnit = 0;
    bool m_segmentMode = false;
    int m_segmentSelection = 0;
    int m_timeSegment = -1, m_freqSegment = -1;
    QPoint m_lastMouse{-1, -1};
    bool m_sizing = false;
    bool m_fitToWindow = true;
    int m_leftMargin = LeftMargin, m_bottomMargin = BottomMargin;
    int m_syncOffset = 0;
    int m_duplicateCount = 1;
    int m_dragStartX = 0, m_dragLastX = 0;
    double m_dragAnchor = 0;
    bool m_dragging = false;
    int m_windowNumber = 0;
    QString m_windowType = "Hamming";
    bool m_colorSpectrum = true;
    int m_overlap = 50;
    int m_windowSize = 256;

    int64_t m_total = 0;       // T
    int64_t m_scrollX = 0;     // X
    int64_t m_scrollScale = 1; // pixels per scroll-bar unit
    bool m_settingScrollBar = false;
    bool m_wheelScrolling = false;

    bool m_playing = false;
    int64_t m_playPosition = 0;

    bool m_initialUpdateDone = false;
    QList<QPointer<QWidget>> m_graphWindows;  // the graph windows (not their frames)
    QTimer m_hoverTimer;
    SpectrogramArea* m_spectrogram = nullptr;  // child object
    QPointer<CInputWnd> m_inputWnd;
    WavSummary m_summary;
    QString m_title;
};
