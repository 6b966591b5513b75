// Each site user bids in a session of their own, against the local site on the fake clock: a
// refused sign-in sends nothing in another user's session and is not hammered; one user's sign-in
// never holds another user's post; the mature-items sign-in of a review waits for the page
// channel instead of failing; a changed password or a deleted user signs in afresh.
#include "BidFixture.h"
#include "SettingsCatalogue.h"
#include "items/AddMyListings.h"
#include "settings/SetupForm.h"
#include "site/PageChannel.h"
#include "site/SiteSession.h"

#include <QTest>
#include <memory>

namespace {

// Time passes while a page-channel exchange is on the wire, 5 ms a look and at most costMs for
// the exchange, so a slow page (slower in real time than costMs / 5 looks take) costs costMs of
// fake time however fast the machine, and the ticks due meanwhile run nested inside its wait.
void pageExchangesCost(BidFixture& f, qint64 costMs) {
    auto spent = std::make_shared<std::pair<quint64, qint64>>(0, 0);
    f.clock.onTheWire = [&f, costMs, spent, onTheWire = f.clock.onTheWire] {
        if (!onTheWire()) return false;
        const PageChannel& channel = f.ctx().site();
        if (!channel.PageExchangeOpen()) return true;
        // A bid channel's request arrives at the instant it was sent.
        for (int k = 1; k <= 4; ++k)
            if (BidChannels::channel(f.ctx(), k)->stillExecuting()) return true;
        if (spent->first != channel.PageExchangeSerial()) *spent = {channel.PageExchangeSerial(), 0};
        if (spent->second < costMs) {
            const qint64 step = std::min<qint64>(5, costMs - spent->second);
            f.clock.advance(step);
            spent->second += step;
        }
        return true;
    };
}

QList<MockRequest> signInPostsOf(const BidFixture& f, const QString& user) {
    QList<MockRequest> out;
    for (const MockRequest& r : f.signInPosts(false))
        if (r.value(QStringLiteral("userid")) == user) out.append(r);
    return out;
}

// The mature-items sign-ins the site received for the user.
QList<MockRequest> matureSignInsOf(const BidFixture& f, const QString& user) {
    QList<MockRequest> out;
    for (const MockRequest& r : f.signInPosts(true))
        if (r.value(QStringLiteral("userid")) == user) out.append(r);
    return out;
}

QList<MockRequest> requestsFor(const BidFixture& f, MockPage page, const QString& item) {
    QList<MockRequest> out;
    for (const MockRequest& r : f.site.requests(page))
        if (r.value(QStringLiteral("item")).trimmed() == item) out.append(r);
    return out;
}

void addUser(BidFixture& f, const QString& user) {
    f.site.addUser(user, QStringLiteral("secret"));
    QVERIFY(General::StoreUserPass(f.ctx(), user, QStringLiteral("secret")));
}

} // namespace

class TestSiteSessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedSignInSendsNothingForThatUser();
    void oneUsersSignInNeverHoldsAnotherUsersPost();
    void matureReviewWaitsForAnotherUsersSignIn();
    void listingsSignInInsideABidWindowKeepsThePostInItsSession();
    void aPostWaitingForItsUsersSignInGoesOnce();
    void changedPasswordOrDeletedUserSignsInAfresh_data();
    void changedPasswordOrDeletedUserSignsInAfresh();
    void redirectedSignInKeepsItsCookie();
};

void TestSiteSessions::refusedSignInSendsNothingForThatUser() {
    BidFixture f;
    // rival's stored password is not the site's.
    QVERIFY(General::StoreUserPass(f.ctx(), QStringLiteral("rival"), QStringLiteral("wrong")));
    const qint64 start = f.now();
    f.addArmed(QStringLiteral("5201"), 80, 10);
    f.addArmed(QStringLiteral("5202"), 85, 10);
    f.item(2).BidUser = QStringLiteral("rival");
    QVERIFY(f.runUntil(
        [&] { return f.item(1).BidStatus == QLatin1String("Bid Placed") && f.item(2).BidLead == 0; },
        100'000));

    // rival: no review and no post at all; bidder's bid goes as always.
    QCOMPARE(requestsFor(f, MockPage::BidReview, QStringLiteral("5202")).size(), 0);
    QCOMPARE(f.site.postCount(QStringLiteral("5202")), 0);
    QCOMPARE(f.site.postCount(QStringLiteral("5201")), 1);
    QCOMPARE(f.item(2).BidStatus, QStringLiteral("Validation Failed"));
    QCOMPARE(f.logCount(QStringLiteral(" - Bid Validation Failed for Item 5202")), 1);
    QCOMPARE(f.requestsInWrongSessions(), QStringList());
    QVERIFY(f.site.requestsInAnotherSession().isEmpty());

    // Not hammered: 60 s between refused sign-ins, but one more try 10 s before the moment.
    const qint64 moment = start + 75'000;
    const QList<MockRequest> tries = signInPostsOf(f, QStringLiteral("rival"));
    QVERIFY2(tries.size() >= 2 && tries.size() <= 3, qPrintable(QString::number(tries.size())));
    for (qsizetype i = 1; i < tries.size(); ++i) {
        const qint64 gap = tries[i].arrivalUtcMs - tries[i - 1].arrivalUtcMs;
        const bool lastTry = moment - tries[i].arrivalUtcMs <= 10'000 && tries[i].arrivalUtcMs < moment;
        QVERIFY2(gap >= 60'000 || lastTry, qPrintable(QString::number(gap)));
    }
    // Said once per refusal, with the site's reason.
    QCOMPARE(f.logCount(QStringLiteral(" - eBay Sign In Failed for User \"rival\" - The User ID or password "
                                       "you entered is not valid.")),
             int(tries.size()));
    QVERIFY(f.ctx().network().cookiesOf(QStringLiteral("rival")).isEmpty());
}

void TestSiteSessions::oneUsersSignInNeverHoldsAnotherUsersPost() {
    // Two users' posts due at one moment, both reviewed; a third user's sign-in, slow, starts
    // just before that moment and runs across it.
    BidFixture f;
    pageExchangesCost(f, 400);
    addUser(f, QStringLiteral("carol"));
    f.site.setFault(MockPage::SignInPage, MockFault::slow(300));
    f.site.setFault(MockPage::SignInPost, MockFault::slow(300));
    const qint64 moment = f.now() + 70'000;
    f.addArmed(QStringLiteral("5211"), 80, 10);
    f.addArmed(QStringLiteral("5212"), 80, 10);
    f.item(2).BidUser = QStringLiteral("rival");
    QVERIFY2(f.runUntil(
                 [&] {
                     return f.item(1).BidStatus == QLatin1String("Bid Validated") &&
                            f.item(2).BidStatus == QLatin1String("Bid Validated");
                 },
                 70'000),
             qPrintable(f.logLines().join('\n')));
    // The last tick before the moment starts carol's sign-in.
    QVERIFY(f.runUntil([&] { return f.now() >= moment - 500; }, 70'000));
    const int carol = f.addArmed(QStringLiteral("5213"), 100, 10);
    f.item(carol).BidUser = QStringLiteral("carol");
    QVERIFY(
        f.runUntil([&] { return f.site.postCount("5211") == 1 && f.site.postCount("5212") == 1; }, 10'000));
    QVERIFY(f.runUntil([&] { return !signInPostsOf(f, QStringLiteral("carol")).isEmpty(); }, 10'000));

    for (const char* num : {"5211", "5212"}) {
        const QList<MockRequest> posts = requestsFor(f, MockPage::BidPost, QString::fromLatin1(num));
        QCOMPARE(posts.size(), 1);
        const qint64 late = posts.first().arrivalUtcMs - moment;
        QVERIFY2(late >= 0 && late <= 60,
                 qPrintable(QString::fromLatin1(num) + QLatin1Char(' ') + QString::number(late)));
    }
    // carol's sign-in began before the moment and was still running at it.
    const QList<MockRequest> carolPage = f.site.requests(MockPage::SignInPage);
    QVERIFY(carolPage.last().arrivalUtcMs < moment);
    QVERIFY(signInPostsOf(f, QStringLiteral("carol")).first().arrivalUtcMs > moment);
    QCOMPARE(f.requestsInWrongSessions(), QStringList());
}

void TestSiteSessions::matureReviewWaitsForAnotherUsersSignIn() {
    // bidder's review is answered by the mature-items page while rival's sign-in, slow, holds the
    // page channel: the mature-items sign-in waits for it, then the bid goes.
    BidFixture f;
    QVERIFY(WriteSetting(f.ctx(), QLatin1String(kAppName), QLatin1String(Catalogue::Options::Section),
                         QString::fromLatin1(Catalogue::Options::AdultLogin), QStringLiteral("1")));
    QVERIFY(f.signIn());
    f.site.setFault(MockPage::SignInPage, MockFault::slow(300));
    const int mature = f.addArmed(QStringLiteral("5221"), 80, 10);
    f.site.auction(QStringLiteral("5221"))->mature = true;
    f.addArmed(QStringLiteral("5222"), 85, 10);
    f.item(2).BidUser = QStringLiteral("rival");
    bool reviewed = false;
    f.onSignIn = [&] {
        if (reviewed || f.site.requests(MockPage::SignInPost).size() != 1) return;
        reviewed = true;
        Validate_Bid(f.ctx(), FindItemIndex(f.ctx(), QStringLiteral("5221")));
    };
    QVERIFY(f.runUntil([&] { return f.item(mature).BidStatus == QLatin1String("Bid Placed"); }, 90'000));
    QVERIFY(reviewed);
    QCOMPARE(f.logCount(QStringLiteral("Adult SignIn Failed")), 0);
    QCOMPARE(matureSignInsOf(f, QStringLiteral("bidder")).size(), 1);
    QCOMPARE(signInPostsOf(f, QStringLiteral("rival")).size(), 1);
    // The mature-items sign-in came after rival's, not inside it.
    const QList<MockRequest> log = f.site.requestLog();
    qsizetype rivalIn = -1, matureIn = -1;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log[i].page == MockPage::SignInPost &&
            log[i].value(QStringLiteral("userid")) == QLatin1String("rival"))
            rivalIn = i;
        if (log[i].page == MockPage::SignInPost &&
            log[i].value(QStringLiteral("pageType")) == QLatin1String("94"))
            matureIn = i;
    }
    QVERIFY(rivalIn >= 0 && matureIn > rivalIn);
    QCOMPARE(f.requestsInWrongSessions(), QStringList());
}

void TestSiteSessions::listingsSignInInsideABidWindowKeepsThePostInItsSession() {
    // rival, the current user, imports listings that need the mature-items sign-in, slow, while
    // bidder's post comes due.
    BidFixture f;
    pageExchangesCost(f, 400);
    QVERIFY(WriteSetting(f.ctx(), QLatin1String(kAppName), QLatin1String(Catalogue::Options::Section),
                         QString::fromLatin1(Catalogue::Options::AdultLogin), QStringLiteral("1")));
    f.ctx().settings.CurrentUser = QStringLiteral("rival");
    f.site.setFault(MockPage::Listings, MockFault::adultPage(1));
    const qint64 moment = f.now() + 70'000;
    f.addArmed(QStringLiteral("5231"), 80, 10);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 70'000));
    QVERIFY(f.runUntil([&] { return f.now() >= moment - 400; }, 70'000));
    f.site.setFault(MockPage::SignInPage, MockFault::slow(300));
    f.site.setFault(MockPage::SignInPost, MockFault::slow(300));
    f.t.dialogs.answers = {Dialogs::Answer::Cancel};
    MnuTitleAddMyListings_Click(f.ctx());
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Placed"); }, 10'000));

    // The import's own mature-items sign-in, as rival, between its two listings requests.
    const QList<MockRequest> listings = f.site.requests(MockPage::Listings);
    QCOMPARE(listings.size(), 2);
    const QList<MockRequest> mature = matureSignInsOf(f, QStringLiteral("rival"));
    QVERIFY(!mature.isEmpty());
    QVERIFY(mature.last().arrivalUtcMs >= listings[0].arrivalUtcMs &&
            mature.last().arrivalUtcMs <= listings[1].arrivalUtcMs);
    const QList<MockRequest> posts = requestsFor(f, MockPage::BidPost, QStringLiteral("5231"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().sessionUser, QStringLiteral("bidder"));
    const qint64 late = posts.first().arrivalUtcMs - moment;
    QVERIFY2(late >= 0 && late <= 60, qPrintable(QString::number(late)));
    QCOMPARE(f.requestsInWrongSessions(), QStringList());
}

void TestSiteSessions::aPostWaitingForItsUsersSignInGoesOnce() {
    // At its moment the post's user is signed out (the site's sign-in page came for them): the
    // post waits, unsent, for their sign-in, and goes once, however many ticks run meanwhile.
    BidFixture f;
    pageExchangesCost(f, 400);
    f.site.setFault(MockPage::SignInPost, MockFault::slow(300));
    const qint64 moment = f.now() + 70'000;
    f.addArmed(QStringLiteral("5241"), 80, 10);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 70'000));
    QVERIFY(f.runUntil([&] { return f.now() >= moment - 50; }, 70'000));
    SiteSession::noteReply(
        f.ctx(), QStringLiteral("bidder"),
        QStringLiteral("<html><head><title>eBay Sign In</title></head><body><form><input "
                       "name=\"MfcISAPICommand\" value=\"SignInWelcome\"><input name=\"userid\"><input "
                       "name=\"pass\" type=\"password\"></form></body></html>"));
    QVERIFY(!SiteSession::good(f.ctx(), QStringLiteral("bidder")));
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Placed"); }, 10'000));
    f.run(3000);
    QCOMPARE(f.site.postCount(QStringLiteral("5241")), 1);
    QCOMPARE(signInPostsOf(f, QStringLiteral("bidder")).size(), 2);
    // Sent after that sign-in's welcome, in the new session.
    const MockRequest post = requestsFor(f, MockPage::BidPost, QStringLiteral("5241")).first();
    QVERIFY(post.arrivalUtcMs > signInPostsOf(f, QStringLiteral("bidder")).last().arrivalUtcMs);
    QCOMPARE(post.sessionUser, QStringLiteral("bidder"));
}

void TestSiteSessions::changedPasswordOrDeletedUserSignsInAfresh_data() {
    QTest::addColumn<bool>("deleteUser");
    QTest::newRow("password stored again") << false;
    QTest::newRow("user deleted and added again") << true;
}

void TestSiteSessions::changedPasswordOrDeletedUserSignsInAfresh() {
    QFETCH(bool, deleteUser);
    BidFixture f(false);
    QVERIFY(f.signIn());
    QVERIFY(SiteSession::good(f.ctx(), QStringLiteral("bidder")));
    QVERIFY(!f.ctx().network().cookiesOf(QStringLiteral("bidder")).isEmpty());
    if (deleteUser) {
        SetupState st;
        st.UsersIDbox = QStringLiteral("bidder");
        f.t.dialogs.answers = {Dialogs::Answer::Yes};
        Setup::DeleteUser_Click(f.ctx(), st);
        QVERIFY(ReadSetting(f.ctx(), QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section),
                            QStringLiteral("bidder"), "")
                    .isEmpty());
    }
    QVERIFY(General::StoreUserPass(f.ctx(), QStringLiteral("bidder"), QStringLiteral("secret")));
    QVERIFY(!SiteSession::good(f.ctx(), QStringLiteral("bidder")));
    QVERIFY(f.ctx().network().cookiesOf(QStringLiteral("bidder")).isEmpty());

    // The next review signs in first.
    f.addArmed(QStringLiteral("5251"), 60, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 10'000));
    QCOMPARE(f.signIns(), 2);
    QCOMPARE(f.site.requests(MockPage::BidReview).first().sessionUser, QStringLiteral("bidder"));
}

void TestSiteSessions::redirectedSignInKeepsItsCookie() {
    BidFixture f(false);
    f.site.setSignInRedirect(true);
    QVERIFY(f.signIn());
    QCOMPARE(f.site.requests(MockPage::SignInWelcomePage).size(), 1);
    QCOMPARE(f.site.requests(MockPage::SignInWelcomePage).first().sessionUser, QStringLiteral("bidder"));
    f.addArmed(QStringLiteral("5261"), 60, 10);
    Validate_Bid(f.ctx(), 1);
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 10'000));
    QCOMPARE(f.signIns(), 1);
    QCOMPARE(f.site.requests(MockPage::BidReview).first().sessionUser, QStringLiteral("bidder"));
}

QTEST_GUILESS_MAIN(TestSiteSessions)
#include "tst_sitesessions.moc"
