/*
 * Runs the MELPe-NPP dialog against a fake main frame instead of the whole application. The
 * fixture opens the dialog, presses Apply through the button named 1003 and reads the report box
 * named 1004, while each window the dialog opens is collected in the host's list. A source is
 * opened in the host and handed to the dialog through OnSignalSelected before Apply is pressed.
 * The tests cover the defaults and slider labels, the QK limit checks, runs with and without a
 * reference file, and a run cut short by a simulated key press.
 */
#include "gui/modules/enhancement/npp/CNppDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <cmath>

#include "gui/framework/CExtraWavCtrl.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct NppFixture {
    // Members are initialised in declaration order, so host and bar already exist when
    // OpenModuleDialog receives them; dlg must stay declared after them.
    NppFixture() : dlg(OpenModuleDialog<CNppDlg>(host, bar)) {}
    template <class T>
    T* Find(QWidget* page, int id) { return page->findChild<T*>(QString::number(id)); }
    void Apply() { dlg->findChild<QPushButton*>("1003")->click(); }
    std::string Report() { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString(); }

    FakeMainFrame host;
    QWidget bar;
    CNppDlg* dlg = nullptr;
};

// Deterministic test signal. A linear congruential step gives noise in [-1, 1) scaled by noise,
// and the sine of amplitude 5000 sounds only in odd 2000-sample blocks. For n = 4000, samples 0 to
// 1999 are noise alone and samples 2000 to 3999 carry the tone.
std::vector<int16_t> Talk(size_t n, double noise, unsigned seed) {
    std::vector<int16_t> x(n);
    unsigned s = seed;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        const double r = ((s >> 16) & 0x7fff) / 16384.0 - 1.0;
        x[i] = static_cast<int16_t>(5000 * std::sin(0.09 * i) * ((i / 2000) % 2) + noise * r);
    }
    return x;
}

}  // namespace

TEST(CNppDlg, PagesShowTheirDefaultsAndSlidersTheirValues) {
    NppFixture f;
    ASSERT_TRUE(f.dlg);
    EXPECT_EQ(f.dlg->HelpFile(), "Wavelore_Module_MELPe-NPP.pdf");
    CNppMainDlg* main = f.dlg->MainPage();
    EXPECT_TRUE(f.Find<QRadioButton>(main, 1261)->isChecked());
    EXPECT_EQ(f.Find<QRadioButton>(main, 1262)->text(), "1200 Kbps");
    EXPECT_EQ(f.Find<QComboBox>(main, 1279)->currentText(), "Tukey");
    EXPECT_EQ(f.Find<QComboBox>(main, 1130)->currentText(), CExtraWavCtrl::kMakeChoice);
    EXPECT_EQ(f.Find<QLineEdit>(f.dlg->VadPage(), 1259)->text(), "1.41");
    EXPECT_EQ(f.Find<QLineEdit>(f.dlg->VadPage(), 1260)->text(), "35.35");
    EXPECT_EQ(f.Find<QLabel>(f.dlg->EtaPage(), 1277)->text(), "0.930");
    EXPECT_EQ(f.Find<QLabel>(f.dlg->QkPage(), 1273)->text(), "0.066");
    EXPECT_EQ(f.Find<QSlider>(f.dlg->EtaPage(), 1276)->maximum(), 1000);
    EXPECT_EQ(f.Find<QLineEdit>(f.dlg->QkPage(), 1275)->text(), "0.58");
    EXPECT_EQ(f.Find<QLineEdit>(f.dlg->QkPage(), 1271)->text(), "0.999");
    EXPECT_EQ(f.Find<QLineEdit>(f.dlg->QkPage(), 1272)->text(), "0.001");
    EXPECT_EQ(f.Find<QComboBox>(f.dlg->QkPage(), 1288)->currentText(), "MM-LSA");

    // The slider labels show the value divided by 1000 with three decimals: 500 gives 0.500, 7
    // gives 0.007 and the reset value 66 gives 0.066.
    f.Find<QSlider>(f.dlg->EtaPage(), 1276)->setValue(500);
    f.Find<QSlider>(f.dlg->QkPage(), 1270)->setValue(7);
    EXPECT_EQ(f.Find<QLabel>(f.dlg->EtaPage(), 1277)->text(), "0.500");
    EXPECT_EQ(f.Find<QLabel>(f.dlg->QkPage(), 1273)->text(), "0.007");
    // The window choice is changed so that the reset below has something to restore.
    f.Find<QComboBox>(main, 1279)->setCurrentIndex(2);

    f.dlg->ResetParameters();
    EXPECT_EQ(f.Find<QLabel>(f.dlg->EtaPage(), 1277)->text(), "0.930");
    EXPECT_EQ(f.Find<QLabel>(f.dlg->QkPage(), 1273)->text(), "0.066");
    EXPECT_EQ(f.Find<QSlider>(f.dlg->QkPage(), 1270)->value(), 66);
    EXPECT_EQ(f.Find<QComboBox>(main, 1279)->currentText(), "Tukey");
}

TEST(CNppDlg, QkLimitsAreCheckedBeforeAnythingRuns) {
    NppFixture f;
    WavView* view = f.host.OpenSource(MakeWav16(Talk(4000, 500, 1)));
    f.dlg->OnSignalSelected(view->GetWav());
    RecordingNotifier notifier;
    // Equal limits, and a minimum above the maximum, fail the ordering check; 1.5 and 0 fall
    // outside the range 0.001 to 1.
    struct Case {
        const char *maxQk, *minQk, *box;
    } cases[] = {
        {"0.5", "0.5", "QK Min must be less than QK Max."},
        {"0.2", "0.4", "QK Min must be less than QK Max."},
        {"1.5", "0.001", "Please enter a number between 0.001 and 1."},
        {"0.999", "0", "Please enter a number between 0.001 and 1."},
    };
    for (const Case& c : cases) {
        f.Find<QLineEdit>(f.dlg->QkPage(), 1271)->setText(c.maxQk);
        f.Find<QLineEdit>(f.dlg->QkPage(), 1272)->setText(c.minQk);
        f.Apply();
        ASSERT_FALSE(notifier.messages.empty());
        EXPECT_EQ(notifier.messages.back(), c.box) << c.maxQk << " " << c.minQk;
    }
    // One box per case, and none of the cases opened a window.
    EXPECT_EQ(notifier.messages.size(), 4u);
    EXPECT_TRUE(f.host.opened.empty());
}

TEST(CNppDlg, ApplyWithoutAndWithReference) {
    NppFixture f;
    TempDir dir;
    // The same seed with zero noise gives the clean version of the noisy source, with the same
    // 24000-sample length.
    auto clean = MakeWav16(Talk(24000, 0, 2));
    ASSERT_TRUE(clean->SaveFile(dir.File("clean.wav")));
    auto src = MakeWav16(Talk(24000, 1500, 2));
    src->m_name = "noisy";
    WavView* view = f.host.OpenSource(std::move(src));
    f.dlg->OnSignalSelected(view->GetWav());

    f.Apply();
    // Each run opens two windows: the cleaned signal first, then the VAD track.
    ASSERT_EQ(f.host.opened.size(), 2u);
    const Wav* cleaned = f.host.opened[0]->GetWav();
    const Wav* vad = f.host.opened[1]->GetWav();
    EXPECT_EQ(cleaned->m_name, "noisy (NPP) Cleaned Signal");
    EXPECT_EQ(vad->m_name, "VAD");
    // Without a reference the cleaned signal has two curves, the VAD has one track and the report
    // stays empty.
    EXPECT_EQ(cleaned->m_graphs[SegmentSetTime][0].m_curveCount, 2);
    EXPECT_EQ(vad->m_trackCount, 1);
    EXPECT_EQ(f.Report(), "");

    auto previous = CExtraWavCtrl::SetFileChooser([&](QWidget*) { return QString::fromStdString(dir.File("clean.wav")); });
    // Selection 2 asks the replaced chooser, which returns clean.wav; the old chooser is restored
    // before Apply.
    f.dlg->MainPage()->CleanSignal()->OnSelChange(2);
    CExtraWavCtrl::SetFileChooser(previous);
    f.Apply();
    ASSERT_EQ(f.host.opened.size(), 4u);
    cleaned = f.host.opened[2]->GetWav();
    vad = f.host.opened[3]->GetWav();
    // With the reference, each count grows by one and the report begins with the PESQ line for the
    // cleaned signal.
    EXPECT_EQ(cleaned->m_graphs[SegmentSetTime][0].m_curveCount, 3);
    EXPECT_EQ(vad->m_trackCount, 2);
    const std::string report = f.Report();
    EXPECT_EQ(report.rfind("PESQ result NPP Cleaned<->Clean \nPESQMOS\t: ", 0), 0u) << report;
    EXPECT_NE(report.find("PESQ result Noisy<->Clean \nPESQMOS\t: "), std::string::npos);
}

TEST(CNppDlg, KeyQuestionNoLeavesNoOutput) {
    NppFixture f;
    WavView* view = f.host.OpenSource(MakeWav16(Talk(8000, 500, 3)));
    f.dlg->OnSignalSelected(view->GetWav());
    RecordingNotifier notifier;
    notifier.answer = false;
    // A probe that always reports a key makes the dialog ask its question; answering No leaves
    // nothing opened.
    f.dlg->SetKeyProbe([] { return true; });
    f.Apply();
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
    EXPECT_TRUE(f.host.opened.empty());
}
