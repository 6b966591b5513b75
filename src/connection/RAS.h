#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct Context;

// The program's one user of the machine's dial-up connections (the DialUp port).
namespace RAS {
// Size of the entry-name field: names longer than 256 ANSI bytes are cut to it.
inline constexpr int kEntryNameBytes = 257;

// Reads the entry's area code and number into DUNAreaCode and DUNPhoneNumber (both empty on
// failure); 0 or the code.
int GetEntryPhone(Context& ctx, const QString& entryName);
// Dials the entry DUN/ConName with the stored or the default dialling values, waiting while
// ticks run; 0 connected, 623 no entry chosen, 756 a dial is already running, else the code.
int DialConnection(Context& ctx);
// Hangs up every dial-up connection, then waits 4 seconds processing events; returns how many
// went down. onDown runs before the wait when any did.
int HangupAll(Context& ctx, const std::function<void()>& onDown = {});

// The entry list of the Connections tab: its lines ("?? - " marks an entry without a stored
// user name, password or number) and the selected line (-1: none).
struct DialEntryList {
    QStringList lines;
    int selected = -1;
};
DialEntryList ListDialEntries(Context& ctx);
// The line of the stored entry among list lines (marked or not): the one named DUN/ConName, else
// the one at DUN/Conidx; -1 for none. The name comes first: the index alone picks another entry
// once a profile was added or removed.
int StoredEntryLine(const Context& ctx, const QStringList& lines);

// The dial-up password stored in section DUN: unprotected, or taken as an older plain text.
QString ReadDunPassword(const Context& ctx, const QString& key);
} // namespace RAS
