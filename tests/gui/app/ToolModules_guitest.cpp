// The everyday tool modules run through the main window: a file is opened,
// the module's command given, Apply pressed, and the outputs open as windows
// of the file's document with the module's report.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/modules/tools/amplitude/CGainDlg.h"
#include "gui/modules/tools/noise/CNoiseDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavDoc.h"
#include "gui/document/WavFrame.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

class ToolModulesTest : public AppTest {
protected:
    // Opens a written WAV file and selects its window.
    WavDoc* OpenSignal(const std::string& name, int channels = 1, int rate = 8000, int frames = 800) {
        // Writes the file with the given layout and opens it; on failure the check is recorded and
        // null returned so callers stop at their own ASSERT.
        WavDoc* doc = app->OpenDocumentFile(WriteWav(name, channels, rate, frames));
        EXPECT_NE(doc, nullptr);
        if (!doc) return nullptr;
        // Selects the source window so that it is the active signal when a module command is
        // given.
        frame()->SelectView(doc->SourceFrame()->View());
        return doc;
    }
    CModuleDialog* OpenModule(int id) {
        frame()->OnCommand(id);
        // Looks the dialog up by the same command id that opened it.
        return frame()->Modules()->Registry().DialogOf(id);
    }
    // Controls are found by object name: "1003" is the Apply button and "1004" the report text in
    // each module dialog these tests use.
    static void Apply(CModuleDialog* dlg) { dlg->findChild<QPushButton*>("1003")->click(); }
    static QString Report(CModuleDialog* dlg) { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText(); }
    // The signals of the document's windows other than its source, in order.
    static std::vector<Wav*> Outputs(WavDoc* doc) {
        std::vector<Wav*> out;
        for (WavFrame* f : doc->Frames())
            if (f != doc->SourceFrame() && f->View()) out.push_back(f->View()->GetWav());
        return out;
    }
    static bool EndsWithSeparator(const Wav* w) {
        // A module's info text is expected to close with CRLF, a line of 68 dashes and CRLF.
        return w->m_info.ends_with("\r\n" + std::string(68, '-') + "\r\n");
    }
};

}  // namespace

TEST_F(ToolModulesTest, AmplitudeAdjustmentFromTheToolsMenu) {
    ASSERT_TRUE(Start());
    WavDoc* doc = OpenSignal("quiet.wav");
    CModuleDialog* dlg = OpenModule(ID_MODULE_GAIN);
    ASSERT_TRUE(dynamic_cast<CGainDlg*>(dlg));
    EXPECT_TRUE(dlg->findChild<QPushButton*>("1003")->isEnabled());
    // A gain of 200 percent, so the output peak must be twice the source peak; for example, 5000
    // becomes 10000.
    dlg->findChild<QLineEdit*>("1267")->setText("200");
    Apply(dlg);
    Flush();
    const std::vector<Wav*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->m_name, "quiet (AMP) Amplified by 200%");
    EXPECT_EQ(out[0]->m_peak, 2 * doc->SourceFrame()->View()->GetWav()->m_peak);
    EXPECT_TRUE(EndsWithSeparator(out[0]));
    EXPECT_TRUE(Report(dlg).startsWith("Amplitude Adjustment module has been applied :"));

    // A key pressed during the gain loop asks; No leaves no window.
    static_cast<CGainDlg*>(dlg)->SetKeyProbe([] { return true; });
    notifier.answer = false;
    Apply(dlg);
    Flush();
    EXPECT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(Outputs(doc).size(), 1u);
}

TEST_F(ToolModulesTest, TheMainWindowClosedDuringARunClosesOnceTheOutputsAreOpen) {
    ASSERT_TRUE(Start());
    WavDoc* doc = OpenSignal("quiet.wav");
    CModuleDialog* dlg = OpenModule(ID_MODULE_GAIN);
    ASSERT_TRUE(dlg);
    // The user closes the main window while the gain runs: its key probe delivers the close.
    QTimer::singleShot(0, frame(), &QWidget::close);
    Apply(dlg);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(Outputs(doc).size(), 1u);
    // Once the run is over the window closes through its own handling, which
    // closes the signal windows and the module dialogs.
    Flush();
    Flush();
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(frame()->Modules()->Registry().DialogOf(ID_MODULE_GAIN), nullptr);
}

TEST_F(ToolModulesTest, ResamplingOpensTheSignalAtBothRates) {
    ASSERT_TRUE(Start());
    WavDoc* doc = OpenSignal("speech.wav", 2, 8000, 800);
    CModuleDialog* dlg = OpenModule(ID_MODULE_RESAMPLING);
    ASSERT_TRUE(dlg);
    // 7 / 8 of 8000 Hz is 7000 Hz, and 800 frames become 700; the second output is at the original
    // 8000 Hz.
    Apply(dlg);  // defaults: 7 / 8, 160 taps, Hamming
    Flush();
    const std::vector<Wav*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->m_name, "speech (RESAMPLE) at: 7000Hz");
    EXPECT_EQ(out[1]->m_name, "speech (RESAMPLE) at: 8000Hz");
    EXPECT_EQ(out[0]->m_frames, 700);
    EXPECT_EQ(out[1]->m_sampleRate, 8000u);
    EXPECT_EQ(out[0]->m_channels, 2);
    EXPECT_TRUE(EndsWithSeparator(out[0]) && EndsWithSeparator(out[1]));
    EXPECT_TRUE(Report(dlg).contains("Type\t\t: Compression\n"));
}

TEST_F(ToolModulesTest, CompandingOpensResultAndDifference) {
    ASSERT_TRUE(Start());
    WavDoc* doc = OpenSignal("voice.wav");
    CModuleDialog* dlg = OpenModule(ID_MODULE_COMPANDING);
    ASSERT_TRUE(dlg);
    // Radio "1036" picks A-Law, which appears in both output names; the second output is the
    // difference window.
    dlg->findChild<QRadioButton*>("1036")->click();
    Apply(dlg);
    Flush();
    const std::vector<Wav*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->m_name, "voice (CMPND) A-Law");
    EXPECT_EQ(out[1]->m_name, "(DIFF) voice (CMPND) A-Law");
    EXPECT_EQ(out[1]->GetKind(), WavKindDifference);
    EXPECT_TRUE(out[1]->m_info.find("DIFF:\r\n\r\nCMPD module has been applied :") != std::string::npos);
    EXPECT_TRUE(Report(dlg).contains("\nPESQMOS\t: "));
}

TEST_F(ToolModulesTest, NoiseAdditionOpensNoisySignalAndNoise) {
    ASSERT_TRUE(Start());
    // Noise files are looked for in the test folder; the trailing slash is kept because the browse
    // dialog is expected to start at that folder plus "*.wav".
    app->Settings().noiseDir = QString::fromStdString(files.Path().string()) + "/";
    WriteWav("hum.wav", 1, 8000, 300);
    WavDoc* doc = OpenSignal("clean.wav");
    auto* dlg = dynamic_cast<CNoiseDlg*>(OpenModule(ID_MODULE_NOISE));
    ASSERT_TRUE(dlg);
    // Tab 3 is the page whose source the output names report as "From file".
    dlg->findChild<CXTabCtrl*>("1002")->SelectTab(3);
    dialogs.answers = {QString::fromStdString(files.File("hum.wav"))};
    dlg->FilePage()->findChild<QPushButton*>("1131")->click();
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().title, "Select an Audio");
    EXPECT_EQ(dialogs.calls.back().dir.toStdString(), files.Path().string() + "/*.wav");
    Apply(dlg);
    Flush();
    const std::vector<Wav*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->m_name, "clean (NOISE) From file");
    EXPECT_EQ(out[1]->m_name, "(DIFF) clean (NOISE) From file");
    EXPECT_EQ(out[1]->GetKind(), WavKindDifference);
    // The difference window has the 300 frames of the hum file, not the 800 of the clean signal.
    EXPECT_EQ(out[1]->m_frames, 300);
    EXPECT_TRUE(Report(dlg).contains("Noise added\t: hum.wav\n"));
    EXPECT_TRUE(Report(dlg).contains("SNR\t\t: 10.0")) << Report(dlg).toStdString();
}

TEST_F(ToolModulesTest, QualityEvaluationReportsAndOpensNothing) {
    ASSERT_TRUE(Start());
    WavDoc* doc = OpenSignal("ref.wav");
    const QString other = WriteWav("same.wav");
    CModuleDialog* dlg = OpenModule(ID_MODULE_QUALITY);
    ASSERT_TRUE(dlg);
    dialogs.answers = {other};
    auto* combo = dlg->findChild<QComboBox*>("1130");
    combo->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal is raised by hand; choice 2 browses,
    // takes the queued dialog answer and puts that file at item 0.
    emit combo->activated(2);
    ASSERT_EQ(combo->itemText(0), other);
    dlg->findChild<QCheckBox*>("1205")->click();  // plain SNR
    const int windows = static_cast<int>(doc->Frames().size());
    Apply(dlg);
    Flush();
    EXPECT_EQ(static_cast<int>(doc->Frames().size()), windows);
    // Both files come from WriteWav with its default layout, so their samples match and the SNR
    // reports zero noise.
    EXPECT_TRUE(Report(dlg).endsWith("Results:\nSNR\t\t: Identical! (zero noise)")) << Report(dlg).toStdString();
}
