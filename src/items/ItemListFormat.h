#pragma once

#include "AuctionItem.h"

#include <QByteArray>
#include <QString>
#include <functional>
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

// How a readable file differs from one the program writes.
enum class Damage {
    None,
    ExtraBytes, // bytes after the last counted record (ignored)
    Short,      // the file ends before the count's last record
    CutRecord,  // a record (the header included) ends inside its members
};

// Replaces items by record 0 and the whole records the header counts: the list is as long as
// the records that are there, so it may hold fewer items than the header says. A record cut
// short is kept with the members read whole (the rest empty and zero) when its ItemNum is
// whole, else dropped. Bytes after the last counted record are ignored. False, with items left
// as they were, when the header cannot be read (its ItemNum cut short, or headerCount refuses
// it). damage, when given, says whether and how the file was damaged.
// each, when given, is called for every item kept, as soon as it is read.
bool decode(const QByteArray& bytes, AuctionItemList& items, Damage* damage = nullptr,
            const std::function<void(const AuctionItem&)>& each = {});

} // namespace ItemListFormat
