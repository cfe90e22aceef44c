/*
 * Turns one source signal into the MP3 module's outputs. A derived copy is widened to 16 bits if
 * it is 8-bit, then run through Mp3EncodeAndDecode at the fixed bit rate with the letter of the
 * given mode text. The result is written back in place and the copy is narrowed again. A report
 * describing the coding goes into the copy's information and the difference signal's information.
 * Nothing is stored in out until every step has succeeded, so a false return leaves out empty.
 */
#include "core/modules/compression/mp3/Mp3Module.h"

#include <new>
#include <vector>

#include "core/modules/compression/mp3/Mp3Codec.h"
#include "core/signal/Wav.h"

namespace {

const char* const kNoMemory = "Could not allocate memory for the new signal";

const char* ModeName(Mp3Mode mode) {
    switch (mode) {
        case Mp3Mode::Mono: return "single channel";
        case Mp3Mode::DualChannel: return "dual channel";
        case Mp3Mode::JointStereo: return "joint stereo";
        case Mp3Mode::Stereo: break;
    }
    return "stereo";
}

}  // namespace

bool RunMp3(const Wav& source, const std::string& modeText, Mp3Outputs& out, std::string& error) {
    out = Mp3Outputs{};
    auto decoded = std::make_unique<Wav>();
    if (!decoded->CreateFrom(&source, false, WavKindDerived, 0, 0)) {
        error = kNoMemory;
        return false;
    }
    decoded->m_name += " (MP3)";
    // Mp3EncodeAndDecode reads only 16-bit samples, so an 8-bit copy is widened first and narrowed
    // back after decoding.
    const bool widened = decoded->m_bitsPerSample == 8;
    if (widened && !decoded->To16Bit()) {
        error = kNoMemory;
        return false;
    }

    std::vector<int16_t> result;
    Mp3StreamInfo info;
    // A sample rate the coder does not take fails here, with Mp3Encode's message in error.
    if (!Mp3EncodeAndDecode(decoded->Samples16(), kMp3BitRateKbps, Mp3ModeLetter(modeText), decoded->m_channels,
                            decoded->m_frames, static_cast<int>(decoded->m_sampleRate), result, info, error))
        return false;
    // The result holds exactly channels x frames values, the copy's own sample count, so it
    // overwrites the copy's buffer in place.
    std::copy(result.begin(), result.end(), decoded->Samples16());
    if (widened && !decoded->To8Bit()) {
        error = kNoMemory;
        return false;
    }
    decoded->m_name += " Output Wav";

    std::string report = "MP3 module has been applied : MPEG-" + std::to_string(info.mpegVersion) +
                         " Layer III, " + std::to_string(info.bitRateKbps) + " kbit/s CBR, " +
                         std::to_string(info.sampleRate) + " Hz\r\n";
    report += std::string("Mode\t: ") + ModeName(info.mode) + ", " + std::to_string(info.codedChannels) +
              (info.codedChannels == 1 ? " channel" : " channels") + " coded, " +
              std::to_string(info.samplesPerFrame) + " samples per frame\r\n";
    decoded->m_info += report;

    // The difference may be null; the decoded signal is returned either way.
    std::unique_ptr<Wav> difference(MakeDifferenceSignal(&source, decoded.get()));
    if (difference) {
        difference->m_name = "(DIFF) " + decoded->m_name;
        difference->m_info += "DIFF:\r\n\r\n" + report;
    }
    out.decoded = std::move(decoded);
    out.difference = std::move(difference);
    out.report = std::move(report);
    return true;
}
