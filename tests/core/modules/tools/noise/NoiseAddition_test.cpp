/*
 * Tests RunNoiseAddition, which adds Gaussian, uniform, periodic or file noise to a Wav at a
 * requested SNR. It returns the noisy signal, the added noise as a difference signal, a report,
 * and flags for saturation and phase reset. The realised SNR is measured with ComputeSnrText.
 * Parameter checks, output names, 8-bit stereo formats and file noise, including its rate
 * question, are checked in turn.
 */
#include "core/modules/tools/noise/NoiseAddition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/measures/QualityMeasures.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// A 16-bit sine of the given RMS.
std::unique_ptr<Wav> Sine(int64_t frames, double rms) {
    // A sine's peak is its RMS times the square root of 2, so this yields the asked RMS.
    auto w = MakeSine16(frames, rms * std::sqrt(2.0), 0.0731);
    w->m_name = "sig";
    return w;
}

double SnrDb(const Wav& reference, const Wav& processed) {
    // stod reads the leading number and ignores the unit after it.
    return std::stod(ComputeSnrText(&reference, &processed));  // "%.2f dB"
}

// The fixed seed makes the random kinds repeat exactly from run to run.
NoiseParams Kind(int kind, double snr) {
    NoiseParams p;
    p.kind = kind;
    p.snrDb = snr;
    p.seed = 12345;
    return p;
}

}  // namespace

TEST(NoiseAddition, RealisedSnrOfEachKind) {
    struct Case {
        const char* what;
        NoiseParams params;
        double tolerance;  // dB; truncating the scaled noise lowers its power a little
    } cases[] = {
        {"Gaussian 10 dB", Kind(NoiseGaussian, 10), 0.2},
        {"Gaussian 0 dB", Kind(NoiseGaussian, 0), 0.2},
        {"uniform 0 dB", Kind(NoiseUniform, 0), 0.02},
        {"uniform 20 dB", Kind(NoiseUniform, 20), 0.1},
        {"triangle 5 dB", [] { auto p = Kind(NoisePeriodic, 5); p.frequencyHz = 440; return p; }(), 0.02},
        {"sinusoid 15 dB", [] { auto p = Kind(NoisePeriodic, 15); p.shape = PeriodicSinusoid; return p; }(), 0.1},
    };
    // A single 40000-sample sine of RMS 1000 serves every case.
    auto src = Sine(40000, 1000);
    for (const Case& c : cases) {
        NoiseOutputs out;
        std::string error;
        ASSERT_EQ(RunNoiseAddition(*src, c.params, out, error), NoiseOutcome::Done) << c.what << error;
        // The realised SNR must fall within the row's tolerance, and no case may reach the sample
        // limits.
        EXPECT_NEAR(SnrDb(*src, *out.noisy), c.params.snrDb, c.tolerance) << c.what;
        EXPECT_FALSE(out.limited) << c.what;
        // The difference output is exactly what was added.
        for (int64_t i = 0; i < src->SampleCount(); i += 997)
            ASSERT_EQ(out.noisy->Samples16()[i] - src->Samples16()[i], out.noise->Samples16()[i]) << c.what;
    }
}

TEST(NoiseAddition, GaussianDeviationFromTheSignalsMeanSquare) {
    // RMS 1000 at 10 dB: s = trunc(1000 * 10^-0.5) = 316.
    auto src = MakeWav16(std::vector<int16_t>(20000, 1000));
    NoiseOutputs out;
    std::string error;
    ASSERT_EQ(RunNoiseAddition(*src, Kind(NoiseGaussian, 10), out, error), NoiseOutcome::Done);
    double sum = 0, sum2 = 0;
    for (int64_t i = 0; i < out.noise->SampleCount(); ++i) {
        sum += out.noise->Samples16()[i];
        sum2 += double(out.noise->Samples16()[i]) * out.noise->Samples16()[i];
    }
    const double n = double(out.noise->SampleCount());
    // Over 20000 samples, the mean must stay within 8 of zero and the RMS within 6 of 316.
    EXPECT_NEAR(sum / n, 0.0, 8.0);
    EXPECT_NEAR(std::sqrt(sum2 / n), 316.0, 6.0);
    // The source keeps its default name, so both output names are built on "default".
    EXPECT_EQ(out.noisy->m_name, "default (NOISE) Gaussian");
    EXPECT_EQ(out.noise->m_name, "(DIFF) default (NOISE) Gaussian");
    EXPECT_EQ(out.noise->GetKind(), WavKindDifference);
    EXPECT_EQ(out.noisy->GetKind(), WavKindDerived);
    // The report begins with the parameters, then the results with the SNR.
    EXPECT_EQ(out.report.rfind("NOISE module has been applied :\r\n\r\nParameters:\r\nNoise added\t: Gaussian\r\n"
                               "\r\nResults:\r\nSNR\t\t: ",
                               0),
              0u);
    // The difference signal's info ends with the parameters section.
    EXPECT_TRUE(out.noise->m_info.ends_with("Parameters:\r\nNoise added\t: Gaussian\r\n"));
}

TEST(NoiseAddition, LoudGaussianNoiseSaturatesAndTheReportSaysSo) {
    // RMS 20000 at -20 dB asks for noise ten times louder, RMS 200000, far beyond 32767, so the
    // noise clips.
    auto src = Sine(8000, 20000);
    NoiseOutputs out;
    std::string error;
    ASSERT_EQ(RunNoiseAddition(*src, Kind(NoiseGaussian, -20), out, error), NoiseOutcome::Done);
    EXPECT_TRUE(out.limited);
    EXPECT_TRUE(out.report.ends_with(
        "\r\nThe noise reached the limits of the sample range, so the asked SNR could not be reached."));
    int top = 0, bottom = 0;
    for (int64_t i = 0; i < out.noise->SampleCount(); ++i) {
        top += out.noise->Samples16()[i] == 32767;
        bottom += out.noise->Samples16()[i] == -32768;
    }
    // Saturated at both ends, in similar numbers (a wrapped deviation would not be).
    EXPECT_GT(top, 1000);
    EXPECT_GT(bottom, 1000);
    EXPECT_NEAR(top, bottom, 400);
}

TEST(NoiseAddition, PeriodicChecksAndPhaseOfTwo) {
    auto src = Sine(1000, 1000);
    struct Case {
        double freq, phase;
        const char* error;
    } cases[] = {
        {4000, 1.0, "Please enter Frequency between 0 and 4000 Hz"},  // half the rate makes no interference
        {-1, 1.0, "Please enter Frequency between 0 and 4000 Hz"},
        {std::nan(""), 1.0, "Please enter Frequency between 0 and 4000 Hz"},
        {1000, 2.5, "Please enter Phase between 0 and 2"},
        {9000, -0.1, "Please enter Phase between 0 and 2"},
    };
    // The 9000 Hz row with phase -0.1 gets the phase message, so phase is checked before
    // frequency.
    for (const Case& c : cases) {
        NoiseParams p = Kind(NoisePeriodic, 10);
        p.frequencyHz = c.freq;
        p.phasePi = c.phase;
        NoiseOutputs out;
        std::string error;
        EXPECT_EQ(RunNoiseAddition(*src, p, out, error), NoiseOutcome::Refused);
        EXPECT_EQ(error, c.error);
        // A refused run produces neither output.
        EXPECT_FALSE(out.noisy || out.noise);
    }
    // SNRs below -200, above 200, or NaN are refused.
    for (double snr : {-201.0, 300.0, std::nan("")}) {
        NoiseOutputs out;
        std::string error;
        EXPECT_EQ(RunNoiseAddition(*src, Kind(NoiseUniform, snr), out, error), NoiseOutcome::Refused);
        EXPECT_EQ(error, "Please enter an SNR between -200 and 200 dB");
    }
    // A phase of 2 must give the same noise as 0 and set phaseReset.
    NoiseParams two = Kind(NoisePeriodic, 10), zero = two;
    two.phasePi = 2;
    zero.phasePi = 0;
    NoiseOutputs a, b;
    std::string error;
    ASSERT_EQ(RunNoiseAddition(*src, two, a, error), NoiseOutcome::Done);
    ASSERT_EQ(RunNoiseAddition(*src, zero, b, error), NoiseOutcome::Done);
    EXPECT_TRUE(a.phaseReset);
    EXPECT_FALSE(b.phaseReset);
    EXPECT_EQ(SamplesOf(*a.noise), SamplesOf(*b.noise));
    // Without a shape set, periodic noise is reported as triangular.
    EXPECT_NE(a.report.find("Interference\t: Triangular\r\nFrequency\t: 1000.00 Hz\r\n"), std::string::npos);
    EXPECT_EQ(a.noisy->m_name, "sig (NOISE) Triangular");
}

TEST(NoiseAddition, EightBitStereoStaysEightBitStereo) {
    std::vector<uint8_t> bytes(4000);
    // i / 2 gives one sine value per byte pair, so both channels of a frame are equal; 4000 bytes
    // make 2000 stereo frames.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(128 + 60 * std::sin(0.1 * (i / 2)));
    auto src = MakeWav8(bytes, 2, 8000);
    for (int kind : {NoiseGaussian, NoiseUniform, NoisePeriodic}) {
        NoiseOutputs out;
        std::string error;
        ASSERT_EQ(RunNoiseAddition(*src, Kind(kind, 10), out, error), NoiseOutcome::Done) << kind;
        for (const Wav* w : {out.noisy.get(), out.noise.get()}) {
            EXPECT_EQ(w->m_bitsPerSample, 8);
            EXPECT_EQ(w->m_channels, 2);
            EXPECT_EQ(w->m_frames, 2000);
        }
        // 8-bit rounding allows the SNR to vary by 1 dB.
        EXPECT_NEAR(SnrDb(*src, *out.noisy), 10.0, 1.0) << kind;
    }
}

TEST(NoiseAddition, NoiseFromFile) {
    TempDir dir;
    RecordingNotifier notifier;
    auto src = Sine(1000, 3000);
    std::vector<int16_t> half(500);
    // 500 values spread over -1000 to 1000, half the signal's length, at the signal's rate and
    // channel count, so no question is asked.
    for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<int16_t>((i * 7919) % 2001) - 1000;
    auto file = MakeWav16(half, 1, 8000);
    ASSERT_TRUE(file->SaveFile(dir.File("hum.wav")));

    NoiseParams p = Kind(NoiseFromFile, 6);
    p.path = dir.File("hum.wav");
    NoiseOutputs out;
    std::string error;
    ASSERT_EQ(RunNoiseAddition(*src, p, out, error), NoiseOutcome::Done) << error;
    EXPECT_TRUE(notifier.questions.empty());
    EXPECT_EQ(out.noise->m_frames, 500);  // the file's own length, scaled
    for (int64_t i = 0; i < 1000; ++i)  // repeated: added twice in a row
        ASSERT_EQ(out.noisy->Samples16()[i] - src->Samples16()[i], out.noise->Samples16()[i % 500]) << i;
    // With repetition, the asked 6 dB is met to within 0.05 dB.
    EXPECT_NEAR(SnrDb(*src, *out.noisy), 6.0, 0.05);
    EXPECT_NE(out.report.find("Noise added\t: hum.wav\r\n"), std::string::npos);
    EXPECT_EQ(out.noisy->m_name, "sig (NOISE) From file");

    // Another rate asks; No leaves nothing, Yes resamples to the signal's rate.
    auto wide = MakeWav16(std::vector<int16_t>(2000, 500), 2, 16000);
    ASSERT_TRUE(wide->SaveFile(dir.File("wide.wav")));
    p.path = dir.File("wide.wav");
    notifier.answer = false;
    // Declining leaves the error text empty.
    EXPECT_EQ(RunNoiseAddition(*src, p, out, error), NoiseOutcome::Declined);
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0],
              "Noise's parameters differ from the signal's, conversion needed.\r\nDo you still want to use this noise?");
    notifier.answer = true;
    ASSERT_EQ(RunNoiseAddition(*src, p, out, error), NoiseOutcome::Done) << error;
    EXPECT_EQ(out.noise->m_sampleRate, 8000u);
    EXPECT_EQ(out.noise->m_channels, 1);
    EXPECT_EQ(out.noise->m_frames, 500);  // 1000 stereo frames at 16000 Hz

    // No path, a missing file and a file without frames are refused.
    const std::string invalid = "Invalid file, or could not allocate memory for the new signal";
    // empty.wav is a valid file with no frames.
    auto empty = MakeWav16({}, 1, 8000);
    ASSERT_TRUE(empty->SaveFile(dir.File("empty.wav")));
    // An empty path, a path with no file, and a frameless file all give the same message.
    for (std::string path : {std::string(), dir.File("missing.wav"), dir.File("empty.wav")}) {
        p.path = path;
        EXPECT_EQ(RunNoiseAddition(*src, p, out, error), NoiseOutcome::Refused) << path;
        EXPECT_EQ(error, invalid);
    }

    // A silent noise file cannot be scaled: nothing is added.
    ASSERT_TRUE(MakeWav16(std::vector<int16_t>(100, 0))->SaveFile(dir.File("silent.wav")));
    p.path = dir.File("silent.wav");
    ASSERT_EQ(RunNoiseAddition(*src, p, out, error), NoiseOutcome::Done);
    // Zero noise leaves the signal identical, which ComputeSnrText reports in place of a number.
    EXPECT_EQ(ComputeSnrText(src.get(), out.noisy.get()), "Identical! (zero noise)");
}
