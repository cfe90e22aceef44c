/*
 * Drives the ADPCM dialog inside a fake host, with no main window. A bench builds the page on a
 * bar, finds controls by their numeric object names and clicks Apply. The first test checks the
 * page texts and defaults, and that the G.726 law and bit controls follow the method choice and
 * come back on reset. The second checks that Apply opens three outputs under the selected view and
 * writes a report. The third checks that one refused allocation opens nothing and shows a single
 * box.
 */
#include "gui/modules/compression/adpcm/CAdpcmDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "core/modules/compression/adpcm/Adpcm.h"
#include "gui/framework/ModuleTestSupport.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct AdpcmBench {
    FakeMainFrame host;
    QWidget bar;
    CAdpcmDlg* dlg = new CAdpcmDlg;
    // The host pointer is set before Create, and ResetParameters runs after it, so every test
    // starts from the page defaults.
    AdpcmBench() {
        bar.resize(258, 550);
        dlg->m_pMainFrame = &host;
        EXPECT_TRUE(dlg->Create(&bar));
        dlg->ResetParameters();
    }
    template <typename T>
    T* Control(int id) const {
        // The object name is the resource id written as a decimal string. An id with no matching
        // control gives null, which the first test guards with ASSERT_TRUE.
        return dlg->findChild<T*>(QString::number(id));
    }
    QComboBox* Method() const { return Control<QComboBox>(1130); }
    QComboBox* Bits() const { return Control<QComboBox>(1113); }
    QRadioButton* ALaw() const { return Control<QRadioButton>(1110); }
    QRadioButton* MuLaw() const { return Control<QRadioButton>(1111); }
    QLabel* BitsLabel() const { return Control<QLabel>(1285); }
    // Returns the A-law button's enabled state and expects the mu-law button, the bits combo and
    // the bits label to match it. A test therefore fails if any of the four drift apart.
    bool G726ControlsEnabled() const {
        const bool on = ALaw()->isEnabled();
        EXPECT_EQ(MuLaw()->isEnabled(), on);
        EXPECT_EQ(Bits()->isEnabled(), on);
        EXPECT_EQ(BitsLabel()->isEnabled(), on);
        return on;
    }
    // A disabled button ignores click(), which is why the second test enables button 1003 before
    // its first Apply.
    void Apply() const { Control<QPushButton>(1003)->click(); }
};

}  // namespace

TEST(CAdpcmDlg, PageTextsDefaultsAndMethodEnablesTheG726Controls) {
    AdpcmBench b;
    ASSERT_TRUE(b.Method() && b.Bits() && b.ALaw() && b.MuLaw() && b.BitsLabel());
    EXPECT_EQ(b.Method()->count(), 2);
    EXPECT_EQ(b.Method()->itemText(0), "ITU-T G.726");
    EXPECT_EQ(b.Method()->itemText(1), "IMA");
    EXPECT_EQ(b.Bits()->count(), 4);
    EXPECT_EQ(b.Bits()->itemText(0), "2");
    EXPECT_EQ(b.Bits()->itemText(3), "5");
    EXPECT_EQ(b.ALaw()->text(), "A-Law");
    EXPECT_EQ(b.MuLaw()->text(), "µ-Law");
    EXPECT_EQ(b.BitsLabel()->text(), "Bits/sample:");
    EXPECT_EQ(b.dlg->findChild<CXTabCtrl*>("1002")->TabBar()->tabText(0), "ADPCM");
    EXPECT_TRUE(b.dlg->findChild<QPlainTextEdit*>("1144")->toPlainText().startsWith(
        "ADPCM (Adaptive Pulse Code Modulation) - A compression technique that records the difference between "
        "samples rather than the actual values.\n\nG.726 - 40, 32, 24, 16 kbit/s ADPCM standard from ITU.\n\nIMA"));
    EXPECT_EQ(b.Control<QPushButton>(1003)->toolTip(), "This module works on any kind of signal");
    EXPECT_EQ(b.dlg->HelpFile(), "Wavelore_Module_ADPCM.pdf");
    EXPECT_EQ(b.dlg->NoSignalMessage(), "This module requires a signal");

    // Defaults: G.726, A-law, 3 bits.
    EXPECT_EQ(b.Method()->currentIndex(), 0);
    EXPECT_TRUE(b.ALaw()->isChecked());
    EXPECT_FALSE(b.MuLaw()->isChecked());
    EXPECT_EQ(b.Bits()->currentText(), "3");
    EXPECT_TRUE(b.G726ControlsEnabled());

    b.Method()->setCurrentIndex(1);
    EXPECT_FALSE(b.G726ControlsEnabled());
    b.Method()->setCurrentIndex(0);
    EXPECT_TRUE(b.G726ControlsEnabled());

    // Reset brings back every default, the enabled state included.
    b.Method()->setCurrentIndex(1);
    b.MuLaw()->setChecked(true);
    b.Bits()->setCurrentIndex(3);
    b.dlg->ResetParameters();
    EXPECT_EQ(b.Method()->currentIndex(), 0);
    EXPECT_TRUE(b.ALaw()->isChecked());
    // Index 1 is the text "3" in a list that starts at "2", the same default checked above.
    EXPECT_EQ(b.Bits()->currentIndex(), 1);
    EXPECT_TRUE(b.G726ControlsEnabled());
}

TEST(CAdpcmDlg, ApplyHandsOverReconstructedPredictionErrorAndDifferenceInOrder) {
    AdpcmBench b;
    b.Control<QPushButton>(1003)->setEnabled(true);
    b.Apply();  // no selected signal: nothing happens
    EXPECT_TRUE(b.host.opened.empty());

    std::vector<int16_t> samples;
    // Makes 801 values from -2000 to 1999 that step by 97 and wrap at 4000. For example, i = 0
    // gives -2000, i = 41 gives 1977, and i = 42 wraps to 74 - 2000 = -1926.
    for (int i = 0; i < 801; ++i) samples.push_back(static_cast<int16_t>((i * 97) % 4000 - 2000));
    auto src = MakeWav16(samples, 1, 8000);
    src->m_name = "tone";
    WavView* view = b.host.OpenSource(std::move(src));
    b.dlg->OnSignalSelected(view->GetWav());
    b.MuLaw()->setChecked(true);
    // Index 2 is the entry "4", which the output names and the report repeat as 4 bits per sample.
    b.Bits()->setCurrentIndex(2);
    b.Apply();
    // One Apply opens three windows in this order: reconstructed signal, prediction error,
    // difference.
    ASSERT_EQ(b.host.opened.size(), 3u);
    EXPECT_EQ(b.host.opened[0]->GetWav()->m_name, "tone (ADPCM) G.726, 4 bits per sample");
    EXPECT_EQ(b.host.opened[1]->GetWav()->m_name, "tone (ADPCM) G.726 Prediction Error, Scale Factor & Speed Control");
    EXPECT_EQ(b.host.opened[2]->GetWav()->m_name, "(DIFF) tone (ADPCM) G.726, 4 bits per sample");
    for (auto& v : b.host.opened) EXPECT_EQ(v->GetParentView(), view);
    const QString report = b.dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("ADPCM module has been applied :\n\nParameters:\nEncoder/Decoder\t: G.726\n"
                                  "Companding\t: µ-Law\nBits/sample\t: 4\n\nResults:\nSNR\t\t: "));

    // IMA ignores the law and bit choices.
    b.Method()->setCurrentIndex(1);
    b.Apply();
    // The IMA run adds three more windows after the first three, so its prediction error sits at
    // index 4.
    ASSERT_EQ(b.host.opened.size(), 6u);
    EXPECT_EQ(b.host.opened[4]->GetWav()->m_name, "tone (ADPCM) IMA Prediction Error & Step Size");
    EXPECT_TRUE(b.dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().contains("Encoder/Decoder\t: IMA\n\nResults"));
}

TEST(CAdpcmDlg, AFailedAllocationShowsTheBoxAndHandsOverNothing) {
    AdpcmBench b;
    RecordingNotifier notifier;
    WavView* view = b.host.OpenSource(MakeWav8({1, 2, 3, 250}, 2, 8000));
    b.dlg->OnSignalSelected(view->GetWav());
    int asked = 0;
    // The gate returns false only on its second call (when asked is 1), so exactly one allocation
    // is refused. The previous gate is put back right after Apply so later code is not affected.
    auto previous = SetAdpcmAllocationGate([&] { return asked++ != 1; });  // the widening of the 8-bit copy
    b.Apply();
    SetAdpcmAllocationGate(previous);
    EXPECT_TRUE(b.host.opened.empty());
    EXPECT_TRUE(b.host.pending.Count() == 0);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("Could not allocate memory for the new signal"), std::string::npos);
}
