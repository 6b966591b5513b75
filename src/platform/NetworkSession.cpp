#include "platform/NetworkSession.h"

#include "platform/TransferChannel.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QThread>

namespace {
// The stock jar, with its whole contents readable and replaceable.
class SessionJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};
} // namespace

NetworkSession::NetworkSession()
    : manager_(std::make_unique<QNetworkAccessManager>()),
      userAgent_(QByteArrayLiteral("TessalyQuillon/2.0")) {
    manager_->setCookieJar(new SessionJar); // the manager owns it
}

NetworkSession::~NetworkSession() = default;

QList<QNetworkCookie> NetworkSession::cookies() const {
    return static_cast<SessionJar*>(manager_->cookieJar())->allCookies();
}

void NetworkSession::setCookies(const QList<QNetworkCookie>& cookies) {
    static_cast<SessionJar*>(manager_->cookieJar())->setAllCookies(cookies);
}

UrlReadResult NetworkSession::readWholeUrl(const QString& url) const {
    UrlReadResult out;
    const ExchangeLimits limits = limits_;
    const NetworkExchange::HostFilter unresolvable = unresolvable_;
    ExchangeRequest request;
    request.url = url;
    request.userAgent = userAgent_;

    std::unique_ptr<QThread> worker(QThread::create([&] {
        QNetworkAccessManager manager;
        NetworkExchange exchange(manager, limits, unresolvable);
        QEventLoop loop;
        QObject::connect(&exchange, &NetworkExchange::finished, &loop, &QEventLoop::quit);
        if (exchange.start(request) && !exchange.done()) loop.exec();
        out.exchange = exchange.takeResult();
    }));
    worker->start();
    worker->wait();

    if (out.exchange.replied)
        out.text = TransferChannel::decodeBody(out.exchange.body, out.exchange.header("Content-Type"));
    return out;
}
