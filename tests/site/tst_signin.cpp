#include "LocalSite.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "TestContext.h"
#include "bidding/BidPage.h"
#include "platform/Cp1252.h"
#include "platform/NetworkSession.h"
#include "platform/TransferChannel.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SignIn.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"
#include "site/StoredPasswords.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The status texts end in four dots, while the log lines for the same two events have none, so the
// tests spell the log lines out separately.
const QString kInitiated = QStringLiteral("eBay Sign In Initiated....");
const QString kFailed = QStringLiteral("eBay Sign In Failed....");
const QString kUsers = QString::fromLatin1(Catalogue::Users::Section);
const QString kApp = QString::fromLatin1(kAppName);

QString storedValue(Context& ctx, const QString& user) {
    return ReadSetting(ctx, kApp, kUsers, user, "<none>");
}

// The log's lines without their dates.
QStringList logEvents(const QString& log) {
    // The cut is made at the first " - " and keeps it, so an event that has a second " - " in its
    // own text, as the refusal line with its reason does, stays whole.
    QStringList out;
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.mid(line.indexOf(QStringLiteral(" - ")));
    return out;
}

// Takes both values already encoded, so that each expectation is written out by hand and does not
// lean on URLEncode, the function under test. The result is compared as one string, which also
// fixes the order of the fields and the presence of the empty ones.
QString expectedForm(const QString& encodedUser, const QString& encodedPass) {
    return QStringLiteral("MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=&pp=&pa1=&pa2="
                          "&pa3=&i1=-1&pageType=-1&userid=") +
           encodedUser + QStringLiteral("&pass=") + encodedPass;
}

// Runs one exchange on a bid channel and gives back its reply text (empty when it failed).
// A request in the user's site session.
QString onBidChannel(LocalSite& s, TransferChannel& channel, const QString& url, const QString& body = {},
                     const QString& user = QStringLiteral("bob")) {
    // The body decides the method: without one the request is a GET, with one it is a form post. A
    // post with an empty body cannot be made through this helper.
    const bool sent = body.isEmpty() ? channel.get(url, user) : channel.postForm(url, body, user);
    if (!sent) return {};
    // The transfer runs while the pump does, so the wait has to go through the pump. A transfer
    // still running when the limit is reached counts as failed.
    if (!s.pump.waitUntil([&] { return !channel.stillExecuting(); }, 5000)) return {};
    return channel.responseCode() == 0 ? channel.replyText() : QString();
}

MockAuction auctionEndingInAnHour(const QString& item, bool mature = false) {
    MockAuction a;
    a.item = item;
    a.title = QStringLiteral("Brass sextant");
    a.seller = QStringLiteral("oldsalt");
    // 3600 * 1000 is 3,600,000 ms, one hour ahead of the system clock, so the auction is still
    // open for the whole test.
    a.endUtcMs = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    // 500 cents is the 5.00 that the review page must name as the minimum when a bid of 1.00 is
    // tried.
    a.startCents = 500;
    a.mature = mature;
    return a;
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after. Both names must be changed together, or the test runs without its
// rows.
class TestSignIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void urlEncode_data();
    void urlEncode();

    void storedPasswordsRoundTrip_data();
    void storedPasswordsRoundTrip();
    void olderScrambledFormIsRead_data();
    void olderScrambledFormIsRead();
    void noOlderValueLooksProtected();
    void unreadableValuesGiveTheEmptyPassword();
    void savingAgainReplacesTheOlderForm();
    void aPasswordThatCannotBeProtectedIsNotStored();

    void signInEncodesEveryValue();
    void theSessionHoldsOnABidChannel();
    void signInRefused();
    void failedExchanges_data();
    void failedExchanges();
    void aSignInInsideAnotherExchangeFailsAtOnce();
};

void TestSignIn::urlEncode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << QString() << QString();
    // Holds both ends of the three ranges that pass through unchanged: a to z, A to Z and 0 to 9.
    QTest::newRow("letters and digits") << "azAZ09"
                                        << "azAZ09";
    QTest::newRow("blank") << " "
                           << "+";
    QTest::newRow("ampersand") << "&"
                               << "%26";
    QTest::newRow("plus") << "+"
                          << "%2B";
    QTest::newRow("percent") << "%"
                             << "%25";
    QTest::newRow("equals") << "="
                            << "%3D";
    QTest::newRow("tab") << "\t"
                         << "%09";
    QTest::newRow("line break") << "\r\n"
                                << "%0D%0A";
    // These four are encoded as well, although common URL encoders leave some of them alone.
    // Swapping in a library encoder would therefore change what is sent.
    QTest::newRow("minus underscore point star") << "-_.*"
                                                 << "%2D%5F%2E%2A";
    QTest::newRow("slash query hash") << "/?#"
                                      << "%2F%3F%23";
    // One escape for each letter shows that the bytes are those of code page 1252; UTF-8 would
    // give two for each, such as %C3%A9 for the first.
    QTest::newRow("letters with accents") << QStringLiteral("éüÄñ") << "%E9%FC%C4%F1";
    // The euro sign is the single byte 0x80 in code page 1252. The digit after it stays plain, so
    // %805 is %80 followed by 5.
    QTest::newRow("euro sign") << QStringLiteral("€5") << "%805";
    // A character without a byte in the code page becomes a numeric character reference, which is
    // then encoded itself: U+03A9 is 937, so &#937; turns into %26%23937%3B.
    QTest::newRow("outside the code page") << QStringLiteral("Ω") << "%26%23937%3B";
    // QString holds U+1F600 as two surrogates. They must be joined into one reference, 128512, and
    // not give two.
    QTest::newRow("beyond the basic plane") << QString::fromUcs4(U"\U0001F600") << "%26%23128512%3B";
    QTest::newRow("mixed") << "a b&c=d"
                           << "a+b%26c%3Dd";
}

void TestSignIn::urlEncode() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(General::URLEncode(text), encoded);
}

void TestSignIn::storedPasswordsRoundTrip_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "secret";
    QTest::newRow("form characters and blanks") << "a& + = % b";
    QTest::newRow("accents and euro") << QStringLiteral("pässwörd€");
    // These characters have no byte in code page 1252, so a password put through that code page on
    // its way to the store would not come back the same.
    QTest::newRow("outside the code page") << QStringLiteral("Ω漢字");
    // A typed password may itself begin with the marker. It must be protected like any other and
    // not be taken for a value that already is.
    QTest::newRow("starts like the marker") << "{DP}00";
}

void TestSignIn::storedPasswordsRoundTrip() {
    QFETCH(QString, password);
    TestContext t;
    QVERIFY(General::StoreUserPass(t.ctx, QStringLiteral("ann"), password));
    const QString stored = storedValue(t.ctx, QStringLiteral("ann"));
    // The marker is what tells a protected value from the older scrambled form when it is read
    // back.
    QVERIFY(stored.startsWith(QLatin1String("{DP}")));
    QVERIFY(!stored.contains(password));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("ann")), password);
    // Each protection is fresh: the same password never gives the same text twice.
    QVERIFY(General::EncodeUserPass(t.ctx, password) != stored);
}

// Each stored character is the password's character lowered by its shift, so reading adds the
// shift again. In the six letters row "a" (0x61) less 4 is "]" (0x5D), "b" less 1 is "a" and "c"
// less 3 is the backquote.
void TestSignIn::olderScrambledFormIsRead_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    // Shifts 4, 1, 3, 5, 2, then 4 again.
    QTest::newRow("six letters") << "]a`_cb"
                                 << "abcdef";
    QTest::newRow("accent") << QStringLiteral("å") << QStringLiteral("é");
    // "|" is 0x7C, and adding 4 gives 0x80, the euro sign in code page 1252. The shift works on
    // code page bytes, not on Unicode values.
    QTest::newRow("into the high range") << "|" << QStringLiteral("€");
    // The blank, 0x20, less 4 is the control character 0x1C, so a stored value may hold characters
    // that cannot be typed. "&" less 1 is "%".
    QTest::newRow("blank and ampersand") << QStringLiteral("\x1C%") << " &";
}

void TestSignIn::olderScrambledFormIsRead() {
    QFETCH(QString, stored);
    QFETCH(QString, password);
    TestContext t;
    QVERIFY(WriteSetting(t.ctx, kApp, kUsers, QStringLiteral("ann"), stored));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("ann")), password);
    // Scrambling must give back exactly the stored text, because other tests use scramble to set
    // up values in the older form.
    QCOMPARE(ScrambledPass::scramble(password), stored);
}

void TestSignIn::noOlderValueLooksProtected() {
    // Whatever a user could type first, its scrambled form never begins with the marker's "{".
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        // The first shift is 4 and "{" is 0x7B, so 0x7F is the one byte that would scramble to
        // "{". It is the delete control character, which cannot be typed into a password, and is
        // left out for that reason.
        if (byte == 0x7F) continue;
        const QString first = ScrambledPass::scramble(Cp1252::decode(QByteArray(1, char(byte))));
        QVERIFY2(first != QLatin1String("{"), qPrintable(QString::number(byte)));
    }
}

void TestSignIn::unreadableValuesGiveTheEmptyPassword() {
    TestContext t;
    // Three cases that hold nothing usable: no setting at all, a setting that is empty, and one
    // that has the marker but no hex digits after it. All read as the empty password.
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("nobody")), QString());
    QVERIFY(WriteSetting(t.ctx, kApp, kUsers, QStringLiteral("empty"), QString()));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("empty")), QString());
    QVERIFY(WriteSetting(t.ctx, kApp, kUsers, QStringLiteral("garbled"), QStringLiteral("{DP}not hex")));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("garbled")), QString());

    // Protected under another user's key.
    QTemporaryDir elsewhere;
    // A protector on a folder of its own has a key of its own. The value it makes is well formed
    // and correctly marked, so reading it fails at the key and not at the format.
    Protector other(elsewhere.path());
    QVERIFY(WriteSetting(t.ctx, kApp, kUsers, QStringLiteral("foreign"),
                         QStringLiteral("{DP}") + other.protect(QByteArrayLiteral("theirs"))));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("foreign")), QString());

    // Starts as false so that the call has to set it. An empty password encodes to an empty text
    // and counts as success, so callers must look at the flag, not at the text, to notice a
    // failure.
    bool ok = false;
    QCOMPARE(General::EncodeUserPass(t.ctx, QString(), &ok), QString());
    QVERIFY(ok);
}

void TestSignIn::savingAgainReplacesTheOlderForm() {
    TestContext t;
    QVERIFY(WriteSetting(t.ctx, kApp, kUsers, QStringLiteral("ann"), ScrambledPass::scramble("old one")));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("ann")), QStringLiteral("old one"));
    // Reading and saving the same password is enough to move a user from the scrambled form to the
    // protected one; the password itself stays as it was.
    QVERIFY(General::StoreUserPass(t.ctx, QStringLiteral("ann"), General::GetUserPass(t.ctx, "ann")));
    QVERIFY(storedValue(t.ctx, QStringLiteral("ann")).startsWith(QLatin1String("{DP}")));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("ann")), QStringLiteral("old one"));
}

void TestSignIn::aPasswordThatCannotBeProtectedIsNotStored() {
    TestContext t;
    // The key's folder would have to be made inside a file.
    QFile blocker(t.dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through an ordinary file, so the folder for the key cannot be created,
    // whatever rights the account running the test has.
    Protector broken(blocker.fileName() + QStringLiteral("/keys"));
    t.ctx.ports.protector = &broken;
    // Starts as true so that the call has to clear it. Together with the empty text this is the
    // opposite of the empty password, where the flag stays true.
    bool ok = true;
    QCOMPARE(General::EncodeUserPass(t.ctx, QStringLiteral("secret"), &ok), QString());
    QVERIFY(!ok);
    // An earlier value is put in place first, to show that a failed save leaves it alone. It is in
    // the scrambled form, which can still be read while the protector has no key.
    QVERIFY(WriteSetting(t.ctx, kApp, kUsers, QStringLiteral("ann"), ScrambledPass::scramble("kept")));
    QVERIFY(!General::StoreUserPass(t.ctx, QStringLiteral("ann"), QStringLiteral("secret")));
    QCOMPARE(General::GetUserPass(t.ctx, QStringLiteral("ann")), QStringLiteral("kept"));
}

void TestSignIn::signInEncodesEveryValue() {
    LocalSite s;
    // Both values hold characters with a meaning in a form. An unencoded "+" in the name would
    // reach the site as a blank, and an "&" in the password would end the field early.
    const QString user = QStringLiteral("ann+lee");
    const QString password = QStringLiteral("a& + = % b");
    s.site.addUser(user, password);
    QVERIFY(General::StoreUserPass(s.ctx(), user, password));

    QVERIFY(General::BidSignIn(s.ctx(), user));

    // The sign-in takes two requests: the sign-in page is fetched first, then the form is posted.
    const QList<MockRequest> pages = s.site.requests(MockPage::SignInPage);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].method, QStringLiteral("GET"));
    QCOMPARE(pages[0].path, QStringLiteral("/aw-cgi/eBayISAPI.dll"));
    QCOMPARE(pages[0].rawQuery, QByteArray("SignIn"));
    const QList<MockRequest> posts = s.site.requests(MockPage::SignInPost);
    QCOMPARE(posts.size(), 1);
    // The raw body is compared first, then the decoded field. The first fixes the exact bytes,
    // where each blank is "+" and the typed plus is %2B; the second shows that the site gets the
    // password back as it was stored.
    QCOMPARE(QString::fromLatin1(posts[0].body), expectedForm("ann%2Blee", "a%26+%2B+%3D+%25+b"));
    QCOMPARE(posts[0].value(QStringLiteral("pass")), password);

    QVERIFY(!s.ctx().site().DLBusy());
    QVERIFY(s.items().ScanPos > 0);
    QCOMPARE(s.t.status.text(), kInitiated);
    QCOMPARE(s.statusTexts, QStringList{kInitiated});
    const QString log = s.logText();
    QCOMPARE(logEvents(log), QStringList{QStringLiteral(" - eBay Sign In Initiated")});
    // Neither the password nor the start of its encoded form may turn up in the log, the status
    // texts or the page text that is kept after the exchange.
    for (const QString& where : QStringList{log, s.statusTexts.join('\n'), s.ctx().site().PageText()})
        QVERIFY(!where.contains(password) && !where.contains(QLatin1String("a%26")));
}

void TestSignIn::theSessionHoldsOnABidChannel() {
    LocalSite s;
    s.site.addAuction(auctionEndingInAnHour(QStringLiteral("4001")));
    s.site.addUser(QStringLiteral("bob"), QStringLiteral("pw bob"));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("bob"), QStringLiteral("pw bob")));
    QVERIFY(General::BidSignIn(s.ctx(), QStringLiteral("bob")));

    // This channel is not the one that signed in. What the two have in common is the user name
    // given with each request, and the session must follow that name.
    TransferChannel& itc1 = *s.ctx().bidding.ITC1;
    // Passes no body, so the review is asked for with a GET; the bid itself is posted further
    // down.
    const auto review = [&](const QString& maxBid) {
        return onBidChannel(s, itc1,
                            SiteHosts::url(s.ctx(), SiteHost::Bid,
                                           QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=") +
                                               General::URLEncode(QStringLiteral("4001")) +
                                               QStringLiteral("&maxbid=") + General::URLEncode(maxBid) +
                                               QStringLiteral("&quant=1")));
    };

    // Too low: the page states the minimum and carries no key.
    const QString low = review(QStringLiteral("1.00"));
    // 1.00 is below the start price of 500 cents, so the minimum read from the page is 5.00, and
    // the missing key leaves nothing to place a bid with.
    QCOMPARE(GetValMinBid(s.ctx(), low), QStringLiteral("5.00"));
    QCOMPARE(FindBidKey(s.ctx(), low), QString());

    const QString page = review(QStringLiteral("7.50"));
    const QList<MockRequest> reviews = s.site.requests(MockPage::BidReview);
    QCOMPARE(reviews.size(), 2);
    // The session cookie arriving with a request on the bid channel is the proof that the sign-in
    // carried over.
    QVERIFY(!reviews.last().cookies.value(QStringLiteral("tqsession")).isEmpty());
    const QString key = FindBidKey(s.ctx(), page);
    const QString pass = FindPassKey(s.ctx(), page);
    QVERIFY(!key.isEmpty());
    QVERIFY(!pass.isEmpty());
    // The page holds two separate values. If both searches found the same one, the form would
    // carry it twice.
    QVERIFY(key != pass);

    // The site takes the bid only with the two values it put in the review page.
    const QString form = QStringLiteral("MfcISAPICommand=MakeBid&item=4001&maxbid=") +
                         General::URLEncode(QStringLiteral("7.50")) +
                         QStringLiteral("&quant=1&userid=&key=") + General::URLEncode(key) +
                         QStringLiteral("&pass=") + General::URLEncode(pass) +
                         QStringLiteral("&javascriptenabled=1&mode=1&user=bob");
    const QString placed = onBidChannel(
        s, itc1, SiteHosts::url(s.ctx(), SiteHost::Bid, QStringLiteral("/ws/eBayISAPI.dll")), form);
    QVERIFY2(placed.contains(QLatin1String("has been received")), qPrintable(placed));
}

void TestSignIn::signInRefused() {
    LocalSite s;
    // The account and the stored password differ on purpose, so the form is sent normally and it
    // is the site that says no.
    s.site.addUser(QStringLiteral("ann"), QStringLiteral("right"));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("ann"), QStringLiteral("wrong")));
    QVERIFY(!General::BidSignIn(s.ctx(), QStringLiteral("ann")));
    // Told with the site's reason, and the user's cookies emptied.
    const QString refused = QStringLiteral(
        "eBay Sign In Failed for User \"ann\" - The User ID or password you entered is not valid.");
    QCOMPARE(s.t.status.text(), refused);
    QCOMPARE(logEvents(s.logText()),
             (QStringList{QStringLiteral(" - eBay Sign In Initiated"),
                          QStringLiteral(" - eBay Sign In Failed"), QStringLiteral(" - ") + refused}));
    QVERIFY(s.ctx().network().cookiesOf(QStringLiteral("ann")).isEmpty());
    QVERIFY(!SiteSession::good(s.ctx(), QStringLiteral("ann")));
    // The refusal leaves a pause on record, but BidSignIn does not hold itself to it: the last
    // call of this test comes straight after another refusal and still goes through. Callers that
    // want the pause kept have to ask mayTry themselves.
    QVERIFY(!SiteSession::mayTry(s.ctx(), QStringLiteral("ann")));
    QVERIFY(!s.ctx().site().DLBusy());

    // The right password, but the site refuses every sign-in.
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("ann"), QStringLiteral("right")));
    // From here the password is right, so the next failure comes from the site's switch alone, and
    // the success after it shows that earlier refusals do not block a good sign-in.
    s.site.setSignInRefused(true);
    QVERIFY(!General::BidSignIn(s.ctx(), QStringLiteral("ann")));
    s.site.setSignInRefused(false);
    QVERIFY(General::BidSignIn(s.ctx(), QStringLiteral("ann")));
}

// Each row names the page that is disturbed and how. The posts column follows from it: a fault on
// the sign-in page stops the exchange before the form goes out, giving 0, while a fault on the
// form's reply comes after it was sent, giving 1.
void TestSignIn::failedExchanges_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("unresolvable");
    QTest::addColumn<bool>("storePassword");
    QTest::addColumn<int>("posts");
    QTest::addColumn<QStringList>("statuses");

    const auto none = int(MockFault::Kind::None);
    const auto page = int(MockPage::SignInPage);
    const auto post = int(MockPage::SignInPost);
    const QStringList plain{kInitiated, kFailed};
    QTest::newRow("sign-in page cut off")
        << page << int(MockFault::Kind::Close) << false << true << 0 << plain;
    QTest::newRow("sign-in page stalls")
        << page << int(MockFault::Kind::Stall) << false << true << 0 << plain;
    QTest::newRow("sign-in page empty") << page << int(MockFault::Kind::Empty) << false << true << 0 << plain;
    QTest::newRow("form reply stalls") << post << int(MockFault::Kind::Stall) << false << true << 1 << plain;
    QTest::newRow("form reply empty") << post << int(MockFault::Kind::Empty) << false << true << 1 << plain;
    QTest::newRow("form reply is an error page")
        << post << int(MockFault::Kind::HttpError) << false << true << 1 << plain;
    // No fault here: a user without a stored password is still signed in, with an empty one. The
    // site's refusal then adds a third status text with its reason.
    QTest::newRow("no password stored")
        << page << none << false << false << 1
        << QStringList{kInitiated, kFailed,
                       QStringLiteral("eBay Sign In Failed for User \"ann\" - The User ID or password you "
                                      "entered is not valid.")};
    // The name ends in .invalid, which is reserved and never resolves, so the failure needs no
    // particular network. Its own message comes between the two usual ones.
    QTest::newRow("host does not resolve")
        << page << none << true << true << 0
        << QStringList{kInitiated, QStringLiteral("Error! No Internet Connection!"), kFailed};
}

void TestSignIn::failedExchanges() {
    QFETCH(int, page);
    QFETCH(int, fault);
    QFETCH(bool, unresolvable);
    QFETCH(bool, storePassword);
    QFETCH(int, posts);
    QFETCH(QStringList, statuses);

    LocalSite s;
    s.site.addUser(QStringLiteral("ann"), QStringLiteral("pw"));
    if (storePassword) QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("ann"), QStringLiteral("pw")));
    MockFault f;
    f.kind = MockFault::Kind(fault);
    f.body = "<p>Server busy</p>";
    // Set for the rows without a fault too; the kind None leaves the page as it is.
    s.site.setFault(MockPage(page), f);
    if (unresolvable)
        SiteHosts::setAddress(s.ctx(), SiteHost::SignIn, QStringLiteral("http://signin.invalid"));

    QVERIFY(!General::BidSignIn(s.ctx(), QStringLiteral("ann")));
    QCOMPARE(s.statusTexts, statuses);
    // Just the first two events are compared, because a refusal adds a line of its own after them.
    QCOMPARE(logEvents(s.logText()).mid(0, 2), (QStringList{QStringLiteral(" - eBay Sign In Initiated"),
                                                            QStringLiteral(" - eBay Sign In Failed")}));
    QCOMPARE(s.site.requests(MockPage::SignInPost).size(), posts);
    if (!storePassword) QVERIFY(s.site.requests(MockPage::SignInPost)[0].body.endsWith("&userid=ann&pass="));
    // However the exchange ended, the page channel must be free again: not busy, marked done,
    // nothing executing and no exchange open. A channel left busy would make later sign-ins fail
    // at once.
    QVERIFY(!s.ctx().site().DLBusy());
    QVERIFY(s.ctx().site().DLDone());
    QVERIFY(!s.ctx().site().ITCUpdate()->stillExecuting());
    QVERIFY(!s.ctx().site().PageExchangeOpen());
}

void TestSignIn::aSignInInsideAnotherExchangeFailsAtOnce() {
    LocalSite s;
    s.site.addAuction(auctionEndingInAnHour(QStringLiteral("4002")));
    s.site.addUser(QStringLiteral("ann"), QStringLiteral("pw"));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("ann"), QStringLiteral("pw")));
    // The slow item page keeps the outer exchange open long enough for the timer below to fire
    // within it.
    s.site.setFault(MockPage::ViewItem, MockFault::slow(150, 1));

    // Both flags start at the value that fails the checks, so the test cannot pass if the timer
    // never ran.
    bool nested = true;
    bool busyAfterNested = false;
    PumpTimer tick(s.pump, 10, [&] {
        // Waits until the site has seen the item request, so the sign-in surely falls inside the
        // outer exchange and not before it.
        if (s.site.requests(MockPage::ViewItem).isEmpty()) return;
        // Switched off before the sign-in, so that it is tried once even if the pump runs again
        // inside it.
        tick.setEnabled(false);
        nested = General::BidSignIn(s.ctx(), QStringLiteral("ann"));
        busyAfterNested = s.ctx().site().DLBusy();
    });
    tick.setEnabled(true);

    QString outer;
    {
        // The lease marks the page channel as taken until the end of this block. That is why the
        // busy state is noted inside the timer, and the free state is checked only after the
        // block.
        PageChannel::Lease busy(s.ctx());
        outer = PageChannel::fetch(
            s.ctx(), PageRequest(SiteHosts::url(
                         s.ctx(), SiteHost::ItemPage,
                         QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=4002"))));
    }
    QVERIFY(!nested);
    QVERIFY(busyAfterNested);
    QVERIFY(!s.ctx().site().DLBusy());
    // The outer page must arrive complete: the sign-in that was turned away may not disturb the
    // exchange it came in on.
    QVERIFY(outer.contains(QLatin1String("Brass sextant")));
    // Nothing of it was sent or said: the page channel was another's.
    QCOMPARE(s.site.requests(MockPage::SignInPage).size(), 0);
    QVERIFY(!s.logText().contains(QLatin1String("eBay Sign In")));
}

// Starts the tests without a GUI. The moc file has to be included after it because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"
