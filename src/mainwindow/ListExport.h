#pragma once

#include "AuctionItem.h"

#include <QByteArray>

struct Context;

namespace ListExport {
// The tab-delimited file: a header and one line of ten fields per item (1..count, in list
// order), each line ending in CR LF. A tab, CR or LF inside a value becomes one blank, so an
// item never spills onto a second line. UTF-8 without a byte-order mark.
QByteArray tabDelimited(const AuctionItemList& items, int count);
// The fixed-width file: a padded header, an empty line, then one padded line per item. A value
// as wide as its column or wider is written whole and the rest of its line shifts right.
QByteArray fixedWidth(const AuctionItemList& items, int count);
// Replaces the file by the bytes whole: a temporary file renamed over it. On failure the old
// file stays and error says why.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error);
} // namespace ListExport

// File > Export Item List as > Tab Delimited Text File, and > Text File. The file is replaced
// only by a whole export; a failure says why.
void MnuSubExportTabTextfile_Click(Context& ctx);
void MnuSubExportTextfile_Click(Context& ctx);
