// The Speech Features dialog: its pages' enable rules and checks on a
// stand-in main frame, and runs through the real main window.
#include "gui/modules/analysis/features/CSpftrDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "core/modules/analysis/features/SpeechFeatures.h"
#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/SegmentView.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Looks up a control by its numeric object name anywhere under `page`. findChild searches
// recursively and gives nullptr when nothing matches, and the tests dereference the result
// directly, so a wrong id crashes rather than failing a check. Ids are distinct only within a
// page: 1266 and 1267 name checkboxes on the voicing page but line edits on the correlation page.
template <class T>
T* Control(QWidget* page, int id) {
    return page->findChild<T*>(QString::number(id));
}

// A second of a 125 Hz buzz at 8000 Hz after a quarter second of silence.
std::unique_ptr<Wav> Buzz(const std::string& name = "buzz") {
    // 8000 samples at 8000 Hz make one second in all, and samples 0 to 1999 stay zero.
    std::vector<int16_t> s(8000, 0);
    // From sample 2000 on, this is a sawtooth with a period of 64 samples, so 8000 / 64 = 125 Hz.
    // (i % 64) / 32.0 - 1 runs from -1 to 31/32, so values go from -12000 to 11625; for example, i
    // = 2000 gives 2000 % 64 = 16 and a sample of -6000.
    for (int i = 2000; i < 8000; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(12000 * ((i % 64) / 32.0 - 1));
    auto w = MakeWav16(s, 1, 8000);
    w->m_name = name;
    return w;
}

}  // namespace

TEST(CSpftrDlg, PagesFollowTheirBoxes) {
    FakeMainFrame host;
    QWidget bar;
    // The dialog opens on FakeMainFrame with no signal opened, since this test checks only enable
    // rules and reset values.
    CSpftrDlg* dlg = OpenModuleDialog<CSpftrDlg>(host, bar);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->HelpFile(), "Wavelore_Module_SpeechFeatures.pdf");
    QWidget* vad = dlg->VadPage();
    QWidget* vu = dlg->VoicingPage();
    auto* vadEnergy = Control<QCheckBox>(vad, 1251);
    auto* vadLogic = Control<QComboBox>(vad, 1255);
    // A click toggles the box, and this first one unticks it, which turns off both edit 1253 and
    // the logic combo. The logic combo stays on only while both 1251 and 1252 are ticked.
    vadEnergy->click();
    EXPECT_FALSE(Control<QLineEdit>(vad, 1253)->isEnabled());
    EXPECT_FALSE(vadLogic->isEnabled());
    vadEnergy->click();
    EXPECT_TRUE(vadLogic->isEnabled());
    // Unticking the other threshold box disables its own edit 1254. With one threshold left, the
    // logic combo goes off again.
    Control<QCheckBox>(vad, 1252)->click();
    EXPECT_FALSE(Control<QLineEdit>(vad, 1254)->isEnabled());
    EXPECT_FALSE(vadLogic->isEnabled());

    auto* correlation = Control<QCheckBox>(vu, 1263);
    auto* featureLogic = Control<QComboBox>(vu, 1268);
    auto* methodLogic = Control<QComboBox>(vu, 1269);
    auto* cepstrumRatio = Control<QLineEdit>(vu, 1272);
    Control<QCheckBox>(vu, 1261)->click();  // zero crossings off: energy and correlation remain
    // Edit 1274 follows box 1261, and featureLogic stays on because two features remain.
    EXPECT_FALSE(Control<QLineEdit>(vu, 1274)->isEnabled());
    EXPECT_TRUE(featureLogic->isEnabled());
    correlation->click();  // off: one feature left
    EXPECT_FALSE(featureLogic->isEnabled());
    EXPECT_FALSE(methodLogic->isEnabled());
    // With the correlation box off, the method boxes such as 1267 go grey along with methodLogic
    // and cepstrumRatio. Ticking the box again brings cepstrumRatio back.
    EXPECT_FALSE(Control<QCheckBox>(vu, 1267)->isEnabled());
    EXPECT_FALSE(cepstrumRatio->isEnabled());
    correlation->click();
    EXPECT_TRUE(cepstrumRatio->isEnabled());
    Control<QCheckBox>(vu, 1266)->click();  // cepstrum off
    EXPECT_FALSE(cepstrumRatio->isEnabled());
    // Unticking 1264 and 1265 after 1266 leaves 1267 as the one method, so methodLogic turns off.
    // Reticking 1264 gives two methods and turns it on again.
    for (int id : {1264, 1265}) Control<QCheckBox>(vu, id)->click();
    EXPECT_FALSE(methodLogic->isEnabled());  // AMDF alone
    Control<QCheckBox>(vu, 1264)->click();
    EXPECT_TRUE(methodLogic->isEnabled());

    // ResetParameters ticks every box again, which re-enables each control turned off above, and
    // writes back the default texts checked below.
    dlg->ResetParameters();
    for (int id : {1261, 1262, 1263, 1264, 1265, 1266, 1267}) EXPECT_TRUE(Control<QCheckBox>(vu, id)->isChecked()) << id;
    for (QWidget* w : std::initializer_list<QWidget*>{featureLogic, methodLogic, cepstrumRatio, vadLogic,
                                                      Control<QLineEdit>(vad, 1254)})
        EXPECT_TRUE(w->isEnabled());
    // The frame length is in ms; 30 ms at 8000 Hz is 240 samples.
    EXPECT_EQ(Control<QLineEdit>(dlg->FramePage(), 1258)->text(), "30");
    EXPECT_EQ(Control<QLineEdit>(vu, 1273)->text(), "0.03");
    EXPECT_EQ(Control<QComboBox>(vu, 1268)->currentText(), "OR");
    EXPECT_EQ(Control<QLineEdit>(dlg->CorrelationPage(), 1250)->text(), "65");
}

TEST(CSpftrDlg, ChecksShowTheirBoxInOrder) {
    // The notifier gathers each message text in `messages`, which every case compares after Apply.
    RecordingNotifier notifier;
    FakeMainFrame host;
    QWidget bar;
    CSpftrDlg* dlg = OpenModuleDialog<CSpftrDlg>(host, bar);
    ASSERT_TRUE(dlg);
    // The buzz is opened as a source and passed to the dialog, so Apply has a signal to work on.
    WavView* view = host.OpenSource(Buzz());
    dlg->OnSignalSelected(view->GetWav());
    QWidget *frame = dlg->FramePage(), *vad = dlg->VadPage(), *vu = dlg->VoicingPage(), *cor = dlg->CorrelationPage();
    // `set` and `untick` build closures, so each case below can be stored as data and run after
    // the reset in the loop.
    auto set = [](QWidget* page, int id, const char* text) {
        return [=] { Control<QLineEdit>(page, id)->setText(text); };
    };
    auto untick = [](QWidget* page, std::vector<int> ids) {
        return [=] {
            for (int id : ids) Control<QCheckBox>(page, id)->click();
        };
    };
    // Each case puts one bad value or one bad combination into otherwise default parameters and
    // names the single message Apply must give. A minimum pitch of 500 fails only against the
    // default maximum. A frame length of 19.9 is a valid number that is still refused as too
    // short.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {set(frame, 1259, "100"), "Please enter Overlap parameter between 0 to 99 "},
        {set(frame, 1258, "0"), "Please enter a positive Frame Length"},
        {set(vad, 1253, "2"), "Please enter a positive VAD Energy threshold parameter [0,1]"},
        {set(vad, 1254, "0"), "Please enter a positive Zero Cross parameter"},
        {set(cor, 1250, "101"), "Please enter Center Clip parameter between 0 to 100"},
        {set(vu, 1273, "0"), "Please enter a positive Mean Energy parameter"},
        {set(cor, 1266, "0"), "Please enter a positive minimum pitch frequency"},
        {set(cor, 1267, "-1"), "Please enter a positive maximum pitch frequency"},
        {set(cor, 1266, "500"), "Please enter a maximum pitch frequency which is BIGGER THAN the minimum pitch frequency"},
        {set(vu, 1270, "1.5"), "Please enter a Auto-Correlation Ratio parameter between 0 to 1"},
        {set(vu, 1271, "-0.5"), "Please enter a Cross-Correlation Ratio parameter between 0 to 1"},
        {set(vu, 1272, "3"), "Please enter a Cepstrum Ratio parameter between 0 to 1"},
        {set(frame, 1258, "19.9"), "Please choose a longer frame length"},
        {untick(vad, {1251, 1252}), "Please choose at least one VAD threshold"},
        {untick(vu, {1261, 1262, 1263}), "Please choose at least one voiced/unvoiced method"},
        {untick(vu, {1264, 1265, 1266, 1267}), "Please choose at least one correlation method"},
        {set(frame, 1258, "x"), "Please enter a number."},
    };
    // Apply is found by object name on the whole dialog, not on one page.
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    // Resetting before each case keeps earlier edits from leaking in. The expected vector holds
    // exactly one text, so a second message also fails the check. host.opened staying empty shows
    // that a refused Apply opened no output.
    for (const auto& [edit, box] : cases) {
        dlg->ResetParameters();
        notifier.messages.clear();
        edit();
        apply->click();
        EXPECT_EQ(notifier.messages, std::vector<std::string>{box});
        EXPECT_TRUE(host.opened.empty());
    }
    // The first check wins: overlap before the frame length.
    dlg->ResetParameters();
    set(frame, 1258, "10")();
    set(frame, 1259, "-1")();
    notifier.messages.clear();
    apply->click();
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please enter Overlap parameter between 0 to 99 "});

    // A signal shorter than a frame.
    dlg->ResetParameters();
    notifier.messages.clear();
    // 200 samples at 8000 Hz is 25 ms, under the default 30 ms frame of 240 samples, so the length
    // check refuses the run.
    host.OpenSource(MakeWav16(std::vector<int16_t>(200, 5), 1, 8000));
    apply->click();
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please choose the length to be at least one frame length"});
    EXPECT_TRUE(host.opened.empty());
    // When Apply is refused, the report box 1004 stays empty.
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("1004")->toPlainText().isEmpty());
}

using SpeechFeaturesAppTest = app_testing::AppTest;

TEST_F(SpeechFeaturesAppTest, DefaultsOpenThreeTrackWindowsAndFiveGraphs) {
    ASSERT_TRUE(Start());
    auto wav = Buzz();
    // This info is checked below to be carried into the first output ahead of anything else.
    wav->m_info = "recorded";
    const std::string path = files.File("buzz.wav");
    ASSERT_TRUE(wav->SaveFile(path));
    // The queued answer feeds the file dialog that ID_FILE_OPEN shows, so the buzz opens without
    // user input.
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_SPEECH_FEATURES);
    auto* dlg = frame()->GetModulesBar()->findChild<CSpftrDlg*>();
    ASSERT_TRUE(dlg);
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    // processEvents lets the work queued by Apply run before the outputs are read.
    QApplication::processEvents();

    std::vector<Wav*> w = DocumentSignals();
    // There is the source plus three outputs, matching the three names listed under the source in
    // the tree.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(TreeChildren(), QStringList({"Pitch Frequency", "Short-Time Energy", "Zero Crossing Rate"}));
    EXPECT_EQ(w[1]->m_trackCount, 4);
    EXPECT_EQ(w[2]->m_trackCount, 3);
    EXPECT_EQ(w[3]->m_trackCount, 3);
    const auto& frames = app->Documents()[0]->Frames();
    // Only the first output gets graph windows: five of them, each a SegmentView.
    const QList<QWidget*> graphs = frames[1]->View()->GraphWindows();
    ASSERT_EQ(graphs.size(), 5);
    for (QWidget* g : graphs) EXPECT_TRUE(qobject_cast<SegmentView*>(g));
    EXPECT_TRUE(frames[2]->View()->GraphWindows().empty());
    EXPECT_TRUE(frames[3]->View()->GraphWindows().empty());

    // The silent opening frame and a voiced frame of the buzz.
    const SegmentGraph& text = w[1]->m_graphs[SegmentSetTime][4];
    EXPECT_EQ(text.m_texts[0], "No voice detected in this frame");
    // rfind(prefix, 0) == 0 is a prefix test, since it only looks for a match starting at position
    // 0.
    EXPECT_EQ(text.m_texts[20].rfind("The Pitch Frequency is [Hz]:\nBy Auto-Correlation: 125.00", 0), 0u) << text.m_texts[20];
    EXPECT_EQ(w[1]->m_tracks[0].m_data16[100], 0);
    // The pitch track reads 0 at sample 100, in the silence, and about 125 at sample 4800, within
    // 2.5 Hz either way.
    EXPECT_NEAR(w[1]->m_tracks[0].m_data16[20 * 240], 125, 2.5);

    // The report is in the report box only.
    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    // The report box gets the run summary. The first output's info keeps the source's "recorded"
    // at its start and gains no summary.
    EXPECT_TRUE(report.startsWith("Speech features module has been applied :\n\nParameters:\n"));
    EXPECT_EQ(w[1]->m_info.find("Speech features module"), std::string::npos);
    EXPECT_EQ(w[1]->m_info.rfind("recorded", 0), 0u);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(SpeechFeaturesAppTest, WithoutCorrelationTheFirstOutputHoldsTheDecisions) {
    ASSERT_TRUE(Start());
    const std::string path = files.File("buzz.wav");
    ASSERT_TRUE(Buzz()->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_SPEECH_FEATURES);
    auto* dlg = frame()->GetModulesBar()->findChild<CSpftrDlg*>();
    ASSERT_TRUE(dlg);
    // Unticking the correlation box 1263 before Apply turns the first output into the two decision
    // tracks instead of the four-track output above.
    Control<QCheckBox>(dlg->VoicingPage(), 1263)->click();
    dlg->findChild<QPushButton*>("1003")->click();
    QApplication::processEvents();

    std::vector<Wav*> w = DocumentSignals();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1]->m_name, "VAD Decisions");
    ASSERT_EQ(w[1]->m_trackCount, 2);
    EXPECT_EQ(w[1]->m_tracks[0].m_label, "VAD Decision");
    EXPECT_EQ(w[1]->m_tracks[1].m_label, "V/U Decision");
    EXPECT_EQ(w[1]->m_tracks[0].m_data16[100], 0);        // silence
    // Decisions read 0 in the leading silence and 2 inside the buzz, and this output gets no graph
    // windows.
    EXPECT_EQ(w[1]->m_tracks[0].m_data16[20 * 240], 2);   // voice
    EXPECT_TRUE(app->Documents()[0]->Frames()[1]->View()->GraphWindows().empty());
    EXPECT_TRUE(notifier.messages.empty());
}
