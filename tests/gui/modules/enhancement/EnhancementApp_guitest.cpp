// The denoisers run through the main window: open a WAV file, give the
// module's command, Apply, and look at the windows that open.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <cmath>

#include "gui/app/AppFixture.h"
#include "gui/app/CDockableModules.h"
#include "gui/document/WavFrame.h"
#include "gui/modules/enhancement/kalman/CKemDlg.h"
#include "gui/modules/enhancement/npp/CNppDlg.h"
#include "gui/modules/enhancement/omlsa/COmlsaDlg.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/CDockableTree.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

// Voiced bursts over noise, 16-bit.
std::unique_ptr<Wav> NoisyTalk(int rate, double seconds) {
    // The sample count is rate times seconds, truncated; 8000 × 2 gives 16000.
    const size_t n = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> x(n);
    unsigned s = 9;
    for (size_t i = 0; i < n; ++i) {
        // A linear congruential step from a fixed seed, so every run makes the same noise. Bits 16
        // to 30 of the state map r into [-1, 1).
        s = s * 1103515245u + 12345u;
        const double r = ((s >> 16) & 0x7fff) / 16384.0 - 1.0;
        const double t = static_cast<double>(i) / rate;
        // Truncating t × 3 and taking it mod 2 switches voicing every third of a second. It is off
        // for 0–0.33 s, on for 0.33–0.67 s, off again from 0.67 s, and so on. Voiced parts are a
        // 150 Hz tone plus a half-level 450 Hz tone.
        const double voiced = (static_cast<int>(t * 3) % 2) * (std::sin(2 * M_PI * 150 * t) + 0.5 * std::sin(2 * M_PI * 450 * t));
        // Values stay below 6000 × 1.5 + 1200 = 10200, well inside the int16 range.
        x[i] = static_cast<int16_t>(6000 * voiced + 1200 * r);
    }
    return testing_support::MakeWav16(x, 1, rate);
}

class EnhancementAppTest : public AppTest {
protected:
    // Opens wav saved as name.wav, gives the command and presses Apply on
    // its dialog. Returns the signals of the document's windows (source first).
    template <class Dlg>
    std::vector<WavView*> OpenAndApply(std::unique_ptr<Wav> wav, const std::string& name, int command, Dlg*& dlg) {
        const std::string path = files.File(name + ".wav");
        EXPECT_TRUE(wav->SaveFile(path));
        dialogs.answers = {QString::fromStdString(path)};
        frame()->OnCommand(ID_FILE_OPEN);
        frame()->OnCommand(command);
        dlg = frame()->GetModulesBar()->template findChild<Dlg*>();
        if (!dlg) return {};
        // dlg has the template type Dlg*, so the member template call needs the template keyword.
        QPushButton* apply = dlg->template findChild<QPushButton*>("1003");
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        QApplication::processEvents();
        std::vector<WavView*> views;
        // Views are gathered only when exactly one document is open. Otherwise the list stays
        // empty and the callers' size checks fail.
        if (app->Documents().size() != 1) return views;
        for (WavFrame* f : app->Documents()[0]->Frames()) views.push_back(f->View());
        return views;
    }
    QStringList TreeChildren() const {
        QStringList names;
        // Lists the items under the first child of the tree root, which is the opened source; the
        // list is empty if there is no such item.
        QTreeWidgetItem* source = frame()->GetTreeBar()->Tree()->RootItem()->child(0);
        for (int i = 0; source && i < source->childCount(); ++i) names << source->child(i)->text(0);
        return names;
    }
};

}  // namespace

TEST_F(EnhancementAppTest, NppOpensTheCleanedSignalWithGraphsAndTheVadSignal) {
    ASSERT_TRUE(Start());
    CNppDlg* dlg = nullptr;
    const std::vector<WavView*> v = OpenAndApply(NoisyTalk(8000, 2), "speech", ID_MODULE_NPP, dlg);
    ASSERT_TRUE(dlg);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(TreeChildren(), QStringList({"speech (NPP) Cleaned Signal", "VAD"}));
    EXPECT_EQ(v[1]->GraphWindows().size(), 3);  // spectra, absence probability, coefficients
    EXPECT_TRUE(v[2]->GraphWindows().isEmpty());
    const Wav* vad = v[2]->GetWav();
    ASSERT_EQ(vad->m_trackCount, 1);
    int active = 0;
    // Sums the VAD track. A total above zero and below the frame count shows the detector neither
    // flagged nothing nor flagged everything.
    for (int16_t f : vad->m_tracks[0].m_data16) active += f;
    EXPECT_GT(active, 0);                                     // the bursts are speech
    EXPECT_LT(active, static_cast<int>(vad->m_frames));       // the gaps are not
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(EnhancementAppTest, OmlsaOpensTheCleanedSignalWithItsThreeGraphs) {
    ASSERT_TRUE(Start());
    COmlsaDlg* dlg = nullptr;
    const std::vector<WavView*> v = OpenAndApply(NoisyTalk(16000, 2), "speech16", ID_MODULE_OMLSA, dlg);
    ASSERT_TRUE(dlg);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(TreeChildren(), QStringList({"speech16 (OMLSA)"}));
    EXPECT_EQ(v[1]->GraphWindows().size(), 3);
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>("1004")->toPlainText(),
              "Omlsa module has been applied:\n\nSelect original file in order to evaluate segmental SNR, LSD & PESQ.");
    // The cleaned signal is quieter than the noisy one in the gaps between bursts.
    const Wav* in = v[0]->GetWav();
    const Wav* out = v[1]->GetWav();
    double gapIn = 0, gapOut = 0;
    for (int64_t i = 16000 * 4 / 6; i < 16000 * 5 / 6; ++i) {  // 0.67 .. 0.83 s: a gap
        gapIn += std::pow(in->Samples16()[i], 2);
        gapOut += std::pow(out->Samples16()[i], 2);
    }
    // Energy in the gap must drop by more than a factor of five.
    EXPECT_LT(gapOut, gapIn / 5);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(EnhancementAppTest, KalmanFilteringOpensTheFilteredSignal) {
    ASSERT_TRUE(Start());
    CKemDlg* dlg = nullptr;
    const std::vector<WavView*> v = OpenAndApply(NoisyTalk(8000, 2), "talk", ID_MODULE_KALMAN, dlg);
    ASSERT_TRUE(dlg);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(TreeChildren(), QStringList({"talk (KLMN)"}));
    EXPECT_TRUE(v[1]->GraphWindows().isEmpty());
    const QString report = dlg->findChild<QPlainTextEdit*>("1004")->toPlainText();
    EXPECT_TRUE(report.startsWith("Kalman filtering module has been applied:\n\nParameters:\n")) << report.toStdString();
    // The default 100 ms noise estimate is recorded in the output's info text.
    EXPECT_TRUE(QString::fromStdString(v[1]->GetWav()->m_info).contains("using\t\t: 100 ms"));
    // The filtered signal differs from the noisy one and stays in its range.
    const Wav* in = v[0]->GetWav();
    const Wav* out = v[1]->GetWav();
    ASSERT_EQ(out->m_frames, in->m_frames);
    int changed = 0;
    for (int64_t i = 0; i < in->m_frames; ++i) changed += in->Samples16()[i] != out->Samples16()[i];
    // More than half of the samples must differ from the input.
    EXPECT_GT(changed, in->m_frames / 2);
    EXPECT_TRUE(notifier.messages.empty());
}
