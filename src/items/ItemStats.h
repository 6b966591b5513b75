#pragma once

#include "items/PageLocale.h"

#include <QString>

struct Context;

// Readers of an item's figures from its plain text (ItemPlainText). Each figure is found after a
// fixed marker within a fixed window; a figure that is not there reads as the empty text.

// The figures of one page.
struct ItemStats {
    QString ParsedBids;
    QString ParsedHighBidder;
    QString ParsedHighBid;
    QString ParsedConvAmt;
    QString ParsedMinBid;
    QString ParsedSeller;
    qint32 ScanPos = 0; // where the last price read left off
};
ItemStats ReadItemStats(const QString& plainText, const PageLocale& locale);

// The bid count after "History:", or "Purchases" / "Winning bidders list" when one of them
// follows it closely; empty when none.
QString GetNumBid(const QString& plainText);
// The digits after "Quantity:"; empty when none.
QString GetQty(const QString& plainText);
// The high bidder's user ID: the text after a bidder marker up to a "(" that holds a feedback
// number or "private"; empty when none.
QString GetHighBidder(const QString& plainText);
// The user ID on the line after "Seller information", up to its "("; empty when none.
QString GetSeller(const QString& plainText);
// The current bid as currency letters, a blank and the amount ("US 1,234.56" in the user's
// number format); empty when the page has no amount.
QString GetCurBid(const QString& plainText, const PageLocale& locale, qint32& ScanPos);
// The "Approximately ..." line of a foreign-currency bid; empty when none.
QString GetConvAmt(const QString& plainText, const PageLocale& locale);
// The amount of the last bid box's "(Enter ... or more)"; empty when none.
QString GetMinBid(const QString& plainText, const PageLocale& locale, qint32& ScanPos);
// The first amount with two decimals at or after SP (1-based), in the user's number format,
// with its currency letters in front when withCurrency is set; empty when none. Leaves in
// ScanPos the position just before the amount (before the letters when withCurrency), 0 when
// there is none.
QString GetPrice(const QString& plainText, const PageLocale& locale, qint32 SP, bool withCurrency,
                 qint32& ScanPos);

// The same over PagePlainText (filled by ParseHTML), in the context's locale, leaving their
// position in ScanPos. GetItemStats fills ParsedBids, ParsedHighBidder, ParsedHighBid,
// ParsedConvAmt, ParsedMinBid and ParsedSeller.
void GetItemStats(Context& ctx);
QString GetNumBid(Context& ctx);
QString GetQty(Context& ctx);
QString GetHighBidder(Context& ctx);
QString GetSeller(Context& ctx);
QString GetCurBid(Context& ctx);
QString GetConvAmt(Context& ctx);
QString GetMinBid(Context& ctx);
QString GetPrice(Context& ctx, qint32 SP, bool withCurrency);
