// The Tree Bar: items of signal and graph windows, what the selection stands
// for, hidden marks, clicks and dropping a window on the root item.
#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "gui/app/CDockableInfo.h"

#include "gui/app/AppFixture.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

// Each test starts the application, installs a RecordingModuleHost on the frame so broadcasts to
// the modules can be read back, opens speech.wav as a document and keeps the frame's tree bar for
// queries.
class TreeBarTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        // The fixture owns the host and the frame only receives its address, so TearDown must
        // unset it before the fixture and its host go away.
        host = std::make_unique<RecordingModuleHost>();
        frame()->SetModuleHost(host.get());
        doc = app->OpenDocumentFile(WriteWav("speech.wav"));
        ASSERT_NE(doc, nullptr);
        tree = frame()->GetTreeBar();
    }
    void TearDown() override {
        frame()->SetModuleHost(nullptr);
        AppTest::TearDown();
    }
    // Ownership of the new signal passes to the document through release(); the returned frame's
    // tree item is expected under the parent's item.
    WavFrame* Derive(WavFrame* parent, const std::string& name) {
        auto w = std::make_unique<Wav>();
        EXPECT_TRUE(w->CreateFrom(parent->View()->GetWav(), false, WavKindDerived));
        w->m_name = name;
        return doc->OpenWindowForWav(w.release(), parent->View());
    }
    QTreeWidgetItem* ItemOf(QWidget* w) const { return tree->Tree()->FindItem(w); }
    // Sends a press then a release at the centre of the item's rectangle to the viewport, as a
    // real click would. The press reports the button as held and the release reports no buttons.
    void Press(QTreeWidgetItem* item, Qt::MouseButton button) {
        CXtreeCtrl* t = tree->Tree();
        const QPoint p = t->visualItemRect(item).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, t->viewport()->mapToGlobal(p), button, button, Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, t->viewport()->mapToGlobal(p), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &release);
    }

    std::unique_ptr<RecordingModuleHost> host;
    WavDoc* doc = nullptr;
    CDockableTree* tree = nullptr;
};

// A stand-in graph window that records the context-menu requests it receives.
class FakeGraph : public QWidget {
public:
    // Counts context-menu events, so a test can tell whether a right click in the tree reached
    // this window.
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

}  // namespace

// The tree mirrors derivation: source under the root, a under source, b under a, and the parent of
// a new item is expanded.
TEST_F(TreeBarTest, WindowsHangUnderTheWindowTheyWereDerivedFrom) {
    WavFrame* source = doc->SourceFrame();
    WavFrame* a = Derive(source, "a");
    WavFrame* b = Derive(a, "b");
    QTreeWidgetItem* root = tree->Tree()->RootItem();
    EXPECT_EQ(root->text(0), "Wavelore workspace");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0), ItemOf(source->View()));
    EXPECT_EQ(ItemOf(a->View())->parent(), ItemOf(source->View()));
    EXPECT_EQ(ItemOf(b->View())->parent(), ItemOf(a->View()));
    EXPECT_TRUE(ItemOf(a->View())->isExpanded());
    // The newest window is selected and the modules were told its signal.
    EXPECT_EQ(tree->Tree()->currentItem(), ItemOf(b->View()));
    ASSERT_FALSE(host->broadcasts.empty());
    EXPECT_EQ(host->broadcasts.back(), b->View()->GetWav());
    EXPECT_EQ(frame()->GetSelectedWav(), b->View()->GetWav());

    // Adding a view twice changes nothing.
    tree->AddView(b->View());
    // A second AddView for a view that already has an item must not add a second child under a.
    EXPECT_EQ(ItemOf(a->View())->childCount(), 1);
}

TEST_F(TreeBarTest, SelectionStandsForTheSignalViewBehindTheItem) {
    WavFrame* source = doc->SourceFrame();
    WavFrame* extra = doc->OpenExtraSpectrogramWindow(source->View());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->View()->GetWav(), source->View()->GetWav());
    EXPECT_EQ(frame()->GetSelectedView(), source->View());  // a further spectrogram stands for its parent

    // A graph window's item stands for its signal view; hiding marks it.
    WavFrame* a = Derive(source, "a");
    // The widget gets its own MDI sub-window, so its item can be selected, marked and closed like
    // a real graph window.
    auto* graph = new FakeGraph;
    graph->setWindowTitle("Pitch");
    QMdiSubWindow* graphWindow = frame()->MdiArea()->addSubWindow(graph);
    // The view is removed and added again with the graph in its list, which is how a graph window
    // gets an item under its signal view.
    tree->RemoveView(a->View());
    tree->AddView(a->View(), {graph});
    QTreeWidgetItem* g = ItemOf(graph);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->text(0), "Pitch");
    tree->Tree()->setCurrentItem(g);
    EXPECT_EQ(frame()->GetSelectedView(), a->View());
    // Marking a window hidden sets a flag in the tree, and selecting that window clears the flag
    // again.
    frame()->MarkWindowHidden(graph);
    EXPECT_TRUE(tree->IsMarkedHidden(graph));
    frame()->SelectView(graph);
    EXPECT_FALSE(tree->IsMarkedHidden(graph));

    // A right click on the graph's item opens the graph window's own menu.
    Press(g, Qt::RightButton);
    EXPECT_EQ(graph->menus, 1);

    // The root item stands for nothing, and selecting it tells the modules nothing.
    const size_t told = host->broadcasts.size();
    Press(tree->Tree()->RootItem(), Qt::LeftButton);
    EXPECT_EQ(tree->Tree()->currentItem(), tree->Tree()->RootItem());
    EXPECT_EQ(frame()->GetSelectedView(), nullptr);
    EXPECT_EQ(host->broadcasts.size(), told);
    Press(tree->Tree()->RootItem(), Qt::RightButton);  // nothing happens
    EXPECT_EQ(graph->menus, 1);

    // Removing the view removes its graph item too.
    graphWindow->close();
    a->close();
    Flush();
    EXPECT_EQ(tree->Tree()->FindItem(graph), nullptr);
}

// A left click on the source item makes its sub-window current and broadcasts its signal. The info
// bar then shows the file name without its extension.
TEST_F(TreeBarTest, AClickBringsTheWindowUpAndTheModulesFollow) {
    WavFrame* source = doc->SourceFrame();
    WavFrame* a = Derive(source, "a");
    EXPECT_EQ(frame()->MdiArea()->currentSubWindow(), a);
    Press(ItemOf(source->View()), Qt::LeftButton);
    EXPECT_EQ(frame()->MdiArea()->currentSubWindow(), source);
    EXPECT_EQ(tree->Tree()->currentItem(), ItemOf(source->View()));
    EXPECT_EQ(host->broadcasts.back(), source->View()->GetWav());
    EXPECT_EQ(frame()->GetInfoBar()->NameBox()->toPlainText(), "speech");
}

// FinishDrop takes the dragged item and the target item. Only a derived window dropped on the root
// does anything: it opens a second document whose source is a source-kind copy placed under the
// root.
TEST_F(TreeBarTest, DroppingADerivedWindowOnTheRootOpensItAsASource) {
    WavFrame* source = doc->SourceFrame();
    WavFrame* a = Derive(source, "a");
    CXtreeCtrl* t = tree->Tree();
    t->FinishDrop(ItemOf(source->View()), t->RootItem());  // a source on the root: nothing
    EXPECT_EQ(app->Documents().size(), 1);
    t->FinishDrop(ItemOf(a->View()), ItemOf(a->View()));   // on itself: nothing
    EXPECT_EQ(app->Documents().size(), 1);
    t->FinishDrop(ItemOf(a->View()), t->RootItem());
    ASSERT_EQ(app->Documents().size(), 2);
    // The newly opened document is second in the application's list.
    WavFrame* copy = app->Documents()[1]->SourceFrame();
    EXPECT_EQ(copy->View()->GetWav()->GetKind(), WavKindSource);
    EXPECT_EQ(ItemOf(copy->View())->parent(), t->RootItem());
    EXPECT_FALSE(t->IsDragging());
}

TEST_F(TreeBarTest, DraggingWithTheMouseEndsInTheDrop) {
    WavFrame* a = Derive(doc->SourceFrame(), "a");
    CXtreeCtrl* t = tree->Tree();
    const QPoint from = t->visualItemRect(ItemOf(a->View())).center();
    const QPoint to = t->visualItemRect(t->RootItem()).center();
    auto send = [t](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, t->viewport()->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(t->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(0, -20), Qt::LeftButton);
    EXPECT_TRUE(t->IsDragging());
    // A picture of the item (its icon and text, in the tree's colours) follows
    // the cursor, its corner 15 pixels below and right of it.
    QLabel* image = t->DragImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isVisible());
    const QImage picture = image->pixmap().toImage();
    EXPECT_GT(picture.width(), t->iconSize().width() + 4);
    EXPECT_GE(picture.height(), t->iconSize().height());
    const QImage icon = ItemOf(a->View())->icon(0).pixmap(t->iconSize()).toImage();
    const QPoint iconAt(1, (picture.height() - icon.height()) / 2);
    int sameAsIcon = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            sameAsIcon += qAlpha(icon.pixel(x, y)) == 255 && picture.pixel(iconAt + QPoint(x, y)) == icon.pixel(x, y);
    EXPECT_GT(sameAsIcon, 20);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    EXPECT_EQ(image->pos(), t->viewport()->mapToGlobal(to) + CXtreeCtrl::DragImageOffset);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_FALSE(t->IsDragging());
    EXPECT_FALSE(image->isVisible());
    EXPECT_EQ(app->Documents().size(), 2);
}

// Removing the source's item also removes a's item beneath it. Adding a again then finds no parent
// item, so a goes to the top level after the root, at index 1.
TEST_F(TreeBarTest, AWindowWhoseParentHasNoItemGoesBesideTheRoot) {
    WavFrame* a = Derive(doc->SourceFrame(), "a");
    tree->RemoveView(doc->SourceFrame()->View());
    tree->RemoveView(a->View());  // went with its parent's item
    tree->AddView(a->View());
    QTreeWidgetItem* item = ItemOf(a->View());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(tree->Tree()->indexOfTopLevelItem(item), 1);
}
