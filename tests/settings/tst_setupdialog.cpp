// The settings dialog's window, driven by clicks and keys on its widgets, and the main window's
// counted hold.
#include "Settings.h"
#include "Sounds.h"
#include "TestContext.h"
#include "items/Categories.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "settings/ui/SetupDialog.h"
#include "site/StoredPasswords.h"
#include "ui/ImageList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

namespace {
// The default that get() hands to ReadSetting, so a key that was never written can be told from
// one stored as an empty text or "0".
const QString kMissing = QStringLiteral("<missing>");

struct Fixture {
    // The category is stored before Load_Categories_Menu runs, so the dialog is built on a context
    // that already has its General category.
    Fixture() {
        t.settings.setValue("TQRev12", "Categories", "General", "1");
        Load_Categories_Menu(t.ctx);
    }
    TestContext t;
    QString get(const char* section, const QString& key) {
        return ReadSetting(t.ctx, kAppName, QLatin1String(section), key, kMissing);
    }
};

// Looks through the whole tree under parent for an object name and a matching type. A wrong name
// gives null after the warning, and the callers below mostly use the result at once, so the names
// must match the dialog's.
template <typename W> W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QLatin1String(name));
    if (!w) qWarning("no child %s", name);
    return w;
}

// selectAll() makes the first key replace the old content. An empty text sends no keys and so
// leaves the box as it was. To add to a box, call QTest::keyClicks directly, as the confirmation
// box does further down.
void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}
} // namespace

class TestSetupDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensModelessAndHoldsTheMainWindow();
    void tabsShowTheirPages();
    void addUserThroughTheBoxes();
    void periodBoxMessageShowsOnceAndKeepsTheFocus();
    void optionsAndColourSample();
    void mainWindowHoldIsCounted();
    void soundTickAndPictureAgree();
};

void TestSetupDialog::opensModelessAndHoldsTheMainWindow() {
    Fixture f;
    SetupDialog dialog(f.t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tessaly Quillon II Setup"));
    QVERIFY(!dialog.isModal());
    QVERIFY(dialog.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The divisions come out even, so the expected size is exactly 417 by 416.
    QCOMPARE(dialog.size(), QSize(6255 / 15, 6240 / 15));
    QVERIFY(!f.t.mainWindow.enabled);
    QVERIFY(f.t.ctx.main.SetupVisible);
    // Opening again while loaded loads nothing again.
    dialog.openDialog();
    // The count shows what enabled cannot: a second hold taken here would still be there after one
    // Cancel and keep the main window disabled.
    QCOMPARE(f.t.mainWindow.holds, 1);
    // Esc while an automatic dial-up runs cancels the dial, not the dialog.
    f.t.ctx.connection.AutoDialBusy = true;
    // The key goes to the focused control when there is one, so the test also proves that Esc gets
    // from a child widget up to the dialog.
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(f.t.ctx.connection.DialCancel);
    // With the flag down again, the Esc at the end of the test is judged as Cancel and not as a
    // stop to the dial.
    f.t.ctx.connection.AutoDialBusy = false;
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isLoaded());
    QVERIFY(f.t.mainWindow.enabled);
    QVERIFY(!f.t.ctx.main.SetupVisible);
    // The one instance loads afresh.
    dialog.openDialog();
    QCOMPARE(f.t.mainWindow.holds, 1);
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
    QCOMPARE(f.t.mainWindow.holds, 0);
    // Esc, from whatever control has the focus, is Cancel; the window manager's close is nothing.
    dialog.openDialog();
    // close() asks through a close event, which the dialog refuses, so it is still visible and
    // loaded when Esc follows.
    dialog.close();
    QVERIFY(dialog.isVisible());
    QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isLoaded());
    QCOMPARE(f.t.mainWindow.holds, 0);
}

void TestSetupDialog::tabsShowTheirPages() {
    Fixture f;
    SetupDialog dialog(f.t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.page(1)->isVisible());
    for (int tab = 2; tab <= 4; ++tab) {
        // tabRect() counts from 0 while page() counts from 1, hence tab - 1: page 2 is reached
        // through tabRect(1).
        QTest::mouseClick(dialog.tabStrip(), Qt::LeftButton, {},
                          dialog.tabStrip()->tabRect(tab - 1).center());
        // Looks at all four pages after each click, so a page left visible under the new one fails
        // as well as a page that did not come up.
        for (int p = 1; p <= 4; ++p)
            QCOMPARE(dialog.page(p)->isVisible(), p == tab);
    }
    // The loop ended on tab 4, which is why the help target carries the OP anchor.
    QTest::mouseClick(dialog.helpButton(), Qt::LeftButton);
    QCOMPARE(f.t.browser.opened.size(), 1);
    QVERIFY(f.t.browser.opened.first().first.endsWith("/Help/TQIIHelp.Htm#OP"));
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
}

void TestSetupDialog::addUserThroughTheBoxes() {
    Fixture f;
    SetupDialog dialog(f.t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget* users = dialog.page(1);
    type(child<QLineEdit>(users, "UsersIDbox"), "amy");
    type(child<QLineEdit>(users, "UsersPassBox"), "pw1");
    // "pw" against "pw1" differs, so the label turns red. The single "1" sent below is appended,
    // not typed over the old text, which makes the two boxes equal and the label black.
    type(child<QLineEdit>(users, "UsersConfirmBox"), "pw");
    auto* confirmLab = child<QLabel>(users, "LabConfirmPass");
    QCOMPARE(confirmLab->palette().color(QPalette::WindowText), QColor(Qt::red));
    QTest::keyClicks(child<QLineEdit>(users, "UsersConfirmBox"), "1");
    QCOMPARE(confirmLab->palette().color(QPalette::WindowText), QColor(Qt::black));
    // The tick stays on without a password question because amy is not a stored user yet. Nothing
    // is written until SaveUser is clicked.
    QTest::mouseClick(child<QCheckBox>(users, "ReqPassword"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(users, "ReqPassword")->isChecked());
    QTest::mouseClick(child<QPushButton>(users, "SaveUser"), Qt::LeftButton);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, QStringLiteral("User amy has been added!"));
    QCOMPARE(child<QComboBox>(users, "UserListbox")->count(), 1);
    // The new user is in the list but not selected. Selecting a row runs the switching logic,
    // which adding a user must not set off.
    QCOMPARE(child<QComboBox>(users, "UserListbox")->currentIndex(), -1);
    QCOMPARE(child<QLineEdit>(users, "UsersIDbox")->text(), QStringLiteral("amy"));
    QVERIFY(child<QLineEdit>(users, "UsersPassBox")->text().isEmpty());
    QVERIFY(!child<QCheckBox>(users, "ReqPassword")->isChecked());
    // The tick box was cleared after the save, yet the stored flag is still 1: resetting the box
    // must not run its handler and write 0.
    QCOMPARE(f.get("LogIn", "amy"), QStringLiteral("1"));
    QCOMPARE(General::GetUserPass(f.t.ctx, "amy"), QStringLiteral("pw1"));
    // The site list: "eBay Germany" chosen by a user.
    auto* sites = child<QComboBox>(users, "cbSites");
    QCOMPARE(sites->count(), 13);
    QCOMPARE(sites->currentText(), QStringLiteral("eBay US"));
    sites->setFocus();
    // The list starts on row 0, so eight steps down end on row 8, and the last step decides what
    // is stored.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(sites, Qt::Key_Down);
    QCOMPARE(sites->currentText(), QStringLiteral("eBay Germany"));
    QCOMPARE(f.get("Locale", "SiteIndex"), QStringLiteral("8"));
    QCOMPARE(f.t.ctx.main.ToolbarTips[6], QStringLiteral("eBay Startseite"));
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
}

void TestSetupDialog::periodBoxMessageShowsOnceAndKeepsTheFocus() {
    Fixture f;
    SetupDialog dialog(f.t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.tabStrip(), Qt::LeftButton, {}, dialog.tabStrip()->tabRect(2).center());
    QWidget* page = dialog.page(3);
    auto* hours = child<QLineEdit>(page, "AUOTimeHourbox");
    auto* minutes = child<QLineEdit>(page, "AUOTimeMinbox");
    QCOMPARE(hours->text(), QStringLiteral("1"));
    QCOMPARE(hours->maxLength(), 2);
    // Two digits fit the box's maximum length, so 25 gets in whole and is turned down by the range
    // check when the focus leaves.
    type(hours, "25");
    QTest::keyClick(hours, Qt::Key_Tab);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text,
             QStringLiteral("Error: Auto Update Hour Time Range is 0-24 Hours"));
    QCOMPARE(hours->text(), QStringLiteral("0"));
    // The focus comes back through the event loop after the message, so the check retries instead
    // of looking once.
    QTRY_VERIFY(hours->hasFocus());
    QCOMPARE(f.get("Options", "Refresh"), kMissing);
    // Now a good period: 0 h 1 min.
    type(minutes, "1");
    QTest::keyClick(minutes, Qt::Key_Tab);
    // Going to the minutes box left the hours box a second time, but it then held the valid 0, so
    // the count of messages is still one.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.get("Options", "Refresh"), QStringLiteral("1"));
    // The countdown runs in seconds: 0 hours and 1 minute give 60.
    QCOMPARE(f.t.ctx.main.UpdateCountdown, 60);
    QTest::mouseClick(child<QCheckBox>(page, "AUOAS"), Qt::LeftButton);
    QCOMPARE(f.get("Options", "AutoUpdateStart"), QStringLiteral("1"));
    QTest::mouseClick(child<QRadioButton>(page, "AUMO1"), Qt::LeftButton);
    QTest::mouseClick(child<QRadioButton>(page, "AUO1"), Qt::LeftButton);
    QCOMPARE(f.t.ctx.main.ToolbarTips[3], QStringLiteral("Update All Current Category Items"));
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
}

void TestSetupDialog::optionsAndColourSample() {
    Fixture f;
    SetupDialog dialog(f.t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.tabStrip(), Qt::LeftButton, {}, dialog.tabStrip()->tabRect(3).center());
    QWidget* page = dialog.page(4);
    QTest::mouseClick(child<QCheckBox>(page, "SoundOpt"), Qt::LeftButton);
    QCOMPARE(f.get("Options", "Sound"), QStringLiteral("1"));
    QCOMPARE(f.t.ctx.main.SoundIconImage, 15);
    QTest::mouseClick(child<QRadioButton>(page, "TimeSync1"), Qt::LeftButton);
    QCOMPARE(f.t.ctx.main.ToolbarTips[12], QStringLiteral("Synchronize Clock to eBay"));
    auto* demo = child<QPushButton>(page, "SndDemo");
    QCOMPARE(demo->text(), QStringLiteral("Demo"));
    QTest::mouseClick(demo, Qt::LeftButton);
    // The first click both opens the demo frame and selects the first sound, and the button then
    // offers the next one.
    QCOMPARE(demo->text(), QStringLiteral("Next"));
    QVERIFY(child<QGroupBox>(page, "frameSndDemo")->isVisible());
    QCOMPARE(child<QLabel>(page, "labelSndDemo")->text(), QStringLiteral("Add Auction Item"));
    QTest::mouseClick(child<QPushButton>(page, "PlaySndDemo"), Qt::LeftButton);
    QCOMPARE(f.t.sound.played.size(), 1);

    auto* sample = child<QLineEdit>(page, "ColorSample4");
    QCOMPARE(sample->text(), QStringLiteral("OutBid"));
    // The answer has to be queued before the click, because the click asks for the colour and
    // takes it from this list.
    f.t.dialogs.colors << 0x00FF00u;
    QTest::mouseClick(sample, Qt::LeftButton);
    QCOMPARE(f.t.dialogs.colorAsked, QList<quint32>{255u});
    QCOMPARE(f.get("Options", "ColorOutBid"), QString::number(0x00FF00));
    QCOMPARE(sample->palette().color(QPalette::Base), QColor(0, 255, 0));
    QTest::mouseClick(child<QPushButton>(page, "SetDefColor"), Qt::LeftButton);
    // The default 255 shows as pure red, so the lowest byte of a stored colour is red. The green
    // chosen above reads the same in either byte order.
    QCOMPARE(sample->palette().color(QPalette::Base), QColor(255, 0, 0));
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
}

void TestSetupDialog::mainWindowHoldIsCounted() {
    Fixture f;
    TrayIcon tray;
    MainWindow window(f.t.ctx, tray);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.menuBar()->isEnabled());
    window.setEnabled(false); // the settings dialog
    window.setEnabled(false); // the bid dialog
    QVERIFY(!window.menuBar()->isEnabled());
    QVERIFY(!window.itemNumBox()->isEnabled());
    window.setEnabled(true);
    // Two holds less one release leaves one, so the window must still be disabled. A plain on/off
    // flag would have enabled it here.
    QVERIFY(!window.menuBar()->isEnabled());
    window.setEnabled(true);
    QVERIFY(window.menuBar()->isEnabled());
    QVERIFY(window.itemNumBox()->isEnabled());
    // A release without a hold does not bank one.
    window.setEnabled(true);
    // With the count kept at 0 by the spare release, this hold brings it to 1 and disables the
    // menu bar. Had the count gone to -1, it would only return to 0 here and the bar would stay
    // enabled.
    window.setEnabled(false);
    QVERIFY(!window.menuBar()->isEnabled());
    window.setEnabled(true);
    // The Setup button is there to be pressed.
    QVERIFY(window.toolbarAction("Setup")->isEnabled());
}

// At the first start (no Sound stored) the status bar's picture and "Sound Effects On" say the
// same; F9 in the main window switches both, the open dialog's tick when it is back in front.
void TestSetupDialog::soundTickAndPictureAgree() {
    Fixture f;
    TrayIcon tray;
    MainWindow window(f.t.ctx, tray);
    // Sets the picture from the store before the window is shown. With no Sound value that is the
    // off picture, number 16.
    SoundIconAtStartup(f.t.ctx);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* picture = window.findChild<QLabel*>(QStringLiteral("SoundIcon"));
    QVERIFY(picture);
    // Judges by the pixels on the label and not by SoundIconImage, after mirror() has run. A
    // picture that matches neither 15 nor 16 gives a warning and counts as on.
    auto pictureSaysOn = [&] {
        window.mirror();
        const QImage shown = picture->pixmap().toImage();
        if (shown == ImageList::Picture(15, 32).toImage()) return true;
        if (shown == ImageList::Picture(16, 32).toImage()) return false;
        qWarning("the sound picture is neither on nor off");
        return true;
    };

    SetupDialog dialog(f.t.ctx);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* tick = child<QCheckBox>(dialog.page(4), "SoundOpt");
    QVERIFY(tick);
    QVERIFY(!tick->isChecked());
    QCOMPARE(pictureSaysOn(), false);

    // Sound starts off, so the first F9 must store 1 and the second 0.
    for (bool on : {true, false}) {
        // The main window really has to become active and the dialog active again afterwards,
        // since the dialog reads the sound state anew when it is activated.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F9);
        QCOMPARE(f.get("Options", QStringLiteral("Sound")), on ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(pictureSaysOn(), on);
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Activation arrives as an event, so the tick may follow a little later than the call.
        QTRY_COMPARE(tick->isChecked(), on);
    }
    QTest::mouseClick(dialog.doneButton(), Qt::LeftButton);
}

// Real widgets need a QApplication, which this macro creates in a build with widgets.
QTEST_MAIN(TestSetupDialog)
#include "tst_setupdialog.moc"
