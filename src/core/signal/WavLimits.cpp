/*
 * Builds the reason a result would be refused. The sample rate is checked before the data size, so
 * a result that fails both reports only its rate. An empty string means the result passes.
 */
#include "core/signal/WavLimits.h"

std::string WavResultRefusal(int64_t sampleRate, int64_t frames, int channels, int bytesPerSample) {
    if (!IsWavSampleRateReadable(sampleRate))
        return "The result would have a sample rate of " + std::to_string(sampleRate) +
               " Hz. A signal can be saved and opened again only at " + std::to_string(kMinWavSampleRate) + " to " +
               std::to_string(kMaxWavSampleRate) + " Hz.";
    if (!WavDataFits(frames, channels, bytesPerSample))
        return "The result would be too long: its samples would not fit a WAV file (at most " +
               std::to_string(MaxWavDataBytes) + " bytes).";
    return {};
}
