// What the bid channels read in the site's replies, page by page: the pages the local site serves
// to a review and to a bid post, the site's sign-in and mature-items pages, and stored item pages
// (a page of another kind). The decisions alone: what the engine does with them is tested end to
// end in tests/bidding.
#include "MockPages.h"
#include "PageFixtures.h"
#include "SitePages.h"
#include "platform/NetworkExchange.h"
#include "site/BidReplies.h"

#include <QTest>

// Lets the enum be a column type for addColumn and QFETCH. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(BidReplies::Review)
Q_DECLARE_METATYPE(BidReplies::Post)

namespace {

// Ends one hour (3,600,000 ms) after the fake clock's start, so the pages do not depend on the day
// the test is run.
MockAuction lot(const QString& item) {
    MockAuction a;
    a.item = item;
    a.title = QStringLiteral("Brass lamp");
    a.seller = QStringLiteral("seller");
    a.endUtcMs = FakeClock::kStartUtcMs + 3'600'000;
    return a;
}

// The site's confirmation of a bid of bidder's, with a rival's bid before it of rivalCents.
QString confirmationPage(qint64 bidCents, qint64 rivalCents,
                         const MockAuction& a = lot(QStringLiteral("8101"))) {
    MockModel model;
    model.addAuction(a);
    const qint64 at = FakeClock::kStartUtcMs;
    // The rival's bid goes in first and only when above 0. With 2500 against 0 the bidder leads;
    // with 2500 against 4000 the bid is taken but outbid at once. The bidder's bid comes a second
    // later, which keeps the order of the two plain.
    if (rivalCents > 0) model.placeBid(a.item, QStringLiteral("rival"), rivalCents, 1, at);
    model.placeBid(a.item, QStringLiteral("bidder"), bidCents, 1, at + 1000);
    // The auction was added above, so the lookup finds it. It is read after the bids, because the
    // page must show their effect.
    return MockPages::bidConfirmationPage(model, *model.auction(a.item), QStringLiteral("bidder"));
}

// Shown on a sign-in page. Such a page is still judged by its kind: the reason stays "Sign In
// Page" and this text is not passed on.
const QString kRefusal = QStringLiteral("The User ID or password you entered is not valid.");

} // namespace

// Every test hands a page or an error code straight to BidReplies and compares the answer; no
// request is sent.
class TestBidReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void postReplies_data();
    void postReplies();
    void reviewReplies_data();
    void reviewReplies();
    void failures_data();
    void failures();
};

void TestBidReplies::postReplies_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<BidReplies::Post>("kind");
    // A refusal's reason is the page's own sentence, limited to 200 UTF-16 units. In the long row
    // "Bidding has ended" makes 17 and the 182 x bring it to 199. The emoji needs two units, 200
    // and 201, so a plain cut at 200 would keep half of it.
    QTest::addColumn<QString>("reason");
    // Stricter than the kind: an item page or the welcome page counts as Placed, yet only the
    // site's own confirmation sets this.
    QTest::addColumn<bool>("confirmed");
    using BidReplies::Post;
    const MockAuction a = lot(QStringLiteral("8101"));
    QTest::newRow("confirmation, high bidder") << confirmationPage(2500, 0) << Post::Placed << "" << true;
    QTest::newRow("confirmation, outbid") << confirmationPage(2500, 4000) << Post::Placed << "" << true;
    // A confirmation may carry a sign-in form as well, so the confirmation has to win. Were the
    // form looked at first, a bid that was placed would be reported as one needing a sign-in.
    QTest::newRow("confirmation carrying a sign-in form")
        << withSignInForm(confirmationPage(2500, 0)) << Post::Placed << "" << true;
    QTest::newRow("outbid, carrying a sign-in form")
        << withSignInForm(confirmationPage(2500, 4000)) << Post::Placed << "" << true;
    QTest::newRow("sign-in page") << MockPages::signInPage(QString(), QString()) << Post::SignInPage
                                  << "Sign In Page" << false;
    QTest::newRow("sign-in page with a refusal") << MockPages::signInPage(QString(), QString(), kRefusal)
                                                 << Post::SignInPage << "Sign In Page" << false;
    QTest::newRow("not processed") << MockPages::bidProblemPage(QStringLiteral(
                                          "Your bid could not be processed. Please review your bid again."))
                                   << Post::Refused
                                   << "Your bid could not be processed. Please review your bid again."
                                   << false;
    QTest::newRow("bidding has ended")
        << MockPages::bidProblemPage(QStringLiteral("Bidding has ended for this item.")) << Post::Refused
        << "Bidding has ended for this item." << false;
    // 199 characters, then one outside the BMP where the cut falls: left out whole, not halved.
    QTest::newRow("long refusal cut before a pair")
        << MockPages::bidProblemPage(QStringLiteral("Bidding has ended") + QString(182, u'x') +
                                     QStringLiteral("\U0001F600 later"))
        << Post::Refused << QStringLiteral("Bidding has ended") + QString(182, u'x') << false;
    // The amount is given in cents: 300 comes back as US $3.00 in the reason.
    QTest::newRow("too low") << MockPages::bidTooLowPage(a, 300) << Post::Refused
                             << "Your bid must be at least US $3.00" << false;
    QTest::newRow("mature-items page")
        << MockPages::adultLoginPage() << Post::Refused << "Adult Login Page" << false;
    QTest::newRow("empty") << "" << Post::Refused << "Empty Reply" << false;
    // White space alone counts as empty. Without this row's rule it would fall under "any other
    // reply" and pass for a placed bid.
    QTest::newRow("blanks only") << " \r\n\t " << Post::Refused << "Empty Reply" << false;
    // Any other reply counts as placed: the final result tells.
    QTest::newRow("an item page") << loadPage(QStringLiteral("basic.html")) << Post::Placed << "" << false;
    QTest::newRow("the site's welcome")
        << MockPages::welcomePage(QStringLiteral("bidder")) << Post::Placed << "" << false;
}

void TestBidReplies::postReplies() {
    QFETCH(QString, page);
    QFETCH(BidReplies::Post, kind);
    QFETCH(QString, reason);
    QFETCH(bool, confirmed);
    // Kind and reason come from one reading of the page, the confirmation from a separate function
    // on the same text, so the two have to agree for each row.
    const BidReplies::PostReply said = BidReplies::readPost(page);
    QCOMPARE(said.kind, kind);
    QCOMPARE(said.reason, reason);
    QCOMPARE(BidReplies::confirmed(page), confirmed);
}

// A review is read more strictly than a post. A page of unknown kind is Unreadable here but Placed
// there, and the mature-items page has a kind of its own here, while a post reports it as Refused
// with a reason.
void TestBidReplies::reviewReplies_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<BidReplies::Review>("kind");
    using BidReplies::Review;
    const MockAuction a = lot(QStringLiteral("8102"));
    QTest::newRow("empty") << "" << Review::Empty;
    QTest::newRow("mature-items page") << MockPages::adultLoginPage() << Review::MaturePage;
    QTest::newRow("sign-in page") << MockPages::signInPage(QString(), QString()) << Review::SignInPage;
    QTest::newRow("sign-in page with a refusal")
        << MockPages::signInPage(QString(), QString(), kRefusal) << Review::SignInPage;
    // Only the kind is compared for a review, so the three refusals below differ in wording and
    // must all lead to the same answer.
    QTest::newRow("too low") << MockPages::bidTooLowPage(a, 300) << Review::Refused;
    QTest::newRow("bidding has ended")
        << MockPages::bidProblemPage(QStringLiteral("Bidding has ended for this item.")) << Review::Refused;
    QTest::newRow("could not be processed")
        << MockPages::bidProblemPage(QStringLiteral("Your bid could not be processed.")) << Review::Refused;
    // Pages that say neither the keys nor a reason for a refusal.
    QTest::newRow("invalid item") << MockPages::invalidItemPage(QStringLiteral("8102")) << Review::Unreadable;
    QTest::newRow("an item page") << loadPage(QStringLiteral("basic.html")) << Review::Unreadable;
    QTest::newRow("a page of no known kind") << MockPages::busyPage() << Review::Unreadable;
    QTest::newRow("bytes that are no page") << QStringLiteral("\x01\x02 ok") << Review::Unreadable;
}

void TestBidReplies::reviewReplies() {
    QFETCH(QString, page);
    QFETCH(BidReplies::Review, kind);
    QCOMPARE(BidReplies::readReview(page), kind);
}

void TestBidReplies::failures_data() {
    // One int column holds both network error codes and HTTP statuses, as both functions take
    // either in the same argument.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("passing");
    // True only where no connection came about: the host was not found or refused it. After a
    // time-out or a reset the request may already have arrived, so a bid sent then cannot be taken
    // as not made.
    QTest::addColumn<bool>("neverReached");
    QTest::newRow("time-out") << InetError::Timeout << true << false;
    QTest::newRow("internal") << InetError::Internal << true << false;
    QTest::newRow("host not found") << InetError::NameNotResolved << true << true;
    QTest::newRow("cancelled") << InetError::OperationCancelled << true << false;
    QTest::newRow("connection refused") << InetError::CannotConnect << true << true;
    QTest::newRow("closed before the reply") << InetError::ConnectionAborted << true << false;
    QTest::newRow("reset") << InetError::ConnectionReset << true << false;
    // Among the statuses, 408, 429 and the 500s pass, with 599 as the upper edge; 400, 403 and 404
    // do not, as the same request would meet the same answer.
    QTest::newRow("408") << 408 << true << false;
    QTest::newRow("429") << 429 << true << false;
    QTest::newRow("500") << 500 << true << false;
    QTest::newRow("503") << 503 << true << false;
    QTest::newRow("599") << 599 << true << false;
    QTest::newRow("400") << 400 << false << false;
    QTest::newRow("403") << 403 << false << false;
    QTest::newRow("404") << 404 << false << false;
    // These stay as they are when tried again. A certificate error is also no proof that the site
    // was not reached, so the last column is false.
    QTest::newRow("bad address") << InetError::InvalidUrl << false << false;
    QTest::newRow("redirect refused") << InetError::RedirectFailed << false << false;
    QTest::newRow("certificate") << InetError::SecureChannelError << false << false;
    QTest::newRow("reply too large") << InetError::ReplyTooLarge << false << false;
}

void TestBidReplies::failures() {
    QFETCH(int, code);
    QFETCH(bool, passing);
    QFETCH(bool, neverReached);
    // The two answers are separate: each code that never reached the site is also a passing one,
    // but a passing failure such as 503 did reach it.
    QCOMPARE(BidReplies::passingFailure(code), passing);
    QCOMPARE(BidReplies::neverReachedTheSite(code), neverReached);
}

QTEST_GUILESS_MAIN(TestBidReplies)
#include "tst_bidreplies.moc"
