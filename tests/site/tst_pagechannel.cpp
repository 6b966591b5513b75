/*
 * Checks the page channel, its leases and its refusals against a small HTTP server on the same
 * machine, with sockets and timers running in real time. A fetch is called like a plain function
 * but runs the event pump while it waits, so due timers fire inside it. Many of the tests rest on
 * that: a 10 ms timer watches the server until the outer request has arrived, switches itself off,
 * and then fetches, leases, yields or cancels in the middle of the outer wait. Results are
 * gathered in locals during the wait and checked once the outer fetch has returned.
 */
#include "PageChannelProbe.h"
#include "TestContext.h"
#include "TinyHttpServer.h"
#include "platform/NetworkSession.h"
#include "site/PageChannel.h"

#include <QTest>
#include <QThread>

namespace {
const QString kNoConnection = QStringLiteral("Error! No Internet Connection!");

// Binding to port 0 lets the system pick a free port, and closing the socket leaves that number
// with no listener, so a connection to it is refused at once instead of timing out.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Network waits run in real time: the fake clock follows the machine's.
struct ChannelFixture {
    ChannelFixture() {
        ExchangeLimits limits;
        // Short limits keep the failing rows quick: /stall ends after 300 ms rather than after a
        // timeout meant for real sites. The 64 KB cap is what the 100 KB page in endings() runs
        // into (102400 bytes against 65536).
        limits.transferTimeoutMs = 300;
        limits.exchangeLimitMs = 3000;
        limits.replyCapBytes = 64 * 1024;
        session.setLimits(limits);
        // Hosts ending in .invalid count as unresolvable by rule, so the result does not depend on
        // the resolver of the machine running the test.
        session.setUnresolvableHosts(
            [](const QString& host) { return host.endsWith(QLatin1String(".invalid")); });
        t.ctx.ports.clock = &clock;
        t.ctx.ports.pump = &pump;
        t.ctx.ports.network = &session;
        PageChannel::openChannels(t.ctx);
        TinyHttpServer::Reply held = htmlReply("outer page");
        // A held reply stays on the server until release() is called, and heldCount() tells when
        // the request has arrived. Tests use the pair to act at a moment when the outer exchange
        // is surely under way.
        held.hold = true;
        server.route("/held", held);
        TinyHttpServer::Reply stall;
        stall.stall = true;
        server.route("/stall", stall);
        server.route("/nested", htmlReply("nested page"));
    }
    Context& ctx() { return t.ctx; }
    ItemsState& items() { return t.ctx.items; }

    TestContext t;
    FakeClock clock{FakeClock::Time::Real};
    // The pump is built on the clock, so the clock has to stay declared before it: members are
    // initialised in the order of their declaration.
    EventPump pump{clock};
    NetworkSession session;
    TinyHttpServer server;
};
} // namespace

class TestPageChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void getFillsPageText();
    void postSendsTheForm();
    void endings_data();
    void endings();
    void aFailureLeavesDLBusyToItsOwner();
    void aRequesterFindingTheExchangeRunningFailsAtOnce();
    void aRequesterFindingAReplyNotYetTakenFailsAtOnce();
    void aNestedUserRestoresTheDLBusyItFound();
    void aReservationHandedBackDuringALeaseLeavesTheChannelFree();
    void aBidTakesTheChannelOnlyFromWorkThatYields_data();
    void aBidTakesTheChannelOnlyFromWorkThatYields();
    void aRunHoldsUpdatingFromItsDispatchToItsEnd();
    void cancelEndsTheWait();
    void withoutAChannelNothingIsAwaited();
    void busyGuard_data();
    void busyGuard();
    void bidChannelsShareTheSession();
    void openUrlReadsWholeAddresses();
};

// The page is 2500 letters and one byte above ASCII. One character must come out for each byte,
// 2501 in all, and the same text must be both returned and kept in PageText().
void TestPageChannel::getFillsPageText() {
    ChannelFixture f;
    QByteArray page;
    for (int i = 0; i < 2500; ++i)
        page += char('a' + i % 26);
    // Byte 0x80 is the euro sign (U+20AC) in Windows-1252 but a control character in Latin-1, so
    // it shows which of the two the page was decoded with.
    page += "\x80";
    f.server.route("/aw-cgi/eBayISAPI.dll", htmlReply(page));
    // An earlier page is put in place first, so a fetch that failed to replace the text would be
    // noticed.
    PageChannelProbe::holdPage(f.ctx(), QStringLiteral("old"));
    const QString text = PageChannel::fetch(
        f.ctx(), PageRequest(f.server.url("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1")));
    QCOMPARE(text.size(), 2501);
    QCOMPARE(text, QString::fromLatin1(page.left(2500)) + QChar(0x20AC));
    QCOMPARE(f.ctx().site().PageText(), text);
    QVERIFY(f.ctx().site().DLDone());
    QVERIFY(!f.ctx().site().DLBusy());
    QVERIFY(!f.ctx().site().PageExchangeOpen());
    QVERIFY(f.ctx().site().FetchEndTick() >= f.ctx().site().FetchStartTick());
    QVERIFY(f.ctx().site().FetchStartTick() > 0);
    QCOMPARE(f.server.requests.last().target,
             QByteArray("/aw-cgi/eBayISAPI.dll?MfcISAPICommand=ViewItem&item=1"));
}

// The route echoes the request body, so the text that comes back proves the form arrived
// unchanged. Giving PageRequest a second argument is what turns the request into a POST.
void TestPageChannel::postSendsTheForm() {
    ChannelFixture f;
    f.server.route("/aw-cgi/eBayISAPI.dll",
                   [](const TinyHttpServer::Request& r) { return htmlReply("Welcome to eBay " + r.body); });
    const QString text =
        PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/aw-cgi/eBayISAPI.dll"),
                                                QStringLiteral("MfcISAPICommand=SignInWelcome")));
    QCOMPARE(text, QStringLiteral("Welcome to eBay MfcISAPICommand=SignInWelcome"));
    QCOMPARE(f.server.requests.last().method, QByteArray("POST"));
    QCOMPARE(f.server.requests.last().header("Content-Type"),
             QByteArray("application/x-www-form-urlencoded"));
}

void TestPageChannel::endings_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("status");

    // The status text is set to "before" ahead of each fetch. Only a host that does not resolve
    // replaces it with the connection error; in the other rows the fetch must leave it alone, even
    // where it fails.
    QTest::newRow("host does not resolve") << "http://cgi.invalid/x" << QString() << kNoConnection;
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()) << QString() << "before";
    QTest::newRow("time-out") << "/stall" << QString() << "before";
    QTest::newRow("reply too large") << "/big" << QString() << "before";
    QTest::newRow("empty reply") << "/empty" << QString() << "before";
    // An HTTP error status is not a failure of the fetch: the 404's body is returned as the page,
    // unlike OpenURL, which returns nothing for one.
    QTest::newRow("error status is a page") << "/gone"
                                            << "<p>No such item</p>"
                                            << "before";
    // With no leading slash, "nowhere" is passed on as it stands instead of being joined to the
    // server's address, so the channel gets something it cannot request.
    QTest::newRow("unusable address") << "nowhere" << QString() << "before";
}

void TestPageChannel::endings() {
    QFETCH(QString, where);
    QFETCH(QString, page);
    QFETCH(QString, status);
    ChannelFixture f;
    f.server.route("/big", htmlReply(QByteArray(100 * 1024, 'x')));
    f.server.route("/empty", htmlReply(QByteArray()));
    f.server.route("/gone", htmlReply("<p>No such item</p>", 404));
    f.t.status.setText(QStringLiteral("before"));
    const QString text =
        PageChannel::fetch(f.ctx(), PageRequest(where.startsWith('/') ? f.server.url(where) : where));
    QCOMPARE(text, page);
    QCOMPARE(f.ctx().site().PageText(), page);
    QCOMPARE(f.t.status.text(), status);
    QVERIFY(!f.ctx().site().PageExchangeOpen());
    QVERIFY(!f.ctx().site().ITCUpdate()->stillExecuting());
}

// The lease is taken before the failing fetch. The failure must mark the exchange done yet leave
// DLBusy set, since that belongs to the lease holder; only release() clears it.
void TestPageChannel::aFailureLeavesDLBusyToItsOwner() {
    ChannelFixture f;
    PageChannel::Lease busy(f.ctx());
    QVERIFY(PageChannel::fetch(f.ctx(), PageRequest(QStringLiteral("http://signin.invalid/"))).isEmpty());
    QVERIFY(f.ctx().site().DLDone());
    QCOMPARE(f.t.status.text(), kNoConnection);
    QVERIFY(f.ctx().site().DLBusy());
    busy.release();
    QVERIFY(!f.ctx().site().DLBusy());
}

void TestPageChannel::aRequesterFindingTheExchangeRunningFailsAtOnce() {
    ChannelFixture f;
    // The starting values are ones the checks below reject, so the test also fails if the timer
    // never got to run its nested fetch.
    QString nestedResult = QStringLiteral("unset");
    bool nestedSawDone = true;
    int requestsSeen = 0;
    PumpTimer tick(f.pump, 10, [&] {
        if (f.server.heldCount() != 1) return;
        // Switched off before the nested fetch, so that the timer cannot fire again and repeat the
        // attempt.
        tick.setEnabled(false);
        requestsSeen = f.server.requests.size();
        nestedResult = PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/nested")));
        nestedSawDone = f.ctx().site().DLDone();
        // The variable first holds the count before the nested fetch and now the difference: 0
        // means the refused request never reached the server. DLDone() is still false at that
        // point because the outer exchange is running.
        requestsSeen = f.server.requests.size() - requestsSeen;
        // Without this the outer reply would stay held and the outer fetch would end in a time-out
        // rather than with its page.
        f.server.release();
    });
    tick.setEnabled(true);
    const QString outer = PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/held")));
    QCOMPARE(nestedResult, QString());
    QVERIFY(!nestedSawDone);
    QCOMPARE(requestsSeen, 0);
    QCOMPARE(outer, QStringLiteral("outer page"));
    QCOMPARE(f.ctx().site().PageText(), QStringLiteral("outer page"));
}

void TestPageChannel::aRequesterFindingAReplyNotYetTakenFailsAtOnce() {
    ChannelFixture f;
    f.server.route("/page", htmlReply("outer page"));
    // Runs right after the state handler, before the outer requester has woken up: the
    // moment a tick inside the wait would start a sign-in.
    QString nestedResult = QStringLiteral("unset");
    bool nestedTried = false;
    // Qt calls slots in the order they were connected, and the fixture opened the channels before
    // this one was added.
    QObject::connect(f.ctx().site().ITCUpdate(), &TransferChannel::stateChanged, [&] {
        // The flag is set before the nested fetch starts, so a state change raised during it, or a
        // later one, does not start another.
        if (std::exchange(nestedTried, true)) return;
        nestedResult = PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/nested")));
    });
    const QString outer = PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/page")));
    QCOMPARE(nestedResult, QString());
    QCOMPARE(outer, QStringLiteral("outer page"));
    QCOMPARE(f.server.requests.size(), 1);
}

void TestPageChannel::aNestedUserRestoresTheDLBusyItFound() {
    ChannelFixture f;
    bool busyInsideNested = false;
    bool busyAfterNested = false;
    PumpTimer tick(f.pump, 10, [&] {
        if (f.server.heldCount() != 1) return;
        tick.setEnabled(false);
        {
            // A sign-in before a bid, started inside the outer operation's wait.
            PageChannel::Lease nested(f.ctx());
            busyInsideNested = f.ctx().site().DLBusy();
            // The outer exchange is still running, so this fetch is refused and its result is not
            // looked at. What matters is the end of the nested lease at the closing brace, which
            // must put DLBusy back to the set state it found, not clear it.
            PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/nested")));
        }
        busyAfterNested = f.ctx().site().DLBusy();
        f.server.release();
    });
    tick.setEnabled(true);
    {
        PageChannel::Lease outer(f.ctx());
        QCOMPARE(PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/held"))),
                 QStringLiteral("outer page"));
        QVERIFY(f.ctx().site().DLBusy());
    }
    QVERIFY(busyInsideNested);
    QVERIFY(busyAfterNested);
    QVERIFY(!f.ctx().site().DLBusy());
}

// The final result reserved on a tick is handed back while a bid's sign-in holds its lease: once
// both are over the channel is free, whichever ended first.
void TestPageChannel::aReservationHandedBackDuringALeaseLeavesTheChannelFree() {
    TestContext t;
    PageChannel::reserve(t.ctx);
    {
        PageChannel::Lease signIn(t.ctx);
        // reserved() takes over the standing reservation rather than adding a hold of its own, so
        // this release gives the reservation up. The channel must still be busy on the next line
        // because of the sign-in's lease alone.
        PageChannel::Lease::reserved(t.ctx).release();
        QVERIFY(t.ctx.site().DLBusy());
    }
    QVERIFY(!t.ctx.site().DLBusy());
    // And with the reservation still held when the sign-in ends.
    PageChannel::reserve(t.ctx);
    { PageChannel::Lease signIn(t.ctx); }
    // The opposite order: the sign-in's lease has come and gone, and the reservation alone keeps
    // the channel busy until it is handed back.
    QVERIFY(t.ctx.site().DLBusy());
    PageChannel::Lease::reserved(t.ctx).release();
    QVERIFY(!t.ctx.site().DLBusy());
}

void TestPageChannel::aBidTakesTheChannelOnlyFromWorkThatYields_data() {
    QTest::addColumn<QString>("holder"); // what holds the channel while its page is on the way
    QTest::addColumn<bool>("taken");
    // The test reads the holder's words: a "yielding" start selects Yield::ToBids, and a "run"
    // ending selects a RunLease instead of a Lease.
    QTest::newRow("an add, a one-item refresh, a final result") << "yielding lease" << true;
    QTest::newRow("a run over many items") << "yielding run" << true;
    QTest::newRow("the clock's time page, the feedback") << "firm lease" << false;
    QTest::newRow("a run that does not yield") << "firm run" << false;
}

// A bid's sign-in, in the holder's wait, asks for the channel: work that yields has its exchange
// ended (its fetch comes back yielded, with no page) and the sign-in's exchange runs; other work
// keeps the channel and its page.
void TestPageChannel::aBidTakesTheChannelOnlyFromWorkThatYields() {
    QFETCH(QString, holder);
    QFETCH(bool, taken);
    ChannelFixture f;
    const PageChannel::Yield yield =
        holder.startsWith(QLatin1String("yielding")) ? PageChannel::Yield::ToBids : PageChannel::Yield::No;
    // Left empty until the timer has asked, so "never asked" differs from "asked and refused", and
    // a second firing finds it set and returns.
    std::optional<bool> took;
    QString signInPage;
    PumpTimer tick(f.pump, 10, [&] {
        if (f.server.heldCount() != 1 || took) return;
        tick.setEnabled(false);
        QCOMPARE(PageChannel::yieldsToBid(f.ctx()), taken);
        // yieldsToBid() above only answers the question; this call acts on it. Once it returns
        // true the holder's exchange is over, so the sign-in can lease and fetch at once, still
        // nested inside the holder's wait.
        took = PageChannel::yieldToBid(f.ctx());
        if (*took) {
            PageChannel::Lease signIn(f.ctx());
            signInPage = PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/nested")));
        }
        // In the firm rows this lets the holder's own page through. In the yielding rows the
        // holder's exchange has already been ended.
        f.server.release();
    });
    tick.setEnabled(true);
    PageChannel::Fetched outer;
    {
        // Just one of the two is filled, and either ends with this block, before the checks that
        // the channel is idle.
        std::optional<PageChannel::Lease> lease;
        std::optional<PageChannel::RunLease> run;
        if (holder.endsWith(QLatin1String("run")))
            run.emplace(f.ctx(), yield);
        else
            lease.emplace(f.ctx(), yield);
        outer = PageChannel::fetchPage(f.ctx(), PageRequest(f.server.url("/held")));
    }
    QCOMPARE(took, std::optional<bool>(taken));
    QCOMPARE(outer.yielded, taken);
    QCOMPARE(outer.page, taken ? QString() : QStringLiteral("outer page"));
    QCOMPARE(signInPage, taken ? QStringLiteral("nested page") : QString());
    QVERIFY(!f.ctx().site().DLBusy() && !f.ctx().site().Updating());
    QVERIFY(PageChannel::idle(f.ctx()));
}

void TestPageChannel::aRunHoldsUpdatingFromItsDispatchToItsEnd() {
    TestContext t;
    const PageChannel& channel = t.ctx.site();
    {
        PageChannel::RunLease run(t.ctx);
        // A run counts as busy without counting as leased: it sets Updating, while leased()
        // answers for page leases only.
        QVERIFY(channel.Updating() && PageChannel::busy(t.ctx) && !PageChannel::leased(t.ctx));
    }
    QVERIFY(!channel.Updating());
    // Dispatched on one tick and run on a later one: held in between, cleared by the run's end.
    PageChannel::reserveRun(t.ctx);
    QVERIFY(channel.Updating() && !PageChannel::mayDispatch(t.ctx));
    {
        PageChannel::RunLease run = PageChannel::RunLease::reserved(t.ctx);
        QVERIFY(channel.Updating());
        // The scheduler ends a run it stopped for a bid before the run has seen the stop.
        PageChannel::endRun(t.ctx);
        // endRun() clears Updating while the run object is still alive. The object's own end, at
        // the brace below, must then leave the flag clear.
        QVERIFY(!channel.Updating() && PageChannel::mayDispatch(t.ctx));
    }
    QVERIFY(!channel.Updating());
    PageChannel::RunLease run(t.ctx);
    // Releasing early clears the flag at once, without waiting for the object to go out of scope
    // at the end of the test.
    run.release();
    QVERIFY(!channel.Updating());
}

void TestPageChannel::cancelEndsTheWait() {
    ChannelFixture f;
    ExchangeLimits patient = f.session.limits();
    // The fixture's 300 ms would compete with the cancel. With 3000 ms the wait can be ended by
    // the cancel long before the time-out is due, and the response code below tells which of them
    // did it.
    patient.transferTimeoutMs = 3000;
    f.session.setLimits(patient);
    f.t.status.setText(QStringLiteral("before"));
    PumpTimer tick(f.pump, 10, [&] {
        // Cancels only once the server has seen the request, so an exchange really is on the wire.
        if (f.server.requests.isEmpty()) return;
        tick.setEnabled(false);
        PageChannel::cancel(f.ctx());
    });
    tick.setEnabled(true);
    QCOMPARE(PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/stall"))), QString());
    QVERIFY(f.ctx().site().DLDone());
    QCOMPARE(f.ctx().site().ITCUpdate()->responseCode(), InetError::OperationCancelled);
    QCOMPARE(f.t.status.text(), QStringLiteral("before"));
    PageChannel::cancel(f.ctx()); // nothing runs: nothing happens
    QVERIFY(!f.ctx().site().ITCUpdate()->stillExecuting());
}

// openChannels() is not called here, so there is nothing to fetch with. Both calls must return
// empty at once: the clock still reads 0, and the old page is not handed out as if it were a fresh
// one.
void TestPageChannel::withoutAChannelNothingIsAwaited() {
    TestContext t;
    PageChannelProbe::holdPage(t.ctx, QStringLiteral("old"));
    QCOMPARE(PageChannel::fetch(t.ctx, PageRequest(QStringLiteral("http://127.0.0.1:1/"))), QString());
    QCOMPARE(t.clock.monotonicMs(), 0);
    QCOMPARE(OpenURL(t.ctx, QStringLiteral("http://127.0.0.1:1/")), QString());
}

void TestPageChannel::busyGuard_data() {
    QTest::addColumn<bool>("dlBusy");
    QTest::addColumn<bool>("updating");
    QTest::addColumn<bool>("refused");
    QTest::newRow("idle") << false << false << false;
    QTest::newRow("page exchange") << true << false << true;
    QTest::newRow("run over many items") << false << true << true;
    QTest::newRow("both") << true << true << true;
}

void TestPageChannel::busyGuard() {
    QFETCH(bool, dlBusy);
    QFETCH(bool, updating);
    QFETCH(bool, refused);
    TestContext t;
    t.status.setText(QStringLiteral("before"));
    // Held in optionals at function level, so the lease and the run are still in force when
    // refuseWhileBusy() is asked.
    std::optional<PageChannel::Lease> lease;
    if (dlBusy) lease.emplace(t.ctx);
    std::optional<PageChannel::RunLease> run;
    if (updating) run.emplace(t.ctx);
    QCOMPARE(PageChannel::refuseWhileBusy(t.ctx), refused);
    QCOMPARE(t.status.text(),
             refused ? QStringLiteral("Busy, Download In Progress....") : QStringLiteral("before"));
}

void TestPageChannel::bidChannelsShareTheSession() {
    ChannelFixture f;
    TinyHttpServer::Reply signIn = htmlReply("Welcome to eBay");
    signIn.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("signin=yes; Path=/")));
    f.server.route("/signin", signIn);
    f.server.route("/bid", htmlReply("review"));
    // The sign-in request names no user, so it goes out as the current one, and the cookie it
    // brings lands in ann's session.
    f.ctx().settings.CurrentUser = QStringLiteral("ann");
    QVERIFY(!PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/signin"))).isEmpty());
    TransferChannel* bid = f.ctx().bidding.ITC3.get();
    QVERIFY(bid);
    // The current user's session holds on a bid channel for that user, and for nobody else.
    const auto cookieOf = [&](const QString& user) {
        // The failures return texts of their own. An empty result therefore means a request that
        // arrived without a cookie, not one that was never sent or never answered.
        if (!bid->get(f.server.url("/bid"), user)) return QByteArray("not sent");
        if (!f.pump.waitUntil([&] { return !bid->stillExecuting(); }, 5000)) return QByteArray("no reply");
        return f.server.requests.last().header("Cookie");
    };
    QCOMPARE(cookieOf(QStringLiteral("ann")), QByteArray("signin=yes"));
    QCOMPARE(bid->replyText(), QStringLiteral("review"));
    QCOMPARE(cookieOf(QStringLiteral("bob")), QByteArray());
    QCOMPARE(cookieOf(QString()), QByteArray());
    // A page for nobody carries no cookie either.
    QVERIFY(!PageChannel::fetch(f.ctx(), PageRequest(f.server.url("/bid")).asNobody()).isEmpty());
    QCOMPARE(f.server.requests.last().header("Cookie"), QByteArray());
}

void TestPageChannel::openUrlReadsWholeAddresses() {
    ChannelFixture f;
    f.server.route("/Updates/Tessaly%20Quillon%20II/VerNum.dat", htmlReply("2.05"));
    f.server.route("/Updates/missing", htmlReply("<h1>404</h1>", 404));
    QThread serverThread;
    // OpenURL blocks this thread until it has its answer. A server living here could not reply in
    // the meantime, so it is moved to a thread with an event loop of its own.
    f.server.moveToThread(&serverThread);
    serverThread.start();

    int ticks = 0;
    // A timer due every millisecond would fire if OpenURL ran the pump while waiting. The count of
    // 0 below shows that no tick runs inside it, unlike inside a page fetch.
    PumpTimer tick(f.pump, 1, [&] { ++ticks; });
    tick.setEnabled(true);
    QCOMPARE(OpenURL(f.ctx(), f.server.url("/Updates/Tessaly%20Quillon%20II/VerNum.dat")),
             QStringLiteral("2.05"));
    QCOMPARE(OpenURL(f.ctx(), f.server.url("/Updates/missing")), QString());
    QCOMPARE(OpenURL(f.ctx(), QStringLiteral("http://updates.invalid/VerNum.dat")), QString());
    QCOMPARE(ticks, 0);
    // OpenURL does not go through the page channel, so the channel's done flag is still unset
    // after three calls.
    QVERIFY(!f.ctx().site().DLDone());

    // A QObject can be moved only from the thread it lives in, so the move back is run on the
    // server's thread. The blocking call makes sure it is finished before that thread is told to
    // quit, and before the server is destroyed on this one.
    QMetaObject::invokeMethod(
        &f.server, [&] { f.server.moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}

// Runs the slots under a QCoreApplication without a GUI, which the sockets and the instance() call
// above need.
QTEST_GUILESS_MAIN(TestPageChannel)
#include "tst_pagechannel.moc"
