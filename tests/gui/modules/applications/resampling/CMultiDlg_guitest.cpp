/*
 * Drives the resampling dialog in a FakeMainFrame: it checks the defaults, that automatic length
 * sets the filter length to 20 times the larger of the two ratio edits while keeping that edit
 * disabled, and that a letter typed into a ratio edit beeps and changes nothing. With automatic
 * length off it shows Apply refusing a length below 40 and, once 40 is given, opening two outputs
 * named by their sample rates.
 */
#include "gui/modules/applications/resampling/CMultiDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(CMultiDlg, DefaultsAutoLengthBeepAndApplyOpensBothOutputs) {
    FakeMainFrame host;
    QWidget bar;
    CMultiDlg* dlg = OpenModuleDialog<CMultiDlg>(host, bar);
    ASSERT_TRUE(dlg);
    auto edit = [dlg](int id) { return dlg->findChild<QLineEdit*>(QString::number(id)); };
    auto* autoCheck = dlg->findChild<QCheckBox*>("1249");
    auto* window = dlg->findChild<QComboBox*>("1130");
    EXPECT_EQ(edit(1244)->text(), "7");
    EXPECT_EQ(edit(1245)->text(), "8");
    EXPECT_EQ(edit(1246)->text(), "160");
    EXPECT_FALSE(edit(1246)->isEnabled());
    EXPECT_TRUE(autoCheck->isChecked());
    EXPECT_EQ(window->currentText(), "Hamming");
    EXPECT_EQ(window->count(), 4);
    EXPECT_EQ(dlg->NoSignalMessage(), "This module requires a signal");

    // Typing a ratio recomputes the length; a letter beeps and changes nothing.
    edit(1244)->setText("3");
    // With 3 and 8 the larger ratio value is 8, so 20 * 8 = 160, the same as before.
    EXPECT_EQ(edit(1246)->text(), "160");  // 20 * max(3, 8)
    edit(1245)->setText("1");
    // With 3 and 1 the larger is 3, so 20 * 3 = 60.
    EXPECT_EQ(edit(1246)->text(), "60");
    const int beeps = dlg->Page()->BeepCount();
    edit(1244)->setFocus();
    // A real key event goes through the edit's input handling; setText would bypass it and not
    // beep.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(edit(1244), &key);
    EXPECT_EQ(dlg->Page()->BeepCount(), beeps + 1);
    EXPECT_EQ(edit(1246)->text(), "60");
    edit(1244)->setText("2");

    // Automatic length off: the length can be typed, and too short a one is refused.
    autoCheck->click();
    EXPECT_TRUE(edit(1246)->isEnabled());
    edit(1246)->setText("30");
    // 400 frames at 8 kHz; with ratios 2 and 1 the 16000 Hz output has 2 * 400 = 800 frames and
    // the report calls it an expansion.
    auto src = MakeWav16(std::vector<int16_t>(400, 1000), 1, 8000);
    src->m_name = "alpha";
    WavView* view = host.OpenSource(std::move(src));
    dlg->OnSignalSelected(view->GetWav());
    RecordingNotifier notifier;
    dlg->findChild<QPushButton*>("1003")->click();
    ASSERT_EQ(notifier.messages.size(), 1u);
    // 30 is below the 40-sample minimum, so Apply gives only the message, kept word for word, and
    // opens nothing.
    EXPECT_EQ(notifier.messages[0], "Filter length must be at least 40 samples long and longer then both ratio prameters.");
    EXPECT_TRUE(host.opened.empty());

    edit(1246)->setText("40");
    dlg->findChild<QPushButton*>("1003")->click();
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[0]->GetWav()->m_name, "alpha (RESAMPLE) at: 16000Hz");
    EXPECT_EQ(host.opened[1]->GetWav()->m_name, "alpha (RESAMPLE) at: 8000Hz");
    EXPECT_EQ(host.opened[0]->GetWav()->m_frames, 800);
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().contains("Type\t\t: Expansion\n"));

    autoCheck->click();
    EXPECT_FALSE(edit(1246)->isEnabled());
    // Turning automatic length back on recomputes 20 * max(2, 1) = 40 and disables the edit again.
    EXPECT_EQ(edit(1246)->text(), "40");  // 20 * max(2, 1)
}
