// Window synchronisation over trees of signal windows: selection, zoom,
// scroll and view kind reach the derived windows shifted by their offsets,
// and no further than they should; the setting turns it off; the offset
// dialog keeps its slider and edit box in step and applies them live.
#include <QApplication>
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <cstring>
#include <functional>
#include <random>

#include "gui/app/AppFixture.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavFrame.h"
#include "gui/views/SyncOffsetDlg.h"
#include "gui/views/ViewSync.h"
#include "gui/views/WavView.h"
#include "gui/views/WavViewOffsetInterface.h"

using namespace app_testing;

namespace {

constexpr int kFrames = 8000;

std::vector<int16_t> Noise(size_t n) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-9000, 9000);
    std::vector<int16_t> s(n);
    for (auto& v : s) v = static_cast<int16_t>(d(rng));
    return s;
}

void SendMouse(WavView* v, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF pos(x, 40);
    QMouseEvent e(type, pos, v->viewport()->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &e);
}

void Drag(WavView* v, int from, int to) {
    SendMouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton);
    if (to != from) SendMouse(v, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(v, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The first sample shown at the left edge of the plot.
double FirstVisible(const WavView* v) { return double(v->ScrollX()) * v->GetWav()->m_frames / v->PlotWidth(); }

class SyncTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        auto wav = testing_support::MakeWav16(Noise(kFrames));
        const std::string path = files.File("speech.wav");
        ASSERT_TRUE(wav->SaveFile(path));
        doc = app->OpenDocumentFile(QString::fromStdString(path));
        ASSERT_NE(doc, nullptr);
        S = doc->SourceFrame()->View();
        // S -> A (+100) -> B (-50); S -> C (0).
        A = Derive(S);
        B = Derive(A);
        C = Derive(S);
        A->SetOffset(100);
        B->SetOffset(-50);
    }
    // A window derived from parent; change adjusts the signal first.
    WavView* Derive(WavView* parent, const std::function<void(Wav&)>& change = {}) {
        auto w = std::make_unique<Wav>();
        EXPECT_TRUE(w->CreateFrom(parent->GetWav(), false, WavKindDerived));
        if (change) change(*w);
        WavFrame* f = doc->OpenWindowForWav(w.release(), parent);
        return f ? f->View() : nullptr;
    }
    void Select(WavView* v, int64_t start, int64_t end) {
        v->SetSelection(start, end);
        ViewSync::PassOn(*v, HintSelection);
    }
    static std::pair<int64_t, int64_t> Sel(const WavView* v) { return {v->SelStart(), v->SelEnd()}; }
    using Range = std::pair<int64_t, int64_t>;

    WavDoc* doc = nullptr;
    WavView *S = nullptr, *A = nullptr, *B = nullptr, *C = nullptr;
};

// Records what the dialog does to its window.
struct FakeTarget : WavViewOffsetInterface {
    std::vector<int> offsets;
    int detected = 0;
    int detections = 0;
    void SetOffset(int o) override { offsets.push_back(o); }
    int DetectOffset(int minOffset, int maxOffset) override {
        ++detections;
        EXPECT_EQ(minOffset, -1000);
        EXPECT_EQ(maxOffset, 1000);
        return detected;
    }
};

}  // namespace

TEST_F(SyncTest, SelectionGoesDownTheTreeShiftedByEachOffset) {
    // A drag in the source reaches every level below it.
    Drag(S, 100, 200);
    const auto [s0, s1] = Sel(S);
    ASSERT_GT(s1, s0);
    EXPECT_EQ(Sel(A), Range(s0 + 100, s1 + 100));
    EXPECT_EQ(Sel(B), Range(s0 + 50, s1 + 50));
    EXPECT_EQ(Sel(C), Range(s0, s1));

    // A drag in the middle level goes down only: its parent and sibling stay.
    Drag(A, 250, 300);
    const auto [a0, a1] = Sel(A);
    EXPECT_EQ(Sel(B), Range(a0 - 50, a1 - 50));
    EXPECT_EQ(Sel(S), Range(s0, s1));
    EXPECT_EQ(Sel(C), Range(s0, s1));

    // Shifted positions are clamped to the signal.
    Select(S, 1000, 2000);
    EXPECT_EQ(Sel(A), Range(1100, 2100));
    Select(S, 7000, 7990);
    EXPECT_EQ(Sel(A), Range(7100, kFrames - 1));
    EXPECT_EQ(Sel(B), Range(7050, kFrames - 51));
    A->SetOffset(-300);  // takes the parent's selection at once
    EXPECT_EQ(Sel(A), Range(6700, 7690));
    Select(S, 100, 500);
    EXPECT_EQ(Sel(A), Range(0, 200));
    EXPECT_EQ(Sel(B), Range(0, 150));

    // A click clears the selection, and the clearing reaches every level (no
    // empty selection at the offset is left behind to zoom into).
    Drag(S, 120, 120);
    for (WavView* v : {S, A, B, C}) {
        EXPECT_FALSE(v->HasSelection());
        EXPECT_FALSE(v->GetCommandState(ID_ZOOM_IN_H).enabled);
    }
}

TEST_F(SyncTest, ZoomAndScrollFollowWithTheOffset) {
    Select(S, 2000, 3000);
    ASSERT_TRUE(S->RunCommand(ID_ZOOM_IN_H));
    ASSERT_FALSE(S->IsFitToWindow());
    const double first = FirstVisible(S);
    EXPECT_NEAR(first, 2000, 1);
    // Scroll positions are whole pixels, and positions pass through the
    // total width (margin included): the offset lands within a pixel's worth
    // of samples and two more.
    const double tolerance = kFrames / S->PlotWidth() + 2;
    for (auto [v, offset] : {std::pair{A, 100}, {B, 50}, {C, 0}}) {
        EXPECT_FALSE(v->IsFitToWindow());
        EXPECT_EQ(v->TotalWidth(), S->TotalWidth());
        EXPECT_NEAR(FirstVisible(v), first + offset, tolerance) << offset;
    }

    // Scrolling the source by its scroll bar moves the others along.
    QScrollBar* bar = S->horizontalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
    const double moved = FirstVisible(S);
    EXPECT_GT(moved, first + 500);
    EXPECT_NEAR(FirstVisible(A), moved + 100, tolerance);
    EXPECT_NEAR(FirstVisible(B), moved + 50, tolerance);

    // Vertical zoom goes along too; zooming out to the full signal fits all.
    ASSERT_TRUE(S->RunCommand(ID_ZOOM_OUT_V));
    EXPECT_EQ(A->Zoom(), S->Zoom());
    EXPECT_EQ(B->Zoom(), S->Zoom());
    ASSERT_TRUE(S->RunCommand(ID_ZOOM_FULL));
    for (WavView* v : {A, B, C}) {
        EXPECT_TRUE(v->IsFitToWindow());
        EXPECT_EQ(v->ScrollX(), 0);
    }
}

TEST_F(SyncTest, RateSampleWidthAndFixedPeak) {
    // Half the rate: positions map by the ratio of lengths before the offset.
    WavView* half = Derive(S, [](Wav& w) { ASSERT_TRUE(w.Resample(4000)); });
    WavView* eight = Derive(S, [](Wav& w) { ASSERT_TRUE(w.To8Bit()); });
    WavView* fixed = Derive(S, [](Wav& w) { w.SetFixedPeak(1234); });
    ASSERT_TRUE(half && eight && fixed);
    const int fixedZoom = fixed->Zoom();
    half->SetOffset(7);
    Select(S, 1000, 2001);
    EXPECT_EQ(Sel(half), Range(507, 1008));  // 2001 / 2 = 1000.5 rounds up

    S->SetZoom(32767);
    ViewSync::PassOn(*S, HintZoomScroll);
    EXPECT_EQ(eight->Zoom(), 127);
    EXPECT_EQ(A->Zoom(), 32767);
    EXPECT_EQ(fixed->Zoom(), fixedZoom);
    // And back up from 8 to 16 bits.
    WavView* wide = Derive(eight, [](Wav& w) { ASSERT_TRUE(w.To16Bit()); });
    eight->SetZoom(100);
    ViewSync::PassOn(*eight, HintZoomScroll);
    EXPECT_EQ(wide->Zoom(), 100 << 8);
}

TEST_F(SyncTest, ViewKindGoesOneLevelAndOnlyToNormalWindows) {
    WavView* tracksOnly = Derive(S, [](Wav& w) { w.m_mainLabel.clear(); });
    ASSERT_EQ(tracksOnly->Mode(), ViewModeTracksOnly);
    ASSERT_TRUE(S->RunCommand(ID_SPECTRAL_VIEW));
    EXPECT_EQ(A->ViewKind(), ViewKindSpectrogram);
    EXPECT_EQ(C->ViewKind(), ViewKindSpectrogram);
    EXPECT_EQ(B->ViewKind(), ViewKindWaveform);
    EXPECT_EQ(tracksOnly->ViewKind(), ViewKindWaveform);
    // A window of another document is never reached.
    WavDoc* other = app->OpenDocumentFile(WriteWav("other.wav"));
    ASSERT_NE(other, nullptr);
    Select(S, 10, 20);
    EXPECT_FALSE(other->SourceFrame()->View()->HasSelection());
}

TEST_F(SyncTest, WithTheSettingOffNothingFollows) {
    Select(S, 1000, 2000);
    frame()->OnCommand(ID_SYNCHRONIZE_WINDOWS);
    ASSERT_EQ(app->Settings().linkWavDisplayStatus, 0);
    Drag(S, 50, 150);
    Select(S, 3000, 4000);
    ASSERT_TRUE(S->RunCommand(ID_ZOOM_IN_H));
    ASSERT_TRUE(S->RunCommand(ID_SPECTRAL_VIEW));
    for (auto [v, start] : {std::pair{A, 1100}, {B, 1050}, {C, 1000}}) {
        EXPECT_EQ(v->SelStart(), start);
        EXPECT_TRUE(v->IsFitToWindow());
        EXPECT_EQ(v->ViewKind(), ViewKindWaveform);
    }
    // A new window starts fitted, without its parent's selection; the offset
    // command is off.
    WavView* fresh = Derive(S);
    EXPECT_FALSE(fresh->HasSelection());
    EXPECT_TRUE(fresh->IsFitToWindow());
    frame()->MdiArea()->setActiveSubWindow(WavFrame::Of(A));
    frame()->UpdateCommandUi();
    EXPECT_FALSE(frame()->Actions(ID_SYNC_OFFSET).value(0)->isEnabled());

    // Turned on again, the next change follows.
    frame()->OnCommand(ID_SYNCHRONIZE_WINDOWS);
    Select(S, 3000, 4000);
    EXPECT_EQ(Sel(A), Range(3100, 4100));
}

TEST_F(SyncTest, ANewWindowStartsFromItsParentsDisplay) {
    Select(A, 2000, 3000);
    ASSERT_TRUE(A->RunCommand(ID_ZOOM_IN_H));
    ASSERT_TRUE(A->RunCommand(ID_SPECTRAL_VIEW));
    WavView* D = Derive(A);
    EXPECT_EQ(Sel(D), Range(2000, 3000));
    EXPECT_EQ(D->TotalWidth(), A->TotalWidth());
    EXPECT_NEAR(FirstVisible(D), FirstVisible(A), 1);
    EXPECT_EQ(D->ViewKind(), ViewKindSpectrogram);
    EXPECT_TRUE(notifier.messages.empty());

    // A parent window that is not among the document's windows cannot be
    // followed: the new window says so and starts on its own.
    WavDoc* other = app->OpenDocumentFile(WriteWav("other.wav"));
    ASSERT_NE(other, nullptr);
    auto w = std::make_unique<Wav>();
    ASSERT_TRUE(w->CreateFrom(S->GetWav(), false, WavKindDerived));
    WavFrame* stray = other->OpenWindowForWav(w.release(), A);
    ASSERT_NE(stray, nullptr);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Error: Father is invalid.");
    EXPECT_FALSE(stray->View()->HasSelection());
    EXPECT_EQ(stray->View()->ViewKind(), ViewKindWaveform);
}

TEST_F(SyncTest, OffsetCommandAppliesLiveAndCancelRestores) {
    // The settings menu's command, through the main frame to the active window.
    auto activate = [&](WavView* v) {
        frame()->MdiArea()->setActiveSubWindow(WavFrame::Of(v));
        frame()->UpdateCommandUi();
        return frame()->Actions(ID_SYNC_OFFSET).value(0)->isEnabled();
    };
    EXPECT_FALSE(activate(S));  // a source window has no parent
    EXPECT_TRUE(activate(A));

    Select(S, 1000, 2000);
    auto run = [&](bool ok) {
        QTimer::singleShot(0, [&, ok] {
            auto* dlg = qobject_cast<COffsetSelect*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Windows Synchronization Offset");
            EXPECT_EQ(dlg->findChild<QLineEdit*>("1275")->text(), QString::number(A->SyncOffset()));
            dlg->findChild<QSlider*>("1274")->setValue(400);
            // Applied while the dialog is open, down the tree too.
            EXPECT_EQ(A->SyncOffset(), 400);
            EXPECT_EQ(Sel(A), Range(1400, 2400));
            EXPECT_EQ(Sel(B), Range(1350, 2350));
            dlg->findChild<QPushButton*>(ok ? "1" : "2")->click();
        });
        frame()->OnCommand(ID_SYNC_OFFSET);
    };
    run(false);
    EXPECT_EQ(A->SyncOffset(), 100);
    EXPECT_EQ(Sel(A), Range(1100, 2100));
    EXPECT_EQ(Sel(B), Range(1050, 2050));
    run(true);
    EXPECT_EQ(A->SyncOffset(), 400);
    EXPECT_EQ(Sel(A), Range(1400, 2400));
}

TEST_F(SyncTest, DetectionThroughTheViewFindsTheDelay) {
    WavView* late = Derive(S, [](Wav& w) {
        int16_t* s = w.Samples16();
        std::memmove(s + 250, s, (w.m_frames - 250) * sizeof(int16_t));
        std::fill(s, s + 250, 0);
    });
    EXPECT_EQ(late->DetectOffset(-1000, 1000), 250);
    EXPECT_EQ(late->SyncOffset(), 0);  // finding it changes nothing yet
    EXPECT_EQ(A->DetectOffset(-1000, 1000), 0);
    EXPECT_EQ(S->DetectOffset(-1000, 1000), 32767);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("Error accessing parent"), std::string::npos);
}

TEST_F(SyncTest, AutoDetectMeasuresPastALeadingSilence) {
    // A parent that starts with 1500 zeros and an amplified copy of it
    // delayed by 120: the dialog's auto-detect measures where they carry
    // signal and takes the delay. A child that is silent throughout shows
    // the box and keeps its offset.
    WavView* quiet = Derive(S, [](Wav& w) { std::fill_n(w.Samples16(), 1500, int16_t{0}); });
    WavView* louder = Derive(quiet, [](Wav& w) {
        int16_t* s = w.Samples16();
        for (int64_t i = 0; i < w.m_frames; ++i) s[i] = static_cast<int16_t>(s[i] * 3 / 2);
        std::memmove(s + 120, s, (w.m_frames - 120) * sizeof(int16_t));
        std::fill_n(s, 120, int16_t{0});
    });
    WavView* silent = Derive(quiet, [](Wav& w) { std::fill_n(w.Samples16(), w.m_frames, int16_t{0}); });
    struct Case {
        WavView* view;
        const char* shown;
        int offset;
        const char* message;  // the box, or null
    } cases[] = {
        {louder, "120", 120, nullptr},
        {silent, "37", 37, "The signal is silent where the offset is measured"},
    };
    for (const Case& c : cases) {
        c.view->SetOffset(37);
        frame()->MdiArea()->setActiveSubWindow(WavFrame::Of(c.view));
        frame()->UpdateCommandUi();
        notifier.messages.clear();
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<COffsetSelect*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QPushButton*>("1278")->click();
            EXPECT_EQ(dlg->findChild<QLineEdit*>("1275")->text(), c.shown);
            EXPECT_EQ(dlg->findChild<QSlider*>("1274")->value(), c.offset);
            dlg->findChild<QPushButton*>("1")->click();
        });
        frame()->OnCommand(ID_SYNC_OFFSET);
        EXPECT_EQ(c.view->SyncOffset(), c.offset);
        if (c.message) {
            ASSERT_EQ(notifier.messages.size(), 1u);
            EXPECT_NE(notifier.messages[0].find(c.message), std::string::npos) << notifier.messages[0];
        } else {
            EXPECT_TRUE(notifier.messages.empty());
        }
    }
}

TEST(OffsetDialog, SliderAndEditStayInStep) {
    FakeTarget target;
    COffsetSelect dlg(&target, 120);
    // The whole title fits beside the window's buttons.
    EXPECT_GE(dlg.width(), dlg.fontMetrics().horizontalAdvance(dlg.windowTitle()) + 100);
    auto* slider = dlg.findChild<QSlider*>("1274");
    auto* edit = dlg.findChild<QLineEdit*>("1275");
    auto* ok = dlg.findChild<QPushButton*>("1");
    ASSERT_TRUE(slider && edit && ok && dlg.findChild<QPushButton*>("1278") && dlg.findChild<QPushButton*>("2"));
    EXPECT_EQ(edit->text(), "120");
    EXPECT_EQ(slider->value(), 120);
    EXPECT_EQ(slider->minimum(), -1000);
    EXPECT_EQ(slider->maximum(), 1000);
    EXPECT_EQ(slider->tickInterval(), 100);
    EXPECT_TRUE(target.offsets.empty());

    slider->setValue(-250);
    EXPECT_EQ(edit->text(), "-250");
    EXPECT_EQ(dlg.Offset(), -250);
    EXPECT_EQ(target.offsets, std::vector<int>{-250});

    struct Case {
        const char* typed;
        bool accepted;
        int offset;       // when accepted
        const char* shown;
    } cases[] = {
        {"300", true, 300, "300"},   {"1500", true, 1000, "1000"}, {"-7000", true, -1000, "-1000"},
        {"abc", false, 0, "abc"},    {"0", true, 0, "0"},          {"-", false, 0, "-"},
        {"00", true, 0, "0"},        {"-0", true, 0, "0"},         {"42x", true, 42, "42"},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        const int before = dlg.Offset();
        target.offsets.clear();
        edit->setText(c.typed);
        EXPECT_EQ(ok->isEnabled(), c.accepted) << c.typed;
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
        const int expected = c.accepted ? c.offset : before;
        EXPECT_EQ(dlg.Offset(), expected) << c.typed;
        EXPECT_EQ(slider->value(), expected) << c.typed;
        EXPECT_EQ(target.offsets, c.accepted ? std::vector<int>{c.offset} : std::vector<int>{}) << c.typed;
    }

    // Detection: a failure (32767) changes nothing; a result is taken.
    edit->setText("x");
    target.offsets.clear();
    target.detected = 32767;
    dlg.findChild<QPushButton*>("1278")->click();
    EXPECT_TRUE(target.offsets.empty());
    EXPECT_FALSE(ok->isEnabled());
    target.detected = -420;
    dlg.findChild<QPushButton*>("1278")->click();
    EXPECT_EQ(target.detections, 2);
    EXPECT_EQ(edit->text(), "-420");
    EXPECT_EQ(slider->value(), -420);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(target.offsets, std::vector<int>{-420});
}
