/*
 * Tests the Packet Loss Concealment dialog without the main window: PlcBench opens it in a
 * FakeMainFrame and finds each control by its numeric object name. The tests check tab and control
 * texts, the defaults and their reset, how the two noise-kind radios turn the burst fields on and
 * off, and the validators on the burst edits. The last two select a source with OnSignalSelected
 * before Apply, then check Apply's refusals and the three outputs and report it hands to the host.
 * An injected seed source makes the losses, and so the report, repeat from run to run.
 */
#include "gui/modules/applications/plc/CPlcDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QValidator>
#include <gtest/gtest.h>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "gui/framework/ModuleTestSupport.h"
#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// host and bar are declared before dlg on purpose: members are built in declaration order, and
// dlg's initializer opens the dialog inside both.
struct PlcBench {
    FakeMainFrame host;
    QWidget bar;
    CPlcDlg* dlg = OpenModuleDialog<CPlcDlg>(host, bar);
    template <typename T>
    T* Control(int id) const {
        return dlg->findChild<T*>(QString::number(id));
    }
    QRadioButton* Radio(int id) const { return Control<QRadioButton>(id); }
    QLineEdit* Edit(int id) const { return Control<QLineEdit>(id); }
    void Apply() const { Control<QPushButton>(1003)->click(); }
    QString Report() const { return Control<QPlainTextEdit>(1004)->toPlainText(); }
    // Returns five flags in a fixed order, the three labels 1232, 1233 and 1235 and then the edits
    // 1234 and 1236, so it can be compared with kAllOn or kAllOff as a whole.
    std::vector<bool> BurstFieldsEnabled() const {
        std::vector<bool> on;
        for (int id : {1232, 1233, 1235}) on.push_back(Control<QLabel>(id)->isEnabled());
        for (int id : {1234, 1236}) on.push_back(Edit(id)->isEnabled());
        return on;
    }
};

// Five entries each, one per control that BurstFieldsEnabled reads.
const std::vector<bool> kAllOn(5, true), kAllOff(5, false);

}  // namespace

TEST(CPlcDlg, PagesTextsDefaultsAndTheBurstFields) {
    PlcBench b;
    ASSERT_TRUE(b.dlg);
    const CXTabCtrl* tabs = b.dlg->findChild<CXTabCtrl*>("1002");
    EXPECT_EQ(tabs->TabBar()->tabText(0), "PLC");
    EXPECT_EQ(tabs->TabBar()->tabText(1), "Noise");
    const std::vector<std::pair<int, QString>> radios = {
        {1220, "A-Law"},         {1221, "µ-Law"},          {1222, "ITU-T G.711 Appendix I"},
        {1223, "No OLA"},        {1224, "No Attenuation"}, {1225, "Copy Last Pitch Period Only"},
        {1227, "IID Noise"},     {1228, "Burst Noise"}};
    // The ASSERT stops the loop before text() is called on a null radio, and streaming the id
    // names the missing one.
    for (const auto& [id, text] : radios) {
        ASSERT_TRUE(b.Radio(id)) << id;
        EXPECT_EQ(b.Radio(id)->text(), text);
    }
    EXPECT_EQ(b.Control<QLabel>(1235)->text(), "σ =");
    EXPECT_EQ(b.Control<QLabel>(1233)->text(), "µ =");
    EXPECT_TRUE(b.Control<QPlainTextEdit>(1144)->toPlainText().startsWith(
        "Packet Loss Concealment - A technique used to mask the effects of lost or discarded packets.\n\nThis "
        "module implements the PLC algorithm described in ITU-T recommendation G.711 Appendix I."));
    EXPECT_EQ(b.dlg->HelpFile(), "Wavelore_Module_PacketLossConcealment.pdf");
    EXPECT_EQ(b.Control<QPushButton>(1003)->toolTip(), "This module can only work with Mono, 8000 Hz, 16 bpc wav format");

    // Defaults: µ-law, Appendix I, burst noise with P 0.1, µ 3, σ 1.
    auto defaults = [&] {
        EXPECT_TRUE(b.Radio(1221)->isChecked());
        EXPECT_TRUE(b.Radio(1222)->isChecked());
        EXPECT_TRUE(b.Radio(1228)->isChecked());
        EXPECT_EQ(b.Edit(1229)->text(), "0.1");
        EXPECT_EQ(b.Edit(1234)->text(), "3");
        EXPECT_EQ(b.Edit(1236)->text(), "1");
        EXPECT_EQ(b.BurstFieldsEnabled(), kAllOn);
    };
    defaults();

    // Choosing IID noise turns off all five burst controls; going back to burst noise turns them
    // on again.
    b.Radio(1227)->click();
    EXPECT_EQ(b.BurstFieldsEnabled(), kAllOff);
    b.Radio(1228)->click();
    EXPECT_EQ(b.BurstFieldsEnabled(), kAllOn);

    // Change the companding, algorithm, noise kind and probability together, so the reset below
    // has to undo each one.
    b.Radio(1220)->click();
    b.Radio(1225)->click();
    b.Radio(1227)->click();
    b.Edit(1229)->setText("0.5");
    b.dlg->ResetParameters();
    defaults();
}

TEST(CPlcDlg, BurstEditsTakeDecimalsButNoSign) {
    PlcBench b;
    for (int id : {1234, 1236}) {
        const QValidator* v = b.Edit(id)->validator();
        ASSERT_TRUE(v) << id;
        // The empty string and a bare ".5" count as Acceptable; a sign, a second point, an
        // exponent and a comma are each Invalid.
        for (const char* text : {"2.5", "0.25", "12", ".5", ""}) {
            QString s = text;
            int pos = 0;
            EXPECT_EQ(v->validate(s, pos), QValidator::Acceptable) << text;
        }
        for (const char* text : {"-2", "2.5.1", "1e3", "2,5"}) {
            QString s = text;
            int pos = 0;
            EXPECT_EQ(v->validate(s, pos), QValidator::Invalid) << text;
        }
    }
}

TEST(CPlcDlg, ApplyRefusesAProbabilityOutsideZeroToOne) {
    PlcBench b;
    RecordingNotifier notifier;
    // The dialog needs a selected signal before Apply does anything, so the source is opened in
    // the host and then passed in.
    WavView* view = b.host.OpenSource(MakeWav16(codec_test::SpeechLike(1600, 3)));
    b.dlg->OnSignalSelected(view->GetWav());
    // Both 1.5 and -0.1 fall outside 0 to 1 and give the range message; "abc" is not a number and
    // gives its own message, three messages in all, and no window opens.
    for (const char* p : {"1.5", "-0.1"}) {
        b.Edit(1229)->setText(p);
        b.Apply();
    }
    b.Edit(1229)->setText("abc");
    b.Apply();
    EXPECT_EQ(notifier.messages, std::vector<std::string>({"Please enter noise probability between 0 and 1.",
                                                           "Please enter noise probability between 0 and 1.",
                                                           "Please enter a number."}));
    EXPECT_TRUE(b.host.opened.empty());
}

TEST(CPlcDlg, ApplyConvertsTheInputAndHandsOverNoisyFixedAndDifference) {
    PlcBench b;
    // A fixed seed of 1234 makes the simulated losses, and so the report, the same on every run.
    b.dlg->SetSeedSource([] { return 1234u; });
    // A stereo 16 kHz signal: the module works on a mono 8 kHz copy.
    const std::vector<int16_t> speech = codec_test::SpeechLike(32000, 4);
    std::vector<int16_t> stereo;
    // Each sample is written twice, left then right, giving 32000 stereo frames at 16 kHz, two
    // seconds of signal.
    for (int16_t v : speech) stereo.insert(stereo.end(), {v, v});
    auto src = MakeWav16(stereo, 2, 16000);
    src->m_name = "two";
    WavView* view = b.host.OpenSource(std::move(src));
    b.dlg->OnSignalSelected(view->GetWav());
    b.Radio(1220)->click();
    b.Radio(1223)->click();
    b.Radio(1227)->click();
    b.Edit(1229)->setText("0.3");
    b.Apply();
    // Outputs arrive in this order: noisy signal, fixed signal, then the difference.
    ASSERT_EQ(b.host.opened.size(), 3u);
    const Wav* noisy = b.host.opened[0]->GetWav();
    const Wav* fixed = b.host.opened[1]->GetWav();
    EXPECT_EQ(noisy->m_name, "two (PLC) Noisy Signal [IID noise, P=0.30]");
    EXPECT_EQ(fixed->m_name, "two (PLC) Fixed Signal [IID noise, P=0.30]");
    EXPECT_EQ(b.host.opened[2]->GetWav()->m_name, "(DIFF) two (PLC) Fixed Signal [IID noise, P=0.30]");
    for (const auto& v : b.host.opened) {
        EXPECT_EQ(v->GetParentView(), view);
        EXPECT_EQ(v->GetWav()->m_channels, 1);
        EXPECT_EQ(v->GetWav()->m_sampleRate, 8000u);
        // 16000 frames is the same two seconds at 8 kHz, half the source's 32000 frames.
        EXPECT_EQ(v->GetWav()->m_frames, 16000);
    }
    // With No OLA chosen the fixed signal carries four tracks.
    EXPECT_EQ(fixed->m_trackCount, 4);
    EXPECT_TRUE(b.Report().startsWith("PLC module has been applied :\n\nParameters:\nCompanding\t: A-Law\nP\t\t: 0.30\n"
                                      "Noise\t\t: IID\nAlgorithm\t\t: No OLA\n\nResults:\nLost packets\t: "));
    // The injected seed decides the losses: the same seed, the same report.
    const QString first = b.Report();
    // Applying again with the same seed gives the same report; the seed 99 below changes the
    // losses and so the report.
    b.Apply();
    EXPECT_EQ(b.Report(), first);
    b.dlg->SetSeedSource([] { return 99u; });
    b.Apply();
    EXPECT_NE(b.Report(), first);
}
