#pragma once

#include "Settings.h"

#include <QColor>

// A Windows colour value (0x00BBGGRR) as Qt's colour.
inline QColor toQColor(quint32 winColor) {
    const Rgb c = WinColor::toRgb(winColor);
    return QColor(c.red, c.green, c.blue);
}
