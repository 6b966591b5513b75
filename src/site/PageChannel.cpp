#include "site/PageChannel.h"

#include "Context.h"
#include "OperationLog.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"

namespace {
constexpr int kChunkSize = 1024;
// Beyond the channel's own exchange limit: the wait is only a backstop.
constexpr qint64 kWaitMarginMs = 5'000;
} // namespace

namespace PageChannel {

void openChannels(Context& ctx) {
    if (!ctx.ports.network) return;
    NetworkSession& session = ctx.network();
    session.setNotice([&ctx](const QString& line) { OpLog::Write(ctx, line); });
    ctx.items.ITCUpdate = std::make_unique<TransferChannel>(session);
    QObject::connect(ctx.items.ITCUpdate.get(), &TransferChannel::stateChanged, ctx.items.ITCUpdate.get(),
                     [&ctx](int state) { ITCUpdate_StateChanged(ctx, state); });
    ctx.bidding.ITC1 = std::make_unique<TransferChannel>(session);
    ctx.bidding.ITC2 = std::make_unique<TransferChannel>(session);
    ctx.bidding.ITC3 = std::make_unique<TransferChannel>(session);
    ctx.bidding.ITC4 = std::make_unique<TransferChannel>(session);
    const qint64 cap = SiteHosts::pageCapBytes(ctx);
    for (TransferChannel* ch : {ctx.items.ITCUpdate.get(), ctx.bidding.ITC1.get(), ctx.bidding.ITC2.get(),
                                ctx.bidding.ITC3.get(), ctx.bidding.ITC4.get()})
        ch->setReplyCap(cap);
}

qint64 waitLimitMs(const Context& ctx) {
    const qint64 limit =
        ctx.ports.network ? ctx.network().limits().exchangeLimitMs : ExchangeLimits().exchangeLimitMs;
    return limit + kWaitMarginMs;
}

Fetched fetchPage(Context& ctx, const PageRequest& request) {
    Fetched result;
    ItemsState& items = ctx.items;
    TransferChannel* channel = items.ITCUpdate.get();
    if (!channel || channel->stillExecuting() || items.PageExchangeOpen) {
        result.failure = QStringLiteral("The Page Channel Is Busy");
        return result;
    }
    // A refresh running when the program ends asks the site for nothing more.
    if (ctx.pump().isEnding()) {
        result.failure = QStringLiteral("The Program Is Ending");
        return result;
    }

    items.PageText.clear();
    items.DLDone = false;
    const QString user = request.user.value_or(ctx.settings.CurrentUser);
    channel->setExchangeLimitMs(request.exchangeLimitMs);
    const bool sent = request.formBody ? channel->postForm(request.url, *request.formBody, user)
                                       : channel->get(request.url, user);
    if (!sent) {
        result.failure = InetError::describe(channel->responseCode());
        return result;
    }

    const quint64 mine = ++items.PageExchangeSerial;
    items.PageExchangeOpen = true;
    auto closed = [&items, mine] { return items.PageExchangeSerial != mine || !items.PageExchangeOpen; };
    bool outlasted = false;
    if (!ctx.pump().waitUntil([&] { return items.DLDone || closed(); }, waitLimitMs(ctx)) && !closed()) {
        channel->cancel();
        items.DLDone = true;
        outlasted = true;
    }
    // Cancelled: whatever PageText and the flags hold now belong to whoever came after.
    if (closed()) {
        result.failure = InetError::describe(InetError::OperationCancelled);
        return result;
    }
    items.PageExchangeOpen = false;
    if (!channel->responseCode()) result.status = channel->httpStatus();
    SiteSession::noteReply(ctx, user, items.PageText);
    result.page = items.PageText;
    result.failure = outlasted ? InetError::describe(InetError::Timeout) : failureOf(*channel);
    if (result.failure.isEmpty() && result.page.isEmpty())
        result.failure = QStringLiteral("The Reply Is Empty");
    return result;
}

QString fetch(Context& ctx, const PageRequest& request, int& status) {
    Fetched fetched = fetchPage(ctx, request);
    status = fetched.status;
    return std::move(fetched.page);
}

QString fetch(Context& ctx, const PageRequest& request) {
    return fetchPage(ctx, request).page;
}

QString failureOf(const TransferChannel& channel) {
    if (const int code = channel.responseCode()) return InetError::describe(code);
    const int status = channel.httpStatus();
    if (status == 0 || (status >= 200 && status <= 299)) return {};
    const QString phrase = channel.httpReason();
    return QStringLiteral("HTTP Status ") + QString::number(status) +
           (phrase.isEmpty() ? QString() : QStringLiteral(" ") + phrase);
}

void cancel(Context& ctx) {
    ItemsState& items = ctx.items;
    if (items.ITCUpdate) items.ITCUpdate->cancel();
    // The exchange is over for everybody: the requester waiting under the canceller returns
    // empty when it resumes, and the channel is free for the canceller's own requests now.
    if (items.PageExchangeOpen) {
        items.PageExchangeOpen = false;
        items.DLDone = true;
    }
}

Lease::Lease(Context& ctx) : Lease(ctx.items.DLBusy, ctx.items.DLBusy) {}

Lease::Lease(bool& flag, bool found) : flag_(flag), found_(found) {
    flag_ = true;
}

Lease Lease::reserved(Context& ctx) {
    // reserve() took a channel that was not leased.
    return Lease(ctx.items.DLBusy, false);
}

void Lease::release() {
    if (held_) flag_ = found_;
    held_ = false;
}

void reserve(Context& ctx) {
    ctx.items.DLBusy = true;
}

bool leased(const Context& ctx) {
    return ctx.items.DLBusy;
}

bool busy(const Context& ctx) {
    return ctx.items.DLBusy || ctx.items.Updating;
}

bool taken(const Context& ctx) {
    const ItemsState& items = ctx.items;
    return items.Sessions.SignInRunning || items.PageExchangeOpen ||
           (items.ITCUpdate && items.ITCUpdate->stillExecuting());
}

bool idle(const Context& ctx) {
    return !busy(ctx) && !taken(ctx);
}

bool mayDispatch(const Context& ctx) {
    return !busy(ctx) && ctx.bidding.PendingRequest.isEmpty();
}

bool stoppableRun(const Context& ctx) {
    const ItemsState& items = ctx.items;
    return items.GroupAddBusy || items.Updating || items.SingleUpdateBusy;
}

bool refuseAsBusy(Context& ctx, bool held) {
    if (held) ctx.MsgLab().setText(QStringLiteral("Busy, Download In Progress...."));
    return held;
}

bool refuseWhileBusy(Context& ctx) {
    return refuseAsBusy(ctx, busy(ctx));
}

bool refuseWhileBidPending(Context& ctx) {
    const BiddingState& b = ctx.bidding;
    bool pending = b.BidPending;
    for (const TransferChannel* ch : {b.ITC1.get(), b.ITC2.get(), b.ITC3.get(), b.ITC4.get()})
        pending = pending || (ch && ch->stillExecuting());
    if (pending) ctx.MsgLab().setText(QStringLiteral("Please Try Later! A Bid is Pending...."));
    return pending;
}

} // namespace PageChannel

void ITCUpdate_StateChanged(Context& ctx, int State) {
    ItemsState& items = ctx.items;
    TransferChannel* channel = items.ITCUpdate.get();
    if (!channel) return;
    switch (State) {
    case TransferChannel::StateError:
        if (channel->responseCode() == InetError::NameNotResolved) {
            channel->cancel();
            ctx.MsgLab().setText(QStringLiteral("Error! No Internet Connection!"));
        }
        channel->cancel();
        // DLBusy is the requester's: it clears what it set on its own way out.
        items.DLDone = true;
        break;
    case TransferChannel::StateResponseCompleted:
        items.FetchStartTick = ctx.clock().monotonicMs();
        items.PageText.clear();
        // The reply is already whole in memory: reading it needs no events in between.
        for (QString chunk = channel->getChunk(kChunkSize); !chunk.isEmpty();
             chunk = channel->getChunk(kChunkSize))
            items.PageText += chunk;
        items.DLDone = true;
        items.FetchEndTick = ctx.clock().monotonicMs();
        break;
    default:
        break;
    }
}

QString OpenURL(Context& ctx, const QString& url) {
    if (!ctx.ports.network) return {};
    const UrlReadResult result = ctx.network().readWholeUrl(url);
    return result.ok() ? result.text : QString();
}
