#include "core/modules/compression/companding/Companding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <numeric>

extern "C" {
#include <spandsp.h>
}

#include "core/modules/compression/adpcm/G711.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Every 16-bit value once, in order.
std::vector<int16_t> AllValues() {
    std::vector<int16_t> v(65536);
    std::iota(v.begin(), v.end(), static_cast<int16_t>(-32768));
    return v;
}

std::vector<int16_t> Companded(int law) {
    std::vector<int16_t> v = AllValues();
    CompandSamples(v.data(), static_cast<int64_t>(v.size()), law);
    return v;
}

// sox's round trip of every 16-bit value through "-e a-law" or "-e u-law"
// (no dither), read back as 16-bit samples; empty when sox is missing.
std::vector<int16_t> SoxRoundTrip(const char* encoding) {
    if (!HaveProgram("sox")) return {};
    TempDir dir;
    const std::vector<int16_t> in = AllValues();
    std::vector<uint8_t> bytes(in.size() * 2);
    for (size_t i = 0; i < in.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(in[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((in[i] >> 8) & 0xFF);
    }
    WriteBytes(dir.File("in.raw"), bytes);
    const std::string raw16 = "-t raw -r 8000 -c 1 -e signed -b 16 ";
    const std::string raw8 = std::string("-t raw -r 8000 -c 1 -e ") + encoding + " -b 8 ";
    const std::string enc = "sox -D " + raw16 + dir.File("in.raw") + " " + raw8 + dir.File("codes.raw");
    const std::string dec = "sox -D " + raw8 + dir.File("codes.raw") + " " + raw16 + dir.File("out.raw");
    if (std::system(enc.c_str()) != 0 || std::system(dec.c_str()) != 0) return {};
    const std::vector<uint8_t> out = ReadBytes(dir.File("out.raw"));
    std::vector<int16_t> v(out.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8));
    return v;
}

// sox first rounds a sample to the law's input grid (13 bits for A-law, 14 for
// µ-law) and codes the magnitude of the rounded value; our coder truncates and
// codes a negative v by the magnitude of ~v. GridValue(v) is the value that our
// coder codes as sox codes v; the grid values themselves are their own image.
int16_t GridValue(int v, int law) {
    const int step = law == CompandALaw ? 8 : 4;
    const int k = (v + step / 2) >= 0 ? (v + step / 2) / step : -((-(v + step / 2) + step - 1) / step);
    int r = k * step;
    if (law != CompandALaw && k < 0) r -= 1;
    return static_cast<int16_t>(std::clamp(r, -32768, 32767));
}

}  // namespace

TEST(Companding, RoundTripsMatchSoxOnItsInputGrid) {
    for (int law : {CompandALaw, CompandMuLaw}) {
        const std::vector<int16_t> sox = SoxRoundTrip(law == CompandALaw ? "a-law" : "u-law");
        if (sox.empty()) GTEST_SKIP() << "sox is not available";
        ASSERT_EQ(sox.size(), 65536u);
        const std::vector<int16_t> ours = Companded(law);
        int onGrid = 0;
        for (int v = -32768; v <= 32767; ++v) {
            const int16_t g = GridValue(v, law);
            ASSERT_EQ(ours[g + 32768], sox[v + 32768]) << "law " << law << " value " << v;
            if (g == v) ++onGrid;
        }
        EXPECT_GE(onGrid, law == CompandALaw ? 8192 : 16384);  // bit-exact on every grid value
    }
}

TEST(Companding, RoundTripsMatchSpandsp) {
    const std::vector<int16_t> a = Companded(CompandALaw);
    const std::vector<int16_t> u = Companded(CompandMuLaw);
    for (int v = -32768; v <= 32767; ++v) {
        const auto x = static_cast<int16_t>(v);
        ASSERT_EQ(a[v + 32768], alaw_to_linear(linear_to_alaw(x))) << v;
        // spandsp codes a negative v by the magnitude of -v, the G.191 tools by ~v = -v - 1.
        const uint8_t uCode = x >= 0 ? linear_to_ulaw(x) : x == -1 ? 0x7F : linear_to_ulaw(static_cast<int16_t>(x + 1));
        ASSERT_EQ(u[v + 32768], ulaw_to_linear(uCode)) << v;
    }
}

TEST(Companding, EightBitStereoReportNamesAndDifference) {
    auto src = MakeWav8({0, 64, 128, 129, 200, 255}, 2, 8000);
    src->m_name = "tone";
    CompandOutputs out;
    std::string error;
    ASSERT_TRUE(RunCompanding(*src, CompandALaw, out, error));
    const Wav& r = *out.result;
    EXPECT_EQ(r.m_bitsPerSample, 8);
    EXPECT_EQ(r.m_channels, 2);
    EXPECT_EQ(r.m_name, "tone (CMPND) A-Law");
    // Widened as (x - 128) << 8, companded, narrowed as (y >> 8) + 128.
    for (int64_t i = 0; i < 6; ++i) {
        const int16_t wide = static_cast<int16_t>((src->Samples8()[i] - 128) * 256);
        EXPECT_EQ(r.Samples8()[i], (G711ALawToLinear(G711ALawFromLinear(wide)) >> 8) + 128) << i;
    }
    EXPECT_EQ(out.report.rfind("CMPD module has been applied :\r\n\r\nParameters:\r\nCompanding\t: A-Law\r\n"
                               "\r\nResults:\r\nSNR\t\t: ",
                               0),
              0u);
    EXPECT_NE(out.report.find("\r\nLSD\t\t: "), std::string::npos);
    EXPECT_TRUE(out.report.size() > 14 && out.report.ends_with("\r\nPESQMOS\t: Error"));  // PESQ takes 16-bit only
    ASSERT_TRUE(out.difference);
    EXPECT_EQ(out.difference->m_bitsPerSample, 8);
    EXPECT_EQ(out.difference->m_name, "(DIFF) tone (CMPND) A-Law");
    EXPECT_EQ(out.difference->GetKind(), WavKindDifference);
    EXPECT_TRUE(out.difference->m_info.ends_with("DIFF:\r\n\r\n" + out.report));
    EXPECT_TRUE(r.m_info.ends_with(out.report));

    auto speech = MakeWav16({1000, -1000, 5000, -32768}, 1, 44100);
    ASSERT_TRUE(RunCompanding(*speech, CompandMuLaw, out, error));
    EXPECT_EQ(out.result->m_name, "default (CMPND) \u00b5-Law");
    EXPECT_NE(out.report.find("Companding\t: \u00b5-Law\r\n"), std::string::npos);
    EXPECT_EQ(out.report.find("SNR\t\t: Error"), std::string::npos);
}
