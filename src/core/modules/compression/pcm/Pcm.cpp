/*
 * Requantises by masking. RequantizeSamples clears the low bits of each sample of a 16-bit or
 * 8-bit signal in place. RunPcm applies it to a derived copy, takes the SNR and the difference
 * signal against the source, and may then change the copy's width. The report is built in the
 * order of those steps, and whether the difference signal's copy of the report includes the SNR
 * line depends on the branch taken.
 */
#include "core/modules/compression/pcm/Pcm.h"

#include <cstdint>

#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

void RequantizeSamples(Wav& wav, int bits) {
    // Values below 1 count as 1, so the top bit always survives; widths other than 16 or 8 are
    // left untouched.
    if (bits < 1) bits = 1;
    const int64_t count = wav.SampleCount();
    if (wav.m_bitsPerSample == 16) {
        if (bits >= 16) return;
        // For bits = 12 the mask is 0xFFF0, so -3 (0xFFFD) becomes 0xFFF0, that is -16.
        const uint16_t mask = static_cast<uint16_t>(0xFFFFu << (16 - bits));
        auto* s = reinterpret_cast<uint16_t*>(wav.Samples16());
        for (int64_t i = 0; i < count; ++i) s[i] &= mask;
    } else if (wav.m_bitsPerSample == 8) {
        if (bits >= 8) return;
        const uint8_t mask = static_cast<uint8_t>(0xFFu << (8 - bits));
        uint8_t* s = wav.Samples8();
        for (int64_t i = 0; i < count; ++i) s[i] &= mask;
    }
}

bool RunPcm(const Wav& source, int bits, PcmOutputs& out, std::string& error) {
    out = PcmOutputs{};
    auto copy = std::make_unique<Wav>();
    if (!copy->CreateFrom(&source, false, WavKindDerived, 0, 0)) {
        error = "Could not allocate memory for the new signal";
        return false;
    }
    copy->m_name += " (PCM)";
    const std::string n = std::to_string(bits);
    const std::string quantizedTo = " Quantized to " + n + " bit";
    // Taken before requantising, since the width may change later.
    const bool wasSixteen = copy->m_bitsPerSample == 16;

    std::string report = "PCM module has been applied :\r\n\r\nParameters:\r\n";
    report += wasSixteen ? "Quantized from\t: 16 bit\r\n" : "Quantized from\t: 8 bit\r\n";
    report += "Quantized to\t: " + n + " bit\r\n";
    RequantizeSamples(*copy, bits);
    report += "\r\nResults:\r\n";

    // The SNR and the difference are taken before any change of width, so both compare samples of
    // the source's own width.
    const std::string snrLine = "SNR\t\t: " + ComputeSnrText(&source, copy.get());
    std::unique_ptr<Wav> diff(MakeDifferenceSignal(&source, copy.get()));
    if (diff) diff->m_name = "(DIFF) " + copy->m_name + quantizedTo;

    // In this branch the difference gets the report only up to the Results heading; in the other
    // it also gets the SNR line.
    if (wasSixteen || bits >= 9) {
        // The results line waits until the change of width is reported.
        if (diff) diff->m_info += "DIFF:\r\n\r\n" + report;
        if (wasSixteen && bits <= 8) {
            // The Saved as line appears only if the conversion succeeds; otherwise the copy stays
            // 16-bit.
            if (copy->To8Bit()) report += "Saved as\t\t: 8 bit\r\n";
        } else if (!wasSixteen) {
            if (copy->To16Bit()) report += "Saved as\t\t: 16 bit\r\n";
        }
        report += snrLine + "\r\n";
    } else {
        report += snrLine + "\r\n\r\n";
        if (diff) diff->m_info += "DIFF:\r\n\r\n" + report;
    }

    copy->m_name += quantizedTo;
    copy->m_info += report;
    out.result = std::move(copy);
    out.difference = std::move(diff);
    out.report = std::move(report);
    return true;
}
