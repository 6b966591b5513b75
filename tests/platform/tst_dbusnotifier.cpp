// The notification layer against a fake notification service on a private session bus of its
// own (a dbus-daemon started for the test), never the desktop's bus.
#include "platform/DBusNotifier.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// A private bus: no service directories, so nothing is started on demand.
struct PrivateBus {
    PrivateBus() {
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                QFile::encodeName(dir.path()) +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(10'000)) return;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10'000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("tq-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tq-service"));
        daemon.terminate();
        daemon.waitForFinished(10'000);
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

// The service's side: what a desktop's notification daemon receives. It answers from a thread of
// its own, as a daemon answers from its own process while the caller blocks.
class FakeService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        QString icon;
        QString summary;
        QString body;
    };
    FakeService() {
        moveToThread(&thread_);
        thread_.start();
    }
    ~FakeService() override {
        thread_.quit();
        thread_.wait();
    }
    QList<Call> calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    QStringList capabilities;
    bool refuse = false;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no"));
            return 0;
        }
        QMutexLocker lock(&mutex_);
        calls_.append({app, icon, summary, body});
        return uint(calls_.size());
    }

private:
    mutable QMutex mutex_;
    QList<Call> calls_;
    QThread thread_;
};

} // namespace

class TestDBusNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noServiceIsNotAvailable();
    void aNotificationReachesTheService_data();
    void aNotificationReachesTheService();
    void aRefusalIsReported();
    void iconNames();
};

void TestDBusNotifier::noServiceIsNotAvailable() {
    PrivateBus bus;
    QVERIFY(!bus.address.isEmpty());
    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    QVERIFY(!notifier.available());
}

void TestDBusNotifier::aNotificationReachesTheService_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain service") << false << "Minimum Bid is <15.50> & more";
    QTest::newRow("markup service") << true << "Minimum Bid is &lt;15.50&gt; &amp; more";
}

void TestDBusNotifier::aNotificationReachesTheService() {
    QFETCH(bool, markup);
    QFETCH(QString, body);
    PrivateBus bus;
    QVERIFY(!bus.address.isEmpty());
    QDBusConnection serviceBus = bus.connect(QStringLiteral("tq-service"));
    FakeService service;
    if (markup) service.capabilities << QStringLiteral("body") << QStringLiteral("body-markup");
    QVERIFY(serviceBus.registerObject(QString::fromLatin1(DBusNotifier::kPath), &service,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QString::fromLatin1(DBusNotifier::kService)));

    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    QVERIFY(notifier.available());
    bool refused = false;
    notifier.notify(QStringLiteral("Bid Validation Failed - Item 5001"),
                    QStringLiteral("Minimum Bid is <15.50> & more"), Notifier::Icon::Error,
                    [&] { refused = true; });
    QTRY_COMPARE(service.calls().size(), 1);
    const FakeService::Call call = service.calls().first();
    QCOMPARE(call.app, QStringLiteral("Tessaly Quillon II"));
    QCOMPARE(call.icon, QStringLiteral("dialog-error"));
    QCOMPARE(call.summary, QStringLiteral("Bid Validation Failed - Item 5001"));
    QCOMPARE(call.body, body);
    QTest::qWait(50);
    QVERIFY(!refused);
}

void TestDBusNotifier::aRefusalIsReported() {
    PrivateBus bus;
    QVERIFY(!bus.address.isEmpty());
    QDBusConnection serviceBus = bus.connect(QStringLiteral("tq-service"));
    FakeService service;
    service.refuse = true;
    QVERIFY(serviceBus.registerObject(QString::fromLatin1(DBusNotifier::kPath), &service,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QString::fromLatin1(DBusNotifier::kService)));
    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    QVERIFY(notifier.available());
    int refused = 0;
    notifier.notify(QStringLiteral("Item Page Error"), QStringLiteral("Please check for valid item number!"),
                    Notifier::Icon::Error, [&] { ++refused; });
    QTRY_COMPARE(refused, 1);
}

void TestDBusNotifier::iconNames() {
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::Error), QStringLiteral("dialog-error"));
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::Warning), QStringLiteral("dialog-warning"));
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::Information), QStringLiteral("dialog-information"));
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::None), QString());
}

QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "tst_dbusnotifier.moc"
