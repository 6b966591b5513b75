#pragma once

#include <QString>
#include <QtGlobal>

struct Context;

namespace General {

// Changes the notification-area icon: flags 16 show a balloon (icon flags 1 information,
// 2 warning, 3 error), any other flags set the tooltip. Without a tray host a balloon goes to the
// desktop's notification service with the same title, text and icon; without either (or when the
// service turns it down) to the status line as the title, " - " and the text.
void ModifyTrayIcon(Context& ctx, const QString& text, const QString& title, quint32 iconFlags,
                    quint32 flags);

} // namespace General
