// The signal view: life, state, geometry, title and synchronisation.
#include "gui/views/WavView.h"

#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>

#include "core/render/SignalLayout.h"
#include "core/signal/Wav.h"
#include "gui/document/WavDoc.h"
#include "gui/views/SpectrogramArea.h"
#include "gui/views/SpectrogramParams.h"
#include "gui/views/ColorRef.h"
#include "gui/views/LeastSize.h"
#include "gui/views/ViewSync.h"
#include "gui/views/WavViewDrawingParts.h"

using namespace wavview;

WavView::WavView(WavDoc* doc, Wav* wav, WavView* parentView, bool sharedWav, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_wav(wav), m_parentView(parentView), m_sharedWav(sharedWav) {
    // With the horizontal bar always on, UpdateLeastSize can always count the bar's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // With opaque painting and no auto-fill, each paint must cover the whole viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // The spectrogram parameters of a new view are the program's settings
    // (validated: a size or overlap that would break the drawing gives the default).
    const SpectrogramSettings spectrogram = CurrentSpectrogramSettings();
    m_windowType = QString::fromStdString(spectrogram.windowType);
    m_windowSize = spectrogram.windowSize;
    m_overlap = spectrogram.overlap;
    m_colorSpectrum = spectrogram.color;

    // A shared signal forces a spectrogram in extra-spectrogram mode; a signal without a main
    // label shows its tracks only.
    if (m_sharedWav) {
        m_mode = ViewModeExtraSpectrogram;
        m_viewKind = ViewKindSpectrogram;
    } else if (m_wav && m_wav->m_mainLabel.empty()) {
        m_mode = ViewModeTracksOnly;
    }
    // The vertical zoom starts at the signal's peak, but never below 1 (a peak of 0 gives 1).
    if (m_wav) m_zoom = std::max<int>(1, m_wav->m_peak);

    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(HoverDelayMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &WavView::ShowHover);
    // The spectrogram picture is computed outside the paint, from the view's state at that moment.
    m_spectrogram = new SpectrogramArea(this);
    // The request stays empty, with no signal, unless the view shows a spectrogram, is not being
    // sized and its sample buffer holds the whole data.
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
    // The total width is at least 1, even before the viewport has a width.
    m_total = std::max(1, viewport()->width());
    UpdateLeastSize();
}

WavView::~WavView() {
    CloseInputWnd();
    PlaybackEngine* engine = GetPlaybackEngine();
    // Playback stops only when this view is the one being played.
    if (engine && engine->IsPlaying() && engine->PlayingTarget() == this) engine->StopPlayback();
    // The graph windows go with the view (their frames, when they have one).
    for (const QPointer<QWidget>& w : m_graphWindows) {
        if (!w) continue;
        // A graph window inside an MDI frame is deleted through that frame; otherwise the window
        // itself goes. The QPointer skips windows already destroyed.
        QWidget* top = qobject_cast<QMdiSubWindow*>(w->parentWidget()) ? w->parentWidget() : w.data();
        delete top;
    }
    // The signal is deleted only when this view owns it.
    if (!m_sharedWav) delete m_wav;
}

int64_t WavView::Frames() const { return m_wav ? m_wav->m_frames : 0; }

void WavView::SetMode(int mode) {
    m_mode = mode;
    // Extra-spectrogram mode forces the spectrogram kind, which changes the texts and so the least
    // size.
    if (mode == ViewModeExtraSpectrogram) m_viewKind = ViewKindSpectrogram;
    UpdateLeastSize();
    viewport()->update();
}

void WavView::SetSizing(bool sizing) {
    if (m_sizing == sizing) return;
    m_sizing = sizing;
    // The spectrogram source returns nothing while sizing, so a repaint is needed once sizing
    // ends.
    if (!sizing) viewport()->update();  // a spectrogram view is drawn once sizing ends
}

void WavView::SetZoom(int zoom) {
    // This is the same 1 .. 32767 range that ViewSync uses when it passes the zoom on.
    m_zoom = std::clamp(zoom, 1, 32767);
    viewport()->update();
}

void WavView::SetSelection(int64_t start, int64_t end) {
    // Start and end are stored as given, without ordering or clamping.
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

// The change goes out only as the PassedOn signal; whoever is connected forwards it.
void WavView::PassOn(int hint) { emit PassedOn(hint); }

// ---------------------------------------------------------------- geometry

WavView::Geometry WavView::MakeGeometry() const {
    // For example, 400 client pixels in stereo give H 200. With a 40-pixel bottom margin plotH is
    // 160, and zoom 80 gives scale 1.0, so a sample of magnitude 80 reaches half the plot height.
    // Without a signal, bits default to 16.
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

QStringList WavView::LegendItems() const {
    QStringList items;
    // There is no legend without tracks. The loop stops at the first track without data, so later
    // tracks are not listed.
    if (!m_wav || m_wav->m_trackCount <= 0 || m_wav->m_tracks.empty()) return items;
    QString head = QStringLiteral("Legend: ");
    if (!m_wav->m_mainLabel.empty()) head += QString::fromStdString(m_wav->m_mainLabel) + QStringLiteral(" ");
    items.append(head);
    for (const WavTrack& t : m_wav->m_tracks) {
        if (!t.HasData()) break;
        items.append(QString::fromStdString(t.m_label) + QStringLiteral(" "));
    }
    return items;
}

QSize WavView::LeastClientSize() const {
    signal_layout::SignalTexts texts;
    texts.axes = m_showGrid;
    texts.spectrogram = m_viewKind == ViewKindSpectrogram;
    // Unit 1 means samples; every other value means seconds.
    texts.unitTitle = m_xAxisUnit == 1 ? "Samples" : "Seconds";
    texts.amplitudeTitle = "Amplitude";
    for (const QString& item : LegendItems()) texts.legend.push_back(item.toStdString());
    const graph_scale::HalfSize half = signal_layout::LeastHalfSize(texts, MeasureTexts(SmallFont(), LegendFont()));
    const int halves = (m_wav && m_wav->m_channels == 2) ? 2 : 1;
    // The least half size is doubled for a stereo signal, one half per channel.
    return QSize(half.width, half.height * halves);
}

void WavView::UpdateLeastSize() {
    // The client is the view less its frame and the horizontal scroll bar.
    const int frame = 2 * frameWidth();
    KeepLeastSize(this, LeastClientSize() + QSize(frame, frame + horizontalScrollBar()->sizeHint().height()));
}

QColor WavView::BackgroundColor() const {
    // Without a signal the source background is used.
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
    // A segment number of -1 means none. For example, "a.wav" as a source with time segment 3 in
    // waveform view reads "a.wav [Source] (3) - Time Domain View".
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
    // The frame's title is set only when the text changes.
    if (t != m_title) {
        m_title = t;
        setWindowTitle(t);
    }
}

// ---------------------------------------------------------------- synchronisation

void WavView::SetOffset(int offset) { ViewSync::SetOffset(*this, offset); }

// The search runs against the parent view's signal, as ViewSync::DetectOffset finds it.
int WavView::DetectOffset(int minOffset, int maxOffset) { return ViewSync::DetectOffset(*this, minOffset, maxOffset); }
