#include "gui/views/WavView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "gui/app/CMainFrame.h"
#include "gui/app/CWaveloreApp.h"
#include "gui/app/UiSeams.h"
#include "gui/resources/ResourceIds.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/SpectrogramArea.h"
#include "gui/views/SpectrogramParams.h"
#include "gui/views/AxisFont.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/ColorRef.h"
#include "gui/views/ViewSync.h"
#include "gui/views/SegmentView.h"

namespace {

// Colours (0x00BBGGRR).
constexpr uint32_t ColorSourceBack = 0xFFFFFF;
constexpr uint32_t ColorDerivedBack = 0xDCFFDC;
constexpr uint32_t ColorDifferenceBack = 0xFFE6E6;
constexpr uint32_t ColorAxisBand = 0xB0D786;
constexpr uint32_t ColorGrid = 0xFFD2D2;
constexpr uint32_t ColorTick = 0x00FF00;
constexpr uint32_t ColorAxisText = 0xFF0000;
constexpr uint32_t ColorZeroLine = 0xFF8080;
constexpr uint32_t ColorSelection = 0x808080;
constexpr uint32_t TrackColors[10] = {0x0000FF, 0xFF0000, 0xFF00FF, 0x008000, 0x400080,
                                      0x808080, 0xB0D786, 0xC08000, 0x9B9BFF, 0x0080FF};

constexpr double AmplitudeSteps16[] = {10000, 5000, 2500, 1000, 500, 250, 100, 50, 25, 10, 5, 2, 1};
constexpr double AmplitudeSteps8[] = {50, 25, 10, 5, 2, 1};
constexpr double TimeStepsSamples[] = {1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000,
                                       500,     250,    100,    50,     25,    10,    5,     2,    1};
constexpr double TimeStepsSeconds[] = {100,   50,     25,    10,     5,      2,     1,      0.5,    0.25,  0.1,
                                       0.05,  0.025,  0.01,  0.005,  0.0025, 0.001, 0.0005, 0.00025, 0.0001};

// The first (largest) step of a descending table that fits `span` at least
// `count` times, else the table's last.
template <size_t N>
double LargestStep(const double (&table)[N], double span, double count) {
    for (double step : table)
        if (span / step >= count) return step;
    return table[N - 1];
}

// Nearest integer, halves upward, for 64-bit positions.
int64_t RoundHalfUp64(double x) {
    double f = std::floor(x);
    return static_cast<int64_t>(x - f < 0.5 ? f : std::ceil(x));
}

// Truncation toward zero of a drawing position.
int64_t Trunc(double x) { return static_cast<int64_t>(x); }

const QFont& SmallFont() {
    static const QFont f = AxisFont(11);
    return f;
}
const QFont& LegendFont() {
    static const QFont f = AxisFont(14);
    return f;
}

// Text with its top-left corner at (x, y), as the drawing positions give it.
void TextAt(QPainter& p, int x, int y, const QString& text) {
    QFontMetrics fm(p.font());
    p.drawText(x, y + fm.ascent(), text);
}

QPen SolidPen(QColor c, int width = 1) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Inverts the colours under a rectangle.
void InvertRect(QPainter& p, const QRect& r) {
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

TrackValue ReadTrack(const WavTrack& t, bool right, bool eightBit, int64_t s) {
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

int StyleOf(const WavTrack& t) { return t.m_style & TrackStyleMask; }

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

}  // namespace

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
    int Cx(double x) const { return static_cast<int>(Trunc(x) - X); }
    // y of a sample value in half c, clamped to that half's plot.
    int ValueY(int v, int c) const {
        int64_t y = RoundHalfUp64(plotH / 2 - scale * v) + c * H;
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
    const ColumnFilter visible(region, step);
    for (int64_t k = 0;; ++k) {
        double x = static_cast<double>(X + lm) + static_cast<double>(k) * step;
        if (x >= static_cast<double>(X + W)) break;
        int xc = Cx(x);
        if (visible(xc))
            column(x, xc, RoundHalfUp64((x - lm) * static_cast<double>(frames) / P));
        else
            gap();
    }
}

WavView::WavView(WavDoc* doc, Wav* wav, WavView* parentView, bool sharedWav, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_wav(wav), m_parentView(parentView), m_sharedWav(sharedWav) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // The spectrogram parameters of a new view are the program's settings
    // (validated: a size or overlap that would break the drawing gives the default).
    const SpectrogramSettings spectrogram = CurrentSpectrogramSettings();
    m_windowType = QString::fromStdString(spectrogram.windowType);
    m_windowSize = spectrogram.windowSize;
    m_overlap = spectrogram.overlap;
    m_colorSpectrum = spectrogram.color;

    if (m_sharedWav) {
        m_mode = ViewModeExtraSpectrogram;
        m_viewKind = ViewKindSpectrogram;
    } else if (m_wav && m_wav->m_mainLabel.empty()) {
        m_mode = ViewModeTracksOnly;
    }
    if (m_wav) m_zoom = std::max<int>(1, m_wav->m_peak);

    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(HoverDelayMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &WavView::ShowHover);
    // The spectrogram picture is computed outside the paint, from the view's state at that moment.
    m_spectrogram = new SpectrogramArea(this);
    m_spectrogram->SetSource([this] {
        SpectrogramArea::Request r;
        if (m_wav && m_viewKind == ViewKindSpectrogram && !m_sizing && m_wav->m_samples.Capacity() >= m_wav->GetDataSize()) {
            r.wav = m_wav;
            r.layout = CurrentSpectrogramLayout();
            r.settings = CurrentSpectrogramParams();
        }
        return r;
    });
    connect(m_spectrogram, &SpectrogramArea::PictureReady, viewport(), qOverload<>(&QWidget::update));
    m_total = std::max(1, viewport()->width());
}

WavView::~WavView() {
    CloseInputWnd();
    PlaybackEngine* engine = GetPlaybackEngine();
    if (engine && engine->IsPlaying() && engine->PlayingTarget() == this) engine->StopPlayback();
    // The graph windows go with the view (their frames, when they have one).
    for (const QPointer<QWidget>& w : m_graphWindows) {
        if (!w) continue;
        QWidget* top = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w.data();
        delete top;
    }
    if (!m_sharedWav) delete m_wav;
}

int64_t WavView::Frames() const { return m_wav ? m_wav->m_frames : 0; }

void WavView::SetMode(int mode) {
    m_mode = mode;
    if (mode == ViewModeExtraSpectrogram) m_viewKind = ViewKindSpectrogram;
    viewport()->update();
}

void WavView::SetSizing(bool sizing) {
    if (m_sizing == sizing) return;
    m_sizing = sizing;
    if (!sizing) viewport()->update();  // a spectrogram view is drawn once sizing ends
}

void WavView::SetZoom(int zoom) {
    m_zoom = std::clamp(zoom, 1, 32767);
    viewport()->update();
}

void WavView::SetSelection(int64_t start, int64_t end) {
    m_selStart = start;
    m_selEnd = end;
    viewport()->update();
}

void WavView::SetSegmentState(bool on, int timeSegment, int freqSegment) {
    m_segmentMode = on;
    m_timeSegment = timeSegment;
    m_freqSegment = freqSegment;
    UpdateSegmentCursor();
    viewport()->update();
}

void WavView::PassOn(int hint) { emit PassedOn(hint); }

// ---------------------------------------------------------------- geometry

WavView::Geometry WavView::MakeGeometry() const {
    Geometry g;
    g.W = viewport()->width();
    int clientH = viewport()->height();
    g.halves = (m_wav && m_wav->m_channels == 2) ? 2 : 1;
    g.H = clientH / g.halves;
    g.lm = m_leftMargin;
    g.bm = m_bottomMargin;
    g.plotH = g.H - g.bm;
    g.T = m_total;
    g.X = m_scrollX;
    g.P = static_cast<double>(m_total - m_leftMargin);
    g.frames = Frames();
    g.bits = m_wav ? m_wav->m_bitsPerSample : 16;
    g.scale = g.plotH / static_cast<double>(std::max(m_zoom, 1)) * 0.5;
    return g;
}

QColor WavView::BackgroundColor() const {
    int kind = m_wav ? m_wav->GetKind() : static_cast<int>(WavKindSource);
    if (kind == WavKindDerived) return ColorFromRef(ColorDerivedBack);
    if (kind == WavKindDifference) return ColorFromRef(ColorDifferenceBack);
    return ColorFromRef(ColorSourceBack);
}

// ---------------------------------------------------------------- title

QString WavView::Title() const {
    if (!m_wav) return QString();
    QString t = QString::fromStdString(m_wav->m_name);
    if (m_wav->GetKind() == WavKindSource) t += QStringLiteral(" [Source]");
    if (m_segmentMode) {
        if (m_timeSegment != -1 && m_freqSegment != -1)
            t += QStringLiteral(" (%1,%2)").arg(m_timeSegment).arg(m_freqSegment);
        else if (m_timeSegment != -1)
            t += QStringLiteral(" (%1)").arg(m_timeSegment);
        else if (m_freqSegment != -1)
            t += QStringLiteral(" (%1)").arg(m_freqSegment);
    }
    if (m_viewKind == ViewKindWaveform)
        t += QStringLiteral(" - Time Domain View");
    else
        t += QStringLiteral(" - (%1, %2, %3%) Spectrogram View").arg(m_windowType).arg(m_windowSize).arg(m_overlap);
    return t;
}

void WavView::UpdateTitle() {
    QString t = Title();
    if (t != m_title) {
        m_title = t;
        setWindowTitle(t);
    }
}

// ---------------------------------------------------------------- painting

void WavView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    Render(p, event->region());
}

QImage WavView::RenderImage() {
    QImage img(viewport()->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Render(p);
    return img;
}

void WavView::EnsureSummary() {
    if (m_wav && !m_summary.Matches(*m_wav)) m_summary.Build(*m_wav);
}

void WavView::SamplesChanged() {
    m_spectrogram->Invalidate();
    if (m_wav) m_summary.Build(*m_wav);
    viewport()->update();
}

void WavView::Render(QPainter& p, const QRegion& regionIn) {
    const QRect client(QPoint(0, 0), viewport()->size());
    const QRegion region = regionIn.isEmpty() ? QRegion(client) : regionIn;
    p.fillRect(client, BackgroundColor());
    if (!m_wav || m_wav->GetDataSize() == 0 || m_wav->m_frames <= 0) return;
    if (m_wav->m_samples.Capacity() < m_wav->GetDataSize()) return;  // never read past the buffer
    const Geometry g = MakeGeometry();
    if (g.P <= 0 || g.H <= 0) return;
    p.setRenderHint(QPainter::Antialiasing, false);

    if (m_viewKind == ViewKindWaveform) DrawSelection(p, g, false);
    if (m_showGrid) DrawTimeAxis(p, g);
    UpdateTitle();
    if (m_viewKind == ViewKindWaveform) {
        DrawWaveform(p, g, region);
    } else {
        if (!m_sizing) DrawSpectrogram(p, region);
        DrawSelection(p, g, true);
    }
    if (m_playing) {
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
    m_spectrogram->Invalidate();
    PassOn(5);
    DeriveSegmentSelection();
    viewport()->repaint();
}

void WavView::DrawSelection(QPainter& p, const Geometry& g, bool invert) {
    if (m_selEnd <= 0) return;
    const int64_t minX = g.X + g.lm;
    int64_t x1 = std::max(RoundHalfUp64(g.P * static_cast<double>(m_selStart) / g.frames + g.lm), minX);
    int64_t x2 = std::max(RoundHalfUp64(g.P * static_cast<double>(m_selEnd) / g.frames + g.lm), minX);
    x1 = std::min(x1, g.X + g.W);
    x2 = std::min(x2, g.X + g.W);
    for (int c = 0; c < g.halves; ++c) {
        QRect r(g.CxI(x1), c * g.H, static_cast<int>(x2 - x1), g.plotH);
        if (invert)
            InvertRect(p, r);
        else
            p.fillRect(r, ColorFromRef(ColorSelection));
    }
}

void WavView::DrawSegmentBands(QPainter& p, const Geometry& g) {
    const int64_t minX = g.X + g.lm;
    if (m_timeSegment != -1 && (m_mode == ViewModeNormal || m_mode == ViewModeTracksOnly)) {
        double L = m_wav->m_segmentLength[SegmentSetTime], O = m_wav->m_segmentOverlap[SegmentSetTime];
        int64_t x1 = Trunc(g.lm + (m_timeSegment * (L - O)) / g.frames * g.P);
        int64_t x2 = Trunc(g.lm + ((L - O) * (m_timeSegment + 1) + O - 1) / g.frames * g.P);
        if (x2 == x1) ++x2;
        x1 = std::clamp(x1, minX, g.X + g.W);
        x2 = std::clamp(x2, minX, g.X + g.W);
        for (int c = 0; c < g.halves; ++c) InvertRect(p, QRect(g.CxI(x1), c * g.H, static_cast<int>(x2 - x1), g.plotH));
    }
    if (m_freqSegment != -1 && m_viewKind == ViewKindSpectrogram && m_mode == ViewModeNormal && m_wav->m_sampleRate) {
        double L = m_wav->m_segmentLength[SegmentSetFrequency], O = m_wav->m_segmentOverlap[SegmentSetFrequency];
        double nyq = m_wav->m_sampleRate / 2.0;
        int y1 = static_cast<int>(g.plotH - (m_freqSegment * (L - O)) / nyq * g.plotH);
        int y2 = static_cast<int>(g.plotH - ((L - O) * (m_freqSegment + 1) + O - 1) / nyq * g.plotH);
        if (y2 == y1) --y2;
        y1 = std::max(y1, 0);
        y2 = std::max(y2, 0);
        for (int c = 0; c < g.halves; ++c)
            InvertRect(p, QRect(g.lm, c * g.H + y2, g.W - g.lm, y1 - y2));
    }
}

double WavView::TimeTickStep(double visibleSpan, bool samples) {
    return samples ? LargestStep(TimeStepsSamples, visibleSpan, 3) : LargestStep(TimeStepsSeconds, visibleSpan, 3);
}

QString WavView::TimeTickLabel(double value, double step, bool samples, int64_t offset) {
    if (samples) return QString::asprintf("%.0lf", static_cast<double>(offset) + value);
    const char* fmt = step < 0.001 ? "%.5lf" : step < 0.01 ? "%.4lf" : step < 0.1 ? "%.3lf" : step < 1 ? "%.2lf" : "%.0lf";
    return QString::asprintf(fmt, value);
}

void WavView::DrawTimeAxis(QPainter& p, const Geometry& g) {
    const bool samples = m_xAxisUnit == 1;
    const double rate = m_wav->m_sampleRate ? m_wav->m_sampleRate : 1;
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
        TextAt(p, g.W - 40, off + g.H - TitleBand, samples ? QStringLiteral("Samples") : QStringLiteral("Seconds"));
        if (!(pixelStep > 0)) continue;
        int64_t k = Trunc(static_cast<double>(g.X - g.lm) / pixelStep);
        for (;; ++k) {
            double xt = g.lm + static_cast<double>(k) * pixelStep;
            if (xt > static_cast<double>(g.X + g.W)) break;
            if (xt < static_cast<double>(g.X + AxisBandX)) continue;
            int x = g.Cx(xt);
            if (m_viewKind == ViewKindWaveform) {
                p.setPen(grid);
                p.drawLine(x, off, x, off + g.plotH);
            }
            p.setPen(tick);
            p.drawLine(x, off + g.plotH, x, off + g.H - TitleBand);
            double value = static_cast<double>(k) * step;
            QString label = TimeTickLabel(value, step, samples, m_wav->m_offset);
            if (x + 2 + fm.horizontalAdvance(label) < g.W) {
                p.setPen(text);
                TextAt(p, x + 2, off + g.plotH + 3, label);
            }
        }
        if (m_viewKind == ViewKindWaveform && m_wav->m_trackCount > 0 && !m_wav->m_tracks.empty()) {
            p.setFont(LegendFont());
            QFontMetrics lfm(LegendFont());
            int x = g.lm;
            int y = off + g.H - TitleBand;
            QString head = QStringLiteral("Legend: ");
            if (!m_wav->m_mainLabel.empty()) head += QString::fromStdString(m_wav->m_mainLabel) + QStringLiteral(" ");
            p.setPen(Qt::black);
            TextAt(p, x, y, head);
            x += lfm.horizontalAdvance(head);
            for (size_t i = 0; i < m_wav->m_tracks.size(); ++i) {
                const WavTrack& t = m_wav->m_tracks[i];
                if (!t.HasData()) break;
                QString s = QString::fromStdString(t.m_label) + QStringLiteral(" ");
                p.setPen(ColorFromRef(TrackColors[i % 10]));
                TextAt(p, x, y, s);
                x += lfm.horizontalAdvance(s);
            }
            p.setFont(SmallFont());
        }
    }
}

void WavView::DrawAmplitudeAxis(QPainter& p, const Geometry& g) {
    const bool eight = g.bits == 8;
    const int zoom = m_zoom;
    const double step = eight ? LargestStep(AmplitudeSteps8, zoom, 2) : LargestStep(AmplitudeSteps16, zoom, 2);
    const double d = zoom == 0 ? g.H : step * g.plotH * 0.5 / zoom;
    const QColor band = ColorFromRef(ColorAxisBand), grid = ColorFromRef(ColorGrid), tick = ColorFromRef(ColorTick),
                 text = ColorFromRef(ColorAxisText);
    p.setFont(SmallFont());
    QFontMetrics fm(SmallFont());
    const int textHalf = fm.height() / 2;
    for (int c = 0; c < g.halves; ++c) {
        const int off = c * g.H;
        p.fillRect(QRect(AxisBandX, off, g.lm - AxisBandX, g.H - TitleBand), band);
        p.save();
        p.setPen(text);
        p.translate(0, off + 55);
        p.rotate(-90);
        TextAt(p, 0, 0, QStringLiteral("Amplitude"));
        p.restore();
        auto drawTick = [&](double y, const QString& label) {
            int yi = off + static_cast<int>(y);
            p.setPen(grid);
            p.drawLine(g.lm, yi, g.W, yi);
            p.setPen(tick);
            p.drawLine(AxisBandX, yi, g.lm, yi);
            p.setPen(text);
            TextAt(p, 0, yi - textHalf, label);
        };
        if (!(d > 0)) continue;
        if (!eight) {
            const double y0 = g.plotH / 2;
            for (int k = 0; y0 - k * d > 0; ++k) {
                QString label = QString::asprintf("%.0f", k * step);
                drawTick(y0 - k * d, label);
                if (k > 0) drawTick(y0 + k * d, QStringLiteral("-") + label);
            }
        } else {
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
    const double step = g.P > frames ? g.P / frames : 1.0;
    const int64_t halfSpan = Trunc(frames / g.P * step * 0.5);
    const bool dots = g.P * 2 >= frames;

    if (m_showGrid) DrawAmplitudeAxis(p, g);
    p.setPen(SolidPen(Qt::black));
    if (g.halves == 2) p.drawLine(0, g.H, g.W, g.H);
    p.setPen(SolidPen(ColorFromRef(ColorZeroLine)));
    for (int c = 0; c < g.halves; ++c) p.drawLine(g.lm, c * g.H + g.plotH / 2, g.W, c * g.H + g.plotH / 2);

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
                    m_summary.MinMax(c + 1, s - halfSpan, s + halfSpan + 1, &mn, &mx);
                    if (mn > mx) {  // beyond the last frame: nothing to draw
                        havePrev = false;
                        return;
                    }
                    int ymin = g.ValueY(mn, c), ymax = g.ValueY(mx, c);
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
                    lines.emplace_back(prev.x, prev.mid, col.x, col.mid);
                }
            }
            for (const Column& col : cols) {
                rects.emplace_back(col.x, col.y1, 1, col.y2 - col.y1 + 1);
                if (dots) rects.emplace_back(col.x - 1, col.mid - 1, 3, 3);
            }
        }
        p.setPen(SolidPen(Qt::black));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
        p.setBrush(Qt::NoBrush);
    }
    DrawTracks(p, g, region);
}

void WavView::DrawTracks(QPainter& p, const Geometry& g, const QRegion& region) {
    if (m_wav->m_tracks.empty()) return;
    const double frames = static_cast<double>(g.frames);
    const double step = g.P > frames ? g.P / frames : 1.0;
    const bool closeEnough = g.P * 2 >= frames;
    const bool eight = g.bits == 8;
    const int t3 = static_cast<int>(RoundHalfUp64(step / 3));
    const int tickHalf = g.plotH / 6;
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
                    if (s < 0 || s >= g.frames) {
                        prevHad = false;
                        return;
                    }
                    TrackValue v = ReadTrack(track, right, eight, s);
                    const bool marksNone =
                        style == TrackStyleMarker || style == TrackStyleRamp || style == TrackStyleMaskedSignal;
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
                        int a = y < zeroY ? y : std::max(y - 3, zeroY);
                        int b = y < zeroY ? std::min(y + 3, zeroY) : y;
                        p.drawRect(QRect(QPoint(xc - t3, a), QPoint(xc + t3 + 1, b)));
                        break;
                    }
                    default: {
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

// ---------------------------------------------------------------- commands

namespace {
// The commands the view answers itself; the others go on to its frame.
constexpr int ViewCommands[] = {
    ID_WAVEFORM_VIEW, ID_SPECTRAL_VIEW, ID_TOGGLE_VIEW, ID_GRID, ID_XAXIS_SECONDS, ID_XAXIS_SAMPLES, ID_TOGGLE_XAXIS,
    ID_ZOOM_IN_H, ID_ZOOM_OUT_H, ID_ZOOM_FULL, ID_ZOOM_IN_V, ID_ZOOM_OUT_V, ID_ZOOM_MAX_AMPLITUDE, ID_SEGMENT_MODE,
    ID_LOCK_SEGMENT, ID_TIME_SEGMENT_SELECTION, ID_FREQ_SEGMENT_SELECTION, ID_TIME_FREQ_SEGMENT_SELECTION,
    ID_EDIT_COPY, ID_FILE_SAVE_AS, ID_DUPLICATE_SELECTION, ID_PLAY_ALL, ID_PLAY_RANGE, ID_SPECTROGRAM_PARAMS};
}  // namespace

bool WavView::HandlesCommand(int id) const {
    // "&Copy" belongs to an edit box that has the focus.
    if (id == ID_EDIT_COPY) {
        QWidget* f = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QTextEdit*>(f)) return false;
    }
    return std::find(std::begin(ViewCommands), std::end(ViewCommands), id) != std::end(ViewCommands);
}

void WavView::UpdateCommand(int id, CommandState& state) { state = GetCommandState(id); }

void WavView::OnCommand(int id) { RunCommand(id); }

bool WavView::RunCommand(int id) {
    if (!HandlesCommand(id)) return false;
    if (!GetCommandState(id).enabled) return true;
    CWaveloreApp* app = CWaveloreApp::Instance();
    switch (id) {
    case ID_WAVEFORM_VIEW: SetViewKind(ViewKindWaveform); break;
    case ID_SPECTRAL_VIEW: SetViewKind(ViewKindSpectrogram); break;
    case ID_TOGGLE_VIEW: SetViewKind(1 - m_viewKind); break;
    case ID_GRID: SetGrid(!m_showGrid); break;
    case ID_XAXIS_SECONDS: SetXAxisUnit(0); break;
    case ID_XAXIS_SAMPLES: SetXAxisUnit(1); break;
    case ID_TOGGLE_XAXIS: SetXAxisUnit(1 - m_xAxisUnit); break;
    case ID_ZOOM_IN_H: ZoomToSelection(); break;
    case ID_ZOOM_OUT_H: ZoomOut(); break;
    case ID_ZOOM_FULL:
        FitToWindow();
        PassOn(HintZoomScroll);
        break;
    case ID_ZOOM_IN_V: ZoomInVertically(); break;
    case ID_ZOOM_OUT_V: ZoomOutVertically(); break;
    case ID_ZOOM_MAX_AMPLITUDE: ZoomToMaxAmplitude(); break;
    case ID_SEGMENT_MODE: ToggleSegmentMode(); break;
    case ID_LOCK_SEGMENT: SetSegmentSelection(0); break;
    case ID_TIME_SEGMENT_SELECTION: SetSegmentSelection(1); break;
    case ID_FREQ_SEGMENT_SELECTION: SetSegmentSelection(2); break;
    case ID_TIME_FREQ_SEGMENT_SELECTION: SetSegmentSelection(3); break;
    case ID_EDIT_COPY: CopyToClipboard(); break;
    case ID_SPECTROGRAM_PARAMS: OnSpectrogramParams(); break;
    case ID_FILE_SAVE_AS: SaveAs(); break;
    case ID_DUPLICATE_SELECTION: DuplicateSelection(); break;
    case ID_PLAY_ALL:
    case ID_PLAY_RANGE:
        if (!app) break;
        if (app->IsPlaying())
            app->StopPlayback();
        else if (id == ID_PLAY_ALL)
            app->PlayAll(this);
        else
            app->PlayRange(this);
        break;
    default: return false;
    }
    return true;
}

CommandState WavView::GetCommandState(int id) const {
    CommandState st;
    const bool wave = m_viewKind == ViewKindWaveform;
    const int zoomLimit = (m_wav && m_wav->m_bitsPerSample == 8) ? 127 : 32767;
    switch (id) {
    case ID_WAVEFORM_VIEW:
        st.enabled = m_mode == ViewModeNormal;
        st.checked = wave;
        break;
    case ID_SPECTRAL_VIEW:
        st.enabled = m_mode == ViewModeNormal;
        st.checked = !wave;
        break;
    case ID_TOGGLE_VIEW: st.enabled = m_mode == ViewModeNormal; break;
    case ID_GRID:
        st.enabled = true;
        st.checked = m_showGrid;
        break;
    case ID_XAXIS_SECONDS:
        st.enabled = m_showGrid;
        st.checked = m_xAxisUnit == 0;
        break;
    case ID_XAXIS_SAMPLES:
        st.enabled = m_showGrid;
        st.checked = m_xAxisUnit == 1;
        break;
    case ID_TOGGLE_XAXIS: st.enabled = m_showGrid; break;
    case ID_ZOOM_IN_H:
        st.enabled = m_wav && HasRangeSelection() && PlotWidth() < 20.0 * static_cast<double>(Frames());
        break;
    case ID_ZOOM_OUT_H:
    case ID_ZOOM_FULL: st.enabled = !m_fitToWindow; break;
    case ID_ZOOM_IN_V: st.enabled = wave && m_zoom >= 2; break;
    case ID_ZOOM_OUT_V: st.enabled = wave && m_zoom < zoomLimit; break;
    case ID_ZOOM_MAX_AMPLITUDE: st.enabled = wave; break;
    case ID_SEGMENT_MODE:
        st.enabled = (m_mode == ViewModeNormal || m_mode == ViewModeTracksOnly) && HasGraphWindows();
        st.checked = m_segmentMode;
        break;
    case ID_LOCK_SEGMENT:
        st.enabled = m_segmentMode;
        st.checked = m_segmentSelection == 0;
        break;
    case ID_TIME_SEGMENT_SELECTION:
        st.enabled = m_segmentMode && HasTimeGraphs();
        st.checked = m_segmentSelection == 1;
        break;
    case ID_FREQ_SEGMENT_SELECTION:
        st.enabled = m_segmentMode && !wave && HasFreqGraphs();
        st.checked = m_segmentSelection == 2;
        break;
    case ID_TIME_FREQ_SEGMENT_SELECTION:
        st.enabled = m_segmentMode && !wave && HasTimeGraphs() && HasFreqGraphs();
        st.checked = m_segmentSelection == 3;
        break;
    case ID_SPECTROGRAM_PARAMS: st.enabled = true; break;
    case ID_EDIT_COPY:
    case ID_FILE_SAVE_AS:
    case ID_DUPLICATE_SELECTION: st.enabled = m_wav != nullptr; break;
    case ID_PLAY_ALL:
    case ID_PLAY_RANGE: {
        const CWaveloreApp* app = CWaveloreApp::Instance();
        const int kind = id == ID_PLAY_ALL ? 0 : 1;
        const bool playing = app && app->IsPlaying();
        st.checked = playing && app->PlaybackKind() == kind;
        st.enabled = st.checked || (app && !playing && m_wav && m_wav->GetDataSize() > 0 &&
                                    (kind == 0 || HasRangeSelection()));
        break;
    }
    default: break;
    }
    return st;
}

void WavView::SetViewKind(int kind) {
    if (kind == m_viewKind) return;
    m_viewKind = kind;
    viewport()->update();
    PassOn(HintViewKind);
    DeriveSegmentSelection();
}

void WavView::SetGrid(bool on) {
    m_showGrid = on;
    m_leftMargin = on ? LeftMargin : 0;
    m_bottomMargin = on ? BottomMargin : 0;
    if (m_fitToWindow) m_total = std::max(1, viewport()->width());
    UpdateScrollBar();
    viewport()->repaint();
}

void WavView::SetXAxisUnit(int unit) {
    m_xAxisUnit = unit;
    viewport()->update();
    if (m_segmentMode && m_timeSegment != -1 && HasTimeGraphs())
        emit SegmentShown(SegmentSetTime, m_timeSegment, SegmentText(SegmentSetTime, m_timeSegment));
}

// ---------------------------------------------------------------- zoom

void WavView::SetTotalWidth(int64_t total) {
    m_total = std::max<int64_t>(total, 1);
    UpdateScrollBar();
}

void WavView::UpdateScrollBar() {
    const int64_t W = viewport()->width();
    const int64_t range = std::max<int64_t>(0, m_total - W);
    m_scrollX = std::clamp<int64_t>(m_scrollX, 0, range);
    const int64_t limit = INT_MAX / 2;
    m_scrollScale = range > limit ? (range + limit - 1) / limit : 1;
    QScrollBar* sb = horizontalScrollBar();
    m_settingScrollBar = true;
    sb->setRange(0, static_cast<int>(range / m_scrollScale));
    sb->setPageStep(static_cast<int>(std::max<int64_t>(1, W / m_scrollScale)));
    sb->setSingleStep(static_cast<int>(std::max<int64_t>(1, W / 4 / m_scrollScale)));
    sb->setValue(static_cast<int>(m_scrollX / m_scrollScale));
    m_settingScrollBar = false;
}

void WavView::SetScrollX(int64_t x) {
    const int64_t range = std::max<int64_t>(0, m_total - viewport()->width());
    m_scrollX = std::clamp<int64_t>(x, 0, range);
    UpdateScrollBar();
    viewport()->update();
}

void WavView::FitToWindow() {
    m_fitToWindow = true;
    m_scrollX = 0;
    SetTotalWidth(std::max(1, viewport()->width()));
    viewport()->update();
}

void WavView::ZoomToSelection() {
    if (!m_wav || m_wav->m_frames <= 0) return;
    const int64_t frames = m_wav->m_frames;
    const int64_t W = viewport()->width();
    const int64_t maxTotal = MaxPixelsPerSample * frames + m_leftMargin;
    const int64_t range = m_selEnd - m_selStart;
    int64_t total = range > 0 ? (W - m_leftMargin) * frames / range + m_leftMargin : maxTotal;
    total = std::min(total, maxTotal);
    m_fitToWindow = false;
    SetTotalWidth(total);
    const double P = static_cast<double>(m_total - m_leftMargin);
    SetScrollX(RoundHalfUp64(P * static_cast<double>(m_selStart) / static_cast<double>(frames)));
    PassOn(HintZoomScroll);
}

void WavView::ZoomOut() {
    const int64_t W = viewport()->width();
    const int64_t half = (m_total - m_leftMargin) / 2;
    if (half <= W) {
        FitToWindow();
    } else {
        int64_t x = std::clamp<int64_t>(m_scrollX / 2 - W / 4, 0, half - W) + m_leftMargin;
        SetTotalWidth(half);
        SetScrollX(x);
    }
    PassOn(HintZoomScroll);
}

int WavView::ExternZoomIn(int64_t n) {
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
    m_zoom = std::max(1, static_cast<int>(m_zoom / 1.5));
    viewport()->update();
    PassOn(HintZoomScroll);
}

void WavView::ZoomOutVertically() {
    const int limit = (m_wav && m_wav->m_bitsPerSample == 8) ? 127 : 32767;
    m_zoom = std::min(m_zoom * 2, limit);
    viewport()->update();
    PassOn(HintZoomScroll);
}

void WavView::ZoomToMaxAmplitude() {
    if (m_wav) m_zoom = std::max<int>(1, m_wav->m_peak);
    viewport()->update();
    PassOn(HintZoomScroll);
}

void WavView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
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
    int64_t x = sb->value() == sb->maximum() ? range : static_cast<int64_t>(sb->value()) * m_scrollScale;
    x = std::clamp<int64_t>(x, 0, range);
    int64_t dx = m_scrollX - x;
    m_scrollX = x;
    ScrolledBy(dx, m_wheelScrolling);
}

void WavView::ScrolledBy(int64_t dx, bool byWheel) {
    const int W = viewport()->width(), Hc = viewport()->height();
    const bool closeUp = m_wav && PlotWidth() * 2 >= static_cast<double>(Frames());
    if ((m_viewKind == ViewKindWaveform && closeUp) || std::llabs(dx) >= W) {
        viewport()->update();
    } else if (dx != 0) {
        viewport()->scroll(static_cast<int>(dx), 0);
        viewport()->update(QRect(0, 0, m_leftMargin, Hc));
        const int halves = (m_wav && m_wav->m_channels == 2) ? 2 : 1;
        const int H = Hc / halves;
        for (int c = 0; c < halves; ++c)
            viewport()->update(QRect(W - m_leftMargin, (c + 1) * H - TitleBand, m_leftMargin, TitleBand));
    }
    if (!byWheel) PassOn(HintZoomScroll);
}

void WavView::wheelEvent(QWheelEvent* event) {
    m_wheelScrolling = true;
    QApplication::sendEvent(horizontalScrollBar(), event);
    m_wheelScrolling = false;
}

// ---------------------------------------------------------------- mouse

void WavView::InvalidateColumns(int64_t x1, int64_t x2) {
    if (x1 > x2) std::swap(x1, x2);
    viewport()->update(QRect(static_cast<int>(x1), 0, static_cast<int>(x2 - x1 + 1), viewport()->height()));
}

void WavView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_wav || m_segmentMode) return;
    const int x = static_cast<int>(event->position().x());
    m_dragging = true;
    m_dragStartX = m_dragLastX = x;
    m_dragAnchor = static_cast<double>(m_scrollX + x - m_leftMargin);
    if (HasSelection()) {
        viewport()->update();
        m_selStart = m_selEnd = 0;
        PassOn(HintSelection);
    }
}

void WavView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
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
    int64_t cursor = Trunc(static_cast<double>(m_scrollX + x - m_leftMargin) * frames / P);
    int64_t anchor = Trunc(m_dragAnchor * frames / P);
    int64_t a = x > m_dragStartX ? anchor : cursor;
    int64_t b = x > m_dragStartX ? cursor : anchor;
    const int64_t last = Frames() - 1;
    m_selStart = std::clamp<int64_t>(a, 0, last);
    m_selEnd = std::clamp<int64_t>(b, 0, last);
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
    if (m_selStart == m_selEnd) {
        m_selStart = m_selEnd = 0;
        viewport()->update();
    }
    PassOn(HintSelection);
}

bool WavView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) m_hoverTimer.stop();
    return QAbstractScrollArea::viewportEvent(event);
}

// ---------------------------------------------------------------- hover

QString WavView::HoverText(QPoint pos) const {
    if (!m_wav || m_viewKind != ViewKindWaveform || Frames() <= 0) return QString();
    const Geometry g = MakeGeometry();
    if (g.P <= 0 || g.P * 2 < static_cast<double>(g.frames)) return QString();
    if (pos.x() < g.lm || pos.x() >= g.W || pos.y() < 0 || g.H <= 0) return QString();
    const int c = pos.y() / g.H;
    if (c >= g.halves || pos.y() - c * g.H >= g.plotH) return QString();
    int64_t s = Trunc(static_cast<double>(g.X + pos.x() - g.lm) * static_cast<double>(g.frames) / g.P);
    s = std::clamp<int64_t>(s, 0, g.frames - 1);
    const int64_t idx = s * m_wav->m_channels + c;
    const int stored = m_wav->m_bitsPerSample == 16 ? m_wav->Samples16()[idx] : m_wav->Samples8()[idx];
    QString text = QStringLiteral("Sample: %1, Value: %2").arg(s + m_wav->m_offset).arg(stored);
    const bool eight = m_wav->m_bitsPerSample == 8;
    for (const WavTrack& t : m_wav->m_tracks) {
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
    const int64_t bytes = g_playbackEngine ? g_playbackEngine->CursorPosition() : 0;
    MovePlayCursor(bytes / m_wav->GetBlockAlign());
}

void WavView::MovePlayCursor(int64_t frame) {
    m_playing = true;
    m_playPosition = frame;
    if (!m_wav || Frames() <= 0) return;
    const double P = PlotWidth(), frames = static_cast<double>(Frames());
    const double first = static_cast<double>(m_scrollX - m_leftMargin) * frames / P;
    const double last = static_cast<double>(m_scrollX + viewport()->width() - m_leftMargin) * frames / P;
    auto inView = [&](int64_t f) { return f >= 0 && f >= first && f <= last; };
    if (!inView(frame) && !inView(g_lastPlayPosition)) return;
    int64_t x = Trunc(m_leftMargin + P * static_cast<double>(frame) / frames);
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

// ---------------------------------------------------------------- segment mode

bool WavView::HasTimeGraphs() const {
    return m_wav && m_mode != ViewModeExtraSpectrogram && m_wav->m_graphCount[SegmentSetTime] > 0;
}

bool WavView::HasFreqGraphs() const {
    return m_wav && m_mode != ViewModeExtraSpectrogram && m_wav->m_graphCount[SegmentSetFrequency] > 0;
}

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

void WavView::DeriveSegmentSelection() {
    if (!m_segmentMode) return;
    const bool spec = m_viewKind == ViewKindSpectrogram;
    if (HasTimeGraphs())
        m_segmentSelection = (spec && HasFreqGraphs()) ? 3 : 1;
    else if (spec)
        m_segmentSelection = 2;
    UpdateSegmentCursor();
}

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
    m_segmentSelection = selection & 3;
    UpdateSegmentCursor();
}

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
    const int64_t hop = m_wav->m_segmentLength[set] - m_wav->m_segmentOverlap[set];
    const int64_t start = segment * hop, end = start + m_wav->m_segmentLength[set];
    if (set == SegmentSetFrequency) return QStringLiteral("%1-%2 Hz").arg(start).arg(end);
    if (m_xAxisUnit == 1) return QStringLiteral("%1-%2").arg(start).arg(end);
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
            int64_t sample = Trunc(static_cast<double>(g.X + pos.x() - g.lm) * static_cast<double>(g.frames) / g.P);
            int t = static_cast<int>(std::clamp<int64_t>(sample / hop, 0, count - 1));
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
    if (m_initialUpdateDone) return;
    m_initialUpdateDone = true;
    OpenGraphWindows();
}

QList<QWidget*> WavView::GraphWindows() const {
    QList<QWidget*> out;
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
    const QSize defaultSize = mainFrame ? mainFrame->DefaultChildSize() : QSize(600, 300);
    int index = 0;
    for (uint8_t set = SegmentSetTime; set <= SegmentSetFrequency; ++set) {
        for (int graph = 0; graph < m_wav->m_graphCount[set]; ++graph, ++index) {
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
            if (mdi) {
                QMdiSubWindow* sub = mdi->addSubWindow(graphView);
                sub->setGeometry(GraphWindowRect(place));
            } else {
                graphView->setGeometry(GraphWindowRect(place));
            }
            graphView->Attach(m_wav, set, graph, this);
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
    if (m_viewKind == ViewKindSpectrogram && HasFreqGraphs()) m_segmentSelection ^= 2;
    // The Tree Bar lists them under the view once the view has its item.
    QPointer<WavView> self(this);
    QTimer::singleShot(0, this, [self, mainFrame] {
        if (!self || !mainFrame || !mainFrame->GetTreeBar()) return;
        for (QWidget* w : self->GraphWindows()) mainFrame->GetTreeBar()->AddGraphWindow(self, w);
    });
}

// ---------------------------------------------------------------- copies

void WavView::CopyToClipboard() { QApplication::clipboard()->setImage(RenderImage()); }

Wav* WavView::MakeSourceCopy(bool selectionOnly) {
    if (!m_wav) return nullptr;
    auto copy = std::make_unique<Wav>();
    int64_t from = 0, to = 0;
    if (selectionOnly && m_selEnd > m_selStart) {
        from = m_selStart;
        to = m_selEnd;
    }
    if (!copy->CreateFrom(m_wav, false, WavKindSource, from, to)) return nullptr;
    if (selectionOnly) {
        std::string name = copy->m_name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::string tag = "_dup" + std::to_string(m_duplicateCount) + ".wav";
        std::string out;
        for (size_t i = 0; i < name.size();) {
            if (name.compare(i, 4, ".wav") == 0) {
                out += tag;
                i += 4;
            } else {
                out += name[i++];
            }
        }
        copy->m_name = out;
        ++m_duplicateCount;
    }
    return copy.release();
}

// ---------------------------------------------------------------- file commands and pop-up menu

void WavView::SaveAs() {
    CWaveloreApp* app = CWaveloreApp::Instance();
    if (!m_wav || !app || !app->Dialogs()) return;
    const QString title =
        QStringLiteral("Save the Current Signal (") + QString::fromStdString(m_wav->m_name) + QStringLiteral(") As...");
    const QString path = app->Dialogs()->GetSaveFileName(this, title, app->Settings().outputDir,
                                                         QStringLiteral("WAV file (*.wav);;All files (*)"),
                                                         QStringLiteral(".wav"));
    if (path.isEmpty()) return;
    if (!m_wav->SaveFile(path.toStdString())) Notify("Problem with saving the file", BoxIcon::Error, "Error");
}

void WavView::DuplicateSelection() {
    Wav* copy = MakeSourceCopy(true);
    if (!copy) {
        Notify("Could not allocate memory for the new source signal", BoxIcon::Error, "Wavelore");
        return;
    }
    if (CWaveloreApp* app = CWaveloreApp::Instance())
        app->OpenNewSource(copy);
    else
        delete copy;
}

QMenu* WavView::CreatePopupMenu(QWidget* parent) {
    CWaveloreApp* app = CWaveloreApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    if (!frame) return nullptr;
    // The action of a command with the pop-up's own text where it has one.
    auto action = [frame](int id, const char* popupText = nullptr) -> QAction* {
        if (popupText)
            for (QAction* a : frame->Actions(id))
                if (a->text() == QLatin1String(popupText)) return a;
        return frame->Action(id);
    };
    auto* menu = new QMenu(parent);
    auto add = [&](std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0) {
                menu->addSeparator();
            } else if (QAction* a = id == ID_SPECTROGRAM_PARAMS ? action(id, "Spectral View Params...") : action(id)) {
                menu->addAction(a);
            }
        }
    };
    add({ID_PLAY_ALL, ID_PLAY_RANGE, 0, ID_WAVEFORM_VIEW, ID_SPECTRAL_VIEW, ID_TOGGLE_VIEW, ID_SPECTROGRAM_PARAMS, 0,
         ID_GRID, ID_XAXIS_SECONDS, ID_XAXIS_SAMPLES, 0, ID_ZOOM_IN_H, ID_ZOOM_OUT_H, ID_ZOOM_FULL, ID_ZOOM_IN_V,
         ID_ZOOM_OUT_V, ID_ZOOM_MAX_AMPLITUDE, 0, ID_SET_AS_SOURCE, ID_DUPLICATE_SELECTION, ID_SIGNAL_INFORMATION,
         ID_FIND_PARENT, 0, ID_SEGMENT_MODE, ID_LOCK_SEGMENT, ID_TIME_SEGMENT_SELECTION, ID_FREQ_SEGMENT_SELECTION,
         ID_TIME_FREQ_SEGMENT_SELECTION, 0, ID_FILE_SAVE_AS, ID_EDIT_COPY});
    frame->UpdateCommandUi();
    return menu;
}

void WavView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(CreatePopupMenu(this));
    if (menu) menu->exec(event->globalPos());
}

// ---------------------------------------------------------------- synchronisation

void WavView::SetOffset(int offset) { ViewSync::SetOffset(*this, offset); }

int WavView::DetectOffset(int minOffset, int maxOffset) { return ViewSync::DetectOffset(*this, minOffset, maxOffset); }
