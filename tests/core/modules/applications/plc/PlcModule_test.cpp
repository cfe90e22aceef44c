// One Apply of the Packet Loss Concealment module without its dialog: the
// outputs, their names and tracks, the report and the refusals.
#include "core/modules/applications/plc/PlcModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/modules/compression/adpcm/G711.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

namespace {

using testing_support::MakeWav16;

// Copies the values of track t of the signal. The tracks are indexed in the order the module adds
// them, so 0 is "Synthetic", 1 is the first pitch period and 2 is the second, as the label list
// below shows.
std::vector<int16_t> TrackValues(const Wav& w, int t) { return w.m_tracks[t].m_data16; }

// Joins each label with its style number, as in "Synthetic:6", so one comparison checks both the
// names and the styles.
std::vector<std::string> TrackLabels(const Wav& w) {
    std::vector<std::string> labels;
    for (const WavTrack& t : w.m_tracks) labels.push_back(t.m_label + ":" + std::to_string(t.m_style));
    return labels;
}

// Copies m_frames samples from Samples16(). The signals in these tests are built from one vector
// of samples, so this is the whole signal.
std::vector<int16_t> Samples(const Wav& w) { return {w.Samples16(), w.Samples16() + w.m_frames}; }

TEST(PlcModule, NoLossGivesEqualSignalsAndTheReport) {
    const std::vector<int16_t> speech = codec_test::SpeechLike(8001, 8);
    auto input = MakeWav16(speech);
    input->m_name = "talk";
    input->m_info = "from a file\r\n";
    PlcSettings s;
    s.probability = 0.0;
    PlcOutputs out;
    std::string error;
    ASSERT_TRUE(RunPlcModule(*input, s, out, error));
    ASSERT_TRUE(out.noisy && out.fixed && out.difference);
    EXPECT_EQ(out.lostFrames, 0);
    EXPECT_EQ(out.noisy->m_name, "talk (PLC) Noisy Signal [Burst noise, P=0.00]");
    EXPECT_EQ(out.fixed->m_name, "talk (PLC) Fixed Signal [Burst noise, P=0.00]");
    EXPECT_EQ(out.difference->m_name, "(DIFF) talk (PLC) Fixed Signal [Burst noise, P=0.00]");
    EXPECT_EQ(out.difference->GetKind(), WavKindDifference);
    EXPECT_EQ(out.noisy->GetKind(), WavKindDerived);

    // With probability 0 no packet is lost. Both outputs are then just the input passed through
    // μ-law encoding and decoding, and the report names that companding.
    std::vector<int16_t> code(speech.size()), decoded(speech.size());
    G711MuLawEncode(8001, speech.data(), code.data());
    G711MuLawDecode(8001, code.data(), decoded.data());
    EXPECT_EQ(Samples(*out.noisy), decoded);
    EXPECT_EQ(Samples(*out.fixed), decoded);
    EXPECT_EQ(Samples(*input), speech);  // the input is left alone

    // Only the fixed part of the report is compared exactly. It runs up to "SNR\t\t: ", because
    // the values that follow depend on the signal. The LSD and PESQMOS lines are only checked to
    // be present.
    const std::string head =
        "PLC module has been applied :\r\n\r\nParameters:\r\nCompanding\t: µ-Law\r\nP\t\t: 0.00\r\n"
        "Noise\t\t: Burst N(3.00,1.00)\r\nAlgorithm\t\t: G.711 Appendix 1\r\n\r\nResults:\r\n"
        "Lost packets\t: 0\r\nLost time\t\t: 0.00 seconds\r\nSNR\t\t: ";
    EXPECT_EQ(out.report.substr(0, head.size()), head);
    EXPECT_NE(out.report.find("\r\nLSD\t\t: "), std::string::npos);
    EXPECT_NE(out.report.find("\r\nPESQMOS\t: "), std::string::npos);
    // The input's own info comes before the report on both signals. On the difference signal the
    // report follows a "DIFF:" heading.
    EXPECT_EQ(out.fixed->m_info, "from a file\r\n" + out.report);
    EXPECT_EQ(out.noisy->m_info, "from a file\r\n" + out.report);
    EXPECT_NE(out.difference->m_info.find("DIFF:\r\n\r\n" + out.report), std::string::npos);
}

TEST(PlcModule, NamesReportAndTracksFollowTheChoices) {
    auto input = MakeWav16(codec_test::SpeechLike(16000, 9));
    input->m_name = "s";
    struct Case {
        int law, model, mode;
        double p;
        const char* tag;
        const char* lines;
        size_t tracks;
    };
    const Case cases[] = {
        {PlcLawA, PlcLossIid, PlcModeAppendixI, 0.25, " [IID noise, P=0.25]",
         "Companding\t: A-Law\r\nP\t\t: 0.25\r\nNoise\t\t: IID\r\nAlgorithm\t\t: G.711 Appendix 1\r\n", 10},
        {PlcLawMu, PlcLossBurst, PlcModeNoOla, 0.1, " [Burst noise, P=0.10]",
         "Noise\t\t: Burst N(3.50,0.25)\r\nAlgorithm\t\t: No OLA\r\n", 4},
        {PlcLawMu, PlcLossIid, PlcModeNoAttenuation, 1.0, " [IID noise, P=1.00]",
         "Algorithm\t\t: No Attenuation\r\n", 10},
        {PlcLawA, PlcLossIid, PlcModeLastPeriod, 0.5, " [IID noise, P=0.50]",
         "Algorithm\t\t: Last Pitch Period\r\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        PlcSettings s;
        s.law = c.law;
        s.model = c.model;
        s.mode = c.mode;
        s.probability = c.p;
        // mu and sigma are set in every case, but they appear in the report only for the burst
        // model.
        s.mu = 3.5;
        s.sigma = 0.25;
        s.seed = 77;
        PlcOutputs out;
        std::string error;
        ASSERT_TRUE(RunPlcModule(*input, s, out, error));
        EXPECT_EQ(out.noisy->m_name, std::string("s (PLC) Noisy Signal") + c.tag);
        EXPECT_EQ(out.fixed->m_name, std::string("s (PLC) Fixed Signal") + c.tag);
        EXPECT_NE(out.report.find(c.lines), std::string::npos);
        // Lost time is expected at 0.01 s per lost packet, so 12 packets would read "0.12
        // seconds". The buffer holds the two lines with room to spare.
        char lostLines[96];
        std::snprintf(lostLines, sizeof lostLines, "Lost packets\t: %lld\r\nLost time\t\t: %.2f seconds\r\n",
                      static_cast<long long>(out.lostFrames), out.lostFrames * 0.01);
        EXPECT_NE(out.report.find(lostLines), std::string::npos);
        EXPECT_GT(out.lostFrames, 0);

        // Tracks on the fixed signal only, main label kept.
        EXPECT_EQ(out.noisy->m_trackCount, 0);
        ASSERT_EQ(out.fixed->m_trackCount, c.tracks);
        EXPECT_EQ(out.fixed->m_mainLabel, "Signal");
        std::vector<std::string> labels = {"Synthetic:6", "1st Pitch Period:4", "2nd Pitch Period:4",
                                           "3rd Pitch Period:4"};
        if (c.tracks == 10)
            labels.insert(labels.end(), {"OLA :  1st:5", "2nd:5", "Offset 1:5", "3rd:5", "Offset 2:5", "End:5"});
        EXPECT_EQ(TrackLabels(*out.fixed), labels);

        // "Synthetic": 80 samples per lost packet; the received signal is
        // silent exactly there.
        const std::vector<int16_t> synthetic = TrackValues(*out.fixed, 0);
        // (The first 30 of a loss in frame 0 fall before the signal.)
        const auto marked = std::count(synthetic.begin(), synthetic.end(), 1);
        // The synthetic track marks at most 80 samples per lost packet and at least 30 fewer. For
        // example, 5 lost packets give between 370 and 400 marked samples.
        EXPECT_GE(marked, out.lostFrames * 80 - 30);
        EXPECT_LE(marked, out.lostFrames * 80);
        const std::vector<int16_t> noisy = Samples(*out.noisy), fixed = Samples(*out.fixed);
        // Where nothing is synthetic, the fixed signal must equal the received one, so concealment
        // changes only the lost samples.
        for (size_t i = 0; i < noisy.size(); ++i) {
            if (synthetic[i]) {
                ASSERT_EQ(noisy[i], 0) << i;
            } else {
                ASSERT_EQ(noisy[i], fixed[i]) << i;
            }
        }
    }
}

TEST(PlcModule, ProbabilityOutsideZeroToOneIsRefused) {
    auto input = MakeWav16(std::vector<int16_t>(800, 100));
    // NaN must be refused just like values slightly outside [0, 1]. A refusal leaves all three
    // outputs unset.
    for (double p : {-0.01, 1.01, std::nan("")}) {
        PlcSettings s;
        s.probability = p;
        PlcOutputs out;
        std::string error;
        EXPECT_FALSE(RunPlcModule(*input, s, out, error));
        EXPECT_EQ(error, "Please enter noise probability between 0 and 1.");
        EXPECT_FALSE(out.noisy || out.fixed || out.difference);
    }
}

TEST(PlcModule, PitchPeriodTracksStayInsideTheSignal) {
    // A run that starts 10 samples in and a loss at 50: the second and third
    // periods would lie before the first sample.
    std::vector<int16_t> loss(200, 0), first(200, 0), second(200, 0), third(200, 0);
    std::fill(loss.begin() + 50, loss.begin() + 130, 1);
    first[10] = 1;
    // The loss covers samples 50 to 129 and the first period starts at 10, so the first period
    // track fills 10..49, 40 samples. The second would lie 40 samples earlier, at -30..9, and is
    // cut to 0..9. The third would lie wholly before sample 0 and stays empty.
    FillPitchPeriodTracks(200, loss.data(), first.data(), second.data(), third.data());
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(first[i], i >= 10 && i < 50) << i;
        EXPECT_EQ(second[i], i < 10) << i;
        EXPECT_EQ(third[i], 0) << i;
    }
}

TEST(PlcModule, ALossInTheSecondFrameKeepsTheTracksInBounds) {
    // A 200 Hz tone has a 40-sample period: its pitch period starts 40
    // samples before the loss, 10 samples into the output.
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 200.0 * i / 8000)));
    auto input = MakeWav16(tone);
    PlcSettings s;
    s.model = PlcLossIid;
    s.probability = 0.5;
    // A seed whose first frame arrives and second is lost.
    for (s.seed = 0;; ++s.seed) {
        PlcLossModel m(s.model, s.probability, 0, 0, s.seed);
        if (m.Next(100) == PlcFrameFate::Received && m.Next(99) == PlcFrameFate::Lost) break;
    }
    PlcOutputs out;
    std::string error;
    ASSERT_TRUE(RunPlcModule(*input, s, out, error));
    const std::vector<int16_t> first = TrackValues(*out.fixed, 1), second = TrackValues(*out.fixed, 2);
    // The synthetic track starts at 50, so the 40-sample period before it spans 10..49. The second
    // period would start at 10 - 40 = -30 and is clipped to samples 0..9. Sample 9 is therefore
    // outside the first period.
    EXPECT_EQ(first[9], 0);
    EXPECT_EQ(std::count(first.begin() + 10, first.begin() + 50, 1), 40);
    EXPECT_EQ(std::count(second.begin(), second.begin() + 10, 1), 10);
    EXPECT_EQ(TrackValues(*out.fixed, 0)[50], 1);  // the loss as put out
    EXPECT_EQ(TrackValues(*out.fixed, 0)[49], 0);
}

}  // namespace
