/*
 * Tests the Kalman filtering dialog through a fixture that opens it with the shared harness and
 * reaches controls on its main and noise pages by numeric object name. The first test follows how
 * the noise option and the typed LPC order enable the noise-length, coefficient and 1316 edits. It
 * also checks that reset refills the reference list while keeping typed values. The other tests
 * run Apply on generated noisy bursts: they check the report and info text, go through a table of
 * inputs that must each give one box and no output, and check that answering no to the interrupt
 * question stops the run.
 */
#include "gui/modules/enhancement/kalman/CKemDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cmath>

#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct KemFixture {
    KemFixture() : dlg(OpenModuleDialog<CKemDlg>(host, bar)) {}
    template <class T>
    T* Main(int id) { return dlg->MainPage()->findChild<T*>(QString::number(id)); }
    template <class T>
    T* Noise(int id) { return dlg->NoisePage()->findChild<T*>(QString::number(id)); }
    QPushButton* ApplyButton() { return dlg->findChild<QPushButton*>("1003"); }
    std::string Report() { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString(); }
    // setText does not emit textEdited, so the signal is emitted by hand to run the same handler
    // that typing would.
    void TypeOrder(const QString& text) {
        auto* edit = Noise<QLineEdit>(1308);
        edit->setText(text);
        emit edit->textEdited(text);
    }
    // Coef edits 1 to 6 that are enabled, as a string of 0 and 1.
    std::string EnabledCoefs() {
        std::string s;
        // Adds one character per id in kCoefEditIds, in that order.
        for (int id : CKemNoiseDlg::kCoefEditIds) s += Noise<QLineEdit>(id)->isEnabled() ? '1' : '0';
        return s;
    }
    // The signal is renamed "noisy" after opening, which gives the output name "noisy (KLMN)".
    WavView* Select(std::vector<int16_t> samples, int rate) {
        WavView* view = host.OpenSource(MakeWav16(samples, 1, rate));
        view->GetWav()->m_name = "noisy";
        dlg->OnSignalSelected(view->GetWav());
        return view;
    }

    FakeMainFrame host;
    QWidget bar;
    CKemDlg* dlg = nullptr;
};

// Voiced bursts with noise, 16-bit.
std::vector<int16_t> NoisyBursts(size_t n) {
    std::vector<int16_t> x(n);
    unsigned s = 7;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        const double r = ((s >> 16) & 0x7fff) / 16384.0 - 1.0;
        // (i / 2000) % 2 voices blocks of 2000 samples in turn, starting unvoiced: samples 0–1999
        // are unvoiced and 2000–3999 are voiced.
        const double voiced = ((i / 2000) % 2) * (std::sin(0.12 * i) + 0.4 * std::sin(0.36 * i));
        // Values stay below 8000 × 1.4 + 1500 = 12700.
        x[i] = static_cast<int16_t>(8000 * voiced + 1500 * r);
    }
    return x;
}

}  // namespace

TEST(CKemDlg, NoisePageEnablesWhatTheNoiseOptionUsesAndResetKeepsTheValues) {
    KemFixture f;
    ASSERT_TRUE(f.dlg);
    EXPECT_EQ(f.dlg->HelpFile(), "Wavelore_Module_KalmanFiltering.pdf");
    EXPECT_EQ(f.Main<QLineEdit>(1302)->text(), "25");
    EXPECT_EQ(f.Main<QLineEdit>(1304)->text(), "10");
    EXPECT_EQ(f.Main<QLineEdit>(1305)->text(), "5");
    EXPECT_EQ(f.Main<QComboBox>(1293)->currentText(), "<None>");
    EXPECT_EQ(f.Noise<QLineEdit>(1308)->text(), "1");
    EXPECT_EQ(f.Noise<QLineEdit>(1307)->text(), "100");
    EXPECT_TRUE(f.Noise<QRadioButton>(1292)->isChecked());
    EXPECT_TRUE(f.Noise<QLineEdit>(1307)->isEnabled());
    EXPECT_FALSE(f.Noise<QLineEdit>(1316)->isEnabled());
    EXPECT_EQ(f.EnabledCoefs(), "000000");

    f.TypeOrder("3");
    f.Noise<QRadioButton>(1293)->click();
    EXPECT_FALSE(f.Noise<QLineEdit>(1307)->isEnabled());
    EXPECT_TRUE(f.Noise<QLineEdit>(1316)->isEnabled());
    // Order 3 with the second noise option enables the first three coefficient edits.
    EXPECT_EQ(f.EnabledCoefs(), "111000");
    // 7 is beyond the order's range: nothing changes, nor while the edit is empty.
    f.TypeOrder("");
    f.TypeOrder("7");
    EXPECT_EQ(f.EnabledCoefs(), "111000");
    // The stored order is still 3 after both the empty text and the out-of-range text.
    EXPECT_EQ(f.dlg->NoisePage()->m_noiseOrder, 3);
    f.TypeOrder("5");
    EXPECT_EQ(f.EnabledCoefs(), "111110");
    f.Noise<QRadioButton>(1292)->click();
    EXPECT_EQ(f.EnabledCoefs(), "000000");
    EXPECT_TRUE(f.Noise<QLineEdit>(1307)->isEnabled());

    // Reset refills the reference list and keeps every parameter as the user left it.
    f.Noise<QRadioButton>(1293)->click();
    f.Noise<QLineEdit>(1316)->setText("0.5");
    f.Main<QLineEdit>(1304)->setText("12");
    auto* combo = f.Main<QComboBox>(1293);
    const int listed = combo->count();
    combo->insertItem(0, "clean");
    combo->setCurrentIndex(0);
    f.dlg->ResetParameters();
    EXPECT_EQ(combo->currentText(), "<None>");
    EXPECT_EQ(combo->count(), listed);
    EXPECT_EQ(f.Main<QLineEdit>(1304)->text(), "12");
    EXPECT_EQ(f.Noise<QLineEdit>(1308)->text(), "5");
    EXPECT_EQ(f.Noise<QLineEdit>(1316)->text(), "0.5");
    EXPECT_TRUE(f.Noise<QRadioButton>(1293)->isChecked());
    EXPECT_FALSE(f.dlg->NoisePage()->m_estimateNoise);
    EXPECT_EQ(f.EnabledCoefs(), "111110");
}

TEST(CKemDlg, ApplyReportsTheParametersAndRefusesWhatItCannotRun) {
    KemFixture f;
    RecordingNotifier notifier;
    f.Select(NoisyBursts(8000), 8000);
    // A fractional noise length is accepted without a box, yet the info text and the report show
    // 100 ms.
    f.Noise<QLineEdit>(1307)->setText("100.7");
    f.ApplyButton()->click();
    // The first box text is printed only when the assertion fails, and then the list is not empty.
    ASSERT_TRUE(notifier.messages.empty()) << notifier.messages[0];
    ASSERT_EQ(f.host.opened.size(), 1u);
    const Wav* out = f.host.opened[0]->GetWav();
    EXPECT_EQ(out->m_name, "noisy (KLMN)");
    EXPECT_NE(out->m_info.find("Noise LPC order\t: 1\r\nEstimate noise from beginning of signal\r\nusing\t\t: 100 ms\r\n"),
              std::string::npos);
    EXPECT_EQ(f.Report(),
              "Kalman filtering module has been applied:\n\nParameters:\nFrame length\t: 25 ms\nSpeech LPC order\t: 10\n"
              "Number of iterations\t: 5\nNoise LPC order\t: 1\nEstimate noise from beginning of signal\n"
              "using\t\t: 100 ms\n\nSelect original file in order to evaluate segmental SNR, LSD & PESQ.");

    // Combinations that cannot run give a box and no output.
    struct Case {
        const char* name;
        int rate;
        size_t samples;
        int editPage, editId;  // 0 general, 1 noise
        const char* text;
        const char* box;
    };
    const Case cases[] = {
        {"250 ms at 16 kHz", 16000, 16000, 0, 1302, "250",
         "A frame must hold between 80 and 2000 samples; the frame length gives 4000 samples at 16000 Hz."},
        {"frame of 300 ms", 8000, 8000, 0, 1302, "300", "Please enter an integer between 10 and 250."},
        {"order 17", 8000, 8000, 0, 1304, "17", "Please enter an integer between 1 and 16."},
        {"noise longer than the signal", 8000, 40000, 1, 1307, "10000",
         "The signal must be longer than the noise segment (80000 samples); it has 40000."},
        {"noise length 0.05", 8000, 8000, 1, 1307, "0.05", "Please enter a number between 0.1 and 10000."},
        {"no number", 8000, 8000, 1, 1316, "x", "Please enter a number."},
    };
    for (const Case& c : cases) {
        KemFixture f;  // fresh defaults for each case
        // The notifier outlives the loop, so its messages are cleared for each case.
        notifier.messages.clear();
        f.Select(NoisyBursts(c.samples), c.rate);
        (c.editPage == 0 ? f.Main<QLineEdit>(c.editId) : f.Noise<QLineEdit>(c.editId))->setText(c.text);
        f.ApplyButton()->click();
        ASSERT_EQ(notifier.messages.size(), 1u) << c.name;
        EXPECT_EQ(notifier.messages[0], c.box) << c.name;
        EXPECT_TRUE(f.host.opened.empty()) << c.name;
    }
}

TEST(CKemDlg, AKeyAndNoStopsWithoutOutput) {
    KemFixture f;
    RecordingNotifier notifier;
    f.Select(NoisyBursts(8000), 8000);
    // The false answer is the reply given to the interrupt question.
    notifier.answer = false;
    int probes = 0;
    // The probe reports a key only on its third call, so two checks pass before the interrupt. A
    // count of exactly three afterwards shows that probing stopped once the answer was no.
    f.dlg->SetKeyProbe([&] { return ++probes == 3; });
    f.ApplyButton()->click();
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
    EXPECT_EQ(probes, 3);
    EXPECT_TRUE(f.host.opened.empty());
    EXPECT_TRUE(notifier.messages.empty());
}
