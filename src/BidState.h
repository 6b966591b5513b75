#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <limits>
#include <optional>
#include <vector>

struct Context;

// The bid states an item passes through, as stored in BidStatus.
namespace BidStatusText {
inline const QString kBidPending = QStringLiteral("BidPending");
inline const QString kValidating = QStringLiteral("Validating Bid");
inline const QString kValidated = QStringLiteral("Bid Validated");
inline const QString kPlacing = QStringLiteral("Placing Bid");
inline const QString kPlaced = QStringLiteral("Bid Placed");
inline const QString kValFailed = QStringLiteral("Validation Failed");
} // namespace BidStatusText

// What one bid channel remembers of its last request. The item is named by its number and the
// request generation it was sent under, since the list is sorted, shortened and reloaded while a
// reply is on its way.
struct BidChannel {
    QString ChanItemNum;
    quint32 ChanGen = 0;
    QString ChanMode; // "Validating Bid", "Placing Bid", or empty before the first request
    QString ChanUser; // whose site session the request ran in
    // The program-clock instant the request ends at, whatever the site does: a review at its
    // bid's moment, a post at the auction's end; nothing: the transfer's own limits alone.
    std::optional<qint64> ChanDeadlineUtc;
    // The request was ended at its deadline.
    bool ChanOverdue = false;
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
    // The final result, due, was logged as waiting; cleared when its read is dispatched.
    bool ResultWaitLogged = false;
    // Final-result reads made ahead of an IntelliBid member's post, and how many of them gave no
    // result; they count against none of ResultTries.
    int AheadReads = 0;
    int AheadMisses = 0;
    // The last try of the validation (program clock), and why the last failed try failed and on
    // which channel (0: none), for the failure texts when the bid is given up.
    qint64 ValTryUtc = 0;
    QString ValLastError;
    int ValLastChannel = 0;
};

// When the scheduler's tick may next act on one item: the program-clock instant from which one of
// its rules can (QINT64_MIN: at once; QINT64_MAX: not while the item stays as it is), with the
// item's values it was worked out from. The texts are held, so the same text data means the same
// text: another item at the index, a new end, state or user work it out again.
struct ScanDue {
    QString ItemNum;
    QString EndTime;
    QString BidStatus;
    QString BidUser;
    qint32 BidLead = 0;
    qint16 AutoDial = 0;
    bool EndChecked = false;
    bool EndFromPage = false;
    qint64 EndUtcMs = 0;
    qint64 AtUtcMs = std::numeric_limits<qint64>::min();
};

// The due moments by item index, and the clock and locale values they were worked out under.
struct ScanDueTable {
    std::vector<ScanDue> Items;
    qint64 SkewMs = 0; // program clock less the monotonic count
    quint32 EndGeneration = 0;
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
