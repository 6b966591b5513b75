/*
 * Runs one HTTP exchange at a time and keeps its result for reading. get() and postForm() fill in
 * a request, begin() adds the session's and the channel's settings and starts the exchange, and
 * onFinished() takes over the result and announces the end. Reply text and reply bytes are read
 * through separate positions, both reset by each start and each end.
 */
#include "platform/TransferChannel.h"

#include "platform/BodyText.h"
#include "platform/Cp1252.h"
#include "platform/NetworkSession.h"
#include "platform/Secrets.h"

#include <QByteArrayList>

TransferChannel::TransferChannel(NetworkSession& session, QObject* parent)
    : QObject(parent), session_(session) {}

// A running exchange is a child: it goes with the channel, without a state event.
TransferChannel::~TransferChannel() = default;

bool TransferChannel::get(const QString& url, const QString& user) {
    ExchangeRequest r;
    r.url = url;
    r.cookies = session_.cookieJar(user);
    return begin(r);
}

bool TransferChannel::postForm(const QString& url, const QString& body, const QString& user) {
    ExchangeRequest r;
    r.url = url;
    r.cookies = session_.cookieJar(user);
    r.post = true;
    r.body = Cp1252::encode(body);
    // Not handed over: the encoded copy, which may hold a password, goes here.
    if (begin(r)) return true;
    Secrets::wipe(r.body);
    return false;
}

bool TransferChannel::begin(const ExchangeRequest& request) {
    // Comes before the resets, so a refused call leaves the running exchange and the reading state
    // alone.
    if (stillExecuting()) return false;
    result_ = {};
    text_.clear();
    textReady_ = true;
    readPos_ = 0;
    bytePos_ = 0;

    ExchangeRequest r = request;
    r.userAgent = session_.userAgent();
    r.exchangeLimitMs = exchangeLimitMs_;
    r.paced = paced_;
    ExchangeLimits limits = session_.limits();
    // With a session cap of 8 MB, a payload cap of 50 MB gives 50, whereas a reply cap of 50 MB
    // leaves 8 and one of 2 MB gives 2.
    if (payloadCap_ > 0)
        limits.replyCapBytes = payloadCap_;
    else if (replyCap_ > 0 && replyCap_ < limits.replyCapBytes)
        limits.replyCapBytes = replyCap_;
    // Made and connected once, so that no signal is handled twice; later requests only refresh the
    // limits and the host filter.
    if (!exchange_) {
        exchange_ = new NetworkExchange(session_.manager(), limits, session_.unresolvableHosts(), this);
        connect(exchange_, &NetworkExchange::finished, this, &TransferChannel::onFinished);
        connect(
            exchange_, &NetworkExchange::cookieRefused, this,
            [this](const QString& host, const QByteArray& name) { session_.noteRefusedCookie(host, name); });
        connect(exchange_, &NetworkExchange::headersIn, this, [this] {
            if (headerEvents_) Q_EMIT stateChanged(StateResponseReceived);
        });
    } else {
        exchange_->setLimits(limits);
        exchange_->setHostFilter(session_.unresolvableHosts());
    }
    if (!exchange_->start(r)) {
        // Taken here because no finished event follows, so that responseCode() can tell the
        // reason.
        result_ = exchange_->takeResult();
        return false;
    }
    return true;
}

void TransferChannel::cancel() {
    if (exchange_) exchange_->abort(InetError::OperationCancelled);
}

void TransferChannel::onFinished() {
    if (!exchange_ || exchange_->running()) return;
    // The exchange has let go of its reply: a handler below may start it again at once.
    result_ = exchange_->takeResult();
    text_.clear();
    // After a failure the empty text counts as ready, so a partial body is not decoded.
    textReady_ = !result_.replied;
    readPos_ = 0;
    bytePos_ = 0;
    // Comes last: a handler that starts a new request resets the fields set above.
    Q_EMIT stateChanged(result_.replied ? StateResponseCompleted : StateError);
}

QString TransferChannel::replyText() const {
    if (!textReady_) {
        text_ = decodeBody(result_.body, result_.header("Content-Type"));
        textReady_ = true;
    }
    return text_;
}

QString TransferChannel::getChunk(int size) {
    // Makes sure text_ is decoded before its size is compared.
    replyText();
    if (size <= 0 || readPos_ >= text_.size()) return {};
    // mid() shortens the last part: ten characters read by fours come as 4, 4, 2 and then empty.
    const QString chunk = text_.mid(readPos_, size);
    readPos_ += chunk.size();
    return chunk;
}

QByteArray TransferChannel::getChunkBytes(int size) {
    if (size <= 0 || bytePos_ >= result_.body.size()) return {};
    const QByteArray chunk = result_.body.mid(bytePos_, size);
    bytePos_ += chunk.size();
    return chunk;
}

const ExchangeResult& TransferChannel::current() const {
    // begin() has cleared result_, so while the exchange runs its headers can be found only in the
    // exchange itself.
    return stillExecuting() ? exchange_->result() : result_;
}

QString TransferChannel::header(const QString& name) const {
    return QString::fromLatin1(current().header(name.toLatin1()));
}

QString TransferChannel::decodeBody(const QByteArray& body, const QByteArray& contentType) {
    return BodyText::decode(body, contentType);
}
