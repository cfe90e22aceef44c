/*
 * Maps command ids and Tree Bar resource ids to icons and short toolbar labels. A command's icon
 * is an SVG drawing from the Qt resources rendered at five sizes, or for four menu commands the
 * desktop theme's icon, and any other id gets a null icon. Tree Bar icons are painted on a
 * transparent 16×16 canvas; WithHiddenOverlay paints the IDI_HIDDEN_OVERLAY cross over any icon.
 * Short labels fall back from their own table to the command's tooltip, then to the id in decimal.
 */
#include "gui/resources/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include "gui/resources/CommandTable.h"
#include "gui/resources/ResourceIds.h"

namespace {

// The drawing of a command's icon (resources/icons/<name>.svg), rendered at
// the sizes toolbars and menus ask for; Qt derives the disabled look.
QIcon SvgIcon(const QString& name) {
    // A missing resource or an unreadable SVG fails isValid, and the null icon goes back to the
    // caller unchanged.
    QSvgRenderer svg(":/icons/" + name + ".svg");
    if (!svg.isValid()) return QIcon();
    QIcon icon;
    // One pixmap per size, each painted separately so the vector drawing is rendered sharp at that
    // size rather than scaled from another pixmap.
    for (int size : {16, 20, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        // The painter has to finish before the pixmap is copied into the icon; a pixmap still
        // being painted on is not complete.
        p.end();
        // QIcon keys each pixmap by its size and picks the closest of the five when a toolbar or
        // menu asks for a size.
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

QIcon CommandIcon(int id) {
    // Built once, on the first call; later calls only look up.
    static const QHash<int, const char*> drawn = {
        {ID_FILE_OPEN, "open"},
        {ID_CLOSE_DERIVED, "close_derived"},
        {ID_FILE_SAVE_AS, "save_as"},
        {ID_EDIT_COPY, "copy"},
        {ID_SIGNAL_INFORMATION, "info"},
        {ID_SET_AS_SOURCE, "set_as_source"},
        {ID_FIND_PARENT, "find_parent"},
        {ID_ZOOM_IN_H, "zoom_in_h"},
        {ID_ZOOM_OUT_H, "zoom_out_h"},
        {ID_ZOOM_FULL, "zoom_full"},
        {ID_GRID, "grid"},
        {ID_ZOOM_MAX_AMPLITUDE, "zoom_max_amplitude"},
        {ID_ZOOM_IN_V, "zoom_in_v"},
        {ID_ZOOM_OUT_V, "zoom_out_v"},
        {ID_TOGGLE_VIEW, "toggle_view"},
        {ID_SPECTROGRAM_PARAMS, "spectrogram_params"},
        {ID_TOGGLE_XAXIS, "toggle_xaxis"},
        {ID_SYNCHRONIZE_WINDOWS, "synchronize"},
        {ID_SYNC_OFFSET, "sync_offset"},
        {ID_AUTO_ADJUST, "auto_adjust"},
        {ID_DONT_SHOW_INTERMEDIATE, "dont_show_intermediate"},
        {ID_PLAY_ALL, "play_all"},
        {ID_PLAY_RANGE, "play_range"},
        {ID_SEGMENT_MODE, "segment_mode"},
        {ID_RESET_MODULE, "reset_module"},
        {ID_CONTEXT_HELP, "context_help"},
        {ID_MODULE_PSE, "module_pse"},
        {ID_MODULE_PCM, "module_pcm"},
        {ID_MODULE_RESAMPLING, "module_resampling"},
        {ID_MODULE_PHONE_LINE, "module_phone_line"},
        {ID_MODULE_SPEECH_FEATURES, "module_speech_features"},
        {ID_MODULE_LPC, "module_lpc"},
        {ID_MODULE_COMPANDING, "module_companding"},
        {ID_MODULE_ADPCM, "module_adpcm"},
        {ID_MODULE_MELP, "module_melp"},
        {ID_MODULE_KALMAN, "module_kalman"},
        {ID_MODULE_MIXMAX, "module_mixmax"},
        {ID_MODULE_NPP, "module_npp"},
        {ID_MODULE_OMLSA, "module_omlsa"},
        {ID_MODULE_PLC, "module_plc"},
        {ID_MODULE_WSOLA, "module_wsola"},
        {ID_MODULE_SCRAMBLING, "module_scrambling"},
        {ID_MODULE_AAC, "module_aac"},
        {ID_MODULE_WATERMARK, "module_watermark"},
        {ID_MODULE_TEMPLATE, "module_template"},
        {ID_MODULE_SVP56, "module_svp56"},
        {ID_MODULE_MP3, "module_mp3"},
        {ID_MODULE_GAIN, "module_gain"},
        {ID_MODULE_WAVE_GENERATOR, "module_wave_generator"},
        {ID_MODULE_NOISE, "module_noise"},
        {ID_MODULE_QUALITY, "module_quality"},
    };
    // Menu commands without a drawing of ours take the desktop theme's icon.
    static const QHash<int, const char*> themed = {
        {ID_HELP_FINDER, "help-contents"}, {ID_APP_ABOUT, "help-about"},
        {ID_APP_EXIT, "application-exit"}, {ID_WINDOW_CLOSE, "window-close"},
    };
    // An id in both tables would take the SVG, since the drawn table is searched first; an id in
    // neither gets a null icon.
    if (auto it = drawn.find(id); it != drawn.end()) return SvgIcon(QString::fromLatin1(it.value()));
    if (auto it = themed.find(id); it != themed.end()) return QIcon::fromTheme(QString::fromLatin1(it.value()));
    return QIcon();
}

// Label lookup shares the id list of CommandIcon's drawn table, so a toolbar command without a
// drawing still has a short text.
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
    // Example: ID_ZOOM_IN_V gives "V+"; an id missing here takes its command text's tooltip, and
    // an id the command table does not know either, such as 99999, gives "99999".
    auto it = labels.find(id);
    if (it != labels.end()) return QString::fromLatin1(it.value());
    const CommandText* t = FindCommandText(id);
    return t ? QString::fromLatin1(t->tooltip) : QString::number(id);
}

namespace {

// Transparent so that only the painted strokes show over the tree's background.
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
    // Half-pixel coordinates put the 1-pixel antialiased frame on pixel centres, so its edges stay
    // crisp instead of blurring over two pixels.
    p.drawRect(QRectF(0.5, 1.5, 15, 13));
    // A 3-pixel blue band across the top inside the frame, standing for a title bar.
    p.fillRect(QRectF(1, 2, 14, 3), QColor(40, 90, 170));
    p.setPen(QPen(wave, 1.2));
    if (bars) {
        // Bars at x = 3, 6, 9, 12 rise from y = 13 by 2 + (7x mod 6): x = 3 gives 21 mod 6 = 3, so
        // a 5-pixel bar; x = 6 gives 0, a 2-pixel bar; the pattern alternates tall and short.
        for (int x = 3; x < 14; x += 3) p.drawLine(QPointF(x, 13), QPointF(x, 13 - ((x * 7) % 6) - 2));
    } else {
        QPainterPath path(QPointF(2, 9.5));
        // A zigzag around y = 9.5 with a 4-pixel period: x = 2 → 10.7, x = 3 → 12.5, x = 4 → 8.3,
        // x = 5 → 6.5; odd x swing 3 pixels, even x only 1.2.
        for (int x = 2; x <= 14; ++x) path.lineTo(QPointF(x, 9.5 + 3 * ((x % 4) < 2 ? -1 : 1) * ((x % 2) ? 1 : 0.4)));
        // Without this the body brush would fill the area the path encloses.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    return QIcon(pm);
}

}  // namespace

// The four window icons differ only in colours and bars versus wave; an unknown id gives a null
// icon.
QIcon ResourceIcon(int iconId) {
    switch (iconId) {
        case IDI_SIGNAL: return SignalWindowIcon(Qt::white, QColor(0, 0, 200), false);
        case IDI_EXTRA_SPECTROGRAM: return SignalWindowIcon(QColor(255, 200, 80), QColor(140, 0, 140), true);
        case IDI_TRACKS_ONLY: return SignalWindowIcon(QColor(230, 230, 230), QColor(0, 128, 0), false);
        case IDI_GRAPH: return SignalWindowIcon(QColor(255, 175, 80), Qt::black, true);
        // A folder: a rounded body with a small tab on its top left edge.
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
        // The cross fills only the lower-right quarter (9..15), so painted over another icon it
        // leaves most of that icon visible.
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
    // A null icon yields a null pixmap; the blank canvas then makes the result the cross alone.
    if (pm.isNull()) pm = Canvas();
    QPainter p(&pm);
    // The result holds one 16×16 pixmap, whatever sizes the input icon had.
    p.drawPixmap(0, 0, ResourceIcon(IDI_HIDDEN_OVERLAY).pixmap(16, 16));
    return QIcon(pm);
}
