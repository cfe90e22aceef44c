/*
 * Describes, tests and applies a module's format requirement: text for dialogs, a fit test on the
 * rate and on the bit masks, a converted derived copy, and a pre-check that refuses conversions a
 * WAV file could not hold. The refusal follows the conversion order (rate, then channels, then
 * width) and sizes each step with WavDataFits.
 */
#include "core/framework/FormatRequirement.h"

#include "core/dsp/Resampler.h"
#include "core/signal/Wav.h"
#include "core/signal/WavLimits.h"

std::string FormatRequirementText(FormatRequirement format) {
    std::string text;
    if (format.channelMask == 1) text += "Mono, ";
    else if (format.channelMask == 2) text += "Stereo, ";
    if (format.sampleRate != 0) text += std::to_string(format.sampleRate) + " Hz, ";
    if (format.bitsMask != 0) {
        if (format.bitsMask == 0x80) text += "8";
        else if (format.bitsMask == 0x8000) text += "16";
        text += " bpc, ";
    }
    // Drops the trailing ", " of the last part; the text of an all-zero requirement stays empty.
    if (text.size() > 2) text.resize(text.size() - 2);
    return text;
}

static bool MaskAdmits(int32_t mask, int value) {
    if (mask == 0) return true;
    // Bit value - 1 stands for the value, so only 1 .. 32 can be admitted, and the shift never
    // exceeds 31.
    if (value < 1 || value > 32) return false;
    return (static_cast<uint32_t>(mask) >> (value - 1)) & 1u;
}

bool WavFitsFormat(const Wav* wav, FormatRequirement format) {
    if (!wav) return false;
    if (format.sampleRate != 0 && static_cast<uint32_t>(format.sampleRate) != wav->m_sampleRate) return false;
    return MaskAdmits(format.bitsMask, wav->m_bitsPerSample) && MaskAdmits(format.channelMask, wav->m_channels);
}

std::unique_ptr<Wav> MakeAdjustedCopy(const Wav* src, FormatRequirement format) {
    if (!src) return nullptr;
    auto copy = std::make_unique<Wav>();
    // The copy is made as a derived signal before conversion, so src itself is left as it was.
    if (!copy->CreateFrom(src, false, WavKindDerived, 0, 0)) return nullptr;
    if (!copy->ConvertTo(format.channelMask, format.bitsMask, format.sampleRate)) return nullptr;
    return copy;
}

std::string AdjustmentRefusal(const Wav* src, FormatRequirement format) {
    if (!src || WavFitsFormat(src, format)) return {};
    int64_t frames = src->m_frames;
    if (format.sampleRate > 0 && src->m_sampleRate != 0 &&
        static_cast<uint32_t>(format.sampleRate) != src->m_sampleRate) {
        // The rate ratio is reduced first: 44100 to 48000 gives g = 300, up = 160 and down = 147,
        // so 44100 frames become 44100 * 160 / 147 = 48000.
        const int g = Gcd(format.sampleRate, static_cast<int>(src->m_sampleRate));
        // A zero Gcd comes from a factor below 1 and ends the check with no refusal.
        if (g < 1) return {};
        const int64_t up = format.sampleRate / g, down = static_cast<int64_t>(src->m_sampleRate) / g;
        frames = src->m_frames * up / down;
        if (frames < 1)
            return "The signal is too short to be converted to " + std::to_string(format.sampleRate) +
                   " Hz: no sample would be left.";
    }
    // Every step of the conversion (rate, then channels, then sample width)
    // must fit a WAV file, as the module's results of that length will.
    const int bytes = src->m_bitsPerSample / 8;
    // The channel count after conversion: kept when admitted, otherwise mono if the mask has bit
    // 0, otherwise stereo.
    const int channels = MaskAdmits(format.channelMask, src->m_channels) ? src->m_channels
                         : (format.channelMask & 1)                      ? 1
                                                                         : 2;
    const int newBytes = MaskAdmits(format.bitsMask, src->m_bitsPerSample) ? bytes : (format.bitsMask & 0x80) ? 1 : 2;
    // The three checks size the source, the signal after the channel step, and the signal after
    // the width step, all at the new frame count.
    if (!WavDataFits(frames, src->m_channels, bytes) || !WavDataFits(frames, channels, bytes) ||
        !WavDataFits(frames, channels, newBytes))
        return "The signal is too long to be converted to " + FormatRequirementText(format) +
               ": its samples would not fit a WAV file.";
    return {};
}
