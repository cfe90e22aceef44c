/*
 * Exercises the amplitude adjustment dialog against a fake main frame. The two mode radios decide
 * which of the percent and amplitude fields is enabled. Apply opens an adjusted copy of the
 * selected source and appends its result to the report, while bad input raises a box and opens
 * nothing. A second test interrupts the run through the key probe and checks both answers to the
 * question.
 */
#include "gui/modules/tools/amplitude/CGainDlg.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct GainFixture {
    // host and bar are declared before dlg, so they already exist when OpenModuleDialog uses them.
    GainFixture() : dlg(OpenModuleDialog<CGainDlg>(host, bar)) {}
    template <class T>
    T* Find(int id) { return dlg->findChild<T*>(QString::number(id)); }
    void Apply() { Find<QPushButton>(1003)->click(); }

    FakeMainFrame host;
    QWidget bar;
    CGainDlg* dlg = nullptr;
};

}  // namespace

TEST(CGainDlg, DefaultsModeRadiosAndApplyOpensTheAdjustedCopy) {
    GainFixture f;
    ASSERT_TRUE(f.dlg);
    EXPECT_TRUE(f.Find<QRadioButton>(1265)->isChecked());
    EXPECT_EQ(f.Find<QLineEdit>(1267)->text(), "50");
    EXPECT_EQ(f.Find<QLineEdit>(1268)->text(), "10000");
    EXPECT_TRUE(f.Find<QLineEdit>(1267)->isEnabled());
    EXPECT_FALSE(f.Find<QLineEdit>(1268)->isEnabled());
    EXPECT_EQ(f.dlg->HelpFile(), "Wavelore_Tool_AmplitudeAdjustment.pdf");
    EXPECT_EQ(f.Find<QPushButton>(1003)->toolTip(), "This module works on any kind of signal");

    // Choosing amplitude mode swaps which of the two fields is enabled.
    f.Find<QRadioButton>(1266)->click();
    EXPECT_FALSE(f.Find<QLineEdit>(1267)->isEnabled());
    EXPECT_TRUE(f.Find<QLineEdit>(1268)->isEnabled());

    // Normalising to 1000: the largest magnitude, 100, is scaled by 10, giving 1000, -500 and 250.
    auto src = MakeWav16({100, -50, 25}, 1, 8000);
    src->m_name = "alpha";
    WavView* view = f.host.OpenSource(std::move(src));
    f.dlg->OnSignalSelected(view->GetWav());
    f.Find<QLineEdit>(1268)->setText("1000");
    f.Apply();
    ASSERT_EQ(f.host.opened.size(), 1u);
    Wav* out = f.host.opened[0]->GetWav();
    EXPECT_EQ(out->m_name, "alpha (AMP) Normalized to 1000 amplitude");
    EXPECT_EQ(SamplesOf(*out), (std::vector<int>{1000, -500, 250}));
    EXPECT_TRUE(f.Find<QPlainTextEdit>(1004)->toPlainText().endsWith(
        "Results:\nMaximum signal amplitude adjusted to: 1000\n"));

    // Out of range: a box, no output.
    RecordingNotifier notifier;
    // 40000 is above 32767, the top of the 16-bit range named in the box.
    f.Find<QLineEdit>(1268)->setText("40000");
    f.Apply();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "The amplitude of 16 bit signals can be only\r\nnormalized to a value between 0 and 32767");
    EXPECT_EQ(f.host.opened.size(), 1u);

    // A percentage past the factor's range is refused; an empty field too.
    f.Find<QRadioButton>(1265)->click();
    f.Find<QLineEdit>(1267)->setText("99999999");
    f.Apply();
    EXPECT_EQ(notifier.messages.back(), "Please enter a percent not bigger than 2147483");
    f.Find<QLineEdit>(1267)->setText("");
    f.Apply();
    EXPECT_EQ(notifier.messages.back(), "Please enter an integer.");
    // Neither refused value opened a second window.
    EXPECT_EQ(f.host.opened.size(), 1u);

    f.dlg->ResetParameters();
    EXPECT_TRUE(f.Find<QRadioButton>(1265)->isChecked());
    EXPECT_EQ(f.Find<QLineEdit>(1267)->text(), "50");
}

TEST(CGainDlg, KeyPressQuestionNoLeavesNoOutput) {
    GainFixture f;
    // 20000 samples of 300 at the default 50 percent give 150, which is checked on the last
    // sample.
    WavView* view = f.host.OpenSource(MakeWav16(std::vector<int16_t>(20000, 300)));
    f.dlg->OnSignalSelected(view->GetWav());
    RecordingNotifier notifier;
    notifier.answer = false;
    f.dlg->SetKeyProbe([] { return true; });
    f.Apply();
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Calculation interrupted by User\nContinue working?");
    EXPECT_TRUE(f.host.opened.empty());
    EXPECT_TRUE(f.Find<QPlainTextEdit>(1004)->toPlainText().isEmpty());

    notifier.answer = true;
    f.Apply();
    // Six questions: the one answered No in the first run, plus five looks across the 20000
    // samples of the second run.
    EXPECT_EQ(notifier.questions.size(), 6u);  // asked at every look (every 4096 samples); Yes each time
    ASSERT_EQ(f.host.opened.size(), 1u);
    EXPECT_EQ(f.host.opened[0]->GetWav()->Samples16()[19999], 150);
}
