// Every built module, with its default parameters and on each of its pages,
// applied through the main window to a table of awkward signals: one frame,
// an odd short length, digital silence, 8-bit stereo at 44.1 kHz, two frames
// at 44.1 kHz, speech-like noise, a clipped full-scale square wave, 8-bit
// extremes, the most negative sample held still, 16-bit stereo at 48 kHz,
// 16 kHz, an odd low rate (7 Hz) and the highest rate a WAV file is opened
// at (10 MHz). Each run must end without a crash, leave the source's samples
// alone, and either open outputs that hold samples and open again once
// saved, write its report, or explain in a box why it made neither.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "gui/app/AppFixture.h"
#include "gui/framework/CExtraWavCtrl.h"
#include "gui/framework/CModuleDialog.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameModules.h"
#include "gui/framework/ModuleRegistry.h"
#include "gui/resources/ResourceIds.h"

using namespace app_testing;
using testing_support::SamplesOf;

namespace {

struct SweepInput {
    const char* name;
    std::unique_ptr<Wav> (*make)();
};

std::unique_ptr<Wav> OneFrame() { return testing_support::MakeWav16({1234}, 1, 8000); }

std::unique_ptr<Wav> OddShort() {
    std::vector<int16_t> s(179);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(0.3 * static_cast<double>(i)));
    return testing_support::MakeWav16(s, 1, 8000);
}

std::unique_ptr<Wav> Silence() { return testing_support::MakeWav16(std::vector<int16_t>(2400, 0), 1, 8000); }

std::unique_ptr<Wav> EightBitStereo() {
    std::vector<uint8_t> s;
    for (int i = 0; i < 2205; ++i) {
        s.push_back(static_cast<uint8_t>(128 + 100 * std::sin(0.05 * i)));
        s.push_back(static_cast<uint8_t>(128 + ((i * 7) % 61) - 30));
    }
    return testing_support::MakeWav8(s, 2, 44100);
}

// Too short to keep a sample when converted to 8 kHz.
std::unique_ptr<Wav> TwoFramesAt44k() { return testing_support::MakeWav8({200, 60, 90, 140}, 2, 44100); }

std::unique_ptr<Wav> Speech() { return testing_support::MakeWav16(codec_test::SpeechLike(8000, 5), 1, 8000); }

std::unique_ptr<Wav> ClippedSquare() {
    std::vector<int16_t> s(2000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 20) % 2 ? int16_t{-32767} : int16_t{32767};
    return testing_support::MakeWav16(s, 1, 8000);
}

// Full-scale 8-bit samples that jump between the ends of the range.
std::unique_ptr<Wav> EightBitExtremes() {
    std::vector<uint8_t> s(1600);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 3) % 2 ? uint8_t{0} : uint8_t{255};
    return testing_support::MakeWav8(s, 1, 8000);
}

// The most negative sample held still: its magnitude does not fit 16 bits.
std::unique_ptr<Wav> NegativeDc() { return testing_support::MakeWav16(std::vector<int16_t>(2400, -32768), 1, 8000); }

std::unique_ptr<Wav> Stereo48k() {
    std::vector<int16_t> s;
    const std::vector<int16_t> left = codec_test::SpeechLike(4800, 7);
    for (size_t i = 0; i < left.size(); ++i) {
        s.push_back(left[i]);
        s.push_back(static_cast<int16_t>(-left[i] / 2));
    }
    return testing_support::MakeWav16(s, 2, 48000);
}

std::unique_ptr<Wav> Wideband() {
    std::vector<int16_t> s = codec_test::SpeechLike(8000, 6);
    return testing_support::MakeWav16(s, 1, 16000);
}

// An odd low rate, and the highest a WAV file can be opened at.
std::unique_ptr<Wav> SevenHertz() {
    std::vector<int16_t> s(70);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(9000 * std::sin(0.7 * static_cast<double>(i)));
    return testing_support::MakeWav16(s, 1, 7);
}

std::unique_ptr<Wav> TenMegahertz() {
    std::vector<int16_t> s = codec_test::SpeechLike(100000, 8);
    return testing_support::MakeWav16(s, 1, 10000000);
}

const SweepInput kInputs[] = {
    {"one-frame", OneFrame},
    {"179-frames", OddShort},
    {"silence", Silence},
    {"8bit-stereo-44k", EightBitStereo},
    {"2-frames-44k", TwoFramesAt44k},
    {"speech-8k", Speech},
    {"clipped-square", ClippedSquare},
    {"8bit-extremes", EightBitExtremes},
    {"negative-dc", NegativeDc},
    {"stereo-48k", Stereo48k},
    {"mono-16k", Wideband},
    {"7-hz", SevenHertz},
    {"10-mhz", TenMegahertz},
};

// What a module needs beyond its defaults before it can run at all.
void Prepare(int id, CModuleDialog* dlg) {
    if (id == ID_MODULE_MIXMAX)  // the speech model shipped with the program
        dlg->findChild<QLineEdit*>("1159")->setText(QString(WAVELORE_SOURCE_DIR) + "/data/MixMax Module/speech.mmx");
}

// Runs that are left out until the module's own author mends what they
// showed (see the sweep findings in the project's notes): module id -> inputs.
const std::map<int, std::set<std::string>> kKnownFaults = {};

// True when every sample holds the most negative value of its width: what a
// NaN or an overflowing value turns into on its way to an integer sample.
bool AllMostNegative(const std::vector<int>& samples, int bits) {
    const int lowest = bits == 8 ? -128 : -32768;
    return !samples.empty() && std::all_of(samples.begin(), samples.end(), [lowest](int v) { return v == lowest; });
}

std::string FormatOf(const Wav& w) {
    return std::to_string(w.m_frames) + " frames, " + std::to_string(w.m_channels) + " ch, " +
           std::to_string(w.m_bitsPerSample) + " bits, " + std::to_string(w.m_sampleRate) + " Hz";
}

class ModuleSweepTest : public AppTest {
protected:
    // Whatever a module keeps per user (trained models, say) stays out of the real home.
    void SetUp() override {
        AppTest::SetUp();
        QStandardPaths::setTestModeEnabled(true);
    }
    void TearDown() override {
        AppTest::TearDown();
        QStandardPaths::setTestModeEnabled(false);
    }
    // Every signal window of every open document.
    std::vector<WavFrame*> AllFrames() const {
        std::vector<WavFrame*> frames;
        for (WavDoc* doc : app->Documents())
            for (WavFrame* f : doc->Frames()) frames.push_back(f);
        return frames;
    }
};

}  // namespace

TEST_F(ModuleSweepTest, EveryModulePageWithItsDefaultsCopesWithAwkwardSignals) {
    ASSERT_TRUE(Start());
    // A second signal a module insists on (a reference, say) is the source's own file.
    QString currentPath;
    struct ChooserScope {
        CExtraWavCtrl::FileChooser previous;
        ~ChooserScope() { CExtraWavCtrl::SetFileChooser(previous); }
    } chooser{CExtraWavCtrl::SetFileChooser([&](QWidget*) { return currentPath; })};

    struct Opened {
        std::string name;
        QString path;
        WavDoc* doc;
        std::vector<int> samples;
        std::string format;
    };
    std::vector<Opened> inputs;
    for (const SweepInput& in : kInputs) {
        const std::string path = files.File(std::string(in.name) + ".wav");
        ASSERT_TRUE(in.make()->SaveFile(path)) << in.name;
        WavDoc* doc = app->OpenDocumentFile(QString::fromStdString(path));
        ASSERT_TRUE(doc) << in.name;
        const Wav& wav = *doc->SourceFrame()->View()->GetWav();
        inputs.push_back({in.name, QString::fromStdString(path), doc, SamplesOf(wav), FormatOf(wav)});
    }

    for (const auto& [id, make] : BuiltInModuleFactories()) {
        if (id == ID_MODULE_MP3) continue;  // the program never opens it (its command stays disabled)
        frame()->OnCommand(id);
        CModuleDialog* dlg = frame()->Modules()->Registry().DialogOf(id);
        ASSERT_TRUE(dlg) << "module " << id << " did not open";
        Prepare(id, dlg);
        const std::string module = dlg->findChild<QLabel*>("1261")->text().toStdString() + " (" + std::to_string(id) + ")";
        // Each page whose choice decides what runs (a measure, a wave, a noise kind) is tried.
        auto* tabs = dlg->findChild<CXTabCtrl*>("1002");
        for (int tab = 0; tab < tabs->GetItemCount(); ++tab) {
            tabs->TabBar()->setCurrentIndex(tab);  // as a click on the tab
            if (tabs->GetCurSel() != tab) continue;  // a disabled page
            const std::string page = module + " / " + tabs->TabBar()->tabText(tab).toStdString();
            for (const Opened& in : inputs) {
                const auto known = kKnownFaults.find(id);
                if (known != kKnownFaults.end() && known->second.count(in.name)) continue;
                SCOPED_TRACE(page + " on " + in.name);
                frame()->SelectView(in.doc->SourceFrame()->View());
                currentPath = in.path;
                for (CExtraWavCtrl* extra : dlg->findChildren<CExtraWavCtrl*>())
                    if (!extra->AllowsNone()) extra->OnSelChange(2);  // "From File : ..."

                const std::vector<WavFrame*> before = AllFrames();
                notifier.messages.clear();
                auto* report = dlg->findChild<QPlainTextEdit*>("1004");
                report->clear();
                QPushButton* apply = dlg->findChild<QPushButton*>("1003");
                if (!apply->isEnabled()) {
                    // A page that refuses the format says why on a click; the
                    // Wave Generator's General page only holds settings.
                    const QPointF at(4, 4);
                    QMouseEvent press(QEvent::MouseButtonPress, at, apply->mapToGlobal(at), Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(apply, &press);
                    if (id != ID_MODULE_WAVE_GENERATOR) {
                        EXPECT_FALSE(notifier.messages.empty()) << "Apply is disabled and a click explains nothing";
                    }
                    continue;
                }
                apply->click();
                Flush();

                const Wav* source = in.doc->SourceFrame()->View()->GetWav();
                EXPECT_EQ(SamplesOf(*source), in.samples);
                EXPECT_EQ(FormatOf(*source), in.format);
                std::vector<WavFrame*> made;
                for (WavFrame* f : AllFrames())
                    if (std::find(before.begin(), before.end(), f) == before.end()) made.push_back(f);
                // A module may answer with its report alone (Quality Evaluation does).
                EXPECT_TRUE(!made.empty() || !notifier.messages.empty() || !report->toPlainText().isEmpty())
                    << "no output, no report and no box";
                for (WavFrame* f : made) {
                    const Wav* out = f->View()->GetWav();
                    ASSERT_TRUE(out);
                    EXPECT_GT(out->m_frames, 0) << out->m_name;
                    EXPECT_GT(out->m_channels, 0) << out->m_name;
                    EXPECT_GT(out->m_sampleRate, 0u) << out->m_name;
                    EXPECT_TRUE(out->m_bitsPerSample == 8 || out->m_bitsPerSample == 16) << out->m_name;
                    if (out->m_frames > 1 && !AllMostNegative(in.samples, source->m_bitsPerSample)) {
                        EXPECT_FALSE(AllMostNegative(SamplesOf(*out), out->m_bitsPerSample)) << out->m_name;
                    }
                    // What a module makes, saved, opens again as it was.
                    const std::string saved = files.File("made.wav");
                    Wav back;
                    ASSERT_TRUE(out->SaveFile(saved)) << out->m_name;
                    ASSERT_TRUE(back.LoadFile(saved, WavKindSource)) << out->m_name;
                    EXPECT_EQ(FormatOf(back), FormatOf(*out)) << out->m_name;
                    EXPECT_EQ(SamplesOf(back), SamplesOf(*out)) << out->m_name;
                }
                // Back to the sources alone: outputs of an input close under its
                // document, outputs that opened a document of their own close with it.
                for (const Opened& o : inputs) o.doc->OnCloseDerivedWindows();
                for (WavDoc* doc : app->Documents())
                    if (std::none_of(inputs.begin(), inputs.end(), [doc](const Opened& o) { return o.doc == doc; }))
                        doc->SourceFrame()->close();
                Flush();
                ASSERT_EQ(AllFrames().size(), inputs.size());
            }
        }
        dlg->findChild<QPushButton*>("2")->click();
        Flush();
    }
}
