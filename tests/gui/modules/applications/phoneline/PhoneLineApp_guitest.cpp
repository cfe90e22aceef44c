// The Phone Line Simulator run through the main window: open an 8 kHz WAV
// file, give the module's command, Apply, and look at the two results.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/signal/WavRecords.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/modules/applications/phoneline/CPleDlg.h"
#include "gui/resources/ResourceIds.h"

using namespace app_testing;

namespace {

class PhoneLineAppTest : public AppTest {};

}  // namespace

TEST_F(PhoneLineAppTest, EightKilohertzSourceGivesTwoResults) {
    ASSERT_TRUE(Start());
    auto file = testing_support::MakeWav16(codec_test::SpeechLike(16000, 12), 1, 8000);
    const std::string path = files.File("call.wav");
    ASSERT_TRUE(file->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_PHONE_LINE);
    auto* dlg = frame()->GetModulesBar()->findChild<CPleDlg*>();
    ASSERT_TRUE(dlg);
    dlg->SetSeed(5);
    dlg->CodecPage()->m_codecCombo->setCurrentIndex(phoneline::kCodecGsm);
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    QApplication::processEvents();
    EXPECT_TRUE(notifier.messages.empty());

    const std::vector<Wav*> w = DocumentSignals();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(TreeChildren(), QStringList({"call (PHONE) Result at 16khz", "call (PHONE) Result"}));
    const Wav& wide = *w[1];
    const Wav& narrow = *w[2];
    EXPECT_EQ(frame()->GetSelectedWav(), w[1]);  // the 16 kHz result comes first
    EXPECT_EQ(wide.m_sampleRate, 16000u);
    EXPECT_EQ(wide.m_frames, 32000);
    EXPECT_EQ(narrow.m_sampleRate, 8000u);
    EXPECT_EQ(narrow.m_graphCount[SegmentSetTime], 0);
    ASSERT_EQ(wide.m_graphCount[SegmentSetTime], 3);
    EXPECT_EQ(wide.m_graphs[SegmentSetTime][0].m_title, "Channel Transfer Function");
    EXPECT_EQ(wide.m_graphs[SegmentSetTime][1].m_title, "Filters");
    EXPECT_EQ(wide.m_graphs[SegmentSetTime][2].m_title, "Spectrum");

    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("Phone Line Emulation module has been applied :\n\nParameters:\nSets \t\t: None\n"
                                  "BP & LR \t\t: Modified IRS\n"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Codec \t\t: GSM 06.10 full-rate RPE-LTP\n"));
    EXPECT_TRUE(report.contains("PESQMOS\t: "));
    EXPECT_NE(wide.m_info.find("Phone Line Emulation module has been applied"), std::string::npos);
    EXPECT_NE(narrow.m_info.find("Phone Line Emulation module has been applied"), std::string::npos);
}
