// The SVP56 placeholder by its command through the main window: a mono copy
// of the signal with an empty report; no button or menu offers it.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/signal/Wav.h"
#include "gui/modules/tools/svp56/CSVP56Dlg.h"
#include "gui/resources/ResourceIds.h"
#include "support/ModuleAppTest.h"

using namespace app_testing;
using testing_support::MakeWav16;
using testing_support::SamplesOf;

namespace {

class Svp56AppTest : public ModuleAppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
    }
};

}  // namespace

TEST_F(Svp56AppTest, MonoCopyWithAnEmptyReport) {
    EXPECT_FALSE(OfferedAnywhere(ID_MODULE_SVP56));
    WavDoc* doc = OpenWav(*MakeWav16({100, -200, 300, -400, 500}), "voice.wav");
    CModuleDialog* dlg = OpenModule(ID_MODULE_SVP56);
    ASSERT_TRUE(dynamic_cast<CSVP56Dlg*>(dlg));
    dlg->findChild<QLineEdit*>("1289")->setText("-26");  // has no effect
    Apply(dlg);
    std::vector<WavView*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetWav()->m_name, "voice (SVP56)");
    EXPECT_EQ(SamplesOf(*out[0]->GetWav()), (std::vector<int>{100, -200, 300, -400, 500}));
    EXPECT_EQ(Report(dlg), "");
    EXPECT_TRUE(notifier.messages.empty());

    // Stereo: the framework's mono conversion with auto-adjust on, and Apply
    // disabled with it off.
    WavDoc* stereo = OpenWav(*MakeWav16({1, 2, 3, 4}, 2), "both.wav");
    Apply(dlg);
    out = Outputs(stereo);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetWav()->m_channels, 1);
    EXPECT_EQ(SamplesOf(*out[0]->GetWav()), (std::vector<int>{1, 3}));
    app->Settings().autoResample = false;
    frame()->SelectView(stereo->SourceFrame()->View());
    EXPECT_FALSE(dlg->findChild<QPushButton*>("1003")->isEnabled());
}
