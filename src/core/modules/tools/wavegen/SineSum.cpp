/*
 * Keeps the per-frame integer sum behind the interactive sine list. Reset must come first: it
 * stores the rate and the DC shift clamped to ±65536 and sizes a zeroed buffer, and Accumulate
 * returns at once while that buffer is empty. Add, Remove and Replace each fold sines in or out
 * through Accumulate; Add and Remove also move the sine count. WriteTo turns the current sum into
 * saturated 16-bit samples, and the two report functions only format text.
 */
#include "core/modules/tools/wavegen/SineSum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <numeric>

#include "core/modules/tools/wavegen/WaveGen.h"

bool SineSum::Reset(int64_t frames, int64_t sampleRate, int64_t dcShift) {
    m_count = 0;
    m_rate = sampleRate;
    m_dc = std::clamp<int64_t>(dcShift, -65536, 65536);
    try {
        // Negative frames give an empty sum. A failed allocation also leaves m_sum empty, so every
        // later Accumulate returns at once.
        std::vector<int64_t> sum(static_cast<size_t>(std::max<int64_t>(frames, 0)), 0);
        m_sum.swap(sum);
    } catch (const std::bad_alloc&) {
        m_sum.clear();
        return false;
    }
    return true;
}

void SineSum::Add(const SineEntry& sine) {
    Accumulate(sine, 1);
    ++m_count;
}

void SineSum::Remove(const SineEntry& sine) {
    Accumulate(sine, -1);
    // The count never drops below 0, even for a Remove with no matching Add.
    if (m_count > 0) --m_count;
}

// The count stays the same, because one sine is swapped for another.
void SineSum::Replace(const SineEntry& now, const SineEntry& before) {
    Accumulate(before, -1);
    Accumulate(now, 1);
}

void SineSum::Accumulate(const SineEntry& sine, int sign) {
    const int64_t magnitude = static_cast<int64_t>(sine.amplitude) / 2;
    const int64_t f = sine.frequency, rate = m_rate;
    // Integer division halves the amplitude, so 5 gives magnitude 2. A sine at or above half the
    // rate adds nothing.
    if (magnitude <= 0 || f < 0 || rate <= 0 || 2 * f >= rate || m_sum.empty()) return;
    const double phi = CosinePhase(sine.phase);
    const int64_t n = Frames();
    // With whole-number f and rate the sine repeats after rate / gcd(f, rate)
    // samples, and sample k lies at step (k f / g) mod that period; one
    // period is computed and then walked.
    const int64_t g = std::gcd(f, rate);
    // e.g. f 3000 at rate 8000: g 1000, period 8 and step 3, so j runs 0, 3, 6, 1, 4, 7, 2, 5 and
    // repeats.
    const int64_t period = rate / g, step = f / g;
    const auto value = [&](int64_t j) {
        return static_cast<int32_t>(
            std::nearbyint(static_cast<double>(magnitude) *
                           std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(period) + phi)));
    };
    if (period <= n) {
        try {
            m_period.resize(static_cast<size_t>(period));
        } catch (const std::bad_alloc&) {
            m_period.clear();
        }
    }
    int64_t j = 0;
    // The table is used only when one period fits within the signal and the resize succeeded.
    // Otherwise each sample calls value directly, which gives the same rounded numbers, so a later
    // Remove of the same sine still cancels exactly.
    if (static_cast<int64_t>(m_period.size()) >= period && period <= n) {
        for (int64_t k = 0; k < period; ++k) m_period[static_cast<size_t>(k)] = value(k);
        const int32_t* table = m_period.data();
        int64_t* sum = m_sum.data();
        for (int64_t k = 0; k < n; ++k) {
            sum[k] += sign * table[j];
            j += step;
            if (j >= period) j -= period;
        }
    } else {
        for (int64_t k = 0; k < n; ++k) {
            m_sum[static_cast<size_t>(k)] += sign * value(j);
            j += step;
            if (j >= period) j -= period;
        }
    }
}

void SineSum::WriteTo(int16_t* dst, int64_t n) const {
    n = std::min(n, Frames());
    const int64_t dc = m_count > 0 ? m_dc : 0;
    const int64_t* sum = m_sum.data();
    for (int64_t k = 0; k < n; ++k) dst[k] = static_cast<int16_t>(std::clamp<int64_t>(sum[k] + dc, -32768, 32767));
}

std::string SineReportLines(const SineEntry& sine) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Amplitude: %d\r\nFreq: %d\r\nPhase: %.2f*PI\r\n", sine.amplitude, sine.frequency,
                  static_cast<double>(sine.phase));
    return buf;
}

std::string SineListReport(const std::vector<SineRowTexts>& rows) {
    std::string report = "Wave generator module has been applied\r\n\r\n";
    report += "This wave is a superposition of the \r\nfollowing sine waves:\r\n";
    for (const SineRowTexts& r : rows)
        report += "Amplitude: " + r.amplitude + "\r\nFreq: " + r.frequency + "\r\nPhase: " + r.phase + "*PI\r\n";
    return report;
}
