/*
 * Checks the quality-evaluation dialog against a fake main frame: its choice list, tabs and SNR
 * and PEAQ defaults, the segmental box that enables the segment fields, and the way the current
 * tab gates Apply by the reference's rate. A click on the disabled Apply is delivered through the
 * window so its explanation can be read. A test signal is then loaded from a file through a
 * swapped chooser. Apply only writes a report, and a file of another rate is refused.
 */
#include "gui/modules/tools/quality/CQevalDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

#include <cmath>

#include "gui/framework/CExtraWavCtrl.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Builds 1600 mono samples of 4000·sin(0.1·i). With offset 30, samples 1 and 2 of every three gain
// 30 and 60, so the test file differs slightly from the plain tone.
std::unique_ptr<Wav> Tone(int rate, int16_t offset = 0) {
    std::vector<int16_t> s(1600);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(4000 * std::sin(0.1 * i) + offset * (i % 3));
    return MakeWav16(s, 1, rate);
}

}  // namespace

TEST(CQevalDlg, GatingByMeasureDisabledApplyTextsAndReportOnly) {
    FakeMainFrame host;
    QWidget bar;
    CQevalDlg* dlg = OpenModuleDialog<CQevalDlg>(host, bar);
    ASSERT_TRUE(dlg);
    auto* combo = dlg->findChild<QComboBox*>("1130");
    auto* tabs = dlg->findChild<CXTabCtrl*>("1002");
    auto* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(combo && tabs && apply);
    EXPECT_EQ(combo->itemText(0), "<Make a Choice>");
    EXPECT_EQ(tabs->GetItemCount(), 4);
    EXPECT_TRUE(dlg->SnrPage()->findChild<QCheckBox*>("1205")->isChecked());
    EXPECT_EQ(dlg->SnrPage()->findChild<QLineEdit*>("1207")->text(), "32");
    EXPECT_EQ(dlg->PeaqPage()->findChild<QLineEdit*>("1209")->text(), "92.0");
    EXPECT_EQ(apply->toolTip(), "PESQ - only 8 or 16 khz, 16 bit signal. PEAQ - only 44.1 khz or more signal");

    // Unticking "Segmental SNR" disables the segment controls.
    dlg->SnrPage()->findChild<QCheckBox*>("1205")->click();
    EXPECT_FALSE(dlg->SnrPage()->findChild<QLineEdit*>("1207")->isEnabled());
    EXPECT_FALSE(dlg->SnrPage()->findChild<QLineEdit*>("1208")->isEnabled());
    dlg->SnrPage()->findChild<QCheckBox*>("1205")->click();
    EXPECT_TRUE(dlg->SnrPage()->findChild<QLineEdit*>("1207")->isEnabled());

    // An 11025 Hz reference: SNR runs, PESQ does not, and a click on the
    // disabled Apply names the PESQ condition.
    WavView* view = host.OpenSource(Tone(11025));
    dlg->OnSignalSelected(view->GetWav());
    EXPECT_TRUE(apply->isEnabled());
    tabs->TabBar()->setCurrentIndex(2);
    EXPECT_FALSE(apply->isEnabled());
    RecordingNotifier notifier;
    // QAbstractButton::click does nothing on a disabled button, so the click goes through the
    // window to reach the explanation.
    ClickThroughWindow(apply);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "The PESQ option can work only with a 8 or 16 khz, 16 bit signal");
    tabs->TabBar()->setCurrentIndex(3);
    ClickThroughWindow(apply);
    EXPECT_EQ(notifier.messages.back(), "The PEAQ option can work only with a 44.1 khz or more signal");
    tabs->TabBar()->setCurrentIndex(0);
    EXPECT_TRUE(apply->isEnabled());

    // Without a choice of test signal Apply asks for one.
    apply->click();
    EXPECT_EQ(notifier.messages.back(), "Please select a signal");

    // A test signal from a file: the report shows, no window opens.
    TempDir dir;
    ASSERT_TRUE(Tone(11025, 30)->SaveFile(dir.File("test.wav")));
    // The chooser is swapped only for the selection change that loads the file, then restored.
    auto previous = CExtraWavCtrl::SetFileChooser([&](QWidget*) { return QString::fromStdString(dir.File("test.wav")); });
    dlg->TestSignalCtrl()->OnSelChange(2);
    CExtraWavCtrl::SetFileChooser(previous);
    apply->click();
    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    // Only the labels are matched because the measured values depend on the signals; the report is
    // printed on failure.
    EXPECT_TRUE(report.startsWith("Q-EVAL module has been applied :\n\nParameters:\nTest signal\t: ")) << report.toStdString();
    EXPECT_TRUE(report.contains("Segment length\t: 352 samples\n"));
    EXPECT_TRUE(report.contains("\nResults:\nSegmental SNR\t: "));
    EXPECT_TRUE(host.opened.empty());

    // A file of another rate is a mismatch.
    ASSERT_TRUE(Tone(8000)->SaveFile(dir.File("other.wav")));
    previous = CExtraWavCtrl::SetFileChooser([&](QWidget*) { return QString::fromStdString(dir.File("other.wav")); });
    dlg->TestSignalCtrl()->OnSelChange(2);
    CExtraWavCtrl::SetFileChooser(previous);
    apply->click();
    // The 8000 Hz file against the 11025 Hz reference is refused and again opens no window.
    EXPECT_EQ(notifier.messages.back(), "The parameters of the signals don't match!");
    EXPECT_TRUE(host.opened.empty());
}
