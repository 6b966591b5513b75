/*
 * Carries a connection over a QTcpSocket and passes its events on to the caller's handlers; open()
 * makes the socket, but nothing connects until connectToHost() is called.
 */
#include "platform/TcpDaytimePort.h"

#include <QTcpSocket>

namespace {

class TcpDaytimeSocket : public DaytimeSocket {
public:
    explicit TcpDaytimeSocket(DaytimePort::Handlers handlers) : handlers_(std::move(handlers)) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
            if (handlers_.dataArrival) handlers_.dataArrival(socket_.bytesAvailable());
        });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                         [this](QAbstractSocket::SocketError e) {
                             if (handlers_.error) handlers_.error(int(e));
                         });
    }
    void connectToHost(const QString& host, quint16 port) override { socket_.connectToHost(host, port); }
    QByteArray readAll() override { return socket_.readAll(); }
    void abort() override { socket_.abort(); }
    // Also true before connectToHost() is called, not only once the connection has ended.
    bool closed() const override { return socket_.state() == QAbstractSocket::UnconnectedState; }

private:
    // Declared before socket_ and so destroyed after it: the socket's lambdas read these handlers.
    DaytimePort::Handlers handlers_;
    QTcpSocket socket_;
};

} // namespace

std::unique_ptr<DaytimeSocket> TcpDaytimePort::open(Handlers handlers) {
    return std::make_unique<TcpDaytimeSocket>(std::move(handlers));
}
