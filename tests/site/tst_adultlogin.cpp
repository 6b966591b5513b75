/*
 * Tests the sign-in that opens mature items: knowing the Adult Login page by its title, reading
 * the key that the welcome page holds for a user, and the exchange of three requests, which are
 * the sign-in page, the sign-in post and the confirmation with that key. Most exchanges run
 * against the mock site in LocalSite, whose recorded requests are compared with what should have
 * gone out. A user must be known both to the site and to the stored passwords before signing in.
 * ITCAdultLogin reports through AdultResult, the status line and the log, so tests clear
 * AdultResult before the call and read it afterwards.
 */
#include "LocalSite.h"
#include "PageChannelProbe.h"
#include "TestContext.h"
#include "TinyHttpServer.h"
#include "bidding/BidPage.h"
#include "platform/TransferChannel.h"
#include "site/AdultLogin.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/SignIn.h"
#include "site/SiteHosts.h"
#include "site/SiteSession.h"
#include "site/StoredPasswords.h"

#include <QDateTime>
#include <QTest>

namespace {
// These are the status line's texts. The log has the same words without the dots, so the tests
// write the log lines out separately.
const QString kInitiated = QStringLiteral("Adult Signin Initiated....");
const QString kSucceeded = QStringLiteral("Adult Signin Succeeded....");
const QString kFailed = QStringLiteral("Adult Signin Failed....");

// Cuts off what stands before the first " - " of each line, so the events compare without their
// time stamps: "<time> - Adult Signin Failed" gives " - Adult Signin Failed". A line without that
// mark is kept whole, since mid() with -1 starts at the beginning.
QStringList logEvents(const QString& log) {
    QStringList out;
    for (const QString& line : log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.mid(line.indexOf(QStringLiteral(" - ")));
    return out;
}

// The expected return address, already percent-encoded. arg() fills the lowest-numbered marker,
// which is %1 for the port, and leaves escapes such as %2F and %3A alone. A second arg() call
// would take the %2 of %2F for its marker, so add further values some other way.
QString returnAddress(const LocalSite& s) {
    return QStringLiteral(
               "http%3A%2F%2F127.0.0.1:%1%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D"
               "%7B_pass_%7D%26userid%3D")
        .arg(s.site.port());
}

void addMatureItem(LocalSite& s, const QString& item) {
    MockAuction a;
    a.item = item;
    a.title = QStringLiteral("Vintage pin-up calendar");
    a.seller = QStringLiteral("collector");
    // One hour ahead of the real clock (3600 * 1000 ms), so the auction is still running when its
    // page is fetched.
    a.endUtcMs = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    a.mature = true;
    s.site.addAuction(a);
}

QString itemUrl(LocalSite& s, const QString& item) {
    // Built through SiteHosts, so the address follows whatever host the context has set for item
    // pages, here the local site.
    return SiteHosts::url(s.ctx(), SiteHost::ItemPage,
                          QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") +
                              General::URLEncode(item));
}

// A user known to the site with the same password stored here.
void addUser(LocalSite& s, const QString& user, const QString& password) {
    s.site.addUser(user, password);
    // A QVERIFY that fails in a helper leaves only the helper: the test is marked as failed, but
    // the caller goes on to its next line.
    QVERIFY(General::StoreUserPass(s.ctx(), user, password));
}
} // namespace

class TestAdultLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleCheck_data();
    void titleCheck();
    void passKey_data();
    void passKey();

    void returnAddressNamesHttpOnTheHttpsHost();
    void theKeyGoesOutFormEncoded();
    void signInAndRetry();
    void theBidUserIsSignedIn();
    void failures_data();
    void failures();
    void outcomes_data();
    void outcomes();
};

// The title may hold a little more than the 11 characters of "Adult Login". With ":)" or a line
// break it has 13 and passes; with " :)" it has 14 and does not. The words must stand between an
// opening tag and a closing tag after it, in any letter case.
void TestAdultLogin::titleCheck_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("mature");
    QTest::newRow("the title") << "<html><head><title>Adult Login</title></head>" << true;
    QTest::newRow("other letter case") << "<HTML><TITLE>adult LOGIN</TITLE>" << true;
    QTest::newRow("line break after the tag") << "<title>\r\nAdult Login</title>" << true;
    QTest::newRow("two characters more") << "<title>Adult Login:)</title>" << true;
    QTest::newRow("three characters more") << "<title>Adult Login :)</title>" << false;
    QTest::newRow("only in the body") << "<title>eBay</title><body>Adult Login</body>" << false;
    QTest::newRow("no title") << "<body>Adult Login</body>" << false;
    QTest::newRow("no closing tag") << "<title>Adult Login" << false;
    QTest::newRow("closing tag first") << "</title>Adult Login<title>" << false;
    QTest::newRow("empty title") << "<title>\r\n</title>" << false;
    QTest::newRow("empty page") << QString() << false;
}

// Uses the overload that takes only the page; the sign-in tests below call the one that also takes
// the context.
void TestAdultLogin::titleCheck() {
    QFETCH(QString, page);
    QFETCH(bool, mature);
    QCOMPARE(ChkAdultLoginTitle(page), mature);
}

// The key is the value of the password field that follows the user's name. Blanks and line breaks
// around it, inside or outside the quotes, do not belong to it. A page that breaks off or lacks a
// part gives an empty key, not the rest of the page.
void TestAdultLogin::passKey_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("key");
    // Written "Bob" while the test asks for "bob", so the rows built on it also depend on the name
    // being found in any letter case.
    const QString user = QStringLiteral("<input name=\"userid\" value=\"Bob\">");
    QTest::newRow("quoted, blanks around the equals sign")
        << user + "<input name=\"password\" value  =  \"  K1  \">"
        << "K1";
    QTest::newRow("unquoted") << user + "<input name=password value= K2 >"
                              << "K2";
    QTest::newRow("user in other letter case") << "<b>BOB</b><input name=password value=\"K3\">"
                                               << "K3";
    QTest::newRow("line break before the quote") << user + "<input name=password value=\r\n\"K4\">"
                                                 << "K4";
    QTest::newRow("white space inside the quotes") << user + "<input name=password value=\"\tK5\r\n\">"
                                                   << "K5";
    // The password field stands before the name here: the search goes forward from the user, so a
    // field ahead of it is not taken.
    QTest::newRow("no password after the user") << "<input name=password value=\"K\">" + user << "";
    QTest::newRow("user missing") << "<input name=password value=\"K\">"
                                  << "";
    QTest::newRow("no value") << user + "<input name=password>"
                              << "";
    QTest::newRow("no equals sign") << user + "<input name=password value>"
                                    << "";
    QTest::newRow("no closing quote") << user + "<input name=password value=\"K"
                                      << "";
    QTest::newRow("no closing bracket") << user + "<input name=password value=K"
                                        << "";
}

void TestAdultLogin::passKey() {
    QFETCH(QString, page);
    QFETCH(QString, key);
    QCOMPARE(GetAdultPassKey(page, QStringLiteral("bob")), key);
}

void TestAdultLogin::returnAddressNamesHttpOnTheHttpsHost() {
    TestContext t;
    TestSite::forgetAll(t.ctx);
    // A precondition: the http in the expected address proves something only while the host itself
    // is on https.
    QVERIFY(SiteHosts::address(t.ctx, SiteHost::Cgi).startsWith(QLatin1String("https://")));
    QCOMPARE(
        AdultReturnAddress(t.ctx),
        QStringLiteral("http%3A%2F%2Fcgi.ebay.com%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D"
                       "%7B_pass_%7D%26userid%3D"));
}

void TestAdultLogin::theKeyGoesOutFormEncoded() {
    LocalSite s;
    TinyHttpServer server;
    // Sends the Cgi host's requests to this small server, which can answer with a key of the
    // test's choosing.
    SiteHosts::setAddress(s.ctx(), SiteHost::Cgi, server.url(QString()));
    QVERIFY(General::StoreUserPass(s.ctx(), QStringLiteral("a&b"), QStringLiteral("pw")));
    // The requests share one path, so the start of the body tells them apart. The first has
    // neither command in its body and gets the plain sign-in page.
    server.route("/aw-cgi/eBayISAPI.dll", [](const TinyHttpServer::Request& r) {
        if (r.body.startsWith("MfcISAPICommand=SignInWelcome"))
            return htmlReply("<input name=userid value=\"a&b\"><input name=password value=\"k+1 &=2\">");
        if (r.body.startsWith("MfcISAPICommand=AdultLogin"))
            return htmlReply("<p>Your information has been verified.</p>");
        return htmlReply("<p>Sign in</p>");
    });
    s.items().AdultResult.clear();
    ITCAdultLogin(s.ctx(), QStringLiteral("a&b"));
    QCOMPARE(s.items().AdultResult, QStringLiteral("Yes"));
    QCOMPARE(server.requests.size(), 3);
    QVERIFY(server.requests[1].body.contains("&userid=a%26b&pass=pw"));
    // The key "k+1 &=2" must go out as k%2B1+%26%3D2: plus becomes %2B, the blank a plus, & %26
    // and = %3D. Sent raw, its & would begin a new field and the site would read a shorter key.
    QCOMPARE(server.requests[2].body,
             QByteArray("MfcISAPICommand=AdultLogin&userid=a%26b&password=k%2B1+%26%3D2"));
}

void TestAdultLogin::signInAndRetry() {
    LocalSite s;
    addMatureItem(s, QStringLiteral("5001"));
    // Made of characters that mean something in a form body. The post below must carry it as
    // x+y%26z%3D%25%2B: blank to plus, & to %26, = to %3D, % to %25 and + to %2B.
    const QString password = QStringLiteral("x y&z=%+");
    addUser(s, QStringLiteral("ann"), password);
    s.ctx().settings.CurrentUser = QStringLiteral("ann");

    // The same address is fetched before and after the sign-in: first it brings the login page,
    // later the item.
    const QString first = PageChannel::fetch(s.ctx(), PageRequest(itemUrl(s, QStringLiteral("5001"))));
    QVERIFY(ChkAdultLoginTitle(s.ctx(), first));

    s.items().AdultResult.clear();
    // No user is named, so CurrentUser, "ann", is signed in.
    ITCAdultLogin(s.ctx());
    QCOMPARE(s.items().AdultResult, QStringLiteral("Yes"));
    QCOMPARE(s.statusTexts, (QStringList{kInitiated, kSucceeded}));
    QCOMPARE(logEvents(s.logText()), (QStringList{QStringLiteral(" - Adult Signin Initiated"),
                                                  QStringLiteral(" - Adult Signin Succeeded")}));
    QVERIFY(!s.ctx().site().DLBusy());

    const QList<MockRequest> pages = s.site.requests(MockPage::SignInPage);
    QCOMPARE(pages.size(), 1);
    // Compared undecoded, as decoding would hide a return address that was encoded twice or not at
    // all.
    QCOMPARE(QString::fromLatin1(pages[0].rawQuery), QStringLiteral("SignIn&UsingSSL=0&pUserId=&ru=") +
                                                         returnAddress(s) +
                                                         QStringLiteral("&pp=pass&pageType=94&i1=0"));
    const QList<MockRequest> posts = s.site.requests(MockPage::SignInPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(QString::fromLatin1(posts[0].body),
             QStringLiteral("MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=") +
                 returnAddress(s) +
                 QStringLiteral("&pp=pass&pa1=&pa2=&pa3=&i1=0&pageType=94&userid=ann&pass=x+y%26z%3D%25%2B"));
    const QList<MockRequest> confirms = s.site.requests(MockPage::MatureConfirm);
    QCOMPARE(confirms.size(), 1);
    QVERIFY(confirms[0].body.startsWith("MfcISAPICommand=AdultLogin&userid=ann&password="));
    // This field carries the key read from the welcome page, not the user's password. The mock
    // site chooses it, so the test asks only that it is there.
    QVERIFY(!confirms[0].value(QStringLiteral("password")).isEmpty());

    const QString again = PageChannel::fetch(s.ctx(), PageRequest(itemUrl(s, QStringLiteral("5001"))));
    QVERIFY(!ChkAdultLoginTitle(s.ctx(), again));
    QVERIFY(again.contains(QLatin1String("Vintage pin-up calendar")));
    // The password must not turn up in anything a user may see or pass on: the log, the status
    // texts or the page text.
    for (const QString& where : QStringList{s.logText(), s.statusTexts.join('\n'), s.ctx().site().PageText()})
        QVERIFY(!where.contains(password));
}

void TestAdultLogin::theBidUserIsSignedIn() {
    LocalSite s;
    addMatureItem(s, QStringLiteral("5002"));
    addUser(s, QStringLiteral("ann"), QStringLiteral("ann pw"));
    addUser(s, QStringLiteral("bob"), QStringLiteral("bob pw"));
    // The current user differs from the bidder on purpose: a sign-in that fell back on CurrentUser
    // would post ann's name and password.
    s.ctx().settings.CurrentUser = QStringLiteral("ann");
    QVERIFY(General::BidSignIn(s.ctx(), QStringLiteral("bob")));

    TransferChannel& itc1 = *s.ctx().bidding.ITC1;
    const QString review = SiteHosts::url(
        s.ctx(), SiteHost::Bid,
        QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=5002&maxbid=9%2E00&quant=1"));
    // Fetches the bid review on ITC1 as bob, keeping the pump running for up to five seconds until
    // the reply is in. If the request cannot start, the result is an empty string, which the title
    // check does not take for a login page.
    const auto onItc1 = [&] {
        if (!itc1.get(review, QStringLiteral("bob"))) return QString();
        s.pump.waitUntil([&] { return !itc1.stillExecuting(); }, 5000);
        return itc1.replyText();
    };

    QVERIFY(ChkAdultLoginTitle(s.ctx(), onItc1()));
    s.items().AdultResult.clear();
    ITCAdultLogin(s.ctx(), QStringLiteral("bob"));
    QCOMPARE(s.items().AdultResult, QStringLiteral("Yes"));
    QCOMPARE(s.site.requests(MockPage::MatureConfirm).last().value(QStringLiteral("userid")),
             QStringLiteral("bob"));
    QCOMPARE(s.site.requests(MockPage::SignInPost).last().value(QStringLiteral("pass")),
             QStringLiteral("bob pw"));

    const QString page = onItc1();
    QVERIFY(!ChkAdultLoginTitle(s.ctx(), page));
    // An empty reply would pass the title check above; finding both keys proves that the real
    // review page came.
    QVERIFY(!FindBidKey(s.ctx(), page).isEmpty());
    QVERIFY(!FindPassKey(s.ctx(), page).isEmpty());
    // The last review is the one made after the sign-in. It carries tqmature, so what the sign-in
    // gained also goes out on the channel used for bidding.
    QVERIFY(s.site.requests(MockPage::BidReview).last().cookies.contains(QStringLiteral("tqmature")));
}

// The enums travel as int and are cast back in the test. The column confirms tells how far the
// exchange got: 0 when it stopped at the sign-in post, 1 when the confirmation was sent, whatever
// came of it.
void TestAdultLogin::failures_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("confirms");

    const auto none = int(MockFault::Kind::None);
    // The refusal is switched on by setSignInRefused, so this row needs no fault on the page.
    QTest::newRow("sign-in refused") << int(MockPage::SignInPost) << none << true << "No" << 0;
    QTest::newRow("sign-in reply stalls")
        << int(MockPage::SignInPost) << int(MockFault::Kind::Stall) << false << "No" << 0;
    QTest::newRow("sign-in reply cut off")
        << int(MockPage::SignInPost) << int(MockFault::Kind::Close) << false << "No" << 0;
    QTest::newRow("confirmation refused")
        << int(MockPage::MatureConfirm) << int(MockFault::Kind::HttpError) << false << "No" << 1;
    QTest::newRow("confirmation stalls")
        << int(MockPage::MatureConfirm) << int(MockFault::Kind::Stall) << false << "No" << 1;
    // The first reply is not read: its loss alone does not matter.
    QTest::newRow("first page lost") << int(MockPage::SignInPage) << int(MockFault::Kind::Close) << false
                                     << "Yes" << 1;
}

void TestAdultLogin::failures() {
    QFETCH(int, page);
    QFETCH(int, fault);
    QFETCH(bool, refused);
    QFETCH(QString, result);
    QFETCH(int, confirms);

    LocalSite s;
    addUser(s, QStringLiteral("ann"), QStringLiteral("pw"));
    s.ctx().settings.CurrentUser = QStringLiteral("ann");
    s.site.setSignInRefused(refused);
    // Each row fills the whole fault; the 403 is there for the row of kind HttpError.
    MockFault f;
    f.kind = MockFault::Kind(fault);
    f.status = 403;
    f.body = "<p>Forbidden</p>";
    s.site.setFault(MockPage(page), f);

    s.items().AdultResult.clear();
    ITCAdultLogin(s.ctx());
    QCOMPARE(s.items().AdultResult, result);
    const bool passed = result == QLatin1String("Yes");
    QCOMPARE(s.t.status.text(), passed ? kSucceeded : kFailed);
    QCOMPARE(logEvents(s.logText()).last(),
             passed ? QStringLiteral(" - Adult Signin Succeeded") : QStringLiteral(" - Adult Signin Failed"));
    QCOMPARE(s.site.requests(MockPage::MatureConfirm).size(), confirms);
    // After success and failure alike the channel must be free again and nothing still running. A
    // channel left held would make the next sign-in come back as Busy, as the outcomes test shows.
    QVERIFY(!s.ctx().site().DLBusy());
    QVERIFY(s.ctx().site().DLDone());
    QVERIFY(!s.ctx().site().ITCUpdate()->stillExecuting());
}

// The generated main() needs only the class declaration, so the slots defined below it are run as
// well.
QTEST_GUILESS_MAIN(TestAdultLogin)
void TestAdultLogin::outcomes_data() {
    // An empty holder means the channel is free; "sign-in" and "exchange" name what occupies it
    // before the call.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("log");
    const QString initiated = QStringLiteral(" - Adult Signin Initiated");
    QTest::newRow("passed") << "" << false << int(AdultOutcome::Passed)
                            << QStringList{initiated, QStringLiteral(" - Adult Signin Succeeded")};
    QTest::newRow("failed") << "" << true << int(AdultOutcome::Failed)
                            << QStringList{initiated, QStringLiteral(" - Adult Signin Failed")};
    // The channel held by the program itself: nothing sent, nothing said.
    QTest::newRow("another sign-in runs") << "sign-in" << false << int(AdultOutcome::Busy) << QStringList();
    QTest::newRow("an exchange is open") << "exchange" << false << int(AdultOutcome::Busy) << QStringList();
}

void TestAdultLogin::outcomes() {
    QFETCH(QString, holder);
    QFETCH(bool, refused);
    QFETCH(int, outcome);
    QFETCH(QStringList, log);
    LocalSite s;
    addUser(s, QStringLiteral("ann"), QStringLiteral("pw"));
    s.ctx().settings.CurrentUser = QStringLiteral("ann");
    s.site.setSignInRefused(refused);
    // Once filled, the scope holds the sign-in until the test ends. It is declared after s and so
    // released before the site and its context go.
    std::optional<PageChannel::SignInScope> other;
    if (holder == QLatin1String("sign-in")) other.emplace(s.ctx());
    PageChannelProbe::setExchangeOpen(s.ctx(), holder == QLatin1String("exchange"));

    QCOMPARE(int(AdultSignIn(s.ctx())), outcome);
    const QStringList events = logEvents(s.logText());
    // Checks only that the expected lines are present. The Busy rows expect none, so this loop
    // tests nothing for them and the block below does.
    for (const QString& line : log)
        QVERIFY2(events.contains(line), qPrintable(line));
    if (outcome == int(AdultOutcome::Busy)) {
        QVERIFY(events.isEmpty());
        QVERIFY(s.site.requestLog().isEmpty());
        QVERIFY(s.statusTexts.isEmpty());
    }
    // Holds for the Busy rows too, with the holder still in place: a call that was turned away
    // must not leave the busy flag up.
    QVERIFY(!s.ctx().site().DLBusy());
}

#include "tst_adultlogin.moc"
