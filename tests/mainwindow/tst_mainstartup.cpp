/*
 * Tests how the program starts and ends: default settings, the log's start and end lines, the
 * login question, saving at the end of a session, one running program per folder, file modes, and
 * an update that was stopped part way. Most tests prepare a temporary folder and settings, call
 * Form_Load or a Splash function, then look at the files, dialogs and recorded window calls. A
 * lock has to be held by another process to be worth testing, so the executable also starts itself
 * as a helper: main() looks for the helper arguments before it runs any test.
 */
#include "OddJournal.h"
#include "OperationLog.h"
#include "PipeGuard.h"
#include "Settings.h"
#include "TestContext.h"
#include "WriteFaults.h"
#include "items/ItemList.h"
#include "items/ItemListFormat.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/StartForm.h"
#include "platform/FileSettingsStore.h"
#include "platform/Minisign.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/SwapJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

const QString kApp = QStringLiteral("TQRev12");
const QString kOptions = QStringLiteral("Options");

// A log that does not exist reads as an empty string. loginGate relies on this to show that
// nothing was logged.
QString readLog(TestContext& t) {
    QFile f(t.programDir() + QStringLiteral("/OperationLog.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Keeps a missing value (nullopt) apart from one that is stored empty.
std::optional<QString> option(TestContext& t, const QString& key) {
    return t.settings.value(kApp, kOptions, key);
}

// Has to be called before Form_Load for the start to see the value.
void setOption(TestContext& t, const QString& key, const QString& value) {
    t.settings.setValue(kApp, kOptions, key, value);
}

// Records what the window was asked to do for the tray icon and the program's end.
struct Hooks {
    // In order of the calls, so a comparison also proves that the icon is removed before the
    // program quits.
    QStringList calls;
    // The hooks keep a pointer to this object, so it must not be copied elsewhere or destroyed
    // while the window can still call them. Attach before Form_Load, or the tray icon's creation
    // is missed.
    void attach(FakeMainWindow& window) {
        window.onAddTrayIcon = [this] { calls << QStringLiteral("addTray"); };
        window.onRemoveTrayIcon = [this] { calls << QStringLiteral("removeTray"); };
        window.onQuit = [this] { calls << QStringLiteral("quit"); };
    }
};

} // namespace

// Tests that need a program state build their own TestContext. The one thing changed for the whole
// process is the environment in oneProgramPerFolder, which puts it back itself.
class TestMainStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsWrittenOnlyWhenMissing_data();
    void defaultsWrittenOnlyWhenMissing();
    void startLineAndState_data();
    void startLineAndState();
    void autoUpdateAtStart_data();
    void autoUpdateAtStart();
    void updateAllToolTip_data();
    void updateAllToolTip();
    void loginGate_data();
    void loginGate();
    void shutDownWritesTheEndLine_data();
    void shutDownWritesTheEndLine();
    void sessionEndSavesOnceMoreWithoutAsking_data();
    void sessionEndSavesOnceMoreWithoutAsking();
    void exitAsksOnlyAfterAFailedSave();
    void firstStartRecord();
    void secondInstanceIsRefused();
    void oneProgramPerFolder_data();
    void oneProgramPerFolder();
    void modesAreCorrectedAtEveryStart();
    void unwritableSettingsFolderEndsTheStart_data();
    void unwritableSettingsFolderEndsTheStart();
    void lockIsTheOwners();
    void startRemovesStaleCopiesAndMakesThePrivateList();
    void startFinishesOrUndoesAStoppedSwap_data();
    void startFinishesOrUndoesAStoppedSwap();
    void aJournalThatIsNoPlainFileIsSetAside_data();
    void aJournalThatIsNoPlainFileIsSetAside();
    void handOverStartsTheProgramInPlaceWhichTakesTheLocks();
};

// An empty value counts as missing and gets the default. A Refresh of "0" is a value of the user's
// and must survive, although the automatic update cannot run with it.
void TestMainStartup::defaultsWrittenOnlyWhenMissing_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: missing
    QTest::addColumn<QString>("expected");
    QTest::newRow("Refresh missing") << "Refresh" << QVariant() << "60";
    QTest::newRow("Refresh empty") << "Refresh" << QVariant(QString()) << "60";
    QTest::newRow("Refresh 0 stays") << "Refresh" << QVariant("0") << "0";
    QTest::newRow("Refresh 15 stays") << "Refresh" << QVariant("15") << "15";
    QTest::newRow("HomePage missing") << "HomePage" << QVariant() << "https://www.ebay.com";
    QTest::newRow("HomePage empty") << "HomePage" << QVariant(QString()) << "https://www.ebay.com";
    QTest::newRow("HomePage kept") << "HomePage" << QVariant("http://127.0.0.1/home")
                                   << "http://127.0.0.1/home";
    QTest::newRow("Search missing") << "Search" << QVariant()
                                    << "https://pages.ebay.com/search/items/basicsearch.html";
    QTest::newRow("Search kept") << "Search" << QVariant("http://127.0.0.1/s") << "http://127.0.0.1/s";
}

void TestMainStartup::defaultsWrittenOnlyWhenMissing() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    TestContext t;
    // Comes before the row's value is stored, so that it cannot wipe that value again.
    TestSite::forgetAll(t.ctx);
    if (stored.isValid()) setOption(t, key, stored.toString());
    Main::Form_Load(t.ctx);
    // With the marker text, a default that was not written at all shows up as such in the failure
    // message and is not mistaken for an empty one.
    QCOMPARE(option(t, key).value_or(QStringLiteral("<missing>")), expected);
}

// An empty dialType means that the setting is not written. It then acts like "1": dial-up, with
// Connect and Hang-up enabled. With "2" both menu entries are disabled.
void TestMainStartup::startLineAndState_data() {
    QTest::addColumn<QString>("dialType");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<bool>("connectEnabled");
    QTest::newRow("default connection") << QString() << " - Program Start2.0.0.09 - Dial-Up\r\n" << true;
    QTest::newRow("dial-up entry") << "1"
                                   << " - Program Start2.0.0.09 - Dial-Up\r\n"
                                   << true;
    QTest::newRow("DSL or cable") << "2"
                                  << " - Program Start2.0.0.09 - DSL/Cable\r\n"
                                  << false;
}

// Checks in one pass what a plain start leaves behind. The context is set to the opposite
// beforehand where that is possible: the window is hidden and the clipboard is filled.
void TestMainStartup::startLineAndState() {
    QFETCH(QString, dialType);
    QFETCH(QString, lineEnd);
    QFETCH(bool, connectEnabled);
    TestContext t;
    Hooks hooks;
    hooks.attach(t.mainWindow);
    if (!dialType.isEmpty()) setOption(t, QStringLiteral("AutoDialType"), dialType);
    t.clipboard.content = QStringLiteral("123456789");
    t.mainWindow.visible = false;
    t.mainWindow.pos = QPoint(40, 30);

    Main::Form_Load(t.ctx);

    const QString log = readLog(t);
    // One line end means one line: the start is logged once and nothing else is.
    QCOMPARE(log.count(QStringLiteral("\r\n")), 1);
    // Only the end is compared, as what comes before it is not fixed by the test.
    QVERIFY2(log.endsWith(lineEnd), qPrintable(log));
    QCOMPARE(t.ctx.main.MnuSubConnectEnabled, connectEnabled);
    QCOMPARE(t.ctx.main.MnuSubHangupEnabled, connectEnabled);
    QCOMPARE(t.status.text(), QStringLiteral("Tessaly Quillon II Version 2.0.0.09"));
    // The icon is added once, and the start neither removes it nor quits.
    QCOMPARE(hooks.calls, QStringList{QStringLiteral("addTray")});
    QCOMPARE(t.mainWindow.layouts.size(), 1);
    QCOMPARE(t.ctx.main.LayoutLarge, false);
    QVERIFY(t.clipboard.content.isEmpty());
    QVERIFY(t.mainWindow.visible);
    // The window's place is remembered at the start already, so a value exists before the first
    // hide into the tray.
    QCOMPARE(t.ctx.main.WinLeft, 40);
    QCOMPARE(t.ctx.main.WinTop, 30);
    // The start is not finished when Form_Load returns: the flag marks that a part is still to
    // come.
    QVERIFY(t.ctx.main.StartupPending);
    // AutoUpdateStart is not set here, so the update stays off although the start writes a default
    // Refresh.
    QCOMPARE(t.ctx.main.UpdateMinutes, 0);
    // A missing Sound shows the sound-off picture: nothing plays until it is switched on.
    QCOMPARE(t.ctx.main.SoundIconImage, 16);
    QCOMPARE(t.ctx.main.ToolbarTips[6], QStringLiteral("eBay Home"));
    QCOMPARE(t.ctx.main.ToolbarTips[7], QStringLiteral("eBay Search"));
    QCOMPARE(t.ctx.main.ToolbarTips[12], QStringLiteral("Synchronize Clock to NIST"));
    QVERIFY(QFileInfo(t.programDir() + QStringLiteral("/Saved Items")).isDir());
    QCOMPARE(t.ctx.main.ItemGrid.textMatrix(0, 1), QStringLiteral("Item Name"));
}

void TestMainStartup::autoUpdateAtStart_data() {
    QTest::addColumn<QVariant>("refresh");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("beeps");
    // The same message and single beep as for F6 with a Refresh of 0: the start does not pass over
    // the bad value in silence.
    QTest::newRow("refresh 0") << QVariant("0") << 0 << "Error! Preset Update Time Is Set To Zero!" << 1;
    // Works only because the default of 60 is written before the automatic update reads Refresh.
    QTest::newRow("refresh missing") << QVariant() << 60 << "Auto Update is On..." << 0;
    // 61.5 is rounded to 62 and not cut to 61, and the countdown is taken from the rounded value:
    // 62 * 60 = 3720.
    QTest::newRow("refresh 61.5") << QVariant("61.5") << 62 << "Auto Update is On..." << 0;
}

void TestMainStartup::autoUpdateAtStart() {
    QFETCH(QVariant, refresh);
    QFETCH(int, minutes);
    QFETCH(QString, status);
    QFETCH(int, beeps);
    TestContext t;
    setOption(t, QStringLiteral("AutoUpdateStart"), QStringLiteral("1"));
    if (refresh.isValid()) setOption(t, QStringLiteral("Refresh"), refresh.toString());
    Main::Form_Load(t.ctx);
    QCOMPARE(t.ctx.main.UpdateMinutes, minutes);
    QCOMPARE(t.ctx.main.UpdateCountdown, minutes * 60);
    QCOMPARE(t.status.text(), status);
    QCOMPARE(t.mainWindow.beeps, beeps);
}

// The scope counts only while ManualOption is "1"; with "0" even scope 2 gives the text for all
// items. A scope that is none of 0, 1 and 2 falls back to "Manual Update".
void TestMainStartup::updateAllToolTip_data() {
    QTest::addColumn<QVariant>("manual");
    QTest::addColumn<QVariant>("scope");
    QTest::addColumn<QString>("tip");
    QTest::newRow("defaults") << QVariant() << QVariant() << "Update All Auction Items";
    QTest::newRow("manual 0, scope 2") << QVariant("0") << QVariant("2") << "Update All Auction Items";
    QTest::newRow("manual 1, scope 0") << QVariant("1") << QVariant("0") << "Update All Auction Items";
    QTest::newRow("manual 1, scope 1")
        << QVariant("1") << QVariant("1") << "Update All Current Category Items";
    QTest::newRow("manual 1, scope 2") << QVariant("1") << QVariant("2") << "Update Selected Auction Item";
    QTest::newRow("manual 1, scope x") << QVariant("1") << QVariant("x") << "Manual Update";
}

void TestMainStartup::updateAllToolTip() {
    QFETCH(QVariant, manual);
    QFETCH(QVariant, scope);
    QFETCH(QString, tip);
    TestContext t;
    if (manual.isValid()) setOption(t, QStringLiteral("ManualOption"), manual.toString());
    if (scope.isValid()) setOption(t, QStringLiteral("AutoUpdateOpt"), scope.toString());
    Main::Form_Load(t.ctx);
    QCOMPARE(t.ctx.main.ToolbarTips[3], tip);
}

// The dialog is shown only if there is a last user and that user's own entry is "1". A missing
// entry counts as not asked.
void TestMainStartup::loginGate_data() {
    QTest::addColumn<QString>("lastUser");
    QTest::addColumn<QVariant>("asked");
    QTest::addColumn<bool>("exitInGate");
    QTest::addColumn<QStringList>("dialogs");
    // The entry for "bob" is stored in this row too, but without a last user it is not looked at.
    QTest::newRow("no user") << QString() << QVariant("1") << false << QStringList();
    QTest::newRow("user not asked") << "bob" << QVariant("0") << false << QStringList();
    QTest::newRow("user key missing") << "bob" << QVariant() << false << QStringList();
    QTest::newRow("user asked") << "bob" << QVariant("1") << false << QStringList{"Login"};
    QTest::newRow("exit in the gate") << "bob" << QVariant("1") << true << QStringList{"Login"};
}

void TestMainStartup::loginGate() {
    QFETCH(QString, lastUser);
    QFETCH(QVariant, asked);
    QFETCH(bool, exitInGate);
    QFETCH(QStringList, dialogs);
    TestContext t;
    Hooks hooks;
    hooks.attach(t.mainWindow);
    if (!lastUser.isEmpty()) setOption(t, QStringLiteral("LastUser"), lastUser);
    // The entry's key is the user's name, so each user has a choice of their own.
    if (asked.isValid())
        t.settings.setValue(kApp, QStringLiteral("LogIn"), QStringLiteral("bob"), asked.toString());
    // Acts as the dialog's Exit: the flag is raised while Form_Load is still waiting in the login
    // call, and Form_Load has to notice it on return.
    if (exitInGate) t.mainWindow.onLogin = [&] { t.ctx.main.ProgramEnded = true; };
    Main::Form_Load(t.ctx);
    QCOMPARE(t.mainWindow.dialogs, dialogs);
    // The last user becomes the current one in each row, whether or not the dialog was shown.
    QCOMPARE(t.ctx.settings.CurrentUser, lastUser);
    // The gate's Exit ends the program before anything else happens.
    QCOMPARE(t.ctx.main.StartupPending, !exitInGate);
    // With Exit in the gate there is no tray icon to remove and no log line to match with an end
    // line.
    QCOMPARE(hooks.calls.isEmpty(), exitInGate);
    QCOMPARE(readLog(t).isEmpty(), exitInGate);
}

void TestMainStartup::shutDownWritesTheEndLine_data() {
    QTest::addColumn<bool>("fromTray");
    QTest::newRow("File > Exit") << false;
    QTest::newRow("tray Exit") << true;
}

void TestMainStartup::shutDownWritesTheEndLine() {
    QFETCH(bool, fromTray);
    TestContext t;
    Hooks hooks;
    hooks.attach(t.mainWindow);
    Main::Form_Load(t.ctx);
    // A running timer gives the exit something to stop. Its callback is empty, as only its enabled
    // state is checked.
    t.ctx.bidding.ScanItems.reset(new PumpTimer(t.pump, 250, [] {}));
    t.ctx.bidding.ScanItems->setEnabled(true);

    fromTray ? MnuSysTrayExit_Click(t.ctx) : MnuExit_Click(t.ctx);
    // A close event after the exit does not end the program twice.
    Main::Form_Unload(t.ctx);

    const QStringList lines = readLog(t).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The start line and one end line. A third line would mean that the close event had ended the
    // program a second time.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].endsWith(QStringLiteral(" - Program Ended")));
    // The log file is let go only after the end line is in it.
    QVERIFY(!t.ctx.main.OpLogFile);
    QVERIFY(!t.ctx.bidding.ScanItems->isEnabled());
    QCOMPARE(hooks.calls, (QStringList{"addTray", "removeTray", "quit"}));
    // The timer was made on the context's pump, so it is released here while that pump still
    // exists.
    t.ctx.bidding.ScanItems.reset();
}

// The rows differ in when the session ends: while the disk is still full, or after the fault is
// gone.
void TestMainStartup::sessionEndSavesOnceMoreWithoutAsking_data() {
    QTest::addColumn<bool>("room"); // the disk has room again when the session ends
    QTest::newRow("still full") << false;
    QTest::newRow("room again") << true;
}

void TestMainStartup::sessionEndSavesOnceMoreWithoutAsking() {
    QFETCH(bool, room);
    TestContext t;
    // Only the log is needed, so it is opened directly and the rest of the start is left out.
    OpLog::Open(t.ctx);
    const QString list = t.ctx.paths.file(QStringLiteral("Auction Items.dat"));
    {
        // The fault lasts until the closing brace. What is called inside the block meets a full
        // disk, what comes after it can write again.
        WriteFault full(QStringLiteral("full"), list, 0);
        t.ctx.items.AucItems.append(AuctionItem{});
        // Items are counted from 1: the list has an entry at 0 already, so the appended one is at
        // index 1.
        t.ctx.items.AucItems[1].ItemNum = QStringLiteral("5002");
        t.ctx.items.ItemCount = 1;
        // The failed save has to set ListSaveFailed, as this flag is what makes SessionEnding try
        // again.
        QVERIFY(!Save_Auction_Items(t.ctx, false));
        if (!room) {
            Main::SessionEnding(t.ctx);
            // The log cannot be written on the full disk either; the last try is all there is.
            QVERIFY(t.ctx.items.ListSaveFailed);
        }
    }
    // The fault is gone now, so the second try succeeds, clears the flag and says so in the log.
    if (room) {
        Main::SessionEnding(t.ctx);
        QVERIFY(!t.ctx.items.ListSaveFailed);
        QVERIFY2(readLog(t).contains(QStringLiteral(" - Session Ending - Item List Saved")),
                 qPrintable(readLog(t)));
    }
    // The close that follows asks nothing: nobody is there to answer.
    QVERIFY(Main::RequestExit(t.ctx));
    QVERIFY(t.mainWindow.exitQuestions.isEmpty());
    QVERIFY(t.ctx.main.ProgramEnded);
}

void TestMainStartup::exitAsksOnlyAfterAFailedSave() {
    TestContext t;
    // No failed save: Exit ends at once.
    MnuExit_Click(t.ctx);
    QVERIFY(t.ctx.main.ProgramEnded);
    QVERIFY(t.mainWindow.exitQuestions.isEmpty());

    // A second context, because the program of the first one has already ended.
    TestContext u;
    // The failure is set by hand; the question depends only on these two fields, and the second
    // one appears in its text.
    u.ctx.items.ListSaveFailed = true;
    u.ctx.items.ListSaveFailure = QStringLiteral("cannot write: No space left on device");
    MnuSysTrayExit_Click(u.ctx);
    QCOMPARE(
        u.mainWindow.exitQuestions,
        QStringList{"The Item List Could Not Be Saved - cannot write: No space left on device. Changes Made "
                    "Since Then Will Be Lost."});
    // The click returns before there is an answer. The program must go on until exitAnswer is
    // called.
    QVERIFY(!u.ctx.main.ProgramEnded);
    u.mainWindow.exitAnswer(MainWindowPort::UnsavedExitAnswer::Cancel);
    QVERIFY(!u.ctx.main.ProgramEnded);
    // Cancel is not remembered: the next Exit asks again, and only ExitAnyway ends the program.
    MnuExit_Click(u.ctx);
    QCOMPARE(u.mainWindow.exitQuestions.size(), 2);
    u.mainWindow.exitAnswer(MainWindowPort::UnsavedExitAnswer::ExitAnyway);
    QVERIFY(u.ctx.main.ProgramEnded);
    QCOMPARE(u.mainWindow.quits, 1);
}

// The first call both reports a first start and leaves a record in the settings, so a second call
// returns false. Removing the application's settings removes the record too.
void TestMainStartup::firstStartRecord() {
    TestContext t;
    QVERIFY(Splash::CheckFirstStart(t.ctx));
    QVERIFY(t.ctx.main.NewInstallPending);

    // The second start is not a first start.
    t.ctx.main.NewInstallPending = false;
    QVERIFY(!Splash::CheckFirstStart(t.ctx));
    QVERIFY(!t.ctx.main.NewInstallPending);

    // With all settings removed the next start is a first start again.
    QVERIFY(RemoveApplication(t.ctx, kApp));
    QVERIFY(Splash::CheckFirstStart(t.ctx));
    QCOMPARE(Splash::VersionLabelText(), QStringLiteral("Version 2.0.0.09"));
}

void TestMainStartup::secondInstanceIsRefused() {
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral("instance.lock"));

    // Another process holds the lock until it is told to end.
    QProcess holder;
    // The test's own executable is the other process; main() recognises "--hold" and runs no
    // tests.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), lock});
    QVERIFY(holder.waitForStarted());
    // Waiting for the output, and not just for the process, makes sure the lock is taken before
    // the second instance tries. Otherwise the result would depend on which is faster.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    SingleInstance second(lock);
    QVERIFY(!Splash::EnsureSingleInstance(t.ctx, second, settings));
    QCOMPARE(t.dialogs.messages.size(), 1);
    QCOMPARE(t.dialogs.messages[0].text, QStringLiteral("Tessaly Quillon II is Already Running.....!"));
    QCOMPARE(t.dialogs.messages[0].title, QStringLiteral("Tessaly Quillon II"));

    // A lock left behind by a process that died is taken over.
    holder.kill();
    // The process must be gone before the next try, since a kill returns at once. Its lock file
    // stays behind, as a killed process cannot tidy up.
    QVERIFY(holder.waitForFinished());
    QVERIFY(QFile::exists(lock));
    // The same object that was refused can try again. This time it gets the lock and adds no
    // message.
    QVERIFY(Splash::EnsureSingleInstance(t.ctx, second, settings));
    QCOMPARE(t.dialogs.messages.size(), 1);
}

namespace {
// The locks a program takes on the folders its environment names, as the program takes them.
QStringList programLocks() {
    return SingleInstance::lockPathsFor(FileSettingsStore::defaultFolder(),
                                        Paths::fromEnvironment().programDir());
}
} // namespace

void TestMainStartup::oneProgramPerFolder_data() {
    QTest::addColumn<bool>("sameSettings");
    QTest::addColumn<bool>("sameProgramFolder");
    QTest::newRow("same settings folder, other program folder") << true << false;
    QTest::newRow("same program folder, other settings folder") << false << true;
    QTest::newRow("both the same") << true << true;
    // The counter-check: with nothing shared the second program must start, so the refusals above
    // come from the shared folder.
    QTest::newRow("neither") << false << false;
}

// Two programs, each with a runtime folder of its own: any shared folder refuses the second.
void TestMainStartup::oneProgramPerFolder() {
    QFETCH(bool, sameSettings);
    QFETCH(bool, sameProgramFolder);
    QTemporaryDir dir;
    // Creating a folder that exists is no error, so asking for "config-a" a second time gives the
    // folder that the holder already uses.
    auto folder = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    };
    QProcess holder;
    // A copy, changed for the helper process alone; the environment of the test itself is not
    // touched yet.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder(QStringLiteral("runtime-a")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config-a")));
    env.insert(QStringLiteral("TQ_PROGRAM_DIR"), folder(QStringLiteral("program-a")));
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-program")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    // The code under test reads the environment of its own process, so that has to be changed for
    // a moment. The old values are kept for putting back.
    const QByteArray old[3] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CONFIG_HOME"),
                               qgetenv("TQ_PROGRAM_DIR")};
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder(QStringLiteral("runtime-b"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(sameSettings ? "config-a" : "config-b")));
    qputenv("TQ_PROGRAM_DIR", QFile::encodeName(folder(sameProgramFolder ? "program-a" : "program-b")));
    TestContext t;
    // Must come after the three variables are set, as the lock paths are derived from them here.
    SingleInstance second(programLocks());
    const bool started = Splash::EnsureSingleInstance(t.ctx, second, FileSettingsStore::defaultFolder());
    // Put back before the first check: a failing check leaves the function at once, and later
    // tests would go on with these folders.
    qputenv("XDG_RUNTIME_DIR", old[0]);
    qputenv("XDG_CONFIG_HOME", old[1]);
    qputenv("TQ_PROGRAM_DIR", old[2]);
    // The helper loops forever, so it is ended before the checks for the same reason.
    holder.kill();
    holder.waitForFinished();

    // One shared folder is enough for a refusal, and with two there is still just one message.
    const bool refused = sameSettings || sameProgramFolder;
    QCOMPARE(started, !refused);
    QCOMPARE(second.held(), !refused);
    QCOMPARE(t.dialogs.messages.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(t.dialogs.messages[0].text, QStringLiteral("Tessaly Quillon II is Already Running.....!"));
    // The locks lie beside the files they protect.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("config-a/tessaly-quillon/tessaly-quillon.lock"))));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("program-a/tessaly-quillon.lock"))));
}

// Folders and files made before, wider than the program makes them: corrected, said once.
void TestMainStartup::modesAreCorrectedAtEveryStart() {
    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    const QString saved = t.ctx.paths.savedItemsDir();
    QVERIFY(QDir().mkpath(settings));
    QVERIFY(QDir().mkpath(saved));
    // Uses lstat, so a link is looked at itself and not its target. A missing path gives -1, which
    // matches no mode.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // The mode is set by chmod after the file exists, because a mode given at creation would be
    // narrowed by the umask.
    auto make = [](const QString& path, int m) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 &&
               ::chmod(QFile::encodeName(path).constData(), mode_t(m)) == 0;
    };
    QVERIFY(make(settings + "/TQRev12.ini", 0644));
    QVERIFY(make(settings + "/protector.key", 0644));
    // Has the right mode already, so it must not appear in the message, and neither must the link
    // made on the next line.
    QVERIFY(make(settings + "/already.ini", 0600));
    QVERIFY(QFile::link(settings + "/TQRev12.ini", settings + "/link.ini"));
    QCOMPARE(::chmod(QFile::encodeName(settings).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(saved).constData(), 0755), 0);

    Splash::PrepareFiles(t.ctx, settings);

    QCOMPARE(mode(settings), 0700);
    QCOMPARE(mode(settings + "/TQRev12.ini"), 0600);
    QCOMPARE(mode(settings + "/protector.key"), 0600);
    QCOMPARE(mode(settings + "/already.ini"), 0600);
    QCOMPARE(mode(saved), 0700);
    const QStringList lines = t.ctx.settings.PendingLogLines;
    // All corrections share one line, four here: both folders and the two files with 0644.
    QCOMPARE(lines.size(), 1);
    const QString expected =
        QStringLiteral(
            "Made the user's own, as other users could read them: \"%1\" 0755 to 0700, \"%1/TQRev12.ini\" "
            "0644 to 0600, \"%1/protector.key\" 0644 to 0600, \"%2\" 0755 to 0700")
            .arg(settings, saved);
    QCOMPARE(lines.first(), expected);

    // Said once: the next start finds nothing to correct.
    t.ctx.settings.PendingLogLines.clear();
    Splash::PrepareFiles(t.ctx, settings);
    QVERIFY(t.ctx.settings.PendingLogLines.isEmpty());

    // A fresh program folder gets a private "Saved Items".
    QVERIFY(QDir(saved).removeRecursively());
    Splash::PrepareFiles(t.ctx, settings);
    QCOMPARE(mode(saved), 0700);
    QVERIFY(t.ctx.settings.PendingLogLines.isEmpty());
}

// The first two rows use write faults, where the words come from the system and are not compared.
// The other two put a plain file where a folder is needed.
void TestMainStartup::unwritableSettingsFolderEndsTheStart_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // empty: the system's own words
    QTest::newRow("full disk") << "full"
                               << "";
    QTest::newRow("read-only folder") << "read-only"
                                      << "";
    QTest::newRow("a file in the folder's place")
        << "file"
        << "A file is in the place of the folder \"%1/config/tessaly-quillon\"";
    QTest::newRow("lock that cannot be written") << "lock"
                                                 << "A file is in the place of the folder \"%1/plain-file\"";
}

void TestMainStartup::unwritableSettingsFolderEndsTheStart() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    // The usual place, inside the settings folder. The two cases with a plain file choose another
    // path.
    QString lock = settings + QStringLiteral("/tessaly-quillon.lock");
    QVERIFY(QDir().mkpath(settings));
    std::unique_ptr<WriteFault> w;
    if (fault == u"file") {
        QVERIFY(QDir(settings).removeRecursively());
        QFile plain(settings);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // The lock gets a place that can be written, so the refusal comes from the settings folder
        // alone.
        lock = t.dir.filePath(QStringLiteral("instance.lock"));
    } else if (fault == u"lock") {
        QFile plain(t.dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // The path leads through a plain file, so the lock cannot be created although the settings
        // folder is in order.
        lock = t.dir.filePath(QStringLiteral("plain-file/instance.lock"));
    } else {
        w = std::make_unique<WriteFault>(fault, settings + QStringLiteral("/TQRev12.ini"));
        // Stops the test if the fault does not take hold here; otherwise the start would succeed
        // and the failure would point to the wrong place.
        QVERIFY(w->binds());
    }
    SingleInstance instance(lock);
    QVERIFY(!Splash::EnsureSingleInstance(t.ctx, instance, settings));
    // Lifts the fault before the folder is read below.
    w.reset();
    // A refused start must not keep the lock, or the user's next try would be refused for the
    // wrong reason.
    QVERIFY(!instance.held());
    QCOMPARE(t.dialogs.messages.size(), 1);
    const QString text = t.dialogs.messages[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("The Settings Folder Cannot Be Written - ")), qPrintable(text));
    if (!reason.isEmpty())
        QCOMPARE(text, QStringLiteral("The Settings Folder Cannot Be Written - ") + reason.arg(t.dir.path()));
    // Neither a lock nor a trial file may be left over. Where a plain file is in the folder's
    // place the list is empty as well.
    QCOMPARE(QDir(settings).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The settings folder does not exist yet: taking the lock includes making it. Afterwards the lock,
// with mode 0600, is the only file in it, so trying whether the folder can be written leaves
// nothing behind.
void TestMainStartup::lockIsTheOwners() {
    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    SingleInstance instance(settings + QStringLiteral("/tessaly-quillon.lock"));
    QVERIFY(Splash::EnsureSingleInstance(t.ctx, instance, settings));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(instance.lockPath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(QDir(settings).entryList(QDir::Files | QDir::Hidden), QStringList{"tessaly-quillon.lock"});
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestMainStartup::startRemovesStaleCopiesAndMakesThePrivateList() {
    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    const QString saved = t.ctx.paths.savedItemsDir();
    QVERIFY(QDir().mkpath(settings));
    QVERIFY(QDir().mkpath(saved));
    // The backup names item 12345, so its pages are the program's.
    AuctionItemList backup(2);
    backup[0].ItemNum = QStringLiteral("1");
    backup[1].ItemNum = QStringLiteral("12345");
    {
        // The braces close the file, which puts its contents on disk before PrepareFiles reads the
        // backup.
        QFile f(saved + "/Auction Items.bak");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ItemListFormat::encode(backup));
    }
    // Each name is that of a file the program writes, followed by .tmp and a short ending. The two
    // pages qualify only through item 12345 in the backup.
    const QStringList stale{settings + "/TQRev12.ini.tmp5kq2zb", t.programDir() + "/Auction Items.dat.tmp1",
                            saved + "/12345.html.tmpw0w0",       saved + "/12345BR.html.tmp1z141z3",
                            saved + "/Auction Items.bak.tmpa1",  t.programDir() + "/OperationLog.txt.tmpq"};
    // The user's own files named like temporaries: the folders may be the user's.
    const QStringList kept{
        settings + "/TQRev12.ini",           t.programDir() + "/notes.tmp",     saved + "/12345.html",
        t.programDir() + "/letter.tmpl",     saved + "/page.html.tmpl",         settings + "/notes.tmp2024",
        t.programDir() + "/report.tmpfinal", t.programDir() + "/old.tmpbackup", saved + "/2024.html.tmp1"};
    utimbuf earlier{};
    // Every file gets the same age of one hour, so the names alone decide which ones go.
    // "2024.html.tmp1" is shaped like a page's temporary but stays, because no item 2024 is in the
    // backup.
    earlier.actime = earlier.modtime = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
    for (const QString& path : stale + kept) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &earlier), 0);
    }
    const QString list = t.programDir() + "/Auction Items.dat";
    // Makes sure that the list found later was made by PrepareFiles.
    QVERIFY(!QFile::exists(list));
    Splash::PrepareFiles(t.ctx, settings);
    for (const QString& path : stale)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString& path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(list).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
    // An empty list as a save writes it (its count record), never an empty file.
    QCOMPARE(st.st_size, 49);

    // The list loads from it as the empty list, and an existing list is left as it is.
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, qint16(0));
    // A mode the start would not choose itself: if it is still there after the second call, the
    // file was neither made anew nor changed.
    QCOMPARE(::chmod(QFile::encodeName(list).constData(), 0640), 0);
    Splash::PrepareFiles(t.ctx, settings);
    QCOMPARE(::stat(QFile::encodeName(list).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
}

// Three states after the stop. Whether the update is finished or undone depends on whether the new
// files still match the hashes in the journal.
void TestMainStartup::startFinishesOrUndoesAStoppedSwap_data() {
    QTest::addColumn<bool>("damaged"); // the staged program damaged after the journal was written
    QTest::addColumn<bool>("renamed"); // the program renamed before the stop
    QTest::newRow("staged whole: finished") << false << true;
    QTest::newRow("staged file damaged: undone") << true << true;
    QTest::newRow("stopped before the first rename: finished") << false << false;
}

// An update stopped between its journal and its renames, the program renamed, its signature not
// (or nothing renamed yet): the start finishes it or puts every old file back, says which in the
// log, then removes the update's temporaries, the writer's of the update files included, and
// nothing else. When that changed the program's file, the process started from it goes no further:
// the line is in the log for the program started in its place.
void TestMainStartup::startFinishesOrUndoesAStoppedSwap() {
    QFETCH(bool, damaged);
    QFETCH(bool, renamed);
    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    const QString dir = QFileInfo(t.programDir()).canonicalFilePath();
    QVERIFY(QDir().mkpath(dir + "/Sounds"));
    // Writes into the existing file and does not replace it, so a change is seen under every name
    // that is linked to the same file.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + u'/' + name);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    // A missing file gives a marker text, so it cannot be taken for an empty one.
    auto read = [&](const QString& name) {
        QFile f(dir + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    auto hash = [](const QByteArray& bytes) {
        Minisign::Prehash h;
        h.add(bytes);
        return h.finish();
    };
    if (renamed) {
        // The state after the first rename: the new program has its final name, and the old one is
        // left only under its second name.
        QVERIFY(write("Tesquil_120", "new program"));
        QVERIFY(write(".swapstep-Kept01", "old program"));
    } else {
        QVERIFY(write("Tesquil_120", "old program"));
        // Nothing is renamed yet: the old program has two names for one file, and the new one
        // waits under its staged name.
        QCOMPARE(::link(QFile::encodeName(dir + "/Tesquil_120").constData(),
                        QFile::encodeName(dir + "/.swapstep-Kept01").constData()),
                 0);
        QVERIFY(write(".swapstep-NewPrg", "new program"));
    }
    QVERIFY(write(".swapstep-NewSig", "new signature"));
    QVERIFY(write("Tesquil_120.minisig", "old signature"));
    // The old signature's second name, as the updater makes it.
    QCOMPARE(::link(QFile::encodeName(dir + "/Tesquil_120.minisig").constData(),
                    QFile::encodeName(dir + "/.swapstep-Kept02").constData()),
             0);
    QVERIFY(write("UpdateData.dat", "description"));
    QVERIFY(write("UpdateData.dat.minisig", "its signature"));
    QVERIFY(write("UpdateFile0.dat", "payload"));
    QString error;
    // The first form, which an updater of earlier releases leaves.
    SwapJournal::Journal journal;
    journal.format = 1;
    journal.program = "Tesquil_120";
    // Taken from UpdateData.dat, which therefore has to be written first. The result is used
    // without a check, so a missing description would break the test at this point.
    journal.descriptionHash = *SwapJournal::descriptionHash(SwapJournal::openProgramFolder(dir, &error));
    // Matches the one payload file, UpdateFile0.dat.
    journal.updateFiles = 1;
    // One entry holds a program and its signature: the final name, then for each of the two the
    // staged name, its hash and the name under which the old file is kept.
    journal.entries << SwapJournal::Entry{"Tesquil_120",
                                          ".swapstep-NewPrg",
                                          hash("new program"),
                                          ".swapstep-Kept01",
                                          ".swapstep-NewSig",
                                          hash("new signature"),
                                          ".swapstep-Kept02",
                                          {},
                                          {}};
    QVERIFY2(SwapJournal::write(dir, journal, &error), qPrintable(error));
    // One letter differs and the length is the same, so only the hash can reveal it. It happens
    // after the journal was written, which therefore still holds the hash of the whole file.
    if (damaged) QVERIFY(write("Tesquil_120", "new progrAm"));
    // What earlier runs left, and the user's files named alike.
    const QStringList stale{"Sounds/.swapstep-aB3dE5", "UpdateFile0.dat.tmpab",
                            "UpdateFile0.dat.minisig.tmp1", "Swapstep.minisig.tmpq"};
    const QStringList kept{"Sounds/.swapstep-long123", "Sounds/my.swapstep-aB3dE5", "Help.swapstep-aB3dE5"};
    utimbuf earlier{};
    // One hour old for both lists, so that age cannot be what tells them apart.
    earlier.actime = earlier.modtime = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
    for (const QString& name : stale + kept) {
        QVERIFY(write(name, "x"));
        QCOMPARE(::utime(QFile::encodeName(dir + u'/' + name).constData(), &earlier), 0);
    }
    QVERIFY(QDir().mkpath(settings));

    const bool replaced = Splash::PrepareFiles(t.ctx, settings);

    const QString said = damaged
                             ? "An update stopped part way was undone, its old files put back: Tesquil_120"
                             : "An update stopped part way was finished: Tesquil_120";
    // The program's file changed whenever a rename of it was done or undone here.
    QCOMPARE(replaced, damaged || !renamed);
    if (replaced) {
        // A process that is about to be replaced would not get to write its pending lines, so the
        // message goes straight into the log file.
        QVERIFY(t.ctx.settings.PendingLogLines.filter("An update").isEmpty());
        QVERIFY2(read("OperationLog.txt").endsWith(" - " + said.toUtf8() + "\r\n"),
                 read("OperationLog.txt").constData());
    } else {
        // Beside the modes the start corrects in the new settings folder.
        QCOMPARE(t.ctx.settings.PendingLogLines.filter("An update"), QStringList{said});
    }
    QCOMPARE(read("Tesquil_120"), damaged ? QByteArray("old program") : QByteArray("new program"));
    QCOMPARE(read("Tesquil_120.minisig"),
             damaged ? QByteArray("old signature") : QByteArray("new signature"));
    // Finished, the update's own files go with it; undone, they stay for another try.
    QCOMPARE(QFileInfo::exists(dir + "/UpdateData.dat"), damaged);
    QCOMPARE(QFileInfo::exists(dir + "/UpdateData.dat.minisig"), damaged);
    QCOMPARE(QFileInfo::exists(dir + "/UpdateFile0.dat"), damaged);
    // Both outcomes clear away the journal, the staged files and the second names of the old ones.
    QCOMPARE(QDir(dir).entryList({".swapstep-*", "Swapstep.journal*"}, QDir::Files | QDir::Hidden),
             QStringList());
    for (const QString& name : stale)
        QVERIFY2(!QFileInfo::exists(dir + u'/' + name), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(dir + u'/' + name), qPrintable(name));
}

// The rows come from a shared helper and give the kind of object to place and the words that
// describe it in the message.
void TestMainStartup::aJournalThatIsNoPlainFileIsSetAside_data() {
    addOddJournalRows();
}

// Whatever lies in the journal's place, the start neither waits on it nor reads it as a journal:
// it is kept aside, the reason in the log and in a box, and the start goes on.
void TestMainStartup::aJournalThatIsNoPlainFileIsSetAside() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestContext t;
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    QVERIFY(QDir().mkpath(settings));
    const QString dir = QFileInfo(t.programDir()).canonicalFilePath();
    const QString journal = dir + "/Swapstep.journal";
    QVERIFY(placeOddJournal(kind, journal, "OperationLog.txt"));
    // Reading a pipe without a writer would block forever. The guard watches the pipe so that the
    // test can end, and gaveUp() tells whether it had to step in. For the other kinds it gets an
    // empty path.
    PipeGuard guard(kind == "pipe" ? journal : QString());

    // False: no update was finished or undone, so the program's file is unchanged and this process
    // may go on.
    QVERIFY(!Splash::PrepareFiles(t.ctx, settings));

    QVERIFY(!guard.gaveUp());
    // exists() follows links and is false for one that leads nowhere, so a leftover link has to be
    // asked for separately.
    QVERIFY(!QFileInfo(journal).exists() && !QFileInfo(journal).isSymLink());
    // Pipes and broken links are listed only with QDir::System.
    const QStringList aside =
        QDir(dir).entryList({"Swapstep.journal.set-aside-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(aside.size(), 1);
    const QString said =
        QStringLiteral("Swapstep.journal was %1, not an update's journal, so it was kept aside as \"%2\".")
            .arg(reason, aside.first());
    // The log line and the box have the same text, including the name under which the object was
    // put aside.
    QCOMPARE(t.ctx.settings.PendingLogLines.filter("Swapstep.journal"), QStringList{said});
    QCOMPARE(t.dialogs.messages.size(), 1);
    QCOMPARE(t.dialogs.messages.first().text, said);
    // The start went on: the empty item list is made.
    QVERIFY(QFileInfo::exists(dir + "/Auction Items.dat"));
}

// A program that hands over lets its locks go: the program started in its place, in the same
// process, is the one at the path given, and takes them.
void TestMainStartup::handOverStartsTheProgramInPlaceWhichTakesTheLocks() {
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral("tessaly-quillon.lock"));
    // The new program: says its version, then holds the lock as the program does.
    const QString program = dir.filePath(QStringLiteral("Tesquil_120"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Prints its arguments so that the test can check them, then becomes the "--hold" helper. The
    // lock's path is the second argument, after "--lock". With exec the process stays the same, so
    // its output still reaches the test.
    script.write("#!/bin/sh\necho 2.0.0.10 \"$@\"\nexec \"" +
                 QFile::encodeName(QCoreApplication::applicationFilePath()) + "\" --hold \"$2\"\n");
    // The script has to be complete and closed before it is run; Linux refuses to run a file that
    // is still open for writing.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess old;
    old.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hand-over"), program, lock});
    QVERIFY(old.waitForStarted());
    QVERIFY(old.waitForReadyRead(10000));
    // Shows that the program at the given path was started and got both arguments unchanged.
    QCOMPARE(old.readLine().trimmed(), "2.0.0.10 --lock " + QFile::encodeName(lock));
    // Both lines may have arrived together. Waiting for new data would then run into the time
    // limit, so the buffer is looked at first.
    QVERIFY(old.canReadLine() || old.waitForReadyRead(10000));
    // The helper prints this only after it has the lock, so the old program must have let it go.
    QCOMPARE(old.readLine().trimmed(), QByteArray("held"));
    // The process that was started first is still running: the new program took its place and is
    // not a child of it.
    QCOMPARE(old.state(), QProcess::Running);
    old.kill();
    QVERIFY(old.waitForFinished());
}

// Written out and not left to a Qt Test macro, because the helper arguments must be handled before
// Qt Test sees the command line and rejects them.
int main(int argc, char** argv) {
    // The helper process of the hand-over test: holds the lock, then hands over to the program
    // with the arguments "--lock" and the lock's path.
    if (argc == 4 && qstrcmp(argv[1], "--hand-over") == 0) {
        QCoreApplication app(argc, argv);
        const QString lock = QString::fromLocal8Bit(argv[3]);
        SingleInstance instance(lock);
        // Exit code 1 means that the lock was not free. The waiting test then gets no output and
        // fails.
        if (!instance.acquire()) return 1;
        // On success this call does not return, as the new program has replaced this one. The
        // lines below run only after a failure and print its reason where the test expects the
        // first line.
        const QString error =
            instance.handOver(QString::fromLocal8Bit(argv[2]), {QStringLiteral("--lock"), lock});
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write(error.toLocal8Bit() + '\n');
        return 2;
    }
    // The helper process of the single-instance test: holds the lock until killed.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        if (!instance.acquire()) return 1;
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write("held\n");
        // Output to a pipe is buffered. Without the flush the line would stay in this process, and
        // the test would wait until its time limit.
        out.flush();
        // Keeps the instance, and with it the lock, alive until the test kills the process.
        for (;;)
            QThread::sleep(1);
    }
    // The same for a program's locks on the folders of its environment.
    if (argc == 2 && qstrcmp(argv[1], "--hold-program") == 0) {
        QCoreApplication app(argc, argv);
        // Uses the variables that the test gave to this process, so these are the locks of the
        // "-a" folders.
        SingleInstance instance(programLocks());
        if (!instance.acquire()) return 1;
        QFile out;
        out.open(stdout, QIODevice::WriteOnly);
        out.write("held\n");
        out.flush();
        for (;;)
            QThread::sleep(1);
    }
    // Without helper arguments this is an ordinary test run. Qt Test gets the command line, so its
    // own options work as usual.
    QCoreApplication app(argc, argv);
    TestMainStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainstartup.moc"
