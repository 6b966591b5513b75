#include "OperationLog.h"

#include "Context.h"
#include "Waits.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/PrivateFiles.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

#include <QFile>
#include <new>

namespace {

constexpr qint64 kWholeLogBytes = 50000;
constexpr qint64 kLastLines = 500;
const QString kCrLf = QStringLiteral("\r\n");
const QString kExitHint = QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT");

// Reads the log line by line. A line ends at CR LF, and also at a lone CR or LF, so a log
// touched by another editor still counts its lines.
class LineReader {
public:
    explicit LineReader(QFile& file) : file_(file) {}

    // The next line without its end, or nothing at the end of the file.
    std::optional<QByteArray> next() {
        while (pending_.isEmpty()) {
            if (file_.atEnd()) return std::nullopt;
            QByteArray raw = file_.readLine();
            if (raw.isEmpty()) return std::nullopt;
            if (raw.endsWith('\n')) raw.chop(1);
            QList<QByteArray> parts = raw.split('\r');
            // "abc\r" ends one line, not two.
            if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
            pending_ = parts;
        }
        return pending_.takeFirst();
    }

private:
    QFile& file_;
    QList<QByteArray> pending_;
};

struct ViewerFailure {
    QString description;
};

std::unique_ptr<QFile> openForReading(Context& ctx) {
    auto file = std::make_unique<QFile>(OpLog::FilePath(ctx));
    if (!file->open(QIODevice::ReadOnly)) throw ViewerFailure{file->errorString()};
    return file;
}

QString buildViewerText(Context& ctx) {
    // Count every line, detail and empty lines included, in 64 bits: a log kept for years
    // must not overflow the count.
    qint64 count = 0;
    {
        std::unique_ptr<QFile> file = openForReading(ctx);
        LineReader lines(*file);
        while (lines.next())
            ++count;
        if (file->error() != QFileDevice::NoError) throw ViewerFailure{file->errorString()};
    }

    std::unique_ptr<QFile> file = openForReading(ctx);
    QString text = QStringLiteral("OPERATION LOG - ") + QString::number(count);
    if (file->size() <= kWholeLogBytes) {
        const QByteArray all = file->readAll();
        if (file->error() != QFileDevice::NoError) throw ViewerFailure{file->errorString()};
        text += QStringLiteral(" ENTRIES - ") + kExitHint + kCrLf + kCrLf;
        text += Cp1252::decodeUtf8OrCp1252(all);
        return text;
    }

    text += QStringLiteral(" Entries - Displaying Last 500 - ") + kExitHint + kCrLf + kCrLf;
    // A log longer than the limit in fewer lines than are shown is shown whole.
    const qint64 skip = std::max<qint64>(0, count - kLastLines);
    LineReader lines(*file);
    for (qint64 i = 0; i < skip; ++i)
        lines.next();
    while (std::optional<QByteArray> line = lines.next())
        text += Cp1252::decodeUtf8OrCp1252(*line) + kCrLf;
    if (file->error() != QFileDevice::NoError) throw ViewerFailure{file->errorString()};
    return text;
}

} // namespace

namespace OpLog {

QString FilePath(const Context& ctx) {
    return ctx.paths.file(QStringLiteral("OperationLog.txt"));
}

void Open(Context& ctx) {
    Close(ctx);
    auto file = std::make_unique<QFile>(FilePath(ctx));
    // The log names items and bids: the owner's alone, also when an older one was not.
    if (file->open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner)) {
        PrivateFiles::makePrivate(*file);
        ctx.main.OpLogFile = std::move(file);
    }
}

void Close(Context& ctx) {
    if (ctx.main.OpLogFile) ctx.main.OpLogFile->close();
    ctx.main.OpLogFile.reset();
}

void WriteDetail(Context& ctx, const QString& text) {
    QFile* file = ctx.main.OpLogFile.get();
    if (!file || !file->isOpen()) return;
    // A failed write is ignored: logging never stops the program.
    file->write((text + kCrLf).toUtf8());
    file->flush();
}

void Write(Context& ctx, const QString& text) {
    const QDateTime now = ctx.timeLocale().toLocal(ctx.clock().nowUtcMs());
    WriteDetail(ctx, ctx.timeLocale().formatGeneralDateTime(now) + text);
}

Viewer ViewerText(Context& ctx) {
    // No events are processed from here to the reopening, so no writer finds the log closed.
    Close(ctx);
    Viewer result;
    try {
        result.text = buildViewerText(ctx);
        result.ok = true;
        result.status = kExitHint;
    } catch (const ViewerFailure& failure) {
        result.text.clear();
        result.status = failure.description;
    } catch (const std::bad_alloc&) {
        result.text.clear();
        result.status = QStringLiteral("Log Size Too Large - Please Clear");
    }
    Open(ctx);
    ctx.MsgLab().setText(result.status);
    return result;
}

std::optional<QString> ClearLog(Context& ctx, bool overlayVisible) {
    if (RefuseWhileWaiting(ctx)) return std::nullopt;
    Dialogs::Message ask;
    ask.text = QStringLiteral("Clear Operation Log?");
    ask.title = QStringLiteral("Clear Log");
    ask.buttons = Dialogs::Buttons::YesNo;
    ask.icon = Dialogs::Icon::Warning;
    ask.defaultButton = Dialogs::Answer::No;
    ask.systemModal = true;
    if (ctx.dialogs().message(ask) != Dialogs::Answer::Yes) return std::nullopt;

    // Each step goes on when the one before failed: a missing file is simply not deleted.
    Close(ctx);
    QFile::remove(FilePath(ctx));
    Open(ctx);
    if (!overlayVisible) return std::nullopt;
    return QStringLiteral("OPERATION LOG - PRESS ESC TO EXIT") + kCrLf + kCrLf +
           QStringLiteral("LOG CLEARED..........");
}

} // namespace OpLog
