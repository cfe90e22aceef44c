/*
 * Tests how CExtraWavCtrl fills its combo, gets a second signal from an open window or a file, and
 * reports a missing choice. FakeWindows stands in for the open-signal list. Bench builds a
 * five-item tree and installs that list. It also replaces the control's selector and file dialog
 * with scripted ones, and its destructor puts the previous ones back. Each test activates combo
 * entries, the way a user's pick would, then checks the item text, the Wav that GetSelectedWav
 * returns, and the boxes a RecordingNotifier collected.
 */
#include "gui/framework/CExtraWavCtrl.h"

#include <QComboBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "gui/framework/CWavSelectTree.h"
#include "gui/framework/OpenSignals.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"
#include "gui/views/WavView.h"

using namespace testing_support;

namespace {

// Open windows: "source" with a graph window and a derived "child"; under
// the child a tracks-only window, under that a further derived "grandchild".
struct FakeWindows : OpenSignalList {
    // Owns the views; Close destroys one here while its item stays in items, so the tree keeps
    // listing it.
    std::vector<std::unique_ptr<WavView>> views;
    std::vector<OpenSignalItem> items;
    // Index into items that TreeItems marks as selected; -1 marks none.
    int selected = -1;

    // Gives a view a four-sample mono 8000 Hz signal, or no view when isView is false. parent is
    // an index into items, and -1 makes a root.
    WavView* Add(const std::string& name, int parent, bool normal, bool isView = true) {
        WavView* view = nullptr;
        if (isView) {
            auto wav = MakeWav16({1, 2, 3, 4}, 1, 8000);
            wav->m_name = name;
            views.push_back(std::make_unique<WavView>(nullptr, wav.release(), nullptr));
            view = views.back().get();
        }
        items.push_back(OpenSignalItem{QString::fromStdString(name), view, normal, parent, false});
        return view;
    }
    std::vector<OpenSignalItem> TreeItems() const override {
        auto copy = items;
        // The copy gets the flag, not items itself, so changing selected between calls is enough
        // to move the mark.
        for (size_t i = 0; i < copy.size(); ++i) copy[i].selected = static_cast<int>(i) == selected;
        return copy;
    }
    bool IsViewOpen(const WavView* view) const override {
        for (const auto& v : views)
            if (v.get() == view) return true;
        return false;
    }
    // Does nothing for a view it doesn't hold.
    void Close(WavView* view) {
        for (auto it = views.begin(); it != views.end(); ++it)
            if (it->get() == view) {
                views.erase(it);
                return;
            }
    }
};

struct Bench {
    FakeWindows windows;
    QComboBox combo;
    WavView* source;
    WavView* child;
    WavView* grandchild;
    CExtraWavCtrl::SelectorRunner previousRunner;
    CExtraWavCtrl::FileChooser previousChooser;
    std::vector<QStringList> selectorContents;
    QString pick;        // the item the selector's user picks ("" cancels)
    QString fileAnswer;  // the file dialog's answer ("" cancels)

    // Index 0 is source, 1 is Graph (no view, not normal), 2 is child, 3 is child tracks (not
    // normal), 4 is grandchild. Each parent argument must match these indices.
    Bench() {
        source = windows.Add("source", -1, true);
        windows.Add("Graph", 0, false, false);
        child = windows.Add("child", 0, true);
        windows.Add("child tracks", 2, false);
        grandchild = windows.Add("grandchild", 3, true);
        // Marks child as the Tree Bar's selection, which the selector must start on.
        windows.selected = 2;
        SetOpenSignalList(&windows);
        // Records every tree row as a slash-joined path, with " *" after the current row. An empty
        // pick returns false, as a cancel would; otherwise the runner accepts, and it selects pick
        // only if some row has that exact text.
        previousRunner = CExtraWavCtrl::SetSelectorRunner([this](CWavSelectTree& dlg) {
            QStringList seen;
            for (QTreeWidgetItemIterator it(dlg.Tree()); *it; ++it) {
                QString path = (*it)->text(0);
                for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) path = up->text(0) + "/" + path;
                if (*it == dlg.Tree()->currentItem()) path += " *";
                seen << path;
            }
            selectorContents.push_back(seen);
            if (pick.isEmpty()) return false;
            auto found = dlg.Tree()->findItems(pick, Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) dlg.Tree()->setCurrentItem(found.first());
            dlg.accept();
            return true;
        });
        previousChooser = CExtraWavCtrl::SetFileChooser([this](QWidget*) { return fileAnswer; });
    }
    // Clears the global list before the members are destroyed, and restores the runner and chooser
    // so later tests see the earlier ones.
    ~Bench() {
        SetOpenSignalList(nullptr);
        CExtraWavCtrl::SetSelectorRunner(previousRunner);
        CExtraWavCtrl::SetFileChooser(previousChooser);
    }
    QStringList Items() {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i) out << combo.itemText(i);
        return out;
    }
};

}  // namespace

// Passing true adds the "<None>" placeholder, both first and as a last entry.
TEST(CExtraWavCtrl, ComboStartsWithTheRightPlaceholder) {
    Bench a;
    CExtraWavCtrl withNone(&a.combo, true);
    withNone.FillCombo();
    EXPECT_EQ(a.Items(), (QStringList{"<None>", "From Signal : ...", "From File : ...", "<None>"}));
    EXPECT_EQ(a.combo.currentIndex(), 0);
    RecordingNotifier boxes;
    // Item 0 is "<None>" here, so nothing is chosen and no box is shown.
    EXPECT_EQ(withNone.GetSelectedWav(&a.combo), nullptr);  // no second signal, no box
    EXPECT_TRUE(boxes.messages.empty());

    Bench b;
    CExtraWavCtrl ctrl(&b.combo, false);
    ctrl.FillCombo();
    EXPECT_EQ(b.Items(), (QStringList{"<Make a Choice>", "From Signal : ...", "From File : ..."}));
    EXPECT_EQ(ctrl.GetSelectedWav(&b.combo), nullptr);
    // With a parent, the first call shows one box; the null parent adds none, which leaves exactly
    // one message.
    EXPECT_EQ(ctrl.GetSelectedWav(nullptr), nullptr);  // no parent: no box
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"Please select a signal"});
}

TEST(CExtraWavCtrl, SelectorListsSignalWindowsInTheTreeBarsHierarchy) {
    Bench b;
    CWavSelectTree dlg(nullptr, b.windows.TreeItems());
    QStringList seen;
    for (QTreeWidgetItemIterator it(dlg.Tree()); *it; ++it) seen << (*it)->text(0);
    EXPECT_EQ(seen, (QStringList{"source", "child", "grandchild"}));
    auto grandchild = dlg.Tree()->findItems("grandchild", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(grandchild.size(), 1);
    // "child tracks" isn't normal and gets no row, so grandchild hangs under child.
    EXPECT_EQ(grandchild[0]->parent()->text(0), "child");  // nearest listed ancestor
    EXPECT_EQ(dlg.Tree()->currentItem()->text(0), "child");  // the Tree Bar's selection
    dlg.accept();
    EXPECT_EQ(dlg.GetChosenView(), b.child);
}

// Entry 1 runs the selector, and the picked name then replaces item 0.
TEST(CExtraWavCtrl, ChosenSignalComesAsANewCopyWhileItsWindowIsOpen) {
    Bench b;
    RecordingNotifier boxes;
    CExtraWavCtrl ctrl(&b.combo, false);
    ctrl.FillCombo();
    b.pick = "grandchild";
    emit b.combo.activated(1);
    EXPECT_EQ(b.combo.itemText(0), "grandchild");
    EXPECT_EQ(b.combo.currentIndex(), 0);
    ASSERT_EQ(b.selectorContents.size(), 1u);
    // Only the three normal items appear, and child carries the mark because selected is 2.
    EXPECT_EQ(b.selectorContents[0], (QStringList{"source", "source/child *", "source/child/grandchild"}));

    auto copy = ctrl.GetSelectedWav(&b.combo);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), b.grandchild->GetWav());
    EXPECT_EQ(copy->m_name, "grandchild");
    EXPECT_EQ(copy->GetKind(), WavKindDerived);
    EXPECT_EQ(SamplesOf(*copy), SamplesOf(*b.grandchild->GetWav()));
    // Each call makes a fresh Wav, never the same object twice.
    auto again = ctrl.GetSelectedWav(&b.combo);
    EXPECT_NE(again.get(), copy.get());

    // Cancelling the selector keeps the choice.
    b.pick.clear();
    emit b.combo.activated(1);
    EXPECT_EQ(b.combo.itemText(0), "grandchild");
    EXPECT_EQ(b.combo.currentIndex(), 0);
    b.combo.hidePopup();

    // Its window closes; a new signal at the same place is not taken for it.
    b.windows.Close(b.grandchild);
    // The new view may be allocated where grandchild's was, so the control must check more than
    // the address before it hands out a signal.
    b.windows.Add("newcomer", -1, true);
    EXPECT_EQ(ctrl.GetSelectedWav(&b.combo), nullptr);
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"The signal is not available anymore"});
    // A null parent shows no box, so the count stays one.
    EXPECT_TRUE(ctrl.GetSelectedWav(nullptr) == nullptr);
    EXPECT_EQ(boxes.messages.size(), 1u);
}

// Entry 2 runs the file chooser; an empty answer cancels it.
TEST(CExtraWavCtrl, FileChoiceLoadsANewSignalAndABadFileGivesOneBox) {
    Bench b;
    TempDir dir;
    auto wav = MakeWav16({10, -20, 30, -40}, 2, 22050);
    ASSERT_TRUE(wav->SaveFile(dir.File("second.wav")));
    // Six bytes, too short to be a WAV header, so loading it fails.
    WriteBytes(dir.File("broken.wav"), {'R', 'I', 'F', 'F', 1, 0});
    RecordingNotifier boxes;
    CExtraWavCtrl ctrl(&b.combo, true);
    ctrl.FillCombo();

    b.fileAnswer = QString::fromStdString(dir.File("second.wav"));
    emit b.combo.activated(2);
    EXPECT_EQ(b.combo.itemText(0), b.fileAnswer);
    auto loaded = ctrl.GetSelectedWav(&b.combo);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(SamplesOf(*loaded), (std::vector<int>{10, -20, 30, -40}));
    EXPECT_EQ(loaded->m_sampleRate, 22050u);
    EXPECT_EQ(loaded->GetKind(), WavKindDerived);

    // Cancelling the file dialog keeps the previous choice.
    b.fileAnswer.clear();
    emit b.combo.activated(2);
    b.combo.hidePopup();
    EXPECT_EQ(b.combo.itemText(0), QString::fromStdString(dir.File("second.wav")));
    EXPECT_EQ(b.combo.currentIndex(), 0);

    b.fileAnswer = QString::fromStdString(dir.File("broken.wav"));
    emit b.combo.activated(2);
    EXPECT_EQ(ctrl.GetSelectedWav(&b.combo), nullptr);
    // A failed load shows the loader's own message once, and the control adds no box of its own.
    EXPECT_EQ(boxes.messages.size(), 1u);  // the loader's own box only
    EXPECT_NE(boxes.messages[0], "Could not allocate memory for the signal");

    // Entry 3 is the trailing "<None>"; choosing it clears the choice without a box.
    emit b.combo.activated(3);  // "<None>"
    EXPECT_EQ(b.combo.itemText(0), "<None>");
    boxes.messages.clear();
    EXPECT_EQ(ctrl.GetSelectedWav(&b.combo), nullptr);
    EXPECT_TRUE(boxes.messages.empty());
}
