#pragma once

#include <QString>

struct Context;

// An item number is a run of the digits 0-9 and nothing else, so it goes into an address as it
// stands and names a file of "Saved Items" safely.
bool IsItemNumber(const QString& text);

// The address of an item's page on the item-page host.
QString ItemPageUrl(const Context& ctx, const QString& itemNum);

// Writes the page copy "Saved Items/<itemNum>.html": the page in the ANSI code page and a line
// end, replacing an older copy. False when it could not be written; callers carry on.
bool WriteSavedPage(Context& ctx, const QString& itemNum, const QString& page);

// Adds the item whose number stands in ItemNumBox to the current category for CurrentUser:
// fetches and parses its page, appends, sorts and saves the list, keeps the page copy and
// rebuilds the grid. Every refusal and failure is reported on the status line.
void Add_Auction_Item(Context& ctx);
