#include "bidding/FinalResult.h"

#include "Context.h"
#include "ErrorNote.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "bidding/BidTiming.h"
#include "items/AddItem.h"
#include "items/BidStatus.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/ItemPage.h"
#include "items/PageScan.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/GridModel.h"
#include "platform/StatusLine.h"
#include "platform/WholeFile.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QDir>

namespace {

void writeItemPage(const Context& ctx, const QString& itemNum, const QString& page) {
    // An item number from the list file names a file only when it is a plain number.
    if (!IsItemNumber(itemNum) || !QDir(ctx.paths.savedItemsDir()).exists()) return;
    // A copy the program can lose without harm: whole, the owner's alone, not synced.
    WholeFile::write(ctx.paths.savedItemsDir() + QLatin1Char('/') + itemNum + QStringLiteral(".html"),
                     Cp1252::encode(page + QStringLiteral("\r\n")), nullptr, WholeFile::Sync::Cache,
                     WholeFile::Private);
}

// The item's grid row, when the current category shows it: bids, high bid and standing.
void showFinalResult(Context& ctx, int index) {
    GridModel& grid = ctx.main.ItemGrid;
    const AuctionItem& item = ctx.items.AucItems[index];
    for (int r = 1; r <= ctx.items.GridCount && r < ctx.items.GridIndex.size(); ++r) {
        if (ctx.items.GridIndex[r] != index) continue;
        grid.setRow(r);
        grid.setCol(1);
        grid.setRowSel(r);
        grid.setColSel(5);
        grid.setTextMatrix(r, 3, item.NumBids);
        grid.setTextMatrix(r, 5, item.HighBid);
        Update_Bid_Status(ctx, index, r, false);
    }
}

void finish(Context& ctx, PageChannel::Lease& busy) {
    Save_Auction_Items(ctx, false);
    busy.release();
    Load_ItemGrid(ctx);
}

// A page with its bid box still takes bids: the site shows the auction running (a page that lags
// behind the end), so it tells no result yet.
bool showsRunning(const QString& page) {
    return PageScan::findLast(page, QLatin1String(">Your maximum bid:<")) != 0;
}

// What a Dutch or fixed-price page shows in place of a bidder: the page does not tell whether
// the user won.
bool namesNoWinner(const QString& highBidder) {
    return highBidder == QLatin1String("Dutch Auction") || highBidder == QLatin1String("Buy It Now Auction");
}

void cancelGroupAsUnread(Context& ctx, const AuctionItem& item) {
    if (item.IntelliBid != 1) return;
    OpLog::Write(ctx,
                 QStringLiteral(" - InteliBid Option Set - Update Failed, Cancelling Remaining InteliBids"));
    ClearIBids(ctx);
}

// why: the last try's reason, on the line the user is told by.
void failurePath(Context& ctx, int index, PageChannel::Lease& busy, const QString& why) {
    AuctionItem& item = ctx.items.AucItems[index];
    item.BidStatus = QStringLiteral("Completed");
    General::LogFailure(ctx, QStringLiteral(" - Final Bid Results Update Failed for Item ") + item.ItemNum +
                                 QStringLiteral(" - ") + why);
    cancelGroupAsUnread(ctx, item);
    finish(ctx, busy);
}

// Renders and parses the item page; nothing when it cannot be rendered.
std::optional<FinalItemStats> readItemStats(Context& ctx, const QString& page) {
    const ItemPage read = ReadItemPage(page, PageLocaleOf(ctx));
    if (!read.IsItemPage) return std::nullopt;
    return FinalItemStats{read.ParsedHighBid, read.ParsedBids, read.ParsedHighBidder};
}

// The result in the log and on the status line, where the user sees it with or without a tray.
void endOfAuctionUpdate(Context& ctx, const QString& num, const QString& outcome) {
    const QString text =
        QStringLiteral("End of Auction Update - Item ") + num + QStringLiteral(" - ") + outcome;
    OpLog::Write(ctx, QStringLiteral(" - ") + text);
    ctx.MsgLab().setText(text);
}

// A group member whose bid has not gone yet: no status or one of the steps before the post, and
// an auction that has not ended, or a review or a validated bid the scheduler still posts: it
// does until it closes the item, ten seconds after the end.
bool stillToCome(const Context& ctx, const AuctionItem& it, qint64 nowUtcMs) {
    using namespace BidStatusText;
    static const QStringList kBefore{QString(), kBidPending, kValidating, kValidated};
    if (!kBefore.contains(it.BidStatus)) return false;
    if (it.BidLead >= 1 && (it.BidStatus == kValidating || it.BidStatus == kValidated)) return true;
    const EndInstant& end = General::ItemEnd(ctx, it);
    return !end.known || end.utcMs > nowUtcMs;
}

} // namespace

namespace FinalResult {

void WithdrawBid(AuctionItem& item) {
    item.MaxBid.clear();
    item.IntelliBid = 0;
    item.BidLead = 0;
    item.Qty = QStringLiteral("1");
    item.AutoDial = 0;
}

bool IsBidWon(const QString& highBidder, const QString& bidUser) {
    const QString bidder = highBidder.trimmed();
    const QString user = bidUser.trimmed();
    if (bidder.isEmpty() || user.isEmpty()) return false;
    for (const char* placeholder : {"No Bids Yet", "Dutch Auction", "Buy It Now Auction"})
        if (bidder.compare(QLatin1String(placeholder), Qt::CaseInsensitive) == 0) return false;
    return bidder.compare(user, Qt::CaseInsensitive) == 0;
}

} // namespace FinalResult

ResultRead UpdateBid(Context& ctx) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    // The scheduler reserved the channel for this check; it is free again whichever way it ends.
    PageChannel::Lease busy = PageChannel::Lease::reserved(ctx);
    const bool ahead = b.RequestAhead;
    b.RequestAhead = false;
    const QString num = b.RequestItemNum.isEmpty() && b.RequestItem >= 1 && b.RequestItem <= items.ItemCount
                            ? items.AucItems[b.RequestItem].ItemNum
                            : b.RequestItemNum;
    int index = FindItemIndex(ctx, num);
    if (num.isEmpty() || index == 0) {
        OpLog::Write(ctx, QStringLiteral(" - Final Bid Results Dropped, Item ") + num +
                              QStringLiteral(" Is No Longer Listed"));
        return ResultRead::Ended;
    }
    b.RequestItem = static_cast<qint16>(index);

    // Ahead of a member's post the page is read again on every tick: the log tells the first.
    if (!ahead || b.BidTracks[num].AheadReads++ == 0)
        OpLog::Write(ctx, QStringLiteral(" - Updating Final Bid Results for Item ") + num);
    ctx.MsgLab().setText(QStringLiteral("Updating Final Bid Results for Item ") + num);
    const Items::ItemPageReply reply = Items::fetchItemPage(ctx, num);
    if (reply.yielded) return ResultRead::Yielded;
    const QString& page = reply.page;

    // The wait let the list change: find the item again.
    index = FindItemIndex(ctx, num);
    if (index == 0) {
        OpLog::Write(ctx, QStringLiteral(" - Final Bid Results Dropped, Item ") + num +
                              QStringLiteral(" Is No Longer Listed"));
        return ResultRead::Ended;
    }
    b.RequestItem = static_cast<qint16>(index);

    const std::optional<FinalItemStats> stats =
        page.isEmpty() || showsRunning(page) ? std::nullopt : readItemStats(ctx, page);
    BidTrack& track = b.BidTracks[num];
    if (!stats) {
        if (ahead) {
            // The member's moment decides; the item's own tries are kept for its own turn.
            if (track.AheadMisses++ == 0)
                OpLog::Write(ctx, QStringLiteral(" - Final Bid Results Not Read for Item ") + num +
                                      QStringLiteral(", Trying Again"));
            return ResultRead::Ended;
        }
        if (++track.ResultTries <= Scheduler::kMaxRetries) {
            track.ResultNextTick = ctx.clock().monotonicMs() + Scheduler::kResultRetryGapMs;
            OpLog::Write(ctx, QStringLiteral(" - Final Bid Results Not Read for Item ") + num +
                                  QStringLiteral(", Trying Again"));
            return ResultRead::Ended;
        }
        const QString why = !reply.failure.isEmpty() ? reply.failure
                            : showsRunning(page) ? QStringLiteral("The Page Shows the Auction Still Running")
                                                 : QStringLiteral("Not an Item Page");
        failurePath(ctx, index, busy, why);
        return ResultRead::Ended;
    }

    if (stats->HighBidder.trimmed().isEmpty() && items.AucItems[index].IntelliBid == 1) {
        OpLog::Write(
            ctx, QStringLiteral(
                     " - InteliBid Set - Failed to Retrieve High Bidder, Cancelling Remaining InteliBids"));
        ClearIBids(ctx);
    }
    AuctionItem& item = items.AucItems[index];
    item.HighBid = stats->HighBid;
    item.NumBids = stats->NumBids;
    item.HighBidder = stats->HighBidder;
    item.BidStatus = QStringLiteral("Completed");
    writeItemPage(ctx, num, page);

    if (namesNoWinner(item.HighBidder)) {
        // Not a loss: the page cannot tell, and a win there must not leave the group bidding.
        cancelGroupAsUnread(ctx, item);
        OpLog::Write(ctx, QStringLiteral(" - End of Auction Update - Item ") + num +
                              QStringLiteral(" - Result Not Shown (") + item.HighBidder +
                              QStringLiteral(")"));
        ctx.MsgLab().setText(QStringLiteral("Final Result Not Shown for Item ") + num);
    } else if (FinalResult::IsBidWon(item.HighBidder, item.BidUser)) {
        if (item.IntelliBid == 1) {
            OpLog::Write(
                ctx, QStringLiteral(" - InteliBid Option Set - Bid Won, Cancelling Remaining InteliBids"));
            ClearIBids(ctx);
        }
        endOfAuctionUpdate(ctx, num, QStringLiteral("Bid Won"));
        if (SoundOn(ctx)) SoundEffects(ctx, QStringLiteral("Win"), 3);
    } else {
        endOfAuctionUpdate(ctx, num, QStringLiteral("Bid Lost"));
        if (SoundOn(ctx)) SoundEffects(ctx, QStringLiteral("Lose"), 2);
    }

    // The sounds let events in: find the item once more for its grid row.
    index = FindItemIndex(ctx, num);
    if (index != 0) showFinalResult(ctx, index);
    finish(ctx, busy);
    return ResultRead::Ended;
}

void ClearIBids(Context& ctx) {
    ItemsState& items = ctx.items;
    const int req = ctx.bidding.RequestItem;
    if (req < 1 || req > items.ItemCount) return;
    items.AucItems[req].IntelliBid = 0;
    const QString category = items.AucItems[req].Category;
    const qint64 now = ctx.clock().nowUtcMs();
    for (int i = 1; i <= items.ItemCount; ++i) {
        AuctionItem& it = items.AucItems[i];
        if (it.MaxBid.isEmpty() || it.IntelliBid != 1 || it.Category != category) continue;
        // Only a bid still to come is withdrawn: one placed, failed or ended keeps what was bid.
        if (!stillToCome(ctx, it, now)) continue;
        FinalResult::WithdrawBid(it);
    }
}
