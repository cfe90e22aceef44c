/*
 * Tests bit-depth requantization and the PCM module. RequantizeSamples keeps the top bits of each
 * sample in place. RunPcm requantizes a copy and measures its SNR against the source. It builds a
 * difference signal at the source width, and only then narrows 16-bit results to 8 or widens 8-bit
 * results to 16 when the bit count calls for it.
 */
#include "core/modules/compression/pcm/Pcm.h"

#include <gtest/gtest.h>

#include "core/measures/QualityMeasures.h"
#include "support/TestSupport.h"

using namespace testing_support;

// Keeping b bits masks off the low 16 − b bits, which rounds down in two's complement: −1 becomes
// −256, −300 becomes −512, and 1 becomes 0.
TEST(Pcm, RequantizeClearsLowBitsTowardMinusInfinity) {
    auto w16 = MakeWav16({-1, 1, 0x1234, 32767, -32768, -300});
    RequantizeSamples(*w16, 8);
    EXPECT_EQ(SamplesOf(*w16), (std::vector<int>{-256, 0, 0x1200, 0x7F00, -32768, -512}));
    // With one bit only the sign remains: negatives become −32768 and the rest become 0.
    RequantizeSamples(*w16, 1);
    EXPECT_EQ(SamplesOf(*w16), (std::vector<int>{-32768, 0, 0, 0, -32768, -32768}));

    auto same = MakeWav16({-1, 1, 0x1234});
    RequantizeSamples(*same, 16);
    EXPECT_EQ(SamplesOf(*same), (std::vector<int>{-1, 1, 0x1234}));

    // The mask acts on the raw unsigned byte. For example, 0x8F & 0xF0 = 0x80, which reads back as
    // 0.
    auto w8 = MakeWav8({0x8F, 0x7F, 0xFF, 0x00});  // unsigned around 128
    RequantizeSamples(*w8, 4);
    EXPECT_EQ(SamplesOf(*w8), (std::vector<int>{0x80 - 128, 0x70 - 128, 0xF0 - 128, -128}));
    auto w8wide = MakeWav8({0x8F, 0x01});
    // Asking for more bits than the sample holds leaves the samples unchanged.
    RequantizeSamples(*w8wide, 12);
    EXPECT_EQ(SamplesOf(*w8wide), (std::vector<int>{0x8F - 128, 1 - 128}));

    // Each interleaved value is masked on its own: 0x0FFF becomes 0, and −0x0FFF (0xF001) becomes
    // 0xF000 = −0x1000.
    auto stereo = MakeWav16({0x0FFF, -0x0FFF}, 2);
    RequantizeSamples(*stereo, 4);
    EXPECT_EQ(SamplesOf(*stereo), (std::vector<int>{0x0000, -0x1000}));
}

TEST(Pcm, SixteenBitToEightBitsNarrowsAfterMeasuring) {
    auto src = MakeWav16({1000, -1000, 0x1234, -5, 300, 32767}, 1, 8000);
    src->m_name = "speech";
    src->m_info = "loaded\r\n";
    PcmOutputs out;
    std::string error;
    ASSERT_TRUE(RunPcm(*src, 8, out, error));

    // The expected SNR is measured on a 16-bit requantized copy, before any narrowing.
    auto quantized = MakeWav16({1000, -1000, 0x1234, -5, 300, 32767});
    RequantizeSamples(*quantized, 8);
    const std::string snr = ComputeSnrText(src.get(), quantized.get());
    const std::string head =
        "PCM module has been applied :\r\n\r\nParameters:\r\nQuantized from\t: 16 bit\r\nQuantized to\t: 8 bit\r\n"
        "\r\nResults:\r\n";
    EXPECT_EQ(out.report, head + "Saved as\t\t: 8 bit\r\n" + "SNR\t\t: " + snr + "\r\n");
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.result->m_name, "speech (PCM) Quantized to 8 bit");
    EXPECT_EQ(out.result->m_info, "loaded\r\n" + out.report);
    EXPECT_EQ(out.result->m_bitsPerSample, 8);
    EXPECT_EQ(out.result->GetKind(), WavKindDerived);
    // Requantized values keep only their high byte: 1000 → 768 → 3, and −1000 → −1024 → −4.
    EXPECT_EQ(SamplesOf(*out.result), (std::vector<int>{3, -4, 0x12, -1, 1, 127}));  // high bytes

    ASSERT_TRUE(out.difference);
    EXPECT_EQ(out.difference->m_name, "(DIFF) speech (PCM) Quantized to 8 bit");
    EXPECT_EQ(out.difference->m_bitsPerSample, 16);  // made before the narrowing
    EXPECT_EQ(out.difference->GetKind(), WavKindDifference);
    // The difference's info takes the report only up to "Results:", not the results lines.
    EXPECT_EQ(out.difference->m_info, "loaded\r\nDIFF:\r\n\r\n" + head);
    // Each value is the source minus the requantized sample: 1000 − 768 = 232, and −5 − (−256) =
    // 251.
    EXPECT_EQ(SamplesOf(*out.difference), (std::vector<int>{1000 - 768, -1000 + 1024, 0x34, 251, 300 - 256, 255}));
    EXPECT_EQ(src->m_name, "speech");  // the source is untouched
    EXPECT_EQ(SamplesOf(*src)[0], 1000);
}

TEST(Pcm, SixteenBitsKeepsTheSignal) {
    auto src = MakeWav16({5, -7, 32767, -32768}, 2, 16000);
    PcmOutputs out;
    std::string error;
    ASSERT_TRUE(RunPcm(*src, 16, out, error));
    EXPECT_EQ(SamplesOf(*out.result), SamplesOf(*src));
    EXPECT_EQ(out.result->m_bitsPerSample, 16);
    EXPECT_NE(out.report.find("SNR\t\t: " + ComputeSnrText(src.get(), src.get()) + "\r\n"), std::string::npos);
    // "Saved as" appears only when the stored width changes: 16 to 8 and 8 to 16 show it, while 16
    // and 16, or 8 bits to 4, do not.
    EXPECT_EQ(out.report.find("Saved as"), std::string::npos);
    EXPECT_EQ(SamplesOf(*out.difference), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Pcm, EightBitSourceWidensOrStaysByBitCount) {
    const std::vector<uint8_t> bytes = {0x00, 0x7F, 0x80, 0x8F, 0xFF, 0x33};
    {
        auto src = MakeWav8(bytes);
        src->m_name = "s8";
        PcmOutputs out;
        std::string error;
        ASSERT_TRUE(RunPcm(*src, 12, out, error));
        EXPECT_EQ(out.result->m_bitsPerSample, 16);
        // Widening maps a byte to (byte − 128) × 256. So 0xFF gives 32512 and 0x33 gives −77 × 256
        // = −0x4D00. Keeping 12 bits then clears only low bits that are already zero.
        EXPECT_EQ(SamplesOf(*out.result), (std::vector<int>{-32768, -256, 0, 0x0F00, 32512, -0x4D00}));
        EXPECT_NE(out.report.find("Quantized from\t: 8 bit\r\nQuantized to\t: 12 bit\r\n\r\nResults:\r\n"
                                  "Saved as\t\t: 16 bit\r\nSNR\t\t: "),
                  std::string::npos);
        // Widening loses nothing, so the 8-bit difference is all zeros.
        EXPECT_EQ(out.difference->m_bitsPerSample, 8);
        EXPECT_EQ(SamplesOf(*out.difference), std::vector<int>(6, 0));
        EXPECT_EQ(out.result->m_name, "s8 (PCM) Quantized to 12 bit");
    }
    {
        auto src = MakeWav8(bytes);
        PcmOutputs out;
        std::string error;
        ASSERT_TRUE(RunPcm(*src, 4, out, error));
        EXPECT_EQ(out.result->m_bitsPerSample, 8);
        // Keeping 4 of 8 bits: 0x7F → 0x70 → −16, and 0x33 → 0x30 → −80.
        EXPECT_EQ(SamplesOf(*out.result), (std::vector<int>{-128, -16, 0, 0, 112, -80}));
        // The results line comes at once, ended by a blank line, and the
        // difference signal receives the whole report.
        EXPECT_EQ(out.report.substr(out.report.size() - 4), "\r\n\r\n");
        EXPECT_EQ(out.report.find("Saved as"), std::string::npos);
        EXPECT_EQ(out.difference->m_info, "DIFF:\r\n\r\n" + out.report);
    }
}
