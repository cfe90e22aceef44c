/*
 * Runs Mix-Max training and denoising on a copy of a signal and fills the copy's graphs and report
 * text. Training writes the model file through MixmaxTrainModel, reads it back and draws the
 * speech density on frequency segments sized from the stored display range. Denoising first sets
 * up density curves for noise and speech, and time segments for the noisy and cleaned spectra,
 * then passes their buffers to MixmaxDenoise. On success it appends parameters and, given a
 * same-format reference, SNR, LSD and PESQ for the input and output; on failure it frees the
 * copy's segments and sets error.
 */
#include "core/modules/enhancement/mixmax/MixmaxRun.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <sstream>

#include "core/measures/QualityMeasures.h"
#include "core/modules/enhancement/mixmax/MixmaxTrain.h"
#include "core/signal/Wav.h"
#include "core/signal/WavRecords.h"

const char* const kMixmaxInvalidModelFile = "Invalid data in speech model file.";

namespace {

// The report shows only the file name, without its directory.
std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The "%lf" form: six decimals, C locale.
std::string Fixed6(double v) {
    std::ostringstream s;
    // The classic locale keeps '.' as the decimal point under any user locale; for example, 0.35
    // becomes "0.350000".
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed);
    s.precision(6);
    s << v;
    return s.str();
}

// The frequency segments of the density graph: one per bin, at least 1 Hz
// wide. points receives the points per segment.
bool AllocPdfSegments(Wav& w, const MixmaxHeader& h, int& points) {
    const int half = h.frameSize / 2;
    // Example: 8000 Hz and N = 256 give 4000/128 = 31 Hz per segment. When N/2 exceeds rate/2 the
    // division gives 0, which max raises to 1.
    const int length = std::max(1, static_cast<int>(w.m_sampleRate / 2) / half);
    // The same point count that MixmaxCheckHeader bounds, so a header that passed the read gives a
    // bounded buffer.
    points = static_cast<int>(std::ceil((h.high - h.low) / h.step));
    return w.AllocSegments(SegmentSetFrequency, length, 0, 1, 1);
}

MixmaxCurve CurveOf(const Wav& w, uint8_t set, int16_t** segments, int points) {
    // segmentCount comes from the Wav, so the curve fills stop at the segments actually allocated.
    return MixmaxCurve{segments, static_cast<int>(w.m_segmentCount[set]), points};
}

}  // namespace

std::string MixmaxReportHead() { return "MixMax module has been applied :\r\n\r\nParameters:\r\n"; }

bool RunMixmaxTraining(Wav& copy, const MixmaxTrainSettings& settings, ProgressSink* progress, std::string& report,
                       std::string& error) {
    // atoi turns non-numeric text into 0. The original strings are kept for the report.
    const int frameSize = std::atoi(settings.frameSize.c_str());
    const int mixtures = std::atoi(settings.mixtures.c_str());
    const int iterations = std::atoi(settings.iterations.c_str());
    if (!MixmaxTrainModel(mixtures, frameSize, copy.Samples16(), copy.SampleCount(), iterations, settings.path,
                          settings.window, progress, error))
        return false;
    MixmaxModel model;
    MixmaxHeader header;
    // Reading the file back supplies the display range as written, and that range sets the axis
    // and the point count below.
    if (!MixmaxReadModel(settings.path, model, header)) {
        error = "Could not read the speech model file " + settings.path;
        return false;
    }
    int points = 0;
    int16_t** speech = nullptr;
    if (!AllocPdfSegments(copy, header, points) ||
        !copy.AddSegmentGraph(SegmentSetFrequency, 0, points, 1, "PDF model for speech", "Intensity [dB]", "PDF",
                              false, -100, 100, header.low, header.high, true, 1, 1, 1) ||
        !copy.AddSegmentCurve(SegmentSetFrequency, 0, "Speech PDF", TrackStylePolyline, &speech)) {
        copy.FreeSegments();
        error = "No sufficient memory";
        return false;
    }
    const int segments = static_cast<int>(copy.m_segmentCount[SegmentSetFrequency]);
    // Zeroes at most the last two segments. The fill below writes only segments below N/2, and
    // each only up to highLn.
    for (int s = std::max(0, segments - 2); s < segments; ++s)
        for (int i = 0; i < points; ++i) speech[s][i] = 0;
    MixmaxSpeechPdfGraph(model, header.frameSize / 2, CurveOf(copy, SegmentSetFrequency, speech, points));

    // Indexed by settings.window 0 .. 4; any other value is reported as "Error!".
    static const char* const windows[] = {"Bartlett\r\n", "Blackman\r\n", "Hamming\r\n", "Hann\r\n",
                                          "Rectangular\r\n"};
    report = MixmaxReportHead();
    report += "Operation\t\t: Training\r\n";
    report += "Speech Model file\t: " + FileNameOf(settings.path) + "\r\n";
    report += "Frame Size\t: " + settings.frameSize + " samples\r\n";
    report += "Number of mixtures\t: " + settings.mixtures + "\r\n";
    report += "Number of iterations\t: " + settings.iterations + "\r\n";
    report += "Window type\t: ";
    report += settings.window >= 0 && settings.window <= 4 ? windows[settings.window] : "Error!\r\n";
    copy.m_name += " (MIXMAX) Copy of Original";
    copy.m_info += report;
    return true;
}

bool RunMixmaxDenoising(Wav& copy, const Wav& input, const Wav* reference, const std::string& path,
                        const MixmaxHeader& header, const MixmaxDenoiseParams& params, ProgressSink* progress,
                        std::string& report, std::string& error) {
    const int N = header.frameSize;
    int points = 0;
    MixmaxGraphBuffers graphs;
    int16_t **noisePdf = nullptr, **speechPdf = nullptr, **noisy = nullptr, **cleaned = nullptr;
    // Each step runs only if the previous one succeeded, so graphsMade is false at the first
    // failure.
    const bool graphsMade =
        AllocPdfSegments(copy, header, points) &&
        copy.AddSegmentGraph(SegmentSetFrequency, 0, points, 2, "PDF model for speech & noise", "Intensity [dB]",
                             "PDF", true, -100, 100, header.low, header.high, false, 1, 1, 1) &&
        copy.AddSegmentCurve(SegmentSetFrequency, 0, "Noise PDF", TrackStylePolyline, &noisePdf) &&
        copy.AddSegmentCurve(SegmentSetFrequency, 0, "Speech PDF", TrackStylePolyline, &speechPdf) &&
        copy.AllocSegments(SegmentSetTime, N, N / 2, 1, 1) &&
        copy.AddSegmentGraph(SegmentSetTime, 0, N / 2, 2, "Spectrum of noisy & cleaned signal", "Hz", "DB", false,
                             -32768, 32767, 0, copy.m_sampleRate / 2.0, true, 1, 1, 1) &&
        copy.AddSegmentCurve(SegmentSetTime, 0, "Noisy Spectrum", TrackStylePolyline, &noisy) &&
        copy.AddSegmentCurve(SegmentSetTime, 0, "Cleaned Spectrum", TrackStylePolyline, &cleaned);
    if (graphsMade) {
        graphs.noisePdf = CurveOf(copy, SegmentSetFrequency, noisePdf, points);
        graphs.speechPdf = CurveOf(copy, SegmentSetFrequency, speechPdf, points);
        // The spectrum curves have N/2 points, one per bin below N/2.
        graphs.noisySpectrum = CurveOf(copy, SegmentSetTime, noisy, N / 2);
        graphs.cleanedSpectrum = CurveOf(copy, SegmentSetTime, cleaned, N / 2);
    } else if (copy.m_frames >= N / 2) {
        // Too short for the time segments is left to the denoiser's own check.
        copy.FreeSegments();
        error = "No sufficient memory";
        return false;
    }
    // Without graphs the denoiser receives nullptr and fills no curves; on its failure the samples
    // stay unchanged and error is already set.
    if (!MixmaxDenoise(path, copy.Samples16(), copy.SampleCount(), static_cast<int>(copy.m_sampleRate), params,
                       graphsMade ? &graphs : nullptr, progress, error)) {
        copy.FreeSegments();
        return false;
    }

    report = MixmaxReportHead();
    report += "Operation\t\t: Denoising\r\n";
    report += "Speech Model file\t: " + FileNameOf(path) + "\r\n";
    report += "Frame Size\t: " + std::to_string(N) + " samples\r\nNumber of mixtures\t: " +
              std::to_string(header.mixtures) + "\r\nNumber of iterations\t: " + std::to_string(header.iterations) +
              "\r\n";
    if (params.postprocessing)
        report += "Postprocessing\t: Enabled\r\n    Threshold\t: " + std::to_string(params.thresholdHz) +
                  " Hz\r\n    Low\t\t: " + Fixed6(params.low) + "\r\n    High\t\t: " + Fixed6(params.high) + "\r\n";
    else
        report += "Postprocessing\t: Disabled\r\n";
    if (reference) {
        report += "\r\nResults:\r\n";
        // Metrics are computed only when the reference has the copy's format; input gives the
        // noisy figures and copy the cleaned ones.
        if (IsSameWavFormat(reference, &copy)) {
            report += "Input SNR\t: " + ComputeSnrText(reference, &input) + "\r\n";
            report += "Input LSD\t: " + ComputeLsdText(reference, &input, 180, 0) + "\r\n";
            report += "Input PESQMOS\t: " + ComputePesqText(reference, &input) + "\r\n";
            report += "Output SNR\t: " + ComputeSnrText(reference, &copy) + "\r\n";
            report += "Output LSD\t: " + ComputeLsdText(reference, &copy, 180, 0) + "\r\n";
            report += "Output PESQMOS\t: " + ComputePesqText(reference, &copy) + "\r\n\r\n";
        } else {
            report += "Source signal has different parameters than the noisy signal, SNR not calculated.\r\n";
        }
    }
    copy.m_name += " (MIXMAX) Cleaned Signal";
    copy.m_info += report;
    return true;
}
