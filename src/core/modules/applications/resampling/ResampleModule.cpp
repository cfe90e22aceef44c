/*
 * Checks resampling parameters and runs a rational up / down resampling of a signal copy, then
 * builds the report. Ratios are reduced by their greatest common divisor before use. The result is
 * refused when its rate or length would not fit a WAV file. The resampled copy is then duplicated
 * and the duplicate is given the original rate back.
 */
#include "core/modules/applications/resampling/ResampleModule.h"

#include <algorithm>

#include "core/dsp/Resampler.h"
#include "core/signal/WavResample.h"
#include "core/signal/Wav.h"
#include "core/signal/WavLimits.h"

namespace {

constexpr const char* kAllocFailed = "Could not allocate memory for the new signal";

}  // namespace

const char* ResampleWindowName(int window) {
    static const char* const names[] = {"Bartlett", "Blackman", "Hamming", "Hann"};
    // Indices outside 0 .. 3 get an empty name.
    return window >= 0 && window < 4 ? names[window] : "";
}

int64_t AutoFilterLength(int64_t up, int64_t down) {
    // Example: up 7 and down 8 share no factor, giving 20 × 8 = 160. Up 2 and down 6 reduce to 1 /
    // 3, giving 60.
    if (up < 1 || down < 1 || up > kMaxResampleRatio || down > kMaxResampleRatio) return 0;
    const int g = Gcd(static_cast<int>(up), static_cast<int>(down));
    return 20 * std::max(up / g, down / g);
}

std::string CheckResampleParams(const ResampleParams& p) {
    // Zero is tested first so that it gets its own message before the range test.
    if (p.up == 0 || p.down == 0)
        return "Multirate must use upsampling and downsampling ratios with values greater than zero.";
    if (p.up < 0 || p.down < 0 || p.up > kMaxResampleRatio || p.down > kMaxResampleRatio)
        return "Multirate must use upsampling and downsampling ratios that are whole numbers from 1 to " +
               std::to_string(kMaxResampleRatio) + ".";
    const int g = Gcd(static_cast<int>(p.up), static_cast<int>(p.down));
    const int64_t up = p.up / g, down = p.down / g;
    // Ratios are compared after reduction, so 4 / 4 and 3 / 3 are refused, while 6 / 3 passes as 2
    // / 1.
    if (up == down) return "Multirate must use upsampling and downsampling ratios that are diffrent from each other.";
    // The 40-tap floor and the comparison with the reduced ratios both apply. For example, 1 / 50
    // needs at least 50 taps.
    if (p.filterLength < 40 || p.filterLength < up || p.filterLength < down)
        return "Filter length must be at least 40 samples long and longer then both ratio prameters.";
    if (p.filterLength > kMaxResampleFilterLength)
        return "Filter length must not be longer than " + std::to_string(kMaxResampleFilterLength) + " samples.";
    if (p.window < 0 || p.window > 3) return "Please choose a window type.";
    return {};
}

bool RunResampling(const Wav& source, const ResampleParams& params, ResampleOutputs& out, std::string& error) {
    out = ResampleOutputs{};
    auto copy = std::make_unique<Wav>();
    // The copy is made before the parameters are checked, so an allocation failure is reported
    // first.
    if (!copy->CreateFrom(&source, false, WavKindDerived, 0, 0)) {
        error = kAllocFailed;
        return false;
    }
    error = CheckResampleParams(params);
    if (!error.empty()) return false;
    const int g = Gcd(static_cast<int>(params.up), static_cast<int>(params.down));
    const int up = static_cast<int>(params.up / g), down = static_cast<int>(params.down / g);
    const int length = static_cast<int>(params.filterLength);

    // The product is taken in 64 bits before dividing. For example, 5 frames at 1 / 8 give 0, and
    // the signal is refused.
    if (static_cast<int64_t>(up) * copy->m_frames / down < 1) {
        error = "The signal is too short to be resampled by " + std::to_string(up) + "/" + std::to_string(down) +
                ": no sample would be left.";
        return false;
    }
    // The result must open again once saved: a rate and a length that a WAV file holds.
    const int64_t newRate = static_cast<int64_t>(up) * copy->m_sampleRate / down;
    error = WavResultRefusal(newRate, static_cast<int64_t>(up) * copy->m_frames / down, copy->m_channels,
                             copy->m_bitsPerSample / 8);
    if (!error.empty()) return false;

    copy->m_name += " (RESAMPLE)";
    const uint32_t oldRate = copy->m_sampleRate;
    // The tracks are dropped before resampling, so none of them carry over to the result.
    copy->FreeTracks();
    if (!ResampleWav(copy.get(), up, down, length, params.window)) {
        error = "Error while Resampling";
        return false;
    }
    auto second = std::make_unique<Wav>();
    if (!second->CreateFrom(copy.get(), false, WavKindDerived, 0, 0)) {
        error = kAllocFailed;
        return false;
    }
    // The second output keeps the resampled samples but plays them at the old rate.
    second->m_sampleRate = oldRate;
    copy->m_name += " at: " + std::to_string(copy->m_sampleRate) + "Hz";
    second->m_name += " at: " + std::to_string(oldRate) + "Hz";

    std::string report = "Resampling module has been applied :\r\n\r\nParameters:\r\n";
    report += "Upsample by\t: " + std::to_string(up) + "\r\n";
    report += "Downsample by\t: " + std::to_string(down) + "\r\n";
    report += "Filter length\t: " + std::to_string(length) + " samples\r\n";
    report += std::string("Window type\t: ") + ResampleWindowName(params.window) + "\r\n";
    report += "\r\nResults:\r\n";
    // Uses the reduced ratios, and up never equals down after the check.
    report += up > down ? "Type\t\t: Expansion\r\n" : "Type\t\t: Compression\r\n";
    report += "Original sample rate\t: " + std::to_string(oldRate) + " Hz\r\n";
    report += "Result sample rate\t: " + std::to_string(copy->m_sampleRate) + " Hz\r\n";
    copy->m_info += report;
    second->m_info += report;
    out.resampled = std::move(copy);
    out.relabelled = std::move(second);
    out.report = std::move(report);
    return true;
}
