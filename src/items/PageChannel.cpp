#include "items/PageChannel.h"

#include "Context.h"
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
}

qint64 waitLimitMs(const Context& ctx) {
    const qint64 limit =
        ctx.ports.network ? ctx.network().limits().exchangeLimitMs : ExchangeLimits().exchangeLimitMs;
    return limit + kWaitMarginMs;
}

QString fetch(Context& ctx, const PageRequest& request) {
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

    items.PageExchangeOpen = true;
    if (!ctx.pump().waitUntil([&items] { return items.DLDone; }, waitLimitMs(ctx))) {
        channel->cancel();
        items.DLDone = true;
    }
    items.PageExchangeOpen = false;
    return items.PageText;
}

void cancel(Context& ctx) {
    if (ctx.items.ITCUpdate) ctx.items.ITCUpdate->cancel();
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
