// The Connections page's Test end to end: the real dialog, the dial-up layer and NetworkManager
// (scripted, on a private bus) with a mobile profile beside a wired line.
#include "FakeNetworkManager.h"
#include "Settings.h"
#include "TestContext.h"
#include "platform/NmDialUp.h"
#include "settings/ui/SetupDialog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

class TestConnectionTestE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void testOnThePageConnects();
};

void TestConnectionTestE2E::testOnThePageConnects() {
    FakeNetworkManager nm(FakeNetworkManager::mobileBesideWired(
        QStringLiteral("stored-secret"),
        QJsonObject{{"Mobile", QJsonArray{QJsonObject{{"result", "ok"}, {"delayMs", 300}}}}}));
    QVERIFY(nm.started());
    QCOMPARE(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), nm.address());

    TestContext t;
    // Fake time stands still while a dial waits for NetworkManager, which answers in real time.
    t.clock.onTheWire = [&] { return t.ctx.connection.DialInProgress; };
    NmDialUp dialUp(t.pump, QDBusConnection::systemBus());
    t.ctx.ports.dialUp = &dialUp;
    WriteSetting(t.ctx, kAppName, "Options", "AutoDialType", "1");
    WriteSetting(t.ctx, kAppName, "DUN", "ConName", "Mobile");

    SetupDialog dialog(t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.tabStrip(), Qt::LeftButton, {}, dialog.tabStrip()->tabRect(1).center());
    // Opening stored the profile's values afresh, its password protected.
    const QString stored = ReadSetting(t.ctx, kAppName, "DUN", "Password", QString());
    QVERIFY(!stored.isEmpty() && !stored.contains("stored-secret"));

    auto* play = dialog.findChild<QPushButton*>("Play");
    QVERIFY(play && play->isEnabled());
    QCOMPARE(play->text(), QStringLiteral("Test"));
    QTest::mouseClick(play, Qt::LeftButton);
    auto* results = dialog.findChild<QPlainTextEdit*>("txtTestResults");
    const QString transcript = results->toPlainText();
    QVERIFY2(transcript.contains("Dialing: Mobile\nPlease wait............\n\nConnection Established!\n"),
             qPrintable(transcript));
    QVERIFY(transcript.endsWith("End Test.........\n"));
    QVERIFY(!transcript.contains("stored-secret"));
    QVERIFY(nm.calls().contains("deactivate Mobile"));
    QVERIFY(!nm.calls().contains("deactivate Wired"));
    QCOMPARE(nm.activeIds(), QStringList{"Wired"});
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

int main(int argc, char** argv) {
    const int served = FakeNetworkManager::serveIfAsked(argc, argv);
    if (served >= 0) return served;
    QApplication app(argc, argv);
    TestConnectionTestE2E tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_connectiontest_e2e.moc"
