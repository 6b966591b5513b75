/*
 * Runs the site requests that share one page channel, one exchange at a time, and keeps the flags
 * that say who holds that channel between exchanges. fetchPage sends on ITCUpdate_ and pumps
 * events until ITCUpdate_StateChanged has filled PageText_ and set DLDone_, or until cancel closes
 * the exchange under it. Leases, run leases and reservations mark longer work as busy; yieldToBid
 * may stop an exchange when no sign-in runs and no holder is firm. openChannels has to run first:
 * until it does, fetchPage answers that the channel is busy.
 */
#include "site/PageChannel.h"

#include "BusyText.h"
#include "Context.h"
#include "OperationLog.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "site/SiteHosts.h"
#include "site/SiteReplies.h"

namespace {
constexpr int kChunkSize = 1024;
// Beyond the channel's own exchange limit: the wait is only a backstop.
constexpr qint64 kWaitMarginMs = 5'000;
} // namespace

site::PageChannel& Context::site() {
    if (!site_) site_ = {new site::PageChannel, [](site::PageChannel* channel) { delete channel; }};
    return *site_;
}

const site::PageChannel& Context::site() const {
    // A const caller can be the first to ask, so this path has to be able to build the channel
    // state too.
    return const_cast<Context*>(this)->site();
}

namespace site {

PageChannel::PageChannel() = default;
PageChannel::~PageChannel() = default;

// Without a network port the channels stay null, which the tests below read as "cannot send". A
// second call replaces the channels, and the old ones are destroyed with their transfers.
void PageChannel::openChannels(Context& ctx) {
    if (!ctx.ports.network) return;
    NetworkSession& session = ctx.network();
    session.setNotice([&ctx](const QString& line) { OpLog::Write(ctx, line); });
    std::unique_ptr<TransferChannel>& page = ctx.site().ITCUpdate_;
    page = std::make_unique<TransferChannel>(session);
    // The channel is its own context object, so the connection goes when the channel does. ctx is
    // held by reference and must outlive it.
    QObject::connect(page.get(), &TransferChannel::stateChanged, page.get(),
                     [&ctx](int state) { ITCUpdate_StateChanged(ctx, state); });
    ctx.bidding.ITC1 = std::make_unique<TransferChannel>(session);
    ctx.bidding.ITC2 = std::make_unique<TransferChannel>(session);
    ctx.bidding.ITC3 = std::make_unique<TransferChannel>(session);
    ctx.bidding.ITC4 = std::make_unique<TransferChannel>(session);
    const qint64 cap = SiteHosts::pageCapBytes(ctx);
    for (TransferChannel* ch : {page.get(), ctx.bidding.ITC1.get(), ctx.bidding.ITC2.get(),
                                ctx.bidding.ITC3.get(), ctx.bidding.ITC4.get()}) {
        ch->setReplyCap(cap);
        // A site's reply trickled to hold the channel ends at the session's pace.
        ch->setPaced(true);
    }
}

// The session's limit plus the margin: 60,000 ms would give 65,000, so the channel's own time-out
// normally ends the exchange first.
qint64 PageChannel::waitLimitMs(const Context& ctx) {
    const qint64 limit =
        ctx.ports.network ? ctx.network().limits().exchangeLimitMs : ExchangeLimits().exchangeLimitMs;
    return limit + kWaitMarginMs;
}

// Events run while this waits, so other code may cancel this exchange or start the next one before
// it resumes. After the wait, shared state is read only once closed() has said that the exchange
// is still this one.
PageChannel::Fetched PageChannel::fetchPage(Context& ctx, const PageRequest& request) {
    Fetched result;
    PageChannel& ch = ctx.site();
    TransferChannel* channel = ch.ITCUpdate_.get();
    // PageExchangeOpen_ outlasts the transfer: it stays set until the requester has copied its
    // reply, so a request made from an event handler in between cannot overwrite PageText_.
    if (!channel || channel->stillExecuting() || ch.PageExchangeOpen_) {
        result.failure = QStringLiteral("The Page Channel Is Busy");
        return result;
    }
    // A refresh running when the program ends asks the site for nothing more.
    if (ctx.pump().isEnding()) {
        result.failure = QStringLiteral("The Program Is Ending");
        return result;
    }

    // Reset before the send, so that a state change arriving during the send call is not wiped
    // out.
    ch.PageText_.clear();
    ch.DLDone_ = false;
    // Only an absent user means CurrentUser; an empty name that was given is used as it is.
    const QString user = request.user.value_or(ctx.settings.CurrentUser);
    channel->setExchangeLimitMs(request.exchangeLimitMs);
    const bool sent = request.formBody ? channel->postForm(request.url, *request.formBody, user)
                                       : channel->get(request.url, user);
    if (!sent) {
        result.failure = InetError::describe(channel->responseCode());
        return result;
    }

    // The serial tells this exchange from a later one. If exchange 7 is cancelled during its wait
    // and 8 is started, PageExchangeOpen_ is true again when 7 resumes, but the serial is 8, so 7
    // knows it is closed.
    const quint64 mine = ++ch.PageExchangeSerial_;
    ch.PageExchangeOpen_ = true;
    auto closed = [&ch, mine] { return ch.PageExchangeSerial_ != mine || !ch.PageExchangeOpen_; };
    bool outlasted = false;
    // closed() is asked again after the wait gives up, because the cancel below must not hit an
    // exchange that belongs to somebody else.
    if (!ctx.pump().waitUntil([&] { return ch.DLDone_ || closed(); }, waitLimitMs(ctx)) && !closed()) {
        channel->cancel();
        ch.DLDone_ = true;
        outlasted = true;
    }
    // Cancelled: whatever PageText and the flags hold now belong to whoever came after.
    if (closed()) {
        result.failure = InetError::describe(InetError::OperationCancelled);
        result.yielded = ch.YieldedExchange_ == mine;
        return result;
    }
    ch.PageExchangeOpen_ = false;
    // With a transport error the status keeps its initial value, so callers do not take an HTTP
    // status from a failed transfer.
    if (!channel->responseCode()) result.status = channel->httpStatus();
    noteReply(ctx, user, ch.PageText_);
    result.page = ch.PageText_;
    // Page and failure can come together: a 404 with a body returns both. Success with no text is
    // turned into a failure below, so an empty failure means there is a page.
    result.failure = outlasted ? InetError::describe(InetError::Timeout) : failureOf(*channel);
    if (result.failure.isEmpty() && result.page.isEmpty())
        result.failure = QStringLiteral("The Reply Is Empty");
    return result;
}

QString PageChannel::fetch(Context& ctx, const PageRequest& request, int& status) {
    Fetched fetched = fetchPage(ctx, request);
    status = fetched.status;
    // A member of a local is not moved on return by itself; the explicit move saves the copy.
    return std::move(fetched.page);
}

QString PageChannel::fetch(Context& ctx, const PageRequest& request) {
    return fetchPage(ctx, request).page;
}

// A transport error goes before the HTTP status. Status 0 counts as no failure, while a 503 gives
// "HTTP Status 503" plus the server's phrase if it sent one; a redirect status left as the final
// answer is a failure too.
QString PageChannel::failureOf(const TransferChannel& channel) {
    if (const int code = channel.responseCode()) return InetError::describe(code);
    const int status = channel.httpStatus();
    if (status == 0 || (status >= 200 && status <= 299)) return {};
    const QString phrase = channel.httpReason();
    return QStringLiteral("HTTP Status ") + QString::number(status) +
           (phrase.isEmpty() ? QString() : QStringLiteral(" ") + phrase);
}

void PageChannel::cancel(Context& ctx) {
    PageChannel& ch = ctx.site();
    if (ch.ITCUpdate_) ch.ITCUpdate_->cancel();
    // The exchange is over for everybody: the requester waiting under the canceller returns
    // empty when it resumes, and the channel is free for the canceller's own requests now.
    if (ch.PageExchangeOpen_) {
        ch.PageExchangeOpen_ = false;
        ch.DLDone_ = true;
    }
}

void PageChannel::discardReply(Context& ctx) {
    ctx.site().PageText_.clear();
}

// Marks the user's session as signed out when a reply turns out to be the sign-in page. Users
// without an entry, or with a negative WelcomedTick, are left alone.
void PageChannel::noteReply(Context& ctx, const QString& user, const QString& page) {
    // Only a session still thought good can go: most replies need no look at their text.
    SiteSessions& sessions = ctx.site().Sessions_;
    const auto it = sessions.Users.find(SiteSessions::key(user));
    if (it == sessions.Users.end() || it->WelcomedTick < 0 || it->SignedOut) return;
    if (SiteReplies::isSignInPage(page)) it->SignedOut = true;
}

// When the channel is taken the scope stays inactive, and its destructor then leaves SignInRunning
// alone; otherwise a refused inner sign-in would clear the flag of the one still running.
PageChannel::SignInScope::SignInScope(Context& ctx) : channel_(ctx.site()) {
    if (taken(ctx)) return;
    channel_.Sessions_.SignInRunning = true;
    active_ = true;
}

PageChannel::SignInScope::~SignInScope() {
    if (active_) channel_.Sessions_.SignInRunning = false;
}

PageChannel::Lease::Lease(Context& ctx, Yield yield) : Lease(ctx.site(), yield) {}

// Leases are counted because they may overlap. With one firm and one yielding lease, Leases_ is 2
// and FirmHolders_ is 1; releasing the yielding one leaves DLBusy_ set and bids still refused.
PageChannel::Lease::Lease(PageChannel& channel, Yield yield)
    : channel_(channel), yields_(yield == Yield::ToBids) {
    ++channel_.Leases_;
    if (!yields_) ++channel_.FirmHolders_;
    channel_.DLBusy_ = true;
}

PageChannel::Lease PageChannel::Lease::reserved(Context& ctx) {
    PageChannel& ch = ctx.site();
    ch.Reserved_ = false;
    return Lease(ch, Yield::ToBids);
}

void PageChannel::Lease::release() {
    // A second release does nothing, so one lease cannot lower the counts twice.
    if (!held_) return;
    held_ = false;
    --channel_.Leases_;
    if (!yields_) --channel_.FirmHolders_;
    channel_.DLBusy_ = channel_.Leases_ > 0 || channel_.Reserved_;
}

PageChannel::RunLease::RunLease(Context& ctx, Yield yield)
    : channel_(ctx.site()), yields_(yield == Yield::ToBids) {
    channel_.Updating_ = true;
    if (!yields_) ++channel_.FirmHolders_;
}

PageChannel::RunLease PageChannel::RunLease::reserved(Context& ctx) {
    // reserveRun() set Updating for this run; taking it over sets it again, for a run whose
    // reservation the scheduler ended meanwhile.
    return RunLease(ctx, Yield::ToBids);
}

void PageChannel::RunLease::release() {
    if (!held_) return;
    held_ = false;
    if (!yields_) --channel_.FirmHolders_;
    // The run's end clears the flag whoever set it: runs do not nest.
    channel_.Updating_ = false;
}

// Holds the channel for work that has not started yet. Reserved_ keeps DLBusy_ set when another
// lease is released meanwhile; a reservation is not a firm holder, so a bid may still take the
// channel.
void PageChannel::reserve(Context& ctx) {
    PageChannel& ch = ctx.site();
    ch.Reserved_ = true;
    ch.DLBusy_ = true;
}

void PageChannel::reserveRun(Context& ctx) {
    ctx.site().Updating_ = true;
}

// Clears only the flag. A RunLease still alive keeps its count in FirmHolders_ until its own
// release.
void PageChannel::endRun(Context& ctx) {
    ctx.site().Updating_ = false;
}

bool PageChannel::yieldsToBid(const Context& ctx) {
    const PageChannel& ch = ctx.site();
    return ch.ITCUpdate_ && !ch.Sessions_.SignInRunning && ch.FirmHolders_ == 0;
}

// True means the bid can send at once, even though the stopped work may still hold its lease and
// leave DLBusy_ or Updating_ set until it unwinds.
bool PageChannel::yieldToBid(Context& ctx) {
    if (!yieldsToBid(ctx)) return false;
    PageChannel& ch = ctx.site();
    if (ch.PageExchangeOpen_ || ch.ITCUpdate_->stillExecuting()) {
        // Only work that yields can hold it now: its exchange ends, its requester returns yielded
        // once the sign-in above it is over, and hands its work back.
        ch.YieldedExchange_ = ch.PageExchangeSerial_;
        OpLog::Write(ctx, QStringLiteral(" - Download Stopped, a Bid Needs the Channel"));
        cancel(ctx);
    }
    return maySend(ctx);
}

bool PageChannel::leased(const Context& ctx) {
    return ctx.site().DLBusy_;
}

// Tells whether work has claimed the channel, perhaps between two requests; taken() tells whether
// an exchange or a sign-in is under way. Either can be true without the other.
bool PageChannel::busy(const Context& ctx) {
    return ctx.site().DLBusy_ || ctx.site().Updating_;
}

bool PageChannel::taken(const Context& ctx) {
    const PageChannel& ch = ctx.site();
    return ch.Sessions_.SignInRunning || ch.PageExchangeOpen_ ||
           (ch.ITCUpdate_ && ch.ITCUpdate_->stillExecuting());
}

// Leaves SignInRunning out, unlike taken(), so a running sign-in does not count against sending.
bool PageChannel::maySend(const Context& ctx) {
    const PageChannel& ch = ctx.site();
    return ch.ITCUpdate_ && !ch.ITCUpdate_->stillExecuting() && !ch.PageExchangeOpen_;
}

bool PageChannel::idle(const Context& ctx) {
    return !busy(ctx) && !taken(ctx);
}

bool PageChannel::mayDispatch(const Context& ctx) {
    return !busy(ctx) && !ctx.bidding.PendingRequest;
}

bool PageChannel::stoppableRun(const Context& ctx) {
    const ItemsState& items = ctx.items;
    return items.GroupAddBusy || ctx.site().Updating_ || items.SingleUpdateBusy;
}

// Returns held unchanged, so a caller can test and report in one step; the status text is touched
// only on a refusal.
bool PageChannel::refuseAsBusy(Context& ctx, bool held) {
    if (held) ctx.MsgLab().setText(BusyText::downloadInProgress());
    return held;
}

bool PageChannel::refuseWhileBusy(Context& ctx) {
    return refuseAsBusy(ctx, busy(ctx));
}

// A transfer running on one of the four bid channels counts as pending even when BidPending is not
// set. The channels are null until openChannels has run.
bool PageChannel::refuseWhileBidPending(Context& ctx) {
    const BiddingState& b = ctx.bidding;
    bool pending = b.BidPending;
    for (const TransferChannel* ch : {b.ITC1.get(), b.ITC2.get(), b.ITC3.get(), b.ITC4.get()})
        pending = pending || (ch && ch->stillExecuting());
    if (pending) ctx.MsgLab().setText(BusyText::bidPending());
    return pending;
}

} // namespace site

void ITCUpdate_StateChanged(Context& ctx, int State) {
    site::PageChannel& ch = ctx.site();
    TransferChannel* channel = ch.ITCUpdate_.get();
    if (!channel) return;
    switch (State) {
    case TransferChannel::StateError:
        if (channel->responseCode() == InetError::NameNotResolved) {
            channel->cancel();
            ctx.MsgLab().setText(QStringLiteral("Error! No Internet Connection!"));
        }
        // PageExchangeOpen_ stays set here, so the waiting fetchPage sees its own exchange end in
        // failure rather than a cancel by somebody else.
        channel->cancel();
        // DLBusy is the requester's: it clears what it set on its own way out.
        ch.DLDone_ = true;
        break;
    case TransferChannel::StateResponseCompleted:
        // Taken when the reply is already complete, so the two ticks span the copying into
        // PageText_, not the time on the network.
        ch.FetchStartTick_ = ctx.clock().monotonicMs();
        ch.PageText_.clear();
        // The reply is already whole in memory: reading it needs no events in between.
        for (QString chunk = channel->getChunk(kChunkSize); !chunk.isEmpty();
             chunk = channel->getChunk(kChunkSize))
            ch.PageText_ += chunk;
        ch.DLDone_ = true;
        ch.FetchEndTick_ = ctx.clock().monotonicMs();
        break;
    default:
        break;
    }
}

// Goes past the page channel: no lease, serial or PageText_ is involved. No network, a failed read
// and an empty page all give the same empty string.
QString OpenURL(Context& ctx, const QString& url) {
    if (!ctx.ports.network) return {};
    const UrlReadResult result = ctx.network().readWholeUrl(url);
    return result.ok() ? result.text : QString();
}
