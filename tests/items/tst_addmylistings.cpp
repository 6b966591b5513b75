// The listing import: the scan of the listings page on fixture texts, and the whole import
// against the local site, with the update button, the busy guard and the mature-items sign-in.
#include "ItemSiteFixture.h"
#include "Scenario.h"
#include "bidding/DisplayTime.h"
#include "items/AddMyListings.h"
#include "items/ItemList.h"
#include "mainwindow/Commands.h"
#include "site/PageChannel.h"
#include "site/SiteSession.h"

#include <QFile>

#include <QSet>
#include <QTest>

namespace {

// The tests compare these whole with the status label, so the double space in the first text and
// the four dots at each end count.
const QString kAdultRequired = QStringLiteral("Adult Signin  Required for this Item....");
const QString kCompleted = QStringLiteral("Add Current listings Completed....");
const QString kCancelled = QStringLiteral("Add Current listings Cancelled....");

// Takes its samples at the moment the site receives an item page request, because the flags that
// matter are down again once the import returns. Tests that only look at the end state could not
// tell whether GroupAddBusy had been up during the adds.
struct ImportFixture : ItemSiteFixture {
    ImportFixture() {
        QObject::connect(&site, &MockSite::requestArrived, [this](int index) {
            const MockRequest& r = site.requestLog().at(index);
            // Requests for the listings page and the sign-in arrive through the same signal and
            // must not count as adds.
            if (r.page != MockPage::ViewItem) return;
            const QString item = r.value(QStringLiteral("item"));
            adds << item;
            indexes << items().ImportIndex;
            groupBusy << items().GroupAddBusy;
            // The number is appended before the hook runs, so the hook gets a count that starts at
            // 1. It runs while the import is still waiting for that item page, which lets a test
            // step into the middle of an add.
            if (onAdd) onAdd(int(adds.size()));
        });
    }
    // A listing of the current user's, ending after the given hours.
    void listing(const QString& item, int hours, const QString& seller = QStringLiteral("buyer1")) {
        // The end is given in milliseconds from now: 3 hours become 10,800,000. The LL suffix
        // makes the product 64 bits wide.
        MockAuction& a = auction(item, QStringLiteral("Listing ") + item, hours * 3600'000LL);
        a.seller = seller;
    }
    // Puts an item in the list without a download, so that the import meets it as a duplicate.
    void track(const QString& number) {
        AuctionItem a;
        a.ItemNum = number;
        a.Category = QStringLiteral("General");
        items().AucItems.append(a);
        // Slot 0 holds no item, so the count is one less than the size. With slot 0 in place, the
        // first tracked item goes to index 1 and ItemCount becomes 1.
        items().ItemCount = qint16(items().AucItems.size() - 1);
    }
    QStringList categoriesOf(const QStringList& numbers) {
        QStringList out;
        for (const QString& n : numbers) {
            const int i = FindItemIndex(ctx(), n);
            // FindItemIndex gives 0 for a number that is not in the list. The dash keeps one entry
            // per number, so a failed comparison shows which one is missing.
            out << (i > 0 ? items().AucItems[i].Category : QStringLiteral("-"));
        }
        return out;
    }
    // A failed check in here returns from this helper and not from the calling test. The failure
    // is still recorded, but the caller's next lines run. DLBusy is left out, since in some tests
    // another holder keeps it.
    void verifyFlagsClear() {
        const ItemsState& s = items();
        QVERIFY(!ctx().site().Updating());
        QVERIFY(!s.GroupAddBusy);
        QVERIFY(!s.CancelUpdate);
        QVERIFY(!s.GroupAddCancel);
        QCOMPARE(s.ImportIndex, qint16(0));
    }

    QStringList adds;      // item pages asked for, in order
    QList<qint16> indexes; // ImportIndex at each
    QList<bool> groupBusy; // GroupAddBusy at each
    // Called with the count of item pages asked for so far, the current one included. Left empty,
    // the run goes undisturbed.
    std::function<void(int)> onAdd;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which then runs once per
// row. The import tests build a new ImportFixture in each run, so flags, list and request log do
// not carry over between rows.
class TestAddMyListings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scan_data();
    void scan();
    void importsInPageOrder();
    void theRunEndsWithTheCurrentRowSelected();
    void theQuestion_data();
    void theQuestion();
    void cancelOnTheQuestionAddsNothing();
    void aRunThatLetGoLeavesAnotherRunsFlags_data();
    void aRunThatLetGoLeavesAnotherRunsFlags();
    void aStopEndsTheRunAfterTheCurrentAdd_data();
    void aStopEndsTheRunAfterTheCurrentAdd();
    void staleStopFlagsDoNotStopTheRun_data();
    void staleStopFlagsDoNotStopTheRun();
    void theBusyGuardStopsTheRun_data();
    void theBusyGuardStopsTheRun();
    void anEndingProgramAddsNoMore();
    void refusedWhileBusy_data();
    void refusedWhileBusy();
    void aMissingPageEndsSilently();
    void matureSignIn_data();
    void matureSignIn();
    void theUserNameIsEncoded();
    void theDemoUserImportsTheirListings();
};

// The newNumbers column is compared in order, and duplicates counts hits on tracked numbers, not
// repeats within the page.
void TestAddMyListings::scan_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("tracked");
    QTest::addColumn<QStringList>("newNumbers");
    QTest::addColumn<int>("duplicates");

    // A listing is linked twice in a row here, so a number equal to the one just before it is
    // dropped: 11, 11, 22, 22 gives 11, 22. The dropped repeats do not raise the duplicate count.
    QTest::newRow("every number twice in a row")
        << "<a href=\"x?ViewItem&Item=11\">11</a><a href=\"x?ViewItem&Item=11\">Lamp</a>"
           "<a href=\"x?Item=22\">22</a><a href=\"x?Item=22\">Desk</a>"
        << QStringList() << QStringList{"11", "22"} << 0;
    QTest::newRow("lower case") << "?item=31 and ?ITEM=32" << QStringList() << QStringList{"31", "32"} << 0;
    // A line break between the equals sign and the digits is skipped.
    QTest::newRow("CR LF before the digits")
        << "<a href=\"x?Item=\r\n41\">x</a> Item=\r\n42" << QStringList() << QStringList{"41", "42"} << 0;
    // A space is not skipped as a line break is, so the 5 after "Item= " does not count as a
    // number.
    QTest::newRow("no digits after Item=")
        << "Item=abc Item= 5 Item=\r\nxyz Item=\r\n Item=" << QStringList() << QStringList() << 0;
    QTest::newRow("no digits, then a number") << "Item=x&Item=77" << QStringList() << QStringList{"77"} << 0;
    // Only the number just before is compared. The second 51 follows 52 and is therefore listed
    // again.
    QTest::newRow("a number repeated later")
        << "Item=51 Item=52 Item=51" << QStringList() << QStringList{"51", "52", "51"} << 0;
    // The first 61 is tracked and counts as one duplicate, the 61 right after it is skipped as a
    // repeat, 62 and 63 are new, and the last 61 follows 63 and counts again: two duplicates.
    QTest::newRow("tracked ones are duplicates")
        << "Item=61 Item=61 Item=62 Item=63 Item=61" << QStringList{"61"} << QStringList{"62", "63"} << 2;
    // An Item= without digits does not reset the remembered number, so the second 71 is still
    // compared with the first and dropped.
    QTest::newRow("a repeat after an empty Item= is still a repeat")
        << "Item=71 Item=x Item=71" << QStringList() << QStringList{"71"} << 0;
    QTest::newRow("only the digits") << "Item=81abc Item=82.5" << QStringList() << QStringList{"81", "82"}
                                     << 0;
    QTest::newRow("no Item=") << "<html><body>No items for sale</body></html>" << QStringList()
                              << QStringList() << 0;
    QTest::newRow("empty page") << QString() << QStringList() << QStringList() << 0;
    // The text ends inside the line break, so the skip has to stop at the end of the page and not
    // look for a character after the CR.
    QTest::newRow("CR at the very end") << "Item=\r" << QStringList() << QStringList() << 0;
}

void TestAddMyListings::scan() {
    QFETCH(QString, page);
    QFETCH(QStringList, tracked);
    QFETCH(QStringList, newNumbers);
    QFETCH(int, duplicates);
    const QSet<QString> known(tracked.begin(), tracked.end());
    // The scan learns what is tracked only through this callback, which is why it can be tested
    // without a site or an item list.
    const ListingNumbers found =
        ScanListingNumbers(page, [&known](const QString& n) { return known.contains(n); });
    QCOMPARE(found.newNumbers, newNumbers);
    // The count is a field of its own beside the list, and the two have to agree.
    QCOMPARE(found.newCount, int(newNumbers.size()));
    QCOMPARE(found.duplicates, duplicates);
}

// The fixture's samples show the state during each add: ImportIndex runs 1, 2, 3 through the new
// numbers and GroupAddBusy is up every time. The checks after the run then show both put back.
void TestAddMyListings::importsInPageOrder() {
    ImportFixture f;
    // Page order is the site's order; the list sorts by end time, the other way round.
    f.listing(QStringLiteral("3001"), 3);
    f.listing(QStringLiteral("3002"), 2);
    f.listing(QStringLiteral("3003"), 1);
    // Ends at the same hour as 3003 but has another seller, so it must not appear among the adds.
    f.listing(QStringLiteral("3099"), 1, QStringLiteral("someoneelse"));
    // Text already in the number box must not end up in a request; the adds below hold the three
    // listing numbers and nothing else.
    f.ctx().main.ItemNumBox.setText(QStringLiteral("typed"));

    MnuTitleAddMyListings_Click(f.ctx());

    QCOMPARE(f.adds, (QStringList{"3001", "3002", "3003"}));
    QCOMPARE(f.indexes, (QList<qint16>{1, 2, 3}));
    QCOMPARE(f.groupBusy, (QList<bool>{true, true, true}));
    QCOMPARE(f.items().ItemCount, qint16(3));
    QCOMPARE(f.categoriesOf({"3001", "3002", "3003"}), (QStringList{"General", "General", "General"}));
    QCOMPARE(f.t.status.text(), kCompleted);
    f.verifyFlagsClear();
    QVERIFY(!f.ctx().site().DLBusy());

    const QList<MockRequest> listings = f.site.requests(MockPage::Listings);
    QCOMPARE(listings.size(), 1);
    // The whole raw query is compared, so a change in the order or encoding of the parameters
    // fails here too.
    QCOMPARE(listings[0].rawQuery,
             QByteArray("ViewSellersOtherItems&include=0&userid=buyer1&sort=3&rows=200&since=-1&rd=1"));
    // The group add skips the comment editor.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
}

void TestAddMyListings::theRunEndsWithTheCurrentRowSelected() {
    ImportFixture f;
    // Page order puts 3001 first; the list sorts 3002, ending sooner and bid on, into row 1.
    f.listing(QStringLiteral("3001"), 2);
    MockAuction& sooner = f.auction(QStringLiteral("3002"), QStringLiteral("Listing 3002"), 3600'000LL);
    sooner.seller = QStringLiteral("buyer1");
    // The bid gives 3002 a high bidder, without which the label check further down would have no
    // name to show.
    sooner.bids.append(MockBid{QStringLiteral("rival1"), 900, 1, f.clock.nowUtcMs()});

    MnuTitleAddMyListings_Click(f.ctx());

    QCOMPARE(f.t.status.text(), kCompleted);
    const ItemsState& s = f.items();
    const int row = f.ctx().main.ItemGrid.row();
    QCOMPARE(row, 1);
    QCOMPARE(int(s.SelRow), row);
    // A grid row is not an index into AucItems, because the grid is sorted. GridIndex leads from
    // the row to the item.
    const AuctionItem& shown = s.AucItems[s.GridIndex[row]];
    QCOMPARE(shown.ItemNum, QStringLiteral("3002"));
    QCOMPARE(f.ctx().main.ItemNumBox.text(), shown.ItemNum);
    // With an empty name the next comparison could pass on the bare "High Bidder: " prefix.
    QVERIFY(!shown.HighBidder.isEmpty());
    QCOMPARE(f.ctx().main.HighBidderLab.text(), QStringLiteral("High Bidder: ") + shown.HighBidder);
    // The next tick counts down the current row's item.
    DisplayTime_Timer(f.ctx());
    QVERIFY2(f.ctx().main.TimeRemainLab.text().startsWith(QLatin1String("Time Remaining: ")),
             qPrintable(f.ctx().main.TimeRemainLab.text()));
    // The prefix check alone would accept a label with no time in it, so the text must also be
    // longer than the prefix.
    QVERIFY(f.ctx().main.TimeRemainLab.text().size() > QStringLiteral("Time Remaining: ").size());
}

void TestAddMyListings::theQuestion_data() {
    QTest::addColumn<QStringList>("listings");
    QTest::addColumn<QStringList>("tracked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");

    // Three listings with one of them tracked: found 3, duplicates 1, new 2. Found is the sum of
    // the other two.
    QTest::newRow("new and tracked") << QStringList{"4001", "4002", "4003"} << QStringList{"4002"}
                                     << "Items Found = 3\r\nDuplicate Items = 1\r\nNew Items = 2\r\nCategory "
                                        "= General\r\n\r\nAdd New Items?"
                                     << kCompleted;
    // The question comes up even when there is nothing to add, and the run still ends with the
    // completed text.
    QTest::newRow("none for sale") << QStringList() << QStringList()
                                   << "Items Found = 0\r\nDuplicate Items = 0\r\nNew Items = 0\r\nCategory = "
                                      "General\r\n\r\nAdd New Items?"
                                   << kCompleted;
}

void TestAddMyListings::theQuestion() {
    QFETCH(QStringList, listings);
    QFETCH(QStringList, tracked);
    QFETCH(QString, text);
    QFETCH(QString, status);
    ImportFixture f;
    for (const QString& n : listings)
        f.listing(n, 2);
    for (const QString& n : tracked)
        f.track(n);

    // No answer is queued, and the run goes on as if OK had been pressed; the completed status in
    // both rows depends on that.
    MnuTitleAddMyListings_Click(f.ctx());

    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages[0];
    QCOMPARE(m.text, text);
    QCOMPARE(m.title, QStringLiteral("Add My Listings"));
    QCOMPARE(m.buttons, Dialogs::Buttons::OkCancel);
    QCOMPARE(m.icon, Dialogs::Icon::Question);
    QVERIFY(m.systemModal);
    QCOMPARE(f.t.status.text(), status);
    // The subtraction holds only because each tracked number in the rows is also one of the
    // listings: 3 - 1 = 2 and 0 - 0 = 0.
    QCOMPARE(f.adds.size(), listings.size() - tracked.size());
    f.verifyFlagsClear();
}

void TestAddMyListings::cancelOnTheQuestionAddsNothing() {
    ImportFixture f;
    f.listing(QStringLiteral("5001"), 2);
    // Queued before the click, because the question is answered inside that call.
    f.t.dialogs.answers << Dialogs::Answer::Cancel;
    MnuTitleAddMyListings_Click(f.ctx());
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY(f.adds.isEmpty());
    QCOMPARE(f.items().ItemCount, qint16(0));
    // The download's text does not stay behind.
    QCOMPARE(f.t.status.text(), QStringLiteral("Add Current listings Cancelled...."));
    f.verifyFlagsClear();
}

namespace {
// While the question is open, an Update All runs and its stop button is pressed.
class UpdateAllWhileAsking : public ScriptedDialogs {
public:
    explicit UpdateAllWhileAsking(Context& ctx) : ctx_(ctx) {}
    // Changes the state before it returns the answer, so the import finds another run in place
    // when it resumes after the question.
    Answer message(const Message& m) override {
        // Reserved without a scoped lease, so nothing in this class ends the run again and
        // Updating must still be up when the test looks at it.
        PageChannel::reserveRun(ctx_);
        ctx_.items.CancelUpdate = true;
        return ScriptedDialogs::message(m);
    }

private:
    Context& ctx_;
};
} // namespace

// The import can leave after the question in two ways: the user cancels, or OK is pressed but the
// channel now belongs to the other run. Neither way may touch that run's flags.
void TestAddMyListings::aRunThatLetGoLeavesAnotherRunsFlags_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("question cancelled") << int(Dialogs::Answer::Cancel);
    QTest::newRow("refused, the update began meanwhile") << int(Dialogs::Answer::Ok);
}

void TestAddMyListings::aRunThatLetGoLeavesAnotherRunsFlags() {
    QFETCH(int, answer);
    ImportFixture f;
    f.listing(QStringLiteral("5001"), 2);
    UpdateAllWhileAsking dialogs(f.ctx());
    dialogs.answers << Dialogs::Answer(answer);
    // Replaces the fixture's own dialogs, so the messages are counted on this object.
    f.ctx().ports.dialogs = &dialogs;
    MnuTitleAddMyListings_Click(f.ctx());
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(f.adds.isEmpty());
    // The Update All's flags are its own to clear.
    QVERIFY(f.ctx().site().Updating());
    QVERIFY(f.items().CancelUpdate);
    // This flag is the import's own, so it has to be down even though the other run's flags stay
    // up.
    QVERIFY(!f.items().GroupAddBusy);
}

// The first two values are toolbar keys passed on to Toolbar1_ButtonClick. The third is a word of
// this test, and the hook handles it itself.
void TestAddMyListings::aStopEndsTheRunAfterTheCurrentAdd_data() {
    QTest::addColumn<QString>("stop");
    QTest::newRow("Manual Update button") << "UpdateAll";
    QTest::newRow("Update Selected button") << "UpdateItem";
    QTest::newRow("a bid comes near") << "scheduler";
}

void TestAddMyListings::aStopEndsTheRunAfterTheCurrentAdd() {
    QFETCH(QString, stop);
    ImportFixture f;
    f.listing(QStringLiteral("6001"), 3);
    f.listing(QStringLiteral("6002"), 2);
    f.listing(QStringLiteral("6003"), 1);
    // Shows that the hook really got to its stop. Without it, a run that ended early for another
    // reason could pass.
    bool stopped = false;
    f.onAdd = [&](int n) {
        if (n != 2) return;
        // While the second listing downloads.
        if (stop == QLatin1String("scheduler")) {
            // What the scheduler does when a bid's window opens during a run.
            PageChannel::cancel(f.ctx());
            f.items().CancelUpdate = true;
            PageChannel::endRun(f.ctx());
            stopped = true;
            return;
        }
        Toolbar1_ButtonClick(f.ctx(), stop);
        // Sampled here because the run clears both flags on its way out, as verifyFlagsClear
        // checks afterwards.
        stopped = f.items().CancelUpdate && f.items().GroupAddCancel;
    };

    MnuTitleAddMyListings_Click(f.ctx());

    QVERIFY(stopped);
    QCOMPARE(f.adds, (QStringList{"6001", "6002"}));
    QCOMPARE(f.t.status.text(), kCancelled);
    QCOMPARE(FindItemIndex(f.ctx(), QStringLiteral("6001")) > 0, true);
    // The stop came during 6002, so 6003 is neither asked for nor in the list. Whether 6002 itself
    // was kept is left open.
    QCOMPARE(FindItemIndex(f.ctx(), QStringLiteral("6003")), 0);
    f.verifyFlagsClear();
    // The button press served as a stop, so no update may be left due from it.
    QVERIFY(!f.ctx().bidding.UpdateDue);

    // Nothing stale is left for the next run.
    f.adds.clear();
    // The hook must go before the second run. Clearing adds starts its count at 1 again, so a
    // second add would stop that run too.
    f.onAdd = nullptr;
    MnuTitleAddMyListings_Click(f.ctx());
    QCOMPARE(f.t.status.text(), kCompleted);
    QCOMPARE(f.items().ItemCount, qint16(3));
}

void TestAddMyListings::staleStopFlagsDoNotStopTheRun_data() {
    QTest::addColumn<bool>("cancelUpdate");
    QTest::addColumn<bool>("groupAddCancel");
    QTest::newRow("CancelUpdate") << true << false;
    QTest::newRow("GroupAddCancel") << false << true;
    QTest::newRow("both") << true << true;
}

// The flags are set before the click, as if left by an earlier run. The import has to drop them at
// its start and not read them as a stop of its own.
void TestAddMyListings::staleStopFlagsDoNotStopTheRun() {
    QFETCH(bool, cancelUpdate);
    QFETCH(bool, groupAddCancel);
    ImportFixture f;
    f.listing(QStringLiteral("7101"), 2);
    f.listing(QStringLiteral("7102"), 3);
    f.items().CancelUpdate = cancelUpdate;
    f.items().GroupAddCancel = groupAddCancel;

    MnuTitleAddMyListings_Click(f.ctx());

    QCOMPARE(f.adds, (QStringList{"7101", "7102"}));
    QCOMPARE(f.t.status.text(), kCompleted);
    f.verifyFlagsClear();
}

void TestAddMyListings::theBusyGuardStopsTheRun_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("duringFirstAdd");
    QTest::addColumn<QStringList>("adds");
    QTest::addColumn<QString>("status");
    QTest::newRow("another download before the first add")
        << "DLBusy" << false << QStringList() << "Busy, Download In Progress....";
    QTest::newRow("a bid falls due before the first add")
        << "BidPending" << false << QStringList() << "Please Try Later! A Bid is Pending....";
    // The first item page has already been asked for when the flag goes up, so 8001 is in the list
    // of adds and 8002 is refused.
    QTest::newRow("a bid falls due during the first add")
        << "BidPending" << true << QStringList{"8001"} << "Please Try Later! A Bid is Pending....";
}

void TestAddMyListings::theBusyGuardStopsTheRun() {
    QFETCH(QString, flag);
    QFETCH(bool, duringFirstAdd);
    QFETCH(QStringList, adds);
    QFETCH(QString, status);
    ImportFixture f;
    f.listing(QStringLiteral("8001"), 3);
    f.listing(QStringLiteral("8002"), 2);
    // Holds the other download's lease from the moment raise fills it until the test returns, so
    // DLBusy is still up at the last check. Declared after the fixture, it is released before the
    // fixture goes.
    std::optional<PageChannel::Lease> theirs;
    auto raise = [&f, &theirs, flag] {
        if (flag == QLatin1String("DLBusy"))
            theirs.emplace(f.ctx());
        else
            f.ctx().bidding.BidPending = true;
    };
    if (duringFirstAdd) {
        f.onAdd = [&](int n) {
            if (n == 1) raise();
        };
    } else {
        // Set while the listings page is on its way: the import itself does not hold DLBusy.
        QObject::connect(&f.site, &MockSite::requestArrived, [&f, raise](int index) {
            if (f.site.requestLog().at(index).page == MockPage::Listings) raise();
        });
    }

    MnuTitleAddMyListings_Click(f.ctx());

    // The question appears even where the flag went up before it, so it is the adds that are
    // refused and not the question.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.adds, adds);
    QCOMPARE(f.t.status.text(), status);
    f.verifyFlagsClear();
    // The flag belongs to whoever set it.
    QVERIFY(flag == QLatin1String("DLBusy") ? f.ctx().site().DLBusy() : f.ctx().bidding.BidPending);
}

void TestAddMyListings::anEndingProgramAddsNoMore() {
    ImportFixture f;
    f.listing(QStringLiteral("8101"), 3);
    f.listing(QStringLiteral("8102"), 2);
    // Set during the first add, so 8101 is still asked for and the run ends before 8102.
    f.onAdd = [&f](int) { f.ctx().main.ProgramEnded = true; };
    MnuTitleAddMyListings_Click(f.ctx());
    QCOMPARE(f.adds, QStringList{"8101"});
    f.verifyFlagsClear();
}

void TestAddMyListings::refusedWhileBusy_data() {
    QTest::addColumn<QString>("holder");
    QTest::newRow("DLBusy") << "DLBusy";
    QTest::newRow("Updating") << "Updating";
    // Another sign-in holds the channel without either flag.
    QTest::newRow("a sign-in") << "sign-in";
}

// At most one of the three holders below is filled per row, and it lives to the end of the test,
// so the channel stays taken throughout the click.
void TestAddMyListings::refusedWhileBusy() {
    QFETCH(QString, holder);
    ImportFixture f;
    f.listing(QStringLiteral("9001"), 2);
    const bool dlBusy = holder == QLatin1String("DLBusy");
    const bool updating = holder == QLatin1String("Updating");
    std::optional<PageChannel::Lease> lease;
    if (dlBusy) lease.emplace(f.ctx());
    std::optional<PageChannel::RunLease> run;
    if (updating) run.emplace(f.ctx());
    std::optional<PageChannel::SignInScope> signIn;
    if (holder == QLatin1String("sign-in")) signIn.emplace(f.ctx());
    MnuTitleAddMyListings_Click(f.ctx());
    QCOMPARE(f.t.status.text(), QStringLiteral("Busy, Download In Progress...."));
    // The refusal comes before anything is sent: neither the listings page nor a sign-in is
    // requested.
    QVERIFY(f.site.requestLog().isEmpty());
    QVERIFY(f.t.dialogs.messages.isEmpty());
    // Another run's flags stay as they were.
    QCOMPARE(f.ctx().site().DLBusy(), dlBusy);
    QCOMPARE(f.ctx().site().Updating(), updating);
}

void TestAddMyListings::aMissingPageEndsSilently() {
    ImportFixture f;
    f.listing(QStringLiteral("9101"), 2);
    f.site.setFault(MockPage::Listings, MockFault::empty());
    MnuTitleAddMyListings_Click(f.ctx());
    // The download's own text stays in the status line, since an empty page brings neither an
    // error text nor a question.
    QCOMPARE(f.t.status.text(), QStringLiteral("Downloading Current Listings...."));
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QVERIFY(f.adds.isEmpty());
    f.verifyFlagsClear();
}

void TestAddMyListings::matureSignIn_data() {
    QTest::addColumn<bool>("optionOn");
    QTest::addColumn<int>("adultPages"); // -1: every listings request
    QTest::addColumn<int>("signIns");
    QTest::addColumn<int>("listingRequests");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("status");
    QTest::newRow("option off") << false << 1 << 0 << 1 << false << kAdultRequired;
    // The first listings request gets the adult page, one sign-in follows, and the second request
    // gets the real page: 1 sign-in, 2 requests, and the question is asked.
    QTest::newRow("signed in, then the page") << true << 1 << 1 << 2 << true << kCompleted;
    // With the adult page on every request, the import signs in once, asks once more and gives up.
    // The counts 1 and 2 show that it does not loop.
    QTest::newRow("the site asks again") << true << -1 << 1 << 2 << false << kAdultRequired;
}

void TestAddMyListings::matureSignIn() {
    QFETCH(bool, optionOn);
    QFETCH(int, adultPages);
    QFETCH(int, signIns);
    QFETCH(int, listingRequests);
    QFETCH(bool, asked);
    QFETCH(QString, status);
    ImportFixture f;
    f.listing(QStringLiteral("9201"), 2);
    f.setOption("AdultLogin", optionOn ? QStringLiteral("1") : QStringLiteral("0"));
    f.site.setFault(MockPage::Listings, MockFault::adultPage(adultPages));

    MnuTitleAddMyListings_Click(f.ctx());

    QCOMPARE(int(f.site.requests(MockPage::MatureConfirm).size()), signIns);
    QCOMPARE(int(f.site.requests(MockPage::Listings).size()), listingRequests);
    QCOMPARE(f.t.dialogs.messages.size(), asked ? 1 : 0);
    QCOMPARE(f.t.status.text(), status);
    // The fixture has one listing, so the count is 1 where the question was reached and 0 where it
    // was not.
    QCOMPARE(f.items().ItemCount, qint16(asked ? 1 : 0));
    f.verifyFlagsClear();
}

void TestAddMyListings::theUserNameIsEncoded() {
    ImportFixture f;
    // The name holds an ampersand and a space, both of which have a meaning in a query: they must
    // go out as %26 and a plus sign.
    const QString user = QStringLiteral("ann&co 1");
    f.site.addUser(user, QStringLiteral("pw"));
    General::StoreUserPass(f.ctx(), user, QStringLiteral("pw"));
    f.ctx().settings.CurrentUser = user;
    f.listing(QStringLiteral("9301"), 2, user);
    // Guards against a cut name. An ampersand sent as it is would end the userid at "ann", and
    // this listing would be imported in place of 9301.
    f.listing(QStringLiteral("9302"), 2, QStringLiteral("ann"));

    MnuTitleAddMyListings_Click(f.ctx());

    const QList<MockRequest> listings = f.site.requests(MockPage::Listings);
    QCOMPARE(listings.size(), 1);
    QCOMPARE(listings[0].rawQuery,
             QByteArray("ViewSellersOtherItems&include=0&userid=ann%26co+1&sort=3&rows=200&since=-1&rd=1"));
    QCOMPARE(f.adds, QStringList{"9301"});
    // Index 1 is the first item. It carries the user name in plain form, not as encoded for the
    // query.
    QCOMPARE(f.items().AucItems[1].BidUser, user);
}

void TestAddMyListings::theDemoUserImportsTheirListings() {
    ImportFixture f;
    // TQ_SCENARIOS is joined to the file name at compile time, so it has to be defined as a string
    // literal.
    QFile scenario(QStringLiteral(TQ_SCENARIOS "/demo.json"));
    QVERIFY(scenario.open(QIODevice::ReadOnly));
    QString error;
    // The fixture's clock is passed in, so the scenario and the import share one notion of now. A
    // load error is printed as the failure message.
    QVERIFY2(Scenario::load(f.site.model(), scenario.readAll(), f.clock.nowUtcMs(), &error),
             qPrintable(error));
    f.ctx().settings.CurrentUser = QStringLiteral("demouser");
    General::StoreUserPass(f.ctx(), QStringLiteral("demouser"), QStringLiteral("demopass"));

    MnuTitleAddMyListings_Click(f.ctx());

    QCOMPARE(f.t.dialogs.messages.size(), 1);
    // Only the first two lines of the question are fixed here; its full text is checked in
    // theQuestion.
    QVERIFY(
        f.t.dialogs.messages[0].text.startsWith(QLatin1String("Items Found = 2\r\nDuplicate Items = 0\r\n")));
    QCOMPARE(f.adds, (QStringList{"3051000009", "3051000010"}));
    QCOMPARE(f.items().ItemCount, qint16(2));
    QCOMPARE(f.t.status.text(), kCompleted);
}

// Starts a QCoreApplication without a GUI, so no test here may create a widget.
QTEST_GUILESS_MAIN(TestAddMyListings)
#include "tst_addmylistings.moc"
