#pragma once

#include "bidding/BidTiming.h"

#include <QString>

struct Context;

// The bid scheduler: one tick walks the list, moves every armed bid through its states (warning,
// validation, placing, closing), asks for final results after the ends, and hands one background
// job at a time to the one-shot dispatcher.
void ScanItems_Timer(Context& ctx);

// The dispatcher: takes the pending request out of its slot (so a nested tick may queue the
// next one) and runs it.
void RequestHandler_Timer(Context& ctx);

namespace Scheduler {

// Creates ScanItems (250 ms, running, locked to the program clock's quarter seconds) and
// RequestHandler (100 ms, one-shot, off) on the pump.
void openTimers(Context& ctx);

// True while a request for the item is on a bid channel, its validation is waiting inside its
// sign-in, or its mature-items sign-in waits for the page channel.
bool RequestInFlight(const Context& ctx, const QString& itemNum);

// Asks for an add of number (the box's text at the moment it was asked for), after the adds
// asked for before it; the scheduler makes them one after another once no download runs.
void RequestAdd(Context& ctx, const QString& number);

// The item whose bid holds BidPending: the armed item inside its two-minute window whose bid
// goes first, else the placed bid that ends first within its last 30 seconds or awaits its
// result. Empty while no bid is pending.
QString PendingBidItem(Context& ctx);
// Work just asked for that waits for a pending bid says so on the status line, once, at the
// command ("Waiting for the Bid on Item N...."). True when it waits.
bool ShowBidWait(Context& ctx);

} // namespace Scheduler
