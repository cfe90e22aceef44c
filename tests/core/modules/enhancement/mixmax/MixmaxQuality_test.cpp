// How much Mix-Max denoising helps: the 8 kHz PESQ references of
// ../shared/quality-vectors/pesq in white Gaussian noise at 0, 5 and 10 dB
// SNR, denoised with the shipped model and the dialog's Reset settings, and
// scored with PESQ and segmental SNR against the clean speech. The table
// goes to standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/measures/QualityMeasures.h"
#include "core/modules/enhancement/mixmax/MixmaxDenoise.h"
#include "support/TestSupport.h"
#include "core/modules/enhancement/mixmax/MixmaxSupport.h"

using namespace testing_support;
using namespace mixmax_test;

namespace {

double Number(const std::string& text) { return text == "Error" ? NAN : std::atof(text.c_str()); }
double Pesq(const Wav& ref, const Wav& w) { return Number(ComputePesqText(&ref, &w)); }
double SegSnr(const Wav& ref, const Wav& w) { return Number(ComputeSegmentalSnrText(&ref, &w, 256, 0)); }

std::unique_ptr<Wav> Denoise(const Wav& noisy) {
    auto w = std::make_unique<Wav>();
    w->CreateFrom(&noisy, false, WavKindDerived);
    std::string error;
    if (!MixmaxDenoise(ShippedModel(), w->Samples16(), w->SampleCount(), static_cast<int>(w->m_sampleRate),
                       MixmaxDenoiseParams{}, nullptr, nullptr, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return w;
}

}  // namespace

TEST(MixmaxQuality, WhiteNoiseAtThreeSnrsImprovesPesqAndSegmentalSnr) {
    SKIP_WHEN_SANITIZED();
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    std::printf("%-8s %5s %10s %10s %10s %10s\n", "speech", "SNR", "PESQ in", "PESQ out", "segSNR in", "segSNR out");
    for (const char* name : {"natA", "synF1", "synM1"}) {
        auto clean = LoadWavFile(SharedPath(std::string("quality-vectors/pesq/") + name + "_8k_ref.wav"));
        ASSERT_TRUE(clean) << name;
        for (double snr : {0.0, 5.0, 10.0}) {
            auto noisy = AddWhiteNoise(*clean, snr);
            auto out = Denoise(*noisy);
            ASSERT_TRUE(out);
            const double pesqIn = Pesq(*clean, *noisy), pesqOut = Pesq(*clean, *out);
            const double segIn = SegSnr(*clean, *noisy), segOut = SegSnr(*clean, *out);
            std::printf("%-8s %5.0f %10.3f %10.3f %10.2f %10.2f\n", name, snr, pesqIn, pesqOut, segIn, segOut);
            EXPECT_GT(pesqOut, pesqIn) << name << " at " << snr << " dB";
            EXPECT_GT(segOut, segIn) << name << " at " << snr << " dB";
            if (snr == 5.0) { EXPECT_GE(pesqOut - pesqIn, 0.2) << name; }
        }
        auto cleaned = Denoise(*clean);
        ASSERT_TRUE(cleaned);
        const double pesqClean = Pesq(*clean, *clean), pesqCleaned = Pesq(*clean, *cleaned);
        std::printf("%-8s %5s %10.3f %10.3f\n", name, "clean", pesqClean, pesqCleaned);
        // The pauses of these references are digital silence mixed with faint
        // noise, so the noise estimate spreads up into quiet speech and a
        // little of it is taken away: up to about 0.11 PESQ.
        EXPECT_LE(pesqClean - pesqCleaned, 0.15) << name;
    }
}
