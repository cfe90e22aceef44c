// The spectrogram part of a signal view on the screen: the colour scale and
// frequency axis of each half, and the spectrogram picture, which is computed
// outside the paint (so a paint only copies it) and kept until what it shows
// changes.
//
// A view uses it thus:
//   paint:   area.Paint(painter, wav, layout, settings)  (after the time axis);
//            when the picture does not match, Paint draws the axes only and
//            schedules a computation; PictureReady() asks for a repaint;
//   resize:  nothing to do: a change of size is computed once, when the size
//            has stopped changing for ResizeDelayMs;
//   changes: Invalidate() after new parameters, a grid toggle or new samples.
// The computation asks "Drawing interrupted by User\nContinue working?" (Yes/No)
// when Escape is pressed during it; No leaves the picture partly drawn, and it
// is kept (not recomputed in a loop) until something changes.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

#include "core/render/Spectrogram.h"

class QPainter;
class Wav;

// The asker of the Escape question between the frames of a drawing: while it
// lives, keys and mouse buttons are held off the windows (an Escape press is
// noted, other keys are consumed) and window closes are refused; every
// pollIntervalMs the pending events are handled.
class DrawingInterruption : public QObject {
    Q_OBJECT
public:
    explicit DrawingInterruption(int pollIntervalMs = 25);
    ~DrawingInterruption() override;
    // True to go on drawing; false when the user answered No.
    bool operator()();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_pollMs;
    QElapsedTimer m_sincePoll;
    bool m_escape = false;
    bool m_asking = false;
};

inline constexpr const char* kDrawingInterrupted = "Drawing interrupted by User\nContinue working?";

class SpectrogramArea : public QObject {
    Q_OBJECT
public:
    static constexpr int ResizeDelayMs = 200;
    // The signal, layout and parameters the view shows now (null wav: none).
    struct Request {
        const Wav* wav = nullptr;
        SpectrogramLayout layout;
        SpectrogramSettings settings;
    };
    using Source = std::function<Request()>;

    explicit SpectrogramArea(QObject* parent = nullptr);

    // Where a scheduled computation takes its request from (the view's current
    // state, so that it never uses a signal the view no longer shows). Without
    // one it uses the request of the last paint.
    void SetSource(Source source) { m_source = std::move(source); }

    // Draws, in client coordinates, with the grid on (left margin above 0) the
    // colour scale and frequency axis of each half, then the picture, then in
    // stereo the black line between the halves.
    void Paint(QPainter& p, const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings);

    // Computes the picture now (never call it from a paint). False when the
    // user stopped it.
    bool Compute(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings);
    // The picture matches wav, layout and settings.
    bool IsCurrent(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings) const;
    // Forgets the picture; the next paint schedules a new one.
    void Invalidate();
    const QImage& Picture() const { return m_image; }
    bool IsComputing() const { return m_computing; }
    // Interruption seam (tests); by default a DrawingInterruption.
    void SetInterruption(std::function<SpectrogramContinue()> make) { m_makeInterruption = std::move(make); }

signals:
    // A computation finished: the view repaints.
    void PictureReady();

private:
    struct Key {
        const Wav* wav = nullptr;
        const void* samples = nullptr;
        int64_t frames = 0;
        int channels = 0, bits = 0;
        SpectrogramLayout layout;
        SpectrogramSettings settings;
        bool operator==(const Key&) const = default;
    };
    static Key MakeKey(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings);
    void Schedule(const Key& wanted);
    void ComputePending();

    SpectrogramImage m_pixels;
    QImage m_image;
    Key m_key;
    bool m_valid = false;
    bool m_computing = false;
    Request m_lastPaint;
    Source m_source;
    QTimer m_timer;
    std::function<SpectrogramContinue()> m_makeInterruption;
};

// The colour scale (101 rows of 13 pixels at the top left, its ends marked 0
// and 1) and the frequency axis (band, vertical title "Frequency in KHz", a
// tick per kHz and the labels that show whole) of the half whose top is at y
// top. Returns the rectangles of the texts it wrote.
std::vector<QRect> DrawSpectrogramScale(QPainter& p, int top, const SpectrogramLayout& layout, unsigned sampleRate,
                                        bool color);
