// What a WAV file of this program can hold and what its reader accepts. The
// reader refuses a file outside these limits, and every module checks its
// results against the same limits before it computes them, so that whatever
// the program makes can be saved and opened again.
#pragma once

#include <cstdint>
#include <string>

// Sample rates the reader accepts, in Hz.
constexpr int64_t kMinWavSampleRate = 1;
constexpr int64_t kMaxWavSampleRate = 10000000;

// The largest data size a RIFF file can hold (its size fields are 32-bit).
constexpr uint64_t MaxWavDataBytes = 0xFFFFFFFFull - 4096;

constexpr bool IsWavSampleRateReadable(int64_t rate) { return rate >= kMinWavSampleRate && rate <= kMaxWavSampleRate; }

// True when frames of channels x bytesPerSample bytes fit a WAV file's data.
constexpr bool WavDataFits(int64_t frames, int channels, int bytesPerSample) {
    const int64_t align = static_cast<int64_t>(channels) * bytesPerSample;
    return frames >= 0 && align > 0 && static_cast<uint64_t>(frames) <= MaxWavDataBytes / static_cast<uint64_t>(align);
}

// Why a result at this sample rate, of frames of channels x bytesPerSample
// bytes, could not be saved and opened again; empty when it can.
std::string WavResultRefusal(int64_t sampleRate, int64_t frames, int channels, int bytesPerSample);
