/*
 * Drives the main window's key handler, layout calculation, tray icon and clock tooltip against
 * the fakes of a TestContext, so no real window is opened. A test sets fields of the context or
 * its fakes, calls the handler as the window would, then compares the state and the calls that the
 * fakes recorded. The tests with a _data slot run once per row, and those that need a context
 * build a new one each time, so no state passes from one row to the next. Layout results are in
 * twips while work areas are given in pixels, at 15 twips to the pixel.
 */
#include "TestContext.h"
#include "connection/AutoConnect.h"
#include "items/Categories.h"
#include "items/RemainingTime.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainLayout.h"
#include "site/PageChannel.h"

#include <QTest>

namespace {

// The settings are stored under this name, and the code under test has to read the same one, or
// the values preset here would go unseen.
const QString kApp = QStringLiteral("TQRev12");

// Leaves "General" as the current category with "Closed Items" after it. The settings must be
// written before the menu is loaded, because the menu is built from them.
void addCategories(TestContext& t) {
    t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    t.settings.setValue(kApp, QStringLiteral("Categories"), QStringLiteral("Closed Items"),
                        QStringLiteral("0"));
    Load_Categories_Menu(t.ctx);
}

} // namespace

// Qt Test runs a slot named with _data first and then calls its partner once for each row. The
// class has no fields, so the order of the slots does not matter.
class TestMainKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyTable_data();
    void keyTable();
    void updateToggle_data();
    void updateToggle();
    void compactLayout();
    void largeLayout_data();
    void largeLayout();
    void layoutSwitch();
    void trayTooltip();
    void restorePlacement_data();
    void restorePlacement();
    void trayClicks();
    void minimiseIntoTheTray_data();
    void minimiseIntoTheTray();
    void clockTooltip();
};

// The values of a row are matched to the columns by position, so a new column needs a value at the
// same place in each row.
void TestMainKeys::keyTable_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("logShown");
    QTest::addColumn<bool>("dialing");
    QTest::addColumn<bool>("hangupCounting");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("logShownAfter");
    QTest::addColumn<bool>("dialCancel");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<int>("category");

    // Must be the text that keyTable puts into the status bar before the key. A row that expects
    // it proves that the key wrote no message.
    const QString keep = QStringLiteral("before");
    const QString busy = QStringLiteral("Busy, Download In Progress....");
    // key, busy, log shown, dialing, hang-up counting -> status, log shown, DialCancel, large, Sound,
    // category
    QTest::newRow("Esc idle") << 27 << false << false << false << false << keep << false << false << false
                              << "" << 0;
    // While dialing, Esc only raises DialCancel. The status text stays, so a message about the
    // cancelled call is not expected from the key itself.
    QTest::newRow("Esc while dialing")
        << 27 << false << false << true << false << keep << false << true << false << "" << 0;
    // One Esc does both jobs: it closes the log and stops the hang-up countdown. The countdown's
    // message is the one left in the status bar, where closing the log alone leaves it empty.
    QTest::newRow("Esc with log and hang-up")
        << 27 << false << true << false << true << "Auto Disconnect Cancelled!" << false << false << false
        << "" << 0;
    QTest::newRow("Enter closes the log")
        << 13 << false << true << false << false << "" << false << false << false << "" << 0;
    QTest::newRow("Space closes the log")
        << 32 << false << true << false << false << "" << false << false << false << "" << 0;
    QTest::newRow("letter keeps the log")
        << 65 << false << true << false << false << keep << true << false << false << "" << 0;
    // The busy check comes before the check for a selected item: there are no items here either,
    // yet the busy text is shown.
    QTest::newRow("Delete while busy")
        << 46 << true << false << false << false << busy << false << false << false << "" << 0;
    QTest::newRow("Delete idle, no items")
        << 46 << false << false << false << false << "No Item Selected! Can't Delete Item...." << false
        << false << false << "" << 0;
    // The context starts on "General", so one F7 makes "Closed Items" current. The next row shows
    // that a running download blocks the same step.
    QTest::newRow("F7 next category")
        << 118 << false << false << false << false << keep << false << false << false << "" << 1;
    QTest::newRow("F7 while busy") << 118 << true << false << false << false << busy << false << false
                                   << false << "" << 0;
    QTest::newRow("F8 large layout") << 119 << false << false << false << false << keep << false << false
                                     << true << "" << 0;
    // Sound has no stored value at first, which counts as off, so the first press stores "1".
    QTest::newRow("F9 sound on") << 120 << false << false << false << false << "Sound is On...." << false
                                 << false << false << "1" << 0;
    QTest::newRow("F12 nothing") << 123 << false << false << false << false << keep << false << false << false
                                 << "" << 0;
}

// Sets up the state of one row, sends a single key without modifiers and checks everything the key
// could have changed, so that a side effect on a neighbouring field fails as well.
void TestMainKeys::keyTable() {
    QFETCH(int, key);
    QFETCH(bool, busy);
    QFETCH(bool, logShown);
    QFETCH(bool, dialing);
    QFETCH(bool, hangupCounting);
    QFETCH(QString, status);
    QFETCH(bool, logShownAfter);
    QFETCH(bool, dialCancel);
    QFETCH(bool, large);
    QFETCH(QString, sound);
    QFETCH(int, category);

    TestContext t;
    addCategories(t);
    // A held lease is what makes the program busy. It lives to the end of the function, and as it
    // is declared after the context it is released before the context goes.
    std::optional<PageChannel::Lease> lease;
    if (busy) lease.emplace(t.ctx);
    t.mainWindow.opLogShown = logShown;
    t.ctx.connection.AutoDialBusy = dialing;
    // HangupTimer is used through its pointer on the next line, so the timers have to be opened
    // first.
    AutoConnect::openTimers(t.ctx);
    t.ctx.connection.HangupTimer->setEnabled(hangupCounting);
    // Set in every row, so that the last check shows the key itself cleared it.
    t.ctx.items.SoundPlaying = true;
    t.status.setText(QStringLiteral("before"));

    Main::Form_KeyDown(t.ctx, key, 0);

    QCOMPARE(t.status.text(), status);
    QCOMPARE(t.mainWindow.opLogShown, logShownAfter);
    QCOMPARE(t.ctx.connection.DialCancel, dialCancel);
    // In the Esc row this proves that the countdown was stopped; in the others, where it was off,
    // that the key did not start it.
    QVERIFY(!t.ctx.connection.HangupTimer->isEnabled());
    QCOMPARE(t.ctx.main.LayoutLarge, large);
    // A missing value is read as an empty string here, which is what the rows that do not touch
    // the sound expect.
    QCOMPARE(t.settings.value(kApp, QStringLiteral("Options"), QStringLiteral("Sound")).value_or(QString()),
             sound);
    // 0: the category stays, 1: the next one is current.
    QCOMPARE(CurrentCategoryName(t.ctx),
             category == 0 ? QStringLiteral("General") : QStringLiteral("Closed Items"));
    // Every key stops a repeated sound.
    QVERIFY(!t.ctx.items.SoundPlaying);
}

// The modifier state is a sum: 1 for Shift, 2 for Ctrl, 4 for Alt. Without a modifier F6 switches
// between the stored Refresh time and off; with one it adjusts the minutes: Shift adds 1, Ctrl 5,
// both together 10, Alt nothing.
void TestMainKeys::updateToggle_data() {
    QTest::addColumn<int>("startMinutes");
    QTest::addColumn<int>("startCountdown");
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<QList<int>>("shifts"); // one F6 per entry, with that modifier state
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("countdown");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("beeps");

    QTest::newRow("F6 on") << 0 << 0 << "60" << QList<int>{0} << 60 << 3600 << "Auto Update is On..." << 0;
    QTest::newRow("F6 twice") << 0 << 0 << "60" << QList<int>{0, 0} << 0 << 0 << "Auto Update is Off..." << 0;
    // A Refresh of 0 cannot start the update: the minutes stay 0, and the user gets a message and
    // one beep.
    QTest::newRow("F6 with Refresh 0")
        << 0 << 0 << "0" << QList<int>{0} << 0 << 0 << "Error! Preset Update Time Is Set To Zero!" << 1;
    // 5000 minutes are cut to a day: 1440 minutes, which is 86400 seconds of countdown.
    QTest::newRow("F6 with Refresh above a day")
        << 0 << 0 << "5000" << QList<int>{0} << 1440 << 86400 << "Auto Update is On..." << 0;
    // Three steps of 5 from 0 give 15 minutes, and the countdown follows as 15 * 60 = 900.
    QTest::newRow("Ctrl+F6 three times")
        << 0 << 0 << "60" << QList<int>{2, 2, 2} << 15 << 900 << "Custom Auto Update Time....15 Minutes" << 0;
    QTest::newRow("Shift+F6") << 0 << 0 << "60" << QList<int>{1} << 1 << 60
                              << "Custom Auto Update Time....1 Minutes" << 0;
    // 5 + 10 = 15 minutes. The 7 seconds that were left are replaced by the full new time of 900.
    QTest::newRow("Shift+Ctrl+F6") << 5 << 7 << "60" << QList<int>{3} << 15 << 900
                                   << "Custom Auto Update Time....15 Minutes" << 0;
    // 1438 + 5 would be 1443, so the minutes stop at 1440. In this case the running countdown of
    // 777 is kept and not set anew.
    QTest::newRow("Ctrl+F6 at 1438") << 1438 << 777 << "60" << QList<int>{2} << 1440 << 777
                                     << "Custom Auto Update Time....1440 Minutes" << 0;
    // The minutes stay at 20, but the countdown starts again from 20 * 60 = 1200.
    QTest::newRow("Alt+F6") << 20 << 5 << "60" << QList<int>{4} << 20 << 1200
                            << "Custom Auto Update Time....20 Minutes" << 0;
}

void TestMainKeys::updateToggle() {
    QFETCH(int, startMinutes);
    QFETCH(int, startCountdown);
    QFETCH(QString, refresh);
    QFETCH(QList<int>, shifts);
    QFETCH(int, minutes);
    QFETCH(int, countdown);
    QFETCH(QString, status);
    QFETCH(int, beeps);

    TestContext t;
    t.settings.setValue(kApp, QStringLiteral("Options"), QStringLiteral("Refresh"), refresh);
    t.ctx.main.UpdateMinutes = startMinutes;
    t.ctx.main.UpdateCountdown = startCountdown;
    // Each press is followed by its release. The release has to clear the stored modifier, or a
    // later click on the countdown label would still act as if the key were down.
    for (int shift : shifts) {
        Main::Form_KeyDown(t.ctx, Main::KeyF6, shift);
        Main::Form_KeyUp(t.ctx);
        QCOMPARE(t.ctx.main.ShiftState, qint16(0));
    }
    QCOMPARE(t.ctx.main.UpdateMinutes, minutes);
    QCOMPARE(t.ctx.main.UpdateCountdown, countdown);
    QCOMPARE(t.status.text(), status);
    QCOMPARE(t.mainWindow.beeps, beeps);
    if (status == QLatin1String("Auto Update is Off..."))
        QCOMPARE(t.ctx.main.TimeToUpdateLab.text(), "00:00");

    // The countdown label's click is the same switch, with the modifier last pressed.
    t.ctx.main.ShiftState = 2;
    // Taken from the state the row left behind, so the expected value differs by row: 60 becomes
    // 65, 0 becomes 5, and 1440 stays 1440 because of the upper limit.
    const int before = t.ctx.main.UpdateMinutes;
    TimeToUpdateLab_Click(t.ctx);
    QCOMPARE(t.ctx.main.UpdateMinutes, std::min(before + 5, kMaxUpdateMinutes));
}

// Pins the small window to exact twips. The position is that of a window centred on 1280 x 1024
// pixels: (19200 - 9230) / 2 = 4985, and (15360 - 4995) / 2 = 5182.5, rounded up to 5183.
void TestMainKeys::compactLayout() {
    const MainLayout l = CompactLayout(LayoutInputs{});
    QCOMPARE(l.main, QRect(4985, 5183, 9230, 4995));
    QCOMPARE(l.tbFrame, QRect(75, 0, 8985, 810));
    QCOMPARE(l.itemNumBox.top(), 860);
    QCOMPARE(l.itemNumLab.top(), 912);
    QCOMPARE(l.highBidderLab.top(), 912);
    QCOMPARE(l.timeRemainLab.topLeft(), QPoint(5955, 912));
    QCOMPARE(l.itemGrid, QRect(75, 1210, 8985, 2720));
    // The bar's top also follows from the window's height: 4995 - 270 - 270 - 150 - 300 = 4005,
    // the same sum that largeLayout checks.
    QCOMPARE(l.statusBar, QRect(75, 4005, 8985, 300));
    QCOMPARE(l.timeToUpdateLab.left(), 8395);
    QCOMPARE(l.timeIs.left(), 7240);
    QCOMPARE(l.soundIcon.left(), 6910);
    QCOMPARE(l.msgLab.width(), 6710);
    QCOMPARE(l.opLog, l.itemGrid);
    // The other columns and the margin take 4930 of the grid's 8985 twips, which leaves 4055 for
    // the first one.
    QCOMPARE(l.column1Width, 4055);

    // The window grows with the theme's caption and menu heights.
    LayoutInputs tall;
    // 450 is 180 more than the 270 that the default height of 4995 contains, so the window has to
    // become 180 higher.
    tall.captionHeight = 450;
    QCOMPARE(CompactLayout(tall).main.height(), 4995 + 180);
}

// The work area is in pixels, the rest in twips. For 1280 x 994 the window is 1280 * 15 = 19200
// wide and 994 * 15 - 10 = 14900 high. The grid gets 14900 - 990 - 50 - 1210 = 12650 of that, and
// column 1 gets 19200 - 245 - 4930 = 14025.
void TestMainKeys::largeLayout_data() {
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<int>("gridHeight");
    QTest::addColumn<int>("column1");
    QTest::newRow("panel at the bottom")
        << QRect(0, 0, 1280, 994) << QRect(0, 0, 19200, 14900) << 12650 << 14025;
    // A panel at the top only moves the window down by 30 * 15 = 450; all sizes are those of the
    // row above.
    QTest::newRow("panel at the top")
        << QRect(0, 30, 1280, 994) << QRect(0, 450, 19200, 14900) << 12650 << 14025;
    // A panel at the left moves the window by 100 * 15 = 1500 and takes the lost width from column
    // 1 alone: 17700 - 245 - 4930 = 12525.
    QTest::newRow("panel at the left")
        << QRect(100, 0, 1180, 1024) << QRect(1500, 0, 17700, 15350) << 13100 << 12525;
}

void TestMainKeys::largeLayout() {
    QFETCH(QRect, workArea);
    QFETCH(QRect, main);
    QFETCH(int, gridHeight);
    QFETCH(int, column1);
    LayoutInputs in;
    in.workAreaPx = workArea;
    const MainLayout l = LargeLayout(in);
    QCOMPARE(l.main, main);
    QCOMPARE(l.tbFrame.width(), main.width() - 245);
    QCOMPARE(l.itemGrid.top(), 1210);
    QCOMPARE(l.itemGrid.height(), gridHeight);
    // The bar's top is reached from above and, on the next line, from the window's bottom. Both
    // must agree, 13910 in the first row, or the bar would overlap the grid or leave the window.
    QCOMPARE(l.statusBar.top(), l.itemGrid.top() + gridHeight + 50);
    QCOMPARE(l.statusBar.top(), main.height() - 270 - 270 - 150 - 300);
    QCOMPARE(l.column1Width, column1);
    // The six columns together are 330 twips narrower than the grid.
    QCOMPARE(column1 + 250 + 2000 + 400 + 750 + 1200 + 330, l.itemGrid.width());
    QCOMPARE(l.opLog, l.itemGrid);
}

void TestMainKeys::layoutSwitch() {
    TestContext t;
    // The panel at the top makes this work area differ from a full screen, so the later checks can
    // tell which area was used.
    t.mainWindow.work = QRect(0, 30, 1280, 994);
    Main::Form_KeyDown(t.ctx, Main::KeyF8, 0);
    QVERIFY(t.ctx.main.LayoutLarge);
    QCOMPARE(t.ctx.main.WorkArea, QRect(0, 30, 1280, 994));
    QCOMPARE(t.mainWindow.layouts.last().main.topLeft(), QPoint(0, 450));
    QCOMPARE(t.ctx.main.Column1Width, 14025);

    // The work area cannot be read: the last one is used.
    t.mainWindow.work = QRect();
    Main::Form_KeyDown(t.ctx, Main::KeyF8, 0);
    QVERIFY(!t.ctx.main.LayoutLarge);
    QCOMPARE(t.mainWindow.layouts.last().main, QRect(4985, 5183, 9230, 4995));
    QCOMPARE(t.ctx.main.Column1Width, 4055);
    // The work area is still unreadable here. Only the remembered one gives a top of 450; a full
    // screen would give 0.
    Main::Form_KeyDown(t.ctx, Main::KeyF8, 0);
    QCOMPARE(t.mainWindow.layouts.last().main.topLeft(), QPoint(0, 450));
}

void TestMainKeys::trayTooltip() {
    TestContext t;
    addCategories(t);
    t.ctx.items.ItemCount = 12;
    t.ctx.items.GridCount = 5;
    QCOMPARE(Main::TrayTooltipText(t.ctx), QStringLiteral("Total Items=12, Category General=5"));
    // The name alone is longer than the limit, so the text has to be cut to 127 characters.
    t.ctx.main.MnuSubSelectAucCat.setCaption(t.ctx.items.CurCategory, QString(200, QLatin1Char('x')));
    QCOMPARE(Main::TrayTooltipText(t.ctx).size(), 127);
}

// The largest position that keeps the whole window visible is 1280 - 600 = 680 across and 1024 -
// 400 = 624 down. Larger values are pulled back to it, negative ones to 0, and the limit itself
// stays.
void TestMainKeys::restorePlacement_data() {
    QTest::addColumn<QPoint>("hidden");
    QTest::addColumn<QPoint>("placed");
    // window 600 x 400 on a 1280 x 1024 screen
    QTest::newRow("on the screen") << QPoint(100, 200) << QPoint(100, 200);
    QTest::newRow("above and left") << QPoint(-50, -10) << QPoint(0, 0);
    QTest::newRow("below and right") << QPoint(1900, 1500) << QPoint(680, 624);
    QTest::newRow("at the edge") << QPoint(680, 624) << QPoint(680, 624);
}

void TestMainKeys::restorePlacement() {
    QFETCH(QPoint, hidden);
    QFETCH(QPoint, placed);
    QCOMPARE(Main::RestorePlacement(hidden, QSize(600, 400), QSize(1280, 1024)), placed);
}

// Follows one window through hide, restore and menu. The steps build on each other: each left
// click reverses the visibility that the previous one left.
void TestMainKeys::trayClicks() {
    TestContext t;
    addCategories(t);
    QStringList tips;
    int popups = 0;
    t.mainWindow.onModifyTrayIcon = [&](const QString& text, const QString&, quint32, quint32 flags) {
        // A failing comparison leaves only this lambda, before the text is added, so the count of
        // tooltips further down would then be wrong too.
        QCOMPARE(flags, 4u);
        tips << text;
    };
    t.mainWindow.onPopupTrayMenu = [&] { ++popups; };
    // Any handle will do as long as it differs from the bar's 9 below: the recorded calls are told
    // apart by it.
    t.ctx.main.MainHwnd = 7;
    t.mainWindow.size = QSize(600, 400);
    // At this place the window reaches beyond the screen: 900 + 600 = 1500 and 800 + 400 = 1200.
    // Hiding remembers the place unchanged, and only the restore corrects it.
    t.mainWindow.pos = QPoint(900, 800);

    // Left click on a shown window hides it and remembers where it stood.
    Main::TrayIcon_Activated(t.ctx, Main::TrayClick::Left);
    QVERIFY(!t.mainWindow.visible);
    QCOMPARE(t.ctx.main.WinLeft, 900);
    QCOMPARE(t.ctx.main.WinTop, 800);

    // Left click again: it comes back on the screen, in front but not kept on top.
    Main::TrayIcon_Activated(t.ctx, Main::TrayClick::Left);
    QVERIFY(t.mainWindow.visible);
    QCOMPARE(t.mainWindow.pos, QPoint(680, 624));
    QCOMPARE(t.ctx.main.WinTop, 624);
    // The order matters: the call with -1 brings the window to the front, and the call with 0
    // after it lets other windows cover it again.
    QCOMPARE(t.window.calls, (QList<QPair<WindowHandle, int>>{{7, -1}, {7, 0}}));

    // Right click: the tray menu; any other event only refreshes the tooltip.
    Main::TrayIcon_Activated(t.ctx, Main::TrayClick::Right);
    QCOMPARE(popups, 1);
    Main::TrayIcon_Activated(t.ctx, Main::TrayClick::Other);
    QCOMPARE(popups, 1);
    QVERIFY(t.mainWindow.visible);
    // All four activations so far refreshed the tooltip, the right click and the unknown event
    // included.
    QCOMPARE(tips.size(), 4);
    QCOMPARE(tips.last(), QStringLiteral("Total Items=0, Category General=0"));

    // With the Auto List on, the restore puts its bar back on top, above the window.
    t.ctx.items.AutoListOn = true;
    t.ctx.items.GroupAddHwnd = 9;
    Main::TrayIcon_Activated(t.ctx, Main::TrayClick::Left);
    // Drops the calls made up to here, so that the comparison sees those of the restore alone.
    t.window.calls.clear();
    Main::TrayIcon_Activated(t.ctx, Main::TrayClick::Left);
    QCOMPARE(t.window.calls, (QList<QPair<WindowHandle, int>>{{7, -1}, {7, 0}, {9, -1}}));
}

void TestMainKeys::minimiseIntoTheTray_data() {
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("tray host") << true << true << false;
    // Without a tray host there would be no icon to click, so a minimised window must stay
    // reachable and is not hidden.
    QTest::newRow("no tray host") << false << true << true;
    QTest::newRow("not minimised") << true << false << true;
}

void TestMainKeys::minimiseIntoTheTray() {
    QFETCH(bool, trayHost);
    QFETCH(bool, minimized);
    QFETCH(bool, visibleAfter);
    TestContext t;
    t.ctx.main.TrayHostAvailable = trayHost;
    t.mainWindow.pos = QPoint(33, 44);
    Main::Form_Resize(t.ctx, minimized);
    QCOMPARE(t.mainWindow.visible, visibleAfter);
    if (!visibleAfter) {
        // The window is taken out of its minimised state before it is hidden, so that a later
        // restore does not bring it back minimised.
        QCOMPARE(t.mainWindow.calls, (QStringList{"showNormal", "hide"}));
        QCOMPARE(t.ctx.main.WinLeft, 33);
        QCOMPARE(t.ctx.main.WinTop, 44);
    } else {
        QVERIFY(t.mainWindow.calls.isEmpty());
    }
}

void TestMainKeys::clockTooltip() {
    TestContext t;
    // Noon UTC falls on 5 or 6 March in every time zone, so the month and year checked below do
    // not depend on where the test runs.
    t.clock.setUtc(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
    t.ctx.items.TimeZoneName = QStringLiteral("Coordinated Universal Time");
    TimeIs_MouseMove(t.ctx);
    // The zone's name comes last, two spaces after the year.
    QVERIFY2(t.ctx.main.TimeIsToolTip.endsWith(QStringLiteral("2024  Coordinated Universal Time")),
             qPrintable(t.ctx.main.TimeIsToolTip));
    QVERIFY(t.ctx.main.TimeIsToolTip.contains(QStringLiteral("March")));
}

// Supplies a main() without a GUI application, so the tests need no display. The moc output is
// included after it because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMainKeys)
#include "tst_mainkeys.moc"
