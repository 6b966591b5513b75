#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// A daytime server (RFC 867) on 127.0.0.1 answering in the time service's line format:
// "\nJJJJJ YR-MO-DA HH:MM:SS TT L H msADV UTC(NIST) * \n".
class DaytimeServer {
public:
    enum class Mode {
        Answer, // send the line and close
        Silent, // accept and say nothing until stopped
        Close,  // close at once without a word
        Split,  // send the line in two writes a moment apart, then close
    };

    explicit DaytimeServer(std::function<qint64()> nowUtcMs);
    ~DaytimeServer();

    bool start(quint16 port = 0);
    void stop();
    quint16 port() const;

    void setMode(Mode mode) { mode_ = mode; }
    // Modes for the next connections, one each, before the standing mode applies again.
    void setNextModes(const QList<Mode>& modes) { next_ = modes; }
    void setMsAdvance(double ms) { msAdv_ = ms; }
    // Sent instead of the line when not empty (for replies the reader must reject).
    void setReply(const QByteArray& text) { reply_ = text; }
    // When each connection arrived, on the site's clock.
    const QList<qint64>& connections() const { return connections_; }

    static QByteArray line(qint64 utcMs, double msAdv);

private:
    void accept();

    std::function<qint64()> now_;
    QTcpServer server_;
    Mode mode_ = Mode::Answer;
    QList<Mode> next_;
    double msAdv_ = 0;
    QByteArray reply_;
    QList<qint64> connections_;
    QList<QPointer<QTcpSocket>> silent_;
};
