/*
 * Starts a fake auction site inside the test process and checks its pages, sign-in, bidding,
 * timing and deliberate misbehaviour over real HTTP on the local machine. Each test gets a new
 * site, a new network client and a clock that stands still until the test moves it. A test usually
 * adds auctions, sends requests through the small fetch helpers, and then compares the reply with
 * the site's request log and auction data. The site lives on the test's own thread, so a wait for
 * a reply has to run the event loop or the site could not answer. Two tests start the site as a
 * separate program instead and read its address from its first output line.
 */
#include "DaytimeServer.h"
#include "MockSite.h"
#include "Money.h"
#include "PacificTime.h"
#include "Scenario.h"
#include "platform/ContentDecoder.h"
#include "platform/Cp1252.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// Tuesday, December 14, 2004 10:15:30 PST.
const qint64 kNow = QDateTime(QDate(2004, 12, 14), QTime(18, 15, 30), Qt::UTC).toMSecsSinceEpoch();
// In milliseconds, so that it can be added directly to kNow and to an auction's endUtcMs.
constexpr qint64 kMin = 60 * 1000;

// What finish() copies out of a reply, so that a test can look at it after the reply object has
// been handed over for deletion. The status stays 0 when no HTTP status arrived, as when the site
// closes the connection without an answer.
struct Fetched {
    // False when the five seconds finish() allows ran out; the other fields then hold whatever was
    // there at that moment.
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray contentType;
    QString text; // the body, read as Windows-1252
    // One entry for each cookie, attributes included. sessionCookie() cuts the attributes off.
    QList<QByteArray> setCookies;
    // The Location header as sent. It shows up here when the client was told not to follow the
    // redirect.
    QByteArray location;
};

// The program's form encoding: letters and digits as they are, the blank as "+", every other
// character as %XX of its Windows-1252 byte.
QByteArray enc(const QString& text) {
    // Works on the encoded bytes, not on characters: "é" is the single byte E9 and becomes "%E9".
    // So "p&ss w+rd%=" becomes "p%26ss+w%2Brd%25%3D"; a real plus sign has to be escaped because a
    // bare "+" stands for a blank.
    QByteArray out;
    for (char c : Cp1252::encode(text)) {
        // Plain ASCII ranges, so that the result does not depend on the locale and an accented
        // letter is escaped. The escape below is padded to two digits, as a byte under 10
        // hexadecimal would otherwise give one.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
        else if (c == ' ')
            out += '+';
        else
            out +=
                '%' + QByteArray::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

// Roughly the body text the program reads: cells joined by a blank, blocks ended by CR LF.
QString plain(QString html) {
    // The steps below depend on their order: white space first, then line breaks for block tags,
    // then the remaining tags, and the entities last.
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // The title is not body text. Left in, it would survive the removal of the tags and could
    // satisfy or spoil a search for a piece of the page.
    html.remove(QRegularExpression(QStringLiteral("<head>.*</head>"),
                                   ci | QRegularExpression::DotMatchesEverythingOption));
    // Line breaks in the HTML source mean nothing, so they become blanks before the block tags put
    // in the ones that count.
    html.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // Has to come before the general removal of tags: "<td>A</td><td>B</td>" gives "A B" here,
    // where removing the tags alone would give "AB".
    html.replace(QRegularExpression(QStringLiteral("</td>\\s*<td[^>]*>"), ci), QStringLiteral(" "));
    // Opening and closing forms both break the line. The word boundary keeps "p" from matching the
    // start of a longer name such as "pre".
    html.replace(QRegularExpression(QStringLiteral("<(br|/?tr|/?p|/?h\\d|/?table|/?form)\\b[^>]*>"), ci),
                 QStringLiteral("\n"));
    // Inline tags vanish without a blank. This must precede the decoding of entities, or an
    // escaped "&lt;b&gt;" in a title would turn into a tag and be removed.
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"));
    // "&amp;" is decoded last, so that "&amp;lt;" ends as the text "&lt;" and is not decoded a
    // second time into "<".
    html.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Neighbouring block tags leave empty lines, for example a closing row followed by an opening
    // one. They are dropped, so expected texts can put exactly one CR LF between two blocks.
    QStringList lines;
    for (const QString& l : html.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lines << l.trimmed();
    return lines.join(QLatin1String("\r\n"));
}

// Finds the first field whose value attribute follows its name after one blank, both in double
// quotes. A field that is missing gives an empty string, which the tests use to tell that the form
// is not on the page. The name goes into the pattern as it is, so it must hold no pattern
// characters.
QString hiddenValue(const QString& page, const QString& name) {
    const auto m = QRegularExpression(QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(name)).match(page);
    return m.captured(1);
}

// The title as it stands in the markup, entities not decoded: a title with "&" has to be compared
// with "&amp;". The tag must be in small letters and the title on one line, since the dot does not
// match a line break.
QString titleOf(const QString& page) {
    return QRegularExpression(QStringLiteral("<title>(.*)</title>")).match(page).captured(1);
}

// Compared with the raw page, not with plain(), so that the error element around the words is
// checked as well.
const QString kRefusal =
    QStringLiteral("<p class=\"error\"><b>The User ID or password you entered is not valid.</b></p>");

// The whole form of a sign-in post. The user and password are encoded here and pageType is put in
// as given: "-1" is the ordinary sign-in, "94" the one for mature items, which signInRedirect()
// expects to be answered without a redirect.
QByteArray signInBody(const QString& user, const QString& password, const QByteArray& pageType = "-1") {
    return "MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=&pp=&pa1=&pa2=&pa3="
           "&i1=-1&pageType=" +
           pageType + "&userid=" + enc(user) + "&pass=" + enc(password);
}

// A GET on a connection of its own, read as it comes until the site closes it or, once the head is
// in, until enough(wire) says so: the head, the first chunk's data (or the body's start), and every
// body byte on the wire counted.
struct RawReply {
    // The status line and header lines, each still ended by CR LF, so a test can search for a
    // complete line. The blank line after them is not kept.
    QByteArray head;
    // While reading, the start of the body as it came, chunk sizes included. Before rawGet()
    // returns, a chunked body is cut down to the data of its first chunk; an unchunked one stays
    // as it is.
    QByteArray firstChunk;
    // Counts the chunk size lines too, and goes on after firstChunk has stopped growing.
    qint64 bodyWireBytes = 0;
    // False when reading stopped because enough() was satisfied or because nothing came for five
    // seconds while the connection stayed open.
    bool closedBySite = false;
};
// Uses a bare socket because a network manager would undo the chunking and hide how many bytes
// were sent. A failed connection gives an empty reply. The socket is local, so returning closes
// it: for the site that is a peer leaving in the middle of a reply.
RawReply rawGet(quint16 port, const QByteArray& target, const std::function<bool(const RawReply&)>& enough) {
    RawReply r;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // This wait can block without running the event loop: the system itself completes a connection
    // to a listening port, before the site takes it up.
    if (!socket.waitForConnected(5000)) return r;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray in;
    // The site runs on this thread: its events are taken while the reply is waited for.
    const auto more = [&] {
        // The closing of the connection ends the wait as well, so a reply that is over does not
        // cost the full five seconds.
        return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState;
    };
    // While the head is incomplete enough() is not asked, so a callback can rely on a full head.
    // It is asked again after each read.
    while (!(r.head.size() && enough(r))) {
        // What came before the site closed is read too.
        if (!socket.bytesAvailable() && (socket.state() != QAbstractSocket::ConnectedState ||
                                         !QTest::qWaitFor(more, 5000) || !socket.bytesAvailable()))
            break;
        // Takes whatever has arrived, which may be part of the head, the head with some body, or
        // body alone.
        const QByteArray got = socket.readAll();
        if (!r.head.isEmpty()) {
            r.bodyWireBytes += got.size();
            // Keeps the start of a long body without holding megabytes in memory. The size is
            // tested before the append, so the result can end somewhat above 64 KB.
            if (r.firstChunk.size() < 64 * 1024) r.firstChunk += got;
            continue;
        }
        in += got;
        // Searches everything received so far, since the blank line that ends the head may be
        // split between two reads.
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end < 0) continue;
        // Two bytes more keep the last header line's CR LF, four skip the blank line too. For "A:
        // b", two line ends and "xy", end is 4: the head gets "A: b" with its CR LF and the body
        // starts at 8 with "xy".
        r.head = in.left(end + 2);
        r.firstChunk = in.mid(end + 4);
        r.bodyWireBytes = r.firstChunk.size();
    }
    r.closedBySite = socket.state() != QAbstractSocket::ConnectedState;
    // The first chunk's data alone, when the body is chunked.
    if (r.head.toLower().contains("transfer-encoding: chunked")) {
        // A chunk begins with its length in hexadecimal on a line of its own. With "5", CR LF and
        // "hello", line is 1 and size 5, so five bytes are taken from position 3. Without a
        // complete size line the result is empty; a chunk longer than what was kept gives the part
        // that is there.
        const qsizetype line = r.firstChunk.indexOf("\r\n");
        const qsizetype size = line > 0 ? r.firstChunk.left(line).toLongLong(nullptr, 16) : 0;
        r.firstChunk = r.firstChunk.mid(line + 2, size);
    }
    return r;
}

// The header lines of a head, its status line left out.
QList<QByteArray> headerLines(const QByteArray& head) {
    // The head ends with a line break, so the last piece of the split is empty and is passed over
    // below. An empty head still splits into one empty piece, so removing the first is possible
    // then too.
    QList<QByteArray> lines = head.split('\n');
    lines.removeFirst();
    QList<QByteArray> out;
    for (const QByteArray& l : lines)
        if (!l.trimmed().isEmpty()) out << l.chopped(l.endsWith('\r') ? 1 : 0);
    return out;
}

// The session cookie a reply set, as "tqsession=TOKEN".
QByteArray sessionCookie(const Fetched& f) {
    // Cut at the first semicolon: the attributes are meant for the client, and what remains can go
    // straight into a Cookie header through sendWithCookie(). An empty result means that the reply
    // opened no session.
    for (const QByteArray& c : f.setCookies)
        if (c.startsWith("tqsession=")) return c.split(';').first();
    return {};
}
} // namespace

// Qt Test runs the slots in the order they are declared, with init() and cleanup() around each
// test function and around each row of its _data function. The helpers below are ordinary private
// methods so that they are not taken for tests.
class TestMockSite : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void itemPageShapes_data();
    void itemPageShapes();
    void signIn_data();
    void signIn();
    void signInRedirect_data();
    void signInRedirect();
    void signInRedirectFromTheCommandLine();
    void passwordChangeAndRemovedUser();
    void requestsInAnotherSession();
    void postsAnsweredWithTheSignInPage();
    void matureSignInThreeExchanges();
    void bidFlowRecordsOnce();
    void tooLowBidStatesMinimum();
    void proxyPricing_data();
    void proxyPricing();
    void faults_data();
    void faults();
    void stalledReplyEndsWhenSiteStops();
    void hostilePages_data();
    void hostilePages();
    void endlessReplyGoesOnUntilThePeerLeaves();
    void emptyCompressedBodiesEndBySiteOrPeer_data();
    void emptyCompressedBodiesEndBySiteOrPeer();
    void aTrickleSendsTheWholePageSlowly();
    void cookiesAndHeadersAreAddedToTheReply();
    void listingsNameEachItem();
    void officialTimeAndZone_data();
    void officialTimeAndZone();
    void daytimeLine();
    void updateFolder();
    void feedbackProfileShowsWhatWasLeft();
    void requestLogDecodesAndStamps();
    void demoScenarioLoads();
    void faultsFromText_data();
    void faultsFromText();
    void faultsFromAScenario();
    void faultsFromTheCommandLine();

private:
    Fetched get(const QString& pathAndQuery);
    Fetched post(const QString& path, const QByteArray& body, bool followRedirect = true);
    // A request of its own connection pool carrying only the cookie given, as one user's store would.
    Fetched sendWithCookie(const QString& pathAndQuery, const QByteArray& body, const QByteArray& cookie);
    Fetched finish(QNetworkReply* reply);
    void signInAs(const QString& user, const QString& password);
    void addShapes();

    std::unique_ptr<MockSite> site_;
    // Its cookie jar carries the session from a sign-in to the later get() and post() calls. A new
    // one for each test means that it starts signed out.
    std::unique_ptr<QNetworkAccessManager> nam_;
    // What the site takes for the present time, in UTC milliseconds. Real time does not move it.
    qint64 now_ = kNow;
};

// Registers demouser but opens no session; a test that needs one signs in itself.
void TestMockSite::init() {
    now_ = kNow;
    site_ = std::make_unique<MockSite>();
    // The function reads now_ at each call, so a test moves the site's time by assigning to now_,
    // with no further call to the site.
    site_->setNow([this] { return now_; });
    // Port 0 leaves the choice of port open, so tests take the address from baseUrl(), port() or
    // daytimePort() and do not assume a number.
    QVERIFY(site_->start(0));
    nam_ = std::make_unique<QNetworkAccessManager>();
    site_->addUser(QStringLiteral("demouser"), QStringLiteral("demopass"));
}

// The client goes first, so its replies and connections end while the site they talk to still
// exists.
void TestMockSite::cleanup() {
    nam_.reset();
    site_.reset();
}

// Waits for a reply, copies it into a Fetched and gives up the reply object; the caller must not
// use the pointer afterwards. A timeout is not a test failure by itself, but shows as finished
// being false.
Fetched TestMockSite::finish(QNetworkReply* reply) {
    Fetched f;
    // A reply that is done already has sent its finished signal, and waiting for it would take the
    // whole five seconds.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        // This loop also runs the site, whose sockets are served on the same thread.
        loop.exec();
    }
    f.finished = reply->isFinished();
    f.error = reply->error();
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.contentType = reply->rawHeader("Content-Type");
    f.location = reply->rawHeader("Location");
    f.text = Cp1252::decode(reply->readAll());
    // The network client joins several Set-Cookie headers into one value with line breaks between
    // them, so each value is split again.
    for (const auto& [name, value] : reply->rawHeaderPairs())
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) f.setCookies += value.split('\n');
    reply->deleteLater();
    return f;
}

// Goes through nam_, so it carries the session of an earlier sign-in and stores any cookie the
// reply sets.
Fetched TestMockSite::get(const QString& pathAndQuery) {
    return finish(nam_->get(QNetworkRequest(QUrl(site_->baseUrl() + pathAndQuery))));
}

// With followRedirect false the 302 itself comes back, with its status, Location and cookies.
// Otherwise a client that follows redirects would show the page it ended on.
Fetched TestMockSite::post(const QString& path, const QByteArray& body, bool followRedirect) {
    QNetworkRequest req(QUrl(site_->baseUrl() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    if (!followRedirect)
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return finish(nam_->post(req, body));
}

Fetched TestMockSite::sendWithCookie(const QString& pathAndQuery, const QByteArray& body,
                                     const QByteArray& cookie) {
    // A new manager has an empty cookie jar, so nothing of nam_'s session goes along and a cookie
    // in the answer does not reach later requests.
    QNetworkAccessManager own;
    QNetworkRequest req(QUrl(site_->baseUrl() + pathAndQuery));
    if (!cookie.isEmpty()) req.setRawHeader("Cookie", cookie);
    // An empty body selects a GET, so this helper cannot send an empty post.
    if (body.isEmpty()) return finish(own.get(req));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    return finish(own.post(req, body));
}

// Leaves the session in nam_'s cookie jar. A failed check here marks the test as failed but
// returns from this helper alone, so the caller still runs on.
void TestMockSite::signInAs(const QString& user, const QString& password) {
    const Fetched f =
        post(QStringLiteral("/aw-cgi/eBayISAPI.dll"),
             "MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=&pp=&pa1=&pa2=&pa3="
             "&i1=-1&pageType=-1&userid=" +
                 enc(user) + "&pass=" + enc(password));
    QVERIFY(f.text.contains(QLatin1String("Welcome to eBay")));
}

// The auctions most tests work with, one for each shape of the item page. Amounts are in cents of
// the auction's currency and times are relative to kNow. Many expected texts are worked out from
// these numbers, so a change here reaches the page, bidding, listing and session tests.
void TestMockSite::addShapes() {
    // Returns the auction as the site holds it, so that the less common fields can be set after
    // adding. Each reference below is used before the next auction is added.
    auto add = [this](const QString& item, const QString& title, qint64 end, qint64 start) -> MockAuction& {
        MockAuction a;
        a.item = item;
        a.title = title;
        a.seller = QStringLiteral("lampseller");
        a.endUtcMs = end;
        a.startCents = start;
        return site_->addAuction(a);
    };
    add(QStringLiteral("1001"), QStringLiteral("Plain lamp"), kNow + 60 * kMin, 999);
    // Two rival bids give a price above the start, and the "&" in the title checks that the page
    // escapes it.
    add(QStringLiteral("1002"), QStringLiteral("Lamp & shade"), kNow + 60 * kMin, 1000);
    site_->placeRivalBid(QStringLiteral("1002"), QStringLiteral("ann"), 1500);
    site_->placeRivalBid(QStringLiteral("1002"), QStringLiteral("upstart"), 2000);
    add(QStringLiteral("1003"), QStringLiteral("Glasses"), kNow + 60 * kMin, 100).quantity = 5;
    site_->placeRivalBid(QStringLiteral("1003"), QStringLiteral("ann"), 200, 2);
    // Marked as buy it now before the rival's bid is placed, so that the bid is taken as a
    // purchase and lowers the quantity on the page.
    MockAuction& bin = add(QStringLiteral("1004"), QStringLiteral("Records"), kNow + 60 * kMin, 2000);
    bin.buyItNow = true;
    bin.quantity = 3;
    site_->placeRivalBid(QStringLiteral("1004"), QStringLiteral("bob"), 2000);
    MockAuction& gbp = add(QStringLiteral("1005"), QStringLiteral("Stamp"), kNow + 60 * kMin, 80000);
    gbp.currency = QStringLiteral("GBP");
    gbp.currencySign = QString(QChar(0xA3));
    gbp.usdPerUnit = 1.5;
    site_->placeRivalBid(QStringLiteral("1005"), QStringLiteral("ann"), 90000);
    // Added with an end still one minute away so that the bids are accepted, then moved to one
    // minute before kNow. That makes an ended auction with a winner.
    add(QStringLiteral("1006"), QStringLiteral("Clock"), kNow + kMin, 1000);
    site_->placeRivalBid(QStringLiteral("1006"), QStringLiteral("bob"), 2500);
    site_->placeRivalBid(QStringLiteral("1006"), QStringLiteral("ann"), 3000);
    site_->setEnd(QStringLiteral("1006"), kNow - kMin);
    // The seller's name still shows on this one; the bidder's must not appear anywhere in the page
    // text.
    add(QStringLiteral("1007"), QStringLiteral("Ring"), kNow + 60 * kMin, 3000).privateBidders = true;
    site_->placeRivalBid(QStringLiteral("1007"), QStringLiteral("ann"), 3500);
    // Ends in summer while the site's clock stands in December, so the end time has to use the
    // offset of its own date: 19:00 UTC is 12:00 PDT.
    add(QStringLiteral("1008"), QStringLiteral("Fan"),
        QDateTime(QDate(2005, 7, 4), QTime(19, 0), Qt::UTC).toMSecsSinceEpoch(), 500);
    add(QStringLiteral("1009"), QStringLiteral("Book"), kNow + 60 * kMin, 500).mature = true;
}

// An empty title means that the title is not compared. "Description" among the absent texts has a
// second meaning: it marks a row whose page is not an item page.
void TestMockSite::itemPageShapes_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");

    const QString pound(QChar(0xA3));
    // Nobody has bid, so the lowest bid accepted is the starting price itself, with no increment
    // added.
    QTest::newRow("no bids") << "1001"
                             << "eBay item 1001 (Ends Dec-14-04 11:15:30 PST) - Plain lamp"
                             << QStringList{"Starting bid: US $9.99", "History: 0 bids",
                                            "Seller information\r\nlampseller (", "(Enter US $9.99 or more)"}
                             << QStringList{"High bidder"};
    // ann's 15.00 plus a step of 0.50 gives the price of 15.50, below upstart's maximum of 20.00.
    // The next bid needs another 0.50, so 16.00. The bidder's name holds the letters of a time
    // zone, which must not disturb the title's "PST".
    QTest::newRow("bids, pst in bidder")
        << "1002"
        << "eBay item 1002 (Ends Dec-14-04 11:15:30 PST) - Lamp &amp; shade"
        << QStringList{"Current bid: US $15.50", "History: 2 bids", "High bidder: upstart (",
                       "Your maximum bid:\r\n(Enter US $16.00 or more)"}
        << QStringList{};
    QTest::newRow("dutch") << "1003" << QString()
                           << QStringList{"Quantity: 5", "History: 1 Winning bidders list"}
                           << QStringList{"High bidder"};
    // One of the three pieces was bought, so two are left.
    QTest::newRow("buy it now") << "1004" << QString()
                                << QStringList{"Price: US $20.00", "Quantity: 2", "History: 1 Purchases"}
                                << QStringList{"High bidder"};
    // One bidder pays the starting 800.00, not the 900.00 he offered. At 1.5 dollars to the pound
    // that is 1,200.00, and the next bid must be 10.00 higher.
    QTest::newRow("foreign") << "1005" << QString()
                             << QStringList{"Current bid: GBP " + pound +
                                                "800.00\r\nApproximately US $1,200.00\r\n",
                                            "(Enter GBP " + pound + "810.00 or more)"}
                             << QStringList{};
    // bob's 25.00 plus a step of 1.00 makes 26.00, under ann's 30.00. The bid box is gone and the
    // wording changes from current and high to winning.
    QTest::newRow("ended with winner") << "1006" << QString()
                                       << QStringList{"Winning bid: US $26.00", "History: 2 bids",
                                                      "Winning bidder: ann (", "Auction has ended."}
                                       << QStringList{"Your maximum bid", "Current bid"};
    QTest::newRow("private") << "1007" << QString()
                             << QStringList{"High bidder: User ID kept private (private)"}
                             << QStringList{"ann"};
    QTest::newRow("daylight time") << "1008"
                                   << "eBay item 1008 (Ends Jul-04-05 12:00:00 PDT) - Fan" << QStringList{}
                                   << QStringList{};
    QTest::newRow("mature without consent") << "1009"
                                            << "Adult Login" << QStringList{} << QStringList{"Description"};
    // An unknown number is answered with status 200 as well, so a reader has to recognise this
    // page by its content.
    QTest::newRow("unknown item") << "4242"
                                  << "eBay - Invalid Item" << QStringList{}
                                  << QStringList{"Description", "Location:"};
}

void TestMockSite::itemPageShapes() {
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    addShapes();

    const Fetched f = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=") + item);
    QCOMPARE(f.status, 200);
    QCOMPARE(f.contentType, QByteArray("text/html; charset=windows-1252"));
    if (!title.isEmpty()) QCOMPARE(titleOf(f.text), title);
    // Taken from the row rather than from the page, so that a wrong page cannot switch off the
    // checks that follow.
    const bool itemPage = !absent.contains(QLatin1String("Description"));
    // The angle brackets make sure the word stands alone in an element; the same word inside a
    // title or a sentence does not count.
    QCOMPARE(f.text.contains(QLatin1String(">Description<")), itemPage);
    QCOMPARE(f.text.contains(QLatin1String(">Location:<")), itemPage);
    // plain() ends without a line break. Adding one lets an expected text that ends in CR LF match
    // on the last line too.
    const QString text = plain(f.text) + QStringLiteral("\r\n");
    for (const QString& s : shown)
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
    for (const QString& s : absent)
        QVERIFY2(!text.contains(s), qPrintable(s));
    // The bid box is the page's end part, after the description.
    if (f.text.contains(QLatin1String(">Your maximum bid:<")))
        QVERIFY(f.text.indexOf(QLatin1String(">Your maximum bid:<")) >
                f.text.indexOf(QLatin1String(">Description<")));
}

// The column registered is the password the site knows and sent is the one posted. refusedSwitch
// makes the site turn down a sign-in even though the password is right.
void TestMockSite::signIn_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("refusedSwitch");
    QTest::addColumn<bool>("welcome");

    const QString odd = QStringLiteral("jos\u00e9 & co");
    const QString oddPass = QStringLiteral("p&ss w+rd%=");
    QTest::newRow("right") << "demouser"
                           << "demopass"
                           << "demopass" << false << true;
    // The blank, "&", "+", "%" and "=" would each change the form's meaning if sent as they are,
    // and the accented letter tests the one-byte encoding.
    QTest::newRow("encoded values") << odd << oddPass << oddPass << false << true;
    QTest::newRow("wrong password") << "demouser"
                                    << "demopass"
                                    << "nope" << false << false;
    QTest::newRow("refused switch") << "demouser"
                                    << "demopass"
                                    << "demopass" << true << false;
}

void TestMockSite::signIn() {
    QFETCH(QString, user);
    QFETCH(QString, registered);
    QFETCH(QString, sent);
    QFETCH(bool, refusedSwitch);
    QFETCH(bool, welcome);
    // For demouser this repeats the registration made in init(), with the same password.
    site_->addUser(user, registered);
    site_->setSignInRefused(refusedSwitch);

    const Fetched page = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?SignIn"));
    QCOMPARE(hiddenValue(page.text, QStringLiteral("MfcISAPICommand")), QStringLiteral("SignInWelcome"));
    QVERIFY(page.text.contains(QLatin1String("name=\"userid\"")));
    // The sign-in page must not hold the welcome text in any case, or finding it after the post
    // would prove nothing.
    QVERIFY(!page.text.contains(QLatin1String("Welcome to eBay"), Qt::CaseInsensitive));

    const Fetched f =
        post(QStringLiteral("/aw-cgi/eBayISAPI.dll"),
             "MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=&pp=&pa1=&pa2=&pa3="
             "&i1=-1&pageType=-1&userid=" +
                 enc(user) + "&pass=" + enc(sent));
    QCOMPARE(f.text.contains(QLatin1String("Welcome to eBay")), welcome);
    // A refusal keeps the whole sign-in form, its reason in the error element.
    QCOMPARE(f.text.contains(kRefusal), !welcome);
    // The hidden field is present in the sign-in form and missing from the welcome page, where
    // hiddenValue() gives an empty string.
    QCOMPARE(hiddenValue(f.text, QStringLiteral("MfcISAPICommand")),
             welcome ? QString() : QStringLiteral("SignInWelcome"));
    QCOMPARE(f.setCookies.size(), welcome ? 1 : 0);
    // The cookie was set by a page under /aw-cgi/ and is looked up here for /ws/, where bids are
    // placed. Its path must cover both, or a bid would go out signed out.
    const auto cookies = nam_->cookieJar()->cookiesForUrl(QUrl(site_->baseUrl() + QStringLiteral("/ws/")));
    QCOMPARE(cookies.size(), welcome ? 1 : 0);
    // The ID in the log is compared with the one before encoding, so this checks the way through
    // enc() and the site's decoding and back.
    QCOMPARE(site_->requests(MockPage::SignInPost).last().value(QStringLiteral("userid")), user);
}

void TestMockSite::signInRedirect_data() {
    QTest::addColumn<QByteArray>("pageType");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shows"); // the page a client that follows the redirect ends on

    QTest::newRow("welcomed") << QByteArray("-1") << "demopass" << 302 << "Welcome to eBay, demouser!";
    // Stays a direct answer even with redirects switched on, because the page itself carries the
    // confirmation form the next step needs.
    QTest::newRow("mature-items sign-in answers directly")
        << QByteArray("94") << "demopass" << 200 << "I confirm that I am at least 18 years old.";
    QTest::newRow("refused") << QByteArray("-1") << "nope" << 200 << kRefusal;
}

// The switch affects successful ordinary sign-ins. The first request does not follow the redirect,
// so that the 302 can be examined; the rows answered with 200 end halfway, as there is no landing
// page to look at.
void TestMockSite::signInRedirect() {
    QFETCH(QByteArray, pageType);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, shows);
    site_->setSignInRedirect(true);
    const QString landing = site_->baseUrl() + QStringLiteral("/aw-cgi/eBayISAPI.dll?SignInWelcomePage");

    const Fetched first = post(QStringLiteral("/aw-cgi/eBayISAPI.dll"),
                               signInBody(QStringLiteral("demouser"), password, pageType), false);
    QCOMPARE(first.status, status);
    QCOMPARE(first.location, status == 302 ? landing.toLatin1() : QByteArray());
    // The session cookie comes with the 302 itself, so the landing page can recognise the user. A
    // refused sign-in sets none.
    QCOMPARE(sessionCookie(first).isEmpty(), password != QLatin1String("demopass"));
    if (status != 302) {
        QVERIFY2(first.text.contains(shows), qPrintable(first.text));
        QVERIFY(site_->requests(MockPage::SignInWelcomePage).isEmpty());
        return;
    }
    // The redirect's own body must not hold the welcome, so a client that does not follow it
    // cannot take it for a finished sign-in.
    QVERIFY(!first.text.contains(QLatin1String("Welcome to eBay")));

    // The landing page shows the welcome of the session the cookie names, and is logged as such.
    const Fetched landed = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?SignInWelcomePage"));
    QVERIFY2(landed.text.contains(shows), qPrintable(landed.text));
    QCOMPARE(site_->requestLog().last().page, MockPage::SignInWelcomePage);
    QCOMPARE(site_->requestLog().last().sessionUser, QStringLiteral("demouser"));
    QCOMPARE(MockSite::pageName(MockPage::SignInWelcomePage), QStringLiteral("SignInWelcomePage"));

    // A client that follows redirects ends on it with the new session.
    QNetworkAccessManager other;
    QNetworkRequest req{QUrl(site_->baseUrl() + QStringLiteral("/aw-cgi/eBayISAPI.dll"))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The ID is accepted in another case, and the new session keeps the spelling that was typed:
    // the welcome and the log below show "DemoUser".
    const Fetched followed = finish(other.post(req, signInBody(QStringLiteral("DemoUser"), password)));
    QCOMPARE(followed.status, 200);
    QVERIFY2(followed.text.contains(QLatin1String("Welcome to eBay, DemoUser!")), qPrintable(followed.text));
    // The post came first and the redirect turned it into a GET, so the last entry is the landing
    // page. The reference is used before another request is sent.
    const MockRequest& last = site_->requestLog().last();
    QCOMPARE(last.method, QStringLiteral("GET"));
    QCOMPARE(last.page, MockPage::SignInWelcomePage);
    QCOMPARE(last.sessionUser, QStringLiteral("DemoUser"));

    // Without a session it is the sign-in page.
    const Fetched signedOut =
        sendWithCookie(QStringLiteral("/aw-cgi/eBayISAPI.dll?SignInWelcomePage"), {}, {});
    QCOMPARE(hiddenValue(signedOut.text, QStringLiteral("MfcISAPICommand")), QStringLiteral("SignInWelcome"));
    QVERIFY(!signedOut.text.contains(QLatin1String("Welcome to eBay")));

    // Clearing the faults also switches the redirect off: the same sign-in is answered with 200
    // again.
    site_->clearFaults();
    QCOMPARE(
        post(QStringLiteral("/aw-cgi/eBayISAPI.dll"), signInBody(QStringLiteral("demouser"), password), false)
            .status,
        200);
}

// Checks the program's own option, where signInRedirect() sets the switch in code. The user comes
// from a scenario file, since this process cannot call addUser() on a site in another one.
void TestMockSite::signInRedirectFromTheCommandLine() {
    QTemporaryDir dir;
    QFile scenario(dir.filePath(QStringLiteral("users.json")));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"users": [{"id": "demouser", "password": "demopass"}]})");
    scenario.close();
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tq-mocksite"),
            {QStringLiteral("--quiet"), QStringLiteral("--sign-in-redirect"), QStringLiteral("--scenario"),
             scenario.fileName()});
    QVERIFY(p.waitForStarted(5000));
    // The program prints its base address as its first line. Waiting for a whole line makes sure
    // that the port number is complete.
    QVERIFY(QTest::qWaitFor([&] { return p.canReadLine(); }, 5000));
    const QString base = QString::fromLatin1(p.readLine()).trimmed();
    QNetworkRequest req{QUrl(base + QStringLiteral("/aw-cgi/eBayISAPI.dll"))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const Fetched f =
        finish(nam_->post(req, signInBody(QStringLiteral("demouser"), QStringLiteral("demopass"))));
    QCOMPARE(f.status, 302);
    QCOMPARE(f.location, (base + QStringLiteral("/aw-cgi/eBayISAPI.dll?SignInWelcomePage")).toLatin1());
    QVERIFY(!sessionCookie(f).isEmpty());
    // Ends the program and waits for it, so that p is not destroyed while its process is still
    // running.
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
}

// A session, once opened, does not depend on the password any more, but it does depend on the
// user: changing the password keeps it, removing the user closes it.
void TestMockSite::passwordChangeAndRemovedUser() {
    addShapes();
    const QString path = QStringLiteral("/aw-cgi/eBayISAPI.dll");
    const Fetched before = post(path, signInBody(QStringLiteral("demouser"), QStringLiteral("demopass")));
    const QByteArray session = sessionCookie(before);
    QVERIFY(!session.isEmpty());

    // A new password, given in another case of the ID, replaces the old one.
    site_->addUser(QStringLiteral("DEMOUSER"), QStringLiteral("newpass"));
    QVERIFY(post(path, signInBody(QStringLiteral("demouser"), QStringLiteral("demopass")))
                .text.contains(kRefusal));
    const Fetched after = post(path, signInBody(QStringLiteral("demouser"), QStringLiteral("newpass")));
    QVERIFY(after.text.contains(QLatin1String("Welcome to eBay, demouser!")));
    // The session opened before the change is still good.
    const QString review =
        QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=1002&maxbid=25.00&quant=1");
    QVERIFY(sendWithCookie(review, {}, session).text.contains(QLatin1String("Review bid")));
    QCOMPARE(site_->requestLog().last().sessionUser, QStringLiteral("demouser"));

    // A removed user's sessions are closed: requests with their cookies run signed out.
    QVERIFY(site_->removeUser(QStringLiteral("DemoUser")));
    // The second removal finds nobody, which also shows that the first one matched the ID without
    // regard to case.
    QVERIFY(!site_->removeUser(QStringLiteral("demouser")));
    QVERIFY(!site_->model().hasUser(QStringLiteral("demouser")));
    // One session was opened before the password change and one after it; both must be gone.
    for (const QByteArray& cookie : {session, sessionCookie(after)}) {
        const Fetched f = sendWithCookie(review, {}, cookie);
        QCOMPARE(hiddenValue(f.text, QStringLiteral("MfcISAPICommand")), QStringLiteral("SignInWelcome"));
        QCOMPARE(site_->requestLog().last().sessionUser, QString());
    }
    QVERIFY(post(path, signInBody(QStringLiteral("demouser"), QStringLiteral("newpass")))
                .text.contains(kRefusal));
}

// An auction whose next posts the site answers with its sign-in page, as when it dropped the
// bidder's session: nothing is placed, and the post after them is handled as any.
void TestMockSite::postsAnsweredWithTheSignInPage() {
    // A separate model, used just to check that the scenario file can set the count. The site
    // below gets it through the auction's field.
    MockModel model;
    QString error;
    QVERIFY2(Scenario::load(model, "{\"auctions\":[{\"item\":\"1\",\"end\":60,\"signInPagePosts\":2}]}", kNow,
                            &error),
             qPrintable(error));
    QCOMPARE(model.auction(QStringLiteral("1"))->signInPagePosts, 2);
    addShapes();
    site_->auction(QStringLiteral("1002"))->signInPagePosts = 1;
    const qsizetype bids = site_->auction(QStringLiteral("1002"))->bids.size();
    // The key "k" was not given out by the site, so an ordinary answer to this post is that it
    // could not be processed. That tells the two cases apart: the sign-in page while the count
    // lasts, the ordinary refusal after it.
    const QByteArray body = "MfcISAPICommand=MakeBid&item=1002&maxbid=25%2E00&quant=1&userid=&key=k&"
                            "javascriptenabled=1&mode=1&user=demouser&pass=p";
    const Fetched first = post(QStringLiteral("/ws/eBayISAPI.dll"), body);
    QVERIFY(first.text.contains(QLatin1String("SignInWelcome")));
    const Fetched second = post(QStringLiteral("/ws/eBayISAPI.dll"), body);
    QVERIFY(!second.text.contains(QLatin1String("SignInWelcome")));
    QVERIFY(second.text.contains(QLatin1String("could not be processed")));
    // Neither answer may leave a bid behind.
    QCOMPARE(site_->auction(QStringLiteral("1002"))->bids.size(), bids);
}

// The site lists a request when the user it names differs from the user of the session it came in.
// The test sends six that must not be listed and three that must.
void TestMockSite::requestsInAnotherSession() {
    addShapes();
    site_->addUser(QStringLiteral("other"), QStringLiteral("otherpass"));
    const QString path = QStringLiteral("/aw-cgi/eBayISAPI.dll");
    const QByteArray demo = sessionCookie(
        sendWithCookie(path, signInBody(QStringLiteral("demouser"), QStringLiteral("demopass")), {}));
    QVERIFY(!demo.isEmpty());
    const QString review =
        QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=1002&maxbid=25.00&quant=1");
    // The key is made up, so these posts are refused as bids. That does not matter here, since the
    // log records them all the same.
    auto bidPost = [](const QString& user) {
        return "MfcISAPICommand=MakeBid&item=1002&maxbid=25%2E00&quant=1&userid=&key=k&javascriptenabled=1"
               "&mode=1&user=" +
               enc(user) + "&pass=p";
    };
    const qsizetype from = site_->requestLog().size();
    // In the user's own session (in any case), signed out, or naming nobody: not listed.
    sendWithCookie(path, signInBody(QStringLiteral("DemoUser"), QStringLiteral("demopass")), demo);
    sendWithCookie(QStringLiteral("/ws/eBayISAPI.dll"), bidPost(QStringLiteral("demouser")), demo);
    sendWithCookie(path, signInBody(QStringLiteral("other"), QStringLiteral("otherpass")), {});
    sendWithCookie(review, {}, demo);
    sendWithCookie(QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001"), {}, demo);
    sendWithCookie(QStringLiteral("/aw-cgi/eBayISAPI.dll?SignIn"), {}, demo);
    QVERIFY(site_->requestsInAnotherSession().isEmpty());
    // Another user's sign-in, mature-items confirmation and bid post in demouser's session.
    sendWithCookie(path, signInBody(QStringLiteral("other"), QStringLiteral("otherpass")), demo);
    sendWithCookie(path, "MfcISAPICommand=AdultLogin&userid=other&password=x", demo);
    sendWithCookie(QStringLiteral("/ws/eBayISAPI.dll"), bidPost(QStringLiteral("other")), demo);
    const QList<MockRequest> listed = site_->requestsInAnotherSession();
    // Six unlisted requests and three listed ones: the unlisted ones were logged too, they were
    // just not reported.
    QCOMPARE(site_->requestLog().size(), from + 9);
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].page, MockPage::SignInPost);
    QCOMPARE(listed[1].page, MockPage::MatureConfirm);
    QCOMPARE(listed[2].page, MockPage::BidPost);
    for (const MockRequest& r : listed) {
        QCOMPARE(r.sessionUser, QStringLiteral("demouser"));
        QCOMPARE(MockSite::requestUser(r), QStringLiteral("other"));
    }
}

// The way to a mature item: the sign-in page with pageType 94, the sign-in answered with a page
// that holds a key, and the post of that key as the password. After that, item pages open in this
// session.
void TestMockSite::matureSignInThreeExchanges() {
    addShapes();
    // A whole address, encoded so that it travels as one form value: its own "&" is sent as "%26"
    // and does not end the field.
    const QByteArray ru =
        "http%3A%2F%2F127.0.0.1%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D%7B_pass_%7D"
        "%26userid%3D";
    const Fetched first = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?SignIn&UsingSSL=0&pUserId=&ru=") +
                              QString::fromLatin1(ru) + QStringLiteral("&pp=pass&pageType=94&i1=0"));
    QVERIFY(first.text.contains(QLatin1String("AdultLoginShow")));

    const Fetched second = post(QStringLiteral("/aw-cgi/eBayISAPI.dll"),
                                "MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=0&ru=" + ru +
                                    "&pp=pass&pa1=&pa2=&pa3=&i1=0&pageType=94&userid=demouser&pass=demopass");
    // The key follows the user's ID, "password", "value" and "=".
    const auto m = QRegularExpression(QStringLiteral("demouser.*?password.*?value\\s*=\\s*\"([^\"]+)\""),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption)
                       .match(second.text);
    QVERIFY2(m.hasMatch(), qPrintable(second.text));
    const QString key = m.captured(1);

    const Fetched wrong = post(QStringLiteral("/aw-cgi/eBayISAPI.dll"),
                               "MfcISAPICommand=AdultLogin&userid=demouser&password=WRONG");
    QVERIFY(!wrong.text.contains(QLatin1String("Your information has been verified")));
    // A wrong key must not open the item, although the sign-in itself has succeeded by now.
    QCOMPARE(titleOf(get(QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1009")).text),
             QStringLiteral("Adult Login"));

    // The password field takes the key read from the second page, not the user's password.
    const Fetched third = post(QStringLiteral("/aw-cgi/eBayISAPI.dll"),
                               "MfcISAPICommand=AdultLogin&userid=demouser&password=" + enc(key));
    QVERIFY(third.text.contains(QLatin1String("Your information has been verified")));
    const Fetched item = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1009"));
    QVERIFY(item.text.contains(QLatin1String(">Description<")));
}

// Placing a bid takes two steps: the review page gives out a key and a pass value, and the post
// must return both. The key is good for one bid, so a repeated post records nothing.
void TestMockSite::bidFlowRecordsOnce() {
    addShapes();
    const QString review =
        QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=1002&maxbid=25.00&quant=1");
    const Fetched unsigned_ = get(review);
    QVERIFY(unsigned_.text.contains(QLatin1String("SignInWelcome")));
    QVERIFY(!unsigned_.text.contains(QLatin1String("MakeBid")));

    signInAs(QStringLiteral("demouser"), QStringLiteral("demopass"));
    const Fetched r = get(review);
    // The fields follow "MakeBid", each name with its value right after it.
    const qsizetype makeBid = r.text.indexOf(QLatin1String("MakeBid"));
    QVERIFY(makeBid > 0);
    QVERIFY(r.text.indexOf(QLatin1String("name=\"key\" value=\"")) > makeBid);
    QVERIFY(r.text.indexOf(QLatin1String("name=\"pass\" value=\"")) > makeBid);
    const QString key = hiddenValue(r.text, QStringLiteral("key"));
    const QString pass = hiddenValue(r.text, QStringLiteral("pass"));
    QVERIFY(!key.isEmpty() && !pass.isEmpty());

    // Builds the same post with a chosen key and pass, so the wrong, the right and the repeated
    // post differ in nothing else.
    auto body = [](const QString& k, const QString& p) {
        return "MfcISAPICommand=MakeBid&item=1002&maxbid=25%2E00&quant=1&userid=&key=" + enc(k) +
               "&javascriptenabled=1&mode=1&user=demouser&pass=" + enc(p);
    };
    // Set up before the first post, so that it also catches a bid recorded by mistake from the
    // wrong key.
    QSignalSpy recorded(site_.get(), &MockSite::bidRecorded);
    // Moves the clock between review and post, so the stamps checked below must come from the
    // moment the post arrived.
    now_ += 1234;
    // The refusal does not use up the right key: the post after this one still succeeds with it.
    const Fetched wrong = post(QStringLiteral("/ws/eBayISAPI.dll"), body(key + QStringLiteral("X"), pass));
    QVERIFY(wrong.text.contains(QLatin1String("could not be processed")));
    QCOMPARE(recorded.size(), 0);

    const Fetched placed = post(QStringLiteral("/ws/eBayISAPI.dll"), body(key, pass));
    QVERIFY(placed.text.contains(QLatin1String("You are the current high bidder.")));
    QCOMPARE(recorded.size(), 1);
    const MockAuction* a = site_->auction(QStringLiteral("1002"));
    // ann, upstart and now demouser.
    QCOMPARE(a->bids.size(), 3);
    QCOMPARE(a->bids.last().bidder, QStringLiteral("demouser"));
    QCOMPARE(a->bids.last().atUtcMs, kNow + 1234);
    const MockStanding s = site_->model().standing(*a);
    QCOMPARE(s.highBidder, QStringLiteral("demouser"));
    QCOMPARE(s.priceCents, 2050); // upstart's 20.00 plus one increment
    QCOMPARE(site_->requests(MockPage::BidPost).last().arrivalUtcMs, kNow + 1234);

    // The key is used up.
    const Fetched again = post(QStringLiteral("/ws/eBayISAPI.dll"), body(key, pass));
    QVERIFY(again.text.contains(QLatin1String("could not be processed")));
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(site_->auction(QStringLiteral("1002"))->bids.size(), 3);
}

// The lowest bid for item 1002 is 16.00, so 15.75 is turned down at the review step. The page
// names the minimum and offers no form with which the bid could be placed.
void TestMockSite::tooLowBidStatesMinimum() {
    addShapes();
    signInAs(QStringLiteral("demouser"), QStringLiteral("demopass"));
    const Fetched f =
        get(QStringLiteral("/ws/eBayISAPI.dll?MfcISAPICommand=MakeBid&item=1002&maxbid=15.75&quant=1"));
    QVERIFY(plain(f.text).contains(QLatin1String("Your bid must be at least US $16.00")));
    QVERIFY(!f.text.contains(QLatin1String("MakeBid")));
    QVERIFY(!f.text.contains(QLatin1String("<KEY>"), Qt::CaseInsensitive));
}

// Amounts in cents, for an auction that starts at 10.00. The highest maximum leads; the price is
// the best rival maximum plus one step, but not above the leader's own. The minimum is the price
// plus one step, or the starting price while there are no bids.
void TestMockSite::proxyPricing_data() {
    QTest::addColumn<QStringList>("bids"); // "bidder amount"
    QTest::addColumn<QString>("leader");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("minimum");

    QTest::newRow("none") << QStringList{} << "" << qint64(1000) << qint64(1000);
    // Without a rival the price stays at 10.00, whatever the maximum. The step at this height is
    // 0.50, so the next bid must reach 10.50.
    QTest::newRow("one bidder pays the start")
        << QStringList{"ann 30.00"} << "ann" << qint64(1000) << qint64(1050);
    // 26.00 plus a step of 1.00 gives 27.00, and one more step gives the minimum of 28.00.
    QTest::newRow("second price plus increment")
        << QStringList{"ann 30.00", "bob 26.00"} << "ann" << qint64(2700) << qint64(2800);
    // 20.00 plus 0.50 would be 20.50, more than bob offered, so he pays his 20.25.
    QTest::newRow("capped at the leader's maximum")
        << QStringList{"ann 20.00", "bob 20.25"} << "bob" << qint64(2025) << qint64(2075);
    // The cap applies here as well: 20.50 is cut to the leader's 20.00.
    QTest::newRow("tie keeps the earlier bidder")
        << QStringList{"ann 20.00", "bob 20.00"} << "ann" << qint64(2000) << qint64(2050);
    // His own earlier 15.00 does not count as a rival. The price remains bob's 12.00 plus 0.50,
    // even with the maximum raised to 40.00.
    QTest::newRow("leader raises his own maximum")
        << QStringList{"ann 15.00", "bob 12.00", "ann 40.00"} << "ann" << qint64(1250) << qint64(1300);
    // The minimum stood at 10.50, so bob's 10.00 is not recorded and the price does not move.
    QTest::newRow("too low is refused")
        << QStringList{"ann 30.00", "bob 10.00"} << "ann" << qint64(1000) << qint64(1050);
}

void TestMockSite::proxyPricing() {
    QFETCH(QStringList, bids);
    QFETCH(QString, leader);
    QFETCH(qint64, price);
    QFETCH(qint64, minimum);
    MockAuction a;
    a.item = QStringLiteral("7");
    a.seller = QStringLiteral("s");
    a.startCents = 1000;
    a.endUtcMs = kNow + kMin;
    site_->addAuction(a);
    for (const QString& b : bids) {
        const QStringList p = b.split(QLatin1Char(' '));
        // The amount in a row must be one that Money::parse() can read, since the result is
        // dereferenced without a check.
        site_->placeRivalBid(QStringLiteral("7"), p[0], *Money::parse(p[1]));
    }
    const MockStanding s = site_->model().standing(*site_->auction(QStringLiteral("7")));
    QCOMPARE(s.highBidder, leader);
    QCOMPARE(s.priceCents, price);
    QCOMPARE(s.minimumCents, minimum);
}

// The status is 0 when no reply came. The column failed says whether the client reports an error,
// and an empty bodyHas means that the body must be empty.
void TestMockSite::faults_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("bodyHas");

    QTest::newRow("slow") << int(MockFault::Kind::Slow) << 200 << false << ">Description<";
    QTest::newRow("empty") << int(MockFault::Kind::Empty) << 200 << false << "";
    QTest::newRow("http error") << int(MockFault::Kind::HttpError) << 503 << true << "down for maintenance";
    QTest::newRow("closed") << int(MockFault::Kind::Close) << 0 << true << "";
    QTest::newRow("adult page") << int(MockFault::Kind::AdultPage) << 200 << false
                                << "<title>Adult Login</title>";
    QTest::newRow("busy page") << int(MockFault::Kind::BusyPage) << 200 << false
                               << "<title>eBay - Please Wait</title>";
    // The full item page under status 503: a client that goes by the page alone would take it for
    // good, one that goes by the status would not.
    QTest::newRow("item page with an error status")
        << int(MockFault::Kind::ErrorPage) << 503 << true << "<title>eBay item 1001 (Ends";
    QTest::newRow("another item's page")
        << int(MockFault::Kind::OtherItem) << 200 << false << "<title>eBay item 1002 (Ends";
    QTest::newRow("bid problem page")
        << int(MockFault::Kind::Problem) << 200 << false << "<p>Bidding has ended for this item.</p>";
}

void TestMockSite::faults() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, failed);
    QFETCH(QString, bodyHas);
    addShapes();
    MockFault fault;
    // The kind travels through the test table as an int and is turned back into the enumeration
    // here.
    fault.kind = MockFault::Kind(kind);
    fault.delayMs = 50;
    fault.status = 503;
    fault.body = "down for maintenance";
    // The same field holds an item number for one kind and the wording of the problem for another.
    fault.text = fault.kind == MockFault::Kind::OtherItem
                     ? QStringLiteral("1002")
                     : QStringLiteral("Bidding has ended for this item.");
    // The network client sends a request again once when the connection closes without a reply.
    fault.times = fault.kind == MockFault::Kind::Close ? -1 : 1;
    site_->setFault(MockPage::ViewItem, fault);

    const QString path = QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001");
    const Fetched f = get(path);
    // A default fault takes the old one away. The closing fault needs this, since its count of -1
    // has no end.
    site_->setFault(MockPage::ViewItem, MockFault{});
    QVERIFY(f.finished);
    QCOMPARE(f.status, status);
    QCOMPARE(f.error != QNetworkReply::NoError, failed);
    if (bodyHas.isEmpty())
        QVERIFY(f.text.isEmpty());
    else
        QVERIFY(f.text.contains(bodyHas));
    // Other pages are untouched, and the fault is gone.
    QVERIFY(get(QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow")).text.contains(QLatin1String("PST")));
    QVERIFY(get(path).text.contains(QLatin1String(">Description<")));
}

void TestMockSite::stalledReplyEndsWhenSiteStops() {
    site_->setFault(MockPage::TimeShow, MockFault::stall());
    QNetworkReply* reply =
        nam_->get(QNetworkRequest(QUrl(site_->baseUrl() + QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow"))));
    // Once the request is in the log the site is holding it, so the next steps do test a stalled
    // reply and not one still on its way.
    QVERIFY(QTest::qWaitFor([this] { return !site_->requestLog().isEmpty(); }, 5000));
    // The site answers a later request while it holds the stalled one.
    QVERIFY(get(QStringLiteral("/aw-cgi/eBayISAPI.dll?SignIn")).finished);
    QVERIFY(!reply->isFinished());
    // Stopping the site must let go of the held connection, which the client sees as an error with
    // no data.
    site_->stop();
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QVERIFY(reply->readAll().isEmpty());
    delete reply;
}

// The column head is text the body must contain, repeated a stretch of the pattern, unit the piece
// that is counted, and closer the text that must not appear once the pattern has begun.
void TestMockSite::hostilePages_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("repeated");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("closer");
    const QString item = QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001");
    QTest::newRow("nested item page") << "item=nested:300000" << item << QByteArray("<html>")
                                      << QByteArray("<b><b><b><b>") << QByteArray("<b>") << QByteArray("</");
    QTest::newRow("unclosed sign-in refusal")
        << "sign-in=unclosed:300000"
        << "/aw-cgi/eBayISAPI.dll?SignIn" << QByteArray("<title>eBay Sign In</title>")
        << QByteArray("<a class=error class=error class=error") << QByteArray(" class=error")
        << QByteArray(">");
}

void TestMockSite::hostilePages() {
    QFETCH(QString, rule);
    QFETCH(QString, path);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, repeated);
    addShapes();
    QString error;
    // A rule reads page=kind:size*times. The "*1" limits it to one reply, so the last check of the
    // test sees the ordinary page.
    QVERIFY2(site_->setFaultRule(rule + QStringLiteral("*1"), &error), qPrintable(error));
    QNetworkReply* reply = nam_->get(QNetworkRequest(QUrl(site_->baseUrl() + path)));
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // Exactly as long as asked, its shape up to the last byte and no element closed after it.
    QCOMPARE(body.size(), 300'000);
    QVERIFY(body.contains(head));
    const qsizetype from = body.indexOf(repeated);
    QVERIFY(from > 0);
    QFETCH(QByteArray, closer);
    // Searched from the first repetition on, because the part before it may hold complete tags.
    QCOMPARE(body.indexOf(closer, from), qsizetype(-1));
    QFETCH(QByteArray, unit);
    // The units must fill more than 290,000 of the 300,000 bytes, which leaves just a short
    // opening for anything else.
    QVERIFY(body.count(unit) * unit.size() > 290'000);
    // Once only: the page is whole again.
    QVERIFY(!get(path).text.contains(QString::fromLatin1(repeated)));
}

void TestMockSite::endlessReplyGoesOnUntilThePeerLeaves() {
    addShapes();
    // The 1 limits the fault to one reply, so the request at the end of the test gets the ordinary
    // page.
    site_->setFault(MockPage::ViewItem, MockFault::endless(1));
    QNetworkReply* reply = nam_->get(QNetworkRequest(
        QUrl(site_->baseUrl() + QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001"))));
    QByteArray seen;
    // The body is taken out as it arrives, at most one megabyte at a time, and counted through
    // seen. With the reply as context object the connection ends with the reply.
    connect(reply, &QNetworkReply::readyRead, reply, [&] { seen += reply->read(1 << 20); });
    // Far more than any page, chunked, and still going.
    QVERIFY(QTest::qWaitFor([&] { return seen.size() > 8 * 1024 * 1024; }, 20'000));
    QVERIFY(!reply->isFinished());
    QCOMPARE(reply->rawHeader("Transfer-Encoding").toLower(), QByteArray("chunked"));
    QVERIFY(seen.startsWith("<html><head><title>Endless</title></head><body><p>and more</p>"));
    QCOMPARE(site_->endlessRunning(), 1);
    // The site can be ahead of what has been read, since data is still on its way, but not behind
    // it.
    QVERIFY(site_->endlessBytesSent() >= seen.size());
    // The peer leaves: the site stops sending.
    reply->abort();
    reply->deleteLater();
    QVERIFY(QTest::qWaitFor([&] { return site_->endlessRunning() == 0; }, 5000));
    QVERIFY(get(QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001"))
                .text.contains(QLatin1String(">Description<")));
}

// The repeated units come from the site's own functions, so the test compares with exactly what
// the site sends.
void TestMockSite::emptyCompressedBodiesEndBySiteOrPeer_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("unit");
    QTest::newRow("empty gzip members")
        << "item=emptygzip*1" << QByteArray("gzip") << MockSite::emptyGzipMember();
    QTest::newRow("empty deflate blocks")
        << "item=emptydeflate*1" << QByteArray("deflate") << MockSite::emptyDeflateBlock();
}

void TestMockSite::emptyCompressedBodiesEndBySiteOrPeer() {
    QFETCH(QString, rule);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, unit);
    addShapes();
    QString error;
    QVERIFY2(site_->setFaultRule(rule, &error), qPrintable(error));
    const QByteArray item = "/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001";
    // Read to its end: the site gives up by itself once it sent its most.
    const RawReply r = rawGet(site_->port(), item, [](const RawReply&) { return false; });
    QVERIFY(r.head.startsWith("HTTP/1.1 200 "));
    QVERIFY(r.head.contains("Content-Encoding: " + encoding + "\r\n"));
    QVERIFY(r.head.contains("Transfer-Encoding: chunked\r\n"));
    QVERIFY(r.closedBySite);
    // The count includes the chunk size lines and whole last pieces, so it may pass the limit, but
    // by less than one megabyte.
    QVERIFY2(r.bodyWireBytes >= MockSite::kMaxEmptyBodyBytes &&
                 r.bodyWireBytes < MockSite::kMaxEmptyBodyBytes + 1024 * 1024,
             qPrintable(QString::number(r.bodyWireBytes)));
    // Pieces that decode to nothing, one after another, the stream never ended.
    QVERIFY(r.firstChunk.count(unit) * unit.size() >= r.firstChunk.size() - 2);
    QVERIFY(r.firstChunk.size() > 8 * 1024);
    const std::unique_ptr<ContentDecoder> decoder = ContentDecoder::forEncoding(encoding);
    qint64 decoded = 0;
    // The program's own decoder has to take this data without an error and give out nothing. So a
    // limit on decoded bytes alone would not stop a body like this.
    QCOMPARE(decoder->feed(r.firstChunk,
                           [&](const char*, qsizetype n) {
                               decoded += n;
                               return true;
                           }),
             ContentDecoder::Result::Ok);
    QCOMPARE(decoded, 0);

    // A peer that leaves stops it at once; the page is whole again after the one reply.
    QVERIFY2(site_->setFaultRule(rule, &error), qPrintable(error));
    // Stops after one megabyte. When rawGet() returns, its socket is closed, and the site must
    // notice that and end the reply.
    const RawReply cut =
        rawGet(site_->port(), item, [](const RawReply& got) { return got.bodyWireBytes > 1 << 20; });
    QVERIFY(!cut.closedBySite);
    QVERIFY(QTest::qWaitFor([&] { return site_->endlessRunning() == 0; }, 5000));
    QVERIFY(get(QString::fromLatin1(item)).text.contains(QLatin1String(">Description<")));
}

void TestMockSite::aTrickleSendsTheWholePageSlowly() {
    addShapes();
    const QString item = QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001");
    // Fetched before the rule is set, as the page to compare the slow one with.
    const QString whole = get(item).text;
    QString error;
    QVERIFY2(site_->setFaultRule(QStringLiteral("item=trickle:40000*1"), &error), qPrintable(error));
    // The counter runs on over the site's life, so the test works with the difference.
    const qint64 before = site_->endlessBytesSent();
    QNetworkReply* reply = nam_->get(QNetworkRequest(QUrl(site_->baseUrl() + item)));
    int pieces = 0;
    connect(reply, &QNetworkReply::readyRead, reply, [&] { ++pieces; });
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 20'000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    // The page as it is, with its length, sent piece by piece: 4000 bytes a tenth of a second.
    QVERIFY(reply->hasRawHeader("Content-Length"));
    QCOMPARE(Cp1252::decode(reply->readAll()), whole);
    reply->deleteLater();
    // The division rounds down: a page of 9000 characters would need at least 2 arrivals. More are
    // fine, since the network may split a piece.
    QVERIFY(pieces >= int(whole.size() / 4000));
    QCOMPARE(site_->endlessBytesSent() - before, qint64(Cp1252::encode(whole).size()));
    QCOMPARE(site_->endlessRunning(), 0);

    // A byte a second: a peer that leaves stops it.
    QVERIFY2(site_->setFaultRule(QStringLiteral("item=trickle:1*1"), &error), qPrintable(error));
    // Leaves after the first body byte; at one byte a second the reply would otherwise go on for a
    // very long time.
    const RawReply cut =
        rawGet(site_->port(), item.toLatin1(), [](const RawReply& got) { return got.bodyWireBytes >= 1; });
    QVERIFY(cut.head.startsWith("HTTP/1.1 200 "));
    QVERIFY(QTest::qWaitFor([&] { return site_->endlessRunning() == 0; }, 5000));
}

void TestMockSite::cookiesAndHeadersAreAddedToTheReply() {
    addShapes();
    QString error;
    const QByteArray item = "/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1001";
    // Three cookies of 100 bytes in each of the next two replies.
    QVERIFY2(site_->setFaultRule(QStringLiteral("item=cookies:3:100*2"), &error), qPrintable(error));
    QList<QByteArray> names;
    for (int reply = 0; reply < 2; ++reply) {
        QNetworkReply* r = nam_->get(QNetworkRequest(QUrl(site_->baseUrl() + QString::fromLatin1(item))));
        QVERIFY(QTest::qWaitFor([r] { return r->isFinished(); }, 5000));
        // The client returns the cookies as one value, joined by line breaks.
        const QList<QByteArray> cookies = r->rawHeader("Set-Cookie").split('\n');
        QVERIFY(r->readAll().contains(">Description<"));
        r->deleteLater();
        QCOMPARE(cookies.size(), 3);
        for (const QByteArray& c : cookies) {
            // The size covers the whole header value: name, value and the path at its end.
            QCOMPARE(c.size(), 100);
            QVERIFY(c.endsWith("; path=/"));
            names << c.left(c.indexOf('='));
        }
    }
    // Named anew in every reply.
    QCOMPARE(QSet<QByteArray>(names.cbegin(), names.cend()).size(), 6);

    // That many header fields in all, the added ones as long as asked.
    for (const auto& [count, bytes] : {std::pair{101, 0}, std::pair{5, 70'000}}) {
        // The two rounds give the rules "item=headers:101*1" and "item=headers:5:70000*1"; a size
        // of 0 leaves that part out.
        const QString rule = QStringLiteral("item=headers:%1").arg(count) +
                             (bytes ? QStringLiteral(":%1").arg(bytes) : QString()) + QStringLiteral("*1");
        QVERIFY2(site_->setFaultRule(rule, &error), qPrintable(error));
        // The site may keep the connection open after the page, so the end is found by counting:
        // the number after the 16 characters of "Content-Length: " up to the CR is compared with
        // the body bytes received.
        const RawReply r = rawGet(site_->port(), item, [](const RawReply& got) {
            const qsizetype length = got.head.indexOf("Content-Length: ");
            return length >= 0 &&
                   got.bodyWireBytes >= got.head.mid(length + 16).split('\r').first().toLongLong();
        });
        const QList<QByteArray> lines = headerLines(r.head);
        // The count asked for covers the site's usual headers too; the filler lines make up the
        // difference.
        QCOMPARE(lines.size(), count);
        // The length is that of the complete line, name and colon included. The site's usual
        // headers keep their own length and are passed over.
        for (const QByteArray& l : lines)
            if (l.startsWith("X-Tq-Filler-") && bytes) QCOMPARE(l.size(), bytes);
        // The body is not chunked here, so firstChunk holds its beginning as it came, and the page
        // itself is unchanged.
        QVERIFY(r.firstChunk.contains(">Description<"));
    }
}

void TestMockSite::listingsNameEachItem() {
    addShapes();
    // Still running, so if it is missing from the list the reason is its seller and not its end.
    MockAuction other;
    other.item = QStringLiteral("2001");
    other.seller = QStringLiteral("someoneelse");
    other.endUtcMs = kNow + kMin;
    site_->addAuction(other);
    const Fetched f = get(QStringLiteral(
        "/ws/eBayISAPI.dll?ViewSellersOtherItems&include=0&userid=lampseller&sort=3&rows=200&since=-1&rd=1"));
    QStringList numbers;
    auto it = QRegularExpression(QStringLiteral("item=(\\d+)"), QRegularExpression::CaseInsensitiveOption)
                  .globalMatch(f.text);
    while (it.hasNext())
        numbers << it.next().captured(1);
    // Every running item twice (number and title link); the ended one and other sellers' not.
    QCOMPARE(numbers, (QStringList{"1001", "1001", "1002", "1002", "1003", "1003", "1004", "1004", "1005",
                                   "1005", "1007", "1007", "1008", "1008", "1009", "1009"}));
}

// Pacific time is eight hours behind UTC in winter and seven in summer. The rows sit on both sides
// of the changes, under the dates used up to 2006 and those used since 2007.
void TestMockSite::officialTimeAndZone_data() {
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<QString>("line");

    QTest::newRow("standard") << QDateTime(QDate(2004, 12, 14), QTime(18, 15, 30), Qt::UTC)
                              << "Tuesday, December 14, 2004 10:15:30 PST";
    // 16:05:07 less seven hours is 9:05:07: the hour has no leading zero, minutes and seconds do.
    QTest::newRow("daylight, one-digit hour")
        << QDateTime(QDate(2005, 7, 4), QTime(16, 5, 7), Qt::UTC) << "Monday, July 4, 2005 9:05:07 PDT";
    // The change comes at 2:00 PST, which is 10:00 UTC. One second earlier it is still 1:59:59.
    QTest::newRow("2007 rules: last standard second")
        << QDateTime(QDate(2007, 3, 11), QTime(9, 59, 59), Qt::UTC) << "Sunday, March 11, 2007 1:59:59 PST";
    // One second after the row above the clock shows 3:00:00; the hour from 2 to 3 does not exist
    // on this day.
    QTest::newRow("2007 rules: first daylight second")
        << QDateTime(QDate(2007, 3, 11), QTime(10, 0, 0), Qt::UTC) << "Sunday, March 11, 2007 3:00:00 PDT";
    // 9:00 UTC would be 2:00 PDT, so the clock goes back to 1:00 PST.
    QTest::newRow("2007 rules: back to standard")
        << QDateTime(QDate(2007, 11, 4), QTime(9, 0, 0), Qt::UTC) << "Sunday, November 4, 2007 1:00:00 PST";
    QTest::newRow("old rules: April start")
        << QDateTime(QDate(2004, 4, 4), QTime(10, 0, 0), Qt::UTC) << "Sunday, April 4, 2004 3:00:00 PDT";
    // The last second of summer time in 2004, the old rules ending it on the last Sunday in
    // October.
    QTest::newRow("old rules: October end") << QDateTime(QDate(2004, 10, 31), QTime(8, 59, 59), Qt::UTC)
                                            << "Sunday, October 31, 2004 1:59:59 PDT";
}

void TestMockSite::officialTimeAndZone() {
    QFETCH(QDateTime, utc);
    QFETCH(QString, line);
    now_ = utc.toMSecsSinceEpoch();
    const Fetched f = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow"));
    QVERIFY2(plain(f.text).contains(line), qPrintable(plain(f.text)));
}

void TestMockSite::daytimeLine() {
    QVERIFY(site_->startDaytime(0));
    // A tenth of a second past the full second; the line must still show second 30.
    now_ = kNow + 100;
    site_->daytime()->setMsAdvance(725.9);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, site_->daytimePort());
    // These waits run the event loop, which the time server needs in order to answer from this
    // same thread.
    QVERIFY(QTest::qWaitFor(
        [&] { return s.state() == QAbstractSocket::UnconnectedState || s.bytesAvailable() > 40; }, 5000));
    // The server closes the connection after its line, so the reply can be read in one go and
    // compared exactly.
    QVERIFY(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 2000));
    const QByteArray reply = s.readAll();
    QCOMPARE(reply, QByteArray("\n53353 04-12-14 18:15:30 00 0 0 725.9 UTC(NIST) * \n"));
    // The reader's fixed offsets from the first "-".
    const qsizetype p = reply.indexOf('-');
    // The first "-" is at position 9, so the time starts at 16 and the advance at 32. A field of
    // another width would shift both.
    QCOMPARE(reply.mid(p + 7, 8), QByteArray("18:15:30"));
    QCOMPARE(reply.mid(p + 23, 5), QByteArray("725.9"));
    QCOMPARE(site_->daytime()->connections().size(), 1);
}

void TestMockSite::updateFolder() {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("VerNum.dat")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("2.0.1\r\n");
    // Closed before the request, so that the content is on disk when the site reads the file.
    f.close();
    site_->setUpdateFolder(dir.path());

    const Fetched ok = get(QStringLiteral("/Updates/Tessaly%20Quillon%20II/VerNum.dat"));
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.text, QStringLiteral("2.0.1\r\n"));
    QCOMPARE(get(QStringLiteral("/Updates/Tessaly%20Quillon%20II/Missing.dat")).status, 404);
    // The slashes are sent encoded, so the dots are not segments of their own in the address. The
    // answer is the same 404 as for a missing file.
    QCOMPARE(get(QStringLiteral("/Updates/Tessaly%20Quillon%20II/..%2F..%2Fetc%2Fpasswd")).status, 404);
}

// The page Feedback > My Feedback (and the high bidder's and seller's) opens: to anyone, with the
// feedback the site took for that user.
void TestMockSite::feedbackProfileShowsWhatWasLeft() {
    // Gives demouser a sale to buyer7, item 3001 and transaction 9001, for which feedback can be
    // left. The post below has to name the same three values.
    site_->model().feedbackBook().addTransaction(
        QStringLiteral("demouser"),
        {QStringLiteral("buyer7"), QStringLiteral("3001"), QStringLiteral("9001"), {}});
    const Fetched none = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=buyer7"));
    QCOMPARE(none.status, 200);
    QCOMPARE(titleOf(none.text), QStringLiteral("Feedback Profile for buyer7"));
    QVERIFY(none.text.contains(QLatin1String("Feedback received: 0")));
    QCOMPARE(site_->requestLog().last().page, MockPage::FeedbackProfile);

    signInAs(QStringLiteral("demouser"), QStringLiteral("demopass"));
    const Fetched list = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?GetAndShowTransactions&userid=demouser"));
    // The pass value is taken from the list page, which needs the sign-in, and must come back with
    // the feedback. It is encoded because its characters are the site's choice.
    const QByteArray body =
        "MfcISAPICommand=LeaveMultipleFeedback&userid=demouser&pass=" +
        enc(hiddenValue(list.text, QStringLiteral("pass"))) +
        "&ouser1=buyer7&i1=3001&transactid1=9001&confirm1=0&which1=positive&comment1=Quick+payer";
    QCOMPARE(post(QStringLiteral("/aw-cgi/eBayISAPI.dll"), body).status, 200);
    // Asked for with a capital letter: the profile is found whatever the case of the ID.
    const Fetched left = get(QStringLiteral("/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=Buyer7"));
    QVERIFY(left.text.contains(QLatin1String("Feedback received: 1")));
    QVERIFY(left.text.contains(QLatin1String("<td>positive</td><td>demouser</td><td>Quick payer</td>")));
}

void TestMockSite::requestLogDecodesAndStamps() {
    signInAs(QStringLiteral("demouser"), QStringLiteral("demopass"));
    // Sets the two requests apart in time, so the log must have stamped each at its own arrival.
    now_ += 1500;
    get(QStringLiteral("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=55&note=caf%E9+au+lait%26more"));
    const MockRequest& r = site_->requestLog().last();
    QCOMPARE(r.method, QStringLiteral("GET"));
    QCOMPARE(r.path, QStringLiteral("/aw-cgi/eBayISAPI.dll"));
    QCOMPARE(r.page, MockPage::ViewItem);
    // "%E9" is read as a Windows-1252 byte, "+" as a blank, and "%26" as a character of the value,
    // not as the start of another field.
    QCOMPARE(r.value(QStringLiteral("note")), QStringLiteral("caf\u00e9 au lait&more"));
    QCOMPARE(r.arrivalUtcMs, kNow + 1500);
    QVERIFY(r.cookies.contains(QStringLiteral("tqsession")));
    // The site is new for this test, so the first entry of the log is the sign-in made above.
    const MockRequest& signIn = site_->requestLog().first();
    QCOMPARE(signIn.method, QStringLiteral("POST"));
    QCOMPARE(signIn.arrivalUtcMs, kNow);
    QVERIFY(signIn.body.startsWith("MfcISAPICommand=SignInWelcome"));
}

void TestMockSite::demoScenarioLoads() {
    // TQ_SCENARIOS is a string given by the build; the two literals join into one path.
    QFile f(QStringLiteral(TQ_SCENARIOS "/demo.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    MockModel model;
    QString error;
    QVERIFY2(Scenario::load(model, f.readAll(), kNow, &error), qPrintable(error));
    QCOMPARE(int(model.auctions().size()), 12);
    for (const MockAuction& a : model.auctions()) {
        // The scenario gives its ends relative to the time passed in, so the demo auctions close
        // five to twenty minutes after loading, whenever that is.
        QVERIFY(a.endUtcMs >= kNow + 5 * kMin);
        QVERIFY(a.endUtcMs <= kNow + 20 * kMin);
    }
    QVERIFY(model.checkPassword(QStringLiteral("demouser"), QStringLiteral("demopass")));
    QCOMPARE(model.feedbackBook().pending(QStringLiteral("demouser")).size(), 4);
    QVERIFY(model.pendingCount() > 0);
    // Copied as a number, because applyDue() changes the list.
    const int before = int(model.auction(QStringLiteral("3051000001"))->bids.size());
    // Moves the model to the latest end allowed above, by which time the waiting events must all
    // have taken place. One of them is a bid on this auction.
    model.applyDue(kNow + 20 * kMin);
    QCOMPARE(model.pendingCount(), 0);
    QCOMPARE(int(model.auction(QStringLiteral("3051000001"))->bids.size()), before + 1);

    // An auction without an end is refused, and the message must name what is missing.
    QVERIFY(!Scenario::load(model, "{\"auctions\":[{\"item\":\"1\"}]}", kNow, &error));
    QVERIFY(error.contains(QLatin1String("end")));
}

// Runs without a display: sockets, timers and child processes need no more than a core
// application.
QTEST_GUILESS_MAIN(TestMockSite)
void TestMockSite::faultsFromText_data() {
    // A rule is a kind, its arguments after colons and a count after "*". Without a count, times
    // is -1, for no limit. The status a row expects also covers the default of a kind that was
    // given none.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("times");
    using K = MockFault::Kind;
    QTest::newRow("slow") << "slow:2500" << true << int(K::Slow) << 2500 << 500 << QByteArray() << -1;
    QTest::newRow("stall twice") << "stall*2" << true << int(K::Stall) << 0 << 500 << QByteArray() << 2;
    QTest::newRow("empty") << "empty" << true << int(K::Empty) << 0 << 200 << QByteArray() << -1;
    QTest::newRow("status") << "status:503" << true << int(K::HttpError) << 0 << 503 << QByteArray() << -1;
    QTest::newRow("status once") << "status:404*1" << true << int(K::HttpError) << 0 << 404 << QByteArray()
                                 << 1;
    // The body is taken as it stands after the second colon, so it may hold colons itself. Its
    // "*3" is not a count, since more text follows it.
    QTest::newRow("status with body") << "status:500:<p>a:b*3</p>" << true << int(K::HttpError) << 0 << 500
                                      << QByteArray("<p>a:b*3</p>") << -1;
    QTest::newRow("close") << "close" << true << int(K::Close) << 0 << 500 << QByteArray() << -1;
    QTest::newRow("garbage") << "garbage" << true << int(K::Garbage) << 0 << 200 << QByteArray() << -1;
    QTest::newRow("adult") << "adult*1" << true << int(K::AdultPage) << 0 << 200 << QByteArray() << 1;
    QTest::newRow("busy") << "busy*2" << true << int(K::BusyPage) << 0 << 200 << QByteArray() << 2;
    QTest::newRow("status page") << "statuspage:500*2" << true << int(K::ErrorPage) << 0 << 500
                                 << QByteArray() << 2;
    QTest::newRow("other item") << "otheritem:1002" << true << int(K::OtherItem) << 0 << 200 << QByteArray()
                                << -1;
    // This name and "ended" below are two short forms of the same kind of fault, a bid problem
    // page.
    QTest::newRow("not processed") << "notprocessed*1" << true << int(K::Problem) << 0 << 200 << QByteArray()
                                   << 1;
    QTest::newRow("bidding ended") << "ended" << true << int(K::Problem) << 0 << 200 << QByteArray() << -1;
    QTest::newRow("nested") << "nested:3000000" << true << int(K::Nested) << 0 << 200 << QByteArray() << -1;
    QTest::newRow("endless once") << "endless*1" << true << int(K::Endless) << 0 << 200 << QByteArray() << 1;
    QTest::newRow("unclosed") << "unclosed:3000000*2" << true << int(K::Unclosed) << 0 << 200 << QByteArray()
                              << 2;
    QTest::newRow("running page") << "running*3" << true << int(K::Running) << 0 << 200 << QByteArray() << 3;
    QTest::newRow("endless redirect")
        << "endlessredirect" << true << int(K::EndlessRedirect) << 0 << 302 << QByteArray() << -1;
    QTest::newRow("long redirect") << "redirect:3000000*1" << true << int(K::LongRedirect) << 0 << 302
                                   << QByteArray() << 1;
    QTest::newRow("gzip bomb") << "gzipbomb:3000000" << true << int(K::GzipBomb) << 0 << 200 << QByteArray()
                               << -1;
    QTest::newRow("false gzip") << "falsegzip*2" << true << int(K::FalseGzip) << 0 << 200 << QByteArray()
                                << 2;
    QTest::newRow("cookie with a CR")
        << "crcookie" << true << int(K::CrCookie) << 0 << 200 << QByteArray() << -1;
    QTest::newRow("trickle") << "trickle:3000000*1" << true << int(K::Trickle) << 0 << 200 << QByteArray()
                             << 1;
    QTest::newRow("empty gzip") << "emptygzip" << true << int(K::EmptyGzip) << 0 << 200 << QByteArray() << -1;
    QTest::newRow("empty deflate") << "emptydeflate*2" << true << int(K::EmptyDeflate) << 0 << 200
                                   << QByteArray() << 2;
    QTest::newRow("cookies") << "cookies:95:1024" << true << int(K::Cookies) << 0 << 200 << QByteArray()
                             << -1;
    QTest::newRow("headers") << "headers:95*3" << true << int(K::Headers) << 0 << 200 << QByteArray() << 3;
    // From here on the rules must be refused, and the zeros are mere fillers that are not
    // compared. This one fails on its size: 70,000 bytes is accepted in
    // cookiesAndHeadersAreAddedToTheReply(), 3,000,000 is not.
    QTest::newRow("long headers") << "headers:95:3000000" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("trickle of nothing") << "trickle:0" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("cookies without a size") << "cookies:95" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("no headers") << "headers:0" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("redirect without a size") << "redirect" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("nested without a size") << "nested" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("unclosed of no size") << "unclosed:0" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("status page without a status")
        << "statuspage" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("other item without a number") << "otheritem" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("slow without a delay") << "slow" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("status out of range") << "status:99" << false << 0 << 0 << 0 << QByteArray() << 0;
    // A count of zero would describe a fault that does not happen, so it is refused like a bad
    // argument.
    QTest::newRow("bad count") << "stall*0" << false << 0 << 0 << 0 << QByteArray() << 0;
    QTest::newRow("unknown") << "explode" << false << 0 << 0 << 0 << QByteArray() << 0;
}

void TestMockSite::faultsFromText() {
    QFETCH(QString, rule);
    QFETCH(bool, valid);
    MockFault fault;
    QString error;
    QCOMPARE(MockFault::parse(rule, &fault, &error), valid);
    // A refused rule must come with a message. The remaining columns have no meaning then, so the
    // test stops here.
    if (!valid) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(int, kind);
    QFETCH(int, delayMs);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, times);
    QCOMPARE(int(fault.kind), kind);
    QCOMPARE(fault.delayMs, delayMs);
    QCOMPARE(fault.status, status);
    QCOMPARE(fault.body, body);
    QCOMPARE(fault.times, times);
    // The size has no column of its own: the valid rows of these kinds all ask for 3,000,000.
    if (fault.kind == MockFault::Kind::Nested || fault.kind == MockFault::Kind::Unclosed ||
        fault.kind == MockFault::Kind::LongRedirect || fault.kind == MockFault::Kind::GzipBomb ||
        fault.kind == MockFault::Kind::Trickle)
        QCOMPARE(fault.bytes, qint64(3'000'000));
    if (fault.kind == MockFault::Kind::Cookies || fault.kind == MockFault::Kind::Headers)
        QCOMPARE(fault.count, 95);
}

void TestMockSite::faultsFromAScenario() {
    QStringList faults;
    QString error;
    const QByteArray json = R"({"faults": {"bid": "status:500:broken", "review": "slow:100*1"}})";
    QVERIFY2(Scenario::faults(json, &faults, &error), qPrintable(error));
    // Each entry comes out as page=rule, the form that setFaultRule() and the --fault option take.
    QCOMPARE(faults, (QStringList{"bid=status:500:broken", "review=slow:100*1"}));
    for (const QString& f : faults)
        QVERIFY2(site_->setFaultRule(f, &error), qPrintable(error));
    // Sent signed out and without a key, yet the answer is the fault's: the fault applies before
    // the bid is looked at.
    const Fetched bid = post(QStringLiteral("/ws/eBayISAPI.dll"), "MfcISAPICommand=MakeBid&item=1001");
    QCOMPARE(bid.status, 500);
    QCOMPARE(bid.text, QStringLiteral("broken"));
    // A page name the site does not know is refused, just as an unknown kind is.
    QVERIFY(!site_->setFaultRule(QStringLiteral("basket=stall"), &error));
    QVERIFY(!Scenario::faults(R"({"faults": {"bid": 5}})", &faults, &error));
}

void TestMockSite::faultsFromTheCommandLine() {
    QProcess p;
    // The arguments go to the program without a shell, so the blank in the body needs no quotes.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tq-mocksite"),
            {QStringLiteral("--quiet"), QStringLiteral("--fault"),
             QStringLiteral("time=status:503:closed today")});
    QVERIFY(p.waitForStarted(5000));
    // The address line shows that the site is listening, so the request below cannot come too
    // early.
    QVERIFY(QTest::qWaitFor([&] { return p.canReadLine(); }, 5000));
    const QString base = QString::fromLatin1(p.readLine()).trimmed();
    QVERIFY(base.startsWith(QLatin1String("http://127.0.0.1:")));
    QNetworkReply* reply =
        nam_->get(QNetworkRequest(QUrl(base + QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow"))));
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    QCOMPARE(reply->readAll(), QByteArray("closed today"));
    reply->deleteLater();
    p.terminate();
    QVERIFY(p.waitForFinished(5000));

    // A fault it cannot read stops it with a message.
    QProcess bad;
    bad.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tq-mocksite"),
              {QStringLiteral("--fault"), QStringLiteral("bid=explode")});
    // The program must end by itself within this time; had it accepted the rule, it would go on
    // serving and the wait would fail.
    QVERIFY(bad.waitForFinished(5000));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("unknown fault"));
}

#include "tst_mocksite.moc"
