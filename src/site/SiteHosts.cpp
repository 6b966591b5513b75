#include "site/SiteHosts.h"

#include "Context.h"
#include "Settings.h"
#include "platform/NetworkExchange.h"
#include "platform/SettingsStore.h"

namespace {
QString withoutTrailingSlash(QString s) {
    s = s.trimmed();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}
} // namespace

namespace SiteHosts {

QString keyName(SiteHost host) {
    switch (host) {
    case SiteHost::SignIn:
        return QStringLiteral("SignIn");
    case SiteHost::Cgi:
        return QStringLiteral("CGI");
    case SiteHost::ItemPage:
        return QStringLiteral("ItemPage");
    case SiteHost::Listings:
        return QStringLiteral("Listings");
    case SiteHost::Bid:
        return QStringLiteral("Bid");
    case SiteHost::Feedback:
        return QStringLiteral("Feedback");
    case SiteHost::UpdateServer:
        return QStringLiteral("UpdateServer");
    case SiteHost::Home:
        return QStringLiteral("Home");
    case SiteHost::Pages:
        return QStringLiteral("Pages");
    }
    return {};
}

QString defaultAddress(SiteHost host) {
    switch (host) {
    case SiteHost::SignIn:
        return QStringLiteral("https://signin.ebay.com");
    case SiteHost::Cgi:
    case SiteHost::ItemPage:
        return QStringLiteral("https://cgi.ebay.com");
    case SiteHost::Listings:
        return QStringLiteral("https://cgi6.ebay.com");
    case SiteHost::Bid:
        return QStringLiteral("https://offer.ebay.com");
    case SiteHost::Feedback:
        return QStringLiteral("https://feedback.ebay.com");
    case SiteHost::UpdateServer:
        return {};
    case SiteHost::Home:
        return QStringLiteral("https://www.ebay.com");
    case SiteHost::Pages:
        return QStringLiteral("https://pages.ebay.com");
    }
    return {};
}

QString address(const Context& ctx, SiteHost host) {
    const std::optional<QString> stored =
        ctx.store().value(QLatin1String(kApplication), QLatin1String(kSection), keyName(host));
    if (!stored) return defaultAddress(host);
    const QString value = withoutTrailingSlash(*stored);
    if (value.isEmpty() && host != SiteHost::UpdateServer) return defaultAddress(host);
    return value;
}

QString url(const Context& ctx, SiteHost host, const QString& pathAndQuery) {
    return address(ctx, host) + pathAndQuery;
}

bool setAddress(Context& ctx, SiteHost host, const QString& value) {
    // A failure is said as every settings write says it.
    return WriteSetting(ctx, QLatin1String(kApplication), QLatin1String(kSection), keyName(host),
                        withoutTrailingSlash(value));
}

qint64 pageCapBytes(const Context& ctx) {
    const std::optional<QString> stored =
        ctx.store().value(QLatin1String(kApplication), QStringLiteral("Limits"), QStringLiteral("PageCapKB"));
    bool ok = false;
    const qint64 kb = stored ? stored->trimmed().toLongLong(&ok) : 0;
    if (!ok || kb < 64) return kDefaultPageCapKB * 1024;
    return qMin(kb * 1024, kSiteTextCapBytes);
}

} // namespace SiteHosts
