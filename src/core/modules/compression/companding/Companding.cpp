/*
 * Runs a signal through a G.711 encode-decode round trip in place and wraps the result as the
 * module output. That output is a derived copy renamed with the law, a report of the parameter
 * plus SNR, LSD and PESQ against the source, and a difference signal. CompandSamples reuses one
 * code buffer of at most 65536 words and codes the samples chunk by chunk, so each G.711 call gets
 * an int count whatever the 64-bit length.
 */
#include "core/modules/compression/companding/Companding.h"

#include <algorithm>
#include <vector>

#include "core/modules/compression/adpcm/G711.h"
#include "core/measures/QualityMeasures.h"
#include "core/signal/Wav.h"

void CompandSamples(int16_t* samples, int64_t count, int law) {
    constexpr int64_t kChunk = 1 << 16;
    // The buffer is the smaller of count and one chunk, and every chunk fits in it. Example: count
    // 150000 gives chunks of 65536, 65536 and 18928. With count 0 the vector is empty and the loop
    // never runs.
    std::vector<int16_t> codes(static_cast<size_t>(std::min(count, kChunk)));
    for (int64_t done = 0; done < count; done += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, count - done));
        int16_t* s = samples + done;
        if (law == CompandALaw) {
            G711ALawEncode(n, s, codes.data());
            G711ALawDecode(n, codes.data(), s);
        } else {
            G711MuLawEncode(n, s, codes.data());
            G711MuLawDecode(n, codes.data(), s);
        }
    }
}

bool RunCompanding(const Wav& source, int law, CompandOutputs& out, std::string& error) {
    // Clearing out first means a false return leaves no result from an earlier call.
    out = CompandOutputs{};
    auto copy = std::make_unique<Wav>();
    if (!copy->CreateFrom(&source, false, WavKindDerived, 0, 0)) {
        error = "Could not allocate memory for the new signal";
        return false;
    }
    copy->m_name += " (CMPND)";
    // The width is recorded before widening so the result can be narrowed back to the source's
    // width.
    const bool narrowAfter = copy->m_bitsPerSample == 8;
    // The coders work on 16-bit samples only; a copy that cannot be widened is
    // not coded at all.
    if (narrowAfter && !copy->To16Bit()) {
        error = "Can't allocate memory for a temporary vector";
        return false;
    }
    std::string report = "CMPD module has been applied :\r\n\r\nParameters:\r\n";
    CompandSamples(copy->Samples16(), copy->SampleCount(), law);
    if (law == CompandALaw) {
        report += "Companding\t: A-Law\r\n";
        copy->m_name += " A-Law";
    } else {
        report += "Companding\t: µ-Law\r\n";
        copy->m_name += " µ-Law";
    }
    if (narrowAfter) copy->To8Bit();

    report += "\r\nResults:\r\n";
    // The report goes into the copy's info before the difference signal is built, and the
    // difference gets the same report under a DIFF heading.
    report += "SNR\t\t: " + ComputeSnrText(&source, copy.get());
    report += "\r\nLSD\t\t: " + ComputeLsdText(&source, copy.get(), 180, 0);
    report += "\r\nPESQMOS\t: " + ComputePesqText(&source, copy.get());
    copy->m_info += report;

    // A null difference signal does not fail the run; out.difference then stays null.
    std::unique_ptr<Wav> diff(MakeDifferenceSignal(&source, copy.get()));
    if (diff) {
        diff->m_name = "(DIFF) " + copy->m_name;
        diff->m_info += "DIFF:\r\n\r\n" + report;
    }
    out.result = std::move(copy);
    out.difference = std::move(diff);
    out.report = std::move(report);
    return true;
}
