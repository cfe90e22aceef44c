// The Packet Loss Concealment module run through the main window: open a WAV
// file, give the module's command, Apply with a fixed seed, and look at the
// windows that open.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/framework/ModuleOutputs.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/modules/applications/plc/CPlcDlg.h"
#include "gui/resources/ResourceIds.h"

using namespace app_testing;

namespace {

class PlcAppTest : public AppTest {};

}  // namespace

TEST_F(PlcAppTest, BurstLossesAreConcealedAndShownWithTheirTracks) {
    ASSERT_TRUE(Start());
    // Two seconds of speech-like signal at 16 kHz: converted to 8 kHz first.
    const std::vector<int16_t> speech = codec_test::SpeechLike(32000, 31);
    auto file = testing_support::MakeWav16(speech, 1, 16000);
    file->m_info = "take 1\r\n";
    const std::string path = files.File("voice.wav");
    ASSERT_TRUE(file->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_PLC);
    auto* dlg = frame()->GetModulesBar()->findChild<CPlcDlg*>();
    ASSERT_TRUE(dlg);
    dlg->SetSeedSource([] { return 2024u; });
    dlg->findChild<QRadioButton*>("1220")->click();  // A-law
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    QApplication::processEvents();

    const std::vector<Wav*> w = DocumentSignals();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(TreeChildren(), QStringList({"voice (PLC) Noisy Signal [Burst noise, P=0.10]",
                                           "voice (PLC) Fixed Signal [Burst noise, P=0.10]",
                                           "(DIFF) voice (PLC) Fixed Signal [Burst noise, P=0.10]"}));
    EXPECT_EQ(frame()->GetSelectedWav(), w[1]);  // the noisy signal comes first
    const Wav &noisy = *w[1], &fixed = *w[2];
    EXPECT_EQ(fixed.m_sampleRate, 8000u);
    EXPECT_EQ(fixed.m_frames, 16000);
    EXPECT_EQ(w[0]->m_sampleRate, 16000u);  // the source is left alone
    EXPECT_EQ(w[3]->GetKind(), WavKindDifference);

    // Ten tracks in Appendix I mode; "Synthetic" marks where the noisy signal is silent.
    ASSERT_EQ(fixed.m_trackCount, 10);
    EXPECT_EQ(fixed.m_tracks[0].m_label, "Synthetic");
    EXPECT_EQ(fixed.m_tracks[9].m_label, "End");
    // (Shown tracks hold the no-value mark where they were 0.)
    const std::vector<int16_t>& synthetic = fixed.m_tracks[0].m_data16;
    const auto marked = std::count_if(synthetic.begin(), synthetic.end(), [](int16_t v) { return v != NoValue16; });
    EXPECT_GT(marked, 0);
    for (int64_t i = 0; i < fixed.m_frames; ++i) {
        if (synthetic[i] != NoValue16) {
            ASSERT_EQ(noisy.Samples16()[i], 0) << i;
        } else {
            ASSERT_EQ(noisy.Samples16()[i], fixed.Samples16()[i]) << i;
        }
    }
    const std::vector<int16_t>& firstPeriod = fixed.m_tracks[1].m_data16;
    EXPECT_GT(std::count(firstPeriod.begin(), firstPeriod.end(), 0x5FFF), 0);

    // The report: in the report box and on both outputs, before the separator.
    QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("PLC module has been applied :\n\nParameters:\nCompanding\t: A-Law\nP\t\t: 0.10\n"
                                  "Noise\t\t: Burst N(3.00,1.00)\nAlgorithm\t\t: G.711 Appendix 1\n\nResults:\n"));
    const QString lost = QString("Lost packets\t: %1\nLost time\t\t: ").arg((marked + 79) / 80);
    EXPECT_TRUE(report.contains(lost)) << report.toStdString();
    EXPECT_FALSE(report.contains("Error"));
    for (const Wav* out : {&noisy, &fixed}) {
        ASSERT_GT(out->m_info.size(), 72u);
        EXPECT_EQ(out->m_info.substr(out->m_info.size() - 72), kOutputSeparatorLine);
        QString body = QString::fromStdString(out->m_info.substr(0, out->m_info.size() - 72));
        EXPECT_EQ(body.replace("\r\n", "\n"), "take 1\n" + report);
    }
    EXPECT_TRUE(notifier.messages.empty());

    // Without auto-adjust the 16 kHz file does not fit: Apply is disabled.
    frame()->OnCommand(ID_AUTO_ADJUST);
    frame()->SelectView(app->Documents()[0]->Frames()[0]->View());
    QApplication::processEvents();
    EXPECT_FALSE(apply->isEnabled());
}
