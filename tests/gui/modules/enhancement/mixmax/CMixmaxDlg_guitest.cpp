// The Mix-Max module through the main window: one run per tab, with the
// defaults, the postprocessing rule, the file choosers and the boxes.
#include "gui/modules/enhancement/mixmax/CMixmaxDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/modules/enhancement/mixmax/MixmaxModel.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/resources/ResourceIds.h"
#include "support/ModuleAppTest.h"
#include "support/TestSupport.h"

using namespace app_testing;
using testing_support::MakeWav16;

namespace {

// Vowel bursts with pauses of faint noise, 16-bit.
std::vector<int16_t> Talk(double seconds, int rate, double noise) {
    // The fixed seed makes every call with the same arguments return the same samples, so the
    // expected boxes and outputs repeat from run to run.
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<int16_t> x(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = gauss(rng);
        // Only the last 0.6 s of each second gets the ten harmonics of 140 Hz, at amplitude
        // 5000/h. The first 0.4 s keeps just the Gaussian noise, which the gated recording in the
        // third test sets to zero.
        if (std::fmod(t, 1.0) > 0.4)
            for (int h = 1; h <= 10; ++h) v += 5000.0 / h * std::sin(2 * M_PI * 140 * h * t + h);
        // Rounding and then clamping keeps the cast inside the 16-bit range, even where a noise
        // peak adds to the harmonic sum.
        x[i] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
    }
    return x;
}

// Path of the model kept with the program's data, reached from the test data folder. The Browse
// step and the invalid-model step both read it and compare against it.
std::string ShippedModel() { return std::string(WAVELORE_TEST_DATA_DIR) + "/../../data/MixMax Module/speech.mmx"; }

class MixmaxAppTest : public ModuleAppTest {
protected:
    // Test mode is switched on only after the base setup has run, so the whole module run,
    // including the folder the Training save dialog starts in, sees the test locations.
    void SetUp() override {
        ModuleAppTest::SetUp();
        QStandardPaths::setTestModeEnabled(true);  // the per-user folder stays out of the real home
    }
    // Mirror of SetUp: the base fixture is torn down first and test mode is switched off last.
    void TearDown() override {
        ModuleAppTest::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    // Opens the module through the main window's command. It returns null if the window that opens
    // is not a CMixmaxDlg, which the tests catch with ASSERT_TRUE.
    CMixmaxDlg* Open() { return dynamic_cast<CMixmaxDlg*>(OpenModule(ID_MODULE_MIXMAX)); }
    // Controls are looked up by object name, which holds the resource id as decimal text; an id
    // that matches nothing gives null.
    template <class T>
    static T* Find(QWidget* page, int id) {
        return page->findChild<T*>(QString::number(id));
    }
    // The dialog's tab control carries the object name 1002.
    static CXTabCtrl* Tabs(CMixmaxDlg* dlg) { return dlg->findChild<CXTabCtrl*>("1002"); }
};

}  // namespace

TEST_F(MixmaxAppTest, DenoisingTabDefaultsBoxesAndOneCleanedOutput) {
    ASSERT_TRUE(Start());
    WavDoc* doc = OpenWav(*MakeWav16(Talk(4, 8000, 300)), "speech.wav");
    ASSERT_TRUE(doc);
    CMixmaxDlg* dlg = Open();
    ASSERT_TRUE(dlg);
    QWidget* page = dlg->DenoisingPage();
    EXPECT_EQ(Tabs(dlg)->GetCurSel(), 0);
    EXPECT_EQ(Tabs(dlg)->TabBar()->tabText(0), "Denoising");
    EXPECT_EQ(Tabs(dlg)->TabBar()->tabText(1), "Training");

    // Reset values; the path stays empty until chosen.
    EXPECT_EQ(Find<QLineEdit>(page, 1164)->text(), "0.35");
    EXPECT_EQ(Find<QLineEdit>(page, 1165)->text(), "0.18");
    EXPECT_TRUE(Find<QCheckBox>(page, 1161)->isChecked());
    // With the slider at 28 the label reads 1120Hz, and at 100 it reads 4000Hz: forty times the
    // slider value in both checked cases.
    EXPECT_EQ(Find<QSlider>(page, 1221)->value(), 28);
    EXPECT_EQ(Find<QLabel>(page, 1222)->text(), "1120Hz");
    EXPECT_TRUE(Find<QLineEdit>(page, 1159)->text().isEmpty());
    QWidget* train = dlg->TrainingPage();
    EXPECT_EQ(Find<QComboBox>(train, 1158)->currentText(), "256");
    EXPECT_EQ(Find<QComboBox>(train, 1159)->currentText(), "20");
    EXPECT_EQ(Find<QComboBox>(train, 1160)->currentText(), "5");
    EXPECT_EQ(Find<QComboBox>(train, 1161)->currentText(), "Rectangular");
    Find<QSlider>(page, 1221)->setValue(100);
    EXPECT_EQ(Find<QLabel>(page, 1222)->text(), "4000Hz");

    // Unchecking "Enable" disables the seven postprocessing controls.
    Find<QCheckBox>(page, 1161)->click();
    // Each id is streamed on failure, so a control that stays enabled is named in the output.
    for (int id : {1221, 1164, 1165, 1222, 1248, 1246, 1247})
        EXPECT_FALSE(page->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
    Find<QCheckBox>(page, 1161)->click();
    EXPECT_TRUE(Find<QLineEdit>(page, 1164)->isEnabled());

    Apply(dlg);
    // With no parameter file chosen, Apply must raise exactly one box. The first and last messages
    // are streamed so that an extra box shows up in the failure text.
    ASSERT_EQ(notifier.messages.size(), 1u) << notifier.messages[0] << " / " << notifier.messages.back();
    EXPECT_EQ(notifier.messages.back(), "Please enter a name of a parameter file");

    // Browse starts in the program's model folder.
    dialogs.answers = {QString::fromStdString(ShippedModel())};
    // The stubbed file dialog records its title and starting folder, then returns the shipped
    // model, which lands in the path field.
    Find<QPushButton>(page, 1160)->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls.back().title, "Select a MixMax parameter file");
    EXPECT_TRUE(dialogs.calls.back().dir.endsWith("/MixMax Module/*.mmx")) << dialogs.calls.back().dir.toStdString();
    EXPECT_EQ(Find<QLineEdit>(page, 1159)->text().toStdString(), ShippedModel());

    // The suppression values are checked with postprocessing off as well.
    Find<QCheckBox>(page, 1161)->click();
    // In the first case a low value of 0 fails the lower bound; in the second a high value of 1.5
    // fails the upper bound. Each case leaves the other value at its reset default.
    for (auto [low, high, box] : {std::tuple{"0", "0.18", "Spectral suppression values must be above zero."},
                                  std::tuple{"0.35", "1.5", "Spectral suppression values must be below or equal to one."}}) {
        Find<QLineEdit>(page, 1164)->setText(low);
        Find<QLineEdit>(page, 1165)->setText(high);
        Apply(dlg);
        EXPECT_EQ(notifier.messages.back(), box);
    }
    dlg->ResetParameters();
    EXPECT_EQ(Find<QLineEdit>(page, 1164)->text(), "0.35");
    EXPECT_EQ(Find<QLineEdit>(page, 1159)->text().toStdString(), ShippedModel());  // Reset keeps the path

    // A file that is not a model stops before anything runs.
    const std::string bad = files.File("bad.mmx");
    // 500 bytes all equal to 7 cannot pass the model check, so Apply must stop with the
    // invalid-data box.
    testing_support::WriteBytes(bad, std::vector<uint8_t>(500, 7));
    Find<QLineEdit>(page, 1159)->setText(QString::fromStdString(bad));
    Apply(dlg);
    EXPECT_EQ(notifier.messages.back(), "Invalid data in speech model file.");
    // So does a model whose header is sound but one deviation is negative.
    std::vector<uint8_t> model = testing_support::ReadBytes(ShippedModel());
    const double negative = -0.5;
    // Overwrites the last eight bytes of the shipped model with the double -0.5, leaving the
    // header and the file length untouched.
    std::memcpy(&model[model.size() - 8], &negative, 8);
    testing_support::WriteBytes(bad, model);
    const size_t before = notifier.messages.size();
    Apply(dlg);
    // Exactly one new box, so the model check fails once and nothing else reports.
    ASSERT_EQ(notifier.messages.size(), before + 1);
    EXPECT_EQ(notifier.messages.back(), "Invalid data in speech model file.");
    // Neither rejected model opens an output for the document.
    EXPECT_TRUE(Outputs(doc).empty());

    // A reference of another length: the results line says so; one output.
    Find<QLineEdit>(page, 1159)->setText(QString::fromStdString(ShippedModel()));
    const std::string other = files.File("other.wav");
    // A 3 s clean reference against the 4 s noisy signal gives two signals of different lengths.
    ASSERT_TRUE(MakeWav16(Talk(3, 8000, 0))->SaveFile(other));
    // The file chooser is replaced only for this selection and the previous one is restored right
    // after, so later steps see the original chooser.
    auto previous = CExtraWavCtrl::SetFileChooser([&](QWidget*) { return QString::fromStdString(other); });
    dlg->DenoisingPage()->CleanSignal()->OnSelChange(dlg->DenoisingPage()->CleanSignalCombo()->findText(CExtraWavCtrl::kFromFile));
    CExtraWavCtrl::SetFileChooser(previous);
    const size_t boxes = notifier.messages.size();
    Apply(dlg);
    // The length mismatch raises no box; it appears only as a line of the report checked below.
    EXPECT_EQ(notifier.messages.size(), boxes);
    const std::vector<WavView*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(TreeChildren(), QStringList({"speech (MIXMAX) Cleaned Signal"}));
    EXPECT_EQ(out[0]->GraphWindows().size(), 2);
    const QString report = Report(dlg);
    EXPECT_TRUE(report.startsWith("MixMax module has been applied :")) << report.toStdString();
    EXPECT_TRUE(report.contains("Operation\t\t: Denoising")) << report.toStdString();
    EXPECT_TRUE(report.contains("Speech Model file\t: speech.mmx")) << report.toStdString();
    EXPECT_TRUE(report.contains("Frame Size\t: 256 samples")) << report.toStdString();
    // The 1120 Hz threshold and the 0.35 low value come from ResetParameters, which put the slider
    // back to 28 after it had been moved to 100.
    EXPECT_TRUE(report.contains("    Threshold\t: 1120 Hz")) << report.toStdString();
    EXPECT_TRUE(report.contains("    Low\t\t: 0.350000")) << report.toStdString();
    EXPECT_TRUE(report.contains("Source signal has different parameters than the noisy signal, SNR not calculated."))
        << report.toStdString();
    // Postprocessing reads Enabled because the reset checked again the box that was cleared before
    // the range checks.
    EXPECT_NE(out[0]->GetWav()->m_info.find("Postprocessing\t: Enabled"), std::string::npos);
}

TEST_F(MixmaxAppTest, TrainingTabWritesAModelAndFillsTheDenoisingPath) {
    ASSERT_TRUE(Start());
    // 1000 frames of 16 samples and a little more.
    WavDoc* doc = OpenWav(*MakeWav16(Talk(2.1, 8000, 300)), "voice.wav");
    ASSERT_TRUE(doc);
    CMixmaxDlg* dlg = Open();
    ASSERT_TRUE(dlg);
    // Selecting tab 1 makes Apply train a model instead of denoising.
    ASSERT_TRUE(Tabs(dlg)->SelectTab(1));
    QWidget* train = dlg->TrainingPage();
    Apply(dlg);
    // Without a model path, training also stops with exactly one box.
    ASSERT_EQ(notifier.messages.size(), 1u) << notifier.messages[0] << " / " << notifier.messages.back();
    EXPECT_EQ(notifier.messages.back(), "Please enter a name of a parameter file");

    // Saving starts in a folder of the user's; the chosen path also fills the
    // empty Denoising path.
    const std::string model = files.File("voice.mmx");
    dialogs.answers = {QString::fromStdString(model)};
    Find<QPushButton>(train, 1157)->click();
    EXPECT_EQ(dialogs.calls.back().title, "Save MixMax parameter file");
    // The save dialog starts outside the program's folder, unlike the Browse of the Denoising tab.
    EXPECT_FALSE(dialogs.calls.back().dir.startsWith(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(Find<QLineEdit>(train, 1156)->text().toStdString(), model);
    // The Denoising path was still empty, so the saved path was copied into it.
    EXPECT_EQ(Find<QLineEdit>(dlg->DenoisingPage(), 1159)->text().toStdString(), model);

    // A 16-sample frame, 3 mixtures, 2 iterations and a Hann window let training run on the 2.1 s
    // signal.
    Find<QComboBox>(train, 1158)->setCurrentText("16");
    Find<QComboBox>(train, 1159)->setCurrentText("3");
    Find<QComboBox>(train, 1160)->setCurrentText("2");
    Find<QComboBox>(train, 1161)->setCurrentText("Hann");
    Apply(dlg);
    // The only message is still the one from the first Apply, so the training run raised no box.
    EXPECT_EQ(notifier.messages.size(), 1u) << notifier.messages.back();
    // The written file length is exactly what MixmaxFileLength gives for 3 mixtures of 16-sample
    // frames.
    EXPECT_EQ(std::filesystem::file_size(model), MixmaxFileLength(3, 16));
    const std::vector<WavView*> out = Outputs(doc);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(TreeChildren(), QStringList({"voice (MIXMAX) Copy of Original"}));
    EXPECT_EQ(out[0]->GraphWindows().size(), 1);
    // Training opens an unchanged copy of the source, with the same frame count and the same
    // 16-bit samples.
    const Wav* copy = out[0]->GetWav();
    const Wav* source = doc->SourceFrame()->View()->GetWav();
    ASSERT_EQ(copy->m_frames, source->m_frames);
    EXPECT_TRUE(std::equal(copy->Samples16(), copy->Samples16() + copy->m_frames, source->Samples16()));
    // The report is compared whole, so its labels, tabs and line ends must stay exactly as they
    // are.
    EXPECT_EQ(Report(dlg).toStdString(),
              "MixMax module has been applied :\n\nParameters:\nOperation\t\t: Training\nSpeech Model file\t: "
              "voice.mmx\nFrame Size\t: 16 samples\nNumber of mixtures\t: 3\nNumber of iterations\t: 2\nWindow "
              "type\t: Hann\n");

    // A second choice leaves a Denoising path that is already set.
    dialogs.answers = {QString::fromStdString(files.File("second.mmx"))};
    // The Denoising path already holds voice.mmx, so the second chosen file does not replace it.
    Find<QPushButton>(train, 1157)->click();
    EXPECT_EQ(Find<QLineEdit>(dlg->DenoisingPage(), 1159)->text().toStdString(), model);

    // Too short a signal for 256-sample frames: the training's own text.
    dlg->ResetParameters();
    Apply(dlg);
    EXPECT_EQ(notifier.messages.back(), "Not enough frames in signal to contruct a speech model");
    // The failed run adds no output beside the earlier copy.
    EXPECT_EQ(Outputs(doc).size(), 1u);
}

TEST_F(MixmaxAppTest, ModelTrainedOnSpeechWithSilentPausesDenoises) {
    // Training with the defaults on a recording whose pauses are exact
    // zeros, then denoising a noisy recording with the model just made: both
    // runs open their output and no box appears.
    ASSERT_TRUE(Start());
    // 33 s at 8000 Hz is 264000 samples, about 1031 frames of the default 256 samples.
    std::vector<int16_t> gated = Talk(33, 8000, 300);
    for (size_t i = 0; i < gated.size(); ++i)
        if (std::fmod(i / 8000.0, 1.0) <= 0.4) gated[i] = 0;
    WavDoc* clean = OpenWav(*MakeWav16(gated), "gated.wav");
    ASSERT_TRUE(clean);
    CMixmaxDlg* dlg = Open();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(Tabs(dlg)->SelectTab(1));
    const std::string model = files.File("gated.mmx");
    dialogs.answers = {QString::fromStdString(model)};
    // Choosing the save file also fills the empty Denoising path, which the denoising run below
    // then uses.
    Find<QPushButton>(dlg->TrainingPage(), 1157)->click();
    Apply(dlg);
    EXPECT_TRUE(notifier.messages.empty()) << notifier.messages.front();
    ASSERT_EQ(Outputs(clean).size(), 1u);

    // The noise here is five times stronger than in the training recording.
    WavDoc* noisy = OpenWav(*MakeWav16(Talk(4, 8000, 1500)), "noisy.wav");
    ASSERT_TRUE(noisy);
    ASSERT_TRUE(Tabs(dlg)->SelectTab(0));
    // The path filled during training is still in place after switching back to tab 0.
    EXPECT_EQ(Find<QLineEdit>(dlg->DenoisingPage(), 1159)->text().toStdString(), model);
    Apply(dlg);
    EXPECT_TRUE(notifier.messages.empty()) << notifier.messages.front();
    ASSERT_EQ(Outputs(noisy).size(), 1u);
    EXPECT_TRUE(Report(dlg).contains("Operation\t\t: Denoising\nSpeech Model file\t: gated.mmx\n"));
}
