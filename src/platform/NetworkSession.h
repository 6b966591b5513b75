#pragma once

#include "platform/NetworkExchange.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <memory>

class QNetworkAccessManager;

// The result of a blocking read of a whole address.
struct UrlReadResult {
    ExchangeResult exchange;
    QString text; // the body decoded as the reply declares (UTF-8) or else as Windows-1252

    // A whole reply with a success status.
    bool ok() const { return exchange.replied && exchange.httpStatus >= 200 && exchange.httpStatus < 300; }
};

// The program's one HTTP session: one manager, hence one cookie jar, shared by the page
// channel and the four bid channels, so a sign-in made on one holds for the others.
class NetworkSession {
public:
    NetworkSession();
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    QNetworkAccessManager& manager() { return *manager_; }

    // Every cookie of the one jar, and the jar replaced by a set read earlier: a site session
    // kept aside and given back without signing in again.
    QList<QNetworkCookie> cookies() const;
    void setCookies(const QList<QNetworkCookie>& cookies);

    const ExchangeLimits& limits() const { return limits_; }
    void setLimits(const ExchangeLimits& limits) { limits_ = limits; }

    QByteArray userAgent() const { return userAgent_; }

    // For tests: hosts for which the lookup fails at once (12007) without asking any resolver.
    void setUnresolvableHosts(NetworkExchange::HostFilter filter) { unresolvable_ = std::move(filter); }
    const NetworkExchange::HostFilter& unresolvableHosts() const { return unresolvable_; }

    // Reads a whole address and returns only then. It processes no events of the calling
    // thread (no timer, no window, no other reply runs meanwhile): the exchange runs on a
    // helper thread with a manager of its own, within the session's limits.
    UrlReadResult readWholeUrl(const QString& url) const;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    ExchangeLimits limits_;
    QByteArray userAgent_;
    NetworkExchange::HostFilter unresolvable_;
};
