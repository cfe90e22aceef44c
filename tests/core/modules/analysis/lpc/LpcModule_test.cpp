// The LPC module's run over whole signals and its per-frame displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/modules/analysis/lpc/Lpc10.h"
#include "core/modules/analysis/lpc/LpcModule.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Tables.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// A vowel-like test signal: a 100 Hz pulse train through two resonances.
std::vector<int16_t> Vowel(int n, double gain = 1.0)
{
    // Builds n samples: a pulse every 80 samples, which is 100 Hz at 8000 samples per second,
    // through two second-order resonances in series, with gain scaling the pulse height.
    std::vector<int16_t> s(n);
    double y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (int i = 0; i < n; ++i) {
        double x = (i % 80 == 0) ? 6000.0 * gain : 0.0;
        // y1, y2 and z1, z2 hold the last two outputs of each section. The pole radii are
        // sqrt(0.9) and sqrt(0.8), so each pulse rings and dies away before the next.
        double y = x + 1.6 * y1 - 0.9 * y2;
        y2 = y1;
        y1 = y;
        double z = y + 0.5 * z1 - 0.8 * z2;
        z2 = z1;
        z1 = z;
        // Scaling by 0.2 keeps the ringing near the 16-bit range, and the clamp before the cast
        // makes any overshoot saturate instead of wrapping.
        s[i] = static_cast<int16_t>(std::clamp(z * 0.2, -32768.0, 32767.0));
    }
    return s;
}

// Graphs of the time segment set, in the order the tests index them: 0 coefficients, 1 spectral
// envelope, 2 LAR pipes.
const SegmentGraph& Graph(const Wav& w, int g) { return w.m_graphs[SegmentSetTime][g]; }

// The frame bytes carrying a pitch/voicing code and quiet parameters.
void FrameWithPitchCode(int code, uint8_t* bytes)
{
    // Value-initialised, so every RC code is 0 and only the pitch/voicing code under test and a
    // small RMS code are set.
    lpc10::FrameCodes c{};
    c.pitchVoicing = code;
    c.rms = 20;
    int sync = 0;
    lpc10::WriteChannel(c, sync, bytes);
}

}  // namespace

TEST(LpcModule, RunsEveryMethodOverSignalsOfAnyLength)
{
    struct Case {
        int samples;
        int method;
        const char* suffix;
        const char* prefix;
    } cases[] = {
        {180 * 12, 0, "LPC-10e", "LPC-10e"},
        {181, 1, "AutoCorrelation", "Auto-correlation method"},
        {1000, 2, "Covariance", "Covariance method"},
        {50, 0, "LPC-10e", "LPC-10e"},  // shorter than a frame: the drain frames repeat it, zero-padded
    };
    // The cases cover all three methods and lengths of whole frames, one sample over a frame,
    // several frames with a partial tail, and less than one frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        auto in = MakeWav16(Vowel(c.samples));
        in->m_name = "speech";
        std::string report, error;
        std::unique_ptr<Wav> out = LpcRunMethod(*in, c.method, report, error);
        ASSERT_TRUE(out) << error;
        EXPECT_EQ(out->m_name, std::string("speech (LPC) ") + c.suffix);
        EXPECT_EQ(out->m_frames, in->m_frames);
        // Rounds up to whole frames: 181 gives 2, 1000 gives 6 and 50 gives 1.
        const int segments = (c.samples + 179) / 180;
        ASSERT_EQ(out->m_graphCount[SegmentSetTime], 3);
        EXPECT_EQ(out->m_segmentCount[SegmentSetTime], static_cast<uint32_t>(segments));
        EXPECT_EQ(Graph(*out, 0).m_title, std::string(c.prefix) + " - Coefficients");
        EXPECT_EQ(Graph(*out, 1).m_title, std::string(c.prefix) + " - Spectral Envelope");
        EXPECT_EQ(Graph(*out, 2).m_title, std::string(c.prefix) + " - LAR Vocal Tract Pipes");
        ASSERT_EQ(Graph(*out, 1).m_curves.size(), 5u);
        EXPECT_EQ(Graph(*out, 1).m_curves[4].m_label, "LSF");
        for (int s = 0; s < segments; ++s) {
            const std::string& t = Graph(*out, 0).m_texts[s];
            // rfind with position 0 only matches at the start, so this is a prefix test.
            EXPECT_EQ(t.rfind("Pitch Frequency: ", 0), 0u) << t;
            EXPECT_NE(t.find(" frame\nGain: "), std::string::npos) << t;
            EXPECT_NE(t.find("LPC coeffs\tQLPC coeffs\tLAR coeffs\tLSF coeffs\n"), std::string::npos);
            // Fixes the layout at fifteen line ends per frame text, so an added or lost line fails
            // here.
            EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 3 + 2 + 10) << t;
        }
        EXPECT_EQ(report.rfind(std::string("\r\nParameters:\r\nLPC Method \t: ") + c.suffix + "\r\n\r\nResults:\r\nSNR\t\t: ", 0), 0u)
            << report;
        EXPECT_NE(report.find("\r\nLSD\t\t: "), std::string::npos);
        EXPECT_NE(report.find("\r\nPESQMOS\t: "), std::string::npos);
        // The stored info is the fixed head followed by the very report the caller got back.
        EXPECT_EQ(out->m_info, std::string(kLpcReportHead) + report);
    }
}

TEST(LpcModule, OutputIsTheSynthesisFromTheFifthCallOn)
{
    std::vector<int16_t> x = Vowel(180 * 8);
    auto in = MakeWav16(x);
    std::string report, error;
    // Resetting the shared noise generator before each run gives both runs the same unvoiced
    // excitation, so the samples can match exactly.
    ResetLpc10NoiseGenerator();
    std::unique_ptr<Wav> out = LpcRunMethod(*in, 0, report, error);
    ASSERT_TRUE(out);
    ResetLpc10NoiseGenerator();
    Lpc10Encoder enc;
    Lpc10EncoderInit(enc);
    Lpc10Decoder dec;
    Lpc10DecoderInit(dec);
    std::vector<int16_t> expected;
    // The decoder's output lags four frames behind its input. The four extra calls drain it with
    // the first frame's samples again, and the first four decoded frames are dropped.
    for (int i = 0; i < 8 + 4; ++i) {
        const int16_t* frame = i < 8 ? &x[i * 180] : &x[0];
        uint8_t b[7];
        int16_t y[180];
        Lpc10Encode(frame, b, enc, 0);
        Lpc10Decode(b, y, dec);
        if (i >= 4)
            expected.insert(expected.end(), y, y + 180);
    }
    EXPECT_EQ(SamplesOf(*out), std::vector<int>(expected.begin(), expected.end()));
}

TEST(LpcModule, RefusesAnEmptySignal)
{
    // An empty input gives no output and the empty-signal message.
    auto in = MakeWav16({});
    std::string report, error;
    EXPECT_FALSE(LpcRunMethod(*in, 0, report, error));
    EXPECT_EQ(error, kLpcEmptySignal);
}

TEST(LpcModule, EdgeCasesOfTheDisplays)
{
    // a silent signal: gain 0, the envelopes' infinite points take the previous value (0)
    {
        // Three silent frames through the auto-correlation method.
        auto in = MakeWav16(std::vector<int16_t>(180 * 3, 0));
        std::string report, error;
        std::unique_ptr<Wav> out = LpcRunMethod(*in, 1, report, error);
        ASSERT_TRUE(out);
        for (int s = 0; s < 3; ++s) {
            const std::string& t = Graph(*out, 0).m_texts[s];
            EXPECT_NE(t.find("Unvoiced frame\nGain: 0.00 dB\n"), std::string::npos) << t;
            for (int curve : {0, 1})
                for (int p = 0; p < kLpcCurvePoints; ++p)
                    ASSERT_EQ(Graph(*out, 1).m_curves[curve].m_segments[s][p], 0) << curve << " " << p;
        }
    }
    // the decoder's displays of a voiced frame with lag 40, and of a transition frame
    {
        // A lag of 40 samples is 200 Hz at 8000 samples per second. 200 of 4000 Hz over 512 points
        // is 25.6, so the marker is expected at point 25.
        int code40 = lpc10::kPitchEncode[20];  // lag index 21 is 40 samples
        ASSERT_EQ(lpc10::kPitchDecode[code40], 40);
        struct Case {
            int code;
            const char* line;
            int marker;
        } cases[] = {{code40, "Pitch Frequency: 200 Hz\n", 25}, {1, "Pitch Frequency: irrelevant\n", -1},
                     {2, "Pitch Frequency: irrelevant\n", -1}, {0, "Pitch Frequency: irrelevant\n", -1}};
        for (const Case& c : cases) {
            Lpc10Decoder dec;
            Lpc10DecoderInit(dec);
            std::string text = "rest";
            // Filled with 7 so the checks show that the decoder rewrites every point, leaving 0
            // everywhere except a marker of 1.
            std::vector<int16_t> pitch(kLpcCurvePoints, 7), env(kLpcCurvePoints, 7);
            int16_t* pitchSeg = pitch.data();
            int16_t* envSeg = env.data();
            float qlpc[10];
            LpcSpectrum fft;
            Lpc10DecoderDisplay d;
            d.texts = &text;
            d.pitch = &pitchSeg;
            d.envelope = &envSeg;
            d.segments = 1;
            d.segment = 0;
            d.gain = 100;
            d.qlpc = qlpc;
            d.spectrum = &fft;
            uint8_t b[7];
            FrameWithPitchCode(c.code, b);
            int16_t y[180];
            Lpc10Decode(b, y, dec, &d);
            // The decoder puts its pitch line in front of what the text already held. Codes 0, 1
            // and 2 are non-voiced and get "irrelevant" and no marker.
            EXPECT_EQ(text, std::string(c.line) + "rest");
            for (int p = 0; p < kLpcCurvePoints; ++p)
                EXPECT_EQ(pitch[p], p == c.marker ? 1 : 0) << p;
        }
    }
    // a 1000 Hz sine's spectrum peaks at point 128 (1000 of 4000 Hz over 512 points)
    {
        std::vector<int16_t> sine(180);
        for (int i = 0; i < 180; ++i)
            sine[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000 * i / 8000.0)));
        LpcSpectrum fft;
        int16_t curve[kLpcCurvePoints];
        fft.SignalCurve(sine.data(), 180, curve);
        // The curve is in whole decibels, so neighbours may tie with the top. The test only asks
        // that point 128 equals the maximum, while the double magnitudes below must peak exactly
        // there.
        EXPECT_EQ(curve[128], *std::max_element(curve, curve + kLpcCurvePoints));  // whole decibels: a flat top
        float x[180];
        for (int i = 0; i < 180; ++i)
            x[i] = sine[i] / 32768.0f;
        double mag[kLpcCurvePoints];
        fft.Magnitudes(x, 180, mag);
        EXPECT_EQ(std::max_element(mag, mag + kLpcCurvePoints) - mag, 128);
    }
    // synthesis buffer values beyond 16 bits saturate
    EXPECT_EQ(Lpc10OutputSample(5000 / 4096.f), 32767);
    EXPECT_EQ(Lpc10OutputSample(-5000 / 4096.f), -32768);
    // The input is scaled by 32768, so 5000/4096 is past full scale, and -0.5/32768 becomes -0.5,
    // which rounds to -1.
    EXPECT_EQ(Lpc10OutputSample(-0.5f / 32768), -1);  // halves away from zero
}

TEST(LpcModule, DcBiasMovesByAtMostOnePerFrame)
{
    lpc10::EncoderState st;
    lpc10::InitEncoderState(st);
    // A constant input of 3000 for 40 frames. The bias must creep towards it by at most 1 per
    // call, not jump.
    std::vector<int16_t> dc(180, 3000);
    float previous = st.bias;
    for (int i = 0; i < 40; ++i) {
        float sp[180];
        for (int n = 0; n < 180; ++n)
            sp[n] = dc[n] / 32768.0f;
        lpc10::HighPass(st, sp);
        lpc10::AnalysisResult r;
        lpc10::Analyse(st, sp, lpc10::Method::Lpc10e, r);
        EXPECT_LE(std::fabs(st.bias - previous), 1.0f);
        previous = st.bias;
    }
}

TEST(LpcModule, TubeMapping)
{
    // The large LAR of 12 and the values of 4.5 and 0 exercise the limits of the mapping.
    const float lar[10] = {-2.0f, -0.5f, 12.0f, 1.0f, 0, 0, 0, 0, 0, 4.5f};
    int16_t top[kLpcCurvePoints], bottom[kLpcCurvePoints];
    LpcTube(lar, top, bottom);
    // L0 = 3; L1 = |-0.5 + 3| + 1 = 3.5; L2 = 10 + 1 = 11 -> 1; L3 = 2; L9 = 5.5 -> 1
    const int expected[10] = {15, 17, 5, 10, 5, 5, 5, 5, 5, 5};
    for (int i = 0; i < 10; ++i) {
        // Pipe i starts at point 52 * i, so the last pipe, from 468, runs through point 511.
        EXPECT_EQ(top[52 * i], expected[i]) << i;
        EXPECT_EQ(bottom[52 * i], -expected[i]) << i;
    }
    EXPECT_EQ(top[511], expected[9]);
}
