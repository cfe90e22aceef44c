#include "gui/views/SegmentView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>

#include "gui/resources/ResourceIds.h"
#include "gui/views/AxisFont.h"
#include "support/GraphFixture.h"

using namespace testing_support;

namespace {

// 440 x 230 pixels: a plot of 400 x 200 from x 40, zero line at row 100.
// Below the plot's last row (200) lie the x labels and the legend, whose
// place and size follow the face that is installed: the probes of a curve
// keep to the plot's rows.
constexpr int kWidth = 440, kHeight = 230, kPlotLastRow = 200;
const QColor kPurple(181, 41, 226);  // colour of curve 2
const QColor kFill(100, 200, 255);
const QColor kZeroLine(120, 220, 255);
const QColor kAxisBand(134, 215, 176);
const QColor kAxisText(0, 0, 255);  // axis numbers and titles

bool Is(const QImage& image, int x, int y, const QColor& c) { return QColor(image.pixel(x, y)) == c; }

int Count(const QImage& image, const QColor& c, QRect r = {}) {
    if (r.isNull()) r = image.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += Is(image, x, y, c);
    return n;
}

bool ColumnHas(const QImage& image, int x, const QColor& c, int top = 0, int bottom = kPlotLastRow) {
    return Count(image, c, QRect(QPoint(x, top), QPoint(x, bottom))) > 0;
}

// The margins of a graph window follow its fonts. Sizes the view so that the
// plot of each half is 400 pixels wide and its values span 200 rows (the
// plot's rows 0 .. 200).
void SizeForPlot(SegmentView& view, int halves = 1) {
    QSize size(kWidth, kHeight * halves);
    for (int i = 0; i < 8; ++i) {
        view.resize(size);
        const graph_scale::GraphLayout l = view.Layout(size);
        if (l.PlotWidth() == 400 && l.plotHeight == 201) return;
        size += QSize(400 - l.PlotWidth(), (201 - l.plotHeight) * halves);
    }
    ADD_FAILURE() << "no size gives a plot of 400 x 201";
}

// The view's image moved so that the upper plot's top-left corner lies at
// (40, 0): the plot is x 40 .. 439 and rows 0 .. 200, the zero line at row 100.
QImage PlotImage(const SegmentView& view) {
    const graph_scale::GraphLayout l = view.Layout(view.size());
    return view.RenderImage().copy(l.leftMargin - 40, l.topMargin, kWidth, kHeight);
}

// A graph of three curves whose first two hold no values (circles, so they
// draw nothing): curve 2 (purple) is the one under test.
struct StyleCase {
    GraphFixture f;
    SegmentView view;
    StyleCase(uint8_t style, int points, std::function<int(int)> values) : f(3, points) {
        for (int c = 0; c < 2; ++c) {
            f.graph().m_curves[c].m_style = TrackStyleCircle;
            f.Fill(c, 1, [](int) { return NoValue16; });
        }
        f.graph().m_curves[2].m_style = style;
        f.Fill(2, 1, values);
        view.Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
        view.ShowSegment(1, "1000-2000");
        SizeForPlot(view);
    }
    QImage Image() const { return PlotImage(view); }
};

}  // namespace

TEST(SegmentView, HintBeforeAnySegment) {
    GraphFixture f(1, 100);
    f.Fill(0, 0, [](int i) { return i * 100; });
    SegmentView view;
    view.resize(kWidth, kHeight);
    view.Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
    EXPECT_FALSE(view.SegmentShown());
    const QImage image = view.RenderImage();
    // The axes are there, the hint is written in black inside the plot, no curve is drawn.
    const graph_scale::GraphLayout l = view.Layout(view.size());
    const QRect plot(l.leftMargin, l.topMargin, l.PlotWidth(), l.plotHeight);
    EXPECT_GT(Count(image, kAxisBand), 100);
    EXPECT_GT(Count(image, Qt::black, plot), 50);
    EXPECT_EQ(Count(image, Qt::black), Count(image, Qt::black, plot));
    EXPECT_TRUE(SegmentView::HintText(SegmentSetTime).contains("choose a time\nsegment"));
    EXPECT_TRUE(SegmentView::HintText(SegmentSetFrequency).contains("choose a frequency\nsegment"));
    EXPECT_TRUE(view.HoverTextAt(QPoint(100, 50)).startsWith("Time: "));

    // A text graph writes the hint from the client's corner and draws no axes.
    auto w = MakeWav16(std::vector<int16_t>(4000));
    ASSERT_TRUE(w->AllocSegments(SegmentSetFrequency, 500, 0, 1, 1));
    std::string* texts = nullptr;
    ASSERT_TRUE(w->AddSegmentTextGraph(SegmentSetFrequency, 0, "Report", &texts));
    SegmentView textView;
    textView.resize(kWidth, kHeight);
    textView.Attach(w.get(), SegmentSetFrequency, 0, nullptr);
    const QImage textImage = textView.RenderImage();
    EXPECT_GT(Count(textImage, Qt::black, QRect(2, 2, 38, 100)), 20);
    EXPECT_EQ(Count(textImage, kAxisBand), 0);
}

TEST(SegmentView, CurveStyles) {
    // Polyline: 100 points 4 pixels apart, joined through every column.
    {
        StyleCase c(TrackStylePolyline, 100, [](int i) { return (i % 20) * 1000 - 10000; });
        const QImage image = c.Image();
        for (int x = 40; x <= 436; ++x) ASSERT_TRUE(ColumnHas(image, x, kPurple)) << x;
        EXPECT_FALSE(ColumnHas(image, 438, kPurple));
    }
    // Masked signal: points 40..59 have no value; nothing is drawn between
    // the columns of points 39 (x 196) and 60 (x 280).
    auto gap = [](int i) { return i >= 40 && i < 60 ? NoValue16 : 16000; };
    QImage masked, waveform;
    {
        StyleCase c(TrackStyleMaskedSignal, 100, gap);
        masked = c.Image();
        for (int x = 197; x < 280; ++x) ASSERT_FALSE(ColumnHas(masked, x, kPurple)) << x;
        EXPECT_TRUE(ColumnHas(masked, 196, kPurple));
        EXPECT_TRUE(ColumnHas(masked, 280, kPurple));
        EXPECT_FALSE(Is(masked, 196, 60, kPurple));
    }
    // Waveform: as masked, and each run is closed down to the zero line.
    {
        StyleCase c(TrackStyleWaveform, 100, gap);
        waveform = c.Image();
        for (int x = 197; x < 280; ++x) ASSERT_FALSE(ColumnHas(waveform, x, kPurple)) << x;
        for (int x : {40, 196, 280, 436}) EXPECT_TRUE(Is(waveform, x, 60, kPurple)) << x;
    }
    // Steps with more points than pixels, and style values without a drawing
    // of their own, are drawn as the polyline envelope.
    auto wiggle = [](int i) { return (i * 7919) % 30000 - 15000; };
    const QImage polyline = StyleCase(TrackStylePolyline, 1000, wiggle).Image();
    EXPECT_EQ(StyleCase(TrackStyleSteps, 1000, wiggle).Image(), polyline);
    EXPECT_EQ(StyleCase(TrackStyleRamp, 1000, wiggle).Image(), polyline);
    EXPECT_EQ(StyleCase(10, 1000, wiggle).Image(), polyline);
    EXPECT_NE(StyleCase(TrackStyleSteps, 100, wiggle).Image(), StyleCase(TrackStylePolyline, 100, wiggle).Image());

    // Ten points 40 pixels apart (x = 40 + 40 i), alternately up and down.
    auto alternate = [](int i) { return i % 2 ? -16000 : 16000; };
    {
        const QImage image = StyleCase(TrackStyleStem, 10, alternate).Image();
        EXPECT_TRUE(Is(image, 80, 150, kPurple));   // point 1: stem down from the zero line
        EXPECT_TRUE(Is(image, 120, 50, kPurple));   // point 2: stem up
        EXPECT_FALSE(ColumnHas(image, 100, kPurple));
    }
    {
        // Bars 2 t + 1 wide around x, t = 13, filled.
        const QImage image = StyleCase(TrackStyleBar, 10, alternate).Image();
        EXPECT_TRUE(Is(image, 67, 150, kPurple));
        EXPECT_TRUE(Is(image, 93, 150, kPurple));
        EXPECT_FALSE(Is(image, 94, 150, kPurple));
        EXPECT_TRUE(Is(image, 80, 150, kFill));
        EXPECT_FALSE(ColumnHas(image, 100, kPurple, 0, 199));
    }
    {
        // Markers: a line at a quarter of the plot height over the "yes" run,
        // with ticks where it starts and ends.
        const QImage image = StyleCase(TrackStyleMarker, 100, [](int i) { return i >= 20 && i < 60; }).Image();
        for (int x = 120; x <= 280; ++x) ASSERT_TRUE(Is(image, x, 50, kPurple)) << x;
        EXPECT_FALSE(Is(image, 110, 50, kPurple));
        EXPECT_FALSE(Is(image, 290, 50, kPurple));
        EXPECT_TRUE(Is(image, 120, 43, kPurple));
        EXPECT_TRUE(Is(image, 280, 57, kPurple));
        EXPECT_FALSE(Is(image, 200, 43, kPurple));
    }
    {
        // Circles of radius 5 at points with a value only.
        const QImage image =
            StyleCase(TrackStyleCircle, 10, [](int i) { return i == 1 ? 8000 : i == 2 ? 16000 : NoValue16; }).Image();
        EXPECT_GT(Count(image, kPurple, QRect(74, 44, 13, 13)), 10);
        EXPECT_TRUE(Is(image, 80, 50, kFill));
        EXPECT_EQ(Count(image, kPurple, QRect(140, 0, 300, 200)), 0);
        // A circle at the top of the plot is cut at its edge, not drawn into the margin above.
        StyleCase top(TrackStyleCircle, 10, [](int i) { return i == 1 ? 16000 : NoValue16; });
        const int topMargin = top.view.Layout(top.view.size()).topMargin;
        ASSERT_GT(topMargin, 5);
        EXPECT_GT(Count(top.Image(), kPurple, QRect(74, 0, 13, 6)), 5);
        EXPECT_EQ(Count(top.view.RenderImage(), kPurple, QRect(0, 0, top.view.width(), topMargin)), 0);
    }
    {
        // Sign bars of curve 2: two columns at x + 6 - t, from 2 pixels beyond the
        // value moved 3 pixels towards the zero line, down to the zero line.
        const QImage image = StyleCase(TrackStyleSignBar, 10, alternate).Image();
        EXPECT_TRUE(Is(image, 73, 150, kPurple));
        EXPECT_TRUE(Is(image, 74, 150, kPurple));
        EXPECT_FALSE(ColumnHas(image, 72, kPurple));
        EXPECT_FALSE(ColumnHas(image, 75, kPurple));
        EXPECT_TRUE(Is(image, 73, 198, kPurple));
        EXPECT_FALSE(Is(image, 73, 200, kPurple));
    }
}

TEST(SegmentView, ZeroLineStereoAndAllZero) {
    // A signed graph has a zero line; a non-negative one stands on the bottom without it.
    GraphFixture signedGraph(1, 10);
    GraphFixture nonNegative(1, 10, false, true);
    for (GraphFixture* f : {&signedGraph, &nonNegative}) f->Fill(0, 0, [](int i) { return i * 1000; });
    SegmentView a, b;
    for (auto [view, f] : {std::pair{&a, &signedGraph}, std::pair{&b, &nonNegative}}) {
        view->resize(kWidth, kHeight);
        view->Attach(f->wav.get(), SegmentSetTime, 0, nullptr);
        view->ShowSegment(0, "0-1000");
    }
    EXPECT_GT(Count(a.RenderImage(), kZeroLine), 100);
    EXPECT_EQ(Count(b.RenderImage(), kZeroLine), 0);

    // Stereo: the right channel in the lower half, with its own axes.
    GraphFixture stereo(3, 10, true);
    for (int c = 0; c < 3; ++c) stereo.graph().m_curves[c].m_style = TrackStyleCircle;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 10; ++i) {
            stereo.left[c][0][i] = NoValue16;
            stereo.right[c][0][i] = c == 2 ? 5000 : NoValue16;
        }
    SegmentView s;
    s.resize(kWidth, 2 * kHeight);
    s.Attach(stereo.wav.get(), SegmentSetTime, 0, nullptr);
    EXPECT_TRUE(s.TwoHalves());
    s.ShowSegment(0, "0-1000");
    const QImage image = s.RenderImage();
    const graph_scale::GraphLayout l = s.Layout(s.size());
    EXPECT_EQ(Count(image, kPurple, QRect(l.leftMargin, l.topMargin, l.PlotWidth(), l.plotHeight)), 0);  // upper plot
    EXPECT_GT(Count(image, kPurple, QRect(l.leftMargin, kHeight + l.topMargin, l.PlotWidth(), l.plotHeight)), 100);  // lower plot
    EXPECT_GT(Count(image, kAxisBand, QRect(0, kHeight, kWidth, kHeight)), 100);
    EXPECT_TRUE(Is(image, 220, kHeight, Qt::black));  // the line between the halves
    EXPECT_TRUE(s.HoverTextAt(QPoint(l.leftMargin + 60, kHeight + 50)).contains("c2: 0.15"));
    EXPECT_TRUE(s.HoverTextAt(QPoint(l.leftMargin + 60, 50)).contains("c2: -1.0000"));

    // An all-zero graph draws its curve on the zero line.
    GraphFixture zero(3, 10);
    for (int c = 0; c < 2; ++c) zero.graph().m_curves[c].m_style = TrackStyleCircle, zero.Fill(c, 0, [](int) { return NoValue16; });
    SegmentView z;
    z.Attach(zero.wav.get(), SegmentSetTime, 0, nullptr);
    z.ShowSegment(0, "0-1000");
    SizeForPlot(z);
    EXPECT_EQ(z.Maximum(), 0);
    const QImage zi = PlotImage(z);
    EXPECT_TRUE(Is(zi, 100, 100, kPurple));
    EXPECT_EQ(Count(zi, kPurple, QRect(0, 0, kWidth, 100)), 0);
}

TEST(SegmentView, TextGraph) {
    auto w = MakeWav16(std::vector<int16_t>(4000));
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 0, 1, 1));
    std::string* left = nullptr;
    std::string* right = nullptr;
    ASSERT_TRUE(w->AddSegmentTextGraphStereo(SegmentSetTime, 0, "Bits", &left, &right));
    left[2] = "Frame 2\tvoiced\nGain 12 dB";
    right[2] = "Frame 2\tunvoiced";
    SegmentView view;
    view.resize(kWidth, 2 * kHeight);
    view.Attach(w.get(), SegmentSetTime, 0, nullptr);
    EXPECT_TRUE(view.TwoHalves());
    ASSERT_TRUE(view.ShowSegment(2, "2000-3000"));
    const QImage image = view.RenderImage();
    EXPECT_EQ(Count(image, kAxisBand), 0);
    EXPECT_GT(Count(image, Qt::black, QRect(0, 0, kWidth, 40)), 50);
    EXPECT_GT(Count(image, Qt::black, QRect(0, kHeight + 1, kWidth, 30)), 50);
    EXPECT_TRUE(Is(image, 300, kHeight, Qt::black));
    EXPECT_EQ(view.HoverTextAt(QPoint(100, 50)), "");

    // The normalisation items are greyed and do nothing.
    std::unique_ptr<QMenu> menu(view.CreatePopupMenu());
    EXPECT_EQ(menu->objectName(), "196");
    for (int id : {ID_NORMALIZE_EACH_SEGMENT, ID_GLOBAL_NORMALIZATION})
        EXPECT_FALSE(menu->findChild<QAction*>(QString::number(id))->isEnabled()) << id;
    for (int id : {ID_WINDOW_CLOSE, ID_EDIT_COPY, ID_CLOSE_DERIVED})
        EXPECT_TRUE(menu->findChild<QAction*>(QString::number(id))->isEnabled()) << id;
    const int maximum = view.Maximum();
    view.OnCommand(ID_GLOBAL_NORMALIZATION);
    EXPECT_TRUE(w->m_graphs[0][0].m_normalizePerSegment);
    EXPECT_EQ(view.Maximum(), maximum);
}

TEST(SegmentView, Normalisation) {
    GraphFixture f(1, 10);
    f.Fill(0, 0, [](int i) { return i == 3 ? 1000 : 0; });
    f.Fill(0, 1, [](int i) { return i == 3 ? -4000 : 0; });
    SegmentView view;
    view.Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
    EXPECT_EQ(view.Maximum(), 32767);  // per segment: nothing computed before a segment is shown
    ASSERT_TRUE(view.ShowSegment(0, "0-1000"));
    SizeForPlot(view);
    EXPECT_EQ(view.Maximum(), 1000);
    EXPECT_TRUE(view.ShowSegment(1, "1000-2000"));
    EXPECT_EQ(view.Maximum(), 4000);
    view.ShowSegment(0, "0-1000");

    auto checked = [&](int id) {
        std::unique_ptr<QMenu> menu(view.CreatePopupMenu());
        QAction* a = menu->findChild<QAction*>(QString::number(id));
        return a->isEnabled() && a->isChecked();
    };
    EXPECT_TRUE(checked(ID_NORMALIZE_EACH_SEGMENT));
    EXPECT_FALSE(checked(ID_GLOBAL_NORMALIZATION));
    // Point 3 of segment 0 (x 160) reaches the top per segment, a quarter of the way globally.
    auto purpleRow = [&] {
        const QImage image = PlotImage(view);
        for (int y = 0; y < 200; ++y)
            if (Is(image, 160, y, Qt::black)) return y;
        return -1;
    };
    EXPECT_EQ(purpleRow(), 0);

    view.OnCommand(ID_GLOBAL_NORMALIZATION);
    EXPECT_FALSE(f.graph().m_normalizePerSegment);
    EXPECT_EQ(view.Maximum(), 4000);
    EXPECT_TRUE(checked(ID_GLOBAL_NORMALIZATION));
    EXPECT_EQ(purpleRow(), 75);
    view.ShowSegment(1, "1000-2000");
    EXPECT_EQ(view.Maximum(), 4000);

    view.ShowSegment(0, "0-1000");
    view.OnCommand(ID_NORMALIZE_EACH_SEGMENT);
    EXPECT_TRUE(f.graph().m_normalizePerSegment);
    EXPECT_EQ(view.Maximum(), 1000);

    // A record set to global normalisation takes the global maximum when attached.
    f.graph().m_normalizePerSegment = false;
    SegmentView global;
    global.Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
    EXPECT_EQ(global.Maximum(), 4000);
}

TEST(SegmentView, ShowSegmentTitles) {
    auto w = MakeWav16(std::vector<int16_t>(4000));
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 0, 1, 1));
    int* points = nullptr;
    std::string* captions = nullptr;
    ASSERT_TRUE(w->AddSegmentGraphCaptioned(SegmentSetTime, 0, 8, &points, 1, "Spectrum", &captions, "Hz", "dB",
                                            false, -1, 1, 0, 4000));
    captions[3] = " of frame 3";
    SegmentView view;
    view.Attach(w.get(), SegmentSetTime, 0, nullptr);
    EXPECT_EQ(view.windowTitle(), "Spectrum");
    EXPECT_TRUE(view.ShowSegment(3, "3000-4000"));
    EXPECT_EQ(view.windowTitle(), "Spectrum of frame 3 (3: 3000-4000)");
    EXPECT_TRUE(view.ShowSegment(0, "0-1000"));
    EXPECT_EQ(view.windowTitle(), "Spectrum (0: 0-1000)");
    // Beyond the segment count: ignored.
    EXPECT_FALSE(view.ShowSegment(4, "4000-5000"));
    EXPECT_FALSE(view.ShowSegment(-1, "x"));
    EXPECT_EQ(view.Segment(), 0);
    EXPECT_EQ(view.windowTitle(), "Spectrum (0: 0-1000)");
}

TEST(SegmentView, CloseHidesActivationAndClicks) {
    GraphFixture f(1, 10, false, false, 1.0, 2);
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto* view = new SegmentView;
    QMdiSubWindow* sub = area.addSubWindow(view);
    sub->resize(kWidth, kHeight);
    int activated = 0, hidden = 0, segmentMode = 0, closeDerived = 0;
    QObject::connect(view, &SegmentView::activated, [&] { ++activated; });
    QObject::connect(view, &SegmentView::hiddenByUser, [&] { ++hidden; });
    QObject::connect(view, &SegmentView::segmentModeRequested, [&] { ++segmentMode; });
    QObject::connect(view, &SegmentView::closeDerivedWindowsRequested, [&] { ++closeDerived; });
    view->Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(view->FrameWidget(), sub);

    // Closing the frame hides it; it stays alive.
    QPointer<QMdiSubWindow> guard(sub);
    EXPECT_FALSE(sub->close());
    QApplication::processEvents();
    ASSERT_TRUE(guard);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(hidden, 1);
    sub->show();
    view->OnCommand(ID_WINDOW_CLOSE);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(hidden, 2);

    // Activating its frame reports the window.
    sub->show();
    auto* other = area.addSubWindow(new QWidget);
    other->show();
    area.setActiveSubWindow(other);
    activated = 0;
    area.setActiveSubWindow(sub);
    QApplication::processEvents();
    EXPECT_GE(activated, 1);

    // A left click asks for segment mode; the menu's last item for closing derived windows.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 50), view->mapToGlobal(QPointF(100, 50)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(segmentMode, 1);
    view->OnCommand(ID_CLOSE_DERIVED);
    EXPECT_EQ(closeDerived, 1);
}

TEST(SegmentView, HoverAndCopy) {
    GraphFixture f(1, 10);
    f.graph().m_xMax = 9;
    f.Fill(0, 2, [](int i) { return i * 1000; });
    SegmentView view;
    view.Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
    view.ShowSegment(2, "2000-3000");
    SizeForPlot(view);
    const graph_scale::GraphLayout l = view.Layout(view.size());
    const QPoint third(l.leftMargin + 85, l.topMargin + 50);  // point 2 of 10 over 400 pixels
    QMouseEvent move(QEvent::MouseMove, third, view.mapToGlobal(QPointF(third)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_TRUE(view.HoverTimerOn());
    EXPECT_EQ(view.HoverTextAt(third), "Time: 2.0000, c0: 0.0611");
    EXPECT_EQ(view.HoverTextAt(QPoint(l.leftMargin - 10, third.y())), "");  // left of the plot
    EXPECT_EQ(view.HoverTextAt(QPoint(third.x(), l.PlotBottom() + 5)), "");  // in the bottom band

    view.OnCommand(ID_EDIT_COPY);
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), view.size());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), view.RenderImage());
}

TEST(SegmentView, TextsKeepClearOfThePlotAndOfEachOther) {
    // The labels of this range ("1000000.0050") are wide; the window is short.
    GraphFixture f(1, 100);
    f.graph().m_yMin = 1000000;
    f.graph().m_yMax = 1000000.01;
    f.graph().m_normalizePerSegment = false;
    f.Fill(0, 0, [](int i) { return i % 2 ? 32767 : -32767; });
    SegmentView view;
    view.resize(kWidth, 120);
    view.Attach(f.wav.get(), SegmentSetTime, 0, nullptr);
    const graph_scale::GraphLayout l = view.Layout(view.size());
    const QRect plot(l.leftMargin, l.topMargin, l.PlotWidth(), l.plotHeight);
    // The band left of the plot holds the widest label whole.
    EXPECT_GE(l.leftMargin - l.labelColumn - 1, QFontMetrics(AxisFont(11)).horizontalAdvance("1000000.0050"));

    // The hint (black) is written inside the plot only, wrapped where its
    // lines would run below it; the axis labels stay out of the plot.
    QImage image = view.RenderImage();
    EXPECT_GT(Count(image, Qt::black, plot), 50);
    EXPECT_EQ(Count(image, Qt::black), Count(image, Qt::black, plot));
    EXPECT_GT(Count(image, kAxisText), 20);
    EXPECT_EQ(Count(image, kAxisText, plot), 0);

    // The curve (black) reaches the plot's top row and nothing above it; its
    // peaks stay clear of the window's edge.
    view.ShowSegment(0, "0-1000");
    image = view.RenderImage();
    EXPECT_EQ(Count(image, kAxisText, plot), 0);
    EXPECT_GT(Count(image, Qt::black, QRect(l.leftMargin, l.topMargin, l.PlotWidth(), 1)), 10);
    EXPECT_EQ(Count(image, Qt::black, QRect(0, 0, kWidth, l.topMargin)), 0);

    // A legend longer than the room beside the x title goes on to a second
    // line and never runs under the title.
    f.graph().m_curves[0].m_label = "Pitch Frequency";
    f.graph().m_xLabel = "quefrency";
    const QFontMetrics legendFont(AxisFont(14));
    const int title = QFontMetrics(AxisFont(11)).horizontalAdvance("quefrency");
    const int width = legendFont.horizontalAdvance("Legend: Pitch Frequency  ") + title - 10;
    view.resize(width, 200);
    const graph_scale::GraphLayout narrow = view.Layout(view.size());
    ASSERT_EQ(narrow.legendLines.size(), 2u);
    image = view.RenderImage();
    const QRect legend(0, narrow.LegendTop(), width - title, 200 - narrow.LegendTop());
    EXPECT_GT(Count(image, Qt::black, legend), 20);
    EXPECT_EQ(Count(image, Qt::black, QRect(width - title, narrow.LegendTop(), title, 200 - narrow.LegendTop())), 0);
    // Neither the curve nor the legend reaches into the band of the x labels.
    EXPECT_EQ(Count(image, Qt::black, QRect(0, narrow.PlotBottom(), width, narrow.tickBand)), 0);
}

TEST(SegmentView, LongTextsScroll) {
    auto w = MakeWav16(std::vector<int16_t>(4000));
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 0, 1, 1));
    std::string* texts = nullptr;
    ASSERT_TRUE(w->AddSegmentTextGraph(SegmentSetTime, 0, "Coefficients", &texts));
    texts[0] = std::string(80, '\n') + "XXXXXXXX";  // the one written line far below the edge
    texts[1] = "a0: 1.0";
    texts[2] = std::string(400, 'X');  // one line much wider than the window
    SegmentView view;
    view.resize(kWidth, kHeight);
    view.Attach(w.get(), SegmentSetTime, 0, nullptr);
    QScrollBar* down = view.TextScrollBar(Qt::Vertical);
    QScrollBar* across = view.TextScrollBar(Qt::Horizontal);
    EXPECT_TRUE(down->isHidden());  // the hint needs none

    view.ShowSegment(0, "0-1000");
    EXPECT_FALSE(down->isHidden());
    EXPECT_TRUE(across->isHidden());
    EXPECT_EQ(Count(view.RenderImage(), Qt::black), 0);
    down->setValue(down->maximum());
    EXPECT_GT(Count(view.RenderImage(), Qt::black), 20);
    // The wheel scrolls the text back up.
    const QPointF at(100, 100);
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, 3 * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_LT(down->value(), down->maximum());

    // A text that fits has no scroll bar; a wide line one across.
    view.ShowSegment(1, "1000-2000");
    EXPECT_TRUE(down->isHidden());
    EXPECT_TRUE(across->isHidden());
    view.ShowSegment(2, "2000-3000");
    EXPECT_TRUE(down->isHidden());
    EXPECT_FALSE(across->isHidden());
    const QImage left = view.RenderImage();
    across->setValue(across->maximum());
    EXPECT_GT(Count(left, Qt::black, QRect(0, 0, 20, kHeight)), 20);
    EXPECT_GT(Count(view.RenderImage(), Qt::black, QRect(0, 0, 20, kHeight)), 20);
    // A larger window needs none.
    view.resize(QFontMetrics(AxisFont(17)).horizontalAdvance(QString(400, 'X')) + 50, kHeight);
    EXPECT_TRUE(across->isHidden());
    EXPECT_EQ(across->value(), 0);
}

TEST(SegmentView, TextColumnsLineUp) {
    // Tab-separated columns start at the same place on every line, after the
    // widest entry of the column before.
    auto w = MakeWav16(std::vector<int16_t>(4000));
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 1000, 0, 1, 1));
    std::string* texts = nullptr;
    ASSERT_TRUE(w->AddSegmentTextGraph(SegmentSetTime, 0, "Table", &texts));
    texts[0] = "X\tX\nXXXXXXXXXXXXXXXXXXXXXXXX\tX";
    SegmentView view;
    view.resize(2 * kWidth, kHeight);
    view.Attach(w.get(), SegmentSetTime, 0, nullptr);
    view.ShowSegment(0, "0-1000");
    const QImage image = view.RenderImage();
    const int line = QFontMetrics(AxisFont(17)).lineSpacing();
    // Start of the last run of black columns of a line, and the end of the one before it.
    auto runs = [&](int top) {
        std::vector<std::pair<int, int>> found;
        bool inRun = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool black = Count(image, Qt::black, QRect(x, top, 1, line)) > 0;
            if (black && !inRun) found.push_back({x, x});
            if (black) found.back().second = x;
            inRun = black;
        }
        return found;
    };
    const auto first = runs(0), second = runs(line);
    ASSERT_GE(first.size(), 2u);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(first.back().first, second.back().first);
    EXPECT_GT(second.back().first, second[second.size() - 2].second + 5);
}
