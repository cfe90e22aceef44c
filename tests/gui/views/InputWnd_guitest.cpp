// The interactive input window on a generated signal's view, in a started
// Wavelore: clicks, drags and keys edit the points and report them to the
// owner; closing and the view's end report INPUTWND_CLOSED; EXTERN_ZOOM_IN
// zooms the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>

#include "gui/app/AppFixture.h"
#include "gui/app/RegisteredMessages.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/ColorRef.h"
#include "gui/views/InputWnd.h"
#include "gui/views/WavView.h"

using app_testing::AppTest;

namespace {

// The Wave Generator's side: logs what arrives and, like the generator, lets
// the view forget a window that closes itself.
class Owner : public QObject {
public:
    struct Entry {
        unsigned id;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Entry> log;
    QPointer<WavView> view;

    std::vector<Entry> Of(unsigned id) const {
        std::vector<Entry> out;
        for (const Entry& e : log)
            if (e.id == id) out.push_back(e);
        return out;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != RegisteredMessageEvent::Type()) return QObject::event(e);
        const RegisteredMessage& m = static_cast<RegisteredMessageEvent*>(e)->message;
        log.push_back({m.id, m.wParam, m.lParam});
        if (m.id == WM_INPUTWND_CLOSED && view) {
            if (m.wParam)
                view->DetachInputWnd();
            else
                view->CloseInputWnd();
        }
        return true;
    }
};

class InputWndTest : public AppTest {
protected:
    // Client 440 x 330: a 400 x 300 plot; 0 .. 4000 Hz over it (10 Hz a
    // pixel), amplitudes 0 .. 30000 (100 a pixel).
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_NE(app->OpenGeneratedSignal(testing_support::MakeWav16(std::vector<int16_t>(8000, 0)).release()),
                  nullptr);
        view = frame()->ActiveView();
        ASSERT_NE(view, nullptr);
        owner.view = view;
        view->OpenInputWnd(&owner, "Sine waves", "Freq", "Amp", 4000, 0, 30000, 0);
        wnd = view->InputWnd();
        ASSERT_NE(wnd, nullptr);
        QApplication::processEvents();
        SetClientSize(440, 330);
    }
    void TearDown() override {
        owner.view = nullptr;
        AppTest::TearDown();
    }

    void SetClientSize(int w, int h) {
        QWidget* c = wnd->Client();
        wnd->resize(wnd->size() + QSize(w, h) - c->size());
        QApplication::processEvents();
        ASSERT_EQ(c->size(), QSize(w, h));
    }

    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* c = wnd->Client();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent ev(type, QPointF(pos), c->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(c, &ev);
    }
    void Click(QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, pos, button);
        Mouse(QEvent::MouseButtonRelease, pos, button);
    }
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, (from + to) / 2);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent ev(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(wnd->Client(), &ev);
    }
    std::vector<std::pair<int, int>> Points() const {
        std::vector<std::pair<int, int>> out;
        for (const CInputWnd::s& p : wnd->Points()) out.emplace_back(p.frequency, p.amplitude);
        return out;
    }
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (const CInputWnd::s& p : wnd->Points()) out.push_back(p.selected);
        return out;
    }

    Owner owner;
    WavView* view = nullptr;
    QPointer<CInputWnd> wnd;
};

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(InputWndTest, OpensOnceAsAChildOfTheMainFrame) {
    EXPECT_EQ(wnd->windowTitle(), "Interactive Input Window");
    EXPECT_EQ(wnd->mdiArea(), frame()->MdiArea());
    EXPECT_EQ(wnd->ParentView(), view);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(wnd->x(), 0);
    EXPECT_EQ(wnd->y(), frame()->DefaultChildSize().height());
    view->OpenInputWnd(&owner, "Other", "x", "y", 1, 0, 1, 0);
    EXPECT_EQ(view->InputWnd(), wnd.data());
    EXPECT_EQ(wnd->Caption(), "Sine waves");
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(InputWndTest, ClicksAddPointsAndPostUpdateModule) {
    Click({140, 0});  // 1000 Hz at the top: amplitude 30000
    Click({90, 250});  // 500 Hz, 5000
    EXPECT_EQ(Points(), (Pairs{{500, 5000}, {1000, 30000}}));  // the newest first
    EXPECT_TRUE(owner.log.empty()) << "posted, not sent";
    QApplication::processEvents();
    const auto updates = owner.Of(WM_UPDATE_MODULE);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].lParam, 30000 * 65536 + 1000);
    EXPECT_EQ(updates[0].wParam, 0u);
    EXPECT_EQ(LowWord(updates[1].lParam), 500);
    EXPECT_EQ(HighWord(updates[1].lParam), 5000);

    // Nothing outside the plot (left margin, bottom axis, right edge), and a
    // press and release three pixels apart is a drag, not a click.
    owner.log.clear();
    Click({20, 100});
    Click({200, 300});
    Click({440, 100});
    Mouse(QEvent::MouseButtonPress, {200, 100});
    Mouse(QEvent::MouseButtonRelease, {203, 100});
    Click({202, 102}, Qt::RightButton);
    QApplication::processEvents();
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_TRUE(owner.log.empty());
    // A release within two pixels still counts as a click.
    Mouse(QEvent::MouseButtonPress, {200, 100});
    Mouse(QEvent::MouseButtonRelease, {202, 102});
    EXPECT_EQ(Points().front(), std::make_pair(1620, 19800));
}

TEST_F(InputWndTest, DragSelectsCtrlASelectsAllDeletePostsDeleteEntry) {
    wnd->AddPoint(1000, 10000);  // at (140, 200)
    wnd->AddPoint(2000, 20000);  // at (240, 100)
    wnd->AddPoint(3000.7f, 15000.9f);  // truncated; at (340, 150)
    EXPECT_EQ(Points(), (Pairs{{3000, 15000}, {2000, 20000}, {1000, 10000}}));
    QApplication::processEvents();
    EXPECT_TRUE(owner.log.empty()) << "the list's own edits are not reported back";

    Drag({220, 80}, {260, 120});
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 0}));
    Drag({100, 20}, {110, 30});  // a band that covers no point
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 0}));
    Drag({360, 160}, {320, 140});  // dragged up and to the left
    EXPECT_EQ(Selected(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Points().size(), 3u) << "a drag adds nothing";

    // Selected points are drawn red.
    const QImage img = wnd->RenderImage();
    EXPECT_EQ(QColor(img.pixel(240, 100)), ColorFromRef(0x0000FF));
    EXPECT_EQ(QColor(img.pixel(140, 200)), ColorFromRef(0xFFC864));

    Click({300, 250}, Qt::RightButton);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 0, 0}));
    Key(Qt::Key_A);  // without Ctrl: nothing
    EXPECT_EQ(Selected(), (std::vector<int>{0, 0, 0}));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 1, 1}));
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Points().empty());
    QApplication::processEvents();
    const auto deletes = owner.Of(WM_DELETE_ENTRY);
    ASSERT_EQ(deletes.size(), 3u);  // one per point, in list order
    EXPECT_EQ(deletes[0].lParam, MakeLong(3000, 15000));
    EXPECT_EQ(deletes[1].lParam, MakeLong(2000, 20000));
    EXPECT_EQ(deletes[2].lParam, MakeLong(1000, 10000));
}

TEST_F(InputWndTest, DragLeavingThePlotSelectsNothing) {
    wnd->AddPoint(1000, 10000);
    Mouse(QEvent::MouseButtonPress, {120, 180});
    Mouse(QEvent::MouseMove, {150, 220});
    Mouse(QEvent::MouseMove, {150, 306});  // at the plot bottom + 5 the drag ends
    Mouse(QEvent::MouseButtonRelease, {150, 210});
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
}

TEST_F(InputWndTest, ListEditsFromTheViewTouchTheFirstEqualPoint) {
    view->AddInputPoint(1000, 100);
    view->AddInputPoint(1000, 100);
    view->AddInputPoint(500, 50);
    view->MoveInputPoint(700, 70, 1000, 100);
    EXPECT_EQ(Points(), (Pairs{{500, 50}, {700, 70}, {1000, 100}}));
    view->RemoveInputPoint(1000, 100);
    view->RemoveInputPoint(1234, 1);  // no such point
    EXPECT_EQ(Points(), (Pairs{{500, 50}, {700, 70}}));
}

TEST_F(InputWndTest, HoverTextAndCopy) {
    EXPECT_EQ(wnd->HoverText({140, 100}), "Freq: 1000, Amp: 20000");
    EXPECT_EQ(wnd->HoverText({30, 100}), "");
    EXPECT_EQ(wnd->HoverText({140, 310}), "");
    frame()->MdiArea()->setActiveSubWindow(wnd);
    frame()->OnCommand(ID_EDIT_COPY);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(440, 330));
    EXPECT_EQ(QColor(copied.pixel(300, 50)).rgb() & 0xFFFFFF, ColorFromRef(0xFFAF50).rgb() & 0xFFFFFF);
}

TEST_F(InputWndTest, ClosingSendsOneThenZeroAndTheViewForgetsTheWindow) {
    frame()->MdiArea()->setActiveSubWindow(wnd);
    frame()->OnCommand(ID_WINDOW_CLOSE);
    // Sent: the owner knows at once, before the window goes.
    ASSERT_EQ(owner.log.size(), 1u);
    EXPECT_EQ(owner.log[0].id, WM_INPUTWND_CLOSED);
    EXPECT_EQ(owner.log[0].wParam, 1u);
    EXPECT_EQ(owner.log[0].lParam, 0);
    EXPECT_EQ(view->InputWnd(), nullptr);
    Flush();
    EXPECT_TRUE(wnd.isNull());
    ASSERT_EQ(owner.log.size(), 2u);
    EXPECT_EQ(owner.log[1].id, WM_INPUTWND_CLOSED);
    EXPECT_EQ(owner.log[1].wParam, 0u);

    // An owner that does not detach: the view forgets the window all the same.
    owner.view = nullptr;
    view->OpenInputWnd(&owner, "Again", "Freq", "Amp", 4000, 0, 30000, 0);
    QPointer<CInputWnd> second = view->InputWnd();
    second->close();
    Flush();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(view->InputWnd(), nullptr);
}

TEST_F(InputWndTest, TheViewClosesItsWindow) {
    view->CloseInputWnd();
    EXPECT_TRUE(wnd.isNull());
    ASSERT_EQ(owner.log.size(), 1u);
    EXPECT_EQ(owner.log[0].wParam, 0u);

    // Destroying the view (its document closed) takes the window with it.
    owner.log.clear();
    view->OpenInputWnd(&owner, "Again", "Freq", "Amp", 4000, 0, 30000, 0);
    wnd = view->InputWnd();
    WavFrame* signalFrame = WavFrame::Of(view);
    ASSERT_NE(signalFrame, nullptr);
    signalFrame->close();
    Flush();
    EXPECT_TRUE(wnd.isNull());
    ASSERT_EQ(owner.Of(WM_INPUTWND_CLOSED).size(), 1u);
    EXPECT_EQ(owner.Of(WM_INPUTWND_CLOSED)[0].wParam, 0u);

    // An owner that is gone hears nothing and breaks nothing.
    ASSERT_NE(app->OpenGeneratedSignal(testing_support::MakeWav16(std::vector<int16_t>(100, 0)).release()), nullptr);
    WavView* other = frame()->ActiveView();
    auto shortLived = std::make_unique<Owner>();
    other->OpenInputWnd(shortLived.get(), "c", "x", "y", 1, 0, 1, 0);
    shortLived.reset();
    other->CloseInputWnd();
    EXPECT_EQ(other->InputWnd(), nullptr);
}

TEST_F(InputWndTest, TinyWindowsAndEmptyRangesDivideByNothing) {
    // A client smaller than the margins, then axis ranges of zero width.
    wnd->AddPoint(1000, 10000);
    SetClientSize(30, 20);
    int f = -1, a = -1;
    wnd->FromClient({10, 10}, f, a);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(a, 0);
    EXPECT_FALSE(wnd->RenderImage().isNull());
    view->CloseInputWnd();
    view->OpenInputWnd(&owner, "Flat", "Freq", "Amp", 0, 0, 0, 0);
    wnd = view->InputWnd();
    SetClientSize(440, 330);
    wnd->AddPoint(5, 5);
    EXPECT_EQ(wnd->ToClient(5, 5), QPoint(40, 300));
    Click({140, 100});
    EXPECT_EQ(Points().front(), std::make_pair(0, 0));
    EXPECT_FALSE(wnd->RenderImage().isNull());
}

TEST_F(InputWndTest, ExternZoomInZoomsTheView) {
    // The view's client width less the margin spans 800 of the 8000 samples.
    const int64_t W = view->viewport()->width();
    EXPECT_EQ(SendRegisteredMessage(view, WM_EXTERN_ZOOM_IN, 800, 0), 0);
    EXPECT_EQ(view->TotalWidth(), (W - 40) * 8000 / 800 + 40);
    EXPECT_EQ(view->ScrollX(), 0);
    EXPECT_FALSE(view->IsFitToWindow());
    // 0 gives the largest zoom; posted, it acts from the event loop.
    PostRegisteredMessage(view, WM_EXTERN_ZOOM_IN, 0, 0);
    EXPECT_EQ(view->TotalWidth(), (W - 40) * 8000 / 800 + 40);
    QApplication::processEvents();
    EXPECT_EQ(view->TotalWidth(), 20 * 8000 + 40);
    // Other messages leave the view alone.
    EXPECT_EQ(SendRegisteredMessage(view, WM_UPDATE_MODULE, 800, 0), 0);
    EXPECT_EQ(view->TotalWidth(), 20 * 8000 + 40);
}

TEST(InputWndAlone, ViewWithoutMainFrameWarnsAndOpensAllTheSame) {
    testing_support::RecordingNotifier notifier;
    auto view = std::make_unique<WavView>(nullptr, testing_support::MakeWav16({1, 2, 3}).release(), nullptr);
    QObject owner;
    view->OpenInputWnd(&owner, "c", "x", "y", 100, 0, 100, 0);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Can't find main frame while creating segment window");
    QPointer<CInputWnd> wnd = view->InputWnd();
    ASSERT_FALSE(wnd.isNull());
    view.reset();
    EXPECT_TRUE(wnd.isNull());
}
