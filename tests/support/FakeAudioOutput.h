// An audio device for playback tests: it keeps the queued buffers in order
// and plays them only when the test says so.
#pragma once

#include <deque>
#include <vector>

#include "core/playback/Playback.h"

namespace testing_support {

class FakeAudioOutput : public AudioOutput {
public:
    AudioOpenResult openResult = AudioOpenResult::Ok;
    PcmFormat format;
    std::vector<std::vector<uint8_t>> written;  // every buffer written, in order
    std::vector<int> writtenIndex;
    std::deque<int> queue;
    bool done[PlaybackEngine::kBuffers] = {};
    bool open = false, restarted = false;

    AudioOpenResult Open(const PcmFormat& f) override {
        format = f;
        open = openResult == AudioOpenResult::Ok;
        return openResult;
    }
    void Write(int index, const uint8_t* data, size_t bytes) override {
        written.emplace_back(data, data + bytes);
        writtenIndex.push_back(index);
        done[index] = false;
        queue.push_back(index);
    }
    bool IsDone(int index) const override { return done[index]; }
    void Pause() override {}
    void Restart() override { restarted = true; }
    void Reset() override {
        for (int i : queue) done[i] = true;
        queue.clear();
    }
    AudioCloseResult Close() override {
        open = false;
        return AudioCloseResult::Ok;
    }
    // Finishes the n oldest queued buffers, reporting each to engine as the
    // real device does from the event loop.
    void Play(PlaybackEngine& engine, int n) {
        for (int k = 0; k < n && !queue.empty(); ++k) {
            done[queue.front()] = true;
            queue.pop_front();
            engine.OnWaveOutDone();
        }
    }
};

}  // namespace testing_support
