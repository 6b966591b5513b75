#pragma once

#include "platform/NetworkExchange.h"

#include <QObject>
#include <QString>

class NetworkSession;

// One HTTP channel of the program: one exchange at a time, on the session's shared manager.
// Each request names its site user and carries that user's cookies only, and stores the
// cookies of every reply on its way (redirects included) in that user's store; a request for
// no user carries and keeps none.
// A request returns at once; its end is announced by stateChanged(): StateError when it
// failed (responseCode() says why), StateResponseCompleted when a whole reply arrived. An
// HTTP error status (404, 500) is a reply like any other, its body readable.
//
// Every exchange ends: when no data moves for the session's transfer time-out, or the
// exchange outlasts the exchange limit (the session's, or the channel's own when lower), or, on
// a paced channel, moves less than the session's pace asks, it fails with InetError::Timeout; a
// reply larger than the session's cap fails with InetError::ReplyTooLarge instead of growing.
// Reply bodies are decoded as UTF-8 when the Content-Type declares that charset, otherwise
// byte for byte as Windows-1252.
//
// A channel that asks for it (setHeaderEvents) also announces, while the reply arrives, its
// status line and headers once with StateResponseReceived (header() and httpStatus() read them
// then); the body follows with StateResponseCompleted.
//
// A form POST is sent once: when the server closes the connection before it answers, the
// exchange fails (InetError::ConnectionAborted) and the post is never sent again by itself.
class TransferChannel : public QObject {
    Q_OBJECT
public:
    // The state numbers the program's handlers have always used.
    enum State { StateResponseReceived = 8, StateError = 11, StateResponseCompleted = 12 };

    explicit TransferChannel(NetworkSession& session, QObject* parent = nullptr);
    ~TransferChannel() override;

    // Start an exchange and return at once. False, and nothing changed, while an exchange
    // still runs; false (responseCode() set, no state event) when the address is unusable.
    bool get(const QString& url, const QString& user = QString());
    // A form POST: the body as given, sent as Windows-1252, with
    // "Content-Type: application/x-www-form-urlencoded".
    bool postForm(const QString& url, const QString& body, const QString& user = QString());

    bool stillExecuting() const { return exchange_ && exchange_->running(); }
    // Ends the running exchange as a failure (InetError::OperationCancelled); the StateError
    // event is delivered before cancel() returns. Nothing happens when none runs.
    void cancel();

    // Of the last exchange, kept until the next one starts.
    QString replyText() const;
    QByteArray replyBytes() const { return result_.body; }
    // The next part of the reply text, at most size characters; empty when all was read.
    QString getChunk(int size);
    // The next part of the reply body as bytes, at most size; empty when all was read.
    QByteArray getChunkBytes(int size);
    // The failure code of the last exchange; 0 when it ended with a reply.
    int responseCode() const { return result_.code; }
    // Of the reply in progress once its headers are in, else of the last one.
    int httpStatus() const { return current().httpStatus; }
    QString header(const QString& name) const;

    // A cap of this channel's own below the session's: a larger reply fails with
    // InetError::ReplyTooLarge. 0: the session's cap alone.
    void setReplyCap(qint64 bytes) { replyCap_ = bytes; }
    // A bound of this channel's own on each of its next exchanges, held to where it is below
    // the session's exchange limit. 0: the session's alone.
    void setExchangeLimitMs(int ms) { exchangeLimitMs_ = ms; }
    // Hold each of its next exchanges to the session's pace too (the site's channels: a reply
    // trickled byte by byte must not hold a bid's channel for the whole exchange limit). Off: a
    // download may take as long as the limits allow, however slowly it comes.
    void setPaced(bool on) { paced_ = on; }
    bool paced() const { return paced_; }
    // Announce StateResponseReceived too (off: only the two end states come).
    void setHeaderEvents(bool on) { headerEvents_ = on; }
    // A file download's cap, which replaces the session's (sized for pages) instead of
    // lowering it. 0: none, the caps above hold.
    void setPayloadCap(qint64 bytes) { payloadCap_ = bytes; }
    // The reason phrase of the last reply's status line.
    QString httpReason() const { return QString::fromLatin1(result_.reason); }

    // BodyText::decode.
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);

Q_SIGNALS:
    void stateChanged(int state);

private:
    bool begin(const ExchangeRequest& request);
    void onFinished();
    const ExchangeResult& current() const;

    NetworkSession& session_;
    // The channel's exchange, a child made at the first request and started again for each.
    NetworkExchange* exchange_ = nullptr;
    ExchangeResult result_;
    // Decoded on first use: a file download is read as bytes and never needs it.
    mutable QString text_;
    mutable bool textReady_ = true;
    qsizetype readPos_ = 0;
    qsizetype bytePos_ = 0;
    qint64 replyCap_ = 0;
    qint64 payloadCap_ = 0;
    int exchangeLimitMs_ = 0;
    bool headerEvents_ = false;
    bool paced_ = false;
};
