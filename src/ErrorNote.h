#pragma once

#include <QString>

struct Context;

// The latest error the user has not seen yet, kept whole with its time for the status line's
// tooltip until the line is clicked: an error balloon, or a failure of what the user asked for.
namespace General {

// An error shown elsewhere, cut or fleeting (a balloon's title, " - " and text): kept, dated.
void NoteError(Context& ctx, const QString& text);

// A failure of what the user asked for, with its reason: the dated line of the operation log
// (text begins with " - "), kept as the latest error too.
void LogFailure(Context& ctx, const QString& text);

} // namespace General
