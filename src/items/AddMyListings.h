#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct Context;

// The item numbers of a seller's listings page: the new ones in page order, and how many of the
// numbers found are new and how many are tracked already. A number right after itself (the page
// links each listing twice) is taken once; one that comes again later is taken again.
struct ListingNumbers {
    QStringList newNumbers;
    int newCount = 0;
    int duplicates = 0;
};

// Scans the page for "Item=" (any letter case) followed by digits, also on the next line after
// CR LF. "Item=" with no digits after it names nothing. tracked tells whether a number is in
// the item list.
ListingNumbers ScanListingNumbers(const QString& page, const std::function<bool(const QString&)>& tracked);

// The current user's listings page on the listings host.
QString MyListingsUrl(const Context& ctx);

// File > "Add My Current Listings": fetches the current user's listings, asks whether to add
// the new ones and adds them one by one to the current category. Holds Updating for its whole
// length and GroupAddBusy while adding; either update button stops it after the current add,
// and so does a busy page channel or a bid falling due.
void MnuTitleAddMyListings_Click(Context& ctx);
