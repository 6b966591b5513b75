// What a reply says about a sign-in: the sign-in page only when it is that page, and why a
// refusal refused, on the local site's own pages and on pages made to hold the thread.
#include "MockModel.h"
#include "MockPages.h"
#include "site/SiteReplies.h"

#include <QTest>

namespace {

// Counted in characters of a QString, two bytes each, so one padding of this length takes about 8
// MB.
constexpr qsizetype kHostile = 4 * 1024 * 1024;

// Repeats whole units only, so the result may fall a little short of kHostile: "<div>" fits
// 4194304 / 5 = 838860 times, which makes 4194300 characters. The unit must not be empty, as its
// size is the divisor.
QString padded(const QString& unit) {
    return unit.repeated(kHostile / unit.size());
}

MockAuction lamp() {
    MockAuction a;
    a.item = QStringLiteral("3012345678");
    a.title = QStringLiteral("Brass lamp");
    a.seller = QStringLiteral("sam");
    return a;
}

// The sign-in page's form, as a page of another kind might carry it.
QString signInForm() {
    const QString page = MockPages::signInPage(QString(), QString());
    const qsizetype from = page.indexOf(QLatin1String("<form"));
    // The 7 is the length of "</form>", so the slice keeps its end tag. The page must contain both
    // tags: a failed search gives -1, which this sum would turn into 6.
    const qsizetype to = page.indexOf(QLatin1String("</form>")) + 7;
    return page.mid(from, to - from);
}

QString withBody(const QString& page, const QString& extra) {
    // replace() edits in place, hence the copy. The text lands right after the body tag, ahead of
    // the page's own content, and only an exact "<body>" matches: a body tag with attributes would
    // leave the page unchanged.
    QString out = page;
    return out.replace(QLatin1String("<body>"), QStringLiteral("<body>") + extra);
}

} // namespace

class TestSiteReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInPage_data();
    void signInPage();
    void refusalReason_data();
    void refusalReason();
};

// Taken together, the rows ask for three things: a title that is the sign-in page's as a whole,
// one form holding fields named userid and pass, and nothing that marks the page as a bid's. Most
// false rows meet some of these and miss another.
void TestSiteReplies::signInPage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("signInPage");
    const MockAuction a = lamp();
    // Supplies the right title, so that a row built on it is decided by its body alone.
    const QString titled =
        QStringLiteral("<html><head><title>eBay Sign In</title></head><body>%1</body></html>");
    QTest::newRow("welcome") << MockPages::welcomePage(QStringLiteral("amy")) << false;
    QTest::newRow("sign-in page") << MockPages::signInPage(QString(), QString()) << true;
    QTest::newRow("mature sign-in page")
        << MockPages::signInPage(QStringLiteral("x"), QStringLiteral("94")) << true;
    QTest::newRow("refusal with a reason")
        << MockPages::signInPage(QString(), QString(), QStringLiteral("Your password is wrong")) << true;
    QTest::newRow("refusal without a reason")
        << MockPages::signInPage(QString(), QString(), QString()) << true;
    // Letter case, the line break and blanks around the title, missing quotes and the order of the
    // two fields must make no difference.
    QTest::newRow("title and fields in capitals")
        << QStringLiteral("<HTML><HEAD><TITLE>\r\n  EBAY SIGN IN </TITLE></HEAD><BODY><FORM METHOD=POST>"
                          "<INPUT NAME=PASS TYPE=PASSWORD><INPUT NAME=UserId></FORM></BODY></HTML>")
        << true;
    QTest::newRow("bid confirmation carrying a sign-in form")
        << withBody(MockPages::bidConfirmationPage(MockModel(), a, QStringLiteral("amy")), signInForm())
        << false;
    // Title and form both match here, so only the review's own content can turn the page down. The
    // next two rows do the same with a bid key and with a refusal's wording.
    QTest::newRow("bid review titled as the sign-in page, with its form")
        << titled.arg(MockPages::reviewPage(a, QStringLiteral("amy"), 500, 1,
                                            {QStringLiteral("k"), QStringLiteral("p")}) +
                      signInForm())
        << false;
    QTest::newRow("bid key titled as the sign-in page, with its form")
        << titled.arg(QStringLiteral("<KEY> k1 </KEY>") + signInForm()) << false;
    QTest::newRow("bid refusal titled as the sign-in page, with its form")
        << titled.arg(QStringLiteral("<p>Your bid must be at least US $5.50</p>") + signInForm()) << false;
    QTest::newRow("the command word alone")
        << QStringLiteral(
               "<html><form><input type=\"hidden\" name=\"MfcISAPICommand\" value=\"SignInWelcome\">"
               "</form></html>")
        << false;
    QTest::newRow("sign-in title, no form") << titled.arg(QStringLiteral("userid pass")) << false;
    QTest::newRow("sign-in title, fields without a form")
        << titled.arg(QStringLiteral("<input name=userid><input name=pass>")) << false;
    // The second field is named password, not pass: field names must match whole, not by their
    // beginning.
    QTest::newRow("sign-in title, user ID only")
        << titled.arg(QStringLiteral("<form><input name=userid><input name=password></form>")) << false;
    QTest::newRow("form fields in a comment")
        << titled.arg(QStringLiteral("<!-- <form><input name=userid><input name=pass></form> -->")) << false;
    // The form is genuine but the title goes on after "Sign In", so comparing only the start of
    // the title would wrongly accept it.
    QTest::newRow("other title")
        << QString(signInForm()).prepend(QStringLiteral("<title>eBay Sign In Help</title>")) << false;
    QTest::newRow("mature confirmation")
        << MockPages::matureConfirmPage(QStringLiteral("amy"), QStringLiteral("k")) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("server error")
        << QStringLiteral("<html><head><title>500 Internal Server Error</title></head><body><h1>Internal "
                          "Server Error</h1><p>userid pass</p></body></html>")
        << false;
    // Pages made to hold the thread, each read in time linear in its length.
    const QString page = MockPages::signInPage(QString(), QString(), QStringLiteral("Wrong"));
    // The padding stands before the real form, so the reader must get through some 8 million
    // characters of unbalanced tags and still find it.
    QTest::newRow("sign-in page after deep nesting and stray end tags")
        << withBody(page, padded(QStringLiteral("<div>")) + padded(QStringLiteral("</span>"))) << true;
    QStringList attributes;
    // Each attribute is counted as 8 characters, so the loop stops at 4194304 / 8 = 524288 of
    // them. Their names all differ, a0 to a524287, so checking each one against all those before
    // it would take quadratic time.
    for (int i = 0; attributes.size() * 8 < kHostile; ++i)
        attributes << QStringLiteral("a%1=x").arg(i);
    QTest::newRow("sign-in page with a tag of many attributes")
        << withBody(page, QStringLiteral("<a ") + attributes.join(u' ') + QStringLiteral(">x</a>")) << true;
    // Each unit leaves its input tag open, and no field is ever named pass, so the answer stays
    // false however far the reader goes.
    QTest::newRow("unclosed tags with the fields' names")
        << titled.arg(padded(QStringLiteral("<form><input name=userid class=error"))) << false;
}

void TestSiteReplies::signInPage() {
    QFETCH(QString, page);
    QFETCH(bool, signInPage);
    QCOMPARE(SiteReplies::isSignInPage(page), signInPage);
}

// The reason is the text of the first element with the word error in its class, without tags and
// at most 200 characters long. Where that yields nothing, the fixed "Sign In Refused" stands in,
// so a caller still has something to show.
void TestSiteReplies::refusalReason_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the site's reason")
        << MockPages::signInPage(QString(), QString(), QStringLiteral("Your password & user ID don't match"))
        << "Your password & user ID don't match";
    QTest::newRow("no reason") << MockPages::signInPage(QString(), QString()) << "Sign In Refused";
    QTest::newRow("empty") << QString() << "Sign In Refused";
    QTest::newRow("server error") << QStringLiteral("<html><body><h1>Service Unavailable</h1></body></html>")
                                  << "Sign In Refused";
    // No blank stands between "password" and "Try" in the markup, only tags, yet the reason needs
    // one there. The last paragraph lies outside the element and must not be added.
    QTest::newRow("one class of several, nested text")
        << QStringLiteral("<div class='msg error big'>Wrong <b>password</b><p>Try again</p></div><p>x</p>")
        << "Wrong password Try again";
    QTest::newRow("first error element")
        << QStringLiteral("<span class=error>one</span><p class=error>two</p>") << "one";
    QTest::newRow("empty error element, none after")
        << QStringLiteral("<p class=error></p><p>later</p>") << "Sign In Refused";
    // Class names are compared as whole words: "errors" does not count, while "x error" does, so
    // the second paragraph supplies the reason.
    QTest::newRow("a longer word is no error")
        << QStringLiteral("<p class=errors>x</p><p class=\"x error\">y</p>") << "y";
    // With no end tag, the element's text runs to the end of the page.
    QTest::newRow("unclosed error element")
        << QStringLiteral("<td class=\"error\">Account suspended") << "Account suspended";
    QTest::newRow("long reason cut") << QStringLiteral("<p class=error>") + QString(300, u'r')
                                     << QString(200, u'r');
    // 199 letters, then a blank where the cut falls: the reason does not end in it.
    QTest::newRow("long reason cut at a blank")
        << QStringLiteral("<p class=error>") + QString(199, u'r') + QStringLiteral(" and more")
        << QString(199, u'r');
    // A character outside the BMP across the cut is left out whole, not halved.
    QTest::newRow("long reason cut before a pair")
        << QStringLiteral("<p class=error>") + QString(199, u'r') + QStringLiteral("\U0001F600 more")
        << QString(199, u'r');
    // Pages made to hold the thread, each read in time linear in its length.
    QTest::newRow("unclosed tag, class repeated")
        << QStringLiteral("<a") + padded(QStringLiteral(" class=error")) << "Sign In Refused";
    // There is no ">" in the whole text, so no tag is ever completed and none can count as an
    // error element. Searching to the end of the page afresh from each "<" would take quadratic
    // time.
    QTest::newRow("unclosed tags, class repeated")
        << padded(QStringLiteral("<a class=error")) << "Sign In Refused";
    QTest::newRow("deep nesting before the reason")
        << padded(QStringLiteral("<b>")) + QStringLiteral("<p class=error>Wrong</p>") << "Wrong";
    // The stray span end tags must not close the error element, and each inner div opens one level
    // more, so the single final end tag leaves the outer div open. The blank after "Wrong" is
    // trimmed.
    QTest::newRow("error element deep in stray end tags")
        << QStringLiteral("<div class=error>Wrong ") + padded(QStringLiteral("<div></span>")) +
               QStringLiteral("</div>")
        << "Wrong";
}

void TestSiteReplies::refusalReason() {
    QFETCH(QString, page);
    QFETCH(QString, reason);
    QCOMPARE(SiteReplies::refusalReason(page), reason);
}

QTEST_GUILESS_MAIN(TestSiteReplies)
#include "tst_sitereplies.moc"
