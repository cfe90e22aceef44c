// The MP3 module: its pages, and a run through the main window, which gives
// the command directly (it is never enabled in the menus or toolbars).
#include "gui/modules/compression/mp3/CMp3Dlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/framework/ModuleOutputs.h"
#include "core/modules/compression/RoundTripTestSupport.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavFrame.h"
#include "gui/views/WavView.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/resources/ResourceIds.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace app_testing;

namespace {

class Mp3AppTest : public AppTest {
protected:
    // Saves the signal as a WAV file, answers the file dialog with its path and opens it. The
    // ordinary command must leave no dialog. OnModuleCommand then opens the page directly, and the
    // dialog found on the modules bar is returned, or null if there is none.
    CMp3Dlg* OpenWith(std::unique_ptr<Wav> wav, const std::string& name) {
        const std::string path = files.File(name + ".wav");
        EXPECT_TRUE(wav->SaveFile(path));
        dialogs.answers = {QString::fromStdString(path)};
        frame()->OnCommand(ID_FILE_OPEN);
        frame()->OnCommand(ID_MODULE_MP3);  // disabled: nothing opens
        EXPECT_FALSE(frame()->GetModulesBar()->findChild<CMp3Dlg*>());
        frame()->OnModuleCommand(ID_MODULE_MP3);
        return frame()->GetModulesBar()->findChild<CMp3Dlg*>();
    }
    void Apply(CMp3Dlg* dlg) {
        // processEvents lets work queued by the click finish before the test reads the document.
        dlg->findChild<QPushButton*>("1003")->click();
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(Mp3AppTest, RunThroughTheMainFrameGivesTheDecodedSignalAndItsDifference) {
    ASSERT_TRUE(Start());
    EXPECT_FALSE(frame()->Action(ID_MODULE_MP3)->isEnabled());
    const std::vector<int16_t> x = roundtrip_test::Walk(30000, 1, 12);
    CMp3Dlg* dlg = OpenWith(MakeWav16(x, 1, 44100), "voice");
    ASSERT_TRUE(dlg);

    auto* tabs = dlg->findChild<CXTabCtrl*>("1002");
    EXPECT_EQ(tabs->TabBar()->tabText(0), "Enc");
    EXPECT_EQ(tabs->TabBar()->tabText(1), "Display");
    auto* rate = dlg->findChild<QComboBox*>("1223");
    auto* mode = dlg->findChild<QComboBox*>("1130");
    ASSERT_TRUE(rate && mode);
    EXPECT_EQ(rate->currentText(), "48");
    EXPECT_EQ(mode->currentText(), "Mono");
    QStringList modes;
    for (int i = 0; i < mode->count(); ++i) modes << mode->itemText(i);
    EXPECT_EQ(modes, QStringList({"Dual Chanel", "Joint Stereo", "Mono", "Stereo"}));
    EXPECT_EQ(dlg->findChild<QCheckBox*>("1226")->text(), "Check2");
    EXPECT_EQ(dlg->HelpFile(), "Wavelore_Mp3_Module.pdf");

    rate->setCurrentIndex(4);  // "320": the stream stays at 32 kbit/s
    Apply(dlg);
    EXPECT_TRUE(notifier.messages.empty());
    std::vector<Wav*> w = DocumentSignals();
    // Three signals: the source plus the decoded output and its difference, which the tree lists
    // under the source.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(TreeChildren(), QStringList({"voice (MP3) Output Wav", "(DIFF) voice (MP3) Output Wav"}));
    EXPECT_EQ(w[1]->m_frames, 30000);
    EXPECT_EQ(w[2]->GetKind(), WavKindDifference);
    const std::string report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString();
    EXPECT_EQ(report.rfind("MP3 module has been applied : MPEG-1 Layer III, 32 kbit/s CBR, 44100 Hz\n", 0), 0u);
    // The info text must end with the 72-character separator line.
    EXPECT_EQ(w[1]->m_info.substr(w[1]->m_info.size() - 72), kOutputSeparatorLine);

    // A second Apply on the source gives the same samples.
    const std::vector<int> first = SamplesOf(*w[1]);
    // Selecting the source view again makes the second Apply run on the source, not on the last
    // output.
    frame()->SelectView(app->Documents()[0]->Frames()[0]->View());
    ASSERT_EQ(frame()->GetSelectedWav(), w[0]);
    Apply(dlg);
    w = DocumentSignals();
    ASSERT_EQ(w.size(), 5u);
    // Indices 3 and 4 are the second run's outputs, and the decode must repeat sample for sample.
    EXPECT_EQ(SamplesOf(*w[3]), first);
}

// The coder refuses an 8000 Hz rate, so Apply gives one box and the document keeps only its
// source.
TEST_F(Mp3AppTest, RateTheCoderDoesNotTakeShowsABox) {
    ASSERT_TRUE(Start());
    CMp3Dlg* dlg = OpenWith(MakeWav16(roundtrip_test::Walk(4000, 1, 2), 1, 8000), "phone");
    ASSERT_TRUE(dlg);
    Apply(dlg);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("8000 Hz is not a legal sample rate"), std::string::npos);
    EXPECT_EQ(DocumentSignals().size(), 1u);
}
