/*
 * Adds items by number through Add_Auction_Item and checks the item list, status text, sounds,
 * tray balloons, saved files and requests. AddFixture builds on the mock site fixture; a test puts
 * auctions, options and faults in place and then calls add(). Bad numbers and refusals have to be
 * answered before any request goes out. Otherwise the item page is fetched over the page channel,
 * checked against the number, taken through the mature-items sign-in where needed, and its item is
 * sorted into the list and saved. Whatever the outcome, the channel's busy flag has to end up as
 * it was before the add.
 */
#include "ItemSiteFixture.h"
#include "OperationLog.h"
#include "items/AddItem.h"
#include "items/ItemList.h"
#include "site/PageChannel.h"
#include "site/SiteSession.h"

#include <QFile>
#include <QTest>

namespace {
// Compared exactly, including the two blanks before "Required" and the four dots.
const QString kAdultRequired = QStringLiteral("Adult Signin  Required for this Item....");

// One recorded call to change the tray icon, with its arguments as they came.
struct Balloon {
    QString text;
    QString title;
    quint32 icon = 0;
    quint32 flags = 0;
};

struct AddFixture : ItemSiteFixture {
    AddFixture() {
        // The hook captures this, so a fixture has to stay where it was built and must not be
        // copied.
        t.mainWindow.onModifyTrayIcon = [this](const QString& text, const QString& title, quint32 icon,
                                               quint32 flags) {
            balloons.append({text, title, icon, flags});
        };
        // Sounds are switched on so that the tests can compare which ones were played.
        setOption("Sound", QStringLiteral("1"));
    }
    // Fills the box as well as passing the number, as a user's add does. The outcome is dropped;
    // tests that need it call Add_Auction_Item themselves.
    void add(const QString& number) {
        ctx().main.ItemNumBox.setText(number);
        Add_Auction_Item(ctx(), number);
    }
    QList<Balloon> balloons;
};

// A missing file reads as empty, so a check on its contents fails without a separate test for
// existence.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestAddItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addsByNumber();
    void aTextThatIsNotANumberDoesNothing_data();
    void aTextThatIsNotANumberDoesNothing();
    void refusals_data();
    void refusals();
    void anUnknownItemIsAPageError();
    void anEmptyReplyIsADownloadError();
    void aPageThatIsNotTheItemsIsRefused_data();
    void aPageThatIsNotTheItemsIsRefused();
    void matureItems_data();
    void matureItems();
    void aSignInHoldingTheChannelFailsNoAdd();
    void aFailingPageCopyDoesNotStopTheAdd();
    void theBusyFlagGoesBackToItsOwner();
    void groupAdds_data();
    void groupAdds();
    void theCommentIsForTheItemAddedWhateverTheBoxShowsMeanwhile();
};

void TestAddItem::addsByNumber() {
    AddFixture f;
    // The times are milliseconds: three hours for 1001 and one hour for 1002, so the item added
    // second ends first.
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3 * 3600'000);
    f.auction(QStringLiteral("1002"), QStringLiteral("Oak stool"), 1 * 3600'000);

    // The blanks around the number are dropped: the stored number and the query further down both
    // hold plain 1001.
    f.add(QStringLiteral(" 1001 "));
    f.add(QStringLiteral("1002"));

    ItemsState& s = f.items();
    QCOMPARE(s.ItemCount, qint16(2));
    QCOMPARE(f.t.status.text(), QStringLiteral("Auction Item \"1002\" Added"));
    // Sorted by end time: the later add ends first.
    QCOMPARE(s.AucItems[1].ItemNum, QStringLiteral("1002"));
    // The list counts from 1, so the two items are entries 1 and 2.
    const AuctionItem& item = s.AucItems[2];
    QCOMPARE(item.ItemNum, QStringLiteral("1001"));
    QVERIFY(item.Title.contains(QLatin1String("Brass lamp")));
    QVERIFY(!item.EndTime.isEmpty());
    QCOMPARE(item.NumBids, QStringLiteral("0"));
    // Nobody has bid yet, so the high bid shows the same 5.00 as the minimum bid.
    QVERIFY(item.HighBid.contains(QLatin1String("5.00")));
    QVERIFY(item.MinBid.contains(QLatin1String("5.00")));
    QCOMPARE(item.Seller, QStringLiteral("seller9"));
    QCOMPARE(item.Category, QStringLiteral("General"));
    QCOMPARE(item.BidUser, QStringLiteral("buyer1"));
    QCOMPARE(item.Qty, QStringLiteral("1"));
    QCOMPARE(item.ChangeFlags, QStringLiteral("0"));
    // These fields do not come from the item page and start out empty.
    QVERIFY(item.MaxBid.isEmpty() && item.AlarmValue.isEmpty() && item.BidStatus.isEmpty());
    QCOMPARE(item.BidLead, 0);

    // The query is compared whole, so the order of its parts counts and no blank from the box may
    // get into it.
    QCOMPARE(f.site.requests(MockPage::ViewItem).first().rawQuery,
             QByteArray("MfcISAPICommand=ViewItem&item=1001"));
    // The page is kept under the item number.
    const QByteArray copy = readFile(f.ctx().paths.savedItemsDir() + QStringLiteral("/1001.html"));
    QVERIFY(copy.contains("Brass lamp"));
    QVERIFY(copy.endsWith("</html>\r\n") || copy.endsWith("\r\n"));
    // An add saves the list at once; the backup goes into the folder of the saved pages.
    QVERIFY(QFile::exists(f.ctx().paths.file(QStringLiteral("Auction Items.dat"))));
    QVERIFY(QFile::exists(f.ctx().paths.savedItemsDir() + QStringLiteral("/Auction Items.bak")));
    QCOMPARE(s.GridCount, qint16(2));
    QCOMPARE(f.soundsPlayed(), QStringList({"DLComplete", "DLComplete"}));
    QVERIFY(!f.ctx().site().DLBusy());
    QVERIFY(f.balloons.isEmpty());

    // The same number with blanks is a duplicate.
    f.add(QStringLiteral("  1002"));
    // The number is trimmed before the list is searched, otherwise "  1002" would pass as a new
    // item.
    QCOMPARE(s.ItemCount, qint16(2));
    QCOMPARE(f.t.status.text(), QStringLiteral("This item has already been added!"));
}

// Only plain ASCII digits make a number. "+12", "1e3" and "10.0" would pass a numeric conversion,
// and the Arabic-Indic digits in the last row are digits to Unicode as well.
void TestAddItem::aTextThatIsNotANumberDoesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("letter inside") << QStringLiteral("12a4");
    QTest::newRow("sign") << QStringLiteral("-5");
    QTest::newRow("plus") << QStringLiteral("+12");
    QTest::newRow("exponent") << QStringLiteral("1e3");
    QTest::newRow("decimal point") << QStringLiteral("10.0");
    QTest::newRow("inner blank") << QStringLiteral("1 2");
    // Put into the query unchecked, this would give it a second item field.
    QTest::newRow("query in the number") << QStringLiteral("1&item=2");
    QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0662\u0663");
}

void TestAddItem::aTextThatIsNotANumberDoesNothing() {
    QFETCH(QString, text);
    AddFixture f;
    // An older message is planted so that "status left alone" and "status replaced" can be told
    // apart.
    f.t.status.setText(QStringLiteral("Download Data Error!"));
    f.add(text);
    // An empty box does nothing; a text gets its answer, not an older message.
    const QString trimmed = text.trimmed();
    QCOMPARE(f.t.status.text(), trimmed.isEmpty() ? QStringLiteral("Download Data Error!")
                                                  : QLatin1Char('"') + trimmed +
                                                        QStringLiteral("\" is Not a Valid Item Number!"));
    // The text is turned down before any request, without a sound and without taking the channel.
    QVERIFY(f.site.requestLog().isEmpty());
    QVERIFY(f.t.sound.played.isEmpty());
    QCOMPARE(f.items().ItemCount, qint16(0));
    QVERIFY(!f.ctx().site().DLBusy());
}

// "why" picks the state to set up. An empty balloon title means that no balloon may appear, and an
// empty sound list that the refusal is silent.
void TestAddItem::refusals_data() {
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("sounds");
    QTest::addColumn<QString>("balloonTitle");
    QTest::newRow("no user") << "no user"
                             << "No User is Selected! Can not Add Item!" << QStringList() << QString();
    QTest::newRow("closed items") << "closed"
                                  << "Error! Attempting to Add Item to the 'Closed Items' Category!"
                                  << QStringList{"Alert"} << QString();
    QTest::newRow("duplicate") << "duplicate"
                               << "This item has already been added!" << QStringList{"Alert"}
                               << "Duplicate Item - 1001";
}

void TestAddItem::refusals() {
    QFETCH(QString, why);
    QFETCH(QString, status);
    QFETCH(QStringList, sounds);
    QFETCH(QString, balloonTitle);
    AddFixture f;
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    ItemsState& s = f.items();
    s.ItemCount = 1;
    // Entry 0 is not used, so a list of one item has size 2.
    s.AucItems.resize(2);
    // Item 1001 is in the list for every row. The first two rows therefore also show that a
    // missing user and the closed category are answered ahead of the duplicate.
    s.AucItems[1].ItemNum = QStringLiteral("1001");
    if (why == QLatin1String("no user")) f.ctx().settings.CurrentUser.clear();
    // Category 2 is the closed items, to which nothing can be added by hand.
    if (why == QLatin1String("closed")) s.CurCategory = 2;
    // Somebody else holds the page channel: a refusal leaves that alone.
    PageChannel::Lease theirs(f.ctx());

    f.add(QStringLiteral("1001"));
    QCOMPARE(f.t.status.text(), status);
    QCOMPARE(f.soundsPlayed(), sounds);
    QVERIFY(f.site.requestLog().isEmpty());
    QCOMPARE(s.ItemCount, qint16(1));
    // The flag is still set by the lease above; a refusal that cleared it would take the channel
    // from its holder.
    QVERIFY(f.ctx().site().DLBusy());
    if (balloonTitle.isEmpty()) {
        QVERIFY(f.balloons.isEmpty());
    } else {
        QCOMPARE(f.balloons.size(), 1);
        QCOMPARE(f.balloons[0].title, balloonTitle);
        QCOMPARE(f.balloons[0].text, QStringLiteral("This item has already been added!"));
        QCOMPARE(f.balloons[0].icon, 3u);
        QCOMPARE(f.balloons[0].flags, 16u);
    }
}

// No auction 4242 exists, so the site answers with a page that is not an item. That gets a balloon
// asking to check the number, which the empty reply in the next test does not check for.
void TestAddItem::anUnknownItemIsAPageError() {
    AddFixture f;
    f.add(QStringLiteral("4242"));
    QCOMPARE(f.t.status.text(), QStringLiteral("Download Failed"));
    QCOMPARE(f.balloons.size(), 1);
    QCOMPARE(f.balloons[0].title, QStringLiteral("Item Page Error"));
    QCOMPARE(f.balloons[0].text, QStringLiteral("Please check for valid item number!"));
    QCOMPARE(f.soundsPlayed(), QStringList{"Alert"});
    QCOMPARE(f.items().ItemCount, qint16(0));
    QVERIFY(!f.ctx().site().DLBusy());
    // A page that is turned down leaves no copy behind.
    QVERIFY(!QFile::exists(f.ctx().paths.savedItemsDir() + QStringLiteral("/4242.html")));
}

void TestAddItem::anEmptyReplyIsADownloadError() {
    AddFixture f;
    // The item does exist, so the empty reply is the only reason for the failure.
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    f.site.setFault(MockPage::ViewItem, MockFault::empty());
    f.add(QStringLiteral("1001"));
    QCOMPARE(f.t.status.text(), QStringLiteral("Error! Item Download Failed!"));
    QCOMPARE(f.soundsPlayed(), QStringList{"Alert"});
    QCOMPARE(f.items().ItemCount, qint16(0));
    QVERIFY(!f.ctx().site().DLBusy());
}

// "fault" is the part of a fault rule after "item=", and "refusal" the reason expected in the log.
// An empty refusal means that the page is accepted.
void TestAddItem::aPageThatIsNotTheItemsIsRefused_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("refusal");
    // The body is the right item's page here; the status alone has to be enough to refuse it.
    QTest::newRow("error status, the item's page") << "statuspage:500"
                                                   << "HTTP Status 500 Internal Server Error";
    QTest::newRow("not found, the item's page") << "statuspage:404"
                                                << "HTTP Status 404 Not Found";
    QTest::newRow("another item's page") << "otheritem:1002"
                                         << "Page Shows Item 1002";
    // There is no number to hold against 1001, so the page is read. Its title ends in " - Brass
    // lamp", and that last part becomes the item's title.
    QTest::newRow("a page that shows no number")
        << "status:200:<html><head><title>Lamp (Ends Dec-14-04 11:15:30 PST) - Brass lamp</title></head>"
           "<body><table><tr><td>Location:</td><td>Boise</td></tr></table></body></html>"
        << "";
}

void TestAddItem::aPageThatIsNotTheItemsIsRefused() {
    QFETCH(QString, fault);
    QFETCH(QString, refusal);
    AddFixture f;
    // The log has to be open before the add, because the reason for a refusal is checked there.
    OpLog::Open(f.ctx());
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    // Item 1002 has to exist so that the site can serve its page in answer to a request for 1001.
    f.auction(QStringLiteral("1002"), QStringLiteral("Oak stool"), 7200'000);
    QString error;
    // The rule is parsed from text; a mistake in a row shows up here with the parser's own
    // message.
    QVERIFY2(f.site.setFaultRule(QStringLiteral("item=") + fault, &error), qPrintable(error));
    f.add(QStringLiteral("1001"));
    QFile log(OpLog::FilePath(f.ctx()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    QVERIFY(!f.ctx().site().DLBusy());
    if (refusal.isEmpty()) {
        // Read as before: the title and end come from the page.
        QCOMPARE(f.items().ItemCount, qint16(1));
        QCOMPARE(f.items().AucItems[1].Title, QStringLiteral("Brass lamp"));
        QVERIFY(!lines.contains(QLatin1String("Refused")));
        // The accepted page ends the test here; the checks that follow are for refused pages.
        return;
    }
    QCOMPARE(f.t.status.text(), QStringLiteral("Error! Item Download Failed!"));
    QCOMPARE(f.soundsPlayed(), QStringList{"Alert"});
    QCOMPARE(f.items().ItemCount, qint16(0));
    QVERIFY(!QFile::exists(f.ctx().paths.savedItemsDir() + QStringLiteral("/1001.html")));
    // The line names the item asked for and then the reason, for example "Page Shows Item 1002"
    // after "Item 1001". On failure the whole log is printed.
    QVERIFY2(lines.contains(QStringLiteral(" - Item Page Refused for Item 1001 - ") + refusal),
             qPrintable(lines));
}

void TestAddItem::matureItems_data() {
    QTest::addColumn<bool>("optionOn");
    QTest::addColumn<bool>("siteKeepsAsking");
    QTest::addColumn<bool>("signInRefused");
    // Counts the confirm requests for mature items, not the sign-ins as such. A refused sign-in
    // never gets that far and so has 0.
    QTest::addColumn<int>("signIns");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("status");
    QTest::newRow("option off") << false << false << false << 0 << false << kAdultRequired;
    QTest::newRow("signed in") << true << false << false << 1 << true
                               << QStringLiteral("Auction Item \"7001\" Added");
    // One confirm and then the same question again: the add gives up after a single try and does
    // not loop.
    QTest::newRow("site asks again") << true << true << false << 1 << false << kAdultRequired;
    QTest::newRow("sign-in refused") << true << false << true << 0 << false
                                     << QStringLiteral("Adult Signin Failed....");
}

void TestAddItem::matureItems() {
    QFETCH(bool, optionOn);
    QFETCH(bool, siteKeepsAsking);
    QFETCH(bool, signInRefused);
    QFETCH(int, signIns);
    QFETCH(bool, added);
    QFETCH(QString, status);
    AddFixture f;
    f.auction(QStringLiteral("7001"), QStringLiteral("Vintage poster"), 3600'000, true);
    f.setOption("AdultLogin", optionOn ? QStringLiteral("1") : QStringLiteral("0"));
    // The fault makes the item page ask again even after the confirm.
    if (siteKeepsAsking) f.site.setFault(MockPage::ViewItem, MockFault::adultPage());
    f.site.setSignInRefused(signInRefused);
    // Taken from the fixture's clock before the add, because the row with the option off checks
    // how long the add takes.
    const qint64 before = f.clock.monotonicMs();

    f.add(QStringLiteral("7001"));
    QCOMPARE(f.t.status.text(), status);
    QCOMPARE(f.items().ItemCount, qint16(added ? 1 : 0));
    QCOMPARE(int(f.site.requests(MockPage::MatureConfirm).size()), signIns);
    QCOMPARE(f.soundsPlayed(), added ? QStringList{"DLComplete"} : QStringList{"Alert"});
    QVERIFY(!f.ctx().site().DLBusy());
    // With the option off, the add takes at least 2000 ms on that clock before it returns.
    if (!optionOn) QVERIFY(f.clock.monotonicMs() - before >= 2000);
}

// A busy channel is not a failed sign-in. The add has to report ChannelBusy and leave no failure
// text, log line or sound, so that it can be asked for again.
void TestAddItem::aSignInHoldingTheChannelFailsNoAdd() {
    AddFixture f;
    OpLog::Open(f.ctx());
    f.auction(QStringLiteral("7001"), QStringLiteral("Vintage poster"), 3600'000, true);
    f.setOption("AdultLogin", QStringLiteral("1"));
    {
        // Another sign-in runs: the mature-items sign-in cannot start, and the add says so.
        PageChannel::SignInScope other(f.ctx());
        f.ctx().main.ItemNumBox.setText(QStringLiteral("7001"));
        // Called directly because add() drops the outcome.
        QCOMPARE(Add_Auction_Item(f.ctx(), QStringLiteral("7001")), AddOutcome::ChannelBusy);
    }
    QCOMPARE(f.items().ItemCount, qint16(0));
    QVERIFY(f.site.requests(MockPage::SignInPost).isEmpty());
    QVERIFY(!f.logText().contains(QLatin1String("Adult Signin")));
    // Looks through all the status texts collected so far, so a message shown for a moment and
    // then replaced would be found too.
    QVERIFY(!f.statusTexts.contains(QStringLiteral("Adult Signin Failed....")));
    QVERIFY(f.soundsPlayed().isEmpty());
    QVERIFY(!f.ctx().site().DLBusy());

    // Asked for again once the channel is free, it is added.
    f.add(QStringLiteral("7001"));
    QCOMPARE(f.t.status.text(), QStringLiteral("Auction Item \"7001\" Added"));
    // One confirm over both attempts means that the blocked one sent none.
    QCOMPARE(f.site.requests(MockPage::MatureConfirm).size(), 1);
}

void TestAddItem::aFailingPageCopyDoesNotStopTheAdd() {
    AddFixture f;
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    // A file where the folder should be: the copy cannot be written.
    QDir(f.ctx().paths.savedItemsDir()).removeRecursively();
    QFile blocker(f.ctx().paths.savedItemsDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    f.add(QStringLiteral("1001"));
    // The copy is an extra: the item is added and the list is saved although its page could not be
    // kept.
    QCOMPARE(f.t.status.text(), QStringLiteral("Auction Item \"1001\" Added"));
    QCOMPARE(f.items().ItemCount, qint16(1));
    // The list file lies outside the blocked folder, so it can still be written.
    QVERIFY(QFile::exists(f.ctx().paths.file(QStringLiteral("Auction Items.dat"))));
    QVERIFY(!f.ctx().site().DLBusy());
}

void TestAddItem::theBusyFlagGoesBackToItsOwner() {
    AddFixture f;
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    bool seenBusy = false;
    // Looks at the flag when a request reaches the site, the one moment at which the add must hold
    // the channel. After the add it is clear again and would prove nothing.
    QObject::connect(&f.site, &MockSite::requestArrived, [&] { seenBusy = f.ctx().site().DLBusy(); });
    f.add(QStringLiteral("1001"));
    QVERIFY(seenBusy);
    QVERIFY(!f.ctx().site().DLBusy());

    // An add run inside another holder's hold (a group add) leaves the flag set for it.
    PageChannel::Lease group(f.ctx());
    f.auction(QStringLiteral("1003"), QStringLiteral("Tin box"), 3600'000);
    f.add(QStringLiteral("1003"));
    QCOMPARE(f.items().ItemCount, qint16(2));
    QVERIFY(f.ctx().site().DLBusy());
}

// The progress text and the comment editor depend on who started the add. A listing index above 0
// puts its number into the text, and the editor opens only for a single add.
void TestAddItem::groupAdds_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("listing");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<int>("comments");
    QTest::newRow("single add") << false << 0 << "Downloading Item Information!" << 1;
    QTest::newRow("listing import") << true << 3 << "Downloading New Listing Item  3" << 0;
    QTest::newRow("auto list") << true << 0 << "Downloading Item Information!" << 0;
}

void TestAddItem::groupAdds() {
    QFETCH(bool, group);
    QFETCH(int, listing);
    QFETCH(QString, progress);
    QFETCH(int, comments);
    AddFixture f;
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    f.setOption("AutoComment", QStringLiteral("1"));
    int opened = 0;
    QString commentFor;
    f.t.mainWindow.onCommentEditor = [&] {
        ++opened;
        // Read at the moment the editor opens, when the box has to show the item just added.
        commentFor = f.ctx().main.ItemNumBox.text();
    };
    // The state a group add would set is written by hand, so that one item is enough for the test.
    f.items().GroupAddBusy = group;
    f.items().ImportIndex = qint16(listing);
    QString shown;
    // The progress text is replaced once the add ends, so it is caught while the request is at the
    // site.
    QObject::connect(&f.site, &MockSite::requestArrived, [&] { shown = f.t.status.text(); });
    f.add(QStringLiteral("1001"));
    QCOMPARE(shown, progress);
    QCOMPARE(opened, comments);
    if (comments) QCOMPARE(commentFor, QStringLiteral("1001"));
    QCOMPARE(f.items().ItemCount, qint16(1));
}

// A row clicked while the page comes puts another number into "Item #": the add and the
// editor its option opens stay with the number asked for.
void TestAddItem::theCommentIsForTheItemAddedWhateverTheBoxShowsMeanwhile() {
    AddFixture f;
    f.auction(QStringLiteral("1001"), QStringLiteral("Brass lamp"), 3600'000);
    f.auction(QStringLiteral("1002"), QStringLiteral("Oak stool"), 7200'000);
    // Added before the option is switched on, so no editor opens for it and the count below
    // belongs to item 1001 alone.
    f.add(QStringLiteral("1002"));
    f.setOption("AutoComment", QStringLiteral("1"));
    int opened = 0;
    f.t.mainWindow.onCommentEditor = [&] { ++opened; };
    // Changes the box in the middle of the add, after the number was passed and before the page is
    // read.
    QObject::connect(&f.site, &MockSite::requestArrived,
                     [&] { f.ctx().main.ItemNumBox.setText(QStringLiteral("1002")); });
    QCOMPARE(Add_Auction_Item(f.ctx(), QStringLiteral("1001")), AddOutcome::Ended);
    // Entries count from 1, so an index above 0 means that the item was found.
    QVERIFY(FindItemIndex(f.ctx(), QStringLiteral("1001")) > 0);
    QCOMPARE(opened, 1);
    // The editor's item is kept apart from the box, which shows 1002 by now.
    QCOMPARE(f.items().CommentItemNum, QStringLiteral("1001"));
}

// The main window, sounds and dialogs are test doubles here, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestAddItem)
#include "tst_additem.moc"
