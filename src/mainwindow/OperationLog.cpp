/*
 * Keeps one append handle in the context, through which dated and undated lines both pass; without
 * an open handle, writing does nothing.
 */
#include "mainwindow/OperationLog.h"

#include "Context.h"
#include "platform/Clock.h"
#include "platform/TimeLocale.h"

#include <QFile>

namespace OpLog {

QString FilePath(const Context& ctx) { return ctx.paths.file(QStringLiteral("OperationLog.txt")); }

void Open(Context& ctx)
{
    Close(ctx);
    // Handed to the context only once open, so a failed open leaves no handle and the program runs
    // on without a log.
    auto file = std::make_unique<QFile>(FilePath(ctx));
    if (file->open(QIODevice::WriteOnly | QIODevice::Append))
        ctx.main.OpLogFile = std::move(file);
}

void Close(Context& ctx)
{
    if (ctx.main.OpLogFile)
        ctx.main.OpLogFile->close();
    ctx.main.OpLogFile.reset();
}

void WriteDetail(Context& ctx, const QString& text)
{
    QFile* file = ctx.main.OpLogFile.get();
    if (!file || !file->isOpen())
        return;
    // A failed write is ignored: logging never stops the program.
    file->write((text + QStringLiteral("\r\n")).toUtf8());
    file->flush();
}

void Write(Context& ctx, const QString& text)
{
    const QDateTime now = ctx.timeLocale().toLocal(ctx.clock().nowUtcMs());
    // No separator is added: the text brings its own.
    WriteDetail(ctx, ctx.timeLocale().formatGeneralDateTime(now) + text);
}

} // namespace OpLog
