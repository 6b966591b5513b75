#pragma once

#include <QString>
#include <optional>

struct Context;

// Readers of the bid review reply. The key readers scan the raw HTML; the minimum-bid reader
// renders the page to plain text. None needs the context: what they looked at last is given
// back in a BidPageScan for whoever keeps it.

// Where a reader left off: its last position (ScanPos) and the page rendered (PagePlainText,
// by the minimum-bid reader only).
struct BidPageScan {
    qint32 ScanPos = 0;
    std::optional<QString> PagePlainText;
};

// The value of the form field named by the marker after "MakeBid": the first occurrence of
// the marker with a "value" at most 10 characters after its start; quoted, or up to the
// tag's end. A quoted value without its closing quote is the empty text. Nothing when the
// page has no such field.
std::optional<QString> FormFieldValue(const QString& page, const QString& marker, BidPageScan& scan);

// The bid key; else, on a page without a stated minimum bid, the text between "<KEY>" and
// "</KEY>"; else the empty text.
QString FindBidKey(const QString& page, BidPageScan& scan);
// The pass value, or the empty text.
QString FindPassKey(const QString& page, BidPageScan& scan);
// The amount after "Your bid must be at least": digits and commas before the first point,
// the point and two decimal digits ("1,250.00"); empty when there is none.
QString GetValMinBid(const QString& page, BidPageScan& scan);
QString GetValMinBid(const QString& page);

// What a bid review holds for the bid post.
struct BidReview {
    QString BidKey;  // FindBidKey
    QString PassKey; // FindPassKey
};
BidReview ReadBidReview(const QString& page);

// The same readers leaving their position in ScanPos and the rendered page in PagePlainText.
std::optional<QString> FormFieldValue(Context& ctx, const QString& page, const QString& marker);
QString FindBidKey(Context& ctx, const QString& page);
QString FindPassKey(Context& ctx, const QString& page);
QString GetValMinBid(Context& ctx, const QString& page);
