#pragma once

#include <QString>

struct Context;

// An item number is a run of the digits 0-9 and nothing else, so it goes into an address as it
// stands and names a file of "Saved Items" safely.
bool IsItemNumber(const QString& text);
// The status line's answer to an add of a text that is not an item number.
QString NotAnItemNumberText(const QString& text);

// The address of an item's page on the item-page host.
QString ItemPageUrl(const Context& ctx, const QString& itemNum);

// The reader of item pages: the page channel's fetch with the item page's own checks.
namespace Items {

// An item's page as fetchItemPage gives it.
struct ItemPageReply {
    QString page;    // the item's page; empty when none came or it was refused
    QString refusal; // why a reply was not taken as the page (logged); empty otherwise
    // Why no page came: the refusal, the connection's error in words, or the HTTP status.
    QString failure;
    bool refused = false; // the site answered, but not with this item's page
    bool yielded = false; // the exchange was ended for a bid's sign-in (PageChannel::yieldToBid)
};

// Fetches the page of item itemNum as PageChannel::fetch() does, for every reader of an item page.
// A reply with an HTTP status outside 2xx is refused (an error page can look like the item's, long
// out of date), and so is a page whose title shows another item's number; a page that shows no
// number is taken. Each refusal is logged with its reason.
ItemPageReply fetchItemPage(Context& ctx, const QString& itemNum);

} // namespace Items

// Writes the page copy "Saved Items/<itemNum>.html": the page in the ANSI code page and a line
// end, replacing an older copy. False when it could not be written; callers carry on.
bool WriteSavedPage(Context& ctx, const QString& itemNum, const QString& page);

// Adds item itemNum to the current category for CurrentUser: fetches and parses its page,
// appends, sorts and saves the list, keeps the page copy and rebuilds the grid (the comment
// editor, when the option opens it, is for itemNum). The caller passes the number; the "Item #"
// box is only where the caller shows it. Every refusal and failure is reported on the status line.
// ChannelBusy: the item's mature-items sign-in could not start, as another sign-in or exchange
// holds the page channel, or a bid's sign-in took the channel from the add; nothing was added and
// nothing failed, so the add can be asked again.
enum class AddOutcome { Ended, ChannelBusy };
AddOutcome Add_Auction_Item(Context& ctx, const QString& itemNum);
