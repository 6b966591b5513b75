#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <functional>

class QUrl;

// One site user's cookies, in memory, bounded as browsers bound theirs, so no server can make the
// store grow or every later request of the user too large for an ordinary server to take:
// - a cookie larger than kMaxCookieBytes (name, value and attributes as it came) is refused;
// - at most kMaxPerHost cookies per host and kMaxCookies in all: past either, expired cookies go
//   first, then the least recently used (stored, or sent with a request);
// - the Cookie header of a request is at most kMaxHeaderBytes: its cookies go in the order they
//   were first stored (a cookie replaced keeps its place), and those stored last are left out
//   first, so the sign-in's session cookie keeps going out whatever came after it.
// What it refuses or leaves out it tells its notice.
class CookieStore : public QNetworkCookieJar {
    Q_OBJECT
public:
    static constexpr int kMaxPerHost = 180;
    static constexpr int kMaxCookies = 3000;
    static constexpr qsizetype kMaxCookieBytes = 4096;
    // The whole header line, "Cookie: " included: the largest field line ordinary servers take.
    static constexpr qsizetype kMaxHeaderBytes = 8190;

    enum class Notice { TooLarge, LeftOut };
    // host: the cookie's or the request's; name: the refused cookie's (empty for LeftOut).
    using NoticeFn = std::function<void(Notice, const QString& host, const QByteArray& name)>;

    explicit CookieStore(QObject* parent = nullptr);
    ~CookieStore() override;

    void setNotice(NoticeFn notice) { notice_ = std::move(notice); }

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

    // The Cookie header's value for a request to url, within kMaxHeaderBytes; the cookies it
    // holds count as used. Empty when none goes.
    QByteArray headerFor(const QUrl& url);

    QList<QNetworkCookie> allCookies() const { return QNetworkCookieJar::allCookies(); }
    void clear();

    // A cookie's size as it came: name, value and attributes.
    static qsizetype sizeOf(const QNetworkCookie& cookie);

private:
    // What the store knows of each cookie beside the stock jar's list, by keyOf().
    struct Entry {
        QNetworkCookie cookie; // name, domain and path: enough to drop it again
        QString host;
        quint64 stored = 0; // when first stored
        quint64 used = 0;   // when last stored or sent
    };
    static QString keyOf(const QNetworkCookie& cookie);
    static QString hostOf(const QNetworkCookie& cookie);
    // Drops cookies until host and the store are within their bounds.
    void keepBounds(const QString& host);
    // The least recently used cookie, of host alone unless it is empty; an expired one first.
    QString victim(const QString& host) const;

    QHash<QString, Entry> entries_;
    QHash<QString, int> perHost_;
    quint64 tick_ = 0;
    NoticeFn notice_;
};
