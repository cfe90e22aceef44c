// The MELP module run through the main window: open a WAV file, give the
// module's command, Apply, and look at the four windows and the graphs.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/modules/compression/melp/CMelpDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

class MelpAppTest : public AppTest {
protected:
    // Opens the samples saved as name.wav, gives the MELP command, lets
    // `choose` set the page, presses Apply; the document's signals, source first.
    std::vector<Wav*> OpenAndApply(const std::vector<int16_t>& samples, const std::string& name,
                                   const std::function<void(CMelpDlg*)>& choose = {}) {
        auto wav = testing_support::MakeWav16(samples, 1, 8000);
        const std::string path = files.File(name + ".wav");
        EXPECT_TRUE(wav->SaveFile(path));
        dialogs.answers = {QString::fromStdString(path)};
        frame()->OnCommand(ID_FILE_OPEN);
        frame()->OnCommand(ID_MODULE_MELP);
        dlg = frame()->GetModulesBar()->findChild<CMelpDlg*>();
        if (!dlg) return {};
        if (choose) choose(dlg);
        QPushButton* apply = dlg->findChild<QPushButton*>("1003");
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        QApplication::processEvents();
        return DocumentSignals();
    }
    std::string Report() const { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString(); }
    std::vector<int16_t> Track(const Wav& w, int t) const { return w.m_tracks[t].m_data16; }

    CMelpDlg* dlg = nullptr;
};

}  // namespace

TEST_F(MelpAppTest, ApplyMakesSpeechPitchVoicingAndExcitationWithFrameGraphs) {
    ASSERT_TRUE(Start());
    const int n = 8000 + 77;  // not a whole number of frames
    const std::vector<Wav*> w = OpenAndApply(codec_test::SpeechLike(n, 5), "talk");
    ASSERT_TRUE(dlg);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(TreeChildren(), QStringList({"talk (MELP)", "talk (MELP) Pitch", "talk (MELP) Voice/Unvoiced",
                                           "talk (MELP) Excitation Signal"}));
    const int frames = (n + 179) / 180;

    // Synthesized speech: one segment per frame, four graphs (Fourier modelling on).
    const Wav& speech = *w[1];
    EXPECT_EQ(speech.m_frames, n);
    EXPECT_EQ(speech.m_segmentCount[SegmentSetTime], static_cast<uint32_t>(frames));
    EXPECT_EQ(speech.m_segmentLength[SegmentSetTime], 180);
    ASSERT_EQ(speech.m_graphCount[SegmentSetTime], 4);
    const auto& graphs = speech.m_graphs[SegmentSetTime];
    EXPECT_EQ(graphs[0].m_title, "Coefficients and Decisions");
    EXPECT_TRUE(graphs[0].m_isText);
    EXPECT_EQ(graphs[1].m_title, "LPC");
    ASSERT_EQ(graphs[1].m_curves.size(), 3u);
    EXPECT_EQ(graphs[1].m_curves[0].m_label, "Spectrum");
    EXPECT_EQ(graphs[1].m_curves[2].m_label, "De-quantized LPC");
    EXPECT_EQ(graphs[2].m_title, "Excitation Signal");
    EXPECT_EQ(graphs[2].m_curves[1].m_label, "Decoder-Generated Excitation");
    EXPECT_FALSE(graphs[2].m_nonNegative);  // its dB values lie mostly below 0
    EXPECT_EQ(graphs[3].m_title, "Fourier Coefficients");
    const std::string& text = graphs[0].m_texts[frames / 2];
    EXPECT_NE(text.find("Pitch Frequency: "), std::string::npos);
    EXPECT_NE(text.find("\nLPC Coefficients:\na0: 1.000000\n"), std::string::npos);
    EXPECT_NE(text.find("\nDe-Quantized LPC Coefficient:\na0_q: 1.000000\n"), std::string::npos);
    EXPECT_EQ(graphs[3].m_texts[0].rfind("Fourier Coefficients:\nf1: ", 0), 0u);
    // The spectrum is shifted onto the de-quantized LPC curve: equal means (within truncation).
    for (int k : {3, frames / 2}) {
        long a = 0, b = 0;
        for (int i = 0; i < 256; ++i) {
            a += graphs[1].m_curves[0].m_segments[k][i];
            b += graphs[1].m_curves[2].m_segments[k][i];
        }
        EXPECT_NEAR(a / 256.0, b / 256.0, 1.01) << k;
    }

    // Pitch and voicing: shown through tracks that reach the end of the signal.
    const Wav& pitch = *w[2];
    EXPECT_EQ(pitch.m_mainLabel, "");
    ASSERT_EQ(pitch.m_trackCount, 1);
    EXPECT_EQ(pitch.m_tracks[0].m_label, "Pitch Frequency");
    const auto p = Track(pitch, 0);
    ASSERT_EQ(static_cast<int>(p.size()), n);
    EXPECT_EQ(p[n - 1], p[(frames - 1) * 180]);
    EXPECT_GT(*std::max_element(p.begin(), p.end()), 50);
    EXPECT_TRUE(pitch.m_peakFixed);
    const Wav& voicing = *w[3];
    ASSERT_EQ(voicing.m_trackCount, 5);
    EXPECT_EQ(voicing.m_tracks[4].m_label, "Band 5 Voiced");
    EXPECT_EQ(voicing.m_peak, 6);
    for (int b = 0; b < 5; ++b)
        for (int16_t v : Track(voicing, b)) ASSERT_TRUE(v == 0 || v == b + 1);
    // Every voiced frame has band 1 voiced and a pitch.
    const auto band1 = Track(voicing, 0);
    for (int i = 0; i < n; i += 180) EXPECT_EQ(band1[i] != 0, p[i] != 0) << i;

    // The excitation differs from the speech; every output sample was synthesized.
    EXPECT_NE(testing_support::SamplesOf(*w[4]), testing_support::SamplesOf(speech));
    EXPECT_NE(testing_support::SamplesOf(speech), testing_support::SamplesOf(*w[0]));

    // The report: in the report box only.
    const std::string report = Report();
    EXPECT_EQ(report.rfind("MELP module has been applied with the following features:\n\tQuantization\n"
                           "\tAperiodic pulses\n\tPulse dispersion\n\tAdaptive spectral enhancement\n"
                           "\tFourier excitation modeling\n\tTwo gains for each frame\n\nSNR\t\t: ",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("\nLSD\t\t: "), std::string::npos);
    EXPECT_NE(report.find("\nPESQMOS\t: "), std::string::npos);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(w[i]->m_info.find("MELP module"), std::string::npos);
    EXPECT_TRUE(notifier.messages.empty());

    // A second Apply on the source gives the same four outputs again.
    frame()->SelectView(app->Documents()[0]->Frames()[0]->View());
    ASSERT_EQ(frame()->GetSelectedWav(), w[0]);
    dlg->findChild<QPushButton*>("1003")->click();
    QApplication::processEvents();
    const std::vector<Wav*> again = DocumentSignals();
    ASSERT_EQ(again.size(), 9u);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(again[i + 4]->m_name, w[i]->m_name);
        EXPECT_EQ(testing_support::SamplesOf(*again[i + 4]), testing_support::SamplesOf(*w[i])) << i;
    }
    EXPECT_EQ(again[6]->m_tracks[0].m_data16, p);
    EXPECT_EQ(Report(), report);
}

TEST_F(MelpAppTest, AllFeaturesOffAndAShortSignal) {
    ASSERT_TRUE(Start());
    const std::vector<int16_t> input = codec_test::SpeechLike(179, 9);
    const std::vector<Wav*> w = OpenAndApply(input, "short", [](CMelpDlg* d) {
        for (int id : {1279, 1280, 1281, 1282, 1283, 1284}) d->findChild<QCheckBox*>(QString::number(id))->setChecked(false);
    });
    ASSERT_TRUE(dlg);
    ASSERT_EQ(w.size(), 5u);
    const std::string report = Report();
    EXPECT_EQ(report.rfind("MELP module has been applied with the following features:\n\tNo quantization\n"
                           "\tOne gain for each frame\n\nSNR",
                           0),
              0u)
        << report;
    const Wav& speech = *w[1];
    EXPECT_EQ(speech.m_graphCount[SegmentSetTime], 3);  // no Fourier text graph
    EXPECT_EQ(speech.m_segmentCount[SegmentSetTime], 1u);
    // The one frame is synthesized (not left as the input).
    EXPECT_NE(testing_support::SamplesOf(speech), testing_support::SamplesOf(*w[0]));

    // Reset turns every feature on again.
    dlg->ResetParameters();
    for (int id : {1279, 1280, 1281, 1282, 1283, 1284})
        EXPECT_TRUE(dlg->findChild<QCheckBox*>(QString::number(id))->isChecked()) << id;
    EXPECT_EQ(dlg->Displays().m_showMeasures, 1);
}
