#include "TrayMessages.h"

#include "Context.h"
#include "ErrorNote.h"
#include "MainWindowPort.h"
#include "platform/Notifier.h"
#include "platform/StatusLine.h"

#include <QPointer>

namespace {

constexpr quint32 kBalloon = 16;
constexpr quint32 kErrorIcon = 3;

Notifier::Icon iconOf(quint32 iconFlags) {
    switch (iconFlags) {
    case 1:
        return Notifier::Icon::Information;
    case 2:
        return Notifier::Icon::Warning;
    case 3:
        return Notifier::Icon::Error;
    default:
        return Notifier::Icon::None;
    }
}

} // namespace

namespace General {

void ModifyTrayIcon(Context& ctx, const QString& text, const QString& title, quint32 iconFlags,
                    quint32 flags) {
    const bool shown = ctx.ports.mainWindow && ctx.mainWindow().modifyTrayIcon(text, title, iconFlags, flags);
    if (flags != kBalloon) return;
    const QString line = title.isEmpty() ? text : title + QStringLiteral(" - ") + text;
    StatusLine* status = ctx.ports.status;
    // A balloon or a notification may be cut or missed: the status line keeps the error whole.
    if (iconFlags == kErrorIcon) General::NoteError(ctx, line);
    if (shown) return;
    if (ctx.ports.notifier && ctx.ports.notifier->available()) {
        // A refusal comes later: it goes to the status line while the program still runs.
        QPointer<StatusLine> guard(status);
        ctx.ports.notifier->notify(title, text, iconOf(iconFlags), [guard, line] {
            if (guard) guard->setText(line);
        });
        return;
    }
    if (status) status->setText(line);
}

} // namespace General
