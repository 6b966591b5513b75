#pragma once

// Request lives beside the context, whose slot holds it.
#include "DispatchRequest.h"

// Which piece of the scheduler's background work starts now. Every piece that cannot start waits
// where the scheduler keeps it (the add numbers, UpdateDue with a stopped refresh's resume point,
// the two-minute warning's mature-items sign-in; final results and partner reads by their items'
// states) and is offered again on every tick, so it starts on the first tick this allows it. Work
// whose exchange a bid's sign-in ended waits there again, handed back, like work that found the
// channel taken.
namespace Dispatch {

// In the order they go when several wait.
enum class Work {
    None,
    // The two-minute warning's mature-items sign-in: before the bid, never inside another exchange.
    MatureSignIn,
    // An IntelliBid partner's final result, read ahead of a member's post that waits on it.
    PartnerRead,
    FinalResult,
    // The page of an armed item whose stored end time is uncertain.
    EndCheck,
    Add,
    Refresh,
};

// What waits, and what holds the page channel and the bids, as one tick sees it.
struct Waiting {
    // Nobody holds or uses the page channel (PageChannel::idle)...
    bool channelIdle = false;
    // ...or only work that gives it up to a bid's sign-in does (PageChannel::yieldsToBid).
    bool channelYields = false;
    // ...and no request waits in the dispatcher's slot for its firing.
    bool slotEmpty = false;
    // An armed item is inside its two-minute window.
    bool bidWindow = false;
    // BidPending: the window, or a placed bid near its end or its result.
    bool bidPending = false;
    // The tick has not walked the bids yet, or is inside the two-minute actions: only the bids'
    // own work (the warning's sign-in, a partner's read) goes now.
    bool bidsOnly = false;
    // The dial pass ended the tick: only the bids' own reads go on.
    bool tickEnded = false;

    bool matureSignIn = false;
    bool partnerRead = false;
    bool finalResult = false;
    bool endCheck = false;
    bool add = false;
    bool refresh = false;

    // What the waiting work runs on: the first number waiting to be added, the item whose end
    // is uncertain, where a stopped refresh goes on from.
    QString addNumber;
    QString endCheckItem;
    std::optional<RefreshResume> resume;
};

// At most one piece per tick: nothing while the channel is not idle, but the mature-items sign-in,
// which takes it from work that yields to bids; the mature-items sign-in ahead of a request in the
// slot (which then waits for the sign-in), the rest only with the slot empty; the sign-in and a partner's
// read also while a bid is pending; a final result only after the bids were walked and while no armed item is
// inside its window; an end check, an add and a refresh (the add first) only while no bid is pending and the
// tick goes on.
Work next(const Waiting& w);

// The request the work goes to the dispatcher's slot as: an add with its number, an end check
// with its item, a refresh with its resume point, a final result or a partner's read as
// DoUpdateBid (its item by the scheduler's RequestItem). Nothing for no work, and for the
// mature-items sign-in, which runs in the tick.
std::optional<Request> slotRequest(Work work, const Waiting& w);

} // namespace Dispatch
