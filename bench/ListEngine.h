#pragma once

// The program's item engine on the real clock and network, pointed at the local site, with count
// items in "General" saved to its list: what the refresh benchmarks run.
#include "BenchSite.h"
#include "Context.h"
#include "OperationLog.h"
#include "PageChannel.h"
#include "SiteHosts.h"
#include "items/GeneralTime.h"
#include "items/ItemList.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

struct ListEngine {
    QTemporaryDir dir;
    SystemClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    StatusLine status;
    NetworkSession session;
    TimeLocale timeLocale{QTimeZone("America/Los_Angeles"), QLocale(QLocale::English, QLocale::UnitedStates)};
    std::unique_ptr<Context> ctx;

    ListEngine(const QString& baseUrl, int count) {
        Ports ports;
        ports.clock = &clock;
        ports.pump = &pump;
        ports.settings = &settings;
        ports.status = &status;
        ports.network = &session;
        ports.timeLocale = &timeLocale;
        ctx = std::make_unique<Context>(ports, Paths(dir.path()));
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
