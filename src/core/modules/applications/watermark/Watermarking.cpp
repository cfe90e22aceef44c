/*
 * Runs one signing or one detection pass of the watermarking module on copies of the input signal,
 * and builds the new signals and a text report. RunSigning checks the key and gain, then makes
 * three copies: a reference that carries the graph records, a watermarked copy, and a blank
 * difference copy for the watermark. It signs the reference into the other two and appends SNR,
 * LSD and PEAQ figures. RunDetection checks its settings and takes the suspect signal from the
 * stored signed copy or from a file. It then signs the input again with the same key and gain to
 * rebuild the expected watermark, and passes both to DetectWatermark. A thrown Problem becomes
 * report lines; only range checks and running out of memory make either function return false.
 */
#include "core/modules/applications/watermark/Watermarking.h"

#include <cstdio>
#include <new>

#include "core/measures/QualityMeasures.h"
#include "core/modules/applications/watermark/WatermarkDetect.h"
#include "core/modules/applications/watermark/WatermarkSign.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

namespace {

const char* const kAllocFailed = "Could not allocate memory for the new signal";
const char* const kKeyRange = "Please enter a public key in the range 0..32767";
const char* const kGainRange = "Please enter a watermark gain in the range -1000..1000";

// The report lines of a failed signing or detection. The codes carry these
// texts (the only problems there are).
std::string ProblemLines(const Problem& p) {
    std::string text;
    // Codes other than 104, 105 and 111 leave the text empty, so only the header and the problem's
    // own text appear; for example, Problem(111, "") gives "Error!!!\r\n\r\nThe reference and the
    // watermark differ in length\r\n".
    switch (p.m_code) {
    case 104: text = "The signal is too short to be signed (at least 513 samples are needed)"; break;
    case 105: text = "Out of memory"; break;
    case 111: text = "The reference and the watermark differ in length"; break;
    default: break;
    }
    std::string lines = "Error!!!\r\n\r\n" + text;
    if (!p.m_text.empty()) lines += ": `" + p.m_text + "`";
    return lines + "\r\n";
}

// A false from CreateFrom becomes a null pointer, so every caller can report it with the
// allocation message.
std::unique_ptr<Wav> CopyOf(const Wav& src, bool blank, int16_t kind) {
    auto w = std::make_unique<Wav>();
    if (!w->CreateFrom(&src, blank, kind, 0, 0)) return nullptr;
    return w;
}

void StartStage(const WatermarkProgress& p, const char* title) {
    if (p.start) p.start(title);
}

void Close(const WatermarkProgress& p) {
    if (p.close) p.close();
}

// The graph records of a signing on the reference copy; boxes for what fails.
WatermarkGraphs AddSigningGraphs(Wav& r) {
    WatermarkGraphs g;
    // When the segment set cannot be made, the default WatermarkGraphs is returned with segments 0
    // and every curve buffer null, so signing records no curves.
    if (!r.AllocSegments(SegmentSetTime, kWmBuffer, 128, 4, 1)) {
        Notify("Problem in adding segmentation data to the signal", BoxIcon::Warning, "");
        return g;
    }
    // The three spectrum graphs span 0 Hz to half the sample rate; at 44100 Hz their 256 points
    // are about 86 Hz apart.
    const double nyquist = r.m_sampleRate / 2.0;
    // ok is indexed by graph number, not by the order of creation, so the curve helper can look up
    // its graph directly.
    bool ok[4];
    ok[3] = r.AddSegmentGraph(SegmentSetTime, 3, 256, 4, "Spectrum, Masking Thresholds and the Colored Noise", "Hz",
                              "dB", false, -32768, 32767, 0, nyquist);
    ok[1] = r.AddSegmentGraph(SegmentSetTime, 1, 256, 3, "Tonal\\non Tonal components and Spectrum", "Hz", "dB", true,
                              -32768, 32767, 0, nyquist);
    ok[2] = r.AddSegmentGraph(SegmentSetTime, 2, 256, 3, "Decimated Tonal\\non Tonal components and Spectrum", "Hz",
                              "dB", true, -32768, 32767, 0, nyquist);
    ok[0] = r.AddSegmentGraph(SegmentSetTime, 0, 384, 1, "Generated Random Noise", "Samples", "", false, -1, 1, 0, 0);
    for (bool b : ok)
        if (!b) Notify("Problem in adding a popup window");
    // A curve is added only to a graph that was created; a failed curve leaves its target null,
    // which WatermarkGraphs permits.
    auto curve = [&](int graph, const char* label, uint8_t style, int16_t*** target, const char* failure) {
        if (!ok[graph]) return;
        if (!r.AddSegmentCurve(SegmentSetTime, static_cast<uint8_t>(graph), label, style, target)) {
            *target = nullptr;
            Notify(failure);
        }
    };
    const char* popupData = "Problem in adding data to a popup window";
    // spectrum[0], [1] and [2] go to graphs 3, 1 and 2 in that order, matching the field's note in
    // the header.
    curve(3, "Spectrum", TrackStylePolyline, &g.spectrum[0], popupData);
    curve(3, "Global Masking Threashold", TrackStylePolyline, &g.globalThreshold, popupData);
    curve(3, "Colored Noise", TrackStylePolyline, &g.colouredNoise, popupData);
    curve(3, "Threashold in Quiet", TrackStylePolyline, &g.quietThreshold, popupData);
    curve(1, "Tonal", TrackStyleBar, &g.tonal, "problem in adding the data!");
    curve(1, "non Tonal", TrackStyleBar, &g.nonTonal, "problem in adding the data!");
    curve(1, "Spectrum", TrackStylePolyline, &g.spectrum[1], "problem in adding the data!");
    curve(2, "Tonal", TrackStyleBar, &g.tonalDecimated, "Problem in adding the data!");
    curve(2, "non Tonal", TrackStyleBar, &g.nonTonalDecimated, "Problem in adding the data!");
    curve(2, "Spectrum", TrackStylePolyline, &g.spectrum[2], "Problem in adding the data!");
    curve(0, "Pseudo Random Noise", TrackStylePolyline, &g.pseudoRandomNoise, "Problem in adding the data!");
    // The segment count is read after every curve has been added and travels with the buffers to
    // the signer.
    g.segments = r.m_segmentCount[SegmentSetTime];
    return g;
}

// Swallows the loader's own boxes while a suspect file is read: the module
// shows its own message.
class QuietNotifier : public Notifier {
public:
    QuietNotifier() : m_previous(SetNotifier(this)) {}
    ~QuietNotifier() override { SetNotifier(m_previous); }
    void Show(const std::string&, const std::string&, BoxIcon) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }

private:
    Notifier* m_previous;
};

bool LoadQuietly(Wav& w, const std::string& path) {
    // The guard lives until the return, so only the boxes raised inside LoadFile are swallowed.
    QuietNotifier quiet;
    return w.LoadFile(path, WavKindDerived);
}

std::string Format3(const char* format, double a, double b) {
    char text[128];
    // snprintf cuts the text at 127 characters; the format must take exactly two doubles.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

bool IsWatermarkDetected(float correlation, float similarity, const DetectionSettings& s) {
    // The thresholds are percentages turned into fractions. With correlation 0.6, similarity 0.4
    // and both thresholds at 50, combineIndex 1 (OR) reports a detection, while 0 (AND) does not.
    // When neither test is enabled, every case counts as detected.
    const bool corr = correlation >= s.correlationThreshold / 100.0f;
    const bool sim = similarity >= s.similarityThreshold / 100.0f;
    if (s.useSimilarity && s.useCorrelation) return s.combineIndex == 0 ? corr && sim : corr || sim;
    if (s.useSimilarity) return sim;
    if (s.useCorrelation) return corr;
    return true;
}

bool RunSigning(const Wav& input, const SigningSettings& s, const WatermarkProgress& progress, SigningOutputs& out,
                std::string& error) {
    // The outputs are reset first, so every false return leaves all of them empty.
    out = SigningOutputs{};
    try {
        // W is copied before the range checks, and a failing check simply lets it be freed.
        auto W = CopyOf(input, false, WavKindDerived);
        if (!W) {
            error = kAllocFailed;
            return false;
        }
        W->m_name += " (DWM)";
        std::string report = "DWM module has been applied :\r\n\r\nParameters:\r\n";
        if (s.publicKey < 0 || s.publicKey > 32767) {
            error = kKeyRange;
            return false;
        }
        if (s.gainDb < -1000 || s.gainDb > 1000) {
            error = kGainRange;
            return false;
        }
        // R will carry the graph records and is the signing source; M starts blank as a difference
        // signal and receives the watermark.
        auto R = CopyOf(input, false, WavKindDerived);
        auto M = CopyOf(input, true, WavKindDifference);
        if (!R || !M) {
            error = kAllocFailed;
            return false;
        }
        const WatermarkGraphs graphs = AddSigningGraphs(*R);
        StartStage(progress, "Signing:");
        report += "Watermark\t: Signing\r\n";
        report += "Public Key\t: " + std::to_string(s.publicKey) + "\r\n";
        report += "Watermark Gain\t: " + std::to_string(s.gainDb) + " dB\r\n";
        try {
            // A Problem is caught here rather than ending the run, so the report still gets the
            // quality figures and the function still returns true with its outputs.
            SignWatermark(*R, *W, *M, s.publicKey, s.gainDb, progress.sink, &graphs);
        } catch (const Problem& p) {
            report += ProblemLines(p);
        }
        // stored is copied from W before W is renamed. A failed copy only warns and leaves stored
        // null, which RunDetection then rejects unless a file source is chosen.
        out.stored = CopyOf(*W, false, WavKindDerived);
        if (!out.stored) Notify("Could not allocate memory to save the watermarked signal, Detection not possible");
        Close(progress);
        report += "\r\nResults:\r\n";
        // All three figures compare the untouched input with the watermarked signal.
        report += "SNR\t\t: " + ComputeSnrText(&input, W.get());
        report += "\r\nLSD\t\t: " + ComputeLsdText(&input, W.get(), 180, 0);
        report += "\r\nPEAQ\t\t: " + ComputePeaqText(&input, W.get());

        R->m_name += " (DWM) Copy of Reference";
        M->m_name += " (DWM) Watermark";
        W->m_name += " Watermarked Signal";
        R->m_info += report;
        W->m_info += report;
        M->m_info += report + "\r\n\r\nGenerated with Public Key";
        out.reference = std::move(R);
        out.watermarked = std::move(W);
        out.watermark = std::move(M);
        out.report = std::move(report);
        return true;
    } catch (const std::bad_alloc&) {
        Close(progress);
        out = SigningOutputs{};
        error = kAllocFailed;
        return false;
    }
}

bool RunDetection(const Wav& input, const DetectionSettings& s, const Wav* stored, const WatermarkProgress& progress,
                  DetectionOutputs& out, std::string& error) {
    out = DetectionOutputs{};
    auto fail = [&](const char* text) {
        error = text;
        return false;
    };
    try {
        auto W = CopyOf(input, false, WavKindDerived);
        if (!W) return fail(kAllocFailed);
        W->m_name += " (DWM)";
        std::string report = "DWM module has been applied :\r\n\r\nParameters:\r\n";

        // The file source (index 1) needs a path; any other index needs a stored signed signal.
        if ((s.sourceIndex != 1 && !stored) || (s.sourceIndex == 1 && s.path.empty()))
            return fail("Please Sign before Detection, Or enter the path for a Watermarked file");
        if (s.publicKey < 0 || s.publicKey > 32767) return fail(kKeyRange);
        if (s.gainDb < -1000 || s.gainDb > 1000) return fail(kGainRange);
        if (s.similarityThreshold < 0 || s.similarityThreshold > 100 || s.correlationThreshold < 0 ||
            s.correlationThreshold > 100)
            return fail("Please enter a percentage in the range 0..100");
        if (s.partialPercent < 1 || s.partialPercent > 100) return fail("Please enter a percentage in the range 1..100");
        // The check rejects lmsShift >= lmsLength, so a passing filter has 0 <= shift < length,
        // and therefore a length of at least 1.
        if (s.lmsLength < 0 || s.lmsLength > 128 || s.lmsShift < 0 || s.lmsShift > 128 || s.lmsShift >= s.lmsLength)
            return fail("Please enter filter size and shift in the range 0..128, and Size > Shift");
        if (s.xcorrLength < 1 || s.xcorrLength > 4096)
            return fail("Please enter XCOR number of samples in the range 1..4096");

        std::unique_ptr<Wav> S;
        if (s.sourceIndex == 1) {
            S = std::make_unique<Wav>();
            if (!LoadQuietly(*S, s.path)) return fail("Could not open the watermarked file");
            // The suspect must match the input's bits per sample, channel count and sample rate;
            // its length is not compared here.
            if (S->m_bitsPerSample != W->m_bitsPerSample || S->m_channels != W->m_channels ||
                S->m_sampleRate != W->m_sampleRate)
                return fail("The specifications of the watermark file differ from those of the reference wav");
            std::string file = s.path;
            // Only the text after the last slash or backslash names the suspect; for example,
            // "a/b\\c.wav" gives "c.wav".
            const size_t slash = file.find_last_of("/\\");
            if (slash != std::string::npos) file = file.substr(slash + 1);
            S->m_name = W->m_name + " " + file;
        } else {
            S = CopyOf(*stored, false, WavKindDerived);
            if (!S) return fail(kAllocFailed);
        }
        // N1 and N2 start blank; N2, a difference signal, receives the rebuilt watermark.
        auto N1 = CopyOf(input, true, WavKindDerived);
        auto N2 = CopyOf(input, true, WavKindDifference);
        if (!N1 || !N2) return fail(kAllocFailed);

        StartStage(progress, "Signing before detection:");
        try {
            // Signing the input copy again with the same key and gain rebuilds the watermark in N2
            // for comparison with the suspect. A Problem here is only reported, and detection
            // still runs on N2 as it stands.
            SignWatermark(*W, *N1, *N2, s.publicKey, s.gainDb, progress.sink, nullptr);
        } catch (const Problem& p) {
            report += ProblemLines(p);
        }
        StartStage(progress, "Detecting:");
        report += "Watermark\t\t: Detecting\r\n";
        report += "Partial detection\t\t: " + std::to_string(s.partialPercent) + "%\r\n";
        report += "Decision Threshold\t\t: ";
        if (s.useSimilarity && s.useCorrelation) {
            report += std::string("\r\nSimilarity ") + (s.combineIndex == 0 ? "AND" : "OR") + " Correlation\r\n";
            report += "\tSim\t\t: " + std::to_string(s.similarityThreshold) + "%\r\n";
            report += "\tCor\t\t: " + std::to_string(s.correlationThreshold) + "%\r\n";
        } else if (s.useSimilarity) {
            report += "Similarity\r\n\tSim\t\t: " + std::to_string(s.similarityThreshold) + "%\r\n";
        } else if (s.useCorrelation) {
            report += "Correlation\r\n\tCor\t\t: " + std::to_string(s.correlationThreshold) + "%\r\n";
        } else {
            report += "None\r\n";
        }
        if (s.useLms) {
            report += "Use LMS\t\t\t: YES\r\n\tFilter Size\t\t: " + std::to_string(s.lmsLength) +
                      "\r\n\tFilter Shift\t\t: " + std::to_string(s.lmsShift) + "\r\n";
        } else {
            report += "Use LMS\t\t\t: NO\r\n";
        }
        if (s.useCrossCorrelation)
            report += "Use Cross Correlation\t: YES\r\n\tNumber of samples\t: " + std::to_string(s.xcorrLength) + "\r\n";
        else
            report += "Use Cross Correlation\t: NO\r\n";

        DetectionOptions o;
        o.useLms = s.useLms;
        o.lmsLength = static_cast<unsigned>(s.lmsLength);
        o.lmsShift = static_cast<unsigned>(s.lmsShift);
        // The percentage becomes a fraction: 25 gives 0.25, and 100 gives 1.0.
        o.partial = static_cast<float>(s.partialPercent / 100.0);
        o.useCrossCorrelation = s.useCrossCorrelation;
        o.crossCorrelationLength = s.xcorrLength;
        try {
            // The figures come from comparing the suspect with the rebuilt watermark N2 and the
            // input copy W.
            const DetectionFigures f = DetectWatermark(*W, *S, *N2, o, progress.sink);
            report += "\r\nResults:\r\n";
            report += Format3("corr\t\t\t:%1.3lf\r\nsim\t\t\t:%1.3lf\r\n\r\n", f.correlation, f.similarity);
            // The figures are doubles, narrowed to float for the decision rule.
            report += IsWatermarkDetected(static_cast<float>(f.correlation), static_cast<float>(f.similarity), s)
                          ? "Watermark Detected! \r\n\r\n"
                          : "No Watermark Detected! \r\n\r\n";
        } catch (const Problem& p) {
            report += ProblemLines(p);
        }
        Close(progress);

        // Names and reports are set only after detection, so a failed run still returns all three
        // signals together with the report.
        N1->m_name += " (DWM) New Watermarked Signal";
        N2->m_name += " (DWM) New Watermark";
        S->m_name += " Reference Watermarked Signal";
        N1->m_info += report;
        N2->m_info += report;
        S->m_info += report;
        out.newWatermarked = std::move(N1);
        out.newWatermark = std::move(N2);
        out.suspect = std::move(S);
        out.report = std::move(report);
        return true;
    } catch (const std::bad_alloc&) {
        Close(progress);
        out = DetectionOutputs{};
        return fail(kAllocFailed);
    }
}
