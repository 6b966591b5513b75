#pragma once

// The program's item engine on the real clock and network, pointed at the local site, with count
// items in "General" saved to its list: what the refresh benchmarks run.
#include "BenchSite.h"
#include "Context.h"
#include "LivePorts.h"
#include "OperationLog.h"
#include "items/GeneralTime.h"
#include "items/ItemList.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

struct ListEngine : LivePorts {
    QTemporaryDir dir;
    std::unique_ptr<Context> ctx;

    ListEngine(const QString& baseUrl, int count) {
        ctx = std::make_unique<Context>(ports(), Paths(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("Saved Items"));
        OpLog::Open(*ctx);
        for (SiteHost h : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage})
            SiteHosts::setAddress(*ctx, h, baseUrl);
        PageChannel::openChannels(*ctx);
        General::GetTimeZone(*ctx);
        General::LoadLocaleValues(*ctx);
        for (int i = 0; i < count; ++i) {
            AuctionItem it;
            it.ItemNum = LampSite::itemNumber(i);
            it.Category = QStringLiteral("General");
            it.ChangeFlags = QStringLiteral("0");
            it.Qty = QStringLiteral("1");
            ctx->items.AucItems.append(it);
        }
        ctx->items.ItemCount = qint16(count);
        Save_Auction_Items(*ctx, false);
    }
    ~ListEngine() { OpLog::Close(*ctx); }
    ListEngine(const ListEngine&) = delete;
    ListEngine& operator=(const ListEngine&) = delete;
};
