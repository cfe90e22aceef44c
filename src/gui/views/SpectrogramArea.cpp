#include "gui/views/SpectrogramArea.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "core/render/SignalLayout.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/views/AxisFont.h"
#include "gui/views/ColorRef.h"

// ---------------------------------------------------------------- interruption

DrawingInterruption::DrawingInterruption(int pollIntervalMs) : m_pollMs(pollIntervalMs) {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

DrawingInterruption::~DrawingInterruption() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool DrawingInterruption::operator()() {
    if (m_sincePoll.isValid() && m_sincePoll.elapsed() < m_pollMs) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sincePoll.restart();
    if (!m_escape) return true;
    m_escape = false;
    m_asking = true;
    const bool goOn = AskYesNo(kDrawingInterrupted, "Wavelore");
    m_asking = false;
    m_sincePoll.restart();
    return goOn;
}

bool DrawingInterruption::eventFilter(QObject*, QEvent* event) {
    if (m_asking) return false;  // the question box takes its input
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) m_escape = true;
        return true;  // other keys are consumed without effect
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    case QEvent::Close:
        event->ignore();  // the window being drawn must outlive the drawing
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- scale and axis

namespace {

// COLORREF values (red in the low byte), as the waveform's axes use them.
const QColor kAxisBand = ColorFromRef(0xB0D786);
const QColor kAxisText = ColorFromRef(0xFF0000);
const QColor kAxisTick = ColorFromRef(0x00FF00);

}  // namespace

std::vector<QRect> DrawSpectrogramScale(QPainter& p, int top, const SpectrogramLayout& layout, unsigned sampleRate,
                                        bool color) {
    constexpr int scaleWidth = 13, titleBand = signal_layout::kTitleBand, scaleRows = signal_layout::kSpectrogramScaleRows;
    std::vector<QRect> texts;
    const int h = layout.halfHeight, lm = layout.leftMargin;
    for (int i = 0; i < scaleRows; ++i)
        p.fillRect(0, top + 100 - i, scaleWidth, 1, QColor::fromRgb(SpectrogramColour(i / 100.0, color)));
    if (lm > scaleWidth && h > titleBand) p.fillRect(scaleWidth, top, lm - scaleWidth, h - titleBand, kAxisBand);

    // The colour scale's own ends: "1" (full scale, 32767) at the top and "0"
    // at the bottom, in black or white, whichever stands out on the colour.
    const QFont small = AxisFont(8);
    const QFontMetrics sfm(small);
    p.setFont(small);
    for (const auto& [level, text] : {std::pair{1.0, QStringLiteral("1")}, std::pair{0.0, QStringLiteral("0")}}) {
        const QColor under = QColor::fromRgb(SpectrogramColour(level, color));
        p.setPen(qGray(under.rgb()) > 128 ? Qt::black : Qt::white);
        const int y = level > 0.5 ? top + 1 : top + scaleRows - 1 - sfm.height();
        const QRect r((scaleWidth - sfm.horizontalAdvance(text)) / 2, y, sfm.horizontalAdvance(text), sfm.height());
        p.drawText(r.left(), r.top() + sfm.ascent(), text);
        texts.push_back(r);
    }

    const QFont font = AxisFont(11);
    const QFontMetrics fm(font);
    p.setFont(font);
    p.setPen(kAxisText);
    // The title reads upwards below the colour scale, where there is room for it.
    const QString title = QStringLiteral("Frequency in KHz");
    const int titleLength = fm.horizontalAdvance(title);
    const QRect titleRect(0, top + scaleRows + 4, fm.height(), titleLength);
    const bool withTitle = titleRect.bottom() < top + h - titleBand;
    if (withTitle) {
        p.save();
        p.translate(0, titleRect.bottom());
        p.rotate(-90);
        p.drawText(0, fm.ascent(), title);
        p.restore();
        texts.push_back(titleRect);
    }

    if (sampleRate == 0) return texts;
    const double pixelsPerKhz = static_cast<double>(h - layout.bottomMargin) / sampleRate * 2 * 1000;
    if (pixelsPerKhz <= 0) return texts;
    // A tick every kHz; a label where it shows whole, clear of the scale, the
    // title and the label below it. Labels read "%.3f" where the band is wide
    // enough for that, else as the whole kHz number.
    const QRect scaleRect(0, top, scaleWidth, scaleRows);
    const int labelLeft = std::max(scaleWidth, titleRect.right()) + 1;
    const int labelRoom = lm - labelLeft;
    const bool longLabels = fm.horizontalAdvance(QStringLiteral("00.000")) <= labelRoom;
    QRect below;
    int khz = 0;
    for (double y = h - layout.bottomMargin; y > 0; y -= pixelsPerKhz, ++khz) {
        const int yi = top + static_cast<int>(y);
        p.setPen(kAxisTick);
        p.drawLine(scaleWidth, yi, lm - 1, yi);
        const QString label = longLabels ? QString::asprintf("%.3f", static_cast<double>(khz)) : QString::number(khz);
        const QRect r(labelLeft, yi - fm.height() / 2, fm.horizontalAdvance(label), fm.height());
        if (r.right() >= lm || r.top() < top || r.bottom() >= top + h - titleBand) continue;
        if (r.intersects(scaleRect) || (withTitle && r.intersects(titleRect)) || (below.isValid() && r.intersects(below)))
            continue;
        p.setPen(kAxisText);
        p.drawText(r.left(), r.top() + fm.ascent(), label);
        texts.push_back(r);
        below = r;
    }
    return texts;
}

// ---------------------------------------------------------------- the area

SpectrogramArea::SpectrogramArea(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SpectrogramArea::ComputePending);
}

SpectrogramArea::Key SpectrogramArea::MakeKey(const Wav& wav, const SpectrogramLayout& layout,
                                              const SpectrogramSettings& settings) {
    Key k;
    k.wav = &wav;
    k.samples = wav.m_samples.Bytes();
    k.frames = wav.m_frames;
    k.channels = wav.m_channels;
    k.bits = wav.m_bitsPerSample;
    k.layout = layout;
    k.settings = settings;
    return k;
}

bool SpectrogramArea::IsCurrent(const Wav& wav, const SpectrogramLayout& layout,
                                const SpectrogramSettings& settings) const {
    return m_valid && m_key == MakeKey(wav, layout, settings);
}

void SpectrogramArea::Invalidate() { m_valid = false; }

void SpectrogramArea::Paint(QPainter& p, const Wav& wav, const SpectrogramLayout& layout,
                            const SpectrogramSettings& settings) {
    const int halves = wav.m_channels == 2 ? 2 : 1;
    if (layout.leftMargin > 0)
        for (int half = 0; half < halves; ++half)
            DrawSpectrogramScale(p, half * layout.halfHeight, layout, wav.m_sampleRate, settings.color);
    m_lastPaint = {&wav, layout, settings};
    const Key wanted = MakeKey(wav, layout, settings);
    if (m_valid && m_key == wanted)
        p.drawImage(0, 0, m_image);
    else if (!m_computing)
        Schedule(wanted);
    if (halves == 2) {
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(0, layout.halfHeight, layout.width - 1, layout.halfHeight);
    }
}

void SpectrogramArea::Schedule(const Key& wanted) {
    // A new size is computed once the size has settled; anything else at once.
    const bool resized = m_valid && (m_key.layout.width != wanted.layout.width ||
                                     m_key.layout.halfHeight != wanted.layout.halfHeight);
    if (resized || !m_timer.isActive()) m_timer.start(resized ? ResizeDelayMs : 0);
}

void SpectrogramArea::ComputePending() {
    const Request r = m_source ? m_source() : m_lastPaint;
    if (!r.wav) return;
    if (IsCurrent(*r.wav, r.layout, r.settings)) return;
    Compute(*r.wav, r.layout, r.settings);
    emit PictureReady();
}

bool SpectrogramArea::Compute(const Wav& wav, const SpectrogramLayout& layout, const SpectrogramSettings& settings) {
    if (m_computing) return false;
    m_computing = true;
    // The shown picture stays intact while the new one is made (a paint may
    // happen while the interruption handles events).
    SpectrogramImage fresh;
    bool complete;
    if (m_makeInterruption) {
        complete = RenderSpectrogram(wav, layout, settings, fresh, m_makeInterruption());
    } else {
        DrawingInterruption interruption;
        complete = RenderSpectrogram(wav, layout, settings, fresh, [&] { return interruption(); });
    }
    m_pixels = std::move(fresh);
    m_image = m_pixels.pixels.empty()
                  ? QImage()
                  : QImage(reinterpret_cast<const uchar*>(m_pixels.pixels.data()), m_pixels.width, m_pixels.height,
                           m_pixels.width * 4, QImage::Format_ARGB32_Premultiplied);
    // A stopped picture is kept as it is until something changes, so that the
    // question is not asked again at every paint.
    m_key = MakeKey(wav, layout, settings);
    m_valid = true;
    m_computing = false;
    return complete;
}
