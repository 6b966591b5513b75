/*
 * Runs sign-ins, page requests and redirect chains through TransferChannel against a local
 * TinyHttpServer, checking which cookies a user's requests carry and where a redirect leads or
 * stops. Cookies live in NetworkSession, in a store per user name, so a new channel sees what an
 * earlier one stored. A test sets its routes, starts a request, lets events run until the exchange
 * ends, then compares the channel's result with the requests the server recorded. The channel
 * reports just the last hop, so that record is the evidence for the earlier ones. One table calls
 * the redirect rule directly, with no network.
 */
#include "TinyHttpServer.h"
#include "platform/NetworkSession.h"
#include "platform/TransferChannel.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {
// Longer than the 4000 ms exchange limit below, so a hung exchange ends with its own error code
// before a wait gives up.
constexpr int kWaitMs = 5000;

ExchangeLimits shortLimits() {
    ExchangeLimits l;
    l.transferTimeoutMs = 2000;
    l.exchangeLimitMs = 4000;
    return l;
}

// Listening on port 0 lets the system pick a free port. The number is read before close(), because
// serverPort() gives 0 once the socket no longer listens.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// The location goes into the header as given, so relative forms reach the client unresolved.
// Cookies get a Set-Cookie header apiece, since they can't be joined into one as other header
// values can.
TinyHttpServer::Reply redirect(int status, const QByteArray& location,
                               const QList<QByteArray>& setCookies = {}) {
    // The body differs from the text of the target pages, so a redirect's own body showing up as
    // the reply would fail the text checks.
    TinyHttpServer::Reply r = htmlReply("<a href=\"" + location + "\">moved</a>", status);
    for (const QByteArray& c : setCookies)
        r.headers.append(qMakePair(QByteArray("Set-Cookie"), c));
    r.headers.append(qMakePair(QByteArray("Location"), location));
    return r;
}

// The names and values of a Cookie header, in a stable order.
QByteArrayList cookiePairs(const QByteArray& header) {
    // "b=2; a=3" splits into "b=2" and " a=3", is trimmed and then sorted to a=3, b=2. An empty
    // header splits into one empty piece, which the removal below drops.
    QByteArrayList pairs = header.split(';');
    for (QByteArray& p : pairs)
        p = p.trimmed();
    pairs.removeAll(QByteArray());
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Path, domain and expiry are left out of the raw form, and sorting makes the result independent
// of the order the store returns.
QByteArrayList names(const QList<QNetworkCookie>& cookies) {
    QByteArrayList out;
    for (const QNetworkCookie& c : cookies)
        out += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// Qt Test calls init() before and cleanup() after a test function, and again for every row of a
// data table, so request counts and cookie stores start empty for each row.
class TestSiteCookies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void signInCookieReachesTheRedirectsTarget();
    void requestsCarryOnlyTheirUsersCookies_data();
    void requestsCarryOnlyTheirUsersCookies();
    void clearingEmptiesOnlyThatUsersStore();
    void everyHopStoresItsCookiesBeforeTheNext();
    void redirectsAfterARequest_data();
    void redirectsAfterARequest();
    void redirectsThatEndTheExchange_data();
    void redirectsThatEndTheExchange();
    void redirectRule_data();
    void redirectRule();
    void cancelEndsALaterHop();

private:
    // Signs "alice" in: a POST answered 302 with the session cookie, then the welcome page.
    void signInAlice();

    // Members are destroyed in reverse order, so the session goes before the server here too, as
    // in cleanup().
    std::unique_ptr<TinyHttpServer> server;
    std::unique_ptr<NetworkSession> session;
};

void TestSiteCookies::init() {
    server = std::make_unique<TinyHttpServer>();
    session = std::make_unique<NetworkSession>();
    session->setLimits(shortLimits());
    session->setUnresolvableHosts(
        [](const QString& host) { return host.endsWith(QLatin1String(".invalid")); });
    // The cookie has no Path attribute, so its path comes from the address that set it: "/signin"
    // gives "/", which covers /welcome and /page.
    server->route("/signin", redirect(302, "/welcome", {"s=1"}));
    server->route("/welcome", htmlReply("Welcome"));
    server->route("/page", htmlReply("page"));
}

// The session is released first, while the server it talks to still exists.
void TestSiteCookies::cleanup() {
    session.reset();
    server.reset();
}

// The channel ends with this function, so whatever later requests carry must come from the
// session. It leaves two requests in the server's record, which is why callers look at the last
// one instead of an index.
void TestSiteCookies::signInAlice() {
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(
        ch.postForm(server->url("/signin"), QStringLiteral("userid=alice&pass=x"), QStringLiteral("alice")));
    // One wait covers both hops: without header events the channel signals once, at the end of the
    // whole exchange.
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(ch.responseCode(), 0);
    QCOMPARE(ch.replyText(), QStringLiteral("Welcome"));
}

void TestSiteCookies::signInCookieReachesTheRedirectsTarget() {
    TransferChannel ch(*session);
    // With header events on, a redirect reported as a reply of its own would add an entry to the
    // states compared below.
    ch.setHeaderEvents(true);
    QList<int> states;
    QList<int> statusAtHeaders;
    connect(&ch, &TransferChannel::stateChanged, &ch, [&](int state) {
        states << state;
        // The status is read inside the handler, since a check after the end would not show what
        // the channel held when the event came.
        if (state == TransferChannel::StateResponseReceived) statusAtHeaders << ch.httpStatus();
    });
    QVERIFY(
        ch.postForm(server->url("/signin"), QStringLiteral("userid=alice&pass=x"), QStringLiteral("alice")));
    // Waiting on the spy would return at the header event, before the body is complete, so the
    // wait is for the end of the exchange.
    QVERIFY(QTest::qWaitFor([&] { return !ch.stillExecuting(); }, kWaitMs));

    QCOMPARE(server->requests.size(), 2);
    QCOMPARE(server->requests[0].method, QByteArray("POST"));
    QVERIFY(!server->requests[0].hasHeader("Cookie"));
    // A 302 after a POST is followed with a GET, which now carries the cookie stored from the
    // redirect.
    QCOMPARE(server->requests[1].method, QByteArray("GET"));
    QCOMPARE(server->requests[1].target, QByteArray("/welcome"));
    QCOMPARE(server->requests[1].header("Cookie"), QByteArray("s=1"));
    // The reply is the welcome page's alone: the redirect's status and headers are not shown.
    QCOMPARE(states,
             QList<int>({TransferChannel::StateResponseReceived, TransferChannel::StateResponseCompleted}));
    QCOMPARE(statusAtHeaders, QList<int>({200}));
    QCOMPARE(ch.httpStatus(), 200);
    QVERIFY(ch.header("Location").isEmpty());
    QVERIFY(ch.header("Set-Cookie").isEmpty());
    QCOMPARE(names(session->cookiesOf(QStringLiteral("alice"))), QByteArrayList({"s=1"}));

    // The manager's own jar never took the cookie and takes none.
    QNetworkCookieJar* own = session->manager().cookieJar();
    QVERIFY(own != session->cookieJar(QStringLiteral("alice")));
    QVERIFY(own->cookiesForUrl(QUrl(server->url("/welcome"))).isEmpty());
    // A plain QNetworkCookieJar would accept this cookie and return true; false here and the empty
    // lookup after it show that the manager's jar refuses cookies.
    QVERIFY(!own->setCookiesFromUrl({QNetworkCookie("t", "2")}, QUrl(server->url("/"))));
    QVERIFY(own->cookiesForUrl(QUrl(server->url("/"))).isEmpty());
}

void TestSiteCookies::requestsCarryOnlyTheirUsersCookies_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("cookie"); // empty: no Cookie header at all
    QTest::newRow("the same user") << "alice" << QByteArray("s=1");
    // Stores are found by user name without regard to letter case.
    QTest::newRow("the user in other letter case") << "ALICE" << QByteArray("s=1");
    QTest::newRow("another user") << "bob" << QByteArray();
    // A request without a user gets no cookies, not those of the last user signed in.
    QTest::newRow("no user") << QString() << QByteArray();
}

void TestSiteCookies::requestsCarryOnlyTheirUsersCookies() {
    QFETCH(QString, user);
    QFETCH(QByteArray, cookie);
    signInAlice();
    // A GET and a POST are both tried, each on a new channel, because the two take different entry
    // points into the same cookie handling.
    for (const bool post : {false, true}) {
        TransferChannel ch(*session);
        QSignalSpy spy(&ch, &TransferChannel::stateChanged);
        QVERIFY(post ? ch.postForm(server->url("/page"), QStringLiteral("a=1"), user)
                     : ch.get(server->url("/page"), user));
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(ch.replyText(), QStringLiteral("page"));
        // The reference is taken anew in each round and read before another request can be added
        // to the list.
        const TinyHttpServer::Request& seen = server->requests.last();
        // Checking for the header itself tells an absent Cookie header from one sent with an empty
        // value.
        QCOMPARE(seen.hasHeader("Cookie"), !cookie.isEmpty());
        QCOMPARE(seen.header("Cookie"), cookie);
    }
    QVERIFY(session->manager().cookieJar()->cookiesForUrl(QUrl(server->url("/page"))).isEmpty());
}

void TestSiteCookies::clearingEmptiesOnlyThatUsersStore() {
    signInAlice();
    // The route is changed after alice has signed in, so bob's cookie has the same name but
    // another value, and a mixed-up store would show as s=1 against s=2.
    server->route("/signin", redirect(302, "/welcome", {"s=2"}));
    {
        TransferChannel ch(*session);
        QSignalSpy spy(&ch, &TransferChannel::stateChanged);
        QVERIFY(ch.postForm(server->url("/signin"), QStringLiteral("userid=bob"), QStringLiteral("bob")));
        QVERIFY(spy.wait(kWaitMs));
    }
    QCOMPARE(names(session->cookiesOf(QStringLiteral("bob"))), QByteArrayList({"s=2"}));

    // The name is spelled differently from the sign-in on purpose: clearing ignores letter case as
    // well.
    session->clearCookies(QStringLiteral("Alice"));
    QVERIFY(session->cookiesOf(QStringLiteral("alice")).isEmpty());
    QCOMPARE(names(session->cookiesOf(QStringLiteral("bob"))), QByteArrayList({"s=2"}));

    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/page"), QStringLiteral("alice")));
    QVERIFY(spy.wait(kWaitMs));
    QVERIFY(!server->requests.last().hasHeader("Cookie"));
    // The same channel now asks for another user: the store is chosen by the request, not fixed to
    // the channel.
    QVERIFY(ch.get(server->url("/page"), QStringLiteral("bob")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(server->requests.last().header("Cookie"), QByteArray("s=2"));
}

// The store grows hop by hop: /a is asked with nothing and sets a=1; /b is asked with a=1 and sets
// b=2 and a=3; /c is asked with a=3 and b=2 and adds c=4. A cookie replaces another only if name,
// domain and path agree, hence the same Path on both a cookies.
void TestSiteCookies::everyHopStoresItsCookiesBeforeTheNext() {
    server->route("/a", redirect(302, "/b", {"a=1; Path=/"}));
    // Two cookies in two headers, one of them replacing the first hop's.
    server->route("/b", redirect(303, server->url("/c").toLatin1(), {"b=2; Path=/", "a=3; Path=/"}));
    TinyHttpServer::Reply last = htmlReply("end");
    last.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("c=4; Path=/")));
    server->route("/c", last);

    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/a"), QStringLiteral("alice")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(ch.replyText(), QStringLiteral("end"));
    QCOMPARE(server->requests.size(), 3);
    QVERIFY(!server->requests[0].hasHeader("Cookie"));
    QCOMPARE(cookiePairs(server->requests[1].header("Cookie")), QByteArrayList({"a=1"}));
    QCOMPARE(cookiePairs(server->requests[2].header("Cookie")), QByteArrayList({"a=3", "b=2"}));
    QCOMPARE(names(session->cookiesOf(QStringLiteral("alice"))), QByteArrayList({"a=3", "b=2", "c=4"}));
}

void TestSiteCookies::redirectsAfterARequest_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("seen"); // the server's requests, "METHOD target body"
    QTest::addColumn<int>("code");

    // The location "done" is relative to /moved and so becomes /done. The GET entries end in a
    // space because the body after it is empty.
    const QByteArrayList postThenGet{"POST /moved a=1", "GET /done "};
    const QByteArrayList getTwice{"GET /moved ", "GET /done "};
    QTest::newRow("POST, 301") << true << 301 << postThenGet << 0;
    QTest::newRow("POST, 302") << true << 302 << postThenGet << 0;
    QTest::newRow("POST, 303") << true << 303 << postThenGet << 0;
    // A bid post is never sent twice: the exchange fails and nothing follows.
    QTest::newRow("POST, 307") << true << 307 << QByteArrayList{"POST /moved a=1"}
                               << InetError::RedirectFailed;
    QTest::newRow("POST, 308") << true << 308 << QByteArrayList{"POST /moved a=1"}
                               << InetError::RedirectFailed;
    QTest::newRow("GET, 302") << false << 302 << getTwice << 0;
    QTest::newRow("GET, 307") << false << 307 << getTwice << 0;
    QTest::newRow("GET, 308") << false << 308 << getTwice << 0;
}

void TestSiteCookies::redirectsAfterARequest() {
    QFETCH(bool, post);
    QFETCH(int, status);
    QFETCH(QByteArrayList, seen);
    QFETCH(int, code);
    server->route("/moved", redirect(status, "done"));
    // Echoing the method in the page lets the reply text show that the target was asked for with
    // GET.
    server->route("/done", [](const TinyHttpServer::Request& r) { return htmlReply("done " + r.method); });

    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(post ? ch.postForm(server->url("/moved"), QStringLiteral("a=1"), QStringLiteral("alice"))
                 : ch.get(server->url("/moved"), QStringLiteral("alice")));
    QVERIFY(spy.wait(kWaitMs));
    // A followed redirect sends no signal of its own, so even two requests give a count of one.
    QCOMPARE(spy.count(), 1);
    QByteArrayList requests;
    for (const TinyHttpServer::Request& r : server->requests)
        requests += r.method + ' ' + r.target + ' ' + r.body;
    QCOMPARE(requests, seen);
    QCOMPARE(ch.responseCode(), code);
    if (code == 0) {
        QCOMPARE(spy.at(0).at(0).toInt(), int(TransferChannel::StateResponseCompleted));
        QCOMPARE(ch.replyText(), QStringLiteral("done GET"));
        // The form's content type must not stay on the GET that replaces the POST.
        QVERIFY(!server->requests.last().hasHeader("Content-Type"));
    } else {
        QCOMPARE(spy.at(0).at(0).toInt(), int(TransferChannel::StateError));
        QVERIFY(ch.replyText().isEmpty());
        // A refused redirect is a failure, so its 307 or 308 is not shown as the status.
        QCOMPARE(ch.httpStatus(), 0);
    }
}

void TestSiteCookies::redirectsThatEndTheExchange_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("code");
    // left=10 counts down to left=0, which makes 11 requests with ten redirects between them. With
    // left=11 the eleventh request is left=1, whose answer is the eleventh redirect, and that one
    // is refused.
    QTest::newRow("ten redirects are followed") << "/hops?left=10" << 11 << 0;
    QTest::newRow("the eleventh is not") << "/hops?left=11" << 11 << InetError::RedirectFailed;
    // A loop is ended by the same limit of ten, so it too makes 11 requests.
    QTest::newRow("a loop") << "/loop" << 11 << InetError::RedirectFailed;
    // From here on the count is 1: the local server sees the first request, and the target either
    // is refused or fails elsewhere.
    QTest::newRow("to another scheme") << "/to?ftp://127.0.0.1/file" << 1 << InetError::RedirectFailed;
    QTest::newRow("to no host") << "/to?http://" << 1 << InetError::RedirectFailed;
    QTest::newRow("to a host that does not resolve")
        << "/to?http://nohost.invalid/x" << 1 << InetError::NameNotResolved;
    // Followed: the secure address is asked for, and nothing listens there.
    QTest::newRow("to https") << QStringLiteral("/to?https://127.0.0.1:%1/x").arg(closedPort()) << 1
                              << InetError::CannotConnect;
}

void TestSiteCookies::redirectsThatEndTheExchange() {
    QFETCH(QString, start);
    QFETCH(int, requests);
    QFETCH(int, code);
    server->route("/hops", [](const TinyHttpServer::Request& r) {
        // The number is whatever follows the equals sign, so "/hops?left=10" gives 10; at 0 the
        // page itself is served and the chain ends.
        const int left = r.target.mid(r.target.indexOf('=') + 1).toInt();
        return left > 0 ? redirect(302, "/hops?left=" + QByteArray::number(left - 1)) : htmlReply("arrived");
    });
    server->route("/loop", redirect(302, "/loop"));
    // The text after the first question mark becomes the Location, so a row picks its redirect
    // target through its start address.
    server->route("/to", [](const TinyHttpServer::Request& r) {
        return redirect(302, r.target.mid(r.target.indexOf('?') + 1));
    });

    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url(start), QStringLiteral("alice")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ch.responseCode(), code);
    QCOMPARE(server->requests.size(), requests);
    if (code == 0) QCOMPARE(ch.replyText(), QStringLiteral("arrived"));
}

void TestSiteCookies::redirectRule_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("to"); // empty: not followed
    // Resolving "c?y=2" replaces the last path segment b and drops the old query x=1.
    QTest::newRow("relative path") << "http://site.test/a/b?x=1" << false << 302 << QByteArray("c?y=2")
                                   << "http://site.test/a/c?y=2";
    QTest::newRow("absolute path") << "http://site.test/a/b" << true << 303 << QByteArray("/w")
                                   << "http://site.test/w";
    // A location starting with two slashes names a new host and keeps the scheme of the address it
    // came from.
    QTest::newRow("other host, same scheme")
        << "https://site.test/a" << false << 301 << QByteArray("//other.test/x") << "https://other.test/x";
    QTest::newRow("http to https") << "http://site.test/a" << true << 302 << QByteArray("https://site.test/b")
                                   << "https://site.test/b";
    QTest::newRow("https to https") << "https://site.test/a" << false << 307
                                    << QByteArray("HTTPS://site.test/b") << "https://site.test/b";
    // A step down from https to http is refused, while the step up above is followed.
    QTest::newRow("https to http") << "https://site.test/a" << false << 302
                                   << QByteArray("http://site.test/b") << QString();
    QTest::newRow("https to http, upper case")
        << "HTTPS://site.test/a" << false << 302 << QByteArray("HTTP://site.test/b") << QString();
    QTest::newRow("to another scheme")
        << "http://site.test/a" << false << 302 << QByteArray("file:///etc/passwd") << QString();
    // A location that is nothing but a space counts as no location at all, not as a relative
    // address.
    QTest::newRow("empty location") << "http://site.test/a" << false << 302 << QByteArray(" ") << QString();
    QTest::newRow("POST, 307") << "http://site.test/a" << true << 307 << QByteArray("/b") << QString();
    QTest::newRow("POST, 308") << "http://site.test/a" << true << 308 << QByteArray("/b") << QString();
    QTest::newRow("GET, 308") << "http://site.test/a" << false << 308 << QByteArray("/b")
                              << "http://site.test/b";
}

void TestSiteCookies::redirectRule() {
    QFETCH(QString, from);
    QFETCH(bool, post);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QString, to);
    // redirectHop is called on the class and gets all it needs as arguments, so hosts that don't
    // exist can be used freely.
    const NetworkExchange::RedirectHop hop = NetworkExchange::redirectHop(QUrl(from), post, status, location);
    QCOMPARE(hop.code, to.isEmpty() ? InetError::RedirectFailed : InetError::None);
    if (!to.isEmpty()) QCOMPARE(hop.url, QUrl(to));
}

void TestSiteCookies::cancelEndsALaterHop() {
    TinyHttpServer::Reply stall;
    stall.stall = true;
    server->route("/stall", stall);
    server->route("/away", redirect(302, "/stall", {"s=1"}));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/away"), QStringLiteral("alice")));
    // The second recorded request shows that the redirect was followed and that the stalled hop is
    // the one running when the cancel comes.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 2, kWaitMs);
    QVERIFY(ch.stillExecuting());
    ch.cancel();
    // No events run between the cancel and this check, so the signal is sent from within cancel().
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ch.responseCode(), InetError::OperationCancelled);
    // What the first hop stored stays.
    QCOMPARE(names(session->cookiesOf(QStringLiteral("alice"))), QByteArrayList({"s=1"}));
    QVERIFY(ch.get(server->url("/page"), QStringLiteral("alice")));
    QVERIFY(spy.wait(kWaitMs));
    // The count of two is the cancel and this completion; a late signal from the stalled hop would
    // raise it.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(ch.replyText(), QStringLiteral("page"));
    QCOMPARE(server->requests.last().header("Cookie"), QByteArray("s=1"));
}

QTEST_GUILESS_MAIN(TestSiteCookies)
#include "tst_sitecookies.moc"
