/*
 * Checks the WSOLA dialog on a fake main frame: the page's texts, defaults, reset, number
 * formatting and edit validators, then each parameter refusal and a full run. WsolaBench fills the
 * ratio, window, segment and delta edits in that order and presses Apply. ProgressWatcher counts
 * the progress windows shown during a run. Outputs reach the host's opened list with the result
 * before the original.
 */
#include "gui/modules/applications/wsola/CWsolaDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QValidator>
#include <gtest/gtest.h>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "gui/framework/CProgressDlg.h"
#include "gui/framework/ModuleTestSupport.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct WsolaBench {
    FakeMainFrame host;
    QWidget bar;
    CWsolaDlg* dlg = OpenModuleDialog<CWsolaDlg>(host, bar);
    QLineEdit* Edit(int id) const { return dlg->findChild<QLineEdit*>(QString::number(id)); }
    // The four edits take ratio, window length, segment length and delta max; the last three are
    // in milliseconds.
    void Set(const char* ratio, const char* window, const char* segment, const char* delta) const {
        Edit(1216)->setText(ratio);
        Edit(1217)->setText(window);
        Edit(1218)->setText(segment);
        Edit(1219)->setText(delta);
    }
    void Apply() const { dlg->findChild<QPushButton*>("1003")->click(); }
    QString Report() const { return dlg->findChild<QPlainTextEdit*>("1004")->toPlainText(); }
};

// Records every progress window that is shown.
struct ProgressWatcher : QObject {
    int shown = 0;
    // The filter sits on the application, so it sees Show events of every object; the destructor
    // removes it before the watcher dies.
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<CProgressDlg*>(o)) ++shown;
        // Returning false lets every event go on to its target, so watching changes nothing.
        return false;
    }
};

}  // namespace

TEST(CWsolaDlg, PageTextsDefaultsAndEdits) {
    WsolaBench b;
    ASSERT_TRUE(b.dlg);
    EXPECT_EQ(b.dlg->findChild<CXTabCtrl*>("1002")->TabBar()->tabText(0), "WSOLA");
    EXPECT_EQ(b.dlg->findChild<QLabel*>("1244")->text(), "Δ");
    EXPECT_TRUE(b.dlg->findChild<QPlainTextEdit*>("1144")->toPlainText().startsWith(
        "WSOLA - An algorithm for resampling a speech signal without affecting its pitch period."));
    EXPECT_EQ(b.dlg->HelpFile(), "Wavelore_Module_WSOLA.pdf");
    EXPECT_EQ(b.dlg->findChild<QPushButton*>("1003")->toolTip(), "This module can only work with Mono wav format");

    auto defaults = [&] {
        EXPECT_EQ(b.Edit(1216)->text(), "2");
        EXPECT_EQ(b.Edit(1217)->text(), "10");
        EXPECT_EQ(b.Edit(1218)->text(), "20");
        EXPECT_EQ(b.Edit(1219)->text(), "3");
    };
    defaults();
    b.Set("0.5", "5", "30", "2");
    b.dlg->ResetParameters();
    defaults();

    // The ratio shows six significant digits.
    b.dlg->Page()->m_ratio = 1.23456789f;
    b.dlg->Page()->UpdateData(false);
    EXPECT_EQ(b.Edit(1216)->text(), "1.23457");

    // The millisecond edits take digits only.
    for (int id : {1217, 1218, 1219}) {
        const QValidator* v = b.Edit(id)->validator();
        ASSERT_TRUE(v) << id;
        for (const char* text : {"-1", "1.5", "2e3"}) {
            // validate takes its text and position by non-const reference, hence the copies.
            QString s = text;
            int pos = 0;
            EXPECT_EQ(v->validate(s, pos), QValidator::Invalid) << text;
        }
    }
}

TEST(CWsolaDlg, RefusalsShowTheirBoxesAndHandOverNothing) {
    WsolaBench b;
    RecordingNotifier notifier;
    WavView* view = b.host.OpenSource(MakeWav16(codec_test::SpeechLike(4000, 2)));
    b.dlg->OnSignalSelected(view->GetWav());
    struct Case {
        const char *ratio, *window, *segment, *delta, *box;
    };
    const Case cases[] = {
        {"2", "30", "20", "3", "Parameters should be: Delta max<=Window length<=Segment length"},
        {"0", "10", "20", "3", "Enter correct percentage!"},
        {"0.04", "10", "20", "3", "please enter values greater then 5% in the ratio box"},
        {"2", "10", "600", "3", "Segment size is bigger then the given signal"},
        {"0.3", "20", "20", "3", "WSOLA Error: AMDF test is done in areas outside of the segment."},
        {"x", "10", "20", "3", "Please enter a number."},
        {"2", "", "20", "3", "Please enter an integer."},
    };
    // Messages are cleared per case, so each bad set must raise exactly its one box, no more.
    for (const Case& c : cases) {
        notifier.messages.clear();
        b.Set(c.ratio, c.window, c.segment, c.delta);
        b.Apply();
        EXPECT_EQ(notifier.messages, std::vector<std::string>{c.box});
    }
    // No refused run hands any signal to the host.
    EXPECT_TRUE(b.host.opened.empty());
}

TEST(CWsolaDlg, ApplyShowsProgressAndHandsOverResultThenOriginal) {
    WsolaBench b;
    // Stereo 16 kHz: the module works on a mono copy at the signal's own rate.
    const std::vector<int16_t> speech = codec_test::SpeechLike(16000, 3);
    std::vector<int16_t> stereo;
    // Interleaves left v and right v/2, giving 16000 stereo frames at 16 kHz.
    for (int16_t v : speech) stereo.insert(stereo.end(), {v, static_cast<int16_t>(v / 2)});
    auto src = MakeWav16(stereo, 2, 16000);
    src->m_name = "pair";
    WavView* view = b.host.OpenSource(std::move(src));
    b.dlg->OnSignalSelected(view->GetWav());
    b.Set("0.5", "10", "20", "3");
    // Built before Apply so the filter is in place when the progress window shows.
    ProgressWatcher progress;
    b.Apply();
    EXPECT_GE(progress.shown, 1);
    ASSERT_EQ(b.host.opened.size(), 2u);
    const Wav* result = b.host.opened[0]->GetWav();
    const Wav* original = b.host.opened[1]->GetWav();
    // A ratio of 0.5 counts as compression, and the name begins with the ratio's leading digits.
    EXPECT_EQ(result->m_name.rfind("pair (WSOLA) Compressed 0.", 0), 0u);
    EXPECT_EQ(original->m_name, "pair (WSOLA) Original");
    EXPECT_EQ(result->m_channels, 1);
    EXPECT_EQ(result->m_sampleRate, 16000u);
    // Halving 16000 frames gives 8000; the run may differ by up to 400.
    EXPECT_NEAR(static_cast<double>(result->m_frames), 8000, 400);
    EXPECT_EQ(original->m_frames, 16000);
    EXPECT_EQ(original->m_graphCount[SegmentSetTime], 3);
    for (const auto& v : b.host.opened) EXPECT_EQ(v->GetParentView(), view);
    EXPECT_TRUE(b.Report().startsWith("WSOLA module has been applied :\n\nParameters:\nWindow length\t: 10 ms\n"));
    // At 16 kHz, 10 ms is 160 samples, 20 ms is 320 and 3 ms is 48.
    EXPECT_TRUE(b.Report().contains("Type\t\t: Compression\nWindow length\t: 160 samples\nSegment length\t: 320 "
                                    "samples\nDelta max\t\t: 48 samples\n"));
    EXPECT_TRUE(b.Report().contains("Requsted ratio\t: 0.500000\n"));
}
