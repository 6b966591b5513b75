#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct AuctionItem;
struct Context;
class TransferChannel;

// Sends the site's bid review for the item at Index on the first idle bid channel (never the last
// one while a post is due within 2 s), in its bid user's own site session: signing the user in
// first when their session is not good, and sending the user's due posts as that sign-in ends. An
// armed bid's sign-in takes the page channel from work that yields to bids (PageChannel::
// yieldToBid). A sign-in that cannot run now (the page channel held otherwise, another sign-in
// running, the user's pause after a refused sign-in) leaves the item for a later tick. Not started again for
// an item whose validation is already waiting in its sign-in (a nested tick, the dialog).
void Validate_Bid(Context& ctx, int Index);

// Posts the bid form with the item's key and pass value on the first idle bid channel, in its bid
// user's own site session. Never waits: without a good session for the user nothing is sent, and
// the item stays "Bid Validated" for a tick after the user's sign-in. With the four channels busy
// nothing is sent or told either: the handler of the first channel to free sends it.
void Place_Bid(Context& ctx, int Index);

namespace BidChannels {

// Channel k (1..4), or null when the channels are not open.
TransferChannel* channel(const Context& ctx, int k);
// Connects the four channels to their state events.
void connectHandlers(Context& ctx);
// The state event of channel k: 11 the request failed, 12 the reply is whole. Once the outcome is
// decided, a post whose moment has come goes on the channel now free; a post answered with the
// site's sign-in page signs its user in at once and goes again as that sign-in ends.
void StateChanged(Context& ctx, int k, int State);

// Ends every request whose deadline has passed on the program clock, a review at its bid's moment
// and a post at its auction's end, each taking its failure path (a review's ends the bid).
void EndOverdueExchanges(Context& ctx);

// Makes every reply still on its way for the item stale (the bid dialog's Enter or Cancel Bid).
void ResetRequests(Context& ctx, const QString& itemNum);

// The program-clock instant the item's bid is due (its end less its lead time); nothing while its
// end cannot be read.
std::optional<qint64> BidMomentUtc(const Context& ctx, const AuctionItem& item);

// Whether the scheduler may start a validation try of the item now. After a try that failed for
// a passing reason the next waits its pause and starts no later than the pause before the bid's
// moment; a bid whose moment came without a review that succeeded is given up.
enum class ValidationTry { Now, Later, GiveUp };
ValidationTry NextValidationTry(const Context& ctx, int index);
// Gives the bid up with the failure texts of its last try ("Validation Failed", disarmed).
void GiveUpValidation(Context& ctx, int index);

// "Saved Items/<number>BR.html" in the program folder.
QString ReplyPagePath(const Context& ctx, const QString& itemNum);

// The dialog's "##.##" number picture: 1.234 as "1.23", 0.5 as ".5"; under 0.005 as "0".
QString FormatElapsed(double seconds);

} // namespace BidChannels
