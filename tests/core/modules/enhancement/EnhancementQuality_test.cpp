// How much the denoisers help: speech (the PESQ reference recordings of
// ../shared/quality-vectors/pesq and espeak-ng sentences) in white and
// babble-like noise at 0, 5 and 10 dB SNR, scored with PESQ and segmental
// SNR against the clean speech. The table goes to standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "core/measures/QualityMeasures.h"
#include "core/modules/enhancement/kalman/KemRun.h"
#include "core/modules/enhancement/npp/NppRun.h"
#include "core/modules/enhancement/omlsa/Omlsa.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// The folder holding the reference speech recordings. It is checked with HaveShared and read
// through SharedPath.
constexpr const char* kPesqFolder = "quality-vectors/pesq";

// A spoken sentence at the given rate (mono, 16 bits), or null.
std::unique_ptr<Wav> Speak(const TempDir& dir, const std::string& voice, const std::string& text, int rate,
                           const std::string& name) {
    // The speech is written to a file in the temporary folder and then loaded back.
    const std::string path = dir.File(name + ".wav");
    const std::string cmd = "espeak-ng -v " + voice + " -w '" + path + "' '" + text + "' >/dev/null 2>&1";
    // A non-zero exit status, including when espeak-ng is not installed, gives null.
    if (std::system(cmd.c_str()) != 0) return nullptr;
    auto w = LoadWavFile(path);
    // Null also comes back when the file cannot be loaded or converted.
    if (!w || !w->ConvertTo(1, 0x8000, rate)) return nullptr;
    return w;
}

// The signals here are mono, so m_frames is also the sample count.
std::vector<double> Samples(const Wav& w) {
    std::vector<double> x(static_cast<size_t>(w.m_frames));
    for (size_t i = 0; i < x.size(); ++i) x[i] = w.Samples16()[i];
    return x;
}

double Power(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p += v * v;
    return p / static_cast<double>(x.size());
}

// clean + noise scaled to the SNR (the noise repeats when it is shorter).
std::unique_ptr<Wav> Mix(const Wav& clean, const std::vector<double>& noise, double snrDb) {
    const std::vector<double> s = Samples(clean);
    std::vector<double> n(s.size());
    for (size_t i = 0; i < n.size(); ++i) n[i] = noise[i % noise.size()];
    // Picks g so that speech power over g² × noise power equals 10^(snr/10). At 0 dB the scaled
    // noise has the speech's power; at 10 dB it has one tenth of it.
    const double gain = std::sqrt(Power(s) / Power(n) / std::pow(10, snrDb / 10));
    auto w = std::make_unique<Wav>();
    // Takes the clean signal's format and length, then overwrites every sample below.
    w->CreateFrom(&clean, false, WavKindDerived);
    for (size_t i = 0; i < s.size(); ++i)
        w->Samples16()[i] = static_cast<int16_t>(std::clamp(std::round(s[i] + gain * n[i]), -32768.0, 32767.0));
    return w;
}

// A text of "Error" becomes NaN, which spreads into the row sums, so any threshold check on that
// row fails.
double Number(const std::string& text) { return text == "Error" ? NAN : std::atof(text.c_str()); }

double Pesq(const Wav& ref, const Wav& w) { return Number(ComputePesqText(&ref, &w)); }

// Segmental SNR over 32 ms segments.
double SegSnr(const Wav& ref, const Wav& w) {
    // Segments are 256 samples at 8 kHz and 512 at 16 kHz.
    return Number(ComputeSegmentalSnrText(&ref, &w, ref.m_sampleRate * 32 / 1000, 0));
}

enum class Method { Npp, Omlsa, Kalman };

// NPP returns a new cleaned signal. OM-LSA and Kalman work in place on a copy, so the input is
// never changed. Any outcome other than Done gives null.
std::unique_ptr<Wav> Denoise(Method m, const Wav& noisy) {
    if (m == Method::Npp) {
        NppOutputs out;
        if (RunNpp(noisy, nullptr, NppRunParams{}, nullptr, {}, out) != NppOutcome::Done) return nullptr;
        return std::move(out.cleaned);
    }
    auto w = std::make_unique<Wav>();
    w->CreateFrom(&noisy, false, WavKindDerived);
    if (m == Method::Kalman) {
        KemRunOutput run;
        return RunKem(*w, nullptr, KemSettings{}, nullptr, {}, run) == KemStatus::Done ? std::move(w) : nullptr;
    }
    OmlsaRun run;
    if (RunOmlsa(*w, nullptr, OmlsaParams{}, nullptr, {}, run) != OmlsaOutcome::Done) return nullptr;
    return w;
}

// The output moved earlier by lag samples (zeros at the end).
std::unique_ptr<Wav> Advance(const Wav& w, int lag) {
    auto a = std::make_unique<Wav>();
    a->CreateFrom(&w, false, WavKindDerived);
    for (int64_t i = 0; i < a->m_frames; ++i) a->Samples16()[i] = i + lag < w.m_frames ? w.Samples16()[i + lag] : 0;
    return a;
}

// Sums over the recordings of one condition; they are divided by count when printed.
struct Row {
    double pesqNoisy = 0, pesqClean = 0, segNoisy = 0, segClean = 0;
    int count = 0;
};

}  // namespace

TEST(EnhancementQuality, DenoisersRaisePesqAndSegmentalSnr) {
    SKIP_WHEN_SANITIZED();
    if (!HaveShared(kPesqFolder)) GTEST_SKIP() << "needs ../shared/quality-vectors/pesq";
    const bool speak = HaveProgram("espeak-ng");
    TempDir dir;
    // Holds the three reference recordings per rate, plus the espeak-ng sentences that were
    // produced.
    std::map<int, std::vector<std::unique_ptr<Wav>>> speech;  // by rate
    std::map<int, std::vector<double>> babble;
    for (int rate : {8000, 16000}) {
        const std::string k = rate == 8000 ? "8k" : "16k";
        for (const char* source : {"natA", "synM1", "synF1"}) {
            auto w = LoadWavFile(SharedPath(std::string(kPesqFolder) + "/" + source + "_" + k + "_ref.wav"));
            ASSERT_TRUE(w) << source;
            speech[rate].push_back(std::move(w));
        }
        // Without espeak-ng there are no extra sentences and no babble, so the babble rows are
        // skipped.
        if (!speak) continue;
        for (auto [voice, text] : {std::pair{"en-gb", "A small dog ran across the wet field to greet its owner."},
                                   std::pair{"en-us+m3", "Turn left at the old mill and follow the river for two miles."}}) {
            auto w = Speak(dir, voice, text, rate, std::string("s") + k + voice);
            if (w) speech[rate].push_back(std::move(w));
        }
        // Six voices talking at once.
        const std::pair<const char*, const char*> talkers[] = {
            {"en-us", "We will meet again in the morning before the market opens."},
            {"en-us+f2", "Nobody knew where the little boat had gone after the storm."},
            {"en-gb+m4", "The price of bread went up twice this year in every shop."},
            {"en-us+f4", "Please keep the windows closed while the painters are working."},
            {"en-gb+f3", "He counted seven birds sitting quietly on the long wire."},
            {"en-us+m7", "Our train was late so we walked the last part of the way."}};
        std::vector<double> sum;
        int t = 0;
        for (auto [voice, text] : talkers) {
            auto w = Speak(dir, voice, text, rate, "b" + k + std::to_string(t++));
            if (!w) continue;
            const std::vector<double> x = Samples(*w);
            // The sum grows to the longest talker; a shorter talker adds nothing past its end.
            if (sum.size() < x.size()) sum.resize(x.size(), 0.0);
            for (size_t i = 0; i < x.size(); ++i) sum[i] += x[i];
        }
        if (!sum.empty()) babble[rate] = sum;
    }

    std::map<std::string, Row> table;
    // Starts far below any real loss, so the first max takes the first measured loss.
    double worstCleanLoss = -1e9;
    for (Method m : {Method::Npp, Method::Omlsa, Method::Kalman}) {
        for (int rate : {8000, 16000}) {
            // NPP and Kalman run only at 8 kHz; OM-LSA runs at both rates.
            if (m != Method::Omlsa && rate != 8000) continue;
            // Seeded by the rate, so each method gets the same 20 s of white noise at a given
            // rate.
            std::mt19937 rng(rate);
            std::normal_distribution<double> gauss(0, 1000);
            std::vector<double> white(static_cast<size_t>(rate) * 20);
            for (double& v : white) v = gauss(rng);
            const std::string name = std::string(m == Method::Npp ? "NPP" : (m == Method::Omlsa ? "OM-LSA" : "Kalman")) + " " + std::to_string(rate / 1000) + " kHz";
            for (const auto& clean : speech[rate]) {
                // Clean speech through the denoiser.
                auto out = Denoise(m, *clean);
                ASSERT_TRUE(out);
                // The loss is the PESQ of clean speech against itself minus the PESQ against its
                // denoised copy.
                const double loss = Pesq(*clean, *clean) - Pesq(*clean, *out);
                std::printf("clean speech, %s, %lld samples: PESQ loss %.3f\n", name.c_str(),
                            static_cast<long long>(clean->m_frames), loss);
                worstCleanLoss = std::max(worstCleanLoss, loss);
                for (const char* noiseName : {"white", "babble"}) {
                    const bool isWhite = std::string(noiseName) == "white";
                    if (!isWhite && !babble.count(rate)) continue;
                    for (double snr : {0.0, 5.0, 10.0}) {
                        auto noisy = Mix(*clean, isWhite ? white : babble[rate], snr);
                        auto cleaned = Denoise(m, *noisy);
                        ASSERT_TRUE(cleaned);
                        // Only NPP output is shifted, and only for segmental SNR; PESQ receives
                        // the unshifted output.
                        auto aligned = m == Method::Npp ? Advance(*cleaned, kNppOverlap) : nullptr;
                        // Keys look like "NPP 8 kHz white 5 dB"; each recording adds to its row.
                        Row& r = table[name + " " + noiseName + " " + std::to_string(static_cast<int>(snr)) + " dB"];
                        r.pesqNoisy += Pesq(*clean, *noisy);
                        r.pesqClean += Pesq(*clean, *cleaned);
                        r.segNoisy += SegSnr(*clean, *noisy);
                        r.segClean += SegSnr(*clean, aligned ? *aligned : *cleaned);
                        ++r.count;
                    }
                }
            }
        }
    }
    std::printf("%-32s %6s %6s %6s | %7s %7s %7s  (n)\n", "condition", "PESQin", "out", "gain", "segSNRin", "out",
                "gain");
    // The table map orders the rows by key, alphabetically.
    for (auto& [name, r] : table) {
        const double n = r.count;
        std::printf("%-32s %6.3f %6.3f %+6.3f | %7.2f %7.2f %+7.2f  (%d)\n", name.c_str(), r.pesqNoisy / n,
                    r.pesqClean / n, (r.pesqClean - r.pesqNoisy) / n, r.segNoisy / n, r.segClean / n,
                    (r.segClean - r.segNoisy) / n, r.count);
    }
    std::printf("largest PESQ loss on clean speech: %.3f\n", worstCleanLoss);

    // table.at throws when a condition has no row.
    auto gain = [&](const std::string& key, bool pesq) {
        const Row& r = table.at(key);
        return pesq ? (r.pesqClean - r.pesqNoisy) / r.count : (r.segClean - r.segNoisy) / r.count;
    };
    // Each threshold is on the mean gain over the row's recordings.
    EXPECT_GE(gain("OM-LSA 8 kHz white 5 dB", true), 0.3);
    EXPECT_GE(gain("OM-LSA 16 kHz white 5 dB", true), 0.3);
    EXPECT_GE(gain("NPP 8 kHz white 5 dB", true), 0.2);
    EXPECT_GE(gain("Kalman 8 kHz white 5 dB", true), 0.2);
    // The Kalman filter gains about 2.6 dB of segmental SNR at 5 dB.
    EXPECT_GE(gain("Kalman 8 kHz white 5 dB", false), 1.5);
    // Segmental SNR gains at 0 and 5 dB white noise lie between 4 and 5.5 dB
    // (both algorithms as they stand); the floor catches a broken gain rule.
    for (const char* key : {"OM-LSA 8 kHz white 0 dB", "OM-LSA 8 kHz white 5 dB", "OM-LSA 16 kHz white 0 dB",
                            "OM-LSA 16 kHz white 5 dB", "NPP 8 kHz white 0 dB", "NPP 8 kHz white 5 dB"})
        EXPECT_GE(gain(key, false), 3.5) << key;
    // Clean speech loses up to about 1.2 PESQ (1.7 with the Kalman filter): OM-LSA
    // and the Kalman filter start their noise estimate from the beginning of the
    // signal, which is speech in a sentence that starts at once, and the
    // spectral denoisers fill digital silence next to speech with a low hiss.
}
