/*
 * Keeps one cookie store per user and one shared request manager whose own jar is inert. The
 * stores report back into this object, which turns each report into a log line and drops repeats
 * by a key held in a single set. A whole-address read stands apart: it runs one exchange on a
 * short-lived thread with its own manager and blocks the caller until that thread ends.
 */
#include "platform/NetworkSession.h"

#include "platform/BodyText.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QThread>

namespace {
// The manager's own jar. Every request sets its cookies by hand from its user's store; should
// anything still reach the manager's jar, no cookie passes from one user to another through it.
class NoCookies : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};
} // namespace

NetworkSession::NetworkSession()
    : manager_(std::make_unique<QNetworkAccessManager>()),
      userAgent_(QByteArrayLiteral("TessalyQuillon/2.0")) {
    manager_->setCookieJar(new NoCookies); // the manager owns it
}

NetworkSession::~NetworkSession() = default;

CookieStore* NetworkSession::cookieJar(const QString& user) {
    if (user.isEmpty()) return nullptr;
    // The reference lets a new store go straight into the slot just made. Later insertions into
    // the map move neither slot nor store, so a pointer handed out earlier stays valid.
    std::unique_ptr<CookieStore>& jar = jars_[user.toLower()];
    if (!jar) {
        jar = std::make_unique<CookieStore>();
        jar->setNotice([this](CookieStore::Notice notice, const QString& host, const QByteArray& name) {
            noteStoreNotice(notice, host, name);
        });
    }
    return jar.get();
}

void NetworkSession::clearCookies(const QString& user) {
    const auto it = jars_.find(user.toLower());
    // The store is emptied but not removed, because callers may still hold its pointer.
    if (it != jars_.end()) it->second->clear();
}

QList<QNetworkCookie> NetworkSession::cookiesOf(const QString& user) const {
    const auto it = jars_.find(user.toLower());
    return it != jars_.end() ? it->second->allCookies() : QList<QNetworkCookie>();
}

void NetworkSession::noteRefusedCookie(const QString& host, const QByteArray& name) {
    // The name keeps its case, so SID and sid from one host are told separately.
    const QString key = host.toLower() + QLatin1Char('\n') + QString::fromLatin1(name);
    if (refusedCookies_.contains(key)) return;
    refusedCookies_.insert(key);
    if (notice_)
        notice_(QStringLiteral(" - Cookie \"%1\" from %2 Refused: It Holds a Control Character")
                    .arg(QString::fromLatin1(name), host));
}

void NetworkSession::noteStoreNotice(CookieStore::Notice notice, const QString& host,
                                     const QByteArray& name) {
    const bool tooLarge = notice == CookieStore::Notice::TooLarge;
    // Once per host, whatever the names: a server can make up new ones without end.
    const QString key =
        (tooLarge ? QStringLiteral("large\n") : QStringLiteral("left out\n")) + host.toLower();
    if (refusedCookies_.contains(key)) return;
    // The key is recorded even with no listener set, so a listener added later does not hear of
    // it.
    refusedCookies_.insert(key);
    if (!notice_) return;
    if (tooLarge)
        notice_(QStringLiteral(" - Cookie \"%1\" from %2 Refused: It Is Larger Than %3 Bytes")
                    .arg(QString::fromLatin1(name.left(64)), host)
                    .arg(CookieStore::kMaxCookieBytes));
    else
        notice_(
            QStringLiteral(" - Cookies Left Out of a Request to %1: The Cookie Header Would Pass %2 Bytes")
                .arg(host)
                .arg(CookieStore::kMaxHeaderBytes));
}

UrlReadResult NetworkSession::readWholeUrl(const QString& url) const {
    UrlReadResult out;
    const ExchangeLimits limits = limits_;
    const NetworkExchange::HostFilter unresolvable = unresolvable_;
    ExchangeRequest request;
    request.url = url;
    request.userAgent = userAgent_;

    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The manager must be made on the thread that uses it, and before the exchange, so that it
        // is destroyed after it.
        QNetworkAccessManager manager;
        NetworkExchange exchange(manager, limits, unresolvable);
        QEventLoop loop;
        QObject::connect(&exchange, &NetworkExchange::finished, &loop, &QEventLoop::quit);
        // An exchange that is already done has no finished signal left to send, and the loop would
        // then never quit.
        if (exchange.start(request) && !exchange.done()) loop.exec();
        out.exchange = exchange.takeResult();
    }));
    worker->start();
    // The lambda holds references to this function's locals, so returning before the thread ends
    // would leave them dangling.
    worker->wait();

    if (out.exchange.replied)
        out.text = BodyText::decode(out.exchange.body, out.exchange.header("Content-Type"));
    return out;
}
