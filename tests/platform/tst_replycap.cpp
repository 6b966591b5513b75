// A reply is capped while it streams: Qt's network thread may not read far ahead of the program's
// thread while that thread is busy, so reading a capped reply costs at most a few times the cap
// however long the reply, chunked or not, to a GET or a POST, and an endless one ends as soon as
// it passes the cap. A compressed body is capped on the wire too: one of empty pieces without end,
// which decodes to nothing, ends once the bytes that came pass the cap.
#include "MockSite.h"
#include "Sanitizers.h"
#include "TinyHttpServer.h"
#include "platform/BodySink.h"
#include "platform/NetworkExchange.h"
#include "platform/NetworkSession.h"
#include "platform/TransferChannel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <unistd.h>

namespace {
constexpr qint64 kCap = 1024 * 1024;
// Past this the network stack plainly buffers without bound.
constexpr qint64 kRunawayBytes = 64 * 1024 * 1024;

// The process's resident memory now.
qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The server answers on a thread of its own, sending as fast as the program's side takes.
struct ServerThread {
    TinyHttpServer server;
    QThread thread;
    ServerThread() {
        server.moveToThread(&thread);
        thread.start();
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &server, [this] { server.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void route(const QByteArray& path, const TinyHttpServer::Reply& reply) {
        QMetaObject::invokeMethod(
            &server, [=, this] { server.route(path, reply); }, Qt::BlockingQueuedConnection);
    }
};
} // namespace

class TestReplyCap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cappedWhileItStreams_data();
    void cappedWhileItStreams();
    void emptyPiecesAreCappedOnTheWire_data();
    void emptyPiecesAreCappedOnTheWire();
    void siteTextIsCappedAtFourMegabytes_data();
    void siteTextIsCappedAtFourMegabytes();
};

void TestReplyCap::cappedWhileItStreams_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("post");
    QTest::addColumn<int>("code");
    QTest::newRow("endless, chunked") << "endless" << false << InetError::ReplyTooLarge;
    QTest::newRow("length over the cap") << "over" << false << InetError::ReplyTooLarge;
    QTest::newRow("just under the cap") << "under" << false << InetError::None;
    // Qt takes no read buffer set before a request with a body has started.
    QTest::newRow("a post's reply, endless") << "endless" << true << InetError::ReplyTooLarge;
    QTest::newRow("a post's reply, just under the cap") << "under" << true << InetError::None;
}

void TestReplyCap::cappedWhileItStreams() {
    QFETCH(QString, shape);
    QFETCH(bool, post);
    QFETCH(int, code);
    ServerThread server;
    TinyHttpServer::Reply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    if (shape == QLatin1String("endless"))
        reply.endless = true;
    else
        reply.body = QByteArray(shape == QLatin1String("over") ? 32 * kCap : kCap - 1, 'u');
    server.route("/page", reply);

    QNetworkAccessManager manager;
    ExchangeLimits limits;
    limits.transferTimeoutMs = 5000;
    limits.exchangeLimitMs = 30'000;
    limits.replyCapBytes = kCap;
    NetworkExchange exchange(manager, limits, {});
    QSignalSpy finished(&exchange, &NetworkExchange::finished);

    // Once the reply's headers are in, this thread is busy for a while, as the program's is while
    // it reads a page: the network stack meanwhile may take in no more than its read buffer.
    const qint64 before = residentBytes();
    qint64 during = before;
    connect(&exchange, &NetworkExchange::headersIn, this, [&] {
        const QDeadlineTimer busy(400);
        while (!busy.hasExpired() && server.server.endlessBytes() < kRunawayBytes)
            QThread::usleep(1000);
        during = residentBytes();
    });
    ExchangeRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/page").arg(server.server.port());
    request.post = post;
    request.body = "userid=me&pass=secret";
    QVERIFY(exchange.start(request));
    QVERIFY(finished.wait(20'000));

    QCOMPARE(exchange.result().code, code);
    if (kResidentMemoryTells)
        QVERIFY2(during - before <= 3 * kCap, qPrintable(QString::number(during - before)));
    QVERIFY2(server.server.endlessBytes() < kRunawayBytes,
             qPrintable(QString::number(server.server.endlessBytes())));
    if (code == InetError::None) {
        QVERIFY(exchange.result().replied);
        QCOMPARE(exchange.result().body, reply.body);
    } else {
        QVERIFY(exchange.result().body.isEmpty());
    }
    // An endless reply's connection goes with the exchange: the server sends no more.
    if (reply.endless) QVERIFY(QTest::qWaitFor([&] { return server.server.endlessRunning() == 0; }, 5000));
}

void TestReplyCap::emptyPiecesAreCappedOnTheWire_data() {
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<bool>("toSink");
    QTest::newRow("gzip members") << QByteArray("gzip") << MockSite::emptyGzipMember() << false;
    QTest::newRow("deflate blocks") << QByteArray("deflate") << MockSite::emptyDeflateBlock() << false;
    // A download's body goes to its sink, piece by piece: the wire bounds it the same.
    QTest::newRow("gzip members to a sink") << QByteArray("gzip") << MockSite::emptyGzipMember() << true;
    QTest::newRow("deflate blocks to a sink")
        << QByteArray("deflate") << MockSite::emptyDeflateBlock() << true;
}

void TestReplyCap::emptyPiecesAreCappedOnTheWire() {
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, piece);
    QFETCH(bool, toSink);
    ServerThread server;
    TinyHttpServer::Reply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    reply.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    reply.endless = true;
    // Sent again and again: pieces that decode to nothing, and never a body's end.
    while (reply.body.size() + piece.size() <= 16 * 1024)
        reply.body += piece;
    server.route("/empty", reply);

    QNetworkAccessManager manager;
    ExchangeLimits limits;
    limits.transferTimeoutMs = 5000;
    limits.exchangeLimitMs = 60'000;
    limits.replyCapBytes = kCap;
    QObject channel;
    qint64 decoded = 0;
    if (toSink)
        new BodySink(&channel, [&](const QByteArray& got) {
            decoded += got.size();
            return 0;
        });
    NetworkExchange exchange(manager, limits, {}, &channel);
    QSignalSpy finished(&exchange, &NetworkExchange::finished);
    ExchangeRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/empty").arg(server.server.port());
    QVERIFY(exchange.start(request));
    // Far sooner than the exchange limit, which alone ended it while only decoded bytes counted.
    QVERIFY(finished.wait(30'000));

    QCOMPARE(exchange.result().code, InetError::ReplyTooLarge);
    QCOMPARE(decoded, 0);
    QVERIFY2(server.server.endlessBytes() < kRunawayBytes,
             qPrintable(QString::number(server.server.endlessBytes())));
    QVERIFY(server.server.endlessBytes() > kCap);
    QVERIFY(QTest::qWaitFor([&] { return server.server.endlessRunning() == 0; }, 5000));
}

void TestReplyCap::siteTextIsCappedAtFourMegabytes_data() {
    QTest::addColumn<bool>("wholeUrl");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // A channel on the session's own limits (the version read, an image download) and the
    // blocking read of a whole address.
    QTest::newRow("channel, at the cap") << false << kSiteTextCapBytes << true;
    QTest::newRow("channel, over the cap") << false << kSiteTextCapBytes + 1 << false;
    QTest::newRow("whole address, at the cap") << true << kSiteTextCapBytes << true;
    QTest::newRow("whole address, over the cap") << true << kSiteTextCapBytes + 1 << false;
}

void TestReplyCap::siteTextIsCappedAtFourMegabytes() {
    QFETCH(bool, wholeUrl);
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QCOMPARE(kSiteTextCapBytes, 4LL * 1024 * 1024);
    ServerThread server;
    TinyHttpServer::Reply reply;
    reply.body = QByteArray(size, 'v');
    reply.noLength = true; // capped as it streams, not by its announced length
    server.route("/VerNum.dat", reply);
    NetworkSession session; // its limits as the program has them
    const QString url = QStringLiteral("http://127.0.0.1:%1/VerNum.dat").arg(server.server.port());
    ExchangeResult result;
    if (wholeUrl) {
        result = session.readWholeUrl(url).exchange;
    } else {
        TransferChannel channel(session);
        QVERIFY(channel.get(url));
        QVERIFY(QTest::qWaitFor([&] { return !channel.stillExecuting(); }, 20'000));
        result.code = channel.responseCode();
        result.body = channel.replyBytes();
    }
    QCOMPARE(result.code, read ? InetError::None : InetError::ReplyTooLarge);
    QCOMPARE(result.body.size(), read ? size : 0);
}

QTEST_GUILESS_MAIN(TestReplyCap)
#include "tst_replycap.moc"
