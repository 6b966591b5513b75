/*
 * Runs the feedback dialog's handlers without a window and checks what they leave behind: the
 * parsed transactions, the grid, the request body, the comment files and the messages. Most tests
 * build a Fixture, which pairs a TestContext with a dialog State, call the handlers as a user's
 * clicks would, then read the State and what the fakes recorded. Transactions have to be found
 * before they can be marked, and dialog answers or inputs are queued before the click that asks
 * for them.
 */
#include "OperationLog.h"
#include "TestContext.h"
#include "WriteFaults.h"
#include "feedback/Feedback.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Feedback;

namespace {

// An unreadable file gives an empty string, so parse() checks for that: a page expected to hold 0
// transactions would otherwise pass without its file.
QString fixture(const QString& name) {
    QFile f(QStringLiteral(TQ_FIXTURES "/feedback/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One letter a row lets a test compare all marks as one string: "nunnn" is a neutral mark on row 2
// of five. Text other than the three types also gives "n".
QString typeCode(const QString& type) {
    if (type == QLatin1String("positive")) return QStringLiteral("p");
    if (type == QLatin1String("negative")) return QStringLiteral("-");
    if (type == QLatin1String("neutral")) return QStringLiteral("u");
    return QStringLiteral("n");
}

QString typeOf(QChar code) {
    switch (code.toLatin1()) {
    case 'p':
        return QStringLiteral("positive");
    case '-':
        return QStringLiteral("negative");
    case 'u':
        return QStringLiteral("neutral");
    default:
        return QStringLiteral("none");
    }
}

// A dialog for the user buyerbob, built by each test that needs one, so marks and selections don't
// carry over. The State is as it stands before Form_Load(), which only two tests call.
struct Fixture {
    Fixture() {
        t.ctx.settings.CurrentUser = QStringLiteral("buyerbob");
        // Nothing listens on this port, so a request sent by mistake is refused at once;
        // transactionsAddress() also expects this base in its result.
        SiteHosts::setAddress(t.ctx, SiteHost::Feedback, QStringLiteral("http://127.0.0.1:9"));
    }
    // Writes the bytes as given, so the test decides encoding and line ends. A failed QVERIFY
    // leaves only this function: the test is marked as failed but goes on.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(t.programDir());
        QFile f(t.ctx.paths.file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // "<missing>" keeps a file that is gone apart from an empty one; deleteOnlyEntry() relies on
    // that.
    QByteArray readFile(const QString& name) {
        QFile f(t.ctx.paths.file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    std::optional<QString> option(const char* key) const {
        return t.settings.value("TQRev12", "Options", key);
    }
    void setOption(const char* key, const char* value) {
        t.settings.setValue("TQRev12", "Options", key, value);
    }
    // Five transactions found and shown.
    void findFive() {
        QCOMPARE(ParseTransactions(st, fixture(QStringLiteral("five.html"))), 5);
        Load_Transactions(st);
    }
    QString codes() const {
        QString out;
        for (int r = 1; r <= st.TransCount; ++r)
            out += typeCode(st.Transactions[r].FeedbackType);
        return out;
    }
    // Sets marks without a click, so the grid still shows what it showed before. The comment "old"
    // on marked rows lets marking() see that clearing a mark clears its comment too. At least
    // codes.size() transactions must be loaded.
    void preset(const QString& codes) {
        for (int r = 1; r <= codes.size(); ++r) {
            st.Transactions[r].FeedbackType = typeOf(codes[r - 1]);
            st.Transactions[r].Comment = codes[r - 1] == u'n' ? QString() : QStringLiteral("old");
        }
    }
    // row and rowSel are the two ends of a drag, equal for a plain click. The mouse press goes
    // first because it brings the shift state, which FBItems_Click() has no argument for.
    void click(int row, int rowSel, int col, int shift) {
        FBItems_MouseDown(t.ctx, 1, shift);
        st.FBItems.setRow(row);
        st.FBItems.setCol(col);
        st.FBItems.setRowSel(rowSel);
        FBItems_Click(t.ctx, st);
    }

    TestContext t;
    State st;
};

} // namespace

// Qt Test runs the private slots in this order and feeds a test from the slot of the same name
// plus _data, so a new test has to be declared here under a matching name.
class TestFeedback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void secondFindStartsAtRowOne();
    void gridRows_data();
    void gridRows();
    void passKey_data();
    void passKey();
    void marking_data();
    void marking();
    void markTakesTheSelectedComment();
    void body_data();
    void body();
    void soleNegativeGoesToTheBrowser();
    void negativeAmongOthersIsRefused();
    void noPostWithoutTransactions();
    void signInBody();
    void transactionsAddress();
    void menuRefusals_data();
    void menuRefusals();
    void loadHoldsTheMainWindow();
    void buttonsWaitForTheRequest();
    void commentList_data();
    void commentList();
    void rememberedPosition_data();
    void rememberedPosition();
    void addComment();
    void addCommentLimit();
    void deleteOnlyEntry();
    void deleteAnsweredNo();
    void deleteFailingWriteKeepsTheList();
    void addFailingWriteKeepsTheList();
    void commentOnAFullDiskIsSaid();
};

// first and last hold user ID, item number, transaction ID and item name of row 1 and of row
// count; with a single transaction both are the same row.
void TestFeedback::parse_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("last");
    QTest::newRow("inputs 0 to 4") << "five.html" << 5 << QStringList{"seller0", "4000", "900", "Item name 0"}
                                   << QStringList{"seller4", "4004", "904", "Item name 4"};
    QTest::newRow("numbered from 1") << "fromone.html" << 0 << QStringList() << QStringList();
    QTest::newRow("unquoted value") << "unquoted.html" << 1 << QStringList{"plainuser", "4100", "77", "Lamp"}
                                    << QStringList{"plainuser", "4100", "77", "Lamp"};
    QTest::newRow("item number once")
        << "once.html" << 1 << QStringList{"solo", "5555", "12", ""} << QStringList{"solo", "5555", "12", ""};
    QTest::newRow("25 transactions") << "many.html" << 25 << QStringList{"u0", "6000", "100", "Thing 0"}
                                     << QStringList{"u24", "6024", "124", "Thing 24"};
    QTest::newRow("page ends before a digit")
        << "cut.html" << 1 << QStringList{"a", "1234", "55", "x"} << QStringList{"a", "1234", "55", "x"};
}

// Reads the page twice, with ReadTransactions() alone and with ParseTransactions() into the State,
// and expects the same rows from both.
void TestFeedback::parse() {
    QFETCH(QString, file);
    QFETCH(int, count);
    QFETCH(QStringList, first);
    QFETCH(QStringList, last);
    Fixture f;
    const QString page = fixture(file);
    QVERIFY(!page.isEmpty());
    const TransactionsPage read = ReadTransactions(page);
    QCOMPARE(int(read.TransCount), count);
    // Index 0 holds no transaction, so that the index equals the grid row: 5 transactions make a
    // list of 6.
    QCOMPARE(read.Transactions.size(), count + 1);
    for (int r = 1; r <= count; ++r) {
        const FeedbackTransaction& t = read.Transactions[r];
        QCOMPARE(t.FeedbackType, QStringLiteral("none"));
        QVERIFY(t.Comment.isEmpty());
    }
    // The dialog's operation keeps them and shows the count.
    QCOMPARE(ParseTransactions(f.st, page), count);
    QCOMPARE(int(f.st.TransCount), count);
    QCOMPARE(f.st.Transactions.size(), count + 1);
    QCOMPARE(f.st.TTLab.text(), QStringLiteral("Comments to Leave = %1").arg(count));
    // Without transactions, row count would be index 0, which has nothing to match the empty
    // lists.
    if (count == 0) return;
    for (const auto& [row, want] : {std::pair{1, first}, std::pair{count, last}}) {
        const FeedbackTransaction& t = f.st.Transactions[row];
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{t.OtherUser, t.ItemNum, t.TransID, t.ItemName}), want);
        const FeedbackTransaction& v = read.Transactions[row];
        QCOMPARE((QStringList{v.OtherUser, v.ItemNum, v.TransID, v.ItemName}), want);
        QCOMPARE(t.FeedbackType, QStringLiteral("none"));
        QVERIFY(t.Comment.isEmpty());
    }
}

// A second find replaces the rows of the first: appending would leave 10 transactions instead of
// 5.
void TestFeedback::secondFindStartsAtRowOne() {
    Fixture f;
    f.findFive();
    f.findFive();
    QCOMPARE(int(f.st.TransCount), 5);
    QCOMPARE(f.st.Transactions.size(), 6);
    QCOMPARE(f.st.Transactions[1].OtherUser, QStringLiteral("seller0"));
}

// The grid has at least 20 rows, otherwise one for each transaction plus the heading: 5 need 6 and
// get 20, 25 get 26.
void TestFeedback::gridRows_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::newRow("5 fit the 20 rows") << "five.html" << 20;
    QTest::newRow("25 need 26") << "many.html" << 26;
}

void TestFeedback::gridRows() {
    QFETCH(QString, file);
    QFETCH(int, rows);
    Fixture f;
    ParseTransactions(f.st, fixture(file));
    Load_Transactions(f.st);
    const GridModel& g = f.st.FBItems;
    QCOMPARE(g.rows(), rows);
    QCOMPARE((QStringList{g.textMatrix(0, 0), g.textMatrix(0, 1), g.textMatrix(0, 2), g.textMatrix(0, 3),
                          g.textMatrix(0, 4)}),
             (QStringList{"C", "Buy/Sell", "User ID", "Item Number", "Item Name"}));
    // The last transaction's row is the one that goes missing when the heading is left out of the
    // row count.
    const int last = f.st.TransCount;
    QCOMPARE(g.textMatrix(last, 1), QStringLiteral("NONE"));
    QCOMPARE(g.textMatrix(last, 2), f.st.Transactions[last].OtherUser);
    QCOMPARE(g.textMatrix(last, 3), f.st.Transactions[last].ItemNum);
    QCOMPARE(g.textMatrix(last, 4), f.st.Transactions[last].ItemName);
    QVERIFY(g.textMatrix(last, 0).isEmpty());
}

// The key is taken only from a page that names the user, in upper or lower case, and whose quoted
// value is closed; otherwise the result is empty. Blanks inside quotes are kept, those around an
// unquoted value are dropped.
void TestFeedback::passKey_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::newRow("quoted with blanks") << fixture("five.html") << "buyerbob"
                                        << "k ey1";
    QTest::newRow("unquoted") << "<p>BuyerBob</p><input name=pass value = abc9  ><input>"
                              << "buyerbob"
                              << "abc9";
    QTest::newRow("no user ID") << "<input name=pass value=\"abc\">"
                                << "buyerbob"
                                << "";
    QTest::newRow("no closing quote") << "buyerbob pass value=\"abc"
                                      << "buyerbob"
                                      << "";
}

void TestFeedback::passKey() {
    QFETCH(QString, page);
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QCOMPARE(GetSigninPassKey(page, user), pass);
}

// preset and codes are the marks before and after, in the letters of typeCode(). type goes to
// FBType_Click(): 0 positive, 1 negative, 2 neutral. list is BuySell, 0 for BUY and 1 for SELL.
// The picture in column 0 goes with both: 12 for a positive BUY, 11 for a negative BUY, 14 for a
// neutral SELL, 0 for no mark.
void TestFeedback::marking_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowSel");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QStringList>("column1");
    QTest::addColumn<QList<int>>("pictures");
    QTest::newRow("column 2") << "nnnnn" << 0 << 0 << 3 << 3 << 2 << 0 << "nnnnn"
                              << QStringList{"NONE", "NONE", "NONE", "NONE", "NONE"}
                              << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("click neutral seller")
        << "nnnnn" << 2 << 1 << 2 << 2 << 0 << 0 << "nunnn"
        << QStringList{"NONE", "SELL", "NONE", "NONE", "NONE"} << QList<int>{0, 14, 0, 0, 0};
    // Clicking with the type a row already has takes the mark off.
    QTest::newRow("second click") << "nunnn" << 2 << 1 << 2 << 2 << 0 << 0 << "nnnnn"
                                  << QStringList{"NONE", "NONE", "NONE", "NONE", "NONE"}
                                  << QList<int>{0, 0, 0, 0, 0};
    // Rows 2 and 3 are neutral before, and all four end positive: a drag with another type
    // overwrites them.
    QTest::newRow("drag 5 up to 2") << "nuunn" << 0 << 0 << 2 << 5 << 0 << 0 << "npppp"
                                    << QStringList{"NONE", "BUY", "BUY", "BUY", "BUY"}
                                    << QList<int>{0, 12, 12, 12, 12};
    // row is 8, past the 5 transactions, so nothing is marked although rowSel 3 is a transaction.
    QTest::newRow("drag past TransCount")
        << "nnnnn" << 1 << 0 << 8 << 3 << 0 << 0 << "nnnnn"
        << QStringList{"NONE", "NONE", "NONE", "NONE", "NONE"} << QList<int>{0, 0, 0, 0, 0};
    // Here only rowSel is past the end: the range 3 to 8 is cut to 3 to 5.
    QTest::newRow("drag from 3 past TransCount")
        << "nnnnn" << 1 << 0 << 3 << 8 << 0 << 0 << "nn---"
        << QStringList{"NONE", "NONE", "BUY", "BUY", "BUY"} << QList<int>{0, 0, 11, 11, 11};
    // Shift clears the marks of all rows, even though the clicked row 4 has none itself.
    QTest::newRow("shift-click") << "pupnu" << 0 << 0 << 4 << 4 << 0 << 1 << "nnnnn"
                                 << QStringList{"NONE", "NONE", "NONE", "NONE", "NONE"}
                                 << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("below the rows") << "nnnnn" << 0 << 0 << 7 << 7 << 0 << 0 << "nnnnn"
                                    << QStringList{"NONE", "NONE", "NONE", "NONE", "NONE"}
                                    << QList<int>{0, 0, 0, 0, 0};
}

void TestFeedback::marking() {
    QFETCH(QString, preset);
    QFETCH(int, type);
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(int, rowSel);
    QFETCH(int, col);
    QFETCH(int, shift);
    QFETCH(QString, codes);
    QFETCH(QStringList, column1);
    QFETCH(QList<int>, pictures);
    Fixture f;
    f.findFive();
    f.preset(preset);
    FBType_Click(f.st, type);
    f.st.BuySell = list;
    f.click(row, rowSel, col, shift);
    QCOMPARE(f.codes(), codes);
    for (int r = 1; r <= 5; ++r) {
        if (f.st.Transactions[r].FeedbackType == QLatin1String("none")) {
            QVERIFY(f.st.Transactions[r].Comment.isEmpty());
        }
        QCOMPARE(f.st.FBItems.textMatrix(r, 1), column1[r - 1]);
        QCOMPARE(f.st.FBItems.picture(r, 0), pictures[r - 1]);
    }
}

// With index -1 no comment is selected: the row is still marked, with an empty comment. No type is
// picked here, so the State's starting type, positive, is used.
void TestFeedback::markTakesTheSelectedComment() {
    Fixture f;
    f.findFive();
    f.st.BuySell = 0;
    f.st.FBComments = QStringList{"A+ seller", "Fast"};
    f.st.FBCommentsIndex = 0;
    f.click(2, 2, 0, 0);
    QCOMPARE(f.st.Transactions[2].Comment, QStringLiteral("A+ seller"));
    f.st.FBCommentsIndex = -1;
    f.click(3, 3, 0, 0);
    QCOMPARE(f.st.Transactions[3].FeedbackType, QStringLiteral("positive"));
    QVERIFY(f.st.Transactions[3].Comment.isEmpty());
}

// A blank is coded as "+", so a real plus has to become "%2B". The second row shows that "&" and
// "=" in a user ID stay inside its value and add no field to the body.
void TestFeedback::body_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("encodedUser");
    QTest::newRow("plus, ampersand, equals, blank") << "A+ seller & fast = great"
                                                    << "seller1"
                                                    << "A%2B+seller+%26+fast+%3D+great"
                                                    << "seller1";
    QTest::newRow("fields in a user ID") << "ok"
                                         << "x&which1=negative"
                                         << "ok"
                                         << "x%26which1%3Dnegative";
}

// Marks rows 2 and 4 of five and builds the expected body by hand. Rows without a mark are in it
// too, with which "none" and an empty comment; row 3 gives seller2, item 4002 and transaction 902.
void TestFeedback::body() {
    QFETCH(QString, comment);
    QFETCH(QString, user);
    QFETCH(QString, encoded);
    QFETCH(QString, encodedUser);
    Fixture f;
    f.findFive();
    f.st.Transactions[2].OtherUser = user;
    f.st.PassKey = QStringLiteral("k ey1");
    f.st.BuySell = 0;
    f.st.FBComments = QStringList{comment};
    f.st.FBCommentsIndex = 0;
    f.click(2, 2, 0, 0);
    f.click(4, 4, 0, 0);
    QCOMPARE(MarkedCount(f.st), 2);
    QString want = QStringLiteral("MfcISAPICommand=LeaveMultipleFeedback&userid=buyerbob&pass=k+ey1");
    for (int r = 1; r <= 5; ++r) {
        const bool marked = r == 2 || r == 4;
        const QString n = QString::number(r);
        // One arg() call replaces all markers in a single pass; with chained calls the "%26" or
        // "%2B" in an encoded value would be taken for a marker.
        want += QStringLiteral("&ouser%1=%2&i%1=%3&transactid%1=%4&confirm%1=0&which%1=%5&comment%1=%6")
                    .arg(n, r == 2 ? encodedUser : QStringLiteral("seller%1").arg(r - 1),
                         QString::number(4000 + r - 1), QString::number(900 + r - 1),
                         marked ? QStringLiteral("positive") : QStringLiteral("none"),
                         marked ? encoded : QString());
    }
    QCOMPARE(FeedbackBody(f.t.ctx.settings.CurrentUser, f.st), want);
    QCOMPARE(FeedbackBody(f.t.ctx, f.st), want);
    // Coding is done for the body only; the stored comment stays as typed.
    QCOMPARE(f.st.Transactions[2].Comment, comment);
}

// A negative mark that stands alone is not posted: after a Yes the comment goes to the clipboard
// and the transactions page opens in the browser.
void TestFeedback::soleNegativeGoesToTheBrowser() {
    Fixture f;
    f.findFive();
    f.st.BuySell = 0;
    f.st.FBComments = QStringList{"Never paid + rude"};
    f.st.FBCommentsIndex = 0;
    FBType_Click(f.st, 1);
    f.click(3, 3, 0, 0);
    f.t.dialogs.answers = {Dialogs::Answer::Yes};
    LeaveCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages.first();
    QCOMPARE(m.text,
             QStringLiteral("You are about to leave NEGATIVE feedback for user seller2, Are You Sure?"));
    QCOMPARE(m.title, QStringLiteral("Negative Feedback"));
    QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(m.icon, Dialogs::Icon::Warning);
    QCOMPARE(m.defaultButton, Dialogs::Answer::No);
    QCOMPARE(f.t.clipboard.content, QStringLiteral("Never paid + rude"));
    QCOMPARE(f.t.browser.opened.size(), 1);
    QCOMPARE(f.t.browser.opened.first().first, TransactionsUrl(f.t.ctx));
    QVERIFY(f.t.browser.sinks.first() != nullptr);
    QCOMPARE(f.t.browser.sinks.first(), f.t.ctx.feedback.IESink.get());
    QVERIFY(f.t.browser.raised.first());
    // Nothing posted: the marks and the grid stay.
    QCOMPARE(f.codes(), QStringLiteral("nn-nn"));

    // Answered No: nothing at all.
    f.t.dialogs.answers = {Dialogs::Answer::No};
    // Emptied so that text from the first round can't be taken for a new copy.
    f.t.clipboard.content.clear();
    LeaveCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.browser.opened.size(), 1);
    QVERIFY(f.t.clipboard.content.isEmpty());
}

// Marks rows 1, 2 and 5 positive, negative and neutral. One negative among several marks stops the
// whole action with a message, and the marks stay for the user to change.
void TestFeedback::negativeAmongOthersIsRefused() {
    Fixture f;
    f.findFive();
    f.st.BuySell = 0;
    f.click(1, 1, 0, 0);
    FBType_Click(f.st, 1);
    f.click(2, 2, 0, 0);
    FBType_Click(f.st, 2);
    f.click(5, 5, 0, 0);
    LeaveCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text,
             QStringLiteral("Negative feedback must be left separately for each individual!"));
    QCOMPARE(f.t.dialogs.messages.first().buttons, Dialogs::Buttons::Ok);
    QCOMPARE(f.t.dialogs.messages.first().icon, Dialogs::Icon::Warning);
    QVERIFY(f.t.browser.opened.isEmpty());
    QCOMPARE(f.codes(), QStringLiteral("p-nnu"));
}

void TestFeedback::noPostWithoutTransactions() {
    Fixture f;
    LeaveCom_Click(f.t.ctx, f.st);
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// Each special character of the password is coded: "&" to "%26", the blank to "+", "+" to "%2B",
// "=" to "%3D", "%" to "%25".
void TestFeedback::signInBody() {
    QCOMPARE(SignInBody(QStringLiteral("bob99"), QStringLiteral("p& +=%")),
             QStringLiteral(
                 "MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=&pp=&pa1=&pa2=&pa3="
                 "&i1=-1&pageType=-1&userid=bob99&pass=p%26+%2B%3D%25"));
}

// The user ID is coded as in the body, so its "&" can't start a new parameter.
void TestFeedback::transactionsAddress() {
    Fixture f;
    f.t.ctx.settings.CurrentUser = QStringLiteral("a&b c");
    QCOMPARE(TransactionsUrl(f.t.ctx),
             QStringLiteral("http://127.0.0.1:9/aw-cgi/eBayISAPI.dll?GetAndShowTransactions&userid=a%26b+c"
                            "&otheruserid=default&item=0&nflw=1&page=1"));
}

// An empty sound leaves the option unset. The first row has a download and a pending bid together:
// the download is the one named and no sound plays, so it takes precedence.
void TestFeedback::menuRefusals_data() {
    QTest::addColumn<bool>("dlBusy");
    QTest::addColumn<bool>("updating");
    QTest::addColumn<bool>("bidPending");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("plays");
    QTest::newRow("download") << true << false << true << "1" << false << "Busy, Download In Progress...."
                              << 0;
    QTest::newRow("update run") << false << true << false << "1" << false << "Busy, Download In Progress...."
                                << 0;
    QTest::newRow("bid pending, sound on")
        << false << false << true << "1" << false << "Please Try Later! A Bid is Pending...." << 1;
    QTest::newRow("bid pending, sound off")
        << false << false << true << "" << false << "Please Try Later! A Bid is Pending...." << 0;
    QTest::newRow("free") << false << false << false << "1" << true << "" << 0;
}

void TestFeedback::menuRefusals() {
    QFETCH(bool, dlBusy);
    QFETCH(bool, updating);
    QFETCH(bool, bidPending);
    QFETCH(QString, sound);
    QFETCH(bool, opens);
    QFETCH(QString, text);
    QFETCH(int, plays);
    Fixture f;
    // The leases make the channel busy for as long as they live; held in optionals, they are taken
    // only when the row asks for them and given back when the test ends.
    std::optional<PageChannel::Lease> lease;
    if (dlBusy) lease.emplace(f.t.ctx);
    std::optional<PageChannel::RunLease> run;
    if (updating) run.emplace(f.t.ctx);
    f.t.ctx.bidding.BidPending = bidPending;
    if (!sound.isEmpty()) f.setOption("Sound", sound.toLatin1().constData());
    QCOMPARE(MnuTitleGetTransactions_Click(f.t.ctx), opens);
    QCOMPARE(f.t.status.text(), text);
    QCOMPARE(f.t.sound.played.size(), plays);
    if (plays) QVERIFY(f.t.sound.played.first().endsWith(QLatin1String("Sounds/General.wav")));
}

// Option and file are written before Form_Load(), which reads them: index 1 picks the seller list.
// The main window is disabled on load and must be enabled again once the dialog is unloaded, or
// the user could not go on.
void TestFeedback::loadHoldsTheMainWindow() {
    Fixture f;
    f.setOption("BuySellIndex", "1");
    f.writeFile(QStringLiteral("SellerComments.txt"), "Paid fast\r\n");
    Form_Load(f.t.ctx, f.st);
    QCOMPARE(f.st.Caption.text(), QStringLiteral("Tessaly Quillon II Feedback For buyerbob"));
    QCOMPARE(f.st.CommentType, QStringLiteral("positive"));
    QCOMPARE(f.st.BuySell, 1);
    QCOMPARE(f.st.FBComments, QStringList{"Paid fast"});
    QCOMPARE(f.st.FBItems.textMatrix(0, 4), QStringLiteral("Item Name"));
    QCOMPARE(f.t.mainWindow.calls, QStringList{"disable"});
    QVERIFY(Exit_Click(f.t.ctx, f.st));
    Form_Unload(f.t.ctx, f.st);
    QCOMPARE(f.t.mainWindow.calls, (QStringList{"disable", "enable"}));
}

// While Waiting is set, Exit_Click() answers false and the other buttons do nothing. Transactions
// are loaded first, because LeaveCom_Click() is silent without them anyway.
void TestFeedback::buttonsWaitForTheRequest() {
    Fixture f;
    Form_Load(f.t.ctx, f.st);
    f.findFive();
    f.st.Waiting = true;
    QVERIFY(!Exit_Click(f.t.ctx, f.st));
    LeaveCom_Click(f.t.ctx, f.st);
    AddFBCom_Click(f.t.ctx, f.st);
    GetTrans_Click(f.t.ctx, f.st);
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QVERIFY(f.t.dialogs.prompts.isEmpty());
    QCOMPARE(f.t.mainWindow.calls, QStringList{"disable"});
}

// Sorting ignores case and keeps the file's order for equal entries: "A" stands before "a" because
// it does in the file. Bytes that are not valid UTF-8, such as the lone e9, are read as
// Windows-1252. In the literals the blank ends the hex escape, which would otherwise take in
// following hex digits.
void TestFeedback::commentList_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("unsorted") << QByteArray("zeta\r\nAlpha\r\nbeta\r\n") << true
                              << QStringList{"Alpha", "beta", "zeta"};
    QTest::newRow("equal but for case keep their order")
        << QByteArray("b\r\nA\r\na\r\n") << true << QStringList{"A", "a", "b"};
    QTest::newRow("empty") << QByteArray() << true << QStringList();
    QTest::newRow("missing") << QByteArray() << false << QStringList();
    QTest::newRow("Windows-1252") << QByteArray("Caf\xe9 great\r\n") << true
                                  << QStringList{"Caf\u00e9 great"};
    QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 great\r\n") << true << QStringList{"Caf\u00e9 great"};
}

void TestFeedback::commentList() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(QStringList, entries);
    Fixture f;
    if (exists) f.writeFile(QStringLiteral("BuyerComments.txt"), bytes);
    // The stored choice starts at 1, the other list, so the last comparison shows whether the
    // click on 0 wrote it.
    f.setOption("BuySellIndex", "1");
    BuySell_Click(f.t.ctx, f.st, 0);
    QCOMPARE(f.st.FBComments, entries);
    QCOMPARE(f.st.FBCommentsIndex, entries.isEmpty() ? -1 : 0);
    // A missing file leaves the stored choice alone.
    QCOMPARE(f.option("BuySellIndex").value_or(QString()),
             exists ? QStringLiteral("0") : QStringLiteral("1"));
}

// Three entries have the positions 0 to 2, so "2" is the last one and "3" selects nothing.
void TestFeedback::rememberedPosition_data() {
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("index");
    QTest::newRow("in the list") << "2" << 2;
    QTest::newRow("beyond the end") << "3" << -1;
}

void TestFeedback::rememberedPosition() {
    QFETCH(QString, position);
    QFETCH(int, index);
    Fixture f;
    f.writeFile(QStringLiteral("BuyerComments.txt"), "c\r\nb\r\na\r\n");
    f.writeFile(QStringLiteral("SellerComments.txt"), "s\r\n");
    f.setOption("FeedbackBuyer", position.toLatin1().constData());
    // Going through the seller list first shows that FeedbackBuyer is not used for it: its one
    // entry is selected at 0.
    BuySell_Click(f.t.ctx, f.st, 1);
    QCOMPARE(f.st.FBCommentsIndex, 0);
    BuySell_Click(f.t.ctx, f.st, 0);
    QCOMPARE(f.st.FBCommentsIndex, index);
    QCOMPARE(f.option("BuySellIndex").value_or(QString()), QStringLiteral("0"));
}

// The new comment is sorted into the list between the two others, but the file gets it as its last
// line. The selection moves from 1 to 0, and that position is stored.
void TestFeedback::addComment() {
    Fixture f;
    f.writeFile(QStringLiteral("BuyerComments.txt"), "Alpha\r\nZulu\r\n");
    f.setOption("FeedbackBuyer", "1");
    BuySell_Click(f.t.ctx, f.st, 0);
    QCOMPARE(f.st.FBCommentsIndex, 1);
    f.t.dialogs.inputs = {QStringLiteral("Mike + more")};
    AddFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.prompts, QStringList{"Enter Commment"});
    QCOMPARE(f.t.dialogs.inputTitles, QStringList{"Add comment"});
    QCOMPARE(f.t.dialogs.initials, QStringList{""});
    QCOMPARE(f.st.FBComments, (QStringList{"Alpha", "Mike + more", "Zulu"}));
    QCOMPARE(f.st.FBCommentsIndex, 0);
    QCOMPARE(f.option("FeedbackBuyer").value_or(QString()), QStringLiteral("0"));
    QCOMPARE(f.readFile(QStringLiteral("BuyerComments.txt")), QByteArray("Alpha\r\nZulu\r\nMike + more\r\n"));
    // The next question offers the last answer; Cancel changes nothing.
    AddFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.initials.last(), QStringLiteral("Mike + more"));
    QCOMPARE(f.st.FBComments.size(), 3);
}

// 81 characters are one too many, 80 just fit. After the message the question comes again within
// the same click, offering the refused text for shortening. No file is written beforehand, so the
// first comment also creates it.
void TestFeedback::addCommentLimit() {
    Fixture f;
    BuySell_Click(f.t.ctx, f.st, 1);
    const QString longer(81, u'x');
    const QString exact(80, u'y');
    f.t.dialogs.inputs = {longer, exact};
    AddFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, QStringLiteral("Comments are limited to 80 characters!"));
    QCOMPARE(f.t.dialogs.initials, (QStringList{"", longer}));
    QCOMPARE(f.st.FBComments, QStringList{exact});
    QCOMPARE(f.readFile(QStringLiteral("SellerComments.txt")), exact.toUtf8() + "\r\n");
}

// No answer is queued, so the test relies on the fake then agreeing to the question. The file must
// stay, emptied: readFile() would return "<missing>" otherwise.
void TestFeedback::deleteOnlyEntry() {
    Fixture f;
    f.writeFile(QStringLiteral("BuyerComments.txt"), "Only one\r\n");
    BuySell_Click(f.t.ctx, f.st, 0);
    DelFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const Dialogs::Message& m = f.t.dialogs.messages.first();
    QCOMPARE(m.text, QStringLiteral("Remove this Comment?"));
    QCOMPARE(m.title, QStringLiteral("Remove Comment"));
    QCOMPARE(m.defaultButton, Dialogs::Answer::Yes);
    QCOMPARE(m.icon, Dialogs::Icon::Warning);
    QVERIFY(f.st.FBComments.isEmpty());
    QCOMPARE(f.st.FBCommentsIndex, -1);
    QCOMPARE(f.readFile(QStringLiteral("BuyerComments.txt")), QByteArray());
    // An empty list: nothing is asked.
    DelFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
}

// After No the file keeps its own order, b before a, although the list shows it sorted.
void TestFeedback::deleteAnsweredNo() {
    Fixture f;
    f.writeFile(QStringLiteral("BuyerComments.txt"), "b\r\na\r\n");
    BuySell_Click(f.t.ctx, f.st, 0);
    f.t.dialogs.answers = {Dialogs::Answer::No};
    DelFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.st.FBComments, (QStringList{"a", "b"}));
    QCOMPARE(f.readFile(QStringLiteral("BuyerComments.txt")), QByteArray("b\r\na\r\n"));
    // Yes removes the selected entry and writes the rest sorted.
    f.writeFile(QStringLiteral("BuyerComments.txt"), "c\r\nb\r\na\r\n");
    BuySell_Click(f.t.ctx, f.st, 0);
    // Position 1 of the sorted list a, b, c is "b"; the rewrite then puts a before c, where the
    // file had c first.
    FBComments_Click(f.t.ctx, f.st, 1);
    DelFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.st.FBComments, (QStringList{"a", "c"}));
    QCOMPARE(f.readFile(QStringLiteral("BuyerComments.txt")), QByteArray("a\r\nc\r\n"));
}

void TestFeedback::deleteFailingWriteKeepsTheList() {
    Fixture f;
    f.writeFile(QStringLiteral("BuyerComments.txt"), "b\r\na\r\n");
    BuySell_Click(f.t.ctx, f.st, 0);
    // The file's place is taken by a folder: no file can be written there.
    const QString path = f.t.ctx.paths.file(QStringLiteral("BuyerComments.txt"));
    // The swap comes after the load, so only the write fails. The inner folder keeps the place
    // from being empty, so a plain remove can't clear it.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/keep")));
    DelFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.st.FBComments, (QStringList{"a", "b"}));
    QCOMPARE(f.st.FBCommentsIndex, 0);
    QCOMPARE(f.st.FBMsgLab.text(),
             QStringLiteral("Comment Not Deleted - A folder is in the place of \"BuyerComments.txt\""));
}

// The counterpart for adding: the file can't take the accepted text, so the list must not show it.
// The reason goes into FBMsgLab, not into a message box.
void TestFeedback::addFailingWriteKeepsTheList() {
    Fixture f;
    f.writeFile(QStringLiteral("SellerComments.txt"), "b\r\na\r\n");
    BuySell_Click(f.t.ctx, f.st, 1);
    const QString path = f.t.ctx.paths.file(QStringLiteral("SellerComments.txt"));
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/keep")));
    f.t.dialogs.inputs = {QStringLiteral("new one")};
    AddFBCom_Click(f.t.ctx, f.st);
    QCOMPARE(f.st.FBComments, (QStringList{"a", "b"}));
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QCOMPARE(f.st.FBMsgLab.text(),
             QStringLiteral("Comment Not Saved - A folder is in the place of \"SellerComments.txt\""));
}

void TestFeedback::commentOnAFullDiskIsSaid() {
    Fixture f;
    OpLog::Open(f.t.ctx);
    QByteArray old;
    // 60 lines of 80 letters and two line-end bytes make 4920 bytes, above the 4096 limit set
    // below; the new entry's 15 bytes would make 4935. The file is written before the limit
    // applies.
    for (int i = 0; i < 60; ++i)
        old += QByteArray(80, char('a' + i % 26)) + "\r\n";
    f.writeFile(QStringLiteral("BuyerComments.txt"), old);
    BuySell_Click(f.t.ctx, f.st, 0);
    const QString path = f.t.ctx.paths.file(QStringLiteral("BuyerComments.txt"));
    {
        // Room for the log's lines, none for the longer comment file.
        WriteFault full(QStringLiteral("full"), path, 4096);
        f.t.dialogs.inputs = {QStringLiteral("a new comment")};
        AddFBCom_Click(f.t.ctx, f.st);
        QVERIFY2(f.st.FBMsgLab.text().startsWith(QStringLiteral("Comment Not Saved - ")),
                 qPrintable(f.st.FBMsgLab.text()));
        // The old file must be complete: the failed write may not leave a shortened one in its
        // place.
        QCOMPARE(f.readFile(QStringLiteral("BuyerComments.txt")), old);
        QVERIFY(!f.st.FBComments.contains(QStringLiteral("a new comment")));
    }
    // The block has ended, and the fault with it, before the log is read; the log must hold the
    // same text as the label.
    QFile log(OpLog::FilePath(f.t.ctx));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains(" - " + f.st.FBMsgLab.text().toUtf8()));
    OpLog::Close(f.t.ctx);
}

// The guiless main makes a QCoreApplication, so no display is needed. The moc file is included at
// the end because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFeedback)
#include "tst_feedback.moc"
