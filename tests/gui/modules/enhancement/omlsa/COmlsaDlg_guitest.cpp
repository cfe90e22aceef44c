/*
 * Drives the OM-LSA dialog against a fake main frame, reading and typing into the controls of its
 * single page by numeric object name. The smoothing constants are recomputed from the frame length
 * and the overlap only once a selected signal has supplied a sample rate, and only while their
 * automatic checkbox is set. Further tests cover the boxes raised before processing, interruption
 * through a key probe, and 8-bit input coming back as 8-bit at the same rate.
 */
#include "gui/modules/enhancement/omlsa/COmlsaDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cmath>

#include "gui/framework/CExtraWavCtrl.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct OmlsaFixture {
    OmlsaFixture() : dlg(OpenModuleDialog<COmlsaDlg>(host, bar)) {}
    template <class T>
    T* Find(int id) { return dlg->Page()->findChild<T*>(QString::number(id)); }
    QPushButton* ApplyButton() { return dlg->findChild<QPushButton*>("1003"); }
    std::string Report() { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString(); }
    // In Qt, setText alone does not emit textEdited, so the signal is emitted by hand to reach the
    // dialog's edit handlers as a user's typing would.
    void Type(int id, const QString& text) {
        auto* edit = Find<QLineEdit>(id);
        edit->setText(text);
        emit edit->textEdited(text);
    }

    FakeMainFrame host;
    QWidget bar;
    COmlsaDlg* dlg = nullptr;
};

// A sine of amplitude 6000 plus linear congruential noise in [-1, 1) scaled by noise; the fixed
// seed makes each call repeat.
std::vector<int16_t> Tone(size_t n, double noise) {
    std::vector<int16_t> x(n);
    unsigned s = 5;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        x[i] = static_cast<int16_t>(6000 * std::sin(0.11 * i) + noise * (((s >> 16) & 0x7fff) / 16384.0 - 1.0));
    }
    return x;
}

}  // namespace

TEST(COmlsaDlg, DefaultsAndAutomaticSmoothing) {
    OmlsaFixture f;
    ASSERT_TRUE(f.dlg);
    EXPECT_EQ(f.dlg->HelpFile(), "Wavelore_Module_OM-LSA.pdf");
    EXPECT_EQ(f.Find<QLineEdit>(1273)->text(), "32");
    EXPECT_EQ(f.Find<QLineEdit>(1278)->text(), "75");
    EXPECT_EQ(f.Find<QLineEdit>(1281)->text(), "-15");
    EXPECT_EQ(f.Find<QLineEdit>(1285)->text(), "0.92");
    EXPECT_EQ(f.Find<QLineEdit>(1289)->text(), "0.95");
    EXPECT_EQ(f.Find<QComboBox>(1130)->currentText(), "Bartlett");
    EXPECT_TRUE(f.Find<QCheckBox>(1283)->isChecked());
    // While the automatic boxes are checked the constants are computed, so their fields are
    // disabled.
    EXPECT_FALSE(f.Find<QLineEdit>(1285)->isEnabled());
    EXPECT_FALSE(f.Find<QLineEdit>(1289)->isEnabled());

    // Without a signal's rate a new overlap changes nothing yet.
    f.Type(1278, "50");
    EXPECT_EQ(f.Find<QLineEdit>(1285)->text(), "0.92");
    // A selected signal brings its rate: the constants follow 32 ms at 50 %.
    WavView* view = f.host.OpenSource(MakeWav16(Tone(4000, 100), 1, 16000));
    f.dlg->OnSignalSelected(view->GetWav());
    // The exponent is the frame length in ms times the overlap in percent, over 2400. 32 and 50
    // give 2/3; the defaults 32 and 75 give 1 and leave 0.92 and 0.95 unchanged; 64 and 75 give 2.
    const double c = 32 * 50 / 2400.0;
    EXPECT_NEAR(f.Find<QLineEdit>(1285)->text().toDouble(), std::pow(0.92, c), 1e-14);
    EXPECT_NEAR(f.Find<QLineEdit>(1289)->text().toDouble(), std::pow(0.95, c), 1e-14);
    // Now every edit of the overlap or the frame length recomputes them.
    f.Type(1278, "75");
    EXPECT_EQ(f.Find<QLineEdit>(1285)->text(), "0.92");
    f.Type(1273, "64");
    EXPECT_NEAR(f.Find<QLineEdit>(1289)->text().toDouble(), std::pow(0.95, 2.0), 1e-14);

    // Unchecked, the edit is the user's; checking again recomputes.
    f.Find<QCheckBox>(1287)->click();
    EXPECT_TRUE(f.Find<QLineEdit>(1289)->isEnabled());
    // The value is set without textEdited, as a value the user keeps.
    f.Find<QLineEdit>(1289)->setText("0.5");
    f.Type(1273, "32");
    EXPECT_EQ(f.Find<QLineEdit>(1289)->text(), "0.5");
    // 1285 was 0.92 squared after the 64 ms edit and is back to 0.92 at 32 ms, so it is still
    // being recomputed.
    EXPECT_EQ(f.Find<QLineEdit>(1285)->text(), "0.92");
    // Checking the box again recomputes at once: 32 ms at 75 % gives exponent 1, so 0.95.
    f.Find<QCheckBox>(1287)->click();
    EXPECT_EQ(f.Find<QLineEdit>(1289)->text(), "0.95");

    f.dlg->ResetParameters();
    EXPECT_EQ(f.Find<QLineEdit>(1273)->text(), "32");
    EXPECT_EQ(f.dlg->Page()->m_sampleRate, -1);
}

TEST(COmlsaDlg, BoxesForShortSignalsWrongReferencesAndBadParameters) {
    OmlsaFixture f;
    RecordingNotifier notifier;
    TempDir dir;
    ASSERT_TRUE(MakeWav16(Tone(3000, 0))->SaveFile(dir.File("short.wav")));

    // 200 samples are too few to work on. The failed check also disables Apply until another
    // signal is selected.
    WavView* tiny = f.host.OpenSource(MakeWav16(Tone(200, 100)));
    f.dlg->OnSignalSelected(tiny->GetWav());
    ASSERT_TRUE(f.ApplyButton()->isEnabled());
    f.ApplyButton()->click();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Not enough signal frames to work on");
    EXPECT_FALSE(f.ApplyButton()->isEnabled());

    WavView* view = f.host.OpenSource(MakeWav16(Tone(4000, 1000)));
    f.dlg->OnSignalSelected(view->GetWav());
    ASSERT_TRUE(f.ApplyButton()->isEnabled());
    // The reference file holds 3000 samples against a 4000-sample source, which the dialog
    // rejects.
    auto previous = CExtraWavCtrl::SetFileChooser([&](QWidget*) { return QString::fromStdString(dir.File("short.wav")); });
    f.dlg->Page()->CleanSignal()->OnSelChange(2);
    CExtraWavCtrl::SetFileChooser(previous);
    f.ApplyButton()->click();
    EXPECT_EQ(notifier.messages.back(), "Wrong reference signal or file");

    f.dlg->ResetParameters();
    // With the box unchecked, the hand-set 1.5 is used and fails the 0 to 1 range.
    f.Find<QCheckBox>(1287)->click();
    f.Find<QLineEdit>(1289)->setText("1.5");
    f.ApplyButton()->click();
    EXPECT_EQ(notifier.messages.back(), "Smoothing parameter must must have a value between 0 and 1, included");
    f.dlg->ResetParameters();
    // A frame length of 0.1 is refused; only the start of the message is compared.
    f.Find<QLineEdit>(1273)->setText("0.1");
    f.ApplyButton()->click();
    EXPECT_EQ(notifier.messages.back().rfind("The frame must hold at least 2 samples", 0), 0u);
    EXPECT_TRUE(f.host.opened.empty());
}

TEST(COmlsaDlg, ApplyShowsTheReportOnlyInTheBoxAndTheKeyQuestionStops) {
    OmlsaFixture f;
    RecordingNotifier notifier;
    auto src = MakeWav16(Tone(8000, 2000));
    src->m_name = "noisy";
    src->m_info = "from a file\r\n";
    WavView* view = f.host.OpenSource(std::move(src));
    f.dlg->OnSignalSelected(view->GetWav());

    notifier.answer = false;
    int probes = 0;
    // The probe reports a key only on its tenth call.
    f.dlg->SetKeyProbe([&] { return ++probes == 10; });
    f.ApplyButton()->click();
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
    EXPECT_TRUE(f.host.opened.empty());
    EXPECT_TRUE(notifier.messages.empty());  // no further box

    // probes is reset to zero so the second run meets the question again on its tenth look.
    // Answering Yes lets the run finish, which makes two questions in all.
    probes = 0;
    notifier.answer = true;
    f.ApplyButton()->click();
    EXPECT_EQ(notifier.questions.size(), 2u);
    ASSERT_EQ(f.host.opened.size(), 1u);
    const Wav* out = f.host.opened[0]->GetWav();
    EXPECT_EQ(out->m_name, "noisy (OMLSA)");
    // With no reference chosen, the report holds only the applied line and a hint. None of it goes
    // into the output's info, which keeps the source's text at its start.
    EXPECT_EQ(f.Report(),
              "Omlsa module has been applied:\n\nSelect original file in order to evaluate segmental SNR, LSD & PESQ.");
    EXPECT_EQ(out->m_info.rfind("from a file\r\n", 0), 0u);
    EXPECT_EQ(out->m_info.find("Omlsa module"), std::string::npos);
    EXPECT_EQ(out->m_graphCount[SegmentSetTime], 3);
}

TEST(COmlsaDlg, EightBitInputStaysEightBit) {
    OmlsaFixture f;
    std::vector<uint8_t> bytes(6000);
    // A sine of amplitude 60 around the 8-bit midpoint 128, plus a jitter of -11 to 11, so every
    // byte stays between 57 and 199.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(128 + 60 * std::sin(0.2 * i) + (i * 7919 % 23) - 11);
    WavView* view = f.host.OpenSource(MakeWav8(bytes, 1, 11025));
    f.dlg->OnSignalSelected(view->GetWav());
    f.ApplyButton()->click();
    ASSERT_EQ(f.host.opened.size(), 1u);
    const Wav* out = f.host.opened[0]->GetWav();
    EXPECT_EQ(out->m_bitsPerSample, 8);
    EXPECT_EQ(out->m_sampleRate, 11025u);
    int moving = 0;
    // More than half of the middle 2000 output samples must differ from 128, so the output is not
    // a silent 8-bit signal.
    for (int64_t i = 2000; i < 4000; ++i) moving += out->Samples8()[i] != 128;
    EXPECT_GT(moving, 1000);
}
