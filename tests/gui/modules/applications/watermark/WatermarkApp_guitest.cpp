// The Digital Watermarking module run through the main window: sign an
// opened file, then detect the stored signed signal.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <cmath>
#include <gtest/gtest.h>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavFrame.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/modules/applications/watermark/CDwmDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;

// Makes one second of mono 16-bit audio at 44100 Hz, saves it and opens it through File Open,
// whose file dialog takes the queued answer.
TEST_F(AppTest, WatermarkSignsThenDetectsTheStoredSignal) {
    ASSERT_TRUE(Start());
    std::vector<int16_t> music(44100);
    for (size_t i = 0; i < music.size(); ++i)
        music[i] = static_cast<int16_t>(6000 * std::sin(0.0746 * static_cast<double>(i)) +
                                        1500 * std::sin(0.41 * static_cast<double>(i)) + (i * 37) % 301 - 150);
    const std::string path = files.File("music.wav");
    ASSERT_TRUE(testing_support::MakeWav16(music, 1, 44100)->SaveFile(path));
    dialogs.answers = {QString::fromStdString(path)};
    frame()->OnCommand(ID_FILE_OPEN);
    frame()->OnCommand(ID_MODULE_WATERMARK);
    auto* dlg = frame()->GetModulesBar()->findChild<CDwmDlg*>();
    ASSERT_TRUE(dlg);
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");
    // Apply is enabled because the opened file already has the format the module asks for.
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    // Lets queued events run so the windows from signing exist before the frames are counted.
    QApplication::processEvents();

    ASSERT_EQ(app->Documents().size(), 1u);
    std::vector<WavView*> views;
    for (WavFrame* f : app->Documents()[0]->Frames()) views.push_back(f->View());
    // The source and the three signing outputs: copy of reference, watermarked signal and
    // watermark, in that order.
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[1]->GetWav()->m_name, "music (DWM) Copy of Reference");
    EXPECT_EQ(views[1]->GraphWindows().size(), 4);  // the model's graphs, tiled
    EXPECT_TRUE(views[2]->GraphWindows().empty());

    // Detection of the stored signed signal, from the source window.
    frame()->SelectView(views[0]);
    dlg->findChild<CXTabCtrl*>("1002")->SelectTab(1);
    apply->click();
    QApplication::processEvents();
    // Detection adds three windows: 4 + 3 = 7.
    EXPECT_EQ(app->Documents()[0]->Frames().size(), 7u);
    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.contains("Watermark\t\t: Detecting\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("Watermark Detected! ")) << report.toStdString();
    // Neither run raised a message box.
    EXPECT_TRUE(notifier.messages.empty());
}
