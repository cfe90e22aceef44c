// The audio output of the program: Qt Multimedia's QAudioSink on the default
// output device, fed from the playback engine's queued buffers.
#pragma once

#include <QIODevice>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

#include "core/playback/Playback.h"

class QAudioSink;

class QtAudioOutput : public QObject, public AudioOutput {
    Q_OBJECT
public:
    explicit QtAudioOutput(QObject* parent = nullptr);
    ~QtAudioOutput() override;

    // Called (from the event loop) each time a queued buffer has been played.
    std::function<void()> onBufferDone;

    AudioOpenResult Open(const PcmFormat& format) override;
    void Write(int index, const uint8_t* data, size_t bytes) override;
    bool IsDone(int index) const override;
    void Pause() override;
    void Restart() override;
    void Reset() override;
    AudioCloseResult Close() override;

private:
    class Feeder;
    struct Queued {
        int index;
        const uint8_t* data;
        size_t bytes;
        size_t taken;
    };
    qint64 Read(char* out, qint64 max);

    QAudioSink* sink_ = nullptr;
    std::unique_ptr<Feeder> feeder_;
    std::deque<Queued> queue_;
    bool done_[PlaybackEngine::kBuffers] = {};
    bool started_ = false;
};
