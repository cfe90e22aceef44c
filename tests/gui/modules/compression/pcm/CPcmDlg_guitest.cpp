/*
 * Builds the PCM dialog by hand in a fake host and checks the bits combo, the description and
 * tooltip texts, and the help file name. Apply must do nothing without a selected signal. With a
 * signal selected, it must open a quantized signal and then its difference under the source view,
 * and the source must keep its name.
 */
#include "gui/modules/compression/pcm/CPcmDlg.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "gui/framework/ModuleTestSupport.h"
#include "core/measures/QualityMeasures.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(CPcmDlg, PageDefaultsTextsAndApplyHandOverResultThenDifference) {
    FakeMainFrame host;
    QWidget bar;
    bar.resize(258, 550);
    auto* dlg = new CPcmDlg;
    dlg->m_pMainFrame = &host;
    ASSERT_TRUE(dlg->Create(&bar));
    dlg->ResetParameters();
    QComboBox* bits = dlg->findChild<QComboBox*>("1130");
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->count(), 16);
    EXPECT_EQ(bits->currentText(), "16");
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>("1144")->toPlainText(),
              "PCM (Pulse Code Modulation) - A technique for encoding analog signals in digital form by a given "
              "number of fixed word-length samples. ");
    EXPECT_EQ(dlg->findChild<QPushButton*>("1003")->toolTip(), "This module works on any kind of signal");
    EXPECT_EQ(dlg->HelpFile(), "Wavelore_Module_PCM.pdf");
    EXPECT_EQ(dlg->NoSignalMessage(), "This module requires a signal");

    // Apply without a selected signal does nothing.
    dlg->findChild<QPushButton*>("1003")->setEnabled(true);
    dlg->findChild<QPushButton*>("1003")->click();
    EXPECT_TRUE(host.opened.empty());

    auto src = MakeWav16({1000, -1000, 0x1234, -5}, 1, 8000);
    src->m_name = "speech";
    WavView* view = host.OpenSource(std::move(src));
    dlg->OnSignalSelected(view->GetWav());
    // Index 3 selects 4 bits, as the output names confirm.
    bits->setCurrentIndex(3);
    dlg->findChild<QPushButton*>("1003")->click();
    ASSERT_EQ(host.opened.size(), 2u);
    Wav* result = host.opened[0]->GetWav();
    Wav* diff = host.opened[1]->GetWav();
    EXPECT_EQ(result->m_name, "speech (PCM) Quantized to 4 bit");
    EXPECT_EQ(diff->m_name, "(DIFF) speech (PCM) Quantized to 4 bit");
    EXPECT_EQ(host.opened[0]->GetParentView(), view);
    // The 4-bit result is stored in 8-bit samples, which the report states as "Saved as".
    EXPECT_EQ(result->m_bitsPerSample, 8);
    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("PCM module has been applied :\n\nParameters:\nQuantized from\t: 16 bit\n"));
    EXPECT_TRUE(report.contains("Quantized to\t: 4 bit\n"));
    EXPECT_TRUE(report.contains("Saved as\t\t: 8 bit\nSNR\t\t: "));
    // The info text uses CRLF line ends, so they are turned into LF before it is compared with the
    // report box.
    EXPECT_TRUE(QString::fromStdString(result->m_info).replace("\r\n", "\n").startsWith(report));
    EXPECT_EQ(view->GetWav()->m_name, "speech");  // the source stays as it was
}
