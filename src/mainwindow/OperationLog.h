#pragma once

#include <QString>

struct Context;

// The operation log "OperationLog.txt": open for appending while the program runs, one line
// per event, flushed at once so nothing is lost when the program dies.
namespace OpLog {
QString FilePath(const Context& ctx);
// Opens the log for appending under a new handle in OpLogFile (closing any older one).
void Open(Context& ctx);
void Close(Context& ctx);
// A dated line: the current date and time in the general format, then the text, which
// normally begins with " - ".
void Write(Context& ctx, const QString& text);
// An undated detail line ("User ...", "Item #...").
void WriteDetail(Context& ctx, const QString& text);
} // namespace OpLog
