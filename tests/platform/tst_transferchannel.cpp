/*
 * Sends requests through TransferChannel, and in places through NetworkExchange or the session's
 * blocking read, to a local TinyHttpServer, and checks bodies, decoding, error codes, size caps,
 * time limits, cancelling and reuse. init() gives a test a new server and session with short
 * limits. The server answers on the events of the thread it lives in, normally the test's own, so
 * waits must keep events running. The blocking read runs none, so its tests move the server to
 * another thread first and bring it back before cleanup() destroys it.
 */
#include "MockSite.h"
#include "TinyHttpServer.h"
#include "platform/BodySink.h"
#include "platform/NetworkSession.h"
#include "platform/TransferChannel.h"

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {
// Above the 3000 ms exchange limit, so a limit that fires is seen as an error code and not as a
// wait that ran out.
constexpr int kWaitMs = 5000;

ExchangeLimits shortLimits() {
    ExchangeLimits l;
    // A stalled server is given up after 300 ms, well inside the 3000 ms for the exchange as a
    // whole.
    l.transferTimeoutMs = 300;
    l.exchangeLimitMs = 3000;
    // 65536 bytes, which the oversized bodies of 200 KB below exceed about three times.
    l.replyCapBytes = 64 * 1024;
    return l;
}

// A port on which nothing listens.
quint16 closedPort() {
    // The port number must be taken while the socket still listens, as serverPort() gives 0 after
    // close().
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}
} // namespace

class TestTransferChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void getDeliversTheReply();
    void bodySinkTakesTheBodyInsteadOfTheReply();
    void postSendsTheFormBody();
    void aPostBodyIsWipedOnceSentAndAtItsEnd_data();
    void aPostBodyIsWipedOnceSentAndAtItsEnd();
    void httpErrorStatusIsAReplyWithItsBody();
    void compressedRepliesAreDecoded_data();
    void compressedRepliesAreDecoded();
    void failures_data();
    void failures();
    void decodeBody_data();
    void decodeBody();
    void utf8ReplyIsDecodedAsDeclared();
    void aBusyChannelRefusesAndKeepsItsExchange();
    void cancelEndsTheExchangeAsAFailure();
    void aCancelledExchangeDoesNotEndTheNext();
    void chunksReadTheReplyInOrder();
    void headerEventComesFirstWhenAskedFor();
    void byteChunksReadTheBodyExactly();
    void payloadCapReplacesTheSessionCap();
    void unusableAddressesAreRefused_data();
    void unusableAddressesAreRefused();
    void channelsOfOneUserShareTheirCookies();
    void channelExchangeLimitBoundsTheExchange_data();
    void channelExchangeLimitBoundsTheExchange();
    void errorNumbers_data();
    void errorNumbers();
    void wholeUrlReadBlocksWithoutEvents();
    void wholeUrlReadFailures_data();
    void wholeUrlReadFailures();
    void wholeUrlReadFollowsRedirectsWithoutCookies();

private:
    // Declared before the session, the server is also destroyed after it.
    std::unique_ptr<TinyHttpServer> server;
    std::unique_ptr<NetworkSession> session;
};

void TestTransferChannel::init() {
    server = std::make_unique<TinyHttpServer>();
    session = std::make_unique<NetworkSession>();
    session->setLimits(shortLimits());
    // Names ending in .invalid are reserved and belong to no real host; the session is told to
    // treat them as unresolvable.
    session->setUnresolvableHosts(
        [](const QString& host) { return host.endsWith(QLatin1String(".invalid")); });
}

void TestTransferChannel::cleanup() {
    session.reset();
    server.reset();
}

void TestTransferChannel::getDeliversTheReply() {
    // The two raw bytes are é and € in Windows-1252. In Latin-1 the second would be a control
    // character, so the expected text tells the two readings apart.
    server->route("/page", htmlReply("caf\xe9 \x80 <b>ok</b>"));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/page?x=1")));
    // get() just starts the exchange; nothing can finish until events run in the wait below.
    QVERIFY(ch.stillExecuting());
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(TransferChannel::StateResponseCompleted));
    QVERIFY(!ch.stillExecuting());
    QCOMPARE(ch.replyText(), QString::fromUtf8("caf\u00e9 \u20ac <b>ok</b>"));
    QCOMPARE(ch.httpStatus(), 200);
    QCOMPARE(ch.responseCode(), 0);
    // The header is asked for in lower case to show that the letter case of its name doesn't
    // matter.
    QCOMPARE(ch.header("content-type"), QStringLiteral("text/html"));
    QCOMPARE(server->requests.size(), 1);
    QCOMPARE(server->requests[0].method, QByteArray("GET"));
    QCOMPARE(server->requests[0].target, QByteArray("/page?x=1"));
}

void TestTransferChannel::postSendsTheFormBody() {
    // The page repeats the body it received, so the reply shows that %20 went out as it was,
    // neither decoded nor encoded again.
    server->route("/form", [](const TinyHttpServer::Request& r) { return htmlReply("got " + r.body); });
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.postForm(server->url("/form"), QStringLiteral("MfcISAPICommand=SignInWelcome&userid=a%20b")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(ch.replyText(), QStringLiteral("got MfcISAPICommand=SignInWelcome&userid=a%20b"));
    QCOMPARE(server->requests[0].method, QByteArray("POST"));
    QCOMPARE(server->requests[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

// The rows cover a body that was sent and three that never reach a server: cancelled before events
// ran, no such host, and nothing listening.
void TestTransferChannel::aPostBodyIsWipedOnceSentAndAtItsEnd_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("cancelAtOnce");
    QTest::addColumn<int>("code");
    QTest::newRow("sent, answer held") << "/held" << false << int(InetError::None);
    QTest::newRow("cancelled before it went") << "/held" << true << int(InetError::OperationCancelled);
    QTest::newRow("host does not resolve")
        << "http://no-such-host.invalid/x" << false << int(InetError::NameNotResolved);
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()) << false
                                        << int(InetError::CannotConnect);
}

void TestTransferChannel::aPostBodyIsWipedOnceSentAndAtItsEnd() {
    // A sign-in body holds the password: its bytes, in every copy sharing them, are zeros once
    // the network stack has them, and when the exchange ends without them going.
    QFETCH(QString, where);
    QFETCH(bool, cancelAtOnce);
    QFETCH(int, code);
    TinyHttpServer::Reply held = htmlReply("welcome");
    // The held answer keeps the exchange running after the body has arrived, so the wipe can be
    // seen before the end.
    held.hold = true;
    server->route("/held", held);
    ExchangeRequest request;
    request.url = where.startsWith('/') ? server->url(where) : where;
    request.post = true;
    // Joined at run time, so the bytes lie in memory that can be overwritten, not in the program's
    // constants.
    request.body = QByteArray("userid=me&pass=") + QByteArray("hunter2");
    // This copy shares the request's bytes and is const, so reading it never detaches it. That
    // makes it a window on the very bytes that are to be wiped.
    const QByteArray seen = request.body;
    const QByteArray zeros(seen.size(), '\0');

    // The exchange is used directly, because the channel's postForm takes text and would leave the
    // test no copy sharing the body's bytes.
    NetworkExchange exchange(session->manager(), session->limits(), session->unresolvableHosts());
    QSignalSpy finished(&exchange, &NetworkExchange::finished);
    QVERIFY(exchange.start(request));
    if (cancelAtOnce) {
        exchange.abort(InetError::OperationCancelled);
    } else if (where == QLatin1String("/held")) {
        QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 1, kWaitMs);
        // The server got the real body, so the wipe came after the sending and not before.
        QCOMPARE(server->requests[0].body, QByteArray("userid=me&pass=hunter2"));
        QVERIFY(exchange.running());
        QCOMPARE(seen, zeros);
        server->release();
    }
    // An abort may already have sent the signal; waiting for another would then run into the
    // timeout, so the count is looked at first.
    QVERIFY(finished.count() == 1 || finished.wait(kWaitMs));
    QCOMPARE(exchange.result().code, code);
    QCOMPARE(seen, zeros);
}

// windowBits is zlib's own parameter: 31 writes a gzip wrapper, 15 a zlib one and -15 raw deflate
// data. 0 is this test's mark for an uncompressed body. "deflate" appears with and without the
// wrapper, since servers send both.
void TestTransferChannel::compressedRepliesAreDecoded_data() {
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("windowBits");
    QTest::addColumn<bool>("whole");
    QTest::newRow("gzip") << QByteArray("gzip") << 31 << true;
    QTest::newRow("x-gzip") << QByteArray("x-gzip") << 31 << true;
    QTest::newRow("deflate, wrapped") << QByteArray("deflate") << 15 << true;
    QTest::newRow("deflate, raw") << QByteArray("deflate") << -15 << true;
    QTest::newRow("identity") << QByteArray("identity") << 0 << true;
    QTest::newRow("gzip cut short") << QByteArray("gzip") << 31 << false;
    // The body is valid gzip, so the failure comes from the encoding's name and not from the data.
    QTest::newRow("an encoding not asked for") << QByteArray("br") << 31 << false;
}

void TestTransferChannel::compressedRepliesAreDecoded() {
    // Decoded here, as the bytes come: the request asks for the two it reads.
    QFETCH(QByteArray, encoding);
    QFETCH(int, windowBits);
    QFETCH(bool, whole);
    // The loop makes 52890 bytes: 14 fixed characters a line, plus 10890 digits for 0 to 2999.
    // That stays below the cap of 65536.
    QByteArray text;
    // Under the session's 64 KB cap once decoded.
    for (int i = 0; i < 3'000; ++i)
        text += "<p>line " + QByteArray::number(i) + "</p>\r\n";
    TinyHttpServer::Reply reply = htmlReply(windowBits ? MockSite::compressed(text, windowBits) : text);
    // A gzip stream ends with a 4-byte checksum and a 4-byte length. Dropping these 8 bytes leaves
    // the compressed data whole but unconfirmed, and that must count as a failure.
    if (QTest::currentDataTag() == QLatin1String("gzip cut short")) reply.body.chop(8);
    reply.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    server->route("/packed", reply);
    TransferChannel ch(*session);
    QVERIFY(ch.get(server->url("/packed")));
    QVERIFY(QTest::qWaitFor([&] { return !ch.stillExecuting(); }, kWaitMs));
    QCOMPARE(server->requests.size(), 1);
    QCOMPARE(server->requests[0].header("Accept-Encoding"), QByteArray("gzip, deflate"));
    if (whole) {
        QCOMPARE(ch.responseCode(), 0);
        QCOMPARE(ch.replyBytes(), text);
    } else {
        QCOMPARE(ch.responseCode(), InetError::DecodingFailed);
        // Text decoded before the error turned up must not be left as a reply.
        QVERIFY(ch.replyBytes().isEmpty());
    }
}

void TestTransferChannel::httpErrorStatusIsAReplyWithItsBody() {
    server->route("/gone", htmlReply("<h1>Not here</h1>", 404));
    server->route("/broken", htmlReply("oops", 500));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/gone")));
    QVERIFY(spy.wait(kWaitMs));
    // The exchange itself worked, so a 404 ends as completed; callers have to look at httpStatus()
    // to notice it.
    QCOMPARE(spy.last().at(0).toInt(), int(TransferChannel::StateResponseCompleted));
    QCOMPARE(ch.httpStatus(), 404);
    QCOMPARE(ch.replyText(), QStringLiteral("<h1>Not here</h1>"));
    QVERIFY(ch.get(server->url("/broken")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(ch.httpStatus(), 500);
    QCOMPARE(ch.replyText(), QStringLiteral("oops"));
}

// Rows starting with a slash are paths on the local server, the others complete addresses.
void TestTransferChannel::failures_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("code");

    QTest::newRow("host does not resolve") << "http://no-such-host.invalid/x" << InetError::NameNotResolved;
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()) << InetError::CannotConnect;
    // Ended by the 300 ms transfer timeout, as the server takes the request and sends nothing.
    QTest::newRow("server stalls") << "/stall" << InetError::Timeout;
    QTest::newRow("server hangs up") << "/drop" << InetError::ConnectionAborted;
    QTest::newRow("declared length over the cap") << "/big" << InetError::ReplyTooLarge;
    // Without a declared length the excess can't be known in advance; it shows while the body is
    // being received.
    QTest::newRow("streamed body over the cap") << "/stream" << InetError::ReplyTooLarge;
}

void TestTransferChannel::failures() {
    QFETCH(QString, where);
    QFETCH(int, code);
    TinyHttpServer::Reply stall;
    stall.stall = true;
    server->route("/stall", stall);
    TinyHttpServer::Reply drop;
    drop.drop = true;
    server->route("/drop", drop);
    server->route("/big", htmlReply(QByteArray(200 * 1024, 'x')));
    TinyHttpServer::Reply stream = htmlReply(QByteArray(200 * 1024, 'y'));
    // Leaves the length header out, so this body and the one above differ in how the cap has to be
    // applied.
    stream.noLength = true;
    server->route("/stream", stream);

    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(where.startsWith('/') ? server->url(where) : where));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(TransferChannel::StateError));
    QCOMPARE(ch.responseCode(), code);
    // Whatever part of the body arrived before the failure is not offered as a reply.
    QVERIFY(ch.replyText().isEmpty());
    QVERIFY(ch.replyBytes().isEmpty());
    QVERIFY(!ch.stillExecuting());
}

// The two characters are five bytes in UTF-8, C3 A9 E2 82 AC. Read one byte at a time as
// Windows-1252 they become five characters.
void TestTransferChannel::decodeBody_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    const QString utf = QString::fromUtf8("\u00e9\u20ac");
    // The body is "\u00e9\u20ac" in UTF-8; read as Windows-1252 each byte is one character.
    QTest::newRow("no header") << QByteArray() << QString::fromUtf8("\u00c3\u00a9\u00e2\u201a\u00ac");
    QTest::newRow("no charset") << QByteArray("text/html")
                                << QString::fromUtf8("\u00c3\u00a9\u00e2\u201a\u00ac");
    // Declared Latin-1 is read as Windows-1252 too: byte 82 becomes a low quotation mark instead
    // of a control character.
    QTest::newRow("latin-1 declared")
        << QByteArray("text/html; charset=ISO-8859-1") << QString::fromUtf8("\u00c3\u00a9\u00e2\u201a\u00ac");
    QTest::newRow("utf-8") << QByteArray("text/html; charset=utf-8") << utf;
    QTest::newRow("UTF8 quoted") << QByteArray("text/html;charset=\"UTF8\"") << utf;
    // The charset is found after another parameter, with a capital letter and with spaces around
    // the equals sign and at the end.
    QTest::newRow("among parameters") << QByteArray("text/html; q=1; Charset = UTF-8 ") << utf;
}

void TestTransferChannel::decodeBody() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    // decodeBody needs neither a channel nor an exchange, so header forms can be tried without a
    // server.
    QCOMPARE(TransferChannel::decodeBody(QString::fromUtf8("\u00e9\u20ac").toUtf8(), contentType), text);
}

void TestTransferChannel::utf8ReplyIsDecodedAsDeclared() {
    // Covers the way from the server's Content-Type header to the decoded text, where the table
    // above checks the decoding alone.
    server->route("/utf8", htmlReply(QString::fromUtf8("na\u00efve \u20ac").toUtf8(), 200, "UTF-8"));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/utf8")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(ch.replyText(), QString::fromUtf8("na\u00efve \u20ac"));
}

void TestTransferChannel::aBusyChannelRefusesAndKeepsItsExchange() {
    TinyHttpServer::Reply held = htmlReply("first");
    held.hold = true;
    server->route("/held", held);
    server->route("/other", htmlReply("second"));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/held")));
    // Waits until the server holds the first request, so the channel is surely busy when the
    // others are tried.
    QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 1, kWaitMs);
    QVERIFY(!ch.get(server->url("/other")));
    QVERIFY(!ch.postForm(server->url("/other"), QStringLiteral("a=1")));
    QVERIFY(ch.stillExecuting());
    server->release();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ch.replyText(), QStringLiteral("first"));
    // The refused calls left no trace: no signal, no request, and the first reply came through
    // unchanged.
    QCOMPARE(server->requests.size(), 1);
}

void TestTransferChannel::cancelEndsTheExchangeAsAFailure() {
    TinyHttpServer::Reply stall;
    stall.stall = true;
    server->route("/stall", stall);
    server->route("/page", htmlReply("after"));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    ch.cancel(); // nothing runs: nothing happens
    QCOMPARE(spy.count(), 0);
    QVERIFY(ch.get(server->url("/stall")));
    // The request has reached the server before the cancel, so a running exchange is cut off and
    // not one still waiting to start.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, kWaitMs);
    ch.cancel();
    // The signal comes from within cancel(), as no events have run since.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(TransferChannel::StateError));
    QCOMPARE(ch.responseCode(), InetError::OperationCancelled);
    QVERIFY(!ch.stillExecuting());
    QVERIFY(ch.get(server->url("/page")));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(ch.replyText(), QStringLiteral("after"));
}

void TestTransferChannel::aCancelledExchangeDoesNotEndTheNext() {
    // The channel starts one exchange again for each request: the failure that the cancelled
    // request's unresolvable host had on its way must not reach the request after it.
    server->route("/page", htmlReply("after"));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    // get() returns true although the host can't be resolved: that failure is reported later,
    // through events, and the cancel below comes before it.
    QVERIFY(ch.get(QStringLiteral("http://nohost.invalid/")));
    ch.cancel();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(ch.responseCode(), InetError::OperationCancelled);
    QVERIFY(ch.get(server->url("/page")));
    QVERIFY(spy.wait(kWaitMs));
    // One signal for the cancel and one for the second request. The old failure, if it got
    // through, would make a third or take the place of the completion.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), int(TransferChannel::StateResponseCompleted));
    QCOMPARE(ch.replyText(), QStringLiteral("after"));
    QCOMPARE(ch.responseCode(), 0);
}

void TestTransferChannel::chunksReadTheReplyInOrder() {
    QByteArray page;
    for (int i = 0; i < 2500; ++i)
        page += char('a' + i % 26);
    server->route("/page", htmlReply(page));
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    QVERIFY(ch.get(server->url("/page")));
    QVERIFY(spy.wait(kWaitMs));
    QList<int> sizes;
    QString all;
    // Each call moves on through the reply, and an empty chunk marks the end. The 2500 characters
    // come as 1024, 1024 and the remaining 452.
    for (QString chunk = ch.getChunk(1024); !chunk.isEmpty(); chunk = ch.getChunk(1024)) {
        sizes << chunk.size();
        all += chunk;
    }
    QCOMPARE(sizes, QList<int>({1024, 1024, 452}));
    QCOMPARE(all, QString::fromLatin1(page));
}

// Runs the same request without and with header events: without them the completion is the only
// signal.
void TestTransferChannel::headerEventComesFirstWhenAskedFor() {
    TinyHttpServer::Reply held = htmlReply("body");
    held.headers << qMakePair(QByteArray("X-Size"), QByteArray("4"));
    server->route("/file", held);
    for (const bool asked : {false, true}) {
        TransferChannel ch(*session);
        ch.setHeaderEvents(asked);
        QList<int> states;
        QString sizeAtHeaders;
        connect(&ch, &TransferChannel::stateChanged, &ch, [&](int state) {
            states << state;
            // The headers must be readable during the event itself, which is when a receiver could
            // decide what to do with the body.
            if (state == TransferChannel::StateResponseReceived) sizeAtHeaders = ch.header("x-size");
        });
        QVERIFY(ch.get(server->url("/file")));
        // With header events on, the first signal is not the end, so the wait looks at the
        // exchange and not at the spy's usual signal.
        QVERIFY(QTest::qWaitFor([&] { return !ch.stillExecuting(); }, kWaitMs));
        if (asked) {
            QCOMPARE(states, QList<int>({TransferChannel::StateResponseReceived,
                                         TransferChannel::StateResponseCompleted}));
            QCOMPARE(sizeAtHeaders, QStringLiteral("4"));
        } else {
            QCOMPARE(states, QList<int>({TransferChannel::StateResponseCompleted}));
        }
    }
}

void TestTransferChannel::byteChunksReadTheBodyExactly() {
    QByteArray file;
    // 2049 bytes are two full chunks and one byte more. They run through all 256 values, including
    // zero, so any text decoding or stop at a zero byte would show.
    for (int i = 0; i < 2049; ++i)
        file += char(i % 256);
    TinyHttpServer::Reply r;
    r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream"));
    r.body = file;
    server->route("/file", r);
    TransferChannel ch(*session);
    QVERIFY(ch.get(server->url("/file")));
    QVERIFY(QTest::qWaitFor([&] { return !ch.stillExecuting(); }, kWaitMs));
    QList<int> sizes;
    QByteArray all;
    for (QByteArray chunk = ch.getChunkBytes(1024); !chunk.isEmpty(); chunk = ch.getChunkBytes(1024)) {
        sizes << chunk.size();
        all += chunk;
    }
    QCOMPARE(sizes, QList<int>({1024, 1024, 1}));
    QCOMPARE(all, file);
}

// A file download's body goes to the sink as it arrives and is not kept; the sink's answer can
// end the exchange.
void TestTransferChannel::bodySinkTakesTheBodyInsteadOfTheReply() {
    // The pattern repeats after 251 bytes, which fits no power of two, so a piece lost, doubled or
    // swapped changes the comparison.
    QByteArray file;
    for (int i = 0; i < 300 * 1024; ++i)
        file += char(i % 251);
    TinyHttpServer::Reply r;
    r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream"));
    r.body = file;
    server->route("/file", r);
    // The sink's answer is the control: None lets the transfer go on, another code ends the
    // exchange with that code as its result.
    for (const int answer : {InetError::None, InetError::ReplyTooLarge}) {
        TransferChannel ch(*session);
        // Above the session's: the announced length is still held to the channel's cap.
        ch.setPayloadCap(1024 * 1024);
        QByteArray taken;
        new BodySink(&ch, [&](const QByteArray& piece) {
            taken += piece;
            return answer;
        });
        QVERIFY(ch.get(server->url("/file")));
        QVERIFY(QTest::qWaitFor([&] { return !ch.stillExecuting(); }, kWaitMs));
        // With a sink in place the channel keeps no body, whether the exchange succeeds or not.
        QVERIFY(ch.replyBytes().isEmpty());
        if (answer == InetError::None) {
            QCOMPARE(ch.responseCode(), 0);
            QCOMPARE(ch.httpStatus(), 200);
            QCOMPARE(taken, file);
        } else {
            QCOMPARE(ch.responseCode(), InetError::ReplyTooLarge);
            // The sink got at least one piece, so the exchange was ended by its answer and not by
            // a cap beforehand.
            QVERIFY(!taken.isEmpty());
        }
    }
}

void TestTransferChannel::payloadCapReplacesTheSessionCap() {
    // The session's cap is 64 KB; a file download's own cap may lie above it, or below.
    const QByteArray big(200 * 1024, 'x');
    server->route("/file", htmlReply(big));
    // 0 means no cap of the channel's own, so the session's 64 KB applies and 200 KB is too much.
    // 256 KB lets the body pass, and 100 KB refuses it although it is above the session's cap.
    for (const qint64 cap : {qint64(0), qint64(256 * 1024), qint64(100 * 1024)}) {
        TransferChannel ch(*session);
        ch.setPayloadCap(cap);
        QVERIFY(ch.get(server->url("/file")));
        QVERIFY(QTest::qWaitFor([&] { return !ch.stillExecuting(); }, kWaitMs));
        const bool fits = cap == 256 * 1024;
        QCOMPARE(ch.responseCode(), fits ? 0 : InetError::ReplyTooLarge);
        // Over the cap the reply is empty, not cut to the allowed size.
        QCOMPARE(ch.replyBytes().size(), fits ? big.size() : 0);
    }
}

void TestTransferChannel::unusableAddressesAreRefused_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::newRow("empty") << QString() << InetError::InvalidUrl;
    // A path alone is not completed from some earlier request; without a host it is refused.
    QTest::newRow("no host") << "/aw-cgi/eBayISAPI.dll" << InetError::InvalidUrl;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/file" << InetError::UnrecognizedScheme;
}

void TestTransferChannel::unusableAddressesAreRefused() {
    QFETCH(QString, url);
    QFETCH(int, code);
    TransferChannel ch(*session);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    // The refusal is the return value, with the reason ready in responseCode(). No signal follows,
    // so a caller waiting for one after false would wait in vain.
    QVERIFY(!ch.get(url));
    QCOMPARE(ch.responseCode(), code);
    QVERIFY(!ch.stillExecuting());
    QCOMPARE(spy.count(), 0);
}

void TestTransferChannel::channelsOfOneUserShareTheirCookies() {
    TinyHttpServer::Reply signIn = htmlReply("Welcome");
    signIn.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
    server->route("/signin", signIn);
    server->route("/bid", htmlReply("bid"));
    TransferChannel page(*session);
    TransferChannel bid(*session);
    TransferChannel other(*session);
    QSignalSpy pageSpy(&page, &TransferChannel::stateChanged);
    QSignalSpy bidSpy(&bid, &TransferChannel::stateChanged);
    QSignalSpy otherSpy(&other, &TransferChannel::stateChanged);
    QVERIFY(page.get(server->url("/signin"), QStringLiteral("alice")));
    QVERIFY(pageSpy.wait(kWaitMs));
    // Another channel and another spelling of the name still get the cookie stored for alice.
    QVERIFY(bid.get(server->url("/bid"), QStringLiteral("Alice")));
    QVERIFY(bidSpy.wait(kWaitMs));
    QCOMPARE(server->requests.last().header("Cookie"), QByteArray("session=abc"));
    QVERIFY(other.get(server->url("/bid"), QStringLiteral("bob")));
    QVERIFY(otherSpy.wait(kWaitMs));
    // bob asks for the same page on the same host, so the missing header is due to the user and
    // not to the address.
    QVERIFY(!server->requests.last().hasHeader("Cookie"));
}

// Two limits apply to an exchange and the shorter one wins, whichever side it comes from. The long
// one is ten minutes, far beyond the five-second waits.
void TestTransferChannel::channelExchangeLimitBoundsTheExchange_data() {
    QTest::addColumn<int>("sessionLimitMs");
    QTest::addColumn<int>("channelLimitMs");
    QTest::addColumn<QString>("where");
    // The waits below are far shorter than the long bound: only the short one can end them.
    QTest::newRow("channel's below the session's") << 600'000 << 200 << "/stall";
    QTest::newRow("session's below the channel's") << 200 << 600'000 << "/stall";
    // The stall is in the second hop, so the limit has to reach beyond the request it was started
    // with.
    QTest::newRow("channel's over a redirect's next hop") << 600'000 << 200 << "/away";
}

void TestTransferChannel::channelExchangeLimitBoundsTheExchange() {
    QFETCH(int, sessionLimitMs);
    QFETCH(int, channelLimitMs);
    QFETCH(QString, where);
    ExchangeLimits limits = shortLimits();
    // The usual 300 ms transfer timeout would end the stall with the same Timeout code, so it is
    // moved out of the way to leave the exchange limit alone in play.
    limits.transferTimeoutMs = 600'000;
    limits.exchangeLimitMs = sessionLimitMs;
    session->setLimits(limits);
    TinyHttpServer::Reply stall;
    stall.stall = true;
    server->route("/stall", stall);
    TinyHttpServer::Reply away = htmlReply("", 302);
    away.headers.append(qMakePair(QByteArray("Location"), QByteArray("/stall")));
    server->route("/away", away);

    TransferChannel ch(*session);
    ch.setExchangeLimitMs(channelLimitMs);
    QSignalSpy spy(&ch, &TransferChannel::stateChanged);
    // Kept for the channel's next exchanges.
    for (int round = 0; round < 2; ++round) {
        // The second round sets nothing again, so it passes only if the channel's limit outlives
        // the first exchange.
        QVERIFY(ch.get(server->url(where)));
        QVERIFY(spy.wait(kWaitMs));
        QCOMPARE(spy.last().at(0).toInt(), int(TransferChannel::StateError));
        QCOMPARE(ch.responseCode(), InetError::Timeout);
    }
    // Shows for the redirect row that the hop was really made before time ran out.
    QCOMPARE(server->requests.last().target, QByteArray("/stall"));
}

// The expected codes are written as plain numbers and not as InetError names, so a changed
// constant is caught here.
void TestTransferChannel::errorNumbers_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    using E = QNetworkReply::NetworkError;
    QTest::newRow("none") << int(E::NoError) << 0;
    QTest::newRow("host not found") << int(E::HostNotFoundError) << 12007;
    QTest::newRow("refused") << int(E::ConnectionRefusedError) << 12029;
    QTest::newRow("closed") << int(E::RemoteHostClosedError) << 12030;
    QTest::newRow("timeout") << int(E::TimeoutError) << 12002;
    QTest::newRow("cancelled") << int(E::OperationCanceledError) << 12017;
    QTest::newRow("network failure") << int(E::TemporaryNetworkFailureError) << 12031;
    QTest::newRow("tls") << int(E::SslHandshakeFailedError) << 12157;
    QTest::newRow("redirects") << int(E::TooManyRedirectsError) << 12156;
    // Stands for the network errors without a number of their own, which share this one.
    QTest::newRow("other") << int(E::ContentConflictError) << 12004;
}

void TestTransferChannel::errorNumbers() {
    QFETCH(int, error);
    QFETCH(int, code);
    QCOMPARE(InetError::fromNetworkError(QNetworkReply::NetworkError(error)), code);
}

void TestTransferChannel::wholeUrlReadBlocksWithoutEvents() {
    server->route("/VerNum.dat", htmlReply("2.1\xe9"));
    // The server answers on this thread's events, so serve it from a thread of its own.
    QThread serverThread;
    // An object can be moved to another thread only from the thread it lives in, so this is done
    // here, before the read blocks.
    server->moveToThread(&serverThread);
    serverThread.start();

    bool timerRan = false;
    // A zero timer fires as soon as this thread's event loop turns. If it is still unfired after
    // the read, the read blocked without running events, and no other handler could have run in
    // between.
    QTimer::singleShot(0, [&] { timerRan = true; });
    const UrlReadResult r = session->readWholeUrl(server->url("/VerNum.dat"));
    QVERIFY(!timerRan);
    QVERIFY(r.ok());
    QCOMPARE(r.text, QString::fromUtf8("2.1\u00e9"));

    // The server now lives in the other thread, so the move back must run there, and that thread's
    // event loop has to be still going for it. The blocking call returns once the move is done,
    // which makes it right to stop the thread next.
    QMetaObject::invokeMethod(
        server.get(), [&] { server->moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    // A QThread must have finished before it is destroyed at the end of this function; quit()
    // merely asks it to stop.
    serverThread.wait();
}

void TestTransferChannel::wholeUrlReadFailures_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    // The status is 0 when no reply came. A 404 is the opposite case, with code 0 and the status
    // set.
    QTest::addColumn<int>("status");
    QTest::newRow("does not resolve")
        << "http://updates.invalid/Updates/x" << InetError::NameNotResolved << 0;
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort())
                             << InetError::CannotConnect << 0;
    QTest::newRow("stalls") << "/stall" << InetError::Timeout << 0;
    QTest::newRow("missing") << "/missing" << 0 << 404;
}

void TestTransferChannel::wholeUrlReadFailures() {
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(int, status);
    TinyHttpServer::Reply stall;
    stall.stall = true;
    server->route("/stall", stall);
    // Needed for the rows that use the local server; the others leave it idle.
    QThread serverThread;
    server->moveToThread(&serverThread);
    serverThread.start();

    const UrlReadResult r = session->readWholeUrl(url.startsWith('/') ? server->url(url) : url);
    // ok() asks for more than a finished exchange: a 404 reply is not ok either, although its code
    // is 0.
    QVERIFY(!r.ok());
    QCOMPARE(r.exchange.code, code);
    QCOMPARE(r.exchange.httpStatus, status);

    QMetaObject::invokeMethod(
        server.get(), [&] { server->moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}

void TestTransferChannel::wholeUrlReadFollowsRedirectsWithoutCookies() {
    TinyHttpServer::Reply moved = htmlReply("", 302);
    // Path=/ covers the redirect's target, so a missing cookie on the second request can't be put
    // down to its path.
    moved.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("s=1; Path=/")));
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/Updates/VerNum.dat")));
    server->route("/VerNum.dat", moved);
    server->route("/Updates/VerNum.dat", htmlReply("2.2"));
    QThread serverThread;
    server->moveToThread(&serverThread);
    serverThread.start();

    // The result is kept and looked at after the server's thread has ended, when its list of
    // requests can be read from this thread without anything still adding to it.
    const UrlReadResult r = session->readWholeUrl(server->url("/VerNum.dat"));

    QMetaObject::invokeMethod(
        server.get(), [&] { server->moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    QVERIFY(r.ok());
    QCOMPARE(r.text, QStringLiteral("2.2"));
    QCOMPARE(server->requests.size(), 2);
    QVERIFY(!server->requests[1].hasHeader("Cookie"));
}

QTEST_GUILESS_MAIN(TestTransferChannel)
#include "tst_transferchannel.moc"
