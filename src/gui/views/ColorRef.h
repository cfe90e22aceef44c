// Colours of the drawing code are written as 0x00BBGGRR values (red in the
// low byte); this is the one conversion to Qt colours.
#pragma once

#include <QColor>
#include <cstdint>

inline QColor ColorFromRef(uint32_t ref) {
    return QColor(static_cast<int>(ref & 0xff), static_cast<int>((ref >> 8) & 0xff), static_cast<int>((ref >> 16) & 0xff));
}
