#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

class ContentDecoder;
class CookieStore;
class QNetworkAccessManager;

// Failure codes of an exchange, the Windows internet error numbers the program always used,
// so logs and messages keep their meaning. 0 means no failure.
namespace InetError {
constexpr int None = 0;
constexpr int Timeout = 12002;    // no data moved for the transfer time-out, or the exchange ran too long
constexpr int Internal = 12004;   // anything without a better number
constexpr int InvalidUrl = 12005; // the address cannot be read
constexpr int UnrecognizedScheme = 12006; // neither http nor https
constexpr int NameNotResolved = 12007;    // the host name does not resolve
constexpr int OperationCancelled = 12017; // cancel()
constexpr int CannotConnect = 12029;      // connection refused (or the proxy refused it)
constexpr int ConnectionAborted = 12030;  // the server closed the connection before a whole reply
constexpr int ConnectionReset = 12031;    // the network failed under the exchange
constexpr int InvalidServerResponse = 12152;
constexpr int RedirectFailed = 12156;     // too many or insecure redirects
constexpr int SecureChannelError = 12157; // TLS handshake or certificate failure
constexpr int DecodingFailed = 12175;     // a body declared compressed does not decode
// Not Windows numbers: the reply grew beyond the size cap and was dropped; its headers passed
// their bounds (too many fields, a line too long); its status line came without any header field,
// which is what Qt's reader leaves of headers past its own bounds.
constexpr int ReplyTooLarge = 12900;
constexpr int HeadersTooLarge = 12901;
constexpr int HeadersUnended = 12902;

int fromNetworkError(QNetworkReply::NetworkError error);
// A short English description of a failure code, for the status line and the log.
QString describe(int code);
} // namespace InetError

// The largest reply of site text any channel keeps: a page, a bid reply, the version, an image.
constexpr qint64 kSiteTextCapBytes = 4LL * 1024 * 1024;

// What bounds one exchange.
struct ExchangeLimits {
    int transferTimeoutMs = 20'000;           // longest stretch without any data moving
    int exchangeLimitMs = 300'000;            // longest exchange, however slowly data moves
    qint64 replyCapBytes = kSiteTextCapBytes; // largest reply body kept, and received
    // The pace a paced exchange keeps: it ends once fewer than paceMinBytes moved (sent or
    // received) in the last paceWindowMs.
    int paceWindowMs = 30'000;
    qint64 paceMinBytes = 2048;
};

struct ExchangeRequest {
    QString url;
    bool post = false;
    QByteArray body;      // the form body of a POST
    QByteArray userAgent; // empty: Qt's own
    // The store of the request's user: its cookies go out, every hop's new ones come in. Null:
    // the request carries no cookies and keeps none.
    CookieStore* cookies = nullptr;
    // A bound of this exchange's own (redirect hops included), held to when below the limits'
    // exchangeLimitMs. 0: the limits' alone.
    int exchangeLimitMs = 0;
    // Held to the limits' pace as well (a reply trickled to hold the exchange ends early).
    bool paced = false;
};

struct ExchangeResult {
    bool replied = false; // a whole reply arrived (with any HTTP status)
    int code = InetError::None;
    int httpStatus = 0;
    QByteArray reason; // the status line's reason phrase ("Internal Server Error")
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
};

// One HTTP request on a manager, bounded by the limits, ending once in finished().
//
// Cookies are handled here, never by the manager: each hop carries the request's store's
// cookies for its address, and each hop's reply stores its own before the next hop goes.
// Redirects are followed here too, as Qt's own following drops a hand-set Cookie header: 301,
// 302 and 303 go on as a GET of the new address without a body, 307 and 308 as the same GET;
// a POST answered 307 or 308 fails (RedirectFailed) rather than post twice. More than
// kMaxRedirects redirects, one from https to http, or one to another scheme fail likewise.
// The time-outs span all hops; headersIn() and result() are of the final reply alone.
//
// A POST's body may hold a password: its bytes, in every copy that shares them, are overwritten
// with zeros once the manager has read them all, and when the exchange ends without that.
//
// Every reply is read as it arrives, through a small read buffer, so Qt's network thread holds
// no more of it than that buffer while this thread is busy, whatever the method: an endless or
// oversized reply ends as a failure (ReplyTooLarge) as soon as it passes the cap, its memory
// bounded by the cap. A redirect's body is counted the same way, and dropped. A compressed body
// is decoded here, piece by piece, and counted both as it came and decoded, so neither a bomb nor
// a body of empty members outlasts the cap; one that does not decode fails (DecodingFailed).
//
// A hop's headers are bounded: more than kMaxHeaderFields fields or a line over
// kMaxHeaderLineBytes ends the exchange at once (HeadersTooLarge), and so does a status line
// without any field (HeadersUnended): Qt's reader drops every header past its own bounds and then
// waits for the connection to close.
//
// No header this exchange sends holds a CR or LF, and a cookie whose name or value holds a
// control character is never stored: cookieRefused() names it instead.
class NetworkExchange : public QObject {
    Q_OBJECT
public:
    using HostFilter = std::function<bool(const QString& host)>;

    static constexpr int kMaxRedirects = 10;
    // What Qt's network stack may read ahead of this thread.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;
    static constexpr int kMaxHeaderFields = 100;
    static constexpr qsizetype kMaxHeaderLineBytes = 64 * 1024;
    // The pace's window is looked at this many times over.
    static constexpr int kPaceSlots = 10;

    // Where a redirect answering a request leads: the address of the next hop, always a GET, or
    // the failure code that ends the exchange instead.
    struct RedirectHop {
        int code = InetError::None;
        QUrl url;
    };
    static RedirectHop redirectHop(const QUrl& from, bool post, int status, const QByteArray& location);
    // The statuses followed when they come with a Location.
    static bool isRedirectStatus(int status);

    NetworkExchange(QNetworkAccessManager& manager, ExchangeLimits limits, HostFilter unresolvable,
                    QObject* parent = nullptr);
    ~NetworkExchange() override;

    // False (and no finished()) when the address cannot be used; result().code says why. An
    // exchange that has ended may be started again, with its timers and connections kept.
    bool start(const ExchangeRequest& request);
    // For the next start().
    void setLimits(const ExchangeLimits& limits) { limits_ = limits; }
    void setHostFilter(const HostFilter& unresolvable) { unresolvable_ = unresolvable; }
    bool running() const { return running_; }
    // Ends a running exchange at once with the code; finished() is emitted before it returns.
    void abort(int code);

    bool done() const { return done_; }
    const ExchangeResult& result() const { return result_; }
    ExchangeResult takeResult() { return std::move(result_); }

Q_SIGNALS:
    // The reply's status line and headers are in (result() holds them); once per exchange.
    void headersIn();
    void finished();
    // A reply's cookie was not stored: its name or value holds a control character. The name is
    // given with those characters dropped.
    void cookieRefused(const QString& host, const QByteArray& name);

private:
    void onReadyRead();
    void onMetaData();
    // The running hop's headers read once: false when they ended the exchange.
    bool hopHeaders();
    // Reads and drops what arrived of a redirect's body; false when it passed the cap.
    bool dropRedirectBody();
    // The running hop's reply takes no more than its read buffer ahead of this thread.
    void limitReadAhead();
    void onFinished();
    void progress();
    // Bytes moved either way, for the pace.
    void moved(qint64 bytes) { paceBytes_ += bytes; }
    void onPaceTick();
    // The hop's headers within their bounds; ends the exchange when not.
    bool headersBounded();
    void sendHop(const QUrl& url, bool post, const QByteArray& body);
    // The running hop's reply is a redirect to follow rather than the exchange's reply.
    bool hopRedirects() const;
    void storeCookies();
    void follow(int status);
    // Takes what the reply holds; false when the body passed the cap and the exchange ended.
    bool takeBody();
    void end(int code);
    void release();
    void releaseReply();

    QNetworkAccessManager& manager_;
    ExchangeLimits limits_;
    HostFilter unresolvable_;
    QPointer<QNetworkReply> reply_;
    QPointer<CookieStore> cookies_;
    QByteArray userAgent_;
    QUrl hopUrl_;
    bool hopPost_ = false;
    // The running hop's form body, sharing its bytes with what the manager reads.
    QByteArray postBody_;
    int redirects_ = 0;
    // Of the running hop: its headers read, the body bytes counted, its decoder.
    bool hopHeadersRead_ = false;
    qint64 hopBytes_ = 0;
    std::shared_ptr<ContentDecoder> decoder_;
    QTimer idle_;
    QTimer limit_;
    // Of the pace: a slot's bytes per tick over the window, the bytes of the slot running, the
    // ticks so far, the running hop's upload so far.
    QTimer pace_;
    std::array<qint64, kPaceSlots> paceSlots_{};
    qint64 paceBytes_ = 0;
    int paceTicks_ = 0;
    qint64 hopSent_ = 0;
    ExchangeResult result_;
    bool running_ = false;
    bool done_ = false;
    // Counts the starts, so a late event of an earlier start never ends a later one.
    quint64 serial_ = 0;
    bool headersIn_ = false;
};
