#include "items/ItemRefresh.h"

#include "Context.h"
#include "ErrorNote.h"
#include "FlagHold.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "items/AddItem.h"
#include "items/AlarmWord.h"
#include "items/BidStatus.h"
#include "items/Categories.h"
#include "items/ItemList.h"
#include "items/ItemPage.h"
#include "items/ListText.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/StatusLine.h"
#include "site/AdultLogin.h"
#include "site/PageChannel.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace {

const QString kClosedItems = QStringLiteral("Closed Items");
// A failed read of an uncertain end time is tried again after this long.
constexpr qint64 kEndCheckRetryMs = 30'000;

qint64 optionNumber(const Context& ctx, const char* key, int def) {
    using namespace Catalogue::Options;
    return SettingValue::readInteger(ReadSetting(ctx, kAppName, Section, QString::fromLatin1(key), def))
        .value_or(def);
}

bool validItem(const Context& ctx, int i) {
    return i >= 1 && i <= ctx.items.ItemCount && i < ctx.items.AucItems.size();
}

// The index of the item numbered itemNum after a wait: where it was when it is still there,
// else wherever the list now holds it, else 0 (it was deleted meanwhile).
int findAgain(Context& ctx, int i, const QString& itemNum) {
    if (validItem(ctx, i) && ctx.items.AucItems[i].ItemNum == itemNum) return i;
    return FindItemIndex(ctx, itemNum);
}

// Highlights grid row r as the row being refreshed.
void selectRow(Context& ctx, int r) {
    GridModel& grid = ctx.main.ItemGrid;
    const GridModel::PositionHold hold(grid);
    grid.setRow(r);
    grid.setCol(1);
    grid.setRowSel(r);
    grid.setColSel(5);
}

void writeRow(Context& ctx, int r, const AuctionItem& item) {
    GridModel& grid = ctx.main.ItemGrid;
    grid.setTextMatrix(r, 1, item.Title);
    grid.setTextMatrix(r, 2, item.EndTime);
    grid.setTextMatrix(r, 3, item.NumBids);
    grid.setTextMatrix(r, 5, item.HighBid);
}

ParsedItemValues parsedValues(const ItemPage& s) {
    return {s.ParsedTitle,  s.ParsedEndTime,    s.ParsedBids,    s.ParsedHighBid,
            s.ParsedMinBid, s.ParsedHighBidder, s.ParsedEndUtcMs};
}

enum class Fetch { Page, Cancelled, Empty, Refused, MatureRefused, SignInFailed, ChannelBusy };

// What fetchItemPage brought: the outcome, the item's page with Page, and why for Refused and
// Empty.
struct ItemFetch {
    Fetch outcome = Fetch::Empty;
    QString page;
    QString why;
};

// Fetches the item page, signing in for mature items once when allowed. Page: the item's page
// came. Refused: the site answered with an error or another item's page. Empty: no page came.
// MatureRefused: the site asks for the sign-in and the option is off, or asks again after it.
// ChannelBusy: the sign-in could not start, as another sign-in or exchange holds the channel, or
// a bid's sign-in took the channel from the fetch.
ItemFetch fetchItemPage(Context& ctx, const QString& itemNum) {
    ItemsState& s = ctx.items;
    ItemFetch out;
    auto ended = [&out](Fetch outcome) {
        out.outcome = outcome;
        return std::move(out);
    };
    bool signedIn = false;
    for (;;) {
        Items::ItemPageReply reply = Items::fetchItemPage(ctx, itemNum);
        if (s.CancelUpdate) return ended(Fetch::Cancelled);
        if (reply.yielded) return ended(Fetch::ChannelBusy);
        out.why = reply.failure;
        if (reply.refused) return ended(Fetch::Refused);
        if (reply.page.isEmpty()) return ended(Fetch::Empty);
        if (!ChkAdultLoginTitle(ctx, reply.page)) {
            out.page = std::move(reply.page);
            return ended(Fetch::Page);
        }
        if (signedIn ||
            !OptionOn(ctx, Catalogue::Options::AdultLogin, Catalogue::Options::AdultLoginDefault)) {
            ctx.MsgLab().setText(QStringLiteral("Adult Signin Required for this Item...."));
            return ended(Fetch::MatureRefused);
        }
        signedIn = true;
        ctx.MsgLab().setText(QStringLiteral("Adult SignIn...."));
        const AdultOutcome signIn = AdultSignIn(ctx);
        if (signIn == AdultOutcome::Busy) return ended(Fetch::ChannelBusy);
        if (s.CancelUpdate) return ended(Fetch::Cancelled);
        if (signIn != AdultOutcome::Passed) return ended(Fetch::SignInFailed);
    }
}

} // namespace

QString AddChangeMark(const QString& flags, int mark) {
    bool ok = false;
    const int value = flags.trimmed().toShort(&ok);
    return QString::number(qint16((ok ? value : 0) | mark));
}

int GridRowOfItem(const Context& ctx, int Index) {
    // The grid is built in list order, so its map is ascending: a binary search, not a walk
    // per refreshed item.
    const ItemsState& s = ctx.items;
    const int last = std::min<int>(s.GridCount, s.GridIndex.size() - 1);
    if (last < 1) return 0;
    const auto first = s.GridIndex.cbegin() + 1;
    const auto end = s.GridIndex.cbegin() + last + 1;
    const auto at = std::lower_bound(first, end, Index);
    if (at != end && *at == Index) return int(at - s.GridIndex.cbegin());
    return 0;
}

void ApplyItemChanges(Context& ctx, int Index, const ParsedItemValues& parsed) {
    AuctionItem& item = ctx.items.AucItems[Index];
    General::GetAlarmFlags(ctx, item.AlarmValue);
    int alerts = 0;
    if (item.EndTime != parsed.EndTime) {
        item.ChangeFlags = AddChangeMark(item.ChangeFlags, ChangeFlag::EndTime);
        OpLog::Write(ctx, QStringLiteral(" - Item ") + item.ItemNum +
                              QStringLiteral(" Ending Date Changed ") + item.EndTime + QStringLiteral(" > ") +
                              parsed.EndTime);
        ++alerts;
    }
    General::SetItemEnd(ctx, item, parsed.EndTime, parsed.EndUtcMs);
    if (item.NumBids != parsed.Bids && ctx.bidding.AlertBidCount) {
        item.ChangeFlags = AddChangeMark(item.ChangeFlags, ChangeFlag::BidCount);
        ++alerts;
    }
    item.NumBids = parsed.Bids;
    if (item.HighBid != parsed.HighBid && ctx.bidding.AlertHighBid) {
        item.ChangeFlags = AddChangeMark(item.ChangeFlags, ChangeFlag::HighBid);
        ++alerts;
    }
    item.HighBid = parsed.HighBid;
    item.HighBidder = parsed.HighBidder;
    item.MinBid = parsed.MinBid;
    item.Title = parsed.Title;
    // The sounds wait, and work run meanwhile may move the item: everything is written first.
    if (alerts > 0 && SoundOn(ctx))
        for (int n = 0; n < alerts; ++n)
            SoundEffects(ctx, QStringLiteral("Alert"), 1);
}

bool RefreshSetsClockFirst(const Context& ctx, const QString& endCheck, bool resumed) {
    using namespace Catalogue::Options;
    return endCheck.isEmpty() && !resumed && OptionOn(ctx, AutoUpdateSync, AutoUpdateSyncDefault);
}

std::optional<RefreshResume> UpdateItems(Context& ctx) {
    return UpdateItems(ctx, QString(), std::nullopt);
}

std::optional<RefreshResume> UpdateItems(Context& ctx, const QString& endCheckItem,
                                         std::optional<RefreshResume> from) {
    ItemsState& s = ctx.items;
    using namespace Catalogue::Options;
    // A run that settles one item's uncertain end time reads only that page, and is not the
    // automatic refresh: no clock setting, no restart of the countdown. A copy: the caller's
    // text may go while the run waits.
    const QString endCheck = endCheckItem;
    const bool manual = s.ManualUpdate;
    // A run started again goes on where it stopped; it set the clock when it began.
    std::optional<RefreshResume> resumed;
    if (endCheck.isEmpty()) resumed = std::move(from);
    PageChannel::RunLease running = PageChannel::RunLease::reserved(ctx);
    // CancelUpdate is not cleared here: the dispatch that set Updating cleared it, and a stop the
    // scheduler gave since (a bid is near) must hold.

    if (!endCheck.isEmpty()) {
        // Scope as the loop below reads it: the one item only.
    } else if (s.ManualUpdate) {
        s.ManualUpdate = false;
        s.UpdateScope = optionNumber(ctx, ManualOption, ManualOptionDefault) == 0
                            ? 0
                            : qint16(optionNumber(ctx, AutoUpdateOpt, AutoUpdateOptDefault));
    } else {
        s.UpdateScope = qint16(optionNumber(ctx, AutoUpdateOpt, AutoUpdateOptDefault));
    }

    // Stopped: a mature-items sign-in found the channel held by another sign-in or exchange; the
    // run goes back to the dispatcher, for a later tick, rather than failed.
    enum class Outcome { Error, Cancelled, Completed, Stopped } outcome = Outcome::Error;
    // Items whose page was fetched and could not be read, and how many were read: a run that
    // read none did not complete.
    RefreshResume soFar = resumed.value_or(RefreshResume{});
    int& notRead = soFar.notRead;
    int& read = soFar.read;
    // Items already visited in this run, in case work done during a wait moved them.
    QSet<QString>& done = soFar.visited;
    auto notReadItem = [&](const QString& itemNum, const QString& reason) {
        ++notRead;
        // The user asked for this run: they are told why, in the log and on the status line.
        if (manual && endCheck.isEmpty())
            General::LogFailure(ctx, QStringLiteral(" - Update Failed for Item ") + itemNum +
                                         QStringLiteral(" - ") + reason);
        else
            OpLog::Write(ctx, QStringLiteral(" - Item ") + itemNum + QStringLiteral(" Not Read - ") + reason);
    };
    auto run = [&]() -> Outcome {
        for (int pos = 1; pos <= s.ItemCount && pos < s.AucItems.size(); ++pos) {
            const AuctionItem& at = s.AucItems[pos];
            if (s.CancelUpdate) return Outcome::Cancelled;
            if (at.Category == kClosedItems || done.contains(at.ItemNum)) continue;
            if (!endCheck.isEmpty()) {
                if (at.ItemNum != endCheck) continue;
            } else {
                if (s.UpdateScope == 1) {
                    const QString category = CurrentCategoryName(ctx);
                    if (!ListText::SameCategory(at.Category, category, ListText::CategoryInList(category)))
                        continue;
                }
                if (s.UpdateScope == 2 && at.ItemNum != ctx.main.ItemNumBox.text()) continue;
            }
            const QString itemNum = at.ItemNum;
            const QString category = at.Category;
            done.insert(itemNum);

            if (const int r = GridRowOfItem(ctx, pos)) selectRow(ctx, r);
            ctx.MsgLab().setText(QStringLiteral("Updating Item ") + itemNum + QStringLiteral(" in ") +
                                 category);

            const ItemFetch fetch = fetchItemPage(ctx, itemNum);
            const Fetch fetched = fetch.outcome;
            const QString& why = fetch.why;
            if (fetched == Fetch::Cancelled) return Outcome::Cancelled;
            if (fetched == Fetch::ChannelBusy) {
                // Not read: the run started again begins with it.
                done.remove(itemNum);
                return Outcome::Stopped;
            }
            if (fetched == Fetch::Empty) {
                // The user asked for this run: they are told why it failed.
                if (manual && endCheck.isEmpty())
                    General::LogFailure(ctx, QStringLiteral(" - Update Failed for Item ") + itemNum +
                                                 QStringLiteral(" - ") + why);
                return Outcome::Error;
            }
            if (fetched == Fetch::MatureRefused) General::Pause(ctx, 2);
            // After each wait: the item is found again by its number, or skipped when it is gone
            // (the items after it have moved up one place).
            int i = findAgain(ctx, pos, itemNum);
            // An item deleted meanwhile counts neither way.
            if (i == 0) {
            } else if (fetched == Fetch::Refused) {
                notReadItem(itemNum, why);
            } else if (fetched == Fetch::MatureRefused) {
                notReadItem(itemNum, QStringLiteral("Adult Signin Required"));
            } else if (fetched == Fetch::SignInFailed) {
                notReadItem(itemNum, QStringLiteral("Adult Signin Failed"));
            } else if (const ItemPage itemPage = ReadItemPage(fetch.page, PageLocaleOf(ctx));
                       !itemPage.IsItemPage) {
                notReadItem(itemNum, QStringLiteral("Not an Item Page"));
            } else {
                const QString& page = fetch.page;
                const QString result = itemPage.DateTitle;
                if (result != QLatin1String("OK")) {
                    ctx.MsgLab().setText(result);
                    notReadItem(itemNum, result);
                } else {
                    ++read;
                    ApplyItemChanges(ctx, i, parsedValues(itemPage));
                    i = findAgain(ctx, i, itemNum);
                    if (i > 0) {
                        WriteSavedPage(ctx, itemNum, page);
                        const int r = GridRowOfItem(ctx, i);
                        if (r > 0) {
                            selectRow(ctx, r);
                            writeRow(ctx, r, s.AucItems[i]);
                        }
                        Update_Bid_Status(ctx, i, r, true);
                        i = findAgain(ctx, i, itemNum);
                    }
                }
            }
            if (i == 0) --pos;
            if (s.CancelUpdate) return Outcome::Cancelled;
        }
        return Outcome::Completed;
    };
    outcome = run();

    Save_Auction_Items(ctx, false);
    switch (outcome) {
    case Outcome::Error:
        ctx.MsgLab().setText(QStringLiteral("Update Error....."));
        break;
    case Outcome::Cancelled:
        ctx.MsgLab().setText(QStringLiteral("Update Cancelled....."));
        break;
    case Outcome::Stopped:
        soFar.manual = manual;
        s.CancelUpdate = false;
        running.release();
        return soFar;
    case Outcome::Completed:
        if (notRead == 0)
            ctx.MsgLab().setText(QStringLiteral("Update Completed....."));
        else if (read == 0)
            ctx.MsgLab().setText(QStringLiteral("Update Error....."));
        else
            ctx.MsgLab().setText(QStringLiteral("Update Completed - ") + QString::number(notRead) +
                                 QStringLiteral(" Items Not Read....."));
        break;
    }
    s.CancelUpdate = false;
    if (endCheck.isEmpty()) {
        ctx.main.UpdateCountdown = ctx.main.UpdateMinutes * 60;
    } else if (const int i = FindItemIndex(ctx, endCheck); i > 0) {
        if (General::ItemEnd(ctx, s.AucItems[i]).fromPage) {
            s.EndCheckRetryTick.remove(endCheck);
            s.EndUncertainLogged.remove(endCheck);
        } else {
            s.EndCheckRetryTick.insert(endCheck, ctx.clock().monotonicMs() + kEndCheckRetryMs);
            OpLog::Write(ctx,
                         QStringLiteral(" - Item ") + endCheck +
                             QStringLiteral(" End Time Still Uncertain, the item page could not be read; "
                                            "the earlier reading holds until it can"));
        }
    }
    running.release();
    return std::nullopt;
}

void Update_Selected_Item(Context& ctx) {
    ItemsState& s = ctx.items;
    if (s.GridCount <= 0) return;
    if (s.SelRow < 1 || s.SelRow > s.GridCount || s.SelRow >= s.GridIndex.size()) return;
    int k = s.GridIndex[s.SelRow];
    if (!validItem(ctx, k)) return;

    PageChannel::Lease busy(ctx, PageChannel::Yield::ToBids);
    FlagHold single(s.SingleUpdateBusy);
    s.CancelUpdate = false;
    const QString itemNum = s.AucItems[k].ItemNum;
    GridModel& grid = ctx.main.ItemGrid;
    grid.setColSel(5);
    ctx.MsgLab().setText(QStringLiteral("Updating Item ") + itemNum + QStringLiteral(" in ") +
                         s.AucItems[k].Category);

    auto end = [&] {
        grid.refresh();
        Save_Auction_Items(ctx, false);
    };

    const ItemFetch fetch = fetchItemPage(ctx, itemNum);
    const Fetch fetched = fetch.outcome;
    const QString& why = fetch.why;
    if (fetched == Fetch::Cancelled) {
        ctx.MsgLab().setText(QStringLiteral("Update Cancelled..."));
        s.CancelUpdate = false;
        return;
    }
    if (fetched == Fetch::ChannelBusy) {
        PageChannel::refuseAsBusy(ctx, true);
        return end();
    }
    k = findAgain(ctx, k, itemNum);
    if (fetched == Fetch::Empty || fetched == Fetch::Refused || k == 0) {
        ctx.MsgLab().setText(QStringLiteral("Update Failed...."));
        if (fetched == Fetch::Empty || fetched == Fetch::Refused)
            General::LogFailure(ctx, QStringLiteral(" - Update Failed for Item ") + itemNum +
                                         QStringLiteral(" - ") + why);
        return end();
    }
    if (fetched != Fetch::Page) return end();
    const QString& page = fetch.page;
    const ItemPage itemPage = ReadItemPage(page, PageLocaleOf(ctx));
    if (!itemPage.IsItemPage) {
        ctx.MsgLab().setText(QStringLiteral("Update Failed...."));
        return end();
    }
    const QString result = itemPage.DateTitle;
    if (result != QLatin1String("OK")) {
        ctx.MsgLab().setText(result);
        return end();
    }
    ApplyItemChanges(ctx, k, parsedValues(itemPage));
    k = findAgain(ctx, k, itemNum);
    if (k == 0) {
        ctx.MsgLab().setText(QStringLiteral("Update Failed...."));
        return end();
    }
    // The selected row when it still shows the item, else the item's row now, else none.
    const int row = (s.SelRow >= 1 && s.SelRow <= s.GridCount && s.SelRow < s.GridIndex.size() &&
                     s.GridIndex[s.SelRow] == k)
                        ? s.SelRow
                        : GridRowOfItem(ctx, k);
    if (row > 0) writeRow(ctx, row, s.AucItems[k]);

    WriteSavedPage(ctx, itemNum, page);
    if (ctx.bidding.BidFormOpen) {
        ctx.bidding.MinBidLab.setText(QStringLiteral("Minimum Bid: ") + s.AucItems[k].MinBid);
        ctx.bidding.HibidLab.setText(QStringLiteral("High Bid: ") + s.AucItems[k].HighBid);
    }
    Update_Bid_Status(ctx, k, row, false);
    grid.setCol(1);
    ctx.MsgLab().setText(QStringLiteral("Update Completed...."));
    end();
}
