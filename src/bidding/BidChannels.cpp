#include "bidding/BidChannels.h"

#include "BusyText.h"
#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "TrayMessages.h"
#include "bidding/BidFormLabels.h"
#include "bidding/BidPage.h"
#include "bidding/BidTiming.h"
#include "items/AddItem.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/GridModel.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "platform/WholeFile.h"
#include "site/AdultLogin.h"
#include "site/BidReplies.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SignIn.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

#include <QDir>
#include <cmath>

namespace {

using namespace BidStatusText;

constexpr int kChunkSize = 1024;

// What one exchange on a bid channel ended with, read off the channel once and handed to the
// reply's readers: the page, its HTTP status, and why the exchange failed, if it did.
struct BidReply {
    QString page;
    int status = 0;
    std::optional<int> failure;
    QString failureText;
    // A whole reply came (the page may still say the request failed).
    bool whole = false;
    // A review's failure at its bid's moment: never tried again.
    bool final = false;
};

// k 0: no channel carried the request.
QString tag(int k) {
    return k == 0 ? QString() : QStringLiteral(" - (U%1)").arg(k);
}

QString quoted(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// An amount stored with the site's thousands commas (by an older version) goes out as digits.
QString siteAmount(const QString& amount) {
    return BidForm::UngroupedAmount(amount, QStringLiteral(",")).value_or(amount);
}

QString enc(Context&, const QString& value) {
    return General::URLEncode(value);
}

int firstIdleChannel(const Context& ctx) {
    for (int k = 1; k <= 4; ++k) {
        const TransferChannel* ch = BidChannels::channel(ctx, k);
        if (ch && !ch->stillExecuting()) return k;
    }
    return 0;
}

// The channel for a review: the first idle one, but never the last idle one while a post is due
// within the reserve.
int reviewChannel(const Context& ctx) {
    const int k = firstIdleChannel(ctx);
    if (k == 0) return 0;
    int idle = 0;
    for (int j = 1; j <= 4; ++j) {
        const TransferChannel* ch = BidChannels::channel(ctx, j);
        if (ch && !ch->stillExecuting()) ++idle;
    }
    if (idle > 1) return k;
    const qint64 horizon = ctx.clock().nowUtcMs() + Scheduler::kPostReserveMs;
    for (int j = 1; j <= ctx.items.ItemCount; ++j) {
        const AuctionItem& other = ctx.items.AucItems[j];
        if (other.BidLead < 1 || other.BidStatus != kValidated) continue;
        const std::optional<qint64> at = BidChannels::BidMomentUtc(ctx, other);
        if (at && *at <= horizon) return 0;
    }
    return k;
}

// The validation's try failed for a passing reason: the scheduler tries again after the pause,
// and gives the bid up with these texts when no review succeeded by its moment.
void retryLater(Context& ctx, const QString& num, int k, const QString& error) {
    BidTrack& track = ctx.bidding.BidTracks[num];
    ++track.ValFailures;
    track.ValLastError = error;
    track.ValLastChannel = k;
}

QString bidAddress(const Context& ctx) {
    return SiteHosts::url(ctx, SiteHost::Bid, QStringLiteral("/ws/eBayISAPI.dll"));
}

void writeReplyPage(const Context& ctx, const QString& itemNum, const QString& reply) {
    // An item number from the list file names a file only when it is a plain number.
    if (!IsItemNumber(itemNum) || !QDir(ctx.paths.savedItemsDir()).exists()) return;
    // A copy the program can lose without harm: whole, the owner's alone, not synced.
    WholeFile::write(BidChannels::ReplyPagePath(ctx, itemNum), Cp1252::encode(reply + QStringLiteral("\r\n")),
                     nullptr, WholeFile::Sync::Cache, WholeFile::Private);
}

void showElapsed(Context& ctx) {
    BiddingState& b = ctx.bidding;
    b.ValElapsed = static_cast<float>(ctx.clock().monotonicMs() - b.ValStartTick) / 1000.0f;
    b.BidForm.ElaspedTime = QStringLiteral("Time: ") + BidChannels::FormatElapsed(b.ValElapsed);
}

// The reply's item, found again by number; null (with a log line) when it is no longer listed or
// the reply is older than the item's last validation or reset.
AuctionItem* validationItem(Context& ctx, int k, int& index) {
    const BidChannel& chan = ctx.bidding.Chan[k - 1];
    index = FindItemIndex(ctx, chan.ChanItemNum);
    if (index == 0) {
        OpLog::Write(ctx, QStringLiteral(" - Validation Reply Dropped, Item ") + chan.ChanItemNum +
                              QStringLiteral(" Is No Longer Listed") + tag(k));
        return nullptr;
    }
    AuctionItem& item = ctx.items.AucItems[index];
    if (ctx.bidding.BidTracks.value(chan.ChanItemNum).Gen != chan.ChanGen || item.BidStatus != kValidating) {
        OpLog::Write(ctx, QStringLiteral(" - Stale Validation Reply Dropped for Item ") + chan.ChanItemNum +
                              tag(k));
        return nullptr;
    }
    return &item;
}

// Columns 1 to 5 of every row that shows the item take the validated colour.
void showValidated(Context& ctx, int index) {
    GridModel& grid = ctx.main.ItemGrid;
    const QVector<int>& map = ctx.items.GridIndex;
    for (int r = 1; r < map.size(); ++r) {
        if (map[r] != index) continue;
        grid.setRow(r);
        for (int c = 1; c <= 5; ++c) {
            grid.setCol(c);
            grid.setCellBackColor(ctx.settings.ValidatedColor);
        }
        grid.refresh();
    }
}

// A failure the user must see even when the window is hidden: an error balloon (or notification).
void errorBalloon(Context& ctx, const QString& title, const QString& text) {
    General::ModifyTrayIcon(ctx, text, title, 3, 16);
}

QString errorText(int code, const QString& description) {
    QString text = QStringLiteral("Error # ") + QString::number(code);
    if (!description.isEmpty()) text += QStringLiteral(" - ") + description;
    return text;
}

// reason: why no usable reply came (empty when the reply itself said no).
void validationFailed(Context& ctx, int k, int index, const QString& reply,
                      const QString& reason = QString()) {
    BiddingState& b = ctx.bidding;
    AuctionItem& item = ctx.items.AucItems[index];
    const QString num = item.ItemNum;
    writeReplyPage(ctx, num, reply);
    OpLog::Write(ctx, QStringLiteral(" - Bid Validation Failed for Item ") + num +
                          QStringLiteral(" - Bid Amount ") + item.MaxBid + tag(k));
    const QString minBid = reply.isEmpty() ? QString() : ::GetValMinBid(reply);
    // The user is told why, as the log is: the site's minimum when the reply states one.
    QString why = reason;
    if (why.isEmpty() && !minBid.isEmpty()) why = QStringLiteral("Minimum Bid is ") + minBid;
    ctx.MsgLab().setText(QStringLiteral("Bid Validation Failed for Item ") + num +
                         (why.isEmpty() ? QString() : QStringLiteral(" - ") + why));
    if (!why.isEmpty()) errorBalloon(ctx, QStringLiteral("Bid Validation Failed - Item ") + num, why);
    if (!minBid.isEmpty()) OpLog::Write(ctx, QStringLiteral(" - Minimum Bid is ") + minBid);
    AuctionItem& again = ctx.items.AucItems[index];
    again.BidLead = 0;
    again.BidStatus = kValFailed;
    if (b.BidFormOpen) {
        if (b.BidForm.ManualFrameVisible) {
            b.BidForm.ValStatusVisible = {false, false, true};
            showElapsed(ctx);
            BidForm::ShowFailedMinimum(ctx, minBid, again.MinBid);
        }
    } else if (SoundOn(ctx)) {
        SoundEffects(ctx, QStringLiteral("Alert"), 3);
    }
    Save_Auction_Items(ctx, false);
}

void validationOutcome(Context& ctx, int k, const BidReply& answer) {
    BiddingState& b = ctx.bidding;
    int index = 0;
    AuctionItem* item = validationItem(ctx, k, index);
    if (!item) return;
    const QString& reply = answer.page;
    const QString num = item->ItemNum;
    // The armed item's review is tried again after the pause, with this reason logged.
    auto again = [&](const QString& error) {
        OpLog::Write(ctx, QStringLiteral(" - Bid Request Failed for Item ") + num + QStringLiteral(" - ") +
                              error + tag(k));
        retryLater(ctx, num, k, error);
        item->BidStatus.clear();
    };
    const BidReview review = reply.isEmpty() ? BidReview{} : ReadBidReview(reply);
    const QString bidKey = review.BidKey;
    const QString passKey = review.PassKey;
    BidTrack& track = b.BidTracks[num];

    if (!bidKey.isEmpty() && !passKey.isEmpty()) {
        item->BidKey = bidKey;
        item->PassKey = passKey;
        item->BidStatus = kValidated;
        track.ValFailures = 0;
        ctx.MsgLab().setText(QStringLiteral("Bid Validated for Item ") + num);
        OpLog::Write(ctx, QStringLiteral(" - Bid Validated for Item ") + num +
                              QStringLiteral(" - Bid Amount ") + item->MaxBid + tag(k));
        if (b.BidFormOpen && b.BidForm.ManualFrameVisible) {
            b.BidForm.ValStatusVisible = {false, true, false};
            showElapsed(ctx);
        }
        showValidated(ctx, index);
        Save_Auction_Items(ctx, false);
        return;
    }

    const BidReplies::Review said = BidReplies::readReview(reply);
    if (said == BidReplies::Review::Empty && item->BidLead >= 1) {
        // No page is no answer of the site: tried again like a review that got no reply.
        again(QStringLiteral("Empty Reply"));
        return;
    }
    // Nor is a page that holds neither key nor pass and says no reason for a refusal: kept for
    // the user to read, and tried again in the same way.
    if (said == BidReplies::Review::Unreadable && bidKey.isEmpty() && passKey.isEmpty() &&
        item->BidLead >= 1) {
        writeReplyPage(ctx, num, reply);
        again(QStringLiteral("Unreadable Reply"));
        return;
    }
    // One mature-items sign-in and one more review per validation; then the failure path.
    if (said == BidReplies::Review::MaturePage && !track.AdultRetried) {
        track.AdultRetried = true;
        // The sign-in never runs nested inside another exchange: it takes the page channel from
        // work that yields to bids, or waits for it, the item staying "Validating Bid" meanwhile.
        if (OptionOn(ctx, Catalogue::Options::AdultLogin, Catalogue::Options::AdultLoginDefault) &&
            !PageChannel::yieldToBid(ctx)) {
            if (!b.MatureRetries.contains(num)) b.MatureRetries.append(num);
            return;
        }
        b.AdultRetry = true;
        Validate_Bid(ctx, index);
        return;
    }
    // The site asked for a sign-in: the session went. Tried again once the user is signed in.
    if (said == BidReplies::Review::SignInPage && item->BidLead >= 1) {
        again(QStringLiteral("Sign In Page"));
        return;
    }
    validationFailed(ctx, k, index, reply);
}

// The log line, the status line and the error balloon of a post whose outcome is not a placed bid.
void bidNotConfirmed(Context& ctx, const QString& num, const QString& reason, const QString& balloon) {
    const QString text = QStringLiteral("Bid Not Confirmed for Item ") + num + QStringLiteral(" - ") + reason;
    OpLog::Write(ctx, QStringLiteral(" - ") + text);
    ctx.MsgLab().setText(text);
    errorBalloon(ctx, QStringLiteral("Bid Not Confirmed - Item ") + num, balloon);
}

// The site answered the post with a refusal: the bid is not on the site, and is never shown as
// placed. The item awaits its final result as after a failed post.
void postRefused(Context& ctx, const QString& num, const QString& reason) {
    bidNotConfirmed(ctx, num, reason, reason);
    const int index = FindItemIndex(ctx, num);
    if (index == 0) return;
    AuctionItem& item = ctx.items.AucItems[index];
    if (item.BidStatus != kPlacing) return;
    item.BidLead = 0;
    Save_Auction_Items(ctx, false);
}

void placementOutcome(Context& ctx, int k, const BidReply& answer) {
    BiddingState& b = ctx.bidding;
    const BidChannel& chan = b.Chan[k - 1];
    const QString& reply = answer.page;
    const QString num = chan.ChanItemNum;
    // The bid is on the site whatever happened to the list meanwhile: it is always recorded.
    writeReplyPage(ctx, num, reply);
    const BidReplies::PostReply said = BidReplies::readPost(reply);
    // Not signed in: the site placed nothing. Posted again once its user is signed in again,
    // while the item's time lasts.
    if (said.kind == BidReplies::Post::SignInPage) {
        if (const int index = FindItemIndex(ctx, num); index > 0) {
            Get_Remaining_Secs(ctx, index);
            AuctionItem& item = ctx.items.AucItems[index];
            if (item.BidStatus == kPlacing && item.BidLead >= 1 && ctx.items.RemainSecs > 0 &&
                ++b.BidTracks[num].PostFailures <= Scheduler::kMaxRetries) {
                OpLog::Write(ctx, QStringLiteral(" - Bid Request Failed for Item ") + num +
                                      QStringLiteral(" - ") + said.reason + tag(k));
                item.BidStatus = kValidated;
                return;
            }
        }
    }
    if (said.kind != BidReplies::Post::Placed) {
        postRefused(ctx, num, said.reason);
        return;
    }

    const int index = FindItemIndex(ctx, num);
    if (index == 0) {
        OpLog::Write(ctx, QStringLiteral(" - Bid Placed for Item ") + num +
                              QStringLiteral(", No Longer Listed") + tag(k));
        return;
    }
    AuctionItem& item = ctx.items.AucItems[index];
    item.BidLead = 0;
    item.BidStatus = kPlaced;
    b.BidTracks[num].PostFailures = 0;
    ctx.MsgLab().setText(QStringLiteral("Bid Placed for Item ") + num);
    OpLog::Write(ctx, QStringLiteral(" - Bid Placed for Item ") + num + tag(k));
    Save_Auction_Items(ctx, false);
}

// A request that ended without a usable reply (no reply, or an HTTP error status): shown and
// logged, and the item is never left stuck. A bid post is sent again only when it surely never
// reached the site; otherwise whether it was placed is unknown and the final result decides. A
// review tried again later unless final (its bid's moment has come).
void requestFailed(Context& ctx, int k, int code, const QString& description, bool final = false) {
    BiddingState& b = ctx.bidding;
    const BidChannel& chan = b.Chan[k - 1];
    const QString num = chan.ChanItemNum;
    const QString error = errorText(code, description);
    OpLog::Write(ctx, QStringLiteral(" - Bid Request Failed for Item ") + num + QStringLiteral(" - ") +
                          error + tag(k));
    ctx.MsgLab().setText(QStringLiteral("Bid Request Failed for Item ") + num + QStringLiteral(" - ") +
                         error);
    if (chan.ChanMode == kValidating) {
        int index = 0;
        AuctionItem* item = validationItem(ctx, k, index);
        if (!item) return;
        // A review places no bid: asking again is harmless. The scheduler takes an armed item up
        // again after the pause; nobody would for one that is not armed.
        if (!final && BidReplies::passingFailure(code) && item->BidLead >= 1) {
            retryLater(ctx, num, k, error);
            item->BidStatus.clear();
            return;
        }
        validationFailed(ctx, k, index, QString(), error);
        return;
    }
    if (chan.ChanMode == kPlacing) {
        const int index = FindItemIndex(ctx, num);
        if (index == 0) {
            errorBalloon(ctx, QStringLiteral("Bid Not Confirmed - Item ") + num, error);
            return;
        }
        BidTrack& track = b.BidTracks[num];
        Get_Remaining_Secs(ctx, index);
        AuctionItem& item = ctx.items.AucItems[index];
        if (item.BidStatus != kPlacing) return;
        if (BidReplies::neverReachedTheSite(code) && ++track.PostFailures <= Scheduler::kMaxRetries &&
            ctx.items.RemainSecs > 0 && item.BidLead >= 1) {
            item.BidStatus = kValidated;
            return;
        }
        item.BidLead = 0;
        bidNotConfirmed(ctx, num, error,
                        error + QStringLiteral(". The final result will tell whether the bid was placed."));
        Save_Auction_Items(ctx, false);
    }
}

// Claims channel k for the item's request of the mode and sends it (a GET, or a form POST with
// a body): the reply's handler finds the item again by its number and generation, in its user's
// session. A request that cannot start fails at once.
void sendOn(Context& ctx, int k, const AuctionItem& item, const QString& mode, const QString& url,
            const std::optional<QString>& form = std::nullopt) {
    BidChannel& chan = ctx.bidding.Chan[k - 1];
    chan.ChanItemNum = item.ItemNum;
    chan.ChanGen = ctx.bidding.BidTracks.value(item.ItemNum).Gen;
    chan.ChanMode = mode;
    chan.ChanUser = item.BidUser;
    chan.ChanOverdue = false;
    // A review is worth nothing after its bid's moment, a post nothing after the auction's end.
    chan.ChanDeadlineUtc.reset();
    if (mode == kPlacing) {
        const EndInstant& end = General::ItemEnd(ctx, item);
        if (end.known) chan.ChanDeadlineUtc = end.utcMs;
    } else if (item.BidLead >= 1) {
        chan.ChanDeadlineUtc = BidChannels::BidMomentUtc(ctx, item);
    }
    TransferChannel* ch = BidChannels::channel(ctx, k);
    const bool started = form ? ch->postForm(url, *form, item.BidUser) : ch->get(url, item.BidUser);
    if (!started) requestFailed(ctx, k, ch->responseCode(), InetError::describe(ch->responseCode()));
}

// A post whose moment came while the four channels were busy goes as soon as one frees, from the
// handler of the exchange that ended, not at the scheduler's next tick. except: the channel's own
// item, whose next step (its post after its review, or its post again) keeps the scheduler's pace.
void postDueOnFreeChannel(Context& ctx, const QString& except) {
    ItemsState& items = ctx.items;
    for (int i = 1; i <= items.ItemCount && firstIdleChannel(ctx) != 0; ++i) {
        const AuctionItem& item = items.AucItems[i];
        if (item.BidLead < 1 || item.BidStatus != kValidated || item.ItemNum == except) continue;
        Get_Remaining_Secs(ctx, i);
        const qint64 R = items.RemainSecs;
        if (R <= Scheduler::kCloseAfter || R > item.BidLead) continue;
        // An ended IntelliBid partner's result is read first: the scheduler asks for it.
        if (Scheduler::PartnerAwaitingResult(ctx, i) != 0) continue;
        Place_Bid(ctx, i);
    }
}

// The end of the exchange on channel k (State 11 or 12) as a value: its page, once whole, and
// its failure, if any.
BidReply readExchange(Context& ctx, int k, int State) {
    TransferChannel* ch = BidChannels::channel(ctx, k);
    BidChannel& chan = ctx.bidding.Chan[k - 1];
    BidReply reply;
    if (chan.ChanOverdue) {
        chan.ChanOverdue = false;
        reply.final = chan.ChanMode == kValidating;
        reply.failure = InetError::Timeout;
        reply.failureText = reply.final ? QStringLiteral("No Reply by the Bid's Moment")
                                        : QStringLiteral("No Reply by the Auction's End");
        return reply;
    }
    if (State == TransferChannel::StateError) {
        reply.failure = ch->responseCode();
        reply.failureText = InetError::describe(*reply.failure);
        return reply;
    }
    // The reply is whole in memory already: reading it needs no events in between.
    for (QString chunk = ch->getChunk(kChunkSize); !chunk.isEmpty(); chunk = ch->getChunk(kChunkSize))
        reply.page += chunk;
    reply.whole = true;
    reply.status = ch->httpStatus();
    // An error status is the site saying the request failed, never a placed bid.
    if (reply.status >= 400) {
        reply.failure = reply.status;
        const QString reason = ch->httpReason();
        reply.failureText = reason.isEmpty() ? QStringLiteral("HTTP Error") : reason;
    }
    return reply;
}

// The exchange on channel k ended: its outcome for the channel's item, from its reply.
void exchangeEnded(Context& ctx, int k, const BidReply& reply) {
    const BidChannel& chan = ctx.bidding.Chan[k - 1];
    if (reply.whole) SiteSession::noteReply(ctx, chan.ChanUser, reply.page);
    if (reply.failure) {
        if (!reply.whole && *reply.failure == InetError::NameNotResolved) {
            BidChannels::channel(ctx, k)->cancel();
            ctx.MsgLab().setText(QStringLiteral("Error! Can not Connect to Server!"));
            OpLog::Write(ctx, QStringLiteral(" - Error! Can not Connect to Server!"));
        }
        // The site's error page is kept for the user to read.
        if (reply.status >= 400) writeReplyPage(ctx, chan.ChanItemNum, reply.page);
        requestFailed(ctx, k, *reply.failure, reply.failureText, reply.final);
        return;
    }
    if (chan.ChanMode == kValidating)
        validationOutcome(ctx, k, reply);
    else if (chan.ChanMode == kPlacing)
        placementOutcome(ctx, k, reply);
}

} // namespace

namespace BidChannels {

TransferChannel* channel(const Context& ctx, int k) {
    const BiddingState& b = ctx.bidding;
    switch (k) {
    case 1:
        return b.ITC1.get();
    case 2:
        return b.ITC2.get();
    case 3:
        return b.ITC3.get();
    case 4:
        return b.ITC4.get();
    default:
        return nullptr;
    }
}

void connectHandlers(Context& ctx) {
    for (int k = 1; k <= 4; ++k) {
        TransferChannel* ch = channel(ctx, k);
        if (!ch) continue;
        QObject::connect(ch, &TransferChannel::stateChanged, ch,
                         [&ctx, k](int state) { StateChanged(ctx, k, state); });
    }
}

void StateChanged(Context& ctx, int k, int State) {
    if (State != TransferChannel::StateError && State != TransferChannel::StateResponseCompleted) return;
    if (!channel(ctx, k)) return;
    const QString num = ctx.bidding.Chan[k - 1].ChanItemNum;
    const bool post = ctx.bidding.Chan[k - 1].ChanMode == kPlacing;
    exchangeEnded(ctx, k, readExchange(ctx, k, State));
    postDueOnFreeChannel(ctx, num);
    // A post answered with the sign-in page goes again as soon as its user is signed in again.
    if (post) {
        const int index = FindItemIndex(ctx, num);
        if (index > 0 && ctx.items.AucItems[index].BidStatus == kValidated &&
            !SiteSession::good(ctx, ctx.items.AucItems[index].BidUser))
            Scheduler::SignInForDuePosts(ctx);
    }
}

void EndOverdueExchanges(Context& ctx) {
    const qint64 now = ctx.clock().nowUtcMs();
    for (int k = 1; k <= 4; ++k) {
        TransferChannel* ch = channel(ctx, k);
        BidChannel& chan = ctx.bidding.Chan[k - 1];
        if (!ch || !ch->stillExecuting() || !chan.ChanDeadlineUtc || now < *chan.ChanDeadlineUtc) continue;
        chan.ChanOverdue = true;
        // Its state event runs now, before cancel() returns: the request's failure path.
        ch->cancel();
    }
}

void ResetRequests(Context& ctx, const QString& itemNum) {
    BidTrack& track = ctx.bidding.BidTracks[itemNum];
    ++track.Gen;
    track.ValFailures = 0;
    track.PostFailures = 0;
    track.AdultRetried = false;
    track.ResultTries = 0;
    ctx.bidding.MatureRetries.removeAll(itemNum);
}

QString ReplyPagePath(const Context& ctx, const QString& itemNum) {
    return ctx.paths.savedItemsDir() + QLatin1Char('/') + itemNum + QStringLiteral("BR.html");
}

QString FormatElapsed(double seconds) {
    const qint64 hundredths = std::llround(seconds * 100.0);
    const qint64 whole = hundredths / 100;
    const int frac = static_cast<int>(hundredths % 100);
    // A try that took no measurable time shows 0, not a lone point.
    if (hundredths == 0) return QStringLiteral("0");
    QString out = whole == 0 ? QString() : QString::number(whole);
    out += QLatin1Char('.');
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        out += f;
    }
    return out;
}

std::optional<qint64> BidMomentUtc(const Context& ctx, const AuctionItem& item) {
    const EndInstant& end = General::ItemEnd(ctx, item);
    if (!end.known) return std::nullopt;
    return end.utcMs - qint64(item.BidLead) * 1000;
}

ValidationTry NextValidationTry(const Context& ctx, int index) {
    const AuctionItem& item = ctx.items.AucItems[index];
    const BidTrack track = ctx.bidding.BidTracks.value(item.ItemNum);
    if (track.ValFailures == 0) return ValidationTry::Now;
    const std::optional<qint64> moment = BidMomentUtc(ctx, item);
    const qint64 now = ctx.clock().nowUtcMs();
    if (moment && now >= *moment) return ValidationTry::GiveUp;
    if (now < track.ValTryUtc + Scheduler::kReviewRetryMs) return ValidationTry::Later;
    if (moment && now > *moment - Scheduler::kReviewRetryMs) return ValidationTry::Later;
    return ValidationTry::Now;
}

void GiveUpValidation(Context& ctx, int index) {
    const BidTrack track = ctx.bidding.BidTracks.value(ctx.items.AucItems[index].ItemNum);
    validationFailed(ctx, track.ValLastChannel, index, QString(), track.ValLastError);
}

} // namespace BidChannels

void Validate_Bid(Context& ctx, int Index) {
    BiddingState& b = ctx.bidding;
    ItemsState& items = ctx.items;
    const bool adultRetry = b.AdultRetry;
    b.AdultRetry = false;
    if (Index < 1 || Index > items.ItemCount) return;
    const QString num = items.AucItems[Index].ItemNum;
    if (b.ValidationsInFlight.contains(num)) return;
    const QString user = items.AucItems[Index].BidUser;
    const bool armed = items.AucItems[Index].BidLead >= 1;
    // The dialog's "Time:" counts the whole try, its sign-in too: a try that fails before its
    // review is sent shows its own seconds.
    if (b.BidFormOpen && !adultRetry) b.ValStartTick = ctx.clock().monotonicMs();

    // The review runs only in its user's own site session: a sign-in first unless theirs is good.
    // One sign-in at a time on the page channel; after a refusal the user's pause holds.
    // A timer tick tries again later; the bid dialog's Validate, which has no later tick, is told.
    const bool signIn = !adultRetry && !SiteSession::good(ctx, user);
    if (signIn) {
        const std::optional<qint64> moment = BidChannels::BidMomentUtc(ctx, items.AucItems[Index]);
        if (!SiteSession::mayTry(ctx, user, moment)) {
            if (!armed) {
                validationFailed(ctx, 0, Index, QString(), QStringLiteral("eBay Sign In Failed"));
                return;
            }
            // Refused: the bid fails at its moment unless a later sign-in is welcomed.
            if (b.BidTracks.value(num).ValFailures == 0)
                retryLater(ctx, num, 0, QStringLiteral("eBay Sign In Failed"));
            return;
        }
        // An armed bid's sign-in takes the page channel from work that yields to bids, but for an
        // ended partner's final result, which goes first: a win withdraws this bid.
        const bool yields = armed && Scheduler::PartnerAwaitingResult(ctx, Index) == 0;
        if (yields ? !PageChannel::yieldToBid(ctx) : !PageChannel::idle(ctx)) {
            if (items.AucItems[Index].BidStatus != kBidPending)
                ctx.MsgLab().setText(BusyText::downloadInProgress());
            return;
        }
    }

    b.ValidationsInFlight.insert(num);
    struct InFlight {
        BiddingState& b;
        QString num;
        ~InFlight() { b.ValidationsInFlight.remove(num); }
    } inFlight{b, num};

    BidTrack& track = b.BidTracks[num];
    const quint32 gen = ++track.Gen;
    if (!adultRetry) {
        track.AdultRetried = false;
        track.ValTryUtc = ctx.clock().nowUtcMs();
    }

    // The sign-in waited: the list may have changed under it, or the bid been reset.
    auto foundAgain = [&] {
        const int index = FindItemIndex(ctx, num);
        if (index == 0) {
            OpLog::Write(ctx, QStringLiteral(" - Validation Dropped, Item ") + num +
                                  QStringLiteral(" Is No Longer Listed"));
            return 0;
        }
        if (b.BidTracks.value(num).Gen != gen) {
            OpLog::Write(ctx, QStringLiteral(" - Validation Dropped, Bid Reset for Item ") + num);
            return 0;
        }
        return index;
    };

    if (adultRetry) {
        if (OptionOn(ctx, Catalogue::Options::AdultLogin, Catalogue::Options::AdultLoginDefault)) {
            ctx.MsgLab().setText(QStringLiteral("Adult SignIn...."));
            const bool adultOk =
                AdultSignInAnswered(ctx, user, BidChannels::BidMomentUtc(ctx, items.AucItems[Index]));
            if (!adultOk) {
                const int index = foundAgain();
                if (index == 0) return;
                OpLog::Write(ctx, QStringLiteral(" - Adult SignIn Failed for Item ") + num);
                validationFailed(ctx, 0, index, QString());
                return;
            }
        }
    } else if (signIn) {
        const General::SignInOutcome outcome = General::BidSignInOutcome(ctx, user);
        if (outcome != General::SignInOutcome::Welcomed) {
            const int index = foundAgain();
            if (index == 0) return;
            // No review outside the user's own session. An armed bid tries again (a refused
            // password only after its pause) and fails at its moment with the last reason.
            if (items.AucItems[index].BidLead >= 1) {
                if (outcome != General::SignInOutcome::Busy)
                    retryLater(ctx, num, 0, QStringLiteral("eBay Sign In Failed"));
                return;
            }
            validationFailed(ctx, 0, index, QString(), QStringLiteral("eBay Sign In Failed"));
            return;
        }
        // The user's due posts go as the sign-in ends, before the review takes a channel.
        postDueOnFreeChannel(ctx, QString());
    }

    const int index = foundAgain();
    if (index == 0) return;
    AuctionItem& item = items.AucItems[index];
    item.BidStatus = kValidating;
    const QString who = quoted(item.BidUser);
    ctx.MsgLab().setText(QStringLiteral("Validating Bid for User ") + who + QStringLiteral(" - Item ") + num);
    OpLog::Write(ctx, QStringLiteral(" - Validating Bid for User ") + who + QStringLiteral(" - Item ") + num);
    const QString address = bidAddress(ctx) + QStringLiteral("?MfcISAPICommand=MakeBid") +
                            QStringLiteral("&item=") + enc(ctx, num) + QStringLiteral("&maxbid=") +
                            enc(ctx, siteAmount(item.MaxBid)) + QStringLiteral("&quant=") +
                            enc(ctx, item.Qty);
    const int k = reviewChannel(ctx);
    if (k == 0) {
        item.BidStatus.clear();
        return;
    }
    sendOn(ctx, k, item, kValidating, address);
}

void Place_Bid(Context& ctx, int Index) {
    ItemsState& items = ctx.items;
    if (Index < 1 || Index > items.ItemCount) return;
    AuctionItem& item = items.AucItems[Index];
    // Never waits: only in its user's own good session. Otherwise the post stays due while the
    // scheduler signs its user in, and goes in the first tick after the welcome.
    if (!SiteSession::good(ctx, item.BidUser)) return;
    // With the four channels busy the post stays due, untold: the first channel to free sends it.
    const int k = firstIdleChannel(ctx);
    if (k == 0) return;
    const QString num = item.ItemNum;
    const QString who = quoted(item.BidUser);
    ctx.MsgLab().setText(QStringLiteral("Placing Bid for User ") + who + QStringLiteral(" - Item ") + num);
    OpLog::Write(ctx, QStringLiteral(" - Placing Bid for User ") + who + QStringLiteral(" - Item ") + num);
    const QString body =
        QStringLiteral("MfcISAPICommand=MakeBid") + QStringLiteral("&item=") + enc(ctx, num.trimmed()) +
        QStringLiteral("&maxbid=") + enc(ctx, siteAmount(item.MaxBid)) + QStringLiteral("&quant=") +
        enc(ctx, item.Qty) + QStringLiteral("&userid=") + QStringLiteral("&key=") + enc(ctx, item.BidKey) +
        QStringLiteral("&javascriptenabled=1") + QStringLiteral("&mode=1") + QStringLiteral("&user=") +
        enc(ctx, item.BidUser) + QStringLiteral("&pass=") + enc(ctx, item.PassKey);
    item.BidStatus = kPlacing;
    sendOn(ctx, k, item, kPlacing, bidAddress(ctx), body);
}
