// Playback through the main window with a device that plays on demand.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "gui/app/AppFixture.h"
#include "support/FakeAudioOutput.h"
#include "gui/resources/ResourceIds.h"
#include "gui/views/WavView.h"

using namespace app_testing;

namespace {

class PlaybackTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        // Installed before the file opens so that every play in these tests writes to the fake
        // device; TearDown removes it again before the base fixture tears the application down.
        app->SetAudioOutput(&out);
        // One channel at 8000 Hz with 80 * 1024 frames; the first test counts 80 writes for a
        // whole run of this file.
        ASSERT_NE(app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 80 * 1024)), nullptr);
        view = frame()->ActiveView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        app->SetAudioOutput(nullptr);
        AppTest::TearDown();
    }
    // The device finishes its oldest buffer and reports it.
    void PlayOne() { out.Play(app->Engine(), 1); }
    testing_support::FakeAudioOutput out;
    WavView* view = nullptr;
};

}  // namespace

TEST_F(PlaybackTest, PlayButtonTogglesAndTheEndStopsWithFactorReset) {
    frame()->OnCommand(ID_PLAY_ALL);
    EXPECT_TRUE(app->IsPlaying());
    EXPECT_EQ(app->PlayingView(), view);
    // The first press queues 50 buffers before the device has played any of them.
    EXPECT_EQ(static_cast<int>(out.written.size()), 50);
    frame()->OnCommand(ID_PLAY_ALL);  // pressed while playing: stops
    EXPECT_FALSE(app->IsPlaying());
    EXPECT_FALSE(out.open);

    app->SetVolumeDropDownChoice(0);
    // With drop-down choice 0 the volume command starts playback at factor 5, and reaching the end
    // puts the factor back to 1.
    app->OnVolumeCommand(ID_VOLUME_X5, view);
    EXPECT_TRUE(app->IsPlaying());
    EXPECT_DOUBLE_EQ(app->VolumeFactor(), 5.0);
    while (!out.queue.empty()) PlayOne();
    EXPECT_FALSE(app->IsPlaying());
    EXPECT_EQ(static_cast<int>(out.written.size()), 50 + 80);  // every frame played once
    EXPECT_DOUBLE_EQ(app->VolumeFactor(), 1.0);
}

TEST_F(PlaybackTest, ClosingThePlayingWindowStopsFirst) {
    app->PlayAll(view);
    ASSERT_TRUE(app->IsPlaying());
    PlayOne();
    frame()->findChild<QMdiArea*>()->activeSubWindow()->close();
    Flush();
    EXPECT_FALSE(app->IsPlaying());
    EXPECT_FALSE(out.open);
}

#include <QAudioDevice>
#include <QMediaDevices>

TEST_F(AppTest, WithoutASoundDeviceThePlayButtonExplainsAndNothingChanges) {
    // This fixture installs no fake device, so the check only holds on a machine without audio
    // outputs.
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has a sound device";
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(WriteWav("a.wav")), nullptr);
    frame()->OnCommand(ID_PLAY_ALL);
    EXPECT_FALSE(app->IsPlaying());
    ASSERT_FALSE(notifier.messages.empty());
    EXPECT_EQ(notifier.messages.back(), "Playback-No Driver Installed");
}
