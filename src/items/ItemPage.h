#pragma once

#include "items/ItemStats.h"
#include "items/PageLocale.h"

#include <QString>

// What an item page tells, read in one go: its plain text, then its title and its figures (the
// members of ItemStats).
struct ItemPage : ItemStats {
    // The page has a head marker (ParseHTML): nothing else is read from one without.
    bool IsItemPage = false;
    // "OK", or kDateTitleError when the title does not read (GetItemDateTitle).
    QString DateTitle;
    QString PagePlainText;
    QString ParsedTitle;
    QString ParsedEndTime;
    qint64 ParsedEndUtcMs = 0;
};

// Reads an item page as the refresh, the add and the final result take it.
ItemPage ReadItemPage(const QString& page, const PageLocale& locale);
