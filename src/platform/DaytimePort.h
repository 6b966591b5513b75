#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// One connection to a daytime server: the server sends a line and closes.
class DaytimeSocket {
public:
    virtual ~DaytimeSocket() = default;
    virtual void connectToHost(const QString& host, quint16 port) = 0;
    virtual QByteArray readAll() = 0;
    // Drops the connection at once; closed() may stay false until events ran.
    virtual void abort() = 0;
    virtual bool closed() const = 0;
};

// Opens daytime connections. dataArrival runs when data waits (with the bytes waiting); error on a
// failure with its QAbstractSocket::SocketError number (RemoteHostClosedError: the server closed).
class DaytimePort {
public:
    struct Handlers {
        std::function<void(qint64 bytesTotal)> dataArrival;
        std::function<void(int number)> error;
    };
    virtual ~DaytimePort() = default;
    virtual std::unique_ptr<DaytimeSocket> open(Handlers handlers) = 0;
};
