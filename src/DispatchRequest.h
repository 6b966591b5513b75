#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <utility>

// Where a refresh stopped when its mature-items sign-in found the page channel taken: the run
// started again goes on from it, skipping the items it visited (by number) and counting on, with
// no second setting of the clock.
struct RefreshResume {
    QSet<QString> visited;
    int read = 0;
    int notRead = 0;
    // The user asked for the run.
    bool manual = false;

    bool operator==(const RefreshResume&) const = default;
};

namespace Dispatch {

// The work the tick that decides it hands to the dispatcher's handler, whole: the handler runs
// what it holds and reads nothing else to know what or which item.
struct Request {
    enum class Job { DoAddItem, DoUpdateItems, DoUpdateBid };
    Job job = Job::DoUpdateItems;
    // DoAddItem: the number to add, as it was asked for.
    QString addItemNum;
    // DoUpdateItems: the one item whose uncertain end the run reads; empty for a refresh.
    QString endCheckItem;
    // DoUpdateItems: where a stopped refresh goes on from; nothing for a run begun anew.
    std::optional<RefreshResume> resume;

    static Request add(const QString& number) { return {Job::DoAddItem, number, {}, std::nullopt}; }
    static Request refresh(std::optional<RefreshResume> from = std::nullopt) {
        return {Job::DoUpdateItems, {}, {}, std::move(from)};
    }
    static Request endCheck(const QString& itemNum) {
        return {Job::DoUpdateItems, {}, itemNum, std::nullopt};
    }
    static Request updateBid() { return {Job::DoUpdateBid, {}, {}, std::nullopt}; }

    bool operator==(const Request&) const = default;
};

} // namespace Dispatch
