#pragma once

#include <QString>

struct AuctionItem;
struct Context;

// Reads the final result of the item RequestItemNum names (RequestItem is its index when the
// request was made): fetches the item page, records high bid, bid count and high bidder,
// decides won or lost, marks the item "Completed" and cancels its IntelliBid group when it was
// won, when its page names no winner (a Dutch or fixed-price listing) or when its result could
// not be read. A result is taken only from a page that shows the auction ended: one that still
// takes bids records nothing. A page that gave no result is asked for again, at most three
// times, ten seconds apart, before the failure path; a read the scheduler asked for ahead of a
// group member's post (RequestAhead) counts against none of these tries, since that member's
// moment decides. Frees the page channel the scheduler reserved for it (PageChannel::reserve),
// whichever way it ends. Yielded: a bid's sign-in took the channel from the read, which records
// nothing and counts no try; the dispatcher hands it back.
enum class ResultRead { Ended, Yielded };
ResultRead UpdateBid(Context& ctx);

// Disarms the other items of RequestItem's IntelliBid group (same category, flagged, with a
// maximum bid) whose bid is still to come: no status, "BidPending", "Validating Bid" or "Bid
// Validated", and an auction not yet ended, or one still armed in "Validating Bid" or "Bid
// Validated", whose post the scheduler sends until it closes the item. The others keep their bid.
// Neither saves nor redraws.
void ClearIBids(Context& ctx);

namespace FinalResult {
// Withdraws the bid of an IntelliBid group member: no maximum bid, disarmed, quantity 1, no
// automatic dial, out of the group. Its status and the rest stay.
void WithdrawBid(AuctionItem& item);

// The bid is won when the high bidder is the bid user: trimmed IDs compared without regard to
// case; an empty high bidder or one of the site's placeholders is never a win.
bool IsBidWon(const QString& highBidder, const QString& bidUser);
} // namespace FinalResult
