#pragma once

#include <QString>
#include <optional>

struct Context;

// Readers of the bid review reply. The key readers scan the raw HTML; the minimum-bid reader
// renders the page to plain text (PagePlainText). All leave their last position in ScanPos.

// The value of the form field named by the marker after "MakeBid": the first occurrence of
// the marker with a "value" at most 10 characters after its start; quoted, or up to the
// tag's end. A quoted value without its closing quote is the empty text. Nothing when the
// page has no such field.
std::optional<QString> FormFieldValue(Context& ctx, const QString& page, const QString& marker);

// The bid key; else, on a page without a stated minimum bid, the text between "<KEY>" and
// "</KEY>"; else the empty text.
QString FindBidKey(Context& ctx, const QString& page);
// The pass value, or the empty text.
QString FindPassKey(Context& ctx, const QString& page);
// The amount after "Your bid must be at least": digits and commas before the first point,
// the point and two decimal digits ("1,250.00"); empty when there is none.
QString GetValMinBid(Context& ctx, const QString& page);
