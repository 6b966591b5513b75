// The whole program under Xvfb against the local site: with the Auto List on, the toolbar's
// search view brings up the bar; clicks on two item links in the browser list them, and Add All
// puts both items into the grid and the list file.
#include "Context.h"
#include "FreshFolders.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "Settings.h"
#include "items/GroupItemAdd.h"
#include "items/ItemList.h"
#include "items/ui/GroupItemAddBar.h"
#include "mainwindow/ui/BrowserWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/Cp1252.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>
#include <memory>

namespace {
constexpr int kWaitMs = 30000;

template <typename W> W* topLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
    return nullptr;
}

QWidget* surface(BrowserWindow* w) {
    return w->view()->focusProxy() ? w->view()->focusProxy() : w->view();
}

// The middle of the page's index-th link, in the view's pixels.
QPoint linkCentre(BrowserWindow* w, int index) {
    QVariant at;
    w->page()->runJavaScript(QStringLiteral("(function(){var r=document.querySelectorAll('a')[%1]"
                                            ".getBoundingClientRect();return [r.left+r.width/2,"
                                            "r.top+r.height/2];})()")
                                 .arg(index),
                             [&](const QVariant& v) { at = v; });
    if (!QTest::qWaitFor([&] { return at.isValid(); }, kWaitMs)) return QPoint();
    const QVariantList xy = at.toList();
    return xy.size() == 2 ? QPoint(int(xy[0].toDouble()), int(xy[1].toDouble())) : QPoint();
}

// The user's mouse: onto the link (the status line shows it), a click; then off every link.
bool hoverAndClick(BrowserWindow* w, int index, const QString& item) {
    const QPoint at = linkCentre(w, index);
    if (at.isNull()) return false;
    QTest::mouseMove(surface(w), at);
    if (!QTest::qWaitFor([&] { return w->statusText().contains(QLatin1String("item=") + item); }, kWaitMs))
        return false;
    QTest::mouseClick(surface(w), Qt::LeftButton, {}, at);
    return true;
}

bool moveOffTheLinks(BrowserWindow* w) {
    QTest::mouseMove(surface(w), QPoint(w->view()->width() - 20, w->view()->height() - 20));
    return QTest::qWaitFor([&] { return w->statusText().isEmpty(); }, kWaitMs);
}
// Fresh folders, the local site with two auctions of the seller, and the program on them with
// the Auto List option on.
struct Started {
    explicit Started(const QString& seller) {
        started = site.start();
        site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));
        const qint64 end = (QDateTime::currentMSecsSinceEpoch() / 1000 + 3600) * 1000;
        for (const auto& [item, title] : {std::pair{"7001", "Brass Lamp"}, std::pair{"7002", "Oak Chair"}}) {
            MockAuction lot;
            lot.item = QString::fromLatin1(item);
            lot.title = QString::fromLatin1(title);
            lot.seller = seller;
            lot.endUtcMs = end;
            site.addAuction(lot);
        }
        program = std::make_unique<Program>();
        Context& ctx = program->ctx();
        LocalSite::pointAt(ctx, site);
        const QString options = QStringLiteral("Options");
        WriteSetting(ctx, kAppName, options, QStringLiteral("LastUser"), QStringLiteral("bidder"));
        WriteSetting(ctx, kAppName, options, QStringLiteral("Sound"), QStringLiteral("0"));
        WriteSetting(ctx, kAppName, options, QStringLiteral("AutoDialType"), QStringLiteral("2"));
        WriteSetting(ctx, kAppName, options, QStringLiteral("AutoList"), QStringLiteral("1"));
        WriteSetting(ctx, kAppName, QStringLiteral("Locale"), QStringLiteral("CGI"),
                     site.baseUrl() + QLatin1Char('/'));
        WriteSetting(ctx, kAppName, QStringLiteral("Locale"), QStringLiteral("SearchURL"),
                     site.baseUrl() + QStringLiteral("/search/items/basicsearch.html"));
        WriteSetting(ctx, kAppName, QStringLiteral("Install"), QStringLiteral("Started"),
                     QStringLiteral("1"));
        stored = General::StoreUserPass(ctx, QStringLiteral("bidder"), QStringLiteral("secret"));
    }
    ~Started() {
        // The program goes before the site it talks to.
        program.reset();
    }
    Context& ctx() { return program->ctx(); }

    FreshFolders fresh;
    MockSite site;
    std::unique_ptr<Program> program;
    bool started = false;
    bool stored = false;
};

// Add All clicked on the bar: both items in the grid and in the list file.
void addAllAddsBoth(Context& ctx, GroupItemAddBar* bar) {
    QTest::mouseClick(bar->button(QStringLiteral("AddAll")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(FindItemIndex(ctx, QStringLiteral("7001")) > 0 &&
                                 FindItemIndex(ctx, QStringLiteral("7002")) > 0,
                             kWaitMs);
    QCOMPARE(ctx.items.GridCount, qint16(2));
    QVERIFY(ctx.items.AutoListItems.isEmpty());
    QCOMPARE(bar->labNum()->text(), QStringLiteral("Auto List On"));
    QVERIFY(ctx.items.AutoListOn && !ctx.items.GroupAddBusy);
    QStringList rows;
    for (int r = 1; r <= ctx.items.GridCount; ++r)
        for (int c = 0; c < 6; ++c)
            rows << ctx.main.ItemGrid.textMatrix(r, c);
    QVERIFY2(rows.join(u'|').contains(QLatin1String("Brass Lamp")) &&
                 rows.join(u'|').contains(QLatin1String("Oak Chair")),
             qPrintable(rows.join(u'|')));
    QFile list(ctx.paths.programDir() + QStringLiteral("/Auction Items.dat"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QString text = Cp1252::decode(list.readAll());
    QVERIFY(text.contains(QLatin1String("7001")) && text.contains(QLatin1String("7002")));
}
} // namespace

class TestAutoList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchViewCollectsAndAddAllAdds();
    void myListingsCollectedFromTheTrayEntry();
};

void TestAutoList::searchViewCollectsAndAddAllAdds() {
    Started s(QStringLiteral("seller"));
    QVERIFY(s.started && s.stored);
    Program& program = *s.program;
    Context& ctx = s.ctx();
    MockSite& site = s.site;

    QVERIFY(program.start());
    MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The tray menu offers the Auto List.
    bool trayEntry = false;
    for (QAction* a : window.trayMenu()->actions())
        if (a->text() == QLatin1String("Auto List")) trayEntry = a->isEnabled();
    QVERIFY(trayEntry);

    // The search view, as the user opens it: the bar comes up with it.
    window.toolbarAction(QStringLiteral("Search"))->trigger();
    GroupItemAddBar* bar = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((bar = topLevel<GroupItemAddBar>()) != nullptr, kWaitMs);
    QVERIFY(ctx.items.AutoListOn);
    QCOMPARE(bar->labNum()->text(), QStringLiteral("0 Items"));
    BrowserWindow* browser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browser = topLevel<BrowserWindow>()) != nullptr, kWaitMs);
    const QUrl searchPage(site.baseUrl() + QStringLiteral("/search/items/basicsearch.html"));
    QTRY_COMPARE_WITH_TIMEOUT(browser->view()->url(), searchPage, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(browser->view()->title().contains(QLatin1String("Local auction site")), kWaitMs);

    // A first click on an item link stays on the page and lists the item.
    QVERIFY(hoverAndClick(browser, 0, QStringLiteral("7001")));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.items.AutoListItems, QStringList{"7001"}, kWaitMs);
    QCOMPARE(bar->labNum()->text(), QStringLiteral("7001"));
    QVERIFY(bar->labItemListed()->isVisible() && !bar->labNotListed()->isVisible());
    QCOMPARE(browser->view()->url(), searchPage);
    QVERIFY(moveOffTheLinks(browser));
    QCOMPARE(bar->labNum()->text(), QStringLiteral("1 Items"));
    QVERIFY(hoverAndClick(browser, 1, QStringLiteral("7002")));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.items.AutoListItems, (QStringList{"7001", "7002"}), kWaitMs);
    QCOMPARE(bar->labNum()->text(), QStringLiteral("7002"));
    QVERIFY(bar->labItemListed()->isVisible());
    // Neither item page was opened by the browser.
    QStringList asked;
    for (const MockRequest& r : site.requests(MockPage::ViewItem))
        asked << r.path + QLatin1Char('?') + QString::fromLatin1(r.rawQuery) + QLatin1Char(' ') +
                     r.cookies.keys().join(u',');
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u'|')));
    QCOMPARE(browser->view()->url(), searchPage);

    // Add All, clicked on the bar.
    addAllAddsBoth(ctx, bar);
}

// The user's own listings, opened from the View menu; the tray's Auto List brings the bar up
// beside them, and the two listings (each linked twice on the page) are collected and added.
void TestAutoList::myListingsCollectedFromTheTrayEntry() {
    Started s(QStringLiteral("bidder"));
    QVERIFY(s.started && s.stored);
    Context& ctx = s.ctx();
    QVERIFY(s.program->start());
    MainWindow& window = s.program->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAction* listings = nullptr;
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QLatin1String("Display My Current Listings")) listings = a;
    QVERIFY(listings);
    listings->trigger();
    BrowserWindow* browser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browser = topLevel<BrowserWindow>()) != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(browser->view()->title().contains(QLatin1String("Items for sale by bidder")) ||
                                 browser->view()->title().contains(QLatin1String("Other Items - bidder")),
                             kWaitMs);
    const QUrl page = browser->view()->url();

    for (QAction* a : window.trayMenu()->actions())
        if (a->text() == QLatin1String("Auto List")) a->trigger();
    GroupItemAddBar* bar = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((bar = topLevel<GroupItemAddBar>()) != nullptr, kWaitMs);
    QVERIFY(ctx.items.AutoListOn);

    // The number's link of the first row, the title's link of the second.
    QVERIFY(hoverAndClick(browser, 0, QStringLiteral("7001")));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.items.AutoListItems, QStringList{"7001"}, kWaitMs);
    QVERIFY(moveOffTheLinks(browser));
    QVERIFY(hoverAndClick(browser, 3, QStringLiteral("7002")));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.items.AutoListItems, (QStringList{"7001", "7002"}), kWaitMs);
    QCOMPARE(browser->view()->url(), page);
    addAllAddsBoth(ctx, bar);
}

QTEST_MAIN(TestAutoList)
#include "tst_x11_autolist.moc"
