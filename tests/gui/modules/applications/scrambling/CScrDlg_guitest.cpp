/*
 * Tests the scrambling dialog in a FakeMainFrame. ScrBench opens it, fixes its clock and reaches
 * controls page by page, since the same ids appear on more than one page. The tests check tab
 * texts, format limits and defaults, how the two domain boxes enable their tabs and other boxes
 * enable their controls, and what Apply opens: descrambled, scrambled and difference signals with
 * a report, a message when no domain is chosen, a mono 8 kHz copy of a stereo 16 kHz source, and
 * just the descrambled signal when intermediate windows are off.
 */
#include "gui/modules/applications/scrambling/CScrDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <gtest/gtest.h>

#include "gui/framework/ModuleTestSupport.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

struct ScrBench {
    FakeMainFrame host;
    QWidget bar;
    CScrDlg* dlg = OpenModuleDialog<CScrDlg>(host, bar);
    ScrBench() {
        // The clock is replaced with a fixed value so runs repeat; the null check is needed
        // because this runs before the tests' ASSERT on dlg.
        if (dlg) dlg->m_clock = [] { return int64_t{4242}; };
    }
    template <typename T>
    T* On(QWidget* page, int id) const {
        return page->findChild<T*>(QString::number(id));
    }
    QWidget* General() const { return dlg->m_generalPage; }
    QWidget* Time() const { return dlg->m_timePage; }
    QWidget* Freq() const { return dlg->m_frequencyPage; }
    CXTabCtrl* Tabs() const { return dlg->findChild<CXTabCtrl*>("1002"); }
    void Apply() const { dlg->findChild<QPushButton*>("1003")->click(); }
    // Opens the wave as a source in the host and makes it the dialog's signal, returning the view
    // so tests can check the outputs' parent.
    WavView* Select(std::unique_ptr<Wav> wav) {
        WavView* view = host.OpenSource(std::move(wav));
        dlg->OnSignalSelected(view->GetWav());
        return view;
    }
};

// A mono 8 kHz sine signal of the given length; its name is the prefix of every output name.
std::unique_ptr<Wav> Speech(int64_t frames, const std::string& name = "speech") {
    auto w = MakeSine16(frames, 5000, 0.55, 1, 8000);
    w->m_name = name;
    return w;
}

}  // namespace

TEST(CScrDlg, PagesTextsAndDefaults) {
    ScrBench b;
    ASSERT_TRUE(b.dlg);
    CXTabCtrl* tabs = b.Tabs();
    ASSERT_EQ(tabs->GetItemCount(), 3);
    EXPECT_EQ(tabs->TabBar()->tabText(0), "General");
    EXPECT_EQ(tabs->TabBar()->tabText(1), "Time");
    EXPECT_EQ(tabs->TabBar()->tabText(2), "Frequency");
    EXPECT_TRUE(tabs->ToolTipTexts().contains("Frequency domain parameters"));
    EXPECT_EQ(b.dlg->HelpFile(), "Wavelore_Module_Scrambling.pdf");
    EXPECT_EQ(b.dlg->Format().channelMask, 1);
    EXPECT_EQ(b.dlg->Format().bitsMask, 0);
    EXPECT_EQ(b.dlg->Format().sampleRate, 8000);
    EXPECT_EQ(b.dlg->findChild<QPushButton*>("1003")->toolTip(),
              "This module can only work with Mono, 8000 Hz wav format");
    EXPECT_TRUE(b.dlg->findChild<QPlainTextEdit*>("1144")->toPlainText().endsWith("Used for security purposes. "));

    auto* frames = b.On<QComboBox>(b.General(), 1081);
    auto* length = b.On<QComboBox>(b.General(), 1082);
    auto* window = b.On<QComboBox>(b.General(), 1084);
    auto* snr = b.On<QComboBox>(b.General(), 1097);
    ASSERT_TRUE(frames && length && window && snr);
    EXPECT_EQ(frames->count(), 11);
    EXPECT_EQ(frames->currentText(), "10");
    EXPECT_EQ(length->currentText(), "80");
    EXPECT_EQ(window->currentText(), "Rectangular");
    EXPECT_EQ(snr->count(), 16);
    EXPECT_EQ(snr->currentText(), "15");
    // The SNR combo and its label 1096 start disabled; checking 1095 enables both, as the next
    // test shows.
    EXPECT_FALSE(snr->isEnabled());
    EXPECT_FALSE(b.On<QLabel>(b.General(), 1096)->isEnabled());
    EXPECT_TRUE(b.On<QCheckBox>(b.General(), 1100)->isChecked());
    EXPECT_TRUE(b.On<QCheckBox>(b.General(), 1101)->isChecked());
    EXPECT_FALSE(b.On<QCheckBox>(b.General(), 1095)->isChecked());
    EXPECT_EQ(b.On<QComboBox>(b.Freq(), 1082)->currentText(), "1");
    EXPECT_TRUE(b.On<QRadioButton>(b.Freq(), 1075)->isChecked());
    EXPECT_TRUE(b.On<QCheckBox>(b.Freq(), 1080)->isChecked());
    EXPECT_FALSE(b.On<QCheckBox>(b.Freq(), 1081)->isChecked());
    EXPECT_TRUE(b.On<QCheckBox>(b.Time(), 1066)->isChecked());
    EXPECT_FALSE(b.On<QCheckBox>(b.Time(), 1067)->isChecked());
    EXPECT_FALSE(b.On<QCheckBox>(b.Time(), 1065)->isChecked());
    // 1065 starts unchecked and disabled; checking 1067 on the Time page enables it.
    EXPECT_FALSE(b.On<QCheckBox>(b.Time(), 1065)->isEnabled());
    EXPECT_TRUE(tabs->IsTabEnabled(1));
    EXPECT_TRUE(tabs->IsTabEnabled(2));
}

TEST(CScrDlg, DomainBoxesEnableTheirTabsAndOtherBoxesTheirControls) {
    ScrBench b;
    ASSERT_TRUE(b.dlg);
    auto* freq = b.On<QCheckBox>(b.General(), 1100);
    auto* time = b.On<QCheckBox>(b.General(), 1101);
    // Unchecking the frequency box disables tab 2, and SelectTab then refuses that tab while the
    // time tab stays usable.
    freq->click();
    EXPECT_FALSE(b.Tabs()->IsTabEnabled(2));
    EXPECT_TRUE(b.Tabs()->IsTabEnabled(1));
    EXPECT_FALSE(b.Tabs()->SelectTab(2));
    time->click();
    EXPECT_FALSE(b.Tabs()->IsTabEnabled(1));
    freq->click();
    EXPECT_TRUE(b.Tabs()->IsTabEnabled(2));

    // Reset after unchecking "Time": checked and its tab enabled again.
    b.dlg->ResetParameters();
    EXPECT_TRUE(time->isChecked());
    EXPECT_TRUE(b.Tabs()->IsTabEnabled(1));
    EXPECT_TRUE(b.Tabs()->IsTabEnabled(2));

    auto* noise = b.On<QCheckBox>(b.General(), 1095);
    noise->click();
    EXPECT_TRUE(b.On<QComboBox>(b.General(), 1097)->isEnabled());
    EXPECT_TRUE(b.On<QLabel>(b.General(), 1096)->isEnabled());
    noise->click();
    EXPECT_FALSE(b.On<QComboBox>(b.General(), 1097)->isEnabled());

    auto* scramble = b.On<QCheckBox>(b.Time(), 1067);
    auto* anotherKey = b.On<QCheckBox>(b.Time(), 1065);
    scramble->click();
    EXPECT_TRUE(anotherKey->isEnabled());
    scramble->click();
    EXPECT_FALSE(anotherKey->isEnabled());
}

TEST(CScrDlg, ApplyHandsOverDescrambledScrambledAndDifference) {
    ScrBench b;
    ASSERT_TRUE(b.dlg);
    RecordingNotifier notifier;
    WavView* view = b.Select(Speech(16000));
    b.Apply();
    ASSERT_EQ(b.host.opened.size(), 3u);
    EXPECT_EQ(b.host.opened[0]->GetWav()->m_name, "speech (SCR) DeScrambled [Freq & Time]");
    EXPECT_EQ(b.host.opened[1]->GetWav()->m_name, "speech (SCR) Scrambled [Freq & Time]");
    EXPECT_EQ(b.host.opened[2]->GetWav()->m_name, "(DIFF) speech (SCR) [Freq & Time]");
    for (auto& v : b.host.opened) EXPECT_EQ(v->GetParentView(), view);
    // The descrambled output of 16000 frames is split into 25 time segments with the default block
    // settings.
    EXPECT_EQ(b.host.opened[0]->GetWav()->m_segmentCount[SegmentSetTime], 25u);
    const QString report = b.dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("SCR module has been applied :\n\nParameters:\nNo. of frames in a block\t: 10\n"));
    EXPECT_TRUE(report.contains("\nResults:\nSNR\t\t\t: "));
    EXPECT_TRUE(notifier.messages.empty());

    // Neither domain: the box and nothing else.
    b.On<QCheckBox>(b.General(), 1100)->click();
    b.On<QCheckBox>(b.General(), 1101)->click();
    b.Apply();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Choose Time/Freq Domain");
    EXPECT_EQ(b.host.opened.size(), 3u);

    // A 16 kHz stereo signal is worked on as a mono 8 kHz copy (auto-adjust on).
    b.dlg->ResetParameters();
    // 8000 stereo frames at 16 kHz; the first window of this second run is a mono 8 kHz signal of
    // 8000 / 2 = 4000 frames.
    b.Select(MakeSine16(8000, 3000, 0.2, 2, 16000));
    b.Apply();
    ASSERT_EQ(b.host.opened.size(), 6u);
    const Wav& copy = *b.host.opened[3]->GetWav();
    EXPECT_EQ(copy.m_channels, 1);
    EXPECT_EQ(copy.m_sampleRate, 8000u);
    EXPECT_EQ(copy.m_frames, 4000);
}

TEST(CScrDlg, WithoutIntermediateWindowsOnlyTheDescrambledSignalOpens) {
    ScrBench b;
    ASSERT_TRUE(b.dlg);
    // With intermediate windows off only the descrambled signal opens, and it carries no time
    // graphs.
    b.host.dontShowIntermediate = true;
    b.Select(Speech(8000));
    b.Apply();
    ASSERT_EQ(b.host.opened.size(), 1u);
    EXPECT_EQ(b.host.opened[0]->GetWav()->m_name, "speech (SCR) DeScrambled [Freq & Time]");
    EXPECT_EQ(b.host.opened[0]->GetWav()->m_graphCount[SegmentSetTime], 0);
}
