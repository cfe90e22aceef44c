// The LPC module run through the main window: open spoken speech, give
// Algorithms -> LPC, tick methods, Apply, and look at what opens.
#include <QCheckBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/modules/analysis/lpc/LpcModule.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavFrame.h"
#include "gui/modules/analysis/lpc/CLpc10Dlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/SegmentView.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

// Runs the LPC module through the real main window on generated speech. OpenSpeech must succeed
// before Box, Apply or Report are used, since they all go through dlg.
class LpcAppTest : public AppTest {
protected:
    // espeak-ng speech at 8000 Hz, 16-bit mono, saved as name.wav; opens it
    // and gives the LPC command. False when something is missing.
    bool OpenSpeech(const std::string& name) {
        const std::string raw = files.File(name + "_22k.wav");
        const std::string path = files.File(name + ".wav");
        // espeak-ng writes the sentence to the _22k file, and sox then converts it to 8000 Hz, one
        // channel, 16 bits. The && runs sox only if espeak-ng succeeded, and std::system returns
        // nonzero when either tool fails.
        const std::string cmd = "espeak-ng -s 160 -w '" + raw + "' 'She sells sea shells by the shore.' && sox '" +
                                raw + "' -r 8000 -c 1 -b 16 '" + path + "'";
        if (std::system(cmd.c_str()) != 0) return false;
        // The queued answer feeds the file dialog of ID_FILE_OPEN, so the speech is open before
        // the LPC dialog is opened.
        dialogs.answers = {QString::fromStdString(path)};
        frame()->OnCommand(ID_FILE_OPEN);
        frame()->OnCommand(ID_MODULE_LPC);
        dlg = frame()->GetModulesBar()->findChild<CLpc10Dlg*>();
        return dlg != nullptr;
    }
    QCheckBox* Box(int id) const { return dlg->findChild<QCheckBox*>(QString::number(id)); }
    void Apply() const {
        QPushButton* apply = dlg->findChild<QPushButton*>("1003");
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        QApplication::processEvents();
    }
    std::string Report() const { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString(); }
    // Lists the names under the first top item of the tree, which is the opened source. The list
    // is empty when there is no such item.
    QStringList TreeChildren() const {
        QStringList names;
        QTreeWidgetItem* source = frame()->GetTreeBar()->Tree()->RootItem()->child(0);
        for (int i = 0; source && i < source->childCount(); ++i) names << source->child(i)->text(0);
        return names;
    }
    std::vector<WavView*> Views() const {
        std::vector<WavView*> views;
        // Exactly one document is expected. Any other count gives no views, and the tests' size
        // checks then fail.
        if (app->Documents().size() != 1) return views;
        for (WavFrame* f : app->Documents()[0]->Frames()) views.push_back(f->View());
        return views;
    }

    CLpc10Dlg* dlg = nullptr;
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Each search resumes one character past the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(LpcAppTest, TwoMethodsOpenTwoOutputsWithGraphsThatFollowTheSegment) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenSpeech("speech")) << "espeak-ng and sox make the speech (scripts/packages.txt)";
    // the defaults: LPC-10e only
    EXPECT_TRUE(Box(CLpc10CoeffDlg::kLpc10eId)->isChecked());
    EXPECT_FALSE(Box(CLpc10CoeffDlg::kAutocorrelationId)->isChecked());
    EXPECT_FALSE(Box(CLpc10CoeffDlg::kCovarianceId)->isChecked());
    EXPECT_EQ(Box(CLpc10CoeffDlg::kLpc10eId)->text(), "LPC-10e (FS-1015)");
    // Ticking autocorrelation besides the default LPC-10e makes one Apply produce two runs.
    Box(CLpc10CoeffDlg::kAutocorrelationId)->setChecked(true);
    Apply();

    EXPECT_EQ(TreeChildren(), QStringList({"speech (LPC) LPC-10e", "speech (LPC) AutoCorrelation"}));
    const std::vector<WavView*> v = Views();
    ASSERT_EQ(v.size(), 3u);
    const Wav* source = v[0]->GetWav();
    // The source is split into 180-sample segments, rounding up: 1000 samples give (1000 + 179) /
    // 180 = 6.
    const int segments = static_cast<int>((source->m_frames + 179) / 180);
    for (int i : {1, 2}) {
        const Wav* out = v[i]->GetWav();
        EXPECT_EQ(out->m_frames, source->m_frames);
        const QList<QWidget*> windows = v[i]->GraphWindows();
        ASSERT_EQ(windows.size(), 3);
        // Segment mode is turned on before MoveToSegment. Each of the three graphs must then show
        // the segment under the mouse, within one, both mid-signal and at segment 3.
        v[i]->ToggleSegmentMode();
        for (int s : {segments / 2, 3}) {
            MoveToSegment(v[i], s, segments);
            for (QWidget* w : windows) {
                auto* g = qobject_cast<SegmentView*>(w);
                ASSERT_TRUE(g);
                EXPECT_TRUE(g->SegmentShown());
                EXPECT_NEAR(g->Segment(), s, 1);  // the mouse lands on that frame (pixel rounding aside)
            }
        }
    }
    EXPECT_EQ(qobject_cast<SegmentView*>(v[2]->GraphWindows()[1])->Graph()->m_title,
              "Auto-correlation method - Spectral Envelope");

    const std::string report = Report();
    EXPECT_EQ(Count(report, "LPC module has been applied :"), 1u);
    // One Apply writes a single header, then one parameter block per method, LPC-10e first. So the
    // SNR, LSD and PESQMOS lines appear once per method, twice here.
    EXPECT_EQ(report.rfind("LPC module has been applied :\n\nParameters:\nLPC Method \t: LPC-10e\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nParameters:\nLPC Method \t: AutoCorrelation\n"), std::string::npos);
    for (const char* line : {"\nSNR\t\t: ", "\nLSD\t\t: ", "\nPESQMOS\t: "}) EXPECT_EQ(Count(report, line), 2u);
    EXPECT_EQ(report.find("Error"), std::string::npos);
    EXPECT_TRUE(notifier.messages.empty());

    // A second Apply shows its own report only.
    Box(CLpc10CoeffDlg::kAutocorrelationId)->setChecked(false);
    Apply();
    EXPECT_EQ(Count(Report(), "LPC Method"), 1u);
}

TEST_F(LpcAppTest, NoMethodTickedIsRefused) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenSpeech("speech"));
    // Unticking the only ticked method leaves none. Apply then gives one message and adds nothing
    // under the source.
    Box(CLpc10CoeffDlg::kLpc10eId)->setChecked(false);
    Apply();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("Please select at least one method."), std::string::npos);
    EXPECT_TRUE(TreeChildren().isEmpty());
}
