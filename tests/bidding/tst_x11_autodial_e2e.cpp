#include "BidFixture.h"
#include "FakeNetworkManager.h"
#include "connection/AutoConnect.h"
#include "platform/NmDialUp.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QTest>

// An auto-dial bid end to end: the local site, the scheduler, the dial-up machine and
// NetworkManager (scripted, on a private bus) with a mobile profile beside a wired line.
class TestAutoDialE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialsBidsAndHangsUp();
};

void TestAutoDialE2E::dialsBidsAndHangsUp() {
    FakeNetworkManager nm(FakeNetworkManager::mobileBesideWired(
        QStringLiteral("stored"),
        QJsonObject{{"Mobile", QJsonArray{QJsonObject{{"result", "ok"}, {"delayMs", 300}}}}}));
    QVERIFY(nm.started());
    // The program's system bus is the private one.
    QCOMPARE(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), nm.address());

    BidFixture f;
    NmDialUp dialUp(f.pump, QDBusConnection::systemBus());
    f.ctx().ports.dialUp = &dialUp;
    AutoConnect::openTimers(f.ctx());
    ConnectionState& c = f.ctx().connection;
    // The scripted NetworkManager answers in real time: the fake clock waits for it as it waits
    // for the site.
    auto siteBusy = f.clock.onTheWire;
    f.clock.onTheWire = [siteBusy, &c] { return siteBusy() || c.DialInProgress; };
    c.DialType = 1;
    c.HangupMinutes = 1;
    auto dun = [&](const char* key, const QString& value) {
        WriteSetting(f.ctx(), QString::fromLatin1(kAppName), QStringLiteral("DUN"), QString::fromLatin1(key),
                     value);
    };
    dun("ConName", QStringLiteral("Mobile"));
    dun("Username", QStringLiteral("bid-user"));
    dun("Password", f.t.protector.protect("dial-secret"));
    dun("Phone", QStringLiteral("*99#"));
    QStringList statuses;
    QObject::connect(&f.t.status, &StatusLine::changed, [&](const QString& s) { statuses << s; });

    const int i = f.addArmed(QStringLiteral("7001"), 40, 10);
    f.item(i).AutoDial = 1;
    const qint64 end = f.site.auction(QStringLiteral("7001"))->endUtcMs;

    QVERIFY(f.runUntil([&] { return !f.site.requests(MockPage::BidPost).isEmpty(); }, 60'000));
    const MockRequest post = f.site.requests(MockPage::BidPost).first();
    QCOMPARE(post.value(QStringLiteral("item")), QStringLiteral("7001"));
    QVERIFY2(post.arrivalUtcMs >= end - 10'000 && post.arrivalUtcMs < end - 10'000 + 1500,
             qPrintable(QString::number(end - post.arrivalUtcMs)));
    QVERIFY2(c.DialConnected, qPrintable(f.logLines().join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                         statuses.join(QLatin1Char('|'))));
    QVERIFY(nm.activeIds().contains(QStringLiteral("Mobile")));

    // The countdown after the end, then only the mobile line goes down. The copy dials the
    // number stored in the profile, since the store's own number is not passed.
    QVERIFY(f.runUntil([&] { return !c.DialConnected; }, 120'000));
    QVERIFY(qAbs(f.now() - 4000 - (end + 60'000)) <= 2000);
    QVERIFY(statuses.contains(QStringLiteral("Warning! Auto Disconnect in 15 Seconds!")));
    QVERIFY(statuses.contains(QStringLiteral("Disconnecting!")));
    QCOMPARE(nm.activeIds(), QStringList{QStringLiteral("Wired")});
    const QStringList calls = nm.calls();
    QCOMPARE(calls.first(),
             QStringLiteral("add Mobile user=bid-user password=dial-secret number=*99# persist=volatile"));
    QVERIFY(calls.contains(QStringLiteral("deactivate Mobile")));
    QVERIFY(!calls.contains(QStringLiteral("deactivate Wired")));

    const QString log = f.logLines().join(QLatin1Char('\n'));
    for (const char* text :
         {" - Auto Dial Initiated", " - Dialing Mobile - Attempt # 1", "\nUser bidder\nItem #7001",
          " - Connection Established....", " - Auto Disconnected"})
        QVERIFY2(log.contains(QString::fromLatin1(text)), text);
    QVERIFY(log.indexOf(QLatin1String("Connection Established....")) <
                log.indexOf(QLatin1String("Bid Placed")) ||
            !log.contains(QLatin1String("Bid Placed")));
}

TQ_FAKE_NM_TEST_MAIN(TestAutoDialE2E)
#include "tst_x11_autodial_e2e.moc"
