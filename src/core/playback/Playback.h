// Playback engine: plays one signal (whole or a range) through an audio output
// at a volume factor, keeping a ring of 50 buffers of 1024 frames queued ahead
// and refilling a buffer each time the device reports one done.
//
// The engine is plain C++: the device is an AudioOutput (Qt Multimedia in the
// program, a fake with a virtual clock in the tests) and the playing signal
// window is a PlaybackTarget. Everything runs on the user-interface thread:
// the device reports finished buffers by calling OnWaveOutDone() from the
// event loop.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Wav;

struct PcmFormat {
    int channels = 1;
    int sampleRate = 8000;
    int bitsPerSample = 16;
    int blockAlign = 2;
    int byteRate = 16000;
};

enum class AudioOpenResult { Ok, Allocated, NoDriver, NoMemory, BadFormat };
enum class AudioCloseResult { Ok, InvalidHandle, NoDriver, NoMemory, StillPlaying };

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the device for the format, paused.
    virtual AudioOpenResult Open(const PcmFormat& format) = 0;
    // Queues buffer `index` (its bytes stay valid until the buffer is reported done or Reset).
    virtual void Write(int index, const uint8_t* data, size_t bytes) = 0;
    // True once the device has played queued buffer `index`.
    virtual bool IsDone(int index) const = 0;
    virtual void Pause() = 0;
    virtual void Restart() = 0;
    // Drops every queued buffer (they count as done).
    virtual void Reset() = 0;
    virtual AudioCloseResult Close() = 0;
};

// The signal window that plays.
class PlaybackTarget {
public:
    virtual ~PlaybackTarget() = default;
    virtual const Wav* PlaybackWav() const = 0;
    // Draw (true) or erase (false) the play cursor at PlaybackEngine::CursorPosition().
    virtual void UpdatePlayCursor(bool show) = 0;
};

class PlaybackEngine {
public:
    static constexpr int kBuffers = 50;
    static constexpr int kFramesPerBuffer = 1024;
    enum Kind { KindAll = 0, KindRange = 1 };

    explicit PlaybackEngine(AudioOutput* output) : out_(output) {}
    ~PlaybackEngine();

    // Plays the whole signal of target, or frames [selStart, selEnd). False
    // when the device could not be opened (a "Playback-..." box was shown).
    bool PlayAll(PlaybackTarget* target);
    bool PlayRange(PlaybackTarget* target, int64_t selStart, int64_t selEnd);
    void OnWaveOutDone();
    void StopPlayback();

    bool IsPlaying() const { return playing_; }
    PlaybackTarget* PlayingTarget() const { return target_; }
    int PlayKind() const { return kind_; }
    // Byte position (into the signal's samples) of the oldest queued buffer.
    int64_t CursorPosition() const;

    double Volume() const { return volume_; }
    void SetVolume(double factor) { volume_ = factor; }
    // 128 / peak (8-bit) or 32767 / peak (16-bit); 1 for a silent signal.
    static double NormalizeFactor(const Wav& wav);

    // The drop-down choice: 0 opened from the play-all button, 1 from play-range.
    int dropDownChoice = 0;

private:
    bool Start(PlaybackTarget* target, int kind, int64_t startByte, int64_t endByte);
    bool OpenWaveOut(const Wav& wav);
    void Refill();
    void FillBuffer(int index);

    AudioOutput* out_;
    PlaybackTarget* target_ = nullptr;
    bool playing_ = false;
    bool open_ = false;
    int kind_ = KindAll;
    std::array<std::vector<uint8_t>, kBuffers> data_;
    std::array<int, kBuffers> state_{};  // 0 free, 1 queued
    std::array<int64_t, kBuffers> start_{};
    int write_ = 0, done_ = 0;
    bool refilling_ = false;
    double volume_ = 1.0;
    int64_t position_ = 0, end_ = 0;
};
