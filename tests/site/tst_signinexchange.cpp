/*
 * Runs the bid, mature and feedback sign-ins against the local site and checks that they send the
 * right requests and leave the same session record for the same reply. Fixture prepares the
 * account, the stored password and the current user, setReply chooses how the site answers, and
 * signIn calls the kind under test. The clock is a fake one, so a pause is passed by advancing it.
 * The pause tests first let a sign-in fail and then put the site right again, so a later attempt
 * that sends nothing can be due to the record alone.
 */
#include "LocalSite.h"
#include "TestContext.h"
#include "feedback/Feedback.h"
#include "platform/NetworkSession.h"
#include "site/AdultLogin.h"
#include "site/SignIn.h"
#include "site/SignInExchange.h"
#include "site/SiteSession.h"
#include "site/StoredPasswords.h"

#include <QTest>

namespace {

const QString kUser = QStringLiteral("ann");
const QString kPassword = QStringLiteral("x y&z=%+");
// Written out by hand from the password: the blank gives "+", "&" %26, "=" %3D, "%" %25 and the
// typed plus %2B.
const QString kEncodedPassword = QStringLiteral("x+y%26z%3D%25%2B");
const QString kReason = QStringLiteral("The User ID or password you entered is not valid.");

enum class Who { Bid, Mature, Feedback };
enum class Reply { Welcome, RefusalWithReason, RefusalWithoutReason, Empty, ServerError };
using Reading = SignInExchange::Reading;

// The site's sign-in page without an error element: a refusal that gives no reason.
const QByteArray kPlainSignInPage =
    "<html><head><title>eBay Sign In</title></head><body>\r\n"
    "<form method=\"post\" action=\"/aw-cgi/eBayISAPI.dll\">\r\n"
    "<input type=\"hidden\" name=\"MfcISAPICommand\" value=\"SignInWelcome\">\r\n"
    "<p>User ID <input type=\"text\" name=\"userid\"></p>\r\n"
    "<p>Password <input type=\"password\" name=\"pass\"></p>\r\n"
    "</form></body></html>\r\n";

// The address is already encoded, apart from the colon before the port, and sits inside another
// query. arg() would also take %2F or %3A for place markers, but it replaces just the lowest
// number, here %1. A second arg() call would damage the text.
QString returnAddress(const LocalSite& s) {
    return QStringLiteral(
               "http%3A%2F%2F127.0.0.1:%1%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D"
               "%7B_pass_%7D%26userid%3D")
        .arg(s.site.port());
}

// The bid and feedback sign-ins open the bare page. The mature one already names its return
// address here, and repeats the same values in the form it posts.
QString firstQuery(const LocalSite& s, Who who) {
    if (who != Who::Mature) return QStringLiteral("SignIn");
    return QStringLiteral("SignIn&UsingSSL=0&pUserId=&ru=") + returnAddress(s) +
           QStringLiteral("&pp=pass&pageType=94&i1=0");
}

QString expectedForm(const LocalSite& s, Who who) {
    // The mature form differs from the others in the return address, pp, i1 and pageType; the
    // rest, including the order of the fields, is shared.
    if (who == Who::Mature)
        return QStringLiteral("MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=") +
               returnAddress(s) +
               QStringLiteral("&pp=pass&pa1=&pa2=&pa3=&i1=0&pageType=94&userid=ann&pass=") + kEncodedPassword;
    return QStringLiteral("MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=&pp=&pa1=&pa2="
                          "&pa3=&i1=-1&pageType=-1&userid=ann&pass=") +
           kEncodedPassword;
}

// Runs the sign-in of the kind for ann; true when its caller counted it a success.
bool signIn(LocalSite& s, Who who, Feedback::State& st) {
    switch (who) {
    case Who::Bid:
        return General::BidSignIn(s.ctx(), kUser);
    case Who::Mature:
        return AdultSignInAnswered(s.ctx(), kUser);
    case Who::Feedback:
        // No user name is handed over here, yet the form must carry ann as for the other two.
        // Fixture puts that name into the settings as the current user.
        return Feedback::EBaySignIn(s.ctx(), st);
    }
    // Not reached for the three kinds. It gives a defined result for a number from a test table
    // that matches none of them.
    return false;
}

struct Fixture {
    Fixture() {
        s.site.addUser(kUser, kPassword);
        General::StoreUserPass(s.ctx(), kUser, kPassword);
        s.ctx().settings.CurrentUser = kUser;
    }
    // Members are built before the constructor's body runs, so the site is up when the body adds
    // the account and stores the password.
    LocalSite s{LocalSite::Time::Fake};
    Feedback::State st;
};

void setReply(LocalSite& s, Reply reply) {
    switch (reply) {
    // The site accepts the right password by itself, so nothing has to be arranged.
    case Reply::Welcome:
        break;
    case Reply::RefusalWithReason:
        s.site.setSignInRefused(true);
        break;
    case Reply::RefusalWithoutReason:
        // The fault is used here to serve a chosen page with status 200. The refusal then has to
        // be recognised from the page, since the status says nothing.
        s.site.setFault(MockPage::SignInPost, MockFault::error(200, kPlainSignInPage));
        break;
    case Reply::Empty:
        s.site.setFault(MockPage::SignInPost, MockFault::empty());
        break;
    case Reply::ServerError:
        // Sent with a readable page on purpose: the 503 must count as no page although there is
        // text to read.
        s.site.setFault(MockPage::SignInPost,
                        MockFault::error(503, "<html><p>Service Unavailable</p></html>"));
        break;
    }
}

QString refusalLine(const QString& reason) {
    return QStringLiteral(" - eBay Sign In Failed for User \"ann\" - ") + reason;
}

} // namespace

class TestSignInExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replyReading_data();
    void replyReading();
    void everySignInRecordsItsReply_data();
    void everySignInRecordsItsReply();
    void feedbackInsideAPauseSendsNothing_data();
    void feedbackInsideAPauseSendsNothing();
    void matureInsideAPauseSendsNothing_data();
    void matureInsideAPauseSendsNothing();
    void aBidsMatureSignInTakesItsLastTry();
};

// The rows fix the order of the tests in read. An empty reply or a status of 408, 429 or 503 means
// no page, whatever else is given; after that a client error is a refusal even when the page was
// accepted; only then does the accepted flag decide.
void TestSignInExchange::replyReading_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("reading");
    const QString page = QStringLiteral("<p>a page</p>");
    QTest::newRow("accepted") << page << 200 << true << int(Reading::Welcomed);
    QTest::newRow("not accepted") << page << 200 << false << int(Reading::Refused);
    QTest::newRow("client error") << page << 403 << true << int(Reading::Refused);
    QTest::newRow("empty") << QString() << 200 << true << int(Reading::NoPage);
    QTest::newRow("no reply") << QString() << 0 << false << int(Reading::NoPage);
    QTest::newRow("server error") << page << 503 << false << int(Reading::NoPage);
    // Like 429, this is a client error by number but says nothing about the password. Reading it
    // as a refusal would bring the longer pause and empty the user's cookies.
    QTest::newRow("request time-out") << page << 408 << false << int(Reading::NoPage);
    QTest::newRow("too many requests") << page << 429 << false << int(Reading::NoPage);
}

void TestSignInExchange::replyReading() {
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(bool, accepted);
    QFETCH(int, reading);
    QCOMPARE(int(SignInExchange::read(reply, status, accepted)), reading);
}

void TestSignInExchange::everySignInRecordsItsReply_data() {
    QTest::addColumn<int>("who");
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("success");

    // Three kinds with five replies each make 15 rows, named like "bid, welcome".
    const struct {
        const char* name;
        Who who;
    } kinds[] = {{"bid", Who::Bid}, {"mature", Who::Mature}, {"feedback", Who::Feedback}};
    for (const auto& k : kinds) {
        // The feedback sign-in takes any page in reply; the others only their site's yes.
        const bool anyPage = k.who == Who::Feedback;
        // The return type is written out because a deduced one would drop the reference and try to
        // copy the row, which has to be filled in place.
        const auto row = [&](const char* reply) -> QTestData& {
            return QTest::addRow("%s, %s", k.name, reply);
        };
        row("welcome") << int(k.who) << int(Reply::Welcome) << int(Reading::Welcomed) << QString() << true;
        row("refusal with a reason") << int(k.who) << int(Reply::RefusalWithReason) << int(Reading::Refused)
                                     << kReason << anyPage;
        // Without an error element on the page there is no reason to quote, so the log gets this
        // fixed text.
        row("refusal without a reason")
            << int(k.who) << int(Reply::RefusalWithoutReason) << int(Reading::Refused)
            << QStringLiteral("Sign In Refused") << anyPage;
        // Here even feedback fails: it accepts any page, but an empty reply or a server error is
        // none.
        row("empty") << int(k.who) << int(Reply::Empty) << int(Reading::NoPage) << QString() << false;
        row("server error") << int(k.who) << int(Reply::ServerError) << int(Reading::NoPage) << QString()
                            << false;
    }
}

void TestSignInExchange::everySignInRecordsItsReply() {
    QFETCH(int, who);
    QFETCH(int, reply);
    QFETCH(int, record);
    QFETCH(QString, reason);
    QFETCH(bool, success);

    Fixture f;
    LocalSite& s = f.s;
    setReply(s, Reply(reply));
    QCOMPARE(signIn(s, Who(who), f.st), success);

    // What went out, byte for byte.
    const QList<MockRequest> pages = s.site.requests(MockPage::SignInPage);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].method, QStringLiteral("GET"));
    QCOMPARE(pages[0].path, QStringLiteral("/aw-cgi/eBayISAPI.dll"));
    QCOMPARE(QString::fromLatin1(pages[0].rawQuery), firstQuery(s, Who(who)));
    const QList<MockRequest> posts = s.site.requests(MockPage::SignInPost);
    // One post whatever the reply was: a failed sign-in is not repeated within the same call.
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].method, QStringLiteral("POST"));
    QCOMPARE(posts[0].path, QStringLiteral("/aw-cgi/eBayISAPI.dll"));
    QCOMPARE(QString::fromLatin1(posts[0].body), expectedForm(s, Who(who)));
    const bool welcomed = Reading(record) == Reading::Welcomed;
    // The mature sign-in has a further step, its confirmation, which may follow only a welcome.
    // The other kinds never ask for it.
    QCOMPARE(s.site.requests(MockPage::MatureConfirm).size(), Who(who) == Who::Mature && welcomed ? 1 : 0);

    // The session record, and its pause.
    const QString log = s.logText();
    QCOMPARE(SiteSession::good(s.ctx(), kUser), welcomed);
    // Straight after the exchange a further try is allowed only if the site said welcome. This
    // holds for feedback as well, whose caller may have been told of a success.
    QCOMPARE(SiteSession::mayTry(s.ctx(), kUser), welcomed);
    if (Reading(record) == Reading::Refused) {
        QVERIFY2(log.contains(refusalLine(reason)), qPrintable(log));
        QVERIFY(s.ctx().network().cookiesOf(kUser).isEmpty());
    } else {
        // When no page came, the password has not been judged, so the log may not blame the user's
        // sign-in.
        QVERIFY2(!log.contains(QLatin1String("Failed for User")), qPrintable(log));
    }
    // The first step ends the shorter pause and leaves a refused user still waiting. The second
    // adds the difference, so that exactly kRefusedPauseMs has gone by since the reply.
    s.clock.advance(SiteSession::kNoPagePauseMs);
    QCOMPARE(SiteSession::mayTry(s.ctx(), kUser), Reading(record) != Reading::Refused);
    s.clock.advance(SiteSession::kRefusedPauseMs - SiteSession::kNoPagePauseMs);
    QVERIFY(SiteSession::mayTry(s.ctx(), kUser));

    QVERIFY(!s.ctx().site().DLBusy());
    QVERIFY(!s.ctx().site().Sessions().SignInRunning);
    QVERIFY(!log.contains(kPassword) && !log.contains(kEncodedPassword));
}

void TestSignInExchange::feedbackInsideAPauseSendsNothing_data() {
    QTest::addColumn<int>("reply");
    QTest::addColumn<qint64>("pauseMs");
    QTest::newRow("refused") << int(Reply::RefusalWithReason) << SiteSession::kRefusedPauseMs;
    QTest::newRow("no page") << int(Reply::ServerError) << SiteSession::kNoPagePauseMs;
}

void TestSignInExchange::feedbackInsideAPauseSendsNothing() {
    QFETCH(int, reply);
    QFETCH(qint64, pauseMs);

    Fixture f;
    LocalSite& s = f.s;
    setReply(s, Reply(reply));
    // The result is not checked because it differs between the rows: feedback counts the refusal
    // page as a success and the server error as a failure. Only the record left behind matters
    // here.
    Feedback::EBaySignIn(s.ctx(), f.st);
    // Both are undone, whichever was set, so the site would now accept a sign-in and just the
    // pause can stop it.
    s.site.setSignInRefused(false);
    s.site.clearFaults();
    const qsizetype sent = s.site.requestLog().size();
    QVERIFY(sent > 0);

    // One millisecond short of the pause, its last moment. The single millisecond added later ends
    // it, which fixes the limit exactly.
    s.clock.advance(pauseMs - 1);
    QVERIFY(!Feedback::EBaySignIn(s.ctx(), f.st));
    // Counts all requests and not just posts: inside the pause even the sign-in page may not be
    // fetched.
    QCOMPARE(s.site.requestLog().size(), sent);
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Sign In Failed...."));
    QVERIFY2(s.logText().endsWith(QLatin1String(
                 " - Sign In Failed - Not Tried Again So Soon After the Last Failed Sign In\r\n")),
             qPrintable(s.logText()));
    QVERIFY(!s.ctx().site().DLBusy());

    // Past the pause the site is asked again.
    s.clock.advance(1);
    QVERIFY(Feedback::EBaySignIn(s.ctx(), f.st));
    // The failed sign-in and this one; the attempt inside the pause added none.
    QCOMPARE(s.site.requests(MockPage::SignInPost).size(), 2);
    QVERIFY(SiteSession::good(s.ctx(), kUser));
}

void TestSignInExchange::matureInsideAPauseSendsNothing_data() {
    QTest::addColumn<int>("reply");
    QTest::addColumn<qint64>("pauseMs");
    QTest::addColumn<qint64>("bidDueInMs"); // -1: no bid's page
    QTest::newRow("refused") << int(Reply::RefusalWithReason) << SiteSession::kRefusedPauseMs << qint64(-1);
    QTest::newRow("no page") << int(Reply::ServerError) << SiteSession::kNoPagePauseMs << qint64(-1);
    // One millisecond further off than the last try allows, so the pause still holds for this bid.
    QTest::newRow("refused, a bid due later") << int(Reply::RefusalWithReason) << SiteSession::kRefusedPauseMs
                                              << SiteSession::kLastTryBeforeMomentMs + 1;
}

void TestSignInExchange::matureInsideAPauseSendsNothing() {
    QFETCH(int, reply);
    QFETCH(qint64, pauseMs);
    QFETCH(qint64, bidDueInMs);

    Fixture f;
    LocalSite& s = f.s;
    setReply(s, Reply(reply));
    QVERIFY(!AdultSignInAnswered(s.ctx(), kUser));
    s.site.setSignInRefused(false);
    s.site.clearFaults();
    const qsizetype sent = s.site.requestLog().size();
    QVERIFY(sent > 0);
    const QString log = s.logText();

    s.clock.advance(pauseMs - 1);
    // Works the moment out anew from the clock at each call. After the clock has moved, the bid is
    // still as far away as before, so the later success comes from the end of the pause and not
    // from the last try.
    const auto moment = [&]() -> std::optional<qint64> {
        if (bidDueInMs < 0) return std::nullopt;
        return s.clock.nowUtcMs() + bidDueInMs;
    };
    QVERIFY(!AdultSignInAnswered(s.ctx(), kUser, moment()));
    QCOMPARE(s.site.requestLog().size(), sent);
    QCOMPARE(s.items().AdultResult, QStringLiteral("No"));
    QCOMPARE(s.t.status.text(), QStringLiteral("Adult Signin Failed...."));
    // Unlike feedback, the mature sign-in adds no log line when the pause stops it; the status
    // text and AdultResult are the only signs.
    QCOMPARE(s.logText(), log);
    QVERIFY(!s.ctx().site().DLBusy());

    // Past the pause the site is asked again.
    s.clock.advance(1);
    QVERIFY(AdultSignInAnswered(s.ctx(), kUser, moment()));
    QCOMPARE(s.site.requests(MockPage::SignInPost).size(), 2);
    // One confirmation for two posts, because the first sign-in was not welcomed.
    QCOMPARE(s.site.requests(MockPage::MatureConfirm).size(), 1);
}

void TestSignInExchange::aBidsMatureSignInTakesItsLastTry() {
    // As for the bid's own sign-in: once more, this close before the bid's moment.
    Fixture f;
    LocalSite& s = f.s;
    setReply(s, Reply::RefusalWithReason);
    QVERIFY(!AdultSignInAnswered(s.ctx(), kUser));
    s.site.setSignInRefused(false);
    // The clock is not advanced, so the refusal's pause is still in full force. The moment lies
    // exactly kLastTryBeforeMomentMs ahead, which must already count as close enough; one
    // millisecond more does not.
    const qint64 moment = s.clock.nowUtcMs() + SiteSession::kLastTryBeforeMomentMs;
    QVERIFY(AdultSignInAnswered(s.ctx(), kUser, moment));
    QCOMPARE(s.site.requests(MockPage::SignInPost).size(), 2);
}

QTEST_GUILESS_MAIN(TestSignInExchange)
#include "tst_signinexchange.moc"
