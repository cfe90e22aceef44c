// The spectrogram in signal windows: parameters applied to a window, further
// spectrogram windows sharing the signal, and the picture the view shows.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "gui/app/AppFixture.h"
#include "gui/resources/ResourceIds.h"
#include "gui/document/WavFrame.h"
#include "gui/views/SpectrogramArea.h"
#include "gui/views/SpectrogramParams.h"
#include "gui/views/WavView.h"

namespace {

// Fixture for the tests that open a signal window and answer the parameters dialog without showing
// it.
class SpectrogramViewTest : public app_testing::AppTest {
protected:
    void TearDown() override {
        // Clears the stubbed dialog so it cannot answer dialogs in later tests.
        SetSpectrogramParamsRunner({});
        AppTest::TearDown();
    }
    // Answers the next parameters dialog with settings (stored as OK stores them).
    void Answer(const SpectrogramSettings& settings, bool newWindow) {
        // Stands in for the dialog: it stores the settings as OK would, so new views read them,
        // and returns an accepted choice; the current settings passed in are ignored.
        SetSpectrogramParamsRunner([settings, newWindow](QWidget*, const SpectrogramSettings&) {
            StoreSpectrogramSettings(settings, newWindow ? kOpenNewSpectrogramWindow : kApplyToThisWindow);
            SpectrogramParamsChoice c;
            c.accepted = true;
            c.settings = settings;
            c.openNewWindow = newWindow;
            return c;
        });
    }
    WavView* OpenView() {
        WavDoc* doc = app->OpenDocumentFile(WriteWav("speech.wav", 1, 8000, 16000));
        EXPECT_NE(doc, nullptr);
        // Returns null if opening failed, so the caller's ASSERT_NE stops the test.
        return doc ? doc->SourceFrame()->View() : nullptr;
    }
    // The picture is computed only after a paint, so this runs the event loop in 20 ms slices for
    // up to two seconds, until the area is current for the view's present layout and parameters.
    static bool WaitForPicture(WavView* v) {
        QElapsedTimer t;
        t.start();
        auto current = [v] {
            return v->Spectrogram()->IsCurrent(*v->GetWav(), v->CurrentSpectrogramLayout(), v->CurrentSpectrogramParams());
        };
        while (!current() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return current();
    }
};

}  // namespace

TEST_F(SpectrogramViewTest, ApplyChangesToThisWindowRedrawsItAsASpectrogram) {
    ASSERT_TRUE(Start());
    WavView* view = OpenView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ViewKind(), ViewKindWaveform);
    int passed = 0;
    // Counts only PassedOn signals whose hint is 5.
    QObject::connect(view, &WavView::PassedOn, [&](int hint) { passed += hint == 5; });

    Answer(SpectrogramSettings{.windowSize = 128, .windowType = "Hann", .overlap = 25, .color = false}, false);
    frame()->OnCommand(ID_SPECTROGRAM_PARAMS);  // the settings menu reaches the active view
    EXPECT_EQ(view->ViewKind(), ViewKindSpectrogram);
    EXPECT_EQ(view->SpectrogramWindowSize(), 128);
    EXPECT_EQ(view->SpectrogramWindowType(), "Hann");
    EXPECT_EQ(view->SpectrogramOverlap(), 25);
    EXPECT_FALSE(view->SpectrogramInColour());
    EXPECT_EQ(passed, 1);
    // The title lists type, window size and overlap, in that order.
    EXPECT_TRUE(view->Title().endsWith("(Hann, 128, 25%) Spectrogram View")) << view->Title().toStdString();
    EXPECT_EQ(app->Settings().windowSize, "128");  // stored for new views
    // Applying to this window opens no further frame.
    EXPECT_EQ(app->MainFrame()->findChildren<WavFrame*>().size(), 1);

    // The picture is computed after the paint and then shown as the renderer made it.
    ASSERT_TRUE(WaitForPicture(view));
    const QImage shown = view->RenderImage();
    SpectrogramImage expected;
    RenderSpectrogram(*view->GetWav(), view->CurrentSpectrogramLayout(), view->CurrentSpectrogramParams(), expected);
    const auto layout = view->CurrentSpectrogramLayout();
    // Samples the left-margin column, the middle and the last column, at rows from the top down to
    // just above the bottom margin of the first channel.
    for (int x : {layout.leftMargin, layout.width / 2, layout.width - 1})
        for (int y : {1, layout.halfHeight / 2, layout.halfHeight - layout.bottomMargin - 1})
            EXPECT_EQ(shown.pixel(x, y), expected.At(x, y)) << x << "," << y;
    // Cancel changes nothing.
    SetSpectrogramParamsRunner([](QWidget*, const SpectrogramSettings&) { return SpectrogramParamsChoice{}; });
    // A default-constructed choice acts as Cancel, so the view keeps 128.
    view->RunCommand(ID_SPECTROGRAM_PARAMS);
    EXPECT_EQ(view->SpectrogramWindowSize(), 128);
}

TEST_F(SpectrogramViewTest, FurtherSpectrogramWindowsShareTheSignalAndDeleteNothing) {
    ASSERT_TRUE(Start());
    WavView* view = OpenView();
    ASSERT_NE(view, nullptr);
    // An unusual zoom value, so the test can check that the further window copies it.
    view->SetZoom(1234);
    Wav* wav = view->GetWav();

    Answer(SpectrogramSettings{.windowSize = 512, .windowType = "Blackman", .overlap = 75, .color = true}, true);
    view->RunCommand(ID_SPECTROGRAM_PARAMS);
    EXPECT_EQ(view->ViewKind(), ViewKindWaveform);  // this window is unchanged
    // The window size stays at 256, not the 512 just chosen.
    EXPECT_EQ(view->SpectrogramWindowSize(), 256);
    // Collects every view of the document except the original one.
    auto extras = [&] {
        std::vector<WavView*> out;
        for (WavFrame* f : view->GetDocument()->Frames())
            if (f->View() != view) out.push_back(f->View());
        return out;
    };
    ASSERT_EQ(extras().size(), 1u);
    WavView* extra = extras()[0];
    EXPECT_EQ(extra->GetWav(), wav);
    EXPECT_TRUE(extra->SharesWav());
    EXPECT_EQ(extra->Mode(), ViewModeExtraSpectrogram);
    EXPECT_EQ(extra->ViewKind(), ViewKindSpectrogram);
    EXPECT_EQ(extra->GetParentView(), view);
    EXPECT_EQ(extra->Zoom(), 1234);
    EXPECT_EQ(extra->SpectrogramWindowSize(), 512);  // from the settings just stored
    EXPECT_EQ(extra->SpectrogramWindowType(), "Blackman");
    // A further spectrogram window cannot switch to the waveform view.
    EXPECT_FALSE(extra->GetCommandState(ID_WAVEFORM_VIEW).enabled);
    ASSERT_TRUE(WaitForPicture(extra));

    // Opened from the further window: hangs under the same parent.
    Answer(SpectrogramSettings{.windowSize = 64, .windowType = "Hamming", .overlap = 50, .color = true}, true);
    // Opened from the further window, the new one still takes the original view as its parent, so
    // further windows are never nested.
    extra->RunCommand(ID_SPECTROGRAM_PARAMS);
    ASSERT_EQ(extras().size(), 2u);
    for (WavView* v : extras()) EXPECT_EQ(v->GetParentView(), view);

    // Closing the further windows leaves the signal to its own window.
    for (WavView* v : extras()) WavFrame::Of(v)->close();
    // Processes pending events so that the closed frames are deleted before the count is checked.
    Flush();
    EXPECT_TRUE(extras().empty());
    // The shared signal object survives, with its frame count and samples unchanged.
    EXPECT_EQ(view->GetWav(), wav);
    EXPECT_EQ(wav->m_frames, 16000);
    EXPECT_EQ(wav->Samples16()[1], 37 - 1000);
}
