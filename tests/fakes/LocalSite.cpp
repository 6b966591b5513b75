/*
 * Builds the fixture by handing its own clock, pump and session to the test context as ports, then
 * starting the site and opening the page channels on them. The ports go in first, so the channels
 * and the log find them set. If the site does not start, the context keeps the refusing addresses
 * that TestContext gave it.
 */
#include "LocalSite.h"

#include "OperationLog.h"
#include "TestSite.h"
#include "bidding/ClockSync.h"
#include "platform/Cp1252.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

LocalSite::LocalSite(const Setup& setup)
    : clock(setup.time == Time::Fake ? FakeClock::Time::Fake : FakeClock::Time::Real) {
    ExchangeLimits limits;
    limits.transferTimeoutMs = setup.transferTimeoutMs;
    limits.exchangeLimitMs = setup.exchangeLimitMs;
    session.setLimits(limits);
    session.setUnresolvableHosts(
        [](const QString& host) { return host.endsWith(QLatin1String(".invalid")); });
    t.ctx.ports.clock = &clock;
    t.ctx.ports.pump = &pump;
    t.ctx.ports.network = &session;
    if (setup.time == Time::Fake) clock.onTheWire = [this] { return replyRunning(); };
    site.setNow([this] { return clock.nowUtcMs(); });
    if (site.start()) pointAt(t.ctx, site);
    PageChannel::openChannels(t.ctx);
    if (setup.openLog) OpLog::Open(t.ctx);
    QObject::connect(&t.status, &StatusLine::changed, &t.status,
                     [this](const QString& text) { statusTexts << text; });
}

LocalSite::~LocalSite() {
    OpLog::Close(t.ctx);
}

bool LocalSite::pointAt(Context& ctx, const MockSite& site) {
    bool written = TestSite::pointAt(ctx, site.baseUrl());
    if (site.daytimePort() != 0) {
        const QString daytime = QStringLiteral("127.0.0.1:") + QString::number(site.daytimePort());
        // The call stands left of &&, so a server is still set after an earlier one failed, while
        // one failure makes the result false.
        for (int i = 0; i < ClockSync::kServerCount; ++i)
            written = ClockSync::setServer(ctx, i, daytime) && written;
    }
    return written;
}

bool LocalSite::startDaytime() {
    return site.startDaytime() && pointAt(t.ctx, site);
}

QString LocalSite::logText() const {
    QFile f(OpLog::FilePath(t.ctx));
    // A log that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? Cp1252::decodeUtf8OrCp1252(f.readAll()) : QString();
}

bool LocalSite::replyRunning() {
    // Finished replies stay children of the manager until they are deleted, so finding one is not
    // enough.
    for (const QNetworkReply* r : session.manager().findChildren<QNetworkReply*>())
        if (r->isRunning()) return true;
    return false;
}
