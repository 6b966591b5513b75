#include "mainwindow/BrowserViews.h"

#include "Context.h"
#include "items/SignIn.h"
#include "items/SiteHosts.h"
#include "platform/BrowserPort.h"
#include "settings/Settings.h"
#include "settings/SettingsCatalogue.h"

namespace BrowserViews {

namespace {
bool allDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}
} // namespace

QString ItemPageAddress(const Context& ctx, const QString& itemNum) {
    if (!allDigits(itemNum)) return {};
    QString base = ReadSetting(ctx, kAppName, Catalogue::Locale::Section, Catalogue::Locale::CGI,
                               SiteHosts::address(ctx, SiteHost::ItemPage) + QLatin1Char('/'));
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + QStringLiteral("ws/eBayISAPI.dll?ViewItem&item=") + General::URLEncode(itemNum);
}

void OpenItemPage(Context& ctx) {
    const QString address = ItemPageAddress(ctx, ctx.main.ItemNumBox.text().trimmed());
    if (address.isEmpty() || !ctx.ports.browser) return;
    ctx.browser().open(address, BrowserPort::Offline::Unchanged);
}

} // namespace BrowserViews
