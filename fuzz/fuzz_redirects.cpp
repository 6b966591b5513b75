// The exchange's redirects and cookies, against replies the input scripts hop by hop: a followed
// redirect is http(s), never from https to http, never a 307/308 of a post, and each hop carries
// only cookies its user's store took from earlier hops for that host; no header sent holds a line
// end, and no stored cookie a control character.
#include "FuzzSupport.h"

#include "platform/CookieStore.h"
#include "platform/NetworkExchange.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>

namespace {

// Runs one exchange against replies held in memory, then judges the requests it made. The input's
// first byte picks the method, the scheme and whether there is a cookie store; the rest becomes a
// list of Hops. ScriptedManager answers request n with hop n and records the request as a Sent.
// The test then walks both lists in step, gathering the cookies given so far, so that a request is
// compared with the replies that came before it.
struct Hop {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A reply that comes at once, as the script says.
class ScriptedReply : public QNetworkReply {
public:
    // Status, headers and body are ready when the constructor returns, but the signals wait for
    // the event loop, as nobody can have connected to a reply still being created.
    ScriptedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, const Hop& hop,
                  QObject* parent)
        : QNetworkReply(parent), body_(hop.body) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        // Reads need an open device. Unbuffered sends them straight to readData, without a copy in
        // QIODevice's own buffer.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, hop.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("Scripted"));
        // Several header lines of one name arrive joined, Set-Cookie's by line ends, as Qt's own
        // HTTP reader joins them.
        QList<QPair<QByteArray, QByteArray>> joined;
        // setRawHeader replaces a value already set for a name, so lines set one by one would lose
        // the earlier ones. Set-Cookie lines a=1 and b=2 become "a=1\nb=2"; X: 1 and x: 2 become
        // "1, 2" under the first spelling.
        for (const QPair<QByteArray, QByteArray>& h : hop.headers) {
            auto it = std::find_if(joined.begin(), joined.end(), [&](const auto& j) {
                return j.first.compare(h.first, Qt::CaseInsensitive) == 0;
            });
            if (it == joined.end())
                joined.append(h);
            else
                it->second +=
                    (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + h.second;
        }
        for (const auto& [name, value] : joined)
            setRawHeader(name, value);
        // The timer fires on a later turn of the event loop, and having this as its context drops
        // the call if the reply is deleted first. setFinished comes before finished() so that a
        // slot asking isFinished() gets true.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT metaDataChanged();
            if (!body_.isEmpty()) Q_EMIT readyRead();
            setFinished(true);
            Q_EMIT finished();
        });
    }
    // There is no connection to drop; the signals still come after an abort unless the reply is
    // deleted.
    void abort() override {}
    bool isSequential() const override { return true; }
    // The base class adds what QIODevice holds itself, such as characters put back with ungetChar.
    qint64 bytesAvailable() const override { return body_.size() - at_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, body_.size() - at_);
        // -1 means the data has ended, 0 that none is there yet. Until the timer has run, a body
        // with nothing left to read must not look ended.
        if (n <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, body_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }

private:
    QByteArray body_;
    qint64 at_ = 0;
};

// One request as the manager received it. hasCookie is kept apart from cookie because an empty
// Cookie header and a missing one both give empty bytes.
struct Sent {
    bool post = false;
    QUrl url;
    QByteArray cookie;
    bool hasCookie = false;
    bool lineEnd = false; // some header value holds a CR or LF
};

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and count as
// below 0x20.
bool holdsControl(const QByteArray& bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return quint8(c) < 0x20 || quint8(c) == 0x7F; });
}

// Answers each request with the script's next hop (a plain 200 once it ends) and keeps what was sent.
class ScriptedManager : public QNetworkAccessManager {
public:
    QList<Hop> script;
    QList<Sent> sent;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* body) override {
        if (body) body->readAll();
        bool lineEnd = false;
        for (const QByteArray& name : request.rawHeaderList()) {
            const QByteArray value = request.rawHeader(name);
            lineEnd = lineEnd || value.contains('\r') || value.contains('\n');
        }
        sent.append({op == PostOperation, request.url(), request.rawHeader("Cookie"),
                     request.hasRawHeader("Cookie"), lineEnd});
        // The request was appended above, so the first one takes script[0]. With two hops
        // scripted, the third request gets the plain 200.
        const Hop hop = sent.size() <= script.size() ? script[sent.size() - 1] : Hop{200, {}, "the end"};
        return new ScriptedReply(op, request, hop, this);
    }
};

// scriptOf picks from this table with b % 8, so that number must follow the table's length.
constexpr int kStatuses[] = {301, 302, 303, 307, 308, 200, 404, 500};

QList<Hop> scriptOf(Fuzz::Input& input) {
    QList<Hop> hops;
    // The script may run past the number of redirects the exchange allows, so its limit can be
    // reached and tested.
    while (!input.atEnd() && hops.size() < NetworkExchange::kMaxRedirects + 3) {
        Hop hop;
        const quint8 b = input.byte();
        // A byte below 128 picks from the table, so 3 gives 307. From 128 up the next word
        // decides: 1234 gives 100 + 234 = 334.
        hop.status = b < 128 ? kStatuses[b % 8] : 100 + input.word() % 500;
        for (const QByteArray& line : input.part('\0').split('\n')) {
            // The cut is at the first colon, so "Location: b:c" keeps "b:c" as its value. A line
            // without a colon, or starting with one, has no name and is dropped.
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            hop.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // The number makes the bodies differ, so the check of the result's body can tell which hop
        // it came from.
        hop.body = "the body of hop " + QByteArray::number(hops.size());
        hops.append(hop);
    }
    return hops;
}

// The dots put in front make whole labels match: "b.example" covers "a.b.example" and itself, but
// not "ab.example". An empty domain matches nothing, which leaves such a cookie to the caller's
// comparison of hosts.
bool domainMatches(const QString& host, const QString& domain) {
    if (domain.isEmpty()) return false;
    const QString d = domain.startsWith(u'.') ? domain : u'.' + domain;
    return (u'.' + host).endsWith(d, Qt::CaseInsensitive);
}

QString describe(const QList<Sent>& sent) {
    QStringList out;
    for (const Sent& s : sent)
        out << QStringLiteral("%1 %2 [%3]")
                   .arg(s.post ? QStringLiteral("POST") : QStringLiteral("GET"), s.url.toString(),
                        QString::fromLatin1(s.cookie));
    return out.join(QStringLiteral("\n  "));
}

// Runs one exchange to its end.
ExchangeResult exchange(ScriptedManager& manager, const ExchangeRequest& request, bool* started) {
    NetworkExchange x(manager, ExchangeLimits{}, {});
    QEventLoop loop;
    QObject::connect(&x, &NetworkExchange::finished, &loop, &QEventLoop::quit);
    *started = x.start(request);
    // quit() does nothing to a loop that is not running, so an exchange that ended inside start()
    // must be caught by done(); otherwise exec() would wait for a signal already sent.
    if (*started && !x.done()) loop.exec();
    ExchangeResult result = x.result();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Input input(Fuzz::bytes(data, size));
    // Bit 0 makes a post, bit 1 starts at https and bit 2 leaves the store out, so 5 is a post
    // over http without cookies.
    const quint8 flags = input.byte();
    const bool post = flags & 1;
    const bool withCookies = !(flags & 4);
    ScriptedManager manager;
    manager.script = scriptOf(input);
    CookieStore jar;

    ExchangeRequest request;
    request.url = (flags & 2) ? QStringLiteral("https://site.example/start")
                              : QStringLiteral("http://site.example/start");
    request.post = post;
    request.body = "userid=upstart&pass=secret";
    request.cookies = withCookies ? &jar : nullptr;
    bool started = false;
    const ExchangeResult result = exchange(manager, request, &started);
    FUZZ_CHECK(started, QStringLiteral("a plain address not started"));
    const QList<Sent>& sent = manager.sent;
    const QString trail = describe(sent);
    // The first request is no redirect, hence the + 1. sent[0] and sent.last() below need at least
    // one entry.
    FUZZ_CHECK(!sent.isEmpty() && sent.size() <= NetworkExchange::kMaxRedirects + 1,
               QStringLiteral("%1 requests:\n  %2").arg(sent.size()).arg(trail));
    FUZZ_CHECK(sent[0].post == post, QStringLiteral("the first request's method"));

    // Cookies each hop's reply stored, with the host that sent them.
    struct Given {
        QNetworkCookie cookie;
        QString host;
    };
    QList<Given> given;
    for (qsizetype k = 0; k < sent.size(); ++k) {
        const Sent& s = sent[k];
        const QString scheme = s.url.scheme();
        if (k > 0) {
            const Sent& from = sent[k - 1];
            // Hop k - 1 is the reply that led to request k. Past the script's end value() gives a
            // default Hop, whose status 200 matches the plain reply sent there.
            const Hop& hop = manager.script.value(k - 1);
            FUZZ_CHECK(!s.post, QStringLiteral("a redirect followed as a post:\n  ") + trail);
            FUZZ_CHECK(scheme == u"http" || scheme == u"https",
                       QStringLiteral("a redirect to another scheme:\n  ") + trail);
            FUZZ_CHECK(!(from.url.scheme() == u"https" && scheme == u"http"),
                       QStringLiteral("a redirect from https to http:\n  ") + trail);
            FUZZ_CHECK(NetworkExchange::isRedirectStatus(hop.status),
                       QStringLiteral("followed a %1:\n  %2").arg(hop.status).arg(trail));
            FUZZ_CHECK(!(from.post && (hop.status == 307 || hop.status == 308)),
                       QStringLiteral("a post's 307/308 followed:\n  ") + trail);
            FUZZ_CHECK(!s.url.host().isEmpty(), QStringLiteral("a redirect to no host:\n  ") + trail);
        }
        FUZZ_CHECK(!s.lineEnd, QStringLiteral("a line end in a header:\n  ") + trail);
        if (!withCookies) {
            FUZZ_CHECK(!s.hasCookie, QStringLiteral("a request of nobody carried cookies:\n  ") + trail);
            continue;
        }
        FUZZ_CHECK(!s.cookie.contains('\r') && !s.cookie.contains('\n') && !s.cookie.contains('\0'),
                   QStringLiteral("a line end in the Cookie header:\n  ") + trail);
        if (s.hasCookie) {
            // A pair is known if an earlier reply gave it and either came from this host or shares
            // the cookie's domain with it; a secure cookie needs https as well. Path and expiry
            // are not looked at, so this finds cookies from the wrong place, not ones sent too
            // long or left out.
            for (const QByteArray& pair : s.cookie.split(';')) {
                const QByteArray p = pair.trimmed();
                const bool known = std::any_of(given.begin(), given.end(), [&](const Given& g) {
                    if (g.cookie.toRawForm(QNetworkCookie::NameAndValueOnly) != p) return false;
                    if (g.cookie.isSecure() && scheme != u"https") return false;
                    return g.host.compare(s.url.host(), Qt::CaseInsensitive) == 0 ||
                           (domainMatches(s.url.host(), g.cookie.domain()) &&
                            domainMatches(g.host, g.cookie.domain()));
                });
                FUZZ_CHECK(
                    known,
                    QStringLiteral("hop %1 carried \"%2\", which no earlier reply for its host gave:\n  %3")
                        .arg(k)
                        .arg(QString::fromLatin1(p), trail));
            }
        }
        // Added after this hop's request was checked, so a request cannot be justified by the
        // reply to itself.
        for (const auto& [name, value] : manager.script.value(k).headers)
            if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                for (const QNetworkCookie& c : QNetworkCookie::parseCookies(value))
                    given.append({c, s.url.host()});
    }
    if (result.replied) {
        const Hop last =
            sent.size() <= manager.script.size() ? manager.script[sent.size() - 1] : Hop{200, {}, "the end"};
        FUZZ_CHECK(result.httpStatus == last.status && result.body == last.body,
                   QStringLiteral("the reply is not the last hop's"));
    }

    for (const QNetworkCookie& c : jar.allCookies())
        FUZZ_CHECK(!holdsControl(c.name()) && !holdsControl(c.value()),
                   QStringLiteral("a stored cookie holds a control character:\n  ") + trail);

    // A request for nobody (the time page) carries none of the store's cookies.
    if (withCookies && !jar.allCookies().isEmpty()) {
        // The empty script answers with a plain 200. The last address reached is used again, as
        // the store may well hold cookies for it; an address that start() refuses passes too.
        ScriptedManager plain;
        ExchangeRequest nobody;
        nobody.url = sent.last().url.toString();
        exchange(plain, nobody, &started);
        FUZZ_CHECK(!started || (!plain.sent.isEmpty() && !plain.sent[0].hasCookie),
                   QStringLiteral("nobody's request carried cookies"));
    }
    // Objects given to deleteLater() wait for an event loop, and none runs between inputs, so
    // their deletion is delivered here to keep them from piling up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
