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
// A high bid or maximum that cannot be read as an amount gives no standing at all.
void Update_Bid_Status(Context& ctx, int Index, int Row, bool Alert);

// An amount as the site writes it and the bid dialog stores it ("." decimal sign, "," between
// thousands) in every locale, in ten-thousandths, as a currency value holds it; nothing when the
// text is not an amount.
std::optional<qint64> ReadCurrencyAmount(const Context& ctx, const QString& text);

// Start-up: the six row colours and GridColor from the settings, each with its default when
// missing or unreadable.
void LoadRowColours(Context& ctx);
