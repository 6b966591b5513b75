#include "RunUpdater.h"
#include "TestContext.h"
#include "UpdateFolder.h"
#include "mainwindow/StartForm.h"
#include "platform/SwapJournal.h"
#include "updater/Updater.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The program started by hand while Swapstep installs an update in its folder: the start waits
// for the swap, never removes what the swap needs, and the update ends whole. Each Swapstep, the
// tests' build, is held at one step of its swap on a pipe until the test lets it go.
class TestStartDuringSwap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startWaitsForTheSwap_data();
    void startWaitsForTheSwap();
    void startThatWaitedInVainLeavesTheUpdateAlone();
};

namespace {
// Records that it ran.
const QByteArray kStandIn = "#!/bin/sh\necho ran > ran.txt\n";
const QByteArray kNewer = "#!/bin/sh\necho newer\n";
// The program replaced, a help page added. The journal, each target staged, two renames a
// target, the old files let go, the journal removed, the update files removed, the program
// started; the folder is let go before the last.
constexpr int kTargets = 2;
constexpr int kSteps = 3 * kTargets + 5;
constexpr int kProgramRenamed = kTargets + 2;
// The held run whose start gives up waiting.
constexpr int kHeldInVain = 3;

struct HeldRun {
    int step = 0;
    std::unique_ptr<UpdateFolder> folder = std::make_unique<UpdateFolder>();
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString pipe;
    int hold = -1; // the pipe's writing end once Swapstep waits on it
    QMap<QString, QByteArray> old;

    // Swapstep waits at its step: it has the pipe open for reading.
    bool held() {
        if (hold < 0) hold = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return hold >= 0;
    }
    void letGo() {
        if (hold >= 0) ::close(hold);
        hold = -1;
    }
};
std::vector<HeldRun> runs;

bool isUpdateFile(const QString& name) {
    return name.startsWith("UpdateData.dat") || name.startsWith("UpdateFile");
}

QMap<QString, QByteArray> installedFiles(const UpdateFolder& folder) {
    QMap<QString, QByteArray> files = folder.snapshot();
    for (const QString& name : files.keys())
        if (isUpdateFile(name) || name == "ran.txt" || name == "OperationLog.txt" ||
            name == "Auction Items.dat" || name.startsWith("Saved Items/"))
            files.remove(name);
    return files;
}

bool startHeld(HeldRun& run) {
    UpdateFolder& folder = *run.folder;
    if (!folder.stageSwap(kStandIn)) return false;
    run.old = installedFiles(folder);
    run.pipe = folder.temp.filePath("hold");
    if (::mkfifo(QFile::encodeName(run.pipe).constData(), 0600) != 0) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TQ_SWAPSTEP_FAILURES", "stderr");
    env.insert("TQ_SWAPSTEP_HOLD_AT", QString::number(run.step));
    env.insert("TQ_SWAPSTEP_HOLD", run.pipe);
    run.process->setProcessEnvironment(env);
    run.process->start(folder.path("Swapstep"), {});
    return run.process->waitForStarted(60000);
}

QMap<QString, QByteArray> whollyNew(const HeldRun& run) {
    return run.folder->swapped(run.old, kStandIn, "<html>new page</html>");
}

// The next update, installed by the updater as the download leaves it.
bool installsTheNextUpdate(const HeldRun& run, QString* why) {
    UpdateFolder& folder = *run.folder;
    if (!folder.stageNextSwap(kNewer)) return false;
    QStringList failures;
    const bool ok = runUpdater(folder, &failures);
    *why = failures.join("; ");
    return ok && installedFiles(folder) == folder.swapped(run.old, kNewer, "<html>newer page</html>");
}
} // namespace

// Every run at once: each pauses five seconds first.
void TestStartDuringSwap::initTestCase() {
    for (int step = 1; step <= kSteps + 1; ++step) {
        HeldRun run;
        // The last run is held where the start gives up on it.
        run.step = step <= kSteps ? step : kHeldInVain;
        QVERIFY(startHeld(run));
        runs.push_back(std::move(run));
    }
}

void TestStartDuringSwap::cleanupTestCase() {
    for (HeldRun& run : runs) {
        run.letGo();
        run.process->waitForFinished(60000);
    }
    runs.clear();
}

void TestStartDuringSwap::startWaitsForTheSwap_data() {
    QTest::addColumn<int>("step");
    for (int step = 1; step <= kSteps; ++step)
        QTest::addRow("Swapstep held at step %d", step) << step;
}

// Started while Swapstep is held at any step, the start waits until the swap is done, which it
// lets go on meanwhile; the update is whole, and the start hands over to the new program when
// the swap replaced the one it was started from.
void TestStartDuringSwap::startWaitsForTheSwap() {
    QFETCH(int, step);
    HeldRun& run = runs[size_t(step - 1)];
    QVERIFY(run.step == step);
    QTRY_VERIFY_WITH_TIMEOUT(run.held() || run.process->state() == QProcess::NotRunning, 120000);
    QVERIFY2(run.held(), run.process->readAllStandardError().constData());
    UpdateFolder& folder = *run.folder;
    TestContext t;
    t.ctx.paths = Paths(folder.dir);
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    QVERIFY(QDir().mkpath(settings));
    // While Swapstep runs the fake time stands still, however long the machine takes.
    t.clock.onTheWire = [&] { return run.process->state() != QProcess::NotRunning; };
    // Let go from inside the start's wait.
    bool letGoInTheWait = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        letGoInTheWait = run.hold >= 0;
        run.letGo();
    });

    const bool replaced = Splash::PrepareFiles(t.ctx, settings);
    run.letGo();

    QVERIFY(run.process->waitForFinished(120000));
    const QByteArray said = run.process->readAllStandardError();
    QVERIFY2(run.process->exitStatus() == QProcess::NormalExit && run.process->exitCode() == 0,
             said.constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder.path("ran.txt")).size() > 0, 20000);
    // Held before the program's rename, the start was started from the old file.
    QCOMPARE(replaced, step <= kProgramRenamed);
    QVERIFY(t.ctx.settings.PendingLogLines.filter("update").isEmpty());
    QCOMPARE(installedFiles(folder), whollyNew(run));
    for (const QString& name : folder.snapshot().keys())
        QVERIFY2(!isUpdateFile(name) && !name.contains(".swapstep-") && !name.startsWith("Swapstep.journal"),
                 qPrintable(name));
    QString why;
    QVERIFY2(installsTheNextUpdate(run, &why), qPrintable(why));
    // The folder is held from before the journal until the program is started.
    QCOMPARE(letGoInTheWait, step < kSteps);
}

// A swap that holds the folder all through the start's wait: the start goes on without
// touching the update's files and says so; the swap, let go, ends whole.
void TestStartDuringSwap::startThatWaitedInVainLeavesTheUpdateAlone() {
    HeldRun& run = runs.back();
    QTRY_VERIFY_WITH_TIMEOUT(run.held() || run.process->state() == QProcess::NotRunning, 120000);
    QVERIFY2(run.held(), run.process->readAllStandardError().constData());
    UpdateFolder& folder = *run.folder;
    TestContext t;
    t.ctx.paths = Paths(folder.dir);
    const QString settings = t.dir.filePath(QStringLiteral("config/tessaly-quillon"));
    QVERIFY(QDir().mkpath(settings));
    const auto before = folder.snapshot();

    QVERIFY(!Splash::PrepareFiles(t.ctx, settings));

    // The whole wait passed on the program clock.
    QVERIFY(t.clock.monotonicMs() >= Splash::kSwapWaitMs);
    QCOMPARE(t.ctx.settings.PendingLogLines.filter("update"),
             QStringList{
                 "An update was being installed all through the start, so its files were left as they are."});
    auto after = folder.snapshot();
    // What the start makes of its own.
    after.remove("Auction Items.dat");
    QCOMPARE(after, before);

    run.letGo();
    QVERIFY(run.process->waitForFinished(120000));
    const QByteArray said = run.process->readAllStandardError();
    QVERIFY2(run.process->exitStatus() == QProcess::NormalExit && run.process->exitCode() == 0,
             said.constData());
    QCOMPARE(installedFiles(folder), whollyNew(run));
    QString why;
    QVERIFY2(installsTheNextUpdate(run, &why), qPrintable(why));
}

QTEST_MAIN(TestStartDuringSwap)
#include "tst_startduringswap.moc"
