// The WSOLA module run through the main window: open a WAV file, give the
// module's command, Apply, and follow the segments in the graph windows.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/framework/ModuleOutputs.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/modules/applications/wsola/CWsolaDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/SegmentView.h"

using namespace app_testing;

namespace {

// An empty subclass that gives these tests their own suite name on the AppTest fixture.
class WsolaAppTest : public AppTest {};

}  // namespace

TEST_F(WsolaAppTest, ExpansionOpensResultAndOriginalWithGraphsThatFollowTheSegments) {
    ASSERT_TRUE(Start());
    // 3200 samples at 8000 Hz last 400 ms, which the default 20 ms segment splits into 20
    // segments.
    auto file = testing_support::MakeWav16(codec_test::SpeechLike(3200, 12), 1, 8000);  // 20 segments of 20 ms
    // This information must reappear at the head of each output's information, before the report.
    file->m_info = "take 2\r\n";
    const std::string path = files.File("talk.wav");
    ASSERT_TRUE(file->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_WSOLA);
    auto* dlg = frame()->GetModulesBar()->findChild<CWsolaDlg*>();
    ASSERT_TRUE(dlg);
    // A ratio above 1 makes the run an expansion, as the tree name and report show.
    dlg->findChild<QLineEdit*>("1216")->setText("1.5");
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    Flush();

    const std::vector<Wav*> w = DocumentSignals();
    // The source, the result and the original copy.
    ASSERT_EQ(w.size(), 3u);
    const QStringList tree = TreeChildren();
    ASSERT_EQ(tree.size(), 2);
    EXPECT_TRUE(tree[0].startsWith("talk (WSOLA) Expanded 1.")) << tree[0].toStdString();
    EXPECT_EQ(tree[1], "talk (WSOLA) Original");
    EXPECT_EQ(frame()->GetSelectedWav(), w[1]);  // the result comes first
    // 3200 × 1.5 = 4800 frames; the tolerance of 0.1 on the ratio allows 320 frames either way.
    EXPECT_NEAR(static_cast<double>(w[1]->m_frames) / 3200, 1.5, 0.1);
    EXPECT_EQ(w[2]->m_frames, 3200);

    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("WSOLA module has been applied :\n"));
    EXPECT_TRUE(report.contains("Type\t\t: Expansion\n"));
    // Each output's information is the source's, then the report, then the 72-character separator;
    // line ends are normalised before comparing.
    for (const Wav* out : {w[1], w[2]}) {
        ASSERT_GT(out->m_info.size(), 72u);
        EXPECT_EQ(out->m_info.substr(out->m_info.size() - 72), kOutputSeparatorLine);
        QString body = QString::fromStdString(out->m_info.substr(0, out->m_info.size() - 72));
        EXPECT_EQ(body.replace("\r\n", "\n"), "take 2\n" + report);
    }
    EXPECT_TRUE(notifier.messages.empty());

    // The original's three graph windows follow the segment under the mouse.
    WavView* original = nullptr;
    for (WavFrame* f : app->Documents()[0]->Frames())
        if (f->View()->GetWav() == w[2]) original = f->View();
    ASSERT_TRUE(original);
    const QList<QWidget*> windows = original->GraphWindows();
    ASSERT_EQ(windows.size(), 3);
    std::vector<SegmentView*> graphs;
    for (QWidget* g : windows) graphs.push_back(qobject_cast<SegmentView*>(g));
    ASSERT_TRUE(graphs[0] && graphs[1] && graphs[2]);
    EXPECT_EQ(graphs[0]->Graph()->m_title, "Original segment");
    EXPECT_EQ(graphs[1]->Graph()->m_title, "AMDF on Search Area");
    EXPECT_EQ(graphs[2]->Graph()->m_title, "Result Segment - Actual Ratio");
    // Segment mode makes mouse positions select segments, which the graph windows follow.
    original->ToggleSegmentMode();
    for (int s : {3, 11, 18}) {
        MoveToSegment(original, s, 20);
        // Each graph may sit one segment off, since the mouse position is a whole pixel.
        for (SegmentView* g : graphs) EXPECT_NEAR(g->Segment(), s, 1);  // pixel rounding aside
    }
    // Only the original gets graph windows.
    EXPECT_TRUE(w[1]->m_graphCount[SegmentSetTime] == 0);  // the result carries no graphs
}
