/*
 * Tests the playback engine against a fake audio output whose Play call completes the oldest
 * queued buffers. The tests cover a played range, whole-file playback through a ring of queued
 * buffers, volume scaling with clipping, and device-open failures. A Target wraps a test Wav and
 * logs each cursor update the engine asks for, reading the position back from the engine. Each
 * test must therefore set Target::engine before playing.
 */
#include <gtest/gtest.h>


#include "core/playback/Playback.h"
#include "support/FakeAudioOutput.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// Any cursor update with show true dereferences engine, so it must point at the playing engine
// first.
class Target : public PlaybackTarget {
public:
    explicit Target(std::unique_ptr<Wav> w) : wav(std::move(w)) {}
    const Wav* PlaybackWav() const override { return wav.get(); }
    // Hidden cursors are logged as -1, so tests can tell an erased cursor from any real position.
    void UpdatePlayCursor(bool show) override { cursor.push_back(show ? engine->CursorPosition() : -1); }
    std::unique_ptr<Wav> wav;
    std::vector<int64_t> cursor;
    PlaybackEngine* engine = nullptr;
};

// A device with a virtual clock: out.Play(n) finishes the n oldest buffers.
struct Rig {
    FakeAudioOutput out;
    // Declared after out, so out is constructed before the engine that takes its address and is
    // destroyed after it.
    PlaybackEngine engine{&out};
    void Play(int n) { out.Play(engine, n); }
};

// Each pair of bytes is read as one native-order int16, giving size/2 samples.
std::vector<int16_t> Shorts(const std::vector<uint8_t>& b) {
    return std::vector<int16_t>(reinterpret_cast<const int16_t*>(b.data()), reinterpret_cast<const int16_t*>(b.data() + b.size()));
}

}  // namespace

TEST(Playback, RangeFillsOneBufferRepeatingItsLastSampleAndStopsItself) {
    Rig rig;
    std::vector<int16_t> s(5000);
    // Each sample equals its index, so a buffer's values show which source samples it holds.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i);
    Target t(MakeWav16(s));
    t.engine = &rig.engine;
    // The range end is exclusive: samples 1000..1099 are played (b[99] is 1099).
    ASSERT_TRUE(rig.engine.PlayRange(&t, 1000, 1100));
    EXPECT_TRUE(rig.out.restarted);
    ASSERT_EQ(rig.out.written.size(), 1u);
    const auto b = Shorts(rig.out.written[0]);
    // A single buffer holds 1024 samples: the 100 range samples, then 924 repeats of the last one.
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_EQ(b[0], 1000);
    EXPECT_EQ(b[99], 1099);
    EXPECT_EQ(b[100], 1099);
    EXPECT_EQ(b[1023], 1099);
    EXPECT_EQ(rig.engine.PlayKind(), PlaybackEngine::KindRange);
    // Completing the only queued buffer ends playback by itself and closes the device.
    rig.Play(1);
    EXPECT_FALSE(rig.engine.IsPlaying());
    EXPECT_FALSE(rig.out.open);
    EXPECT_EQ(t.cursor.back(), -1);  // cursor erased on stop
}

TEST(Playback, RingIsFilledAndRefilledInOrderWithTheCursorFollowing) {
    Rig rig;
    // 60 full buffers of 1024 stereo frames plus a 10-frame tail, so 61 buffers are written in
    // all.
    const int frames = 60 * 1024 + 10;
    std::vector<int16_t> s(frames * 2);
    // The modulo keeps values inside int16 while still varying between buffers.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 30000);
    Target t(MakeWav16(s, 2, 44100));
    t.engine = &rig.engine;
    ASSERT_TRUE(rig.engine.PlayAll(&t));
    EXPECT_EQ(rig.out.format.channels, 2);
    EXPECT_EQ(rig.out.format.byteRate, 44100 * 4);
    ASSERT_EQ(rig.out.written.size(), 50u);  // the whole ring is queued ahead
    rig.Play(3);
    ASSERT_EQ(rig.out.written.size(), 53u);
    EXPECT_EQ(rig.out.writtenIndex[50], 0);  // refilled in ring order
    EXPECT_EQ(rig.out.writtenIndex[52], 2);
    // After three buffers finish: 3 buffers × 1024 frames × 4 bytes per 16-bit stereo frame =
    // 12288.
    EXPECT_EQ(t.cursor.back(), 3 * 1024 * 4);  // the oldest queued buffer's start
    // Every frame is played exactly once, in order.
    rig.Play(100);
    EXPECT_FALSE(rig.engine.IsPlaying());
    ASSERT_EQ(rig.out.written.size(), 61u);
    for (size_t k = 0; k < 60; ++k) {
        const auto b = Shorts(rig.out.written[k]);
        // Each buffer holds 1024 stereo frames, which is 2048 shorts, so buffer k starts at
        // s[k*2048].
        ASSERT_EQ(b[0], s[k * 2048]) << k;
        ASSERT_EQ(b[2047], s[k * 2048 + 2047]) << k;
    }
}

TEST(Playback, VolumeFactorsClipAndResetAfterStop) {
    Rig rig;
    Target t(MakeWav16({4000, -4000, 100}));
    t.engine = &rig.engine;
    // 4000×10 and -4000×10 overflow int16 and must saturate. 100×10 = 1000 stays exact.
    rig.engine.SetVolume(10.0);
    ASSERT_TRUE(rig.engine.PlayAll(&t));
    const auto b = Shorts(rig.out.written[0]);
    EXPECT_EQ(b[0], 32767);  // clipped, not wrapped to -25536
    EXPECT_EQ(b[1], -32768);
    EXPECT_EQ(b[2], 1000);
    // Stopping also resets the volume factor to 1.0, checked next.
    rig.engine.StopPlayback();  // as a press on a play button while playing
    EXPECT_EQ(rig.engine.Volume(), 1.0);
    EXPECT_FALSE(rig.engine.IsPlaying());

    Target t8(MakeWav8({138, 118, 128}, 1));
    t8.engine = &rig.engine;
    rig.engine.SetVolume(5.0);
    ASSERT_TRUE(rig.engine.PlayAll(&t8));
    // The rig is reused, so the 8-bit buffer is the last one written, not the first.
    const auto& b8 = rig.out.written.back();
    // 138 is +10 around the 128 midpoint. ×5 gives +50, so 178, and 118 likewise gives 78.
    EXPECT_EQ(b8[0], 178);
    EXPECT_EQ(b8[1], 78);
    EXPECT_EQ(b8[2], 128);

    auto loud = MakeWav16({16384, -3});
    // The factor is 32767 over the largest magnitude: 16384 outweighs -3.
    EXPECT_DOUBLE_EQ(PlaybackEngine::NormalizeFactor(*loud), 32767.0 / 16384);
    EXPECT_DOUBLE_EQ(PlaybackEngine::NormalizeFactor(*MakeWav16({0, 0})), 1.0);  // silence plays at x1
    // 192 is 64 above the 8-bit midpoint, and a factor of 2.0 scales it to 128.
    EXPECT_DOUBLE_EQ(PlaybackEngine::NormalizeFactor(*MakeWav8({192})), 2.0);
}

TEST(Playback, DeviceErrorsShowTheBoxAndStayIdle) {
    struct Case {
        AudioOpenResult result;
        const char* text;
    };
    for (const Case& c : {Case{AudioOpenResult::Allocated, "Playback-Device Already In Use"},
                          Case{AudioOpenResult::NoDriver, "Playback-No Driver Installed"},
                          Case{AudioOpenResult::NoMemory, "Playback-Error Allocating Memory"},
                          Case{AudioOpenResult::BadFormat, "Playback-Bad Recording Format"}}) {
        // A fresh rig and notifier per case, so exactly one message is expected from each failed
        // open.
        Rig rig;
        rig.out.openResult = c.result;
        Target t(MakeWav16({1, 2, 3}));
        t.engine = &rig.engine;
        RecordingNotifier rec;
        EXPECT_FALSE(rig.engine.PlayAll(&t));
        EXPECT_FALSE(rig.engine.IsPlaying());
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0], c.text);
        // The open fails before any buffer is queued.
        EXPECT_TRUE(rig.out.written.empty());
    }
}
