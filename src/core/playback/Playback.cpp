/*
 * Plays a signal's bytes through an AudioOutput using a ring of equal buffers. Start opens the
 * device paused, Refill fills and queues every free buffer from position_, and then the device is
 * restarted. Each done report calls Refill again, which retires finished buffers in queue order
 * before refilling. FillBuffer applies volume_ and records where each buffer began for
 * CursorPosition. StopPlayback resets and closes the device and frees the buffers.
 */
#include "core/playback/Playback.h"

#include <algorithm>
#include <cmath>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"

namespace {

// Every device open or close error is reported through this information box.
void PlaybackBox(const char* text) { Notify(text, BoxIcon::Information, "Wavelore"); }

}  // namespace

PlaybackEngine::~PlaybackEngine() {
    // The playing window is gone by now (it stops playback itself when it
    // closes); only the device is left to release.
    if (open_) {
        // Reset drops the queued buffers before Close, so none is still playing when the device
        // closes.
        out_->Reset();
        out_->Close();
    }
}

double PlaybackEngine::NormalizeFactor(const Wav& wav) {
    if (wav.m_peak <= 0) return 1.0;
    // Example: a 16-bit signal peaking at 16000 gives 32767 / 16000, about 2.05. Any width other
    // than 8 uses the 16-bit ceiling.
    return (wav.m_bitsPerSample == 8 ? 128.0 : 32767.0) / wav.m_peak;
}

bool PlaybackEngine::PlayAll(PlaybackTarget* target) {
    const Wav* w = target ? target->PlaybackWav() : nullptr;
    if (!w) return false;
    return Start(target, KindAll, 0, static_cast<int64_t>(w->GetDataSize()));
}

bool PlaybackEngine::PlayRange(PlaybackTarget* target, int64_t selStart, int64_t selEnd) {
    const Wav* w = target ? target->PlaybackWav() : nullptr;
    if (!w) return false;
    // With 80 frames, -5 .. 100 becomes 0 .. 80 and 50 .. 20 becomes the empty 50 .. 50, which
    // Refill stops at once.
    selStart = std::clamp<int64_t>(selStart, 0, w->m_frames);
    selEnd = std::clamp<int64_t>(selEnd, selStart, w->m_frames);
    return Start(target, KindRange, selStart * w->GetBlockAlign(), selEnd * w->GetBlockAlign());
}

bool PlaybackEngine::Start(PlaybackTarget* target, int kind, int64_t startByte, int64_t endByte) {
    if (playing_) {
        // A new playback replaces the old one at the factor just chosen.
        const double v = volume_;
        StopPlayback();
        volume_ = v;
    }
    kind_ = kind;
    if (!OpenWaveOut(*target->PlaybackWav())) return false;
    target_ = target;
    position_ = startByte;
    end_ = endByte;
    playing_ = true;
    // Refill may already have stopped and closed the device for an empty range, hence the open_
    // check before restarting.
    Refill();
    if (open_) out_->Restart();
    return true;
}

bool PlaybackEngine::OpenWaveOut(const Wav& wav) {
    // Example: 16-bit stereo (block align 4) gives buffers of 4096 bytes.
    const size_t bytes = static_cast<size_t>(wav.GetBlockAlign()) * kFramesPerBuffer;
    for (auto& d : data_) d.assign(bytes, 0);
    state_.fill(0);
    write_ = done_ = 0;
    PcmFormat f;
    f.channels = wav.m_channels;
    f.sampleRate = static_cast<int>(wav.m_sampleRate);
    f.bitsPerSample = wav.m_bitsPerSample;
    f.blockAlign = wav.GetBlockAlign();
    f.byteRate = f.blockAlign * f.sampleRate;
    switch (out_->Open(f)) {
    case AudioOpenResult::Allocated: PlaybackBox("Playback-Device Already In Use"); break;
    case AudioOpenResult::NoDriver: PlaybackBox("Playback-No Driver Installed"); break;
    case AudioOpenResult::NoMemory: PlaybackBox("Playback-Error Allocating Memory"); break;
    case AudioOpenResult::BadFormat: PlaybackBox("Playback-Bad Recording Format"); break;
    case AudioOpenResult::Ok:
        out_->Pause();
        open_ = true;
        return true;
    }
    // Swapping with an empty vector releases the buffers' memory, not only their contents.
    for (auto& d : data_) std::vector<uint8_t>().swap(d);
    return false;
}

void PlaybackEngine::FillBuffer(int index) {
    const Wav& w = *target_->PlaybackWav();
    std::vector<uint8_t>& buf = data_[index];
    // CursorPosition reads this back while this is the oldest queued buffer.
    start_[index] = position_;
    const double v = volume_;
    if (w.m_bitsPerSample == 16) {
        const int n = static_cast<int>(buf.size() / 2);
        int16_t* d = reinterpret_cast<int16_t*>(buf.data());
        const int16_t* s = w.Samples16();
        // last starts at the sample before position_, so bytes past end_ repeat the final sample
        // instead of silence.
        int16_t last = position_ >= 2 ? s[std::min(position_, end_) / 2 - 1] : 0;
        for (int i = 0; i < n; ++i) {
            if (position_ < end_) {
                last = s[position_ / 2];
                position_ += 2;
            }
            // Louder playback clips at the sample range instead of wrapping.
            d[i] = static_cast<int16_t>(std::clamp(std::trunc(v * last), -32768.0, 32767.0));
        }
    } else {
        // Any width other than 16 is read as unsigned 8-bit around 128. Example: factor 2 turns
        // 200 into 2 * 72 + 128 = 272, clipped to 255.
        const uint8_t* s = w.Samples8();
        uint8_t last = position_ >= 1 ? s[std::min(position_, end_) - 1] : 128;
        for (uint8_t& out : buf) {
            if (position_ < end_) last = s[position_++];
            out = static_cast<uint8_t>(std::clamp(std::trunc(v * (last - 128) + 128), 0.0, 255.0));
        }
    }
}

void PlaybackEngine::Refill() {
    // A call arriving while Refill runs returns at once, so two loops never advance the ring
    // indices together.
    if (!playing_ || refilling_) return;
    refilling_ = true;
    // Buffers retire strictly in queue order; the first one still playing ends the loop.
    while (state_[done_] == 1 && out_->IsDone(done_)) {
        state_[done_] = 0;
        done_ = (done_ + 1) % kBuffers;
    }
    while (state_[write_] == 0 && position_ < end_) {
        FillBuffer(write_);
        out_->Write(write_, data_[write_].data(), data_[write_].size());
        state_[write_] = 1;
        write_ = (write_ + 1) % kBuffers;
    }
    refilling_ = false;
    const bool allFree = std::all_of(state_.begin(), state_.end(), [](int s) { return s == 0; });
    // Playback ends only when the data are used up and no buffer is queued.
    if (position_ + 1 >= end_ && allFree)
        StopPlayback();
    else if (target_)
        target_->UpdatePlayCursor(true);
}

void PlaybackEngine::OnWaveOutDone() { Refill(); }

int64_t PlaybackEngine::CursorPosition() const { return state_[done_] == 1 ? start_[done_] : position_; }

void PlaybackEngine::StopPlayback() {
    // The cursor is erased first, while target_ still points at the window.
    if (target_) target_->UpdatePlayCursor(false);
    playing_ = false;
    if (open_) out_->Reset();
    volume_ = 1.0;
    state_.fill(0);
    for (auto& d : data_) std::vector<uint8_t>().swap(d);
    if (open_) {
        open_ = false;
        switch (out_->Close()) {
        case AudioCloseResult::InvalidHandle: PlaybackBox("Playback-Invalid Handle"); break;
        case AudioCloseResult::NoDriver: PlaybackBox("Playback-No Driver to close."); break;
        case AudioCloseResult::NoMemory: PlaybackBox("Playback-Can't lock memory to close"); break;
        case AudioCloseResult::StillPlaying: PlaybackBox("Playback-Buffers still in queue"); break;
        case AudioCloseResult::Ok: break;
        }
    }
    target_ = nullptr;
}
