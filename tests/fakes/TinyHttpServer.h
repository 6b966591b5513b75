#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for channel tests: routes by path, records every
// request, and can stall, hold a reply until released, or stream a body without a length.
class TinyHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool stall = false;    // never answer
        bool hold = false;     // answer when release() is called
        bool noLength = false; // no Content-Length: the body ends when the connection closes
        bool drop = false;     // close the connection without answering
        bool endless = false;  // chunked, the body sent again and again as fast as it is taken
        // With hold: the status, the headers and this many bytes of the body go at once, the
        // rest when release() is called. -1: nothing before release().
        qint64 holdAfter = -1;
    };
    using Handler = std::function<Reply(const Request&)>;

    TinyHttpServer();
    quint16 port() const { return server_->serverPort(); }
    QString url(const QString& target) const;
    void route(const QByteArray& path, const Handler& handler) { routes_.insert(path, handler); }
    void route(const QByteArray& path, const Reply& reply) {
        routes_.insert(path, [reply](const Request&) { return reply; });
    }
    // Sends the held replies.
    void release();
    int heldCount() const { return held_.size(); }

    QList<Request> requests;
    // Body bytes of endless replies handed to the sockets so far, and how many of those replies
    // are still being sent; both may be read from another thread than the server's.
    qint64 endlessBytes() const { return endlessBytes_.load(); }
    int endlessRunning() const { return endlessRunning_.load(); }

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        Reply reply;
        bool started = false; // its head and reply.holdAfter bytes were sent
    };
    static QByteArray head(const Reply& reply);
    void onReadable(QTcpSocket* socket);
    void send(QTcpSocket* socket, const Reply& reply);
    void sendEndless(QTcpSocket* socket, const Reply& reply);

    QTcpServer* server_; // a child, so the server can move to another thread whole
    QHash<QByteArray, Handler> routes_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<Held> held_;
    std::atomic<qint64> endlessBytes_{0};
    std::atomic<int> endlessRunning_{0};
};

// A body of text for a reply: "text/html" with a charset parameter when one is given.
TinyHttpServer::Reply htmlReply(const QByteArray& body, int status = 200, const QByteArray& charset = {});
