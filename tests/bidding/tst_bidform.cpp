/*
 * Runs the bid dialog's handlers as plain functions on a BidForm::State, with no window, and
 * checks the stored item, the options, the message boxes, the labels and the log. Form puts items,
 * a grid and scripted answers on fakes for tests that send nothing; BidFixture adds the local site
 * and the transfer channels for those that send a review or a post. With either, the item must be
 * in AucItems and its row selected before Form_Load. What the dialog holds is split between State
 * and ctx.bidding; the channels write to the latter, so some tests call Mirror before they read a
 * label.
 */
#include "BidFixture.h"
#include "OperationLog.h"
#include "Settings.h"
#include "TestContext.h"
#include "bidding/BidForm.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "items/ItemList.h"
#include "items/RemainingTime.h"

#include <QTest>

namespace {
// The dialog looks up LastBidTime and AutoDialType under this same application and section, so
// setOption and option act on the values it really uses.
const QString kApp = QStringLiteral("TQRev12");
const QString kOptions = QStringLiteral("Options");

// An item with no bid on it: MaxBid, BidLead, BidStatus and the keys keep their defaults, and a
// test sets only those it is about. The title and the two prices come back word for word in the
// labels openingFillsTheControls compares.
AuctionItem makeItem(const QString& num) {
    AuctionItem it;
    it.ItemNum = num;
    it.Title = QStringLiteral("Lamp ") + num;
    // A fixed end; a test that depends on the time left replaces it with FormatItemEndTime's text
    // for a moment counted from the fake clock.
    it.EndTime = QStringLiteral("Mar-05-24    3:04:05 PM");
    it.HighBid = QStringLiteral("US $10.00");
    it.MinBid = QStringLiteral("US $10.50");
    it.Qty = QStringLiteral("1");
    it.ChangeFlags = QStringLiteral("0");
    return it;
}

// A dialog on the fakes: items in the shown category, the grid built, a current user.
struct Form {
    // The zone is fixed to UTC and the locale is named, so dates and amounts read the same on any
    // machine. Only minimumBidClick passes another locale, because there the page's number format
    // matters.
    explicit Form(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : t(QTimeZone::utc(), locale) {
        General::LoadLocaleValues(t.ctx);
        // The log must be open before a handler runs, or logCount would have nothing to read.
        OpLog::Open(t.ctx);
        // Enter Bid stores this name as the item's BidUser.
        t.ctx.settings.CurrentUser = QStringLiteral("me");
    }
    // The body of the destructor runs before the member t is destroyed, so the context is still
    // whole when the log is closed.
    ~Form() { OpLog::Close(t.ctx); }
    // The reference points into AucItems and may dangle after the next add, which can move the
    // list; take it from the last add or look the item up again with item().
    AuctionItem& add(const QString& num) {
        t.ctx.items.AucItems.append(makeItem(num));
        // Slot 0 holds no item, so the count is one less than the size: after the first add the
        // size is 2 and ItemCount is 1.
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
        return t.ctx.items.AucItems.last();
    }
    // Looks the number up on each call, so it stays right when items are inserted or the list is
    // read again. The number must be listed, as the index is used unchecked.
    AuctionItem& item(const QString& num) { return t.ctx.items.AucItems[FindItemIndex(t.ctx, num)]; }
    // Opens the dialog on the item's row.
    BidForm::State open(const QString& num) {
        // The grid has to be built first: the loop below reads GridCount and GridIndex.
        Load_ItemGrid(t.ctx);
        const int index = FindItemIndex(t.ctx, num);
        // GridIndex gives the item index of a row, with rows counted from 1. The row is searched
        // for, since an item's row need not equal its index.
        for (int r = 1; r <= t.ctx.items.GridCount; ++r)
            if (t.ctx.items.GridIndex[r] == index) t.ctx.items.SelRow = qint16(r);
        return BidForm::Form_Load(t.ctx);
    }
    void setOption(const char* key, const QString& value) {
        WriteSetting(t.ctx, kApp, kOptions, QString::fromLatin1(key), value);
    }
    // Gives "-" for a setting that was never written, the same mark the tables use for "no
    // setting", so a test can tell an untouched option from a stored one.
    QString option(const char* key) {
        return ReadSetting(t.ctx, kApp, kOptions, QString::fromLatin1(key), "-");
    }
    // The amount box lives in the shared bidding state, not in State, because a validation reply
    // can fill it too. Assigning to the reference stands for typing.
    QString& amount() { return t.ctx.bidding.BidForm.MaxBidAmt; }
    // Reads the whole log file afresh on each call and counts the occurrences of the text, not the
    // lines. A file that cannot be opened counts as 0.
    int logCount(const QString& text) {
        QFile f(OpLog::FilePath(t.ctx));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return QString::fromUtf8(f.readAll()).count(text);
    }

    // Owns the context that the dialog's handlers work on; the State returned by open() is held by
    // the test itself.
    TestContext t;
};

// True when none of channels 1 to 4 is executing. That also holds before anything is sent, so it
// marks the end of an exchange only when waited for after the click that starts one.
bool channelsIdle(BidFixture& f) {
    for (int k = 1; k <= 4; ++k)
        if (BidChannels::channel(f.ctx(), k)->stillExecuting()) return false;
    return true;
}

// The fixture's item shown alone in row 1, the dialog opened on it in manual mode.
BidForm::State openManual(BidFixture& f, const QString& maxBid) {
    // The user must be set before the dialog acts: cancelDropsTheReplyOnItsWay finds this name in
    // BidUser at the end.
    f.ctx().settings.CurrentUser = QStringLiteral("bidder");
    // The item ends in 300 s and has a lead time of 0, so the dialog is left to do the bidding by
    // its own buttons.
    f.addArmed(QStringLiteral("7001"), 300, 0, maxBid);
    // Done by hand in place of Load_ItemGrid: entry 0 is unused and row 1 shows item 1.
    f.ctx().items.GridIndex = {0, 1};
    f.ctx().items.GridCount = 1;
    f.ctx().items.SelRow = 1;
    BidForm::State s = BidForm::Form_Load(f.ctx());
    // One click turns the automatic mode of a fresh opening into manual mode; a second would turn
    // it back.
    BidForm::ManBid_Click(f.ctx(), s);
    return s;
}
} // namespace

// Qt Test runs a slot once for each row of the table built by the slot of the same name ending in
// _data. Tests that need a context build their own inside the slot, so no row sees what an earlier
// one stored.
class TestBidForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data();
    void checks();
    void messagesShowTheForm_data();
    void messagesShowTheForm();
    void leadTimeEditorWraps_data();
    void leadTimeEditorWraps();
    void openingLeadTimeIsWhatEnterStores_data();
    void openingLeadTimeIsWhatEnterStores();
    void quantityShown_data();
    void quantityShown();
    void openingFillsTheControls();
    void enterBidStoresTheBid();
    void refusedBidStoresNothing();
    void enterBidNeedsALeadTime();
    void leadAtOrOverTheTimeLeftAsks_data();
    void leadAtOrOverTheTimeLeftAsks();
    void aManualBidNeedsNoLeadTime();
    void autoDialQuestion_data();
    void autoDialQuestion();
    void ctrlShiftEnablesAutoDial_data();
    void ctrlShiftEnablesAutoDial();
    void minimumBidClick_data();
    void minimumBidClick();
    void modeSwitch();
    void placeWithoutValidationSendsNothing();
    void keepsItsItemAfterResort();
    void itemNoLongerListed();
    void minimumBidLabelTakesTheLatestWriter();
    void manualValidateThenPlace();
    void failedValidationInsertsMinimum();
    void siteDownKeepsTheLastMinimum_data();
    void siteDownKeepsTheLastMinimum();
    void cancelDropsTheReplyOnItsWay();
};

// The rows pin down one accepted form: after a currency mark and blanks are dropped, digits with
// optional comma groups of three, then a point and exactly two decimals. boxAfter is what the
// amount box holds after the check, whether it passed or not.
void TestBidForm::checks_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<bool>("validate");
    QTest::addColumn<QString>("message"); // empty: passes
    QTest::addColumn<QString>("boxAfter");
    // The same mistake has two wordings, one for Enter Bid and one for Validate Bid, so rows with
    // validate set expect kDecimalAtValidate instead.
    const QString enterDec = BidForm::kDecimalAtEnter;
    QTest::newRow("dollar") << "en_US"
                            << "$12.50"
                            << "1" << false << ""
                            << "12.50";
    // The sign is dropped but the point still parts the decimals, although German writes a comma
    // there: the locale does not change the form the box takes.
    QTest::newRow("euro sign, de_DE") << "de_DE"
                                      << "€12.50"
                                      << "1" << false << ""
                                      << "12.50";
    // A currency code is dropped like a sign, and the comma group after it is then read as usual:
    // EUR1,250.00 becomes 1250.00.
    QTest::newRow("euro code, fr_FR") << "fr_FR"
                                      << "EUR1,250.00"
                                      << "1" << false << ""
                                      << "1250.00";
    QTest::newRow("blanks") << "en_US"
                            << "  12.50 "
                            << "1" << false << ""
                            << "12.50";
    // Thousands separators are read and dropped: the site takes digits and a point.
    QTest::newRow("groups") << "en_US"
                            << "$1,234.50"
                            << "2" << false << ""
                            << "1234.50";
    QTest::newRow("1,015.00") << "en_US"
                              << "1,015.00"
                              << "1" << false << ""
                              << "1015.00";
    QTest::newRow("1,015.00, validate") << "en_US"
                                        << "1,015.00"
                                        << "1" << true << ""
                                        << "1015.00";
    QTest::newRow("two groups") << "en_US"
                                << "1,234,567.00"
                                << "1" << false << ""
                                << "1234567.00";
    // The comma is taken neither for a decimal mark, which would give 15.00, nor dropped, which
    // would give 1500. The amount is refused and the box left as typed.
    QTest::newRow("15,00") << "en_US"
                           << "15,00"
                           << "1" << false << enterDec << "15,00";
    // Three digits with no point get the decimal message, while the two digits of "12" further
    // down get kShortBid.
    QTest::newRow("130") << "en_US"
                         << "130"
                         << "1" << false << enterDec << "130";
    QTest::newRow("1.015,00") << "en_US"
                              << "1.015,00"
                              << "1" << false << enterDec << "1.015,00";
    // Right decimals do not save a wrong group: the comma must be followed by exactly three digits
    // before the next comma or the point, and here there are two.
    QTest::newRow("group of two") << "en_US"
                                  << "10,15.00"
                                  << "1" << true << BidForm::kDecimalAtValidate << "10,15.00";
    QTest::newRow("group of four") << "en_US"
                                   << "1,0150.00"
                                   << "1" << false << enterDec << "1,0150.00";
    QTest::newRow("leading comma") << "en_US"
                                   << ",015.00"
                                   << "1" << false << enterDec << ",015.00";
    // With points as group marks this would have two of them; the form allows one point, the
    // decimal one.
    QTest::newRow("German, point groups") << "de_DE"
                                          << "1.015.00"
                                          << "1" << false << enterDec << "1.015.00";
    // The one form in every locale: "," groups, "." and two digits.
    for (const char* locale : {"de_DE", "fr_FR", "nl_NL", "en_US"}) {
        // Five forms for each of four locales make 20 rows. The locale is part of the row name to
        // keep the names apart in the test's output.
        QTest::addRow("1,250.00, %s", locale) << locale << "1,250.00"
                                              << "1" << false << ""
                                              << "1250.00";
        QTest::addRow("1,250.00, %s, validate", locale) << locale << "1,250.00"
                                                        << "1" << true << ""
                                                        << "1250.00";
        QTest::addRow("$1,250.00, %s", locale) << locale << "$1,250.00"
                                               << "1" << false << ""
                                               << "1250.00";
        // Refused for its group of two digits, though the part after the point is well formed.
        QTest::addRow("1,25.00, %s", locale) << locale << "1,25.00"
                                             << "1" << false << enterDec << "1,25.00";
        // The form with point groups and a decimal comma is refused even in the locales that write
        // numbers so.
        QTest::addRow("1.250,00, %s", locale) << locale << "1.250,00"
                                              << "1" << false << enterDec << "1.250,00";
    }
    QTest::newRow("German, comma group") << "de_DE"
                                         << "1,015.00"
                                         << "1" << false << ""
                                         << "1015.00";
    // A blank between digits is dropped as those around the amount are, so 1 015.00 becomes
    // 1015.00.
    QTest::newRow("French, blank group") << "fr_FR"
                                         << "1 015.00"
                                         << "1" << false << ""
                                         << "1015.00";
    // A single decimal is not filled up to 12.50; the box keeps 12.5 for the user to correct.
    QTest::newRow("one decimal") << "en_US"
                                 << "12.5"
                                 << "1" << false << enterDec << "12.5";
    QTest::newRow("one decimal, validate") << "en_US"
                                           << "12.5"
                                           << "1" << true << BidForm::kDecimalAtValidate << "12.5";
    QTest::newRow("whole") << "en_US"
                           << "12"
                           << "1" << false << BidForm::kShortBid << "12";
    QTest::newRow("empty") << "en_US"
                           << ""
                           << "1" << false << BidForm::kNoBid << "";
    QTest::newRow("letters") << "en_US"
                             << "abc"
                             << "1" << false << BidForm::kNoBid << "abc";
    // An amount below zero, and 0.00 too, is answered as if no bid had been entered.
    QTest::newRow("negative") << "en_US"
                              << "-5.00"
                              << "1" << false << BidForm::kNoBid << "-5.00";
    // The box keeps its "$" here: an amount that is refused is not rewritten.
    QTest::newRow("negative, validate") << "en_US"
                                        << "$-5.00"
                                        << "1" << true << BidForm::kNoBid << "$-5.00";
    QTest::newRow("zero") << "en_US"
                          << "0.00"
                          << "1" << false << BidForm::kNoBid << "0.00";
    QTest::newRow("quantity 0") << "en_US"
                                << "12.50"
                                << "0" << false << BidForm::kBadQuantity << "12.50";
    // The box has lost its "$" although the check failed. The amount is checked and rewritten
    // first and the quantity after it, so a quantity error still leaves the cleaned amount behind.
    QTest::newRow("quantity letters") << "en_US"
                                      << "$12.50"
                                      << "x" << true << BidForm::kBadQuantity << "12.50";
    QTest::newRow("comma decimal") << "en_US"
                                   << "12,50"
                                   << "1" << false << enterDec << "12,50";
    QTest::newRow("German, full stop") << "de_DE"
                                       << "12.50"
                                       << "1" << false << ""
                                       << "12.50";
    // Refused for the comma, and the euro sign stays in the box with the rest of the text.
    QTest::newRow("German, euro") << "de_DE"
                                  << "12,50 €"
                                  << "1" << false << enterDec << "12,50 €";
}

void TestBidForm::checks() {
    QFETCH(QString, locale);
    QFETCH(QString, amount);
    QFETCH(QString, qty);
    QFETCH(bool, validate);
    QFETCH(QString, message);
    QFETCH(QString, boxAfter);
    // CheckBid changes the amount it is given, which is why amount is compared again below.
    const auto error =
        BidForm::CheckBid(QLocale(locale), amount, qty,
                          validate ? BidForm::CheckFor::ValidateBid : BidForm::CheckFor::EnterBid);
    // No error comes back as an empty optional; value_or turns it into an empty string, which
    // equals the table's "" for a pass.
    QCOMPARE(error.value_or(QString()), message);
    QCOMPARE(amount, boxAfter);
}

void TestBidForm::messagesShowTheForm_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Written out in full here, so a change to this second line in BidForm fails the test, while
    // the first line follows the constants.
    const QString form = QStringLiteral("\nEnter the amount as 1250.00 or 1,250.00");
    for (const QString& m :
         {BidForm::kNoBid, BidForm::kShortBid, BidForm::kDecimalAtEnter, BidForm::kDecimalAtValidate})
        QTest::newRow(qPrintable(m)) << m << m + form;
    QTest::newRow("quantity") << BidForm::kBadQuantity << BidForm::kBadQuantity;
}

// Each amount message stays as it is, the form the box takes on a second line; the quantity's
// message is not about the amount.
void TestBidForm::messagesShowTheForm() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(BidForm::CheckMessage(message), shown);
}

// The caret's place in hh:mm:ss picks the field: 0 to 2 the hours, 3 to 5 the minutes, 6 to 8 the
// seconds. A scroll value under 15000 adds one to the field and a value over it takes one away,
// and nothing is carried to the next field.
void TestBidForm::leadTimeEditorWraps_data() {
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    // 59 s goes to 00:00:00, not to 00:01:00, since the minutes are not touched.
    QTest::newRow("seconds up from 59") << 59 << 7 << 14999 << "00:00:00";
    QTest::newRow("seconds down from 0") << 0 << 6 << 15001 << "00:00:59";
    QTest::newRow("seconds up") << 15 << 8 << 14999 << "00:00:16";
    QTest::newRow("minutes up from 59") << 59 * 60 << 3 << 14999 << "00:00:00";
    // A lead of 5 s with the caret at 5: the minutes go from 0 to 59 and the seconds keep their 5.
    QTest::newRow("minutes down from 0") << 5 << 5 << 15001 << "00:59:05";
    QTest::newRow("hours up from 23") << 23 * 3600 << 0 << 14999 << "00:00:00";
    QTest::newRow("hours down from 0") << 0 << 2 << 15001 << "23:00:00";
    // The value is 15000 below rest and still adds only one second: the side counts, not the
    // distance.
    QTest::newRow("thumb dragged far counts once") << 15 << 7 << 0 << "00:00:16";
    QTest::newRow("track click below counts once") << 15 << 7 << 32567 << "00:00:14";
    // At rest nothing may change, so putting the bar back to rest cannot count as a step of its
    // own.
    QTest::newRow("rest value") << 15 << 7 << 15000 << "00:00:15";
}

void TestBidForm::leadTimeEditorWraps() {
    QFETCH(int, lead);
    QFETCH(int, caret);
    QFETCH(int, value);
    QFETCH(QString, shown);
    BidForm::State s;
    // The order matters: the text is set first, then the caret that picks a field of it, and the
    // scroll change works on both.
    BidForm::DisplayBidTime(s, lead);
    BidForm::BidTime_Click(s, caret);
    BidForm::VScroll1_Change(s, value);
    QCOMPARE(s.BidTime, shown);
    // The bar goes back to the middle after each step, so the next one can again be told as up or
    // down.
    QCOMPARE(s.VScroll1, BidForm::kScrollRest);
    // LeadSecs must give the seconds of the text shown; 00:59:05 is 59 * 60 + 5 = 3545.
    QCOMPARE(BidForm::LeadSecs(s),
             QTime::fromString(shown, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000);
}

// The lead time shown is the item's own unless that is 0, then the LastBidTime setting, and 15 s
// when neither gives a number. The result is held between 00:00:00 and 23:59:59.
void TestBidForm::openingLeadTimeIsWhatEnterStores_data() {
    QTest::addColumn<int>("bidLead");
    QTest::addColumn<QString>("lastBidTime"); // "-": no setting
    QTest::addColumn<QString>("shown");
    QTest::newRow("new item, no setting") << 0 << "-"
                                          << "00:00:15";
    QTest::newRow("new item, last lead time") << 0 << "90"
                                              << "00:01:30";
    // 3725 is 3600 + 2 * 60 + 5, and the setting of 90 is not looked at.
    QTest::newRow("item's own lead time") << 3725 << "90"
                                          << "01:02:05";
    QTest::newRow("unreadable setting") << 0 << "soon"
                                        << "00:00:15";
    QTest::newRow("fraction rounded") << 0 << "12.6"
                                      << "00:00:13";
    // A readable negative number is raised to 0 and does not fall back to 15 as unreadable text
    // does.
    QTest::newRow("negative setting") << 0 << "-5"
                                      << "00:00:00";
    QTest::newRow("setting beyond a day") << 0 << "100000"
                                          << "23:59:59";
    // Any lead other than 0 counts as the item's own, so -7 becomes 00:00:00 and not the setting's
    // 00:01:30.
    QTest::newRow("negative lead") << -7 << "90"
                                   << "00:00:00";
    // 90000 s is 25 hours and is cut to 86399, the last second a day can show.
    QTest::newRow("lead beyond a day") << 90000 << "90"
                                       << "23:59:59";
}

void TestBidForm::openingLeadTimeIsWhatEnterStores() {
    QFETCH(int, bidLead);
    QFETCH(QString, lastBidTime);
    QFETCH(QString, shown);
    Form f;
    f.add(QStringLiteral("100")).BidLead = bidLead;
    // A well-formed amount, so only the lead time can make Enter Bid refuse.
    f.item(QStringLiteral("100")).MaxBid = QStringLiteral("20.00");
    // With AutoDial set the auto-dial question does not come up, so no answer has to be scripted.
    f.item(QStringLiteral("100")).AutoDial = 1;
    // For "-" the setting is left unwritten, so the dialog meets a missing option and not one with
    // that text.
    if (lastBidTime != QLatin1String("-")) f.setOption("LastBidTime", lastBidTime);
    BidForm::State s = f.open(QStringLiteral("100"));
    QCOMPARE(s.BidTime, shown);
    // The expected lead is taken from the text shown, not from the input: for a stored 90000 it is
    // 86399, and that is what Enter Bid must write.
    const int secs = QTime::fromString(shown, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000;
    // A lead time of 00:00:00 is refused and nothing is stored.
    QCOMPARE(BidForm::OKBid_Click(f.t.ctx, s), secs > 0);
    // After a refusal the item keeps the lead it had, even the -7 the dialog showed as 0.
    QCOMPARE(f.item(QStringLiteral("100")).BidLead, secs > 0 ? secs : bidLead);
    // A refusal leaves the setting alone as well: "-5" stays "-5", and "90" stays "90" in the row
    // with the lead of -7.
    QCOMPARE(f.option("LastBidTime"), secs > 0 ? QString::number(secs) : lastBidTime);
}

void TestBidForm::quantityShown_data() {
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("one") << "1"
                         << "1";
    QTest::newRow("three") << "3"
                           << "3";
    QTest::newRow("zero") << "0"
                          << "1";
    QTest::newRow("letters") << "ab"
                             << "1";
}

// The box offers 1 for a quantity that is empty, zero or no number, so a bid can be entered
// without correcting it first.
void TestBidForm::quantityShown() {
    QFETCH(QString, qty);
    QFETCH(QString, shown);
    Form f;
    f.add(QStringLiteral("100")).Qty = qty;
    QCOMPARE(f.open(QStringLiteral("100")).ItemQtyBox, shown);
}

void TestBidForm::openingFillsTheControls() {
    Form f;
    f.add(QStringLiteral("100"));
    // Taken after the other item is added, since add() can move the list and leave an older
    // reference dangling.
    AuctionItem& it = f.add(QStringLiteral("200"));
    it.MaxBid = QStringLiteral("30.00");
    it.IntelliBid = 1;
    // 15:04:05 UTC, written in the form items store; the fixture's zone is UTC too, so the label
    // must show 03:04:05 PM without a shift.
    it.EndTime = General::FormatItemEndTime(
        f.t.ctx, QDateTime(QDate(2024, 3, 5), QTime(15, 4, 5), Qt::UTC).toMSecsSinceEpoch());
    f.t.ctx.settings.GridColor = 12345;
    f.t.ctx.bidding.BidForm.ValStatusVisible = {true, true, false}; // left over from an earlier opening
    const BidForm::State s = f.open(QStringLiteral("200"));
    // A reference into the context, so the checks after Exit_Click and Form_Unload see the state
    // of that moment.
    const BiddingState& b = f.t.ctx.bidding;
    QVERIFY(s.Loaded);
    QVERIFY(b.BidFormOpen);
    QCOMPARE(b.BidFormItemNum, QStringLiteral("200"));
    // The whole list is compared: opening holds the main window exactly once and makes no other
    // call on it.
    QCOMPARE(f.t.mainWindow.calls, QStringList{QStringLiteral("disable")});
    QCOMPARE(s.ItemInfoLab, QStringLiteral("Item 200 - Lamp 200"));
    QCOMPARE(s.AucEndsLab, QStringLiteral(" Auction Ends:  Mar-05-24   03:04:05 PM"));
    QCOMPARE(b.BidFormTimeRemainLab.text(), QStringLiteral("Time Remaining"));
    QCOMPARE(b.HibidLab.text(), QStringLiteral("High Bid: US $10.00"));
    QCOMPARE(b.MinBidLab.text(), QStringLiteral("Minimum Bid: US $10.50"));
    QCOMPARE(b.BidForm.MaxBidAmt, QStringLiteral("30.00"));
    QVERIFY(s.IBOpt);
    // Caret 7 lies in the seconds, so the arrows change the seconds until the user clicks
    // elsewhere.
    QCOMPARE(s.TimeCaret, 7);
    QCOMPARE(s.VScroll1, 15000);
    QCOMPARE(s.BoxColor, 12345u);
    QCOMPARE(s.ManBid, QStringLiteral("Manual Mode"));
    QVERIFY(!b.BidForm.ManualFrameVisible);
    QVERIFY(!b.BidForm.AutoInc);
    // The left-over flags must be gone, with only the third, not validated, showing. The extra
    // parentheses keep the commas from splitting the macro's arguments, which braces and angle
    // brackets do not.
    QCOMPARE(b.BidForm.ValStatusVisible, (std::array<bool, 3>{false, false, true}));
    QCOMPARE(b.BidForm.ElaspedTime, QStringLiteral("Time:"));

    // An end time that does not read as a date is shown as stored. Each opening holds the main
    // window once, so the first is unloaded before the second.
    BidForm::Form_Unload(f.t.ctx);
    f.item(QStringLiteral("100")).EndTime = QStringLiteral("whenever");
    QCOMPARE(f.open(QStringLiteral("100")).AucEndsLab, QStringLiteral(" Auction Ends:  whenever"));

    // Exit_Click and the unload after it must leave the form marked closed and the main window
    // enabled; if the hold stayed, the program's main window could not be used.
    BidForm::Exit_Click(f.t.ctx);
    BidForm::Form_Unload(f.t.ctx);
    QVERIFY(!b.BidFormOpen);
    QCOMPARE(f.t.mainWindow.calls.last(), QStringLiteral("enable"));
    QVERIFY(f.t.mainWindow.enabled);
}

void TestBidForm::enterBidStoresTheBid() {
    Form f;
    AuctionItem& it = f.add(QStringLiteral("100"));
    // The status and BidKey belong to the earlier validated bid and must be cleared by the new
    // one; PassKey must be kept.
    it.BidStatus = QStringLiteral("Bid Validated");
    it.BidKey = QStringLiteral("oldkey");
    it.PassKey = QStringLiteral("pass");
    BidForm::State s = f.open(QStringLiteral("100"));
    // value() gives a default for an item with no track and adds none, so the comparison at the
    // end works in either case.
    const quint32 gen = f.t.ctx.bidding.BidTracks.value(QStringLiteral("100")).Gen;
    f.amount() = QStringLiteral(" $42.00 ");
    s.ItemQtyBox = QStringLiteral("2");
    s.IBOpt = true;
    // Ticked to keep the auto-dial question away; the empty message list below depends on it.
    s.AutoDial = true;
    // 125 s shows as 00:02:05, and Enter Bid must turn that back into 125 for both BidLead and
    // LastBidTime.
    BidForm::DisplayBidTime(s, 125);
    QVERIFY(BidForm::OKBid_Click(f.t.ctx, s));
    QVERIFY(!f.t.ctx.bidding.BidFormOpen);
    QVERIFY(f.t.dialogs.messages.isEmpty());
    // Stored, and saved in the file.
    f.t.ctx.items.AucItems.resize(1);
    // Only slot 0 was left in memory, so what is compared from here on was read back from the
    // file.
    Load_Auction_Items(f.t.ctx);
    const AuctionItem& saved = f.item(QStringLiteral("100"));
    QCOMPARE(saved.MaxBid, QStringLiteral("42.00"));
    QCOMPARE(saved.Qty, QStringLiteral("2"));
    QCOMPARE(saved.BidLead, 125);
    QCOMPARE(saved.IntelliBid, qint16(1));
    QCOMPARE(saved.AutoDial, qint16(1));
    QCOMPARE(saved.BidUser, QStringLiteral("me"));
    QVERIFY(saved.BidStatus.isEmpty());
    QVERIFY(saved.BidKey.isEmpty());
    QCOMPARE(saved.PassKey, QStringLiteral("pass"));
    QCOMPARE(f.option("LastBidTime"), QStringLiteral("125"));
    // Enter Bid must raise the item's Gen above the value it had when the dialog opened.
    QVERIFY(f.t.ctx.bidding.BidTracks.value(QStringLiteral("100")).Gen > gen);
    QCOMPARE(f.t.ctx.main.ItemGrid.textMatrix(1, 4), QStringLiteral("42.00"));
}

void TestBidForm::refusedBidStoresNothing() {
    Form f;
    f.add(QStringLiteral("100")).MaxBid = QStringLiteral("5.00");
    BidForm::State s = f.open(QStringLiteral("100"));
    // One decimal only, so the amount check refuses it and the 5.00 stored before must survive.
    f.amount() = QStringLiteral("12.5");
    QVERIFY(!BidForm::OKBid_Click(f.t.ctx, s));
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text,
             BidForm::kDecimalAtEnter + QStringLiteral("\nEnter the amount as 1250.00 or 1,250.00"));
    QCOMPARE(f.t.dialogs.messages.first().buttons, Dialogs::Buttons::Ok);
    QVERIFY(f.t.ctx.bidding.BidFormOpen);
    QCOMPARE(f.item(QStringLiteral("100")).MaxBid, QStringLiteral("5.00"));
    // "-" means that LastBidTime was never written: a refused bid does not change the lead time
    // offered next.
    QCOMPARE(f.option("LastBidTime"), QStringLiteral("-"));
}

// A bid set with a lead time of 00:00:00 would never be placed: Enter Bid refuses it in the
// message box of its other checks, before the auto-dial question, and stores nothing.
void TestBidForm::enterBidNeedsALeadTime() {
    Form f;
    AuctionItem& it = f.add(QStringLiteral("100"));
    // A refused bid must not clear the status, as a stored one does in enterBidStoresTheBid.
    it.BidStatus = QStringLiteral("OutBid");
    BidForm::State s = f.open(QStringLiteral("100"));
    f.amount() = QStringLiteral("20.00");
    // Reaches zero as a user can: one second, the caret in the seconds, one step down.
    BidForm::DisplayBidTime(s, 1);
    BidForm::BidTime_Click(s, 7);
    BidForm::VScroll1_Change(s, 15001);
    QCOMPARE(s.BidTime, QStringLiteral("00:00:00"));
    QVERIFY(!BidForm::OKBid_Click(f.t.ctx, s));
    // AutoDial is left unticked, so a single message also shows that the lead check returns before
    // the auto-dial question.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text,
             QStringLiteral("Error! A Bid Needs a Lead Time of at Least 1 Second."));
    QCOMPARE(f.t.dialogs.messages.first().buttons, Dialogs::Buttons::Ok);
    QVERIFY(f.t.ctx.bidding.BidFormOpen);
    const AuctionItem& kept = f.item(QStringLiteral("100"));
    QVERIFY(kept.MaxBid.isEmpty());
    QCOMPARE(kept.BidLead, 0);
    QCOMPARE(kept.BidStatus, QStringLiteral("OutBid"));
    QCOMPARE(f.option("LastBidTime"), QStringLiteral("-"));

    // One second is enough.
    BidForm::VScroll1_Change(s, 14999);
    // The same State is used again: after the refusal the dialog is still open, and the amount
    // typed before is still there.
    QVERIFY(BidForm::OKBid_Click(f.t.ctx, s));
    QCOMPARE(f.item(QStringLiteral("100")).BidLead, 1);
    QCOMPARE(f.item(QStringLiteral("100")).MaxBid, QStringLiteral("20.00"));
}

// Validate Bid and Place Bid act at once: the lead time does not enter into them.
void TestBidForm::leadAtOrOverTheTimeLeftAsks_data() {
    QTest::addColumn<qint32>("lead");
    QTest::addColumn<QString>("answer"); // scripted for the question: "", "Yes" or "No"
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("stored");
    // The item ends in 5:23; the lower arrow on the minutes wraps 00:00:15 to 00:59:15.
    QTest::newRow("00:48:15, No") << 48 * 60 + 15 << "No" << true << false;
    // With no scripted answer the fake gives the question's default button, so this row stands for
    // pressing Enter and must end like No.
    QTest::newRow("00:48:15, Enter") << 48 * 60 + 15 << "" << true << false;
    QTest::newRow("00:48:15, Yes") << 48 * 60 + 15 << "Yes" << true << true;
    // 5:23 is 323 s. A lead equal to the time left already asks, and one second less, 322, does
    // not.
    QTest::newRow("at the time left, No") << 323 << "No" << true << false;
    QTest::newRow("at the time left, Yes") << 323 << "Yes" << true << true;
    QTest::newRow("a second below") << 322 << "" << false << true;
    QTest::newRow("00:00:15") << 15 << "" << false << true;
}

// Enter Bid with a lead time at or over the item's time left asks first: the bid would go at
// once. No (or Enter, the default) stores nothing and the dialog stays open.
void TestBidForm::leadAtOrOverTheTimeLeftAsks() {
    QFETCH(qint32, lead);
    QFETCH(QString, answer);
    QFETCH(bool, asks);
    QFETCH(bool, stored);
    Form f;
    AuctionItem& it = f.add(QStringLiteral("100"));
    // Counted from the fake clock, so exactly 323 s are left however long the test itself takes.
    it.EndTime = General::FormatItemEndTime(f.t.ctx, f.t.clock.nowUtcMs() + 323'000);
    // Keeps the auto-dial question out, so the message count is 1 or 0 for the lead question
    // alone.
    it.AutoDial = 1;
    it.MaxBid = QStringLiteral("5.00");
    BidForm::State s = f.open(QStringLiteral("100"));
    // Fills RemainSecs for the item; LeadOverTimeLeft below is given that value.
    Get_Remaining_Secs(f.t.ctx, FindItemIndex(f.t.ctx, QStringLiteral("100")));
    // The rule is checked by itself first, so a failure here can be told from one in Enter Bid's
    // use of it.
    QCOMPARE(BidForm::LeadOverTimeLeft(lead, f.t.ctx.items.RemainSecs), asks);
    if (!answer.isEmpty())
        f.t.dialogs.answers << (answer == u"Yes" ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    // Differs from the 5.00 already stored, so the final comparison shows which of the two was
    // kept.
    f.amount() = QStringLiteral("20.00");
    BidForm::DisplayBidTime(s, lead);
    QCOMPARE(BidForm::OKBid_Click(f.t.ctx, s), stored);
    QCOMPARE(f.t.dialogs.messages.size(), asks ? 1 : 0);
    if (asks) {
        const Dialogs::Message& m = f.t.dialogs.messages.first();
        QCOMPARE(m.text, QStringLiteral("The Lead Time Is Longer Than the Time Remaining: the Bid Will Be "
                                        "Placed at Once. Continue?"));
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(m.icon, Dialogs::Icon::Question);
        // The default must be No: a hasty Enter would otherwise send the bid at once.
        QCOMPARE(m.defaultButton, Dialogs::Answer::No);
    }
    QCOMPARE(f.t.ctx.bidding.BidFormOpen, !stored);
    const AuctionItem& kept = f.item(QStringLiteral("100"));
    QCOMPARE(kept.MaxBid, stored ? QStringLiteral("20.00") : QStringLiteral("5.00"));
    QCOMPARE(kept.BidLead, stored ? lead : 0);
    QCOMPARE(f.option("LastBidTime"), stored ? QString::number(lead) : QStringLiteral("-"));
}

void TestBidForm::aManualBidNeedsNoLeadTime() {
    BidFixture f(false);
    BidForm::State s = openManual(f, QStringLiteral("25.00"));
    // The lead of 0 that Enter Bid refuses must stop neither Validate Bid nor Place Bid.
    BidForm::DisplayBidTime(s, 0);
    BidForm::ValidateBid_Click(f.ctx(), s);
    // The review has to be finished first, as Place Bid sends nothing for an item that is not
    // validated.
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Validated"));
    BidForm::PlaceBid_Click(f.ctx(), s);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

void TestBidForm::autoDialQuestion_data() {
    QTest::addColumn<int>("dialType");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("answer"); // 0 none scripted, 1 Yes, 2 No
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("stored");
    // The answer is scripted even for rows where no question is expected. In the DSL rows it is
    // the opposite of the tick, so a question asked by mistake would show in the stored value too.
    QTest::newRow("ticked asks nothing") << 0 << true << 0 << 0 << 1;
    QTest::newRow("unticked, Yes ticks") << 0 << false << 1 << 1 << 1;
    // No refuses only the tick: the bid is stored all the same, with AutoDial 0.
    QTest::newRow("unticked, No stores 0") << 0 << false << 2 << 1 << 0;
    QTest::newRow("DSL, unticked") << 2 << false << 1 << 0 << 0;
    QTest::newRow("DSL, ticked") << 2 << true << 2 << 0 << 1;
}

void TestBidForm::autoDialQuestion() {
    QFETCH(int, dialType);
    QFETCH(bool, ticked);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(int, stored);
    Form f;
    AuctionItem& it = f.add(QStringLiteral("100"));
    it.AutoDial = ticked ? 1 : 0;
    it.MaxBid = QStringLiteral("20.00");
    f.setOption("AutoDialType", QString::number(dialType));
    if (answer) f.t.dialogs.answers << (answer == 1 ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    BidForm::State s = f.open(QStringLiteral("100"));
    QCOMPARE(s.AutoDial, ticked);
    // Type 2 turns the box off but leaves its tick as the item had it.
    QCOMPARE(s.AutoDialEnabled, dialType != 2);
    QVERIFY(BidForm::OKBid_Click(f.t.ctx, s));
    QCOMPARE(f.t.dialogs.messages.size(), questions);
    if (questions) {
        const Dialogs::Message& m = f.t.dialogs.messages.first();
        QCOMPARE(m.text, QStringLiteral("Auto Dial Is Not Set! Do You Wish It Set?"));
        QCOMPARE(m.title, QStringLiteral("Auto Dial Not Set"));
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(m.icon, Dialogs::Icon::Question);
    }
    QCOMPARE(f.item(QStringLiteral("100")).AutoDial, qint16(stored));
    QCOMPARE(f.item(QStringLiteral("100")).MaxBid, QStringLiteral("20.00"));
}

// The shift value is a sum of bits, 1 for Shift, 2 for Ctrl and 4 for Alt. Only exactly 3 counts,
// so 7, which holds both wanted bits and Alt, does not enable the box.
void TestBidForm::ctrlShiftEnablesAutoDial_data() {
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Ctrl+Shift") << 3 << true;
    QTest::newRow("Ctrl+Shift+Alt") << 7 << false;
    QTest::newRow("Ctrl") << 2 << false;
    QTest::newRow("Shift") << 1 << false;
}

void TestBidForm::ctrlShiftEnablesAutoDial() {
    QFETCH(int, shift);
    QFETCH(bool, enabled);
    Form f;
    f.add(QStringLiteral("100"));
    // Type 2 opens the dialog with the box off, so a box found enabled was enabled by the key.
    f.setOption("AutoDialType", QStringLiteral("2"));
    BidForm::State s = f.open(QStringLiteral("100"));
    BidForm::Form_KeyDown(s, 'A', shift);
    QCOMPARE(s.AutoDialEnabled, enabled);
}

// The minimum comes from a page and is read in the locale's own number format, unlike the box,
// which takes one form everywhere. The click must turn the first into the second.
void TestBidForm::minimumBidClick_data() {
    QTest::addColumn<QString>("minBid");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("locale");
    QTest::newRow("currency text") << "US $12.50"
                                   << "12.50"
                                   << "en_US";
    QTest::newRow("plain") << "7.25"
                           << "7.25"
                           << "en_US";
    // With no minimum known the 3.00 typed before stays, while text without a digit, in the next
    // row, empties the box.
    QTest::newRow("empty leaves the box") << ""
                                          << "3.00"
                                          << "en_US";
    QTest::newRow("no digit empties the box") << "none"
                                              << ""
                                              << "en_US";
    // The page's number format becomes the box's digits and point.
    QTest::newRow("en_US thousands") << "1,234.50"
                                     << "1234.50"
                                     << "en_US";
    QTest::newRow("de_DE") << "12,50"
                           << "12.50"
                           << "de_DE";
    // "US $" is dropped, the point is read as a group mark and the comma as the decimal mark,
    // which gives 1234.50.
    QTest::newRow("de_DE thousands") << "US $1.234,50"
                                     << "1234.50"
                                     << "de_DE";
    QTest::newRow("nl_NL thousands") << "1.234,50"
                                     << "1234.50"
                                     << "nl_NL";
    // The group mark here is the no-break space U+00A0, not a plain blank.
    QTest::newRow("fr_FR thousands") << QStringLiteral("1\u00A0234,50") << "1234.50"
                                     << "fr_FR";
    QTest::newRow("below one") << "0,50"
                               << "0.50"
                               << "de_DE";
    // Not the page's form: nothing is taken, never a misread amount.
    QTest::newRow("en_US form in de_DE") << "12.50"
                                         << ""
                                         << "de_DE";
    // Were the comma taken for a group mark, 12,50 would become 1250, a hundred times the amount;
    // the box is emptied instead.
    QTest::newRow("de_DE form in en_US") << "12,50"
                                         << ""
                                         << "en_US";
    // A group must have three digits in this direction too, and 23 has two.
    QTest::newRow("misgrouped") << "1.23,45"
                                << ""
                                << "nl_NL";
    QTest::newRow("one decimal") << "12.5"
                                 << ""
                                 << "en_US";
}

void TestBidForm::minimumBidClick() {
    QFETCH(QString, minBid);
    QFETCH(QString, box);
    QFETCH(QString, locale);
    // The braces are needed: with round brackets this line would declare a function named f
    // instead of a dialog.
    Form f{QLocale(locale)};
    AuctionItem& it = f.add(QStringLiteral("100"));
    it.MinBid = minBid;
    it.MaxBid = QStringLiteral("3.00");
    BidForm::State s = f.open(QStringLiteral("100"));
    BidForm::MinBidLab_Click(f.t.ctx, s);
    QCOMPARE(f.amount(), box);
    // What the click enters, Enter Bid takes as it stands.
    if (!box.isEmpty()) {
        // A copy, because CheckBid writes to its argument; comparing it with box afterwards shows
        // that there was nothing left to clean up.
        QString amount = box;
        QCOMPARE(BidForm::CheckBid(QLocale(locale), amount, QStringLiteral("1"), BidForm::CheckFor::EnterBid),
                 std::nullopt);
        QCOMPARE(amount, box);
    }
}

// The button names the mode a click leads to, not the present one: "Auto Mode" is shown while the
// manual frame is visible.
void TestBidForm::modeSwitch() {
    Form f;
    f.add(QStringLiteral("100"));
    BidForm::State s = f.open(QStringLiteral("100"));
    BidForm::ManBid_Click(f.t.ctx, s);
    QVERIFY(f.t.ctx.bidding.BidForm.ManualFrameVisible);
    QCOMPARE(s.ManBid, QStringLiteral("Auto Mode"));
    BidForm::ManBid_Click(f.t.ctx, s);
    QVERIFY(!f.t.ctx.bidding.BidForm.ManualFrameVisible);
    QCOMPARE(s.ManBid, QStringLiteral("Manual Mode"));
}

void TestBidForm::placeWithoutValidationSendsNothing() {
    Form f;
    // Any status but a validated one would do; Place Bid must leave it as it is.
    f.add(QStringLiteral("100")).BidStatus = QStringLiteral("BidPending");
    BidForm::State s = f.open(QStringLiteral("100"));
    BidForm::ManBid_Click(f.t.ctx, s);
    BidForm::PlaceBid_Click(f.t.ctx, s);
    // The dialog closes on Place Bid even when nothing is sent.
    QVERIFY(!f.t.ctx.bidding.BidFormOpen);
    QCOMPARE(f.logCount(QStringLiteral("Placing")), 0);
    QVERIFY(!f.t.status.text().contains(QLatin1String("Placing")));
    QCOMPARE(f.item(QStringLiteral("100")).BidStatus, QStringLiteral("BidPending"));
}

void TestBidForm::keepsItsItemAfterResort() {
    Form f;
    f.add(QStringLiteral("100"));
    f.add(QStringLiteral("200"));
    BidForm::State s = f.open(QStringLiteral("200"));
    // An item added meanwhile lands in front; the grid is rebuilt and row 1 selected.
    f.t.ctx.items.AucItems.insert(1, makeItem(QStringLiteral("300")));
    // The list is now 300, 100, 200 at indexes 1 to 3, so the index 2 that item 200 had at opening
    // belongs to item 100. The dialog has to find its item by number.
    f.t.ctx.items.ItemCount = 3;
    Load_ItemGrid(f.t.ctx);
    f.amount() = QStringLiteral("9.99");
    // Ticked so that Enter Bid asks nothing and goes straight to storing.
    s.AutoDial = true;
    QVERIFY(BidForm::OKBid_Click(f.t.ctx, s));
    QCOMPARE(f.item(QStringLiteral("200")).MaxBid, QStringLiteral("9.99"));
    QVERIFY(f.item(QStringLiteral("100")).MaxBid.isEmpty());
    QVERIFY(f.item(QStringLiteral("300")).MaxBid.isEmpty());
}

void TestBidForm::itemNoLongerListed() {
    Form f;
    f.add(QStringLiteral("100"));
    BidForm::State s = f.open(QStringLiteral("100"));
    // Leaves only slot 0, as if the item had been deleted while the dialog was open.
    f.t.ctx.items.AucItems.resize(1);
    f.t.ctx.items.ItemCount = 0;
    f.amount() = QStringLiteral("9.99");
    // The amount is well formed, so the missing item is the reason for the refusal. The dialog
    // stays open and the reason goes to the status line.
    QVERIFY(!BidForm::OKBid_Click(f.t.ctx, s));
    QCOMPARE(f.t.status.text(), QStringLiteral("Bid Save Error # 9 - Item No Longer Listed"));
    QVERIFY(f.t.ctx.bidding.BidFormOpen);
    BidForm::ValidateBid_Click(f.t.ctx, s);
    QCOMPARE(f.t.status.text(), QStringLiteral("Validate Bid Error # 9 - Item No Longer Listed"));
}

// The label has two writers, the item refresh on the label itself and the channels through a copy
// in BidForm. Mirror may bring the copy over only when the copy has changed.
void TestBidForm::minimumBidLabelTakesTheLatestWriter() {
    Form f;
    f.add(QStringLiteral("100"));
    BidForm::State s = f.open(QStringLiteral("100"));
    BiddingState& b = f.t.ctx.bidding;
    // The item refresh writes the label itself.
    b.MinBidLab.setText(QStringLiteral("Minimum Bid: US $11.00"));
    // The copy has not changed since the opening, so Mirror must not put its older text back over
    // US $11.00.
    BidForm::Mirror(f.t.ctx, s);
    QCOMPARE(b.MinBidLab.text(), QStringLiteral("Minimum Bid: US $11.00"));
    // A validation reply writes the channels' copy.
    b.BidForm.MinBidLab = QStringLiteral("Minimum Bid: 12.00");
    BidForm::Mirror(f.t.ctx, s);
    QCOMPARE(b.MinBidLab.text(), QStringLiteral("Minimum Bid: 12.00"));
    // With nothing written in between, a second call must leave the label as it is.
    BidForm::Mirror(f.t.ctx, s);
    QCOMPARE(b.MinBidLab.text(), QStringLiteral("Minimum Bid: 12.00"));
}

void TestBidForm::manualValidateThenPlace() {
    BidFixture f(false);
    BidForm::State s = openManual(f, QStringLiteral("25.00"));
    BidForm::ValidateBid_Click(f.ctx(), s);
    // The three flags stand for validation under way, validated and not validated, and one shows
    // at a time. The first is set by the click itself, before any reply.
    QCOMPARE(f.ctx().bidding.BidForm.ValStatusVisible, (std::array<bool, 3>{true, false, false}));
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Validated"));
    QCOMPARE(f.ctx().bidding.BidForm.ValStatusVisible, (std::array<bool, 3>{false, true, false}));
    // Opening shows "Time:" with no blank after it, so this text can only come from the validation
    // that has just ended.
    QVERIFY(f.ctx().bidding.BidForm.ElaspedTime.startsWith(QLatin1String("Time: ")));
    BidForm::PlaceBid_Click(f.ctx(), s);
    // The dialog closes at the click while the post is still on its way; its outcome is then read
    // from the item.
    QVERIFY(!f.ctx().bidding.BidFormOpen);
    QCOMPARE(f.logCount(QStringLiteral(" - Placing Manual Bid for Item - 7001")), 1);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    QCOMPARE(f.item(1).BidStatus, QStringLiteral("Bid Placed"));
    // Counted at the site, so a post sent twice would show here even if the item looked right.
    QCOMPARE(f.site.auction(QStringLiteral("7001"))->bids.size(), 1);
}

// The site asks for at least 1.00 and 0.50 is offered. With AutoInc ticked the refusal puts the
// 1.00 into the amount box and not only into the label.
void TestBidForm::failedValidationInsertsMinimum() {
    BidFixture f(false);
    BidForm::State s = openManual(f, QStringLiteral("0.50"));
    f.ctx().bidding.BidForm.AutoInc = true;
    BidForm::ValidateBid_Click(f.ctx(), s);
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    // The reply wrote the channels' copy of the label; the label itself changes only through
    // Mirror.
    BidForm::Mirror(f.ctx(), s);
    const BiddingState& b = f.ctx().bidding;
    QCOMPARE(b.BidForm.ValStatusVisible, (std::array<bool, 3>{false, false, true}));
    QCOMPARE(b.BidForm.MaxBidAmt, QStringLiteral("1.00"));
    QCOMPARE(b.MinBidLab.text(), QStringLiteral("Minimum Bid: 1.00"));
    // Validate Bid stored the amount it sent; the list is saved by the outcome.
    QCOMPARE(f.item(1).MaxBid, QStringLiteral("0.50"));
}

void TestBidForm::siteDownKeepsTheLastMinimum_data() {
    QTest::addColumn<bool>("autoInc");
    QTest::newRow("AutoInc unticked") << false;
    QTest::newRow("AutoInc ticked") << true;
}

// Validate Bid in manual mode with the site down: nothing was read, so "Minimum Bid:" keeps the
// item's stored minimum marked as the last read, the amount stays as typed, and "Time:" shows
// the seconds this try took.
void TestBidForm::siteDownKeepsTheLastMinimum() {
    QFETCH(bool, autoInc);
    BidFixture f(false);
    BidForm::State s = openManual(f, QStringLiteral("25.00"));
    // Set after the opening, so the expected label has to be built from the item when the try
    // fails, not from what the dialog showed at first.
    f.item(1).MinBid = QStringLiteral("US $10.50");
    f.ctx().bidding.BidForm.AutoInc = autoInc;
    // Stopped before the click, so no page can be read and the minimum has no new source.
    f.site.stop();
    // The program has run a while: a count from its start is no try's seconds.
    f.clock.advance(7000);
    // Taken after the 7 s advance: a figure counted from the start of the clock would be at least
    // 7 s too long and fail the comparison below.
    const qint64 start = f.clock.monotonicMs();
    BidForm::ValidateBid_Click(f.ctx(), s);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == u"Validation Failed"; }, 30'000));
    const qint64 took = f.clock.monotonicMs() - start;
    BidForm::Mirror(f.ctx(), s);
    const BiddingState& b = f.ctx().bidding;
    QCOMPARE(b.BidForm.ValStatusVisible, (std::array<bool, 3>{false, false, true}));
    QCOMPARE(b.MinBidLab.text(), QStringLiteral("Minimum Bid: US $10.50 (last read)"));
    QCOMPARE(b.BidForm.MaxBidAmt, QStringLiteral("25.00"));
    QCOMPARE(b.BidForm.ElaspedTime, QStringLiteral("Time: ") + BidChannels::FormatElapsed(took / 1000.0));
    // The line above takes its expected text from FormatElapsed itself, so this one makes sure
    // that the figure is more than a bare point.
    QVERIFY(b.BidForm.ElaspedTime != QLatin1String("Time: ."));
}

void TestBidForm::cancelDropsTheReplyOnItsWay() {
    BidFixture f(false);
    BidForm::State s = openManual(f, QStringLiteral("25.00"));
    // These values differ from what Cancel must leave: 1, 1 and "2" have to become 0, 0 and "1".
    f.item(1).IntelliBid = 1;
    f.item(1).AutoDial = 1;
    f.item(1).Qty = QStringLiteral("2");
    // The box was filled at the opening, before the quantity was changed, so it is set to match
    // the item.
    s.ItemQtyBox = QStringLiteral("2");
    BidForm::ValidateBid_Click(f.ctx(), s);
    QVERIFY(!channelsIdle(f)); // the review is on its way
    BidForm::CancelBid_Click(f.ctx(), s);
    QVERIFY(!f.ctx().bidding.BidFormOpen);
    // The cancelled request is still waited for. Only once the reply has come in do the checks
    // below show that it wrote nothing to the item.
    QVERIFY(f.runUntil([&] { return channelsIdle(f); }, 3000));
    const AuctionItem& it = f.item(1);
    QVERIFY(it.BidStatus.isEmpty());
    QVERIFY(it.MaxBid.isEmpty());
    QVERIFY(it.BidKey.isEmpty());
    QCOMPARE(it.BidLead, 0);
    QCOMPARE(it.Qty, QStringLiteral("1"));
    QCOMPARE(it.IntelliBid, qint16(0));
    QCOMPARE(it.AutoDial, qint16(0));
    QCOMPARE(it.BidUser, QStringLiteral("bidder"));
    // Shows that a reply did arrive and was dropped; without this line the empty fields would also
    // fit a request that never got an answer.
    QCOMPARE(f.logCount(QStringLiteral(" - Stale Validation Reply Dropped for Item 7001")), 1);
}

// Runs on QCoreApplication, so the tests need no display but have the event loop that the network
// requests depend on.
QTEST_GUILESS_MAIN(TestBidForm)
#include "tst_bidform.moc"
