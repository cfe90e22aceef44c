// The Template module by its command through the main window: its pages, its
// two outputs with the track and graph windows, and the key-press question.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "core/signal/Wav.h"
#include "gui/modules/tools/template/CTpltDlg.h"
#include "gui/resources/ResourceIds.h"
#include "support/ModuleAppTest.h"

using namespace app_testing;
using testing_support::MakeWav16;
using testing_support::MakeWav8;
using testing_support::SamplesOf;

namespace {

// Starts the application before each test; SetPages fills the template dialog's controls for one
// case.
class TemplateAppTest : public ModuleAppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
    }
    // Clicks the invert or no-invert radio button, then writes the percentage and the shift as
    // decimal text.
    void SetPages(CModuleDialog* dlg, bool invert, int percent, int shift) {
        dlg->findChild<QRadioButton*>(invert ? "1011" : "1012")->click();
        dlg->findChild<QLineEdit*>("1010")->setText(QString::number(percent));
        dlg->findChild<QLineEdit*>("1279")->setText(QString::number(shift));
    }
};

// Returns the n samples 1, 2, …, n; for example, Ramp(4) is {1, 2, 3, 4}.
std::vector<int16_t> Ramp(int n) {
    std::vector<int16_t> v;
    for (int i = 1; i <= n; ++i) v.push_back(static_cast<int16_t>(i));
    return v;
}

}  // namespace

// Each case opens its own document, so Outputs(doc) holds only that Apply's two windows. The one
// dialog is reused, so SetPages sets every control each time.
TEST_F(TemplateAppTest, CasesOutputsAndGraphs) {
    EXPECT_FALSE(OfferedAnywhere(ID_MODULE_TEMPLATE));
    struct Case {
        const char* what;
        std::unique_ptr<Wav> input;
        bool invert;
        int percent, shift;
        std::vector<int> expected;  // the first samples of the output
    };
    std::vector<Case> cases;
    cases.push_back({"100 % gives the input", MakeWav16(Ramp(200)), false, 100, 0, {1, 2, 3, 4}});
    cases.push_back({"inverted 1, 2, 3", MakeWav16({1, 2, 3}), true, 100, 0, {3, 2, 1}});
    // A shift of 10 puts ten zero samples before the ramp.
    cases.push_back({"shift 10", MakeWav16(Ramp(200)), false, 100, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}});
    // The 8-bit value 138 is 10 above the 128 midpoint. At 300 % it becomes 30, after two zero
    // samples from the shift of 2.
    cases.push_back({"8-bit", MakeWav8(std::vector<uint8_t>(200, 138)), false, 300, 2, {0, 0, 30, 30}});
    // The three stereo frames come out as the six interleaved samples reversed as one run, 6 down
    // to 1, each doubled at 200 %.
    cases.push_back({"stereo", MakeWav16({1, 2, 3, 4, 5, 6}, 2), true, 200, 0, {12, 10, 8, 6, 4, 2}});
    CModuleDialog* dlg = OpenModule(ID_MODULE_TEMPLATE);
    ASSERT_TRUE(dynamic_cast<CTpltDlg*>(dlg));
    int n = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavDoc* doc = OpenWav(*c.input, "in" + std::to_string(n++) + ".wav");
        ASSERT_NE(doc, nullptr);
        SetPages(dlg, c.invert, c.percent, c.shift);
        Apply(dlg);
        const std::vector<WavView*> out = Outputs(doc);
        ASSERT_EQ(out.size(), 2u);
        const std::vector<int> samples = SamplesOf(*out[0]->GetWav());
        // Only the first c.expected.size() output samples are compared; the rest of each output is
        // not checked.
        EXPECT_EQ(std::vector<int>(samples.begin(), samples.begin() + c.expected.size()), c.expected);
        EXPECT_EQ(out[1]->GetWav()->GetKind(), WavKindDifference);
        EXPECT_EQ(out[1]->GetWav()->m_name, "(DIFF) " + out[0]->GetWav()->m_name);
    }
    // The first case: equal output, silent difference, the names and texts.
    WavDoc* doc = app->Documents().front();
    const std::vector<WavView*> out = Outputs(doc);
    const Wav* result = out[0]->GetWav();
    EXPECT_EQ(SamplesOf(*result), SamplesOf(*doc->SourceFrame()->View()->GetWav()));
    // With output equal to input, the difference window holds 200 zero samples.
    EXPECT_EQ(SamplesOf(*out[1]->GetWav()), std::vector<int>(200, 0));
    EXPECT_EQ(result->m_name, "in0 (TPLT) Invert: No Amplify: 100%");
    EXPECT_NE(result->m_info.find("This is the text for the information panel:\r\n\r\nTPLT module has been applied :"),
              std::string::npos);
    ASSERT_EQ(result->m_trackCount, 1);
    EXPECT_EQ(result->m_tracks[0].m_label, "Extra info");
    // One graph window for the frequency set, two for the time set.
    EXPECT_EQ(out[1]->GraphWindows().size(), 3);
    // The report box holds the last Apply's report (the stereo case).
    EXPECT_EQ(Report(dlg), "TPLT module has been applied :\n\nParameters:\nInvert\t\t: YES\nAmplify by\t\t: 200%\n");
}

TEST_F(TemplateAppTest, AKeyPressAsksAndNoStops) {
    WavDoc* doc = OpenWav(*MakeWav16(Ramp(20000)), "long.wav");
    auto* dlg = dynamic_cast<CTpltDlg*>(OpenModule(ID_MODULE_TEMPLATE));
    ASSERT_NE(dlg, nullptr);
    // The probe reports a key press on every check, so Apply stops and asks the question below.
    dlg->SetKeyProbe([] { return true; });
    // Answering no abandons the Apply with no output; answering yes lets the second Apply finish
    // with its two windows.
    notifier.answer = false;
    Apply(dlg);
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0], "Operation interrupted by User\nContinue working?");
    EXPECT_TRUE(Outputs(doc).empty());
    notifier.answer = true;
    Apply(dlg);
    EXPECT_EQ(Outputs(doc).size(), 2u);
}
