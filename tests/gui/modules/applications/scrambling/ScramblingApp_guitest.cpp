// The Scrambling module run through the main window: open a WAV file, give
// the module's command, Apply, and look at the windows that open.
#include <QPlainTextEdit>
#include <cmath>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "core/framework/ModuleOutputs.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavFrame.h"
#include "gui/modules/applications/scrambling/CScrDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/SegmentView.h"
#include "gui/views/WavView.h"

using namespace app_testing;

TEST_F(AppTest, ScramblingOpensDescrambledScrambledAndDifferenceWithFrameGraphs) {
    ASSERT_TRUE(Start());
    // 16000 samples at 8 kHz, two seconds of the sum of two sines with amplitudes 4000 and 2000.
    std::vector<int16_t> speech(16000);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = static_cast<int16_t>(4000 * std::sin(0.4 * static_cast<double>(i)) +
                                         2000 * std::sin(0.13 * static_cast<double>(i)));
    auto wav = testing_support::MakeWav16(speech, 1, 8000);
    const std::string path = files.File("speech.wav");
    ASSERT_TRUE(wav->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_SCRAMBLING);
    auto* dlg = frame()->GetModulesBar()->findChild<CScrDlg*>();
    ASSERT_TRUE(dlg);
    // A fixed clock value makes the scrambling repeat from run to run.
    dlg->m_clock = [] { return int64_t{99}; };
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    // Lets anything the click queued be handled before the windows and tree are checked.
    QApplication::processEvents();

    ASSERT_EQ(app->Documents().size(), 1u);
    std::vector<WavView*> views;
    for (WavFrame* f : app->Documents()[0]->Frames()) views.push_back(f->View());
    // Four frames: the source followed by its three outputs.
    ASSERT_EQ(views.size(), 4u);
    QStringList children;
    QTreeWidgetItem* source = frame()->GetTreeBar()->Tree()->RootItem()->child(0);
    // Reads the names under the source's tree item; the null check keeps the loop from running
    // when the tree has no source item.
    for (int i = 0; source && i < source->childCount(); ++i) children << source->child(i)->text(0);
    EXPECT_EQ(children, QStringList({"speech (SCR) DeScrambled [Freq & Time]", "speech (SCR) Scrambled [Freq & Time]",
                                     "(DIFF) speech (SCR) [Freq & Time]"}));
    // The descrambled output, views[1], is selected after Apply.
    EXPECT_EQ(frame()->GetSelectedWav(), views[1]->GetWav());

    // The descrambled signal carries the two graph windows of its frames.
    const QList<QWidget*> graphs = views[1]->GraphWindows();
    // Only the descrambled signal gets graph windows, two of them with the first a SegmentView;
    // the scrambled signal has none.
    ASSERT_EQ(graphs.size(), 2u);
    EXPECT_TRUE(qobject_cast<SegmentView*>(graphs[0]));
    EXPECT_TRUE(views[2]->GraphWindows().empty());

    // The report ends every output's information string before the separator.
    const std::string report =
        dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString();
    // rfind with start 0 can only match at position 0, so this checks that the report starts with
    // this text.
    EXPECT_EQ(report.rfind("SCR module has been applied :\n\nParameters:\n", 0), 0u);
    const Wav& descrambled = *views[1]->GetWav();
    // Each output's information string ends with the 72-character separator; what comes before it
    // must equal the report once CRLF line ends become LF.
    ASSERT_GT(descrambled.m_info.size(), 72u);
    EXPECT_EQ(descrambled.m_info.substr(descrambled.m_info.size() - 72), kOutputSeparatorLine);
    QString body = QString::fromStdString(descrambled.m_info.substr(0, descrambled.m_info.size() - 72));
    EXPECT_EQ(body.replace("\r\n", "\n").toStdString(), report);
    // The last window holds the difference signal.
    EXPECT_EQ(views[3]->GetWav()->GetKind(), WavKindDifference);
    EXPECT_TRUE(notifier.messages.empty());
}
