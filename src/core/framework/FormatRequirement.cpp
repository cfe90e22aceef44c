#include "core/framework/FormatRequirement.h"

#include "core/dsp/Resampler.h"
#include "core/signal/Wav.h"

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
    if (text.size() > 2) text.resize(text.size() - 2);
    return text;
}

static bool MaskAdmits(int32_t mask, int value) {
    if (mask == 0) return true;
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
    if (!copy->CreateFrom(src, false, WavKindDerived, 0, 0)) return nullptr;
    if (!copy->ConvertTo(format.channelMask, format.bitsMask, format.sampleRate)) return nullptr;
    return copy;
}

std::string AdjustmentRefusal(const Wav* src, FormatRequirement format) {
    if (!src || format.sampleRate <= 0 || src->m_sampleRate == 0 ||
        static_cast<uint32_t>(format.sampleRate) == src->m_sampleRate)
        return {};
    const int g = Gcd(format.sampleRate, static_cast<int>(src->m_sampleRate));
    if (g < 1) return {};
    const int64_t up = format.sampleRate / g, down = static_cast<int64_t>(src->m_sampleRate) / g;
    if (src->m_frames * up / down >= 1) return {};
    return "The signal is too short to be converted to " + std::to_string(format.sampleRate) +
           " Hz: no sample would be left.";
}
