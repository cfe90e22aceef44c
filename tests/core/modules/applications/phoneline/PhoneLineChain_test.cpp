// The phone line chain end to end in the core: its stages against the same
// stages composed by hand, the outputs and their lengths, the graphs, the
// report and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "core/modules/applications/phoneline/PhoneCodecs.h"
#include "core/modules/applications/phoneline/PhoneLineChain.h"
#include "core/modules/applications/phoneline/PhoneLineFilters.h"
#include "core/modules/compression/adpcm/CodecTestData.h"
#include "core/signal/Wav.h"
#include "core/signal/WavRecords.h"
#include "support/TestSupport.h"

using namespace phoneline;

namespace {

// Tests run the phone line chain through RunPhoneLine on synthetic speech, tones and noise, and
// check its results against the same stages composed by hand, the spectra of the filter tables, an
// active speech level meter and a telephone band made by sox. The helpers build the inputs: Speech
// names its result "talk", which the expected output names build on, and Quiet gives settings with
// the noise turned far down and a fixed seed. Settings reach the chain as a PhoneLineSettings
// value, and its codecInputProbe callback lets a test measure the 8 kHz line just before the
// codec. The tests read PhoneLineOutputs (at16k, atSource, the graphs and the report), and on
// refusal they read the error string.
std::unique_ptr<Wav> Speech(int rate, int frames, unsigned seed = 1) {
    auto w = testing_support::MakeWav16(codec_test::SpeechLike(frames, seed), 1, rate);
    w->m_name = "talk";
    return w;
}

// At -200 dBov the Nc and Nfor noise sits far below one 16-bit step, so the hand-composed chain
// can match the output sample for sample; seed 99 keeps any random part repeatable.
PhoneLineSettings Quiet() {
    PhoneLineSettings s;
    s.seed = 99;
    s.ncDbov = -200;
    s.nforDbov = -200;
    return s;
}

// Copies m_frames samples, which is the whole signal for the mono Wavs these tests build.
std::vector<int16_t> Samples(const Wav& w) { return {w.Samples16(), w.Samples16() + w.m_frames}; }

// Active speech level in dB relative to the full-scale square wave of 16-bit
// samples, by the envelope-and-hangover method of the ITU-T speech voltmeter
// (time constant 30 ms, hangover 200 ms, margin 15.9 dB, thresholds at the
// powers of two).
double ActiveLevelDbov(const int16_t* x, int64_t n, double rate) {
    // One-pole smoothing coefficient for a 30 ms time constant; at 8000 Hz it is exp(-1/240),
    // about 0.99584, and the hangover is 1600 samples.
    const double g = std::exp(-1 / (rate * 0.03));
    const auto hangover = static_cast<int64_t>(std::ceil(0.2 * rate));
    constexpr int kThresholds = 16;
    // active[j] counts the samples judged active against the threshold 2^j. hang starts at the
    // full hangover, so samples before the envelope first reaches a threshold are not counted.
    std::vector<int64_t> active(kThresholds, 0), hang(kThresholds, hangover);
    double p = 0, q = 0, energy = 0;
    for (int64_t i = 0; i < n; ++i) {
        energy += double(x[i]) * x[i];
        // Two cascaded one-pole smoothers of |x|; q is the envelope compared with the thresholds.
        p = g * p + (1 - g) * std::abs(double(x[i]));
        q = g * q + (1 - g) * p;
        for (int j = 0; j < kThresholds; ++j) {
            if (q >= std::ldexp(1.0, j)) {
                ++active[j];
                hang[j] = 0;
            } else if (hang[j] < hangover) {
                ++active[j];
                ++hang[j];
            }
        }
    }
    // About 90.31 dB; subtracting it turns a power in squared sample units into dBov.
    const double fullScale = 20 * std::log10(32768.0);
    // The level is where the activity level stands 15.9 dB above the
    // threshold, interpolated between the thresholds around that point.
    double prevLevel = 0, prevMargin = 0;
    // The loop stops at the first threshold with no active samples, because that count would
    // divide by zero.
    for (int j = 0; j < kThresholds && active[j] > 0; ++j) {
        // Mean power over the active samples only, in dB.
        const double level = 10 * std::log10(energy / active[j]);
        // For example, a mean active power of 1e6 gives a level of 60 dB, and against threshold
        // 2^8 (48.16 dB) that leaves a margin of 11.84 dB.
        const double margin = level - 20 * std::log10(std::ldexp(1.0, j));
        if (margin <= 15.9) {
            // If even the lowest threshold is within 15.9 dB, there is no lower point to
            // interpolate from.
            if (j == 0) return level - fullScale;
            // Linear interpolation at the 15.9 dB crossing: prevMargin 20 and margin 12 give t =
            // 4.1 / 8 = 0.5125.
            const double t = (prevMargin - 15.9) / (prevMargin - margin);
            return prevLevel + t * (level - prevLevel) - fullScale;
        }
        prevLevel = level;
        prevMargin = margin;
    }
    // If the margin never falls to 15.9 dB, the last level is used; with no active samples at all
    // that is 0, which gives -90.31 dBov.
    return prevLevel - fullScale;
}

// The level of the 8 kHz line signal as the codec receives it.
double CodecInputLevel(const Wav& input, PhoneLineSettings s) {
    // Stays at -999 if the probe is never called.
    double level = -999;
    // The probe fills level by reference and measures at 8000 Hz, the rate of the line at the
    // codec input.
    s.codecInputProbe = [&level](const int16_t* x, int64_t n) { level = ActiveLevelDbov(x, n, 8000); };
    PhoneLineOutputs out;
    std::string error;
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_TRUE(RunPhoneLine(input, s, out, error)) << error;
    return level;
}

}  // namespace

TEST(PhoneLineChain, NoneALawEqualsItsStagesComposed) {
    auto in = Speech(16000, 16000);
    PhoneLineSettings s = Quiet();
    s.filterMode = FilterModeNone;
    s.codec = kCodecALaw;
    PhoneLineOutputs out;
    std::string error;
    ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;
    // A 16 kHz input yields only the 16 kHz output.
    ASSERT_TRUE(out.at16k);
    EXPECT_FALSE(out.atSource);

    // The same by hand: level, band-pass, 8 kHz, all-pass, A-law, 16 kHz.
    auto x = testing_support::MakeWav16(Samples(*in), 1, 16000);
    // Level step by hand: a peak above 7250 divides every sample by peak / 7250 and truncates
    // toward zero. For example, a peak of 14500 gives a scale of 2, so -3 becomes -1.
    int peak = 0;
    for (int64_t i = 0; i < x->m_frames; ++i) peak = std::max(peak, std::abs(int(x->Samples16()[i])));
    const double scale = peak > 7250 ? peak / 7250.0 : 1.0;
    for (int64_t i = 0; i < x->m_frames; ++i) x->Samples16()[i] = static_cast<int16_t>(std::trunc(x->Samples16()[i] / scale));
    ApplyFir257(x->Samples16(), x->m_frames, kBandPassFir);
    ASSERT_TRUE(x->Resample(8000));
    double b[5], a[5];
    // The all-pass table holds five numerator coefficients and then five denominator coefficients,
    // applied here as an order-4 IIR.
    for (int i = 0; i < 5; ++i) {
        b[i] = kGroupDelayAllPass[i];
        a[i] = kGroupDelayAllPass[5 + i];
    }
    ApplyIir(x->Samples16(), x->m_frames, b, a, 4);
    std::vector<int16_t> g711(static_cast<size_t>(x->m_frames));
    // The true flag goes with the A-law codec chosen above.
    G711RoundTrip(x->Samples16(), g711.data(), x->m_frames, true);
    std::copy(g711.begin(), g711.end(), x->Samples16());
    ASSERT_TRUE(x->Resample(16000));
    std::vector<int16_t> expected = Samples(*x);
    // resize brings the hand-made result to the input length, padding with zeros, as the chain
    // does.
    expected.resize(static_cast<size_t>(in->m_frames), 0);
    // -1 from FirstMismatch means every sample agrees.
    EXPECT_EQ(codec_test::FirstMismatch(Samples(*out.at16k), expected), -1);
}

TEST(PhoneLineChain, OutputsNamesAndLengths) {
    struct Case {
        int rate, frames, mode;
        bool twoOutputs;
    } cases[] = {{8000, 8000, FilterModeModifiedIrs, true},
                 {16000, 16001, FilterModeIrs, false},  // odd length through the halving
                 {11025, 5000, FilterModeNone, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto in = Speech(c.rate, c.frames);
        PhoneLineSettings s = Quiet();
        s.filterMode = c.mode;
        PhoneLineOutputs out;
        std::string error;
        ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;
        ASSERT_TRUE(out.at16k);
        // Whatever the input rate, at16k is at 16000 Hz.
        EXPECT_EQ(out.at16k->m_sampleRate, 16000u);
        EXPECT_EQ(bool(out.atSource), c.twoOutputs);
        if (c.twoOutputs) {
            EXPECT_EQ(out.at16k->m_name, "talk (PHONE) Result at 16khz");
            EXPECT_EQ(out.atSource->m_name, "talk (PHONE) Result");
            EXPECT_EQ(out.atSource->m_sampleRate, uint32_t(c.rate));
            EXPECT_NE(out.atSource->m_info.find("Phone Line Emulation module has been applied"), std::string::npos);
        } else {
            EXPECT_EQ(out.at16k->m_name, "talk (PHONE) Result");
            // The 8 kHz line held (N - 1) / 2 samples; the result is padded back to N with a zero.
            EXPECT_EQ(out.at16k->m_frames, c.frames);
            EXPECT_EQ(out.at16k->Samples16()[c.frames - 1], 0);
        }
        // Three graphs in the time set, and one segment for every 1024 frames, rounded up: 16001
        // frames give 16 and 8000 give 8.
        EXPECT_EQ(out.at16k->m_graphCount[SegmentSetTime], 3);
        EXPECT_EQ(out.at16k->m_segmentCount[SegmentSetTime], uint32_t((out.at16k->m_frames + 1023) / 1024));
    }
}

TEST(PhoneLineChain, TransferCurvesAreTheSpectraOfTheFilters) {
    auto in = Speech(16000, 5000);
    PhoneLineSettings s = Quiet();
    s.filterMode = FilterModeIrs;
    PhoneLineOutputs out;
    std::string error;
    ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;
    const Wav& w = *out.at16k;
    const SegmentGraph& channel = w.m_graphs[SegmentSetTime][0];
    const SegmentGraph& filters = w.m_graphs[SegmentSetTime][1];
    EXPECT_EQ(channel.m_title, "Channel Transfer Function");
    EXPECT_EQ(filters.m_title, "Filters");
    EXPECT_EQ(w.m_graphs[SegmentSetTime][2].m_title, "Spectrum");
    const float* tables[3] = {kIrsSendFir, kBandPassFir, kIrsReceiveFir};
    for (int c = 0; c < 3; ++c) {
        // Each 257-tap table is zero-padded to 1024 points, so its spectrum has 513 bins, from 0
        // to 512.
        std::vector<double> h(1024, 0.0);
        std::copy(tables[c], tables[c] + kFirTaps, h.begin());
        int16_t db[513];
        SpectrumDb(h.data(), db, false);
        // The filters are fixed, so every segment must carry the same curve.
        for (uint32_t seg = 0; seg < w.m_segmentCount[SegmentSetTime]; ++seg)
            for (int k = 0; k < 513; ++k) ASSERT_EQ(filters.m_curves[c].m_segments[seg][k], db[k]) << c << " " << k;
    }
    // The channel transfer curve is the dB sum of the send, band-pass and receive curves, clamped
    // to the int16 range.
    for (int k = 0; k < 513; ++k) {
        const int sum = filters.m_curves[0].m_segments[0][k] + filters.m_curves[1].m_segments[0][k] +
                        filters.m_curves[2].m_segments[0][k];
        EXPECT_EQ(channel.m_curves[0].m_segments[0][k], std::clamp(sum, -32768, 32767));
    }
}

TEST(PhoneLineChain, LevelScaling) {
    // 7250 is the largest peak left unscaled; above it the scale is peak / 7250.
    EXPECT_EQ(LevelScaleFor(0), 1.0);
    EXPECT_EQ(LevelScaleFor(7250), 1.0);
    EXPECT_EQ(LevelScaleFor(7251), 7251.0 / 7250.0);
    EXPECT_EQ(LevelScaleFor(32768), 32768.0 / 7250.0);
    // With the fixed filters a full-scale input comes down; user filters keep it.
    std::vector<int16_t> loud(16000);
    // A 1 kHz sine with a peak of 29000, well above 7250.
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>(std::lround(29000 * std::sin(2 * M_PI * 1000 * i / 16000.0)));
    auto in = testing_support::MakeWav16(loud, 1, 16000);
    testing_support::TempDir dir;
    const std::string unit = dir.File("unit.flt");
    // A one-coefficient unit filter, so user mode changes nothing but the level handling.
    std::ofstream(unit) << "1\n";
    for (int mode : {FilterModeNone, FilterModeUser}) {
        PhoneLineSettings s = Quiet();
        s.filterMode = mode;
        s.bpNum = unit;
        // As in the sox test, codec 99 leaves out the codec, so the peak shows the level step
        // alone.
        s.codec = 99;
        PhoneLineOutputs out;
        std::string error;
        ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;
        int peak = 0;
        // Samples 2000 to 14000 leave out the onset and the tail of the filters.
        for (int64_t i = 2000; i < 14000; ++i) peak = std::max(peak, std::abs(int(out.at16k->Samples16()[i])));
        if (mode == FilterModeNone) {
            EXPECT_NEAR(peak, 7250, 300);  // a 1 kHz tone passes the band at 0 dB
        } else {
            EXPECT_NEAR(peak, 29000, 500);
        }
    }
}

TEST(PhoneLineChain, LevelAtTheCodecInput) {
    // Tones at 20000 peak come down to a peak of 7250 and then take the gain
    // of the modified IRS send filter and the band-pass at their frequency;
    // the rate change and the all-pass keep the level.
    struct Tone {
        double hz;
        double filtersDb;  // send + band-pass
    } tones[] = {{500, -6.3 + 0.0}, {1000, -3.6 + 0.0}, {2000, 0.1 + 0.1}, {3000, 2.0 + 0.0}};
    for (const Tone& t : tones) {
        std::vector<int16_t> x(32000);
        // A peak of 20000 is above 7250, so the level step scales each tone.
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * t.hz * i / 16000.0)));
        auto in = testing_support::MakeWav16(x, 1, 16000);
        PhoneLineSettings s = Quiet();
        s.codec = kCodecMuLaw;
        double energy = 0;
        int64_t count = 0;
        s.codecInputProbe = [&](const int16_t* y, int64_t n) {
            // Skips 2000 samples at each end of the 8 kHz line to leave out transients; count
            // tracks the samples summed.
            for (int64_t i = 2000; i < n - 2000; ++i, ++count) energy += double(y[i]) * y[i];
        };
        PhoneLineOutputs out;
        std::string error;
        ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;
        const double dbov = 10 * std::log10(energy / count) - 20 * std::log10(32768.0);
        // A sine with a 7250 peak has an RMS of about 5126, which is -16.1 dBov, so the 500 Hz
        // tone expects about -22.4 dBov.
        EXPECT_NEAR(dbov, 20 * std::log10(7250 / std::sqrt(2.0) / 32768) + t.filtersDb, 0.3) << t.hz << " Hz";
    }

    // Speech at -18.3 dBov with a peak of 20675 (scaled by -9.1 dB) reaches
    // the codec at about -36.1 dBov: the send filter takes most from its low
    // frequencies. Both laws see the same line.
    SKIP_WITHOUT_SHARED("quality-vectors/pesq");
    auto speech = testing_support::LoadWavFile(testing_support::SharedPath("quality-vectors/pesq/natA_16k_ref.wav"));
    ASSERT_NE(speech, nullptr);
    // First checks the meter on the reference speech itself.
    EXPECT_NEAR(ActiveLevelDbov(speech->Samples16(), speech->m_frames, 16000), -18.3, 0.1);
    PhoneLineSettings s;  // the defaults: modified IRS, A-law, the default noise
    s.seed = 5;
    const double aLaw = CodecInputLevel(*speech, s);
    EXPECT_NEAR(aLaw, -36.1, 0.2);
    s.codec = kCodecMuLaw;
    // Exact equality: with the same seed, the line before the codec does not depend on the law.
    EXPECT_EQ(CodecInputLevel(*speech, s), aLaw);
}

TEST(PhoneLineChain, ReportAndRefusals) {
    PhoneLineSettings s;
    s.codec = kCodecMnru;
    s.mnruQ = 12.5;
    s.filterMode = FilterModeNone;
    // The report uses tabs and \r\n line endings and prints its values with two decimals; the Nc
    // and Nfor figures come from the default settings.
    EXPECT_EQ(PhoneLineReportHead(s),
              "Phone Line Emulation module has been applied :\r\n\r\nParameters:\r\nSets \t\t: None\r\n"
              "BP & LR \t\t: None\r\nNc \t\t: -76.15 dBov\r\nNfor \t\t: -70.15 dBov\r\nMNRU \t\t: 12.50 dB\r\n"
              "Echo Tr delay \t: 0.00 ms\r\nEcho WEPL \t: 110.00 dB\r\n");
    s.codec = kCodecG729;
    EXPECT_NE(PhoneLineReportHead(s).find("Codec \t\t: G.729 CS-ACELP 8kbps\r\n"), std::string::npos);

    struct Case {
        const char* name;
        PhoneLineSettings settings;
        const char* message;
        int page;
    };
    // Each copy of Quiet breaks exactly one rule.
    PhoneLineSettings user = Quiet(), sets = Quiet(), annexH = Quiet(), echo = Quiet(), badFile = Quiet();
    user.filterMode = FilterModeUser;
    sets.setsMode = 1;
    annexH.codec = kCodecG728H128;
    echo.delayMs = -5;
    badFile.filterMode = FilterModeUser;
    badFile.bpNum = "/nonexistent/bp.flt";
    // A page of -1 marks the case that CheckPhoneLineSettings lets through, because the missing
    // file only shows when the chain runs.
    const Case cases[] = {
        {"user", user, "Could not do user-defined filters when none of the filters is specified.", 1},
        {"sets", sets, "Could not do user-defined sets filters when none of the filters is specified.", 0},
        {"annexH", annexH, "is not available", 3},
        {"echo", echo, "The echo delay must not be negative.", 4},
        {"file", badFile, "Could not open a filter file.", -1},
    };
    auto in = Speech(8000, 4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page starts at -2, so the test can see whether the check sets it.
        int page = -2;
        const std::string check = CheckPhoneLineSettings(c.settings, page);
        if (c.page >= 0) {
            EXPECT_NE(check.find(c.message), std::string::npos) << check;
            EXPECT_EQ(page, c.page);
        } else {
            EXPECT_TRUE(check.empty());
        }
        PhoneLineOutputs out;
        std::string error;
        // The chain refuses with the same message and leaves both outputs empty.
        EXPECT_FALSE(RunPhoneLine(*in, c.settings, out, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(out.at16k);
        EXPECT_FALSE(out.atSource);
    }
}

TEST(PhoneLineChain, UserBandPassOnlyLeavesTheOtherCurvesFlat) {
    testing_support::TempDir dir;
    const std::string num = dir.File("bp.flt");
    // A three-tap smoothing numerator used as the user band-pass.
    std::ofstream(num) << "0.25 0.5 0.25\n";
    auto in = Speech(16000, 3000);
    PhoneLineSettings s = Quiet();
    s.filterMode = FilterModeUser;
    s.bpNum = num;
    PhoneLineOutputs out;
    std::string error;
    ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;
    const SegmentGraph& filters = out.at16k->m_graphs[SegmentSetTime][1];
    const SegmentGraph& channel = out.at16k->m_graphs[SegmentSetTime][0];
    // Send and receive filters that are not given plot flat at 0 dB, so the channel curve equals
    // the band-pass curve.
    for (int k = 0; k < 513; ++k) {
        EXPECT_EQ(filters.m_curves[0].m_segments[0][k], 0);
        EXPECT_EQ(filters.m_curves[2].m_segments[0][k], 0);
        EXPECT_EQ(channel.m_curves[0].m_segments[0][k], filters.m_curves[1].m_segments[0][k]);
    }
    EXPECT_NE(out.report.find("BP & LR \t\t: User defined\r\n"), std::string::npos);
    // The report also carries a PESQMOS line.
    EXPECT_NE(out.report.find("PESQMOS\t: "), std::string::npos);
}

namespace {

// Mean power spectrum in dB of a 16 kHz signal, in 64 bands of 125 Hz
// (1024-point Hann segments, half overlap).
std::vector<double> BandPowerDb(const std::vector<int16_t>& x) {
    const int n = 1024;
    std::vector<double> power(513, 0.0);
    // Hops of n / 2 give the half overlap; a partial segment at the end is dropped.
    for (size_t start = 0; start + n <= x.size(); start += n / 2) {
        std::vector<double> seg(n);
        // Symmetric Hann window, using n - 1 in the denominator.
        for (int i = 0; i < n; ++i) seg[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
        int16_t db[513];
        SpectrumDb(seg.data(), db, false);
        // Converts dB back to power so the segments add up.
        for (int k = 0; k < 513; ++k) power[k] += std::pow(10.0, db[k] / 10.0);
    }
    std::vector<double> bands(64, 0.0);
    // At 16000 / 1024 = 15.625 Hz per bin, 8 bins make a 125 Hz band; the Nyquist bin 512 is left
    // out.
    for (int k = 0; k < 512; ++k) bands[k / 8] += power[k];
    // 1e-9 keeps log10 finite in a silent band.
    for (double& b : bands) b = 10 * std::log10(b + 1e-9);
    return bands;
}

}  // namespace

// The channel's band against an independent telephone band made by sox
// (band-pass "sinc 300-3400", then 8 kHz and back): both pass 400 .. 3200 Hz
// alike and both cut below 150 Hz and above 3.8 kHz.
TEST(PhoneLineChain, BandAgreesWithASoxTelephoneChain) {
    // Skips the test where sox cannot be run.
    if (!testing_support::HaveProgram("sox")) GTEST_SKIP() << "sox is not available";
    std::mt19937 rng(8);
    std::normal_distribution<double> nd;
    std::vector<int16_t> noise(16000 * 4);
    // Clamping to ±7000 keeps the peak under 7250, so the level step leaves the noise unscaled and
    // the gains are the band alone.
    for (int16_t& v : noise) v = static_cast<int16_t>(std::clamp(nd(rng) * 1500, -7000.0, 7000.0));
    auto in = testing_support::MakeWav16(noise, 1, 16000);
    PhoneLineSettings s = Quiet();
    s.filterMode = FilterModeNone;
    s.codec = 99;  // no codec: the band alone
    PhoneLineOutputs out;
    std::string error;
    ASSERT_TRUE(RunPhoneLine(*in, s, out, error)) << error;

    testing_support::TempDir dir;
    std::vector<uint8_t> bytes(noise.size() * 2);
    // Little-endian 16-bit bytes, matching the raw format given to sox.
    for (size_t i = 0; i < noise.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(noise[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((noise[i] >> 8) & 0xFF);
    }
    testing_support::WriteBytes(dir.File("in.raw"), bytes);
    const std::string raw = "-t raw -c 1 -e signed -b 16 ";
    // The first sox call band-passes and drops the rate to 8 kHz, and the second brings it back to
    // 16 kHz; -D turns off dither.
    const std::string cmd = "sox -D " + raw + "-r 16000 " + dir.File("in.raw") + " " + raw + "-r 8000 " +
                            dir.File("mid.raw") + " sinc 300-3400 rate 8000 && sox -D " + raw + "-r 8000 " +
                            dir.File("mid.raw") + " " + raw + "-r 16000 " + dir.File("out.raw") + " rate 16000";
    // The && makes the status 0 only when both sox calls succeed.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto soxBytes = testing_support::ReadBytes(dir.File("out.raw"));
    std::vector<int16_t> sox(soxBytes.size() / 2);
    // Reassembles the little-endian samples from the bytes.
    for (size_t i = 0; i < sox.size(); ++i) sox[i] = static_cast<int16_t>(soxBytes[2 * i] | (soxBytes[2 * i + 1] << 8));

    const auto ref = BandPowerDb(noise);
    const auto ours = BandPowerDb(Samples(*out.at16k));
    const auto theirs = BandPowerDb(sox);
    for (int b = 0; b < 64; ++b) {
        // Centre frequency of band b.
        const double f = 125 * b + 62.5;
        // Both gains are measured against the input noise, band by band.
        const double gOurs = ours[b] - ref[b], gSox = theirs[b] - ref[b];
        if (f >= 400 && f <= 3200) {
            EXPECT_NEAR(gOurs, gSox, 1.0) << f << " Hz";
            EXPECT_NEAR(gOurs, 0.0, 1.0) << f << " Hz";
        }
        if (f < 150 || f > 3800) {
            EXPECT_LT(gOurs, -3.0) << f << " Hz";
            EXPECT_LT(gSox, -3.0) << f << " Hz";
        }
    }
}
