// Documents and child frames: window numbers, the closing rules over a tree
// of derived windows, and the "Signal Information" dialog.
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "core/render/SignalLayout.h"
#include "gui/app/AppFixture.h"
#include "gui/framework/CModuleDialog.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/SampleInfo.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

QSize LeastSizeOf(const QWidget* window) { return window->minimumSize().expandedTo(window->minimumSizeHint()); }

class WavDocTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        doc = app->OpenDocumentFile(WriteWav("speech.wav"));
        ASSERT_NE(doc, nullptr);
        source = doc->SourceFrame();
    }
    // A derived signal of parent's signal opened as a new window.
    WavFrame* Derive(WavFrame* parent, const std::string& name, const std::string& mainLabel = "Signal") {
        auto w = std::make_unique<Wav>();
        EXPECT_TRUE(w->CreateFrom(parent->View()->GetWav(), false, WavKindDerived));
        w->m_name = name;
        w->m_mainLabel = mainLabel;
        return doc->OpenWindowForWav(w.release(), parent->View());
    }
    // The names of the signals of the document's open windows (their titles
    // add the kind and the view).
    QStringList OpenTitles() const {
        QStringList t;
        for (WavFrame* f : doc->Frames())
            t.append(f->View() && f->View()->GetWav() ? QString::fromStdString(f->View()->GetWav()->m_name)
                                                      : f->windowTitle());
        return t;
    }

    // Opens a new source from a written file; its window, once placed.
    WavFrame* OpenSource(const std::string& name, int frames = 800, int rate = 8000) {
        WavDoc* d = app->OpenDocumentFile(WriteWav(name, 1, rate, frames));
        EXPECT_NE(d, nullptr) << name;
        Flush();
        return d ? d->SourceFrame() : nullptr;
    }
    // The titles of the windows in view whose title bar the window's own lies over.
    QStringList CaptionsUnder(const QMdiSubWindow* window) const {
        const int height = frame()->CaptionHeight();
        const QRect own(window->pos(), QSize(window->width(), height));
        QStringList met;
        for (QMdiSubWindow* other : frame()->MdiArea()->subWindowList())
            if (other != window && other->isVisible() &&
                own.intersects(QRect(other->pos(), QSize(other->width(), height))))
                met << other->windowTitle();
        return met;
    }
    // Opens the Phone Line Simulator, which widens the Modules Bar; its dialog.
    CModuleDialog* OpenWideModule() {
        frame()->OnCommand(ID_MODULE_PHONE_LINE);
        Flush();
        Flush();
        return frame()->Modules()->Registry().DialogOf(ID_MODULE_PHONE_LINE);
    }
    // The workspace's width while the wide module shows, measured once.
    int WorkspaceWidthBesideWideModule() {
        const int before = frame()->MdiArea()->viewport()->width();
        CModuleDialog* module = OpenWideModule();
        EXPECT_NE(module, nullptr);
        const int after = frame()->MdiArea()->viewport()->width();
        if (module) module->OnCancel();
        Flush();
        Flush();
        EXPECT_EQ(frame()->MdiArea()->viewport()->width(), before);
        return after;
    }

    WavDoc* doc = nullptr;
    WavFrame* source = nullptr;
};

}  // namespace

TEST_F(WavDocTest, DerivedWindowsAreNumberedZeroToNineInTurn) {
    EXPECT_EQ(source->WindowNumber(), 0);
    EXPECT_EQ(source->ParentFrame(), nullptr);
    WavFrame* a = Derive(source, "a");
    WavFrame* b = Derive(source, "b");
    WavFrame* c = Derive(a, "c");
    EXPECT_EQ(a->WindowNumber(), 0);
    EXPECT_EQ(b->WindowNumber(), 1);
    EXPECT_EQ(c->WindowNumber(), 2);
    EXPECT_EQ(c->ParentFrame(), a);
    EXPECT_EQ(c->View()->GetParentView(), a->View());
    for (int i = 3; i < 10; ++i) Derive(source, "x");
    EXPECT_EQ(Derive(source, "eleventh")->WindowNumber(), 0);
    EXPECT_EQ(doc->Frames().size(), 12);

    // Placement: the source at the origin, derived windows by their number.
    const QSize child = frame()->DefaultChildSize();
    EXPECT_EQ(source->pos(), QPoint(0, 0));
    EXPECT_EQ(b->pos(), QPoint(20, child.height() + 20));
    EXPECT_EQ(b->size(), child);
}

TEST_F(WavDocTest, NewWindowsOpenInsideTheVisibleWorkspace) {
    // A workspace a little larger than two default windows: derived windows
    // by their number would reach beyond its right and lower edges.
    const QSize child = frame()->DefaultChildSize();
    QMdiArea* mdi = frame()->MdiArea();
    frame()->resize(frame()->size() - mdi->viewport()->size() + QSize(child.width() + 60, 2 * child.height() + 60));
    Flush();
    const QRect area = mdi->viewport()->rect();
    ASSERT_EQ(area.size(), QSize(child.width() + 60, 2 * child.height() + 60));
    for (int i = 0; i < 9; ++i) {
        auto w = std::make_unique<Wav>();
        ASSERT_TRUE(w->CreateFrom(source->View()->GetWav(), false, WavKindDerived));
        w->m_name = "out";
        // Each window brings a text graph, which is taller than the signal window.
        ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 100, 0, 1, 0));
        std::string* texts = nullptr;
        ASSERT_TRUE(w->AddSegmentTextGraph(SegmentSetTime, 0, "Notes", &texts));
        WavFrame* f = doc->OpenWindowForWav(w.release(), source->View());
        ASSERT_NE(f, nullptr);
        Flush();
        EXPECT_TRUE(area.contains(f->geometry())) << f->WindowNumber();
        EXPECT_EQ(f->size(), child);
        ASSERT_EQ(f->View()->GraphWindows().size(), 1);
        const QWidget* graph = f->View()->GraphWindows()[0]->parentWidget();
        EXPECT_TRUE(area.contains(graph->geometry())) << f->WindowNumber();
    }
    // Where the window by its number fits, it stays there.
    EXPECT_EQ(doc->Frames()[1]->pos(), QPoint(0, child.height()));
}

TEST_F(WavDocTest, ANewWindowWiderThanTheWorkspaceIsMadeToFit) {
    // A workspace narrower and lower than a default window (as with large
    // fonts, whose bars take more of the screen).
    const QSize child = frame()->DefaultChildSize();
    QMdiArea* mdi = frame()->MdiArea();
    frame()->resize(frame()->size() - mdi->viewport()->size() + QSize(child.width() - 90, child.height() + 60));
    Flush();
    const QRect area = mdi->viewport()->rect();
    // (The toolbars may take more rows in the narrower window.)
    ASSERT_EQ(area.width(), child.width() - 90);
    ASSERT_GE(area.height(), child.height());
    WavDoc* second = app->OpenDocumentFile(WriteWav("second.wav"));
    ASSERT_NE(second, nullptr);
    Flush();
    // The second source steps aside from the first, made narrower by the step.
    const int step = frame()->CascadeStep();
    const QRect opened = second->SourceFrame()->geometry();
    EXPECT_TRUE(area.contains(opened)) << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                       << opened.height();
    EXPECT_EQ(opened.topLeft(), QPoint(step, step));
    EXPECT_EQ(opened.width(), area.width() - step);
    EXPECT_EQ(opened.height(), child.height());  // where it fits, it keeps its size
    // So does a derived window, below its source.
    WavFrame* derived = Derive(second->SourceFrame(), "derived");
    ASSERT_NE(derived, nullptr);
    Flush();
    EXPECT_TRUE(area.contains(derived->geometry()));
    EXPECT_EQ(derived->width(), area.width());
}

TEST_F(WavDocTest, NewSourcesCascadeInsideTheWorkspace) {
    const QSize child = frame()->DefaultChildSize();
    QMdiArea* mdi = frame()->MdiArea();
    // Room for three places of the cascade.
    const int step = frame()->CascadeStep();
    ASSERT_GE(step, 20);
    frame()->resize(frame()->size() - mdi->viewport()->size() + child + QSize(2 * step + 10, 2 * step + 10));
    Flush();
    const QRect area = mdi->viewport()->rect();
    auto open = [&](const std::string& name) {
        WavDoc* d = app->OpenDocumentFile(WriteWav(name));
        EXPECT_NE(d, nullptr);
        Flush();
        return d ? d->SourceFrame() : nullptr;
    };
    EXPECT_EQ(source->pos(), QPoint(0, 0));
    WavFrame* second = open("second.wav");
    WavFrame* third = open("third.wav");
    ASSERT_TRUE(second && third);
    // Each steps aside from the one before, so that its caption shows.
    EXPECT_EQ(second->pos(), QPoint(step, step));
    EXPECT_EQ(third->pos(), QPoint(2 * step, 2 * step));
    for (WavFrame* f : {source, second, third}) {
        EXPECT_EQ(f->size(), child);
        EXPECT_TRUE(area.contains(f->geometry())) << f->windowTitle().toStdString();
    }
    // A place a closed source left is taken again; further down the
    // cascade a window is made smaller rather than leave the workspace.
    second->close();
    Flush();
    WavFrame* fourth = open("fourth.wav");
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->pos(), QPoint(step, step));
    WavFrame* fifth = open("fifth.wav");
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->pos(), QPoint(3 * step, 3 * step));
    EXPECT_EQ(fifth->geometry().bottomRight(), area.bottomRight());
}

TEST_F(WavDocTest, AFileOpenedAfterTheModulesBarMovedAWindowBackLeavesItsCaptionInView) {
    const int step = frame()->CascadeStep();
    ASSERT_GE(step, frame()->CaptionHeight());
    WavFrame* second = OpenSource("second.wav");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->pos(), QPoint(step, step));
    // The second window reaches half a step past the room the widened bar
    // leaves, the first ends inside it.
    const int narrowed = WorkspaceWidthBesideWideModule();
    ASSERT_GT(narrowed, std::max(LeastSizeOf(second).width(), LeastSizeOf(source).width()) + step);
    source->resize(narrowed - step, source->height());
    second->resize(narrowed - step / 2, second->height());
    ASSERT_TRUE(OpenWideModule());
    ASSERT_EQ(frame()->MdiArea()->viewport()->width(), narrowed);
    // Moved back left by the half step, at its height.
    ASSERT_EQ(second->pos(), QPoint(step - step / 2, step));
    ASSERT_EQ(source->pos(), QPoint(0, 0));

    WavFrame* third = OpenSource("third.wav");
    ASSERT_TRUE(third);
    EXPECT_EQ(CaptionsUnder(third), QStringList()) << third->x() << "," << third->y();
    EXPECT_EQ(third->pos(), QPoint(2 * step, 2 * step));
    EXPECT_TRUE(frame()->MdiArea()->viewport()->rect().contains(third->geometry()));
}

TEST_F(WavDocTest, AFileOpenedBesideALongSignalsWindowLeavesItsCaptionInView) {
    // A 20-minute signal's window, made as narrow as the workspace and moved to
    // its left edge by the widened Modules Bar.
    const int step = frame()->CascadeStep();
    WavFrame* twenty = OpenSource("twenty minutes.wav", 20 * 60 * 2000, 2000);
    ASSERT_TRUE(twenty);
    ASSERT_EQ(twenty->View()->GetWav()->m_frames, 20 * 60 * 2000);
    ASSERT_EQ(twenty->pos(), QPoint(step, step));
    const int narrowed = WorkspaceWidthBesideWideModule();
    ASSERT_GT(narrowed, LeastSizeOf(twenty).width() + step);
    twenty->resize(narrowed + step, twenty->height());
    ASSERT_TRUE(OpenWideModule());
    ASSERT_EQ(twenty->geometry(), QRect(0, step, narrowed, twenty->height()));

    // The new window lands neither over its caption nor over the first's.
    WavFrame* opened = OpenSource("opened.wav");
    ASSERT_TRUE(opened);
    EXPECT_EQ(CaptionsUnder(opened), QStringList()) << opened->x() << "," << opened->y();
    EXPECT_TRUE(frame()->MdiArea()->viewport()->rect().contains(opened->geometry()));
}

TEST_F(WavDocTest, ADerivedSignalMadeASourceLeavesItsSourcesCaptionInView) {
    // The second source, with a derived window below it, moved back left by
    // the widened Modules Bar.
    const int step = frame()->CascadeStep();
    WavFrame* second = OpenSource("second.wav");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->pos(), QPoint(step, step));
    auto w = std::make_unique<Wav>();
    ASSERT_TRUE(w->CreateFrom(second->View()->GetWav(), false, WavKindDerived));
    w->m_name = "derived";
    WavFrame* derived = second->Document()->OpenWindowForWav(w.release(), second->View());
    ASSERT_TRUE(derived);
    Flush();
    const int narrowed = WorkspaceWidthBesideWideModule();
    ASSERT_GT(narrowed, LeastSizeOf(second).width() + step);
    source->resize(narrowed - step, source->height());
    second->resize(narrowed - step / 2, second->height());
    ASSERT_TRUE(OpenWideModule());
    ASSERT_EQ(second->pos(), QPoint(step - step / 2, step));

    // Dropped on "Wavelore workspace" in the Tree Bar.
    emit frame()->GetTreeBar()->Tree()->setAsSourceRequested(derived->View());
    Flush();
    ASSERT_EQ(app->Documents().size(), 3u);
    WavFrame* made = app->Documents()[2]->SourceFrame();
    ASSERT_TRUE(made);
    EXPECT_EQ(CaptionsUnder(made), QStringList()) << made->x() << "," << made->y();
    EXPECT_TRUE(frame()->MdiArea()->viewport()->rect().contains(made->geometry()));
}

TEST_F(WavDocTest, ASignalWindowKeepsTheLeastSizeAtWhichItsLegendAndTitlesStayApart) {
    // A workspace narrower than the legend line of a pitch analysis' output.
    QMdiArea* mdi = frame()->MdiArea();
    const QSize child = frame()->DefaultChildSize();
    const QSize narrow = frame()->size() - mdi->viewport()->size() + QSize(300, 2 * child.height() + 60);
    frame()->resize(narrow);
    Flush();
    const QRect area = mdi->viewport()->rect();
    WavDoc* stereoDoc = app->OpenDocumentFile(WriteWav("stereo.wav", 2));
    ASSERT_NE(stereoDoc, nullptr);
    // An output of parent's signal with six tracks, opened as a module's output is.
    auto openWithTracks = [&](WavDoc* d, const std::string& name) {
        auto w = std::make_unique<Wav>();
        EXPECT_TRUE(w->CreateFrom(d->SourceFrame()->View()->GetWav(), false, WavKindDerived));
        w->m_name = name;
        const bool stereo = w->m_channels == 2;
        EXPECT_TRUE(w->AllocTracks(6, "Signal"));
        for (const char* label :
             {"Auto-correlation", "Cross-correlation", "Cepstrum", "AMDF", "VAD Decision", "V/U Decision"}) {
            int16_t *left = nullptr, *right = nullptr;
            const uint8_t style = TrackStylePolyline | TrackFlagAllZooms;
            EXPECT_TRUE(stereo ? w->AddTrack16Stereo(label, style, &left, &right) : w->AddTrack16(label, style, &left));
            for (int64_t i = 0; i < w->m_frames; ++i) {
                if (left) left[i] = static_cast<int16_t>(i % 500);
                if (right) right[i] = static_cast<int16_t>(-(i % 500));
            }
        }
        WavFrame* f = d->OpenWindowForWav(w.release(), d->SourceFrame()->View());
        Flush();
        return f;
    };
    // The view is at least its least size, the texts lie inside its client
    // and the legend line of each half ends before the unit title beside it
    // (a text centred in the legend's rows) starts.
    auto expectApart = [&](WavFrame* f, const std::string& when) {
        WavView* v = f->View();
        const QSize least = v->LeastClientSize();
        EXPECT_GE(v->viewport()->width(), least.width()) << when;
        EXPECT_GE(v->viewport()->height(), least.height()) << when;
        v->RenderImage();
        const QRect client = v->viewport()->rect();
        const int halves = v->GetWav()->m_channels;
        EXPECT_EQ(v->LegendRects().size(), v->ViewKind() == ViewKindWaveform ? static_cast<size_t>(halves) : 0u)
            << when;
        for (const QRect& legend : v->LegendRects()) {
            EXPECT_TRUE(client.contains(legend)) << when;
            int beside = 0;
            for (const QRect& text : v->AxisTextRects()) {
                const int middle = text.center().y();
                if (middle < legend.top() || middle > legend.bottom()) continue;
                ++beside;
                EXPECT_LT(legend.right(), text.left())
                    << when << ": legend to x " << legend.right() << ", title from x " << text.left();
            }
            EXPECT_EQ(beside, 1) << when;
        }
        for (const QRect& text : v->AxisTextRects()) EXPECT_TRUE(client.contains(text)) << when;
    };

    for (WavDoc* d : {doc, stereoDoc}) {
        frame()->resize(narrow);
        Flush();
        ASSERT_EQ(mdi->viewport()->rect(), area);
        WavFrame* f = openWithTracks(d, d == doc ? "mono pitch" : "stereo pitch");
        ASSERT_TRUE(f && f->View());
        WavView* v = f->View();
        const std::string what = d == doc ? "mono" : "stereo";
        // Placed in a workspace narrower than that, the window keeps the least
        // size and starts at its left edge.
        const QSize least = v->LeastClientSize();
        ASSERT_GT(least.width(), area.width()) << what;
        EXPECT_GE(v->viewport()->width(), least.width()) << what;
        EXPECT_EQ(f->x(), 0) << what;
        EXPECT_GE(f->y(), 0) << what;
        expectApart(f, what + ", opened");

        // In a wide workspace again, the frame takes no size below the view's
        // least size (the size a user's resizing stops at).
        frame()->resize(1200, 860);
        Flush();
        const QSize frameLeast = f->minimumSizeHint();
        EXPECT_GE(frameLeast.width(), v->minimumWidth()) << what;
        EXPECT_GE(frameLeast.height(), v->minimumHeight()) << what;
        f->resize(frameLeast);
        Flush();
        EXPECT_GE(v->viewport()->width(), least.width()) << what;
        expectApart(f, what + ", at the least size, seconds");
        // The other unit title and the spectrogram (its colour scale above
        // the title band) keep their least sizes too.
        v->SetXAxisUnit(1);
        Flush();
        expectApart(f, what + ", samples");
        v->SetViewKind(ViewKindSpectrogram);
        Flush();
        expectApart(f, what + ", spectrogram");
        // The colour scale of each half ends above its title band.
        EXPECT_GE(v->viewport()->height() / v->GetWav()->m_channels,
                  signal_layout::kSpectrogramScaleRows + signal_layout::kTitleBand)
            << what;
    }
}

TEST_F(WavDocTest, ClosingFollowsTheTreeOfDerivedWindows) {
    WavFrame* a = Derive(source, "a");
    WavFrame* b = Derive(source, "b");
    WavFrame* c = Derive(a, "c");
    Q_UNUSED(b);
    QPointer<WavView> cView = c->View();

    c->close();
    EXPECT_EQ(OpenTitles(), QStringList({"speech", "a", "b"}));
    Flush();
    EXPECT_TRUE(cView.isNull());  // the view went with its frame

    WavFrame* d = Derive(a, "d");
    Q_UNUSED(d);
    a->close();  // takes d with it
    EXPECT_EQ(OpenTitles(), QStringList({"speech", "b"}));
    Flush();

    WavFrame* e = Derive(source, "e");
    Derive(e, "f");
    doc->OnCloseDerivedWindows();
    EXPECT_EQ(OpenTitles(), QStringList({"speech"}));
    Flush();

    // Closing the source closes everything and the document.
    Derive(Derive(source, "g"), "h");
    QPointer<WavDoc> docAlive(doc);
    source->close();
    Flush();
    EXPECT_TRUE(docAlive.isNull());
    EXPECT_TRUE(app->Documents().isEmpty());
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(frame()->GetTreeBar()->Tree()->RootItem()->childCount(), 0);
    EXPECT_FALSE(frame()->IsDocumentMenuShown());
    EXPECT_EQ(frame()->GetSelectedView(), nullptr);
}

TEST_F(WavDocTest, WindowCommandsReachTheActiveFrame) {
    WavFrame* a = Derive(source, "a");
    Derive(a, "b");
    frame()->MdiArea()->setActiveSubWindow(source);
    frame()->OnCommand(ID_CLOSE_DERIVED);
    EXPECT_EQ(OpenTitles(), QStringList({"speech"}));
    Flush();
    // "Set as Source Signal" is offered only for a signal that is not a source.
    frame()->UpdateCommandUi();
    EXPECT_FALSE(frame()->Action(ID_SET_AS_SOURCE)->isEnabled());
    EXPECT_FALSE(frame()->Action(ID_FIND_PARENT)->isEnabled());
    WavFrame* x = Derive(source, "x");
    frame()->MdiArea()->setActiveSubWindow(x);
    frame()->UpdateCommandUi();
    EXPECT_TRUE(frame()->Action(ID_SET_AS_SOURCE)->isEnabled());
    EXPECT_TRUE(frame()->Action(ID_FIND_PARENT)->isEnabled());
    frame()->OnCommand(ID_SET_AS_SOURCE);
    ASSERT_EQ(app->Documents().size(), 2);
    const Wav* copy = app->Documents()[1]->SourceFrame()->View()->GetWav();
    EXPECT_EQ(copy->m_name, "x");
    EXPECT_EQ(copy->GetKind(), WavKindSource);
    EXPECT_EQ(copy->m_frames, x->View()->GetWav()->m_frames);
    frame()->MdiArea()->setActiveSubWindow(x);
    frame()->OnCommand(ID_WINDOW_CLOSE);
    EXPECT_EQ(OpenTitles(), QStringList({"speech"}));
}

TEST_F(WavDocTest, AnOutputWithoutMainLabelOpensTracksOnlyAndNoSignalOpensNothing) {
    WavFrame* t = Derive(source, "tracks", "");
    EXPECT_EQ(t->ViewMode(), WavFrame::Mode::TracksOnly);
    // A tracks-only window stands for the window it hangs under.
    EXPECT_EQ(frame()->GetSelectedView(), source->View());

    EXPECT_EQ(doc->OpenWindowForWav(nullptr, source->View()), nullptr);
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(doc->Frames().size(), 2);
    EXPECT_EQ(doc->NextWindowNumber(), 1);
}

TEST_F(WavDocTest, SignalInformationShowsTheFiguresAndClearsTheStringOnYes) {
    Wav* wav = source->View()->GetWav();
    wav->m_info = "made by a test\r\nsecond line";
    auto* dlg = new SampleInfo(source->View());
    auto text = [dlg](int id) { return dlg->findChild<QLabel*>(QString::number(id))->text(); };
    EXPECT_EQ(dlg->windowTitle(), "Signal Information");
    EXPECT_EQ(text(IDC_INFO_NAME), "speech");
    EXPECT_EQ(text(IDC_INFO_SAMPLES), "800");
    EXPECT_EQ(text(IDC_INFO_CHANNELS), "1");
    EXPECT_EQ(text(IDC_INFO_BITS), "16");
    EXPECT_EQ(text(IDC_INFO_BLOCK_ALIGN), "2");
    EXPECT_EQ(text(IDC_INFO_RATE), "8000");
    EXPECT_EQ(text(IDC_INFO_BYTES), "1600");
    EXPECT_EQ(text(IDC_INFO_SECONDS), "0.10");
    EXPECT_EQ(text(IDC_INFO_PEAK), QString::number(wav->m_peak));
    auto* clear = dlg->findChild<QPushButton*>("1236");
    ASSERT_TRUE(clear->isEnabled());

    notifier.answer = false;
    clear->click();
    EXPECT_EQ(wav->m_info, "made by a test\r\nsecond line");
    notifier.answer = true;
    clear->click();
    ASSERT_EQ(notifier.questions.size(), 2u);
    EXPECT_EQ(notifier.questions[0], "Are you sure you want to clear this string?");
    EXPECT_TRUE(wav->m_info.empty());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("1020")->toPlainText().isEmpty());
    delete dlg;

    // Cleared, the string stays empty in a later save.
    const std::string out = files.File("saved.wav");
    ASSERT_TRUE(wav->SaveFile(out));
    Wav back;
    ASSERT_TRUE(back.LoadFile(out, WavKindSource));
    EXPECT_TRUE(back.m_info.empty());
}

TEST_F(WavDocTest, SignalInformationSurvivesItsViewClosingDuringTheQuestion) {
    WavFrame* a = Derive(source, "a");
    a->View()->GetWav()->m_info = "text";
    QPointer<SampleInfo> dlg = new SampleInfo(a->View());
    // A notifier whose question closes the window, as a box's event loop could.
    struct ClosingNotifier : Notifier {
        WavFrame* victim;
        void Show(const std::string&, const std::string&, BoxIcon) override {}
        bool Ask(const std::string&, const std::string&) override {
            victim->close();
            Flush();
            return true;
        }
    } closing;
    closing.victim = a;
    Notifier* previous = SetNotifier(&closing);
    dlg->findChild<QPushButton*>("1236")->click();
    SetNotifier(previous);
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(OpenTitles(), QStringList({"speech"}));
}
