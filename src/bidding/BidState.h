#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>

struct Context;

// What one bid channel remembers of its last request. The item is named by its number and the
// request generation it was sent under, since the list is sorted, shortened and reloaded while a
// reply is on its way; ChanItem is only the index it had when the request went out.
struct BidChannel {
    qint16 ChanItem = 0;
    QString ChanItemNum;
    quint32 ChanGen = 0;
    QString ChanMode; // "Validating Bid", "Placing Bid", or empty before the first request
    QString ChanReply;
};

// The engine's bookkeeping for one item, by item number: the request generation (bumped by every
// validation and by a reset from the bid dialog, so an older reply is recognised) and the retry
// counts that keep a failing item from being stuck or retried without end.
struct BidTrack {
    quint32 Gen = 0;
    int ValFailures = 0;
    int PostFailures = 0;
    bool AdultRetried = false;
    int ResultTries = 0;
    qint64 ResultNextTick = 0; // monotonic ms before which no further final-result read is made
};

// The texts the bid set-up dialog shows while it is open (BidFormOpen); the channels write the
// outcome of a manual validation here and the dialog reads them.
struct BidFormLabels {
    bool ManualFrameVisible = false;
    bool AutoInc = false;
    std::array<bool, 3> ValStatusVisible{true, false, false}; // ValStatusBox/ValStatusLab 0..2
    QString ElaspedTime;
    QString MaxBidAmt;
    QString MinBidLab;
};

// The final values read from an item page.
struct FinalItemStats {
    QString HighBid;
    QString NumBids;
    QString HighBidder;
};

// The engine's calls into item tracking and the grid, and the ports for what is built later
// (clock synchronisation, the dial-up pass). Defaults do nothing; the program installs the real
// operations and tests script them.
struct BidEngineLinks {
    // Encodes a value for an address or a form body.
    std::function<QString(const QString&)> URLEncode = [](const QString& v) {
        return QString::fromLatin1(QUrl::toPercentEncoding(v));
    };
    // Signs the bid user in; waits processing events.
    std::function<bool(Context&, const QString& user)> BidSignIn = [](Context&, const QString&) {
        return false;
    };
    // The mature-items sign-in: true when it answered "Yes".
    std::function<bool(Context&)> AdultSignIn = [](Context&) { return false; };
    std::function<bool(const QString& page)> ChkAdultLoginTitle = [](const QString&) { return false; };
    std::function<QString(Context&, const QString& page)> FindBidKey = [](Context&, const QString&) {
        return QString();
    };
    std::function<QString(Context&, const QString& page)> FindPassKey = [](Context&, const QString&) {
        return QString();
    };
    std::function<QString(Context&, const QString& page)> GetValMinBid = [](Context&, const QString&) {
        return QString();
    };
    // Renders and parses an item page; nothing when the page cannot be rendered.
    std::function<std::optional<FinalItemStats>(Context&, const QString& page)> ReadItemStats =
        [](Context&, const QString&) { return std::optional<FinalItemStats>(); };
    // Grid: colour the item's row as validated; show the item's final values in its row.
    std::function<void(Context&, int index)> ShowValidated = [](Context&, int) {};
    std::function<void(Context&, int index)> ShowFinalResult = [](Context&, int) {};
    std::function<void(Context&)> Load_ItemGrid = [](Context&) {};
    // The dispatcher's work.
    std::function<void(Context&)> Add_Auction_Item = [](Context&) {};
    std::function<void(Context&)> UpdateItems;
    // Ports for later: the clock synchronisation and the automatic dial-up pass (true: end the tick).
    std::function<void(Context&)> SetSysClock = [](Context&) {};
    std::function<bool(Context&)> DialPass = [](Context&) { return false; };
};
