/*
 * Runs one objective quality measure of a test signal against a reference and returns the result
 * as report text. RunQualityEvaluation first checks that both signals share a format. It then
 * validates the overlap, the segment length or the PEAQ offset before changing anything. Only
 * after that does it rename the test signal and build the report around the text that the measure
 * functions return. QevalAcceptsReference and QevalDisabledMessage tell the page whether a measure
 * can run with a given reference, and what to say when it cannot.
 */
#include "core/modules/tools/quality/QualityEvaluation.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

namespace {

// Formats one double into a 64-byte buffer; snprintf truncates longer results.
std::string Format(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// A segment length as the measures take it (they use at most the whole signal).
unsigned MeasureLength(int64_t segment) { return static_cast<unsigned>(std::min<int64_t>(segment, 0xFFFFFFFFll)); }

constexpr const char* kOverlapMessage = "Please enter overlap percent in the range 0..99 ";
constexpr const char* kSegmentMessage = "Please enter a segment length of at least 2 samples";

}  // namespace

// Without a reference no measure can run.
bool QevalAcceptsReference(const Wav* reference, int method) {
    if (!reference) return false;
    if (method == QevalPesq)
        return reference->m_bitsPerSample == 16 && (reference->m_sampleRate == 8000 || reference->m_sampleRate == 16000);
    // PEAQ looks only at the rate; any bit depth passes.
    if (method == QevalPeaq) return reference->m_sampleRate >= 44100;
    return true;
}

std::string QevalDisabledMessage(int method) {
    if (method == QevalPesq) return "The PESQ option can work only with a 8 or 16 khz, 16 bit signal";
    if (method == QevalPeaq) return "The PEAQ option can work only with a 44.1 khz or more signal";
    return "This module requires a signal";
}

namespace {

// rate x ms / 1000, kept within 64 bits.
int64_t SegmentSamples(int64_t ms, uint32_t rate) {
    // The 128-bit product keeps the arithmetic exact. 32 ms at 16000 Hz gives 512 samples, and a
    // huge ms clamps to INT64_MAX instead of overflowing.
    const __int128 samples = static_cast<__int128>(ms) * rate / 1000;
    return static_cast<int64_t>(std::clamp<__int128>(samples, INT64_MIN, INT64_MAX));
}

}  // namespace

int64_t QevalSnrSegmentSamples(int64_t ms, uint32_t rate) { return SegmentSamples(ms, rate); }

int64_t QevalLsdSegmentSamples(int64_t ms, uint32_t rate) {
    const int64_t samples = SegmentSamples(ms, rate);
    // Zero or negative lengths are returned unchanged, so that the caller's check for fewer than 2
    // samples refuses them.
    if (samples < 1) return samples;
    int64_t power = 1;
    while (power <= samples / 2) power *= 2;
    return power;
}

bool RunQualityEvaluation(const Wav& reference, Wav& test, const QevalParams& p, ProgressSink* progress,
                          std::string& report, std::string& error) {
    report.clear();
    if (!IsSameWavFormat(&reference, &test)) {
        error = "The parameters of the signals don't match!";
        return false;
    }
    const uint32_t rate = reference.m_sampleRate;
    // Checks first, so that a refusal leaves no half report.
    int64_t segment = 0;
    // Only the segmental SNR and the LSD need a segment length and an overlap; the other measures
    // skip these checks.
    if ((p.method == QevalSnr && p.segmental) || p.method == QevalLsd) {
        const int64_t overlap = p.method == QevalSnr ? p.snrOverlap : p.lsdOverlap;
        if (overlap < 0 || overlap > 99) {
            error = kOverlapMessage;
            return false;
        }
        segment = p.method == QevalSnr ? QevalSnrSegmentSamples(p.snrSegmentMs, rate)
                                       : QevalLsdSegmentSamples(p.lsdSegmentMs, rate);
        // Shorter segments leave the measures nothing to divide by; longer
        // ones than the signal measure it as one segment.
        if (segment < 2) {
            error = kSegmentMessage;
            return false;
        }
    }
    // The offset and its negation are each compared with the reference length, so both signs are
    // limited: 1000 frames allow offsets from -999 to 999.
    if (p.method == QevalPeaq && (p.peaqOffset >= reference.m_frames || -p.peaqOffset >= reference.m_frames)) {
        error = "The samples offset must be smaller than the length of the signal (" +
                std::to_string(reference.m_frames) + " samples)";
        return false;
    }

    // The test signal is renamed only after every check has passed, so a refused run leaves its
    // name unchanged.
    test.m_name += " (Q-EVAL)";
    std::string r = "Q-EVAL module has been applied :\r\n\r\nParameters:\r\n";
    switch (p.method) {
        case QevalSnr:
            r += "Test signal\t: " + test.m_name + "\r\nMethod\t\t: SNR\r\n";
            if (p.segmental) {
                r += "Segment length\t: " + std::to_string(p.snrSegmentMs) + " ms\r\n";
                r += "Segment length\t: " + std::to_string(segment) + " samples\r\n";
                r += "Overlap\t\t: " + std::to_string(p.snrOverlap) + "%\r\n\r\n";
                r += "\r\nResults:\r\nSegmental SNR\t: " +
                     ComputeSegmentalSnrText(&reference, &test, MeasureLength(segment),
                                             static_cast<uint8_t>(p.snrOverlap));
            } else {
                r += "\r\nResults:\r\nSNR\t\t: " + ComputeSnrText(&reference, &test);
            }
            break;
        case QevalLsd:
            r += "Test signal\t: " + test.m_name + "\r\nMethod\t\t: LSD\r\n";
            // Rounding to a power of two changes the length, so the report converts it back to
            // milliseconds: 256 samples at 8000 Hz show as 32.00 ms.
            r += "Segment length\t: " + Format("%.2f", segment * 1000.0 / rate) + " ms\r\n";
            r += "Segment length\t: " + std::to_string(segment) + " samples\r\n";
            r += "Overlap\t\t: " + std::to_string(p.lsdOverlap) + "%\r\n\r\n";
            r += "\r\nResults:\r\nLSD\t\t: " +
                 ComputeLsdText(&reference, &test, MeasureLength(segment), static_cast<uint8_t>(p.lsdOverlap));
            break;
        case QevalPesq:
            r += "Test signal\t: " + test.m_name + "\r\nMethod\t\t: PESQ\r\n";
            r += "\r\nResults:\r\nPESQMOS\t: " + ComputePesqText(&reference, &test);
            break;
        // Any other method value reaches the PEAQ branch. The offset is passed on as an int.
        default:
            r += "Test signal\t\t: " + test.m_name + "\r\nMethod\t\t\t: PEAQ\r\n";
            r += "Samples offset\t\t: " + std::to_string(p.peaqOffset) + " samples\r\n";
            r += "Sound Pressure Level\t: " + Format("%.2f", p.peaqLevelDb) + " dB\r\n";
            r += "\r\nResults:\r\n" + ComputePeaqReport(&reference, &test, p.peaqLevelDb,
                                                         static_cast<int>(p.peaqOffset), progress);
            break;
    }
    // report is set only here, so every refusal above leaves it empty.
    report = std::move(r);
    return true;
}
