/*
 * Checks the quality-evaluation tool: how segment lengths in milliseconds become samples, the
 * report text RunQualityEvaluation builds for each measure, the parameter checks that make it
 * refuse, and which reference signals each measure accepts. Each run pairs a reference sine from
 * Tone with a perturbed copy from Noisier. Expected report text is built from the QualityMeasures
 * text functions, so only the framing and parameter lines are fixed here. A successful run appends
 * " (Q-EVAL)" to the test signal's name, so tests that compare that line reset the name first.
 */
#include "core/modules/tools/quality/QualityEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/measures/QualityMeasures.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Builds a named mono sine at the given rate. For bits 8 it is generated at 16 bits and converted
// afterwards, so 8-bit references differ from 16-bit ones only in width.
std::unique_ptr<Wav> Tone(int64_t frames, int rate, double amplitude = 5000, int bits = 16) {
    auto w = MakeSine16(frames, amplitude, 0.1, 1, rate);
    if (bits == 8) w->To8Bit();
    w->m_name = "ref";
    return w;
}

// Copies w as a derived signal and adds a pattern that repeats every 7 samples, with offsets -120,
// -80, ..., 120. It writes through Samples16, so it is only given 16-bit signals, and the default
// amplitude of 5000 keeps each sum inside int16_t.
std::unique_ptr<Wav> Noisier(const Wav& w) {
    auto t = std::make_unique<Wav>();
    t->CreateFrom(&w, false, WavKindDerived);
    for (int64_t i = 0; i < t->SampleCount(); ++i) t->Samples16()[i] = static_cast<int16_t>(t->Samples16()[i] + (i % 7) * 40 - 120);
    t->m_name = "test";
    return t;
}

// Only the method is set; segmental mode, overlaps and segment lengths keep their defaults, which
// the reports below show as 32 ms and 0 % overlap.
QevalParams Method(int method) {
    QevalParams p;
    p.method = method;
    return p;
}

}  // namespace

// SNR converts directly: 32 ms x 44.1 is 1411.2, truncated to 1411. LSD gives 256, 1024 and 128
// for 256, 1411 and 160 samples, which fits the largest power of two not above the direct count.
TEST(QualityEvaluation, SegmentLengthsInSamples) {
    EXPECT_EQ(QevalSnrSegmentSamples(32, 8000), 256);
    EXPECT_EQ(QevalLsdSegmentSamples(32, 8000), 256);
    EXPECT_EQ(QevalSnrSegmentSamples(32, 44100), 1411);
    EXPECT_EQ(QevalLsdSegmentSamples(32, 44100), 1024);
    EXPECT_EQ(QevalLsdSegmentSamples(20, 8000), 128);
}

TEST(QualityEvaluation, ReportsOfEachMeasure) {
    auto ref = Tone(8000, 8000);
    auto test = Noisier(*ref);
    std::string report, error;

    QevalParams plain = Method(QevalSnr);
    // With segmental off, SNR is computed over the whole signal and the report has no segment
    // lines.
    plain.segmental = false;
    ASSERT_TRUE(RunQualityEvaluation(*ref, *test, plain, nullptr, report, error));
    EXPECT_EQ(test->m_name, "test (Q-EVAL)");
    EXPECT_EQ(report, "Q-EVAL module has been applied :\r\n\r\nParameters:\r\nTest signal\t: test (Q-EVAL)\r\n"
                      "Method\t\t: SNR\r\n\r\nResults:\r\nSNR\t\t: " +
                          ComputeSnrText(ref.get(), test.get()));

    // The previous run renamed the signal; this restores the name the first run started from.
    test->m_name = "test";
    QevalParams seg = Method(QevalSnr);
    seg.snrOverlap = 50;
    ASSERT_TRUE(RunQualityEvaluation(*ref, *test, seg, nullptr, report, error));
    // The segmental SNR report shows the length as a whole "32 ms", while LSD below shows "32.00
    // ms".
    EXPECT_NE(report.find("Segment length\t: 32 ms\r\nSegment length\t: 256 samples\r\nOverlap\t\t: 50%\r\n\r\n"
                          "\r\nResults:\r\nSegmental SNR\t: " +
                          ComputeSegmentalSnrText(ref.get(), test.get(), 256, 50)),
              std::string::npos)
        << report;

    ASSERT_TRUE(RunQualityEvaluation(*ref, *test, Method(QevalLsd), nullptr, report, error));
    EXPECT_NE(report.find("Method\t\t: LSD\r\nSegment length\t: 32.00 ms\r\nSegment length\t: 256 samples\r\n"
                          "Overlap\t\t: 0%\r\n\r\n\r\nResults:\r\nLSD\t\t: " +
                          ComputeLsdText(ref.get(), test.get(), 256, 0)),
              std::string::npos)
        << report;

    ASSERT_TRUE(RunQualityEvaluation(*ref, *test, Method(QevalPesq), nullptr, report, error));
    EXPECT_NE(report.find("Method\t\t: PESQ\r\n\r\nResults:\r\nPESQMOS\t: "), std::string::npos);

    // At 44100 Hz the LSD segment is 1024 samples, reported as 23.22 ms.
    auto ref44 = Tone(4410, 44100);
    auto test44 = Noisier(*ref44);
    ASSERT_TRUE(RunQualityEvaluation(*ref44, *test44, Method(QevalLsd), nullptr, report, error));
    EXPECT_NE(report.find("Segment length\t: 23.22 ms\r\nSegment length\t: 1024 samples\r\n"), std::string::npos);

    QevalParams peaq = Method(QevalPeaq);
    peaq.peaqOffset = 5;
    peaq.peaqLevelDb = 80;
    test44->m_name = "test";
    ASSERT_TRUE(RunQualityEvaluation(*ref44, *test44, peaq, nullptr, report, error));
    // An rfind anchored at 0 is a prefix check. The PEAQ report aligns its labels with extra tabs,
    // so even the "Test signal" line differs from the other methods.
    EXPECT_EQ(report.rfind("Q-EVAL module has been applied :\r\n\r\nParameters:\r\nTest signal\t\t: test (Q-EVAL)\r\n", 0),
              0u);
    EXPECT_NE(report.find("Method\t\t\t: PEAQ\r\nSamples offset\t\t: 5 samples\r\nSound Pressure Level\t: 80.00 dB\r\n"
                          "\r\nResults:\r\n"),
              std::string::npos)
        << report;
}

TEST(QualityEvaluation, Refusals) {
    auto ref = Tone(800, 8000);
    // The trailing space is part of the expected message.
    const std::string overlap = "Please enter overlap percent in the range 0..99 ";
    const std::string segment = "Please enter a segment length of at least 2 samples";
    struct Case {
        const char* what;
        QevalParams p;
        std::string error;  // empty: accepted
    } cases[] = {
        {"SNR overlap 99", [] { auto p = Method(QevalSnr); p.snrOverlap = 99; return p; }(), ""},
        {"SNR overlap 100", [] { auto p = Method(QevalSnr); p.snrOverlap = 100; return p; }(), overlap},
        {"LSD overlap -1", [] { auto p = Method(QevalLsd); p.lsdOverlap = -1; return p; }(), overlap},
        {"plain SNR ignores the overlap", [] { auto p = Method(QevalSnr); p.segmental = false; p.snrOverlap = 300; return p; }(), ""},
        {"SNR segment of 0 ms", [] { auto p = Method(QevalSnr); p.snrSegmentMs = 0; return p; }(), segment},
        {"LSD segment of 1 sample", [] { auto p = Method(QevalLsd); p.lsdSegmentMs = 0; return p; }(), segment},
        {"SNR segment of 2 samples", [] { auto p = Method(QevalSnr); p.snrSegmentMs = 1; return p; }(), ""},  // 8 samples
        {"a segment longer than any signal", [] { auto p = Method(QevalLsd); p.lsdSegmentMs = INT64_MAX / 2; return p; }(), ""},
    };
    // Each case gets a fresh test copy, so a refusal can be seen to leave both the report and the
    // name untouched.
    for (const Case& c : cases) {
        auto test = Noisier(*ref);
        std::string report, error;
        EXPECT_EQ(RunQualityEvaluation(*ref, *test, c.p, nullptr, report, error), c.error.empty()) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.what;
            EXPECT_TRUE(report.empty());
            EXPECT_EQ(test->m_name, "test");
        }
    }

    auto ref44 = Tone(1000, 44100);
    // An offset equal to the length (1000), its negative and a larger one are all refused, and the
    // message names the length in samples.
    for (int64_t offset : {1000, -1000, 5000}) {
        auto test = Noisier(*ref44);
        QevalParams p = Method(QevalPeaq);
        p.peaqOffset = offset;
        std::string report, error;
        EXPECT_FALSE(RunQualityEvaluation(*ref44, *test, p, nullptr, report, error)) << offset;
        EXPECT_EQ(error, "The samples offset must be smaller than the length of the signal (1000 samples)");
    }

    // Another rate, length or width is a mismatch, not a conversion.
    std::unique_ptr<Wav> others[] = {Tone(800, 16000), Tone(801, 8000), Tone(800, 8000, 5000, 8)};
    for (auto& other : others) {
        std::string report, error;
        EXPECT_FALSE(RunQualityEvaluation(*ref, *other, Method(QevalSnr), nullptr, report, error));
        EXPECT_EQ(error, "The parameters of the signals don't match!");
    }
}

// SNR and LSD accept every rate and width listed here. PESQ accepts only 8 or 16 kHz at 16 bits.
// PEAQ accepts 44.1 kHz or more at any width, including 8-bit at 48000 Hz.
TEST(QualityEvaluation, WhichReferencesEachMeasureTakes) {
    struct Case {
        int rate, bits;
        bool snr, pesq, peaq;
    } cases[] = {
        {8000, 16, true, true, false},   {16000, 16, true, true, false}, {11025, 16, true, false, false},
        {8000, 8, true, false, false},   {44100, 16, true, false, true}, {48000, 8, true, false, true},
    };
    for (const Case& c : cases) {
        auto w = Tone(10, c.rate, 100, c.bits);
        EXPECT_EQ(QevalAcceptsReference(w.get(), QevalSnr), c.snr);
        EXPECT_EQ(QevalAcceptsReference(w.get(), QevalLsd), c.snr);
        EXPECT_EQ(QevalAcceptsReference(w.get(), QevalPesq), c.pesq) << c.rate << " " << c.bits;
        EXPECT_EQ(QevalAcceptsReference(w.get(), QevalPeaq), c.peaq) << c.rate;
    }
    EXPECT_FALSE(QevalAcceptsReference(nullptr, QevalSnr));
    EXPECT_EQ(QevalDisabledMessage(QevalPesq), "The PESQ option can work only with a 8 or 16 khz, 16 bit signal");
    EXPECT_EQ(QevalDisabledMessage(QevalPeaq), "The PEAQ option can work only with a 44.1 khz or more signal");
    EXPECT_EQ(QevalDisabledMessage(QevalLsd), "This module requires a signal");
}
