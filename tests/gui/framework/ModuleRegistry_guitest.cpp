/*
 * Tests how the registry opens, raises, resets, fits and closes module dialogs inside a Modules
 * Bar widget. Bench is both the main frame the dialogs call and the owner of the registry. A
 * dialog's Cancel reaches Bench::OnModuleClosed, which records the id and then tells the registry.
 * Dialogs are deleted later, so tests call Flush before expecting their QPointers to be null.
 * ScopedModuleFactory sets the factory for one command id, and an empty factory means the module
 * is not built.
 */
#include "gui/framework/ModuleRegistry.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "gui/modules/compression/pcm/CPcmDlg.h"
#include "gui/framework/ModuleTestSupport.h"
#include "gui/resources/CommandTable.h"
#include "gui/resources/ResourceIds.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

constexpr int kPcm = ID_MODULE_PCM;
constexpr int kTemplate = ID_MODULE_TEMPLATE;  // no module yet: the tests register a fake one
constexpr int kSvp56 = ID_MODULE_SVP56;

// The main frame's side: the registry forwards the host's closing calls.
struct Bench : FakeMainFrame {
    QWidget bar;
    int barShown = 0;
    // Declared after bar and barShown, so both exist when the registry is built. The callback
    // counts each time the registry shows the bar.
    ModuleRegistry registry{this, &bar, [this] {
                                ++barShown;
                                bar.show();
                            }};
    Bench() { bar.resize(258, 550); }
    void OnModuleClosed(int id) override {
        FakeMainFrame::OnModuleClosed(id);
        // Without this forward the registry would not learn of a Cancel, and DialogOf would still
        // return the cancelled dialog.
        registry.OnModuleClosed(id);
    }
    // Delivers pending deferred deletes, which is when cancelled dialogs are actually destroyed.
    void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

}  // namespace

TEST(ModuleRegistry, EveryModuleCommandHasAnEntryAndOnlyBuiltModulesOpen) {
    const ScopedModuleFactory unbuilt(kSvp56, {});  // a module without a dialog
    EXPECT_TRUE(IsModuleAvailable(kPcm));
    EXPECT_FALSE(IsModuleAvailable(kSvp56));
    EXPECT_FALSE(IsModuleAvailable(12345));

    Bench b;
    EXPECT_EQ(b.registry.Entries().size(), ModuleRows().size());
    EXPECT_EQ(b.registry.Entries().at(kPcm).templateId, 145);
    EXPECT_FALSE(b.registry.OnModuleCommand(kSvp56));  // not built: nothing opens
    EXPECT_FALSE(b.registry.OnModuleCommand(12345));
    EXPECT_EQ(b.registry.DialogOf(kSvp56), nullptr);
    {
        ScopedModuleFactory fake(ID_MODULE_MP3, [] { return new FakeModule(ID_MODULE_MP3); });
        EXPECT_FALSE(IsModuleAvailable(ID_MODULE_MP3));  // always disabled
        // Availability and opening are separate: the availability check says no for MP3, but a
        // direct command with a factory registered builds the dialog.
        EXPECT_TRUE(b.registry.OnModuleCommand(ID_MODULE_MP3));  // but given directly, it opens
        ASSERT_TRUE(b.registry.DialogOf(ID_MODULE_MP3));
        b.registry.DialogOf(ID_MODULE_MP3)->OnCancel();
    }
}

TEST(ModuleRegistry, CommandOpensWithDefaultsRaisesAnOpenModuleAndCancelForgetsIt) {
    Bench b;
    b.OpenSource(MakeWav16({1, 2, 3}));
    // Hidden first, so barShown proves the command itself made the bar visible.
    b.bar.hide();
    ASSERT_TRUE(b.registry.OnModuleCommand(kPcm));
    EXPECT_EQ(b.barShown, 1);
    auto* pcm = qobject_cast<CPcmDlg*>(b.registry.DialogOf(kPcm));
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->parentWidget(), &b.bar);
    EXPECT_EQ(pcm->m_pMainFrame, &b);
    EXPECT_EQ(pcm->geometry(), b.bar.rect());
    EXPECT_EQ(pcm->Page()->BitsCombo()->currentText(), "16");
    EXPECT_TRUE(pcm->findChild<QPushButton*>("1003")->isEnabled());  // told the selected signal
    EXPECT_EQ(b.registry.ActiveModule(), pcm);

    pcm->Page()->BitsCombo()->setCurrentIndex(3);
    // A second command for an open module reuses its dialog, so the bits choice "4" made above
    // survives.
    ASSERT_TRUE(b.registry.OnModuleCommand(kPcm));
    EXPECT_EQ(b.registry.DialogOf(kPcm), pcm);  // the same dialog, parameters kept
    EXPECT_EQ(pcm->Page()->BitsCombo()->currentText(), "4");

    pcm->findChild<QPushButton*>("2")->click();
    EXPECT_EQ(b.registry.DialogOf(kPcm), nullptr);
    EXPECT_EQ(b.registry.ActiveModule(), nullptr);
    b.Flush();
    // After Flush the old dialog is gone, and a new command builds a fresh one with default
    // parameters.
    ASSERT_TRUE(b.registry.OnModuleCommand(kPcm));
    auto* reopened = qobject_cast<CPcmDlg*>(b.registry.DialogOf(kPcm));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Page()->BitsCombo()->currentText(), "16");
}

TEST(ModuleRegistry, ActiveModuleIsDeactivatedOnEveryCommandAndTheTopOneResets) {
    ScopedModuleFactory fake(kTemplate, [] { return new FakeModule(kTemplate); });
    Bench b;
    EXPECT_FALSE(b.registry.ResetTopModule());  // nothing shown
    ASSERT_TRUE(b.registry.OnModuleCommand(kTemplate));
    auto* module = static_cast<FakeModule*>(b.registry.DialogOf(kTemplate));
    // Opening a module resets its parameters once; nothing was active yet to deactivate.
    EXPECT_EQ(module->resets, 1);
    EXPECT_EQ(module->deactivations, 0);
    // The active module is deactivated on every command, even one that names that same module.
    ASSERT_TRUE(b.registry.OnModuleCommand(kTemplate));  // itself the active one
    EXPECT_EQ(module->deactivations, 1);
    ASSERT_TRUE(b.registry.OnModuleCommand(kPcm));
    EXPECT_EQ(module->deactivations, 2);
    EXPECT_EQ(b.registry.GetTopVisibleDialog(), b.registry.DialogOf(kPcm));
    ASSERT_TRUE(b.registry.OnModuleCommand(kTemplate));  // brought to the top
    EXPECT_EQ(b.registry.GetTopVisibleDialog(), module);
    module->value = 99;
    // Resets the top visible dialog: ResetParameters turns value 99 into 7 and counts a second
    // reset.
    EXPECT_TRUE(b.registry.ResetTopModule());
    EXPECT_EQ(module->value, 7);
    EXPECT_EQ(module->resets, 2);

    // Both fill the bar after a resize.
    b.bar.resize(300, 640);
    b.registry.FitModuleDialogs();
    EXPECT_EQ(module->geometry(), QRect(0, 0, 300, 640));
    EXPECT_EQ(b.registry.DialogOf(kPcm)->geometry(), QRect(0, 0, 300, 640));
}

TEST(ModuleRegistry, SelectionReachesEveryOpenModuleAndClosingCancelsThemAll) {
    // With auto-adjust off, this requirement accepts the 8000 Hz mono signal below and rejects the
    // 44100 Hz stereo one, so the fake's Apply follows the broadcast signal.
    ScopedModuleFactory fake(kTemplate, [] { return new FakeModule(kTemplate, {1, 0x8000, 8000}); });
    Bench b;
    b.autoAdjust = false;
    ASSERT_TRUE(b.registry.OnModuleCommand(kTemplate));
    ASSERT_TRUE(b.registry.OnModuleCommand(kPcm));
    QPointer<CModuleDialog> fakeDlg = b.registry.DialogOf(kTemplate);
    QPointer<CModuleDialog> pcm = b.registry.DialogOf(kPcm);
    auto fits = MakeWav16({1, 2}, 1, 8000);
    auto wide = MakeWav16({1, 2}, 2, 44100);
    b.registry.BroadcastSignalSelected(fits.get());
    EXPECT_TRUE(fakeDlg->findChild<QPushButton*>("1003")->isEnabled());
    EXPECT_TRUE(pcm->findChild<QPushButton*>("1003")->isEnabled());
    b.registry.BroadcastSignalSelected(wide.get());
    EXPECT_FALSE(fakeDlg->findChild<QPushButton*>("1003")->isEnabled());
    // PCM accepts either signal; only the absence of a signal disables its Apply.
    EXPECT_TRUE(pcm->findChild<QPushButton*>("1003")->isEnabled());
    b.registry.BroadcastSignalSelected(nullptr);
    EXPECT_FALSE(pcm->findChild<QPushButton*>("1003")->isEnabled());

    b.registry.CancelAll();
    // The modules are cancelled in the order they were opened, and each one is reported to the
    // host.
    EXPECT_EQ(b.closed, (std::vector<int>{kTemplate, kPcm}));
    EXPECT_EQ(b.registry.DialogOf(kTemplate), nullptr);
    b.Flush();
    EXPECT_TRUE(fakeDlg.isNull());
    EXPECT_TRUE(pcm.isNull());
}
