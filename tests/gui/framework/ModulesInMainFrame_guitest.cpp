// The module framework through the real main window: module commands, the
// Modules Bar, Apply with its outputs under their parent in the Tree Bar, and
// the second-signal selector over the open windows.
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/modules/compression/pcm/CPcmDlg.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CWavSelectTree.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/framework/ModuleRegistry.h"
#include "gui/framework/ModuleTestSupport.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;
using testing_support::ClickThroughWindow;
using testing_support::FakeModule;

namespace {

// The separator a module's report is expected to end with in a signal's info text: CRLF, 68
// dashes, CRLF, so 72 characters in all.
const std::string kSeparator = "\r\n" + std::string(68, '-') + "\r\n";

// Starts the program through AppTest and reads the module registry, the Tree Bar and the MDI area,
// so each test can check which windows Apply opened and where their items hang in the tree.
class ModulesInMainFrame : public AppTest {
protected:
    // Starts the program with one open source signal; returns its view.
    WavView* StartWithSource(const std::string& name = "speech.wav") {
        // These are EXPECTs because a helper that returns a value cannot use ASSERT; each caller
        // checks the returned view instead. The info text "recorded\r\n" is what the first test
        // later finds at the start of the result's info.
        EXPECT_TRUE(Start());
        EXPECT_TRUE(app->OpenDocumentFile(WriteWav(name, 1, 8000, 1600, "recorded\r\n")));
        // Flush lets the queued events run, so the new window is the selected view before it is
        // returned.
        Flush();
        return frame()->GetSelectedView();
    }
    ModuleRegistry& Registry() { return frame()->Modules()->Registry(); }
    // The cast gives null while no PCM dialog is open, so Pcm() also tells whether the module is
    // open, as after Cancel below.
    CPcmDlg* Pcm() { return qobject_cast<CPcmDlg*>(Registry().DialogOf(ID_MODULE_PCM)); }
    CXtreeCtrl* Tree() { return frame()->GetTreeBar()->Tree(); }
    // The signal views of the open windows, in the order they were opened.
    std::vector<WavView*> Views() {
        std::vector<WavView*> views;
        // Creation order makes index 0 the source and puts each later output in the order Apply
        // opened it. Frames that are closing but not yet deleted are skipped, so they are not
        // counted.
        for (QMdiSubWindow* w : frame()->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* f = qobject_cast<WavFrame*>(w); f && !f->IsClosing()) views.push_back(f->View());
        return views;
    }
    QString ItemText(WavView* view) { return Tree()->FindItem(view)->text(0); }
    WavView* ParentInTree(WavView* view) {
        // Maps the parent tree item back to its window; the result is null when that window is not
        // a WavView.
        return qobject_cast<WavView*>(CXtreeCtrl::WindowOf(Tree()->FindItem(view)->parent()));
    }
    WavView* ActiveView() {
        auto* f = qobject_cast<WavFrame*>(frame()->MdiArea()->activeSubWindow());
        // Null when no subwindow is active or the active one is not a signal frame.
        return f ? f->View() : nullptr;
    }
};

}  // namespace

TEST_F(ModulesInMainFrame, PcmAppliedWithFourBitsOpensResultAndDifferenceUnderTheSource) {
    WavView* source = StartWithSource();
    ASSERT_TRUE(source);
    // Hiding the bar first checks that a module command shows it again.
    frame()->GetModulesBar()->hide();
    frame()->OnCommand(ID_MODULE_PCM);
    ASSERT_TRUE(Pcm());
    EXPECT_TRUE(frame()->GetModulesBar()->isVisible());
    EXPECT_EQ(Pcm()->parentWidget(), frame()->GetModulesBar()->Container());
    EXPECT_EQ(frame()->GetModulesBar()->GetTopVisibleChild(), Pcm());
    // 16 bits is the module's starting value.
    EXPECT_EQ(Pcm()->Page()->BitsCombo()->currentText(), "16");

    // Index 3 is the entry that gives "Quantized to 4 bit" in the names checked below.
    Pcm()->Page()->BitsCombo()->setCurrentIndex(3);
    // "1003" is the object name of a module's Apply button. The tests below also look up "2"
    // (Cancel) and "1004" (the results text) by their names.
    QPushButton* apply = Pcm()->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    // Flush lets the output windows open before they are counted.
    Flush();

    const std::vector<WavView*> views = Views();
    // The source, the quantized result and its difference signal.
    ASSERT_EQ(views.size(), 3u);
    WavView* result = views[1];
    WavView* diff = views[2];
    EXPECT_EQ(ItemText(result), "speech (PCM) Quantized to 4 bit");
    // A derived signal's window: its name, without the source mark.
    const QString title = WavFrame::Of(result)->windowTitle();
    EXPECT_TRUE(title.startsWith("speech (PCM) Quantized to 4 bit")) << title.toStdString();
    EXPECT_FALSE(title.contains("[Source]")) << title.toStdString();
    EXPECT_EQ(ItemText(diff), "(DIFF) speech (PCM) Quantized to 4 bit");
    EXPECT_EQ(ParentInTree(result), source);
    EXPECT_EQ(ParentInTree(diff), source);
    // Both outputs belong to the source's document; they are not separate documents.
    EXPECT_EQ(WavFrame::Of(result)->Document(), WavFrame::Of(source)->Document());
    EXPECT_EQ(ActiveView(), result);  // the first new window is activated
    EXPECT_EQ(frame()->GetSelectedView(), result);

    // The report is whatever follows the source's own info. The next line checks that the info
    // starts with that text and the module header; rfind with a start position of 0 is a prefix
    // test.
    const std::string report = result->GetWav()->m_info.substr(std::string("recorded\r\n").size());
    EXPECT_EQ(result->GetWav()->m_info.rfind("recorded\r\nPCM module has been applied :\r\n", 0), 0u);
    // The report must be longer than the separator and end with it; body is the rest.
    ASSERT_GT(report.size(), kSeparator.size());
    EXPECT_EQ(report.substr(report.size() - kSeparator.size()), kSeparator);
    const std::string body = report.substr(0, report.size() - kSeparator.size());
    EXPECT_NE(body.find("Quantized to\t: 4 bit\r\n\r\nResults:\r\nSaved as\t\t: 8 bit\r\nSNR\t\t: "),
              std::string::npos);
    EXPECT_NE(body.find(" dB\r\n"), std::string::npos);
    // The dialog's results box shows the same body with CRLF line ends turned into LF.
    QString shown = QString::fromStdString(body);
    shown.replace("\r\n", "\n");
    EXPECT_EQ(Pcm()->findChild<QPlainTextEdit*>("1004")->toPlainText(), shown);
    // Quantized to 4 bits but stored in 8-bit samples, as the report's "Saved as" line says.
    EXPECT_EQ(result->GetWav()->m_bitsPerSample, 8);
    EXPECT_EQ(diff->GetWav()->GetKind(), WavKindDifference);
    EXPECT_EQ(diff->GetWav()->m_info.substr(diff->GetWav()->m_info.size() - kSeparator.size()), kSeparator);
    EXPECT_EQ(source->GetWav()->m_name, "speech");  // the source is unchanged
    EXPECT_EQ(source->GetWav()->m_info, "recorded\r\n");
    // No message box was raised.
    EXPECT_TRUE(notifier.messages.empty());

    // A module applied to the derived signal hangs its outputs under it.
    frame()->SelectView(result);
    // The outputs go under whichever view is selected. Here that gives 3 + 2 = 5 windows, and the
    // new result's name repeats the suffix after the derived name.
    apply->click();
    Flush();
    ASSERT_EQ(Views().size(), 5u);
    EXPECT_EQ(ParentInTree(Views()[3]), result);
    EXPECT_EQ(ItemText(Views()[3]), "speech (PCM) Quantized to 4 bit (PCM) Quantized to 4 bit");
}

TEST_F(ModulesInMainFrame, WithoutIntermediateWindowsOnlyTheMainResultOpens) {
    WavView* source = StartWithSource();
    // The setting is read when Apply runs, so one Apply at the default 16 bits opens only the main
    // result.
    app->Settings().dontShowIntermediate = 1;
    frame()->OnCommand(ID_MODULE_PCM);
    Pcm()->findChild<QPushButton*>("1003")->click();
    Flush();
    ASSERT_EQ(Views().size(), 2u);
    EXPECT_EQ(ItemText(Views()[1]), "speech (PCM) Quantized to 16 bit");
    EXPECT_EQ(ParentInTree(Views()[1]), source);
}

TEST_F(ModulesInMainFrame, FakeModuleOutputsOpenInOrderWithTheirGraphRecords) {
    // For this test's scope the template command builds a FakeModule that hands over three
    // outputs.
    ScopedModuleFactory fake(ID_MODULE_TEMPLATE, [] {
        auto* m = new FakeModule(ID_MODULE_TEMPLATE);
        m->outputCount = 3;
        return m;
    });
    WavView* source = StartWithSource();
    frame()->OnCommand(ID_MODULE_TEMPLATE);
    auto* module = static_cast<FakeModule*>(Registry().DialogOf(ID_MODULE_TEMPLATE));
    ASSERT_TRUE(module);
    module->findChild<QPushButton*>("1003")->click();
    Flush();
    std::vector<WavView*> views = Views();
    ASSERT_EQ(views.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        // Each window holds the very object the module handed over, in the order it was handed
        // over.
        EXPECT_EQ(views[1 + i]->GetWav(), module->handedOver[i]);
        EXPECT_EQ(ParentInTree(views[1 + i]), source);
    }
    // The second output keeps its time-segment graph record when its window opens.
    EXPECT_EQ(views[2]->GetWav()->m_graphCount[SegmentSetTime], 1);  // kept for its graph windows
    EXPECT_EQ(ActiveView(), views[1]);

    // With intermediate windows off, only the first of the two outputs opens: 4 + 1 = 5 windows,
    // and the new one holds handedOver[0].
    app->Settings().dontShowIntermediate = 1;
    frame()->SelectView(source);
    module->outputCount = 2;
    module->handedOver.clear();
    module->findChild<QPushButton*>("1003")->click();
    Flush();
    ASSERT_EQ(Views().size(), 5u);
    EXPECT_EQ(Views()[4]->GetWav(), module->handedOver[0]);
}

TEST_F(ModulesInMainFrame, CommandsRaiseKeepOrResetParametersAndTheDisabledApplyExplains) {
    ScopedModuleFactory fake(ID_MODULE_TEMPLATE, [] { return new FakeModule(ID_MODULE_TEMPLATE); });
    StartWithSource();
    frame()->OnCommand(ID_MODULE_PCM);
    // Index 5 shows "6", as checked after the dialog is raised again.
    Pcm()->Page()->BitsCombo()->setCurrentIndex(5);
    frame()->OnCommand(ID_MODULE_TEMPLATE);
    EXPECT_NE(frame()->GetModulesBar()->GetTopVisibleChild(), Pcm());
    CPcmDlg* pcm = Pcm();
    // Giving the command of an open module raises the same dialog with its changed value kept.
    frame()->OnCommand(ID_MODULE_PCM);
    EXPECT_EQ(Pcm(), pcm);
    EXPECT_EQ(frame()->GetModulesBar()->GetTopVisibleChild(), pcm);
    EXPECT_EQ(pcm->Page()->BitsCombo()->currentText(), "6");

    // "&Reset Module Parameters" resets the module on top.
    frame()->UpdateCommandUi();
    EXPECT_TRUE(frame()->Action(ID_RESET_MODULE)->isEnabled());
    frame()->OnCommand(ID_RESET_MODULE);
    EXPECT_EQ(pcm->Page()->BitsCombo()->currentText(), "16");
    pcm->Page()->BitsCombo()->setCurrentIndex(2);

    // Cancel closes the dialog (Pcm() becomes null), so opening it again starts from 16 and not
    // from index 2.
    pcm->findChild<QPushButton*>("2")->click();
    Flush();
    EXPECT_EQ(Pcm(), nullptr);
    frame()->OnCommand(ID_MODULE_PCM);
    ASSERT_TRUE(Pcm());
    EXPECT_EQ(Pcm()->Page()->BitsCombo()->currentText(), "16");

    // With every window closed Apply is disabled, and a click says why.
    frame()->MdiArea()->closeAllSubWindows();
    Flush();
    QPushButton* apply = Pcm()->findChild<QPushButton*>("1003");
    EXPECT_FALSE(apply->isEnabled());
    notifier.messages.clear();
    ClickThroughWindow(apply);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"This module requires a signal"});

    // Closing the main window closes both modules.
    QPointer<CModuleDialog> a = Pcm(), b = Registry().DialogOf(ID_MODULE_TEMPLATE);
    frame()->close();
    Flush();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST_F(ModulesInMainFrame, SelectorPicksAnOpenSignalOrAFile) {
    WavView* source = StartWithSource();
    frame()->OnCommand(ID_MODULE_PCM);
    Pcm()->findChild<QPushButton*>("1003")->click();
    Flush();
    ASSERT_EQ(Views().size(), 3u);
    WavView* result = Views()[1];
    // Selecting the source makes "speech" the selector tree's starting item.
    frame()->SelectView(source);

    QComboBox combo;
    CExtraWavCtrl ctrl(&combo, false);
    // As the steps below use it, activating entry 1 runs the tree selector and entry 2 runs the
    // File Open dialog.
    ctrl.FillCombo();
    QStringList listed;
    // Replaces the run of the selector dialog. The lambda records each item as parent/child, picks
    // the 16-bit result and accepts. The previous runner is put back right after the activation.
    auto previous = CExtraWavCtrl::SetSelectorRunner([&](CWavSelectTree& dlg) {
        for (QTreeWidgetItemIterator it(dlg.Tree()); *it; ++it)
            listed << ((*it)->parent() ? (*it)->parent()->text(0) + "/" : QString()) + (*it)->text(0);
        EXPECT_EQ(dlg.Tree()->currentItem()->text(0), "speech");  // the Tree Bar's selection
        dlg.Tree()->setCurrentItem(dlg.Tree()->findItems("speech (PCM) Quantized to 16 bit",
                                                        Qt::MatchExactly | Qt::MatchRecursive)[0]);
        dlg.accept();
        return true;
    });
    emit combo.activated(1);
    CExtraWavCtrl::SetSelectorRunner(previous);
    // The source comes first, then its two outputs as its children.
    EXPECT_EQ(listed, (QStringList{"speech", "speech/speech (PCM) Quantized to 16 bit",
                                   "speech/(DIFF) speech (PCM) Quantized to 16 bit"}));
    auto second = ctrl.GetSelectedWav(&combo);
    ASSERT_TRUE(second);
    // The pointers differ, so GetSelectedWav returns a separate object rather than the window's
    // own signal; only the name matches.
    EXPECT_NE(second.get(), result->GetWav());
    EXPECT_EQ(second->m_name, result->GetWav()->m_name);

    // Once the chosen window closes, the selection yields null and one message.
    WavFrame::Of(result)->close();
    Flush();
    EXPECT_EQ(ctrl.GetSelectedWav(&combo), nullptr);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"The signal is not available anymore"});

    // A file, through the program's File Open dialog.
    const QString path = WriteWav("other.wav", 2, 16000, 100);
    // The stub File Open dialog returns this queued path; the chosen path then becomes combo item
    // 0.
    dialogs.answers.push_back(path);
    emit combo.activated(2);
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().title, "Select an Audio");
    EXPECT_EQ(combo.itemText(0), path);
    auto loaded = ctrl.GetSelectedWav(&combo);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_channels, 2);
    EXPECT_EQ(loaded->m_sampleRate, 16000u);
}

TEST_F(ModulesInMainFrame, HelpOpensTheModulePdfBesideTheProgram) {
    StartWithSource();
    frame()->OnCommand(ID_MODULE_PCM);
    // A false shell result makes the open fail, so the message names the full path; a true result
    // shows nothing.
    shell.result = false;
    Pcm()->OnHelp();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].endsWith("/help/Wavelore_Module_PCM.pdf")) << shell.opened[0].toStdString();
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Error with opening the help file\n" + shell.opened[0].toStdString()});
    shell.result = true;
    notifier.messages.clear();
    Pcm()->OnHelp();
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ModulesInMainFrame, AutoAdjustToggleReevaluatesApplyAndTheModuleWorksOnAConvertedCopy) {
    // The fake module accepts only its own format, which the 8000 Hz source does not have.
    ScopedModuleFactory fake(ID_MODULE_TEMPLATE, [] { return new FakeModule(ID_MODULE_TEMPLATE, {1, 0x8000, 16000}); });
    WavView* source = StartWithSource();  // 8000 Hz
    ASSERT_EQ(app->Settings().autoResample, 1);
    frame()->OnCommand(ID_MODULE_TEMPLATE);
    auto* module = static_cast<FakeModule*>(Registry().DialogOf(ID_MODULE_TEMPLATE));
    QPushButton* apply = module->findChild<QPushButton*>("1003");
    EXPECT_TRUE(apply->isEnabled());

    // The command toggles auto-adjust off: Apply is disabled, and a click explains how to turn
    // conversion on.
    frame()->OnCommand(ID_AUTO_ADJUST);
    EXPECT_FALSE(apply->isEnabled());
    ClickThroughWindow(apply);
    EXPECT_EQ(notifier.messages,
              std::vector<std::string>{"This module can only open Mono, 16000 Hz, 16 bpc\nEnable \"Auto-adjust "
                                       "signal to module\" from the menu to perform auto conversion."});

    // Toggled back on, Apply converts a copy to 16000 Hz while the source stays at 8000 Hz.
    frame()->OnCommand(ID_AUTO_ADJUST);
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    Flush();
    ASSERT_EQ(Views().size(), 2u);
    EXPECT_EQ(Views()[1]->GetWav()->m_sampleRate, 16000u);
    EXPECT_EQ(source->GetWav()->m_sampleRate, 8000u);
}

TEST_F(ModulesInMainFrame, OneModuleDialogShowsInTheBarAtATime) {
    ASSERT_TRUE(StartWithSource());
    QWidget* bar = frame()->GetModulesBar()->Container();
    // Collects the module dialogs in the bar that would be visible whenever the bar is.
    auto shown = [&] {
        std::vector<CModuleDialog*> visible;
        for (QObject* child : bar->children())
            if (auto* d = qobject_cast<CModuleDialog*>(child); d && d->isVisibleTo(bar)) visible.push_back(d);
        return visible;
    };
    auto only = [&](int commandId) {
        const std::vector<CModuleDialog*> visible = shown();
        // True only when exactly one dialog is visible and it belongs to that command.
        return visible.size() == 1 && visible[0] == Registry().DialogOf(commandId);
    };
    for (int id : {ID_MODULE_PCM, ID_MODULE_COMPANDING, ID_MODULE_ADPCM}) {
        frame()->OnCommand(id);
        Flush();
        EXPECT_TRUE(only(id)) << id;
    }
    // Resizing the bar fits every dialog without showing the hidden ones.
    frame()->GetModulesBar()->resize(frame()->GetModulesBar()->width() + 30, frame()->GetModulesBar()->height());
    Flush();
    EXPECT_TRUE(only(ID_MODULE_ADPCM));
    // Raising an open module hides the others again.
    frame()->OnCommand(ID_MODULE_PCM);
    Flush();
    EXPECT_TRUE(only(ID_MODULE_PCM));
    // Cancel brings back the dialog that was shown before.
    Registry().DialogOf(ID_MODULE_PCM)->findChild<QPushButton*>("2")->click();
    Flush();
    EXPECT_TRUE(only(ID_MODULE_ADPCM));
    // What the bar shows is one dialog's face: its Apply button, no other.
    int applyButtons = 0;
    // isVisibleTo gives 0 or 1 for each button, so the sum counts the visible Apply buttons.
    for (QPushButton* b : bar->findChildren<QPushButton*>("1003")) applyButtons += b->isVisibleTo(bar);
    EXPECT_EQ(applyButtons, 1);
}

TEST_F(ModulesInMainFrame, ClosingAModuleLeavesTheSelectionAndTheActiveWindowAsTheyWere) {
    WavView* source = StartWithSource();
    ASSERT_TRUE(source);
    // The main window is activated so the active-subwindow checks are meaningful.
    frame()->activateWindow();
    // Two results of an Apply, opened after the module's dialog.
    auto openResults = [&] {
        for (const char* name : {"result", "(DIFF) result"}) {
            auto w = std::make_unique<Wav>();
            // A derived copy of the source. release passes the raw pointer to OpenWindowForWav,
            // which opens its window under the source.
            ASSERT_TRUE(w->CreateFrom(source->GetWav(), false, WavKindDerived));
            w->m_name = name;
            ASSERT_TRUE(source->GetDocument()->OpenWindowForWav(w.release(), source));
        }
        Flush();
        // The source plus the two results.
        ASSERT_EQ(Views().size(), 3u);
    };
    // The source's item clicked in the Tree Bar.
    auto selectSource = [&] {
        QTreeWidgetItem* item = Tree()->FindItem(source);
        const QPoint at = Tree()->visualItemRect(item).center();
        QWidget* top = Tree()->window();
        // The click is sent to the top-level QWindow at the item's centre. Local is mapped into
        // top-level coordinates and global onto the screen, so Qt dispatches it as it would a real
        // click.
        const QPointF local = Tree()->viewport()->mapTo(top, at);
        const QPointF global = Tree()->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(top->windowHandle(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(top->windowHandle(), &release);
        Flush();
    };
    auto expectUnmoved = [&](const std::string& what) {
        // The selection, the active MDI window and the tree's current item must all still be the
        // source.
        EXPECT_EQ(frame()->GetSelectedView(), source) << what;
        EXPECT_EQ(ActiveView(), source) << what;
        EXPECT_EQ(Tree()->currentItem(), Tree()->FindItem(source)) << what;
    };

    // Cancel of every module, clicked.
    for (const auto& [id, make] : BuiltInModuleFactories()) {
        // Modules the build does not offer are skipped.
        if (!IsModuleAvailable(id)) continue;
        frame()->OnCommand(id);
        Flush();
        CModuleDialog* module = Registry().DialogOf(id);
        ASSERT_TRUE(module) << id;
        openResults();
        selectSource();
        expectUnmoved("selected, module " + std::to_string(id));
        // (A click by hand gives the button the focus; a made one does not.)
        QPushButton* cancel = module->findChild<QPushButton*>("2");
        // Giving Cancel the focus also tests the focus moving away when its dialog goes.
        cancel->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), cancel) << id;
        ClickThroughWindow(cancel);
        Flush();
        ASSERT_FALSE(Registry().DialogOf(id)) << id;
        expectUnmoved("cancelled, module " + std::to_string(id));
        // Closes the derived windows, so the next pass starts with only the source, as
        // openResults's count requires.
        source->GetDocument()->OnCloseDerivedWindows();
        Flush();
    }

    // The main window closing the open modules, one of them with the focus.
    for (int id : {ID_MODULE_PCM, ID_MODULE_PHONE_LINE}) frame()->OnCommand(id);
    Flush();
    openResults();
    selectSource();
    // One of the closed modules holds the focus while the main window closes them all.
    Registry().DialogOf(ID_MODULE_PHONE_LINE)->findChild<QPushButton*>("1003")->setFocus();
    ASSERT_TRUE(Registry().DialogOf(ID_MODULE_PHONE_LINE)->isAncestorOf(QApplication::focusWidget()));
    std::vector<WavView*> selections;
    const QMetaObject::Connection watch =
        QObject::connect(Tree(), &QTreeWidget::currentItemChanged, Tree(), [&](QTreeWidgetItem* item) {
            selections.push_back(qobject_cast<WavView*>(CXtreeCtrl::WindowOf(item)));
        });
    frame()->Modules()->CloseAll();
    Flush();
    QObject::disconnect(watch);
    EXPECT_FALSE(Registry().DialogOf(ID_MODULE_PCM));
    EXPECT_FALSE(Registry().DialogOf(ID_MODULE_PHONE_LINE));
    expectUnmoved("modules closed by the main window");
    EXPECT_TRUE(selections.empty()) << selections.size();
}
