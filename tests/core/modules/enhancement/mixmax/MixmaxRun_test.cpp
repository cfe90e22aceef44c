// One denoising Apply on a signal copy: the graphs it attaches and the
// report with a clean reference of the same format.
#include <gtest/gtest.h>

#include <cmath>

#include "core/modules/enhancement/mixmax/MixmaxRun.h"
#include "core/modules/enhancement/mixmax/MixmaxSupport.h"
#include "support/TestSupport.h"

using namespace testing_support;
using namespace mixmax_test;

// The clean signal is 3 s at 8000 Hz. In each second the first 0.4 s is exact zero and the rest is
// a 150 Hz plus 450 Hz tone, so pauses and voiced stretches alternate.
TEST(MixmaxRun, DenoisingAttachesBothGraphsAndComparesWithTheReference) {
    std::vector<int16_t> clean(3 * 8000);
    for (size_t i = 0; i < clean.size(); ++i) {
        const double t = i / 8000.0;
        clean[i] = std::fmod(t, 1.0) > 0.4 ? static_cast<int16_t>(8000 * std::sin(2 * M_PI * 150 * t) +
                                                                  3000 * std::sin(2 * M_PI * 450 * t))
                                           : 0;
    }
    auto reference = MakeWav16(clean);
    // The noisy input is the clean signal with white noise at 10 dB SNR. Denoising then works on a
    // derived copy, and the input itself is only passed as the original.
    auto input = AddWhiteNoise(*reference, 10);
    input->m_name = "talk";
    Wav copy;
    ASSERT_TRUE(copy.CreateFrom(input.get(), false, WavKindDerived));
    MixmaxHeader header;
    // The header is read from the same model file that is passed to the run.
    ASSERT_TRUE(MixmaxReadHeader(ShippedModel(), header));
    std::string report, error;
    ASSERT_TRUE(RunMixmaxDenoising(copy, *input, reference.get(), ShippedModel(), header, MixmaxDenoiseParams{},
                                   nullptr, report, error))
        << error;
    EXPECT_EQ(copy.m_name, "talk (MIXMAX) Cleaned Signal");
    // Frequency segments of floor(4000 / 128) = 31 Hz; time segments of 256
    // samples at hop 128.
    EXPECT_EQ(copy.m_segmentCount[SegmentSetFrequency], 130u);
    // Time segments are the ceiling of (24000 − 128) / 128: (23872 + 127) / 128 = 187.
    EXPECT_EQ(copy.m_segmentCount[SegmentSetTime], (24000u - 128u + 127u) / 128u);
    // Each label must appear, and in this order. A missing label gives npos, the largest size_t,
    // which breaks the chain of comparisons. The last position has no later label to compare with,
    // so it is checked against npos directly.
    const size_t input0 = report.find("Input SNR\t: "), lsd = report.find("Input LSD\t: "),
                 pesq = report.find("Input PESQMOS\t: "), out0 = report.find("Output SNR\t: "),
                 outLsd = report.find("Output LSD\t: "), outPesq = report.find("Output PESQMOS\t: ");
    ASSERT_NE(report.find("\r\nResults:\r\n"), std::string::npos) << report;
    EXPECT_TRUE(input0 < lsd && lsd < pesq && pesq < out0 && out0 < outLsd && outLsd < outPesq &&
                outPesq != std::string::npos)
        << report;
    // The report ends in a blank line (two CRLFs) and is stored unchanged as the copy's info text.
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    EXPECT_EQ(copy.m_info, report);
}
