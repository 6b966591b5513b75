#pragma once

#include <QtGlobal>

// One recorded input event of "Connect.mac": five 32-bit little-endian fields, 20 bytes.
// In record 0, Message holds the number of events that follow.
struct MacroEvent {
    qint32 Message = 0;
    qint32 ParamL = 0;
    qint32 ParamH = 0;
    qint32 DelayMs = 0;
    qint32 Hwnd = 0;
    friend bool operator==(const MacroEvent&, const MacroEvent&) = default;
};
