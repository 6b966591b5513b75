#pragma once

#include "items/PageLocale.h"

#include <QString>

// What an item page tells, read in one go: its plain text, then its title and its figures.
struct ItemPage {
    // The page has a head marker (ParseHTML): nothing else is read from one without.
    bool IsItemPage = false;
    // "OK", or kDateTitleError when the title does not read (GetItemDateTitle).
    QString DateTitle;
    QString PagePlainText;
    QString ParsedTitle;
    QString ParsedEndTime;
    qint64 ParsedEndUtcMs = 0;
    QString ParsedBids;
    QString ParsedHighBidder;
    QString ParsedHighBid;
    QString ParsedConvAmt;
    QString ParsedMinBid;
    QString ParsedSeller;
    qint32 ScanPos = 0;
};

// Reads an item page as the refresh, the add and the final result take it.
ItemPage ReadItemPage(const QString& page, const PageLocale& locale);
