/*
 * Checks the sink that watches one browser window and, while AutoListOn is set, takes item numbers
 * out of its links. The tests call the sink's handlers directly, with plain QObjects standing for
 * windows, so no page is loaded. Status text drives the hovered item and the number label; a
 * navigation lists the item, and the handler returns true to hold the page or false to let it go
 * on. The outcome also depends on state kept between calls: SkipNextNav and HoverItem in the
 * context, the click count and attached window in the sink.
 */
#include "IEEvents.h"
#include "TestContext.h"

#include <QTest>

namespace {
// Two browser windows: the sink watches one of them.
struct SinkFixture {
    // The hooks capture this, so a fixture must stay where it was built. Only browser is attached
    // to the sink.
    SinkFixture() {
        t.mainWindow.onAddItemToList = [this](const QString& n) { listed << n; };
        t.mainWindow.onUpdateLabNum = [this](const QString& n) { shown << n; };
        EnsureItemBrowserSink(t.ctx).setMyWBSink(&browser);
    }
    // The constructor has already made the sink, so the pointer is set for the fixture's whole
    // life.
    IEEvents& sink() { return *t.ctx.main.ItemBrowserSink; }
    TestContext t;
    // Declared after the context, so both windows are destroyed while the sink still exists.
    QObject browser;
    // Never attached; its events must have no effect.
    QObject older;
    QStringList listed;
    QStringList shown;
};
} // namespace

class TestIEEvents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemNumber_data();
    void itemNumber();
    void clicksPairUp();
    void leavingTheLinkRestartsThePair();
    void anotherLinkStartsANewPair_data();
    void anotherLinkStartsANewPair();
    void offCapturesNothingButConsumesSkip();
    void skipLetsOneNavigationThrough();
    void onlyTheAttachedWindowIsWatched();
    void quitReleasesTheWindow();
    void sinkIsMadeOnce();
};

void TestIEEvents::itemNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number"); // "-": none
    QTest::newRow("view item") << "http://h/ws/eBayISAPI.dll?ViewItem&item=3051000001"
                               << "3051000001";
    QTest::newRow("make track") << "http://h/x?MakeTrack&item=42"
                                << "42";
    // Both the key and the item parameter are matched regardless of case.
    QTest::newRow("capitals") << "http://h/x?VIEWITEM&ITEM=77"
                              << "77";
    // The number ends at the first character that is not a digit, here the ampersand before rd.
    QTest::newRow("digits only") << "?ViewItem&item=123&rd=1"
                                 << "123";
    // ViewItem wins even when MakeTrack comes earlier in the text, so the result is 2 and not 1.
    QTest::newRow("view item first") << "?MakeTrack&item=1 ?ViewItem&item=2"
                                     << "2";
    QTest::newRow("no key") << "http://h/index.html"
                            << "-";
    // A key with no digits after it counts as no number, not as an empty one.
    QTest::newRow("no digits") << "?ViewItem&item=&x=1"
                               << "-";
    QTest::newRow("empty") << ""
                           << "-";
}

void TestIEEvents::itemNumber() {
    QFETCH(QString, text);
    QFETCH(QString, number);
    // An absent result becomes "-", so a result that is present but empty would still differ from
    // the row and fail.
    const std::optional<QString> got = IEEvents::ItemNumberIn(text);
    QCOMPARE(got.value_or(QStringLiteral("-")), number);
}

// One hover, then three clicks on the same link, return true, false, true: the count starts over
// once the second click has opened the page.
void TestIEEvents::clicksPairUp() {
    SinkFixture f;
    f.t.ctx.items.AutoListOn = true;
    const QString link = QStringLiteral("http://h/ws/eBayISAPI.dll?ViewItem&item=55");
    f.sink().MyWBSink_StatusTextChange(&f.browser, link);
    QCOMPARE(f.t.ctx.items.HoverItem, QStringLiteral("55"));
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, link));  // first: stays on the page
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, link)); // second: opens it
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, link));  // a new pair
    // Each click lists the item, the opening one included, and the sink does not filter repeats.
    // The label changed only once, from the single status text.
    QCOMPARE(f.listed, QStringList({"55", "55", "55"}));
    QCOMPARE(f.shown, QStringList({"55"}));
    // An address without an item number goes through even though a pair is half done.
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, QStringLiteral("http://h/other.html")));
}

// An empty status text means the pointer has left the link. It resets the count, so the next click
// on the same link is a first click and returns true; without the reset it would open the page.
void TestIEEvents::leavingTheLinkRestartsThePair() {
    SinkFixture f;
    f.t.ctx.items.AutoListOn = true;
    const QString link = QStringLiteral("?ViewItem&item=9");
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, link));
    f.sink().MyWBSink_StatusTextChange(&f.browser, QString());
    QCOMPARE(f.sink().ClickCount, qint16(0));
    // One entry holding an empty string: the label is told to clear, and no number was shown
    // before because nothing was hovered.
    QCOMPARE(f.shown, QStringList({QString()}));
    QVERIFY(f.t.ctx.items.HoverItem.isEmpty());
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, link));
}

void TestIEEvents::anotherLinkStartsANewPair_data() {
    QTest::addColumn<bool>("hovered");
    QTest::newRow("pointer straight from link to link") << true;
    QTest::newRow("no status text between the clicks") << false;
}

// A first click lists, only a second click on the same link opens it: after a click on one
// item link, a click on another is a first click, however the pointer got there.
void TestIEEvents::anotherLinkStartsANewPair() {
    // Without hovering, no status text arrives to reset the count, so the navigation itself has to
    // notice that the item changed from 55 to 66.
    QFETCH(bool, hovered);
    SinkFixture f;
    f.t.ctx.items.AutoListOn = true;
    const QString a = QStringLiteral("http://h/ws/eBayISAPI.dll?ViewItem&item=55");
    const QString b = QStringLiteral("http://h/ws/eBayISAPI.dll?MakeTrack&item=66");
    if (hovered) f.sink().MyWBSink_StatusTextChange(&f.browser, a);
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, a));
    if (hovered) f.sink().MyWBSink_StatusTextChange(&f.browser, b);
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, b));  // lists 66, stays on the page
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, b)); // the second click on it opens it
    // 55 is listed once, and 66 twice for its first and second click.
    QCOMPARE(f.listed, QStringList({"55", "66", "66"}));
    // Back to the first link: a first click again.
    if (hovered) f.sink().MyWBSink_StatusTextChange(&f.browser, a);
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, a));
}

// AutoListOn is left at its default here, which is off. The skip flag is still used up by the
// first navigation, so it cannot linger and let a click through after listing is turned on.
void TestIEEvents::offCapturesNothingButConsumesSkip() {
    SinkFixture f;
    f.t.ctx.items.SkipNextNav = true;
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, QStringLiteral("?ViewItem&item=1")));
    QVERIFY(!f.t.ctx.items.SkipNextNav);
    // The flag is already cleared, so this navigation passes because listing is off.
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, QStringLiteral("?ViewItem&item=1")));
    f.sink().MyWBSink_StatusTextChange(&f.browser, QStringLiteral("?ViewItem&item=1"));
    QVERIFY(f.listed.isEmpty());
    QVERIFY(f.shown.isEmpty());
    QVERIFY(f.t.ctx.items.HoverItem.isEmpty());
}

// The skipped navigation neither lists the item nor counts as a click. The same link then returns
// true as a first click; had the skip been counted, it would be the second and return false.
void TestIEEvents::skipLetsOneNavigationThrough() {
    SinkFixture f;
    f.t.ctx.items.AutoListOn = true;
    f.t.ctx.items.SkipNextNav = true;
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, QStringLiteral("?ViewItem&item=1")));
    QVERIFY(f.listed.isEmpty());
    QVERIFY(f.sink().MyWBSink_BeforeNavigate2(&f.browser, QStringLiteral("?ViewItem&item=1")));
}

// Each handler compares the sender with the attached window. A quit from the other window must not
// detach the one being watched.
void TestIEEvents::onlyTheAttachedWindowIsWatched() {
    SinkFixture f;
    f.t.ctx.items.AutoListOn = true;
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.older, QStringLiteral("?ViewItem&item=1")));
    f.sink().MyWBSink_StatusTextChange(&f.older, QStringLiteral("?ViewItem&item=1"));
    f.sink().MyWBSink_OnQuit(&f.older);
    QVERIFY(f.listed.isEmpty());
    QVERIFY(f.shown.isEmpty());
    QCOMPARE(f.sink().MyWBSink(), &f.browser);
}

void TestIEEvents::quitReleasesTheWindow() {
    SinkFixture f;
    f.t.ctx.items.AutoListOn = true;
    f.sink().MyWBSink_OnQuit(&f.browser);
    QCOMPARE(f.sink().MyWBSink(), nullptr);
    // With nothing attached, the former window is treated like any stranger: the link opens and
    // nothing is listed.
    QVERIFY(!f.sink().MyWBSink_BeforeNavigate2(&f.browser, QStringLiteral("?ViewItem&item=1")));
    QVERIFY(f.listed.isEmpty());
    {
        // Destroyed at the closing brace without sending a quit, so the sink has to drop the
        // pointer by itself.
        QObject gone;
        f.sink().setMyWBSink(&gone);
    }
    QCOMPARE(f.sink().MyWBSink(), nullptr); // a destroyed window is let go of too
}

// The sink is made on first request and kept in the context. Later calls must return the same
// object, or the attached window and click count would be lost.
void TestIEEvents::sinkIsMadeOnce() {
    TestContext t;
    QVERIFY(!t.ctx.main.ItemBrowserSink);
    IEEvents* first = &EnsureItemBrowserSink(t.ctx);
    QCOMPARE(&EnsureItemBrowserSink(t.ctx), first);
}

// Plain QObjects stand for the windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestIEEvents)
#include "tst_ieevents.moc"
