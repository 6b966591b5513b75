#pragma once

#include "MockModel.h"
#include "SiteText.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QHttpServerRequest;
class QTcpSocket;
class DaytimeServer;

// The kinds of request the site tells apart; faults and log queries name them.
enum class MockPage {
    ViewItem,          // GET .../eBayISAPI.dll?MfcISAPICommand=ViewItem&item=N (also ?ViewItem&item=N)
    SignInPage,        // GET /aw-cgi/eBayISAPI.dll?SignIn...
    SignInPost,        // POST MfcISAPICommand=SignInWelcome
    SignInWelcomePage, // GET /aw-cgi/eBayISAPI.dll?SignInWelcomePage (where a redirected sign-in lands)
    MatureShow,        // GET /aw-cgi/eBayISAPI.dll?AdultLoginShow...
    MatureConfirm,     // POST MfcISAPICommand=AdultLogin
    Listings,          // GET /ws/eBayISAPI.dll?ViewSellersOtherItems...
    BidReview,         // GET /ws/eBayISAPI.dll?MfcISAPICommand=MakeBid...
    BidPost,           // POST MfcISAPICommand=MakeBid
    TimeShow,          // GET /aw-cgi/eBayISAPI.dll?TimeShow
    Update,            // GET /Updates/Tessaly Quillon II/<file>
    Home,              // GET /  (the home page)
    Search,            // GET /search/items/basicsearch.html (lists every auction)
    Transactions,      // GET /aw-cgi/eBayISAPI.dll?GetAndShowTransactions&userid=...
    FeedbackPost,      // POST MfcISAPICommand=LeaveMultipleFeedback
    FeedbackProfile,   // GET /aw-cgi/eBayISAPI.dll?ViewFeedback&userid=...
    Unknown,
};

struct MockFault {
    enum class Kind {
        None,
        Slow,            // the normal reply, after delayMs
        Stall,           // no reply until the site stops
        Empty,           // status 200, empty body
        HttpError,       // status with body
        Close,           // the connection is closed without a reply
        AdultPage,       // the "Adult Login" page instead of the page asked for
        BusyPage,        // status 200, a page of no kind the program knows: no form, key or refusal
        Garbage,         // status 200 with bytes that are no page at all
        NoLength,        // the normal reply without "Content-Length", ended by closing the connection
        Short,           // the normal reply's length announced, half its body sent, the connection closed
        ErrorPage,       // the normal reply's body with the status given
        OtherItem,       // an item request answered with the page of the item in text
        Problem,         // the site's "Problem with your bid" page with the sentence in text
        Nested,          // status 200, a page of bytes bytes of nested tags
        Endless,         // status 200, a chunked page that never ends, sent as fast as it is taken
        Unclosed,        // the sign-in refusal page ending in an unclosed "<a" and " class=error" repeated,
                         // bytes bytes in all
        Running,         // an item page as it stood a second before the auction's end (a page
                         // lagging behind the end: still running, with its bid box)
        EndlessRedirect, // "302 Found" to the home page, with a chunked body that never ends
        LongRedirect,    // "302 Found" to the home page, declaring a body of bytes bytes and sending it
        GzipBomb,        // status 200, "Content-Encoding: gzip", a small body that decodes to bytes bytes
        FalseGzip,       // the normal reply declared "Content-Encoding: gzip", its body not compressed
        CrCookie,        // the normal reply with one more cookie whose value holds a lone CR and a
                         // header after it: "tqprobe=1\rX-Evil: 1"
        Trickle,         // the normal reply, its body sent at bytes bytes a second
        EmptyGzip,       // status 200, "Content-Encoding: gzip", chunked: empty gzip members without end
        EmptyDeflate,    // status 200, "Content-Encoding: deflate", chunked: empty deflate blocks
                         // without end
        Cookies,         // the normal reply with count more cookies of bytes bytes each, named anew
                         // in every reply
        Headers,         // the normal reply with header fields added up to count in all, each added
                         // line bytes long when bytes is given
    };
    Kind kind = Kind::None;
    int delayMs = 0;
    int status = 500;
    QByteArray body;
    int times = -1; // how many requests it hits; -1 until cleared
    QString text{};
    qint64 bytes = 0; // the size of a hostile page, a trickle's bytes a second
    int count = 0;    // how many cookies or header fields

    static MockFault slow(int ms, int times = -1) { return {Kind::Slow, ms, 500, {}, times}; }
    static MockFault stall(int times = -1) { return {Kind::Stall, 0, 500, {}, times}; }
    static MockFault empty(int times = -1) { return {Kind::Empty, 0, 200, {}, times}; }
    static MockFault error(int status, QByteArray body, int times = -1) {
        return {Kind::HttpError, 0, status, std::move(body), times};
    }
    static MockFault close(int times = -1) { return {Kind::Close, 0, 500, {}, times}; }
    static MockFault adultPage(int times = -1) { return {Kind::AdultPage, 0, 200, {}, times}; }
    static MockFault busyPage(int times = -1) { return {Kind::BusyPage, 0, 200, {}, times}; }
    static MockFault garbage(int times = -1) { return {Kind::Garbage, 0, 200, {}, times}; }
    static MockFault noLength(int times = -1) { return {Kind::NoLength, 0, 200, {}, times}; }
    static MockFault shortBody(int times = -1) { return {Kind::Short, 0, 200, {}, times}; }
    static MockFault errorPage(int status, int times = -1) { return {Kind::ErrorPage, 0, status, {}, times}; }
    static MockFault otherItem(const QString& item, int times = -1) {
        return {Kind::OtherItem, 0, 200, {}, times, item};
    }
    static MockFault problem(const QString& sentence, int times = -1) {
        return {Kind::Problem, 0, 200, {}, times, sentence};
    }
    // The two pages the site refuses a bid post with.
    static MockFault notProcessed(int times = -1) {
        return problem(QStringLiteral("Your bid could not be processed. Please review your bid again."),
                       times);
    }
    static MockFault nested(qint64 bytes, int times = -1) {
        return {Kind::Nested, 0, 200, {}, times, {}, bytes};
    }
    static MockFault endless(int times = -1) { return {Kind::Endless, 0, 200, {}, times}; }
    static MockFault unclosed(qint64 bytes, int times = -1) {
        return {Kind::Unclosed, 0, 200, {}, times, {}, bytes};
    }
    static MockFault running(int times = -1) { return {Kind::Running, 0, 200, {}, times}; }
    static MockFault endlessRedirect(int times = -1) { return {Kind::EndlessRedirect, 0, 302, {}, times}; }
    static MockFault longRedirect(qint64 bytes, int times = -1) {
        return {Kind::LongRedirect, 0, 302, {}, times, {}, bytes};
    }
    static MockFault gzipBomb(qint64 bytes, int times = -1) {
        return {Kind::GzipBomb, 0, 200, {}, times, {}, bytes};
    }
    static MockFault falseGzip(int times = -1) { return {Kind::FalseGzip, 0, 200, {}, times}; }
    static MockFault crCookie(int times = -1) { return {Kind::CrCookie, 0, 200, {}, times}; }
    static MockFault trickle(qint64 bytesPerSecond, int times = -1) {
        return {Kind::Trickle, 0, 200, {}, times, {}, bytesPerSecond};
    }
    static MockFault emptyGzip(int times = -1) { return {Kind::EmptyGzip, 0, 200, {}, times}; }
    static MockFault emptyDeflate(int times = -1) { return {Kind::EmptyDeflate, 0, 200, {}, times}; }
    static MockFault cookies(int count, qint64 bytes, int times = -1) {
        return {Kind::Cookies, 0, 200, {}, times, {}, bytes, count};
    }
    static MockFault headers(int count, qint64 lineBytes = 0, int times = -1) {
        return {Kind::Headers, 0, 200, {}, times, {}, lineBytes, count};
    }
    static MockFault biddingEnded(int times = -1) {
        return problem(QStringLiteral("Bidding has ended for this item."), times);
    }

    // A fault written as text, as the command line and a scenario give it:
    //   "slow:MS", "stall", "empty", "status:CODE" or "status:CODE:BODY", "close", "garbage",
    //   "adult", "busy" (a page of no known kind), "nolength", "short", "statuspage:CODE" (the normal page
    //   with that status), "otheritem:N" (item N's page), "notprocessed", "ended" (the bid refusal pages),
    //   the hostile pages "nested:BYTES", "endless" and "unclosed:BYTES", "running" (an item page still
    //   showing the auction running after its end), the hostile replies "endlessredirect",
    //   "redirect:BYTES", "gzipbomb:BYTES", "falsegzip" and "crcookie", the slow body "trickle:BYTES_PER_S",
    //   the bodies of empty compressed pieces "emptygzip" and "emptydeflate", "cookies:COUNT:BYTES" (that
    //   many cookies of that size in each reply) and "headers:COUNT" or "headers:COUNT:BYTES" (a reply of
    //   that many header fields, the added ones that long), each but a status with a body optionally followed
    //   by "*N" (only the next N requests), e.g. "slow:3000*2".
    static bool parse(const QString& text, MockFault* fault, QString* error);
};

// The page kinds a fault is set for from outside: "item", "sign-in" (the sign-in page, its post
// and the welcome page a redirected sign-in lands on), "sign-in-post" (the post alone), "review", "bid",
// "time", "mature", "listings", "update" (every file of the update folder). Empty when the name is none of
// these.
QList<MockPage> mockPagesNamed(const QString& kind);

struct MockRequest {
    QString method; // "GET", "POST"
    QString path;   // decoded
    QByteArray rawQuery;
    SiteText::Fields query;
    QByteArray body;
    SiteText::Fields form; // the body's fields, decoded
    QHash<QString, QString> cookies;
    QList<QPair<QByteArray, QByteArray>> headers; // every header line as the site read it
    qint64 arrivalUtcMs = 0;                      // on the site's clock
    MockPage page = MockPage::Unknown;
    // Whose site session the request ran in (its session cookie's user); empty when signed out.
    QString sessionUser;

    // A field of the body, else of the query.
    QString value(const QString& name) const;
};

// The local auction site: HTTP on 127.0.0.1, an in-memory model, a request log, fault switches,
// an update folder and a daytime server. A test fixture; one thread.
class MockSite : public QObject {
    Q_OBJECT
public:
    explicit MockSite(QObject* parent = nullptr);
    ~MockSite() override;

    bool start(quint16 port = 0);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    bool startDaytime(quint16 port = 0);
    quint16 daytimePort() const;
    DaytimeServer* daytime() const { return daytime_.get(); }

    // The site's clock, UTC milliseconds; the real clock unless a test sets one.
    void setNow(std::function<qint64()> nowUtcMs);
    qint64 nowUtcMs() const;

    MockModel& model() { return model_; }
    MockAuction& addAuction(const MockAuction& auction) { return model_.addAuction(auction); }
    MockAuction* auction(const QString& item) { return model_.auction(item); }
    // Registers the user, or changes a registered user's password.
    void addUser(const QString& userId, const QString& password) { model_.addUser(userId, password); }
    // Deletes the user; requests with their session cookie run signed out from then on.
    bool removeUser(const QString& userId) { return model_.removeUser(userId); }
    // A rival's bid, now or at a later instant of the site's clock.
    bool placeRivalBid(const QString& item, const QString& bidder, qint64 amountCents, int quantity = 1);
    void scheduleRivalBid(const QString& item, const QString& bidder, qint64 amountCents, qint64 atUtcMs,
                          int quantity = 1);
    void setEnd(const QString& item, qint64 endUtcMs);

    void setFault(MockPage page, const MockFault& fault);
    void clearFaults();
    void setSignInRefused(bool refused) { signInRefused_ = refused; }
    // A welcomed sign-in post is answered "302 Found" with the session cookie and a Location on
    // this host, whose GET (SignInWelcomePage) shows the session user's welcome. The mature-items
    // sign-in (page type 94) still answers with its confirmation page directly.
    void setSignInRedirect(bool redirect) { signInRedirect_ = redirect; }
    // A test's own rule, asked first for every request (after it is logged): a fault other than
    // None is used for that request in place of the switches. Empty: none.
    void setRequestFault(std::function<MockFault(const MockRequest&)> rule) {
        requestFault_ = std::move(rule);
    }
    void setUpdateFolder(const QString& dir) { updateDir_ = dir; }

    // The hostile pages: bytes long, of the shape of their fault.
    static QByteArray nestedPage(qint64 bytes);
    static QByteArray unclosedPage(qint64 bytes);
    // A gzip body that decodes to bytes zero bytes.
    static QByteArray gzipBombBody(qint64 bytes);
    // text compressed whole with zlib's window bits: 31 gzip, 15 deflate in its zlib wrapper, -15 raw.
    static QByteArray compressed(const QByteArray& text, int windowBits);
    // One empty gzip member; the zlib header, and one empty deflate block after it.
    static QByteArray emptyGzipMember();
    static QByteArray zlibHeader();
    static QByteArray emptyDeflateBlock();
    // How much of a body of empty pieces the site sends before it gives up and closes.
    static constexpr qint64 kMaxEmptyBodyBytes = 64LL * 1024 * 1024;
    // How long a trickle goes on at most, however little it has sent.
    static constexpr int kMaxTrickleMs = 10 * 60'000;
    // Body bytes sent so far on endless replies (and long redirects, trickles, bodies of empty
    // compressed pieces), and how many of those are still being sent.
    qint64 endlessBytesSent() const { return endlessBytes_; }
    int endlessRunning() const;
    // Trickled replies still being sent: all of them, or those answering requests of the page.
    int trickling() const;
    int trickling(MockPage page) const;

    const QList<MockRequest>& requestLog() const { return log_; }
    QList<MockRequest> requests(MockPage page) const;
    // How many bid posts the site received for the item.
    int postCount(const QString& item) const;
    // The user a request is made for, as the request itself names them: the "userid" field of a
    // sign-in post and of a mature-items confirmation, the "user" field of a bid post; empty for
    // every other kind (a review or an item page does not name its user).
    static QString requestUser(const MockRequest& r);
    // Every logged request that carried another user's session cookie: a non-empty sessionUser
    // that differs, in any case, from requestUser(). Requests that name no user are left out;
    // a test checks its reviews' and item pages' sessions itself.
    QList<MockRequest> requestsInAnotherSession() const;
    // Sets a fault from its text form for a page kind ("bid=stall", see MockFault::parse).
    bool setFaultRule(const QString& rule, QString* error);
    void clearLog() { log_.clear(); }

    static QString pageName(MockPage page);

Q_SIGNALS:
    void requestArrived(int logIndex);
    void bidRecorded(const QString& item, const QString& bidder, qint64 amountCents, qint64 atUtcMs);

private:
    friend class MockHttpFront;
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/html; charset=windows-1252";
        QByteArray body;
        QList<QByteArray> cookies;
        QByteArray location;            // sent as "Location:" when not empty
        QByteArray encoding;            // sent as "Content-Encoding:" when not empty
        QList<QByteArray> extraHeaders; // whole header lines, sent after the others
    };

    void handle(const QHttpServerRequest& request, QTcpSocket* socket);
    MockFault takeFault(MockPage page);
    Reply respond(const MockRequest& r);
    Reply itemReply(const MockRequest& r);
    Reply signInReply(const MockRequest& r);
    Reply welcomeReply(const MockRequest& r);
    Reply matureShowReply(const MockRequest& r);
    Reply matureConfirmReply(const MockRequest& r);
    Reply reviewReply(const MockRequest& r);
    Reply bidPostReply(const MockRequest& r);
    Reply updateReply(const MockRequest& r);
    Reply transactionsReply(const MockRequest& r);
    Reply feedbackPostReply(const MockRequest& r);
    Reply feedbackProfileReply(const MockRequest& r);
    bool matureAllowed(const MockRequest& r) const;
    static Reply page(const QString& html);
    static void send(QTcpSocket* socket, const Reply& reply);
    // The reply as it goes on the wire, and how many header fields that holds.
    static QByteArray wire(const Reply& reply);
    static int headerCount(const Reply& reply);
    // The head at once, then the body at bytesPerSecond, until it is whole or the peer goes.
    void sendTrickle(QTcpSocket* socket, MockPage page, const Reply& reply, qint64 bytesPerSecond);
    // head, then a chunked body of unit again and again (after first), as fast as it is taken,
    // until the peer goes or kMaxEmptyBodyBytes went, when the site closes the connection.
    void sendRepeated(QTcpSocket* socket, const QByteArray& head, const QByteArray& first,
                      const QByteArray& unit);
    // Headers, then the body's first bodyBytes; announces the whole length unless withLength
    // is false. The connection is closed after it.
    static void sendBroken(QTcpSocket* socket, const Reply& reply, bool withLength, qsizetype bodyBytes);
    // Headers and chunk after chunk, each once the one before has left, until the peer goes.
    void sendEndless(QTcpSocket* socket);
    // head (status line and headers), then a body of bytes bytes (negative: chunked and endless),
    // each piece once the one before has left, until it is whole or the peer goes.
    void sendStream(QTcpSocket* socket, const QByteArray& head, qint64 bytes);

    std::unique_ptr<QObject> http_;
    quint16 port_ = 0;
    std::unique_ptr<DaytimeServer> daytime_;
    std::function<qint64()> now_;
    MockModel model_;
    std::map<MockPage, MockFault> faults_;
    bool signInRefused_ = false;
    bool signInRedirect_ = false;
    std::function<MockFault(const MockRequest&)> requestFault_;
    QString updateDir_;
    QList<MockRequest> log_;
    QList<QPointer<QTcpSocket>> stalled_;
    QList<QPointer<QTcpSocket>> endless_;
    QList<QPair<QPointer<QTcpSocket>, MockPage>> trickling_;
    qint64 endlessBytes_ = 0;
    // Names the cookies of each reply of the Cookies fault anew.
    int cookieReply_ = 0;
};
