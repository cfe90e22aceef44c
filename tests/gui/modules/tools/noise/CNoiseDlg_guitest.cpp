/*
 * Drives the noise dialog end to end against a fake main frame. It first checks the four pages'
 * defaults and the help file, then applies uniform, periodic and from-file noise to one sine
 * source. Each good Apply opens two windows, so the opened count grows by two per run and stays
 * put when a value is refused. Refusals are read from a RecordingNotifier. The file chooser and
 * the noise folder are swapped for test functions and put back afterwards.
 */
#include "gui/modules/tools/noise/CNoiseDlg.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "support/ModuleDialogHarness.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Finds the line edit whose object name is the control id written in decimal; findChild gives null
// if the page has no such edit.
QLineEdit* EditOn(QWidget* page, int id) { return page->findChild<QLineEdit*>(QString::number(id)); }

}  // namespace

TEST(CNoiseDlg, PagesDefaultsAndApplyOpensNoisySignalThenNoise) {
    FakeMainFrame host;
    QWidget bar;
    CNoiseDlg* dlg = OpenModuleDialog<CNoiseDlg>(host, bar);
    ASSERT_TRUE(dlg);
    // Set before any Apply so that every Apply below draws from the constant source rather than
    // the dialog's own.
    dlg->SetSeedSource([] { return 77u; });
    auto* tabs = dlg->findChild<CXTabCtrl*>("1002");
    ASSERT_EQ(tabs->GetItemCount(), 4);
    EXPECT_EQ(EditOn(dlg->GaussPage(), 1136)->text(), "10");
    EXPECT_EQ(EditOn(dlg->UniformPage(), 1196)->text(), "10");
    EXPECT_EQ(EditOn(dlg->PeriodicPage(), 1135)->text(), "1000");
    EXPECT_EQ(EditOn(dlg->PeriodicPage(), 1136)->text(), "1.5");
    EXPECT_TRUE(dlg->PeriodicPage()->findChild<QRadioButton*>("1146")->isChecked());
    EXPECT_TRUE(EditOn(dlg->FilePage(), 1134)->text().isEmpty());
    EXPECT_EQ(dlg->HelpFile(), "Wavelore_Tool_NoiseAndInterferenceAddition.pdf");

    auto src = MakeSine16(8000, 3000, 0.07);
    src->m_name = "v";
    WavView* view = host.OpenSource(std::move(src));
    // Hands the opened source to the dialog directly, as a selection in the main frame would;
    // every Apply below works on this signal.
    dlg->OnSignalSelected(view->GetWav());
    QPushButton* apply = dlg->findChild<QPushButton*>("1003");

    // Uniform noise at 20 dB.
    tabs->SelectTab(1);
    EditOn(dlg->UniformPage(), 1196)->setText("20");
    apply->click();
    // One Apply opens two windows: index 0 is the noisy signal, and index 1 is its difference,
    // named "(DIFF) " plus the noisy name.
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[0]->GetWav()->m_name, "v (NOISE) Uniform");
    EXPECT_EQ(host.opened[1]->GetWav()->m_name, "(DIFF) v (NOISE) Uniform");
    EXPECT_EQ(host.opened[1]->GetWav()->GetKind(), WavKindDifference);
    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("NOISE module has been applied :\n\nParameters:\nNoise added\t: Uniform\n"));
    // The measured SNR matches the requested 20 dB to one decimal; the whole report is printed if
    // it does not.
    EXPECT_TRUE(report.contains("\nResults:\nSNR\t\t: 20.0")) << report.toStdString();

    // A phase of 2 on the periodic page reads 0 after Apply; 3 is refused.
    tabs->SelectTab(2);
    EditOn(dlg->PeriodicPage(), 1136)->setText("2");
    dlg->PeriodicPage()->findChild<QRadioButton*>("1147")->click();
    apply->click();
    ASSERT_EQ(host.opened.size(), 4u);
    EXPECT_EQ(host.opened[2]->GetWav()->m_name, "v (NOISE) Sinusoidal");
    EXPECT_EQ(EditOn(dlg->PeriodicPage(), 1136)->text(), "0");
    // The notifier collects the texts of the message boxes the dialog raises from here on.
    RecordingNotifier notifier;
    EditOn(dlg->PeriodicPage(), 1136)->setText("3");
    apply->click();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "Please enter Phase between 0 and 2");
    EditOn(dlg->PeriodicPage(), 1136)->setText("0.5");
    EditOn(dlg->PeriodicPage(), 1135)->setText("4000");
    apply->click();
    // A frequency equal to the stated top of 4000 Hz is itself refused, as the phase of 3 was.
    EXPECT_EQ(notifier.messages.back(), "Please enter Frequency between 0 and 4000 Hz");
    // Neither refused Apply opens a window, so the count is still the 4 from the two good Applies.
    EXPECT_EQ(host.opened.size(), 4u);

    // From file: Browse fills the path from the chooser, which starts in the noise folder.
    TempDir dir;
    ASSERT_TRUE(MakeWav16(std::vector<int16_t>(100, 700), 1, 8000)->SaveFile(dir.File("n.wav")));
    QString askedFolder;
    // SetFileChooser returns the chooser it replaces, which is restored after the file Apply. This
    // lambda records the folder it is asked to start in and returns the saved file.
    auto previous = CNoiseGenDlg::SetFileChooser([&](QWidget*, const QString& folder) {
        askedFolder = folder;
        return QString::fromStdString(dir.File("n.wav"));
    });
    // Makes the temp directory the noise folder, which the Browse check expects as the chooser's
    // starting folder; an empty function clears it again below.
    CNoiseGenDlg::SetNoiseDirSource([&] { return QString::fromStdString(dir.Path().string()); });
    tabs->SelectTab(3);
    dlg->FilePage()->findChild<QPushButton*>("1131")->click();
    EXPECT_EQ(askedFolder.toStdString(), dir.Path().string());
    EXPECT_EQ(EditOn(dlg->FilePage(), 1134)->text().toStdString(), dir.File("n.wav"));
    apply->click();
    ASSERT_EQ(host.opened.size(), 6u);
    EXPECT_EQ(host.opened[4]->GetWav()->m_name, "v (NOISE) From file");
    // Index 5 is this Apply's difference window; its 100 frames equal the count of the noise file
    // written above.
    EXPECT_EQ(host.opened[5]->GetWav()->m_frames, 100);
    CNoiseGenDlg::SetFileChooser(previous);
    CNoiseGenDlg::SetNoiseDirSource({});

    // An empty path is refused.
    EditOn(dlg->FilePage(), 1134)->setText("");
    // With the path cleared, Apply raises this box and opens nothing, leaving the count at 6.
    apply->click();
    EXPECT_EQ(notifier.messages.back(), "Invalid file, or could not allocate memory for the new signal");
    EXPECT_EQ(host.opened.size(), 6u);
}
