/*
 * Runs packet loss concealment over a mono 16-bit signal and turns the result into module outputs.
 * The outputs are a "noisy" copy with the losses, a "fixed" copy with the concealment, display
 * tracks, quality figures, a report and a difference signal. RunPacketLossConcealment fills both
 * copies, a per-sample loss track and seven marker buffers. The marker buffers run kDelay samples
 * ahead of the output, so they are shifted when they are copied into tracks. Everything is moved
 * into out only after every step has succeeded, so a failure leaves out empty.
 */
#include "core/modules/applications/plc/PlcModule.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <new>
#include <vector>

#include "core/framework/ReportNumbers.h"
#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

const char* const kPlcAllocFailed = "Could not allocate memory for the new signal";
const char* const kPlcProbabilityRange = "Please enter noise probability between 0 and 1.";

namespace {

// This matches the concealer's output delay, by which the markers lead the output samples.
constexpr int kDelay = PlcConcealer::kMaxOverlap;

const char* AlgorithmName(int mode) {
    switch (mode) {
        case PlcModeNoOla: return "No OLA";
        case PlcModeNoAttenuation: return "No Attenuation";
        case PlcModeLastPeriod: return "Last Pitch Period";
        default: return "G.711 Appendix 1";
    }
}

// The marker buffers of a run, in the order the channel fills them.
enum Marker { PitchStart, FirstOla, EndOla, SecondPeriod, ThirdPeriod, FirstOffset, SecondOffset, MarkerCount };

}  // namespace

uint32_t PlcSeedNow() {
    // XOR-ing the upper 32 bits into the lower ones lets both halves of the tick count affect the
    // seed.
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks ^ (ticks >> 32));
}

// The scan starts at 1 so that loss[end - 1] is always a valid index.
void FillPitchPeriodTracks(int64_t n, const int16_t* loss, int16_t* first, int16_t* second, int16_t* third) {
    auto fill = [n](int16_t* track, int64_t from, int64_t to) {
        for (int64_t j = std::max<int64_t>(from, 0); j < std::min(to, n); ++j) track[j] = 1;
    };
    for (int64_t i = 1; i < n;) {
        if (first[i] != 1) {
            ++i;
            continue;
        }
        int64_t end = i;
        while (end < n && !(loss[end] == 1 && loss[end - 1] == 0)) ++end;
        // For example, with i = 100 and end = 150, g is 50, second is set over 50 .. 99 and third
        // over 0 .. 49.
        const int64_t g = end - i;
        fill(first, i, end);
        fill(second, end - 2 * g, end - g);
        fill(third, end - 3 * g, end - 2 * g);
        // The max guarantees progress when a lost stretch starts at i itself and end equals i.
        i = std::max(end, i + 1);
    }
}

bool RunPlcModule(const Wav& input, const PlcSettings& settings, PlcOutputs& out, std::string& error) {
    out = PlcOutputs{};
    // Written as a negated range test so that a NaN probability is refused too.
    if (!(settings.probability >= 0.0 && settings.probability <= 1.0)) {
        error = kPlcProbabilityRange;
        return false;
    }
    auto fail = [&] {
        error = kPlcAllocFailed;
        return false;
    };
    // A signal that is not mono 16-bit is refused with the allocation message as its error.
    if (input.m_channels != 1 || input.m_bitsPerSample != 16) return fail();

    const std::string tag = (settings.model == PlcLossBurst ? " [Burst noise, P=" : " [IID noise, P=") +
                            FixedText(settings.probability, 2) + "]";
    auto noisy = std::make_unique<Wav>();
    auto fixed = std::make_unique<Wav>();
    if (!noisy->CreateFrom(&input, false, WavKindDerived, 0, 0) ||
        !fixed->CreateFrom(&input, false, WavKindDerived, 0, 0))
        return fail();
    noisy->m_name += " (PLC) Noisy Signal" + tag;
    fixed->m_name += " (PLC) Fixed Signal" + tag;

    std::string report = "PLC module has been applied :\r\n\r\nParameters:\r\n";
    report += settings.law == PlcLawMu ? "Companding\t: µ-Law\r\n" : "Companding\t: A-Law\r\n";
    report += "P\t\t: " + FixedText(settings.probability, 2) + "\r\n";
    if (settings.model == PlcLossBurst)
        report += "Noise\t\t: Burst N(" + FixedText(settings.mu, 2) + "," + FixedText(settings.sigma, 2) + ")\r\n";
    else
        report += "Noise\t\t: IID\r\n";
    report += std::string("Algorithm\t\t: ") + AlgorithmName(settings.mode) + "\r\n";

    const int64_t n = input.m_frames;
    const auto count = static_cast<size_t>(n);
    // The copy below reads n entries from offset kDelay, so each marker buffer needs at least n +
    // kDelay entries.
    const int64_t bound = PlcMarkerBound(n);
    int64_t lost = 0;
    std::vector<int16_t> loss;
    std::array<std::vector<int16_t>, MarkerCount> tracks;  // the markers without the delay
    try {
        loss.assign(count, 0);
        std::array<std::vector<int16_t>, MarkerCount> markers;
        for (auto& m : markers) m.assign(static_cast<size_t>(bound), 0);
        PlcMarkerBuffers buffers{markers[PitchStart].data(),   markers[FirstOla].data(),
                                 markers[EndOla].data(),       markers[SecondPeriod].data(),
                                 markers[ThirdPeriod].data(),  markers[FirstOffset].data(),
                                 markers[SecondOffset].data(), bound};
        // The noisy copy's samples are both the input and the received-signal output, which is
        // filled in place.
        lost = RunPacketLossConcealment(n, noisy->Samples16(), settings, noisy->Samples16(), fixed->Samples16(),
                                        loss.data(), &buffers);
        // Skipping the first kDelay entries aligns each marker with the fixed signal's samples.
        for (int m = 0; m < MarkerCount; ++m)
            tracks[m].assign(markers[m].begin() + kDelay, markers[m].begin() + kDelay + n);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    std::vector<int16_t> secondPitch, thirdPitch;
    try {
        secondPitch.assign(count, 0);
        thirdPitch.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return fail();
    }

    report += "\r\nResults:\r\n";
    // Each lost packet counts as 10 ms, so 25 lost packets give 0.25 seconds.
    report += "Lost packets\t: " + std::to_string(lost) + "\r\nLost time\t\t: " + FixedText(lost * 0.01, 2) +
              " seconds\r\n";
    report += "SNR\t\t: " + ComputeSnrText(&input, fixed.get());
    report += "\r\nLSD\t\t: " + ComputeLsdText(&input, fixed.get(), 180, 0);
    report += "\r\nPESQMOS\t: " + ComputePesqText(&input, fixed.get());

    // The pitch-start track is widened in place, and the second and third period tracks are
    // derived from it.
    FillPitchPeriodTracks(n, loss.data(), tracks[PitchStart].data(), secondPitch.data(), thirdPitch.data());
    fixed->m_info += report;
    noisy->m_info += report;

    struct Track {
        const char* label;
        uint8_t style;
        const std::vector<int16_t>* values;
    };
    std::vector<Track> shown = {{"Synthetic", TrackStyleMaskedSignal, &loss},
                                {"1st Pitch Period", TrackStyleMarker, &tracks[PitchStart]},
                                {"2nd Pitch Period", TrackStyleMarker, &secondPitch},
                                {"3rd Pitch Period", TrackStyleMarker, &thirdPitch}};
    // Only these two modes get the ramp tracks, because they are the ones that cross-fade at both
    // the start and the end of a loss.
    if (settings.mode == PlcModeAppendixI || settings.mode == PlcModeNoAttenuation) {
        shown.insert(shown.end(), {{"OLA :  1st", TrackStyleRamp, &tracks[FirstOla]},
                                   {"2nd", TrackStyleRamp, &tracks[SecondPeriod]},
                                   {"Offset 1", TrackStyleRamp, &tracks[FirstOffset]},
                                   {"3rd", TrackStyleRamp, &tracks[ThirdPeriod]},
                                   {"Offset 2", TrackStyleRamp, &tracks[SecondOffset]},
                                   {"End", TrackStyleRamp, &tracks[EndOla]}});
    }
    if (!fixed->AllocTracks(static_cast<uint8_t>(shown.size()), "Signal")) return fail();
    // For an empty signal the track list is still allocated, but no track is added or filled.
    if (n > 0) {
        for (const Track& t : shown) {
            int16_t* buffer = nullptr;
            if (!fixed->AddTrack16(t.label, t.style, &buffer)) return fail();
            std::copy(t.values->begin(), t.values->end(), buffer);
        }
    }

    // A null difference is not an error: the run still succeeds without that output.
    std::unique_ptr<Wav> difference(MakeDifferenceSignal(fixed.get(), &input));
    if (difference) {
        difference->m_name = "(DIFF) " + difference->m_name;
        difference->m_info += "DIFF:\r\n\r\n" + report;
    }
    out.noisy = std::move(noisy);
    out.fixed = std::move(fixed);
    out.difference = std::move(difference);
    out.report = std::move(report);
    out.lostFrames = lost;
    return true;
}
