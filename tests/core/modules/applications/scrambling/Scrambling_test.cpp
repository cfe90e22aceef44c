/*
 * Tests RunScrambling, the module wrapper that scrambles a Wav and returns three new Wavs
 * (scrambled, descrambled and their difference) together with a text report. The tests check the
 * exact CRLF report layout, the output names and info text, the graphs attached to the descrambled
 * Wav, how the Time and Freq domain choices change all of these, the refusal when no domain is
 * chosen, and 8-bit handling. A fixed clock of 42 makes every run repeatable.
 */
#include "core/modules/applications/scrambling/Scrambling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

ScramblerClock FixedClock(int64_t t) {
    return [t] { return t; };
}

std::unique_ptr<Wav> Speech16(int64_t frames) {
    // A 700 Hz sine of amplitude 6000 at 8000 Hz, one channel, named "speech" so the output names
    // can be checked.
    auto w = MakeSine16(frames, 6000, 2 * 3.14159265 * 700 / 8000, 1, 8000);
    w->m_name = "speech";
    return w;
}

ScramblingOutputs Scramble(const Wav& in, const ScramblingSettings& s) {
    ScramblingOutputs out;
    std::string error;
    // A false return fails the calling test with the returned error text, but the outputs are
    // still returned.
    EXPECT_TRUE(RunScrambling(in, s, FixedClock(42), out, error)) << error;
    return out;
}

}  // namespace

TEST(ScramblingModule, DefaultsGiveTheDocumentedReportNamesAndGraphs) {
    const auto in = Speech16(16000);
    const ScramblingOutputs out = Scramble(*in, ScramblingSettings{});
    // Tab and CRLF spacing is part of the expected text and must match byte for byte.
    const std::string head =
        "SCR module has been applied :\r\n\r\nParameters:\r\n"
        "No. of frames in a block\t: 10\r\nFrame length\t\t: 80 ms\r\nWindowType\t\t: Boxcar\r\n"
        "No. of bands\t\t: 1\r\nBand Split\t\t: Masking\r\nFrequency Inversion\t: Yes\r\n"
        "Dummy Insertion\t\t: No\r\nTime Inversion\t\t: Yes\r\nScramble In Time\t\t: No\r\n"
        "Samples in a block\t\t: 6400 \r\nAdd noise\t\t\t: No\r\n";
    // The report is split at "\r\nResults:"; everything before it must equal the parameter block.
    EXPECT_EQ(out.report.substr(0, out.report.find("\r\nResults:")), head);
    EXPECT_EQ(out.report.substr(head.size(), 20), "\r\nResults:\r\nSNR\t\t\t: ");
    EXPECT_EQ(out.report.substr(out.report.size() - 3), " dB");

    ASSERT_TRUE(out.descrambled && out.scrambled && out.difference);
    EXPECT_EQ(out.scrambled->m_name, "speech (SCR) Scrambled [Freq & Time]");
    EXPECT_EQ(out.descrambled->m_name, "speech (SCR) DeScrambled [Freq & Time]");
    EXPECT_EQ(out.difference->m_name, "(DIFF) speech (SCR) [Freq & Time]");
    // The scrambled Wav's info holds only the parameter block, while the descrambled one holds the
    // whole report.
    EXPECT_EQ(out.scrambled->m_info, head);  // appended before the results
    EXPECT_EQ(out.descrambled->m_info, out.report);
    EXPECT_EQ(out.difference->m_info, "DIFF:\r\n\r\n" + out.report);
    EXPECT_EQ(out.difference->GetKind(), WavKindDifference);
    EXPECT_EQ(out.scrambled->m_frames, 16000);

    const Wav& d = *out.descrambled;
    ASSERT_EQ(d.m_graphCount[SegmentSetTime], 2);
    // 16000 samples at 640 per 80 ms frame give exactly 25 segments.
    EXPECT_EQ(d.m_segmentCount[SegmentSetTime], 25u);
    EXPECT_FALSE(d.m_tilePopups);
    const SegmentGraph& time = d.m_graphs[SegmentSetTime][0];
    const SegmentGraph& freq = d.m_graphs[SegmentSetTime][1];
    EXPECT_EQ(time.m_title, "Signal in Time Domain");
    EXPECT_EQ(time.m_pointsPerSegment, 641);
    EXPECT_EQ(time.m_xMax, 800.0);
    EXPECT_EQ(time.m_curves[1].m_label, "Scrambled Signal");
    EXPECT_EQ(freq.m_title, "Signal in Frequency Domain");
    EXPECT_EQ(freq.m_pointsPerSegment, 512);
    EXPECT_TRUE(freq.m_nonNegative);
    // The source curve holds the source samples; the last frame is padded with 0.
    EXPECT_EQ(time.m_curves[0].m_segments[3][5], in->Samples16()[3 * 640 + 5]);
    EXPECT_EQ(time.m_curves[2].m_segments[24][400], 0);
    // The 700 Hz line of the source spectrum (bin 700 / 8000 x 1024 = 89.6).
    const int16_t* spectrum = freq.m_curves[0].m_segments[2];
    // Bin 90 is the 700 Hz line of the source spectrum and must stand more than 20 above bin 300.
    EXPECT_GT(spectrum[90], spectrum[300] + 20);
}

TEST(ScramblingModule, DomainChoicesShapeReportNamesAndGraphs) {
    const auto in = Speech16(16000);
    ScramblingSettings timeOnly;
    timeOnly.frequency = false;
    timeOnly.frameMs = 20;
    const ScramblingOutputs t = Scramble(*in, timeOnly);
    // With the frequency domain off, the band lines are left out of the report.
    EXPECT_EQ(t.report.find("No. of bands"), std::string::npos);
    EXPECT_EQ(t.descrambled->m_name, "speech (SCR) DeScrambled [Time]");
    // A 20 ms frame is 160 samples, so 16000 samples give 100 segments.
    EXPECT_EQ(t.descrambled->m_segmentCount[SegmentSetTime], 100u);  // 16000 / 160 exactly
    ASSERT_EQ(t.descrambled->m_graphCount[SegmentSetTime], 1);
    EXPECT_EQ(t.descrambled->m_graphs[SegmentSetTime][0].m_title, "time domain:");
    EXPECT_EQ(t.descrambled->m_graphs[SegmentSetTime][0].m_curves[0].m_label, "original wave");

    ScramblingSettings freqOnly;
    freqOnly.time = false;
    freqOnly.noise = true;
    freqOnly.snrDb = 7;
    freqOnly.scrambleInTime = true;  // ignored without the Time domain
    const ScramblingOutputs f = Scramble(*in, freqOnly);
    EXPECT_EQ(f.report.find("Time Inversion"), std::string::npos);
    // Turning noise on adds an indented SNR line with the chosen value.
    EXPECT_NE(f.report.find("Add noise\t\t\t: Yes\r\n\tSNR\t\t: 7 dB\r\n"), std::string::npos);
    EXPECT_EQ(f.scrambled->m_name, "speech (SCR) Scrambled [Freq]");
    EXPECT_EQ(f.descrambled->m_graphs[SegmentSetTime][0].m_title, "frequency domain:");
    EXPECT_EQ(f.descrambled->m_graphs[SegmentSetTime][0].m_curves[2].m_label, "descrambled freq");

    ScramblingSettings permuted;
    permuted.scrambleInTime = true;
    permuted.anotherKey = true;
    // Window index 4 is reported as Hann.
    permuted.windowIndex = 4;
    const ScramblingOutputs p = Scramble(*in, permuted);
    EXPECT_NE(p.report.find("WindowType\t\t: Hann\r\n"), std::string::npos);
    EXPECT_NE(p.report.find("Scramble In Time\t\t: Yes\r\nDescramble with another key\t: Yes\r\n"),
              std::string::npos);
}

TEST(ScramblingModule, RefusesWithoutADomain) {
    const auto in = Speech16(800);
    ScramblingSettings none;
    none.frequency = none.time = false;
    ScramblingOutputs out;
    std::string error;
    EXPECT_FALSE(RunScrambling(*in, none, FixedClock(1), out, error));
    EXPECT_EQ(error, "Choose Time/Freq Domain");
    // On refusal none of the three outputs may be created.
    EXPECT_FALSE(out.descrambled || out.scrambled || out.difference);
}

TEST(ScramblingModule, EightBitSignalsGraphTheirOffsetSamples) {
    std::vector<uint8_t> bytes(4000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(128 + std::lround(100 * std::sin(0.3 * i)));
    auto in = MakeWav8(bytes, 1, 8000);
    ScramblingSettings s;
    s.frequencyInversion = false;
    s.timeInversion = false;
    const ScramblingOutputs out = Scramble(*in, s);
    EXPECT_EQ(out.descrambled->m_bitsPerSample, 8);
    const SegmentGraph& time = out.descrambled->m_graphs[SegmentSetTime][0];
    // Segment 1, point 7 is sample 640 + 7 = 647, graphed as (byte − 127) × 100.
    EXPECT_EQ(time.m_curves[0].m_segments[1][7], (bytes[647] - 127) * 100);
    // The descrambled signal is close to the source (SNR above 10 dB).
    const std::string snr = out.report.substr(out.report.rfind(": ") + 2);
    EXPECT_GT(std::stod(snr), 10.0) << snr;
}
