/*
 * Answers TCP connections on the loopback address with one daytime line, or stays silent, hangs up
 * or splits the line to try out the reader. The socket server's signal drives accept(), so an
 * event loop must run. It stamps arrivals with the clock passed in, and a queued mode goes before
 * the standing one.
 */
#include "DaytimeServer.h"

#include "PacificTime.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

DaytimeServer::DaytimeServer(std::function<qint64()> nowUtcMs) : now_(std::move(nowUtcMs)) {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
}

DaytimeServer::~DaytimeServer() {
    stop();
}

bool DaytimeServer::start(quint16 port) {
    // listen() fails on a server that already listens, so a restart closes the old listener first.
    // Port 0 lets the system pick one, which port() then tells.
    stop();
    return server_.listen(QHostAddress::LocalHost, port);
}

void DaytimeServer::stop() {
    for (const QPointer<QTcpSocket>& s : std::as_const(silent_))
        if (s) s->abort();
    silent_.clear();
    server_.close();
}

quint16 DaytimeServer::port() const {
    return server_.isListening() ? server_.serverPort() : 0;
}

QByteArray DaytimeServer::line(qint64 utcMs, double msAdv) {
    // The service stamps the moment the line is due to arrive: now plus the advance.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs + qint64(msAdv), Qt::UTC);
    // Modified Julian Day, counted from 17 November 1858: 1 January 2000 gives 51544.
    const qint64 mjd = QDate(1858, 11, 17).daysTo(t.date());
    const char* dst = PacificTime::isDaylight(utcMs) ? "50" : "00";
    return QStringLiteral("\n%1 %2 %3 0 0 %4 UTC(NIST) * \n")
        .arg(mjd, 5, 10, QLatin1Char('0'))
        .arg(t.toString(QStringLiteral("yy-MM-dd HH:mm:ss")), QLatin1String(dst),
             QString::asprintf("%5.1f", msAdv))
        .toLatin1();
}

void DaytimeServer::accept() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connections_.append(now_());
        const Mode mode = next_.isEmpty() ? mode_ : next_.takeFirst();
        switch (mode) {
        case Mode::Silent:
            silent_.append(s);
            break;
        case Mode::Close:
            s->disconnectFromHost();
            break;
        case Mode::Answer:
            s->write(reply_.isEmpty() ? line(now_(), msAdv_) : reply_);
            s->disconnectFromHost();
            break;
        case Mode::Split: {
            const QByteArray text = reply_.isEmpty() ? line(now_(), msAdv_) : reply_;
            const qsizetype half = text.size() / 2;
            s->write(text.left(half));
            s->flush();
            const QPointer<QTcpSocket> socket(s);
            // The first half is flushed on its own, so the reader meets an unfinished line. The
            // timer belongs to the socket and lapses if that is deleted within the 100 ms.
            QTimer::singleShot(100, s, [socket, rest = text.mid(half)] {
                if (!socket) return;
                socket->write(rest);
                socket->disconnectFromHost();
            });
            break;
        }
        }
    }
}
