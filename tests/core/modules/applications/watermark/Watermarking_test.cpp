/*
 * Drives the watermark module through RunSigning and RunDetection and checks what a user sees:
 * output names and info text, the report layout, the graphs on the reference, the validation
 * messages and their order, and the corr and sim figures a detection prints. SignIt and DetectIt
 * wrap the runs and fail the test on a false return. Figures reads the two numbers back out of a
 * report, and Sox runs the external sox program between files. The conformance test signs real
 * music, saves it, transforms it with sox and detects again from disk, comparing the right key
 * with a wrong one.
 */
#include "core/modules/applications/watermark/Watermarking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>

#include "core/modules/applications/watermark/WatermarkSign.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Two tones plus Gaussian noise from a fixed seed, so every run sees the same samples; the name
// "music" becomes the prefix of every output name.
std::unique_ptr<Wav> Music(int64_t n) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 300);
    for (int64_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        s[static_cast<size_t>(i)] = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265 * 523 * t) +
                                                         3000 * std::sin(2 * 3.14159265 * 1568 * t) + noise(rng));
    }
    auto w = MakeWav16(s, 1, 44100);
    w->m_name = "music";
    return w;
}

SigningOutputs SignIt(const Wav& input, int key = kDefaultPublicKey, int gain = 0) {
    SigningOutputs out;
    std::string error;
    // Printing error beside the failed EXPECT shows why the run was refused.
    EXPECT_TRUE(RunSigning(input, SigningSettings{key, gain}, {}, out, error)) << error;
    return out;
}

DetectionOutputs DetectIt(const Wav& input, const DetectionSettings& s, const Wav* stored) {
    DetectionOutputs out;
    std::string error;
    EXPECT_TRUE(RunDetection(input, s, stored, {}, out, error)) << error;
    return out;
}

// corr and sim of a detection report.
std::pair<double, double> Figures(const std::string& report) {
    // The offsets 8 and 7 skip the markers "corr\t\t\t:" and "sim\t\t\t:" so atof starts at the
    // number. A missing marker gives NaN, which fails every later comparison and isfinite check.
    const size_t c = report.find("corr\t\t\t:"), s = report.find("sim\t\t\t:");
    if (c == std::string::npos || s == std::string::npos) return {NAN, NAN};
    return {std::atof(report.c_str() + c + 8), std::atof(report.c_str() + s + 7)};
}

bool Sox(const std::string& in, const std::string& out, const std::string& effects) {
    // -D turns off dithering so the file changes only by the requested effects, and -q silences
    // progress output. The paths are quoted, stderr is discarded, and success means exit status 0.
    const std::string cmd = "sox -D -q '" + in + "' '" + out + "' " + effects + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

TEST(WatermarkModule, SigningMakesReferenceWatermarkedAndWatermarkWithTheReport) {
    const auto input = Music(44100);
    const SigningOutputs out = SignIt(*input, 77, 3);
    ASSERT_TRUE(out.reference && out.watermarked && out.watermark && out.stored);
    EXPECT_EQ(out.reference->m_name, "music (DWM) Copy of Reference");
    EXPECT_EQ(out.watermarked->m_name, "music (DWM) Watermarked Signal");
    EXPECT_EQ(out.watermark->m_name, "music (DWM) Watermark");
    EXPECT_EQ(out.watermark->GetKind(), WavKindDifference);
    // rfind at position 0 can only match at the start, so this checks that the report begins with
    // exactly these lines.
    EXPECT_EQ(out.report.rfind("DWM module has been applied :\r\n\r\nParameters:\r\nWatermark\t: Signing\r\n"
                               "Public Key\t: 77\r\nWatermark Gain\t: 3 dB\r\n\r\nResults:\r\nSNR\t\t: ",
                               0),
              0u);
    EXPECT_NE(out.report.find("\r\nLSD\t\t: "), std::string::npos);
    EXPECT_NE(out.report.find("\r\nPEAQ\t\t: "), std::string::npos);
    // The watermark carries the report plus a trailing line, while the watermarked signal carries
    // the report alone.
    EXPECT_EQ(out.watermark->m_info, out.report + "\r\n\r\nGenerated with Public Key");
    EXPECT_EQ(out.watermarked->m_info, out.report);
    // The stored copy, which later detections are given, must equal the watermarked output.
    EXPECT_EQ(SamplesOf(*out.stored), SamplesOf(*out.watermarked));
    const Wav& r = *out.reference;
    ASSERT_EQ(r.m_graphCount[SegmentSetTime], 4);
    EXPECT_TRUE(r.m_tilePopups);
    // Worked count: (44100 - 128 + 383) / 384 rounds (44100 - 128) / 384 = 114.5 up to 115
    // segments.
    EXPECT_EQ(r.m_segmentCount[SegmentSetTime], static_cast<uint32_t>((44100 - 128 + 383) / 384));
    EXPECT_EQ(r.m_graphs[SegmentSetTime][3].m_title, "Spectrum, Masking Thresholds and the Colored Noise");
    EXPECT_EQ(r.m_graphs[SegmentSetTime][3].m_curves[1].m_label, "Global Masking Threashold");
    EXPECT_EQ(r.m_graphs[SegmentSetTime][1].m_curves[0].m_style, TrackStyleBar);
    EXPECT_EQ(r.m_graphs[SegmentSetTime][0].m_pointsPerSegment, 384);
    EXPECT_EQ(r.m_graphs[SegmentSetTime][2].m_title, "Decimated Tonal\\non Tonal components and Spectrum");
    // The generated noise of frame 3 is in the graph, scaled to 16 bits.
    const int16_t* prn = r.m_graphs[SegmentSetTime][0].m_curves[0].m_segments[3];
    EXPECT_GT(*std::max_element(prn, prn + 384), 1000);

    // 512 samples: the problem lines, an unchanged copy and a silent watermark.
    const auto tiny = Music(512);
    // The too-short signal still returns true. The error lands in the report, and the outputs are
    // an unchanged copy and an all-zero watermark.
    const SigningOutputs t = SignIt(*tiny);
    EXPECT_NE(t.report.find("Error!!!\r\n\r\nThe signal is too short to be signed"), std::string::npos);
    EXPECT_EQ(SamplesOf(*t.watermarked), SamplesOf(*tiny));
    for (int v : SamplesOf(*t.watermark)) ASSERT_EQ(v, 0);
}

TEST(WatermarkModule, ValidationOrderOneCasePerBox) {
    TempDir dir;
    const auto input = Music(4000);
    const SigningOutputs signedOut = SignIt(*input);
    const std::string eightBit = (dir.Path() / "eight.wav").string();
    ASSERT_TRUE(MakeWav8(std::vector<uint8_t>(3000, 128), 1, 44100)->SaveFile(eightBit));

    // Each case breaks the field under test and often a later one too, such as the key with gain
    // 5000 or the threshold with correlation off. The expected message proves which check runs
    // first and that disabled options are still validated. stored chooses whether the signed copy
    // is offered at all.
    struct Case {
        const char* what;
        std::function<void(DetectionSettings&)> change;
        bool stored;
        std::string box;
    } cases[] = {
        {"nothing signed", [](DetectionSettings&) {}, false,
         "Please Sign before Detection, Or enter the path for a Watermarked file"},
        {"empty path", [](DetectionSettings& s) { s.sourceIndex = 1; }, true,
         "Please Sign before Detection, Or enter the path for a Watermarked file"},
        {"key", [](DetectionSettings& s) { s.publicKey = 32768; s.gainDb = 5000; }, true,
         "Please enter a public key in the range 0..32767"},
        {"gain", [](DetectionSettings& s) { s.gainDb = -1001; s.partialPercent = 0; }, true,
         "Please enter a watermark gain in the range -1000..1000"},
        {"threshold", [](DetectionSettings& s) { s.correlationThreshold = 101; s.useCorrelation = false; }, true,
         "Please enter a percentage in the range 0..100"},
        {"partial", [](DetectionSettings& s) { s.partialPercent = 0; s.lmsShift = 40; }, true,
         "Please enter a percentage in the range 1..100"},
        {"lms off, shift = length", [](DetectionSettings& s) { s.useLms = false; s.lmsShift = 32; }, true,
         "Please enter filter size and shift in the range 0..128, and Size > Shift"},
        {"lms length", [](DetectionSettings& s) { s.lmsLength = 129; }, true,
         "Please enter filter size and shift in the range 0..128, and Size > Shift"},
        {"xcorr", [](DetectionSettings& s) { s.useCrossCorrelation = false; s.xcorrLength = 4097; }, true,
         "Please enter XCOR number of samples in the range 1..4096"},
        {"missing file", [&](DetectionSettings& s) { s.sourceIndex = 1; s.path = (dir.Path() / "none.wav").string(); },
         false, "Could not open the watermarked file"},
        {"8-bit file", [&](DetectionSettings& s) { s.sourceIndex = 1; s.path = eightBit; }, false,
         "The specifications of the watermark file differ from those of the reference wav"},
    };
    for (const Case& c : cases) {
        RecordingNotifier boxes;
        DetectionSettings s;
        c.change(s);
        DetectionOutputs out;
        std::string error;
        // A refused detection must return false, put the message in error, produce no outputs and
        // record nothing through the notifier.
        EXPECT_FALSE(RunDetection(*input, s, c.stored ? signedOut.stored.get() : nullptr, {}, out, error)) << c.what;
        EXPECT_EQ(error, c.box) << c.what;
        EXPECT_FALSE(out.newWatermarked || out.newWatermark || out.suspect) << c.what;
        EXPECT_TRUE(boxes.messages.empty()) << c.what;
    }
    // Signing applies the same key and gain range checks with the same messages.
    for (auto [key, gain, box] : {std::tuple{-1, 0, "Please enter a public key in the range 0..32767"},
                                  std::tuple{0, 1001, "Please enter a watermark gain in the range -1000..1000"}}) {
        SigningOutputs out;
        std::string error;
        EXPECT_FALSE(RunSigning(*input, SigningSettings{key, gain}, {}, out, error));
        EXPECT_EQ(error, box);
    }
}

TEST(WatermarkModule, DetectionOfTheStoredSignalReportsAndDecides) {
    const auto input = Music(30000);
    const SigningOutputs signedOut = SignIt(*input);
    DetectionSettings s;
    // Default settings on the stored signed signal: partial 100 %, similarity and correlation at
    // 50 %, an LMS filter of size 32 and shift 16, and 128 cross-correlation samples, all echoed
    // in the report.
    const DetectionOutputs d = DetectIt(*input, s, signedOut.stored.get());
    EXPECT_NE(d.report.find("Watermark\t\t: Detecting\r\nPartial detection\t\t: 100%\r\nDecision Threshold\t\t: "
                            "\r\nSimilarity OR Correlation\r\n\tSim\t\t: 50%\r\n\tCor\t\t: 50%\r\nUse LMS\t\t\t: YES\r\n"
                            "\tFilter Size\t\t: 32\r\n\tFilter Shift\t\t: 16\r\nUse Cross Correlation\t: YES\r\n"
                            "\tNumber of samples\t: 128\r\n\r\nResults:\r\ncorr\t\t\t:1.000\r\nsim\t\t\t:"),
              std::string::npos)
        << d.report;
    EXPECT_NE(d.report.find("\r\n\r\nWatermark Detected! \r\n\r\n"), std::string::npos);
    // The second (filtered) similarity continues the plain sums and may pass 1.
    const double sim = Figures(d.report).second;
    EXPECT_GE(sim, 0.99);
    EXPECT_LT(sim, 1.2);
    // Without the filter both figures are exactly 1.
    DetectionSettings plain = s;
    // Only the filter changes, so any difference from the first report comes from LMS.
    plain.useLms = false;
    EXPECT_NE(DetectIt(*input, plain, signedOut.stored.get()).report.find("corr\t\t\t:1.000\r\nsim\t\t\t:1.000\r\n"),
              std::string::npos);
    // Detection regenerates a watermarked signal and a watermark from the input and the key, named
    // after the input.
    EXPECT_EQ(d.newWatermarked->m_name, "music (DWM) New Watermarked Signal");
    EXPECT_EQ(d.newWatermark->m_name, "music (DWM) New Watermark");
    // The stored copy is taken before the signed signal gets its last name words.
    EXPECT_EQ(d.suspect->m_name, "music (DWM) Reference Watermarked Signal");
    // The regenerated watermark is the signed one, bit for bit.
    EXPECT_EQ(SamplesOf(*d.newWatermark), SamplesOf(*signedOut.watermark));

    s.publicKey = 4321;
    // A wrong key with both criteria off: both figures must fall near zero, and the threshold line
    // reads None.
    s.useSimilarity = s.useCorrelation = false;
    const DetectionOutputs other = DetectIt(*input, s, signedOut.stored.get());
    const auto [otherCorr, otherSim] = Figures(other.report);
    EXPECT_LT(std::fabs(otherCorr), 0.1);
    EXPECT_LT(std::fabs(otherSim), 0.1);
    EXPECT_NE(other.report.find("Decision Threshold\t\t: None\r\n"), std::string::npos);
    EXPECT_NE(other.report.find("Watermark Detected! "), std::string::npos);  // no criterion: always
}

// Against sox's transformations of a signed music reference.
TEST(WatermarkConformance, SurvivesSoxTransformationsAndStaysInaudible) {
    SKIP_WHEN_SANITIZED();
    SKIP_WITHOUT_SHARED("quality-vectors/peaq");
    // Skipped under sanitizers, without the shared PEAQ vectors, or without sox on the path.
    if (!HaveProgram("sox")) GTEST_SKIP() << "needs sox";
    TempDir dir;
    for (const char* name : {"musicA_mono_ref.wav", "musicB_stereo_ref.wav"}) {
        SCOPED_TRACE(name);
        const std::string original = SharedPath(std::string("quality-vectors/peaq/") + name);
        const std::string ref44 = (dir.Path() / "ref44.wav").string();
        // Both references, the stereo one included, are converted to 44.1 kHz mono before signing.
        ASSERT_TRUE(Sox(original, ref44, "channels 1 rate 44100"));
        const auto input = LoadWavFile(ref44);
        ASSERT_TRUE(input);
        const SigningOutputs signedOut = SignIt(*input);

        // Imperceptibility: the PEAQ grade of the signed signal against the source.
        const size_t at = signedOut.report.find("PEAQ\t\t: ");
        ASSERT_NE(at, std::string::npos);
        // 8 is the length of "PEAQ\t\t: ", so atof reads the ODG grade that follows.
        const double odg = std::atof(signedOut.report.c_str() + at + 8);
        std::cout << name << " PEAQ ODG at 0 dB: " << odg << "\n";
        // At 0 dB the watermark sits at the masking threshold, which the PEAQ
        // model hears (about -3); 12 dB under it, it is inaudible.
        EXPECT_GT(odg, -3.5);
        if (std::string(name) == "musicA_mono_ref.wav") {
            // Only the mono reference is also signed 12 dB below the threshold, where the grade
            // must be near transparent.
            const SigningOutputs quieter = SignIt(*input, kDefaultPublicKey, -12);
            const double odg12 = std::atof(quieter.report.c_str() + quieter.report.find("PEAQ\t\t: ") + 8);
            std::cout << name << " PEAQ ODG at -12 dB: " << odg12 << "\n";
            EXPECT_GT(odg12, -1.0);
        }

        const std::string signedPath = (dir.Path() / "signed.wav").string();
        ASSERT_TRUE(signedOut.watermarked->SaveFile(signedPath));
        // When mustDetect is false, the lowpass and the resampling round trip are run and printed,
        // but their figures go unchecked.
        struct Transform {
            const char* effects;
            bool mustDetect;
        } transforms[] = {
            {"pad 100s", true},       {"vol -1", true}, {"vol 0.5", true}, {"lowpass 8000", false},
            {"rate 48000", false},  // and back below
        };
        for (const Transform& t : transforms) {
            SCOPED_TRACE(t.effects);
            const std::string suspect = (dir.Path() / "suspect.wav").string();
            // pad 100s puts 100 samples of silence in front, vol -1 inverts the polarity and vol
            // 0.5 halves the level; detection must still reach 0.99 on each of these.
            ASSERT_TRUE(Sox(signedPath, suspect, t.effects));
            if (std::string(t.effects) == "rate 48000") {
                const std::string back = (dir.Path() / "back.wav").string();
                ASSERT_TRUE(Sox(suspect, back, "rate 44100"));
                // The round-tripped file replaces the suspect, so detection reads a 44.1 kHz
                // signal again.
                std::rename(back.c_str(), suspect.c_str());
            }
            DetectionSettings s;
            // A sourceIndex of 1 with a path makes detection read the suspect from disk; no stored
            // signal is passed.
            s.sourceIndex = 1;
            s.path = suspect;
            const DetectionOutputs same = DetectIt(*input, s, nullptr);
            const auto [c, sim] = Figures(same.report);
            std::cout << name << " " << t.effects << ": corr " << c << " sim " << sim << "\n";
            if (t.mustDetect) {
                EXPECT_GE(c, 0.99);
                EXPECT_GE(sim, 0.99);
                EXPECT_NE(same.report.find("Watermark Detected! "), std::string::npos);
            }
            // The same suspect under another key must give figures near zero for the transforms
            // that must detect.
            s.publicKey = 4321;
            const DetectionOutputs other = DetectIt(*input, s, nullptr);
            const auto [oc, os] = Figures(other.report);
            std::cout << name << " " << t.effects << ", another key: corr " << oc << " sim " << os << "\n";
            if (t.mustDetect) {
                EXPECT_LT(std::fabs(oc), 0.1);
                EXPECT_LT(std::fabs(os), 0.1);
            }
        }

        // Added white noise at 30, 20 and 10 dB SNR.
        std::mt19937 rng(11);
        const std::vector<int> clean = SamplesOf(*signedOut.watermarked);
        double power = 0;
        for (int v : clean) power += static_cast<double>(v) * v;
        // The mean square of the signed signal, which the noise level is set against.
        power /= static_cast<double>(clean.size());
        for (double snr : {30.0, 20.0, 10.0}) {
            // Noise deviation is sqrt(P / 10^(SNR/10)); at 20 dB it is a tenth of the signal's
            // RMS.
            std::normal_distribution<double> g(0, std::sqrt(power / std::pow(10, snr / 10)));
            std::vector<int16_t> noisy(clean.size());
            for (size_t i = 0; i < clean.size(); ++i)
                noisy[i] = static_cast<int16_t>(std::clamp(std::lround(clean[i] + g(rng)), -32768L, 32767L));
            const std::string path = (dir.Path() / "noisy.wav").string();
            ASSERT_TRUE(MakeWav16(noisy, 1, 44100)->SaveFile(path));
            DetectionSettings s;
            s.sourceIndex = 1;
            s.path = path;
            const auto [c, sim] = Figures(DetectIt(*input, s, nullptr).report);
            std::cout << name << " white noise " << snr << " dB: corr " << c << " sim " << sim << "\n";
            // No detection threshold is set for noise; the figures only have to be finite.
            EXPECT_TRUE(std::isfinite(c) && std::isfinite(sim));
        }
    }
}
