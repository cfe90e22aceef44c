/*
 * Conceals lost 10 ms frames of 8 kHz speech by repeating recent pitch periods. Received frames go
 * through AddToHistory and lost ones through ConcealFrame, and both end in SaveFrame, which shifts
 * the 390-sample history and hands back 80 samples delayed by 30. At the start of a loss the
 * history is copied into m_pitchBuffer as doubles, the pitch is found and the last quarter period
 * is saved. Later lost frames read that buffer cyclically through m_offset and m_bufferLength,
 * which grows by one period for the second and third lost frames, and are attenuated and finally
 * silenced. m_eraseCount holds the state between calls, and the next received frame sets it back
 * to zero.
 */
#include "core/modules/applications/plc/PlcConcealer.h"

#include <algorithm>
#include <cmath>

namespace {

// 0.2 / 80 = 0.0025 per sample, so the gain falls by one whole kAttenuation over a frame.
constexpr double kAttenuationStep = PlcConcealer::kAttenuation / PlcConcealer::kFrame;

// Saturates to the int16 range before the callers cast, so a cross-fade sum that overflows clips
// instead of wrapping.
double Clip16(double t) {
    if (t > 32767.0) return 32767.0;
    if (t < -32768.0) return -32768.0;
    return t;
}

// out[i] = a[i] fading out and b[i] fading in over n samples, with the
// weights (1 - 1/n, 1/n) moving by 1/n per sample.
void CrossFade(const double* a, const double* b, double* out, int n) {
    // The weights end at wa = 0 and wb = 1 on the last sample, so the output lands exactly on b.
    // With n = 12 the first weights are 0.917 and 0.083. out may be the same buffer as a or b,
    // because each element is read before it is written.
    const double step = 1.0 / n;
    double wa = 1.0 - step, wb = step;
    for (int i = 0; i < n; ++i) {
        out[i] = Clip16(wa * a[i] + wb * b[i]);
        wa -= step;
        wb += step;
    }
}

// The same weights for 16-bit buffers; ConcealFrame uses it with out aliasing b.
void CrossFade(const int16_t* a, const int16_t* b, int16_t* out, int n) {
    const double step = 1.0 / n;
    double wa = 1.0 - step, wb = step;
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<int16_t>(Clip16(wa * a[i] + wb * b[i]));
        wa -= step;
        wb += step;
    }
}

}  // namespace

// markerBound is the exclusive upper index that Mark accepts in every marker buffer.
PlcConcealer::PlcConcealer(int mode, int64_t markerBound) : m_mode(mode), m_markerBound(markerBound) {}

void PlcConcealer::Mark(int16_t* buffer, int64_t index, int16_t value) const {
    // Marker indices are computed relative to the stream position and can fall below zero near the
    // start of the signal, so they are dropped here rather than written.
    if (buffer && index >= 0 && index < m_markerBound) buffer[index] = value;
}

// Works in three steps. It shifts the history left by one frame and appends s at 310 .. 389. It
// then writes back into s the samples at 280 .. 359, which end kMaxOverlap samples before the
// newest one. s must be copied in before it is overwritten, because it is both the input and the
// output.
void PlcConcealer::SaveFrame(int16_t* s) {
    std::copy(m_history.begin() + kFrame, m_history.end(), m_history.begin());
    std::copy(s, s + kFrame, m_history.end() - kFrame);
    const auto delayed = m_history.end() - kFrame - kMaxOverlap;
    std::copy(delayed, delayed + kFrame, s);
}

// The pitch is 120 minus the lag (0 .. 80) at which the 160 newest samples
// best match the start of the 280-sample search window: normalised
// correlation, coarse on every second sample, then refined around the best.
int PlcConcealer::FindPitch() const {
    // l is the newest 160 samples (230 .. 389), and r starts at 110, which is 120 samples earlier.
    // Moving r by a lag L compares against a period of 120 - L, so a lag of 80 gives 40.
    const double* l = m_pitchBuffer.data() + kHistory - kCorrelationLength;
    const double* r = m_pitchBuffer.data() + kHistory - kSearchWindow;
    // The energy floor of 250 keeps near-silent windows from giving huge normalised scores.
    auto normalised = [](double correlation, double energy) {
        return correlation / std::sqrt(std::max(energy, kMinCorrelationEnergy));
    };

    double energy = 0.0, correlation = 0.0;
    for (int i = 0; i < kCorrelationLength; i += kDecimation) {
        energy += r[i] * r[i];
        correlation += r[i] * l[i];
    }
    double best = normalised(correlation, energy);
    int bestLag = 0;
    for (int lag = kDecimation; lag <= kPitchRange; lag += kDecimation) {
        // The coarse energy covers even offsets only, so a step of 2 drops old r[0] and adds old
        // r[160]. This keeps it equal to the sum over r + 2 at indices 0, 2, ..., 158.
        energy -= r[0] * r[0];
        energy += r[kCorrelationLength] * r[kCorrelationLength];
        r += kDecimation;
        correlation = 0.0;
        for (int i = 0; i < kCorrelationLength; i += kDecimation) correlation += r[i] * l[i];
        const double c = normalised(correlation, energy);
        // With >= a tie goes to the larger lag, that is the shorter period. The fine pass below
        // uses > and keeps the smaller lag.
        if (c >= best) {
            best = c;
            bestLag = lag;
        }
    }

    // The fine search covers the coarse best lag ±1, clamped to 0 .. 80. For example, a coarse lag
    // of 80 gives the range 79 .. 80.
    const int first = std::max(bestLag - (kDecimation - 1), 0);
    const int last = std::min(bestLag + (kDecimation - 1), kPitchRange);
    r = m_pitchBuffer.data() + kHistory - kSearchWindow + first;
    energy = 0.0;
    correlation = 0.0;
    for (int i = 0; i < kCorrelationLength; ++i) {
        energy += r[i] * r[i];
        correlation += r[i] * l[i];
    }
    best = normalised(correlation, energy);
    bestLag = first;
    for (int lag = first + 1; lag <= last; ++lag) {
        energy -= r[0] * r[0];
        energy += r[kCorrelationLength] * r[kCorrelationLength];
        ++r;
        correlation = 0.0;
        for (int i = 0; i < kCorrelationLength; ++i) correlation += r[i] * l[i];
        const double c = normalised(correlation, energy);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    // The result lies in 40 .. 120.
    return kPitchMax - bestLag;
}

// Samples of the repeated periods from the read position on, cyclically.
void PlcConcealer::ReadSynthetic(int16_t* out, int count) {
    // The repeated part is the last m_bufferLength samples of the pitch buffer. The double values
    // are truncated toward zero by the cast.
    const double* start = m_pitchBuffer.data() + BufferStart();
    while (count > 0) {
        // For example, with m_bufferLength 50, m_offset 40 and count 80, the loop reads 10
        // samples, wraps, reads 50, wraps and reads 20, leaving m_offset at 20.
        const int n = std::min(m_bufferLength - m_offset, count);
        for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(start[m_offset + i]);
        m_offset += n;
        if (m_offset == m_bufferLength) m_offset = 0;
        out += n;
        count -= n;
    }
}

// Gain 1 - 0.2 (erase count - 1) at the first sample, falling by 0.0025 per sample.
void PlcConcealer::Attenuate(int16_t* out) const {
    // m_eraseCount counts the frames lost before this one. The second lost frame runs from 1.0 to
    // 0.8, the third from 0.8 to 0.6, and the sixth from 0.2 to 0, which meets the silence that
    // follows.
    double gain = 1.0 - (m_eraseCount - 1) * kAttenuation;
    for (int i = 0; i < kFrame; ++i) {
        out[i] = static_cast<int16_t>(out[i] * gain);
        gain -= kAttenuationStep;
    }
}

// The last quarter period before the loss fades into the quarter period that
// precedes the start of the repeated periods, so that the end of the history
// runs on smoothly into them.
void PlcConcealer::CrossFadeLastQuarter() {
    // m_lastQuarter always holds the untouched original tail, so a later call after the buffer
    // grows fades afresh instead of compounding earlier fades.
    double* end = m_pitchBuffer.data() + kHistory;
    // With m_bufferLength at most 360 and m_overlap at most 30, BufferStart() - m_overlap stays at
    // or above 0. This is why the history holds 3 × 120 + 30 samples.
    CrossFade(m_lastQuarter.data(), m_pitchBuffer.data() + BufferStart() - m_overlap, end - m_overlap, m_overlap);
}

// Returns the pitch found at the start of the current loss. Every branch ends by counting the
// frame and passing out through SaveFrame, so out receives the delayed output rather than the new
// synthetic samples.
int PlcConcealer::ConcealFrame(int16_t* out, const PlcConcealMarkers& markers, int64_t position) {
    auto startLoss = [&] {
        std::copy(m_history.begin(), m_history.end(), m_pitchBuffer.begin());
        m_pitch = FindPitch();
        // For example, a pitch of 50 gives an overlap of 12 samples.
        m_overlap = m_pitch / 4;
        // The tail is saved before any fade changes the pitch buffer.
        std::copy(m_pitchBuffer.end() - m_overlap, m_pitchBuffer.end(), m_lastQuarter.begin());
        m_offset = 0;
        m_bufferLength = m_pitch;
    };

    // In this mode the first lost frame is made from one period and kept. Every later lost frame
    // repeats it unchanged, with no attenuation and no silence.
    if (m_mode == PlcModeLastPeriod) {
        if (m_eraseCount == 0) {
            startLoss();
            ReadSynthetic(out, kFrame);
            std::copy(out, out + kFrame, m_keptFrame.begin());
        } else {
            std::copy(m_keptFrame.begin(), m_keptFrame.end(), out);
        }
    } else if (m_eraseCount == 0) {
        startLoss();
        if (m_mode != PlcModeNoOla) {
            CrossFadeLastQuarter();
            // The faded tail is copied back into the history. The output runs 30 samples behind
            // and m_overlap ≤ 30, so those samples have not been handed out yet and will carry the
            // fade.
            for (int i = kHistory - m_overlap; i < kHistory; ++i)
                m_history[i] = static_cast<int16_t>(m_pitchBuffer[i]);
        }
        for (int i = 0; i < m_overlap; ++i) {
            // The falling window marks the quarter just before the loss, and the rising one marks
            // the quarter one pitch earlier that is faded into it.
            Mark(markers.firstOla, position - 1 - i, 2);
            Mark(markers.firstOla, position - m_pitch - i, 1);
        }
        ReadSynthetic(out, kFrame);
    } else if (m_eraseCount <= 2) {
        // One more period joins the repeated ones; the samples that would have
        // come next fade into the new read position.
        int16_t ahead[kMaxOverlap];
        // This reads the samples that would have come next and then restores the offset, so the
        // look-ahead does not advance the read position.
        const int saved = m_offset;
        ReadSynthetic(ahead, m_overlap);
        m_offset = saved;
        while (m_offset > m_pitch) m_offset -= m_pitch;
        // The start of the repeated part moves one period earlier. Reducing m_offset by whole
        // periods keeps its phase. For example, with a pitch of 50 the offset after the first
        // frame is 30, and it stays 30 while the length becomes 100.
        m_bufferLength += m_pitch;
        if (m_mode != PlcModeNoOla) CrossFadeLastQuarter();
        const bool second = m_eraseCount == 1;
        int16_t* period = second ? markers.secondPeriod : markers.thirdPeriod;
        int16_t* offset = second ? markers.firstOffset : markers.secondOffset;
        // This is how many samples past position the current read lies: one frame for the second
        // lost frame and two for the third.
        const int64_t after = second ? kFrame : 2 * kFrame;
        for (int c = 0; c < m_overlap; ++c) {
            Mark(period, position - c - m_bufferLength, 1);
            Mark(offset, position + c + after, 2);
            Mark(offset, m_offset + c + position - m_bufferLength, 1);
        }
        ReadSynthetic(out, kFrame);
        if (m_mode != PlcModeNoOla) CrossFade(ahead, out, out, m_overlap);
        if (m_mode != PlcModeNoAttenuation) Attenuate(out);
    } else if (m_eraseCount < kSilentAfter) {
        ReadSynthetic(out, kFrame);
        if (m_mode != PlcModeNoAttenuation) Attenuate(out);
    } else {
        // From the seventh lost frame on, the output is silence in every mode except the
        // last-period mode.
        std::fill(out, out + kFrame, int16_t{0});
    }
    ++m_eraseCount;
    SaveFrame(out);
    return m_pitch;
}

void PlcConcealer::AddToHistory(int16_t* frame, int16_t* endOla, int64_t position) {
    if (m_eraseCount > 0) {
        // The end of a loss: the synthetic signal, continued, fades into the
        // received frame over a window that grows with the length of the loss.
        const int length = std::min(m_overlap + (m_eraseCount - 1) * kEndOverlapStep, kFrame);
        int16_t synthetic[kFrame];
        ReadSynthetic(synthetic, length);
        if (m_mode == PlcModeAppendixI || m_mode == PlcModeNoAttenuation) {
            const double step = 1.0 / length;
            // The synthetic weight starts at the level the attenuation had reached, for example
            // 0.8 after 2 lost frames. It is clamped at 0 for losses of 6 frames or more.
            double gain = m_mode == PlcModeNoAttenuation ? 1.0 : 1.0 - (m_eraseCount - 1) * kAttenuation;
            if (gain < 0.0) gain = 0.0;
            // ws falls to 0 and wr rises to 1 over the window, so the last faded sample is the
            // received one.
            const double gainStep = step * gain;
            double ws = (1.0 - step) * gain, wr = step;
            for (int i = 0; i < length; ++i) {
                frame[i] = static_cast<int16_t>(Clip16(ws * synthetic[i] + wr * frame[i]));
                ws -= gainStep;
                wr += step;
            }
        }
        // In the modes without a fade, the window is still marked and the loss still ends here.
        for (int i = 0; i < length; ++i) Mark(endOla, position + i, 1);
        m_eraseCount = 0;
    }
    SaveFrame(frame);
}
