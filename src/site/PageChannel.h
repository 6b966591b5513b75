#pragma once

#include "SiteState.h"

#include <QString>
#include <memory>
#include <optional>

struct Context;
class SiteSession;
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

#ifdef TQ_PAGE_CHANNEL_PROBE
struct PageChannelProbe;
#endif
// The page channel's state handler: 11 the exchange failed, 12 the reply is complete.
void ITCUpdate_StateChanged(Context& ctx, int State);

namespace site {

// The page-download channel ITCUpdate and its state: the reply of the last exchange and the busy
// flags. Its state is written only here and by the site layer's friends; everybody else reads it
// (ctx.site()) and uses it through the operations below.
class PageChannel {
public:
    PageChannel();
    ~PageChannel();
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    // The channel; null until openChannels() made it.
    const TransferChannel* ITCUpdate() const { return ITCUpdate_.get(); }
    // The body of the last reply.
    const QString& PageText() const { return PageText_; }
    // The current exchange has ended, with a reply or with an error.
    bool DLDone() const { return DLDone_; }
    // An operation for one item or one sign-in holds the channel (a Lease).
    bool DLBusy() const { return DLBusy_; }
    // A run over many items holds the channel (a RunLease).
    bool Updating() const { return Updating_; }
    // When reading the last completed reply began and ended (monotonic ms).
    qint64 FetchStartTick() const { return FetchStartTick_; }
    qint64 FetchEndTick() const { return FetchEndTick_; }
    // A requester is between sending its request and taking its reply: nobody else may use
    // the channel meanwhile, even once the reply is in.
    bool PageExchangeOpen() const { return PageExchangeOpen_; }
    // Counts the exchanges.
    quint64 PageExchangeSerial() const { return PageExchangeSerial_; }
    // Each site user's session, and the one sign-in running.
    const SiteSessions& Sessions() const { return Sessions_; }

    // Whether the work holding the channel gives it up to a bid's sign-in (yieldToBid): an add, a
    // one-item refresh, a final result, a run over many items do; a sign-in, the clock's time page
    // and the feedback's exchanges do not.
    enum class Yield { No, ToBids };

    // DLBusy for an operation that uses the channel for one item or one sign-in: set while a lease
    // or the scheduler's reservation (reserve()) is held, clear once none is, so an operation nested
    // inside another's wait does not clear the other's. The only writer of DLBusy.
    class Lease {
    public:
        explicit Lease(Context& ctx, Yield yield = Yield::No);
        ~Lease() { release(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // The lease of the request reserve() held the channel for; it takes the reservation over
        // and leaves the channel free when it ends. It yields to bids.
        static Lease reserved(Context& ctx);

        // Ends the lease before the scope does.
        void release();

    private:
        Lease(PageChannel& channel, Yield yield);

        PageChannel& channel_;
        bool yields_;
        bool held_ = true;
    };

    // Updating for a run over many items (Update All, the listing import): set while the lease
    // is held, clear when it ends. A run does not nest in another: the dispatcher gives none
    // while the channel is busy, and commands refuse.
    class RunLease {
    public:
        explicit RunLease(Context& ctx, Yield yield = Yield::No);
        ~RunLease() { release(); }
        RunLease(const RunLease&) = delete;
        RunLease& operator=(const RunLease&) = delete;

        // The lease of the run reserveRun() held the channel for from the dispatching tick. It
        // yields to bids.
        static RunLease reserved(Context& ctx);

        // Ends the lease before the scope does.
        void release();

    private:
        PageChannel& channel_;
        bool yields_;
        bool held_ = true;
    };

    // Holds SignInRunning for a sign-in's exchanges; refused (active() false) while another runs or
    // the page channel has an exchange, which a sign-in may never be nested in (taken()).
    class SignInScope {
    public:
        explicit SignInScope(Context& ctx);
        ~SignInScope();
        SignInScope(const SignInScope&) = delete;
        SignInScope& operator=(const SignInScope&) = delete;
        bool active() const { return active_; }

    private:
        PageChannel& channel_;
        bool active_ = false;
    };

    // A reply made for the user: the site's sign-in page in it means their session is gone.
    static void noteReply(Context& ctx, const QString& user, const QString& page);

    // Holds the channel, from a scheduler tick, for the final-result check the dispatcher runs
    // later: leased from now until that check's lease (Lease::reserved) ends. Only on a channel
    // that mayDispatch() gives.
    static void reserve(Context& ctx);
    // Holds Updating, from the dispatching tick, for the run the dispatcher starts later; the
    // run takes it over (RunLease::reserved).
    static void reserveRun(Context& ctx);
    // The scheduler stopped the run for a bid (cancel(), CancelUpdate) and waited for it: the
    // channel is no longer the run's, whether or not it has seen the stop yet.
    static void endRun(Context& ctx);

    // Who may use the page channel now.
    // An operation for one item or one sign-in holds a lease (DLBusy).
    static bool leased(const Context& ctx);
    // Leased, or a run over many items holds the channel (Updating): the busy guard of commands.
    static bool busy(const Context& ctx);
    // A sign-in runs, or an exchange is on the channel or its reply not taken yet: nobody may
    // send now, whatever they hold. A sign-in does not start then.
    static bool taken(const Context& ctx);
    // Neither busy nor taken: a sign-in may start from a timer tick, a command may start a
    // download.
    static bool idle(const Context& ctx);
    // The dispatcher may hand the channel a request: it is not busy and no request waits in the
    // dispatcher's slot.
    static bool mayDispatch(const Context& ctx);
    // A refresh, a one-item refresh or an import runs: what the update buttons stop.
    static bool stoppableRun(const Context& ctx);
    // A request sent now goes out: the channel exists, nothing runs on it and no reply waits
    // to be taken. Whatever the leases.
    static bool maySend(const Context& ctx);
    // A bid's sign-in may have the channel now: no sign-in runs and nothing holds it but work
    // that yields to bids (or the scheduler's reservations).
    static bool yieldsToBid(const Context& ctx);
    // A bid's sign-in takes the channel: when yieldsToBid(), the exchange of the work holding it
    // ends at once (its fetch returns yielded) and true; false, with nothing touched, otherwise.
    static bool yieldToBid(Context& ctx);

    // The busy refusals of commands, each with its one status text (BusyText.h): true, with
    // BusyText::downloadInProgress() when held...
    static bool refuseAsBusy(Context& ctx, bool held);
    // ...which for most commands is while the channel is busy()...
    static bool refuseWhileBusy(Context& ctx);
    // ...and with BusyText::bidPending() while a bid is pending or a bid channel runs.
    static bool refuseWhileBidPending(Context& ctx);

    // Creates the page channel ITCUpdate and the bid channels ITC1..ITC4 on the context's
    // network session and connects the page channel to its state handler.
    static void openChannels(Context& ctx);

    // What a fetch brought, and why it brought no usable page.
    struct Fetched {
        QString page;
        int status = 0;
        // Empty when a reply with a 2xx status came; else the connection's error in words, or
        // the reply's HTTP status.
        QString failure;
        // The exchange was ended for a bid's sign-in (yieldToBid): the work gives way, and is
        // asked for again, rather than failing.
        bool yielded = false;
    };

    // The one requester of the page channel. Clears PageText and DLDone, sends the request and
    // waits, processing events, until DLDone; gives back the reply. One channel, one exchange:
    // while another requester's exchange runs, or its reply has not been taken yet, nothing is
    // sent, nothing is awaited, that exchange's PageText and DLDone are left alone, and the
    // reply is empty with its reason. The operation around it holds a Lease or a RunLease.
    static Fetched fetchPage(Context& ctx, const PageRequest& request);
    // fetchPage()'s page, empty when none came.
    static QString fetch(Context& ctx, const PageRequest& request);
    // ...with the HTTP status of the reply in status (0 when no reply came or it has none).
    static QString fetch(Context& ctx, const PageRequest& request, int& status);

    // Why the channel's last exchange brought no usable reply, in words for the log: the
    // connection's error, or an HTTP status outside 2xx with its reason phrase; empty otherwise.
    static QString failureOf(const TransferChannel& channel);

    // Ends the running exchange as a failure; the waiting requester resumes with an empty page.
    static void cancel(Context& ctx);

    // The reply is not to be read as the requester's page (PageText emptied).
    static void discardReply(Context& ctx);

    // Longest a requester waits for DLDone; the channel ends every exchange well before it.
    static qint64 waitLimitMs(const Context& ctx);

private:
    friend class ::SiteSession;
#ifdef TQ_PAGE_CHANNEL_PROBE
    // The tests' probe (tests/fakes): only the tests' build sets the switch, so no other file can
    // befriend itself by defining a probe.
    friend struct ::PageChannelProbe;
#endif
    friend void ::ITCUpdate_StateChanged(Context& ctx, int State);

    std::unique_ptr<TransferChannel> ITCUpdate_;
    QString PageText_;
    bool DLDone_ = false;
    bool DLBusy_ = false;
    bool Updating_ = false;
    // What DLBusy stands for: the leases held and the scheduler's reservation; and how many
    // leases and run leases held do not yield to bids.
    int Leases_ = 0;
    bool Reserved_ = false;
    int FirmHolders_ = 0;
    // The exchange a bid's sign-in ended (its serial); 0: none.
    quint64 YieldedExchange_ = 0;
    qint64 FetchStartTick_ = 0;
    qint64 FetchEndTick_ = 0;
    bool PageExchangeOpen_ = false;
    SiteSessions Sessions_;
    // A requester whose exchange was cancelled (and perhaps followed by another one meanwhile)
    // returns empty and leaves the channel's state alone.
    quint64 PageExchangeSerial_ = 0;
};

} // namespace site

using site::PageChannel;

// Reads a whole address and returns its text; blocks and processes no events. Empty when the
// read fails in any way, an HTTP error status included.
QString OpenURL(Context& ctx, const QString& url);
