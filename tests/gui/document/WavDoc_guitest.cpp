// Documents and child frames: window numbers, the closing rules over a tree
// of derived windows, and the "Signal Information" dialog.
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "gui/app/AppFixture.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/SampleInfo.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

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
