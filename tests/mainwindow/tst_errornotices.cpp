// An error that cost a bid stays until the user has seen it: on the real main window, where no
// tray host shows the icon, a failed post against the local site reaches a fake notification
// service (on a private bus) as a critical notification, and the status line's tooltip keeps
// the error's whole text, with its time, until the line is clicked.
#include "BidFixture.h"
#include "NotificationBus.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/DBusNotifier.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

struct Shown : BidFixture {
    Shown()
        : window(t.ctx, tray),
          notifier(QStringLiteral("Tessaly Quillon II"), bus.connect(QStringLiteral("tq-client"))) {
        offered = bus.offer(&service);
        ctx().ports.mainWindow = &window;
        ctx().ports.notifier = &notifier;
        window.show();
    }
    NotificationBus bus;
    FakeNotificationService service;
    bool offered = false;
    TrayIcon tray;
    MainWindow window;
    DBusNotifier notifier;
};

} // namespace

class TestErrorNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFailedBidStaysUntilSeen();
};

void TestErrorNotices::aFailedBidStaysUntilSeen() {
    Shown f;
    QVERIFY(f.offered);
    QVERIFY(f.notifier.available());
    const QString num = QStringLiteral("7001");
    f.addArmed(num, 15, 10);
    f.item(1).BidStatus = QStringLiteral("BidPending");
    QVERIFY(f.runUntil([&] { return f.item(1).BidStatus == QLatin1String("Bid Validated"); }, 5000));
    // The moment the error is kept: the tooltip gives it.
    qint64 keptAt = 0;
    QObject::connect(&f.t.status, &StatusLine::lastErrorChanged, [&] { keptAt = f.clock.nowUtcMs(); });
    QString error;
    QVERIFY2(f.site.setFaultRule(QStringLiteral("bid=status:500:<html>Internal Server Error</html>"), &error),
             qPrintable(error));
    QVERIFY(f.runUntil([&] { return f.item(1).BidLead == 0; }, 20'000));

    QTRY_COMPARE(f.service.calls().size(), 1);
    const FakeNotificationService::Call call = f.service.calls().first();
    QCOMPARE(call.summary, QStringLiteral("Bid Not Confirmed - Item 7001"));
    QVERIFY(call.body.startsWith(QStringLiteral("Error # 500 - Internal Server Error")));
    QCOMPARE(call.icon, QStringLiteral("dialog-error"));
    // Critical, never expiring: the service keeps it until the user dismisses it.
    QCOMPARE(call.urgency, 2);
    QCOMPARE(call.expireMs, 0);

    // The line shows what it can; its tooltip holds the whole error with its time, also after
    // later texts.
    QVERIFY(keptAt > 0);
    const TimeLocale& zone = f.t.timeLocale;
    const QString whole = zone.formatGeneralDateTime(zone.toLocal(keptAt)) + QStringLiteral(" - ") +
                          call.summary + QStringLiteral(" - ") + call.body;
    QLabel* line = f.window.msgLab();
    QCOMPARE(line->toolTip(), whole);
    f.t.status.setText(QStringLiteral("Validating Bid for User \"bidder\" - Item 7002"));
    QCOMPARE(line->toolTip(), whole);

    // Seen: a click on the line gives it back its own tooltip.
    QTest::mouseClick(line, Qt::LeftButton);
    QCOMPARE(line->toolTip(), QStringLiteral("Click to Change Categories"));
}

QTEST_MAIN(TestErrorNotices)
#include "tst_errornotices.moc"
