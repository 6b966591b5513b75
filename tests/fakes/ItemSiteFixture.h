#pragma once

#include "MockSite.h"
#include "TestContext.h"
#include "items/GeneralTime.h"
#include "PageChannel.h"
#include "items/SignIn.h"
#include "SiteHosts.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>

// The real clock, which a test can let run ahead: while fastForward is set, idling lets the
// time pass at once, so a deliberate pause costs nothing while network waits stay real.
class ShiftableClock : public SystemClock {
public:
    qint64 monotonicMs() const override { return SystemClock::monotonicMs() + shift; }
    void idleFor(qint64 ms) override {
        if (!fastForward) return SystemClock::idleFor(ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (ms > 0) shift += ms;
    }
    qint64 shift = 0;
    bool fastForward = false;

protected:
    qint64 baseUtcMs() const override { return SystemClock::baseUtcMs() + shift; }
};

// A context talking to the local site on 127.0.0.1: item pages, sign-ins and the mature-items
// sign-in all go to it. User "buyer1" is signed up and current; the categories are "General"
// (current) and "Closed Items"; "Saved Items" exists.
struct ItemSiteFixture {
    ItemSiteFixture() {
        ExchangeLimits limits;
        limits.transferTimeoutMs = 2000;
        limits.exchangeLimitMs = 4000;
        session.setLimits(limits);
        Context& c = ctx();
        c.ports.clock = &clock;
        c.ports.pump = &pump;
        c.ports.network = &session;
        site.setNow([this] { return clock.nowUtcMs(); });
        site.start(0);
        TestSite::pointAt(c, site.baseUrl());
        PageChannel::openChannels(c);
        General::GetTimeZone(c);
        General::LoadLocaleValues(c);
        QDir().mkpath(c.paths.savedItemsDir());
        c.settings.CurrentUser = QStringLiteral("buyer1");
        site.addUser(QStringLiteral("buyer1"), QStringLiteral("pw 1&2"));
        General::StoreUserPass(c, QStringLiteral("buyer1"), QStringLiteral("pw 1&2"));
        MenuArray& menu = c.main.MnuSubSelectAucCat;
        menu.create(1);
        menu.setCaption(1, QStringLiteral("General"));
        menu.create(2);
        menu.setCaption(2, QStringLiteral("Closed Items"));
        c.items.CurCategory = 1;
        // The mature-items refusal pauses two seconds: let them pass at once.
        QObject::connect(&t.status, &StatusLine::changed, [this](const QString& text) {
            clock.fastForward = text.contains(QLatin1String("Required for this Item"));
        });
    }

    Context& ctx() { return t.ctx; }
    ItemsState& items() { return t.ctx.items; }
    void setOption(const char* key, const QString& value) {
        WriteSetting(ctx(), QStringLiteral("TQRev12"), QStringLiteral("Options"), QString::fromLatin1(key),
                     value);
    }
    MockAuction& auction(const QString& item, const QString& title, qint64 endInMs, bool mature = false) {
        MockAuction a;
        a.item = item;
        a.title = title;
        a.seller = QStringLiteral("seller9");
        a.endUtcMs = clock.nowUtcMs() + endInMs;
        a.startCents = 500;
        a.mature = mature;
        return site.addAuction(a);
    }
    QStringList soundsPlayed() const {
        QStringList names;
        for (const QString& p : t.sound.played)
            names << p.section('/', -1).section('.', 0, 0);
        return names;
    }

    TestContext t;
    ShiftableClock clock;
    EventPump pump{clock};
    NetworkSession session;
    MockSite site;
};
