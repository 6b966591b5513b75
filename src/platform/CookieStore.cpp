/*
 * Keeps a bounded cookie jar on top of Qt's own: the stock jar holds the cookies and matches them
 * to a URL, while a table beside it notes when each was first stored and last used. Cookies come
 * in through setCookiesFromUrl and insertCookie, which then trims the store, and go out through
 * headerFor. List, table and per-host counts have to change together, so single cookies are
 * removed through deleteCookie. One rising counter orders all stores and uses.
 */
#include "platform/CookieStore.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace {
const QByteArray kHeaderName = QByteArrayLiteral("Cookie: ");

// The cast matters where char is signed: without it a byte such as 0xE9 would be negative and
// count as below 0x20.
bool holdsControl(const QByteArray& bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return quint8(c) < 0x20 || quint8(c) == 0x7F; });
}

bool expired(const QNetworkCookie& c, const QDateTime& now) {
    return !c.isSessionCookie() && c.expirationDate() < now;
}
} // namespace

CookieStore::CookieStore(QObject* parent) : QNetworkCookieJar(parent) {}

CookieStore::~CookieStore() = default;

qsizetype CookieStore::sizeOf(const QNetworkCookie& cookie) {
    return cookie.toRawForm(QNetworkCookie::Full).size();
}

// The name goes in as hex, so no byte of it can be mistaken for the line ends that separate the
// parts.
QString CookieStore::keyOf(const QNetworkCookie& cookie) {
    // What makes two cookies the same one: their name, domain and path.
    return QString::fromLatin1(cookie.name().toHex()) + QLatin1Char('\n') + cookie.domain() +
           QLatin1Char('\n') + cookie.path();
}

// ".Example.com" and "example.com" both give "example.com", so they count against the same bound.
QString CookieStore::hostOf(const QNetworkCookie& cookie) {
    const QString domain = cookie.domain().toLower();
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

bool CookieStore::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie& c : cookies) {
        if (sizeOf(c) > kMaxCookieBytes) {
            if (notice_) notice_(Notice::TooLarge, url.host(), c.name());
            continue;
        }
        kept += c;
    }
    return !kept.isEmpty() && QNetworkCookieJar::setCookiesFromUrl(kept, url);
}

bool CookieStore::insertCookie(const QNetworkCookie& cookie) {
    const QString key = keyOf(cookie);
    // The old entry's place has to be read before the stock insert, whose call to deleteCookie
    // erases the entry and invalidates this iterator.
    const auto old = entries_.constFind(key);
    // A cookie replaced keeps the place of the one it replaces.
    const quint64 stored = old != entries_.cend() ? old->stored : ++tick_;
    // The stock insert drops the old one (through deleteCookie) and keeps none that has expired.
    if (!QNetworkCookieJar::insertCookie(cookie)) return false;
    const QString host = hostOf(cookie);
    // The very first cookie gets stored 1 and used 2; replaced next, it keeps stored 1 and gets
    // used 3.
    entries_.insert(key, {cookie, host, stored, ++tick_});
    ++perHost_[host];
    keepBounds(host);
    return true;
}

bool CookieStore::deleteCookie(const QNetworkCookie& cookie) {
    if (const auto it = entries_.constFind(keyOf(cookie)); it != entries_.cend()) {
        // The count goes down before the entry is erased, because the host is read from that
        // entry.
        if (--perHost_[it->host] <= 0) perHost_.remove(it->host);
        entries_.erase(it);
    }
    return QNetworkCookieJar::deleteCookie(cookie);
}

void CookieStore::clear() {
    // This replaces the stock list without calling deleteCookie, so the table and the counts are
    // emptied separately.
    setAllCookies({});
    entries_.clear();
    perHost_.clear();
}

QString CookieStore::victim(const QString& host) const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString pick;
    quint64 oldest = 0;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        if (!host.isEmpty() && it->host != host) continue;
        // Ticks start at 1, so 0 puts an expired cookie ahead of every live one.
        const quint64 used = expired(it->cookie, now) ? 0 : it->used;
        if (pick.isEmpty() || used < oldest) {
            pick = it.key();
            oldest = used;
        }
    }
    return pick;
}

void CookieStore::keepBounds(const QString& host) {
    for (QString key; perHost_.value(host) > kMaxPerHost && !(key = victim(host)).isEmpty();)
        deleteCookie(entries_.value(key).cookie);
    for (QString key; entries_.size() > kMaxCookies && !(key = victim({})).isEmpty();)
        deleteCookie(entries_.value(key).cookie);
}

QByteArray CookieStore::headerFor(const QUrl& url) {
    // In the order they were first stored.
    std::vector<std::pair<quint64, QNetworkCookie>> going;
    for (const QNetworkCookie& c : cookiesForUrl(url))
        going.emplace_back(entries_.value(keyOf(c)).stored, c);
    std::stable_sort(going.begin(), going.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray header;
    bool leftOut = false;
    for (const auto& [stored, c] : going) {
        // A line end in the header would end it at the peer.
        if (holdsControl(c.name()) || holdsControl(c.value())) continue;
        const QByteArray pair = c.toRawForm(QNetworkCookie::NameAndValueOnly);
        // With 100 bytes so far and a pair of 20, the line would take 8 + 100 + 2 + 20 = 130
        // bytes.
        const qsizetype grown = kHeaderName.size() + header.size() + (header.isEmpty() ? 0 : 2) + pair.size();
        if (grown > kMaxHeaderBytes) {
            // The rest were stored later still: they stay out too, so the header keeps its oldest.
            leftOut = true;
            break;
        }
        if (!header.isEmpty()) header += "; ";
        header += pair;
        if (const auto it = entries_.find(keyOf(c)); it != entries_.end()) it->used = ++tick_;
    }
    if (leftOut && notice_) notice_(Notice::LeftOut, url.host(), {});
    return header;
}
