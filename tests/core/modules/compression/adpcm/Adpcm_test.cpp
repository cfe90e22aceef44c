/*
 * Tests the ADPCM module's coders CodeG726 and CodeIma and its entry point RunAdpcm. Each coder
 * runs on a derived copy plus a blank prediction-error signal, and its output is compared sample
 * for sample with the one-channel references from AdpcmTestSupport, first in mono and then in
 * stereo. Matching the references in stereo shows that each channel is coded from a fresh state.
 * The RunAdpcm tests cover output names, the exact report and how it is appended to each output's
 * info, 8-bit sources (widened, coded, then narrowed), and empty input. A replaceable allocation
 * gate fails each allocation in turn, checking that every failure stops the run with one error
 * text and no outputs.
 */
#include "core/modules/compression/adpcm/Adpcm.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/modules/compression/adpcm/AdpcmTestSupport.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/measures/QualityMeasures.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace adpcm_test;

namespace {

// A pair of a coded copy and its blank prediction-error signal, as Apply makes them.
struct Coded {
    std::unique_ptr<Wav> reconstructed, error;
    // The error signal is created from the reconstructed copy with the second argument true,
    // giving the blank signal of the same shape that the coders fill.
    explicit Coded(const Wav& source) : reconstructed(std::make_unique<Wav>()), error(std::make_unique<Wav>()) {
        EXPECT_TRUE(reconstructed->CreateFrom(&source, false, WavKindDerived));
        EXPECT_TRUE(error->CreateFrom(reconstructed.get(), true, WavKindDerived));
    }
};

// Interleaves two channels into an 8 kHz stereo signal; right must be at least as long as left.
std::unique_ptr<Wav> Interleave(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    std::vector<int16_t> s;
    for (size_t i = 0; i < left.size(); ++i) {
        s.push_back(left[i]);
        s.push_back(right[i]);
    }
    return MakeWav16(s, 2, 8000);
}

// Fails the allocation numbered `failAt` (from 0) and counts every request.
struct GateScope {
    int failAt;
    int asked = 0;
    AdpcmAllocationGate previous;
    explicit GateScope(int failAt) : failAt(failAt) {
        // Each request increments asked, and the gate refuses only the request whose index equals
        // failAt, so failAt 0 fails the first one; the earlier gate is saved and restored in the
        // destructor.
        previous = SetAdpcmAllocationGate([this] { return asked++ != this->failAt; });
    }
    ~GateScope() { SetAdpcmAllocationGate(previous); }
};

}  // namespace

TEST(AdpcmG726, EveryRateAndLawCodesEachChannelFromResetWithItsTracks) {
    const std::vector<int16_t> left = codec_test::SpeechLike(1601, 3);
    const std::vector<int16_t> right = codec_test::Noise(1601, 3000.0, 4);
    // Bit depths 2..5 are each tried with both companding laws, eight combinations in all.
    for (int bits = 2; bits <= 5; ++bits) {
        for (bool muLaw : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << (muLaw ? "mu-law" : "A-law"));
            // Mono: the coders' own values, unscaled.
            auto mono = MakeWav16(left);
            Coded m(*mono);
            ASSERT_TRUE(CodeG726(*m.reconstructed, *m.error, bits, muLaw));
            const G726Channel l = CodeChannelG726(left, bits, muLaw);
            // Mono output must equal the direct coder's values exactly, so any extra scaling would
            // show.
            EXPECT_EQ(ChannelOf(*m.reconstructed, 0), l.decoded);
            EXPECT_EQ(ChannelOf(*m.error, 0), l.difference);
            ASSERT_EQ(m.error->m_trackCount, 2);
            EXPECT_EQ(m.error->m_mainLabel, "Prediction Error");
            EXPECT_EQ(m.error->m_tracks[0].m_label, "Scale Factor");
            EXPECT_EQ(m.error->m_tracks[1].m_label, "Speed Control");
            for (const WavTrack& t : m.error->m_tracks) {
                EXPECT_EQ(t.m_style, TrackStyleSteps);
                EXPECT_FALSE(t.HasRight());
            }
            EXPECT_EQ(TrackOf(*m.error, 0), l.scale);
            EXPECT_EQ(TrackOf(*m.error, 1), l.speed);

            // Stereo: each channel on its own, as if it were a mono signal.
            auto stereo = Interleave(left, right);
            Coded s(*stereo);
            ASSERT_TRUE(CodeG726(*s.reconstructed, *s.error, bits, muLaw));
            const G726Channel r = CodeChannelG726(right, bits, muLaw);
            // Stereo left must match the mono reference exactly, which holds only if each channel
            // starts from reset and the right channel leaves no state behind in the left's.
            EXPECT_EQ(ChannelOf(*s.reconstructed, 0), l.decoded);
            EXPECT_EQ(ChannelOf(*s.reconstructed, 1), r.decoded);
            EXPECT_EQ(ChannelOf(*s.error, 0), l.difference);
            EXPECT_EQ(ChannelOf(*s.error, 1), r.difference);
            ASSERT_EQ(s.error->m_trackCount, 2);
            EXPECT_EQ(TrackOf(*s.error, 0), l.scale);
            // The right channel's values live in the right half of the same tracks, so the track
            // count stays 2.
            EXPECT_EQ(TrackOf(*s.error, 0, true), r.scale);
            EXPECT_EQ(TrackOf(*s.error, 1), l.speed);
            EXPECT_EQ(TrackOf(*s.error, 1, true), r.speed);
        }
    }
}

TEST(AdpcmG726, SilenceKeepsTheScaleFactorAtItsFloor) {
    // 400 zero samples over 2 channels make 200 frames, hence 200 scale-factor values per channel.
    auto silence = MakeWav16(std::vector<int16_t>(400, 0), 2);
    Coded c(*silence);
    ASSERT_TRUE(CodeG726(*c.reconstructed, *c.error, 4, true));
    for (int ch = 0; ch < 2; ++ch) {
        // The scale factor holds one constant value through the silence, while speed control
        // climbs from the first frame to the last.
        EXPECT_EQ(TrackOf(*c.error, 0, ch == 1), std::vector<int16_t>(200, 544));
        const std::vector<int16_t> speed = TrackOf(*c.error, 1, ch == 1);
        EXPECT_GT(speed.back(), speed.front());
    }
    // Coded silence stays near zero: the prediction error is within 2 and the output within 8 in
    // magnitude.
    for (int v : SamplesOf(*c.error)) EXPECT_LE(std::abs(v), 2);
    for (int v : SamplesOf(*c.reconstructed)) EXPECT_LE(std::abs(v), 8);
}

TEST(AdpcmIma, EachChannelFromAClearedStateAndAnOddLastFrameKeepsItsSample) {
    // Frame counts 1 and 1001 are odd and exercise the uncoded last sample; 2 is the smallest even
    // case.
    for (int frames : {1, 2, 1001}) {
        SCOPED_TRACE(frames);
        const std::vector<int16_t> left = codec_test::SpeechLike(frames, 5);
        std::vector<int16_t> right = codec_test::Overload(frames);
        const ImaChannel l = CodeChannelIma(left), r = CodeChannelIma(right);

        auto mono = MakeWav16(left);
        Coded m(*mono);
        ASSERT_TRUE(CodeIma(*m.reconstructed, *m.error));
        EXPECT_EQ(ChannelOf(*m.reconstructed, 0), l.decoded);
        EXPECT_EQ(ChannelOf(*m.error, 0), l.error);
        ASSERT_EQ(m.error->m_trackCount, 1);
        EXPECT_EQ(m.error->m_mainLabel, "Prediction Error");
        EXPECT_EQ(m.error->m_tracks[0].m_label, "Step Size");
        EXPECT_EQ(m.error->m_tracks[0].m_style, TrackStyleSteps);
        EXPECT_EQ(TrackOf(*m.error, 0), l.step);

        auto stereo = Interleave(left, right);
        Coded s(*stereo);
        ASSERT_TRUE(CodeIma(*s.reconstructed, *s.error));
        EXPECT_EQ(ChannelOf(*s.reconstructed, 0), l.decoded);
        EXPECT_EQ(ChannelOf(*s.reconstructed, 1), r.decoded);
        EXPECT_EQ(ChannelOf(*s.error, 0), l.error);
        EXPECT_EQ(ChannelOf(*s.error, 1), r.error);
        EXPECT_EQ(TrackOf(*s.error, 0), l.step);
        EXPECT_EQ(TrackOf(*s.error, 0, true), r.step);

        if (frames % 2 == 1) {
            // The last frame gets no code: the source's sample stays, while its
            // error and step are reported like every other frame's.
            EXPECT_EQ(ChannelOf(*s.reconstructed, 1).back(), right.back());
            EXPECT_EQ(ChannelOf(*m.reconstructed, 0).back(), left.back());
            EXPECT_EQ(TrackOf(*m.error, 0).back(), l.step.back());
            // The last step is a computed value, not the zero it was initialised to.
            EXPECT_NE(l.step.back(), 0);
        }
    }
}

TEST(AdpcmRun, G726NamesReportAndOutputs) {
    const std::vector<int16_t> speech = codec_test::SpeechLike(4000, 7);
    auto src = MakeWav16(speech, 1, 8000);
    src->m_name = "speech";
    src->m_info = "loaded\r\n";
    AdpcmOutputs out;
    std::string error;
    // {G726, 2, false} selects 2 bits with A-law, as the report's Companding line shows.
    ASSERT_TRUE(RunAdpcm(*src, {AdpcmMethod::G726, 2, false}, out, error));
    ASSERT_TRUE(out.reconstructed && out.predictionError && out.difference);

    Wav& rec = *out.reconstructed;
    EXPECT_EQ(rec.m_name, "speech (ADPCM) G.726, 2 bits per sample");
    EXPECT_EQ(out.predictionError->m_name, "speech (ADPCM) G.726 Prediction Error, Scale Factor & Speed Control");
    EXPECT_EQ(out.difference->m_name, "(DIFF) speech (ADPCM) G.726, 2 bits per sample");
    EXPECT_EQ(rec.GetKind(), WavKindDerived);
    EXPECT_EQ(out.predictionError->GetKind(), WavKindDerived);
    EXPECT_EQ(out.difference->GetKind(), WavKindDifference);

    // The expected report is rebuilt from the same measure functions, which pins the exact labels,
    // tabs and CRLF breaks; LSD takes arguments 180 and 0.
    const std::string report =
        "ADPCM module has been applied :\r\n\r\nParameters:\r\nEncoder/Decoder\t: G.726\r\n"
        "Companding\t: A-Law\r\nBits/sample\t: 2\r\n\r\nResults:\r\nSNR\t\t: " +
        ComputeSnrText(src.get(), &rec) + "\r\nLSD\t\t: " + ComputeLsdText(src.get(), &rec, 180, 0) +
        "\r\nPESQMOS\t: " + ComputePesqText(src.get(), &rec);
    EXPECT_EQ(out.report, report);
    EXPECT_NE(out.report.find("PESQMOS\t: "), std::string::npos);
    EXPECT_EQ(out.report.find("Error"), std::string::npos);  // every measure applies to 8 kHz 16-bit speech
    EXPECT_EQ(rec.m_info, "loaded\r\n" + report);
    EXPECT_EQ(out.predictionError->m_info, "loaded\r\n" + report);
    // The difference signal's info places a DIFF header between the source's info and the report.
    EXPECT_EQ(out.difference->m_info, "loaded\r\nDIFF:\r\n\r\n" + report);

    const G726Channel direct = CodeChannelG726(speech, 2, false);
    EXPECT_EQ(ChannelOf(rec, 0), direct.decoded);
    const std::vector<int> s = SamplesOf(*src), r = SamplesOf(rec), d = SamplesOf(*out.difference);
    // Each difference sample equals the source sample minus the reconstructed one.
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(d[i], s[i] - r[i]);
    EXPECT_EQ(SamplesOf(*src), std::vector<int>(speech.begin(), speech.end()));  // untouched
    EXPECT_EQ(src->m_name, "speech");

    // 5 bits with true selects µ-law, which the report's parameter block names.
    ASSERT_TRUE(RunAdpcm(*src, {AdpcmMethod::G726, 5, true}, out, error));
    EXPECT_EQ(out.reconstructed->m_name, "speech (ADPCM) G.726, 5 bits per sample");
    EXPECT_NE(out.report.find("Encoder/Decoder\t: G.726\r\nCompanding\t: µ-Law\r\nBits/sample\t: 5\r\n\r\n"),
              std::string::npos);
}

TEST(AdpcmRun, ImaNamesAndReport) {
    auto src = MakeWav16(codec_test::SpeechLike(801, 9), 1, 16000);
    src->m_name = "s";
    AdpcmOutputs out;
    std::string error;
    // IMA is given 3 bits here but names 4 bits per sample, and its report has no Companding or
    // Bits lines.
    ASSERT_TRUE(RunAdpcm(*src, {AdpcmMethod::Ima, 3, true}, out, error));
    EXPECT_EQ(out.reconstructed->m_name, "s (ADPCM) IMA, 4 bits per sample");
    EXPECT_EQ(out.predictionError->m_name, "s (ADPCM) IMA Prediction Error & Step Size");
    EXPECT_EQ(out.difference->m_name, "(DIFF) s (ADPCM) IMA, 4 bits per sample");
    EXPECT_EQ(out.report.substr(0, out.report.find("SNR")),
              "ADPCM module has been applied :\r\n\r\nParameters:\r\nEncoder/Decoder\t: IMA\r\n\r\nResults:\r\n");
    // 801 frames is odd, so the last reconstructed sample is the source's own.
    EXPECT_EQ(SamplesOf(*out.reconstructed).back(), SamplesOf(*src).back());
    EXPECT_EQ(out.predictionError->m_trackCount, 1);
}

TEST(AdpcmRun, EightBitStereoIsCodedWidenedAndNarrowedBack) {
    std::vector<uint8_t> bytes;
    const std::vector<int16_t> speech = codec_test::SpeechLike(1200, 11);
    for (size_t i = 0; i < speech.size(); ++i) {
        // The left channel carries the speech shifted to unsigned 8-bit; the right is a falling
        // ramp, so the two channels differ.
        bytes.push_back(static_cast<uint8_t>((speech[i] >> 8) + 128));
        bytes.push_back(static_cast<uint8_t>(255 - i % 256));
    }
    auto src = MakeWav8(bytes, 2, 8000);
    for (AdpcmMethod method : {AdpcmMethod::G726, AdpcmMethod::Ima}) {
        AdpcmOutputs out;
        std::string error;
        ASSERT_TRUE(RunAdpcm(*src, {method, 4, false}, out, error));
        // The reconstruction is narrowed back to the source's 8 bits, while the prediction error
        // stays 16-bit.
        EXPECT_EQ(out.reconstructed->m_bitsPerSample, 8);
        EXPECT_EQ(out.reconstructed->m_channels, 2);
        EXPECT_EQ(out.predictionError->m_bitsPerSample, 16);
        EXPECT_EQ(out.predictionError->m_channels, 2);
        ASSERT_TRUE(out.difference);
        EXPECT_EQ(out.difference->m_bitsPerSample, 8);
        for (const WavTrack& t : out.predictionError->m_tracks) EXPECT_TRUE(t.HasRight());

        // The same coding as of the widened copy, narrowed.
        auto wide = MakeWav8(bytes, 2, 8000);
        ASSERT_TRUE(wide->To16Bit());
        Coded c(*wide);
        ASSERT_TRUE(method == AdpcmMethod::G726 ? CodeG726(*c.reconstructed, *c.error, 4, false)
                                                : CodeIma(*c.reconstructed, *c.error));
        EXPECT_EQ(SamplesOf(*out.predictionError), SamplesOf(*c.error));
        ASSERT_TRUE(c.reconstructed->To8Bit());
        EXPECT_EQ(SamplesOf(*out.reconstructed), SamplesOf(*c.reconstructed));
        EXPECT_NE(out.report.find("PESQMOS\t: Error"), std::string::npos);  // PESQ takes 16-bit signals only
    }
}

TEST(AdpcmRun, EveryFailedAllocationStopsWithTheBoxTextAndNoOutputs) {
    struct Case {
        const char* what;
        std::unique_ptr<Wav> source;
        AdpcmMethod method;
    };
    std::vector<Case> cases;
    cases.push_back({"G.726 mono", MakeWav16(codec_test::SpeechLike(300)), AdpcmMethod::G726});
    cases.push_back({"G.726 stereo", MakeWav16(codec_test::SpeechLike(300), 2), AdpcmMethod::G726});
    cases.push_back({"IMA mono 8-bit", MakeWav8(std::vector<uint8_t>(301, 140)), AdpcmMethod::Ima});
    cases.push_back({"IMA stereo", MakeWav16(codec_test::SpeechLike(300), 2), AdpcmMethod::Ima});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> before = SamplesOf(*c.source);
        int needed = 0;
        // failAt rises until a run asks for no more than failAt allocations, meaning every request
        // passed; the cap of 20 stops a run that never finishes.
        for (int failAt = 0;; ++failAt) {
            ASSERT_LT(failAt, 20);
            GateScope gate(failAt);
            AdpcmOutputs out;
            std::string error;
            const bool ok = RunAdpcm(*c.source, {c.method, 3, false}, out, error);
            // asked <= failAt means the refused index was never reached.
            if (gate.asked <= failAt) {  // every allocation went through
                EXPECT_TRUE(ok);
                needed = failAt;
                break;
            }
            EXPECT_FALSE(ok) << "allocation " << failAt;
            EXPECT_EQ(error, "Could not allocate memory for the new signal");
            EXPECT_FALSE(out.reconstructed || out.predictionError || out.difference);
            EXPECT_TRUE(out.report.empty());
            // Nothing is asked for after a failure.
            EXPECT_EQ(gate.asked, failAt + 1);
        }
        // Each case needs at least five allocations, so at least five distinct failure points were
        // checked.
        EXPECT_GE(needed, 5);
        // The source samples are unchanged after all the failed runs.
        EXPECT_EQ(SamplesOf(*c.source), before);
    }
}

TEST(AdpcmRun, AnEightBitSourceThatCannotBeWidenedIsNotCoded) {
    auto src = MakeWav8({0, 255, 128, 17}, 1, 8000);
    for (AdpcmMethod method : {AdpcmMethod::G726, AdpcmMethod::Ima}) {
        GateScope gate(1);  // the first request copies the source, the second widens the copy
        AdpcmOutputs out;
        std::string error;
        EXPECT_FALSE(RunAdpcm(*src, {method, 3, false}, out, error));
        EXPECT_EQ(error, "Could not allocate memory for the new signal");
        // Exactly two requests are made: the failed widening stops the run before anything more is
        // asked for.
        EXPECT_EQ(gate.asked, 2);
        EXPECT_FALSE(out.reconstructed);
    }
}

TEST(AdpcmRun, ASignalWithoutFramesGivesEmptyOutputs) {
    for (AdpcmMethod method : {AdpcmMethod::G726, AdpcmMethod::Ima}) {
        // An empty stereo source still yields outputs of zero frames; the prediction error keeps
        // its label, but no track holds data.
        auto src = MakeWav16({}, 2, 8000);
        AdpcmOutputs out;
        std::string error;
        ASSERT_TRUE(RunAdpcm(*src, {method, 3, false}, out, error));
        EXPECT_EQ(out.reconstructed->m_frames, 0);
        EXPECT_EQ(out.predictionError->m_frames, 0);
        EXPECT_EQ(out.predictionError->m_mainLabel, "Prediction Error");
        for (const WavTrack& t : out.predictionError->m_tracks) EXPECT_FALSE(t.HasData());
    }
}
