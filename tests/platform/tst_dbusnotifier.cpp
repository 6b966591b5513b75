// The notification layer against a fake notification service on a private session bus of its
// own (a dbus-daemon started for the test), never the desktop's bus.
#include "platform/DBusNotifier.h"

#include "NotificationBus.h"

#include <QTest>

// The slots that use a bus each start their own, so no service registered in one is seen by the
// next. Where a service is wanted it is registered before the notifier is made, and the test then
// waits on the event loop for calls and answers.
class TestDBusNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noServiceIsNotAvailable();
    void aNotificationReachesTheService_data();
    void aNotificationReachesTheService();
    void aRefusalIsReported();
    void errorsStayAndReplaceTheLastError();
    void iconNames();
};

void TestDBusNotifier::noServiceIsNotAvailable() {
    NotificationBus bus;
    // Without a bus the notifier would be unavailable for the wrong reason, and the check below
    // would prove nothing.
    QVERIFY(!bus.address.isEmpty());
    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    QVERIFY(!notifier.available());
}

// The same body is sent in both rows. Only a service that lists body-markup gets <, > and & as
// entities; to any other they would show up as literal &lt; and &amp;.
void TestDBusNotifier::aNotificationReachesTheService_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain service") << false << "Minimum Bid is <15.50> & more";
    QTest::newRow("markup service") << true << "Minimum Bid is &lt;15.50&gt; &amp; more";
}

void TestDBusNotifier::aNotificationReachesTheService() {
    QFETCH(bool, markup);
    QFETCH(QString, body);
    NotificationBus bus;
    QVERIFY(!bus.address.isEmpty());
    QDBusConnection serviceBus = bus.connect(QStringLiteral("tq-service"));
    FakeNotificationService service;
    if (markup) service.capabilities << QStringLiteral("body") << QStringLiteral("body-markup");
    // The object is registered before the name, so whoever finds the name on the bus also finds
    // the object to call. ExportAllSlots makes the fake's slots callable over the bus.
    QVERIFY(serviceBus.registerObject(QString::fromLatin1(DBusNotifier::kPath), &service,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QString::fromLatin1(DBusNotifier::kService)));

    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    QVERIFY(notifier.available());
    bool refused = false;
    notifier.notify(QStringLiteral("Bid Validation Failed - Item 5001"),
                    QStringLiteral("Minimum Bid is <15.50> & more"), Notifier::Icon::Error,
                    [&] { refused = true; });
    // The call arrives through the event loop, so QTRY_COMPARE keeps running it until the count is
    // 1 or the time is up.
    QTRY_COMPARE(service.calls().size(), 1);
    const FakeNotificationService::Call call = service.calls().first();
    QCOMPARE(call.app, QStringLiteral("Tessaly Quillon II"));
    QCOMPARE(call.icon, QStringLiteral("dialog-error"));
    QCOMPARE(call.summary, QStringLiteral("Bid Validation Failed - Item 5001"));
    QCOMPARE(call.body, body);
    // The service answers in order: once a later call's refusal is in, the first one's answer is.
    service.refuse = true;
    int laterRefused = 0;
    notifier.notify(QStringLiteral("Later"), QStringLiteral("Later"), Notifier::Icon::Information,
                    [&] { ++laterRefused; });
    QTRY_COMPARE(laterRefused, 1);
    // Checked only now, since straight after notify the flag would still be false even if a
    // refusal were on its way.
    QVERIFY(!refused);
}

void TestDBusNotifier::aRefusalIsReported() {
    NotificationBus bus;
    QVERIFY(!bus.address.isEmpty());
    QDBusConnection serviceBus = bus.connect(QStringLiteral("tq-service"));
    FakeNotificationService service;
    service.refuse = true;
    QVERIFY(serviceBus.registerObject(QString::fromLatin1(DBusNotifier::kPath), &service,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QString::fromLatin1(DBusNotifier::kService)));
    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    // A service that refuses notifications still counts as available; the refusal shows only in
    // the answer to a call.
    QVERIFY(notifier.available());
    int refused = 0;
    notifier.notify(QStringLiteral("Item Page Error"), QStringLiteral("Please check for valid item number!"),
                    Notifier::Icon::Error, [&] { ++refused; });
    QTRY_COMPARE(refused, 1);
}

// An error is critical and never expires; the next error takes its place, other kinds come
// beside it and go after the service's usual time.
void TestDBusNotifier::errorsStayAndReplaceTheLastError() {
    NotificationBus bus;
    QVERIFY(!bus.address.isEmpty());
    FakeNotificationService service;
    QVERIFY(bus.offer(&service));
    DBusNotifier notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client")));
    QVERIFY(notifier.available());
    notifier.notify(QStringLiteral("Bid Not Confirmed - Item 7001"), QStringLiteral("Error # 500"),
                    Notifier::Icon::Error, {});
    // The id comes with the service's answer, after notify has returned. Without this wait the
    // next error could be sent before there is an id to replace.
    QTRY_COMPARE(notifier.lastErrorId(), 1u);
    notifier.notify(QStringLiteral("Auction Item Added"), QStringLiteral("7002"), Notifier::Icon::Information,
                    {});
    QTRY_COMPARE(service.calls().size(), 2);
    notifier.notify(QStringLiteral("Bid Not Confirmed - Item 7003"), QStringLiteral("Error # 503"),
                    Notifier::Icon::Error, {});
    QTRY_COMPARE(service.calls().size(), 3);
    const QList<FakeNotificationService::Call> calls = service.calls();
    // In the desktop notification protocol urgency 2 is critical and 1 normal; an expiry of 0
    // means never and -1 leaves the time to the service; a replaced id of 0 asks for a new
    // notification.
    QCOMPARE(calls[0].urgency, 2);
    QCOMPARE(calls[0].expireMs, 0);
    QCOMPARE(calls[0].replacesId, 0u);
    QCOMPARE(calls[1].urgency, 1);
    QCOMPARE(calls[1].expireMs, -1);
    // An error's id is already held at this point, yet the information does not use it, so the
    // error stays on show.
    QCOMPARE(calls[1].replacesId, 0u);
    QCOMPARE(calls[2].urgency, 2);
    QCOMPARE(calls[2].expireMs, 0);
    // Replaces the first error, id 1, although the information was sent in between: only errors
    // move the remembered id.
    QCOMPARE(calls[2].replacesId, 1u);
}

void TestDBusNotifier::iconNames() {
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::Error), QStringLiteral("dialog-error"));
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::Warning), QStringLiteral("dialog-warning"));
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::Information), QStringLiteral("dialog-information"));
    // None gives an empty name and not one of the dialog icons.
    QCOMPARE(DBusNotifier::iconName(Notifier::Icon::None), QString());
}

// Runs with a QCoreApplication and no GUI: the event loop is needed for the D-Bus answers, a
// display is not.
QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "tst_dbusnotifier.moc"
