// The Power Spectrum Estimation dialog: its page logic and limits on a
// stand-in main frame, and one run through the real main window.
#include "gui/modules/analysis/pse/CPseDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/SegmentView.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Builds `frames` samples at 8000 Hz. Each is a sine of amplitude 6000 at 0.785 rad per sample
// plus a fixed ripple ((i * 7919) % 401) - 200 in -200..200, so values stay inside int16 and every
// call gives the same samples. For i = 1: 7919 % 401 = 300, giving a ripple of 100.
std::unique_ptr<Wav> Tone(int frames, const std::string& name = "x") {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = static_cast<int16_t>(6000 * std::sin(0.785 * i) + ((i * 7919) % 401) - 200);
    auto w = MakeWav16(s, 1, 8000);
    w->m_name = name;
    return w;
}

// Opens the PSE dialog on FakeMainFrame and keeps its controls, found by object name. When the
// dialog does not open, the pointers stay null, which the first test checks before any use.
struct PseHarness {
    PseHarness() {
        dlg = OpenModuleDialog<CPseDlg>(host, bar);
        if (!dlg) return;
        estimator = dlg->findChild<QComboBox*>("1290");
        window = dlg->findChild<QComboBox*>("1130");
        frame = dlg->findChild<QLineEdit*>("1285");
        overlap = dlg->findChild<QLineEdit*>("1286");
        order = dlg->findChild<QLineEdit*>("1302");
        mv = dlg->findChild<QCheckBox*>("1301");
    }
    // Selects a signal of `frames` samples and presses Apply; the messages shown.
    std::vector<std::string> Apply(int frames) {
        // Each call opens a fresh Tone source and selects it, so cases do not share a signal.
        // Messages are cleared just before the click, so only this Apply's messages are returned.
        WavView* view = host.OpenSource(Tone(frames));
        dlg->OnSignalSelected(view->GetWav());
        notifier.messages.clear();
        dlg->findChild<QPushButton*>("1003")->click();
        return notifier.messages;
    }
    RecordingNotifier notifier;
    FakeMainFrame host;
    QWidget bar;
    CPseDlg* dlg = nullptr;
    QComboBox *estimator = nullptr, *window = nullptr;
    QLineEdit *frame = nullptr, *overlap = nullptr, *order = nullptr;
    QCheckBox* mv = nullptr;
};

}  // namespace

TEST(CPseDlg, DefaultsAndEstimatorPageLogic) {
    PseHarness h;
    ASSERT_TRUE(h.dlg && h.estimator && h.window && h.frame && h.overlap && h.order && h.mv);
    EXPECT_EQ(h.dlg->HelpFile(), "Wavelore_Module_PowerSpectrumEst.pdf");
    EXPECT_EQ(h.estimator->currentText(), "Welch");
    EXPECT_EQ(h.window->currentText(), "Rectangular");
    EXPECT_EQ(h.frame->text(), "30");
    EXPECT_EQ(h.overlap->text(), "50");
    EXPECT_EQ(h.order->text(), "25");
    // The order edit starts disabled while the MV box 1301 is unticked.
    EXPECT_FALSE(h.order->isEnabled());
    EXPECT_FALSE(h.mv->isChecked());

    // A 1.5 s signal: Periodogram takes its length and no overlap.
    WavView* view = h.host.OpenSource(Tone(12000));
    h.dlg->OnSignalSelected(view->GetWav());
    // 12000 samples at 8000 Hz is 1.5 s, so index 0 writes 1500 ms as the frame length and locks
    // both it and the overlap, which it sets to 0.
    h.estimator->setCurrentIndex(0);
    EXPECT_EQ(h.frame->text(), "1500");
    EXPECT_FALSE(h.frame->isEnabled());
    EXPECT_EQ(h.overlap->text(), "0");
    EXPECT_FALSE(h.overlap->isEnabled());
    EXPECT_TRUE(h.window->isEnabled());

    // Bartlett keeps overlap 0, and so does Welch until it is edited.
    h.estimator->setCurrentIndex(1);
    EXPECT_TRUE(h.frame->isEnabled());
    EXPECT_FALSE(h.overlap->isEnabled());
    // Moving to index 2 re-enables the overlap but keeps the 0 written earlier instead of
    // restoring 50.
    h.estimator->setCurrentIndex(2);
    EXPECT_TRUE(h.overlap->isEnabled());
    EXPECT_EQ(h.overlap->text(), "0");

    // "Calculate MV" enables the order; Minimum Variance ticks and locks it.
    h.mv->click();
    EXPECT_TRUE(h.order->isEnabled());
    // The window set to Hann here is checked again after the reset below.
    h.window->setCurrentText("Hann");
    h.mv->click();
    EXPECT_FALSE(h.order->isEnabled());
    // Index 3 forces the MV box ticked and greys it and the window. Going back to index 2 restores
    // the unticked state that held before.
    h.estimator->setCurrentIndex(3);
    EXPECT_TRUE(h.mv->isChecked());
    EXPECT_FALSE(h.mv->isEnabled());
    EXPECT_FALSE(h.window->isEnabled());
    EXPECT_TRUE(h.order->isEnabled());
    EXPECT_TRUE(h.overlap->isEnabled());
    h.estimator->setCurrentIndex(2);  // back: the remembered unticked state
    EXPECT_FALSE(h.mv->isChecked());
    EXPECT_FALSE(h.order->isEnabled());

    // "Reset Module Parameters" changes nothing.
    h.frame->setText("20");
    // ResetParameters leaves the frame text, the window and the estimator as the user set them.
    h.dlg->ResetParameters();
    EXPECT_EQ(h.frame->text(), "20");
    EXPECT_EQ(h.window->currentText(), "Hann");
    EXPECT_EQ(h.estimator->currentIndex(), 2);
}

TEST(CPseDlg, LimitsOfTheApply) {
    PseHarness h;
    ASSERT_TRUE(h.dlg);
    struct Case {
        const char *frame, *overlap, *order;
        bool mv;
        int frames;
        const char* box;  // "" when the run goes through
    };
    // A case with an empty box must pass and open one output; any other case must give exactly its
    // message and open nothing. 8000 samples are 1000 ms, so 1000 passes and 1001 fails. 2.5 ms is
    // 20 samples, under an order of 25, so it is refused only with MV ticked. 0.1 ms is 0.8
    // samples. Overlap 80 passes, 80.5 and 90 fail the 80% check, and 101 fails the 0-to-100
    // number check first.
    const Case cases[] = {
        {"30", "80", "25", false, 8000, ""},
        {"30", "80.5", "25", false, 8000, "Overlap percent must be between 0% to 80%"},
        {"30", "90", "25", false, 8000, "Overlap percent must be between 0% to 80%"},
        {"30", "101", "25", false, 8000, "Please enter a number between 0 and 100."},
        {"1000", "0", "25", false, 8000, ""},
        {"1001", "0", "25", false, 8000, "Segment must be shorter than the signal\nMax frame length is 1000 ms"},
        {"2.5", "50", "25", true, 8000, "Correlation order must be smaller than segment length"},
        {"2.5", "50", "25", false, 8000, ""},
        {"30", "50", "14", true, 8000, "Please enter an integer between 15 and 200."},
        {"0.1", "0", "25", false, 8000, "Please choose a frame length of at least 2 samples"},
        {"abc", "0", "25", false, 8000, "Please enter a number."},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds this case's values to any failure inside the iteration.
        SCOPED_TRACE(std::string(c.frame) + " ms, " + c.overlap + " %, order " + c.order);
        h.frame->setText(c.frame);
        h.overlap->setText(c.overlap);
        h.order->setText(c.order);
        h.mv->setChecked(c.mv);
        // host.opened grows across cases, so the count is taken before this Apply.
        const size_t before = h.host.opened.size();
        const std::vector<std::string> boxes = h.Apply(c.frames);
        // *c.box is non-zero only when the expected message is non-empty.
        if (*c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(h.host.opened.size(), before);
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            EXPECT_EQ(h.host.opened.size(), before + 1);
        }
    }
    // Minimum Variance: the report leaves out the window.
    h.frame->setText("30");
    h.overlap->setText("50");
    h.order->setText("25");
    // Index 3 is the estimator the report names Minimum Variance. Its report goes from the overlap
    // line straight to the estimator, with no window line.
    h.estimator->setCurrentIndex(3);
    ASSERT_TRUE(h.Apply(4000).empty());
    const QString report = h.dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("Power Spectrum Est. module has been applied:\n\nFrame length (ms):  30 \n"
                                  "Overlap %:  50 \nEstimator: Minimum Variance \n"));
    EXPECT_TRUE(report.contains("Correlation order: 25 \nPSD minimum variance: "));
}

using PseAppTest = app_testing::AppTest;

TEST_F(PseAppTest, PowerSpectrumThroughTheMainWindow) {
    ASSERT_TRUE(Start());
    // 2400 samples at 8000 Hz with the default 30 ms frames of 240 samples give ten segments.
    auto wav = Tone(2400);  // ten 240-sample segments
    const std::string path = files.File("x.wav");
    ASSERT_TRUE(wav->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_PSE);
    auto* dlg = frame()->GetModulesBar()->findChild<CPseDlg*>();
    ASSERT_TRUE(dlg);
    dlg->findChild<QComboBox*>("1130")->setCurrentText("Hamming");
    // Ticking 1301 adds the third curve, labelled Minimum Variance of Signal.
    dlg->findChild<QCheckBox*>("1301")->click();
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    QApplication::processEvents();

    const std::vector<Wav*> w = DocumentSignals();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(TreeChildren(), QStringList({"x (PSE)"}));
    const Wav& out = *w[1];
    ASSERT_EQ(out.m_graphCount[SegmentSetTime], 1);
    EXPECT_EQ(out.m_segmentCount[SegmentSetTime], 10u);
    EXPECT_EQ(out.m_segmentLength[SegmentSetTime], 240);
    const SegmentGraph& g = out.m_graphs[SegmentSetTime][0];
    EXPECT_EQ(g.m_title, "Power Spectrum");
    ASSERT_EQ(g.m_curves.size(), 3u);
    EXPECT_EQ(g.m_curves[2].m_label, "Minimum Variance of Signal");
    // The tone at 0.785 rad per sample (1000 Hz) stands out in the signal's spectrum.
    const int16_t* signal = g.m_curves[0].m_segments[4];
    EXPECT_GT(signal[30], signal[90] + 2000);
    const QList<QWidget*> graphs = app->Documents()[0]->Frames()[1]->View()->GraphWindows();
    ASSERT_EQ(graphs.size(), 1);
    EXPECT_TRUE(qobject_cast<SegmentView*>(graphs[0]));
    const std::string report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().toStdString();
    // The report box shows the standard deviation line right after the estimator. The MV lines are
    // found only in the output's info, whose lines end in \r\n rather than \n.
    EXPECT_EQ(report.rfind("Power Spectrum Est. module has been applied:\n\nFrame length (ms):  30 \n"
                           "Window type: Hamming \nOverlap %:  50 \nEstimator: Welch \n\nPSD standard deviation: ",
                           0),
              0u);
    EXPECT_NE(out.m_info.find("Correlation order: 25 \r\nPSD minimum variance: "), std::string::npos);
    EXPECT_TRUE(notifier.messages.empty());
}
