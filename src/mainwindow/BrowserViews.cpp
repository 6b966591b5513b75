/*
 * Answers the menu commands that show something in the browser: help pages, saved item pages, and
 * the site's listing, feedback, home and search pages. Each handler works out a target, a local
 * path or an address, and passes it to open together with the offline mode wanted. Local pages ask
 * for offline on, the search page for offline off, and the other site pages leave the mode
 * unchanged. Commands that lack what they need, such as a selected row, a number or a chosen file,
 * end without opening anything.
 */
#include "mainwindow/BrowserViews.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Waits.h"
#include "items/ItemGrid.h"
#include "mainwindow/Minimize.h"
#include "platform/BrowserPort.h"
#include "platform/Dialogs.h"
#include "platform/StatusLine.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QFile>
#include <QUrl>

namespace {

// Accepts the ASCII digits only, not those of other scripts, and refuses an empty text. The number
// becomes part of a file name, so this also keeps out slashes and dots.
bool allDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

void open(Context& ctx, const QString& target, BrowserPort::Offline offline) {
    // With no target or no browser port the command simply does nothing.
    if (target.isEmpty() || !ctx.ports.browser) return;
    ctx.browser().open(target, offline);
}

QString localeValue(const Context& ctx, const char* key, const QString& def) {
    return ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(Catalogue::Locale::Section),
                       QLatin1String(key), def);
}

// A saved page of the number in ItemNumBox: opened only when it can be read.
void openSavedPage(Context& ctx, const QString& suffix, const QString& missing) {
    if (PageChannel::refuseWhileBusy(ctx)) return;
    const QString number = ctx.main.ItemNumBox.text().trimmed();
    // An empty box ends quietly, while a text that is not a number is reported as a page that was
    // not found.
    if (number.isEmpty()) return;
    if (!allDigits(number)) {
        ctx.MsgLab().setText(missing);
        return;
    }
    // The suffix tells the two kinds of page apart: for 123 the item page is 123.html and the bid
    // results are 123BR.html.
    const QString path = ctx.paths.savedItemsDir() + QLatin1Char('/') + number + suffix;
    QFile file(path);
    // Opening the file tests that it exists and can be read; it is closed again before the browser
    // gets the path.
    if (!file.open(QIODevice::ReadOnly)) {
        ctx.MsgLab().setText(missing);
        return;
    }
    file.close();
    open(ctx, path, BrowserPort::Offline::On);
}

// The item of the selected row, or null when the grid shows none.
const AuctionItem* selectedItem(const Context& ctx) {
    if (ctx.items.GridCount == 0) return nullptr;
    const int index = SelectedItemIndex(ctx);
    // Items count from 1, so index 0 is refused just like one past the end.
    if (index < 1 || index >= ctx.items.AucItems.size()) return nullptr;
    // Points into the list itself, so it is good only until the list changes; the callers use it
    // at once.
    return &ctx.items.AucItems[index];
}

} // namespace

namespace BrowserViews {

QString HelpManualTarget(const Context& ctx, const QString& anchor) {
    const QString path = ctx.paths.helpDir() + QStringLiteral("/TQIIHelp.Htm");
    if (anchor.isEmpty()) return path;
    // An anchor needs a URL: in a plain path the # would count as part of the file name. With the
    // anchor "bids" the result is a file URL ending in TQIIHelp.Htm#bids.
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(anchor);
    return url.toString(QUrl::FullyEncoded);
}

// The id is encoded because it ends a query string, where a bare & would start another parameter.
QString FeedbackAddress(const Context& ctx, const QString& userId) {
    return SiteHosts::url(ctx, SiteHost::Feedback,
                          QStringLiteral("/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=")) +
           General::URLEncode(userId);
}

} // namespace BrowserViews

void MnuSubGS_Click(Context& ctx) {
    open(ctx, ctx.paths.helpDir() + QStringLiteral("/Getting Started.Htm"), BrowserPort::Offline::On);
}

void MnuSubHelpManual_Click(Context& ctx, const QString& anchor) {
    open(ctx, BrowserViews::HelpManualTarget(ctx, anchor), BrowserPort::Offline::On);
}

void MnuSubArchivedItems_Click(Context& ctx) {
    // Both refusals come before the file dialog, so nobody picks a file only to be turned away.
    if (RefuseWhileWaiting(ctx)) return;
    if (PageChannel::refuseWhileBusy(ctx)) return;
    const std::optional<QString> chosen = ctx.dialogs().openFile(
        QStringLiteral("Open"), QStringLiteral("All Files (*.*)|*.*|Web Page (*.html)|*.html"));
    // A cancelled dialog and an empty name both mean that nothing was chosen.
    if (!chosen || chosen->isEmpty()) return;
    open(ctx, *chosen, BrowserPort::Offline::On);
}

void MnuSubBidResults_Click(Context& ctx) {
    openSavedPage(ctx, QStringLiteral("BR.html"), QStringLiteral("No Bid Results Found...."));
}

void MnuSubItemPage_Click(Context& ctx) {
    openSavedPage(ctx, QStringLiteral(".html"), QStringLiteral("No Item Found...."));
}

void MnuSubMyListings_Click(Context& ctx) {
    open(ctx,
         SiteHosts::url(ctx, SiteHost::Listings,
                        QStringLiteral("/ws/eBayISAPI.dll?ViewSellersOtherItems&include=0&userid=")) +
             General::URLEncode(ctx.settings.CurrentUser) + QStringLiteral("&sort=3&rows=200&since=-1&rd=1"),
         BrowserPort::Offline::Unchanged);
}

void MnuSubHighBidderFeedback_Click(Context& ctx) {
    const AuctionItem* item = selectedItem(ctx);
    if (!item) return;
    // HighBidder may hold one of these three phrases instead of a user id; there is then nobody
    // whose feedback could be shown.
    const QString& bidder = item->HighBidder;
    if (bidder == QLatin1String("Buy It Now Auction") || bidder == QLatin1String("No Bids Yet") ||
        bidder == QLatin1String("Dutch Auction"))
        return;
    open(ctx, BrowserViews::FeedbackAddress(ctx, bidder), BrowserPort::Offline::Unchanged);
}

void MnuSubSellerFeedback_Click(Context& ctx) {
    const AuctionItem* item = selectedItem(ctx);
    if (!item) return;
    open(ctx, BrowserViews::FeedbackAddress(ctx, item->Seller), BrowserPort::Offline::Unchanged);
}

void MnuSubMyFeedback_Click(Context& ctx) {
    open(ctx, BrowserViews::FeedbackAddress(ctx, ctx.settings.CurrentUser), BrowserPort::Offline::Unchanged);
}

void Open_Home_Page(Context& ctx) {
    // An address in the locale settings takes the place of the site's home address, which is
    // handed over as the default.
    open(ctx, localeValue(ctx, Catalogue::Locale::HomeSite, SiteHosts::address(ctx, SiteHost::Home)),
         BrowserPort::Offline::Unchanged);
}

void Open_Search_Page(Context& ctx) {
    // The bar comes up before the browser, so the page's first links can be collected.
    if (ReadOptionFlag(ctx, QLatin1String(Catalogue::Options::AutoList), Catalogue::Options::AutoListDefault))
        MnuTitleGrpAdd_Click(ctx);
    else
        Main::MinimizeWindow(ctx);
    // The search address also has the home page as its default. Offline is turned off here, as the
    // page has to come from the site.
    open(ctx, localeValue(ctx, Catalogue::Locale::SearchURL, SiteHosts::address(ctx, SiteHost::Home)),
         BrowserPort::Offline::Off);
    // Comes after the open call, once the main window has been dealt with by either branch above.
    Main::ViewOpenedOverMinimized(ctx);
}
