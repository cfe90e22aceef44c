// Behaviour of the MELP coder and its whole-signal run: the six feature
// switches, voicing and pitch decisions, independence of coder objects, the
// output framing and the display helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "core/modules/compression/melp/MelpCoder.h"
#include "core/modules/compression/melp/MelpDsp.h"
#include "core/modules/compression/melp/MelpRun.h"

namespace {

using namespace melp;

std::vector<int16_t> PulseTrain(int count, int period, int16_t amplitude) {
    std::vector<int16_t> v(count, 0);
    for (int n = 0; n < count; n += period) v[n] = amplitude;
    return v;
}

std::vector<int16_t> WhiteNoise(int count, double sigma, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, sigma);
    std::vector<int16_t> v(count);
    for (auto& s : v) s = static_cast<int16_t>(std::clamp(std::lround(dist(gen)), -32768L, 32767L));
    return v;
}

// A vowel-like test signal: a pulse train through a two-resonance filter,
// with a slow vibrato of the period so that the coder sees real changes.
std::vector<int16_t> Vowel(int count) {
    double phase = 0;
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    std::vector<int16_t> v(count);
    for (int n = 0; n < count; ++n) {
        double period = 70.0 + 8.0 * std::sin(2 * M_PI * n / 4000.0);
        phase += 1.0 / period;
        double x = 0;
        if (phase >= 1.0) {
            phase -= 1.0;
            x = 3000.0;
        }
        // resonances at ~500 Hz and ~1500 Hz
        double r1 = 0.95, r2 = 0.9;
        double s1 = x + 2 * r1 * std::cos(2 * M_PI * 500 / 8000) * a1 - r1 * r1 * a2;
        a2 = a1;
        a1 = s1;
        double s2 = s1 + 2 * r2 * std::cos(2 * M_PI * 1500 / 8000) * b1 - r2 * r2 * b2;
        b2 = b1;
        b1 = s2;
        v[n] = static_cast<int16_t>(std::clamp(s2 * 0.5, -32000.0, 32000.0));
    }
    return v;
}

struct CodedRun {
    std::vector<int16_t> out;
    int frames = 0;
    std::vector<int16_t> pitch, aperiodic, voicing[kMelpNumBands];
    std::vector<float> gain1, gain2, fsAna, fsSyn, lpcAna, lpcSyn;
    std::vector<int16_t> lpcCurve, dqCurve, frameCurve, residCurve;
    std::vector<uint16_t> channel;
};

CodedRun DoRun(const std::vector<int16_t>& in, const MelpRunOptions& options) {
    CodedRun r;
    r.frames = MelpFrameCount(static_cast<int>(in.size()));
    const int F = r.frames;
    r.out.assign(in.size(), 12345);
    r.pitch.assign(F, -1);
    r.aperiodic.assign(F, -1);
    for (auto& v : r.voicing) v.assign(F, -1);
    r.gain1.assign(F, -1);
    r.gain2.assign(F, -1);
    r.fsAna.assign(F * 10, -1);
    r.fsSyn.assign(F * 10, -1);
    r.lpcAna.assign(F * 11, -1);
    r.lpcSyn.assign(F * 11, -1);
    r.lpcCurve.assign(F * 256, 0);
    r.dqCurve.assign(F * 256, 0);
    r.frameCurve.assign(F * 256, 0);
    r.residCurve.assign(F * 256, 0);
    r.channel.assign(F * kMelpChannelWords, 0);
    MelpRunOutputs o;
    for (int b = 0; b < kMelpNumBands; ++b) o.bandVoicing[b] = r.voicing[b].data();
    o.pitchFrequency = r.pitch.data();
    o.aperiodicFlag = r.aperiodic.data();
    o.gain1 = r.gain1.data();
    o.gain2 = r.gain2.data();
    o.fourierAnalysis = r.fsAna.data();
    o.fourierSynthesis = r.fsSyn.data();
    o.lpcAnalysis = r.lpcAna.data();
    o.lpcSynthesis = r.lpcSyn.data();
    o.lpcCurve = r.lpcCurve.data();
    o.dequantLpcCurve = r.dqCurve.data();
    o.frameSpectrum = r.frameCurve.data();
    o.residualSpectrum = r.residCurve.data();
    o.channel = r.channel.data();
    MelpRun(in.data(), r.out.data(), static_cast<int>(in.size()), options, o);
    return r;
}

MelpRunOptions Displays(bool analysis = true, bool excitation = false) {
    MelpRunOptions o;
    o.analysisDisplay = analysis;
    o.excitationDisplay = excitation;
    return o;
}

TEST(MelpDecisions, PulseTrainIsVoicedAt100HzAndNoiseIsUnvoiced) {
    CodedRun pulses = DoRun(PulseTrain(8000, 80, 10000), Displays());
    for (int k = 3; k < pulses.frames - 1; ++k) {
        EXPECT_EQ(pulses.pitch[k], 100) << "frame " << k;
        EXPECT_EQ(pulses.voicing[0][k], 1) << "frame " << k;
        EXPECT_EQ(pulses.aperiodic[k], 0) << "frame " << k;
    }
    CodedRun noise = DoRun(WhiteNoise(8000, 3000, 7), Displays());
    int voiced = 0;
    for (int k = 0; k < noise.frames; ++k) {
        if (noise.pitch[k] != 0) ++voiced;
        EXPECT_EQ(noise.pitch[k] == 0, noise.voicing[0][k] == 0);
    }
    EXPECT_LE(voiced, noise.frames / 10);
    // Unvoiced frames are decoded with jitter: the aperiodic flag is set.
    EXPECT_EQ(noise.aperiodic[noise.frames / 2], noise.pitch[noise.frames / 2] == 0 ? 1 : 0);
}

TEST(MelpDecisions, AnOnsetAfterDigitalSilenceSizesItsGainWindowLikeTheReference) {
    // The first frame of a recording: 79 zeros, then speech that starts
    // faintly. The residual is peaky, so the frame counts as voiced and its
    // gain windows are sized from the pitch found in the first band, whose
    // correlation window holds only zeros: no lag correlates, the search
    // reports its shortest lag (45 around the default 50) and the second
    // gain window (137 samples) reaches only the first faint samples. The
    // reference coder's trace of this frame: pitch 50, correlation 0, both
    // gains at 0 dB, band voicing 1 1 1 0 0.
    std::vector<int16_t> in(79, 0);
    const int16_t onset[] = {
        1, -1, 1, -1, 1, -1, 1, -2, 2, -2, 2, -2, 1, -1, 1, -1, 0, 1, -2, 3, -4, 5, -8, 11, -21, -152, -186,
        -110, -30, 70, 175, 187, 208, 141, 190, 178, 56, 138, -25, 97, -34, 45, -88, -56, -175, -333, -187,
        -471, -219, -439, -325, -399, -181, -291, 57, -10, 210, 540, 441, 1207, 1123, 1668, 1494, 1701, 1745,
        1660, 1521, 1216, 907, 415, 229, -253, -527, -741, -900, -1064, -1341, -1503, -1473, -1894, -1577,
        -1576, -1466, -986, -622, -279, -9, 334, 156, 294, 253, 247, 238, 308, 289, 268, 385, 251, 278, 179,
        149
    };
    in.insert(in.end(), std::begin(onset), std::end(onset));
    ASSERT_EQ(in.size(), 180u);
    float frame[kMelpFrame];
    for (int i = 0; i < kMelpFrame; ++i) frame[i] = in[i];
    MelpAnalysis analysis;
    MelpAnalysisResult r;
    MelpChannelFrame channel;
    analysis.Analyze(frame, MelpFeatures{}, r, channel);
    EXPECT_EQ(r.unquantized.pitch, 50.0f);
    EXPECT_EQ(r.pitchCorrelation, 0.0f);
    EXPECT_EQ(r.unquantized.gain[0], 0.0f);
    EXPECT_EQ(r.unquantized.gain[1], 0.0f);
    const float bpvc[] = {1, 1, 1, 0, 0};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(r.bpvcStrength[j], bpvc[j]) << "band " << j;
}

TEST(MelpFeatures, EachSwitchDoesWhatItSays) {
    const auto vowel = Vowel(6000);
    const auto noise = WhiteNoise(6000, 3000, 3);

    {  // aperiodic pulses off: strictly periodic, no aperiodic flag even in unvoiced frames
        MelpRunOptions o = Displays();
        o.features.aperiodicPulses = false;
        CodedRun r = DoRun(noise, o);
        for (int k = 0; k < r.frames; ++k) EXPECT_EQ(r.aperiodic[k], 0);
        MelpAnalysis a;
        MelpSynthesis s;
        float in[kMelpFrame], out[kMelpFrame];
        for (int k = 0; k < 10; ++k) {
            for (int i = 0; i < kMelpFrame; ++i) in[i] = noise[k * kMelpFrame + i];
            MelpAnalysisResult ar;
            MelpChannelFrame ch;
            a.Analyze(in, o.features, ar, ch);
            MelpSynthesisFrame sf;
            s.Synthesize(ch, o.features, &ar.unquantized, false, out, &sf);
            EXPECT_EQ(sf.params.jitter, 0.0f);
        }
    }
    {  // Fourier modelling off: flat pulse spectrum
        MelpRunOptions o = Displays();
        o.features.fourierModeling = false;
        MelpAnalysis a;
        MelpSynthesis s;
        float in[kMelpFrame], out[kMelpFrame];
        for (int k = 0; k < 20; ++k) {
            for (int i = 0; i < kMelpFrame; ++i) in[i] = vowel[k * kMelpFrame + i];
            MelpAnalysisResult ar;
            MelpChannelFrame ch;
            a.Analyze(in, o.features, ar, ch);
            MelpSynthesisFrame sf;
            s.Synthesize(ch, o.features, &ar.unquantized, false, out, &sf);
            for (int h = 0; h < kMelpNumHarm; ++h) {
                EXPECT_EQ(ar.unquantized.fsMag[h], 1.0f);
                EXPECT_EQ(sf.params.fsMag[h], 1.0f);
            }
        }
        // and with it on, the vowel's magnitudes are measured
        CodedRun on = DoRun(vowel, Displays());
        int notFlat = 0;
        for (float m : on.fsAna) notFlat += (m != 1.0f);
        EXPECT_GT(notFlat, 100);
    }
    {  // one gain per frame
        MelpRunOptions o = Displays();
        o.features.twoGains = false;
        CodedRun r = DoRun(vowel, o);
        for (int k = 0; k < r.frames; ++k) EXPECT_EQ(r.gain1[k], r.gain2[k]) << "frame " << k;
    }
    {  // quantisation off: the synthesis takes pitch, gains, LSFs and magnitudes from the analysis
        MelpRunOptions o = Displays();
        o.features.quantization = false;
        MelpAnalysis a;
        MelpSynthesis s;
        float in[kMelpFrame], out[kMelpFrame];
        int jittered = 0;
        for (int k = 0; k < 30; ++k) {
            const auto& src = k < 15 ? vowel : noise;
            for (int i = 0; i < kMelpFrame; ++i) in[i] = src[k * kMelpFrame + i];
            MelpAnalysisResult ar;
            MelpChannelFrame ch;
            a.Analyze(in, o.features, ar, ch);
            MelpSynthesisFrame sf;
            s.Synthesize(ch, o.features, &ar.unquantized, false, out, &sf);
            EXPECT_EQ(sf.params.pitch, ar.unquantized.pitch);
            EXPECT_EQ(sf.params.gain[0], ar.unquantized.gain[0]);
            EXPECT_EQ(sf.params.gain[1], ar.unquantized.gain[1]);
            for (int i = 1; i <= kMelpLpcOrder; ++i) EXPECT_EQ(sf.params.lsf[i], ar.unquantized.lsf[i]);
            // the jitter still goes through its quantiser and the channel
            EXPECT_TRUE(sf.params.jitter == 0.0f || sf.params.jitter == 0.25f);
            EXPECT_EQ(sf.params.jitter, (ar.quantized.unvoiced || ar.quantized.jitter != 0.0f) ? 0.25f : 0.0f);
            jittered += sf.params.jitter != 0.0f;
        }
        EXPECT_GT(jittered, 5);
    }
    {  // pulse dispersion and spectral enhancement change the speech but not the bits
        // (quiet first, so that the noise estimate lets the enhancement work)
        std::vector<int16_t> speech = WhiteNoise(1800, 20, 5);
        speech.insert(speech.end(), vowel.begin(), vowel.end());
        CodedRun all = DoRun(speech, Displays());
        for (int which = 0; which < 2; ++which) {
            MelpRunOptions o = Displays();
            (which == 0 ? o.features.pulseDispersion : o.features.spectralEnhancement) = false;
            CodedRun r = DoRun(speech, o);
            EXPECT_EQ(r.channel, all.channel);
            EXPECT_NE(r.out, all.out) << which;
        }
    }
}

TEST(MelpFeatures, DisplaysLeaveTheBitsAloneAndExcitationSkipsTheSynthesisFilter) {
    const auto vowel = Vowel(6000);
    MelpRunOptions plain;
    CodedRun none = DoRun(vowel, plain);
    CodedRun analysis = DoRun(vowel, Displays(true, false));
    EXPECT_EQ(none.channel, analysis.channel);
    EXPECT_EQ(none.out, analysis.out);
    // Records of a display that is off are not touched.
    EXPECT_EQ(none.lpcAna[0], -1.0f);
    EXPECT_EQ(analysis.lpcAna[0], 1.0f);

    CodedRun excitation = DoRun(vowel, Displays(false, true));
    EXPECT_EQ(none.channel, excitation.channel);
    // Without the synthesis filter the two formant peaks are gone: the
    // excitation's spectrum is far flatter than the speech's.
    auto flatness = [](const std::vector<int16_t>& x) {
        std::vector<float> f(x.begin() + 1000, x.begin() + 1512);
        float mag[512];
        MelpFrameSpectrum(f.data(), 512, mag);
        double logSum = 0, sum = 0;
        for (int i = 1; i < 256; ++i) {
            double p = double(mag[i]) * mag[i] + 1e-9;
            logSum += std::log(p);
            sum += p;
        }
        return std::exp(logSum / 255) / (sum / 255);
    };
    EXPECT_GT(flatness(excitation.out), 4 * flatness(none.out));
    // the residual spectrum of voiced frames is filled
    int filled = 0;
    for (int16_t v : excitation.residCurve) filled += v != 0 && v != -32767;
    EXPECT_GT(filled, 1000);
}

TEST(MelpRunFraming, EverySampleIsSynthesizedAndCodersAreIndependent) {
    // Shorter than one frame: still synthesized (one flush frame keeps the advance).
    for (int count : {1, 179, 180, 181, 360}) {
        auto in = Vowel(count);
        CodedRun r = DoRun(in, MelpRunOptions());
        EXPECT_EQ(r.frames, (count + 179) / 180);
        bool anyWritten = false, equalsInput = true;
        for (int n = 0; n < count; ++n) {
            anyWritten |= r.out[n] != 12345;
            equalsInput &= r.out[n] == in[n];
        }
        EXPECT_TRUE(anyWritten) << count;
        if (count >= 179) {
            EXPECT_FALSE(equalsInput) << count;
        }
    }
    // Nothing to do for an empty signal.
    MelpRunOutputs none;
    EXPECT_EQ(MelpRun(nullptr, nullptr, 0, MelpRunOptions(), none).frames, 0);

    // Two runs give the same; in place gives the same as two buffers.
    const auto vowel = Vowel(4000);
    CodedRun a = DoRun(vowel, Displays()), b = DoRun(vowel, Displays());
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.lpcCurve, b.lpcCurve);
    std::vector<int16_t> inPlace = vowel;
    MelpRunOutputs o;
    MelpRun(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()), Displays(), o);
    EXPECT_EQ(inPlace, a.out);

    // Two coders interleaved frame by frame give the bits of each alone.
    const auto noise = WhiteNoise(4000, 2000, 11);
    CodedRun alone1 = DoRun(vowel, MelpRunOptions()), alone2 = DoRun(noise, MelpRunOptions());
    MelpAnalysis a1, a2;
    MelpSynthesis s1, s2;
    MelpFeatures f;
    float in[kMelpFrame], out1[kMelpFrame], out2[kMelpFrame];
    for (int k = 0; k < 22; ++k) {
        MelpAnalysisResult r1, r2;
        MelpChannelFrame c1, c2;
        for (int i = 0; i < kMelpFrame; ++i) in[i] = vowel[k * kMelpFrame + i];
        a1.Analyze(in, f, r1, c1);
        s1.Synthesize(c1, f, &r1.unquantized, false, out1);
        for (int i = 0; i < kMelpFrame; ++i) in[i] = noise[k * kMelpFrame + i];
        a2.Analyze(in, f, r2, c2);
        s2.Synthesize(c2, f, &r2.unquantized, false, out2);
        for (int w = 0; w < kMelpChannelWords; ++w) {
            EXPECT_EQ(c1.word[w], alone1.channel[k * kMelpChannelWords + w]);
            EXPECT_EQ(c2.word[w], alone2.channel[k * kMelpChannelWords + w]);
        }
        if (k >= 1)
            for (int i = 0; i < kMelpFrame; ++i) {
                ASSERT_EQ(static_cast<int16_t>(std::clamp(out1[i], -32767.0f, 32767.0f)), alone1.out[(k - 1) * 180 + i]);
                ASSERT_EQ(static_cast<int16_t>(std::clamp(out2[i], -32767.0f, 32767.0f)), alone2.out[(k - 1) * 180 + i]);
            }
    }
}

TEST(MelpDisplayHelpers, SpectraSpreadingAlignmentAndScaling) {
    // 1 / (1 - 0.9 z^-1): 20 dB at 0 Hz, -5.6 dB at 4 kHz.
    float a[11] = {1.0f, -0.9f};
    int16_t curve[256];
    MelpLpcSpectrum(a, curve);
    EXPECT_EQ(curve[0], 19);  // 19.99..., truncated
    EXPECT_EQ(curve[255], -5);
    for (int i = 1; i < 256; ++i) EXPECT_LE(curve[i], curve[i - 1]);

    int16_t perFrame[3] = {7, 8, 9};
    std::vector<int16_t> samples(500, -1);
    MelpSpreadFrames(perFrame, 3, samples.data(), 500);
    EXPECT_EQ(samples[0], 7);
    EXPECT_EQ(samples[179], 7);
    EXPECT_EQ(samples[180], 8);
    EXPECT_EQ(samples[360], 9);
    EXPECT_EQ(samples[499], 9);

    std::vector<int16_t> shifted(512), ref(512);
    for (int i = 0; i < 512; ++i) {
        shifted[i] = static_cast<int16_t>(i % 256);       // mean 127.5 -> 127
        ref[i] = static_cast<int16_t>(i < 256 ? 10 : -20);
    }
    MelpAlignSpectrum(shifted.data(), ref.data(), 2);
    EXPECT_EQ(shifted[0], 0 + 10 - 127);
    EXPECT_EQ(shifted[256], 0 - 20 - 127);

    int16_t v[3] = {1, -2, 20000};
    MelpScaleShorts(v, 3, 3);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], -6);
    EXPECT_EQ(v[2], 32767);
}

}  // namespace
