/*
 * Scrambles and descrambles a mono 8- or 16-bit signal. It returns the scrambled signal, the
 * descrambled signal, a difference signal and a text report. The dialog settings are mapped to
 * ScramblerOptions, then RunScrambler does the signal work. The two output signals are derived
 * copies of the input, and only their samples are overwritten. Graph records are prepared on the
 * descrambled signal before the run and filled afterwards, segment by segment, from all three
 * signals. A std::bad_alloc or std::length_error anywhere in the run leaves `out` empty and sets
 * the allocation error.
 */
#include "core/modules/applications/scrambling/Scrambling.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/dsp/FftHelper.h"
#include "core/measures/QualityMeasures.h"
#include "core/modules/applications/scrambling/ScramblerDsp.h"
#include "core/signal/Wav.h"

const char* const kScrChooseDomain = "Choose Time/Freq Domain";
const char* const kScrAllocFailed = "Could not allocate memory for the new signal";

namespace {

// Indexed by ScrWindowKind values, so Rectangular (2) is reported as "Boxcar".
const char* const kWindowNames[] = {"Bartlett", "Blackman", "Boxcar", "Hamming", "Hann"};

std::string YesNo(bool v) { return v ? "Yes" : "No"; }

// Options of a domain that is not chosen keep the ScramblerOptions defaults. With only time
// chosen, for example, bands stays 1 and no frequency inversion or dummy insertion happens. A
// window index of 7 clamps to 4 (Hann).
ScramblerOptions EffectiveOptions(const ScramblingSettings& s) {
    ScramblerOptions o;
    o.framesPerBlock = s.framesPerBlock;
    o.frameMs = s.frameMs;
    o.window = static_cast<ScrWindowKind>(std::clamp(s.windowIndex, 0, 4));
    if (s.frequency) {
        o.bands = s.bands;
        // bandSplit 1 selects filtering; any other value selects masking.
        o.filtering = s.bandSplit == 1;
        o.frequencyInversion = s.frequencyInversion;
        o.dummyInsertion = s.dummyInsertion;
    }
    if (s.time) {
        o.timeInversion = s.timeInversion;
        o.scrambleInTime = s.scrambleInTime;
        o.anotherKey = s.scrambleInTime && s.anotherKey;
    }
    o.addNoise = s.noise;
    o.snrDb = s.snrDb;
    return o;
}

// Builds the CRLF-separated parameter lines, listing only the chosen domains' settings.
std::string ParameterReport(const ScramblingSettings& s) {
    std::string r = "SCR module has been applied :\r\n\r\nParameters:\r\n";
    r += "No. of frames in a block\t: " + std::to_string(s.framesPerBlock) + "\r\n";
    r += "Frame length\t\t: " + std::to_string(s.frameMs) + " ms\r\n";
    r += std::string("WindowType\t\t: ") + kWindowNames[std::clamp(s.windowIndex, 0, 4)] + "\r\n";
    if (s.frequency) {
        r += "No. of bands\t\t: " + std::to_string(s.bands) + "\r\n";
        r += s.bandSplit == 1 ? "Band Split\t\t: Filtering\r\n" : "Band Split\t\t: Masking\r\n";
        r += "Frequency Inversion\t: " + YesNo(s.frequencyInversion) + "\r\n";
        r += "Dummy Insertion\t\t: " + YesNo(s.dummyInsertion) + "\r\n";
    }
    if (s.time) {
        r += "Time Inversion\t\t: " + YesNo(s.timeInversion) + "\r\n";
        if (s.scrambleInTime) {
            r += "Scramble In Time\t\t: Yes\r\n";
            r += "Descramble with another key\t: " + YesNo(s.anotherKey) + "\r\n";
        } else {
            r += "Scramble In Time\t\t: No\r\n";
        }
    }
    return r;
}

// 8-bit samples widen as unsigned 0 .. 255 and 16-bit samples as signed values.
std::vector<int> SamplesOf(const Wav& w) {
    std::vector<int> v(static_cast<size_t>(w.SampleCount()));
    if (w.m_bitsPerSample == 8)
        for (size_t i = 0; i < v.size(); ++i) v[i] = w.Samples8()[i];
    else
        for (size_t i = 0; i < v.size(); ++i) v[i] = w.Samples16()[i];
    return v;
}

// Writes v.size() values through narrowing casts, so each value must already lie in the range of
// the format.
void StoreSamples(Wav& w, const std::vector<int>& v) {
    if (w.m_bitsPerSample == 8)
        for (size_t i = 0; i < v.size(); ++i) w.Samples8()[i] = static_cast<uint8_t>(v[i]);
    else
        for (size_t i = 0; i < v.size(); ++i) w.Samples16()[i] = static_cast<int16_t>(v[i]);
}

// The curves of the graphs on the descrambled signal; null where a record
// could not be made.
struct GraphCurves {
    // Indexed [c][segment], where c is 0 for the source, 1 for the scrambled and 2 for the
    // descrambled signal.
    int16_t** time[3] = {nullptr, nullptr, nullptr};
    int16_t** spectrum[3] = {nullptr, nullptr, nullptr};
};

// Each segment covers X samples. Choosing both domains gives two graphs (time and spectrum);
// otherwise one graph is made. If segment allocation fails, every curve stays null and FillGraphs
// draws nothing.
GraphCurves AddGraphs(Wav& w, const ScramblingSettings& s, int X, int F) {
    GraphCurves curves;
    const bool both = s.frequency && s.time;
    if (!w.AllocSegments(SegmentSetTime, X, 0, both ? 2 : 1, 0)) return curves;
    const double blockMs = static_cast<double>(s.framesPerBlock) * s.frameMs;
    auto addTime = [&](uint8_t graph, const char* title, const char* const labels[3]) {
        if (!w.AddSegmentGraph(SegmentSetTime, graph, X + 1, 3, title, "ms", "db", false, -32768, 32767, 0, blockMs))
            return;
        for (int c = 0; c < 3; ++c)
            if (!w.AddSegmentCurve(SegmentSetTime, graph, labels[c], TrackStylePolyline, &curves.time[c]))
                curves.time[c] = nullptr;
    };
    auto addSpectrum = [&](uint8_t graph, const char* title, const char* const labels[3]) {
        if (!w.AddSegmentGraph(SegmentSetTime, graph, F / 2, 3, title, "Khz", "amplitude", true, -50, 50, 0, 4))
            return;
        for (int c = 0; c < 3; ++c)
            if (!w.AddSegmentCurve(SegmentSetTime, graph, labels[c], TrackStylePolyline, &curves.spectrum[c]))
                curves.spectrum[c] = nullptr;
    };
    static const char* const kBothLabels[3] = {"Source signal", "Scrambled Signal", "Descrambled Signal"};
    static const char* const kTimeLabels[3] = {"original wave", "scrambled wave", "descrambled wave"};
    static const char* const kFreqLabels[3] = {"original freq", "scrambled freq", "descrambled freq"};
    if (both) {
        addTime(0, "Signal in Time Domain", kBothLabels);
        addSpectrum(1, "Signal in Frequency Domain", kBothLabels);
    } else if (s.frequency) {
        addSpectrum(0, "frequency domain:", kFreqLabels);
    } else {
        addTime(0, "time domain:", kTimeLabels);
    }
    return curves;
}

// A sample as the time graphs show it: 16-bit as is, 8-bit as (v - 127) x 100.
int16_t GraphValue(const Wav& w, int64_t i) {
    // Positions past the end read as 0, which covers the extra joining point of the last segment.
    if (i >= w.SampleCount()) return 0;
    if (w.m_bitsPerSample == 16) return w.Samples16()[i];
    // Example: an 8-bit 200 is shown as 7300 and a 0 as -12700.
    return static_cast<int16_t>((static_cast<int>(w.Samples8()[i]) - 127) * 100);
}

void FillGraphs(const GraphCurves& curves, const Wav* signals[3], uint32_t segments, int X, int F) {
    const int64_t n = signals[0]->SampleCount();
    // All three signals are copies of the input, so the first one's format holds for each.
    const bool eightBit = signals[0]->m_bitsPerSample == 8;
    // F + 2 floats hold F / 2 + 1 complex values.
    std::vector<float> ccs(static_cast<size_t>(F) + 2);
    std::vector<int16_t> frame16(static_cast<size_t>(X));
    std::vector<uint8_t> frame8(static_cast<size_t>(X));
    for (uint32_t k = 0; k < segments; ++k) {
        const int64_t start = static_cast<int64_t>(k) * X;
        for (int c = 0; c < 3; ++c) {
            const Wav& w = *signals[c];
            if (curves.time[c]) {
                int16_t* out = curves.time[c][k];
                // The extra last point repeats the next frame's first sample, so
                // that consecutive segments join.
                for (int m = 0; m <= X; ++m) out[m] = GraphValue(w, start + m);
            }
            if (curves.spectrum[c]) {
                // The last, shorter frame is padded with silence to the frame length.
                const int64_t count = std::clamp<int64_t>(n - start, 0, X);
                if (eightBit) {
                    // 127 is the fill value for 8-bit frames, and 0 is the fill value for 16-bit
                    // frames.
                    std::fill(frame8.begin(), frame8.end(), uint8_t{127});
                    std::copy_n(w.Samples8() + start, count, frame8.begin());
                    FftHelper::ForwardFft8(frame8.data(), ccs.data(), X);
                } else {
                    std::fill(frame16.begin(), frame16.end(), int16_t{0});
                    std::copy_n(w.Samples16() + start, count, frame16.begin());
                    FftHelper::ForwardFft16(frame16.data(), ccs.data(), X);
                }
                int16_t* out = curves.spectrum[c][k];
                FftHelper::Magnitude(reinterpret_cast<const std::complex<float>*>(ccs.data()), out, F);
                FftHelper::ToDecibels(out, F / 2);
            }
        }
    }
}

}  // namespace

bool RunScrambling(const Wav& input, const ScramblingSettings& settings, const ScramblerClock& clock,
                   ScramblingOutputs& out, std::string& error) {
    // Reset first, so every early return leaves no partial outputs.
    out = ScramblingOutputs{};
    if (!settings.frequency && !settings.time) {
        error = kScrChooseDomain;
        return false;
    }
    // Only mono signals of 8 or 16 bits per sample are accepted.
    if (input.m_channels != 1 || (input.m_bitsPerSample != 8 && input.m_bitsPerSample != 16)) {
        error = kScrAllocFailed;
        return false;
    }
    try {
        auto scrambled = std::make_unique<Wav>();
        auto descrambled = std::make_unique<Wav>();
        if (!scrambled->CreateFrom(&input, false, WavKindDerived, 0, 0) ||
            !descrambled->CreateFrom(&input, false, WavKindDerived, 0, 0)) {
            error = kScrAllocFailed;
            return false;
        }
        scrambled->m_name += " (SCR)";
        // 8000 Hz gives 8 samples per ms; for example, an 80 ms frame gives X = 640.
        const int X = 8 * settings.frameMs;
        const int F = FftHelper::NextPowerOfTwo(X);

        std::string report = ParameterReport(settings);
        // The graph records must exist before FillGraphs reads the segment count from the
        // descrambled signal.
        const GraphCurves curves = AddGraphs(*descrambled, settings, X, F);

        const ScramblerResult result = RunScrambler(SamplesOf(input), input.m_bitsPerSample,
                                                    EffectiveOptions(settings), clock);
        StoreSamples(*scrambled, result.scrambled);
        StoreSamples(*descrambled, result.descrambled);

        const std::string words = settings.frequency ? (settings.time ? "Freq & Time" : "Freq") : "Time";
        scrambled->m_name += " Scrambled [" + words + "]";
        descrambled->m_name += " (SCR) DeScrambled [" + words + "]";

        // Example: X = 640 with 10 frames gives 6400 samples per block.
        report += "Samples in a block\t\t: " + std::to_string(X * settings.framesPerBlock) + " \r\n";
        if (settings.noise)
            report += "Add noise\t\t\t: Yes\r\n\tSNR\t\t: " + std::to_string(settings.snrDb) + " dB\r\n";
        else
            report += "Add noise\t\t\t: No\r\n";
        // The scrambled signal gets the report before the SNR result is added; the descrambled
        // signal, the difference signal and out.report all get it afterwards.
        scrambled->m_info += report;
        report += "\r\nResults:\r\nSNR\t\t\t: " + ComputeSnrText(&input, descrambled.get());
        descrambled->m_info += report;

        // The difference signal may be null; the output then keeps it null.
        std::unique_ptr<Wav> difference(MakeDifferenceSignal(&input, descrambled.get()));
        if (difference) {
            difference->m_name = "(DIFF) " + input.m_name + " (SCR) [" + words + "]";
            difference->m_info += "DIFF:\r\n\r\n" + report;
        }

        const Wav* signals[3] = {&input, scrambled.get(), descrambled.get()};
        FillGraphs(curves, signals, descrambled->m_segmentCount[SegmentSetTime], X, F);

        out.descrambled = std::move(descrambled);
        out.scrambled = std::move(scrambled);
        out.difference = std::move(difference);
        out.report = std::move(report);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Reached only from the catch blocks. The local signals are released, and `out` is cleared
    // again in case the exception came after it was partly filled.
    out = ScramblingOutputs{};
    error = kScrAllocFailed;
    return false;
}
