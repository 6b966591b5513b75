// Exit at the login gate ends the whole program: run in a second process of this test, which
// starts the program on temporary folders and presses Exit at the gate.
#include "Context.h"
#include "Settings.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/Program.h"
#include "platform/FileSettingsStore.h"
#include "platform/Protector.h"
#include "settings/ui/LoginDialog.h"
#include "site/StoredPasswords.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Starts its own executable a second time with the argument below; main() sees that argument and
// calls runChild instead of running the test. The parent first writes the settings of a user who
// needs a password, then points the child at the same folders through environment variables. The
// child reports what it saw as lines on standard output and as an exit code, and the parent checks
// both, then looks at the log left in the program folder.
const char kChildArg[] = "--gate-child";

// The program as main() runs it, with the person at the gate pressing Exit.
int runChild(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Program program;
    bool sawGate = false;
    bool sawMain = false;
    QTimer watch;
    // The gate is answered from inside start(), while that call runs an event loop, so the watch
    // has to be ticking before start() is called.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<MainWindow*>(w) && w->isVisible()) sawMain = true;
            if (auto* gate = qobject_cast<LoginDialog*>(w); gate && gate->isVisible()) {
                sawGate = true;
                gate->exitButton()->click();
            }
        }
    });
    watch.start(50);
    const bool started = program.start();
    watch.stop();
    // One more look after start() returns: a main window shown after the last 50 ms tick would
    // otherwise go unreported.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w) && w->isVisible()) sawMain = true;
    QTextStream out(stdout);
    out << (sawGate ? "gate\n" : "no gate\n") << (sawMain ? "main window\n" : "")
        << (started ? "started\n" : "");
    out.flush();
    // Exit at the gate makes start() return false, which gives 0; a program that did start gives
    // 7, so the exit code alone tells the two apart.
    if (!started) return 0;
    return 7;
}
} // namespace

class TestLoginExit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exitAtTheGateEndsTheProcess();
};

void TestLoginExit::exitAtTheGateEndsTheProcess() {
    QTemporaryDir dir;
    for (const char* sub : {"program", "config", "run", "data"})
        QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    // Has to lie below the folder passed as XDG_CONFIG_HOME further down, or the child would not
    // find these settings.
    const QString settingsDir = dir.filePath("config/tessaly-quillon");
    {
        FileSettingsStore store(settingsDir);
        Protector protector(settingsDir);
        Ports ports;
        ports.settings = &store;
        ports.protector = &protector;
        Context ctx(ports, Paths(dir.filePath("program")));
        QVERIFY(WriteSetting(ctx, kAppName, "Options", "LastUser", "amy"));
        // The value 1 makes the gate ask amy for her password; with 0 it would let her pass by
        // itself.
        QVERIFY(WriteSetting(ctx, kAppName, "LogIn", "amy", "1"));
        QVERIFY(WriteSetting(ctx, kAppName, "Install", "Started", "1"));
        QVERIFY(General::StoreUserPass(ctx, "amy", "amypw"));
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The program's browser profile may start the web engine, which refuses root without these.
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    env.insert("TQ_PROGRAM_DIR", dir.filePath("program"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArg)});
    // If the gate is never answered the child hangs, this wait gives up after 60 seconds and the
    // test fails.
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The text "no gate" also ends in "gate", so the first test alone would accept it.
    QVERIFY2(out.contains("gate\n") && !out.contains("no gate"), qPrintable(out));
    QVERIFY2(!out.contains("main window"), qPrintable(out));
    QVERIFY2(!out.contains("started"), qPrintable(out));
    QVERIFY2(child.exitCode() == 0, qPrintable(out + child.readAllStandardError()));

    QFile log(dir.filePath("program/OperationLog.txt"));
    if (log.open(QIODevice::ReadOnly)) QVERIFY(!log.readAll().contains("Program Start"));
}

int main(int argc, char** argv) {
    // Decided before any QApplication exists, because a process may hold only one and runChild
    // creates its own.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], kChildArg) == 0) return runChild(argc, argv);
    QApplication app(argc, argv);
    TestLoginExit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginexit.moc"
