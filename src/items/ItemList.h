#pragma once

#include <QString>

struct Context;

// The item list file "Auction Items.dat" in the program folder and its backup
// "Saved Items/Auction Items.bak" (format: items/ItemListFormat.h).

// Replaces AucItems and ItemCount by the file's contents. A missing file is created empty.
// A damaged file (a header that cannot be read, bytes after the counted items, fewer whole items
// than the count) is first kept whole as "Auction Items.dat.damaged-<stamp>", logged, and told
// in a box that names the copy and, when the backup reads whole, points to restoring it. The
// list keeps the whole items (none for an unreadable header) and the file is written again with
// their true count.
void Load_Auction_Items(Context& ctx);

// Writes ItemCount into record 0 and the whole list to the file, and with BackUp also to the
// backup when "Saved Items" exists. Each file is replaced only once the new one is whole, mode
// 0600 (it holds the site's bid and pass keys). False when the list file (or the backup asked
// for) could not be written: the first failure of a run shows a message box naming the file and
// the reason, every failure puts "Item List Not Saved - <reason>" on the status line and in the
// log; the next good save clears it. The list in memory is never changed by a failure.
bool Save_Auction_Items(Context& ctx, bool BackUp);

// At start-up: a program folder in which the item list cannot be written is reported as a
// failed save is. True when the folder takes files.
bool CheckProgramFolder(Context& ctx);

// Sorts items 1..ItemCount by end time, stably: ended items first, equal end times in their
// order, items whose end time cannot be read last.
void Sort_Auction_Items(Context& ctx);

// The index of the first item whose ItemNum equals INum exactly, or 0.
int FindItemIndex(Context& ctx, const QString& INum);
