/*
 * Collects the bytes of each connection in a buffer of its own, cuts whole requests out of it,
 * records them and asks the handler routed for the path for a Reply. The Reply's flags then choose
 * what goes on the wire: an ordinary answer, nothing, a closed connection, an endless body, or a
 * part kept back in held_ until release(). It all runs from socket signals, so the thread that
 * owns the server needs a running event loop.
 */
#include "TinyHttpServer.h"

#include <QHostAddress>

// The first match wins and case is ignored; a missing header gives an empty value, which
// hasHeader() tells from one sent empty.
QByteArray TinyHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

bool TinyHttpServer::Request::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

TinyHttpServer::TinyHttpServer() : server_(new QTcpServer(this)) {
    // Port 0 lets the system pick a free port, so servers can run side by side; port() and url()
    // report the one chosen.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            s->setParent(this);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                buffers_.remove(s);
                s->deleteLater();
            });
        }
    });
}

QString TinyHttpServer::url(const QString& target) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(target);
}

void TinyHttpServer::onReadable(QTcpSocket* socket) {
    QByteArray& buf = buffers_[socket];
    buf += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        Request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            r.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        }
        // Until the whole body is there nothing is removed, and the head is parsed again on the
        // next readyRead: with headEnd 40 and Content-Length 5, 49 bytes are needed.
        if (buf.size() < headEnd + 4 + length) return;
        r.body = buf.mid(headEnd + 4, length);
        buf.remove(0, headEnd + 4 + length);
        requests.append(r);

        // Routes match without the query: "/a?b=1" looks up "/a".
        const QByteArray path =
            r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        const auto it = routes_.constFind(path);
        const Reply reply = it != routes_.constEnd() ? it.value()(r) : htmlReply("no such page", 404);
        if (reply.stall) continue;
        if (reply.drop) {
            socket->disconnectFromHost();
            // The disconnected slot removes the buffer that buf refers to, so the loop must not go
            // on.
            return;
        }
        if (reply.endless) {
            sendEndless(socket, reply);
            return;
        }
        if (reply.hold) {
            const bool started = reply.holdAfter >= 0;
            if (started) socket->write(head(reply) + reply.body.left(reply.holdAfter));
            held_.append({socket, reply, started});
            continue;
        }
        send(socket, reply);
    }
}

QByteArray TinyHttpServer::head(const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (reply.noLength)
        out += "Connection: close\r\n";
    else
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    return out + "\r\n";
}

void TinyHttpServer::send(QTcpSocket* socket, const Reply& reply) {
    socket->write(head(reply) + reply.body);
    if (reply.noLength) socket->disconnectFromHost();
}

void TinyHttpServer::sendEndless(QTcpSocket* socket, const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    for (const auto& h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    socket->write(out + "Transfer-Encoding: chunked\r\n\r\n");
    const QByteArray body = reply.body.isEmpty() ? QByteArray(16 * 1024, 'z') : reply.body;
    // The chunk size is in hex: the default 16384 bytes give "4000".
    const QByteArray chunk = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
    ++endlessRunning_;
    QPointer<QTcpSocket> guard(socket);
    auto more = [this, guard, chunk, size = body.size()] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
        // Keeps about 64 KiB queued, and bytesWritten tops it up; without the bound this loop
        // would not end while connected.
        while (guard->bytesToWrite() < 64 * 1024) {
            guard->write(chunk);
            endlessBytes_ += size;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    connect(socket, &QTcpSocket::disconnected, this, [this] { --endlessRunning_; });
    more();
}

void TinyHttpServer::release() {
    // Taking the list first leaves held_ empty for replies held while these go out.
    const QList<Held> held = std::exchange(held_, {});
    for (const Held& h : held) {
        if (!h.socket) continue;
        if (!h.started) {
            send(h.socket, h.reply);
            continue;
        }
        // With body "abcdef" and holdAfter 2, "ab" went out earlier and "cdef" goes now.
        h.socket->write(h.reply.body.mid(h.reply.holdAfter));
        if (h.reply.noLength) h.socket->disconnectFromHost();
    }
}

TinyHttpServer::Reply htmlReply(const QByteArray& body, int status, const QByteArray& charset) {
    TinyHttpServer::Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), charset.isEmpty()
                                                               ? QByteArray("text/html")
                                                               : "text/html; charset=" + charset));
    return r;
}
