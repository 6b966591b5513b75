#pragma once

#include <QString>
#include <optional>

struct Context;
class TransferChannel;

// A request for the page-download channel: a GET, or a form POST when a body is given.
struct PageRequest {
    explicit PageRequest(QString address) : url(std::move(address)) {}
    PageRequest(QString address, QString body) : url(std::move(address)), formBody(std::move(body)) {}

    // Runs in the user's site session (their cookies only); the empty user: nobody's, no cookies.
    PageRequest& asUser(const QString& who) {
        user = who;
        return *this;
    }
    PageRequest& asNobody() { return asUser(QString()); }
    // Ends the exchange at this in all when the session's own limit is longer.
    PageRequest& limitedTo(int ms) {
        exchangeLimitMs = ms;
        return *this;
    }

    QString url;
    std::optional<QString> formBody;
    // Unset: the current user's session.
    std::optional<QString> user;
    int exchangeLimitMs = 0;
};

// Holds a busy flag set for a scope and gives back the value it found, so an operation that runs
// nested inside another's wait does not clear the other's flag. DLBusy is held with a Lease.
class FlagHold {
public:
    explicit FlagHold(bool& flag) : flag_(flag), found_(flag) { flag_ = true; }
    ~FlagHold() { release(); }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

    // Ends the hold before the scope does.
    void release() {
        if (held_) flag_ = found_;
        held_ = false;
    }

private:
    bool& flag_;
    bool found_;
    bool held_ = true;
};

namespace PageChannel {

// The page channel's busy state (DLBusy) for an operation that uses the channel for one item or
// one sign-in: set while the lease is held and given back as found when it ends, so an operation
// nested inside another's wait does not clear the other's. The only writer of DLBusy.
class Lease {
public:
    explicit Lease(Context& ctx);
    ~Lease() { release(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // The lease of the request reserve() held the channel for; it takes the reservation over
    // and leaves the channel free when it ends.
    static Lease reserved(Context& ctx);

    // Ends the lease before the scope does.
    void release();

private:
    Lease(bool& flag, bool found);

    bool& flag_;
    bool found_;
    bool held_ = true;
};

// Holds the channel, from a scheduler tick, for the final-result check the dispatcher runs
// later: leased from now until that check's lease (Lease::reserved) ends. Only on a channel
// that mayDispatch() gives.
void reserve(Context& ctx);

// Who may use the page channel now.
// An operation for one item or one sign-in holds a lease (DLBusy).
bool leased(const Context& ctx);
// Leased, or a run over many items holds the channel (Updating): the busy guard of commands.
bool busy(const Context& ctx);
// A sign-in runs, or an exchange is on the channel or its reply not taken yet: nobody may send
// now, whatever they hold. A sign-in does not start then.
bool taken(const Context& ctx);
// Neither busy nor taken: a sign-in may start from a timer tick, a command may start a download.
bool idle(const Context& ctx);
// The dispatcher may hand the channel a request: it is not busy and no request waits in the
// dispatcher's slot.
bool mayDispatch(const Context& ctx);
// A refresh, a one-item refresh or an import runs: what the update buttons stop.
bool stoppableRun(const Context& ctx);

// The busy refusals of commands, each with its one status text: true, with
// "Busy, Download In Progress...." when held...
bool refuseAsBusy(Context& ctx, bool held);
// ...which for most commands is while the channel is busy()...
bool refuseWhileBusy(Context& ctx);
// ...and with "Please Try Later! A Bid is Pending...." while a bid is pending or a bid channel runs.
bool refuseWhileBidPending(Context& ctx);

// Creates the page channel ITCUpdate and the bid channels ITC1..ITC4 on the context's
// network session and connects the page channel to its state handler.
void openChannels(Context& ctx);

// The one requester of the page channel. Clears PageText and DLDone, sends the request and
// waits, processing events, until DLDone; returns the page (PageText), empty when none came.
// One channel, one exchange: while another requester's exchange runs, or its reply has not
// been taken yet, nothing is sent, nothing is awaited, that exchange's PageText and DLDone
// are left alone, and the result is empty (PageText then is not this requester's).
// The operation around it holds a Lease, or Updating for a run over many items.
QString fetch(Context& ctx, const PageRequest& request);

// fetch(), with the HTTP status of the reply in status (0 when no reply came or it has none).
QString fetch(Context& ctx, const PageRequest& request, int& status);

// What fetch() brought, and why it brought no usable page.
struct Fetched {
    QString page;
    int status = 0;
    // Empty when a reply with a 2xx status came; else the connection's error in words, or the
    // reply's HTTP status.
    QString failure;
};
Fetched fetchPage(Context& ctx, const PageRequest& request);

// Why the channel's last exchange brought no usable reply, in words for the log: the
// connection's error, or an HTTP status outside 2xx with its reason phrase; empty otherwise.
QString failureOf(const TransferChannel& channel);

// fetchItemPage, the reader of item pages, is an items operation (items/AddItem.h).

// Ends the running exchange as a failure; the waiting requester resumes with an empty page.
void cancel(Context& ctx);

// Longest a requester waits for DLDone; the channel ends every exchange well before it.
qint64 waitLimitMs(const Context& ctx);

} // namespace PageChannel

// The page channel's state handler: 11 the exchange failed, 12 the reply is complete.
void ITCUpdate_StateChanged(Context& ctx, int State);

// Reads a whole address and returns its text; blocks and processes no events. Empty when the
// read fails in any way, an HTTP error status included.
QString OpenURL(Context& ctx, const QString& url);
