// Packet loss concealment of ITU-T G.711 Appendix I for 8 kHz speech in
// 10 ms frames, with three variants: no overlap-add, no attenuation, and
// copying the last pitch period only.
//
// Every frame given to the concealer, received or made up, comes back as the
// 80 samples that end 30 samples before its own end: the output lags the
// input by 30 samples, which gives room for the cross-fade into the history
// at the start of a loss.
//
// The concealer is computed in double precision. Besides the samples it can
// mark display buffers (one 16-bit entry per position of the caller's output
// stream) with the places of the pitch periods and overlap-add windows it
// used; a mark outside 0 .. bound - 1 is dropped.
#pragma once

#include <array>
#include <cstdint>

// The concealment variants, in the order the module offers them.
enum PlcMode : int {
    PlcModeAppendixI = 0,     // ITU-T G.711 Appendix I
    PlcModeNoOla = 1,         // no cross-fades
    PlcModeNoAttenuation = 2, // full level until the loss goes silent
    PlcModeLastPeriod = 3,    // one frame of the last pitch period, repeated for ever
};

// Marker buffers that ConcealFrame writes (any may be null). Ramp values:
// 1 a rising window, 2 a falling one.
struct PlcConcealMarkers {
    int16_t* firstOla = nullptr;      // the quarter periods cross-faded at the start of a loss
    int16_t* secondPeriod = nullptr;  // second lost frame: the period brought in
    int16_t* thirdPeriod = nullptr;   // third lost frame: the period brought in
    int16_t* firstOffset = nullptr;   // second lost frame: the cross-fade of the read position
    int16_t* secondOffset = nullptr;  // third lost frame: the cross-fade of the read position
};

class PlcConcealer {
public:
    static constexpr int kFrame = 80;
    static constexpr int kPitchMin = 40;
    static constexpr int kPitchMax = 120;
    static constexpr int kPitchRange = kPitchMax - kPitchMin;
    static constexpr int kMaxOverlap = kPitchMax / 4;                // 30: also the output delay
    static constexpr int kHistory = 3 * kPitchMax + kMaxOverlap;     // 390
    static constexpr int kCorrelationLength = 160;
    static constexpr int kSearchWindow = kCorrelationLength + kPitchMax;  // 280
    static constexpr int kDecimation = 2;
    static constexpr double kMinCorrelationEnergy = 250.0;
    static constexpr int kEndOverlapStep = 32;
    static constexpr double kAttenuation = 0.2;  // per lost frame after the first
    static constexpr int kSilentAfter = 6;       // lost frames with a signal (modes 0 to 2)

    // A concealer with a silent history.
    explicit PlcConcealer(int mode = PlcModeAppendixI, int64_t markerBound = 0);

    // A received frame: after a loss it is cross-faded with the continued
    // synthetic signal (modes 0 and 2; endOla marks the window). The frame is
    // replaced by the delayed output.
    void AddToHistory(int16_t* frame, int16_t* endOla, int64_t position);
    // A lost frame: out receives the delayed output of the made-up frame.
    // Returns the pitch period (40 .. 120) of the loss.
    int ConcealFrame(int16_t* out, const PlcConcealMarkers& markers, int64_t position);

    int Mode() const { return m_mode; }
    int EraseCount() const { return m_eraseCount; }

private:
    void SaveFrame(int16_t* s);
    int FindPitch() const;
    void ReadSynthetic(int16_t* out, int count);
    void Attenuate(int16_t* out) const;
    void CrossFadeLastQuarter();
    void Mark(int16_t* buffer, int64_t index, int16_t value) const;
    int BufferStart() const { return kHistory - m_bufferLength; }

    int m_mode;
    int64_t m_markerBound;
    int m_eraseCount = 0;
    int m_overlap = 0;       // a quarter pitch period
    int m_offset = 0;        // read position in the repeated periods
    int m_pitch = 0;
    int m_bufferLength = 0;  // samples of the pitch buffer that repeat (1 to 3 periods)
    std::array<int16_t, kHistory> m_history{};
    std::array<double, kHistory> m_pitchBuffer{};
    std::array<double, kMaxOverlap> m_lastQuarter{};
    std::array<int16_t, kFrame> m_keptFrame{};
};
