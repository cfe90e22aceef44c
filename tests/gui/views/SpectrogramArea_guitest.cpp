#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <numbers>

#include "support/TestSupport.h"
#include "gui/views/SpectrogramArea.h"

using testing_support::MakeWav16;
using testing_support::RecordingNotifier;

namespace {

std::unique_ptr<Wav> Tone(int frames, int channels) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 700 * static_cast<double>(i / channels) / 8000));
    return MakeWav16(s, channels, 8000);
}

SpectrogramLayout Layout(int w, int h) {
    SpectrogramLayout l;
    l.width = w;
    l.halfHeight = h;
    l.totalWidth = w;
    return l;
}

QImage PaintArea(SpectrogramArea& area, const Wav& wav, const SpectrogramLayout& l, const SpectrogramSettings& s) {
    QImage img(l.width, l.halfHeight * wav.m_channels, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    area.Paint(p, wav, l, s);
    return img;
}

// Runs the event loop until done() or ms have passed.
template <typename F>
bool SpinUntil(F done, int ms = 1000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

TEST(SpectrogramArea, PaintSchedulesTheComputationThenCopiesThePicture) {
    auto wav = Tone(8000, 2);
    const auto layout = Layout(300, 200);
    SpectrogramSettings settings;
    SpectrogramArea area;
    area.SetInterruption([] { return SpectrogramContinue([] { return true; }); });
    int ready = 0;
    QObject::connect(&area, &SpectrogramArea::PictureReady, [&] { ++ready; });

    QImage first = PaintArea(area, *wav, layout, settings);
    EXPECT_FALSE(area.IsCurrent(*wav, layout, settings));  // nothing computed inside the paint
    EXPECT_EQ(first.pixel(150, 50), qRgb(255, 255, 255));
    ASSERT_TRUE(SpinUntil([&] { return ready == 1; }));
    EXPECT_TRUE(area.IsCurrent(*wav, layout, settings));

    QImage img = PaintArea(area, *wav, layout, settings);
    SpectrogramImage expected;
    RenderSpectrogram(*wav, layout, settings, expected);
    for (int y : {0, 60, 169, 200 + 5, 200 + 150})
        for (int x : {40, 41, 120, 299}) EXPECT_EQ(img.pixel(x, y), expected.At(x, y)) << x << "," << y;
    // Colour scale: violet at its bottom row (level 0), orange-yellow at its top (level 1), both halves.
    EXPECT_EQ(img.pixel(12, 100), qRgb(127, 0, 255));
    EXPECT_EQ(img.pixel(12, 0), qRgb(255, 229, 0));
    EXPECT_EQ(img.pixel(12, 200 + 100), qRgb(127, 0, 255));
    EXPECT_EQ(img.pixel(20, 20), qRgb(134, 215, 176));  // frequency axis band
    EXPECT_EQ(img.pixel(150, 200), qRgb(0, 0, 0));      // line between the channels
    // A second paint of the same thing computes nothing.
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(ready, 1);

    // New parameters: computed again.
    area.Invalidate();
    PaintArea(area, *wav, layout, settings);
    EXPECT_TRUE(SpinUntil([&] { return ready == 2; }));
}

TEST(SpectrogramArea, GridOffDrawsNoScale) {
    auto wav = Tone(4000, 1);
    SpectrogramLayout layout = Layout(200, 120);
    layout.leftMargin = layout.bottomMargin = 0;
    SpectrogramSettings grey;
    grey.color = false;
    SpectrogramArea area;
    area.SetInterruption([] { return SpectrogramContinue([] { return true; }); });
    area.Compute(*wav, layout, grey);
    QImage img = PaintArea(area, *wav, layout, grey);
    SpectrogramImage expected;
    RenderSpectrogram(*wav, layout, grey, expected);
    EXPECT_EQ(img.pixel(0, 10), expected.At(0, 10));  // columns start at the left edge
    EXPECT_EQ(img.pixel(5, 100), expected.At(5, 100));
    const QRgb p = img.pixel(100, 60);
    EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
}

TEST(SpectrogramArea, EscapeAsksAndNoStopsTheDrawing) {
    RecordingNotifier notifier;
    QWidget target;
    {
        DrawingInterruption interruption(0);
        notifier.answer = false;
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
        EXPECT_TRUE(interruption());  // another key: consumed, nothing asked
        EXPECT_TRUE(notifier.questions.empty());
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        EXPECT_FALSE(interruption());
        ASSERT_EQ(notifier.questions.size(), 1u);
        EXPECT_EQ(notifier.questions[0], "Drawing interrupted by User\nContinue working?");
        notifier.answer = true;
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        EXPECT_TRUE(interruption());
        EXPECT_EQ(notifier.questions.size(), 2u);
    }

    // In a computation: No leaves a partial picture that is kept (asked once).
    auto wav = Tone(8000, 1);
    const auto layout = Layout(300, 150);
    SpectrogramSettings settings;
    SpectrogramArea area;
    notifier.answer = false;
    // The real asker: Escape pressed while the picture is computed.
    QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(area.Compute(*wav, layout, settings));
    EXPECT_EQ(notifier.questions.size(), 3u);
    EXPECT_TRUE(area.IsCurrent(*wav, layout, settings));
    const QImage& pic = area.Picture();
    EXPECT_NE(qAlpha(pic.pixel(40, 10)), 0);          // the first frame was drawn
    EXPECT_EQ(qAlpha(pic.pixel(layout.width - 1, 10)), 0);  // the rest was not
}

TEST(SpectrogramArea, AResizeIsComputedOnceWhenTheSizeSettles) {
    auto wav = Tone(8000, 1);
    SpectrogramSettings settings;
    SpectrogramArea area;
    int computed = 0;
    area.SetInterruption([&] {
        ++computed;
        return SpectrogramContinue([] { return true; });
    });
    area.Compute(*wav, Layout(300, 200), settings);
    ASSERT_EQ(computed, 1);
    // The user drags the frame: a paint at every size on the way.
    for (int w = 310; w <= 400; w += 10) {
        PaintArea(area, *wav, Layout(w, 200), settings);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(computed, 1);  // nothing yet while the size changes
    EXPECT_TRUE(SpinUntil([&] { return computed == 2; }));
    SpinUntil([] { return false; }, SpectrogramArea::ResizeDelayMs + 100);
    EXPECT_EQ(computed, 2);  // once, for the last size
    EXPECT_TRUE(area.IsCurrent(*wav, Layout(400, 200), settings));
}
