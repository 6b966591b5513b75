#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

// The item numbers of an item list file ("Auction Items.dat" or its backup), for the programs
// that link only the platform: the uninstaller and the start's clean-up need to know which pages
// of "Saved Items" are the program's, not the whole items.
namespace ItemListNumbers {

// The ItemNum of every counted record, in the file's order; nothing when the file is not as a
// save writes it (a header that is not a plain count, a record cut short, fewer or more
// records than the count, bytes after them).
std::optional<QStringList> read(const QByteArray& bytes);

// The same, of a file; nothing when it is missing or cannot be read.
std::optional<QStringList> readFile(const QString& path);

// The names an item's pages take in "Saved Items": its page and its bid-reply page.
QStringList pageNames(const QString& itemNum);

} // namespace ItemListNumbers
