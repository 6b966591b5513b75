#include "RunUpdater.h"
#include "UpdateFolder.h"
#include "platform/SwapJournal.h"
#include "updater/Updater.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

// The updater as the main program leaves it to run: the test build (with the tests' key) in a
// temporary program folder with an update signed by that key. It installs the update and
// starts the stand-in program the update brings, which records that it ran.
class TestSwapstepEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void killedAtEachStep_data();
    void killedAtEachStep();
    void handlerKilledAtEachStep_data();
    void handlerKilledAtEachStep();
    void run_data();
    void run();
    void memoryStaysBoundedWhateverThePayloadsSize();
};

namespace {
// Records how it was started: its argument count and its folder.
const QByteArray kStandIn = "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$(pwd)\" > ran.txt\n";
} // namespace

void TestSwapstepEndToEnd::run_data() {
    QTest::addColumn<bool>("signedPayloads");
    QTest::newRow("signed update") << true;
    QTest::newRow("an unsigned payload") << false;
}

void TestSwapstepEndToEnd::run() {
    QFETCH(bool, signedPayloads);
    UpdateFolder folder;
    const QString swapstep = folder.path("Swapstep");
    QVERIFY(QFile::copy(QStringLiteral(TQ_SWAPSTEP_TESTKEY), swapstep));
    QVERIFY(QFile::setPermissions(swapstep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(folder.install("Tesquil_120", "#!/bin/sh\necho old\n"));
    QVERIFY(QFile::setPermissions(folder.path("Tesquil_120"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(folder.install("Help/TQIIHelp.Htm", "<html>old help</html>"));
    QVERIFY(folder.payload(0, kStandIn));
    QVERIFY(folder.payload(1, "<html>new help</html>"));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\TQIIHelp.Htm"}));
    if (!signedPayloads) QVERIFY(QFile::remove(folder.path("UpdateFile1.dat.minisig")));
    const auto before = folder.snapshot();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TQ_SWAPSTEP_FAILURES", "stderr");
    process.setProcessEnvironment(env);
    // Started from elsewhere, with an argument it ignores: its folder is its own.
    process.setWorkingDirectory(folder.temp.path());
    process.start(swapstep, {folder.temp.path()});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray said = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);

    if (signedPayloads) {
        QVERIFY2(process.exitCode() == 0, said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder.path("ran.txt")).size() > 0, 20000);
        QCOMPARE(folder.read("ran.txt"), "0|" + folder.dir.toUtf8() + "\n");
        QCOMPARE(folder.read("Tesquil_120"), kStandIn);
        QCOMPARE(folder.read("Tesquil_120.minisig"), folder.signatureFor(kStandIn, "\\Tesquil_120"));
        QVERIFY(QFileInfo(folder.path("Tesquil_120")).isExecutable());
        QCOMPARE(folder.read("Help/TQIIHelp.Htm"), QByteArray("<html>new help</html>"));
        QStringList left = folder.snapshot().keys();
        left.removeAll("ran.txt");
        QCOMPARE(left, QStringList({"Help/TQIIHelp.Htm", "Help/TQIIHelp.Htm.minisig", "Swapstep",
                                    "Tesquil_120", "Tesquil_120.minisig"}));
    } else {
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(said.contains("Swapstep: UpdateFile1.dat does not carry a valid signature of the maker"),
                 said.constData());
        QCOMPARE(folder.snapshot(), before);
    }
}

namespace {
// The kill table's update: the program replaced, a help page added beside one it leaves.
constexpr int kTargets = 2;
// The journal, each target staged, two renames a target, the old files let go, the journal
// removed, the update files removed, the program started.
constexpr int kSteps = 3 * kTargets + 5;
// The steps from the journal's writing to its removal: a kill there leaves a journal. Killed
// while staging, the swap is undone; from the first rename on, finished.
constexpr int kJournalWritten = 1;
constexpr int kLastStaging = kTargets + 1;
constexpr int kJournalRemoved = 3 * kTargets + 3;
const QByteArray kNewer = "#!/bin/sh\necho newer\n";

QProcessEnvironment swapstepEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TQ_SWAPSTEP_FAILURES", "stderr");
    return env;
}

bool isUpdateFile(const QString& name) {
    return name.startsWith("UpdateData.dat") || name.startsWith("UpdateFile");
}

// The folder's files but the update files the main program leaves, what the stand-in writes and
// the log.
QMap<QString, QByteArray> installedFiles(const UpdateFolder& folder) {
    QMap<QString, QByteArray> files = folder.snapshot();
    for (const QString& name : files.keys())
        if (isUpdateFile(name) || name == "ran.txt" || name == "OperationLog.txt") files.remove(name);
    return files;
}

struct KillRun {
    std::unique_ptr<UpdateFolder> folder = std::make_unique<UpdateFolder>();
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QMap<QString, QByteArray> old;
};
// Row i of the kill table: step i / 2 + 1, handled by the start for even i.
std::vector<KillRun> killRuns;
// A row of the handler's table (below).
struct HandlerRun {
    bool undo = false;
    int step = 0;
    std::unique_ptr<UpdateFolder> folder = std::make_unique<UpdateFolder>();
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QMap<QString, QByteArray> old;
};
std::vector<HandlerRun> handlerRuns;
} // namespace

// Every run of the kill table at once: each pauses five seconds first.
void TestSwapstepEndToEnd::initTestCase() {
    for (int step = 1; step <= kSteps + 1; ++step) {
        for (int byTheStart = 0; byTheStart < 2; ++byTheStart) {
            KillRun run;
            UpdateFolder& folder = *run.folder;
            QVERIFY(folder.stageSwap(kStandIn));
            run.old = installedFiles(folder);
            QProcessEnvironment env = swapstepEnvironment();
            env.insert("TQ_SWAPSTEP_KILL_AT", QString::number(step));
            run.process->setProcessEnvironment(env);
            run.process->start(folder.path("Swapstep"), {});
            killRuns.push_back(std::move(run));
        }
    }
}

void TestSwapstepEndToEnd::cleanupTestCase() {
    killRuns.clear();
    handlerRuns.clear();
}

void TestSwapstepEndToEnd::killedAtEachStep_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("byTheStart");
    for (int step = 1; step <= kSteps + 1; ++step)
        for (const bool byTheStart : {true, false})
            QTest::addRow("killed at step %d, handled by %s", step,
                          byTheStart ? "the start" : "the next Swapstep")
                << step << byTheStart;
}

// Killed at any step, the folder is wholly old or wholly new once the program's start or the
// next Swapstep has handled what the kill left, and the next update installs.
void TestSwapstepEndToEnd::killedAtEachStep() {
    QFETCH(int, step);
    QFETCH(bool, byTheStart);
    KillRun& run = killRuns[size_t(step - 1) * 2 + (byTheStart ? 0 : 1)];
    UpdateFolder& folder = *run.folder;
    QProcess& process = *run.process;
    // A run may have ended while another was waited for.
    if (process.state() != QProcess::NotRunning) QVERIFY(process.waitForFinished(120000));
    const QByteArray said = process.readAllStandardError();
    if (step <= kSteps) {
        QVERIFY2(process.exitStatus() == QProcess::CrashExit, said.constData());
    } else {
        // Past the last step: the whole update, and the new program started.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder.path("ran.txt")).size() > 0, 20000);
    }
    const bool journalLeft = step > kJournalWritten && step <= kJournalRemoved;
    QCOMPARE(folder.exists(SwapJournal::kFileName), journalLeft);
    const QString handledText =
        step <= kLastStaging
            ? "An update stopped part way was undone, its old files put back: Tesquil_120, Help/New.htm"
            : "An update stopped part way was finished: Tesquil_120, Help/New.htm";

    const QMap<QString, QByteArray> whollyNew = folder.swapped(run.old, kStandIn, "<html>new page</html>");
    if (byTheStart) {
        const SwapJournal::Handled handled = SwapJournal::handle(folder.dir);
        SwapJournal::removeTemporaries(folder.dir, handled);
        QCOMPARE(handled.text, journalLeft ? handledText : QString());
        // Before the last file is staged every change is one the start takes back; after it, the
        // swap is finished.
        QCOMPARE(installedFiles(folder), step <= kLastStaging ? run.old : whollyNew);
    }

    // The next update, as the download leaves it.
    QVERIFY(folder.stageNextSwap(kNewer));
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    QStringList failures, logged, started;
    hooks.reportFailure = [&](const QString& text) { failures << text; };
    hooks.log = [&](const QString& text) { logged << text; };
    hooks.start = [&](const QString& program, const QString&, QString*) {
        started << program;
        return true;
    };
    QVERIFY2(Updater::Run(folder.dir, key, clock, hooks).Form_Load(), qPrintable(failures.join("; ")));
    QCOMPARE(logged, journalLeft && !byTheStart ? QStringList{handledText} : QStringList());
    QCOMPARE(started, QStringList{folder.path("Tesquil_120")});

    QCOMPARE(installedFiles(folder), folder.swapped(run.old, kNewer, "<html>newer page</html>"));
    for (const QString& name : folder.snapshot().keys())
        QVERIFY2(!isUpdateFile(name), qPrintable(name));
}

namespace {
// The handler's table: a swap killed after its first rename (the program renamed, its signature
// not), then the next Swapstep killed at each step of its handling of the journal. Each target
// and its signature: finished or put back, let go; the update files removed (finishing only);
// the journal removed.
constexpr int kFiles = 2 * kTargets;
constexpr int kFinishSteps = 2 * kFiles + 2;
constexpr int kUndoSteps = 2 * kFiles + 1;
constexpr int kFirstRename = kTargets + 2;

bool startKilledAt(HandlerRun& run, const char* variable, int step) {
    QProcessEnvironment env = swapstepEnvironment();
    env.insert(variable, QString::number(step));
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(env);
    run.process->start(run.folder->path("Swapstep"), {});
    return run.process->waitForStarted(60000);
}

// Every run at once, as each pauses five seconds: the swaps killed, then, once all have been,
// their handlers.
bool startHandlerRuns() {
    for (const bool undo : {false, true}) {
        for (int step = 1; step <= (undo ? kUndoSteps : kFinishSteps) + 1; ++step) {
            HandlerRun run;
            run.undo = undo;
            run.step = step;
            UpdateFolder& folder = *run.folder;
            if (!folder.stageSwap(kStandIn)) return false;
            run.old = installedFiles(folder);
            if (!startKilledAt(run, "TQ_SWAPSTEP_KILL_AT", kFirstRename + 1)) return false;
            handlerRuns.push_back(std::move(run));
        }
    }
    for (HandlerRun& run : handlerRuns) {
        if (!run.process->waitForFinished(120000) || run.process->exitStatus() != QProcess::CrashExit)
            return false;
        if (run.undo) {
            // The new page's staged copy damaged: the swap can only be put back.
            QString error;
            const auto journal = SwapJournal::decode(run.folder->read(SwapJournal::kFileName), &error);
            if (!journal || journal->entries.size() != kTargets) return false;
            if (!run.folder->write("Help/" + journal->entries[1].newFile, "<html>damaged</html>"))
                return false;
        }
        if (!startKilledAt(run, "TQ_SWAPSTEP_HANDLER_KILL_AT", run.step)) return false;
    }
    return true;
}
} // namespace

void TestSwapstepEndToEnd::handlerKilledAtEachStep_data() {
    QTest::addColumn<bool>("undo");
    QTest::addColumn<int>("step");
    for (const bool undo : {false, true})
        for (int step = 1; step <= (undo ? kUndoSteps : kFinishSteps) + 1; ++step)
            QTest::addRow("%s, the handler killed at step %d", undo ? "undone" : "finished", step)
                << undo << step;
}

// The handling of a journal killed at any step and run again ends wholly old or wholly new, with
// no journal, and the next update installs.
void TestSwapstepEndToEnd::handlerKilledAtEachStep() {
    QFETCH(bool, undo);
    QFETCH(int, step);
    if (handlerRuns.empty()) QVERIFY(startHandlerRuns());
    HandlerRun& run = handlerRuns[size_t(undo ? kFinishSteps + 1 + step - 1 : step - 1)];
    QCOMPARE(run.step, step);
    UpdateFolder& folder = *run.folder;
    QProcess& process = *run.process;
    if (process.state() != QProcess::NotRunning) QVERIFY(process.waitForFinished(120000));
    const QByteArray said = process.readAllStandardError();

    const QMap<QString, QByteArray> whollyNew = folder.swapped(run.old, kStandIn, "<html>new page</html>");
    if (step > (undo ? kUndoSteps : kFinishSteps)) {
        // Not killed: the journal handled, then the update installed (again, once put back).
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, said.constData());
        QCOMPARE(installedFiles(folder), whollyNew);
    } else {
        QVERIFY2(process.exitStatus() == QProcess::CrashExit, said.constData());
        QVERIFY(folder.exists(SwapJournal::kFileName));
        const SwapJournal::Handled handled = SwapJournal::handle(folder.dir);
        SwapJournal::removeTemporaries(folder.dir, handled);
        QCOMPARE(
            handled.text,
            undo ? "An update stopped part way was undone, its old files put back: Tesquil_120, Help/New.htm"
                 : "An update stopped part way was finished: Tesquil_120, Help/New.htm");
        QCOMPARE(installedFiles(folder), undo ? run.old : whollyNew);
    }
    QVERIFY(!folder.exists(SwapJournal::kFileName));
    for (const QString& name : folder.snapshot().keys())
        QVERIFY2(!name.contains(SwapJournal::kTempPrefix), qPrintable(name));

    // The next update, as the download leaves it.
    QVERIFY(folder.stageNextSwap(kNewer));
    QStringList failures;
    QVERIFY2(runUpdater(folder, &failures), qPrintable(failures.join("; ")));
    QCOMPARE(installedFiles(folder), folder.swapped(run.old, kNewer, "<html>newer page</html>"));
}

namespace {
// Runs the test build of Swapstep, put in the folder before; what it said.
QByteArray runSwapstep(const UpdateFolder& folder) {
    const QString swapstep = folder.path("Swapstep");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TQ_SWAPSTEP_FAILURES", "stderr");
    process.setProcessEnvironment(env);
    process.start(swapstep, {});
    if (!process.waitForFinished(120000)) return "did not end";
    return process.readAllStandardError();
}

// The files under a folder, without reading them.
QStringList namesUnder(const QString& dir) {
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next().mid(dir.size() + 1);
    names.sort();
    return names;
}

// The largest peak memory of the children waited for so far, in KB.
long childrenPeakKb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}
} // namespace

// A payload is checked in pieces: over 1.5 GB (a sparse file, whose signature is for other
// bytes) Swapstep needs no more memory than over 1 KB, within 64 MB.
void TestSwapstepEndToEnd::memoryStaysBoundedWhateverThePayloadsSize() {
    const QByteArray refused = "Swapstep: UpdateFile0.dat does not carry a valid signature of the maker: The "
                               "file does not match its signature.";
    long peaks[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        UpdateFolder folder;
        QVERIFY(folder.install("Tesquil_120", "#!/bin/sh\necho old\n"));
        QVERIFY(folder.payload(1, "#!/bin/sh\necho new\n"));
        QVERIFY(folder.describe("Tesquil_120", {"\\Help\\big.dat", "\\Tesquil_120"}));
        const QString payload = folder.path("UpdateFile0.dat");
        QFile file(payload);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("start") == 5);
        file.close();
        QCOMPARE(::truncate(QFile::encodeName(payload).constData(), run == 0 ? 1024 : 1536LL * 1024 * 1024),
                 0);
        QVERIFY(
            folder.write("UpdateFile0.dat.minisig", folder.signatureFor("other bytes", "\\Help\\big.dat")));
        QVERIFY(QFile::copy(QStringLiteral(TQ_SWAPSTEP_TESTKEY), folder.path("Swapstep")));
        QVERIFY(QFile::setPermissions(folder.path("Swapstep"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList before = namesUnder(folder.dir);

        const QByteArray said = runSwapstep(folder);

        QVERIFY2(said.startsWith(refused), said.constData());
        QCOMPARE(namesUnder(folder.dir), before);
        QCOMPARE(QFileInfo(payload).size(), run == 0 ? 1024 : 1536LL * 1024 * 1024);
        peaks[run] = childrenPeakKb();
    }
    // The second figure is the larger of the two runs' peaks.
    QVERIFY2(peaks[1] - peaks[0] <= 64 * 1024,
             qPrintable(QStringLiteral("%1 KB over 1.5 GB, %2 KB over 1 KB").arg(peaks[1]).arg(peaks[0])));
}

QTEST_MAIN(TestSwapstepEndToEnd)
#include "tst_swapstep_e2e.moc"
