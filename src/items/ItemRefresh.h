#pragma once

#include <QString>
#include <optional>

struct AuctionItem;
struct Context;
struct RefreshResume;

// The figures read from an item's page by a refresh.
struct ParsedItemValues {
    QString Title;
    QString EndTime;
    QString Bids;
    QString HighBid;
    QString MinBid;
    QString HighBidder;
    std::optional<qint64> EndUtcMs; // the exact instant of EndTime, from the page
};

// The change flags with a mark (ChangeFlag::*) added. Flags that are not a 16-bit number count
// as none.
QString AddChangeMark(const QString& flags, int mark);

// Brings item Index up to date from the parsed figures: marks a changed end time (with its log
// line) and, when the item's alarm asks for them, a changed bid count or high bid; plays "Alert"
// once per mark when sounds are on; stores the figures. Index must be a valid item.
void ApplyItemChanges(Context& ctx, int Index, const ParsedItemValues& parsed);

// The grid row (1..GridCount) that shows item Index, or 0.
int GridRowOfItem(const Context& ctx, int Index);

// True when the UpdateItems about to start begins an automatic refresh anew (no end-time check:
// endCheck empty; not a stopped run resumed) and the settings ask for the clock to be set before
// it: the dispatcher then sets it (SetSysClock) before it starts the run.
bool RefreshSetsClockFirst(const Context& ctx, const QString& endCheck, bool resumed);

// The refresh of many items, run by the request dispatcher: all items, the current category or
// the selected item, by the settings and by whether the user asked for the run. "Closed Items"
// are never fetched. Obeys CancelUpdate; clears Updating and CancelUpdate and restarts the
// automatic-update countdown at its end.
// A run whose mature-items sign-in finds the page channel taken (another sign-in or exchange
// holds it), or whose page a bid's sign-in takes the channel from, stops there, fails nothing and
// gives back where it stopped, for the dispatcher to start again (from) when the channel frees;
// nothing for a run that ended.
// endCheck: the run reads only this item's page, an armed item whose stored end time falls in the
// hour the clock repeats, read again before its bid window; it sets no clock and restarts no
// countdown, and any resume point is left for the refresh.
std::optional<RefreshResume> UpdateItems(Context& ctx);
std::optional<RefreshResume> UpdateItems(Context& ctx, const QString& endCheck,
                                         std::optional<RefreshResume> from);

// The toolbar's refresh of the item of the selected grid row, holding the page channel.
void Update_Selected_Item(Context& ctx);
