/*
 * Triggers the main window's Connect and Hangup actions and its Esc key, then checks what reaches
 * the scripted dialer, the status line and the log. Each test builds the fixture first, then the
 * tray icon and the window on the fixture's context, since the later ones refer to the earlier.
 * The connection type decides whether the actions are enabled, and the window applies it with a
 * delay, so tests wait for that state before they trigger anything.
 */
#include "DialFixture.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

// File > Connect and Hangup and the Esc key, on the real main window.
class TestConnectMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusFollowTheConnectionType_data();
    void menusFollowTheConnectionType();
    void connectAndHangupFromTheMenu();
    void escOnTheWindowCancels();
    void hangupWithNothingUp();
    void connectWithoutDialUpSaysWhy();
};

namespace {
// Compares the full text, mnemonic included, so renaming the menu or an action makes this return
// null. Some callers use the result without a check.
QAction* fileAction(MainWindow& w, const QString& text) {
    for (QAction* top : w.menuBar()->actions())
        if (top->menu() && top->text() == QLatin1String("&File"))
            for (QAction* a : top->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}
// A machine whose dial-up service is not there.
class NoDialUpService : public FakeDialUp {
public:
    using FakeDialUp::FakeDialUp;
    QString unavailableReason() override { return QStringLiteral("NetworkManager not running"); }
};
} // namespace

void TestConnectMenu::menusFollowTheConnectionType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("autodial") << 0 << true;
    QTest::newRow("dial-up entry") << 1 << true;
    // The one type that turns both actions off.
    QTest::newRow("DSL or cable") << 2 << false;
    QTest::newRow("macro") << 3 << true;
}

void TestConnectMenu::menusFollowTheConnectionType() {
    QFETCH(int, type);
    QFETCH(bool, enabled);
    DialFixture f;
    // Has to be stored before Form_Load, which takes the type from the settings. The other tests
    // set DialType directly and skip the load.
    f.option(QStringLiteral("AutoDialType"), QString::number(type));
    TrayIcon tray;
    MainWindow w(f.ctx(), tray);
    Main::Form_Load(f.ctx());
    QTRY_COMPARE(fileAction(w, QStringLiteral("Connect"))->isEnabled(), enabled);
    QTRY_COMPARE(fileAction(w, QStringLiteral("Hangup"))->isEnabled(), enabled);
}

void TestConnectMenu::connectAndHangupFromTheMenu() {
    DialFixture f;
    f.c().DialType = 1;
    // One dial that succeeds after 500 ms of fake time. The trigger returns after it has finished,
    // so the status can be checked at once.
    f.dial.dialScript = {{0, 500}};
    TrayIcon tray;
    MainWindow w(f.ctx(), tray);
    w.show();
    QAction* connect = fileAction(w, QStringLiteral("Connect"));
    QVERIFY(connect);
    QTRY_VERIFY(connect->isEnabled());
    connect->trigger();
    QCOMPARE(f.dial.calls, QStringList{QStringLiteral("dial Mobile user= password= phone=")});
    QCOMPARE(f.t.status.text(), QStringLiteral("Connection Established...."));
    fileAction(w, QStringLiteral("Hangup"))->trigger();
    QCOMPARE(f.dial.calls.last(), QStringLiteral("hangup"));
    QCOMPARE(f.t.status.text(), QStringLiteral("Hanging up...."));
}

void TestConnectMenu::escOnTheWindowCancels() {
    DialFixture f;
    TrayIcon tray;
    MainWindow w(f.ctx(), tray);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Busy flag and hangup timer are set by hand, so Esc is tested without a dial. It must both
    // raise the cancel flag and stop the timer.
    f.c().AutoDialBusy = true;
    AutoConnect::startHangupTimer(f.ctx());
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(f.c().DialCancel);
    QVERIFY(!f.c().HangupTimer->isEnabled());
    QCOMPARE(f.t.status.text(), QStringLiteral("Auto Disconnect Cancelled!"));
}

void TestConnectMenu::hangupWithNothingUp() {
    DialFixture f;
    f.c().DialType = 1;
    TrayIcon tray;
    MainWindow w(f.ctx(), tray);
    w.show();
    QAction* hangup = fileAction(w, QStringLiteral("Hangup"));
    QTRY_VERIFY(hangup->isEnabled());
    hangup->trigger();
    QCOMPARE(f.dial.calls, QStringList{QStringLiteral("hangup")});
    // Two messages follow each other: the status line keeps only the last one, so the first is
    // read from the recorded list. The dialer is asked to hang up even with no line up.
    QCOMPARE(f.statuses.first(), QStringLiteral("Hanging up...."));
    QCOMPARE(f.t.status.text(), QStringLiteral("No Connection to Hang Up...."));
}

// On line without the dial-up service: Connect says so as before, and the log says why.
void TestConnectMenu::connectWithoutDialUpSaysWhy() {
    DialFixture f;
    NoDialUpService dial(f.t.pump);
    f.ctx().ports.dialUp = &dial;
    f.c().DialType = 0;
    // Success in no time with the line already up. Connect accepts that as a connection, whereas
    // the page's default test calls the same result a failure.
    dial.autodialScript = {{0, 0, true}};
    TrayIcon tray;
    MainWindow w(f.ctx(), tray);
    w.show();
    QAction* connect = fileAction(w, QStringLiteral("Connect"));
    QTRY_VERIFY(connect->isEnabled());
    connect->trigger();
    QCOMPARE(f.t.status.text(), QStringLiteral("Connection Established...."));
    const QStringList log = f.log();
    // Only the last two entries count, and their order is part of the check: the result first,
    // then the reason.
    QCOMPARE(log.mid(log.size() - 2),
             (QStringList{QStringLiteral("Connection Established"),
                          QStringLiteral("Dial-up Not Available: NetworkManager not running")}));
}

// Needs the full application object, because real widgets are created.
QTEST_MAIN(TestConnectMenu)
#include "tst_connectmenu.moc"
