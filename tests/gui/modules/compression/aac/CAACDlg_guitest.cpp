// The AAC module: its pages on a stand-in main frame, then one run through
// the main window.
#include "gui/modules/compression/aac/CAACDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "core/framework/ModuleOutputs.h"
#include "core/modules/compression/RoundTripTestSupport.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavFrame.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/ModuleTestSupport.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/SegmentView.h"
#include "gui/views/WavView.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace app_testing;

namespace {

// Finds a child of the dialog by the object name that is its number as text; null if none.
template <class T>
T* Control(QWidget* dlg, int id) {
    return dlg->findChild<T*>(QString::number(id));
}

}  // namespace

// Runs the dialog on a fake main frame: page titles, required format, control texts and defaults,
// the switch between quality and bit rate modes, and reset.
TEST(CAACDlg, PagesDefaultsAndTheRateModeSwitch) {
    FakeMainFrame host;
    QWidget bar;
    auto* dlg = OpenModuleDialog<CAACDlg>(host, bar);
    ASSERT_TRUE(dlg);
    auto* tabs = dlg->findChild<CXTabCtrl*>("1002");
    EXPECT_EQ(tabs->TabBar()->tabText(0), "General");
    EXPECT_EQ(tabs->TabBar()->tabText(1), "Parameters");
    EXPECT_EQ(dlg->HelpFile(), "Wavelore_Module_AAC.pdf");
    EXPECT_EQ(dlg->Format().channelMask, 2);
    EXPECT_EQ(dlg->Format().bitsMask, 0x8000);
    EXPECT_EQ(dlg->Format().sampleRate, 0);
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("1144")->toPlainText().startsWith("AAC is a lossy audio coder"));

    auto* profile = Control<QComboBox>(dlg, 1288);
    auto* quality = Control<QLineEdit>(dlg, 1287);
    auto* bitrate = Control<QLineEdit>(dlg, 1289);
    auto* qualityMode = Control<QRadioButton>(dlg, 1294);
    auto* bitrateMode = Control<QRadioButton>(dlg, 1295);
    auto* windows = Control<QComboBox>(dlg, 1160);
    auto* tns = Control<QCheckBox>(dlg, 1285);
    ASSERT_TRUE(profile && quality && bitrate && qualityMode && bitrateMode && windows && tns);
    EXPECT_EQ(profile->itemText(2), "Long Term Prediction");
    EXPECT_EQ(windows->itemText(1), "Long Only");
    EXPECT_EQ(qualityMode->text(), "Quality [10-500]");
    EXPECT_EQ(bitrateMode->text(), "Average Bitrate (Kb/sec)");
    EXPECT_EQ(tns->text(), "TNS (Temporal Noise Shaping)");

    // Defaults: Main, quality 100 (its edit enabled), bit rate 120, both windows, TNS on.
    EXPECT_EQ(profile->currentText(), "Main");
    EXPECT_EQ(quality->text(), "100");
    EXPECT_EQ(bitrate->text(), "120");
    EXPECT_TRUE(qualityMode->isChecked());
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_FALSE(bitrate->isEnabled());
    EXPECT_EQ(windows->currentText(), "Long and Short");
    EXPECT_TRUE(tns->isChecked());

    // Choosing average bit rate sets the page's m_rateMode to 1 and swaps which of the two edits
    // is enabled; quality mode swaps them back.
    bitrateMode->click();
    EXPECT_EQ(dlg->GeneralPage()->m_rateMode, 1);
    EXPECT_TRUE(bitrate->isEnabled());
    EXPECT_FALSE(quality->isEnabled());
    qualityMode->click();
    EXPECT_TRUE(quality->isEnabled());

    // Reset brings the defaults back.
    profile->setCurrentIndex(2);
    tns->setChecked(false);
    bitrateMode->click();
    dlg->ResetParameters();
    EXPECT_EQ(profile->currentIndex(), 0);
    EXPECT_TRUE(tns->isChecked());
    EXPECT_FALSE(bitrate->isEnabled());
    dlg->OnCancel();
}

// One second of silence holding a short click goes through File Open and the module with average
// bit rate 120. The test then reads the output's window-type graph, graph windows and report, and
// tries a refused rate.
TEST_F(AppTest, AacRunOnMusicWithAClickShowsWindowsSpectraAndFigures) {
    ASSERT_TRUE(Start());
    // A mono file: the module works on a stereo copy of it.
    std::vector<int16_t> music(44100, 0);  // a click in silence
    // Frames 30000 to 30029 alternate between -28000 and 28000, a burst that the window choice
    // near it must react to.
    for (int i = 0; i < 30; ++i) music[static_cast<size_t>(30000 + i)] = static_cast<int16_t>(i % 2 ? 28000 : -28000);
    auto file = MakeWav16(music, 1, 44100);
    const std::string path = files.File("music.wav");
    ASSERT_TRUE(file->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_AAC);
    auto* dlg = frame()->GetModulesBar()->findChild<CAACDlg*>();
    ASSERT_TRUE(dlg);
    Control<QRadioButton>(dlg, 1295)->click();  // average bit rate, 120
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    // Apply may start disabled for this source; the test then gives the Auto Adjust command and
    // requires Apply enabled after it.
    if (!apply->isEnabled()) frame()->OnCommand(ID_AUTO_ADJUST);
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    QApplication::processEvents();

    EXPECT_TRUE(notifier.messages.empty());
    const std::vector<Wav*> w = DocumentSignals();
    // The source and the one output, which the tree lists as its only child.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(TreeChildren(), QStringList({"music (AAC Output Signal with Window Types)"}));
    const Wav& out = *w[1];
    EXPECT_EQ(out.m_channels, 2);
    // The output keeps the source's 44100 frames while holding two channels.
    EXPECT_EQ(out.m_frames, 44100);
    ASSERT_EQ(out.m_trackCount, 1);
    EXPECT_EQ(out.m_tracks[0].m_label, "Window structure");
    // The click at frame 30000 lies in segment 29: frame 29 or 30 uses short windows.
    const SegmentGraph& types = out.m_graphs[SegmentSetTime][1];
    EXPECT_TRUE(types.m_texts[29] == "Left channel:\n Short window" || types.m_texts[30] == "Left channel:\n Short window");
    // Segment 10 lies in silence; the expected text ends in a space, which must match exactly.
    EXPECT_EQ(types.m_texts[10], "Left channel:\n Long window ");

    // Graph windows: "Spectrum" and "Window Type".
    WavView* view = app->Documents()[0]->Frames()[1]->View();
    // The output's frame has two graph windows.
    ASSERT_EQ(view->GraphWindows().size(), 2);
    const std::string report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString();
    EXPECT_EQ(report.rfind("AAC module has been applied :\n\nParameters:\nProfile \t\t:Main\n(Main is coded as LC", 0), 0u);
    EXPECT_NE(report.find("Bitrate\t\t: 120 Kb/sec\n"), std::string::npos);
    EXPECT_NE(report.find("\nCompression Ratio\t\t: "), std::string::npos);
    EXPECT_NE(report.find("\nPEAQ\t\t\t: "), std::string::npos);
    ASSERT_GT(out.m_info.size(), 72u);
    // The output's information ends with the 72-character separator.
    EXPECT_EQ(out.m_info.substr(out.m_info.size() - 72), kOutputSeparatorLine);

    // A refused rate: the box, and nothing new opens.
    Control<QLineEdit>(dlg, 1289)->setText("259");
    apply->click();
    QApplication::processEvents();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "The allowed maximal bitrate for this sampling rate is 258");
    EXPECT_EQ(DocumentSignals().size(), 2u);
}
