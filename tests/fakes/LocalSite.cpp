#include "LocalSite.h"

#include "OperationLog.h"
#include "TestSite.h"
#include "PageChannel.h"
#include "SiteHosts.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

void WireClock::idleFor(qint64 ms) {
    if (!onTheWire()) {
        FakeClock::idleFor(ms);
        return;
    }
    // Sleeps until the next event (a reply's bytes, a time-out), but briefly.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(5);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

LocalSite::LocalSite(Time time) : clock(time == Time::Fake ? static_cast<Clock&>(fakeClock) : realClock) {
    ExchangeLimits limits;
    limits.transferTimeoutMs = 300;
    limits.exchangeLimitMs = 3000;
    session.setLimits(limits);
    session.setUnresolvableHosts(
        [](const QString& host) { return host.endsWith(QLatin1String(".invalid")); });
    t.ctx.ports.clock = &clock;
    t.ctx.ports.pump = &pump;
    t.ctx.ports.network = &session;
    if (time == Time::Fake) {
        fakeClock.onTheWire = [this] {
            for (const QNetworkReply* r : session.manager().findChildren<QNetworkReply*>())
                if (r->isRunning()) return true;
            return false;
        };
        site.setNow([this] { return fakeClock.nowUtcMs(); });
    }
    if (site.start()) TestSite::pointAt(t.ctx, site.baseUrl());
    PageChannel::openChannels(t.ctx);
    OpLog::Open(t.ctx);
    QObject::connect(&t.status, &StatusLine::changed, &t.status,
                     [this](const QString& text) { statusTexts << text; });
}

LocalSite::~LocalSite() {
    OpLog::Close(t.ctx);
}

QString LocalSite::logText() const {
    QFile f(OpLog::FilePath(t.ctx));
    return f.open(QIODevice::ReadOnly) ? Cp1252::decodeUtf8OrCp1252(f.readAll()) : QString();
}
