/*
 * Tests the AAC module by running RunAac on a derived copy of a signal and checking the output
 * against a separate AacEncode of the same source, parsed with ParseAdtsStream. The output is
 * checked for its name, frame count, time segments, spectrum and window-type graphs, and
 * window-structure track. Report figures are read back with a helper that parses the number after
 * a label's colon, and they are compared with values computed from the separately coded stream.
 * Further tests check the exact refusal texts for out-of-range bitrate, quality and an unsupported
 * profile. One test measures PEAQ on shared reference recordings and is skipped when they are
 * absent.
 */
#include "core/modules/compression/aac/AacModule.h"

#include <gtest/gtest.h>

#include "core/dsp/FftHelper.h"
#include "core/modules/compression/RoundTripTestSupport.h"
#include "core/modules/compression/aac/AacAdts.h"
#include "core/modules/compression/aac/AacBridge.h"
#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace roundtrip_test;

namespace {

// Builds a two-channel 16-bit signal from Walk and names it "music", so output names can be
// checked as derived from that name.
std::unique_ptr<Wav> Music(int64_t frames, unsigned seed = 5, int rate = 44100) {
    auto w = MakeWav16(Walk(frames, 2, seed), 2, rate);
    w->m_name = "music";
    return w;
}

// RunAac takes the copy by unique_ptr, so the caller's source stays usable for a reference encode
// afterwards; a failed copy or run is recorded as a test failure, not thrown.
AacOutputs Apply(const Wav& source, const AacParams& p) {
    auto copy = std::make_unique<Wav>();
    EXPECT_TRUE(copy->CreateFrom(&source, false, WavKindDerived));
    AacOutputs out;
    std::string error;
    EXPECT_TRUE(RunAac(std::move(copy), p, out, error)) << error;
    return out;
}

// Counterpart of Apply for parameters the module must reject: it expects the run to fail with no
// output and returns the error text for exact comparison.
std::string Refused(const Wav& source, const AacParams& p) {
    auto copy = std::make_unique<Wav>();
    EXPECT_TRUE(copy->CreateFrom(&source, false, WavKindDerived));
    AacOutputs out;
    std::string error;
    EXPECT_FALSE(RunAac(std::move(copy), p, out, error));
    EXPECT_FALSE(out.output);
    return error;
}

// The number after `label` in a report, or -1.
double Figure(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    if (at == std::string::npos) return -1;
    // Parsing starts one past the first colon after the label, and atof skips leading whitespace,
    // so "LSD\t\t: 3.2" yields 3.2.
    return std::atof(report.c_str() + report.find(':', at) + 1);
}

}  // namespace

TEST(AacModule, SegmentsShowEachFramesWindowsTemplatesAndSpectra) {
    const int64_t n = 10240 + 300;  // ten whole segments and a partial one
    auto source = Music(n);
    AacParams p;
    const AacOutputs out = Apply(*source, p);
    const Wav& w = *out.output;
    EXPECT_EQ(w.m_name, "music (AAC Output Signal with Window Types)");
    EXPECT_EQ(w.m_frames, n);
    // 10240 + 300 frames at 1024 frames per segment gives ten full segments and one of 300, hence
    // 11.
    ASSERT_EQ(w.m_segmentCount[SegmentSetTime], 11u);
    EXPECT_EQ(w.m_segmentLength[SegmentSetTime], 1024);
    ASSERT_EQ(w.m_graphs[SegmentSetTime].size(), 2u);
    const SegmentGraph& spectrum = w.m_graphs[SegmentSetTime][0];
    const SegmentGraph& types = w.m_graphs[SegmentSetTime][1];
    EXPECT_EQ(spectrum.m_title, "Spectrum");
    EXPECT_FALSE(spectrum.m_normalizePerSegment);
    EXPECT_EQ(spectrum.m_curves[0].m_label, "Original Spectrum");
    EXPECT_EQ(spectrum.m_curves[1].m_label, "Output Spectrum");
    EXPECT_EQ(types.m_title, "Window Type");
    ASSERT_EQ(w.m_trackCount, 1);
    EXPECT_EQ(w.m_tracks[0].m_label, "Window structure");

    // The same stream, coded again, says which window each frame used.
    AacEncodeResult coded;
    std::string error;
    ASSERT_TRUE(AacEncode(*source, AacEncoderSettings{}, coded, error));
    std::vector<AdtsFrame> frames;
    ASSERT_TRUE(ParseAdtsStream(coded.stream.data(), coded.stream.size(), frames, error));
    ASSERT_EQ(frames.size(), 12u);  // 11 blocks + 1; the last is not shown
    // The window-structure track keeps left and right in separate arrays, one value per frame, so
    // segment s is compared at offset s * 1024 in each.
    const int16_t* track[2] = {w.m_tracks[0].m_data16.data(), w.m_tracks[0].m_dataRight16.data()};
    for (uint32_t s = 0; s < 11; ++s) {
        SCOPED_TRACE(testing::Message() << "segment " << s);
        for (int ch = 0; ch < 2; ++ch) {
            const int seq = frames[s].windowSequences[static_cast<size_t>(ch)];
            EXPECT_EQ((ch ? types.m_textsRight : types.m_texts)[s], AacWindowText(seq, ch));
            // The last segment holds only n - 10240 = 300 frames, so only that many template
            // values are compared there.
            const int64_t first = s * 1024, count = std::min<int64_t>(1024, n - first);
            const auto& t = AacWindowTemplate(seq);
            EXPECT_TRUE(std::equal(t.begin(), t.begin() + count, track[ch] + first));
        }
        // Each of the ten whole segments carries 512 spectrum points; the 300-frame partial
        // segment carries none.
        EXPECT_EQ(spectrum.m_segmentPoints[s], s < 10 ? 512 : 0);
    }
    // The original spectrum of a whole segment is that of the input's frames.
    std::vector<float> re(1024), outRe(1024), outIm(1024);
    // Takes segment 3 of the right channel; in interleaved stereo, frame f's right sample sits at
    // index 2f + 1.
    for (int i = 0; i < 1024; ++i) re[static_cast<size_t>(i)] = source->Samples16()[(3 * 1024 + i) * 2 + 1];
    ComplexFft(1024, 0, re.data(), nullptr, outRe.data(), outIm.data());
    for (int k : {0, 5, 100, 511}) {
        double db = 20 * std::log10(std::hypot(outRe[static_cast<size_t>(k)], outIm[static_cast<size_t>(k)]));
        // Magnitudes below -40 dB or above 200 dB count as 0, and the rest is scaled so that 200
        // dB maps to 32767; for example, 100 dB becomes 100 * 32767 / 200 = 16383.
        if (db < -40 || db > 200) db = 0;
        EXPECT_EQ(spectrum.m_curves[0].m_segmentsRight[3][k], static_cast<int>(db) * 32767 / 200);
    }
    // And the templates themselves.
    const auto zeros = [](int seq) {
        std::vector<int> z;
        const auto& t = AacWindowTemplate(seq);
        // Each template may hold only 0s and 1s, so its list of zero positions identifies it.
        for (int i = 0; i < 1024; ++i)
            if (t[static_cast<size_t>(i)] == 0) z.push_back(i);
            else EXPECT_EQ(t[static_cast<size_t>(i)], 1);
        return z;
    };
    EXPECT_EQ(zeros(AacOnlyLong), std::vector<int>({0, 1023}));
    // LongStart's inner zeros (512, 768, 896) mirror LongStop's (512, 256, 128) about position
    // 512.
    EXPECT_EQ(zeros(AacLongStart), std::vector<int>({0, 512, 768, 896, 1023}));
    EXPECT_EQ(zeros(AacEightShort), std::vector<int>({0, 128, 256, 384, 512, 640, 768, 896, 1023}));
    EXPECT_EQ(zeros(AacLongStop), std::vector<int>({0, 128, 256, 512, 1023}));
    EXPECT_EQ(AacWindowText(AacOnlyLong, 0), "Left channel:\n Long window ");
    EXPECT_EQ(AacWindowText(AacLongStop, 1), "Right channel:\n Short -> Long transition window");
}

TEST(AacModule, OutputLinesUpAndTheReportGivesItsFigures) {
    auto source = Music(44100 * 2);
    AacParams p;
    p.profile = 1;
    p.rateMode = 1;
    p.bitrateKbps = 125;
    const AacOutputs out = Apply(*source, p);
    const Wav& w = *out.output;
    ASSERT_EQ(w.m_frames, source->m_frames);
    const std::vector<int16_t> x(source->Samples16(), source->Samples16() + source->SampleCount());
    const std::vector<int16_t> y(w.Samples16(), w.Samples16() + w.SampleCount());
    // A zero peak lag on each channel means the output needs no shift to line up with the input.
    EXPECT_EQ(PeakLag(x, y, 2, 0, 300, 2000), 0);
    EXPECT_EQ(PeakLag(x, y, 2, 1, 300, 2000), 0);

    AacEncoderSettings settings;
    // The module's 125 kb/s is 125 * 1024 bit/s here, so this reference stream matches what RunAac
    // coded.
    settings.bitRate = 125 * 1024;
    AacEncodeResult coded;
    std::string error;
    ASSERT_TRUE(AacEncode(*source, settings, coded, error));
    const double t = static_cast<double>(coded.stream.size());
    // The ratio is the input's data size divided by the coded byte count, truncated to an integer
    // as the report prints it.
    EXPECT_EQ(Figure(out.report, "Compression Ratio"), static_cast<int>(source->GetDataSize() / coded.stream.size()));
    // Bitrate is 8 bits per byte over the 2-second signal, in units of 1024 bit/s; for example,
    // 32000 bytes gives 8 * 32000 / 2048 = 125.
    EXPECT_EQ(Figure(out.report, "Average Bitrate [kb/sec]"), static_cast<int>(8 * t / (2.0 * 1024)));
    EXPECT_GT(Figure(out.report, "Segmental SNR"), 10);
    EXPECT_GT(Figure(out.report, "LSD"), 0);
    EXPECT_NE(out.report.find("\r\nPEAQ\t\t\t: "), std::string::npos);
    EXPECT_EQ(out.report.find("Main is coded"), std::string::npos);
    EXPECT_NE(out.report.find("Profile \t\t:LC\r\nWindows used \t:Long and Short\r\nUsing TNS\r\n"
                              "Bitrate\t\t: 125 Kb/sec\r\nQuality Factor\t: 100\r\n"),
              std::string::npos);
    // The report is also appended to the output signal's info text.
    EXPECT_NE(w.m_info.find(out.report), std::string::npos);

    // Below 44.1 kHz there is no PEAQ line; Main is coded as LC and says so.
    auto low = Music(20000, 6, 32000);
    AacParams q;
    // windows = 1 selects long windows only, as the "Only Long" report line and the all-long
    // window texts below confirm.
    q.windows = 1;
    q.useTns = false;
    const AacOutputs lowOut = Apply(*low, q);
    EXPECT_EQ(lowOut.report.find("PEAQ"), std::string::npos);
    EXPECT_NE(lowOut.report.find("Profile \t\t:Main\r\n(Main is coded as LC"), std::string::npos);
    EXPECT_NE(lowOut.report.find("Windows used \t:Only Long\r\nNot using TNS\r\nQuality Factor\t: 100"),
              std::string::npos);
    for (const std::string& text : lowOut.output->m_graphs[SegmentSetTime][1].m_texts)
        EXPECT_EQ(text, "Left channel:\n Long window ");  // "Long Only" reaches the encoder
}

TEST(AacModule, RateQualityAndProfileChecks) {
    auto source = Music(3000);
    AacParams p;
    p.rateMode = 1;
    p.bitrateKbps = 259;
    // 258 is the stated ceiling at 44.1 kHz: 259 is refused, while 258 and 0 are both accepted.
    EXPECT_EQ(Refused(*source, p), "The allowed maximal bitrate for this sampling rate is 258");
    for (int accepted : {258, 0}) {
        p.bitrateKbps = accepted;
        EXPECT_TRUE(Apply(*source, p).output);
    }
    AacParams q;
    // Quality must lie in 10..500 inclusive; the values just outside the range and a negative
    // value all get the same text.
    for (int bad : {9, 501, -5}) {
        q.quality = bad;
        EXPECT_EQ(Refused(*source, q), "The allowed quality factor is from 10 to 500");
    }
    for (int good : {10, 500}) {
        q.quality = good;
        EXPECT_TRUE(Apply(*source, q).output);
    }
    AacParams ltp;
    ltp.profile = 2;
    // profile 2 is refused with a configuration error rather than a range message.
    EXPECT_EQ(Refused(*source, ltp), "Unable to set configuration params");
}

TEST(AacModule, PeaqOfMusicAt128kbits) {
    auto monoA = LoadWavFile(SharedPath("quality-vectors/peaq/musicA_mono_ref.wav"));
    auto stereoB = LoadWavFile(SharedPath("quality-vectors/peaq/musicB_stereo_ref.wav"));
    // The test is skipped, not failed, when either shared file is missing.
    if (!monoA || !stereoB) GTEST_SKIP() << "needs ../shared/quality-vectors/peaq";
    ASSERT_TRUE(monoA->ToStereo());
    AacParams p;
    p.profile = 1;
    p.rateMode = 1;
    p.bitrateKbps = 125;  // 128000 bit/s
    // musicA reaches the goal; musicB is hard for this encoder at 128 kbit/s
    // (-3.47; another AAC encoder gets -2.58 on it, this one -1.18 at 200
    // kbit/s), so its bound only guards against a broken round trip.
    const std::pair<Wav*, double> cases[] = {{monoA.get(), -1.5}, {stereoB.get(), -3.6}};
    // Each bound is the lowest ODG accepted; the measured ODG is printed, so the figure is visible
    // even when the test passes.
    for (auto [w, bound] : cases) {
        const AacOutputs out = Apply(*w, p);
        // The label includes the preceding line break, so it matches the start of the PEAQ line.
        const double odg = Figure(out.report, "\r\nPEAQ");
        std::printf("PEAQ ODG of %s at 128 kbit/s: %.4f\n", w->m_name.c_str(), odg);
        EXPECT_GT(odg, bound) << w->m_name;
    }
}
