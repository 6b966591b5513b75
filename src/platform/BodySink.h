#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

// Where a channel's reply bodies go, piece by piece as they arrive, instead of being kept: a file
// download that must not grow in memory. Made a child of the TransferChannel it serves; while it
// is, each exchange of that channel hands its reply body (redirects' bodies excepted) to `take`
// and keeps none of it: the channel's cap still refuses a longer announced length, and what
// arrives is the sink's to count. `take` answers 0 to go on, or the failure code (InetError)
// that ends the exchange.
class BodySink : public QObject {
    Q_OBJECT
public:
    using Take = std::function<int(const QByteArray& piece)>;
    BodySink(QObject* channel, Take take) : QObject(channel), take_(std::move(take)) {}

    int take(const QByteArray& piece) const { return take_ ? take_(piece) : 0; }

private:
    Take take_;
};
