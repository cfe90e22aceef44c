/*
 * Plays PCM through a QAudioSink on the default output device in pull mode. Write only queues a
 * pointer to the caller's buffer and marks its index not done; the sink then pulls bytes through
 * Feeder, which forwards to Read. Read copies from the front of the queue, marks each fully copied
 * buffer done and posts onBufferDone to the event loop. Open must come first. Restart starts the
 * sink on its first call and resumes it on later calls, and Reset stops it and empties the queue,
 * so the next Restart starts afresh.
 */
#include "gui/app/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>
#include <cstring>

// Pull-mode source for the sink: hands out the queued buffers in order.
class QtAudioOutput::Feeder : public QIODevice {
public:
    explicit Feeder(QtAudioOutput* owner) : owner_(owner) {}
    qint64 readData(char* data, qint64 maxlen) override { return owner_->Read(data, maxlen); }
    qint64 writeData(const char*, qint64) override { return -1; }
    // Adding 4096 means the feeder never reports zero bytes available, so the sink keeps asking;
    // when the queue is empty Read simply returns 0.
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + 4096; }
    bool isSequential() const override { return true; }

private:
    QtAudioOutput* owner_;
};

QtAudioOutput::QtAudioOutput(QObject* parent) : QObject(parent) {}

QtAudioOutput::~QtAudioOutput() { Close(); }

AudioOpenResult QtAudioOutput::Open(const PcmFormat& f) {
    // Reopening discards the previous sink and queue before a new format is tried.
    Close();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return AudioOpenResult::NoDriver;
    QAudioFormat format;
    format.setSampleRate(f.sampleRate);
    format.setChannelCount(f.channels);
    // Only 8-bit samples map to unsigned bytes; every other width is played as signed 16-bit.
    format.setSampleFormat(f.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return AudioOpenResult::BadFormat;
    sink_ = new QAudioSink(device, format, this);
    feeder_ = std::make_unique<Feeder>(this);
    feeder_->open(QIODevice::ReadOnly);
    std::fill(std::begin(done_), std::end(done_), true);
    queue_.clear();
    started_ = false;
    return AudioOpenResult::Ok;
}

void QtAudioOutput::Write(int index, const uint8_t* data, size_t bytes) {
    done_[index] = false;
    // Only the pointer is queued, so the caller's bytes must stay valid until IsDone(index) turns
    // true; index must be below PlaybackEngine::kBuffers.
    queue_.push_back({index, data, bytes, 0});
}

bool QtAudioOutput::IsDone(int index) const { return done_[index]; }

qint64 QtAudioOutput::Read(char* out, qint64 max) {
    qint64 n = 0;
    while (n < max && !queue_.empty()) {
        Queued& q = queue_.front();
        // One call can span several buffers: with max 4096 and 3000 bytes left in the front
        // buffer, 3000 are taken, that buffer is finished and popped, and the next 1096 come from
        // the following buffer.
        const size_t take = std::min<size_t>(q.bytes - q.taken, static_cast<size_t>(max - n));
        std::memcpy(out + n, q.data + q.taken, take);
        q.taken += take;
        n += static_cast<qint64>(take);
        if (q.taken == q.bytes) {
            done_[q.index] = true;
            queue_.pop_front();
            // Report from the event loop, never from inside the sink's read.
            QMetaObject::invokeMethod(this, [this] { if (onBufferDone) onBufferDone(); }, Qt::QueuedConnection);
        }
    }
    return n;
}

void QtAudioOutput::Pause() {
    if (sink_ && started_) sink_->suspend();
}

void QtAudioOutput::Restart() {
    if (!sink_) return;
    if (!started_) {
        // The sink is started only once; later calls resume it, and Reset clears started_ so that
        // the following call starts it again.
        sink_->start(feeder_.get());
        started_ = true;
    } else {
        sink_->resume();
    }
}

void QtAudioOutput::Reset() {
    if (sink_) sink_->stop();
    started_ = false;
    // Dropped buffers count as done, so a caller waiting on IsDone is not left waiting.
    for (const Queued& q : queue_) done_[q.index] = true;
    queue_.clear();
}

AudioCloseResult QtAudioOutput::Close() {
    if (!sink_) return AudioCloseResult::Ok;
    sink_->stop();
    delete sink_;
    sink_ = nullptr;
    feeder_.reset();
    queue_.clear();
    return AudioCloseResult::Ok;
}
