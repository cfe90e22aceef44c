// The signal of the Wave Generator's interactive mode: a sum of sine waves
// that grows and shrinks one sine at a time.
//
// The sum is kept per frame in 64-bit integers and written out as saturated
// 16-bit samples after each edit, so removing a sine undoes its addition
// exactly even where the signal clips. The DC shift is part of the written
// signal exactly while the sum holds at least one sine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One sine of the list: amplitude peak to peak, frequency in Hz, phase in
// units of pi.
struct SineEntry {
    int amplitude = 0;
    int frequency = 0;
    float phase = 0;
};

class SineSum {
public:
    // An empty sum over frames at sampleRate with the DC shift; false (and an
    // empty sum) when memory runs out.
    bool Reset(int64_t frames, int64_t sampleRate, int64_t dcShift);

    // M cos(2 pi f n / rate + ((phase + 1.5) mod 2) pi) with M = trunc(amplitude / 2)
    // is added or subtracted; a sine with f at or above half the rate, or with
    // M = 0, adds nothing but still counts as a sine.
    void Add(const SineEntry& sine);
    void Remove(const SineEntry& sine);
    void Replace(const SineEntry& now, const SineEntry& before);

    int Count() const { return m_count; }
    int64_t Frames() const { return static_cast<int64_t>(m_sum.size()); }
    int64_t SampleRate() const { return m_rate; }

    // The signal: sum plus the DC shift (while a sine is held), saturated to
    // 16 bits, into n samples (at most Frames()).
    void WriteTo(int16_t* dst, int64_t n) const;

private:
    void Accumulate(const SineEntry& sine, int sign);

    std::vector<int64_t> m_sum;
    std::vector<int32_t> m_period;  // one period of the sine being added
    int64_t m_rate = 0;
    int64_t m_dc = 0;
    int m_count = 0;
};

// The report lines of an added sine: "Amplitude: %d", "Freq: %d", "Phase: %.2f*PI".
std::string SineReportLines(const SineEntry& sine);
// The report of a whole list, from the texts of its complete rows (amplitude,
// frequency, phase as the list shows them).
struct SineRowTexts {
    std::string amplitude, frequency, phase;
};
std::string SineListReport(const std::vector<SineRowTexts>& rows);
