#include "platform/NetworkExchange.h"

#include "platform/BodySink.h"
#include "platform/ContentDecoder.h"
#include "platform/CookieStore.h"
#include "platform/Secrets.h"

#include <QByteArrayList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QUrl>

#include <cstring>
#include <utility>

namespace InetError {

int fromNetworkError(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError:
        return None;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return NameNotResolved;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyAuthenticationRequiredError:
        return CannotConnect;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
        return ConnectionAborted;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return Timeout;
    case E::OperationCanceledError:
        return OperationCancelled;
    case E::SslHandshakeFailedError:
        return SecureChannelError;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
        return ConnectionReset;
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
        return RedirectFailed;
    case E::ProtocolUnknownError:
        return UnrecognizedScheme;
    case E::ContentReSendError: // the server closed the connection and a post is never sent twice
        return ConnectionAborted;
    case E::ProtocolFailure:
    case E::UnknownProxyError:
        return InvalidServerResponse;
    default:
        return Internal;
    }
}

QString describe(int code) {
    switch (code) {
    case None:
        return QStringLiteral("No Error");
    case Timeout:
        return QStringLiteral("The Request Timed Out");
    case InvalidUrl:
        return QStringLiteral("The Address Is Not Valid");
    case UnrecognizedScheme:
        return QStringLiteral("The Address Is Not http or https");
    case NameNotResolved:
        return QStringLiteral("The Server Name Could Not Be Resolved");
    case OperationCancelled:
        return QStringLiteral("The Request Was Cancelled");
    case CannotConnect:
        return QStringLiteral("Can Not Connect to the Server");
    case ConnectionAborted:
        return QStringLiteral("The Server Closed the Connection");
    case ConnectionReset:
        return QStringLiteral("The Connection Was Reset");
    case InvalidServerResponse:
        return QStringLiteral("The Server's Reply Could Not Be Read");
    case RedirectFailed:
        return QStringLiteral("The Redirection Failed");
    case SecureChannelError:
        return QStringLiteral("The Secure Connection Failed");
    case DecodingFailed:
        return QStringLiteral("The Reply's Compressed Body Could Not Be Decoded");
    case ReplyTooLarge:
        return QStringLiteral("The Reply Is Too Large");
    case HeadersTooLarge:
        return QStringLiteral("The Reply's Headers Are Too Large");
    case HeadersUnended:
        return QStringLiteral("The Reply's Headers Did Not End");
    default:
        return QStringLiteral("Internal Error");
    }
}

} // namespace InetError

namespace {
// The sink of the exchange's channel, when it has one.
const BodySink* sinkOf(const QObject& exchange) {
    const QObject* channel = exchange.parent();
    return channel ? channel->findChild<const BodySink*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// How much of a body bound for a sink the manager holds before it reads no more from the server.
constexpr qint64 kSinkReadBufferBytes = 1024 * 1024;

// Hands what arrived of a reply body to the channel's sink, when it has one; the sink's answer.
int drainToSink(const QObject& exchange, QByteArray& body) {
    const BodySink* sink = sinkOf(exchange);
    if (!sink || body.isEmpty()) return InetError::None;
    return sink->take(std::exchange(body, {}));
}

// What the exchange asks for: it decodes these itself, as they arrive and against the cap. Left
// to Qt, a body declared gzip that is not came back as an empty reply without an error.
const QByteArray kAcceptEncoding = QByteArrayLiteral("gzip, deflate");

// A control character in a header value would end the header line there at the peer.
bool holdsControl(QByteArrayView bytes, bool tabAllowed) {
    for (const char c : bytes) {
        const auto u = quint8(c);
        if ((u < 0x20 && !(tabAllowed && u == '\t')) || u == 0x7F) return true;
    }
    return false;
}

QByteArray printable(QByteArrayView bytes) {
    QByteArray out;
    for (const char c : bytes)
        if (!holdsControl(QByteArrayView(&c, 1), false)) out += c;
    return out;
}

// A request body that can be read once and never rewound. Qt re-sends a request by itself when
// the server closes the connection before answering; for a form post that may post a bid twice.
// Without a way back to the body's start, that re-send fails instead.
// A sign-in body holds the password: it is read unbuffered, so no copy of it is left in the
// device, and its bytes are wiped as soon as the last of them was read.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent)
        : QIODevice(parent), data_(std::move(data)), size_(data_.size()) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return size_ - pos_ + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }
    bool atEnd() const override { return pos_ >= size_ && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = qMin(max, size_ - pos_);
        if (n <= 0) return pos_ >= size_ ? -1 : 0;
        memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        if (pos_ >= size_) Secrets::wipe(data_);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    const qint64 size_;
    qint64 pos_ = 0;
};
} // namespace

QByteArray ExchangeResult::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

NetworkExchange::NetworkExchange(QNetworkAccessManager& manager, ExchangeLimits limits,
                                 HostFilter unresolvable, QObject* parent)
    : QObject(parent), manager_(manager), limits_(limits), unresolvable_(std::move(unresolvable)) {
    idle_.setSingleShot(true);
    limit_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] { end(InetError::Timeout); });
    connect(&limit_, &QTimer::timeout, this, [this] { end(InetError::Timeout); });
    connect(&pace_, &QTimer::timeout, this, &NetworkExchange::onPaceTick);
}

NetworkExchange::~NetworkExchange() {
    release();
}

NetworkExchange::RedirectHop NetworkExchange::redirectHop(const QUrl& from, bool post, int status,
                                                          const QByteArray& location) {
    RedirectHop hop;
    // A bid post must never go twice: a redirect that keeps the method is not followed.
    if (post && (status == 307 || status == 308)) {
        hop.code = InetError::RedirectFailed;
        return hop;
    }
    const QUrl to = from.resolved(QUrl::fromEncoded(location.trimmed(), QUrl::TolerantMode));
    const QString scheme = to.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool lessSafe = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                          scheme == QLatin1String("http");
    if (location.trimmed().isEmpty() || !to.isValid() || !web || to.host().isEmpty() || lessSafe) {
        hop.code = InetError::RedirectFailed;
        return hop;
    }
    hop.url = to;
    return hop;
}

bool NetworkExchange::isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool NetworkExchange::start(const ExchangeRequest& request) {
    if (running_) return false;
    ++serial_;
    result_ = {};
    done_ = false;
    headersIn_ = false;
    redirects_ = 0;
    const QUrl url(request.url, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        result_.code = InetError::InvalidUrl;
        return false;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        result_.code = InetError::UnrecognizedScheme;
        return false;
    }

    running_ = true;
    cookies_ = request.cookies;
    userAgent_ = request.userAgent;
    idle_.start(limits_.transferTimeoutMs);
    limit_.start(request.exchangeLimitMs > 0 ? qMin(request.exchangeLimitMs, limits_.exchangeLimitMs)
                                             : limits_.exchangeLimitMs);
    paceSlots_.fill(0);
    paceBytes_ = 0;
    paceTicks_ = 0;
    if (request.paced && limits_.paceWindowMs > 0 && limits_.paceMinBytes > 0)
        pace_.start(qMax(1, limits_.paceWindowMs / kPaceSlots));
    sendHop(url, request.post, request.body);
    return true;
}

void NetworkExchange::sendHop(const QUrl& url, bool post, const QByteArray& body) {
    hopUrl_ = url;
    hopPost_ = post;
    postBody_ = post ? body : QByteArray();
    hopHeadersRead_ = false;
    hopBytes_ = 0;
    hopSent_ = 0;
    decoder_.reset();
    if (unresolvable_ && unresolvable_(url.host())) {
        // Fails the way a real lookup does: later, as an event.
        QTimer::singleShot(0, this, [this, serial = serial_] {
            if (running_ && serial == serial_) end(InetError::NameNotResolved);
        });
        return;
    }

    QNetworkRequest req(url);
    if (!userAgent_.isEmpty() && !holdsControl(userAgent_, true))
        req.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    req.setRawHeader("Accept-Encoding", kAcceptEncoding);
    // The manager never touches cookies nor follows a redirect: both are done here, per hop.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (cookies_) {
        const QByteArray header = cookies_->headerFor(url);
        if (!header.isEmpty()) req.setRawHeader("Cookie", header);
    }
    if (post) {
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
        req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* oneShot = new OneShotBody(body, this);
        reply_ = manager_.post(req, oneShot);
        oneShot->setParent(reply_);
    } else {
        reply_ = manager_.get(req);
    }
    limitReadAhead();
    // Qt starts a request with a body later, from its event loop, and a read buffer set before
    // that start never reaches its network thread, which then reads the reply as fast as the
    // server sends while this thread is busy: set again once the start has run.
    QMetaObject::invokeMethod(
        reply_,
        [this, r = reply_] {
            if (r && r == reply_) limitReadAhead();
        },
        Qt::QueuedConnection);
    connect(reply_, &QNetworkReply::readyRead, this, &NetworkExchange::onReadyRead);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &NetworkExchange::onMetaData);
    connect(reply_, &QNetworkReply::downloadProgress, this, &NetworkExchange::progress);
    connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        moved(sent - hopSent_);
        hopSent_ = sent;
        progress();
    });
    connect(reply_, &QNetworkReply::finished, this, &NetworkExchange::onFinished);
}

void NetworkExchange::limitReadAhead() {
    // A body bound for a sink is taken as it comes; any other is read as it arrives against its cap.
    if (reply_) reply_->setReadBufferSize(sinkOf(*this) ? kSinkReadBufferBytes : kReadBufferBytes);
}

void NetworkExchange::abort(int code) {
    if (running_) end(code);
}

void NetworkExchange::progress() {
    if (running_) idle_.start(limits_.transferTimeoutMs);
}

void NetworkExchange::onPaceTick() {
    if (!running_) return;
    paceSlots_[paceTicks_ % kPaceSlots] = std::exchange(paceBytes_, 0);
    if (++paceTicks_ < kPaceSlots) return;
    qint64 inWindow = 0;
    for (const qint64 n : paceSlots_)
        inWindow += n;
    if (inWindow < limits_.paceMinBytes) end(InetError::Timeout);
}

bool NetworkExchange::headersBounded() {
    const QList<QPair<QByteArray, QByteArray>> headers = reply_->rawHeaderPairs();
    if (headers.isEmpty()) {
        end(InetError::HeadersUnended);
        return false;
    }
    // Qt joins the lines of one name, Set-Cookie's with line ends: those are counted line by line.
    qsizetype fields = 0;
    bool longLine = false;
    for (const auto& [name, value] : headers) {
        const bool cookie = name.compare("Set-Cookie", Qt::CaseInsensitive) == 0;
        for (qsizetype from = 0; from <= value.size() && !longLine;) {
            qsizetype to = cookie ? value.indexOf('\n', from) : -1;
            if (to < 0) to = value.size();
            ++fields;
            longLine = name.size() + 2 + (to - from) > kMaxHeaderLineBytes;
            from = to + 1;
        }
    }
    if (!longLine && fields <= kMaxHeaderFields) return true;
    end(InetError::HeadersTooLarge);
    return false;
}

bool NetworkExchange::hopRedirects() const {
    if (!reply_) return false;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && isRedirectStatus(status.toInt()) && reply_->hasRawHeader("Location");
}

bool NetworkExchange::hopHeaders() {
    if (hopHeadersRead_) return true;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return true;
    hopHeadersRead_ = true;
    if (!headersBounded()) return false;
    limitReadAhead();
    // A redirect's body is counted too, though nobody reads it.
    bool known = false;
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > limits_.replyCapBytes) {
        end(InetError::ReplyTooLarge);
        return false;
    }
    if (hopRedirects()) return true;
    decoder_ = ContentDecoder::forEncoding(reply_->rawHeader("Content-Encoding"));
    if (!decoder_) {
        end(InetError::DecodingFailed);
        return false;
    }
    return true;
}

void NetworkExchange::onMetaData() {
    if (!running_ || !reply_) return;
    if (!hopHeaders()) return;
    // A redirect's own headers are not the reply's.
    if (hopRedirects()) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (headersIn_ || !status.isValid()) return;
    headersIn_ = true;
    result_.httpStatus = status.toInt();
    result_.reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    result_.headers = reply_->rawHeaderPairs();
    Q_EMIT headersIn();
}

void NetworkExchange::onReadyRead() {
    if (!running_ || !reply_) return;
    progress();
    if (!hopHeaders()) return;
    if (hopRedirects()) {
        dropRedirectBody();
        return;
    }
    takeBody();
}

bool NetworkExchange::dropRedirectBody() {
    // A redirect's body is nobody's: counted against the cap, then dropped.
    const qint64 skipped = reply_->skip(reply_->bytesAvailable());
    moved(skipped);
    hopBytes_ += skipped;
    if (hopBytes_ <= limits_.replyCapBytes) return true;
    end(InetError::ReplyTooLarge);
    return false;
}

bool NetworkExchange::takeBody() {
    if (!hopHeaders()) return false;
    const bool toSink = sinkOf(*this) != nullptr;
    const quint64 serial = serial_;
    int sinkCode = InetError::None;
    bool tooLarge = false;
    const auto take = [&](const char* data, qsizetype size) {
        if (toSink) {
            // The sink may end the exchange itself (a cancel), or answer why it ends.
            result_.body.append(data, size);
            sinkCode = drainToSink(*this, result_.body);
            return sinkCode == InetError::None && running_ && serial == serial_;
        }
        // One byte past the cap is enough to know; the rest is never kept.
        const qint64 room = limits_.replyCapBytes + 1 - result_.body.size();
        result_.body.append(data, qMin<qint64>(size, room));
        tooLarge = result_.body.size() > limits_.replyCapBytes;
        return !tooLarge;
    };
    if (!decoder_) decoder_ = ContentDecoder::forEncoding({});
    // Kept here: a handler of an end inside the sink may start the next exchange.
    const std::shared_ptr<ContentDecoder> decoder = decoder_;
    // Read in pieces, each decoded and counted before the next is taken.
    while (reply_ && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(ContentDecoder::kPieceBytes);
        if (piece.isEmpty()) break;
        moved(piece.size());
        // What came counts as well as what it decodes to: empty members decode to nothing.
        hopBytes_ += piece.size();
        if (hopBytes_ > limits_.replyCapBytes) {
            end(InetError::ReplyTooLarge);
            return false;
        }
        const ContentDecoder::Result decoded = decoder->feed(piece, take);
        if (!running_ || serial != serial_) return false;
        if (sinkCode != InetError::None || tooLarge || decoded == ContentDecoder::Result::Failed) {
            end(sinkCode != InetError::None ? sinkCode
                : tooLarge                  ? InetError::ReplyTooLarge
                                            : InetError::DecodingFailed);
            return false;
        }
    }
    return true;
}

void NetworkExchange::onFinished() {
    if (!running_ || !reply_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply_->error();
    // An HTTP error status is a reply like any other; only a failure below HTTP is not.
    const bool transportFailed =
        error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    const bool replied = status.isValid() && !transportFailed;
    if (replied && hopRedirects()) {
        if (!dropRedirectBody()) return;
        storeCookies();
        follow(status.toInt());
        return;
    }
    if (!takeBody()) return;
    // Whole only when a compressed body came to its end; what stops short is no reply.
    if (replied && decoder_ && !decoder_->complete()) {
        end(InetError::DecodingFailed);
        return;
    }
    if (replied) {
        storeCookies();
        result_.replied = true;
        result_.httpStatus = status.toInt();
        result_.reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        result_.headers = reply_->rawHeaderPairs();
        running_ = false;
        release();
        done_ = true;
        Q_EMIT finished();
        return;
    }
    end(error == QNetworkReply::NoError ? InetError::InvalidServerResponse
                                        : InetError::fromNetworkError(error));
}

void NetworkExchange::storeCookies() {
    if (!cookies_ || !reply_) return;
    // Each line parsed alone: one line the parser refuses must not lose the others. Qt joins
    // repeated headers with LF; any other control character in a line, a lone CR above all,
    // would end the Cookie header at the peer when the cookie goes back.
    QList<QNetworkCookie> received;
    for (const auto& h : reply_->rawHeaderPairs()) {
        if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& raw : h.second.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (holdsControl(line, true)) {
                const qsizetype eq = line.indexOf('=');
                Q_EMIT cookieRefused(hopUrl_.host(), printable(line.left(eq < 0 ? 0 : eq).trimmed()));
                continue;
            }
            for (const QNetworkCookie& c : QNetworkCookie::parseCookies(line)) {
                if (holdsControl(c.name(), false) || holdsControl(c.value(), false)) {
                    Q_EMIT cookieRefused(hopUrl_.host(), printable(c.name()));
                    continue;
                }
                received += c;
            }
        }
    }
    if (!received.isEmpty()) cookies_->setCookiesFromUrl(received, hopUrl_);
}

void NetworkExchange::follow(int status) {
    const RedirectHop hop = redirectHop(hopUrl_, hopPost_, status, reply_->rawHeader("Location"));
    if (hop.code != InetError::None || redirects_ >= kMaxRedirects) {
        end(InetError::RedirectFailed);
        return;
    }
    ++redirects_;
    releaseReply();
    sendHop(hop.url, false, {});
}

void NetworkExchange::end(int code) {
    running_ = false;
    release();
    result_.replied = false;
    result_.code = code;
    result_.httpStatus = 0;
    result_.reason.clear();
    result_.body.clear();
    result_.headers.clear();
    done_ = true;
    Q_EMIT finished();
}

void NetworkExchange::release() {
    idle_.stop();
    limit_.stop();
    pace_.stop();
    releaseReply();
}

void NetworkExchange::releaseReply() {
    if (reply_) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        r->disconnect(this);
        if (r->isRunning()) r->abort();
        r->deleteLater();
    }
    // Read by nobody now, sent or not: its bytes go before the reply and its device do.
    Secrets::wipe(postBody_);
}
