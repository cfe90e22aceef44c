// Linear-prediction helpers and the autocorrelation and covariance methods
// against results computed offline with scipy and numpy (tests/data/lpc,
// made by make_lpc_fixtures.py there).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/modules/analysis/lpc/LpcMath.h"
#include "core/modules/analysis/lpc/lpc10/Lpc10Coder.h"

namespace {

// Joins the directory given by the WAVELORE_TEST_DATA_DIR macro with "/lpc/" and the name, so
// "windows.txt" becomes <data dir>/lpc/windows.txt.
std::string DataFile(const std::string& name)
{
    return std::string(WAVELORE_TEST_DATA_DIR) + "/lpc/" + name;
}

// Throws away the first skipWords whitespace-separated words and then reads doubles until the
// first token that does not parse. Anything after that token is ignored, and an empty line gives
// an empty vector.
std::vector<double> ParseNumbers(const std::string& line, size_t skipWords = 0)
{
    std::istringstream is(line);
    std::string w;
    for (size_t i = 0; i < skipWords; ++i)
        is >> w;
    std::vector<double> v;
    double x;
    while (is >> x)
        v.push_back(x);
    return v;
}

// One fixture case: the analysis window as floats and, for each method, ten reference predictor
// coefficients (A) and ten reflection coefficients (K).
struct Window {
    std::string name;
    std::vector<float> w;
    std::vector<double> autoA, autoK, covA, covK;  // covA empty: singular
};

// Reads the file in groups of four lines: a header whose second word is the name, the samples, the
// autocorrelation results and the covariance results. The two result lines each start with a label
// word that is skipped. Reading stops when a full group of four cannot be read, so a missing file
// gives an empty list, which the count check in the test then rejects.
std::vector<Window> ReadWindows()
{
    std::ifstream in(DataFile("windows.txt"));
    std::vector<Window> out;
    std::string head, samples, autoLine, covLine;
    while (std::getline(in, head) && std::getline(in, samples) && std::getline(in, autoLine) &&
           std::getline(in, covLine)) {
        Window win;
        std::istringstream hs(head);
        std::string word;
        hs >> word >> win.name;
        for (double x : ParseNumbers(samples))
            win.w.push_back(static_cast<float>(x));
        std::vector<double> a = ParseNumbers(autoLine, 1);
        // The autocorrelation line must hold at least ten numbers: the first ten are the predictor
        // coefficients and the rest are the reflection coefficients.
        win.autoA.assign(a.begin(), a.begin() + 10);
        win.autoK.assign(a.begin() + 10, a.end());
        std::vector<double> c = ParseNumbers(covLine, 1);
        // A covariance line that does not hold exactly 20 numbers leaves covA and covK empty, and
        // the test reads that as a singular case.
        if (c.size() == 20) {
            win.covA.assign(c.begin(), c.begin() + 10);
            win.covK.assign(c.begin() + 10, c.end());
        }
        out.push_back(win);
    }
    return out;
}

// Largest absolute value in the vector, or 0 for an empty one.
double MaxAbs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

TEST(LpcPrediction, MethodsAgreeWithScipyAndNumpy)
{
    std::vector<Window> windows = ReadWindows();
    // Twelve windows are expected, so a missing or truncated fixture fails here instead of passing
    // with no cases.
    ASSERT_EQ(windows.size(), 12u);
    for (const Window& win : windows) {
        SCOPED_TRACE(win.name);
        // Method 1 is autocorrelation and method 2 is covariance, and the references are picked to
        // match.
        for (int method : {1, 2}) {
            const auto& refA = method == 1 ? win.autoA : win.covA;
            const auto& refK = method == 1 ? win.autoK : win.covK;
            float a[10], k[10];
            lpc10::PredictFrame(win.w.data(), static_cast<int>(win.w.size()),
                                method == 1 ? lpc10::Method::Autocorrelation : lpc10::Method::Covariance, a, k);
            for (int i = 0; i < 10; ++i) {
                ASSERT_TRUE(std::isfinite(a[i]) && std::isfinite(k[i]));
                // Both methods must keep every reflection coefficient within 0.999 in magnitude,
                // even for the singular windows.
                EXPECT_LE(std::fabs(k[i]), 0.999f);
            }
            if (refA.empty()) {  // a singular covariance matrix: the zero pivots give zeros, nothing else
                for (int i = 0; i < 10; ++i)
                    EXPECT_EQ(a[i], 0.f) << "method " << method;
                continue;
            }
            // The predictor tolerance scales with the largest reference coefficient, with a floor
            // of 1e-12 so an all-zero reference never gives a zero tolerance. For example, a
            // largest |a| of 2.5 gives 2.5e-4. Reflection coefficients are bounded by 1 and use a
            // fixed 1e-4.
            const double tolA = 1e-4 * std::max(MaxAbs(refA), 1e-12);
            for (int i = 0; i < 10; ++i) {
                EXPECT_NEAR(a[i], refA[i], tolA) << "method " << method << " a" << i + 1;
                EXPECT_NEAR(k[i], refK[i], 1e-4) << "method " << method << " k" << i + 1;
            }
        }
    }
}

TEST(LpcPrediction, LevinsonRecoversAnAr2Process)
{
    // x(n) = 1.3 x(n-1) - 0.6 x(n-2) + e(n): Yule-Walker gives r1 = a1 r0 / (1 - a2).
    const double a1 = 1.3, a2 = -0.6;
    // The lags are normalised to r0 = 1, so r1 = 1.3 / 1.6 = 0.8125. Each further lag follows r_j
    // = a1 r_{j-1} + a2 r_{j-2}; for example, r2 = 1.3 * 0.8125 - 0.6 = 0.45625.
    double r[11];
    r[0] = 1;
    r[1] = a1 / (1 - a2);
    for (int j = 2; j <= 10; ++j)
        r[j] = a1 * r[j - 1] + a2 * r[j - 2];
    double a[10], k[10];
    // An order-10 fit to order-2 data must return the two true coefficients and zeros above them.
    ASSERT_TRUE(lpcmath::LevinsonDurbin(r, 10, a, k));
    EXPECT_NEAR(a[0], a1, 1e-9);
    EXPECT_NEAR(a[1], a2, 1e-9);
    for (int i = 2; i < 10; ++i)
        EXPECT_NEAR(a[i], 0, 1e-9);
    EXPECT_NEAR(k[1], a2, 1e-9);  // the last reflection coefficient is the last predictor coefficient
    double zero[11] = {};
    // Before this call, a and k still hold the AR(2) results, whose sums are nonzero (a[0] is
    // 1.3). The check after the failing call therefore shows that a zero autocorrelation rewrites
    // both outputs.
    EXPECT_FALSE(lpcmath::LevinsonDurbin(zero, 10, a, k));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a[i] + k[i], 0.0);
}

TEST(LpcPrediction, StepDownUndoesStepUpAndNeverDividesByZero)
{
    // Every value lies inside (-1, 1), including 0.95 and 0.9 close to the edge. StepUp turns
    // reflection coefficients into predictor coefficients and StepDown turns them back, and 1e-4
    // allows for float rounding.
    const float k[10] = {0.95f, -0.8f, 0.6f, -0.3f, 0.1f, 0.5f, -0.7f, 0.2f, -0.05f, 0.9f};
    float a[10], back[10];
    lpcmath::StepUp(k, a, 10);
    lpcmath::StepDown(a, back, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(back[i], k[i], 1e-4) << i;
    // |k_m| = 1 at the top: the recursion goes on with 0.999 instead of dividing by zero
    const float edge[10] = {0.1f, 0.2f, 0, 0, 0, 0, 0, 0, 0, 1.0f};
    lpcmath::StepUp(edge, a, 10);
    lpcmath::StepDown(a, back, 10);
    for (float v : back)
        EXPECT_TRUE(std::isfinite(v));
    // The top coefficient must come back as exactly 1.0, not as the 0.999 the recursion works
    // with.
    EXPECT_EQ(back[9], 1.0f);
}

TEST(LpcPrediction, LineSpectralPairsAreTheRootsOfPAndQ)
{
    // Each line holds ten polynomial coefficients followed by the ten expected line spectral
    // pairs.
    std::ifstream in(DataFile("lsp.txt"));
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::vector<double> v = ParseNumbers(line);
        ASSERT_EQ(v.size(), 20u);
        float c[10], lsp[10];
        for (int i = 0; i < 10; ++i)
            c[i] = static_cast<float>(v[i]);
        // The return value is the number of roots found, and all ten are required.
        ASSERT_EQ(lpcmath::PolynomialToLsp(c, 10, lsp, 20, 10), 10) << "case " << cases;
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(lsp[i], v[10 + i], 1e-4) << "case " << cases << " root " << i;
        ++cases;
    }
    // At least three cases are required, so an absent file, which gives zero cases, fails here.
    EXPECT_GE(cases, 3);
}

TEST(LpcPrediction, LogAreaRatiosAndSaturation)
{
    const float k[4] = {0.5f, -0.5f, 0.95f, -1.0f};
    float lar[4];
    // LAR = log((1+k)/(1-k)), so 0.5 gives log 3. Magnitudes beyond 0.9 are held at 0.9, so 0.95
    // gives log(1.9/0.1) = log 19, and -1.0 gives -log 19 instead of a log of zero.
    lpcmath::ReflectionToLar(k, lar, 4, 0.9f);
    EXPECT_NEAR(lar[0], std::log(3.0), 1e-6);
    EXPECT_NEAR(lar[1], -std::log(3.0), 1e-6);
    EXPECT_NEAR(lar[2], std::log(19.0), 1e-5);  // held at the 0.9 threshold
    EXPECT_NEAR(lar[3], -std::log(19.0), 1e-5);
    // Results are clamped to the int16 limits. -2.9 gives -2, so fractions are cut toward zero,
    // and NaN gives 0.
    EXPECT_EQ(lpcmath::SaturateToInt16(5000.0 * 8), 32767);
    EXPECT_EQ(lpcmath::SaturateToInt16(-5000.0 * 8), -32768);
    EXPECT_EQ(lpcmath::SaturateToInt16(-2.9), -2);
    EXPECT_EQ(lpcmath::SaturateToInt16(std::nan("")), 0);
}
