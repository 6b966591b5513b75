/*
 * Runs the feedback form's handlers against a local mock site and checks the form state, the log
 * and what the site recorded. Fixture gives the site and the settings the same user and password,
 * puts five transactions on the site and loads the form. A test then calls GetTrans_Click to sign
 * in and fetch the list, marks rows by replaying mouse events on the grid, and calls
 * LeaveCom_Click with a dialog answer queued beforehand. The failure tests put a fault on one
 * page, or spoil a stored value, between these steps. After each exchange the page channel has to
 * be free again, unless somebody else holds it.
 */
#include "LocalSite.h"
#include "PageChannelProbe.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "feedback/Feedback.h"
#include "site/FormEncoding.h"
#include "site/PageChannel.h"
#include "site/StoredPasswords.h"

#include <QTest>

using namespace Feedback;

namespace {

const QString kUser = QStringLiteral("buyer7");
// The blank, &, +, = and % all have a meaning in form encoding, and "%x" is no valid escape. A
// password encoded twice, or not at all, would reach the site changed.
const QString kPassword = QStringLiteral("p& +=%x y");

// The form state is declared after the site, so it is destroyed first, and Form_Unload in the
// destructor body still finds both alive.
struct Fixture {
    Fixture() {
        // User and password have to be in place before Form_Load and the first sign-in. The
        // password goes to two places: the site checks against its own copy, the form sends the
        // stored one.
        s.ctx().settings.CurrentUser = kUser;
        s.site.addUser(kUser, kPassword);
        General::StoreUserPass(s.ctx(), kUser, kPassword);
        // Grid rows count from 1, so seller n stands in row n + 1: n = 4 gives seller4, item
        // 3050990014 and transaction 771004 in row 5. The ampersand in the title shows how the
        // list treats escaped text.
        for (int n = 0; n < 5; ++n)
            s.site.model().feedbackBook().addTransaction(
                kUser,
                MockTransaction{QStringLiteral("seller%1").arg(n), QString::number(3050990010 + n),
                                QString::number(771000 + n), QStringLiteral("Thing & more %1").arg(n)});
        Form_Load(s.ctx(), st);
    }
    ~Fixture() { Form_Unload(s.ctx(), st); }

    LocalSite s;
    State st;
};

} // namespace

class TestFeedbackE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findMarkAndPost();
    void failedPostKeepsTheMarks_data();
    void failedPostKeepsTheMarks();
    void stalledChannel();
    void emptySignInReply();
    void unsignedUserGetsNoList();
    void unreadablePasswordSendsNoSignIn();
    void siteChecksThePass();
    void secondPostOfOneSession();
};

// The whole path without a fault: sign in, list, mark two of five rows, post, and list again.
void TestFeedbackE2E::findMarkAndPost() {
    Fixture f;
    GetTrans_Click(f.s.ctx(), f.st);
    QVERIFY(!f.s.ctx().site().DLBusy());
    QCOMPARE(int(f.st.TransCount), 5);
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Download Completed...."));
    QCOMPARE(f.st.FBItems.textMatrix(5, 2), QStringLiteral("seller4"));
    // The cell keeps the escaped text of the page: the site's "&" is still "&amp;" in the grid.
    QCOMPARE(f.st.FBItems.textMatrix(1, 4), QStringLiteral("Thing &amp; more 0"));
    // The pass comes with the list and goes out with the post; siteChecksThePass shows that the
    // site refuses a wrong one.
    QVERIFY(!f.st.PassKey.isEmpty());
    QVERIFY(f.s.t.dialogs.messages.isEmpty());

    // The sign-in carried the password unchanged, on the sign-in host's two steps.
    const QList<MockRequest> posts = f.s.site.requests(MockPage::SignInPost);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().value(QStringLiteral("userid")), kUser);
    QCOMPARE(posts.first().value(QStringLiteral("pass")), kPassword);
    QCOMPARE(f.s.site.requests(MockPage::SignInPage).size(), 1);
    // No password in the log or the status texts.
    QVERIFY(!f.s.logText().contains(kPassword));
    // The encoded form is looked for as well, since a logged form body would hold the password
    // only in that shape and slip past the plain search.
    QVERIFY(!f.s.logText().contains(General::URLEncode(kPassword)));
    for (const QString& text : f.s.statusTexts + QStringList{f.st.FBMsgLab.text()})
        QVERIFY(!text.contains(kPassword));
    QVERIFY(f.s.logText().contains(QLatin1String(" - eBay Signin Initiated")));
    QVERIFY(f.s.logText().contains(QLatin1String(" - Getting Transactions")));

    // There are no widgets here, so the choices are written straight into the state. A row takes
    // the comment at FBCommentsIndex when it is marked, which is what comment2 shows further down.
    f.st.BuySell = 1;
    f.st.FBComments = QStringList{QStringLiteral("A+ buyer & quick = great")};
    f.st.FBCommentsIndex = 0;
    for (int row : {2, 4}) {
        // A click is replayed in the order the grid gives it: mouse-down, then the current cell,
        // then the click. FBItems_Click takes no row argument, so row and column have to be set
        // before it.
        FBItems_MouseDown(f.s.ctx(), 1, 0);
        f.st.FBItems.setRow(row);
        f.st.FBItems.setCol(0);
        FBItems_Click(f.s.ctx(), f.st);
    }
    // The question is asked inside LeaveCom_Click, so the answer has to be queued before the call.
    f.s.t.dialogs.answers = {Dialogs::Answer::Yes};
    LeaveCom_Click(f.s.ctx(), f.st);
    QCOMPARE(f.s.t.dialogs.messages.last().text,
             QStringLiteral("You are about to leave feedback for 2 users, Are You Sure?"));
    QVERIFY(!f.s.ctx().site().DLBusy());

    const QList<MockFeedbackPost>& sent = f.s.site.model().feedbackBook().posts();
    QCOMPARE(sent.size(), 1);
    const MockFeedbackPost& post = sent.first();
    QVERIFY(post.accepted);
    QCOMPARE(post.answered, 2);
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("userid")), kUser);
    int rows = 0;
    // Counts transactid1, transactid2 and so on up to the first gap. The result is 5 and not 2,
    // because unmarked rows are posted too.
    while (SiteText::hasField(post.fields, QStringLiteral("transactid%1").arg(rows + 1)))
        ++rows;
    QCOMPARE(rows, 5);
    // Row 1 was not marked and goes out as "none"; row 2 was marked and carries its type and
    // comment.
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("which1")), QStringLiteral("none"));
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("which2")), QStringLiteral("positive"));
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("comment2")),
             QStringLiteral("A+ buyer & quick = great"));
    // Field numbers follow the grid rows, so ouser4 is the seller made with n = 3.
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("ouser4")), QStringLiteral("seller3"));
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("i1")), QStringLiteral("3050990010"));
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("transactid5")), QStringLiteral("771004"));
    QCOMPARE(SiteText::field(post.fields, QStringLiteral("confirm3")), QStringLiteral("0"));
    QVERIFY(!SiteText::hasField(post.fields, QStringLiteral("which6")));

    QVERIFY(f.s.logText().contains(QLatin1String(" - Feedback Left for 2 Users")));
    // The list is fetched again after the post. Rows 2 and 4 are answered, 5 - 2 = 3 remain, and
    // sellers 0, 2 and 4 move up to rows 1 to 3.
    QCOMPARE(int(f.st.TransCount), 3);
    QCOMPARE(f.st.FBItems.textMatrix(1, 2), QStringLiteral("seller0"));
    QCOMPARE(f.st.FBItems.textMatrix(2, 2), QStringLiteral("seller2"));
    QCOMPARE(f.st.FBItems.textMatrix(3, 2), QStringLiteral("seller4"));
    // Row 4 was filled by the longer list before, so it has to be blank now.
    QVERIFY(f.st.FBItems.textMatrix(4, 2).isEmpty());
    QCOMPARE(MarkedCount(f.st), 0);
}

void TestFeedbackE2E::failedPostKeepsTheMarks_data() {
    // The kind travels as an int and is cast back in the test, so the enum needs no metatype of
    // its own.
    QTest::addColumn<int>("kind");
    QTest::newRow("HTTP error") << int(MockFault::Kind::HttpError);
    QTest::newRow("closed") << int(MockFault::Kind::Close);
    QTest::newRow("stalled") << int(MockFault::Kind::Stall);
}

// Whichever way the post fails, the user's work has to survive: the same five rows, the mark still
// set, and the failure in both the label and the log.
void TestFeedbackE2E::failedPostKeepsTheMarks() {
    QFETCH(int, kind);
    Fixture f;
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(int(f.st.TransCount), 5);
    FBItems_MouseDown(f.s.ctx(), 1, 0);
    f.st.FBItems.setRow(3);
    f.st.FBItems.setCol(0);
    FBItems_Click(f.s.ctx(), f.st);
    MockFault fault;
    fault.kind = MockFault::Kind(kind);
    fault.status = 503;
    fault.body = "<html>down</html>";
    // Set only after the list has been fetched, and only on the post page, so sign-in and list
    // work normally.
    f.s.site.setFault(MockPage::FeedbackPost, fault);
    f.s.t.dialogs.answers = {Dialogs::Answer::Yes};
    LeaveCom_Click(f.s.ctx(), f.st);
    QVERIFY(!f.s.ctx().site().DLBusy());
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Failed to Leave Feedback...."));
    QVERIFY(f.s.logText().contains(QLatin1String(" - Failed to Leave Feedback")));
    QVERIFY(!f.s.logText().contains(QLatin1String(" - Feedback Left for ")));
    QCOMPARE(int(f.st.TransCount), 5);
    QCOMPARE(MarkedCount(f.st), 1);
    QCOMPARE(f.st.FBItems.textMatrix(3, 1), QStringLiteral("BUY"));
    // One request means the list was not fetched again after the failure. A new list would drop
    // the mark, as siteChecksThePass shows.
    QCOMPARE(f.s.site.requests(MockPage::Transactions).size(), 1);
}

// Two ways a find can get nowhere: the list request stalls, or the channel is already held. The
// first find succeeds so that there are rows to lose.
void TestFeedbackE2E::stalledChannel() {
    Fixture f;
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(int(f.st.TransCount), 5);
    f.s.site.setFault(MockPage::Transactions, MockFault::stall());
    GetTrans_Click(f.s.ctx(), f.st);
    QVERIFY(!f.s.ctx().site().DLBusy());
    QVERIFY(!f.st.Waiting);
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Failed to Retrieve Transactions...."));
    QVERIFY(f.s.logText().contains(QLatin1String(" - Failed to Retrieve Transactions....")));
    // The rows of the earlier find stay on screen.
    QCOMPARE(f.st.FBItems.textMatrix(5, 2), QStringLiteral("seller4"));

    // A channel someone else holds is left alone: nothing sent, nothing of theirs cleared.
    f.s.site.clearFaults();
    // An optional lets the lease be given back by reset() at a chosen point; in_place builds it
    // there without a move.
    std::optional<PageChannel::Lease> theirs(std::in_place, f.s.ctx());
    PageChannelProbe::setExchangeOpen(f.s.ctx(), true);
    PageChannelProbe::holdPage(f.s.ctx(), QStringLiteral("theirs"));
    // The log already holds the earlier requests, so the test compares its size before and after
    // instead of expecting it to be empty.
    const int before = f.s.site.requestLog().size();
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(f.s.site.requestLog().size(), before);
    QVERIFY(f.s.ctx().site().DLBusy());
    QCOMPARE(f.s.ctx().site().PageText(), QStringLiteral("theirs"));
    // A held channel gives the same label as a failed sign-in, because the find gets no further
    // than that step.
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Sign In Failed...."));
    // The exchange is closed before the lease is given back, and both happen before the Fixture
    // unloads the form.
    PageChannelProbe::setExchangeOpen(f.s.ctx(), false);
    theirs.reset();
}

// An empty reply counts as a failed sign-in and stops the find before the list is requested. A
// refusing page, as in the next test, does not.
void TestFeedbackE2E::emptySignInReply() {
    Fixture f;
    f.s.site.setFault(MockPage::SignInPost, MockFault::empty());
    GetTrans_Click(f.s.ctx(), f.st);
    QVERIFY(!f.s.ctx().site().DLBusy());
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Sign In Failed...."));
    QVERIFY(f.s.logText().contains(QLatin1String(" - Sign In Failed")));
    QCOMPARE(f.s.site.requests(MockPage::Transactions).size(), 0);
    QCOMPARE(int(f.st.TransCount), 0);
}

void TestFeedbackE2E::unsignedUserGetsNoList() {
    Fixture f;
    f.s.site.setSignInRefused(true);
    // A refusing sign-in page is a reply: the failure shows as an empty list.
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("You Have No Feedback to Leave...."));
    QVERIFY(f.s.logText().contains(QLatin1String(" - No Feedback to Leave")));
    // This text ends without a blank, while the one the dialog opens with ends in one; QCOMPARE
    // tells them apart.
    QCOMPARE(f.st.TTLab.text(), QStringLiteral("Comments to Leave = 0"));
    QVERIFY(!f.s.ctx().site().DLBusy());
}

// The value is replaced after the Fixture stored a readable one. The find has to stop before its
// first request, so not even the sign-in page is fetched.
void TestFeedbackE2E::unreadablePasswordSendsNoSignIn() {
    Fixture f;
    // A stored value that does not open under this user's key.
    QVERIFY(
        WriteSetting(f.s.ctx(), QLatin1String(kAppName), QLatin1String(Catalogue::Users::Section), kUser,
                     QStringLiteral("{DP}00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF")));
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(f.s.site.requests(MockPage::SignInPage).size(), 0);
    QCOMPARE(f.s.site.requests(MockPage::SignInPost).size(), 0);
    QCOMPARE(f.s.site.requests(MockPage::Transactions).size(), 0);
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Sign In Failed...."));
    // The log names the user whose password could not be read; the reason after the last dash is
    // left open here.
    QVERIFY(f.s.logText().contains(QStringLiteral(" - Password of \"") + kUser +
                                   QStringLiteral("\" Not Read - ")));
    QVERIFY(!f.s.ctx().site().DLBusy());
}

void TestFeedbackE2E::siteChecksThePass() {
    Fixture f;
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(int(f.st.TransCount), 5);
    FBItems_MouseDown(f.s.ctx(), 1, 0);
    f.st.FBItems.setRow(1);
    f.st.FBItems.setCol(0);
    FBItems_Click(f.s.ctx(), f.st);
    // Replaced after the marking and before the post, so the pass is the only thing wrong with it.
    f.st.PassKey = QStringLiteral("stale");
    f.s.t.dialogs.answers = {Dialogs::Answer::Yes};
    LeaveCom_Click(f.s.ctx(), f.st);
    // The site refused it and dropped nothing; the reply is not read, so the list comes again.
    QCOMPARE(f.s.site.model().feedbackBook().posts().size(), 1);
    QVERIFY(!f.s.site.model().feedbackBook().posts().first().accepted);
    QCOMPARE(f.s.site.model().feedbackBook().pending(kUser).size(), 5);
    QCOMPARE(int(f.st.TransCount), 5);
    // A reply did arrive, so the list was fetched again and the mark is gone, unlike in
    // failedPostKeepsTheMarks, where none of the faults gives a usable reply.
    QCOMPARE(MarkedCount(f.st), 0);
    // A refused post is said to be one.
    QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Failed to Leave Feedback...."));
    QVERIFY(f.s.logText().contains(QLatin1String(" - Failed to Leave Feedback")));
    QVERIFY(!f.s.logText().contains(QLatin1String(" - Feedback Left for")));
}

// Two posts in one dialog session: each goes out with the pass of the list it was marked on.
void TestFeedbackE2E::secondPostOfOneSession() {
    Fixture f;
    GetTrans_Click(f.s.ctx(), f.st);
    QCOMPARE(int(f.st.TransCount), 5);
    for (int post = 1; post <= 2; ++post) {
        FBItems_MouseDown(f.s.ctx(), 1, 0);
        // Row 1 holds a different seller each time: seller0 is dropped after the first post and
        // seller1 moves up.
        f.st.FBItems.setRow(1);
        f.st.FBItems.setCol(0);
        FBItems_Click(f.s.ctx(), f.st);
        QCOMPARE(MarkedCount(f.st), 1);
        f.s.t.dialogs.answers = {Dialogs::Answer::Yes};
        LeaveCom_Click(f.s.ctx(), f.st);
        const QList<MockFeedbackPost>& sent = f.s.site.model().feedbackBook().posts();
        QCOMPARE(sent.size(), post);
        QVERIFY2(sent.last().accepted, qPrintable(QStringLiteral("post %1").arg(post)));
        // 5 - 1 = 4 rows after the first post, 5 - 2 = 3 after the second.
        QCOMPARE(int(f.st.TransCount), 5 - post);
        // The label shows the text of the new list that follows the post, so success of the post
        // itself is checked in the log.
        QCOMPARE(f.st.FBMsgLab.text(), QStringLiteral("Download Completed...."));
    }
    QCOMPARE(f.s.site.model().feedbackBook().pending(kUser).size(), 3);
    QCOMPARE(f.s.logText().count(QLatin1String(" - Feedback Left for 1 Users")), 2);
    QVERIFY(!f.s.logText().contains(QLatin1String("Failed to Leave")));
}

// No widget is created here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestFeedbackE2E)
#include "tst_feedback_e2e.moc"
