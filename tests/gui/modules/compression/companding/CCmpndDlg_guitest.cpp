/*
 * Opens the companding dialog through the shared harness and checks that mu-law is the default,
 * along with its help and description texts. With A-law chosen, Apply must open the companded
 * signal and then a difference-kind signal and write the report. Reset must turn mu-law back on.
 */
#include "gui/modules/compression/companding/CCmpndDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(CCmpndDlg, DefaultsToMuLawAndApplyHandsOverResultThenDifference) {
    FakeMainFrame host;
    QWidget bar;
    CCmpndDlg* dlg = OpenModuleDialog<CCmpndDlg>(host, bar);
    ASSERT_TRUE(dlg);
    auto* aLaw = dlg->findChild<QRadioButton*>("1036");
    auto* muLaw = dlg->findChild<QRadioButton*>("1037");
    ASSERT_TRUE(aLaw && muLaw);
    EXPECT_TRUE(muLaw->isChecked());
    EXPECT_EQ(muLaw->text(), QString::fromUtf8("µ-Law"));
    EXPECT_EQ(dlg->HelpFile(), "Wavelore_Module_Companding.pdf");
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("1144")->toPlainText().startsWith("Companding - A PCM compression"));

    auto src = MakeWav16({1000, -1000, 12345, -7}, 1, 8000);
    src->m_name = "sig";
    WavView* view = host.OpenSource(std::move(src));
    dlg->OnSignalSelected(view->GetWav());
    // A-law is picked before Apply so the output names and the report can show the non-default
    // choice.
    aLaw->click();
    dlg->findChild<QPushButton*>("1003")->click();
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[0]->GetWav()->m_name, "sig (CMPND) A-Law");
    EXPECT_EQ(host.opened[1]->GetWav()->m_name, "(DIFF) sig (CMPND) A-Law");
    EXPECT_EQ(host.opened[1]->GetWav()->GetKind(), WavKindDifference);
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().startsWith(
        "CMPD module has been applied :\n\nParameters:\nCompanding\t: A-Law\n"));
    dlg->ResetParameters();
    EXPECT_TRUE(muLaw->isChecked());
}
