#pragma once

#include "LocalSite.h"
#include "MockSite.h"
#include "Settings.h"
#include "TestContext.h"
#include "items/GeneralTime.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NetworkSession.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QDir>
#include <QObject>

// The local site in real time, with longer time-outs and the operation log left closed: item
// pages, sign-ins and the mature-items sign-in all go to it. User "buyer1" is signed up and
// current; the categories are "General" (current) and "Closed Items"; "Saved Items" exists.
struct ItemSiteFixture : LocalSite {
    ItemSiteFixture()
        : LocalSite(Setup{.transferTimeoutMs = 2000, .exchangeLimitMs = 4000, .openLog = false}) {
        Context& c = ctx();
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
            clock.passAtOnce = text.contains(QLatin1String("Required for this Item"));
        });
    }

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
};
