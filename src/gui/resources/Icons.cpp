#include "gui/resources/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "gui/resources/CommandTable.h"
#include "gui/resources/ResourceIds.h"

QIcon CommandIcon(int id) {
    static const QHash<int, const char*> names = {
        {ID_FILE_OPEN, "document-open"},       {ID_FILE_SAVE_AS, "document-save-as"},
        {ID_EDIT_COPY, "edit-copy"},           {ID_ZOOM_IN_H, "zoom-in"},
        {ID_ZOOM_OUT_H, "zoom-out"},           {ID_ZOOM_FULL, "zoom-fit-best"},
        {ID_PLAY_ALL, "media-playback-start"}, {ID_CONTEXT_HELP, "help-contextual"},
        {ID_HELP_FINDER, "help-contents"},     {ID_APP_ABOUT, "help-about"},
        {ID_APP_EXIT, "application-exit"},     {ID_WINDOW_CLOSE, "window-close"},
        {ID_SIGNAL_INFORMATION, "dialog-information"},
    };
    auto it = names.find(id);
    if (it == names.end()) return QIcon();
    return QIcon::fromTheme(QString::fromLatin1(it.value()));
}

QString CommandShortLabel(int id) {
    static const QHash<int, const char*> labels = {
        {ID_FILE_OPEN, "Open"},
        {ID_CLOSE_DERIVED, "CloseD"},
        {ID_FILE_SAVE_AS, "Save"},
        {ID_EDIT_COPY, "Copy"},
        {ID_SIGNAL_INFORMATION, "Info"},
        {ID_SET_AS_SOURCE, "Src"},
        {ID_FIND_PARENT, "Par."},
        {ID_ZOOM_IN_H, "Zoom+"},
        {ID_ZOOM_OUT_H, "Zoom-"},
        {ID_ZOOM_FULL, "Full"},
        {ID_GRID, "Grid"},
        {ID_ZOOM_MAX_AMPLITUDE, "Max"},
        {ID_ZOOM_IN_V, "V+"},
        {ID_ZOOM_OUT_V, "V-"},
        {ID_TOGGLE_VIEW, "Spec"},
        {ID_SPECTROGRAM_PARAMS, "SpPar"},
        {ID_TOGGLE_XAXIS, "X-Ax"},
        {ID_SYNCHRONIZE_WINDOWS, "Sync"},
        {ID_SYNC_OFFSET, "Offs"},
        {ID_AUTO_ADJUST, "Adj"},
        {ID_DONT_SHOW_INTERMEDIATE, "NoInt"},
        {ID_PLAY_ALL, "Play"},
        {ID_PLAY_RANGE, "Range"},
        {ID_SEGMENT_MODE, "Segm"},
        {ID_RESET_MODULE, "Reset"},
        {ID_CONTEXT_HELP, "?"},
        {ID_MODULE_PSE, "PSE"},
        {ID_MODULE_PCM, "PCM"},
        {ID_MODULE_RESAMPLING, "Resmp"},
        {ID_MODULE_PHONE_LINE, "PLS"},
        {ID_MODULE_SPEECH_FEATURES, "Feat"},
        {ID_MODULE_LPC, "LPC"},
        {ID_MODULE_COMPANDING, "Cmpnd"},
        {ID_MODULE_ADPCM, "ADPCM"},
        {ID_MODULE_MELP, "MELP"},
        {ID_MODULE_KALMAN, "KEM"},
        {ID_MODULE_MIXMAX, "MixMax"},
        {ID_MODULE_NPP, "NPP"},
        {ID_MODULE_OMLSA, "OMLSA"},
        {ID_MODULE_PLC, "PLC"},
        {ID_MODULE_WSOLA, "WSOLA"},
        {ID_MODULE_SCRAMBLING, "Scrmb"},
        {ID_MODULE_AAC, "AAC"},
        {ID_MODULE_WATERMARK, "DWM"},
        {ID_MODULE_TEMPLATE, "Tplt"},
        {ID_MODULE_SVP56, "SVP56"},
        {ID_MODULE_GAIN, "Gain"},
        {ID_MODULE_WAVE_GENERATOR, "WaveGen"},
        {ID_MODULE_NOISE, "Noise"},
        {ID_MODULE_QUALITY, "Qual."},
        {ID_MODULE_MP3, "MP3"},
    };
    auto it = labels.find(id);
    if (it != labels.end()) return QString::fromLatin1(it.value());
    const CommandText* t = FindCommandText(id);
    return t ? QString::fromLatin1(t->tooltip) : QString::number(id);
}

namespace {

QPixmap Canvas() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

// A small window with a waveform in the colour given.
QIcon SignalWindowIcon(QColor body, QColor wave, bool bars) {
    QPixmap pm = Canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(body);
    p.drawRect(QRectF(0.5, 1.5, 15, 13));
    p.fillRect(QRectF(1, 2, 14, 3), QColor(40, 90, 170));
    p.setPen(QPen(wave, 1.2));
    if (bars) {
        for (int x = 3; x < 14; x += 3) p.drawLine(QPointF(x, 13), QPointF(x, 13 - ((x * 7) % 6) - 2));
    } else {
        QPainterPath path(QPointF(2, 9.5));
        for (int x = 2; x <= 14; ++x) path.lineTo(QPointF(x, 9.5 + 3 * ((x % 4) < 2 ? -1 : 1) * ((x % 2) ? 1 : 0.4)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    return QIcon(pm);
}

}  // namespace

QIcon ResourceIcon(int iconId) {
    switch (iconId) {
        case IDI_SIGNAL: return SignalWindowIcon(Qt::white, QColor(0, 0, 200), false);
        case IDI_EXTRA_SPECTROGRAM: return SignalWindowIcon(QColor(255, 200, 80), QColor(140, 0, 140), true);
        case IDI_TRACKS_ONLY: return SignalWindowIcon(QColor(230, 230, 230), QColor(0, 128, 0), false);
        case IDI_GRAPH: return SignalWindowIcon(QColor(255, 175, 80), Qt::black, true);
        case IDI_ROOT: {
            QPixmap pm = Canvas();
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(40, 40, 40));
            p.setBrush(QColor(250, 210, 90));
            p.drawRoundedRect(QRectF(1.5, 4.5, 13, 10), 2, 2);
            p.drawRect(QRectF(1.5, 2.5, 6, 3));
            return QIcon(pm);
        }
        case IDI_HIDDEN_OVERLAY: {
            QPixmap pm = Canvas();
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(QPointF(9, 9), QPointF(15, 15));
            p.drawLine(QPointF(15, 9), QPointF(9, 15));
            return QIcon(pm);
        }
        default: return QIcon();
    }
}

QIcon WithHiddenOverlay(const QIcon& icon) {
    QPixmap pm = icon.pixmap(16, 16);
    if (pm.isNull()) pm = Canvas();
    QPainter p(&pm);
    p.drawPixmap(0, 0, ResourceIcon(IDI_HIDDEN_OVERLAY).pixmap(16, 16));
    return QIcon(pm);
}
