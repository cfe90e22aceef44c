// The signal view's commands inside the running program: they reach the
// active view through the main frame's actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>

#include "gui/app/AppFixture.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavFrame.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

// Opens an 800-frame Speech.wav at 8000 samples per second; the segment test below depends on both
// numbers. Commands are sent through the main frame, which passes them to the active view.
class WavViewCommandsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        doc = app->OpenDocumentFile(WriteWav("Speech.wav", 1, 8000, 800));
        ASSERT_NE(doc, nullptr);
        view = doc->SourceFrame()->View();
        ASSERT_NE(view, nullptr);
    }
    // The command UI is refreshed first, so the action's enabled state matches the current view
    // and selection.
    bool Enabled(int id) {
        frame()->UpdateCommandUi();
        return frame()->Action(id)->isEnabled();
    }
    WavDoc* doc = nullptr;
    WavView* view = nullptr;
};

}  // namespace

// The injected dialog returns queued answers in order. The call records its title, which names the
// signal, and its filter, and the reloaded file must match both the samples and the info text.
TEST_F(WavViewCommandsTest, SaveAsWritesThroughTheInjectedDialog) {
    view->GetWav()->m_info = "made by a test";
    const std::string path = files.File("copy.wav");
    dialogs.answers.push_back(QString::fromStdString(path));
    frame()->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Save the Current Signal (Speech) As...");
    EXPECT_EQ(dialogs.calls[0].filter, "WAV file (*.wav);;All files (*)");
    Wav back;
    ASSERT_TRUE(back.LoadFile(path, WavKindSource));
    EXPECT_EQ(testing_support::SamplesOf(back), testing_support::SamplesOf(*view->GetWav()));
    EXPECT_EQ(back.m_info, "made by a test");

    // Cancel writes nothing; a path that cannot be written gives the box.
    frame()->OnCommand(ID_FILE_SAVE_AS);
    EXPECT_TRUE(notifier.messages.empty());
    // The folder does not exist, so writing fails and exactly one message box is raised.
    dialogs.answers.push_back(QString::fromStdString(files.File("no/such/folder/x.wav")));
    frame()->OnCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Problem with saving the file");
}

// A selection of 100 to 300 yields a 200-frame source, and m_offset keeps 100, where the copy
// began in the original.
TEST_F(WavViewCommandsTest, DuplicateSelectionOpensTheSelectedFramesAsASource) {
    view->SetSelection(100, 300);
    frame()->OnCommand(ID_DUPLICATE_SELECTION);
    ASSERT_EQ(app->Documents().size(), 2);
    const Wav* dup = app->Documents()[1]->SourceFrame()->View()->GetWav();
    EXPECT_EQ(dup->GetKind(), WavKindSource);
    EXPECT_EQ(dup->m_frames, 200);
    EXPECT_EQ(dup->m_offset, 100);
    std::vector<int> all = testing_support::SamplesOf(*view->GetWav());
    EXPECT_EQ(testing_support::SamplesOf(*dup), std::vector<int>(all.begin() + 100, all.begin() + 300));
    EXPECT_EQ(app->Documents()[1]->SourceFrame()->View()->Title(), QString::fromStdString(dup->m_name) + " [Source] - Time Domain View");

    // Without a selection the whole signal; the number goes on.
    frame()->MdiArea()->setActiveSubWindow(doc->SourceFrame());
    // An empty selection (0, 0) duplicates all 800 frames.
    view->SetSelection(0, 0);
    frame()->OnCommand(ID_DUPLICATE_SELECTION);
    ASSERT_EQ(app->Documents().size(), 3);
    const Wav* whole = app->Documents()[2]->SourceFrame()->View()->GetWav();
    EXPECT_EQ(whole->m_frames, 800);

    // The copies are numbered where the file's extension stands, also those
    // of a window derived from the file's signal; a copy's copy counts anew.
    EXPECT_EQ(dup->m_name, "speech_dup1.wav");
    EXPECT_EQ(whole->m_name, "speech_dup2.wav");
    auto w = std::make_unique<Wav>();
    ASSERT_TRUE(w->CreateFrom(view->GetWav(), false, WavKindDerived));
    w->m_name = "Speech (KLMN)";
    WavFrame* derived = doc->OpenWindowForWav(w.release(), view);
    ASSERT_NE(derived, nullptr);
    frame()->MdiArea()->setActiveSubWindow(derived);
    frame()->OnCommand(ID_DUPLICATE_SELECTION);
    ASSERT_EQ(app->Documents().size(), 4);
    EXPECT_EQ(app->Documents()[3]->SourceFrame()->View()->GetWav()->m_name, "speech_dup1.wav (klmn)");
    frame()->MdiArea()->setActiveSubWindow(app->Documents()[1]->SourceFrame());
    frame()->OnCommand(ID_DUPLICATE_SELECTION);
    ASSERT_EQ(app->Documents().size(), 5);
    EXPECT_EQ(app->Documents()[4]->SourceFrame()->View()->GetWav()->m_name, "speech_dup1_dup1.wav");
}

// Set as Source is enabled only for a derived window. The copy opens as a source document with a
// white background and a source title.
TEST_F(WavViewCommandsTest, SetAsSourceOnADerivedWindow) {
    auto w = std::make_unique<Wav>();
    ASSERT_TRUE(w->CreateFrom(view->GetWav(), false, WavKindDerived));
    w->m_name = "out";
    WavFrame* derived = doc->OpenWindowForWav(w.release(), view);
    ASSERT_NE(derived, nullptr);
    frame()->MdiArea()->setActiveSubWindow(derived);
    EXPECT_TRUE(Enabled(ID_SET_AS_SOURCE));
    frame()->OnCommand(ID_SET_AS_SOURCE);
    ASSERT_EQ(app->Documents().size(), 2);
    WavView* copy = app->Documents()[1]->SourceFrame()->View();
    EXPECT_EQ(copy->GetWav()->GetKind(), WavKindSource);
    EXPECT_EQ(copy->BackgroundColor(), QColor(Qt::white));
    EXPECT_EQ(copy->Title(), "out [Source] - Time Domain View");
    frame()->MdiArea()->setActiveSubWindow(doc->SourceFrame());
    EXPECT_FALSE(Enabled(ID_SET_AS_SOURCE));
}

// With no selection, horizontal zoom-in and range playback are disabled, while playing the whole
// signal stays enabled.
TEST_F(WavViewCommandsTest, MenuStatesFollowTheActiveView) {
    EXPECT_FALSE(Enabled(ID_ZOOM_IN_H));
    EXPECT_FALSE(Enabled(ID_PLAY_RANGE));
    EXPECT_TRUE(Enabled(ID_PLAY_ALL));
    view->SetSelection(100, 200);
    EXPECT_TRUE(Enabled(ID_ZOOM_IN_H));
    EXPECT_TRUE(Enabled(ID_PLAY_RANGE));
    frame()->OnCommand(ID_ZOOM_IN_H);
    EXPECT_FALSE(view->IsFitToWindow());
    EXPECT_TRUE(Enabled(ID_ZOOM_OUT_H));
    frame()->OnCommand(ID_ZOOM_FULL);
    EXPECT_TRUE(view->IsFitToWindow());
    // Toggling the axis switches the unit to 1 and checks the samples action. With the grid off,
    // the toggle becomes disabled.
    frame()->OnCommand(ID_TOGGLE_XAXIS);
    EXPECT_EQ(view->XAxisUnit(), 1);
    EXPECT_TRUE(frame()->Action(ID_XAXIS_SAMPLES)->isChecked());
    frame()->OnCommand(ID_GRID);
    EXPECT_FALSE(view->ShowGrid());
    EXPECT_FALSE(Enabled(ID_TOGGLE_XAXIS));

    // The clipboard is cleared first, so the size check proves that the copy put the viewport's
    // image there.
    QApplication::clipboard()->clear();
    frame()->OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QApplication::clipboard()->image().size(), view->viewport()->size());

    // The caller owns the popup. Each action's object name holds its command id in decimal, which
    // is what the loop below matches.
    std::unique_ptr<QMenu> popup(view->CreatePopupMenu());
    ASSERT_TRUE(popup);
    QStringList texts, ids;
    for (QAction* a : popup->actions())
        if (!a->isSeparator()) {
            texts.append(a->text());
            ids.append(a->objectName());
        }
    EXPECT_TRUE(texts.contains("Spectral View Params..."));
    for (int id : {ID_FILE_SAVE_AS, ID_EDIT_COPY, ID_ZOOM_IN_H, ID_SEGMENT_MODE, ID_DUPLICATE_SELECTION})
        EXPECT_TRUE(ids.contains(QString::number(id))) << id;
}

#if __has_include("views/SegmentView.h")
#include <QMdiSubWindow>

#include "gui/views/SegmentView.h"

TEST_F(WavViewCommandsTest, GraphWindowsOpenWithTheViewFollowSegmentsAndCloseWithIt) {
    auto w = std::make_unique<Wav>();
    ASSERT_TRUE(w->CreateFrom(view->GetWav(), false, WavKindDerived));
    w->m_name = "analysed";
    // 800 frames, windows of 200 and a hop of 100 give (800 - 200) / 100 + 1 = 7 segments.
    ASSERT_TRUE(w->AllocSegments(SegmentSetTime, 200, 100, 2, 1));  // 7 segments, hop 100
    for (uint8_t g = 0; g < 2; ++g) {
        ASSERT_TRUE(w->AddSegmentGraph(SegmentSetTime, g, 4, 1, g ? "Second" : "First", "x", "y", false, -1, 1, 0, 3));
        int16_t** seg = nullptr;
        ASSERT_TRUE(w->AddSegmentCurve(SegmentSetTime, g, "c", TrackStylePolyline, &seg));
        // Each of the 7 segments receives 4 values per curve, and the values differ by segment and
        // position.
        for (int s = 0; s < 7; ++s)
            for (int k = 0; k < 4; ++k) seg[s][k] = static_cast<int16_t>(s * 100 + k);
    }
    WavFrame* f = doc->OpenWindowForWav(w.release(), view);
    ASSERT_NE(f, nullptr);
    WavView* v = f->View();
    QApplication::processEvents();
    QList<QWidget*> graphs = v->GraphWindows();
    ASSERT_EQ(graphs.size(), 2);
    auto* first = qobject_cast<SegmentView*>(graphs[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Set(), SegmentSetTime);
    // Tiled under the window: two graphs share thirds of the default width.
    const QSize def = frame()->DefaultChildSize();
    const int n = f->WindowNumber();
    // The graphs lie in the lower part of the window's cascade slot, offset 20 pixels per window
    // number, and each is a third of the default width.
    EXPECT_EQ(first->FrameWidget()->geometry().topLeft(), QPoint(20 * n, 20 * n + def.height() - 2 * def.height() / 3));
    EXPECT_EQ(first->FrameWidget()->width(), def.width() / 3);
    // A new view with time graphs follows time segments; segment mode tells the windows.
    v->RunCommand(ID_SEGMENT_MODE);
    ASSERT_TRUE(v->SegmentMode());
    EXPECT_EQ(v->SegmentSelection(), 1);
    const double P = v->PlotWidth();
    // Sample 350 of 800 is mapped across the plot width, after the left margin. Segment 3 spans
    // samples 300 to 500, which at 8000 per second is 0.0375 to 0.0625 seconds.
    const int x = v->LeftMarginPx() + static_cast<int>(P * 350 / 800.0);  // sample 350: segment 3
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 20), v->viewport()->mapToGlobal(QPointF(x, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &move);
    EXPECT_EQ(v->TimeSegment(), 3);
    EXPECT_EQ(first->Segment(), 3);
    EXPECT_TRUE(first->windowTitle().contains("0.037500-0.062500 Sec")) << first->windowTitle().toStdString();

    // QPointer becomes null when its widget is destroyed. Flush lets the deferred deletions run
    // after the frame closes.
    QPointer<QWidget> g0(graphs[0]), g1(graphs[1]);
    f->close();
    Flush();
    EXPECT_TRUE(g0.isNull());
    EXPECT_TRUE(g1.isNull());
}
#endif
