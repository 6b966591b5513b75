#pragma once

#include "items/AuctionItem.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The byte form of the item list file: records back to back, each the 23 members in order;
// a text is a 16-bit little-endian byte count and its Windows-1252 bytes, BidLead 4 bytes,
// AutoDial and IntelliBid 2 bytes each, all little-endian. Record 0's ItemNum is the count.
namespace ItemListFormat {

constexpr int kMaxTextBytes = 65535;
constexpr int kMaxItems = 32767;

// Appends one record. A text longer than the count can say is cut (one byte per character).
void appendRecord(QByteArray& out, const AuctionItem& item);

// The whole file: every element of items, as they stand (the caller fills record 0).
QByteArray encode(const AuctionItemList& items);

// The count a header text stands for: its leading number, rounded half to even; the empty
// text is 0. Nothing when the text has no leading number or the count is outside 0..32767.
std::optional<int> headerCount(const QString& text);

// Replaces items by records 0..count of a file. Members beyond the end of the bytes read as
// empty and zero; bytes after the last counted record are ignored. False, with items left as
// they were, when the header cannot be read (its ItemNum cut short, or headerCount refuses it).
bool decode(const QByteArray& bytes, AuctionItemList& items);

} // namespace ItemListFormat
