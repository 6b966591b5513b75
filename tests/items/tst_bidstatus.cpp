/*
 * Checks how an item's standing becomes row colours, a one-time outbid warning and a saved status.
 * A Fixture holds one item whose maximum, price, bidder and end time a test sets before it calls
 * Update_Bid_Status; the grid cells, status text, played sounds and BidStatus are then read back.
 * Page prices follow the user's locale while the maximum keeps "." for decimals, so many tests
 * repeat the comparison across locales or through a save and reload of the item list. The last
 * test covers loading the colours themselves.
 */
#include "TestContext.h"
#include "items/BidStatus.h"
#include "items/GeneralTime.h"
#include "items/ItemList.h"
#include "items/ItemStats.h"
#include "items/RemainingTime.h"

#include <QTest>

namespace {

// Differs from the item's index, 1, so code that mixed up grid row and item index would colour the
// wrong row and fail.
constexpr int kRow = 3;
const QString kUser = QStringLiteral("me");

struct Fixture {
    // Builds one item that the user has not won: someone else is the high bidder, there are two
    // bids, no change marks are set and the end is an hour away. MaxBid and HighBid are left for
    // each test to fill.
    explicit Fixture(const QString& locale = QStringLiteral("en_US"))
        : t(QTimeZone("America/Los_Angeles"), QLocale(locale)) {
        // Sets DecimalSep and ThousandsSep for the chosen locale. Amounts are read and written
        // with these signs, so this comes before a test fills any in.
        General::LoadLocaleValues(t.ctx);
        // Items are counted from 1, so two slots hold a single item and slot 0 goes unused.
        t.ctx.items.AucItems.resize(2);
        t.ctx.items.ItemCount = 1;
        AuctionItem& a = item();
        a.ItemNum = QStringLiteral("1234567");
        a.BidUser = kUser;
        a.HighBidder = QStringLiteral("someone");
        a.NumBids = QStringLiteral("2");
        a.ChangeFlags = QStringLiteral("0");
        a.BidStatus = QStringLiteral("Bid Validated");
        endsIn(3600);
    }
    AuctionItem& item() { return t.ctx.items.AucItems[1]; }
    // Counts from the test clock, not the real one. Zero puts the end at exactly now and a
    // negative value puts it in the past.
    void endsIn(qint64 secs) {
        item().EndTime = General::FormatItemEndTime(t.ctx, t.clock.nowUtcMs() + secs * 1000);
    }
    // Writes to the settings store only and reloads nothing, so a warning that follows has to take
    // the switch from there.
    void soundOn() { t.settings.setValue("TQRev12", "Options", "Sound", "1"); }
    GridModel::Color at(int col) const { return t.ctx.main.ItemGrid.backColor(kRow, col); }
    QString alertPath() const { return t.ctx.paths.soundsDir() + QStringLiteral("/Alert.wav"); }

    TestContext t;
};

// Turns the short names of the test tables into the colours held in the context. An empty name
// gives no colour, which is how a cell without its own background reads back. A misspelt name
// gives the same result, so a typing error in a table would look like an expected blank cell.
GridModel::Color colourNamed(const Context& ctx, const QString& name) {
    const SettingsState& s = ctx.settings;
    if (name == QLatin1String("high")) return s.HighBidderColor;
    if (name == QLatin1String("bidset")) return s.BidSetColor;
    if (name == QLatin1String("intel")) return s.IntelliBidColor;
    if (name == QLatin1String("outbid")) return s.OutBidColor;
    if (name == QLatin1String("mark")) return kChangeMarkColor;
    return std::nullopt;
}

// An amount written the US way ("US 1,234.50") as the price reader writes it in the locale, with
// the signs start-up reads.
QString asWrittenIn(const QLocale& locale, const QString& us) {
    TestContext t(QTimeZone::utc(), locale);
    General::LoadLocaleValues(t.ctx);
    // May be empty, in which case "," is written between thousands. Otherwise only its first
    // character is used.
    const QString group = t.ctx.items.ThousandsSep;
    QString out;
    // Each character is replaced once, in a single pass, so a "." put in for a comma is not turned
    // into a decimal sign afterwards. In de_DE "US 1,234.50" becomes "US 1.234,50".
    for (const QChar c : us) {
        if (c == u'.')
            out += t.ctx.items.DecimalSep;
        else if (c == u',')
            out += group.isEmpty() ? QChar(u',') : group.front();
        else
            out += c;
    }
    return out;
}

// Writes an amount without thousands signs and pads the cents to two digits: 123451 with "." gives
// "1234.51" and 5 gives "0.05". The padding matters because an amount with a single decimal does
// not read as an amount. It expects amounts of zero or more.
QString cents(qint64 amount, const QString& decimal) {
    return QString::number(amount / 100) + decimal +
           QStringLiteral("%1").arg(amount % 100, 2, 10, QLatin1Char('0'));
}

// The row's standing colour, whether the alert wrote "OutBid", and the row's colour cleared again.
struct Standing {
    GridModel::Color colour;
    bool outbid;
};
// Runs one update with the alert on and reports the outcome, leaving the grid clean so that a test
// can call it again and again on the same fixture.
Standing standingOf(Fixture& f) {
    // An "OutBid" left from an earlier call would otherwise be taken for the result of this one,
    // and it also holds back a new warning.
    f.item().BidStatus.clear();
    Update_Bid_Status(f.t.ctx, 1, kRow, true);
    // Column 1 shows the plain row colour. Columns 2, 3 and 5 can be overridden by change marks or
    // by the end of the auction.
    const Standing s{f.at(1), f.item().BidStatus == QLatin1String("OutBid")};
    GridModel& grid = f.t.ctx.main.ItemGrid;
    // The colours stay in the grid between calls. An item with no standing is not painted, so
    // without this it would seem to have the colour of the call before. The colour goes to the
    // current cell, hence the row and column must be set first.
    for (int c = 0; c < 6; ++c)
        if (grid.setRow(kRow) && grid.setCol(c)) grid.setCellBackColor(std::nullopt);
    return s;
}

} // namespace

class TestBidStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standing_data();
    void standing();
    void aRecordedEndLeavesNoBidSet_data();
    void aRecordedEndLeavesNoBidSet();
    void outbidWarnsOnce();
    void outbidWarning_data();
    void outbidWarning();
    void statusChangeIsSaved();
    void amountsReadInTheirForm_data();
    void amountsReadInTheirForm();
    void aListReadInAnotherLocale_data();
    void aListReadInAnotherLocale();
    void aFrenchHighBidReadsAfterARestart();
    void rowColoursLoadWithDefaults();
};

void TestBidStatus::standing_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("maxBid");
    QTest::addColumn<QString>("highBid");
    QTest::addColumn<QString>("numBids");
    QTest::addColumn<QString>("highBidder");
    QTest::addColumn<int>("intelli");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("endsIn");
    QTest::addColumn<QString>("row");     // colour of columns 1, 4 (and 2, 3, 5 unless marked)
    QTest::addColumn<QString>("ends");    // column 2
    QTest::addColumn<QString>("bids");    // column 3
    QTest::addColumn<QString>("highCol"); // column 5

    // Amounts are in the US form here and are rewritten for each locale further down. A high
    // bidder of "x" stands for somebody else, "me" is the user and "" is kept empty.
    struct Row {
        const char* name;
        const char* maxBid;
        const char* highBid;
        const char* numBids;
        const char* highBidder;
        int intelli;
        const char* flags;
        int endsIn;
        const char* row;
        const char* ends;
        const char* bids;
        const char* high;
    };
    // Being high bidder comes first. After that a maximum above the price, or a count of zero
    // bids, means the bid still stands, so 12.50 against a first price of 15.00 is "bidset" with
    // no bids but "outbid" when the count is "n/a". The flags are bits: 1 marks column 2, 2 marks
    // column 3 and 4 marks column 5, so "5" marks columns 2 and 5, and "6" marks 3 and 5. A passed
    // end overrides the mark in column 2.
    const Row rows[] = {
        {"high bidder beats everything", "10.00", "US 12.50", "3", "me", 0, "0", 600, "high", "high", "high",
         "high"},
        {"max beats price", "12.50", "US 12.49", "2", "x", 0, "0", 600, "bidset", "bidset", "bidset",
         "bidset"},
        {"max beats price, IntelliBid", "12.50", "US 12.49", "2", "x", 1, "0", 600, "intel", "intel", "intel",
         "intel"},
        {"equal amounts are outbid", "12.50", "US 12.50", "2", "x", 0, "0", 600, "outbid", "outbid", "outbid",
         "outbid"},
        {"price above max", "12.50", "US 20.00", "4", "x", 1, "0", 600, "outbid", "outbid", "outbid",
         "outbid"},
        {"no bids yet", "12.50", "US 15.00", "0", "x", 0, "0", 600, "bidset", "bidset", "bidset", "bidset"},
        {"thousands", "1,300.00", "US 1,234.50", "9", "x", 0, "0", 600, "bidset", "bidset", "bidset",
         "bidset"},
        {"thousands, outbid", "1,234.50", "US 1,300.00", "9", "x", 0, "0", 600, "outbid", "outbid", "outbid",
         "outbid"},
        {"unreadable bid count", "12.50", "US 15.00", "n/a", "x", 0, "0", 600, "outbid", "outbid", "outbid",
         "outbid"},
        {"high bid without digits", "12.50", "US --", "2", "x", 0, "0", 600, "", "", "", ""},
        {"unreadable maximum", "twelve", "US 12.00", "2", "x", 0, "0", 600, "", "", "", ""},
        {"empty bidder is not me", "12.50", "US 20.00", "2", "", 0, "0", 600, "outbid", "outbid", "outbid",
         "outbid"},
        {"no maximum bid", "", "US 12.00", "2", "x", 0, "0", 600, "", "", "", ""},
        {"change marks over row colour", "12.50", "US 12.49", "2", "x", 0, "7", 600, "bidset", "mark", "mark",
         "mark"},
        {"bid-count and high-bid marks", "12.50", "US 20.00", "2", "x", 0, "6", 600, "outbid", "outbid",
         "mark", "mark"},
        {"marks without maximum", "", "US 12.00", "2", "x", 0, "5", 600, "", "mark", "", "mark"},
        {"ended: end cell red, no end mark", "12.50", "US 12.49", "2", "x", 0, "7", -5, "bidset", "outbid",
         "mark", "mark"},
        {"ended without maximum", "", "US 12.00", "2", "x", 0, "0", 0, "", "outbid", "", ""},
    };
    // The price reader writes a page's amounts in the user's number format and the bid dialog
    // stores the maximum with "." as its decimal sign, whatever the locale: the standing reads the
    // same in each.
    for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
        const QString loc = QString::fromLatin1(locale);
        for (const Row& r : rows) {
            const QString bidder = QString::fromLatin1(r.highBidder);
            // The locale is part of the row name, which keeps the names distinct when the same
            // table is added once for each locale.
            QTest::addRow("%s: %s", locale, r.name)
                << loc << QString::fromLatin1(r.maxBid)
                << asWrittenIn(QLocale(loc), QString::fromLatin1(r.highBid)) << QString::fromLatin1(r.numBids)
                << (bidder == u"x" ? QStringLiteral("someone") : bidder) << r.intelli
                << QString::fromLatin1(r.flags) << r.endsIn << QString::fromLatin1(r.row)
                << QString::fromLatin1(r.ends) << QString::fromLatin1(r.bids) << QString::fromLatin1(r.high);
        }
    }
}

void TestBidStatus::standing() {
    QFETCH(QString, locale);
    QFETCH(QString, highBidder);
    QFETCH(int, endsIn);
    QFETCH(QString, row);
    QFETCH(QString, ends);
    QFETCH(QString, bids);
    QFETCH(QString, highCol);
    Fixture f(locale);
    AuctionItem& a = f.item();
    QFETCH(QString, maxBid);
    a.MaxBid = maxBid;
    QFETCH(QString, highBid);
    a.HighBid = highBid;
    QFETCH(QString, numBids);
    a.NumBids = numBids;
    a.HighBidder = highBidder;
    // Both names are now empty and therefore equal. A bare comparison would make the user the high
    // bidder, while the table expects "outbid".
    if (highBidder.isEmpty()) a.BidUser.clear();
    QFETCH(int, intelli);
    a.IntelliBid = qint16(intelli);
    QFETCH(QString, flags);
    a.ChangeFlags = flags;
    // The end is set after the other fields and just before the update, relative to the same clock
    // the fixture used.
    f.endsIn(endsIn);

    // With the alert flag off the update may only paint, which the checks on the status and the
    // sounds at the end rely on.
    Update_Bid_Status(f.t.ctx, 1, kRow, false);

    const Context& ctx = f.t.ctx;
    // Column 0 stays unpainted whatever the standing is.
    QCOMPARE(f.at(0), GridModel::Color());
    QCOMPARE(f.at(1), colourNamed(ctx, row));
    QCOMPARE(f.at(2), colourNamed(ctx, ends));
    QCOMPARE(f.at(3), colourNamed(ctx, bids));
    QCOMPARE(f.at(4), colourNamed(ctx, row));
    QCOMPARE(f.at(5), colourNamed(ctx, highCol));
    // Other rows are left alone, and no alert comes without the alert flag.
    for (int c = 0; c < 6; ++c)
        QCOMPARE(ctx.main.ItemGrid.backColor(kRow + 1, c), GridModel::Color());
    QCOMPARE(a.BidStatus, QStringLiteral("Bid Validated"));
    QVERIFY(f.t.sound.played.isEmpty());
}

void TestBidStatus::aRecordedEndLeavesNoBidSet_data() {
    QTest::addColumn<QString>("highBid");
    QTest::addColumn<QString>("numBids");
    QTest::addColumn<QString>("highBidder");
    QTest::addColumn<QString>("row"); // colour of columns 1, 3, 4 and 5
    // The final result recorded ("Completed"), read or not: a maximum that would still beat the
    // price stands for no bid any more, and only the end shows.
    QTest::newRow("max beats price") << "US 12.49"
                                     << "2"
                                     << "x"
                                     << "";
    QTest::newRow("no bids") << "US 15.00"
                             << "0"
                             << "x"
                             << "";
    QTest::newRow("won") << "US 12.49"
                         << "2"
                         << "me"
                         << "high";
    QTest::newRow("outbid") << "US 20.00"
                            << "2"
                            << "x"
                            << "outbid";
}

void TestBidStatus::aRecordedEndLeavesNoBidSet() {
    QFETCH(QString, highBid);
    QFETCH(QString, numBids);
    QFETCH(QString, highBidder);
    QFETCH(QString, row);
    Fixture f;
    AuctionItem& a = f.item();
    a.MaxBid = QStringLiteral("12.50");
    a.HighBid = highBid;
    a.NumBids = numBids;
    a.HighBidder = highBidder == u"x" ? QStringLiteral("someone") : highBidder;
    a.BidStatus = QStringLiteral("Completed");
    // The end alone does not withdraw a standing bid: the table above has an ended item that is
    // still "bidset". Here the status "Completed" does that, and the past end only colours column
    // 2.
    f.endsIn(-20);
    Update_Bid_Status(f.t.ctx, 1, kRow, false);
    const Context& ctx = f.t.ctx;
    for (int c : {1, 3, 4, 5})
        QCOMPARE(f.at(c), colourNamed(ctx, row));
    // The end cell has the outbid colour in every row of the table, even for an auction the user
    // won.
    QCOMPARE(f.at(2), colourNamed(ctx, QStringLiteral("outbid")));
    QCOMPARE(a.BidStatus, QStringLiteral("Completed"));
}

// BidStatus acts as the latch for the warning. The first update finds "Bid Validated", warns and
// writes "OutBid"; the second finds "OutBid" and only paints the row again.
void TestBidStatus::outbidWarnsOnce() {
    Fixture f;
    f.soundOn();
    f.item().MaxBid = QStringLiteral("12.50");
    f.item().HighBid = QStringLiteral("US 13.00");

    Update_Bid_Status(f.t.ctx, 1, kRow, true);
    QCOMPARE(f.t.status.text(), QStringLiteral("Outbid Warning ! User \"me\" - Item 1234567"));
    // One warning plays the alert file three times, so the count of 3 further down means that
    // nothing was added by the second update.
    QCOMPARE(f.t.sound.played, QStringList(3, f.alertPath()));
    QCOMPARE(f.item().BidStatus, QStringLiteral("OutBid"));

    // Cleared so that a repeated warning would show up as new text.
    f.t.status.setText(QString());
    Update_Bid_Status(f.t.ctx, 1, kRow, true);
    QCOMPARE(f.t.status.text(), QString());
    QCOMPARE(f.t.sound.played.size(), 3);
    QCOMPARE(f.at(1), GridModel::Color(f.t.ctx.settings.OutBidColor));
}

void TestBidStatus::outbidWarning_data() {
    QTest::addColumn<bool>("alert");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("endsIn");
    QTest::addColumn<QString>("highBid");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<QString>("locale");
    QTest::newRow("outbid before the end") << true << kRow << 60 << "US 13.00" << true << true << "en_US";
    QTest::newRow("sound off: no sound") << true << kRow << 60 << "US 13.00" << false << true << "en_US";
    // Grid row 0 stands for an item that has no row on show. The warning must still come, but no
    // cell may be painted.
    QTest::newRow("row 0 still warns") << true << 0 << 60 << "US 13.00" << true << true << "en_US";
    // The end is exactly now and already counts as over, so the limit is exclusive: only an end
    // still ahead lets the warning through.
    QTest::newRow("after the end") << true << kRow << 0 << "US 13.00" << true << false << "en_US";
    QTest::newRow("alert off") << false << kRow << 60 << "US 13.00" << true << false << "en_US";
    // A price without digits is unknown rather than zero, so it neither beats the maximum nor
    // loses to it.
    QTest::newRow("unreadable amount") << true << kRow << 60 << "US ?" << true << false << "en_US";
    QTest::newRow("not outbid") << true << kRow << 60 << "US 12.00" << true << false << "en_US";
    QTest::newRow("outbid, de_DE") << true << kRow << 60 << "US 13.00" << true << true << "de_DE";
    // Without its thousands sign read properly this price could not be seen as above 12.50. The
    // French form has a no-break space there and "," for the decimals.
    QTest::newRow("outbid, fr_FR") << true << kRow << 60 << "US 1,013.00" << true << true << "fr_FR";
    QTest::newRow("not outbid, de_DE") << true << kRow << 60 << "US 12.49" << true << false << "de_DE";
    QTest::newRow("not outbid, fr_FR") << true << kRow << 60 << "US 12.49" << true << false << "fr_FR";
}

void TestBidStatus::outbidWarning() {
    QFETCH(bool, alert);
    QFETCH(int, row);
    QFETCH(int, endsIn);
    QFETCH(QString, highBid);
    QFETCH(bool, sound);
    QFETCH(bool, warns);
    QFETCH(QString, locale);
    Fixture f(locale);
    if (sound) f.soundOn();
    f.item().MaxBid = QStringLiteral("12.50");
    f.item().HighBid = asWrittenIn(QLocale(locale), highBid);
    f.endsIn(endsIn);

    Update_Bid_Status(f.t.ctx, 1, row, alert);

    QCOMPARE(f.item().BidStatus, warns ? QStringLiteral("OutBid") : QStringLiteral("Bid Validated"));
    QCOMPARE(f.t.status.text().startsWith(QStringLiteral("Outbid Warning")), warns);
    // The sound setting governs only the playing. The status text and "OutBid" come with the sound
    // off as well.
    QCOMPARE(f.t.sound.played.size(), warns && sound ? 3 : 0);
    // Every cell of the grid is looked at here, since a wrong row could be anywhere.
    if (row == 0)
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < f.t.ctx.main.ItemGrid.rows(); ++r)
                QCOMPARE(f.t.ctx.main.ItemGrid.backColor(r, c), GridModel::Color());
}

void TestBidStatus::statusChangeIsSaved() {
    Fixture f;
    f.item().MaxBid = QStringLiteral("12.50");
    f.item().HighBid = QStringLiteral("US 13.00");
    Update_Bid_Status(f.t.ctx, 1, kRow, true);
    // The status is wiped in memory and then loaded from the list file. The test itself never
    // saves, so "OutBid" can only come back if the update wrote the file.
    f.t.ctx.items.AucItems[1].BidStatus.clear();
    Load_Auction_Items(f.t.ctx);
    QCOMPARE(f.t.ctx.items.ItemCount, qint16(1));
    QCOMPARE(f.t.ctx.items.AucItems[1].BidStatus, QStringLiteral("OutBid"));
}

void TestBidStatus::amountsReadInTheirForm_data() {
    QTest::addColumn<QString>("locale");
    // The marker is "-" because an empty string is a real case of its own, tested with de_DE
    // below.
    QTest::addColumn<QString>("thousands"); // the locale's ThousandsSep in place of Qt's; "-": Qt's
    QTest::addColumn<bool>("page");         // HighBid, as the price reader wrote it; else MaxBid
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("cents"); // -1: unknown
    const QString nbsp = QString(QChar(0x00A0));
    const QString narrow = QString(QChar(0x202F));
    struct Row {
        const char* locale;
        QString thousands;
        bool page;
        QString amount;
        qint64 cents;
    };
    // An amount needs exactly two decimals after the locale's own decimal sign. Thousands signs
    // are either left out altogether or stand at every group of three, so "1234.50" and
    // "1,234,567.00" are read, while "1,23.45", "1234,567.00" and ",234.50" are unknown. Nothing
    // is trimmed: a trailing blank is enough to make "12.50 " unknown. A form that belongs to
    // another locale is unknown too and never guessed at, as 9.99 in de_DE shows.
    const QList<Row> rows = {
        {"en_US", "-", true, "12.50", 1250},
        {"en_US", "-", true, "1,234.50", 123450},
        {"en_US", "-", true, "1,234,567.00", 123456700},
        {"en_US", "-", true, "1234.50", 123450},
        {"en_US", "-", true, "12,50", -1},
        {"en_US", "-", true, "1.234,50", -1},
        {"en_US", "-", true, "12.5", -1},
        {"en_US", "-", true, "12.500", -1},
        {"en_US", "-", true, "1,23.45", -1},
        {"en_US", "-", true, "1234,567.00", -1},
        {"en_US", "-", true, ",234.50", -1},
        {"en_US", "-", true, "12.50 ", -1},
        {"de_DE", "-", true, "9,99", 999},
        {"de_DE", "-", true, "1.234,50", 123450},
        {"de_DE", "-", true, "1234,50", 123450},
        {"de_DE", "-", true, "9.99", -1},
        {"de_DE", "-", true, "1,234.50", -1},
        {"de_DE", "-", true, "1.234", -1},
        {"de_DE", "-", true, "1.23,45", -1},
        // Start-up takes the no-break space for Qt's narrow one, which the list file cannot hold.
        {"fr_FR", "-", true, "1" + nbsp + "234,50", 123450},
        {"fr_FR", "-", true, "1" + narrow + "234,50", -1},
        {"fr_FR", "-", true, "9,99", 999},
        {"fr_FR", "-", true, "1.234,50", -1},
        {"fr_FR", "-", true, "1 234,50", -1},
        {"fr_FR", nbsp, true, "1" + nbsp + "234,50", 123450},
        {"fr_FR", nbsp, true, "1" + narrow + "234,50", -1},
        {"fr_FR", " ", true, "1 234,50", 123450},
        {"fr_FR", " ", true, "1 234.50", -1},
        {"nl_NL", "-", true, "1.234,50", 123450},
        {"nl_NL", "-", true, "9,99", 999},
        {"nl_NL", "-", true, "9.99", -1},
        {"nl_NL", "-", true, "1,234.50", -1},
        // An empty ThousandsSep: the price reader puts "," between thousands.
        {"de_DE", "", true, "1,234,50", 123450},
        // The bid dialog's form is the same in every locale.
        {"en_US", "-", false, "20.00", 2000},
        {"en_US", "-", false, "1,015.00", 101500},
        {"en_US", "-", false, "20,00", -1},
        {"en_US", "-", false, "4.0.0", -1},
        {"en_US", "-", false, "twelve", -1},
        {"de_DE", "-", false, "20.00", 2000},
        {"de_DE", "-", false, "1,015.00", 101500},
        {"de_DE", "-", false, "20,00", -1},
        {"de_DE", "-", false, "1.015,00", -1},
        {"fr_FR", "-", false, "1015.00", 101500},
        {"fr_FR", "-", false, "1" + narrow + "015.00", -1},
        {"nl_NL", "-", false, "20.00", 2000},
        {"nl_NL", "-", false, "20,00", -1},
    };
    // The name shows whether a row uses its own thousands sign, as otherwise several fr_FR rows
    // with the same amount would be called the same.
    for (const Row& r : rows)
        QTest::addRow("%s%s %s: %s", r.locale, r.thousands == u"-" ? "" : " (own thousands)",
                      r.page ? "high bid" : "maximum", qPrintable(r.amount))
            << QString::fromLatin1(r.locale) << r.thousands << r.page << r.amount << r.cents;
}

// Each amount is compared with one just below and one equal to what it should read: below it the
// bid still beats the price, equal is outbid. One that is unknown gives no colour and no "OutBid"
// against anything.
void TestBidStatus::amountsReadInTheirForm() {
    QFETCH(QString, locale);
    QFETCH(QString, thousands);
    QFETCH(bool, page);
    QFETCH(QString, amount);
    QFETCH(qint64, cents);
    Fixture f(locale);
    // Has to follow the fixture's construction, which loads the locale's own sign and would
    // overwrite this one.
    if (thousands != u"-") f.t.ctx.items.ThousandsSep = thousands;
    const QString decimal = f.t.ctx.items.DecimalSep;
    AuctionItem& a = f.item();
    const GridModel::Color bidSet = f.t.ctx.settings.BidSetColor;
    const GridModel::Color outBid = f.t.ctx.settings.OutBidColor;
    // The amount under test goes on one side of the comparison. The other side is filled by the
    // helper below with an amount that is known to be readable.
    if (page)
        a.HighBid = QStringLiteral("US ") + amount;
    else
        a.MaxBid = amount;
    // Writes the opposite side in the form that side expects: "." for a maximum, the locale's
    // decimal sign for a price. The function is called as ::cents because the fetched variable of
    // the same name hides it here.
    auto counterpart = [&](qint64 c) {
        if (page)
            a.MaxBid = ::cents(c, QStringLiteral("."));
        else
            a.HighBid = QStringLiteral("US ") + ::cents(c, decimal);
    };

    if (cents < 0) {
        // 0.01, 20.00 and 999,999.99 lie far apart. Had the amount been read as anything at all,
        // each of them would give a bid-set or an outbid colour, so no colour three times over
        // means it stayed unknown.
        for (const qint64 c : {qint64(1), qint64(2000), qint64(99999999)}) {
            counterpart(c);
            const Standing s = standingOf(f);
            QCOMPARE(s.colour, GridModel::Color());
            QVERIFY(!s.outbid);
        }
        return;
    }
    // A maximum above the price beats it; one equal to it is outbid.
    counterpart(page ? cents + 1 : cents - 1);
    // For a price of 12.50 the maximum is now 12.51, and for a maximum of 20.00 the price is
    // 19.99. Being off by a single cent shows that the amount was read exactly.
    Standing s = standingOf(f);
    QCOMPARE(s.colour, GridModel::Color(bidSet));
    QVERIFY(!s.outbid);
    counterpart(cents);
    s = standingOf(f);
    QCOMPARE(s.colour, GridModel::Color(outBid));
    QVERIFY(s.outbid);
}

void TestBidStatus::aListReadInAnotherLocale_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("sameForm");
    QTest::addColumn<QString>("highBid"); // as written
    const char* locales[] = {"en_US", "de_DE", "fr_FR", "nl_NL"};
    // One and the same page amount as each locale writes it. The test first checks that the price
    // reader produces this text, then saves it.
    const QHash<QByteArray, QString> writes = {{"en_US", QStringLiteral("US 1,234.50")},
                                               {"de_DE", QStringLiteral("US 1.234,50")},
                                               {"fr_FR", QStringLiteral("US 1\u00A0234,50")},
                                               {"nl_NL", QStringLiteral("US 1.234,50")}};
    for (const char* w : locales)
        for (const char* r : locales) {
            // German and Dutch both write 1.234,50.
            const QSet<QByteArray> pair{w, r};
            const bool same = pair.size() == 1 || pair == QSet<QByteArray>{"de_DE", "nl_NL"};
            QTest::addRow("%s read in %s", w, r)
                << QString::fromLatin1(w) << QString::fromLatin1(r) << same << writes.value(w);
        }
}

// The no-break space Windows puts between thousands in French; the list file keeps it.
const QString kWindowsFrenchThousands = QString(QChar(0x00A0));

// The high bid as the price reader wrote it from a page, kept in the list file, the program started
// again in another locale: read the same where both locales write amounts alike, unknown elsewhere.
void TestBidStatus::aListReadInAnotherLocale() {
    QFETCH(QString, written);
    QFETCH(QString, read);
    QFETCH(bool, sameForm);
    QFETCH(QString, highBid);
    Fixture f(written);
    // Set before the price is read from the page, as the sign goes into the text that is saved.
    if (written == u"fr_FR") f.t.ctx.items.ThousandsSep = kWindowsFrenchThousands;
    // The page has the US form whatever the user's locale is. GetCurBid drops the "$" and puts in
    // the user's signs, so in de_DE this becomes "US 1.234,50".
    f.t.ctx.items.PagePlainText = QStringLiteral("Current bid: US $1,234.50\r\n");
    f.item().HighBid = GetCurBid(f.t.ctx);
    QCOMPARE(f.item().HighBid, highBid);
    QVERIFY(Save_Auction_Items(f.t.ctx, false));

    // Exchanging the locale and loading its signs again takes the place of a restart. The stored
    // text is not converted, which is why another form cannot be read.
    f.t.timeLocale = TimeLocale(QTimeZone("America/Los_Angeles"), QLocale(read));
    General::LoadLocaleValues(f.t.ctx);
    if (read == u"fr_FR") f.t.ctx.items.ThousandsSep = kWindowsFrenchThousands;
    // Leaves only the unused slot 0, so the item that is checked next must have come from the
    // file.
    f.t.ctx.items.AucItems.resize(1);
    Load_Auction_Items(f.t.ctx);
    QCOMPARE(f.t.ctx.items.ItemCount, qint16(1));
    // Written again with the new locale in force, so that the outcome depends on the stored price
    // and not on how the end time was saved.
    f.endsIn(3600);

    // One cent above the stored price should beat it and the equal amount further down should be
    // outbid. Getting both right rules out a price that was read only in part, such as 1 or
    // 234.50.
    f.item().MaxBid = QStringLiteral("1,234.51");
    Standing s = standingOf(f);
    QCOMPARE(s.colour, sameForm ? GridModel::Color(f.t.ctx.settings.BidSetColor) : GridModel::Color());
    QVERIFY(!s.outbid);
    f.item().MaxBid = QStringLiteral("1,234.50");
    s = standingOf(f);
    QCOMPARE(s.colour, sameForm ? GridModel::Color(f.t.ctx.settings.OutBidColor) : GridModel::Color());
    QCOMPARE(s.outbid, sameForm);
}

// A French high bid in the thousands, saved and loaded again as a restart does: the list file
// keeps its thousands sign, so it reads whole and a refresh of the same page changes nothing.
void TestBidStatus::aFrenchHighBidReadsAfterARestart() {
    Fixture f(QStringLiteral("fr_FR"));
    f.t.ctx.items.PagePlainText = QStringLiteral("Current bid: EUR 1,234.50\r\n");
    f.item().HighBid = GetCurBid(f.t.ctx);
    // The currency text is kept as the page has it. The no-break space comes from the loaded
    // locale values, as this test sets no thousands sign of its own.
    QCOMPARE(f.item().HighBid, QStringLiteral("EUR 1\u00A0234,50"));
    QVERIFY(Save_Auction_Items(f.t.ctx, false));

    General::LoadLocaleValues(f.t.ctx);
    f.t.ctx.items.AucItems.resize(1);
    Load_Auction_Items(f.t.ctx);
    QCOMPARE(f.t.ctx.items.ItemCount, qint16(1));
    // The page text is still in the context, so this reads the same page again. Text that differed
    // from the loaded bid would make an unchanged price look new.
    QCOMPARE(f.item().HighBid, GetCurBid(f.t.ctx));
    f.endsIn(3600);

    f.item().MaxBid = QStringLiteral("1,234.51");
    Standing s = standingOf(f);
    QCOMPARE(s.colour, GridModel::Color(f.t.ctx.settings.BidSetColor));
    QVERIFY(!s.outbid);
    f.item().MaxBid = QStringLiteral("1,234.50");
    s = standingOf(f);
    QCOMPARE(s.colour, GridModel::Color(f.t.ctx.settings.OutBidColor));
    QVERIFY(s.outbid);
}

void TestBidStatus::rowColoursLoadWithDefaults() {
    TestContext t;
    SettingsState& s = t.ctx.settings;
    // None of the expected values is 1, so a colour that the load skips is noticed.
    s.HighBidderColor = s.BidSetColor = s.IntelliBidColor = s.OutBidColor = s.ValidatedColor = s.GridColor =
        1;
    t.settings.setValue("TQRev12", "Options", "ColorBid", "12345");
    // A value that is no number is handled like a missing one: the default is used, and the bad
    // text does not stop the other colours from loading.
    t.settings.setValue("TQRev12", "Options", "ColorGrid", "not a colour");
    LoadRowColours(t.ctx);
    QCOMPARE(s.BidSetColor, 12345u);
    QCOMPARE(s.HighBidderColor, 65280u);
    QCOMPARE(s.IntelliBidColor, 16776960u);
    QCOMPARE(s.OutBidColor, 255u);
    QCOMPARE(s.ValidatedColor, 33023u);
    QCOMPARE(s.GridColor, 16777215u);
    // Loading also hands the background colour to the grid itself, not just to the settings.
    QCOMPARE(t.ctx.main.ItemGrid.gridBackColor(), 16777215u);
}

QTEST_GUILESS_MAIN(TestBidStatus)
#include "tst_bidstatus.moc"
