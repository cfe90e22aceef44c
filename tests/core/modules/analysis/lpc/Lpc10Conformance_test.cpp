// The LPC-10e coder against oracles made outside the project: the tables
// and golden vectors of the public-domain reference coder in
// ../shared/{tables,codec-vectors}/lpc10, SoX's coder (the same reference)
// on signals built here, and spandsp's coder on speech spoken by espeak-ng.
#include <gtest/gtest.h>
#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/modules/analysis/lpc/Lpc10.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Coder.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Tables.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

const std::string kTables = "tables/lpc10";
const std::string kVectors = "codec-vectors/lpc10";

// The numbers of a table file (comment lines left out), as text.
std::vector<std::string> Tokens(const std::string& file)
{
    std::ifstream in(SharedPath(kTables + "/" + file));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream is(line);
        std::string t;
        while (is >> t)
            out.push_back(t);
    }
    return out;
}

std::vector<double> Numbers(const std::vector<std::string>& tokens, size_t first = 0, size_t stride = 1)
{
    std::vector<double> v;
    for (size_t i = first; i < tokens.size(); i += stride)
        v.push_back(std::strtod(tokens[i].c_str(), nullptr));
    return v;
}

template <typename T>
std::vector<double> Array(const T* a, size_t n)
{
    return std::vector<double>(a, a + n);
}

std::vector<int16_t> ReadRaw16(const std::string& path)
{
    std::vector<uint8_t> b = ReadBytes(path);
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

struct TraceRow {
    int voice[2], pitchIndex;
    float rc[10];
    lpc10::FrameCodes codes;
};

// Encoder trace: frame, voice1, voice2, pitch_index, pitch_lag, rms, rc1..10, ipitv, irms, irc1..10, bits.
std::vector<TraceRow> ReadEncTrace(const std::string& path)
{
    std::ifstream in(path);
    std::vector<TraceRow> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream is(line);
        TraceRow r;
        int frame, lag;
        float rms;
        is >> frame >> r.voice[0] >> r.voice[1] >> r.pitchIndex >> lag >> rms;
        for (float& k : r.rc)
            is >> k;
        is >> r.codes.pitchVoicing >> r.codes.rms;
        for (int& c : r.codes.rc)
            is >> c;
        if (is)
            rows.push_back(r);
    }
    return rows;
}

bool SameCodes(const lpc10::FrameCodes& a, const lpc10::FrameCodes& b)
{
    if (a.pitchVoicing != b.pitchVoicing || a.rms != b.rms)
        return false;
    for (int i = 0; i < 10; ++i)
        if (a.rc[i] != b.rc[i])
            return false;
    return true;
}

std::string CodesText(const lpc10::FrameCodes& c)
{
    std::string s = std::to_string(c.pitchVoicing) + " " + std::to_string(c.rms) + " |";
    for (int v : c.rc)
        s += " " + std::to_string(v);
    return s;
}

// Runs the encoder (method 0) over a whole input, zero-padding the last
// frame; returns the codes, packed frames and unquantised RCs of every call.
struct EncodeRun {
    std::vector<lpc10::FrameCodes> codes;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<float>> rc;
};

EncodeRun EncodeAll(std::vector<int16_t> in, float rcLimit)
{
    EncodeRun run;
    size_t frames = (in.size() + 179) / 180;
    in.resize(frames * 180, 0);
    lpc10::EncoderState st;
    lpc10::InitEncoderState(st);
    st.rcCheckLimit = rcLimit;
    for (size_t f = 0; f < frames; ++f) {
        float sp[180];
        for (int n = 0; n < 180; ++n)
            sp[n] = in[f * 180 + n] / 32768.0f;
        lpc10::HighPass(st, sp);
        lpc10::AnalysisResult r;
        lpc10::Analyse(st, sp, lpc10::Method::Lpc10e, r);
        lpc10::FrameCodes c;
        lpc10::EncodeParameters(r, c);
        uint8_t b[7];
        lpc10::WriteChannel(c, st.isync, b);
        run.codes.push_back(c);
        run.bytes.insert(run.bytes.end(), b, b + 7);
        run.rc.emplace_back(r.rc, r.rc + 10);
    }
    return run;
}

}  // namespace

TEST(Lpc10Tables, ArraysEqualTheReferenceTables)
{
    SKIP_WITHOUT_SHARED(kTables);
    using namespace lpc10;
    auto rc3 = Tokens("rc3to10_encode.txt");
    auto rcd = Tokens("rc3to10_decode.txt");
    auto lp = Tokens("lowpass_800hz_31tap.txt");
    auto hp = Tokens("preprocess_highpass.txt");
    auto ex = Tokens("synthesis_excitation_filters.txt");
    auto ng = Tokens("noise_generator_init.txt");
    std::vector<double> vdc = Numbers(Tokens("voicing_coefficients.txt"));
    vdc.resize(50);
    std::vector<double> snr = Numbers(Tokens("voicing_snr_thresholds.txt"));
    snr.resize(4);
    std::vector<double> lp16 = Numbers(lp, 1, 2);
    lp16.resize(16);
    struct Case {
        const char* what;
        std::vector<double> file, ours;
    } cases[] = {
        {"pitch lags", Numbers(Tokens("pitch_lags.txt")), Array(kPitchLags, 60)},
        {"pitch encode", Numbers(Tokens("pitch_encode.txt")), Array(kPitchEncode, 60)},
        {"pitch decode", Numbers(Tokens("pitch_decode.txt")), Array(kPitchDecode, 128)},
        {"rms", Numbers(Tokens("rms_table.txt")), Array(kRmsTable, 64)},
        {"rc12 encode", Numbers(Tokens("rc12_encode_lar.txt")), Array(kRc12EncodeLar, 64)},
        {"rc12 decode", Numbers(Tokens("rc12_decode_lar.txt")), Array(kRc12DecodeLar, 32)},
        {"rc3-10 encode add", Numbers(rc3, 2, 5), Array(kRcEncodeAdd, 8)},
        {"rc3-10 encode scale", Numbers(rc3, 3, 5), Array(kRcEncodeScale, 8)},
        {"rc3-10 encode bits", Numbers(rc3, 4, 5), Array(kRcEncodeBits, 8)},
        {"rc3-10 decode scale", Numbers(rcd, 2, 5), Array(kRcDecodeScale, 8)},
        {"rc3-10 decode add", Numbers(rcd, 3, 5), Array(kRcDecodeAdd, 8)},
        {"rc3-10 decode bias", Numbers(rcd, 4, 5), Array(kRcDecodeBias, 8)},
        {"rc decode shifts", Numbers(Tokens("rc_decode_shift_bits.txt")), Array(kRcDecodeShiftBits, 10)},
        {"channel order", Numbers(Tokens("channel_order_iblist.txt")), Array(kChannelOrder, 53)},
        {"sign masks", Numbers(Tokens("channel_sign_masks.txt")), Array(kChannelSignMasks, 10)},
        {"voicing coefficients", vdc, Array(kVoicingCoefficients, 50)},
        {"voicing thresholds", snr, Array(kVoicingSnrThresholds, 4)},
        {"excitation pulse", Numbers(Tokens("excitation_pulse.txt")), Array(kExcitationPulse, 25)},
        {"800 Hz low-pass", lp16, Array(kLowpass800, 16)},
        {"high-pass", {Numbers(hp)[4], Numbers(hp)[5], Numbers(hp)[10], Numbers(hp)[11], Numbers(hp)[13]},
         {kHighpassFeedback[0], kHighpassFeedback[1], kHighpassFeedback[2], kHighpassFeedback[3], kHighpassGain}},
        {"de-emphasis", Numbers(Tokens("deemphasis.txt")), Array(kDeemphasis, 5)},
        {"pulse low-pass", Numbers(ex, 1, 1), {}},
        {"noise start", {Numbers(ng)[0], Numbers(ng)[1], Numbers(ng)[2], Numbers(ng)[3], Numbers(ng)[4],
                         Numbers(ng)[6], Numbers(ng)[8]},
         {double(kNoiseStart[0]), double(kNoiseStart[1]), double(kNoiseStart[2]), double(kNoiseStart[3]),
          double(kNoiseStart[4]), double(kNoiseStartJ), double(kNoiseStartK)}},
    };
    // the two excitation filters: rows "name t0 t1 t2 t3"
    cases[21].file = {Numbers(ex)[1], Numbers(ex)[2], Numbers(ex)[3], Numbers(ex)[4],
                      Numbers(ex)[6], Numbers(ex)[7], Numbers(ex)[8], Numbers(ex)[9]};
    cases[21].ours = {kPulseLowpass[0], kPulseLowpass[1], kPulseLowpass[2], kPulseLowpass[3],
                      kNoiseHighpass[0], kNoiseHighpass[1], kNoiseHighpass[2], kNoiseHighpass[3]};
    for (const Case& c : cases) {
        ASSERT_EQ(c.file.size(), c.ours.size()) << c.what;
        for (size_t i = 0; i < c.file.size(); ++i)
            EXPECT_EQ(static_cast<float>(c.file[i]), static_cast<float>(c.ours[i])) << c.what << " entry " << i;
    }
}

// Every golden input, with the reference's own check limit (0.99): the whole
// bitstream and the decoded output are the reference's, frame for frame.
TEST(Lpc10Conformance, BitstreamAndOutputOfTheReference)
{
    SKIP_WITHOUT_SHARED(kVectors);
    for (const char* name : {"speech", "tone250", "noise", "silence"}) {
        SCOPED_TRACE(name);
        const std::string base = SharedPath(kVectors + "/" + name);
        EncodeRun run = EncodeAll(ReadRaw16(base + ".in.raw"), 0.99f);
        std::vector<uint8_t> golden = ReadBytes(base + ".lpc7");
        ASSERT_EQ(run.bytes.size(), golden.size());
        int differ = 0;
        for (size_t f = 0; f < golden.size() / 7; ++f)
            differ += !std::equal(golden.begin() + 7 * f, golden.begin() + 7 * f + 7, run.bytes.begin() + 7 * f);
        EXPECT_EQ(differ, 0) << "frames whose bits differ";

        // decoder, reset, fed the golden frames
        ResetLpc10NoiseGenerator();
        Lpc10Decoder dec;
        Lpc10DecoderInit(dec);
        std::vector<int16_t> ref = ReadRaw16(base + ".out.raw");
        ASSERT_EQ(ref.size(), golden.size() / 7 * 180);
        int worst = 0;
        for (size_t f = 0; f < golden.size() / 7; ++f) {
            int16_t out[180];
            ASSERT_EQ(Lpc10Decode(&golden[7 * f], out, dec), 180);
            for (int n = 0; n < 180; ++n)
                worst = std::max(worst, std::abs(out[n] - ref[f * 180 + n]));
        }
        EXPECT_LE(worst, 1) << "largest sample difference";
    }
}

// The module's own limit (0.999): the codes of the .rc999 vectors on every
// frame; against the main vectors a frame may differ only where one of its
// reflection coefficients lies between the two limits.
TEST(Lpc10Conformance, CheckLimitOf0999)
{
    SKIP_WITHOUT_SHARED(kVectors);
    for (const char* name : {"speech", "tone250", "noise", "silence"}) {
        SCOPED_TRACE(name);
        const std::string base = SharedPath(kVectors + "/" + name);
        const bool hasRc999 = std::string(name) == "speech" || std::string(name) == "tone250";
        EncodeRun run = EncodeAll(ReadRaw16(base + ".in.raw"), 0.999f);
        std::vector<TraceRow> rc999 = ReadEncTrace(base + (hasRc999 ? ".rc999" : "") + ".enc.tsv");
        std::vector<TraceRow> main = ReadEncTrace(base + ".enc.tsv");
        ASSERT_EQ(rc999.size(), run.codes.size());
        ASSERT_EQ(main.size(), run.codes.size());
        int differ999 = 0, inBand = 0;
        for (size_t f = 0; f < run.codes.size(); ++f) {
            differ999 += !SameCodes(run.codes[f], rc999[f].codes);
            if (SameCodes(run.codes[f], main[f].codes))
                continue;
            float largest = 0;
            for (float k : run.rc[f])
                largest = std::max(largest, std::fabs(k));
            bool band = largest > 0.99f && largest <= 0.999f;
            inBand += band;
            std::printf("  %s frame %zu differs from the main vectors (largest |k| %.5f): ours %s, main %s\n", name,
                        f, largest, CodesText(run.codes[f]).c_str(), CodesText(main[f].codes).c_str());
            EXPECT_TRUE(band) << "frame " << f;
            EXPECT_EQ(run.codes[f].pitchVoicing, main[f].codes.pitchVoicing) << "frame " << f;
            EXPECT_EQ(run.codes[f].rms, main[f].codes.rms) << "frame " << f;
        }
        EXPECT_EQ(differ999, 0);
        if (hasRc999) {
            EXPECT_EQ(run.bytes, ReadBytes(base + ".rc999.lpc7"));
            EXPECT_GT(inBand, 0);
        }
    }
}

namespace {

uint8_t ReverseBits(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i))
            r = static_cast<uint8_t>(r | (1 << (7 - i)));
    return r;
}

// espeak-ng speech taken to 8 kHz, 16-bit mono by sox.
std::vector<int16_t> SpokenSpeech(const TempDir& dir, const std::string& voice, const std::string& text)
{
    const std::string wav = dir.File("spoken_" + voice + ".wav");
    const std::string raw = dir.File("spoken_" + voice + ".raw");
    std::string cmd = "espeak-ng -v " + voice + " -s 150 -w '" + wav + "' '" + text + "' && sox '" + wav +
                      "' -r 8000 -c 1 -b 16 -e signed-integer -t raw '" + raw + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return ReadRaw16(raw);
}

}  // namespace

namespace {

// Builds a test signal piece by piece from one fixed-seed generator.
class SignalMaker {
public:
    explicit SignalMaker(unsigned seed) : rng_(seed) {}
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    // n samples of noise within +-amp (0: digital silence)
    void Quiet(int n, double amp)
    {
        for (int i = 0; i < n; ++i)
            x_.push_back(Uniform(-amp, amp));
    }
    // white noise through a resonance at f Hz of bandwidth bw, peak `level`
    void Noise(int n, double level, double f, double bw)
    {
        Resonator r(f, bw);
        std::vector<double> y(n);
        for (double& v : y)
            v = r(Uniform(-1, 1));
        Append(y, level);
    }
    void Tone(int n, double level, double f)
    {
        const double phase = Uniform(0, 2 * kPi);
        for (int i = 0; i < n; ++i)
            x_.push_back(level * std::sin(2 * kPi * f * i / 8000 + phase));
    }
    // a vowel: pulses gliding from f0a to f0b Hz through three formants
    void Voiced(int n, double level, double f0a, double f0b)
    {
        Resonator f1(Uniform(300, 800), 80), f2(Uniform(900, 2200), 120), f3(Uniform(2300, 3200), 200);
        std::vector<double> y(n);
        double phase = 1;
        for (int i = 0; i < n; ++i) {
            phase += (f0a + (f0b - f0a) * i / n) / 8000;
            const bool pulse = phase >= 1;
            phase -= pulse ? 1 : 0;
            y[i] = f3(f2(f1(pulse ? 1.0 : 0.0)));
        }
        Append(y, level);
    }
    // speech-like: vowels, hisses and near-silent pauses of 20 .. 250 ms, abrupt edges
    void Babble(int segments, double level)
    {
        for (int s = 0; s < segments; ++s) {
            const int n = static_cast<int>(Uniform(160, 2000));
            const double kind = Uniform(0, 1);
            if (kind < 0.5)
                Voiced(n, level * Uniform(0.2, 1), Uniform(80, 300), Uniform(80, 300));
            else if (kind < 0.75)
                Noise(n, level * Uniform(0.05, 0.5), Uniform(2000, 3800), 1500);
            else
                Quiet(n, Uniform(0, 3));
        }
    }
    // everything made so far, times gain plus dc, rounded and saturated to 16 bits
    std::vector<int16_t> Take(double gain = 1, double dc = 0)
    {
        std::vector<int16_t> s;
        for (double v : x_)
            s.push_back(static_cast<int16_t>(std::clamp(std::round(v * gain + dc), -32768.0, 32767.0)));
        return s;
    }

private:
    static constexpr double kPi = 3.14159265358979323846;
    struct Resonator {
        double a1, a2, y1 = 0, y2 = 0;
        Resonator(double f, double bw)
        {
            const double r = std::exp(-kPi * bw / 8000);
            a1 = 2 * r * std::cos(2 * kPi * f / 8000);
            a2 = -r * r;
        }
        double operator()(double v)
        {
            const double y = v + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    void Append(const std::vector<double>& y, double level)
    {
        double peak = 1e-9;
        for (double v : y)
            peak = std::max(peak, std::fabs(v));
        for (double v : y)
            x_.push_back(v / peak * level);
    }
    std::mt19937 rng_;
    std::vector<double> x_;
};

// Whether a frame (channel bits least significant first) has both halves
// voiced: its pitch code is none of the voicing codes of either stream.
bool FullyVoiced(const uint8_t* bits)
{
    lpc10::FrameCodes c;
    lpc10::ReadChannel(bits, c);
    const int pv = c.pitchVoicing;
    return pv != 0 && pv != 1 && pv != 2 && pv != 127;
}

// The fields of a frame (channel bits least significant first) that SoX's
// stream shares with ours: SoX codes with error correction on, which puts
// parity in RC5..RC10 of a frame that is not fully voiced and codes its
// voicing as 0 (unvoiced) or 127 (one half voiced). So: every field of a
// voiced frame, the voicing, RMS and RC1..RC4 of any other, and the sync bit.
std::string SharedFields(const uint8_t* bits)
{
    lpc10::FrameCodes c;
    lpc10::ReadChannel(bits, c);
    const int pv = c.pitchVoicing;
    const bool voiced = FullyVoiced(bits);
    std::string s = std::to_string(voiced || pv == 0 ? pv : 127) + " " + std::to_string(c.rms) + " |";
    for (int i = 0; i < (voiced ? 10 : 4); ++i)
        s += " " + std::to_string(c.rc[i]);
    return s + " | sync " + std::to_string((bits[6] >> 5) & 1);
}

}  // namespace

// SoX's .lpc10 writer runs the reference coder (check limit 0.99): on signals
// with abrupt onsets, bursts after near-silence and clipping, where the
// voicing smoother and the onset-bounded windows decide, every shared field
// of every frame is the same as ours.
TEST(Lpc10Conformance, SameFramesAsSoxOnBurstsOnsetsAndClipping)
{
    if (!HaveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        const char* name;
        std::vector<int16_t> samples;
    };
    std::vector<Case> cases;
    {
        SignalMaker m(55);
        m.Quiet(3000, 2);
        m.Noise(5000, 8000, m.Uniform(300, 3000), m.Uniform(100, 1500));
        m.Quiet(2000, 2);
        cases.push_back({"band-limited noise burst after near-silence", m.Take()});
    }
    {
        SignalMaker m(5);
        for (int i = 0; i < 4; ++i) {
            m.Quiet(static_cast<int>(m.Uniform(400, 2000)), 0);
            m.Tone(static_cast<int>(m.Uniform(200, 2500)), m.Uniform(300, 20000), m.Uniform(80, 3500));
        }
        cases.push_back({"tone bursts", m.Take()});
    }
    for (unsigned seed : {66u, 115u}) {
        SignalMaker m(seed);
        m.Babble(12, 6000);
        cases.push_back({"speech-like, abrupt starts", m.Take()});
    }
    {
        SignalMaker m(98);
        m.Babble(12, 6000);
        cases.push_back({"speech-like, clipped", m.Take(12)});
    }
    {
        SignalMaker m(12);
        m.Quiet(4000, 0);
        m.Babble(8, 3000);
        m.Quiet(4000, 0);
        cases.push_back({"silence, speech-like, silence", m.Take()});
    }
    {
        SignalMaker m(7);
        m.Babble(10, 400);
        cases.push_back({"quiet speech-like on a DC offset", m.Take(1, -2500)});
    }
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> raw;
        for (int16_t v : c.samples) {
            raw.push_back(static_cast<uint8_t>(v & 0xff));
            raw.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
        }
        WriteBytes(dir.File("in.raw"), raw);
        const std::string cmd = "sox -t raw -r 8000 -e signed-integer -b 16 -c 1 -L '" + dir.File("in.raw") + "' '" +
                                dir.File("out.lpc10") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::vector<uint8_t> theirs = ReadBytes(dir.File("out.lpc10"));
        const size_t frames = c.samples.size() / 180;  // SoX drops a last partial frame
        ASSERT_EQ(theirs.size(), frames * 7);
        Lpc10Encoder enc;
        Lpc10EncoderInit(enc);
        enc.state.rcCheckLimit = 0.99f;
        int differ = 0, voiced = 0;
        for (size_t f = 0; f < frames; ++f) {
            uint8_t ours[7], lsbFirst[7];
            Lpc10Encode(&c.samples[f * 180], ours, enc, 0);
            for (int i = 0; i < 7; ++i)
                lsbFirst[i] = ReverseBits(theirs[7 * f + i]);
            const std::string a = SharedFields(ours), b = SharedFields(lsbFirst);
            voiced += FullyVoiced(ours);
            if (a != b && ++differ <= 3)
                ADD_FAILURE() << "frame " << f << " of " << frames << ": ours " << a << ", SoX " << b;
        }
        EXPECT_EQ(differ, 0) << "frames that differ";
        std::printf("  %s: %zu frames (%d voiced), %zu identical\n", c.name, frames, voiced, frames - differ);
    }
}

// spandsp's LPC-10 coder (error correction off) as a second oracle: the same
// codes on at least 99 % of the frames, and fresh decoders given the same
// codes agree within one step. espeak-ng and sox must be there.
TEST(Lpc10Conformance, AgreesWithSpandsp)
{
    ASSERT_TRUE(HaveProgram("espeak-ng")) << "espeak-ng is needed (scripts/packages.txt)";
    ASSERT_TRUE(HaveProgram("sox")) << "sox is needed (scripts/packages.txt)";
    TempDir dir;
    const std::string text =
        "The quick brown fox jumps over the lazy dog. Seven slow sheep sat by the shore, "
        "and she sells sea shells. How are you doing today, my friend?";
    int frames = 0, agree = 0, worst = 0, wrapped = 0;
    for (const char* voice : {"en", "en+f3", "de"}) {
        std::vector<int16_t> in = SpokenSpeech(dir, voice, text);
        ASSERT_GT(in.size(), 180u * 100) << voice;
        const size_t n = in.size() / 180;
        lpc10_encode_state_t* se = lpc10_encode_init(nullptr, 0);
        lpc10_decode_state_t* sd = lpc10_decode_init(nullptr, 0);
        ASSERT_TRUE(se && sd);
        // our coder set up as the reference (check limit 0.99, as spandsp)
        Lpc10Encoder enc;
        Lpc10EncoderInit(enc);
        enc.state.rcCheckLimit = 0.99f;
        Lpc10Decoder dec;
        lpc10::NoiseGenerator fresh;
        fresh.Reset();
        Lpc10DecoderInit(dec, &fresh);
        int agreeHere = 0;
        for (size_t f = 0; f < n; ++f) {
            uint8_t ours[7], theirs[7];
            Lpc10Encode(&in[f * 180], ours, enc, 0);
            ASSERT_EQ(lpc10_encode(se, theirs, &in[f * 180], 180), 7);
            lpc10::FrameCodes a, b;
            uint8_t lsbFirst[7];
            for (int i = 0; i < 7; ++i)
                lsbFirst[i] = ReverseBits(theirs[i]);
            lpc10::ReadChannel(ours, a);
            lpc10::ReadChannel(lsbFirst, b);
            agreeHere += SameCodes(a, b);
            // both decoders get our frame
            uint8_t msbFirst[7];
            for (int i = 0; i < 7; ++i)
                msbFirst[i] = ReverseBits(ours[i]);
            int16_t x[180], y[180];
            Lpc10Decode(ours, x, dec);
            ASSERT_EQ(lpc10_decode(sd, y, msbFirst, 7), 180);
            for (int i = 0; i < 180; ++i) {
                // spandsp wraps a value beyond 16 bits where ours saturates:
                // undo the wrap, then a rail of ours must lie on that side
                int theirs = y[i];
                if (theirs - x[i] > 32768)
                    theirs -= 65536;
                else if (x[i] - theirs > 32768)
                    theirs += 65536;
                if (theirs != y[i]) {
                    ++wrapped;
                    EXPECT_TRUE((x[i] == -32768 && theirs <= -32767) || (x[i] == 32767 && theirs >= 32766))
                        << "frame " << f << " sample " << i << ": " << x[i] << " vs " << y[i];
                    continue;
                }
                worst = std::max(worst, std::abs(x[i] - theirs));
            }
        }
        std::printf("  espeak-ng voice %s: %d of %zu frames with equal codes\n", voice, agreeHere, n);
        frames += static_cast<int>(n);
        agree += agreeHere;
        lpc10_encode_free(se);
        lpc10_decode_free(sd);
    }
    EXPECT_GE(agree * 100.0 / frames, 99.0) << agree << " of " << frames;
    std::printf("  samples spandsp wrapped around (ours saturated): %d\n", wrapped);
    EXPECT_LE(worst, 1) << "largest difference of the two decoders";
}
