#pragma once

#include <QString>

struct Context;

// The item list file "Auction Items.dat" in the program folder and its backup
// "Saved Items/Auction Items.bak" (format: items/ItemListFormat.h).

// Replaces AucItems and ItemCount by the file's contents. A missing file is created as an empty
// list is saved (its count record), never as an empty file. An empty file is damaged: the box
// says so (there is nothing to copy), points to the backup when it holds items and says that
// none does otherwise, and the file becomes the empty list.
// A damaged file (a header that cannot be read, bytes after the counted items, fewer whole items
// than the count) is first kept whole as "Auction Items.dat.damaged-<stamp>", logged, and told
// in a box that names the copy and, when the backup reads whole, points to restoring it. The
// list keeps the whole items (none for an unreadable header) and the file is written again with
// their true count.
// Whenever a damaged list is told, the backup is first kept whole as "Saved Items/Auction
// Items.bak.before-damage-<stamp>" (0600), named in the box: the next save with backup replaces
// the backup by what is left of the list.
void Load_Auction_Items(Context& ctx);

// Writes ItemCount into record 0 and the whole list to the file, and with BackUp also to the
// backup when "Saved Items" exists. Each file is replaced only once the new one is whole, mode
// 0600 (it holds the site's bid and pass keys). A failed save (the list file, or the backup asked
// for): the first of a run shows a message box naming the file and the reason, every one puts
// "Item List Not Saved - <reason>" on the status line and in the log; the next good save clears
// it. The list in memory is never changed by a failure.
// With the context's list writer (the program), the list as it is now is handed to the writer and
// the call returns at once, true: no tick or bid waits for the disk, and the outcome is reported
// as above when it is known. Without one, the files are written at once and false tells of a
// failure.
bool Save_Auction_Items(Context& ctx, bool BackUp);

// A save for a caller that must know its outcome before it goes on (it reads the list again, or
// takes its change back when the file could not take it): waits for the writer, without
// processing events. False when the save failed, reported as above.
bool SaveItemListNow(Context& ctx, bool BackUp);

// Waits, without processing events, until every save handed to the list writer is on the disk
// or reported: before the list file is read or replaced otherwise, and at the program's end.
void FinishListSaves(Context& ctx);

// At start-up: a program folder in which the item list cannot be written is reported as a
// failed save is. True when the folder takes files.
bool CheckProgramFolder(Context& ctx);

// Sorts items 1..ItemCount by end time, stably: ended items first, equal end times in their
// order, items whose end time cannot be read last.
void Sort_Auction_Items(Context& ctx);

// Writes an empty list as a save writes it (record 0 with the count "0"), mode 0600.
bool WriteEmptyItemList(const QString& path, QString* error);

// The index of the first item whose ItemNum equals INum exactly, or 0.
int FindItemIndex(Context& ctx, const QString& INum);
