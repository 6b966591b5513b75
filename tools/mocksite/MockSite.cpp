/*
 * Runs a small auction site on the local machine and, on demand, makes its replies late, wrong,
 * broken or endless. The HTTP front passes each parsed request to handle(), which records it,
 * works out which page it asks for, brings the model up to date and then chooses between a fault
 * and the normal answer. Normal answers come from respond(), which reads or changes the model and
 * returns a Reply that is turned into bytes only when sent. Streams that outlast handle() run on
 * socket signals and timers, and are kept in lists so that stop() can end them. The port, and with
 * it the base address, is known only after start().
 */
#include "MockSite.h"

#include "DaytimeServer.h"
#include "MockPages.h"
#include "Money.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include <zlib.h>

namespace {
// The largest hostile page the site makes, and the largest hostile body it declares or decodes to.
constexpr qint64 kMaxHostileBytes = 256LL * 1024 * 1024;
// The LL suffix matters: 4 * 1024 * 1024 * 1024 is 4,294,967,296 and does not fit a 32-bit int.
constexpr qint64 kMaxDeclaredBytes = 4LL * 1024 * 1024 * 1024;
// An endless reply's chunk, and how much may wait in the socket before the next one goes.
constexpr qint64 kEndlessChunkBytes = 16 * 1024;
// Tested before a chunk is written, so the queue can exceed it by about one chunk.
constexpr qint64 kEndlessQueuedBytes = 64 * 1024;
// The most cookies or header fields a fault adds to one reply, and the longest of them.
constexpr int kMaxFieldCount = 10'000;
constexpr qint64 kMaxLineBytes = 1024 * 1024;

// text repeated after head to exactly bytes bytes (head cut when it is longer).
QByteArray repeatedTo(QByteArray head, const QByteArray& text, qint64 bytes) {
    // The text must not be empty, as the loop below divides by its size.
    if (head.size() >= bytes) return head.left(bytes);
    const qint64 from = head.size();
    head.resize(bytes);
    // Counting from the end of the head starts the text at its first character; the last copy may
    // be cut. A head of 5 bytes, "<b>" and a size of 10 give the head and "<b><b".
    for (qint64 i = from; i < bytes; ++i)
        head[i] = text[(i - from) % text.size()];
    return head;
}

// Replies set the cookies under these names and requests are searched for the same names, so both
// sides must use the constants.
const QString kSessionCookie = QStringLiteral("tqsession");
const QString kMatureCookie = QStringLiteral("tqmature");
// Compared with the decoded path of the URL, so a request that writes the spaces as "%20" matches.
const QString kUpdatePrefix = QStringLiteral("/Updates/Tessaly Quillon II/");

// A fault may ask for codes that are not listed; they get a general word so that the status line
// keeps its three parts.
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The path is needed because sign-in happens under /aw-cgi/ and bidding under /ws/: without it a
// client would return the cookie only below the folder that set it.
QByteArray cookie(const QString& name, const QString& value) {
    return (name + QLatin1Char('=') + value + QStringLiteral("; path=/")).toLatin1();
}

// The command of a request to the site's one program: the first bare word of the query
// ("?SignIn&..."), else its MfcISAPICommand field; for a POST the body's MfcISAPICommand.
MockPage classify(const MockRequest& r) {
    if (r.path.startsWith(kUpdatePrefix)) return MockPage::Update;
    if (r.path == QLatin1String("/")) return MockPage::Home;
    if (r.path.compare(QLatin1String("/search/items/basicsearch.html"), Qt::CaseInsensitive) == 0)
        return MockPage::Search;
    // Both addresses lead to the same program, and the command alone decides the page.
    const bool cgi = r.path.compare(QLatin1String("/aw-cgi/eBayISAPI.dll"), Qt::CaseInsensitive) == 0 ||
                     r.path.compare(QLatin1String("/ws/eBayISAPI.dll"), Qt::CaseInsensitive) == 0;
    if (!cgi) return MockPage::Unknown;
    QString command;
    // A POST is judged by its body only. The same MakeBid command is therefore a bid when posted
    // and a review when asked for with GET.
    if (r.method == QLatin1String("POST")) {
        command = SiteText::field(r.form, QStringLiteral("MfcISAPICommand"));
        if (command.compare(QLatin1String("SignInWelcome"), Qt::CaseInsensitive) == 0)
            return MockPage::SignInPost;
        if (command.compare(QLatin1String("AdultLogin"), Qt::CaseInsensitive) == 0)
            return MockPage::MatureConfirm;
        if (command.compare(QLatin1String("MakeBid"), Qt::CaseInsensitive) == 0) return MockPage::BidPost;
        if (command.compare(QLatin1String("LeaveMultipleFeedback"), Qt::CaseInsensitive) == 0)
            return MockPage::FeedbackPost;
        return MockPage::Unknown;
    }
    // A first pair without a value is the bare command: "?ViewItem&item=5" gives "ViewItem". In
    // "?MfcISAPICommand=ViewItem&item=5" the first pair has a value, so the named field is read.
    if (!r.query.isEmpty() && r.query.first().second.isEmpty())
        command = r.query.first().first;
    else
        command = SiteText::field(r.query, QStringLiteral("MfcISAPICommand"));
    // Names are compared whole, so "SignIn" does not catch "SignInWelcomePage" and the order of
    // the entries is free.
    static const std::pair<const char*, MockPage> commands[] = {
        {"ViewItem", MockPage::ViewItem},
        {"SignIn", MockPage::SignInPage},
        {"AdultLoginShow", MockPage::MatureShow},
        {"ViewSellersOtherItems", MockPage::Listings},
        {"MakeBid", MockPage::BidReview},
        {"TimeShow", MockPage::TimeShow},
        {"GetAndShowTransactions", MockPage::Transactions},
        {"SignInWelcomePage", MockPage::SignInWelcomePage},
        {"ViewFeedback", MockPage::FeedbackProfile},
    };
    for (const auto& [name, page] : commands)
        if (command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return page;
    return MockPage::Unknown;
}
} // namespace

// QHttpServer's request parsing, with the socket kept in hand so replies can be late, absent
// or cut off.
class MockHttpFront : public QAbstractHttpServer {
public:
    // Holds a plain reference, so the site must outlive the front; the site owns it and drops it
    // in stop().
    explicit MockHttpFront(MockSite& site) : site_(site) {}

protected:
    // Returning true tells the base class that the request is taken care of, even when no byte has
    // been written yet or ever will be.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        site_.handle(request, socket);
        return true;
    }
    // Has nothing to do, since handleRequest() never turns a request down.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    MockSite& site_;
};

// A field present in the form wins, even when its value is empty: with item=1 in the query and
// item=2 in the body the result is 2.
QString MockRequest::value(const QString& name) const {
    return SiteText::hasField(form, name) ? SiteText::field(form, name) : SiteText::field(query, name);
}

// The system clock is the default; setNow() can replace it.
MockSite::MockSite(QObject* parent)
    : QObject(parent), now_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

// Ends the connections while the members that their callbacks use still exist.
MockSite::~MockSite() {
    stop();
}

// A running site is stopped first. Port 0 lets the system pick a free one, which is why the port
// is read back from the socket. When listening fails, the new front is dropped and the site stays
// stopped.
bool MockSite::start(quint16 port) {
    stop();
    auto front = std::make_unique<MockHttpFront>(*this);
    // The front is the parent, so the listener goes away together with it.
    auto* tcp = new QTcpServer(front.get());
    // Listens on the loopback address only, so other machines cannot reach it.
    if (!tcp->listen(QHostAddress::LocalHost, port)) return false;
    front->bind(tcp);
    port_ = tcp->serverPort();
    http_ = std::move(front);
    return true;
}

void MockSite::stop() {
    // A stalled connection has no reply coming; abort() closes it at once instead of waiting. The
    // test skips sockets that are already gone.
    for (const QPointer<QTcpSocket>& s : std::as_const(stalled_))
        if (s) s->abort();
    stalled_.clear();
    // abort() also throws away what is still queued, where a normal close would first try to
    // deliver it.
    for (const QPointer<QTcpSocket>& s : std::as_const(endless_))
        if (s) s->abort();
    endless_.clear();
    http_.reset();
    port_ = 0;
    if (daytime_) daytime_->stop();
}

bool MockSite::isRunning() const {
    return http_ != nullptr;
}

quint16 MockSite::port() const {
    return port_;
}

// The port is 0 while the site is stopped, so ask for the address after start(). Redirects are
// built on it too.
QString MockSite::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

// The time server asks nowUtcMs() through the lambda on each call, so a clock set later with
// setNow() reaches it as well. It is created once and kept when stopped.
bool MockSite::startDaytime(quint16 port) {
    if (!daytime_) daytime_ = std::make_unique<DaytimeServer>([this] { return nowUtcMs(); });
    return daytime_->start(port);
}

quint16 MockSite::daytimePort() const {
    return daytime_ ? daytime_->port() : 0;
}

// An empty function brings the system clock back, so now_ can always be called.
void MockSite::setNow(std::function<qint64()> nowUtcMs) {
    now_ = nowUtcMs ? std::move(nowUtcMs) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

qint64 MockSite::nowUtcMs() const {
    return now_();
}

// Scheduled bids that are due go in first, to keep the bids in order of time. The bid passes the
// same rule as a posted one but does not emit bidRecorded.
bool MockSite::placeRivalBid(const QString& item, const QString& bidder, qint64 amountCents, int quantity) {
    const qint64 now = nowUtcMs();
    model_.applyDue(now);
    return model_.placeBid(item, bidder, amountCents, quantity, now) == MockModel::BidResult::Accepted;
}

// Nothing is checked here. The bid is tried when applyDue() next runs after its instant, on a
// request or on a direct rival bid.
void MockSite::scheduleRivalBid(const QString& item, const QString& bidder, qint64 amountCents,
                                qint64 atUtcMs, int quantity) {
    model_.scheduleBid(item, bidder, amountCents, quantity, atUtcMs);
}

// An unknown item is ignored without a word.
void MockSite::setEnd(const QString& item, qint64 endUtcMs) {
    if (MockAuction* a = model_.auction(item)) a->endUtcMs = endUtcMs;
}

// A page holds one fault: a new one replaces the old, count included. Kind None removes the entry,
// so whatever stands in the map is a real fault.
void MockSite::setFault(MockPage page, const MockFault& fault) {
    if (fault.kind == MockFault::Kind::None)
        faults_.erase(page);
    else
        faults_[page] = fault;
}

// Also takes back the two sign-in switches. The requestFault_ hook is left in place.
void MockSite::clearFaults() {
    faults_.clear();
    signInRefused_ = false;
    signInRedirect_ = false;
}

QList<MockRequest> MockSite::requests(MockPage page) const {
    QList<MockRequest> out;
    for (const MockRequest& r : log_)
        if (r.page == page) out.append(r);
    return out;
}

// Counts posts that arrived, not bids that were accepted: the log is written before a fault or the
// model has its say. The number is trimmed as in bidPostReply(), so both mean the same item.
int MockSite::postCount(const QString& item) const {
    int n = 0;
    for (const MockRequest& r : log_)
        if (r.page == MockPage::BidPost && r.value(QStringLiteral("item")).trimmed() == item) ++n;
    return n;
}

// The user that the form itself names, which can differ from the owner of the session cookie. Bid
// posts call the field "user", the two sign-in forms "userid".
QString MockSite::requestUser(const MockRequest& r) {
    switch (r.page) {
    case MockPage::SignInPost:
    case MockPage::MatureConfirm:
        return r.value(QStringLiteral("userid")).trimmed();
    case MockPage::BidPost:
        return r.value(QStringLiteral("user")).trimmed();
    default:
        return {};
    }
}

// Finds requests whose form names one user while the cookie belongs to another, ignoring case. A
// request without a session, such as a first sign-in, is never one of them.
QList<MockRequest> MockSite::requestsInAnotherSession() const {
    QList<MockRequest> out;
    for (const MockRequest& r : log_) {
        const QString user = requestUser(r);
        if (!r.sessionUser.isEmpty() && !user.isEmpty() &&
            r.sessionUser.compare(user, Qt::CaseInsensitive) != 0)
            out.append(r);
    }
    return out;
}

// Reads "KIND[:ARGUMENT][*TIMES]": "slow:500*2" is a delay of 500 ms for two requests. Without a
// count times stays -1, which means no limit. On failure the fault is left untouched, and error
// may be null.
bool MockFault::parse(const QString& text, MockFault* fault, QString* error) {
    QString t = text.trimmed();
    int times = -1;
    // A body may hold any character: a status with a body takes no repeat count.
    const bool withBody =
        t.startsWith(QLatin1String("status:"), Qt::CaseInsensitive) && t.count(QLatin1Char(':')) >= 2;
    // "status:503*2" has one colon, so its "*2" is a count; in "status:503:try *2" the star
    // belongs to the body. A star in first place is no count either and ends as an unknown fault.
    if (const qsizetype star = t.lastIndexOf(QLatin1Char('*')); star > 0 && !withBody) {
        bool ok = false;
        times = t.mid(star + 1).toInt(&ok);
        // A star with nothing after it fails too, since an empty text is no number.
        if (!ok || times < 1) {
            if (error) *error = QStringLiteral("bad repeat count in \"%1\"").arg(text);
            return false;
        }
        t.truncate(star);
    }
    // Only the kind is put in lower case; the argument keeps its spelling. Without a colon the
    // argument is empty, which the kinds that need a number refuse.
    const QString kind = t.section(QLatin1Char(':'), 0, 0).toLower();
    const QString arg = t.section(QLatin1Char(':'), 1, 1);
    if (kind == QLatin1String("slow")) {
        bool ok = false;
        const int ms = arg.toInt(&ok);
        if (!ok || ms < 0) {
            if (error) *error = QStringLiteral("\"slow\" needs a delay in milliseconds: \"%1\"").arg(text);
            return false;
        }
        *fault = slow(ms, times);
    } else if (kind == QLatin1String("stall")) {
        *fault = stall(times);
    } else if (kind == QLatin1String("empty")) {
        *fault = empty(times);
    } else if (kind == QLatin1String("close")) {
        *fault = close(times);
    } else if (kind == QLatin1String("garbage")) {
        *fault = garbage(times);
    } else if (kind == QLatin1String("adult")) {
        *fault = adultPage(times);
    } else if (kind == QLatin1String("busy")) {
        *fault = busyPage(times);
    } else if (kind == QLatin1String("nolength")) {
        *fault = noLength(times);
    } else if (kind == QLatin1String("short")) {
        *fault = shortBody(times);
    } else if (kind == QLatin1String("statuspage")) {
        // Unlike "status", this one keeps the page that the request would have got and changes
        // only the code, so the request still does its work.
        bool ok = false;
        const int code = arg.toInt(&ok);
        if (!ok || code < 100 || code > 599) {
            if (error) *error = QStringLiteral("\"statuspage\" needs an HTTP status: \"%1\"").arg(text);
            return false;
        }
        *fault = errorPage(code, times);
    } else if (kind == QLatin1String("otheritem")) {
        // Only an empty argument is refused; whether the item exists shows when the page is asked
        // for.
        if (arg.trimmed().isEmpty()) {
            if (error) *error = QStringLiteral("\"otheritem\" needs an item number: \"%1\"").arg(text);
            return false;
        }
        *fault = otherItem(arg.trimmed(), times);
    } else if (kind == QLatin1String("notprocessed")) {
        *fault = notProcessed(times);
    } else if (kind == QLatin1String("ended")) {
        *fault = biddingEnded(times);
    } else if (kind == QLatin1String("nested") || kind == QLatin1String("unclosed")) {
        // These pages are built whole in memory, hence the smaller of the two limits.
        bool ok = false;
        const qint64 bytes = arg.toLongLong(&ok);
        if (!ok || bytes < 1 || bytes > kMaxHostileBytes) {
            if (error)
                *error = QStringLiteral("\"%1\" needs a size in bytes, at most %2: \"%3\"")
                             .arg(kind)
                             .arg(kMaxHostileBytes)
                             .arg(text);
            return false;
        }
        *fault = kind == QLatin1String("nested") ? nested(bytes, times) : unclosed(bytes, times);
    } else if (kind == QLatin1String("redirect") || kind == QLatin1String("gzipbomb")) {
        // The larger limit is possible because neither body is held at full size: one is streamed,
        // the other kept compressed.
        bool ok = false;
        const qint64 bytes = arg.toLongLong(&ok);
        if (!ok || bytes < 1 || bytes > kMaxDeclaredBytes) {
            if (error)
                *error = QStringLiteral("\"%1\" needs a size in bytes, at most %2: \"%3\"")
                             .arg(kind)
                             .arg(kMaxDeclaredBytes)
                             .arg(text);
            return false;
        }
        *fault = kind == QLatin1String("redirect") ? longRedirect(bytes, times) : gzipBomb(bytes, times);
    } else if (kind == QLatin1String("trickle")) {
        bool ok = false;
        // This number is a rate, not a size, although it travels in the fault's bytes field.
        const qint64 rate = arg.toLongLong(&ok);
        if (!ok || rate < 1 || rate > kMaxDeclaredBytes) {
            if (error)
                *error = QStringLiteral("\"trickle\" needs bytes a second, at least 1: \"%1\"").arg(text);
            return false;
        }
        *fault = trickle(rate, times);
    } else if (kind == QLatin1String("cookies") || kind == QLatin1String("headers")) {
        // This local name hides the function of the same name, so the call further down has to be
        // qualified.
        const bool cookies = kind == QLatin1String("cookies");
        bool countOk = false;
        bool bytesOk = true;
        const int count = arg.toInt(&countOk);
        const QString third = t.section(QLatin1Char(':'), 2, 2);
        // The size may be left out for headers only: "headers:100" gives 0, which means lines as
        // short as they can be. For cookies an empty size fails to parse and is refused.
        const qint64 bytes = third.isEmpty() && !cookies ? 0 : third.toLongLong(&bytesOk);
        if (!countOk || count < 1 || count > kMaxFieldCount || !bytesOk || bytes < 0 ||
            bytes > kMaxLineBytes || (cookies && bytes < 1)) {
            if (error)
                *error = QStringLiteral("\"%1\" needs a count up to %2 and a size up to %3 bytes: \"%4\"")
                             .arg(cookies ? QStringLiteral("cookies:COUNT:BYTES")
                                          : QStringLiteral("headers:COUNT[:BYTES]"))
                             .arg(kMaxFieldCount)
                             .arg(kMaxLineBytes)
                             .arg(text);
            return false;
        }
        *fault = cookies ? MockFault::cookies(count, bytes, times) : headers(count, bytes, times);
    } else if (kind == QLatin1String("emptygzip")) {
        *fault = emptyGzip(times);
    } else if (kind == QLatin1String("emptydeflate")) {
        *fault = emptyDeflate(times);
    } else if (kind == QLatin1String("endlessredirect")) {
        *fault = endlessRedirect(times);
    } else if (kind == QLatin1String("falsegzip")) {
        *fault = falseGzip(times);
    } else if (kind == QLatin1String("crcookie")) {
        *fault = crCookie(times);
    } else if (kind == QLatin1String("endless")) {
        *fault = endless(times);
    } else if (kind == QLatin1String("running")) {
        *fault = running(times);
    } else if (kind == QLatin1String("status")) {
        // "status:CODE[:BODY]"; the body is everything after the second colon, "*" included.
        bool ok = false;
        // Taking everything from the third section on keeps further colons: "status:503:a:b" has
        // the body "a:b".
        const int code = arg.toInt(&ok);
        if (!ok || code < 100 || code > 599) {
            if (error) *error = QStringLiteral("\"status\" needs an HTTP status: \"%1\"").arg(text);
            return false;
        }
        *fault = MockFault::error(code, t.section(QLatin1Char(':'), 2).toUtf8(), times);
    } else {
        if (error) *error = QStringLiteral("unknown fault \"%1\"").arg(text);
        return false;
    }
    return true;
}

// One name can stand for several pages. An unknown name gives an empty list, which the caller
// treats as an error; the transaction and feedback pages have no name here.
QList<MockPage> mockPagesNamed(const QString& kind) {
    const QString k = kind.trimmed().toLower();
    if (k == QLatin1String("item")) return {MockPage::ViewItem};
    if (k == QLatin1String("sign-in") || k == QLatin1String("signin"))
        return {MockPage::SignInPage, MockPage::SignInPost, MockPage::SignInWelcomePage};
    if (k == QLatin1String("sign-in-post") || k == QLatin1String("signin-post"))
        return {MockPage::SignInPost};
    if (k == QLatin1String("review")) return {MockPage::BidReview};
    if (k == QLatin1String("bid")) return {MockPage::BidPost};
    if (k == QLatin1String("time")) return {MockPage::TimeShow};
    if (k == QLatin1String("mature")) return {MockPage::MatureShow, MockPage::MatureConfirm};
    if (k == QLatin1String("listings")) return {MockPage::Listings};
    if (k == QLatin1String("update")) return {MockPage::Update};
    return {};
}

bool MockSite::setFaultRule(const QString& rule, QString* error) {
    // Splits at the first "=", so a body in the fault may contain more of them. A rule that starts
    // with "=" has no page name and is refused.
    const qsizetype eq = rule.indexOf(QLatin1Char('='));
    const QList<MockPage> pages = eq > 0 ? mockPagesNamed(rule.left(eq)) : QList<MockPage>();
    if (pages.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("a fault is KIND=FAULT with KIND one of item, sign-in, sign-in-post, review, "
                               "bid, time, mature, listings, update: \"%1\"")
                    .arg(rule);
        return false;
    }
    MockFault fault;
    // Parsed before anything is set, so a bad rule leaves the present faults as they were.
    if (!MockFault::parse(rule.mid(eq + 1), &fault, error)) return false;
    // Each page gets its own copy with its own count: "sign-in=stall*1" can stall three requests,
    // one on each of the three sign-in pages.
    for (MockPage p : pages)
        setFault(p, fault);
    return true;
}

// Any value without a case of its own ends at the last line as "Unknown".
QString MockSite::pageName(MockPage page) {
    switch (page) {
    case MockPage::ViewItem:
        return QStringLiteral("ViewItem");
    case MockPage::SignInPage:
        return QStringLiteral("SignInPage");
    case MockPage::SignInPost:
        return QStringLiteral("SignInPost");
    case MockPage::SignInWelcomePage:
        return QStringLiteral("SignInWelcomePage");
    case MockPage::MatureShow:
        return QStringLiteral("MatureShow");
    case MockPage::MatureConfirm:
        return QStringLiteral("MatureConfirm");
    case MockPage::Listings:
        return QStringLiteral("Listings");
    case MockPage::BidReview:
        return QStringLiteral("BidReview");
    case MockPage::BidPost:
        return QStringLiteral("BidPost");
    case MockPage::TimeShow:
        return QStringLiteral("TimeShow");
    case MockPage::Update:
        return QStringLiteral("Update");
    case MockPage::Home:
        return QStringLiteral("Home");
    case MockPage::Search:
        return QStringLiteral("Search");
    case MockPage::Transactions:
        return QStringLiteral("Transactions");
    case MockPage::FeedbackPost:
        return QStringLiteral("FeedbackPost");
    case MockPage::FeedbackProfile:
        return QStringLiteral("FeedbackProfile");
    case MockPage::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

MockFault MockSite::takeFault(MockPage page) {
    const auto it = faults_.find(page);
    if (it == faults_.end()) return {};
    // Copied first, because the entry may be erased on the next line. A count of 2 serves two
    // requests and is gone with the second; a count of -1 fails the first test and stays.
    MockFault f = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return f;
}

// Each request takes the same steps in a fixed order: read, classify, log, apply due bids, choose
// a fault, answer. Every branch then replies, closes the connection or keeps the socket for later.
void MockSite::handle(const QHttpServerRequest& request, QTcpSocket* socket) {
    MockRequest r;
    // Read once and used for the whole request, so a bid is judged by its arrival and not by the
    // moment its reply is built.
    r.arrivalUtcMs = nowUtcMs();
    // Whatever is not a POST is recorded as GET.
    r.method =
        request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST") : QStringLiteral("GET");
    r.path = request.url().path();
    // Taken still encoded, so that the pairs are split before decoding; otherwise an "%26" inside
    // a value would cut it in two.
    r.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    r.query = SiteText::decodeForm(r.rawQuery);
    r.body = request.body();
    if (r.method == QLatin1String("POST")) r.form = SiteText::decodeForm(r.body);
    for (const auto& [name, value] : request.headers()) {
        r.headers.append(qMakePair(name, value));
        // Every header is kept, and a Cookie header is also taken apart. Splitting at the first
        // "=" lets a value contain further ones; parts without a name are skipped.
        if (name.compare("Cookie", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& part : value.split(';')) {
            const QByteArray p = part.trimmed();
            const qsizetype eq = p.indexOf('=');
            if (eq > 0) r.cookies.insert(QString::fromLatin1(p.left(eq)), QString::fromLatin1(p.mid(eq + 1)));
        }
    }
    // Needs the method, path, query and form, so it comes after all of them.
    r.page = classify(r);
    // The session as it was on arrival: a sign-in handled by this request does not show here.
    r.sessionUser = model_.sessionUser(r.cookies.value(kSessionCookie));
    // Logged before a fault is chosen, so stalled and dropped requests are counted too.
    log_.append(r);
    // A directly connected slot runs here, before the faults are looked up, and can still set one
    // for this very request. The argument is the request's index in the log.
    Q_EMIT requestArrived(int(log_.size()) - 1);
    // Rival bids due by now must be in before the page is built, or it would show an old price.
    model_.applyDue(r.arrivalUtcMs);

    // The hook is asked first. When it names a fault, the one stored for the page is not used up.
    MockFault fault = requestFault_ ? requestFault_(r) : MockFault{};
    if (fault.kind == MockFault::Kind::None) fault = takeFault(r.page);
    // Faults that call respond() let the request do its work, so a posted bid counts although its
    // answer is spoiled. The others answer without touching the model, and the bid is not placed.
    switch (fault.kind) {
    case MockFault::Kind::Stall:
        // Kept only so that stop() can end it; nothing is ever written to it.
        stalled_.append(socket);
        return;
    case MockFault::Kind::Close:
        socket->disconnectFromHost();
        return;
    case MockFault::Kind::Empty:
        send(socket, Reply{});
        return;
    case MockFault::Kind::HttpError: {
        Reply e;
        e.status = fault.status;
        e.body = fault.body;
        send(socket, e);
        return;
    }
    case MockFault::Kind::AdultPage:
        send(socket, page(MockPages::adultLoginPage()));
        return;
    case MockFault::Kind::BusyPage:
        send(socket, page(MockPages::busyPage()));
        return;
    case MockFault::Kind::Garbage: {
        Reply g;
        g.contentType = "application/octet-stream";
        // A fixed pattern, the same on every run: the bytes start with 13 and 151 and stay below
        // 251.
        for (int i = 0; i < 4096; ++i)
            g.body.append(char((i * 7919 + 13) % 251));
        send(socket, g);
        return;
    }
    case MockFault::Kind::NoLength: {
        const Reply reply = respond(r);
        sendBroken(socket, reply, false, reply.body.size());
        return;
    }
    case MockFault::Kind::Short: {
        const Reply reply = respond(r);
        // The header promises the whole length but half the body follows: of 1,001 bytes 500 are
        // sent before the connection closes.
        sendBroken(socket, reply, true, reply.body.size() / 2);
        return;
    }
    case MockFault::Kind::ErrorPage: {
        Reply reply = respond(r);
        reply.status = fault.status;
        send(socket, reply);
        return;
    }
    case MockFault::Kind::OtherItem: {
        // The form is cleared because value() looks there first, and an item in it would win over
        // the one put in the query. Pages other than the item page are answered as usual.
        MockRequest other = r;
        other.query = {{QStringLiteral("item"), fault.text}};
        other.form.clear();
        send(socket, r.page == MockPage::ViewItem ? itemReply(other) : respond(r));
        return;
    }
    case MockFault::Kind::Problem:
        send(socket, page(MockPages::bidProblemPage(fault.text)));
        return;
    case MockFault::Kind::Running: {
        // The page as the site showed it just before the end, whatever the hour now.
        MockRequest before = r;
        // An arrival after the end is moved to one second before it: with an end at 10,000 an
        // arrival at 12,000 becomes 9,000, while an earlier one stays. The bids shown are those
        // the model holds now.
        if (const MockAuction* a = model_.auction(r.value(QStringLiteral("item")).trimmed()))
            before.arrivalUtcMs = std::min(r.arrivalUtcMs, a->endUtcMs - 1000);
        send(socket, r.page == MockPage::ViewItem ? itemReply(before) : respond(r));
        return;
    }
    case MockFault::Kind::Nested: {
        Reply reply;
        reply.body = nestedPage(fault.bytes);
        send(socket, reply);
        return;
    }
    case MockFault::Kind::Unclosed: {
        Reply reply;
        reply.body = unclosedPage(fault.bytes);
        send(socket, reply);
        return;
    }
    case MockFault::Kind::Endless:
        sendEndless(socket);
        return;
    case MockFault::Kind::EndlessRedirect:
    case MockFault::Kind::LongRedirect: {
        // The address is the site's home page; the oversized part is the body behind the redirect,
        // which a client does not need in order to follow it.
        QByteArray head =
            "HTTP/1.1 302 Found\r\nContent-Type: text/html; charset=windows-1252\r\nLocation: " +
            baseUrl().toLatin1() + "/\r\nCache-Control: no-cache\r\n";
        const bool endless = fault.kind == MockFault::Kind::EndlessRedirect;
        // The length header and the last argument of sendStream() must agree: -1 goes with chunked
        // sending, a size with Content-Length.
        head += endless ? QByteArray("Transfer-Encoding: chunked\r\n")
                        : "Content-Length: " + QByteArray::number(fault.bytes) + "\r\n";
        sendStream(socket, head + "\r\n", endless ? -1 : fault.bytes);
        return;
    }
    case MockFault::Kind::GzipBomb: {
        Reply reply;
        // The size asked for is that of the decoded body; Content-Length gives the much smaller
        // compressed one.
        reply.body = gzipBombBody(fault.bytes);
        reply.encoding = "gzip";
        send(socket, reply);
        return;
    }
    case MockFault::Kind::FalseGzip: {
        Reply reply = respond(r);
        // Only the label changes: the body stays plain text, so decoding it as gzip fails.
        reply.encoding = "gzip";
        send(socket, reply);
        return;
    }
    case MockFault::Kind::CrCookie: {
        Reply reply = respond(r);
        // The carriage return has no line feed after it. A client that ends lines at either
        // character sees an extra field here; one that wants both sees a single odd cookie.
        reply.cookies.append("tqprobe=1\rX-Evil: 1");
        send(socket, reply);
        return;
    }
    case MockFault::Kind::Trickle:
        // The work is done on arrival; only the body comes slowly.
        sendTrickle(socket, r.page, respond(r), fault.bytes);
        return;
    case MockFault::Kind::EmptyGzip:
    case MockFault::Kind::EmptyDeflate: {
        // Both bodies are valid compressed data that decodes to nothing, however much arrives. The
        // deflate form needs its two-byte header once at the start, while gzip members can simply
        // follow one another.
        const bool gzip = fault.kind == MockFault::Kind::EmptyGzip;
        const QByteArray head =
            QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1252\r\n") +
            "Content-Encoding: " + (gzip ? "gzip" : "deflate") +
            "\r\nTransfer-Encoding: chunked\r\nCache-Control: no-cache\r\n\r\n";
        sendRepeated(socket, head, gzip ? QByteArray() : zlibHeader(),
                     gzip ? emptyGzipMember() : emptyDeflateBlock());
        return;
    }
    case MockFault::Kind::Cookies: {
        Reply reply = respond(r);
        // Named anew in each reply, so a store that keeps them all grows reply by reply.
        const QByteArray prefix = "tqc" + QByteArray::number(++cookieReply_) + 'n';
        for (int i = 0; i < fault.count; ++i) {
            const QByteArray name = prefix + QByteArray::number(i);
            const QByteArray attributes = "; path=/";
            // The size covers the whole cookie, name and attributes included: for 100 bytes and
            // the name "tqc1n0" that leaves 100 - 6 - 1 - 8 = 85 characters. The value never gets
            // shorter than one.
            const qint64 valueBytes = qMax<qint64>(1, fault.bytes - name.size() - 1 - attributes.size());
            reply.cookies.append(name + '=' + QByteArray(valueBytes, 'c') + attributes);
        }
        send(socket, reply);
        return;
    }
    case MockFault::Kind::Headers: {
        Reply reply = respond(r);
        // The count is the total, not an addition: a reply with 3 headers and a count of 100 gets
        // 97 lines. A reply that already has enough gets none.
        for (int i = headerCount(reply); i < fault.count; ++i) {
            QByteArray line = "X-Tq-Filler-" + QByteArray::number(i) + ": ";
            // The size is that of the line: "X-Tq-Filler-10: " takes 16 characters, so 50 bytes
            // leave 34 for the value. A smaller size still gives one character.
            line += fault.bytes > line.size() ? QByteArray(fault.bytes - line.size(), 'h') : QByteArray("h");
            reply.extraHeaders.append(line);
        }
        send(socket, reply);
        return;
    }
    case MockFault::Kind::Slow: {
        // The site does its work on arrival; only the answer is late.
        const Reply reply = respond(r);
        // The socket is also the timer's context, so the call is dropped if the client leaves and
        // the socket is deleted before the delay is over.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(fault.delayMs, socket, [guard, reply] {
            if (guard) send(guard, reply);
        });
        return;
    }
    case MockFault::Kind::None:
        break;
    }
    send(socket, respond(r));
}

// Content-Length is taken from the body as it is sent, after any compression. A header added here
// has to be counted in headerCount() as well, or the header fault misses its total.
QByteArray MockSite::wire(const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!reply.encoding.isEmpty()) out += "Content-Encoding: " + reply.encoding + "\r\n";
    for (const QByteArray& c : reply.cookies)
        out += "Set-Cookie: " + c + "\r\n";
    if (!reply.location.isEmpty()) out += "Location: " + reply.location + "\r\n";
    out += "Cache-Control: no-cache\r\n";
    for (const QByteArray& line : reply.extraHeaders)
        out += line + "\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}

int MockSite::headerCount(const Reply& reply) {
    // Content-Type, Content-Length and Cache-Control, and what the reply adds.
    return 3 + int(!reply.encoding.isEmpty()) + int(reply.cookies.size()) + int(!reply.location.isEmpty()) +
           int(reply.extraHeaders.size());
}

// Only queues the bytes; the event loop sends them. The connection stays open and can carry
// another request.
void MockSite::send(QTcpSocket* socket, const Reply& reply) {
    socket->write(wire(reply));
}

// Sends the headers at once and the body by a timer. The rate must be at least 1, since it is used
// as a divisor. The position is shared by the timer and the final time limit, so both know whether
// the body is complete.
void MockSite::sendTrickle(QTcpSocket* socket, MockPage page, const Reply& reply, qint64 bytesPerSecond) {
    const QByteArray whole = wire(reply);
    // The body is the last part of the wire form, so its start follows from the two sizes.
    const qsizetype bodyAt = whole.size() - reply.body.size();
    socket->write(whole.left(bodyAt));
    // Ten pieces a second, or one byte as often as the rate allows.
    const int intervalMs = bytesPerSecond >= 10 ? 100 : int(1000 / bytesPerSecond);
    // 250 bytes a second become 25 every 100 ms, and 4 become one byte every 250 ms. The division
    // drops the remainder: 19 a second are sent as 10.
    const qint64 perTick = bytesPerSecond >= 10 ? bytesPerSecond / 10 : 1;
    // Listed with the endless replies so that stop() ends it and endlessRunning() counts it.
    endless_.append(socket);
    auto* timer = new QTimer(socket);
    auto at = std::make_shared<qsizetype>(bodyAt);
    QPointer<QTcpSocket> guard(socket);
    // A socket deleted in the middle takes its timer along, so nothing removes its entry at that
    // time; the dead entries are cleared here.
    trickling_.removeIf([](const auto& t) { return !t.first; });
    trickling_.append({guard, page});
    connect(timer, &QTimer::timeout, socket, [this, guard, timer, whole, at, perTick] {
        // The tick after the last piece also comes here, and that is what stops the timer.
        if (!guard || guard->state() != QAbstractSocket::ConnectedState || *at >= whole.size()) {
            trickling_.removeIf([&guard](const auto& t) { return t.first == guard; });
            timer->stop();
            return;
        }
        const QByteArray piece = whole.mid(*at, perTick);
        *at += piece.size();
        endlessBytes_ += piece.size();
        guard->write(piece);
        // Whole: the connection may carry the next request.
        if (*at >= whole.size()) {
            // From now on this is an ordinary connection, which stop() need not abort.
            endless_.removeAll(guard);
            trickling_.removeIf([&guard](const auto& t) { return t.first == guard; });
        }
    });
    timer->start(intervalMs);
    // However patient the peer, the trickle ends.
    QTimer::singleShot(kMaxTrickleMs, socket, [guard, at, size = whole.size()] {
        if (guard && *at < size) guard->disconnectFromHost();
    });
}

// Sends one chunk that starts with first, then chunks made of whole units, until the limit is
// reached or the peer leaves. The unit must not be empty, or the loops that fill the chunks would
// never end.
void MockSite::sendRepeated(QTcpSocket* socket, const QByteArray& head, const QByteArray& first,
                            const QByteArray& unit) {
    socket->write(head);
    QByteArray chunk = first;
    // Whole units only, so no chunk ends inside one. With a 5-byte unit after a 2-byte start,
    // 3,276 units fit and the chunk has 16,382 bytes.
    while (chunk.size() + unit.size() <= kEndlessChunkBytes)
        chunk += unit;
    QByteArray later;
    while (later.size() + unit.size() <= kEndlessChunkBytes)
        later += unit;
    // The framing of chunked transfer: the size in hexadecimal, the data, and a line break after
    // each. 16,380 bytes are announced as "3ffc".
    const auto framed = [](const QByteArray& data) {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    };
    socket->write(framed(chunk));
    endlessBytes_ += chunk.size();
    endless_.append(socket);
    // Shared, because the connection below stores its own copy of the lambda; a plain counter
    // would start again in that copy.
    auto sent = std::make_shared<qint64>(chunk.size());
    QPointer<QTcpSocket> guard(socket);
    const QByteArray piece = framed(later);
    auto more = [this, guard, piece, sent, size = later.size()] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
        // Writes only while little is waiting, so a peer that reads slowly holds the stream back
        // instead of filling memory. No closing chunk is sent: the body ends with the connection.
        while (guard->bytesToWrite() < kEndlessQueuedBytes && *sent < kMaxEmptyBodyBytes) {
            guard->write(piece);
            *sent += size;
            endlessBytes_ += size;
        }
        // Enough: a peer that took all this would take it for ever.
        if (*sent >= kMaxEmptyBodyBytes) guard->disconnectFromHost();
    };
    // Each time the socket has passed bytes on, the queue is filled again. The direct call after
    // it fills the queue for the first time.
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

// windowBits chooses the wrapper in zlib's way: 15 is the largest window with a zlib header, and
// 16 more makes it gzip. The result is empty when zlib cannot be set up.
QByteArray MockSite::compressed(const QByteArray& text, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound() needs the stream already set up. It gives the worst case for these settings,
    // so the single deflate() call below can finish; the unused rest is cut off afterwards.
    QByteArray out(qsizetype(deflateBound(&z, uLong(text.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return out;
}

// Even an empty text makes a complete member: 10 bytes of header, a 2-byte empty block and 8 bytes
// of checksum and length.
QByteArray MockSite::emptyGzipMember() {
    return compressed(QByteArray(), 15 + 16);
}

QByteArray MockSite::zlibHeader() {
    // Deflate with a 32 KB window, no preset dictionary, the fastest level: 0x7801 is a multiple of 31.
    return QByteArray("\x78\x01", 2);
}

// The length has to be given, as a plain C string would end at the first zero byte.
QByteArray MockSite::emptyDeflateBlock() {
    // A stored block, not the last: its three header bits padded to a byte, then a length of 0
    // and its complement.
    return QByteArray("\x00\x00\x00\xff\xff", 5);
}

// Writes its own short header, so cookies, a redirect address and an encoding in the reply are
// left out: a sign-in answered this way sets no session cookie.
void MockSite::sendBroken(QTcpSocket* socket, const Reply& reply, bool withLength, qsizetype bodyBytes) {
    // Without a length the body ends with the connection, as HTTP/1.0 has it.
    QByteArray out = (withLength ? "HTTP/1.1 " : "HTTP/1.0 ") + QByteArray::number(reply.status) + ' ' +
                     reason(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    if (withLength) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body.left(bodyBytes);
    socket->write(out);
    // Closes only after the queued bytes have been sent, unlike abort().
    socket->disconnectFromHost();
}

// No "<b>" is ever closed, so each three bytes add one more level of nesting for a parser.
QByteArray MockSite::nestedPage(qint64 bytes) {
    return repeatedTo("<html><head><title>Nested</title></head><body>", "<b>", bytes);
}

QByteArray MockSite::unclosedPage(qint64 bytes) {
    // The page a refused sign-in gets, with an element left open at its end.
    const QByteArray head = SiteText::encodeCp1252(MockPages::signInPage(QString(), QString())) + "<a";
    // The tag opened at the end of the head gains attribute after attribute and never reaches its
    // ">".
    return repeatedTo(head, " class=error", bytes);
}

// Counts the open connections among the long replies, unfinished trickles included. Entries of
// closed or deleted sockets may remain in the list, hence the test.
int MockSite::endlessRunning() const {
    int n = 0;
    for (const QPointer<QTcpSocket>& s : endless_)
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

int MockSite::trickling() const {
    int n = 0;
    for (const auto& [s, page] : trickling_)
        if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

// The page is the one recorded when the trickle began, which tells apart several running at once.
int MockSite::trickling(MockPage kind) const {
    int n = 0;
    for (const auto& [s, page] : trickling_)
        if (page == kind && s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void MockSite::sendEndless(QTcpSocket* socket) {
    sendStream(socket,
               "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1252\r\n"
               "Transfer-Encoding: chunked\r\nCache-Control: no-cache\r\n\r\n",
               -1);
}

// A negative size means chunked sending without an end; otherwise exactly that many bytes follow
// the head. The head is the caller's and must announce the matching kind.
void MockSite::sendStream(QTcpSocket* socket, const QByteArray& head, qint64 bytes) {
    socket->write(head);
    const bool chunked = bytes < 0;
    const QByteArray first = "<html><head><title>Endless</title></head><body>";
    const QByteArray text = repeatedTo({}, "<p>and more</p>\r\n", kEndlessChunkBytes);
    // The remaining length is shared, since piece is copied into the refill lambda below and both
    // copies must count down together.
    auto left = std::make_shared<qint64>(bytes);
    auto piece = [chunked, left](const QByteArray& data) {
        if (chunked) return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        // Cuts the data to what the announced length still allows: with a size of 20 only 20 of
        // the 47 opening bytes go out, and nothing more follows.
        const QByteArray cut = data.left(*left);
        *left -= cut.size();
        return cut;
    };
    socket->write(piece(first));
    endlessBytes_ += first.size();
    endless_.append(socket);
    QPointer<QTcpSocket> guard(socket);
    auto more = [this, guard, text, piece, chunked, left] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
        // A stream of fixed length stops by itself at 0 and leaves the connection open; a chunked
        // one goes on until the peer leaves or the site stops.
        while (guard->bytesToWrite() < kEndlessQueuedBytes && (chunked || *left > 0)) {
            const QByteArray out = piece(text);
            guard->write(out);
            endlessBytes_ += chunked ? text.size() : out.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

QByteArray MockSite::gzipBombBody(qint64 bytes) {
    // Made once per size: a gigabyte of zeros takes a second or two to compress.
    static std::map<qint64, QByteArray> made;
    // The store is static, so all sites in the process share it and it lives as long as the
    // program.
    if (const auto it = made.find(bytes); it != made.end()) return it->second;
    z_stream z{};
    QByteArray out;
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    const QByteArray zeros(1024 * 1024, '\0');
    char buf[64 * 1024];
    // Feeds the same megabyte of zeros again and again: 2.5 MB go in as 1, 1 and 0.5, and the
    // piece that brings the rest to 0 finishes the stream. The break below ends the loop.
    for (qint64 left = bytes; left >= 0;) {
        const qint64 n = qMin<qint64>(left, zeros.size());
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = uInt(n);
        int rc = Z_OK;
        // A full output buffer means that more may be waiting, so deflate() is called again. In
        // the last round it is repeated until zlib reports the end of the stream, or the trailer
        // could be missing.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            out.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (flush == Z_FINISH ? rc == Z_OK || rc == Z_BUF_ERROR : z.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    made[bytes] = out;
    return out;
}

// The text is encoded here, so the body's size is in bytes as sent and not in characters.
MockSite::Reply MockSite::page(const QString& html) {
    Reply r;
    r.body = SiteText::encodeCp1252(html);
    return r;
}

// Does the request's work as well as building its page: it can open sessions, issue keys and place
// bids. Call it once per request; a second call for the same bid post would find its keys used up.
MockSite::Reply MockSite::respond(const MockRequest& r) {
    switch (r.page) {
    case MockPage::ViewItem:
        return itemReply(r);
    case MockPage::SignInPage:
        return page(
            MockPages::signInPage(r.value(QStringLiteral("ru")), r.value(QStringLiteral("pageType"))));
    case MockPage::SignInPost:
        return signInReply(r);
    case MockPage::SignInWelcomePage:
        return welcomeReply(r);
    case MockPage::MatureShow:
        return matureShowReply(r);
    case MockPage::MatureConfirm:
        return matureConfirmReply(r);
    case MockPage::Listings: {
        bool ok = false;
        // A missing, unreadable or non-positive number of rows becomes 200.
        const int rows = r.value(QStringLiteral("rows")).toInt(&ok);
        return page(MockPages::listingsPage(model_, r.value(QStringLiteral("userid")), r.arrivalUtcMs,
                                            ok && rows > 0 ? rows : 200));
    }
    case MockPage::BidReview:
        return reviewReply(r);
    case MockPage::BidPost:
        return bidPostReply(r);
    case MockPage::TimeShow:
        return page(MockPages::officialTimePage(r.arrivalUtcMs));
    case MockPage::Update:
        return updateReply(r);
    case MockPage::Home:
    case MockPage::Search: {
        // The local site's home and search pages: every auction with its item link.
        QString html = QStringLiteral("<html><head><title>Local auction site</title></head><body><h1>") +
                       (r.page == MockPage::Home ? QStringLiteral("Welcome to the local auction site")
                                                 : QStringLiteral("Search results")) +
                       QStringLiteral("</h1><ul>");
        // Nothing is filtered: ended and mature auctions are listed too, and the item page decides
        // what to show. The links use the bare command form, which classify() also understands.
        for (const MockAuction& a : model_.auctions())
            html += QStringLiteral("<li><a href=\"/ws/eBayISAPI.dll?ViewItem&amp;item=") + a.item +
                    QStringLiteral("\">") + a.title.toHtmlEscaped() + QStringLiteral("</a></li>");
        html += QStringLiteral("</ul></body></html>");
        return page(html);
    }
    case MockPage::Transactions:
        return transactionsReply(r);
    case MockPage::FeedbackPost:
        return feedbackPostReply(r);
    case MockPage::FeedbackProfile:
        return feedbackProfileReply(r);
    case MockPage::Unknown:
        break;
    }
    Reply nf = page(MockPages::notFoundPage());
    nf.status = 404;
    return nf;
}

// Looks at the age cookie alone; an ordinary sign-in does not open mature items.
bool MockSite::matureAllowed(const MockRequest& r) const {
    return model_.matureSessionValid(r.cookies.value(kMatureCookie));
}

// Takes the time from the request and not from the clock, which lets a fault show the page at
// another moment.
MockSite::Reply MockSite::itemReply(const MockRequest& r) {
    const QString item = r.value(QStringLiteral("item")).trimmed();
    const MockAuction* a = model_.auction(item);
    if (!a) return page(MockPages::invalidItemPage(item));
    if (a->mature && !matureAllowed(r)) return page(MockPages::adultLoginPage());
    // Empty for a visitor who is not signed in, which on a private auction hides the bidder's ID.
    const QString viewer = model_.sessionUser(r.cookies.value(kSessionCookie));
    return page(MockPages::itemPage(model_, *a, r.arrivalUtcMs, viewer));
}

MockSite::Reply MockSite::signInReply(const MockRequest& r) {
    const QString user = r.value(QStringLiteral("userid"));
    const QString ru = r.value(QStringLiteral("ru"));
    const QString pageType = r.value(QStringLiteral("pageType"));
    // A forced refusal, a missing ID and a wrong password all give the same message. ru and
    // pageType go back into the form, so a second try still leads to the same place.
    if (signInRefused_ || user.isEmpty() || !model_.checkPassword(user, r.value(QStringLiteral("pass"))))
        return page(MockPages::signInPage(
            ru, pageType, QStringLiteral("The User ID or password you entered is not valid.")));
    Reply reply;
    // The mature-items sign-in returns to the confirmation page, with its key.
    if (ru.contains(QLatin1String("AdultLoginShow"), Qt::CaseInsensitive) ||
        pageType == QLatin1String("94")) {
        reply = page(MockPages::matureConfirmPage(user, model_.issueMatureKey(user)));
    } else if (signInRedirect_) {
        reply = page(QStringLiteral("<html><head><title>Object moved</title></head><body></body></html>"));
        reply.status = 302;
        // The target shows the welcome page only to a client that returns the session cookie set
        // by this same reply.
        reply.location = (baseUrl() + QStringLiteral("/aw-cgi/eBayISAPI.dll?SignInWelcomePage")).toLatin1();
    } else {
        reply = page(MockPages::welcomePage(user));
    }
    // Must come after the branches, because each of them assigns a whole new reply and would wipe
    // out a cookie added earlier.
    reply.cookies.append(cookie(kSessionCookie, model_.openSession(user)));
    return reply;
}

// Where the sign-in redirect lands. A client that lost the cookie on the way gets the sign-in form
// again.
MockSite::Reply MockSite::welcomeReply(const MockRequest& r) {
    const QString user = model_.sessionUser(r.cookies.value(kSessionCookie));
    if (user.isEmpty()) return page(MockPages::signInPage(QString(), QString()));
    return page(MockPages::welcomePage(user));
}

MockSite::Reply MockSite::matureShowReply(const MockRequest& r) {
    const QString user = model_.sessionUser(r.cookies.value(kSessionCookie));
    // The page type makes the sign-in that follows answer with the age confirmation.
    if (user.isEmpty()) return page(MockPages::signInPage(QString(), QStringLiteral("94")));
    return page(MockPages::matureConfirmPage(user, model_.issueMatureKey(user)));
}

// The key has to be the one issued to the user named in the form. Success opens a session of its
// own, with a second cookie beside the sign-in's.
MockSite::Reply MockSite::matureConfirmReply(const MockRequest& r) {
    const QString user = r.value(QStringLiteral("userid"));
    if (!model_.checkMatureKey(user, r.value(QStringLiteral("password"))))
        return page(MockPages::matureRefusedPage());
    Reply reply = page(MockPages::matureVerifiedPage());
    reply.cookies.append(cookie(kMatureCookie, model_.openMatureSession(user)));
    return reply;
}

// Checks a bid without placing it. Keys are issued only when the bid would be accepted at this
// moment, so a refusal leaves no form that could be posted.
MockSite::Reply MockSite::reviewReply(const MockRequest& r) {
    const QString user = model_.sessionUser(r.cookies.value(kSessionCookie));
    if (user.isEmpty()) return page(MockPages::signInPage(QString(), QString()));
    const QString item = r.value(QStringLiteral("item")).trimmed();
    const MockAuction* a = model_.auction(item);
    if (!a) return page(MockPages::invalidItemPage(item));
    if (a->mature && !matureAllowed(r)) return page(MockPages::adultLoginPage());
    const auto amount = Money::parse(r.value(QStringLiteral("maxbid")));
    if (!amount) return page(MockPages::bidProblemPage(QStringLiteral("Invalid bid amount.")));
    const QString quant = r.value(QStringLiteral("quant")).trimmed();
    bool ok = true;
    // An empty field means one unit. Text that is no number is handed to the model as 0, which
    // leaves the refusal to its quantity rule.
    const int quantity = quant.isEmpty() ? 1 : quant.toInt(&ok);
    switch (model_.checkBid(*a, user, *amount, ok ? quantity : 0, r.arrivalUtcMs)) {
    case MockModel::BidResult::Accepted:
        return page(MockPages::reviewPage(*a, user, *amount, quantity, model_.issueBidKeys(item, user)));
    case MockModel::BidResult::TooLow: {
        const MockStanding s = model_.standing(*a);
        // The leader can only raise his own maximum, so with a maximum of 5,000 cents he is told
        // 5,001; anyone else gets the listing's minimum. Dutch auctions have no single leader.
        const bool leads =
            !s.highBidder.isEmpty() && s.highBidder.compare(user, Qt::CaseInsensitive) == 0 && !a->isDutch();
        return page(MockPages::bidTooLowPage(*a, leads ? s.highMaxCents + 1 : s.minimumCents));
    }
    case MockModel::BidResult::Ended:
        return page(MockPages::bidProblemPage(QStringLiteral("Bidding has ended for this item.")));
    case MockModel::BidResult::OwnItem:
        return page(MockPages::bidProblemPage(QStringLiteral("Sellers may not bid on their own items.")));
    case MockModel::BidResult::BadQuantity:
    case MockModel::BidResult::UnknownItem:
        break;
    }
    return page(MockPages::bidProblemPage(QStringLiteral("Invalid quantity.")));
}

// The bidder is the user named in the form, vouched for by the key pair from the review page; the
// session cookie is not looked at here.
MockSite::Reply MockSite::bidPostReply(const MockRequest& r) {
    const QString item = r.value(QStringLiteral("item")).trimmed();
    const QString user = r.value(QStringLiteral("user"));
    MockAuction* a = model_.auction(item);
    if (!a) return page(MockPages::invalidItemPage(item));
    // Comes before the keys are taken, so they stay good and the same form can be posted again. A
    // count of 2 turns away two posts and lets the third through.
    if (a->signInPagePosts > 0) {
        --a->signInPagePosts;
        return page(MockPages::signInPage(QString(), QString()));
    }
    // The keys are used up here, before the amount and quantity are read, so a post that fails
    // further down needs a new review page.
    if (!model_.takeBidKeys(item, user, r.value(QStringLiteral("key")), r.value(QStringLiteral("pass"))))
        return page(MockPages::bidProblemPage(
            QStringLiteral("Your bid could not be processed. Please review your bid again.")));
    const auto amount = Money::parse(r.value(QStringLiteral("maxbid")));
    const QString quant = r.value(QStringLiteral("quant")).trimmed();
    bool ok = true;
    const int quantity = quant.isEmpty() ? 1 : quant.toInt(&ok);
    if (!amount) return page(MockPages::bidProblemPage(QStringLiteral("Invalid bid amount.")));
    // The rule is applied again, because the price may have risen or the auction ended since the
    // review.
    switch (model_.placeBid(item, user, *amount, ok ? quantity : 0, r.arrivalUtcMs)) {
    case MockModel::BidResult::Accepted:
        // Emitted with the bid already in the model but before the page is built, so a rival bid
        // placed by a directly connected slot shows in this confirmation.
        Q_EMIT bidRecorded(item, user, *amount, r.arrivalUtcMs);
        return page(MockPages::bidConfirmationPage(model_, *a, user));
    case MockModel::BidResult::TooLow:
        return page(MockPages::bidTooLowPage(*a, model_.standing(*a).minimumCents));
    case MockModel::BidResult::Ended:
        return page(MockPages::bidProblemPage(QStringLiteral("Bidding has ended for this item.")));
    case MockModel::BidResult::OwnItem:
        return page(MockPages::bidProblemPage(QStringLiteral("Sellers may not bid on their own items.")));
    case MockModel::BidResult::BadQuantity:
    case MockModel::BidResult::UnknownItem:
        break;
    }
    return page(MockPages::bidProblemPage(QStringLiteral("Invalid quantity.")));
}

MockSite::Reply MockSite::updateReply(const MockRequest& r) {
    const QString name = r.path.mid(kUpdatePrefix.size());
    Reply reply;
    reply.contentType = "application/octet-stream";
    // Looks up a bare file name only. An empty name, one with a slash or backslash, "." and ".."
    // go on to the 404 below, as does a file that cannot be opened.
    if (!updateDir_.isEmpty() && !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
        !name.contains(QLatin1Char('\\')) && name != QLatin1String("..") && name != QLatin1String(".")) {
        QFile f(QDir(updateDir_).filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            reply.body = f.readAll();
            return reply;
        }
    }
    // Replaces the whole reply, so the binary content type set above does not stay on the error
    // page.
    reply = page(MockPages::notFoundPage());
    reply.status = 404;
    return reply;
}

MockSite::Reply MockSite::transactionsReply(const MockRequest& r) {
    // Only to the signed-in user, and only that user's own list.
    const QString user = model_.sessionUser(r.cookies.value(kSessionCookie));
    // The name in the request must match the session's user, ignoring case; asking for someone
    // else's list gets the sign-in page.
    if (user.isEmpty() || user.compare(r.value(QStringLiteral("userid")), Qt::CaseInsensitive) != 0)
        return page(MockPages::signInPage(QString(), QString()));
    MockFeedbackBook& book = model_.feedbackBook();
    return page(MockFeedbackBook::transactionsPage(user, book.pending(user), book.issuePass(user)));
}

// Anyone's profile, to anyone: the site shows it without a sign-in.
MockSite::Reply MockSite::feedbackProfileReply(const MockRequest& r) {
    return page(model_.feedbackBook().profilePage(r.value(QStringLiteral("userid"))));
}

MockSite::Reply MockSite::feedbackPostReply(const MockRequest& r) {
    // The whole form is passed on along with the user it names, and the reply page is built from
    // the record that comes back.
    const MockFeedbackPost& post = model_.feedbackBook().takePost(r.value(QStringLiteral("userid")), r.form);
    return page(MockFeedbackBook::postReplyPage(post));
}
