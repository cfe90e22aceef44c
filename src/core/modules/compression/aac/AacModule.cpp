/*
 * Runs one AAC round trip on a stereo 16-bit signal and builds its displays and report. RunAac
 * checks the parameters and encodes with AacEncode. It then takes per-segment spectra of the
 * original, reads each frame's window sequences back with ParseAdtsStream, decodes the stream into
 * the same signal, and takes the output spectra. The order matters because decoding writes into
 * the input's own samples: the original spectra, the data size and the reference for the quality
 * measures all come first. AacWindowTemplate and AacWindowText turn a window sequence into the
 * track values and text shown per segment.
 */
#include "core/modules/compression/aac/AacModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "core/dsp/FftHelper.h"
#include "core/measures/QualityMeasures.h"
#include "core/modules/compression/aac/AacAdts.h"
#include "core/modules/compression/aac/AacBridge.h"
#include "core/signal/Wav.h"

namespace {

constexpr int kSegment = 1024;  // frames per AAC frame and per display segment
constexpr int kBins = 512;
const char* const kNoMemory = "Could not allocate memory for the new signal";

std::array<int16_t, kSegment> MakeTemplate(std::initializer_list<int> zeros) {
    std::array<int16_t, kSegment> t;
    t.fill(1);
    for (int z : zeros) t[static_cast<size_t>(z)] = 0;
    return t;
}

// The spectrum of each whole segment of one channel into the curve's
// segment buffers: 20 log10 |X| of 1024 frames, values outside -40 .. 200 dB
// shown as 0, scaled to 16 bits over 200 dB.
void SegmentSpectra(const Wav& w, int channel, int16_t** curve, uint32_t wholeSegments) {
    // Only real input is given, with a null imaginary part, and of the 1024 bins only the first
    // 512 are kept.
    std::vector<float> re(kSegment), outRe(kSegment), outIm(kSegment);
    const int16_t* s = w.Samples16();
    for (uint32_t seg = 0; seg < wholeSegments; ++seg) {
        for (int i = 0; i < kSegment; ++i)
            re[static_cast<size_t>(i)] = s[(static_cast<int64_t>(seg) * kSegment + i) * 2 + channel];
        ComplexFft(kSegment, 0, re.data(), nullptr, outRe.data(), outIm.data());
        for (int k = 0; k < kBins; ++k) {
            double db = 20.0 * std::log10(std::hypot(outRe[static_cast<size_t>(k)], outIm[static_cast<size_t>(k)]));
            // The negated test also catches NaN and the minus infinity of a zero magnitude.
            if (!(db >= -40.0 && db <= 200.0)) db = 0;
            // dB is truncated to a whole number before scaling: 100 dB gives 100 * 32767 / 200 =
            // 16383, and -40 dB gives -6553.
            curve[seg][k] = static_cast<int16_t>(static_cast<int>(db) * 32767 / 200);
        }
    }
}

}  // namespace

const std::array<int16_t, 1024>& AacWindowTemplate(int windowSequence) {
    // Built once, on first use; entry i is the template of window sequence i.
    static const std::array<int16_t, kSegment> templates[4] = {
        MakeTemplate({0, 1023}),
        MakeTemplate({0, 512, 768, 896, 1023}),
        MakeTemplate({0, 128, 256, 384, 512, 640, 768, 896, 1023}),
        MakeTemplate({0, 128, 256, 512, 1023}),
    };
    // Masking maps any value into 0 .. 3, so 5 gives the long-start template; RunAac passes no
    // negative sequence.
    return templates[windowSequence & 3];
}

std::string AacWindowText(int windowSequence, int channel) {
    const std::string side = channel == 0 ? "Left channel:\n" : "Right channel:\n";
    switch (windowSequence) {
        case AacOnlyLong: return side + " Long window ";
        case AacLongStart: return side + " Long -> Short transition window";
        case AacEightShort: return side + " Short window";
        case AacLongStop: return side + " Short -> Long transition window";
        // An unknown sequence, such as the -1 that RunAac uses for an unread frame, gets "?"
        // without the channel heading.
        default: return "?";
    }
}

bool RunAac(std::unique_ptr<Wav> input, const AacParams& params, AacOutputs& out, std::string& error) {
    out = AacOutputs{};
    if (!input || input->m_channels != 2 || input->m_bitsPerSample != 16) {
        error = "The AAC module needs a stereo 16-bit signal";
        return false;
    }
    Wav& w = *input;

    std::string report = "AAC module has been applied :\r\n\r\nParameters:\r\n";
    static const char* const kProfiles[] = {"Profile \t\t:Main\r\n", "Profile \t\t:LC\r\n", "Profile \t\t:LTP\r\n"};
    // An index out of range shows entry 0 instead of reading past the table.
    report += kProfiles[params.profile >= 0 && params.profile < 3 ? params.profile : 0];
    // The encoder codes Low Complexity only: "Main" goes out as LC.
    if (params.profile == 0) report += "(Main is coded as LC: the encoder offers Low Complexity only)\r\n";
    static const char* const kWindows[] = {"Windows used \t:Long and Short\r\n", "Windows used \t:Only Long\r\n",
                                           "Windows used \t:Only Short\r\n"};
    report += kWindows[params.windows >= 0 && params.windows < 3 ? params.windows : 0];
    report += params.useTns ? "Using TNS\r\n" : "Not using TNS\r\n";
    if (params.rateMode == 1) report += "Bitrate\t\t: " + std::to_string(params.bitrateKbps) + " Kb/sec\r\n";
    report += "Quality Factor\t: " + std::to_string(params.quality) + "\r\n";

    AacEncoderSettings settings;
    // Only profile 2 selects LTP; Main, LC and any other value go out as LC.
    settings.objectType = params.profile == 2 ? kAacObjectLtp : kAacObjectLow;
    settings.useTns = params.useTns;
    settings.shortControl = params.windows >= 0 && params.windows < 3 ? params.windows : AacWindowsNormal;
    if (params.rateMode == 1) {
        // bitrateKbps counts units of 1024 bit/s, so 120 gives 122880; 0 sets no rate and skips
        // the limit check.
        settings.bitRate = static_cast<int64_t>(params.bitrateKbps) * 1024;
        const int limit = AacMaxBitrate(static_cast<int>(w.m_sampleRate));
        if (settings.bitRate != 0 && settings.bitRate > limit) {
            // The limit is shown in the same units: at 44100 Hz, 264600 >> 10 = 258.
            error = "The allowed maximal bitrate for this sampling rate is " + std::to_string(limit >> 10);
            return false;
        }
        settings.quality = 100;
    } else {
        // One unsigned test covers both ends: 5 - 10 wraps to a huge value and 501 - 10 = 491,
        // both over 490, while 10 and 500 pass.
        if (static_cast<unsigned>(params.quality) - 10u > 490u) {
            error = "The allowed quality factor is from 10 to 500";
            return false;
        }
        settings.quality = params.quality;
    }

    AacEncodeResult coded;
    if (!AacEncode(w, settings, coded, error)) return false;

    // Displays on the signal that becomes the output.
    const int64_t frames = w.m_frames;
    const uint32_t wholeSegments = static_cast<uint32_t>(frames / kSegment);
    int* spectrumPoints = nullptr;
    std::string *leftText = nullptr, *rightText = nullptr;
    int16_t **originalL = nullptr, **originalR = nullptr, **outputL = nullptr, **outputR = nullptr;
    int16_t *trackL = nullptr, *trackR = nullptr;
    if (frames > 0) {
        // Only a non-empty signal gets segments and curves; with zero frames every display pointer
        // stays null, and the loops below do nothing.
        if (!w.AllocSegments(SegmentSetTime, kSegment, 0, 2, 1) ||
            !w.AddSegmentGraphEx(SegmentSetTime, 0, kBins, &spectrumPoints, 2, "Spectrum", "Number of Samples", "dB",
                                 false, -200, 200, 0, kBins, false, 1, 1, 1) ||
            !w.AddSegmentTextGraphStereo(SegmentSetTime, 1, "Window Type", &leftText, &rightText, 1, 1) ||
            !w.AllocTracks(1, "Signal") ||
            !w.AddSegmentCurveStereo(SegmentSetTime, 0, "Original Spectrum", TrackStylePolyline, &originalL,
                                     &originalR) ||
            !w.AddSegmentCurveStereo(SegmentSetTime, 0, "Output Spectrum", TrackStylePolyline, &outputL, &outputR) ||
            !w.AddTrack16Stereo("Window structure", TrackStyleMarker, &trackL, &trackR)) {
            error = kNoMemory;
            return false;
        }
        // A partial last segment gets 0 spectrum points because SegmentSpectra fills only whole
        // segments.
        for (uint32_t s = 0; s < w.m_segmentCount[SegmentSetTime]; ++s) spectrumPoints[s] = s < wholeSegments ? kBins : 0;
        try {
            // Taken now, before AacDecodeFile overwrites these samples with the decoded signal.
            SegmentSpectra(w, 0, originalL, wholeSegments);
            SegmentSpectra(w, 1, originalR, wholeSegments);
        } catch (const std::bad_alloc&) {
            error = kNoMemory;
            return false;
        }
    }

    // Window sequences, read back from the stream.
    std::vector<AdtsFrame> adts;
    std::string parseError;
    const bool parsed = ParseAdtsStream(coded.stream.data(), coded.stream.size(), adts, parseError);
    const uint32_t segments = frames > 0 ? w.m_segmentCount[SegmentSetTime] : 0;
    for (uint32_t s = 0; s < segments; ++s) {
        const int64_t first = static_cast<int64_t>(s) * kSegment;
        const int64_t n = std::min<int64_t>(kSegment, frames - first);
        for (int ch = 0; ch < 2; ++ch) {
            // A frame counts as read only if it exists and has exactly two channels; otherwise seq
            // is -1, the text is "?", and the track keeps its values over that segment.
            const bool known = s < adts.size() && adts[s].windowSequences.size() == 2;
            const int seq = known ? adts[s].windowSequences[static_cast<size_t>(ch)] : -1;
            (ch == 0 ? leftText : rightText)[s] = AacWindowText(seq, ch);
            int16_t* track = ch == 0 ? trackL : trackR;
            if (seq < 0) continue;
            const auto& t = AacWindowTemplate(seq);
            // n clips the template in a partial last segment: with 2500 frames, segment 2 gets 452
            // values.
            std::copy(t.begin(), t.begin() + n, track + first);
        }
    }

    // Ratio and bit rate; no output (an empty signal) gives no figures.
    const uint64_t dataBytes = w.GetDataSize();
    const uint64_t total = coded.stream.size();
    const double duration = static_cast<double>(frames) / w.m_sampleRate;
    const std::string ratio = total ? std::to_string(dataBytes / total) : "n/a";
    const std::string rate =
        total && duration > 0 ? std::to_string(static_cast<int64_t>(8.0 * static_cast<double>(total) / (duration * 1024)))
                              : "n/a";

    auto reference = std::make_unique<Wav>();
    // Created before the decode writes into w; when creation fails, the SNR, LSD and PEAQ lines
    // are left out.
    if (!reference->CreateFrom(&w, false, WavKindDerived, 0, 0)) reference.reset();
    std::string decoderMessage;
    // The 1 selects 16-bit output, the only format AacDecodeFile writes into the target; a decode
    // error does not fail the run but adds the decoder's text to the report.
    const int decodeError = AacDecodeFile(coded.stream, settings.objectType, 1, 0, 0, 0, &w, &decoderMessage);
    if (frames > 0) {
        try {
            SegmentSpectra(w, 0, outputL, wholeSegments);
            SegmentSpectra(w, 1, outputR, wholeSegments);
        } catch (const std::bad_alloc&) {
            error = kNoMemory;
            return false;
        }
    }

    report += "\r\nResults:\r\n";
    report += "Compression Ratio\t\t: " + ratio + "\r\n";
    report += "Average Bitrate [kb/sec]\t: " + rate;
    if (decodeError != 0) report += "\r\nDecoder\t\t\t: " + decoderMessage;
    if (!parsed) report += "\r\nWindow types\t\t: not read (" + parseError + ")";
    if (reference) {
        report += "\r\nSegmental SNR\t\t: " + ComputeSegmentalSnrText(reference.get(), &w, kSegment, 0);
        report += "\r\nLSD\t\t\t: " + ComputeLsdText(reference.get(), &w, kSegment, 0);
        const std::string peaq = ComputePeaqText(reference.get(), &w);
        if (peaq != "Error") report += "\r\nPEAQ\t\t\t: " + peaq;
    }

    w.m_name += " (AAC Output Signal with Window Types)";
    w.m_info += report;
    // The input becomes the output, carrying the decoded samples, the displays and the report
    // added to its info.
    out.output = std::move(input);
    out.report = std::move(report);
    return true;
}
