#pragma once

#include <QString>

// The status line's answers to a command that must wait, each written once.
namespace BusyText {

// The page channel is busy: a page exchange or a run over many items is in progress.
inline QString downloadInProgress() {
    return QStringLiteral("Busy, Download In Progress....");
}

// A bid is near or a bid channel runs.
inline QString bidPending() {
    return QStringLiteral("Please Try Later! A Bid is Pending....");
}

// Work that was asked for and goes once the bid on the item is done.
inline QString waitingForBid(const QString& itemNum) {
    return QStringLiteral("Waiting for the Bid on Item ") + itemNum + QStringLiteral("....");
}

} // namespace BusyText
