/*
 * Tests the scrambler's DSP pieces one at a time and then RunScrambler end to end, treating every
 * signal as sampled at 8000 Hz. The helpers in the anonymous namespace do the measuring: they
 * evaluate a tap set's response directly, build integer multi-tone signals, and give SNR in dB or
 * a single-bin tone level. The filter, spectrum, window, smoothing and noise tests check the
 * building blocks against design points and formulas. The RunScrambler tests pass a FixedClock, so
 * repeated runs with the same time value choose the same key, flags and permutation and can be
 * compared with each other.
 */
#include "core/modules/applications/scrambling/ScramblerDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <cstdlib>
#include <iostream>
#include <set>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Every call of the returned clock yields t, so two runs given the same t are fed the same time
// value; the inversion test varies t to get different flag patterns.
ScramblerClock FixedClock(int64_t t) {
    return [t] { return t; };
}

// |H(f)| of the taps at f Hz (8000 Hz sampling), by direct evaluation.
double Gain(const std::vector<double>& h, double f) {
    std::complex<double> s;
    // Sums h[n]·e^{-i2πfn/8000}; its magnitude is the gain, so a single tap {1} gives 1 at every
    // f, and taps that sum to 0 give 0 at f = 0.
    for (size_t n = 0; n < h.size(); ++n) s += h[n] * std::polar(1.0, -2 * kPi * f / 8000.0 * static_cast<double>(n));
    return std::abs(s);
}

double MaxGain(const std::vector<double>& h, double from, double to) {
    double g = 0;
    // Steps through whole hertz from `from` to `to` inclusive, so a narrow peak between two
    // integer frequencies is not seen.
    for (double f = from; f <= to; f += 1.0) g = std::max(g, Gain(h, f));
    return g;
}

double MaxDeviationFromOne(const std::vector<double>& h, double from, double to) {
    double d = 0;
    // Measures passband ripple as the largest |gain − 1| on the same 1 Hz grid.
    for (double f = from; f <= to; f += 1.0) d = std::max(d, std::abs(Gain(h, f) - 1.0));
    return d;
}

// Each tone's starting phase is phaseStep times its position in the list (0, 0.7, 1.4 … rad by
// default), so the components do not all peak together; the sum is rounded to ints.
std::vector<int> Tones(int n, std::initializer_list<std::pair<double, double>> tones, double phaseStep = 0.7) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double s = 0;
        int t = 0;
        for (auto [f, a] : tones) s += a * std::sin(2 * kPi * f * i / 8000.0 + phaseStep * t++);
        v[static_cast<size_t>(i)] = static_cast<int>(std::lround(s));
    }
    return v;
}

// SNR in dB of b against a over the samples where keep(i) holds.
template <typename Keep>
double SnrDb(const std::vector<double>& a, const std::vector<int>& b, Keep keep) {
    double s = 0, e = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The mask lets the round-trip tests skip samples near frame boundaries; b must be at
        // least as long as a.
        if (!keep(static_cast<int64_t>(i))) continue;
        s += a[i] * a[i];
        e += (a[i] - b[i]) * (a[i] - b[i]);
    }
    // Reference energy over error energy, so an error of one tenth the amplitude everywhere gives
    // 20 dB; a perfect match makes e zero and the result infinite.
    return 10 * std::log10(s / e);
}

// Integer overload that keeps every sample.
double SnrDb(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<double> ad(a.begin(), a.end());
    return SnrDb(ad, b, [](int64_t) { return true; });
}

// Energy of the frame's samples at f Hz (single-bin DFT).
double ToneLevel(const std::vector<int>& v, int64_t from, int count, double f) {
    std::complex<double> s;
    // Correlates count samples starting at `from` against e^{-i2πfi/8000} and averages, so a tone
    // of amplitude A whose frequency fits a whole number of cycles in the frame reads about A/2;
    // over 440 samples, 1000 Hz is 55 cycles and 3000 Hz is 165.
    for (int i = 0; i < count; ++i) s += static_cast<double>(v[static_cast<size_t>(from + i)]) * std::polar(1.0, -2 * kPi * f * i / 8000.0);
    return std::abs(s) / count;
}

}  // namespace

// The band-pass is pinned to 381 symmetric taps with a centre tap of about 0.9097, taps summing to
// zero (no DC gain), half gain near 308 and 3946 Hz, at least 70 dB down below 250 Hz and ripple
// under 0.006 from 400 to 3850 Hz.
TEST(ScramblerFilters, BandPassKeepsItsDesignPoints) {
    const std::vector<double>& h = ScrBandPassFilter();
    ASSERT_EQ(h.size(), 381u);
    EXPECT_NEAR(h[190], 0.9097146013789, 1e-12);
    EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), 0.0, 1e-12);
    // Mirror symmetry makes the filter linear phase with a delay of 190 samples.
    for (size_t i = 0; i < h.size(); ++i) ASSERT_DOUBLE_EQ(h[i], h[h.size() - 1 - i]);
    EXPECT_NEAR(Gain(h, 308), 0.5, 0.02);
    EXPECT_NEAR(Gain(h, 3946), 0.5, 0.02);
    EXPECT_LT(MaxGain(h, 0, 250), std::pow(10.0, -70 / 20.0));
    EXPECT_LT(Gain(h, 4000), std::pow(10.0, -60 / 20.0));
    EXPECT_LT(MaxGain(h, 0, 276), 0.05);
    EXPECT_LT(MaxDeviationFromOne(h, 400, 3850), 0.006);
}

// For 2, 4 and 8 bands each band is 4000 / bands wide; every inner edge must sit at half gain
// `inset` Hz inside the band, with the stop band starting 60 Hz outside it.
TEST(ScramblerFilters, BandSplitsHaveTheirLengthsEdgesAndStopBands) {
    struct Case {
        int bands;
        std::vector<size_t> lengths;
        double inset, passTolerance, stopDb;
    } cases[] = {
        {2, {334, 343}, 8, 0.007, -70},
        {4, {334, 334, 334, 343}, 8, 0.007, -70},
        {8, {341, 369, 369, 369, 369, 369, 369, 371}, 4, 0.016, -35},
    };
    for (const Case& c : cases) {
        // For example 4 bands, band 1: low 1000 and high 2000, half gain at 1008 and 1992, below
        // −70 dB up to 940 and from 2060, and ripple checked from 1120 to 1880 Hz.
        const double width = 4000.0 / c.bands;
        for (int j = 0; j < c.bands; ++j) {
            SCOPED_TRACE(testing::Message() << c.bands << " bands, band " << j);
            const std::vector<double>& g = ScrBandFilters(c.bands, j);
            ASSERT_EQ(g.size(), c.lengths[static_cast<size_t>(j)]);
            for (size_t i = 0; i < g.size(); ++i) ASSERT_DOUBLE_EQ(g[i], g[g.size() - 1 - i]);
            const double low = j * width, high = (j + 1) * width;
            // The first band has no lower edge and the last has no upper edge, so those sides run
            // from 0 Hz or up to 4000 Hz.
            if (j > 0) {
                EXPECT_NEAR(Gain(g, low + c.inset), 0.5, 0.02);
                EXPECT_LT(20 * std::log10(MaxGain(g, 0, low - 60)), c.stopDb);
            }
            if (j < c.bands - 1) {
                EXPECT_NEAR(Gain(g, high - c.inset), 0.5, 0.02);
                EXPECT_LT(20 * std::log10(MaxGain(g, high + 60, 4000)), c.stopDb);
            }
            const double passFrom = j > 0 ? low + 120 : 0, passTo = j < c.bands - 1 ? high - 120 : 4000;
            EXPECT_LT(MaxDeviationFromOne(g, passFrom, passTo), c.passTolerance);
        }
    }
    // A band count outside the table, here 3, is rejected with invalid_argument.
    EXPECT_THROW(ScrBandFilters(3, 0), std::invalid_argument);
}

TEST(ScramblerSpectra, FollowTheDftConventionAndInvert) {
    std::vector<double> impulse(1024, 0.0);
    // An impulse at sample 1, taken as 2 input samples zero-padded to a 1024-point transform,
    // gives bin k the value e^{-2πik/1024}.
    impulse[1] = 1.0;
    const auto s = RealSpectrum(impulse.data(), 2, 1024);
    EXPECT_NEAR(s[256].real(), 0.0, 1e-12);  // e^{-i pi/2} = -i
    EXPECT_NEAR(s[256].imag(), -1.0, 1e-12);

    std::vector<double> x(700);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01 * static_cast<double>(i * i)) * 1000;
    // 700 samples are zero-padded to 1024; the inverse must give them back and zeros after them.
    const auto spectrum = RealSpectrum(x.data(), 700, 1024);
    const auto back = InverseRealPart(spectrum.data(), 1024);
    for (size_t i = 0; i < 1024; ++i) ASSERT_NEAR(back[i], i < 700 ? x[i] : 0.0, 1e-9);

    // Alternating signs mirror the spectrum about 2000 Hz: 1 kHz goes to 3 kHz.
    std::vector<double> tone(640);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::cos(2 * kPi * 1000 * static_cast<double>(i) / 8000);
    // Multiplying by (−1)^n adds 4000 Hz: 1000 + 4000 = 5000 Hz, which aliases to 8000 − 5000 =
    // 3000 Hz at this rate.
    AlternateSigns(tone.data(), 640);
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR(tone[i], std::cos(2 * kPi * 3000 * static_cast<double>(i) / 8000), 1e-9);
}

TEST(ScramblerWindows, FollowTheirFormulas) {
    const int n = 30;
    const auto hann = MakeHannWindow(n), hamming = MakeHammingWindow(n), blackman = MakeBlackmanWindow(n),
               bartlett = MakeBartlettWindow(n), rect = MakeRectangularWindow(n);
    for (int i = 0; i < n; ++i) {
        // The expected formulas use 6.2832 and 12.5664 as written, and the 1e-12 tolerance
        // requires the windows to use exactly these constants.
        const double x = 6.2832 * i / (n - 1);
        EXPECT_NEAR(hann[i], 0.5 * (1 - std::cos(x)), 1e-12);
        EXPECT_NEAR(hamming[i], 0.54 - 0.46 * std::cos(x), 1e-12);
        EXPECT_NEAR(blackman[i], 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(12.5664 * i / (n - 1)), 1e-12);
        // The Bartlett expectation divides by n + 1, not n − 1, so its ends are not zero.
        EXPECT_NEAR(bartlett[i], 1.0 - std::abs(2.0 * i - n + 1) / (n + 1), 1e-12);
        EXPECT_EQ(rect[i], 1.0);
    }
    // The generic factory must give the same vectors as the named makers for each kind it is
    // passed.
    EXPECT_EQ(MakeScramblerWindow(ScrWindowKind::Hann, n), hann);
    EXPECT_EQ(MakeScramblerWindow(ScrWindowKind::Bartlett, n), bartlett);
}

TEST(ScramblerSmoothing, ConvolvesAndSmoothsOnlyAroundFrameBoundaries) {
    const double a[] = {1, 2, 3}, b[] = {1, 0, -1};
    // Full convolution has 3 + 3 − 1 = 5 outputs; for example out[2] = 1·(−1) + 2·0 + 3·1 = 2.
    EXPECT_EQ(Convolve(a, b, 3), (std::vector<double>{1, 2, 2, -2, -3}));

    // A constant stays constant (the weights are normalised); a step at the
    // boundary becomes a monotone ramp over 30 samples, nothing else moves.
    std::vector<double> flat(640, 100.0);
    // Normalised weights mean a constant input is a fixed point of the smoothing.
    SmoothBlockEdges(flat, 160, 1, 4);
    for (double v : flat) ASSERT_NEAR(v, 100.0, 1e-9);

    std::vector<double> step(320, 0.0);
    std::fill(step.begin() + 160, step.end(), 1000.0);
    const std::vector<double> before = step;
    SmoothBlockEdges(step, 160, 1, 2);
    for (int i = 0; i < 320; ++i) {
        // Only samples 145 to 174 may change: 15 on each side of the boundary at 160, which is the
        // 30-point window.
        if (i < 145 || i >= 175) {
            ASSERT_EQ(step[i], before[i]) << i;
        }
        if (i > 0) {
            ASSERT_GE(step[i], step[i - 1]) << i;
        }
    }
    EXPECT_GT(step[150], 0.0);
    EXPECT_LT(step[169], 1000.0);
    // The 30-point window is centred half a sample before each output.
    EXPECT_NEAR(step[160], 500.0, 0.01);  // 6.2832 is not quite 2 pi
    // The ramp is odd-symmetric about the boundary, so values 10 samples either side sum to the
    // step height.
    EXPECT_NEAR(step[150] + step[170], 1000.0, 0.01);
}

TEST(ScramblerNoise, AddsClippedGaussianNoiseAndLeavesSilenceAlone) {
    Random15 random;
    std::vector<double> silent(1000, 0.0);
    // All-zero input must stay exactly zero: no noise is added to silence.
    AddNoiseAtSnr(silent.data(), 10, 1000, random, FixedClock(5));
    for (double v : silent) ASSERT_EQ(v, 0.0);

    std::vector<double> values(200000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = 1000 * std::sin(0.05 * static_cast<double>(i));
    const std::vector<double> clean = values;
    // A count of 0 must leave the buffer untouched.
    AddNoiseAtSnr(values.data(), 10, 0, random, FixedClock(5));
    EXPECT_EQ(values, clean);
    AddNoiseAtSnr(values.data(), 10, static_cast<int64_t>(values.size()), random, FixedClock(5));
    double s = 0, e = 0, peak = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        s += clean[i] * clean[i];
        e += (values[i] - clean[i]) * (values[i] - clean[i]);
        peak = std::max(peak, std::abs(values[i] - clean[i]));
    }
    // Clipping the deviates to +-1 leaves about 2.9 dB less noise than asked for.
    EXPECT_NEAR(10 * std::log10(s / e), 12.9, 0.3);
    // The sine of amplitude 1000 has RMS 1000/√2 ≈ 707.1; 10 dB below that is ≈ 223.6, and with
    // deviates clipped to ±1 no noise sample can exceed it.
    EXPECT_LE(peak, 1000 / std::sqrt(2.0) * std::pow(10.0, -0.5) + 1e-6);
}

// A block is frameMs·8 samples times framesPerBlock, and the cases give floor(n / block) + 1
// blocks: 16000 / 6400 → 2 + 1 = 3, exactly 6400 → 2, and even 0 samples → 1; the outputs are cut
// back to n.
TEST(Scrambler, PadsToWholeBlocks) {
    struct Case {
        int n, frameMs, frames, blocks;
    } cases[] = {{16000, 80, 10, 3}, {6400, 80, 10, 2}, {1, 20, 20, 1}, {0, 20, 10, 1}};
    for (const Case& c : cases) {
        ScramblerOptions o;
        o.frameMs = c.frameMs;
        o.framesPerBlock = c.frames;
        const ScramblerResult r = RunScrambler(std::vector<int>(static_cast<size_t>(c.n), 5), 16, o, FixedClock(1));
        EXPECT_EQ(r.blocks, c.blocks) << c.n;
        EXPECT_EQ(r.scrambled.size(), static_cast<size_t>(c.n));
        EXPECT_EQ(r.descrambled.size(), static_cast<size_t>(c.n));
    }
}

// Time only, rectangular window, one band: scrambling and descrambling leave
// the band-pass weighting three times over. Tones inside 300 .. 3950 Hz come
// back, a 100 Hz hum does not.
TEST(Scrambler, RoundTripIsTheBandPassedInput) {
    const int n = 32000;
    // Four in-band tones plus a loud 100 Hz hum that the band-pass removes; only the in-band part
    // is the expected result.
    const auto inBand = Tones(n, {{440, 3000}, {1250, 2500}, {2300, 2000}, {3400, 1500}});
    const auto hum = Tones(n, {{100, 4000}});
    std::vector<int> input(n);
    for (int i = 0; i < n; ++i) input[i] = inBand[i] + hum[i];
    ScramblerOptions o;  // 10 frames of 80 ms, rectangular, one band, nothing else
    const ScramblerResult r = RunScrambler(input, 16, o, FixedClock(1000));
    std::vector<double> expected(inBand.begin(), inBand.end());
    // Keeps samples 100 to 539 of each 640-sample frame, away from the filter transients at frame
    // boundaries.
    const auto awayFromEdges = [](int64_t i) {
        const int64_t m = i % 640;
        return m >= 100 && m < 540;
    };
    EXPECT_GT(SnrDb(expected, r.descrambled, awayFromEdges), 15.0);
    // Without scrambling in time the scrambled signal is the same band-passed input.
    EXPECT_GT(SnrDb(expected, r.scrambled, awayFromEdges), 15.0);
}

// The same against an independent band-pass: sox's 300-3950 Hz filter
// (linear phase, delay removed) of broadband noise.
TEST(Scrambler, RoundTripMatchesSoxBandPass) {
    // The test is skipped when the external sox program is not on the path.
    if (!testing_support::HaveProgram("sox")) GTEST_SKIP() << "needs sox";
    testing_support::TempDir dir;
    std::vector<int16_t> noise(32000);
    uint32_t seed = 5;
    for (auto& v : noise) {
        // Sums 12 uniforms from a linear congruential generator (top 24 bits over 2^24) and
        // subtracts 6; the result lies within ±6, so ×2500 stays within ±15000 and fits int16.
        double sum = 0;  // roughly Gaussian: a sum of 12 uniforms
        for (int k = 0; k < 12; ++k) {
            seed = seed * 1664525u + 1013904223u;
            sum += static_cast<double>(seed >> 8) / 16777216.0;
        }
        v = static_cast<int16_t>((sum - 6.0) * 2500);
    }
    const std::string in = (dir.Path() / "in.wav").string(), out = (dir.Path() / "out.wav").string();
    ASSERT_TRUE(testing_support::MakeWav16(noise, 1, 8000)->SaveFile(in));
    // The sinc filter runs as an external process on a WAV file; any non-zero exit status fails
    // the test.
    ASSERT_EQ(std::system(("sox -D -q '" + in + "' '" + out + "' sinc 300-3950").c_str()), 0);
    const auto filtered = testing_support::LoadWavFile(out);
    ASSERT_TRUE(filtered);
    const std::vector<int> expectedInt = testing_support::SamplesOf(*filtered);
    // sox's band-pass (a difference of two low-passes) comes out inverted
    // here; only its polarity is taken from the data.
    double polarity = 0;
    // The sign of the dot product between input and filtered output gives the polarity.
    for (size_t i = 0; i < noise.size(); ++i) polarity += static_cast<double>(noise[i]) * expectedInt[i];
    std::vector<double> expected(expectedInt.begin(), expectedInt.end());
    if (polarity < 0)
        for (double& v : expected) v = -v;
    const ScramblerResult r = RunScrambler(std::vector<int>(noise.begin(), noise.end()), 16, ScramblerOptions{},
                                           FixedClock(1000));
    const auto awayFromEdges = [](int64_t i) {
        const int64_t m = i % 640;
        return m >= 100 && m < 540;
    };
    const double snr = SnrDb(expected, r.descrambled, awayFromEdges);
    std::cout << "descrambled against sox sinc 300-3950: " << snr << " dB\n";
    EXPECT_GT(snr, 15.0);
}

TEST(Scrambler, InvertedFramesMoveAToneToTheMirrorAndBack) {
    const int n = 16000;
    const auto tone = Tones(n, {{1000, 8000}});
    ScramblerOptions o;
    o.frequencyInversion = true;
    // Find a key whose flags invert some frames but not all.
    ScramblerResult r;
    // Tries clock values 1 to 99 and keeps the first whose ten block flags are neither all clear
    // nor all set; the assertions below fail if none is found.
    for (int64_t t = 1; t < 100; ++t) {
        r = RunScrambler(tone, 16, o, FixedClock(t));
        const int set = std::accumulate(r.flags.begin(), r.flags.end(), 0);
        if (set > 0 && set < 10) break;
    }
    const int set = std::accumulate(r.flags.begin(), r.flags.end(), 0);
    ASSERT_GT(set, 0);
    ASSERT_LT(set, 10);
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        const int64_t from = frame * 640 + 100;
        // The flags hold one entry per frame of the 10-frame block, so frame 13 uses flag 3.
        const bool inverted = r.flags[static_cast<size_t>(frame % 10)] != 0;
        const double at1k = ToneLevel(r.scrambled, from, 440, 1000), at3k = ToneLevel(r.scrambled, from, 440, 3000);
        if (inverted) {
            // An inverted frame moves the 1 kHz tone to its 3 kHz mirror; the factor 10 is the
            // margin required over the other bin.
            EXPECT_GT(at3k, 10 * at1k);
        } else {
            EXPECT_GT(at1k, 10 * at3k);
        }
        // Whatever the flag, the descrambled frame must have its tone back at 1 kHz.
        EXPECT_GT(ToneLevel(r.descrambled, from, 440, 1000), 10 * ToneLevel(r.descrambled, from, 440, 3000));
    }
    EXPECT_GT(SnrDb(tone, r.descrambled), 10.0);
}

TEST(Scrambler, PermutationIsUndoneWithTheSameKeyOnly) {
    const int n = 24000;
    const auto speechLike = Tones(n, {{500, 3000}, {1400, 2000}, {2600, 1500}, {3500, 800}}, 1.3);
    ScramblerOptions plain;
    plain.bands = 4;
    plain.frequencyInversion = true;
    const ScramblerResult unpermuted = RunScrambler(speechLike, 16, plain, FixedClock(777));
    ScramblerOptions permuted = plain;
    permuted.scrambleInTime = true;
    const ScramblerResult same = RunScrambler(speechLike, 16, permuted, FixedClock(777));
    // With the same key, the descrambled output must match the run without time scrambling
    // exactly.
    EXPECT_EQ(same.descrambled, unpermuted.descrambled);
    EXPECT_NE(same.scrambled, unpermuted.scrambled);
    // The permuted signal must differ from the input by more than the signal itself (SNR below 3
    // dB).
    EXPECT_LT(SnrDb(speechLike, same.scrambled), 3.0);

    // anotherKey makes the descrambler use a permutation that differs from the scrambler's, so the
    // round trip fails.
    permuted.anotherKey = true;
    const ScramblerResult other = RunScrambler(speechLike, 16, permuted, FixedClock(777));
    EXPECT_NE(other.descramblePermutation, other.permutation);
    EXPECT_GT(SnrDb(speechLike, unpermuted.descrambled), 10.0);
    EXPECT_LT(SnrDb(speechLike, other.descrambled), 3.0);
}

TEST(Scrambler, SaturatesInsteadOfWrapping) {
    // A full-scale square wave overshoots after the band-pass filtering.
    std::vector<int> square(16000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? 32767 : -32768;
    ScramblerOptions o;
    o.frequencyInversion = true;
    o.timeInversion = true;
    const ScramblerResult r = RunScrambler(square, 16, o, FixedClock(3));
    int clipped = 0;
    for (size_t i = 0; i < square.size(); ++i) {
        // A result that wrapped would show up as a large value of the opposite sign; half of full
        // scale is the test's limit.
        ASSERT_FALSE(square[i] > 0 && r.descrambled[i] < -16384) << i;
        ASSERT_FALSE(square[i] < 0 && r.descrambled[i] > 16384) << i;
        // Counts samples at the 16-bit rails, which the filter overshoot must reach.
        clipped += std::abs(r.descrambled[i]) >= 32767;
    }
    EXPECT_GT(clipped, 0);

    // 8-bit samples stay within 0 .. 255 and come back around 128.
    std::vector<int> bytes(16000);
    // 8-bit samples centred on 128 with amplitude 120 span 8 to 248.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = 128 + static_cast<int>(std::lround(120 * std::sin(2 * kPi * 500 * i / 8000.0)));
    const ScramblerResult r8 = RunScrambler(bytes, 8, o, FixedClock(3));
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_GE(r8.scrambled[i], 0);
        ASSERT_LE(r8.scrambled[i], 255);
        ASSERT_GE(r8.descrambled[i], 0);
        ASSERT_LE(r8.descrambled[i], 255);
    }
    // The 128 offset is removed from both signals before the SNR so the DC level does not count as
    // signal.
    std::vector<int> centred(bytes), back(r8.descrambled);
    for (auto& v : centred) v -= 128;
    for (auto& v : back) v -= 128;
    EXPECT_GT(SnrDb(centred, back), 10.0);
}

TEST(Scrambler, DummyBinsHideTheInvertedLowBand) {
    // At 1024 bins over 8000 Hz, bin 384 is 384 × 8000 / 1024 = 3000 Hz, where DummyBins(0)
    // starts.
    EXPECT_EQ(DummyBins(0).size(), 256u);
    EXPECT_EQ(DummyBins(0).front(), 384);
    EXPECT_EQ(DummyBins(1).size(), 768u);
    EXPECT_EQ(DummyBins(1)[384], 1023);

    // In a frame that is not inverted the bins from 3000 Hz up carry dummy
    // values, which the descrambler clears: a 3.5 kHz tone does not come back.
    const int n = 16000;
    const auto tone = Tones(n, {{3500, 8000}});
    ScramblerOptions o;
    o.dummyInsertion = true;
    const ScramblerResult r = RunScrambler(tone, 16, o, FixedClock(11));
    // Frequency inversion is off, so every flag must be clear and every frame takes the
    // non-inverted path.
    for (int v : r.flags) ASSERT_EQ(v, 0);
    // Measured from sample 740, which is 100 samples into the second frame.
    EXPECT_LT(ToneLevel(r.descrambled, 740, 440, 3500), 0.1 * ToneLevel(tone, 740, 440, 3500));
}
