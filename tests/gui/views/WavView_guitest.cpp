// The signal view rendered offscreen: pixels where the layout fixes them,
// titles, zoom and selection arithmetic, hover values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "gui/resources/ResourceIds.h"
#include "support/TestSupport.h"
#include "gui/views/ColorRef.h"
#include "gui/views/SpectrogramArea.h"
#include "gui/views/WavView.h"

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using testing_support::MakeWav16;
using testing_support::MakeWav8;

namespace {

// A shown view of the given client size that owns wav.
std::unique_ptr<WavView> MakeView(std::unique_ptr<Wav> wav, int w = 440, int h = 300) {
    auto v = std::make_unique<WavView>(nullptr, wav.release(), nullptr);
    v->show();
    // The client (viewport) gets exactly w x h.
    v->resize(w, h + v->horizontalScrollBar()->sizeHint().height());
    QApplication::processEvents();
    EXPECT_EQ(v->viewport()->width(), w);
    EXPECT_EQ(v->viewport()->height(), h);
    return v;
}

QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

void SendMouse(WavView& v, QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
    QPointF pos(x, y);
    QMouseEvent ev(type, pos, v.viewport()->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(v.viewport(), &ev);
}

void Drag(WavView& v, int from, int to) {
    SendMouse(v, QEvent::MouseButtonPress, from, 50, Qt::LeftButton);
    if (to != from) SendMouse(v, QEvent::MouseMove, to, 50, Qt::LeftButton);
    SendMouse(v, QEvent::MouseButtonRelease, to, 50, Qt::NoButton);
}

}  // namespace

TEST(WavViewDrawing, BackgroundFollowsKind) {
    struct Case {
        int16_t kind;
        QColor color;
    } cases[] = {{WavKindSource, QColor(255, 255, 255)},
                 {WavKindDerived, QColor(220, 255, 220)},
                 {WavKindDifference, QColor(230, 230, 255)}};
    for (const Case& c : cases) {
        auto w = MakeWav16(std::vector<int16_t>(1000, 0));
        w->m_kind = c.kind;
        auto v = MakeView(std::move(w));
        v->SetGrid(false);
        QImage img = v->RenderImage();
        EXPECT_EQ(At(img, 5, 5), c.color) << c.kind;
        EXPECT_EQ(At(img, 400, 250), c.color) << c.kind;
    }
}

TEST(WavViewDrawing, AxesZeroLineAndStereoSeparator) {
    // Both channels at full positive amplitude: the waveform runs along the
    // top of each half and leaves the zero line visible.
    auto w = MakeWav16(std::vector<int16_t>(2 * 4000, 1000), 2);
    w->m_kind = WavKindSource;
    auto v = MakeView(std::move(w), 440, 400);
    ASSERT_EQ(v->Zoom(), 1000);
    QImage img = v->RenderImage();
    const int H = 200, plotH = H - 30;
    const QColor zero = ColorFromRef(0xFF8080), band = ColorFromRef(0xB0D786);
    EXPECT_EQ(zero, QColor(128, 128, 255));
    for (int half = 0; half < 2; ++half) {
        int y0 = half * H + plotH / 2;
        for (int x : {60, 200, 430}) EXPECT_EQ(At(img, x, y0), zero) << x << "," << y0;
        EXPECT_EQ(At(img, 38, half * H + plotH / 2 + 20), band);        // amplitude axis band, right of its labels
        // Time axis band, probed in its first row, above the labels (written
        // from 3 rows below the plot): band but for the ticks.
        int bandPixels = 0;
        for (int x = 40; x < 440; ++x) bandPixels += At(img, x, half * H + plotH + 1) == band;
        EXPECT_GT(bandPixels, 380) << half;
        EXPECT_EQ(At(img, 5, half * H + plotH / 2 + 3 * 11), QColor(Qt::white));  // left of the band
    }
    for (int x : {0, 100, 439}) EXPECT_EQ(At(img, x, H), QColor(Qt::black)) << x;

    // Without the grid there are no bands and the plot fills the client.
    v->SetGrid(false);
    img = v->RenderImage();
    EXPECT_EQ(At(img, 20, plotH / 2 + 20), QColor(Qt::white));
    EXPECT_EQ(At(img, 300, 390), QColor(Qt::white));
    EXPECT_EQ(At(img, 5, H / 2), zero);
}

TEST(WavViewDrawing, SelectionBandIsGreyInEachHalf) {
    auto w = MakeWav16(std::vector<int16_t>(2 * 8000, 0), 2);
    w->m_kind = WavKindSource;
    auto v = MakeView(std::move(w), 440, 400);
    v->SetGrid(false);
    v->SetSelection(2000, 6000);  // x 110 .. 330
    QImage img = v->RenderImage();
    const QColor grey(128, 128, 128);
    for (int half = 0; half < 2; ++half) {
        int y = half * 200 + 10;
        EXPECT_EQ(At(img, 111, y), grey);
        EXPECT_EQ(At(img, 329, y), grey);
        EXPECT_EQ(At(img, 108, y), QColor(Qt::white));
        EXPECT_EQ(At(img, 332, y), QColor(Qt::white));
    }
}

TEST(WavViewDrawing, ShortSignalGetsOneDottedColumnPerSample) {
    std::vector<int16_t> s;
    for (int i = 0; i < 10; ++i) s.push_back(i % 2 ? 500 : -500);
    auto v = MakeView(MakeWav16(s), 400, 300);
    v->SetGrid(false);
    v->SetZoom(1000);
    QImage img = v->RenderImage();
    // 40 pixels per sample; sample k at x = 40k, its value at y = 150 -+ 75.
    for (int k = 0; k < 10; ++k) {
        int x = 40 * k, y = k % 2 ? 75 : 225;
        for (int dx = (k == 0 ? 0 : -1); dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) EXPECT_EQ(At(img, x + dx, y + dy), QColor(Qt::black)) << k;
        // Halfway between two samples only the joining line is drawn.
        EXPECT_NE(At(img, x + 20, y), QColor(Qt::black)) << k;
    }
    // A long signal is drawn without dots: one 1-pixel column per pixel.
    std::vector<int16_t> flat(100000, 500);
    auto v2 = MakeView(MakeWav16(flat), 400, 300);
    v2->SetGrid(false);
    v2->SetZoom(1000);
    img = v2->RenderImage();
    EXPECT_EQ(At(img, 200, 75), QColor(Qt::black));
    EXPECT_NE(At(img, 200, 74), QColor(Qt::black));
    EXPECT_NE(At(img, 200, 76), QColor(Qt::black));
}

TEST(WavViewDrawing, TracksMarkersBreakAtNoValue) {
    const int n = 400;
    auto w = MakeWav16(std::vector<int16_t>(n, 0));
    w->m_trackCount = 2;
    w->m_tracks.resize(2);
    w->m_tracks[0].m_label = "Level";
    w->m_tracks[0].m_style = TrackStylePolyline;
    w->m_tracks[1].m_label = "Voiced";
    w->m_tracks[1].m_style = TrackStyleMarker;
    for (int i = 0; i < n; ++i) {
        w->m_tracks[0].m_data16.push_back(500);
        w->m_tracks[1].m_data16.push_back((i >= 100 && i < 200) ? 24575 : NoValue16);  // as prepared
    }
    auto v = MakeView(std::move(w), 400, 300);
    v->SetGrid(false);
    v->SetZoom(1000);
    QImage img = v->RenderImage();
    const QColor c0 = ColorFromRef(0x0000FF), c1 = ColorFromRef(0xFF0000);
    EXPECT_EQ(At(img, 300, 75), c0);  // polyline at half the zoom above the zero line
    const int ym = 75;                // 300 * 0.5 * (1 - 2 * 24575 / 98181), rounded
    EXPECT_EQ(At(img, 150, ym), c1);
    EXPECT_NE(At(img, 250, ym), c1);  // no line where the track has no value
    EXPECT_NE(At(img, 50, ym), c1);
    // Ticks of 300 / 6 pixels at both ends of the run.
    EXPECT_EQ(At(img, 100, ym - 40), c1);
    EXPECT_EQ(At(img, 199, ym + 40), c1);
    EXPECT_EQ(v->HoverText(QPoint(150, 20)), "Sample: 150, Value: 0, Level: 500, Voiced: 24575");
}

TEST(WavViewDrawing, TheLegendEndsAboveTheClientsBottom) {
    auto w = MakeWav16(std::vector<int16_t>(400, 0));
    w->m_trackCount = 1;
    w->m_tracks.resize(1);
    w->m_tracks[0].m_label = "Zero Crossing Rate gjpqy";
    w->m_tracks[0].m_style = TrackStylePolyline;
    w->m_tracks[0].m_data16.assign(400, NoValue16);
    auto v = MakeView(std::move(w), 440, 300);
    // Drawn into a picture taller than the client: nothing of the legend
    // (its label in the first track colour) falls below the client.
    const QSize client = v->viewport()->size();
    QImage img(client + QSize(0, 20), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    v->Render(p);
    p.end();
    const QColor label = ColorFromRef(0x0000FF);
    int inside = 0, below = 0;
    for (int y = client.height() - WavView::TitleBand; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) (y < client.height() ? inside : below) += At(img, x, y) == label;
    EXPECT_GT(inside, 5);
    EXPECT_EQ(below, 0);
}

TEST(WavViewDrawing, PlayCursorCrossesTheClient) {
    auto v = MakeView(MakeWav16(std::vector<int16_t>(8000, 0)), 440, 300);
    v->MovePlayCursor(4000);  // x = 40 + 400 / 2
    QImage img = v->RenderImage();
    EXPECT_EQ(At(img, 240, 280), QColor(Qt::black));
    EXPECT_EQ(At(img, 240, 10), QColor(Qt::black));
    v->RemovePlayCursor();
    img = v->RenderImage();
    EXPECT_NE(At(img, 240, 280), QColor(Qt::black));
}

TEST(WavViewTitle, NameKindSegmentsAndViewKind) {
    auto w = MakeWav16(std::vector<int16_t>(100, 0));
    w->m_name = "speech.wav";
    w->m_kind = WavKindSource;
    auto v = MakeView(std::move(w));
    EXPECT_EQ(v->Title(), "speech.wav [Source] - Time Domain View");
    v->SetSegmentState(true, 3, -1);
    EXPECT_EQ(v->Title(), "speech.wav [Source] (3) - Time Domain View");
    v->SetSegmentState(true, 3, 4);
    EXPECT_EQ(v->Title(), "speech.wav [Source] (3,4) - Time Domain View");
    v->SetSegmentState(true, -1, 4);
    v->GetWav()->m_kind = WavKindDerived;
    v->SetViewKind(ViewKindSpectrogram);
    EXPECT_EQ(v->Title(), QString("speech.wav (4) - (%1, %2, %3%) Spectrogram View")
                              .arg(v->SpectrogramWindowType())
                              .arg(v->SpectrogramWindowSize())
                              .arg(v->SpectrogramOverlap()));
    v->SetSegmentState(false, -1, -1);
    v->RenderImage();
    EXPECT_EQ(v->windowTitle(), v->Title());
}

TEST(WavViewZoom, HorizontalZoomArithmetic) {
    auto v = MakeView(MakeWav16(std::vector<int16_t>(8000, 0)), 440, 300);
    EXPECT_TRUE(v->IsFitToWindow());
    EXPECT_EQ(v->TotalWidth(), 440);
    EXPECT_FALSE(v->GetCommandState(ID_ZOOM_IN_H).enabled);

    v->SetSelection(1000, 2000);
    ASSERT_TRUE(v->GetCommandState(ID_ZOOM_IN_H).enabled);
    v->RunCommand(ID_ZOOM_IN_H);
    EXPECT_EQ(v->TotalWidth(), 400 * 8000 / 1000 + 40);
    EXPECT_EQ(v->ScrollX(), 400);  // the selection starts at the plot's left edge
    EXPECT_FALSE(v->IsFitToWindow());

    struct Step {
        int64_t total, scroll;
        bool fit;
    } outs[] = {{1600, 130, false}, {780, 40, false}, {440, 0, true}};
    for (const Step& s : outs) {
        v->RunCommand(ID_ZOOM_OUT_H);
        EXPECT_EQ(v->TotalWidth(), s.total);
        EXPECT_EQ(v->ScrollX(), s.scroll);
        EXPECT_EQ(v->IsFitToWindow(), s.fit);
    }
    EXPECT_FALSE(v->GetCommandState(ID_ZOOM_OUT_H).enabled);

    // One sample selected: the largest zoom, 20 pixels per sample.
    v->SetSelection(100, 101);
    v->RunCommand(ID_ZOOM_IN_H);
    EXPECT_EQ(v->TotalWidth(), 20 * 8000 + 40);
    EXPECT_EQ(v->ScrollX(), 2000);
    EXPECT_FALSE(v->GetCommandState(ID_ZOOM_IN_H).enabled);
    v->RunCommand(ID_ZOOM_FULL);
    EXPECT_TRUE(v->IsFitToWindow());

    // A zero-width selection does not count.
    v->SetSelection(500, 500);
    EXPECT_FALSE(v->GetCommandState(ID_ZOOM_IN_H).enabled);

    // The Wave Generator's zoom: 0 gives the largest width; more samples than
    // the signal has leave the signal narrower than the plot.
    EXPECT_EQ(v->ExternZoomIn(0), 0);
    EXPECT_EQ(v->TotalWidth(), 20 * 8000 + 40);
    EXPECT_EQ(v->ScrollX(), 0);
    EXPECT_FALSE(v->IsFitToWindow());
    v->ExternZoomIn(16000);
    EXPECT_EQ(v->TotalWidth(), 200 + 40);
    EXPECT_EQ(v->SelStart(), 500);  // the view's own selection is kept
}

TEST(WavViewZoom, VerticalZoomLimits) {
    auto v = MakeView(MakeWav16({3, -2, 1}));
    EXPECT_EQ(v->Zoom(), 3);
    v->RunCommand(ID_ZOOM_IN_V);
    EXPECT_EQ(v->Zoom(), 2);
    v->RunCommand(ID_ZOOM_IN_V);
    EXPECT_EQ(v->Zoom(), 1);
    EXPECT_FALSE(v->GetCommandState(ID_ZOOM_IN_V).enabled);
    v->SetZoom(20000);
    v->RunCommand(ID_ZOOM_OUT_V);
    EXPECT_EQ(v->Zoom(), 32767);
    EXPECT_FALSE(v->GetCommandState(ID_ZOOM_OUT_V).enabled);
    v->RunCommand(ID_ZOOM_MAX_AMPLITUDE);
    EXPECT_EQ(v->Zoom(), 3);

    auto v8 = MakeView(MakeWav8({128, 228, 100}));
    EXPECT_EQ(v8->Zoom(), 100);
    v8->RunCommand(ID_ZOOM_OUT_V);
    EXPECT_EQ(v8->Zoom(), 127);
    EXPECT_FALSE(v8->GetCommandState(ID_ZOOM_OUT_V).enabled);
    EXPECT_EQ(v8->HoverText(QPoint(40 + 200, 50)), "Sample: 1, Value: 228");

    // A silent signal: vertical scale of at least 1, drawing does not fail.
    auto silent = MakeView(MakeWav16(std::vector<int16_t>(50, 0)));
    EXPECT_EQ(silent->Zoom(), 1);
    QImage img = silent->RenderImage();
    EXPECT_EQ(QColor(img.pixel(200, (300 - 30) / 2)), QColor(Qt::black));
}

TEST(WavViewZoom, HugeWidthKeepsScrollBarInRange) {
    // A four-hour signal at 20 pixels per sample is far wider than an int.
    auto w = std::make_unique<Wav>();
    w->m_channels = 1;
    w->m_bitsPerSample = 16;
    w->m_sampleRate = 44100;
    w->m_frames = int64_t(44100) * 3600 * 4;
    auto v = std::make_unique<WavView>(nullptr, w.release(), nullptr);
    v->resize(440, 300 + v->horizontalScrollBar()->sizeHint().height());
    v->show();  // painted only by a later event loop, which this test does not run
    v->ExternZoomIn(0);
    const int64_t T = 20 * v->GetWav()->m_frames + 40;
    ASSERT_EQ(v->TotalWidth(), T);
    QScrollBar* sb = v->horizontalScrollBar();
    EXPECT_GT(sb->maximum(), 0);
    sb->setValue(sb->maximum());
    EXPECT_EQ(v->ScrollX(), T - v->viewport()->width());
    sb->setValue(sb->maximum() / 2);
    EXPECT_NEAR(double(v->ScrollX()), double(T - v->viewport()->width()) / 2, double(T) / sb->maximum() * 2);
    v->SetScrollX(T / 3);
    EXPECT_EQ(v->ScrollX(), T / 3);
    // The view does not own real samples here.
    v->GetWav()->m_frames = 0;
}

TEST(WavViewSelection, MouseDragSelectsAndClamps) {
    auto v = MakeView(MakeWav16(std::vector<int16_t>(8000, 0)), 440, 300);  // 20 samples per pixel
    int hints = 0;
    QObject::connect(v.get(), &WavView::PassedOn, [&](int h) { hints += h == 3; });
    Drag(*v, 140, 240);
    EXPECT_EQ(v->SelStart(), 2000);
    EXPECT_EQ(v->SelEnd(), 4000);
    EXPECT_GE(hints, 1);
    Drag(*v, 240, 140);  // to the left: from the cursor to the start
    EXPECT_EQ(v->SelStart(), 2000);
    EXPECT_EQ(v->SelEnd(), 4000);
    Drag(*v, 240, 600);  // beyond the end
    EXPECT_EQ(v->SelStart(), 4000);
    EXPECT_EQ(v->SelEnd(), 7999);
    Drag(*v, 100, 100);  // a click leaves no selection
    EXPECT_EQ(v->SelStart(), 0);
    EXPECT_EQ(v->SelEnd(), 0);
    EXPECT_FALSE(v->HasSelection());
}

TEST(WavViewHover, TextOnlyInsideThePlotAndWhenCloseEnough) {
    std::vector<int16_t> s = {10, -20, 30, -40, 50, -60, 70, -80};  // stereo, 4 frames
    auto w = MakeWav16(s, 2);
    w->m_offset = 1000;
    auto v = MakeView(std::move(w), 440, 400);
    EXPECT_EQ(v->HoverText(QPoint(40 + 150, 10)), "Sample: 1001, Value: 30");
    EXPECT_EQ(v->HoverText(QPoint(40 + 399, 210)), "Sample: 1003, Value: -80");
    EXPECT_EQ(v->HoverText(QPoint(20, 10)), "");          // on the axis
    EXPECT_EQ(v->HoverText(QPoint(100, 200 - 20)), "");   // in the bottom margin
    v->SetViewKind(ViewKindSpectrogram);
    EXPECT_EQ(v->HoverText(QPoint(100, 10)), "");
    auto longer = MakeView(MakeWav16(std::vector<int16_t>(10000, 0)), 440, 300);
    EXPECT_EQ(longer->HoverText(QPoint(100, 10)), "");  // more than two samples per pixel
}

TEST(WavViewSegments, ModeFollowsTheMouseAndClicksLock) {
    auto w = MakeWav16(std::vector<int16_t>(8000, 0));
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 500, 1, 1));  // 15 segments, hop 500
    auto v = MakeView(std::move(w), 440, 300);                       // 20 samples per pixel
    EXPECT_TRUE(v->GetCommandState(ID_SEGMENT_MODE).enabled);
    std::vector<std::pair<int, QString>> shown;
    QObject::connect(v.get(), &WavView::SegmentShown,
                     [&](int set, int seg, const QString& text) { shown.emplace_back(seg, text); });
    v->RunCommand(ID_SEGMENT_MODE);
    ASSERT_TRUE(v->SegmentMode());
    EXPECT_EQ(v->SegmentSelection(), 1);
    EXPECT_EQ(v->viewport()->cursor().shape(), Qt::SizeHorCursor);

    SendMouse(*v, QEvent::MouseMove, 40 + 60, 50, Qt::NoButton);  // sample 1200: segment 2
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 2);
    EXPECT_EQ(shown[0].second, "0.125000-0.250000 Sec");
    EXPECT_EQ(v->Title(), "default (2) - Time Domain View");
    v->RunCommand(ID_XAXIS_SAMPLES);
    EXPECT_EQ(shown.back().second, "1000-2000");
    SendMouse(*v, QEvent::MouseMove, 439, 50, Qt::NoButton);  // clamped to the last segment
    EXPECT_EQ(v->TimeSegment(), 14);

    // The segment band is inverted over the plot (time segment 14: x 390 .. 439).
    QImage img = v->RenderImage();
    EXPECT_EQ(QColor(img.pixel(420, 10)), QColor(255 - 220, 0, 255 - 220));
    EXPECT_EQ(QColor(img.pixel(380, 10)), QColor(220, 255, 220));

    // A click locks: the segment stays while the mouse moves on.
    SendMouse(*v, QEvent::MouseButtonPress, 100, 50, Qt::LeftButton);
    SendMouse(*v, QEvent::MouseButtonRelease, 100, 50, Qt::NoButton);
    EXPECT_EQ(v->SegmentSelection(), 0);
    EXPECT_EQ(v->viewport()->cursor().shape(), Qt::PointingHandCursor);
    SendMouse(*v, QEvent::MouseMove, 60, 50, Qt::NoButton);
    EXPECT_EQ(v->TimeSegment(), 14);
    EXPECT_FALSE(v->HasSelection());  // segment mode does not select
    SendMouse(*v, QEvent::MouseButtonRelease, 60, 50, Qt::NoButton);
    EXPECT_EQ(v->SegmentSelection(), 1);

    v->RunCommand(ID_SEGMENT_MODE);
    EXPECT_FALSE(v->SegmentMode());
    auto plain = MakeView(MakeWav16(std::vector<int16_t>(100, 0)));
    EXPECT_FALSE(plain->GetCommandState(ID_SEGMENT_MODE).enabled);
}

TEST(WavViewCopies, DuplicateNamesAndRanges) {
    auto w = MakeWav16({1, 2, 3, 4, 5, 6, 7, 8});
    w->m_name = "Speech.WAV";
    w->m_offset = 100;
    auto v = MakeView(std::move(w));
    std::unique_ptr<Wav> whole(v->MakeSourceCopy(true));  // no selection: the whole signal
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->m_name, "speech_dup1.wav");
    EXPECT_EQ(whole->m_frames, 8);
    EXPECT_EQ(whole->GetKind(), WavKindSource);
    v->SetSelection(2, 5);
    std::unique_ptr<Wav> part(v->MakeSourceCopy(true));
    EXPECT_EQ(part->m_name, "speech_dup2.wav");
    EXPECT_EQ(testing_support::SamplesOf(*part), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(part->m_offset, 102);
    std::unique_ptr<Wav> source(v->MakeSourceCopy(false));  // set as source: whole, name kept
    EXPECT_EQ(source->m_name, "Speech.WAV");
    EXPECT_EQ(source->m_frames, 8);
    v->GetWav()->m_name = "noext";
    std::unique_ptr<Wav> plain(v->MakeSourceCopy(true));
    EXPECT_EQ(plain->m_name, "noext");
}

TEST(WavViewCopies, CopyPutsTheClientImageOnTheClipboard) {
    auto v = MakeView(MakeWav16(std::vector<int16_t>(1000, 0)), 300, 200);
    QApplication::clipboard()->clear();
    v->RunCommand(ID_EDIT_COPY);
    QImage img = QApplication::clipboard()->image();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(300, 200));
    EXPECT_EQ(img.convertToFormat(QImage::Format_RGB32), v->RenderImage());
}

TEST(WavViewLife, GraphWindowPlacement) {
    WavView::GraphPlacement g;
    g.defaultWidth = 600;
    g.defaultHeight = 300;
    g.count = 5;
    g.windowNumber = 1;
    // Mono, five records tiled: each a fifth of the default width, a third of
    // the default height below the signal window's offset.
    for (int i = 0; i < 5; ++i) {
        g.index = i;
        QRect r = WavView::GraphWindowRect(g);
        EXPECT_EQ(r.left(), 20 + i * 120);
        EXPECT_EQ(r.width(), 120);
        EXPECT_EQ(r.top(), 20 + 100);
        EXPECT_EQ(r.bottom() + 1, 20 + 298);
    }
    g.stereo = true;
    g.count = 2;  // fewer than four: thirds
    g.index = 1;
    EXPECT_EQ(WavView::GraphWindowRect(g), QRect(220, 20, 200, 298));
    // Cascaded, text and stretched.
    g.tiled = false;
    g.index = 2;
    EXPECT_EQ(WavView::GraphWindowRect(g), QRect(60, 60, 600, 298));
    g.isText = true;
    EXPECT_EQ(WavView::GraphWindowRect(g), QRect(60, 60, 240, 487));
    g.isText = false;
    g.widthFactor = 1.5;
    g.heightFactor = 2;
    EXPECT_EQ(WavView::GraphWindowRect(g), QRect(60, 60, 900, 596));
}

TEST(WavViewZoom, WheelScrollsHorizontallyWithoutPassingOn) {
    auto v = MakeView(MakeWav16(std::vector<int16_t>(8000, 0)), 440, 300);
    v->SetSelection(0, 1000);
    v->ZoomToSelection();
    ASSERT_EQ(v->ScrollX(), 0);
    int zoomHints = 0;
    QObject::connect(v.get(), &WavView::PassedOn, [&](int h) { zoomHints += h == 4; });
    QPointF pos(100, 100);
    QWheelEvent ev(pos, v->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &ev);
    EXPECT_GT(v->ScrollX(), 0);
    EXPECT_EQ(zoomHints, 0);
    // The scroll bar passes its position on.
    v->horizontalScrollBar()->setValue(500);
    EXPECT_EQ(v->ScrollX(), 500);
    EXPECT_EQ(zoomHints, 1);
}

TEST(WavViewDrawing, TimeAxisStepsAndLabels) {
    struct Case {
        double span;
        bool samples;
        double step;
        double value;
        int64_t offset;
        const char* label;
    } cases[] = {
        {8000, true, 2500, 5000, 0, "5000"},
        {8000, true, 2500, 5000, 300, "5300"},  // samples count from the offset
        {2, true, 1, 1, 0, "1"},                 // the table's last when nothing fits
        {300, false, 100, 200, 0, "200"},
        {4, false, 1, 3, 99, "3"},
        {2.9, false, 0.5, 1.5, 0, "1.50"},
        {0.29, false, 0.05, 0.15, 0, "0.150"},
        {0.029, false, 0.005, 0.015, 0, "0.0150"},
        {0.0029, false, 0.0005, 0.0015, 0, "0.00150"},
        {0.00001, false, 0.0001, 0.0001, 0, "0.00010"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WavView::TimeTickStep(c.span, c.samples), c.step) << c.span;
        EXPECT_EQ(WavView::TimeTickLabel(c.value, c.step, c.samples, c.offset), QString(c.label)) << c.span;
    }
}

TEST(WavViewDrawing, AmplitudeTicks16BitAroundZero8BitAround128) {
    const QColor tick(0, 255, 0);
    // 16-bit, zoom 1000: step 500, 67.5 pixels apart, mirrored around y 135.
    auto v = MakeView(MakeWav16({1000, -1000}), 440, 300);
    QImage img = v->RenderImage();
    // Probed in the band's last column, left of the plot: the labels end two
    // columns before it whatever their face.
    for (int y : {135, 67, 202}) EXPECT_EQ(QColor(img.pixel(39, y)), tick) << y;
    EXPECT_NE(QColor(img.pixel(39, 100)), tick);
    // 8-bit, zoom 100: 28 at the plot bottom, 228 at its top; ticks at the
    // multiples of 50 from the bottom up.
    auto v8 = MakeView(MakeWav8({228, 28}), 440, 300);
    ASSERT_EQ(v8->Zoom(), 100);
    img = v8->RenderImage();
    for (int y : {240, 172, 105, 37}) EXPECT_EQ(QColor(img.pixel(39, y)), tick) << y;
    EXPECT_NE(QColor(img.pixel(39, 135)), tick);
}

TEST(WavViewDrawing, ScrollingRedrawsTheAxesInPlace) {
    // What the window shows after scrolling (its backing store) equals a fresh
    // drawing of the same state: no axis band or label dragged into the plot.
    std::vector<int16_t> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(0.01 * i) + 3000 * std::sin(0.37 * i));
    auto v = MakeView(MakeWav16(samples), 440, 300);
    v->SetSelection(0, 2000);
    v->ZoomToSelection();
    v->SetSelection(0, 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (int step : {37, 180, 5}) {
        v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + step);
        QPointF pos(100, 100);
        QWheelEvent wheel(pos, v->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v->viewport(), &wheel);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(v->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = v->viewport()->mapTo(v.get(), QPoint(0, 0));
    const QImage fresh = v->RenderImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shown.width(), origin.x() + fresh.width());
    int differing = 0;
    for (int y = 0; y < fresh.height(); ++y)
        for (int x = 0; x < fresh.width(); ++x) differing += shown.pixel(origin.x() + x, origin.y() + y) != fresh.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

namespace {

// Every text rectangle lies inside the client and none covers another.
void ExpectWholeAndApart(const std::vector<QRect>& texts, QSize client, const std::string& what) {
    const QRect inside(QPoint(0, 0), client);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(inside.contains(texts[i])) << what << ": text " << i << " at (" << texts[i].x() << ", " << texts[i].y() << ", "
                                              << texts[i].width() << "x" << texts[i].height() << ") is cut by the window's edge";
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i].intersects(texts[j])) << what << ": texts " << i << " and " << j << " overlap";
    }
}

}  // namespace

TEST(WavViewDrawing, AxisLabelsShowWholeAndNeverOverlapTheTitles) {
    std::vector<int16_t> samples(2 * 80000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(20000 * std::sin(0.003 * i));
    struct Case {
        int channels;
        int64_t from, to;  // zoomed to this selection, then scrolled by `scroll` pixels
        int scroll;
    } cases[] = {{1, 0, 0, 0}, {1, 16800, 29200, 37}, {1, 100, 900, 13}, {2, 3000, 41000, 5}, {2, 0, 0, 0}};
    for (const Case& c : cases) {
        auto v = MakeView(MakeWav16(std::vector<int16_t>(samples.begin(), samples.begin() + 80000 * c.channels), c.channels),
                          440, 300);
        if (c.to > c.from) {
            v->SetSelection(c.from, c.to);
            v->ZoomToSelection();
            v->SetSelection(0, 0);
            v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + c.scroll);
        }
        v->RenderImage();
        const std::vector<QRect>& texts = v->AxisTextRects();
        EXPECT_GE(texts.size(), 4u);
        const std::string what = std::to_string(c.channels) + " ch, " + std::to_string(c.from);
        ExpectWholeAndApart(texts, v->viewport()->size(), what);
        // Time labels start right of the amplitude band, never under it.
        for (const QRect& r : texts) {
            if (r.top() >= 300 / c.channels - 30 && r.top() < 300 / c.channels - 14) {
                EXPECT_GE(r.left(), 40) << what;
            }
        }
    }
}

TEST(WavViewDrawing, SpectrogramScaleLabelsFitAndStayApart) {
    for (unsigned rate : {8000u, 16000u, 44100u, 96000u}) {
        for (int height : {180, 300, 600}) {
            SpectrogramLayout layout;
            layout.width = 500;
            layout.halfHeight = height;
            QImage img(500, height, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            const std::vector<QRect> texts = DrawSpectrogramScale(p, 0, layout, rate, true);
            p.end();
            const std::string what = std::to_string(rate) + " Hz, " + std::to_string(height) + " px";
            ExpectWholeAndApart(texts, img.size(), what);
            for (const QRect& r : texts) EXPECT_LT(r.right(), layout.leftMargin) << what;
            // The colour scale's ends, at least two frequency labels.
            EXPECT_GE(texts.size(), 4u) << what;
        }
    }
}
