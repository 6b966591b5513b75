#pragma once

#include "Context.h"

#include <QString>
#include <QStringList>
#include <optional>

// The dispatcher's slot in words, for the tests' comparisons: empty, "DoAddItem 5030",
// "DoUpdateItems", "DoUpdateItems end 6001", "DoUpdateItems resumed after 2", "DoUpdateBid".
inline QString slotText(const std::optional<Dispatch::Request>& slot) {
    if (!slot) return {};
    using Job = Dispatch::Request::Job;
    switch (slot->job) {
    case Job::DoAddItem:
        return QStringLiteral("DoAddItem ") + slot->addItemNum;
    case Job::DoUpdateBid:
        return QStringLiteral("DoUpdateBid");
    case Job::DoUpdateItems: {
        QStringList words{QStringLiteral("DoUpdateItems")};
        if (!slot->endCheckItem.isEmpty()) words << QStringLiteral("end") << slot->endCheckItem;
        if (slot->resume)
            words << QStringLiteral("resumed after") << QString::number(slot->resume->visited.size());
        return words.join(QLatin1Char(' '));
    }
    }
    return QStringLiteral("?");
}
