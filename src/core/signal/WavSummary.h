// A minimum/maximum summary of a signal's samples for fast drawing.
//
// The summary is a pyramid per channel: level 0 holds the minimum and maximum
// of every block of BaseBlock frames, each further level those of Fanout
// blocks of the level below. MinMax over any frame range peels the ragged
// ends off with plain sample scans and answers the inside from the coarsest
// levels that fit, so a query costs O(Fanout x levels + BaseBlock) instead of
// the range's length. The answer is exactly Wav::GetMinMax's: channel 1 or 2,
// frames [max(from, 0), min(to, frames)), 32767 / -32768 for an empty range,
// and for 8-bit signals the byte values less 128 (also when empty).
//
// The summary is a snapshot: Build it again after the samples change.
#pragma once

#include <cstdint>
#include <vector>

class Wav;

class WavSummary {
public:
    static constexpr int64_t BaseBlock = 64;
    static constexpr int64_t Fanout = 8;

    WavSummary() = default;
    explicit WavSummary(const Wav& wav) { Build(wav); }

    // (Re)builds from the signal's current samples. False (and empty) when
    // memory runs out; MinMax then still answers by scanning.
    bool Build(const Wav& wav);
    void Clear();

    // True while the summary was made from this very buffer and format.
    bool Matches(const Wav& wav) const;

    void MinMax(int channel, int64_t from, int64_t to, int* minOut, int* maxOut) const;

private:
    // Per block: minimum and maximum of each channel side by side (min L,
    // max L[, min R, max R]), so that one column's lookups share cache lines.
    struct Level {
        std::vector<int16_t> v;
        int64_t Blocks(int channels) const { return static_cast<int64_t>(v.size()) / (2 * channels); }
    };
    void ScanSamples(int ch, int64_t from, int64_t to, int& mn, int& mx) const;
    void ScanBlocks(int level, int ch, int64_t from, int64_t to, int& mn, int& mx) const;
    void Range(int level, int ch, int64_t from, int64_t to, int& mn, int& mx) const;

    const void* m_data = nullptr;
    int64_t m_frames = 0;
    int m_channels = 0;
    int m_bits = 0;
    std::vector<Level> m_levels;
};
