// The phone line's fixed filter tables, its filters against scipy fixtures,
// the all-pass, noise, echo and rate halving.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <sstream>

#include "core/modules/applications/phoneline/PhoneLineFilters.h"

using namespace phoneline;

namespace {

// The twelve frequencies, in Hz and ascending, at which each table's target curve is given.
// TargetDb relies on the ascending order to find the pair of points around a frequency.
const double kFreqs[12] = {100, 200, 300, 500, 1000, 2000, 3000, 3400, 3600, 4000, 5000, 8000};

// One tap table with its target gains in dB at kFreqs. It also holds exact spot values for its
// first three taps and for taps 127 and 128, so an edit anywhere in the table shows up.
struct Table {
    const char* name;
    const float* taps;
    double db[12];
    double first[3];
    double middle[2];
};
const Table kTables[] = {
    {"band-pass", kBandPassFir, {-7.7, -0.8, 0.0, 0.0, 0.0, 0.1, 0.0, -0.8, -4.5, -18.0, -30.0, -30.0},
     {1.790151e-05, 2.631206e-05, 1.414596e-05}, {0.290712, 0.462731}},
    {"IRS send", kIrsSendFir, {-27.8, -16.9, -11.1, -6.9, -3.6, 0.3, 1.5, -4.0, -9.1, -18.4, -22.3, -60.0},
     {1.791538e-05, 7.236892e-06, -1.594716e-05}, {0.228165, 0.399244}},
    {"IRS receive", kIrsReceiveFir, {-15.7, -0.4, 6.7, 11.3, 12.6, 13.1, 12.5, 6.3, -3.3, -30.8, -54.6, -82.4},
     {5.824188e-05, 1.324337e-05, -8.497055e-05}, {1.165022, 1.676806}},
    {"modified IRS send", kModifiedIrsSendFir, {-23.4, -12.5, -8.5, -6.3, -3.6, 0.1, 2.0, 0.4, -1.0, -3.5, -9.0, -25.3},
     {2.160067e-06, 3.442294e-06, -6.750075e-06}, {0.193078, 0.548211}},
    {"modified IRS receive", kModifiedIrsReceiveFir, {-7.0, 4.3, 9.3, 11.9, 12.6, 12.9, 13.0, 11.4, 9.0, 2.1, -11.8, -52.7},
     {-1.251896e-05, -2.768994e-05, -8.369987e-05}, {1.195723, 1.970642}},
};

// Evaluates the sum of taps[n]·e^(−jωn) with ω = 2πf/16000, which is the FIR's response at f for a
// 16 kHz rate, and returns its magnitude in dB. For example, taps that sum to 1 give 0 dB at f =
// 0, and a zero magnitude gives −infinity.
double ResponseDb(const float* taps, double f) {
    std::complex<double> h = 0;
    for (int n = 0; n < kFirTaps; ++n) h += double(taps[n]) * std::polar(1.0, -2 * M_PI * f / 16000 * n);
    return 20 * std::log10(std::abs(h));
}

// The target: the twelve points interpolated in dB over log frequency.
double TargetDb(const double* db, double f) {
    // The first point at or above f closes the segment. For f = 150 with the band-pass curve, t =
    // log10(1.5)/log10(2) ≈ 0.585, so the target is −7.7 + 0.585·6.9 ≈ −3.66 dB. Below 100 Hz the
    // first segment is extrapolated (t < 0).
    for (int i = 0; i + 1 < 12; ++i)
        if (f <= kFreqs[i + 1]) {
            const double t = (std::log10(f) - std::log10(kFreqs[i])) / (std::log10(kFreqs[i + 1]) - std::log10(kFreqs[i]));
            return db[i] + t * (db[i + 1] - db[i]);
        }
    // Only frequencies above 8000 Hz get here; they take the last point's value.
    return db[11];
}

// Each non-blank line not starting with '#' is a key followed by numbers, and a repeated key
// appends to its row. The classic locale keeps '.' as the decimal point whatever the global locale
// is. A missing file yields an empty map, so the later at() calls throw.
std::map<std::string, std::vector<double>> ReadFixture() {
    std::ifstream f(std::string(WAVELORE_TEST_DATA_DIR) + "/phoneline/lfilter.txt");
    std::map<std::string, std::vector<double>> rows;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        std::string key;
        s >> key;
        double v;
        while (s >> v) rows[key].push_back(v);
    }
    return rows;
}

}  // namespace

// For every table the test checks four things. The response is within 0.1 dB at the twelve points
// and within 1 dB of the interpolated curve from 200 to 3400 Hz. Above the band it stays under the
// curve plus 8 dB. The taps are exactly symmetric and the spot values match.
TEST(PhoneLineFilters, TablesMeetTheirCurves) {
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.name);
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(ResponseDb(t.taps, kFreqs[i]), t.db[i], 0.1) << kFreqs[i] << " Hz";
        for (double f = 200; f <= 3400; f += 25) EXPECT_NEAR(ResponseDb(t.taps, f), TargetDb(t.db, f), 1.0) << f << " Hz";
        // Above the band the response follows its falling curve: it may lag a
        // few dB in the steep transition, never stand tens of dB above it.
        for (double f = 3400; f < 8000; f += 25) EXPECT_LT(ResponseDb(t.taps, f), TargetDb(t.db, f) + 8.0) << f << " Hz";
        // Mirror-equal taps make the filter linear-phase; the comparison is exact, not
        // approximate.
        for (int k = 0; k < kFirTaps; ++k) EXPECT_EQ(t.taps[k], t.taps[kFirTaps - 1 - k]) << k;
        // The six-digit decimal, rounded to float, must equal the stored tap bit for bit.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(t.taps[k], static_cast<float>(t.first[k]));
        EXPECT_EQ(t.taps[127], static_cast<float>(t.middle[0]));
        EXPECT_EQ(t.taps[128], static_cast<float>(t.middle[1]));
    }
}

// The same 600 samples go through ApplyFir257 with the fixture's taps and through a 4th-order
// ApplyIir. Both results must equal the fixture's outputs sample for sample.
TEST(PhoneLineFilters, FirAndIirEqualLfilter) {
    const auto rows = ReadFixture();
    ASSERT_EQ(rows.at("input").size(), 600u);
    std::vector<int16_t> x(600);
    // The fixture stores every value as a double; the input rows hold whole numbers in 16-bit
    // range.
    for (int i = 0; i < 600; ++i) x[i] = static_cast<int16_t>(rows.at("input")[i]);

    std::vector<float> fir(rows.at("fir").begin(), rows.at("fir").end());
    ASSERT_EQ(fir.size(), size_t(kFirTaps));
    std::vector<int16_t> y = x;
    ApplyFir257(y.data(), 600, fir.data());
    int saturated = 0;
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(y[i], rows.at("fir_out")[i]) << i;
        // std::abs promotes int16 to int, so −32768 counts too. Requiring at least one such sample
        // shows that the fixture exercises saturation.
        saturated += std::abs(y[i]) >= 32767;
    }
    EXPECT_GT(saturated, 0);

    const auto& b = rows.at("iir_b");
    const auto& a = rows.at("iir_a");
    // ApplyFir257 filtered y in place, so y is reset to the input first.
    y = x;
    ApplyIir(y.data(), 600, b.data(), a.data(), 4);
    for (int i = 0; i < 600; ++i) EXPECT_EQ(y[i], rows.at("iir_out")[i]) << i;

    // Order 0: the gain b0 / a0, saturated.
    const double b0[] = {3.0}, a0[] = {2.0};
    std::vector<int16_t> z = {1000, -1001, 30000, -30000};
    ApplyIir(z.data(), 4, b0, a0, 0);
    // Worked values: 1000·3/2 = 1500 and −1001·1.5 = −1501.5, which comes out as −1502. ±30000·1.5
    // = ±45000 clamps to 32767 and −32768.
    EXPECT_EQ(z, (std::vector<int16_t>{1500, -1502, 32767, -32768}));
}

// The first five coefficients are the numerator and the next five the denominator, at 8 kHz. The
// magnitude must stay within 1e-5 of 1 from 10 to 3990 Hz, and the group delay must match four
// reference values to within 2%.
TEST(PhoneLineFilters, GroupDelayAllPass) {
    const float* c = kGroupDelayAllPass;
    auto h = [&](double f) {
        std::complex<double> num = 0, den = 0;
        for (int i = 0; i < 5; ++i) {
            num += double(c[i]) * std::polar(1.0, -2 * M_PI * f / 8000 * i);
            den += double(c[5 + i]) * std::polar(1.0, -2 * M_PI * f / 8000 * i);
        }
        return num / den;
    };
    for (double f = 10; f < 4000; f += 10) EXPECT_NEAR(std::abs(h(f)), 1.0, 1e-5) << f;
    const std::pair<double, double> delays[] = {{100, 4.20}, {300, 0.78}, {1000, 0.11}, {3400, 0.91}};
    for (const auto& [f, ms] : delays) {
        const double df = 0.01;
        // The phase of the ratio of the two responses avoids unwrapping the phase. Delay = −Δφ/Δω
        // with Δω = 2π·2·df, in seconds, times 1000 for ms.
        const double dphi = std::arg(h(f + df) / h(f - df));
        const double delayMs = -dphi / (2 * M_PI * 2 * df) * 1000;
        EXPECT_NEAR(delayMs, ms, 0.02 * ms) << f << " Hz";
    }
}

TEST(PhoneLineFilters, NoiseLevelAndIndependence) {
    // The second argument divides the level: 2.0 gives half of 1036, and +20 dB clamps to full
    // scale.
    EXPECT_EQ(NoiseSigma(-30, 1.0), 1036);  // 10^(-1.5) x 32767 = 1036.2
    EXPECT_EQ(NoiseSigma(-30, 2.0), 518);
    EXPECT_EQ(NoiseSigma(20, 1.0), 32767);
    EXPECT_EQ(NoiseSigma(-200, 1.0), 0);

    const int64_t n = 200000;
    std::vector<int16_t> zero(n, 0), first(n), second(n);
    std::mt19937_64 rng(42);
    // The input is all zeros, so each output is the noise alone. The second call continues the
    // same generator, so a normalised correlation under 0.01 shows that it does not repeat the
    // first run.
    AddGaussianNoise(zero.data(), first.data(), n, -30, 1.0, rng);
    AddGaussianNoise(zero.data(), second.data(), n, -30, 1.0, rng);
    double s1 = 0, s2 = 0, s12 = 0;
    for (int64_t i = 0; i < n; ++i) {
        s1 += double(first[i]) * first[i];
        s2 += double(second[i]) * second[i];
        s12 += double(first[i]) * second[i];
    }
    EXPECT_NEAR(std::sqrt(s1 / n), 1036, 0.02 * 1036);
    EXPECT_NEAR(std::sqrt(s2 / n), 1036, 0.02 * 1036);
    EXPECT_LT(std::fabs(s12 / std::sqrt(s1 * s2)), 0.01);

    // Added to the signal with saturation; a seed repeats its noise.
    std::vector<int16_t> loud(1000, 32767), out(1000), again(1000);
    std::mt19937_64 a(7), b(7);
    // Two generators with the same seed give identical outputs. Noise added to full-scale samples
    // leaves some of them pinned at 32767.
    AddGaussianNoise(loud.data(), out.data(), 1000, -10, 1.0, a);
    AddGaussianNoise(loud.data(), again.data(), 1000, -10, 1.0, b);
    EXPECT_EQ(out, again);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v <= 32767; }));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v == 32767; }));
}

TEST(PhoneLineFilters, Echo) {
    const std::vector<int16_t> x = {1000, -2000, 30000, -30000, 500, 7};
    std::vector<int16_t> out(x.size());
    struct Case {
        double delayMs, wepl;
        std::vector<int16_t> expected;
    } cases[] = {
        {0, 110, x},                                                 // the default: no echo at all
        {0, 0, {2000, -4000, 32767, -32768, 1000, 14}},               // doubled, saturated
        // 2 samples at 8 kHz, a gain just below 1/2, truncated toward zero
        {0.25, 6.0206, {1000, -2000, 30000 + 499, -30000 - 999, 500 + 14999, 7 - 14999}},
        {0.75, 0, x},                                                // 6 samples: the whole length, no echo
        {1e30, 0, x},                                                // far beyond the signal
    };
    for (const Case& c : cases) {
        // Every valid case must return true. The 6.0206 dB case gives out[2] = 30000 + 1000·g,
        // truncated to 30499.
        ASSERT_TRUE(AddEcho(x.data(), out.data(), 6, 8000, c.delayMs, c.wepl)) << c.delayMs;
        EXPECT_EQ(out, c.expected) << c.delayMs << " ms, " << c.wepl << " dB";
    }
    std::vector<int16_t> untouched(6, 9);
    // A negative or NaN delay makes AddEcho return false; the check below shows the output buffer
    // is left as it was.
    EXPECT_FALSE(AddEcho(x.data(), untouched.data(), 6, 8000, -1, 0));
    EXPECT_FALSE(AddEcho(x.data(), untouched.data(), 6, 8000, std::nan(""), 0));
    EXPECT_EQ(untouched, std::vector<int16_t>(6, 9));
}

TEST(PhoneLineFilters, RateHalvingAndDoubling) {
    const std::vector<int16_t> x = {1, 2, 3, 4, 5};
    // Halving keeps the even-index samples, which is 2 of 5 here. Doubling follows each sample
    // with a zero, giving 10.
    EXPECT_EQ(ConvertRateBy2(x.data(), 5, false), (std::vector<int16_t>{1, 3}));
    EXPECT_EQ(ConvertRateBy2(x.data(), 5, true), (std::vector<int16_t>{1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
}
