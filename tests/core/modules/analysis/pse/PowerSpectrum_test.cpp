// Power spectrum estimation against scipy/numpy oracles (tests/data/pse), the
// request checks, the matrix helpers and the graph a run leaves on its copy.
#include "core/modules/analysis/pse/PowerSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/signal/Wav.h"
#include "core/modules/analysis/SectionFile.h"
#include "support/TestSupport.h"

using analysis_test::ReadSections;
using analysis_test::Sections;
using analysis_test::TestDataPath;

namespace {

// The fixture file is parsed once, on the first call, and kept in a function-local static. Tests
// that need it skip when it comes back empty.
const Sections& Fixtures() {
    static const Sections s = ReadSections(TestDataPath("pse/pse_fixtures.txt"));
    return s;
}

// Converts the named fixture's doubles to int16 samples; at() throws if the name is absent.
std::vector<int16_t> SignalOf(const std::string& name) {
    const std::vector<double>& v = Fixtures().at(name);
    return std::vector<int16_t>(v.begin(), v.end());
}

// Relative difference on every bin above 1e-6 of the largest; returns the worst.
double WorstRelative(const std::vector<double>& got, const std::vector<double>& want) {
    // This check does not stop the test on a size mismatch, so the loop below compares only the
    // common length.
    EXPECT_EQ(got.size(), want.size());
    const double top = *std::max_element(want.begin(), want.end());
    double worst = 0;
    for (size_t k = 0; k < std::min(got.size(), want.size()); ++k)
        if (want[k] > 1e-6 * top) worst = std::max(worst, std::abs(got[k] - want[k]) / want[k]);
    return worst;
}

// A progress receiver that records each stage title and counts EndStage calls. It returns a null
// sink, so the estimator has to run with no per-stage sink.
struct RecordingStages : PseProgress {
    ProgressSink* BeginStage(const std::string& title) override {
        titles.push_back(title);
        return nullptr;
    }
    void EndStage() override { ++ended; }
    std::vector<std::string> titles;
    int ended = 0;
};

}  // namespace

// Five windows times three overlaps gives fifteen runs against the scipy Welch fixtures.
TEST(PseEstimators, AveragedPeriodogramEqualsScipyWelchForEveryWindowAndOverlap) {
    if (Fixtures().empty()) GTEST_SKIP() << "tests/data/pse/pse_fixtures.txt is missing";
    const std::vector<int16_t> x = SignalOf("signal");
    double worst = 0;
    for (const char* window : {"Rectangular", "Hamming", "Hann", "Bartlett", "Blackman"})
        for (int overlap : {0, 50, 80}) {
            SCOPED_TRACE(std::string(window) + " " + std::to_string(overlap));
            PseParams p;
            // 8 ms at 8000 Hz is 64 samples.
            p.frameLengthMs = 8;  // 64 samples
            p.overlapPercent = static_cast<float>(overlap);
            p.windowType = window;
            // Estimator 1 runs with no overlap and estimator 2 with overlap. Both are held to the
            // same scipy Welch fixture for that window and overlap.
            p.estimator = overlap ? 2 : 1;
            const PseSpectra s = EstimatePowerSpectra(x.data(), static_cast<int64_t>(x.size()), 8000, p, nullptr);
            std::vector<double> want = Fixtures().at("welch/" + std::string(window) + "/" + std::to_string(overlap));
            // The last number of each Welch fixture is the expected standard deviation. It is
            // popped so that the rest line up bin by bin with S.
            const double sigma = want.back();
            want.pop_back();
            const double w = WorstRelative(s.S, want);
            worst = std::max(worst, w);
            EXPECT_LT(w, 1e-4);
            EXPECT_NEAR(s.sigmaS, sigma, 1e-9 * sigma);
            // The fixture signal is 1000 samples long, so the frame count is (1000 - 64) / hop +
            // 1. For example, a hop of 64 gives 15 frames and a hop of 32 gives 30.
            EXPECT_EQ(s.averaged, (1000 - 64) / s.hop + 1);
        }
    // Prints the worst relative difference over all fifteen runs.
    std::printf("Welch and Bartlett: largest relative difference from scipy %.2g\n", worst);
}

TEST(PseEstimators, PeriodogramOfTheWholeSignalEqualsScipyPeriodogram) {
    if (Fixtures().empty()) GTEST_SKIP() << "tests/data/pse/pse_fixtures.txt is missing";
    std::vector<int16_t> x = SignalOf("signal");
    // The signal is cut to 480 samples, which is 60 ms at 8000 Hz, so one frame covers it and
    // exactly one spectrum is averaged.
    x.resize(480);
    for (const char* window : {"Rectangular", "Hamming", "Hann", "Bartlett", "Blackman"}) {
        SCOPED_TRACE(window);
        PseParams p;
        p.frameLengthMs = 60;  // the whole 480 samples
        p.overlapPercent = 0;
        p.windowType = window;
        p.estimator = 0;
        const PseSpectra s = EstimatePowerSpectra(x.data(), 480, 8000, p, nullptr);
        EXPECT_EQ(s.averaged, 1);
        EXPECT_LT(WorstRelative(s.S, Fixtures().at("periodogram/" + std::string(window))), 1e-4);
    }
}

TEST(PseEstimators, MinimumVarianceSpectrumEqualsNumpyAndPeaksAtTheTones) {
    if (Fixtures().empty()) GTEST_SKIP() << "tests/data/pse/pse_fixtures.txt is missing";
    const std::vector<int16_t> y = SignalOf("mvsignal");
    // Order 200 gets a looser tolerance of 1e-2.
    for (auto [order, tolerance] : {std::pair{15, 1e-3}, std::pair{25, 1e-3}, std::pair{200, 1e-2}}) {
        SCOPED_TRACE(order);
        PseParams p;
        p.frameLengthMs = 30;
        p.overlapPercent = 50;
        p.order = order;
        p.calculateMv = true;
        // Estimator 3 with calculateMv must report three stages in order and end each of them.
        p.estimator = 3;
        RecordingStages stages;
        const PseSpectra s = EstimatePowerSpectra(y.data(), static_cast<int64_t>(y.size()), 8000, p, &stages);
        EXPECT_EQ(stages.titles, (std::vector<std::string>{"PSD step 1", "PSD step 2", "MV calculation"}));
        EXPECT_EQ(stages.ended, 3);
        const std::vector<double>& want = Fixtures().at("mv/" + std::to_string(order));
        const double worst = WorstRelative(s.M, want);
        std::printf("minimum variance, order %d: largest relative difference from numpy %.2g\n", order, worst);
        EXPECT_LT(worst, tolerance);
        // Point j lies at 8000 j / 480 Hz: 1000 Hz at 60, 2500 Hz at 150.
        const auto top = std::max_element(s.M.begin(), s.M.end()) - s.M.begin();
        EXPECT_TRUE(std::abs(top - 60) <= 1 || std::abs(top - 150) <= 1) << top;
        // Point 100 lies at about 1667 Hz, between the two tones, where the minimum variance
        // spectrum must be more than ten times lower.
        EXPECT_GT(s.M[60], 10 * s.M[100]);
        EXPECT_GT(s.M[150], 10 * s.M[100]);
    }
}

TEST(PseEstimators, DiagonalSumsGiveTheValuesOfTheDirectMatrixProducts) {
    // 240 samples of two sinusoids; the second has a phase offset that steps with i % 7, so the
    // signal is not a plain pair of tones.
    const std::vector<int16_t> y = [] {
        std::vector<int16_t> v(240);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<int16_t>(5000 * std::sin(0.7 * i) + 900 * std::sin(2.1 * i + 0.3 * (i % 7)));
        return v;
    }();
    std::vector<double> x(y.begin(), y.end()), fast(240), direct(240);
    for (int order : {15, 40}) {
        // The diagonal-sum version and the direct matrix-product version must agree within 1e-4
        // relative at every point. The ASSERT stops at the first point that differs.
        ComputeMvSpectrum(x.data(), 240, order, 8000, fast.data());
        ComputeMvSpectrumDirect(x.data(), 240, order, 8000, direct.data());
        for (int j = 0; j < 240; ++j) ASSERT_NEAR(fast[j], direct[j], 1e-4 * direct[j]) << order << " " << j;
    }
    // A silent segment has a singular matrix: zeros.
    std::vector<double> silent(240, 0.0);
    // An all-zero input gives an all-zero autocorrelation matrix, and the whole output must be
    // zeros.
    ComputeMvSpectrum(silent.data(), 240, 15, 8000, fast.data());
    EXPECT_TRUE(std::all_of(fast.begin(), fast.end(), [](double v) { return v == 0; }));
}

TEST(PseMatrices, InverseEqualsNumpyOnPositiveDefiniteToeplitzMatrices) {
    if (Fixtures().empty()) GTEST_SKIP() << "tests/data/pse/pse_fixtures.txt is missing";
    for (int n : {3, 8, 25}) {
        SCOPED_TRACE(n);
        const std::vector<double>& f = Fixtures().at("toeplitz/" + std::to_string(n));
        // The layout is n values, the first row of the symmetric Toeplitz matrix, followed by the
        // n*n entries of its inverse in row-major order.
        ASSERT_EQ(f.size(), static_cast<size_t>(n + n * n));
        Matrix a = matrix_allocate(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a.elements[i][j] = static_cast<float>(f[static_cast<size_t>(std::abs(i - j))]);
        const Matrix inv = matrix_invert(a);
        ASSERT_EQ(inv.rows, n);
        double top = 0;
        // The tolerance is 1e-4 of the largest entry in the reference inverse.
        for (int k = 0; k < n * n; ++k) top = std::max(top, std::abs(f[static_cast<size_t>(n + k)]));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(inv.elements[i][j], f[static_cast<size_t>(n + i * n + j)], 1e-4 * top) << i << "," << j;
    }
}

TEST(PseMatrices, SingularAndMalformedMatrices) {
    Matrix a = matrix_allocate(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.elements[i][j] = static_cast<float>(i + 1);  // equal columns
    a.elements[0][0] = 1;
    const Matrix s = matrix_invert(a);
    EXPECT_TRUE(IsSingularResult(s));
    EXPECT_EQ(s.elements[0][0], 0.0f);
    // A freshly allocated 4x4 matrix must also be reported as singular.
    EXPECT_TRUE(IsSingularResult(matrix_invert(matrix_allocate(4, 4))));

    // Full pivoting takes an off-diagonal pivot: the exchanges are undone.
    Matrix p = matrix_allocate(2, 2);
    // The inverse of [[0, 2], [4, 0]] is [[0, 0.25], [0.5, 0]], because the determinant is -8.
    p.elements = {{0, 2}, {4, 0}};
    const Matrix pi = matrix_invert(p);
    EXPECT_FLOAT_EQ(pi.elements[0][1], 0.25f);
    EXPECT_FLOAT_EQ(pi.elements[1][0], 0.5f);
    EXPECT_FLOAT_EQ(pi.elements[0][0], 0.0f);

    // Three cases must throw PseError: inverting a non-square matrix, allocating zero rows, and
    // multiplying 2x3 by 2x3, whose inner sizes 3 and 2 differ.
    EXPECT_THROW(matrix_invert(matrix_allocate(2, 3)), PseError);
    EXPECT_THROW(matrix_allocate(0, 3), PseError);
    EXPECT_THROW(matrix_multiply(matrix_allocate_complex(2, 3), matrix_allocate_complex(2, 3)), PseError);
    ComplexMatrix x = matrix_allocate_complex(1, 2), y = matrix_allocate_complex(2, 1);
    x.elements = {{{1, 1}, {2, 0}}};
    y.elements = {{{0, 1}}, {{3, 0}}};
    // (1+i)(i) + 2*3 = -1 + i + 6 = 5 + i, which shows the product uses no conjugation.
    EXPECT_EQ(matrix_multiply(x, y).elements[0][0], std::complex<float>(5, 1));
}

TEST(PseRequest, ChecksInOrder) {
    struct Case {
        float frameMs, overlap;
        int order;
        bool mv;
        int64_t frames;
        const char* text;  // "" accepted, "-" silent refusal
    };
    // At 8000 Hz, 2.5 ms is 20 samples, so order 25 is refused only when the minimum variance
    // spectrum is asked for. 3.125 ms is 25 samples, equal to the order, and is accepted. 0.2 ms
    // is 1.6 samples, below 2. 0.5 ms is 4 samples, which at 80 % overlap leaves a hop of 0.8
    // samples, so the frames would not advance. Orders 14 and 201 are refused silently, without a
    // message.
    const Case cases[] = {
        {30, 80, 25, false, 8000, ""},
        {30, 80.5f, 25, false, 8000, "Overlap percent must be between 0% to 80%"},
        {30, 90, 25, false, 8000, "Overlap percent must be between 0% to 80%"},
        {30, -1, 25, false, 8000, "Overlap percent must be between 0% to 80%"},
        {30, 50, 14, false, 8000, "-"},
        {30, 50, 201, true, 8000, "-"},
        {1000, 0, 25, false, 8000, ""},  // the signal's duration
        {1001, 0, 25, false, 8000, "Segment must be shorter than the signal\nMax frame length is 1000 ms"},
        {2.5f, 50, 25, true, 8000, "Correlation order must be smaller than segment length"},  // 20 samples
        {2.5f, 50, 25, false, 8000, ""},
        {3.125f, 50, 25, true, 8000, ""},  // order equal to the frame
        {0.2f, 0, 25, false, 8000, "Please choose a frame length of at least 2 samples"},
        {-30, 0, 25, false, 8000, "Please choose a frame length of at least 2 samples"},
        {0.5f, 80, 25, false, 8000, "Please choose a smaller overlap: the frames would not advance"},
    };
    for (const Case& c : cases) {
        PseParams p;
        p.frameLengthMs = c.frameMs;
        p.overlapPercent = c.overlap;
        p.order = c.order;
        p.calculateMv = c.mv;
        // The arguments are the request, the signal length in frames and the sample rate.
        const PseCheck r = CheckPseRequest(p, c.frames, 8000);
        const std::string want = c.text;
        SCOPED_TRACE(std::to_string(c.frameMs) + " ms, " + std::to_string(c.overlap) + " %");
        EXPECT_EQ(r.ok, want.empty());
        EXPECT_EQ(r.silent, want == "-");
        // For a silent refusal only the flags are checked, not the text.
        if (want != "-") { EXPECT_EQ(r.text, want); }
    }
}

TEST(PseGraph, DecibelValuesSaturate) {
    // The value is 100 times the decibel value, 10 log10(v). 10 gives 1000 and 0.5 gives -301.
    // Zero, negative values, NaN and values too small for int16 give -32768, while 1e40 and
    // infinity give 32767.
    const std::pair<double, int> cases[] = {{1, 0},       {10, 1000},       {0.5, -301},  {0, -32768},
                                            {-3, -32768}, {1e40, 32767},    {1e-40, -32768},
                                            {std::numeric_limits<double>::quiet_NaN(), -32768},
                                            {std::numeric_limits<double>::infinity(), 32767}};
    for (auto [v, want] : cases) EXPECT_EQ(DeciBelTimes100(v), want) << v;
}

TEST(PseGraph, RunLeavesOneGraphPerSegmentAndThePartialSegmentZero) {
    // 2.5 frames of 240 samples: two whole segments and a partial third.
    std::vector<int16_t> samples(600);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(7000 * std::sin(0.9 * i) + (i % 13) * 50);
    // Builds a mono 16-bit signal at 8000 Hz, 600 samples long.
    auto wav = testing_support::MakeWav16(samples, 1, 8000);
    // This text must survive as the start of m_info, with the report appended after it.
    wav->m_info = "source\r\n";
    PseParams p;  // Welch, 30 ms, 50 %, Hamming, MV at 25
    p.windowType = "Hamming";
    p.calculateMv = true;
    const std::string report = RunPse(*wav, p, nullptr);

    // A 30 ms frame is 240 samples at 8000 Hz, so 600 samples give two full segments and one
    // partial segment.
    ASSERT_EQ(wav->m_graphCount[SegmentSetTime], 1);
    ASSERT_EQ(wav->m_segmentCount[SegmentSetTime], 3u);
    EXPECT_EQ(wav->m_segmentLength[SegmentSetTime], 240);
    const SegmentGraph& g = wav->m_graphs[SegmentSetTime][0];
    EXPECT_EQ(g.m_title, "Power Spectrum");
    EXPECT_EQ(g.m_xLabel, "Hz");
    EXPECT_EQ(g.m_yLabel, "Amplitude");
    // Each segment shows 120 points, half of 240, spanning 0 to 4000 Hz.
    EXPECT_EQ(g.m_pointsPerSegment, 120);
    EXPECT_EQ(g.m_xMax, 4000);
    EXPECT_EQ(g.m_yMin, -32768);
    ASSERT_EQ(g.m_curves.size(), 3u);
    EXPECT_EQ(g.m_curves[0].m_label, "Signal PSD");
    EXPECT_EQ(g.m_curves[1].m_label, "Segment PSD");
    EXPECT_EQ(g.m_curves[2].m_label, "Minimum Variance of Signal");

    const PseSpectra s = EstimatePowerSpectra(samples.data(), 600, 8000, p, nullptr);
    EXPECT_EQ(s.averaged, 4);  // starts 0, 120, 240, 360
    for (int seg = 0; seg < 2; ++seg)
        for (int k = 0; k < 120; ++k) {
            ASSERT_EQ(g.m_curves[0].m_segments[seg][k], DeciBelTimes100(s.S[k]));
            ASSERT_EQ(g.m_curves[1].m_segments[seg][k], DeciBelTimes100(s.segments[seg][k]));
            // The minimum variance curve takes every second point of M, so M holds twice as many
            // points as the graph shows.
            ASSERT_EQ(g.m_curves[2].m_segments[seg][k], DeciBelTimes100(s.M[2 * k]));
        }
    for (const GraphCurve& c : g.m_curves)
        EXPECT_TRUE(std::all_of(c.m_segments[2], c.m_segments[2] + 120, [](int16_t v) { return v == 0; }));
    // The per-segment PSD must differ between segments, unlike the signal PSD, which repeats the
    // same S in each segment.
    EXPECT_NE(g.m_curves[1].m_segments[0][10], g.m_curves[1].m_segments[1][10]);

    char sigma[64], sigmaM[64];
    // Formats both deviations the way the report does, in ten columns with three decimals.
    std::snprintf(sigma, sizeof sigma, "%10.3lf", s.sigmaS);
    std::snprintf(sigmaM, sizeof sigmaM, "%10.3lf", s.sigmaM);
    // Lines end with CRLF, and the report ends with the minimum variance value, with no line break
    // after it.
    EXPECT_EQ(report, std::string("Power Spectrum Est. module has been applied:\r\n\r\n"
                                  "Frame length (ms):  30 \r\nWindow type: Hamming \r\nOverlap %:  50 \r\n"
                                  "Estimator: Welch \r\n\r\nPSD standard deviation: ") +
                          sigma + " \r\n\r\nCorrelation order: 25 \r\nPSD minimum variance: " + sigmaM);
    EXPECT_EQ(wav->m_info, "source\r\n" + report);
}

TEST(PseGraph, ReportVariantsAndRefusalsLeaveTheCopyAlone) {
    // Apart from sigmaS, s is default-built, so its minimum variance prints as 0.000.
    PseSpectra s;
    s.sigmaS = 1.5;
    PseParams p;
    p.estimator = 3;
    p.calculateMv = true;
    p.order = 30;
    p.frameLengthMs = 20;
    p.overlapPercent = 0;
    // With estimator 3, the report has no window type line.
    EXPECT_EQ(PseReport(p, s), "Power Spectrum Est. module has been applied:\r\n\r\nFrame length (ms):  20 \r\n"
                               "Overlap %:   0 \r\nEstimator: Minimum Variance \r\n\r\n"
                               "PSD standard deviation:      1.500 \r\n\r\nCorrelation order: 30 \r\n"
                               "PSD minimum variance:      0.000");
    p.estimator = 0;
    p.calculateMv = false;
    p.windowType = "Rectangular";
    // Without the minimum variance, the report ends after the deviation with a blank line and has
    // no correlation order.
    EXPECT_EQ(PseReport(p, s), "Power Spectrum Est. module has been applied:\r\n\r\nFrame length (ms):  20 \r\n"
                               "Window type: Rectangular \r\nOverlap %:   0 \r\nEstimator: Periodogram \r\n\r\n"
                               "PSD standard deviation:      1.500 \r\n\r\n");

    // 100 samples at 8000 Hz is 12.5 ms, reported as a maximum of 12 ms, so a 30 ms frame is
    // refused.
    auto wav = testing_support::MakeWav16(std::vector<int16_t>(100, 5), 1, 8000);
    wav->m_info = "kept";
    p.frameLengthMs = 30;
    try {
        RunPse(*wav, p, nullptr);
        FAIL() << "a frame longer than the signal ran";
    } catch (const PseError& e) {
        EXPECT_EQ(std::string(e.what()), "Segment must be shorter than the signal\nMax frame length is 12 ms");
    }
    // After a refusal the copy has no graph and its info text is unchanged.
    EXPECT_EQ(wav->m_graphCount[0], 0);
    EXPECT_EQ(wav->m_info, "kept");
}
