/*
 * Runs the MELP coder over a mono 16-bit signal and packages what it produced: the synthesized
 * speech carrying per-frame displays, a pitch track, five band-voicing tracks, the excitation
 * signal and a report of SNR, LSD and PESQ against the input. RunMelpModule is the entry point;
 * Build does the work and throws on unusable input. Build makes two MelpRun passes: the first
 * codes the input and fills per-frame buffers, the second re-analyses the synthesized speech for
 * the excitation. Those buffers are then copied into the segment storage the Wav handed out.
 */
#include "core/modules/compression/melp/MelpModule.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <new>
#include <stdexcept>

#include "core/measures/QualityMeasures.h"
#include "core/modules/compression/melp/MelpRun.h"
#include "core/signal/Wav.h"

using namespace melp;

// Reported both when Build returns false and when an allocation throws.
const char* const kMelpAllocationError = "Could not allocate memory for the new signal";

namespace {

const std::string kHyphens(45, '-');

// printf's "%f" in the C locale, whatever the process locale is.
std::string Fixed6(double v) {
    char buf[64];
    // to_chars ignores the locale, so the decimal point is always '.'; example: -3.25 becomes
    // "-3.250000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

// Text of frame k; the LPC buffers hold 11 coefficients (a0..a10) per frame, hence the index k*11
// + i.
std::string FrameText(int k, const std::vector<int16_t>& pitch, const std::vector<int16_t>& aperiodic,
                      const std::vector<float>& gain1, const std::vector<float>& gain2,
                      const std::vector<int16_t> (&voicing)[kMelpNumBands], const std::vector<float>& lpcAna,
                      const std::vector<float>& lpcSyn) {
    std::string t;
    if (aperiodic[k]) t += "Aperiodic Flag\n";
    t += "Pitch Frequency: " + std::to_string(pitch[k]) + " Hz\n";
    t += "Gain1: " + Fixed6(gain1[k]) + " db\n";
    t += "Gain2: " + Fixed6(gain2[k]) + " db\n";
    t += kHyphens + "\n";
    for (int b = 0; b < kMelpNumBands; ++b)
        t += "Band " + std::to_string(b + 1) + (voicing[b][k] ? ": voiced\n" : ": unvoiced\n");
    t += kHyphens + "\n";
    t += "LPC Coefficients:\n";
    for (int i = 0; i <= kMelpLpcOrder; ++i) t += "a" + std::to_string(i) + ": " + Fixed6(lpcAna[k * 11 + i]) + "\n";
    t += kHyphens + "\n";
    t += "De-Quantized LPC Coefficient:\n";
    for (int i = 0; i <= kMelpLpcOrder; ++i)
        t += "a" + std::to_string(i) + "_q: " + Fixed6(lpcSyn[k * 11 + i]) + "\n";
    return t;
}

// The Fourier buffers hold 10 magnitudes per frame, indexed k*10 + i.
std::string FourierText(int k, const std::vector<float>& ana, const std::vector<float>& syn) {
    std::string t = "Fourier Coefficients:\n";
    for (int i = 0; i < kMelpNumHarm; ++i) t += "f" + std::to_string(i + 1) + ": " + Fixed6(ana[k * 10 + i]) + "\n";
    t += "\nDe-Quantized Fourier Coefficients:\n";
    for (int i = 0; i < kMelpNumHarm; ++i)
        t += "q_f" + std::to_string(i + 1) + ": " + Fixed6(syn[k * 10 + i]) + "\n";
    return t;
}

// Returns null when CreateFrom fails; Build treats that as an allocation failure.
std::unique_ptr<Wav> CopyOf(const Wav& input, const std::string& suffix) {
    auto w = std::make_unique<Wav>();
    if (!w->CreateFrom(&input, false, WavKindDerived, 0, 0)) return nullptr;
    w->m_name = input.m_name + suffix;
    return w;
}

bool Build(const Wav& input, const MelpFeatures& features, MelpModuleOutputs& out) {
    if (input.m_channels != 1 || input.m_bitsPerSample != 16)
        throw std::invalid_argument("The MELP coder needs a mono 16-bit signal");
    // Keeps the sample count plus two frames (360 samples) within int range before the narrowing
    // below.
    if (input.m_frames > 0x7fffffffLL - 2 * kMelpFrame)
        throw std::length_error("The signal is too long for the MELP coder");
    const int count = static_cast<int>(input.m_frames);
    const int frames = MelpFrameCount(count);

    auto synthesized = CopyOf(input, " (MELP)");
    if (!synthesized) return false;
    const int graphCount = features.fourierModeling ? 4 : 3;
    std::string* texts = nullptr;
    std::string* fourierTexts = nullptr;
    int16_t** spectrum = nullptr;
    int16_t** lpcCurve = nullptr;
    int16_t** dqCurve = nullptr;
    int16_t** residual = nullptr;
    int16_t** excitationCurve = nullptr;
    Wav& s = *synthesized;
    // One segment per 180-sample frame: graph 0 is frame text, graph 1 three LPC curves, graph 2
    // two excitation curves, and graph 3 (only with Fourier modeling) Fourier text. Each Add call
    // returns per-segment storage filled in the loop below, and the || chain stops at the first
    // failure.
    if (!s.AllocSegments(SegmentSetTime, kMelpFrame, 0, static_cast<uint8_t>(graphCount), 0) ||
        !s.AddSegmentTextGraph(SegmentSetTime, 0, "Coefficients and Decisions", &texts, 1.2, 1.4) ||
        !s.AddSegmentGraph(SegmentSetTime, 1, kMelpCurvePoints, 3, "LPC", "Hz", "dB", false, -32768, 32767, 0, 4000,
                           true, 1, 1) ||
        !s.AddSegmentCurve(SegmentSetTime, 1, "Spectrum", TrackStylePolyline, &spectrum) ||
        !s.AddSegmentCurve(SegmentSetTime, 1, "LPC", TrackStylePolyline, &lpcCurve) ||
        !s.AddSegmentCurve(SegmentSetTime, 1, "De-quantized LPC", TrackStylePolyline, &dqCurve) ||
        // Levels relative to the frame's gains are mostly below 0 dB: a signed axis shows them.
        !s.AddSegmentGraph(SegmentSetTime, 2, kMelpCurvePoints, 2, "Excitation Signal", "Hz", "dB", false, -32768,
                           32767, 0, 4000, true, 1, 1) ||
        !s.AddSegmentCurve(SegmentSetTime, 2, "Encoder-Generated Residual", TrackStylePolyline, &residual) ||
        !s.AddSegmentCurve(SegmentSetTime, 2, "Decoder-Generated Excitation", TrackStylePolyline,
                           &excitationCurve) ||
        (features.fourierModeling &&
         !s.AddSegmentTextGraph(SegmentSetTime, 3, "Fourier Coefficients", &fourierTexts, 1.2, 1.0)))
        return false;

    auto pitch = CopyOf(input, " (MELP) Pitch");
    int16_t* pitchTrack = nullptr;
    if (!pitch || !pitch->AllocTracks(1, "") ||
        !pitch->AddTrack16("Pitch Frequency", TrackStylePolyline | TrackFlagAllZooms, &pitchTrack))
        return false;
    auto voicing = CopyOf(input, " (MELP) Voice/Unvoiced");
    int16_t* bandTracks[kMelpNumBands] = {};
    if (!voicing || !voicing->AllocTracks(kMelpNumBands, "")) return false;
    for (int b = 0; b < kMelpNumBands; ++b)
        if (!voicing->AddTrack16("Band " + std::to_string(b + 1) + " Voiced", TrackStyleSignBar | TrackFlagAllZooms,
                                 &bandTracks[b]))
            return false;
    // MelpScaleShorts is later given b + 1 for the bands, up to 5, so a fixed peak of 6 keeps all
    // five tracks on one scale.
    voicing->SetFixedPeak(6);
    auto excitation = CopyOf(input, " (MELP) Excitation Signal");
    if (!excitation) return false;

    // Per-frame work buffers.
    std::vector<int16_t> pitchHz(frames), aperiodic(frames), bands[kMelpNumBands];
    for (auto& b : bands) b.assign(frames, 0);
    std::vector<float> gain1(frames), gain2(frames), lpcAna(frames * 11), lpcSyn(frames * 11);
    std::vector<float> fsAna(frames * 10, 1.0f), fsSyn(frames * 10, 1.0f);
    std::vector<int16_t> specAll(frames * kMelpCurvePoints), lpcAll(frames * kMelpCurvePoints),
        dqAll(frames * kMelpCurvePoints), residAll(frames * kMelpCurvePoints), excAll(frames * kMelpCurvePoints);

    // First run: the synthesized speech with the analysis displays.
    MelpRunOptions first;
    first.features = features;
    first.analysisDisplay = true;
    MelpRunOutputs o1;
    for (int b = 0; b < kMelpNumBands; ++b) o1.bandVoicing[b] = bands[b].data();
    o1.lpcAnalysis = lpcAna.data();
    o1.lpcSynthesis = lpcSyn.data();
    o1.fourierAnalysis = fsAna.data();
    o1.fourierSynthesis = fsSyn.data();
    o1.pitchFrequency = pitchHz.data();
    o1.aperiodicFlag = aperiodic.data();
    o1.gain1 = gain1.data();
    o1.gain2 = gain2.data();
    o1.lpcCurve = lpcAll.data();
    o1.dequantLpcCurve = dqAll.data();
    o1.frameSpectrum = specAll.data();
    // s's samples are passed as both source and destination of this run.
    MelpRunResult r1 = MelpRun(s.Samples16(), s.Samples16(), count, first, o1);

    // Second run over the synthesized speech: the excitation without the
    // synthesis filter and the spectra of residual and excitation. Its own
    // pitch and voicing decisions are not shown.
    MelpRunOptions second;
    second.features = features;
    // Spectral enhancement stays off in the second run.
    second.features.spectralEnhancement = false;
    second.excitationDisplay = true;
    MelpRunOutputs o2;
    o2.frameSpectrum = excAll.data();
    o2.residualSpectrum = residAll.data();
    MelpRunResult r2 = MelpRun(s.Samples16(), excitation->Samples16(), count, second, o2);

    MelpAlignSpectrum(specAll.data(), dqAll.data(), frames);
    for (int k = 0; k < frames; ++k) {
        // size_t keeps k times the curve length from being computed in int.
        const size_t at = static_cast<size_t>(k) * kMelpCurvePoints;
        std::copy_n(&specAll[at], kMelpCurvePoints, spectrum[k]);
        std::copy_n(&lpcAll[at], kMelpCurvePoints, lpcCurve[k]);
        std::copy_n(&dqAll[at], kMelpCurvePoints, dqCurve[k]);
        std::copy_n(&residAll[at], kMelpCurvePoints, residual[k]);
        std::copy_n(&excAll[at], kMelpCurvePoints, excitationCurve[k]);
        texts[k] = FrameText(k, pitchHz, aperiodic, gain1, gain2, bands, lpcAna, lpcSyn);
        // fourierTexts stays null when Fourier modeling is off, since no Fourier graph was added.
        if (fourierTexts) fourierTexts[k] = FourierText(k, fsAna, fsSyn);
    }
    // Each per-frame value is spread over the signal's count samples.
    MelpSpreadFrames(pitchHz.data(), frames, pitchTrack, count);
    for (int b = 0; b < kMelpNumBands; ++b) {
        MelpScaleShorts(bands[b].data(), frames, b + 1);
        MelpSpreadFrames(bands[b].data(), frames, bandTracks[b], count);
    }
    const int16_t peak = pitch->ComputePeak();
    // Example: a peak of 250 gives a fixed peak of 251; at 32767 the +1 is skipped because it
    // would not fit in int16_t.
    pitch->SetFixedPeak(peak < 32767 ? static_cast<int16_t>(peak + 1) : peak);

    std::string report = "MELP module has been applied with the following features:\r\n";
    report += MelpFeatureLines(features);
    report += "\r\n";
    report += "SNR\t\t: " + ComputeSnrText(&input, synthesized.get()) + "\r\n";
    report += "LSD\t\t: " + ComputeLsdText(&input, synthesized.get(), kMelpFrame, 0) + "\r\n";
    report += "PESQMOS\t: " + ComputePesqText(&input, synthesized.get()) + "\r\n";

    out.report = std::move(report);
    // First-run warnings come first, followed by those of the second run.
    out.warnings = std::move(r1.warnings);
    out.warnings.insert(out.warnings.end(), r2.warnings.begin(), r2.warnings.end());
    out.synthesized = std::move(synthesized);
    out.pitch = std::move(pitch);
    out.voicing = std::move(voicing);
    out.excitation = std::move(excitation);
    return true;
}

}  // namespace

// Tab-indented lines ending in \r\n; the quantization and gain lines always appear, the other four
// only when their feature is on.
std::string MelpFeatureLines(const MelpFeatures& f) {
    std::string t = f.quantization ? "\tQuantization\r\n" : "\tNo quantization\r\n";
    if (f.aperiodicPulses) t += "\tAperiodic pulses\r\n";
    if (f.pulseDispersion) t += "\tPulse dispersion\r\n";
    if (f.spectralEnhancement) t += "\tAdaptive spectral enhancement\r\n";
    if (f.fourierModeling) t += "\tFourier excitation modeling\r\n";
    t += f.twoGains ? "\tTwo gains for each frame\r\n" : "\tOne gain for each frame\r\n";
    return t;
}

// Clears out before starting. bad_alloc is caught before std::exception, since it derives from it.
// On any failure out is cleared again, keeping only the error text, so a caller never sees partly
// built outputs.
bool RunMelpModule(const Wav& input, const MelpFeatures& features, MelpModuleOutputs& out) {
    out = MelpModuleOutputs();
    bool ok = false;
    try {
        ok = Build(input, features, out);
        if (!ok) out.error = kMelpAllocationError;
    } catch (const std::bad_alloc&) {
        out.error = kMelpAllocationError;
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    if (!ok) {
        // The error text is copied before out is reset, because the reset also clears out.error.
        std::string error = out.error;
        out = MelpModuleOutputs();
        out.error = error;
    }
    return ok;
}
