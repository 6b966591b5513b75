/*
 * Writes, or removes, the stored addresses that decide where a context looks for the site hosts
 * and daytime servers. Refusing uses a loopback port where normally nothing listens, so a stray
 * request fails on this machine.
 */
#include "TestSite.h"

#include "Context.h"
#include "bidding/ClockSync.h"
#include "platform/SettingsStore.h"

namespace TestSite {

QString refusingAddress() {
    return QStringLiteral("http://127.0.0.1:9");
}

void refuseAll(Context& ctx) {
    pointAt(ctx, refusingAddress());
    for (int i = 0; i < ClockSync::kServerCount; ++i)
        ClockSync::setServer(ctx, i, QStringLiteral("127.0.0.1:9"));
}

void forgetAll(Context& ctx) {
    for (SiteHost host : siteHosts())
        ctx.store().remove(QLatin1String(SiteHosts::kApplication), QLatin1String(SiteHosts::kSection),
                           SiteHosts::keyName(host));
    // The keys are numbered from zero: "Daytime0", "Daytime1" and so on, below kServerCount.
    for (int i = 0; i < ClockSync::kServerCount; ++i)
        ctx.store().remove(QLatin1String(SiteHosts::kApplication), QLatin1String(SiteHosts::kSection),
                           QStringLiteral("Daytime") + QString::number(i));
}

QList<SiteHost> siteHosts() {
    return {SiteHost::SignIn, SiteHost::Cgi,      SiteHost::ItemPage, SiteHost::Listings,
            SiteHost::Bid,    SiteHost::Feedback, SiteHost::Home,     SiteHost::Pages};
}

bool pointAt(Context& ctx, const QString& base, const QList<SiteHost>& hosts) {
    // Starts true, so an empty host list succeeds; a failed write does not stop the later ones.
    bool written = true;
    for (SiteHost host : hosts)
        written = SiteHosts::setAddress(ctx, host, base) && written;
    return written;
}

} // namespace TestSite
