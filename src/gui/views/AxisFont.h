// The face of the axes, legends and labels of the signal views, graph windows
// and the input window: "Axis", bold, at a pixel height. Narrow faces stand in
// when "Axis" is missing, so that the labels fit the fixed 40-pixel margin.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

inline QFont AxisFont(int pixelHeight) {
    QFont f(QStringLiteral("Axis"));
    f.setStyleHint(QFont::SansSerif);
    f.setFamilies({QStringLiteral("Axis"), QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    f.setBold(true);
    f.setPixelSize(pixelHeight);
    return f;
}

// The face at the largest pixel size whose lines (ascent and descent) take at
// most cellHeight pixels, so that a band of that height holds its text whole.
inline QFont AxisFontForCell(int cellHeight) {
    QFont f = AxisFont(cellHeight);
    for (int size = cellHeight - 1; size >= 6 && QFontMetrics(f).height() > cellHeight; --size) f.setPixelSize(size);
    return f;
}
