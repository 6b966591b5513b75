// The toolbar's "Synchronize Clock" button on the real main window, against the local site whose
// clock runs 37 s ahead: the daytime path with the window held off while it asks, and the site
// path with Shift+Ctrl held for the correction report.
#include "LocalSite.h"
#include "Settings.h"
#include "bidding/ClockSync.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

class TestSetClockButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daytimePathFromTheButton();
    void correctionWithShiftCtrl();
};

namespace {
// The tray has to be declared before the window, whose constructor takes it. The site's time is
// worked out anew at each call, so it runs on, 37 s ahead of the system clock.
struct WindowSite : LocalSite {
    WindowSite() : window(ctx(), tray) {
        site.setNow([] { return QDateTime::currentMSecsSinceEpoch() + 37'000; });
        startDaytime();
        ctx().ports.mainWindow = &window;
        window.show();
    }
    // "0" selects the daytime path and "1" the site path.
    void timeSync(const char* value) {
        WriteSetting(ctx(), kAppName, QStringLiteral("Options"), QStringLiteral("TimeSync"),
                     QString::fromLatin1(value));
    }
    // Null when the window has no such action or the toolbar no widget for it, so callers check
    // before they click.
    QWidget* button() const {
        QAction* a = window.toolbarAction(QStringLiteral("SetClock"));
        return a ? window.findChild<QToolBar*>()->widgetForAction(a) : nullptr;
    }

    TrayIcon tray;
    MainWindow window;
};
} // namespace

void TestSetClockButton::daytimePathFromTheButton() {
    WindowSite s;
    s.timeSync("0");
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    QWidget* button = s.button();
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    // Set from inside the click, while the command is still asking; afterwards the window is on
    // again and the state could not be seen. Hence the connection is made before the click.
    bool inputOffWhileAsking = false;
    QObject::connect(&s.t.status, &StatusLine::changed, [&](const QString& text) {
        if (text.contains(QLatin1String("Connecting to Server")))
            inputOffWhileAsking = !s.window.centralWidget()->isEnabled() && !s.window.menuBar()->isEnabled();
    });

    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(inputOffWhileAsking);
    QVERIFY(s.window.centralWidget()->isEnabled());
    QVERIFY(s.window.menuBar()->isEnabled());
    // The offset is 37 s and one second is left for the reading: 37 and 38 pass, 36 and 39 do not.
    QVERIFY2(s.window.msgLab()->text().contains(QRegularExpression(
                 QStringLiteral("^Clock Set\\.\\.\\.\\.\\.\\. 3[78] Seconds Behind\\.\\.\\.\\.\\.\\.$"))),
             qPrintable(s.window.msgLab()->text()));
    QVERIFY(qAbs(s.clock.nowUtcMs() - s.site.nowUtcMs()) <= 1500);
}

void TestSetClockButton::correctionWithShiftCtrl() {
    WindowSite s;
    s.timeSync("1");
    // Keyboard input belongs to the active window, so being exposed is not enough here.
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QWidget* button = s.button();
    QVERIFY(button);
    // Shift and Ctrl held while the button is clicked.
    QTest::keyPress(&s.window, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    // The window has noted both keys, as 3, before the click, which carries the same modifiers.
    QCOMPARE(s.ctx().main.ShiftState, qint16(3));
    QTest::mouseClick(button, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(s.window.msgLab()->text(), QStringLiteral("Clock Set...... 0.000 Second Correction....."));
    QVERIFY(s.logText().contains(QStringLiteral(" - Clock Set - Time Server  0 - Change 0.000\r\n")));
    // Checks the clock itself, as a correction of 0.000 in the texts does not show that it was
    // set.
    QVERIFY(qAbs(s.clock.nowUtcMs() - s.site.nowUtcMs()) <= 1500);
}

// Real widgets need the full application object, unlike a test of plain logic.
QTEST_MAIN(TestSetClockButton)
#include "tst_setclockbutton.moc"
