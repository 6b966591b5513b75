#include "ErrorNote.h"

#include "Context.h"
#include "OperationLog.h"
#include "platform/Clock.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

namespace {

// The time as the log writes it, so the error is found there too.
QString datedNow(Context& ctx) {
    if (!ctx.ports.clock || !ctx.ports.timeLocale) return {};
    return ctx.timeLocale().formatGeneralDateTime(ctx.timeLocale().toLocal(ctx.clock().nowUtcMs()));
}

} // namespace

namespace General {

void NoteError(Context& ctx, const QString& text) {
    if (ctx.ports.status) ctx.MsgLab().setLastError(datedNow(ctx) + QStringLiteral(" - ") + text);
}

void LogFailure(Context& ctx, const QString& text) {
    const QString line = datedNow(ctx) + text;
    OpLog::WriteDetail(ctx, line);
    if (ctx.ports.status) ctx.MsgLab().setLastError(line);
}

} // namespace General
