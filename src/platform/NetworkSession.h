#pragma once

#include "platform/CookieStore.h"
#include "platform/NetworkExchange.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;

// The result of a blocking read of a whole address.
struct UrlReadResult {
    ExchangeResult exchange;
    QString text; // the body decoded as the reply declares (UTF-8) or else as Windows-1252

    // A whole reply with a success status.
    bool ok() const { return exchange.replied && exchange.httpStatus >= 200 && exchange.httpStatus < 300; }
};

// The program's one HTTP session: one manager (one connection pool) shared by the page channel
// and the bid channels, and a cookie store per site user, so one user's sign-in never changes
// another user's session. The manager's own jar keeps nothing; cookies live in memory only, each
// user's store bounded (CookieStore).
class NetworkSession {
public:
    NetworkSession();
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    QNetworkAccessManager& manager() { return *manager_; }

    // The user's own store, made on first use; user IDs compared without regard to case. The
    // empty user has none (null): such requests carry no cookies.
    CookieStore* cookieJar(const QString& user);
    // Empties the user's store.
    void clearCookies(const QString& user);
    // Every cookie in the user's store.
    QList<QNetworkCookie> cookiesOf(const QString& user) const;

    const ExchangeLimits& limits() const { return limits_; }
    void setLimits(const ExchangeLimits& limits) { limits_ = limits; }

    QByteArray userAgent() const { return userAgent_; }

    // Where the session says what it refused (a reply's cookie holding a control character or
    // larger than a store takes) or left out (cookies past the Cookie header's bound), a line of
    // the operation log; each host's cookie holding a control character is told once, and each
    // host's cookies too large, or left out, once.
    void setNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }
    void noteRefusedCookie(const QString& host, const QByteArray& name);
    void noteStoreNotice(CookieStore::Notice notice, const QString& host, const QByteArray& name);

    // For tests: hosts for which the lookup fails at once (12007) without asking any resolver.
    void setUnresolvableHosts(NetworkExchange::HostFilter filter) { unresolvable_ = std::move(filter); }
    const NetworkExchange::HostFilter& unresolvableHosts() const { return unresolvable_; }

    // Reads a whole address and returns only then, without cookies. It processes no events of
    // the calling thread (no timer, no window, no other reply runs meanwhile): the exchange runs
    // on a helper thread with a manager of its own, within the session's limits.
    UrlReadResult readWholeUrl(const QString& url) const;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    // Keyed by the lower-cased user ID.
    std::map<QString, std::unique_ptr<CookieStore>> jars_;
    ExchangeLimits limits_;
    QByteArray userAgent_;
    NetworkExchange::HostFilter unresolvable_;
    std::function<void(const QString&)> notice_;
    QSet<QString> refusedCookies_;
};
