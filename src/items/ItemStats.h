#pragma once

#include <QString>

struct Context;

// Readers of an item's figures from PagePlainText (filled by ParseHTML). Each figure is found
// after a fixed marker within a fixed window; a figure that is not there reads as the empty text.

// Fills ParsedBids, ParsedHighBidder, ParsedHighBid, ParsedConvAmt, ParsedMinBid, ParsedSeller.
void GetItemStats(Context& ctx);

// The bid count after "History:", or "Purchases" / "Winning bidders list" when one of them
// follows it closely; empty when none.
QString GetNumBid(Context& ctx);
// The digits after "Quantity:"; empty when none.
QString GetQty(Context& ctx);
// The high bidder's user ID: the text after a bidder marker up to a "(" that holds a feedback
// number or "private"; empty when none.
QString GetHighBidder(Context& ctx);
// The user ID on the line after "Seller information", up to its "("; empty when none.
QString GetSeller(Context& ctx);
// The current bid as currency letters, a blank and the amount ("US 1,234.56" in the user's
// number format); empty when the page has no amount.
QString GetCurBid(Context& ctx);
// The "Approximately ..." line of a foreign-currency bid; empty when none.
QString GetConvAmt(Context& ctx);
// The amount of the last bid box's "(Enter ... or more)"; empty when none.
QString GetMinBid(Context& ctx);
// The first amount with two decimals at or after SP (1-based), in the user's number format,
// with its currency letters in front when withCurrency is set; empty when none. Leaves in
// ScanPos the position just before the amount (before the letters when withCurrency), 0 when
// there is none.
QString GetPrice(Context& ctx, qint32 SP, bool withCurrency);
