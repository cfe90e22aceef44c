// The ADPCM module run through the main window: open a WAV file, give the
// module's command, Apply, and look at the windows that open.
#include <QComboBox>
#include <algorithm>
#include <functional>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "core/modules/compression/adpcm/Adpcm.h"
#include "gui/modules/compression/adpcm/CAdpcmDlg.h"
#include "core/modules/compression/adpcm/AdpcmTestSupport.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/framework/ModuleOutputs.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavFrame.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;
using testing_support::SamplesOf;
using adpcm_test::TrackOf;

namespace {

class AdpcmAppTest : public AppTest {
protected:
    // Opens `wav` saved as name.wav through File Open, gives the ADPCM
    // command, lets `choose` set the page and presses Apply. Returns the
    // signals of the document's windows in their order (the source first).
    std::vector<Wav*> OpenAndApply(std::unique_ptr<Wav> wav, const std::string& name,
                                   const std::function<void(CAdpcmDlg*)>& choose) {
        const std::string path = files.File(name + ".wav");
        EXPECT_TRUE(wav->SaveFile(path));
        dialogs.answers = {QString::fromStdString(path)};
        frame()->OnCommand(ID_FILE_OPEN);
        frame()->OnCommand(ID_MODULE_ADPCM);
        dlg = frame()->GetModulesBar()->findChild<CAdpcmDlg*>();
        if (!dlg) return {};
        choose(dlg);
        QPushButton* apply = dlg->findChild<QPushButton*>("1003");
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        QApplication::processEvents();
        return DocumentSignals();
    }
    std::string Report() const { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString(); }

    CAdpcmDlg* dlg = nullptr;
};

}  // namespace

TEST_F(AdpcmAppTest, G726RunOpensReconstructedPredictionErrorAndDifferenceUnderTheSource) {
    ASSERT_TRUE(Start());
    const std::vector<int16_t> speech = codec_test::SpeechLike(8000, 21);
    auto file = testing_support::MakeWav16(speech, 1, 8000);
    file->m_info = "recorded\r\n";
    const std::vector<Wav*> w = OpenAndApply(std::move(file), "speech",
                                             [](CAdpcmDlg* d) {
                                                 d->findChild<QComboBox*>("1113")->setCurrentIndex(2);  // 4 bits
                                             });
    ASSERT_TRUE(dlg);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(TreeChildren(), QStringList({"speech (ADPCM) G.726, 4 bits per sample",
                                           "speech (ADPCM) G.726 Prediction Error, Scale Factor & Speed Control",
                                           "(DIFF) speech (ADPCM) G.726, 4 bits per sample"}));
    EXPECT_EQ(frame()->GetSelectedWav(), w[1]);  // the first output is activated

    // The reconstructed signal is the G.726 round trip of the file's samples.
    const Wav& rec = *w[1];
    const std::vector<int16_t> decoded = adpcm_test::CodeChannelG726(speech, 4, false).decoded;
    EXPECT_EQ(SamplesOf(rec), std::vector<int>(decoded.begin(), decoded.end()));

    const Wav& error = *w[2];
    EXPECT_EQ(error.m_mainLabel, "Prediction Error");
    ASSERT_EQ(error.m_trackCount, 2);
    EXPECT_EQ(error.m_tracks[0].m_label, "Scale Factor");
    EXPECT_EQ(error.m_tracks[1].m_label, "Speed Control");
    const std::vector<int16_t> scale = TrackOf(error, 0);
    EXPECT_EQ(scale.front(), 544);
    EXPECT_GT(*std::max_element(scale.begin(), scale.end()), 1000);  // it adapts to the loud parts
    for (int16_t v : TrackOf(error, 1)) ASSERT_TRUE(v >= 0 && v <= 1023);
    EXPECT_EQ(w[3]->GetKind(), WavKindDifference);

    // The report: in the report box and on each output, before the separator.
    const std::string report = Report();
    EXPECT_EQ(report.rfind("ADPCM module has been applied :\n\nParameters:\nEncoder/Decoder\t: G.726\n"
                           "Companding\t: A-Law\nBits/sample\t: 4\n\nResults:\nSNR\t\t: ",
                           0),
              0u);
    EXPECT_NE(report.find("\nLSD\t\t: "), std::string::npos);
    EXPECT_NE(report.find("\nPESQMOS\t: "), std::string::npos);
    EXPECT_EQ(report.find("Error"), std::string::npos);
    for (const Wav* out : {w[1], w[2]}) {
        // The file's own information, this run's report, the separator.
        ASSERT_GT(out->m_info.size(), 72u);
        EXPECT_EQ(out->m_info.substr(out->m_info.size() - 72), kOutputSeparatorLine);
        QString body = QString::fromStdString(out->m_info.substr(0, out->m_info.size() - 72));
        EXPECT_EQ(body.replace("\r\n", "\n").toStdString(), "recorded\n" + report);
    }
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_NE(w[3]->m_info.find("DIFF:\r\n\r\nADPCM module has been applied"), std::string::npos);
}

TEST_F(AdpcmAppTest, ImaRunOnAnEightBitStereoFileWithAnOddLength) {
    ASSERT_TRUE(Start());
    std::vector<uint8_t> bytes;
    const std::vector<int16_t> speech = codec_test::SpeechLike(2001, 22);
    for (size_t i = 0; i < speech.size(); ++i) {
        bytes.push_back(static_cast<uint8_t>((speech[i] >> 8) + 128));
        bytes.push_back(static_cast<uint8_t>(128 + (i % 64) - 32));
    }
    const std::vector<Wav*> w =
        OpenAndApply(testing_support::MakeWav8(bytes, 2, 8000), "stereo8", [](CAdpcmDlg* d) {
            d->findChild<QComboBox*>("1130")->setCurrentIndex(1);  // IMA
        });
    ASSERT_TRUE(dlg);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(TreeChildren(), QStringList({"stereo8 (ADPCM) IMA, 4 bits per sample",
                                           "stereo8 (ADPCM) IMA Prediction Error & Step Size",
                                           "(DIFF) stereo8 (ADPCM) IMA, 4 bits per sample"}));
    const Wav &rec = *w[1], &error = *w[2], &diff = *w[3];
    EXPECT_EQ(rec.m_bitsPerSample, 8);
    EXPECT_EQ(rec.m_channels, 2);
    EXPECT_EQ(error.m_bitsPerSample, 16);
    EXPECT_EQ(error.m_channels, 2);
    EXPECT_EQ(diff.m_bitsPerSample, 8);
    ASSERT_EQ(error.m_trackCount, 1);
    EXPECT_EQ(error.m_tracks[0].m_label, "Step Size");
    ASSERT_TRUE(error.m_tracks[0].HasRight());
    // The first step of each channel comes from the cleared state; the last,
    // odd frame has a step but no code, so it keeps the source's samples.
    EXPECT_EQ(TrackOf(error, 0).front(), 7);
    EXPECT_EQ(TrackOf(error, 0, true).front(), 7);
    EXPECT_GT(TrackOf(error, 0).back(), 7);
    const std::vector<int> src = SamplesOf(*w[0]), out = SamplesOf(rec);
    EXPECT_EQ(out[out.size() - 2], src[src.size() - 2]);
    EXPECT_EQ(out.back(), src.back());
    EXPECT_NE(out, src);

    const std::string report = Report();
    EXPECT_EQ(report.rfind("ADPCM module has been applied :\n\nParameters:\nEncoder/Decoder\t: IMA\n\nResults:\n", 0),
              0u);
    EXPECT_NE(report.find("\nPESQMOS\t: Error"), std::string::npos);  // PESQ takes 16-bit signals only
}
