#pragma once

#include <QString>
#include <optional>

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

// What the log viewer shows. ok false: nothing to show, status says why.
struct Viewer {
    bool ok = false;
    QString text;
    QString status;
};

// The View menu's "Operations Log": the log's text for the log box, whole up to 50000 bytes,
// else its last 500 lines. Sets the status line; the caller shows the box when ok. The log
// is open for appending again afterwards, whatever happened.
Viewer ViewerText(Context& ctx);

// The View menu's "Clear Log": after a Yes, deletes the log and opens an empty one. Returns
// the log box's new text when the box is visible and the log was cleared.
std::optional<QString> ClearLog(Context& ctx, bool overlayVisible);
} // namespace OpLog
