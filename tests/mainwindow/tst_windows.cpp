/*
 * Checks the program's dialogs, tray icon, splash window, picture list, window handles and pointer
 * scaling with Qt Test, one test slot to a behaviour. The pump tests share a pattern: a FakeClock
 * sets what is due, an EventPump holds timers and idle jobs, and a PumpDriver runs them from
 * whichever Qt loop is active. Time in them moves only by advance(), after which the Qt loop must
 * turn before a handler can run. Each test builds its own objects, so none depends on another
 * having run.
 */
#include "FakeClock.h"
#include "ProgramInfo.h"
#include "TestContext.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/ui/SplashWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "platform/EventPump.h"
#include "platform/ui/PumpDriver.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/QtWindowPort.h"
#include "platform/ui/X11Pointer.h"
#include "ui/ImageList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageShowsPlainText_data();
    void messageShowsPlainText();
    void pumpTimersRunBetweenWaits();
    void aTickComesInsideALoopAHandlerOpened();
    void aJobForTheIdleLoopWaitsForTheWaitBelow();
    void aNoticeInsideAWaitDoesNotHoldIt();
    void filters_data();
    void filters();
    void archivedItemsPreselectsWebPages();
    void trayWithoutHost();
    void splashLabels();
    void splashHidesOnKeyOrClick_data();
    void splashHidesOnKeyOrClick();
    void imageListHasSixteen();
    void windowHandlesNameOurWidgets();
    void pointerScale();
};

namespace {
// What the open message box looked like, seen from inside its modal loop.
struct SeenBox {
    QString text, title;
    // These defaults differ from what the test expects, so a field that was never filled in cannot
    // pass by accident.
    Qt::TextFormat format = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
    bool onTop = false;
    bool found = false;
};
} // namespace

void TestWindows::messageShowsPlainText_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("systemModal");
    QTest::addColumn<QString>("shownTitle");
    // A null title must fall back to the one QtDialogs was constructed with.
    QTest::newRow("program title") << QString() << false << kProgramTitle;
    QTest::newRow("own title, system modal") << "Item Page Error" << true << "Item Page Error";
}

void TestWindows::messageShowsPlainText() {
    QFETCH(QString, title);
    QFETCH(bool, systemModal);
    QFETCH(QString, shownTitle);
    // A pump timer, driven from the Qt loop, finds the box and answers it: the driver also runs
    // inside a modal dialog's loop.
    FakeClock clock;
    // Clock, pump, driver and timer are each built on an earlier one, and C++ destroys them in
    // reverse, so keep this order.
    EventPump pump(clock);
    PumpDriver driver(pump);
    SeenBox seen;
    // Interval 0 makes the timer due although this test never advances the clock. The box's
    // properties are copied here because it is looked at only while message() is still blocked in
    // its loop.
    PumpTimer answer(pump, 0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            seen.found = true;
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.format = box->textFormat();
            seen.modality = box->windowModality();
            seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            // No is clicked while Yes is the default, so a result of No can only come from this
            // click.
            box->button(QMessageBox::No)->click();
        }
    });
    answer.setEnabled(true);
    // Everything that answers the box must be running before message() is called, as that call
    // returns only once there is an answer.
    driver.start();
    QtDialogs dialogs(kProgramTitle);
    Dialogs::Message m;
    m.text = QStringLiteral("<b>Outbid</b> &amp; <a href=x>here</a>");
    m.title = title;
    m.buttons = Dialogs::Buttons::YesNo;
    m.defaultButton = Dialogs::Answer::Yes;
    m.systemModal = systemModal;
    QCOMPARE(dialogs.message(m), Dialogs::Answer::No);
    QVERIFY(seen.found);
    QCOMPARE(seen.text, m.text);
    // Comparing the text alone would not do: text() gives back the markup source even when the box
    // renders it as rich text.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.title, shownTitle);
    // No window to stand in front of: every box is on top.
    QVERIFY(seen.onTop);
    if (systemModal) QCOMPARE(seen.modality, Qt::ApplicationModal);
}

void TestWindows::pumpTimersRunBetweenWaits() {
    FakeClock clock;
    EventPump pump(clock);
    int ticks = 0;
    PumpTimer timer(pump, 250, [&] { ++ticks; });
    timer.setEnabled(true);
    PumpDriver driver(pump);
    driver.start();
    QCoreApplication::processEvents();
    QCOMPARE(ticks, 0);
    // Exactly one interval: the timer is due at 250, not just after it.
    clock.advance(250);
    QTRY_COMPARE(ticks, 1);
    driver.stop();
    // A second interval falls due with the driver stopped, so turning the Qt loop must not fire
    // it.
    clock.advance(250);
    QCoreApplication::processEvents();
    QCOMPARE(ticks, 1);
}

void TestWindows::aTickComesInsideALoopAHandlerOpened() {
    // A handler the driver fired opens an event loop of its own (a dialog's): the other timer's
    // ticks come inside it, not only once the handler has returned.
    FakeClock clock;
    EventPump pump(clock);
    PumpDriver driver(pump);
    int ticks = 0;
    QEventLoop* inner = nullptr;
    PumpTimer other(pump, 100, [&] {
        ++ticks;
        if (inner) inner->quit();
    });
    other.setEnabled(true);
    bool gaveUp = false;
    PumpTimer opener(pump, 50, [&] {
        // The opener fires at 50 and moves the clock to 150, which makes the other timer, due at
        // 100, late before the inner loop starts. Its next tick would be due at 200 at the
        // earliest, hence the single tick expected below.
        clock.advance(100);
        QEventLoop loop;
        inner = &loop;
        // A real-time guard, since the fake clock cannot end the loop. With the loop as its
        // context, it is dropped if the loop goes away first.
        QTimer::singleShot(5000, &loop, [&] {
            gaveUp = true;
            loop.quit();
        });
        loop.exec();
        // The loop is local to this handler, so a later tick must not find a pointer to it.
        inner = nullptr;
    });
    opener.setSingleShot(true);
    opener.setEnabled(true);
    clock.advance(50);
    driver.start();
    // The 10 s limit is longer than the 5 s guard, so a stuck inner loop gives up first and shows
    // in gaveUp.
    QTRY_VERIFY_WITH_TIMEOUT(!opener.isEnabled() && opener.running() == 0, 10000);
    QVERIFY(!gaveUp);
    QCOMPARE(ticks, 1);
}

void TestWindows::aJobForTheIdleLoopWaitsForTheWaitBelow() {
    FakeClock clock;
    EventPump pump(clock);
    PumpDriver driver(pump);
    driver.start();
    QStringList order;
    pump.whenIdle([&] { order << QStringLiteral("at once"); });
    // The condition is true when first asked, so the wait ends at once, but the job queued inside
    // it must still be pending when waitUntil returns. Only the Qt loop, turned by QTRY_COMPARE,
    // brings it.
    pump.waitUntil(
        [&] {
            pump.whenIdle([&] { order << QStringLiteral("after the wait"); });
            return true;
        },
        100);
    QCOMPARE(order, QStringList({QStringLiteral("at once")}));
    QTRY_COMPARE(order, QStringList({QStringLiteral("at once"), QStringLiteral("after the wait")}));
}

void TestWindows::aNoticeInsideAWaitDoesNotHoldIt() {
    // Raised inside a wait, a box with only OK is shown and the wait goes on at once.
    QtDialogs dialogs(kProgramTitle);
    bool waiting = true;
    dialogs.setWaitBelow([&] { return waiting; });
    Dialogs::Message m;
    m.text = QStringLiteral("Password Not Read");
    // The answer is Ok although nobody has clicked; the box is still open and is looked up below.
    QCOMPARE(dialogs.message(m), Dialogs::Answer::Ok);
    QMessageBox* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown = box;
    QVERIFY(shown);
    QCOMPARE(shown->text(), m.text);
    QCOMPARE(shown->windowModality(), Qt::ApplicationModal);
    // QPointer turns null when the box is deleted, which shows that a closed notice does not
    // linger.
    QPointer<QMessageBox> gone(shown);
    shown->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!gone);
}

void TestWindows::filters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    // Descriptions and patterns alternate between pipes. A description that already names its
    // pattern is not given it twice.
    QTest::newRow("pipes") << "All Files (*.*)|*.*|Web Page (*.html)|*.html"
                           << "All Files (*.*);;Web Page (*.html)";
    // Here the description lacks the patterns, so they are added, with the semicolon turned into a
    // space.
    QTest::newRow("several patterns") << "Text|*.txt;*.csv"
                                      << "Text (*.txt *.csv)";
    QTest::newRow("qt form kept") << "Lists (*.txt)"
                                  << "Lists (*.txt)";
}

void TestWindows::filters() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(QtDialogs::qtFilter(filter), qt);
}

void TestWindows::archivedItemsPreselectsWebPages() {
    TestContext t;
    MnuSubArchivedItems_Click(t.ctx);
    QCOMPARE(t.dialogs.fileFilters.size(), 1);
    // The recorded filter is in pipe form, so it goes through qtFilter before preselected can
    // choose from it.
    QCOMPARE(QtDialogs::preselected(QtDialogs::qtFilter(t.dialogs.fileFilters.first())),
             QStringLiteral("Web Page (*.html)"));
}

void TestWindows::trayWithoutHost() {
    QVERIFY(!TrayIcon::hostAvailable()); // offscreen has no tray host
    TrayIcon tray;
    QSignalSpy left(&tray, &TrayIcon::leftClicked);
    tray.AddTrayIcon();
    QCOMPARE(tray.toolTip(), QStringLiteral("Tessaly Quillon"));
    tray.ModifyTrayIcon(QStringLiteral("Total Items=3, Category General=2"), QString(), 0, 4);
    QCOMPARE(tray.toolTip(), QStringLiteral("Total Items=3, Category General=2"));
    // A tip of 200 characters must be cut to exactly kTipChars.
    tray.ModifyTrayIcon(QString(200, u'x'), QString(), 0, 4);
    QCOMPARE(tray.toolTip().size(), TrayIcon::kTipChars);
    tray.ModifyTrayIcon(QStringLiteral("Please check for valid item number!"),
                        QStringLiteral("Item Page Error"), 3, 16);
    QCOMPARE(tray.lastBalloonTitle(), QStringLiteral("Item Page Error"));
    QCOMPARE(tray.toolTip().size(), TrayIcon::kTipChars); // a balloon leaves the tooltip
    tray.RemoveTrayIcon();
    QVERIFY(!tray.isAdded());
    QCOMPARE(left.count(), 0);
}

void TestWindows::splashLabels() {
    SplashWindow splash;
    QCOMPARE(splash.SplashLab(0)->text(), QStringLiteral("Version 2.0.0.09"));
    QVERIFY(!splash.SplashLab(1)->text().isEmpty());
    QCOMPARE(splash.SplashLab(0)->textFormat(), Qt::PlainText);
    for (int i = 0; i < 2; ++i) {
        QLabel* l = splash.SplashLab(i);
        // Centred to within a pixel, as the halving drops a remainder: a 101 wide label in a 400
        // wide frame gives 299 / 2 = 149, so 148 to 150 pass.
        QVERIFY(qAbs(l->x() - (splash.TitleFrame()->width() - l->width()) / 2) <= 1);
    }
    QVERIFY(splash.windowFlags().testFlag(Qt::Tool)); // no taskbar entry
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    // A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel.
    QCOMPARE(splash.width(), qRound(SplashWindow::kWidthTwips / (1440.0 / splash.logicalDpiX())));
}

void TestWindows::splashHidesOnKeyOrClick_data() {
    QTest::addColumn<bool>("key");
    QTest::newRow("key") << true;
    QTest::newRow("click on a label") << false;
}

void TestWindows::splashHidesOnKeyOrClick() {
    QFETCH(bool, key);
    SplashWindow splash;
    QSignalSpy exits(&splash, &SplashWindow::exitSplash);
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    // The label's geometry is relative to the title frame, so the frame's position is added to get
    // a point in the splash window.
    if (key)
        QTest::keyClick(&splash, Qt::Key_A);
    else
        QTest::mouseClick(&splash, Qt::LeftButton, {},
                          splash.SplashLab(1)->geometry().center() + splash.TitleFrame()->pos());
    QVERIFY(!splash.isVisible());
    QCOMPARE(exits.count(), 1);
}

void TestWindows::imageListHasSixteen() {
    for (int n = 1; n <= ImageList::kCount; ++n) {
        const QImage img = ImageList::Picture(n, 16).toImage();
        QCOMPARE(img.size(), QSize(16, 16));
        int painted = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                painted += qAlpha(img.pixel(x, y)) > 0;
        // More than 20 of the 256 pixels must show something, so a blank picture fails, with its
        // number as the message.
        QVERIFY2(painted > 20, qPrintable(QString::number(n)));
    }
    // Numbers run from 1; those just outside the range give a null pixmap.
    QVERIFY(ImageList::Picture(0).isNull());
    QVERIFY(ImageList::Picture(17).isNull());
    QVERIFY(ImageList::Picture(11).toImage() != ImageList::Picture(12).toImage());
}

void TestWindows::windowHandlesNameOurWidgets() {
    QtWindowPort port;
    // Without a parent and not on the stack, because the test deletes it midway to see what its
    // handle then names.
    auto* w = new QWidget;
    w->show();
    const WindowHandle h = QtWindowPort::handleOf(w);
    QCOMPARE(QtWindowPort::windowOf(h), w);
    port.setOnTop(h, -1);
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a widget when its window flags change, so the port has to show it again.
    QVERIFY(w->isVisible());
    port.setOnTop(h, 0);
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    delete w;
    QCOMPARE(QtWindowPort::windowOf(h), nullptr);
    port.setOnTop(h, -1); // a handle of a window that is gone names nothing
    port.setOnTop(0, -1);
}

void TestWindows::pointerScale() {
    QCOMPARE(X11Pointer::toPixels(1000, 65535), 1000);
    // 1000 * 1280 / 65535 is 19.53, and the fraction is dropped. Full scale is 65535, which the
    // line above maps to the whole 1000.
    QCOMPARE(X11Pointer::toPixels(1000, 1280), 19);
    QVERIFY(!X11Pointer::moveNearTopLeft()); // not on X11: nothing
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because a Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
