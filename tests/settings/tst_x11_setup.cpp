// The settings dialog and the login gate in the whole program under Xvfb, against the local
// site: the gate takes the protected user's password; in Setup a user is added, a country site
// chosen and the automatic refresh set; the next start counts down from the stored period.
#include "Context.h"
#include "FreshFolders.h"
#include "IEEvents.h"
#include "LocalSite.h"
#include "MockSite.h"
#include "Settings.h"
#include "mainwindow/ui/BrowserWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "mainwindow/ui/WebBrowserPort.h"
#include "platform/FileSettingsStore.h"
#include "settings/ui/LoginDialog.h"
#include "settings/ui/SetupDialog.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The stages run in one slot and depend on each other in order: the user stored before the start
// is the one the gate asks for, the Setup changes decide what the settings file holds, and the
// second start reads only what the first one left there.
class TestSetupEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gateSetupAndRestart();
};

namespace {
// Skips hidden widgets, so a dialog that is closed but not yet destroyed is not found. A null
// result means "not yet", which lets callers poll it from a timer or QTRY_VERIFY.
template <typename T> T* visibleTopLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Answers every message box with its default button, keeping its text.
struct BoxAnswerer {
    // Grows over the whole test and is never cleared, so the later size checks count every box
    // since the gate.
    QStringList texts;
    QTimer timer;
    BoxAnswerer() {
        // Polling works while a modal box blocks its caller, because the box's own event loop
        // still delivers timer events. The lambda needs no context object: the timer is a member,
        // so the connection ends with this object.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                // A box without a default button is accepted, since leaving it open would hold up
                // the code that showed it.
                box->defaultButton() ? box->defaultButton()->click() : box->accept();
            }
        });
        timer.start(50);
    }
};

// Selecting everything first makes the typed text replace the old content. Real key events also
// run the box's validators and edit signals, which setText would partly bypass.
void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Saves a picture only when TQ_SHOT_DIR is set. The result of save is ignored, so an unwritable
// folder does not fail the test.
void shot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("TQ_SHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + '/' + name + ".png");
}
} // namespace

void TestSetupEndToEnd::gateSetupAndRestart() {
    // Declared before the site and the program, so it is destroyed last and the folders outlive
    // both.
    FreshFolders fresh;
    MockSite site;
    QVERIFY(site.start());
    site.addUser(QStringLiteral("bidder"), QStringLiteral("secret"));

    // Held by pointer so that the first program can be destroyed and a second one built within the
    // same test.
    auto program = std::make_unique<Program>();
    {
        // All of this must be written before start(), which shows the gate for the last user. The
        // LogIn section is keyed by user name, and "1" there makes that user give a password.
        Context& ctx = program->ctx();
        LocalSite::pointAt(ctx, site);
        WriteSetting(ctx, kAppName, "Options", "LastUser", "bidder");
        WriteSetting(ctx, kAppName, "Options", "Sound", "0");
        WriteSetting(ctx, kAppName, "Options", "AutoDialType", "2");
        WriteSetting(ctx, kAppName, "LogIn", "bidder", "1");
        WriteSetting(ctx, kAppName, "Install", "Started", "1");
        QVERIFY(General::StoreUserPass(ctx, "bidder", "secret"));
    }

    // The gate: a wrong password first, then the right one.
    BoxAnswerer boxes;
    // Counts login attempts and also picks the password: 0 types the wrong one, any later value
    // the right one.
    int gateSteps = 0;
    QTimer gateDriver;
    // Acts only when the gate itself is the active modal widget, so nothing is typed behind the
    // "Invalid Password!" box. The step is counted before the click, so it is already up to date
    // during whatever the click opens.
    connect(&gateDriver, &QTimer::timeout, [&] {
        auto* gate = visibleTopLevel<LoginDialog>();
        if (!gate || QApplication::activeModalWidget() != gate) return;
        shot(gate, "login");
        type(gate->passBox(), gateSteps == 0 ? "wrong" : "secret");
        ++gateSteps;
        QTest::mouseClick(gate->loginButton(), Qt::LeftButton);
    });
    // Has to run before start(), which does not return until the gate is passed.
    gateDriver.start(200);
    QVERIFY(program->start());
    gateDriver.stop();
    // Exactly two attempts: the first was refused with one message, the second let the program go
    // on.
    QCOMPARE(gateSteps, 2);
    QCOMPARE(boxes.texts, QStringList{"Invalid Password!"});
    Context& ctx = program->ctx();
    MainWindow& window = program->window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ctx.settings.CurrentUser, QStringLiteral("bidder"));

    // Setup from the toolbar.
    QAction* setupButton = window.toolbarAction("Setup");
    QVERIFY(setupButton->isEnabled());
    setupButton->trigger();
    SetupDialog* setup = nullptr;
    QTRY_VERIFY((setup = visibleTopLevel<SetupDialog>()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    setup->activateWindow();
    // Focus and key input depend on the window being active, and under X11 activation arrives
    // later as an event, so it is waited for.
    QVERIFY(QTest::qWaitForWindowActive(setup));
    // The main window's menu is locked while Setup is open; it must be enabled again once Done has
    // closed the dialog.
    QVERIFY(!window.menuBar()->isEnabled());
    setupButton->trigger(); // while it is open: nothing
    QCOMPARE(visibleTopLevel<SetupDialog>(), setup);

    // Pages are numbered from 1 but tabs from 0: page 1 is tab 0, and the loop below reaches tab 4
    // through tabRect(3).
    QWidget* users = setup->page(1);
    // The tick shows bidder's login flag: Clear first, so the new user asks no password.
    QVERIFY(users->findChild<QCheckBox*>("ReqPassword")->isChecked());
    QTest::mouseClick(users->findChild<QPushButton*>("ClearCmd"), Qt::LeftButton);
    QVERIFY(!users->findChild<QCheckBox*>("ReqPassword")->isChecked());
    type(users->findChild<QLineEdit*>("UsersIDbox"), "newbie");
    type(users->findChild<QLineEdit*>("UsersPassBox"), "n3wpass");
    type(users->findChild<QLineEdit*>("UsersConfirmBox"), "n3wpass");
    QTest::mouseClick(users->findChild<QPushButton*>("SaveUser"), Qt::LeftButton);
    // The first text is the gate's refusal, the second the confirmation of the new user.
    QTRY_COMPARE(boxes.texts.size(), 2);
    QCOMPARE(boxes.texts.last(), QStringLiteral("User newbie has been added!"));
    auto* sites = users->findChild<QComboBox*>("cbSites");
    sites->setFocus();
    // Down keys change the combo box as a user would, with its activated signal, which
    // setCurrentIndex does not send. If the name has not turned up by index 12, the loop ends and
    // the compare below fails with the text reached.
    while (sites->currentText() != QLatin1String("eBay Germany") && sites->currentIndex() < 12)
        QTest::keyClick(sites, Qt::Key_Down);
    QCOMPARE(sites->currentText(), QStringLiteral("eBay Germany"));
    shot(setup, "setup-users");
    for (int tab : {2, 4}) {
        QTest::mouseClick(setup->tabStrip(), Qt::LeftButton, {},
                          setup->tabStrip()->tabRect(tab - 1).center());
        shot(setup, tab == 2 ? "setup-connections" : "setup-options");
    }
    QTest::mouseClick(setup->tabStrip(), Qt::LeftButton, {}, setup->tabStrip()->tabRect(2).center());
    QWidget* update = setup->page(3);
    // The message box took the activation; a user's click gives it back.
    setup->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(setup));
    // 0 hours and 1 minute make a period of one minute, which comes back below as Refresh "1" and
    // after the restart as UpdateMinutes 1.
    type(update->findChild<QLineEdit*>("AUOTimeHourbox"), "0");
    type(update->findChild<QLineEdit*>("AUOTimeMinbox"), "1");
    // Tab takes the focus out of the minute box, so anything tied to leaving the field happens
    // before the tick is set.
    QTest::keyClick(update->findChild<QLineEdit*>("AUOTimeMinbox"), Qt::Key_Tab);
    QTest::mouseClick(update->findChild<QCheckBox*>("AUOAS"), Qt::LeftButton);
    shot(setup, "setup-autoupdate");
    // Help opens its page in a window of its own, watched by the dialog's sink.
    auto* browser = dynamic_cast<WebBrowserPort*>(ctx.ports.browser);
    QVERIFY(browser);
    QTest::mouseClick(setup->helpButton(), Qt::LeftButton);
    QCOMPARE(browser->windows().size(), 1);
    BrowserWindow* help = browser->windows().first();
    QVERIFY(help->isOffline());
    QVERIFY(ctx.settings.HelpBrowserSink);
    QCOMPARE(ctx.settings.HelpBrowserSink->MyWBSink(), help);
    // The help window must not take the place of the item browser, whose window and sink stay
    // unset.
    QVERIFY(!ctx.main.ItemBrowser);
    QVERIFY(!ctx.main.ItemBrowserSink);
    help->close();
    QTRY_VERIFY(browser->windows().isEmpty());
    QTest::mouseClick(setup->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!setup->isVisible());
    // Still two texts: neither Help nor Done raised a message.
    QCOMPARE(boxes.texts.size(), 2);

    QVERIFY(window.menuBar()->isEnabled());
    // Done switches to the user just added, and the chosen German site shows in the Home button's
    // tooltip.
    QTRY_VERIFY(window.windowTitle().contains(QLatin1String("User: newbie")));
    QTRY_COMPARE(window.toolbarAction("Home")->toolTip(), QStringLiteral("eBay Startseite"));
    QCOMPARE(ReadSetting(ctx, kAppName, "Options", "Refresh", ""), QStringLiteral("1"));
    QCOMPARE(ReadSetting(ctx, kAppName, "Options", "AutoUpdateStart", ""), QStringLiteral("1"));

    // The settings file keeps the protected passwords, never the plain ones.
    QByteArray stored;
    // Joins every ini file in the folder, so the checks do not depend on which file holds a value.
    for (const QFileInfo& fi :
         QDir(FileSettingsStore::defaultFolder()).entryInfoList({"*.ini"}, QDir::Files)) {
        QFile f(fi.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        stored += f.readAll();
    }
    // Proves that real content was read; on an empty buffer the two negative checks below would
    // pass without meaning anything.
    QVERIFY(stored.contains("newbie"));
    QVERIFY(stored.contains("{DP}"));
    QVERIFY(!stored.contains("n3wpass"));
    QVERIFY(!stored.contains("secret"));
    // The stored form must still turn back into the password that was typed.
    QCOMPARE(General::GetUserPass(ctx, "newbie"), QStringLiteral("n3wpass"));

    // The next start: newbie asks no password, and the countdown runs from the stored period.
    program.reset();
    // From here ctx, window and setup refer to the destroyed program, so everything below goes
    // through program again.
    program = std::make_unique<Program>();
    // No gate driver runs this time, so a login dialog would keep start() waiting; returning shows
    // that none came up.
    QVERIFY(program->start());
    QVERIFY(QTest::qWaitForWindowExposed(&program->window()));
    QCOMPARE(program->ctx().settings.CurrentUser, QStringLiteral("newbie"));
    QCOMPARE(program->ctx().main.UpdateMinutes, 1);
    // The countdown is in seconds: one minute gives 60, and down to 51 is accepted for the time
    // the start itself takes.
    QVERIFY2(program->ctx().main.UpdateCountdown > 50 && program->ctx().main.UpdateCountdown <= 60,
             qPrintable(QString::number(program->ctx().main.UpdateCountdown)));
    QCOMPARE(boxes.texts.size(), 2);
}

QTEST_MAIN(TestSetupEndToEnd)
#include "tst_x11_setup.moc"
