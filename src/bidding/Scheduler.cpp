#include "bidding/Scheduler.h"

#include "BusyText.h"
#include "Context.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "bidding/BidChannels.h"
#include "bidding/ClockSync.h"
#include "bidding/DialPass.h"
#include "bidding/Dispatch.h"
#include "bidding/FinalResult.h"
#include "items/AddItem.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemRefresh.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/StatusLine.h"
#include "site/AdultLogin.h"
#include "site/PageChannel.h"
#include "site/SignIn.h"
#include "site/SiteSession.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

using namespace BidStatusText;

void enableRequestHandler(Context& ctx) {
    if (ctx.bidding.RequestHandler) ctx.bidding.RequestHandler->setEnabled(true);
}

// What one tick found due for the dispatcher: the item of a final result or a partner's read
// (0: none), and the item of an end check.
struct TickFinds {
    int result = 0;
    int partner = 0;
    int member = 0;
    QString endCheck;
    bool bidsOnly = false;
    bool tickEnded = false;
};

void startNext(Context& ctx, const TickFinds& found);

constexpr qint64 kDueNow = std::numeric_limits<qint64>::min();
constexpr qint64 kDueNever = std::numeric_limits<qint64>::max();
// The program clock moved against the monotonic count by more than this: a step (the offset set,
// the machine's clock stepped), not the jitter of two reads.
constexpr qint64 kClockStepMs = 100;

// The same text: the same data (the due table holds the text, so its data is never reused).
bool sameText(const QString& a, const QString& b) {
    return a.data_ptr().data() == b.data_ptr().data() && a.size() == b.size();
}

// The states whose rules follow the state and the other items and channels, not the clock.
bool stateDriven(const QString& status) {
    return status == kBidPending || status == kValidating || status == kValidated || status == kPlacing;
}

// The earliest program-clock instant from which a rule of the tick can act on the item as it
// stands: the sign-in ahead of its review, its two-minute window (the review, the post, the
// close come after it), the end check of an uncertain end, a placed bid's watch for its final
// result (its read comes after); at once in a state that follows more than the clock, and for
// an item that dials.
qint64 dueMoment(const Context& ctx, const AuctionItem& item) {
    const QString& st = item.BidStatus;
    if (stateDriven(st) || item.AutoDial == 1) return kDueNow;
    const bool result = st == kPlaced || st == kValFailed;
    if (item.BidLead < 1 && !result) return kDueNever;
    const EndInstant& end = General::ItemEnd(ctx, item);
    if (!end.known) return kDueNever;
    qint64 at = result ? end.utcMs - qint64(Scheduler::kResultWatch) * 1000 : kDueNever;
    if (item.BidLead < 1) return at;
    const qint64 lead = qint64(item.BidLead) * 1000;
    const qint64 window = end.utcMs - lead - qint64(Scheduler::kWarningLead) * 1000;
    at = std::min(at, window);
    if (st.isEmpty() && !item.BidUser.trimmed().isEmpty())
        at = std::min(at,
                      end.utcMs - lead - qint64(Scheduler::kValidateLead) * 1000 - Scheduler::kSignInAheadMs);
    if (end.uncertain && !end.fromPage) at = std::min(at, window - Scheduler::kEndCheckAheadMs);
    return at;
}

// The program clock's now for a pass over the items. Due moments are program-clock instants, so
// a step of the clock moves none of them; still, after a step (or new locale values) every one
// is worked out again, so nothing read under the old clock stays.
qint64 dueClock(Context& ctx) {
    ScanDueTable& table = ctx.bidding.ScanDues;
    const Clock& clock = ctx.clock();
    const qint64 now = clock.nowUtcMs();
    const qint64 skew = now - clock.monotonicMs();
    if (std::abs(skew - table.SkewMs) > kClockStepMs || table.EndGeneration != ctx.items.EndReadGeneration) {
        table.Items.clear();
        table.SkewMs = skew;
        table.EndGeneration = ctx.items.EndReadGeneration;
    }
    return now;
}

// The entry still belongs to the item as it stands: no other item at its index, and the same
// end, lead, state, user and dial flag.
bool sameItem(const ScanDue& due, const AuctionItem& item) {
    return sameText(due.ItemNum, item.ItemNum) && sameText(due.EndTime, item.EndTime) &&
           due.BidLead == item.BidLead && sameText(due.BidStatus, item.BidStatus) &&
           sameText(due.BidUser, item.BidUser) && due.AutoDial == item.AutoDial &&
           due.EndChecked == item.End.checked && due.EndFromPage == item.End.fromPage &&
           due.EndUtcMs == item.End.utcMs;
}

void workOut(const Context& ctx, ScanDue& due, const AuctionItem& item) {
    // Worked out first: it may read the end, which the entry then records as read.
    const qint64 at = dueMoment(ctx, item);
    due = ScanDue{item.ItemNum,  item.EndTime,     item.BidStatus,    item.BidUser,   item.BidLead,
                  item.AutoDial, item.End.checked, item.End.fromPage, item.End.utcMs, at};
}

// The item's due moment, worked out again whenever the item at the index is not the one it was
// worked out for (the list added to, shortened, sorted or loaded; the item's end, lead, state or
// user changed), so nobody has to say so.
qint64 dueAt(const Context& ctx, ScanDue& due, const AuctionItem& item) {
    if (!sameItem(due, item)) [[unlikely]]
        workOut(ctx, due, item);
    return due.AtUtcMs;
}

std::vector<ScanDue>& dueTable(Context& ctx) {
    std::vector<ScanDue>& dues = ctx.bidding.ScanDues.Items;
    const size_t count = size_t(std::max<int>(ctx.items.ItemCount, 0));
    if (dues.size() <= count) dues.resize(count + 1);
    return dues;
}

// False while no rule of the tick can act on item i: its due moment has not come.
bool mayAct(Context& ctx, int i, qint64 now) {
    std::vector<ScanDue>& dues = dueTable(ctx);
    if (size_t(i) >= dues.size()) return true;
    return now >= dueAt(ctx, dues[size_t(i)], std::as_const(ctx.items.AucItems)[i]);
}

// True while no item's due moment has come: the tick's passes over the items have nothing to do.
bool nothingDue(Context& ctx, qint64 now) {
    std::vector<ScanDue>& dues = dueTable(ctx);
    const QVector<AuctionItem>& list = std::as_const(ctx.items.AucItems);
    const int count = std::min<int>(ctx.items.ItemCount, int(list.size()) - 1);
    for (int i = 1; i <= count; ++i)
        if (now >= dueAt(ctx, dues[size_t(i)], list[i])) return false;
    return true;
}

// The two-minute actions, run when the first item enters its window.
void twoMinuteActions(Context& ctx) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    b.WarningRunning = true;
    if (ctx.site().Updating()) {
        PageChannel::cancel(ctx);
        items.CancelUpdate = true;
        OpLog::Write(ctx, QStringLiteral(" - Update Cancelled, Bid Pending...."));
        // No events are processed here, so the run cannot end meanwhile: this is a full second.
        const qint64 start = ctx.clock().monotonicMs();
        while (ctx.site().Updating() && ctx.clock().monotonicMs() - start < 1000)
            ctx.clock().sleepMs(10);
        PageChannel::endRun(ctx);
    }
    using namespace Catalogue::Options;
    if (OptionOn(ctx, ClockSet, ClockSetDefault)) SetSysClock(ctx);
    if (OptionOn(ctx, AdultLogin, AdultLoginDefault)) {
        // Never nested inside another exchange: it starts here when the page channel is free,
        // else it waits with the dispatcher's work for the first tick that frees it.
        b.WarningMatureDue = true;
        TickFinds bidsOnly;
        bidsOnly.bidsOnly = true;
        startNext(ctx, bidsOnly);
    }
    b.BidPending = true;
    ctx.MsgLab().setText(QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!"));
    if (SoundOn(ctx)) SoundEffects(ctx, QStringLiteral("General"), 1);
    b.WarningRunning = false;
}

// An item whose status waits for a final result; "Placing Bid" once its request is over.
bool awaitsResult(const Context& ctx, const AuctionItem& item) {
    if (item.BidStatus == kPlaced || item.BidStatus == kValFailed) return true;
    return item.BidStatus == kPlacing && item.BidLead < 1 && !Scheduler::RequestInFlight(ctx, item.ItemNum);
}

// An armed item whose stored end time falls in the hour the clock repeats has two readings and
// no instant from its page yet (the program was restarted). The earlier reading is used (a bid
// an hour early is placed; one an hour late is lost), and once that reading is within an hour of
// the bid window the item's page is read to settle it. True when that read is due now.
bool wantsEndCheck(Context& ctx, int i) {
    const AuctionItem& item = ctx.items.AucItems[i];
    const EndInstant& end = General::ItemEnd(ctx, item);
    if (!end.known || !end.uncertain || end.fromPage) return false;
    const qint64 windowMs = (qint64(item.BidLead) + Scheduler::kWarningLead) * 1000;
    if (end.utcMs - windowMs - ctx.clock().nowUtcMs() > Scheduler::kEndCheckAheadMs) return false;
    ItemsState& s = ctx.items;
    if (!s.EndUncertainLogged.contains(item.ItemNum)) {
        s.EndUncertainLogged.insert(item.ItemNum);
        OpLog::Write(ctx, QStringLiteral(" - Item ") + item.ItemNum +
                              QStringLiteral(" End Time Uncertain, ") + item.EndTime +
                              QStringLiteral(" falls in the hour the clock repeats; reading the item page"));
    }
    const auto retry = s.EndCheckRetryTick.constFind(item.ItemNum);
    return retry == s.EndCheckRetryTick.cend() || ctx.clock().monotonicMs() >= *retry;
}

// A bid that went to the site: placed, or posted with its request over (the site may have taken
// it).
bool bidPlaced(const Context& ctx, const AuctionItem& item) {
    if (item.BidStatus == kPlaced) return true;
    return item.BidStatus == kPlacing && item.BidLead < 1 && !Scheduler::RequestInFlight(ctx, item.ItemNum);
}

// A member's bid between its window and its post.
bool beforePost(const AuctionItem& item) {
    return item.BidStatus == kBidPending || item.BidStatus == kValidating || item.BidStatus == kValidated;
}

// The IntelliBid partner whose final result the post of item i waits for: one of its group with
// a placed bid whose auction has ended and whose result is not known yet. 0 when there is none.
// A partner still running holds nothing: both bids go, and both may be won.
int partnerAwaitingResult(Context& ctx, int i) {
    ItemsState& items = ctx.items;
    const AuctionItem& item = items.AucItems[i];
    if (item.IntelliBid != 1 || item.MaxBid.isEmpty()) return 0;
    const qint64 now = ctx.clock().nowUtcMs();
    for (int j = 1; j <= items.ItemCount; ++j) {
        const AuctionItem& other = items.AucItems[j];
        if (j == i || other.IntelliBid != 1 || other.Category != item.Category || !bidPlaced(ctx, other))
            continue;
        const EndInstant& end = General::ItemEnd(ctx, other);
        if (end.known && now >= end.utcMs) return j;
    }
    return 0;
}

// While a partner has ended without a known result, item i is not posted: a won partner
// withdraws it.
bool waitsForPartner(Context& ctx, int i) {
    return partnerAwaitingResult(ctx, i) != 0;
}

// A member whose partner's result is still not known at its moment is withdrawn: its post could
// be the group's second win. A moment that came before any read of the partner ended (the
// partner ended just before it, or the program was not running) waits for that read.
void withdrawUnknownAtMoment(Context& ctx) {
    const BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    const qint64 now = ctx.clock().nowUtcMs();
    bool withdrawn = false;
    for (int i = 1; i <= items.ItemCount; ++i) {
        if (items.AucItems[i].BidLead < 1 || !beforePost(items.AucItems[i])) continue;
        const std::optional<qint64> moment = BidChannels::BidMomentUtc(ctx, items.AucItems[i]);
        if (!moment || now < *moment) continue;
        const int j = partnerAwaitingResult(ctx, i);
        if (j == 0) continue;
        const BidTrack tried = b.BidTracks.value(items.AucItems[j].ItemNum);
        if (tried.AheadMisses == 0 && tried.ResultTries == 0) continue;
        AuctionItem& item = items.AucItems[i];
        FinalResult::WithdrawBid(item);
        OpLog::Write(ctx, QStringLiteral(" - InteliBid Set - Result of Item ") + items.AucItems[j].ItemNum +
                              QStringLiteral(" Not Known, Bid Withdrawn for Item ") + item.ItemNum);
        ctx.MsgLab().setText(QStringLiteral("InteliBid Bid Withdrawn for Item ") + item.ItemNum);
        withdrawn = true;
    }
    if (!withdrawn) return;
    Save_Auction_Items(ctx, false);
    Load_ItemGrid(ctx);
}

// The results that members' posts wait for are read from the partner's end on, again on every
// tick until the result is known or the member's moment decides: one read at a time on the page
// channel, run by the dispatcher between ticks, the partner of the member that bids first taking
// it first. Such a read that shows no result records nothing and counts against none of the
// partner's own tries (UpdateBid).
void findPartnerRead(Context& ctx, TickFinds& found) {
    ItemsState& items = ctx.items;
    int member = 0;
    int partner = 0;
    qint64 first = 0;
    for (int i = 1; i <= items.ItemCount; ++i) {
        const AuctionItem& item = items.AucItems[i];
        if (item.BidLead < 1 || item.IntelliBid != 1 || !beforePost(item)) continue;
        const std::optional<qint64> moment = BidChannels::BidMomentUtc(ctx, item);
        if (!moment || (member != 0 && *moment >= first)) continue;
        const int j = partnerAwaitingResult(ctx, i);
        if (j == 0) continue;
        member = i;
        partner = j;
        first = *moment;
    }
    found.member = member;
    found.partner = partner;
}

// The final result of item i goes to the dispatcher's slot, holding the channel until it is read.
void dispatchResult(Context& ctx, int i, bool ahead) {
    BiddingState& b = ctx.bidding;
    PageChannel::reserve(ctx);
    b.PendingRequest = Dispatch::Request::updateBid();
    b.RequestItem = static_cast<qint16>(i);
    b.RequestItemNum = ctx.items.AucItems[i].ItemNum;
    b.RequestAhead = ahead;
    // Its wait, if it had one, is over: a later one is logged again.
    b.BidTracks[b.RequestItemNum].ResultWaitLogged = false;
    enableRequestHandler(ctx);
}

// Posts due go out before any review takes a bid channel; none of them waits. A post whose user
// has no good session stays due for the tick after that user's sign-in.
void duePostsFirst(Context& ctx) {
    ItemsState& items = ctx.items;
    for (int i = 1; i <= items.ItemCount; ++i) {
        if (items.AucItems[i].BidLead < 1 || items.AucItems[i].BidStatus != kValidated) continue;
        Get_Remaining_Secs(ctx, i);
        const qint64 R = items.RemainSecs;
        if (R <= Scheduler::kCloseAfter) continue;
        // An ended IntelliBid partner's result comes first: a win withdraws this bid, and so does a
        // result still not known at the moment (withdrawUnknownAtMoment).
        if (R <= items.AucItems[i].BidLead && !waitsForPartner(ctx, i)) Place_Bid(ctx, i);
    }
}

// The instant the item next needs its user's session: its post's moment once validated, else
// its validation's; nothing for an item that needs none.
std::optional<qint64> sessionNeededAt(const Context& ctx, const AuctionItem& item) {
    if (item.BidLead < 1 || item.BidUser.trimmed().isEmpty()) return std::nullopt;
    const QString& st = item.BidStatus;
    if (!st.isEmpty() && st != kBidPending && st != kValidating && st != kValidated) return std::nullopt;
    const std::optional<qint64> moment = BidChannels::BidMomentUtc(ctx, item);
    if (!moment) return std::nullopt;
    return st == kValidated ? *moment : *moment - qint64(Scheduler::kValidateLead) * 1000;
}

// Each user with a validation or a post due soon whose session is not good is signed in ahead,
// one user at a time, the earliest need first; a user in the pause after a refusal is passed
// over. A need that has come takes the page channel from work that yields to bids; one still to
// come waits for the channel to be idle. dueOnly: only a need that has come. True when a sign-in
// was welcomed.
bool signInAhead(Context& ctx, bool dueOnly = false) {
    ItemsState& items = ctx.items;
    const qint64 now = dueClock(ctx);
    QString user;
    qint64 best = 0;
    for (int i = 1; i <= items.ItemCount; ++i) {
        if (!mayAct(ctx, i, now)) continue;
        const AuctionItem& item = items.AucItems[i];
        const std::optional<qint64> at = sessionNeededAt(ctx, item);
        if (!at || *at - now > (dueOnly ? 0 : Scheduler::kSignInAheadMs)) continue;
        if (!user.isEmpty() && *at >= best) continue;
        if (SiteSession::good(ctx, item.BidUser) ||
            !SiteSession::mayTry(ctx, item.BidUser, BidChannels::BidMomentUtc(ctx, item)))
            continue;
        // An ended partner's final result takes the page channel first: a win withdraws this bid.
        if (partnerAwaitingResult(ctx, i) != 0) continue;
        user = item.BidUser;
        best = *at;
    }
    if (user.isEmpty()) return false;
    if (best <= now ? !PageChannel::yieldToBid(ctx) : !PageChannel::idle(ctx)) return false;
    return General::BidSignInOutcome(ctx, user) == General::SignInOutcome::Welcomed;
}

// The mature-items sign-ins that waited for the page channel: one per tick.
void deferredMatureSignIns(Context& ctx) {
    BiddingState& b = ctx.bidding;
    while (!b.MatureRetries.isEmpty()) {
        const QString num = b.MatureRetries.first();
        const int index = FindItemIndex(ctx, num);
        if (index == 0 || ctx.items.AucItems[index].BidStatus != kValidating) {
            b.MatureRetries.removeFirst();
            continue;
        }
        if (!PageChannel::yieldToBid(ctx)) return;
        b.MatureRetries.removeFirst();
        b.AdultRetry = true;
        Validate_Bid(ctx, index);
        return;
    }
}

// Starts the one piece of waiting work that Dispatch::next gives for now.
void startNext(Context& ctx, const TickFinds& found) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    Dispatch::Waiting w;
    w.channelIdle = PageChannel::idle(ctx);
    w.channelYields = PageChannel::yieldsToBid(ctx);
    w.slotEmpty = !b.PendingRequest;
    w.bidWindow = b.BidWindowSeen;
    w.bidPending = b.BidPending;
    w.bidsOnly = found.bidsOnly;
    w.tickEnded = found.tickEnded;
    w.matureSignIn = b.WarningMatureDue;
    w.partnerRead = found.partner != 0;
    w.finalResult = found.result != 0;
    w.endCheck = !found.endCheck.isEmpty();
    // A flag set without a number has nothing to add.
    w.add = b.AddRequest && !b.AddNumbers.isEmpty();
    w.refresh = b.UpdateDue;
    if (w.add) w.addNumber = b.AddNumbers.first();
    w.endCheckItem = found.endCheck;
    w.resume = b.UpdateResume;
    const Dispatch::Work work = Dispatch::next(w);
    switch (work) {
    case Dispatch::Work::None:
        return;
    case Dispatch::Work::MatureSignIn:
        b.WarningMatureDue = false;
        // Before the bid: the work that yields gives the channel up to it.
        PageChannel::yieldToBid(ctx);
        AdultSignInAnswered(ctx);
        return;
    case Dispatch::Work::PartnerRead: {
        const QString num = items.AucItems[found.partner].ItemNum;
        if (b.BidTracks.value(num).AheadReads == 0)
            OpLog::Write(ctx, QStringLiteral(" - InteliBid Set - Reading Final Bid Results for Item ") + num +
                                  QStringLiteral(" Before Bidding on Item ") +
                                  items.AucItems[found.member].ItemNum);
        dispatchResult(ctx, found.partner, true);
        return;
    }
    case Dispatch::Work::FinalResult:
        dispatchResult(ctx, found.result, false);
        return;
    case Dispatch::Work::EndCheck:
        PageChannel::reserveRun(ctx);
        items.CancelUpdate = false;
        break;
    case Dispatch::Work::Add:
        // One add per dispatch; the flag stays set while numbers wait, for a later tick.
        b.AddNumbers.removeFirst();
        b.AddRequest = !b.AddNumbers.isEmpty();
        break;
    case Dispatch::Work::Refresh:
        // The stop of an earlier run is cleared here, not by the run: a stop given between this
        // dispatch and the run's start holds.
        PageChannel::reserveRun(ctx);
        items.CancelUpdate = false;
        b.UpdateDue = false;
        // Its resume point goes with it.
        b.UpdateResume.reset();
        break;
    }
    b.PendingRequest = Dispatch::slotRequest(work, w);
    enableRequestHandler(ctx);
}

// Work the dispatcher took out of its slot and could not start or finish (the page channel was
// taken when it fired, a mature-items sign-in inside it found the channel taken, or a bid's
// sign-in ended its exchange) waits again, first of its kind, for the next tick that may start
// it; what it held is given back.
void handBack(Context& ctx, Dispatch::Request request) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    using Job = Dispatch::Request::Job;
    switch (request.job) {
    case Job::DoAddItem:
        b.AddNumbers.prepend(request.addItemNum);
        b.AddRequest = true;
        break;
    case Job::DoUpdateBid:
        // Read again from its item's state; the channel reserve() held is free (the read's own
        // lease took it over when it ran).
        b.RequestAhead = false;
        PageChannel::Lease::reserved(ctx).release();
        break;
    case Job::DoUpdateItems:
        // An end check is found again while the end stays uncertain.
        if (request.endCheckItem.isEmpty()) {
            b.UpdateDue = true;
            if (request.resume) {
                if (request.resume->manual) items.ManualUpdate = true;
                b.UpdateResume = std::move(request.resume);
            }
        }
        PageChannel::endRun(ctx);
        break;
    }
}

// The armed item inside its two-minute window whose bid goes first; empty when none is.
QString bidInWindow(Context& ctx) {
    ItemsState& items = ctx.items;
    QString num;
    qint64 first = 0;
    for (int i = 1; i <= items.ItemCount; ++i) {
        if (items.AucItems[i].BidLead < 1) continue;
        Get_Remaining_Secs(ctx, i);
        const qint64 toMoment = items.RemainSecs - items.AucItems[i].BidLead;
        if (items.RemainSecs <= Scheduler::kCloseAfter || toMoment > Scheduler::kWarningLead) continue;
        if (!num.isEmpty() && toMoment >= first) continue;
        num = items.AucItems[i].ItemNum;
        first = toMoment;
    }
    return num;
}

// A final result that is due and waits (for another item's bid window, or for a run over many
// items) says so in the log, once, when it starts waiting; the dispatch of its read ends that.
void logResultsWaiting(Context& ctx) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    const bool window = b.BidWindowSeen;
    if (!window && !ctx.site().Updating()) return;
    const bool reading = (b.PendingRequest && b.PendingRequest->job == Dispatch::Request::Job::DoUpdateBid) ||
                         PageChannel::leased(ctx);
    const qint64 now = dueClock(ctx);
    QString bid;
    for (int i = 1; i <= items.ItemCount; ++i) {
        if (!mayAct(ctx, i, now) || !awaitsResult(ctx, items.AucItems[i])) continue;
        const QString num = items.AucItems[i].ItemNum;
        if (reading && num == b.RequestItemNum) continue;
        const auto track = b.BidTracks.constFind(num);
        if (track != b.BidTracks.cend() &&
            (track->ResultWaitLogged ||
             (track->ResultTries > 0 && ctx.clock().monotonicMs() < track->ResultNextTick)))
            continue;
        Get_Remaining_Secs(ctx, i);
        if (items.RemainSecs > Scheduler::kCloseAfter) continue;
        if (window && bid.isEmpty()) bid = bidInWindow(ctx);
        const QString why = window && !bid.isEmpty() ? QStringLiteral("the Bid on Item ") + bid
                                                     : QStringLiteral("the Download in Progress");
        b.BidTracks[num].ResultWaitLogged = true;
        OpLog::Write(ctx, QStringLiteral(" - Final Bid Results for Item ") + num +
                              QStringLiteral(" Waiting for ") + why + QStringLiteral("...."));
    }
}

} // namespace

namespace Scheduler {

void openTimers(Context& ctx) {
    BiddingState& b = ctx.bidding;
    b.ScanItems = std::make_unique<PumpTimer>(ctx.pump(), 250, [&ctx] { ScanItems_Timer(ctx); });
    // End instants and lead times are whole seconds: the tick that sees a lead reached runs just
    // after that second, on the program clock (offset included).
    b.ScanItems->lockToClock(kTickPhaseMs);
    b.RequestHandler = std::make_unique<PumpTimer>(ctx.pump(), 100, [&ctx] { RequestHandler_Timer(ctx); });
    b.RequestHandler->setSingleShot(true);
    b.ScanItems->setEnabled(true);
}

int PartnerAwaitingResult(Context& ctx, int index) {
    return partnerAwaitingResult(ctx, index);
}

bool RequestInFlight(const Context& ctx, const QString& itemNum) {
    const BiddingState& b = ctx.bidding;
    if (b.ValidationsInFlight.contains(itemNum) || b.MatureRetries.contains(itemNum)) return true;
    for (int k = 1; k <= 4; ++k) {
        const TransferChannel* ch = BidChannels::channel(ctx, k);
        if (ch && ch->stillExecuting() && b.Chan[k - 1].ChanItemNum == itemNum) return true;
    }
    return false;
}

void SignInForDuePosts(Context& ctx) {
    if (signInAhead(ctx, true)) duePostsFirst(ctx);
}

void RequestAdd(Context& ctx, const QString& number) {
    ctx.bidding.AddNumbers.append(number);
    ctx.bidding.AddRequest = true;
}

QString PendingBidItem(Context& ctx) {
    const BiddingState& b = ctx.bidding;
    if (!b.BidPending && !b.WarningRunning) return {};
    if (const QString num = bidInWindow(ctx); !num.isEmpty()) return num;
    ItemsState& items = ctx.items;
    QString num;
    qint64 first = 0;
    for (int i = 1; i <= items.ItemCount; ++i) {
        if (!awaitsResult(ctx, items.AucItems[i])) continue;
        Get_Remaining_Secs(ctx, i);
        if (items.RemainSecs > kResultWatch || (!num.isEmpty() && items.RemainSecs >= first)) continue;
        num = items.AucItems[i].ItemNum;
        first = items.RemainSecs;
    }
    return num;
}

bool ShowBidWait(Context& ctx) {
    const QString num = PendingBidItem(ctx);
    if (num.isEmpty()) return false;
    ctx.MsgLab().setText(BusyText::waitingForBid(num));
    return true;
}

} // namespace Scheduler

void ScanItems_Timer(Context& ctx) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;

    b.BidWindowSeen = false;
    // No review outlives its bid's moment, no post its auction's end.
    BidChannels::EndOverdueExchanges(ctx);
    // While no item's due moment has come the passes over the items are skipped; a pass that
    // runs passes over each item not yet due.
    const bool quiet = nothingDue(ctx, dueClock(ctx));

    // Bid pass. Calls below wait and let nested ticks and replies in, which may sort or shorten
    // the list: the item is found again by its number after each of them.
    // Items closed in this pass are saved once, after it: a save per item would bind the tick
    // (and a bid due in it) to the length of the list.
    bool closedAny = false;
    TickFinds found;
    QString& endCheck = found.endCheck;
    if (!quiet) {
        withdrawUnknownAtMoment(ctx);
        duePostsFirst(ctx);
        // A welcome lets that user's due posts go at once. The sign-ins go before a partner's
        // read, which may be made again on every tick and would otherwise keep them off the page
        // channel.
        if (signInAhead(ctx)) duePostsFirst(ctx);
        // The bids' own work goes before the bid pass: an ended partner's result before a
        // member's validation takes the channel for its sign-in (a won partner withdraws the
        // member's bid).
        findPartnerRead(ctx, found);
    }
    found.bidsOnly = true;
    startNext(ctx, found);
    found = TickFinds{};
    deferredMatureSignIns(ctx);
    // Looked at again: the work above may have waited.
    qint64 now = dueClock(ctx);
    const bool idle = nothingDue(ctx, now);
    // The clock is read again after each wait below.
    const int count = idle ? 0 : items.ItemCount;
    for (int i = 1; i <= count && i <= items.ItemCount; ++i) {
        if (items.AucItems[i].BidLead < 1 || !mayAct(ctx, i, now)) continue;
        const QString num = items.AucItems[i].ItemNum;
        Get_Remaining_Secs(ctx, i);
        const qint64 R = items.RemainSecs;
        const qint64 L = items.AucItems[i].BidLead;

        if (R <= Scheduler::kCloseAfter) {
            // A request still on its way decides the item when its answer comes.
            if (Scheduler::RequestInFlight(ctx, num)) continue;
            items.AucItems[i].BidLead = 0;
            closedAny = true;
            OpLog::Write(ctx, QStringLiteral(" - Item Closed, No Bid Placed - ") + num);
            continue;
        }
        if (endCheck.isEmpty() && wantsEndCheck(ctx, i)) endCheck = num;

        // A validation whose request is gone (the program was restarted, or the request failed
        // without a reply) starts over.
        if (items.AucItems[i].BidStatus == kValidating && !Scheduler::RequestInFlight(ctx, num))
            items.AucItems[i].BidStatus.clear();

        if (R <= L + Scheduler::kValidateLead && items.AucItems[i].BidStatus == kBidPending) {
            const BidChannels::ValidationTry when = BidChannels::NextValidationTry(ctx, i);
            if (when == BidChannels::ValidationTry::GiveUp)
                BidChannels::GiveUpValidation(ctx, i);
            else if (when == BidChannels::ValidationTry::Now)
                Validate_Bid(ctx, i);
            const int again = FindItemIndex(ctx, num);
            if (again == 0) break;
            i = again;
            now = dueClock(ctx);
        }
        if (R <= L + Scheduler::kWarningLead) {
            b.BidWindowSeen = true;
            if (!items.AucItems[i].BidStatus.isEmpty()) continue;
            items.AucItems[i].BidStatus = kBidPending;
            if (b.BidPending || b.WarningRunning) continue;
            twoMinuteActions(ctx);
            const int again = FindItemIndex(ctx, num);
            if (again == 0) break;
            i = again;
            now = dueClock(ctx);
        }
    }

    if (closedAny) Save_Auction_Items(ctx, false);

    b.BidPending = b.BidWindowSeen;

    // Result pass: the first ended bid whose final result is due; Dispatch::next reads none while
    // a bid is near, and one at a time.
    if (!b.BidPending && !idle) {
        now = dueClock(ctx);
        for (int i = 1; i <= items.ItemCount; ++i) {
            if (!mayAct(ctx, i, now) || !awaitsResult(ctx, items.AucItems[i])) continue;
            Get_Remaining_Secs(ctx, i);
            const qint64 R = items.RemainSecs;
            if (R <= Scheduler::kResultWatch) b.BidPending = true;
            if (R > Scheduler::kCloseAfter || found.result != 0) continue;
            const BidTrack track = b.BidTracks.value(items.AucItems[i].ItemNum);
            if (track.ResultTries > 0 && ctx.clock().monotonicMs() < track.ResultNextTick) continue;
            found.result = i;
        }
    }

    // The dial pass may end the tick; the bids' own reads still go. An item that dials is due.
    found.tickEnded = !idle && DialPass(ctx);
    // Dispatch: a request still in the slot counts as busy, so none is overwritten.
    startNext(ctx, found);
    if (!idle) logResultsWaiting(ctx);
}

void RequestHandler_Timer(Context& ctx) {
    BiddingState& b = ctx.bidding;
    if (b.RequestHandler) b.RequestHandler->setEnabled(false);
    // Taken out of the slot first, so a nested tick may queue the next one.
    std::optional<Dispatch::Request> taken = std::exchange(b.PendingRequest, std::nullopt);
    if (!taken) return;
    Dispatch::Request request = std::move(*taken);
    // Fired inside a sign-in's or another exchange's wait: the request would find the channel
    // taken and fail.
    if (PageChannel::taken(ctx)) {
        handBack(ctx, std::move(request));
        return;
    }
    using Job = Dispatch::Request::Job;
    switch (request.job) {
    case Job::DoAddItem:
        // The box shows the number being added.
        ctx.main.ItemNumBox.setText(request.addItemNum);
        if (Add_Auction_Item(ctx, request.addItemNum) == AddOutcome::ChannelBusy)
            handBack(ctx, std::move(request));
        return;
    case Job::DoUpdateBid:
        if (UpdateBid(ctx) == ResultRead::Yielded) handBack(ctx, std::move(request));
        return;
    case Job::DoUpdateItems: {
        // A run begun anew sets the clock first; one that goes on set it when it began.
        if (RefreshSetsClockFirst(ctx, request.endCheckItem, request.resume.has_value())) SetSysClock(ctx);
        std::optional<RefreshResume> stopped =
            UpdateItems(ctx, request.endCheckItem, std::move(request.resume));
        if (stopped) {
            request.resume = std::move(stopped);
            handBack(ctx, std::move(request));
        }
        return;
    }
    }
}
