/*
 * Drives the digital watermarking dialog on a fake main frame. It checks the Signing and Detection
 * pages' texts and defaults, and which controls the checkboxes and the source combo enable. It
 * then runs Apply with each tab shown. DwmBench opens the dialog and finds controls by object
 * name, which is the control's number as text. Detection needs a signed signal from an earlier
 * signing run on the same dialog, so the second test signs before it detects, and each completed
 * run adds three windows to the host.
 */
#include "gui/modules/applications/watermark/CDwmDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <cmath>
#include <gtest/gtest.h>

#include "gui/framework/ModuleTestSupport.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct DwmBench {
    FakeMainFrame host;
    QWidget bar;
    // Members are built in declaration order, so host and bar exist before the dialog is opened
    // against them; moving dlg above them would hand unbuilt objects to OpenModuleDialog.
    CDwmDlg* dlg = OpenModuleDialog<CDwmDlg>(host, bar);
    template <typename T>
    T* On(QWidget* page, int id) const {
        // The number becomes the object name, so 1170 looks for a child named "1170"; findChild
        // returns null when none matches, and the tests dereference the result at once.
        return page->findChild<T*>(QString::number(id));
    }
    QWidget* Sign() const { return dlg->m_signPage; }
    QWidget* Detect() const { return dlg->m_detectPage; }
    void Apply() const { dlg->findChild<QPushButton*>("1003")->click(); }
    QString Report() const { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText(); }
    void ShowTab(int index) const { dlg->findChild<CXTabCtrl*>("1002")->SelectTab(index); }
};

// Builds n mono 16-bit samples at 44100 Hz, the only format the Apply tooltip accepts. The two
// sines peak at 5000 + 2000 and the last term runs from -200 to 200, so no sample exceeds 7200 and
// the cast to int16_t never wraps.
std::unique_ptr<Wav> Music(int64_t n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        s[static_cast<size_t>(i)] = static_cast<int16_t>(5000 * std::sin(0.07 * i) + 2000 * std::sin(0.31 * i) +
                                                         ((i * 7919) % 401) - 200);
    auto w = MakeWav16(s, 1, 44100);
    // The name is the prefix of every output window's name, as in "music (DWM) Watermark".
    w->m_name = "music";
    return w;
}

}  // namespace

TEST(CDwmDlg, PagesDefaultsAndDependentControls) {
    DwmBench b;
    ASSERT_TRUE(b.dlg);
    auto* tabs = b.dlg->findChild<CXTabCtrl*>("1002");
    EXPECT_EQ(tabs->TabBar()->tabText(0), "Signing");
    EXPECT_EQ(tabs->TabBar()->tabText(1), "Detection");
    EXPECT_EQ(b.dlg->HelpFile(), "Wavelore_Module_DigitalWatermarking.pdf");
    EXPECT_EQ(b.dlg->findChild<QPushButton*>("1003")->toolTip(),
              "This module can only work with Mono, 44100 Hz, 16 bpc wav format");
    EXPECT_EQ(b.On<QLineEdit>(b.Sign(), 1170)->text(), "1234");
    EXPECT_EQ(b.On<QLineEdit>(b.Sign(), 1171)->text(), "0");
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1189)->text(), "1234");
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1176)->text(), "100");
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1182)->text(), "32");
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1183)->text(), "16");
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1185)->text(), "128");
    EXPECT_EQ(b.On<QComboBox>(b.Detect(), 1130)->currentText(), "OR");
    EXPECT_EQ(b.On<QComboBox>(b.Detect(), 1131)->currentText(), "Use current signed signal");
    EXPECT_FALSE(b.On<QLineEdit>(b.Detect(), 1194)->isEnabled());
    EXPECT_FALSE(b.On<QPushButton>(b.Detect(), 1195)->isEnabled());

    b.On<QCheckBox>(b.Detect(), 1181)->click();  // LMS off
    for (int id : {1182, 1183}) EXPECT_FALSE(b.On<QLineEdit>(b.Detect(), id)->isEnabled());
    for (int id : {1186, 1187}) EXPECT_FALSE(b.On<QLabel>(b.Detect(), id)->isEnabled());
    b.On<QCheckBox>(b.Detect(), 1184)->click();  // cross-correlation off
    EXPECT_FALSE(b.On<QLineEdit>(b.Detect(), 1185)->isEnabled());
    EXPECT_FALSE(b.On<QLabel>(b.Detect(), 1188)->isEnabled());
    b.On<QCheckBox>(b.Detect(), 1177)->click();  // similarity off: no AND/OR
    EXPECT_FALSE(b.On<QLineEdit>(b.Detect(), 1178)->isEnabled());
    EXPECT_FALSE(b.On<QComboBox>(b.Detect(), 1130)->isEnabled());
    EXPECT_TRUE(b.On<QLineEdit>(b.Detect(), 1180)->isEnabled());

    auto* source = b.On<QComboBox>(b.Detect(), 1131);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it by hand to run the handler that enables the path edit and its button.
    source->setCurrentIndex(1);
    emit source->activated(1);
    EXPECT_TRUE(b.On<QLineEdit>(b.Detect(), 1194)->isEnabled());
    // The chooser is set for the whole class, so the old one is kept and put back right after the
    // click; leaving the lambda in place would answer every later browse with the same path.
    const auto previous = CDwmDetectDlg::SetFileChooser([](QWidget*, const QString&) { return QString("/x/signed.wav"); });
    b.On<QPushButton>(b.Detect(), 1195)->click();
    CDwmDetectDlg::SetFileChooser(previous);
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1194)->text(), "/x/signed.wav");

    // Reset must undo the checkbox changes and the source choice: the LMS edits and the AND/OR
    // combo come back enabled, and the path edit is disabled and emptied.
    b.dlg->ResetParameters();
    EXPECT_TRUE(b.On<QLineEdit>(b.Detect(), 1182)->isEnabled());
    EXPECT_TRUE(b.On<QComboBox>(b.Detect(), 1130)->isEnabled());
    EXPECT_FALSE(b.On<QLineEdit>(b.Detect(), 1194)->isEnabled());
    EXPECT_EQ(b.On<QLineEdit>(b.Detect(), 1194)->text(), "");
}

TEST(CDwmDlg, TheShownTabDecidesBetweenSigningAndDetection) {
    DwmBench b;
    ASSERT_TRUE(b.dlg);
    RecordingNotifier notifier;
    WavView* view = b.host.OpenSource(Music(20000));
    b.dlg->OnSignalSelected(view->GetWav());

    // Detection before any signing.
    b.ShowTab(1);
    b.Apply();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Please Sign before Detection, Or enter the path for a Watermarked file");
    EXPECT_TRUE(b.host.opened.empty());

    b.ShowTab(0);
    b.Apply();
    ASSERT_EQ(b.host.opened.size(), 3u);
    EXPECT_EQ(b.host.opened[0]->GetWav()->m_name, "music (DWM) Copy of Reference");
    EXPECT_EQ(b.host.opened[1]->GetWav()->m_name, "music (DWM) Watermarked Signal");
    EXPECT_EQ(b.host.opened[2]->GetWav()->m_name, "music (DWM) Watermark");
    ASSERT_TRUE(b.dlg->m_signedSignal);
    EXPECT_TRUE(b.Report().startsWith("DWM module has been applied :\n\nParameters:\nWatermark\t: Signing\n"));

    b.ShowTab(1);
    b.Apply();
    ASSERT_EQ(b.host.opened.size(), 6u);
    EXPECT_EQ(b.host.opened[3]->GetWav()->m_name, "music (DWM) New Watermarked Signal");
    EXPECT_EQ(b.host.opened[4]->GetWav()->m_name, "music (DWM) New Watermark");
    EXPECT_EQ(b.host.opened[5]->GetWav()->m_name, "music (DWM) Reference Watermarked Signal");
    EXPECT_TRUE(b.Report().contains("\ncorr\t\t\t:1.000\n"));
    EXPECT_TRUE(b.Report().contains("Watermark Detected! "));

    // Another key: the figures fall and nothing is detected.
    b.On<QLineEdit>(b.Detect(), 1189)->setText("999");
    b.Apply();
    EXPECT_TRUE(b.Report().contains("No Watermark Detected! "));

    // A range box from the pages' values.
    b.On<QLineEdit>(b.Detect(), 1183)->setText("32");
    b.Apply();
    EXPECT_EQ(notifier.messages.back(), "Please enter filter size and shift in the range 0..128, and Size > Shift");
    // 9 is 3 from signing, 3 from the first detection and 3 from the key 999 run; the refused run
    // opens none.
    EXPECT_EQ(b.host.opened.size(), 9u);
}
