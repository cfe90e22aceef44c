// The modules that choose the sample rate of what they make, at the rates a
// WAV file can and cannot be opened at: the Wave Generator's "Sample Rate
// [Hz]" and the Resampling module's factors, on both sides of the reader's
// limits. A refused run says why in a box and opens nothing; every signal
// made is saved and read back as it was made.
#include <QLineEdit>
#include <QTabBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/modules/tools/wavegen/WaveGen.h"
#include "core/signal/Wav.h"
#include "core/signal/WavLimits.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/resources/ResourceIds.h"
#include "support/ModuleAppTest.h"

using namespace app_testing;
using testing_support::SamplesOf;

namespace {

class ModuleRatesTest : public ModuleAppTest {
protected:
    // Every signal window of every open document.
    std::vector<WavView*> AllViews() const {
        std::vector<WavView*> views;
        for (WavDoc* doc : app->Documents())
            for (WavFrame* f : doc->Frames()) views.push_back(f->View());
        return views;
    }
    std::vector<WavView*> NewViews(const std::vector<WavView*>& before) const {
        std::vector<WavView*> made;
        for (WavView* v : AllViews())
            if (std::find(before.begin(), before.end(), v) == before.end()) made.push_back(v);
        return made;
    }
    // Applies the module: with a refusal expected, that box alone and no new
    // window (false); otherwise no box, and the new windows in made (true).
    bool ApplyExpecting(CModuleDialog* dialog, const std::string& refusal, std::vector<WavView*>* made) {
        const std::vector<WavView*> before = AllViews();
        notifier.messages.clear();
        Apply(dialog);
        *made = NewViews(before);
        if (!refusal.empty()) {
            EXPECT_EQ(notifier.messages, std::vector<std::string>{refusal});
            EXPECT_TRUE(made->empty());
            return false;
        }
        EXPECT_TRUE(notifier.messages.empty());
        return true;
    }
    // Saves the signal and reads it back: the same format, samples and information string.
    void ExpectReopensAsMade(const Wav& made, const std::string& file) {
        SCOPED_TRACE(made.m_name);
        const std::string path = files.File(file);
        ASSERT_TRUE(made.SaveFile(path));
        Wav back;
        ASSERT_TRUE(back.LoadFile(path, WavKindSource)) << (notifier.messages.empty() ? "" : notifier.messages.back());
        EXPECT_EQ(back.m_sampleRate, made.m_sampleRate);
        EXPECT_EQ(back.m_frames, made.m_frames);
        EXPECT_EQ(back.m_channels, made.m_channels);
        EXPECT_EQ(back.m_bitsPerSample, made.m_bitsPerSample);
        EXPECT_EQ(SamplesOf(back), SamplesOf(made));
        EXPECT_EQ(back.m_info, made.m_info);
    }
};

const std::string kRatePrompt = "Please enter an integer between 1 and 10000000.";

std::string RateRefusal(long long rate) {
    return "The result would have a sample rate of " + std::to_string(rate) +
           " Hz. A signal can be saved and opened again only at 1 to 10000000 Hz.";
}

}  // namespace

TEST_F(ModuleRatesTest, EveryRateTheWaveGeneratorAndResamplingGiveOpensAgain) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(kMaxWavSampleRate, 10000000);  // the figure the texts below name

    // ---- the Wave Generator: rate and duration on the General page ----
    CModuleDialog* gen = OpenModule(ID_MODULE_WAVE_GENERATOR);
    ASSERT_TRUE(gen);
    auto genEdit = [gen](int id) { return gen->findChild<QLineEdit*>(QString::number(id)); };
    struct GenCase {
        const char* rate;
        const char* duration;
        int tab;
        std::string refusal;  // empty: a signal of `frames` frames at the rate
        int64_t frames;
    };
    const GenCase genCases[] = {
        {"3000000000", "5", WaveGenRandom, kRatePrompt, 0},
        {"4294967295", "0.000001", WaveGenRandom, kRatePrompt, 0},
        {"10000001", "0.001", WaveGenRandom, kRatePrompt, 0},
        {"0", "5", WaveGenRandom, kRatePrompt, 0},
        {"10000000", "0.001", WaveGenRandom, "", 10000},
        {"1", "30", WaveGenRandom, "", 30},
        {"1", "0.5", WaveGenRandom, "The duration and sample rate give a signal without samples.", 0},
        {"8000", "0", WaveGenPeriodic, "The duration and sample rate give a signal without samples.", 0},
        {"8000", "0.7", WaveGenPeriodic, "", 5600},
        {"7", "1.000001", WaveGenRandom, "", 7},
    };
    auto* genTabs = gen->findChild<CXTabCtrl*>("1002");
    for (const GenCase& c : genCases) {
        SCOPED_TRACE(std::string("Wave Generator at ") + c.rate + " Hz for " + c.duration + " s");
        genEdit(1296)->setText(c.rate);
        genEdit(1298)->setText(c.duration);
        genTabs->TabBar()->setCurrentIndex(c.tab);
        std::vector<WavView*> made;
        if (!ApplyExpecting(gen, c.refusal, &made)) continue;
        ASSERT_EQ(made.size(), 1u);
        const Wav& w = *made[0]->GetWav();
        EXPECT_EQ(w.m_sampleRate, std::stoul(c.rate));
        EXPECT_EQ(w.m_frames, c.frames);
        ExpectReopensAsMade(w, std::string("gen-") + c.rate + ".wav");
    }

    // ---- Resampling: a 16-bit source at the rate, up / down ----
    CModuleDialog* res = OpenModule(ID_MODULE_RESAMPLING);
    ASSERT_TRUE(res);
    auto resEdit = [res](int id) { return res->findChild<QLineEdit*>(QString::number(id)); };
    struct ResCase {
        int rate;
        const char *up, *down;
        std::string refusal;  // empty: results at resultRate and at rate
        int resultRate;
    };
    const ResCase resCases[] = {
        {10000000, "2", "1", RateRefusal(20000000), 0},
        {5000001, "2", "1", RateRefusal(10000002), 0},
        {5000000, "2", "1", "", 10000000},
        {10000000, "1", "2", "", 5000000},
        {1, "1", "2", RateRefusal(0), 0},
        {3, "1", "2", "", 1},
        {7, "3", "1", "", 21},
    };
    for (const ResCase& c : resCases) {
        SCOPED_TRACE("Resampling " + std::to_string(c.rate) + " Hz by " + c.up + "/" + c.down);
        std::vector<int16_t> samples(1000);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
        WavDoc* doc = OpenWav(*testing_support::MakeWav16(samples, 1, c.rate), "src-" + std::to_string(c.rate) + ".wav");
        ASSERT_TRUE(doc);
        frame()->SelectView(doc->SourceFrame()->View());
        resEdit(1244)->setText(c.up);
        resEdit(1245)->setText(c.down);
        std::vector<WavView*> made;
        if (!ApplyExpecting(res, c.refusal, &made)) continue;
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[0]->GetWav()->m_sampleRate, static_cast<uint32_t>(c.resultRate));
        EXPECT_EQ(made[1]->GetWav()->m_sampleRate, static_cast<uint32_t>(c.rate));
        for (size_t i = 0; i < made.size(); ++i)
            ExpectReopensAsMade(*made[i]->GetWav(), "res-" + std::to_string(c.rate) + "-" + std::to_string(i) + ".wav");
    }
}
