#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct Context;

// The fixed colour of a change mark (orange).
inline constexpr quint32 kChangeMarkColor = 33023;
// AuctionItem::ChangeFlags bits, written by the refresh.
namespace ChangeFlag {
inline constexpr int EndTime = 1;
inline constexpr int BidCount = 2;
inline constexpr int HighBid = 4;
} // namespace ChangeFlag

// Colours columns 1 to 5 of grid row Row by how the user's bid on item Index stands (high
// bidder, maximum still beats the price, outbid) and marks the cells changed at the last refresh
// and the end-time cell of an ended auction. Row 0: the item is not shown, nothing is coloured.
// With Alert, an item with a maximum bid that is outbid before its end gets one warning: status
// line, "Alert" sound when sounds are on, BidStatus "OutBid" and a save of the list.
// A high bid or maximum that does not read whole in the form it was written in gives no standing
// at all: no colour, no warning. An auction whose end is recorded ("Completed") shows no bid as
// still set.
void Update_Bid_Status(Context& ctx, int Index, int Row, bool Alert);

// How an amount is written: digits, optionally grouped in threes by Group, then Decimal, then
// exactly two digits.
struct AmountForm {
    QChar Group;
    QString Decimal;
};
// The form of an amount taken from a page (HighBid, MinBid): the price reader writes it in the
// user's number format, DecimalSep and the first character of ThousandsSep ("," when empty).
AmountForm PageAmountForm(const Context& ctx);
// The form the bid dialog stores a maximum bid in, in every locale: "," and ".".
AmountForm DialogAmountForm();
// The amount in cents when the whole text has the form; nothing otherwise, so that an amount
// written in another locale's form is never read as a different amount. One pass over the text.
std::optional<qint64> ReadAmount(const QString& text, const AmountForm& form);

// Start-up: the six row colours and GridColor from the settings, each with its default when
// missing or unreadable.
void LoadRowColours(Context& ctx);
