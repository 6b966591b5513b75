#include "items/PageChannel.h"

#include "Context.h"
#include "OperationLog.h"
#include "items/AddItem.h"
#include "items/PageParser.h"
#include "items/SiteHosts.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TransferChannel.h"

namespace {
constexpr int kChunkSize = 1024;
// Beyond the channel's own exchange limit: the wait is only a backstop.
constexpr qint64 kWaitMarginMs = 5'000;
} // namespace

namespace PageChannel {

void openChannels(Context& ctx) {
    if (!ctx.ports.network) return;
    NetworkSession& session = ctx.network();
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

namespace {

// fetch(), with the HTTP status of the reply in status (0 when no reply came or it has none).
QString exchange(Context& ctx, const PageRequest& request, int& status) {
    status = 0;
    ItemsState& items = ctx.items;
    TransferChannel* channel = items.ITCUpdate.get();
    if (!channel || channel->stillExecuting() || items.PageExchangeOpen) return {};
    // A refresh running when the program ends asks the site for nothing more.
    if (ctx.pump().isEnding()) return {};

    items.PageText.clear();
    items.DLDone = false;
    const bool sent =
        request.formBody ? channel->postForm(request.url, *request.formBody) : channel->get(request.url);
    if (!sent) return {};

    const quint64 mine = ++items.PageExchangeSerial;
    items.PageExchangeOpen = true;
    auto closed = [&items, mine] { return items.PageExchangeSerial != mine || !items.PageExchangeOpen; };
    if (!ctx.pump().waitUntil([&] { return items.DLDone || closed(); }, waitLimitMs(ctx)) && !closed()) {
        channel->cancel();
        items.DLDone = true;
    }
    // Cancelled: whatever PageText and the flags hold now belong to whoever came after.
    if (closed()) return {};
    items.PageExchangeOpen = false;
    if (!channel->responseCode()) status = channel->httpStatus();
    return items.PageText;
}

} // namespace

QString fetch(Context& ctx, const PageRequest& request) {
    int status = 0;
    return exchange(ctx, request, status);
}

ItemPageReply fetchItemPage(Context& ctx, const QString& itemNum) {
    ItemPageReply reply;
    int status = 0;
    const QString page = exchange(ctx, PageRequest(ItemPageUrl(ctx, itemNum)), status);
    const bool errorStatus = status != 0 && (status < 200 || status > 299);
    if (page.isEmpty() && !errorStatus) return reply;
    auto refuse = [&ctx, &itemNum, &reply](const QString& reason) {
        reply.refusal = reason;
        reply.refused = true;
        // Nothing after this reads the refused page as the item's.
        ctx.items.PageText.clear();
        OpLog::Write(ctx, QStringLiteral(" - Item Page Refused for Item ") + itemNum + QStringLiteral(" - ") +
                              reason);
        return reply;
    };
    // An error page can look like the item's page, with figures long out of date.
    if (errorStatus) {
        TransferChannel* channel = ctx.items.ITCUpdate.get();
        const QString phrase = channel ? channel->httpReason() : QString();
        return refuse(QStringLiteral("HTTP Status ") + QString::number(status) +
                      (phrase.isEmpty() ? QString() : QStringLiteral(" ") + phrase));
    }
    const QString shown = PageItemNumber(page);
    if (!shown.isEmpty() && !SameItemNumber(shown, itemNum)) {
        return refuse(QStringLiteral("Page Shows Item ") + shown);
    }
    reply.page = page;
    return reply;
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

bool refusedAsBusy(Context& ctx) {
    if (!ctx.items.DLBusy && !ctx.items.Updating) return false;
    ctx.MsgLab().setText(QStringLiteral("Busy, Download In Progress...."));
    return true;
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
