/*
 * Drives Updater::Run in temporary program folders and judges it by its result, the failure texts
 * it reports, the programs it starts and the bytes it leaves behind. A typical test installs a
 * signed old program through UpdateFolder, adds payloads and a description, takes a snapshot, runs
 * the updater and compares. The helper run() supplies recording hooks and a FakeClock, and tests
 * that need other hooks build their own. The order of the setup matters: versions are set before
 * files are signed, and faults are put in after signing. The later tests first leave something in
 * the folder that an earlier run or a start could have left there, such as temporaries, a journal
 * or a held lock.
 */
#include "OddJournal.h"
#include "PipeGuard.h"
#include "UpdateFolder.h"
#include "platform/SwapJournal.h"
#include "updater/FailureBox.h"
#include "updater/Updater.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

// The updater in temporary program folders: what it installs, what it refuses, and that a
// refused update changes nothing.
class TestUpdater : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the private slots as tests in the order they are declared. A slot whose name
    // ends in _data is not a test itself: it fills the table for the slot of the same name without
    // the ending, which then runs once for each row.
    void targets_data();
    void targets();
    void descriptions_data();
    void descriptions();
    void signatures_data();
    void signatures();
    void modes_data();
    void modes();
    void replacesTheRunningProgram();
    void aFailedWriteChangesNothing();
    void programToStart_data();
    void programToStart();
    void failureShowsOneBox();
    void signedByTheMinisignTool_data();
    void signedByTheMinisignTool();
    void bindings_data();
    void bindings();
    void versionOrder_data();
    void versionOrder();
    void installedVersionUnknown_data();
    void installedVersionUnknown();
    void aFolderSwappedForALinkIsNeverWrittenThrough();
    void removesItsOwnTemporariesByName();
    void aJournalThatCannotBeHandledStopsTheUpdate();
    void anUpdateInstalledAlreadyIsNoFailure_data();
    void anUpdateInstalledAlreadyIsNoFailure();
    void aTargetHoldingNeitherIsSetAsideAndUpdatedOver_data();
    void aTargetHoldingNeitherIsSetAsideAndUpdatedOver();
    void aJournalThatIsNoPlainFileIsSetAside_data();
    void aJournalThatIsNoPlainFileIsSetAside();
    void waitsWhileAStartHoldsTheFolder();

private:
    // What one run gives a test to check. A run can be ok and still have failures, as when a
    // leftover journal is set aside and the update then installs, so the two are checked
    // separately.
    struct Outcome {
        bool ok = false;
        // The texts given to reportFailure, in order. run() adds an entry of its own, beginning
        // with "paused", when the time on the clock is not the expected pause.
        QStringList failures;
        // The paths handed to the start hook, recorded before the hook answers, so a start that
        // then counts as failed is listed as well.
        QStringList started;
    };
    // Runs the updater once in the folder with recording hooks. A null key stands for the public
    // key of the folder's own signer.
    Outcome run(const UpdateFolder& folder, const QString& key = {});
};

namespace {
// The two programs differ in their bytes, so a comparison shows which one is in place after a run.
// The hooks record a start and do not execute them.
const QByteArray kOldProgram = "#!/bin/sh\necho old\n";
const QByteArray kNewProgram = "#!/bin/sh\necho new\n";
// The literal is split after \x7f because a hex escape takes in all the hex digits that follow,
// and E is one. The zeros only give the file a body: 7 + 64 makes 71 bytes.
const QByteArray kElf = QByteArray("\x7f"
                                   "ELF\x02\x01\x01",
                                   7) +
                        QByteArray(64, '\0');

// A snapshot without the files the main program hands over.
QMap<QString, QByteArray> withoutUpdateFiles(QMap<QString, QByteArray> files) {
    // keys() returns a list of its own, so entries can be removed from the map during the loop.
    // The prefixes take the signatures too, as UpdateData.dat.minisig begins with UpdateData.dat.
    for (const QString& name : files.keys())
        if (name.startsWith("UpdateData.dat") || name.startsWith("UpdateFile")) files.remove(name);
    return files;
}
} // namespace

// The hooks hold references to the local outcome, so they must not be called after run() returns.
// The Run that uses them is a temporary and is gone at the end of the statement that calls
// Form_Load().
TestUpdater::Outcome TestUpdater::run(const UpdateFolder& folder, const QString& key) {
    Outcome outcome;
    // The test owns the clock, so the pause can be compared exactly after the run. A wrong pause
    // becomes an extra failure text, which breaks the tests that count or compare the failures.
    FakeClock clock;
    // The test is for null, not for empty: a key that is given, even an empty one, is passed on as
    // it stands and not exchanged for the signer's.
    const Minisign minisign(key.isNull() ? folder.signer.publicKey() : key);
    Updater::Hooks hooks;
    hooks.reportFailure = [&](const QString& text) { outcome.failures << text; };
    // The answer is true just when the start is asked for in the program folder. A start with
    // another working directory counts as failed and so shows up in the test that made the run.
    hooks.start = [&](const QString& program, const QString& dir, QString*) {
        outcome.started << program;
        return dir == folder.dir;
    };
    outcome.ok = Updater::Run(folder.dir, minisign, clock, hooks).Form_Load();
    // The pause is on the steady clock, before anything is read.
    if (clock.monotonicMs() != Updater::kPauseMs)
        outcome.failures << "paused " + QString::number(clock.monotonicMs());
    return outcome;
}

// Each row has a target as a description spells it and the path where the payload should end up,
// relative to the folder and with forward slashes. targets() looks for the word "link" in the
// row's title and then expects the failure to speak of a symbolic link, so renaming a row can add
// or drop that check.
void TestUpdater::targets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("installedAt"); // empty: refused

    QTest::newRow("\\Help\\x.htm") << "\\Help\\x.htm"
                                   << "Help/x.htm";
    QTest::newRow("mixed separators") << "\\Help/y.htm"
                                      << "Help/y.htm";
    QTest::newRow("new file") << "\\Help\\new.htm"
                              << "Help/new.htm";
    QTest::newRow("a new sound") << "\\Sounds\\new.wav"
                                 << "Sounds/new.wav";
    // The file name has 243 + 4 = 247 characters. Its signature lies beside it under the same name
    // with .minisig, 8 more, which makes 255, the longest name the usual Linux file systems take.
    QTest::newRow("longest name") << "\\Help\\" + QString(243, u'n') + ".txt"
                                  << "Help/" + QString(243, u'n') + ".txt";
    // One character more: the file's 248 would still fit, but its signature would need 256. The
    // length therefore has to be judged with the suffix added.
    QTest::newRow("no room for the signature") << "\\Help\\" + QString(244, u'n') + ".txt"
                                               << "";
    // Help/Inside leads to Help/Real, which lies within the program folder. A link on the way is
    // refused all the same, wherever it ends.
    QTest::newRow("through a folder linked inside") << "\\Help\\Inside\\z.htm"
                                                    << "";
    // A name directly in the program folder has to be one of the program's own, while Help and
    // Sounds take new names, as the rows above show.
    QTest::newRow("not one of the program's files") << "\\new.txt"
                                                    << "";
    // A signature is installed together with its file. As a target of its own it could part an
    // installed file from the signature that fits it.
    QTest::newRow("the program's signature") << "\\Tesquil_120.minisig"
                                             << "";
    QTest::newRow("a help page's signature") << "\\Help\\TQIIHelp.Htm.minisig"
                                             << "";
    // Help/linked.htm leads to ../Tesquil_120, so following the link would write the page over the
    // program.
    QTest::newRow("a help page linked to the program") << "\\Help\\linked.htm"
                                                       << "";
    QTest::newRow("\\..\\x") << "\\..\\x"
                             << "";
    // The path begins inside Help but goes up twice, so it ends at x beside the program folder.
    // Looking at the first part alone would not show this.
    QTest::newRow("climbs back out") << "\\Help\\..\\..\\x"
                                     << "";
    QTest::newRow("/abs") << "/abs"
                          << "";
    QTest::newRow("C:\\x") << "C:\\x"
                           << "";
    QTest::newRow("drive inside") << "\\C:\\x"
                                  << "";
    QTest::newRow("share") << "\\\\server\\x"
                           << "";
    QTest::newRow("no leading backslash") << "Help\\x.htm"
                                          << "";
    QTest::newRow("empty") << ""
                           << "";
    // The update's own files are no targets either: a payload written over the description or over
    // another payload would change the update while it is being installed.
    QTest::newRow("the description") << "\\UpdateData.dat"
                                     << "";
    QTest::newRow("a payload") << "\\UpdateFile0.dat"
                               << "";
    QTest::newRow("a payload's signature") << "\\UpdateFile1.dat.minisig"
                                           << "";
    QTest::newRow("the program's lock") << "\\tessaly-quillon.lock"
                                        << "";
    QTest::newRow("folder linked outside") << "\\Help\\Outside\\x"
                                           << "";
    QTest::newRow("file linked outside") << "\\Help\\outside.txt"
                                         << "";
    QTest::newRow("missing folder") << "\\Help\\Missing\\x.htm"
                                    << "";
    // Help is there as a folder, so a file cannot take its place.
    QTest::newRow("a folder") << "\\Help"
                              << "";
    // A start removes these by name: installed, they would go again.
    QTest::newRow("named like a staged file") << "\\Help\\.swapstep-AAAAAA"
                                              << "";
    // The refusal is wider than the removal: removesItsOwnTemporariesByName shows that a name with
    // more than six characters after the dash is left alone, yet as a target it is refused as
    // well.
    QTest::newRow("named like any swap temporary") << "\\Sounds\\.swapstep-long name.wav"
                                                   << "";
    QTest::newRow("named like the writer's temporary") << "\\Help\\page.htm.tmp1a2b"
                                                       << "";
    QTest::newRow("named like a temporary of the program") << "\\Help\\Tesquil_120.tmpzz"
                                                           << "";
}

// The first payload replaces the program, the second goes to the row's target: a refused
// second target leaves the first unreplaced too.
void TestUpdater::targets() {
    QFETCH(QString, target);
    QFETCH(QString, installedAt);
    UpdateFolder folder;
    // A second temporary folder stands for the rest of the disk. It is looked at separately after
    // a refusal, so that a write through either of the two links into it would be seen.
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.path() + "/outside.txt", "outside"));
    QVERIFY(QFile::link(outside.path(), folder.path("Help/Outside")));
    QVERIFY(QFile::link(outside.path() + "/outside.txt", folder.path("Help/outside.txt")));
    QVERIFY(QDir().mkpath(folder.path("Help/Real")));
    QVERIFY(QFile::link(folder.path("Help/Real"), folder.path("Help/Inside")));
    QVERIFY(QDir().mkpath(folder.path("Sounds")));
    QVERIFY(QFile::link("../Tesquil_120", folder.path("Help/linked.htm")));
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, "<html>help</html>"));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", target}));
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder);

    if (installedAt.isEmpty()) {
        QVERIFY(!outcome.ok);
        // Exactly one text also means that the pause was right, since run() would have added a
        // second one otherwise.
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY(outcome.started.isEmpty());
        QCOMPARE(folder.snapshot(), before);
        QCOMPARE(readFile(outside.path() + "/outside.txt"), QByteArray("outside"));
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList{"outside.txt"});
        // A link is named, whatever it leads to.
        if (QByteArray(QTest::currentDataTag()).contains("link"))
            QVERIFY2(outcome.failures.first().contains(" is a symbolic link."),
                     qPrintable(outcome.failures.first()));
    } else {
        QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
        QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
        QCOMPARE(folder.read("Tesquil_120"), kNewProgram);
        QCOMPARE(folder.read(installedAt), QByteArray("<html>help</html>"));
        // The payload's signature is installed under the target's name with .minisig added. It is
        // made again here from the same bytes and the same target, and as the signature depends on
        // nothing else that changes, the two texts can be compared.
        QCOMPARE(folder.read(installedAt + ".minisig"), folder.signatureFor("<html>help</html>", target));
        QVERIFY(QFileInfo(folder.path("Help/Inside")).isSymLink());
        // Staged files lie beside their targets, in subfolders too, so their mark is looked for
        // anywhere in the path. The update files lie at the top of the folder, so a prefix is
        // enough for them.
        const auto after = folder.snapshot();
        for (const QString& name : after.keys())
            QVERIFY2(!name.startsWith("UpdateFile") && !name.startsWith("UpdateData") &&
                         !name.contains("swapstep"),
                     qPrintable(name));
    }
}

// A description is made of lines ended by CR LF: two that these rows leave unchecked, the program
// to start, the number of payloads, and then two lines for each payload, the second of them its
// target. With n payloads that makes 4 + 2n lines.
void TestUpdater::descriptions_data() {
    QTest::addColumn<QByteArray>("description"); // null: no description at all
    QTest::addColumn<int>("payloads");
    QTest::addColumn<QString>("failure"); // empty: the update runs

    // An update always brings the program whose signature names the version.
    QTest::newRow("count 0") << QByteArray("http://u/\r\n\r\nTesquil_120\r\n0\r\n") << 0
                             << "UpdateData.dat carries no Tesquil_120, so it is no update.";
    // A count without digits is read as 0, so the row fails for the missing program, as the row
    // above does, and not for the form of the line.
    QTest::newRow("count not a number")
        << QByteArray("http://u/\r\n\r\nTesquil_120\r\nnone\r\n") << 0 << "carries no Tesquil_120";
    QTest::newRow("no Tesquil_120 among the payloads")
        << QByteArray("http://u/\r\n\r\nTesquil_120\r\n1\r\nf\r\n\\Help\\f.htm\r\n") << 1
        << "carries no Tesquil_120";
    // Blanks before the number and words after it do no harm: " 1 file" counts as 1.
    QTest::newRow("count after blanks")
        << QByteArray("http://u/\r\n\r\nTesquil_120\r\n 1 file\r\nf\r\n\\Tesquil_120\r\n") << 1 << "";
    // The count of 1 ends the reading after the first pair. If the next two lines were taken as a
    // second pair, the target \..\x would be refused and the row would fail.
    QTest::newRow("lines after the last ignored")
        << QByteArray("http://u/\r\nn\r\nTesquil_120\r\n1\r\nf\r\n\\Tesquil_120\r\nextra\r\n\\..\\x\r\n") << 1
        << "";
    // A count of 2 asks for 4 + 2 * 2 = 8 lines, and there are 6.
    QTest::newRow("too few lines") << QByteArray(
                                          "http://u/\r\nn\r\nTesquil_120\r\n2\r\nf\r\n\\Tesquil_120\r\n")
                                   << 1 << "too few lines";
    QTest::newRow("three lines") << QByteArray("http://u/\r\nn\r\nTesquil_120") << 0 << "too few lines";
    // LF alone does not end a line here, so the four lines of this text are taken as one.
    QTest::newRow("LF only") << QByteArray("http://u/\nn\nTesquil_120\n0\n") << 0 << "too few lines";
    QTest::newRow("missing") << QByteArray() << 0 << "UpdateData.dat: No such file or directory";
}

void TestUpdater::descriptions() {
    QFETCH(QByteArray, description);
    QFETCH(int, payloads);
    QFETCH(QString, failure);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    if (!description.isNull()) QVERIFY(folder.write("UpdateData.dat", description));
    for (int i = 0; i < payloads; ++i)
        QVERIFY(folder.payload(i, "payload"));
    // The description is written raw in this test, so the signing is a step of its own. It has to
    // follow the writes, because a signature made earlier would not fit bytes written later.
    QVERIFY(folder.signRelease());
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder);

    if (failure.isEmpty()) {
        QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
        QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
        QVERIFY(!folder.exists("UpdateData.dat"));
        if (payloads) QCOMPARE(folder.read("Tesquil_120"), QByteArray("payload"));
        // filter() matches anywhere in a name, so this covers the signatures as well as the
        // description and the payloads.
        QCOMPARE(folder.snapshot().keys().filter("Update"), QStringList());
    } else if (failure.contains("not newer")) {
        // Files that can never install go, and the installed program starts again.
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY2(outcome.failures.first().contains(failure), qPrintable(outcome.failures.first()));
        QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
        QCOMPARE(folder.snapshot(), withoutUpdateFiles(before));
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY2(outcome.failures.first().contains(failure), qPrintable(outcome.failures.first()));
        QVERIFY(outcome.started.isEmpty());
        QCOMPARE(folder.snapshot(), before);
    }
}

// signatures() compares the fault column with fixed words. A word it does not know would leave the
// update whole, and the refusal expected there would not come.
void TestUpdater::signatures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure");
    QTest::newRow("unsigned") << "unsigned"
                              << "UpdateFile1.dat does not carry a valid signature";
    QTest::newRow("another key") << "another key"
                                 << "signed with another key";
    QTest::newRow("changed after signing") << "changed"
                                           << "does not match its signature";
    QTest::newRow("signature damaged") << "damaged"
                                       << "damaged";
    QTest::newRow("payload missing") << "missing"
                                     << "UpdateFile1.dat: No such file or directory";
    QTest::newRow("no key in the build") << "no key"
                                         << "No public key";
}

// The second payload is at fault: the first is not installed either.
void TestUpdater::signatures() {
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, kElf));
    // The signatures exist once describe() has returned, so the faults below come after it. Put in
    // earlier, a changed payload would be signed as changed and the row would show nothing.
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\HNUninstall"}));
    if (fault == "unsigned") QVERIFY(QFile::remove(folder.path("UpdateFile1.dat.minisig")));
    // A new TestSigner has another key, so this signature is well formed and fits the bytes; the
    // key alone is wrong.
    if (fault == "another key") QVERIFY(folder.write("UpdateFile1.dat.minisig", TestSigner().sign(kElf)));
    if (fault == "changed") QVERIFY(folder.write("UpdateFile1.dat", kElf + "x"));
    if (fault == "damaged")
        QVERIFY(folder.write("UpdateFile1.dat.minisig", "untrusted comment: x\nnot base64\n"));
    if (fault == "missing") QVERIFY(QFile::remove(folder.path("UpdateFile1.dat")));
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder, fault == "no key" ? QStringLiteral("") : QString());

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.failures.size(), 1);
    QVERIFY2(outcome.failures.first().contains(failure), qPrintable(outcome.failures.first()));
    QVERIFY(outcome.started.isEmpty());
    QCOMPARE(folder.snapshot(), before);
}

// An existing target keeps its mode, whatever the payload holds: the ELF payload over a 0640 file
// stays at 0640. A new target gets 0755 when its bytes begin as an ELF file or with #!, and 0644
// otherwise, also when it is empty.
void TestUpdater::modes_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("existingMode"); // 0: a new file
    QTest::addColumn<int>("mode");
    QTest::newRow("kept 0600") << QByteArray("text") << 0600 << 0600;
    QTest::newRow("kept 0755 for text") << QByteArray("text") << 0755 << 0755;
    QTest::newRow("kept 0640 for ELF") << kElf << 0640 << 0640;
    QTest::newRow("new ELF") << kElf << 0 << 0755;
    QTest::newRow("new script") << QByteArray("#!/bin/sh\n") << 0 << 0755;
    QTest::newRow("new text") << QByteArray("<html>") << 0 << 0644;
    QTest::newRow("new empty") << QByteArray() << 0 << 0644;
}

// Help/target is the file under test. The new program comes along as the second payload because an
// update that does not bring Tesquil_120 is refused.
void TestUpdater::modes() {
    QFETCH(QByteArray, payload);
    QFETCH(int, existingMode);
    QFETCH(int, mode);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    // The mode is set by chmod after the write, so the umask under which the tests run has no part
    // in it.
    if (existingMode) {
        QVERIFY(folder.write("Help/target", "old"));
        QVERIFY(::chmod(QFile::encodeName(folder.path("Help/target")).constData(), mode_t(existingMode)) ==
                0);
    }
    QVERIFY(folder.payload(0, payload));
    QVERIFY(folder.payload(1, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Help\\target", "\\Tesquil_120"}));

    const Outcome outcome = run(folder);

    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    QCOMPARE(folder.read("Help/target"), payload);
    QCOMPARE(modeOf(folder.path("Help/target")), unsigned(mode));
    QCOMPARE(folder.read("Help/target.minisig"), folder.signatureFor(payload, "\\Help\\target"));
    // The signature is a new file beside the target and gets the mode of plain text, even where
    // the target itself is 0600 or 0755.
    QCOMPARE(modeOf(folder.path("Help/target.minisig")), 0644u);
}

// The old program may still run while its file is replaced; it runs on, the new file is whole.
void TestUpdater::replacesTheRunningProgram() {
    UpdateFolder folder;
    // A copy of sleep serves as the old program, because this test needs a real executable that
    // stays alive during the update.
    QFile sleep("/bin/sleep");
    QVERIFY(sleep.open(QIODevice::ReadOnly));
    const QByteArray sleepBytes = sleep.readAll();
    QVERIFY(folder.install("Tesquil_120", sleepBytes));
    // These permissions are 0700, which differs from the 0755 that a new program would get. The
    // check after the run therefore shows that the mode was taken over from the old file.
    QVERIFY(QFile::setPermissions(folder.path("Tesquil_120"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess running;
    // The program has to be running before the update begins. Linux refuses to open a running
    // executable for writing, so the update can only succeed by putting a new file under the name,
    // not by writing into the old one.
    running.start(folder.path("Tesquil_120"), {"30"});
    QVERIFY(running.waitForStarted());
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120"}));

    const Outcome outcome = run(folder);

    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    QCOMPARE(folder.read("Tesquil_120"), kNewProgram);
    QCOMPARE(modeOf(folder.path("Tesquil_120")), 0700u);
    QCOMPARE(running.state(), QProcess::Running);
    // The copy would sleep on for up to 30 seconds. It is ended and waited for here, since
    // QProcess warns when it is destroyed with its process still running.
    running.kill();
    running.waitForFinished();
}

// The second payload cannot be written (the file size limit): the first stays unreplaced and
// nothing staged is left behind.
void TestUpdater::aFailedWriteChangesNothing() {
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.payload(0, kNewProgram));
    // This payload has 64 KiB against the limit of 16 KiB set below, while the new program is far
    // smaller and still fits. The setup has to be written before the limit is set, because the
    // limit holds for the whole process.
    QVERIFY(folder.payload(1, QByteArray(64 * 1024, 'x')));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\big.htm"}));
    const auto before = folder.snapshot();

    struct rlimit old;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    struct rlimit limit = old;
    // Just the soft limit goes down. The hard limit stays as it is, which lets an ordinary user
    // raise the soft one again after the run.
    limit.rlim_cur = 16 * 1024;
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead, and that is the "File too large" expected
    // below.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // No check may stand between this run and the restoring of the limit and the handler. A failed
    // QVERIFY returns at once, and the tests that follow would then run under the limit.
    const Outcome outcome = run(folder);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.failures.size(), 1);
    QVERIFY2(outcome.failures.first().contains("big.htm: File too large"),
             qPrintable(outcome.failures.first()));
    QVERIFY(outcome.started.isEmpty());
    QCOMPARE(folder.snapshot(), before);
}

// The program column is what the description asks to start after the update. The payloads are the
// same in every row, a help page and the new Tesquil_120, so the outcome depends on the program
// and the fault alone.
void TestUpdater::programToStart_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("installs"); // whether the payload is in place after the run
    QTest::newRow("leading backslash allowed") << "\\Tesquil_120"
                                               << "" << true;
    // bin/Tesquil_120 is installed beforehand and is not among the payloads: the program to start
    // need not be one that the update brings.
    QTest::newRow("in a subfolder") << "bin\\Tesquil_120"
                                    << "" << true;
    QTest::newRow("outside") << "..\\Tesquil_120"
                             << "" << false;
    QTest::newRow("absolute") << "/bin/sh"
                              << "" << false;
    // Tesquil_121 is neither installed nor brought by the update. There would be nothing to start
    // afterwards, so nothing is installed either.
    QTest::newRow("missing") << "Tesquil_121"
                             << "" << false;
    // The installed Tesquil_120 loses its signature, so its version is unknown and the update is
    // refused.
    QTest::newRow("unsigned") << "Tesquil_120"
                              << "unsigned" << false;
    // Here the start fails after the payloads are in place. The run counts as failed, yet the
    // update stays installed and is not taken back.
    QTest::newRow("does not start") << "Tesquil_120"
                                    << "no start" << true;
}

void TestUpdater::programToStart() {
    QFETCH(QString, program);
    QFETCH(QString, fault);
    QFETCH(bool, installs);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.install("bin/Tesquil_120", kOldProgram));
    if (fault == "unsigned") QVERIFY(QFile::remove(folder.path("Tesquil_120.minisig")));
    QVERIFY(folder.payload(0, "help"));
    QVERIFY(folder.payload(1, kNewProgram));
    QVERIFY(folder.describe(program, {"\\Help\\x.htm", "\\Tesquil_120"}));
    const auto before = folder.snapshot();

    Outcome outcome;
    // run() answers true to a start in the right folder, so this case needs hooks of its own. The
    // error text set in the hook has to reach the failure report, which is checked below.
    if (fault == "no start") {
        FakeClock clock;
        const Minisign key(folder.signer.publicKey());
        Updater::Hooks hooks;
        hooks.reportFailure = [&](const QString& text) { outcome.failures << text; };
        hooks.start = [](const QString&, const QString&, QString* error) {
            *error = "no such program";
            return false;
        };
        outcome.ok = Updater::Run(folder.dir, key, clock, hooks).Form_Load();
    } else {
        outcome = run(folder);
    }

    // Success needs both: no fault, and a row that installs. For "does not start" installs is true
    // but fault is "no start", so expectOk is false: one failure is expected although the payloads
    // are in place. For "outside" there is no fault but installs is false, which again gives one
    // failure.
    const bool expectOk = fault.isEmpty() && installs;
    QCOMPARE(outcome.ok, expectOk);
    QCOMPARE(outcome.failures.size(), expectOk ? 0 : 1);
    if (fault == "no start") QVERIFY(outcome.failures.first().contains("no such program"));
    if (expectOk) QCOMPARE(outcome.started.size(), 1);
    if (installs) {
        QCOMPARE(folder.read("Help/x.htm"), QByteArray("help"));
        QVERIFY(!folder.exists("UpdateData.dat"));
    } else {
        QVERIFY(outcome.started.isEmpty());
        QCOMPARE(folder.snapshot(), before);
    }
}

// The real box: titled "Swapstep", the description as plain text, closed with Enter.
void TestUpdater::failureShowsOneBox() {
    UpdateFolder folder; // no description
    QStringList seen;
    int boxes = 0;
    // This runs while Form_Load() is still at work: the modal box has an event loop of its own, in
    // which the timer fires. As long as no box is up, the function hands itself to the timer again
    // after 10 ms. It captures the locals by reference, itself included, so they have to outlive
    // the last shot.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        ++boxes;
        // Title and text are read while the box is open, before the key press below closes it.
        seen << box->windowTitle() << box->text();
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QTest::keyClick(box, Qt::Key_Enter);
    };
    // The answer is arranged before Form_Load() is called, because that call does not return until
    // the box is closed.
    QTimer::singleShot(0, answer);
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    hooks.reportFailure = Updater::showFailureBox;
    hooks.start = [](const QString&, const QString&, QString*) { return true; };
    QVERIFY(!Updater::Run(folder.dir, key, clock, hooks).Form_Load());
    QCOMPARE(boxes, 1);
    QCOMPARE(seen, QStringList({"Swapstep", "UpdateData.dat: No such file or directory"}));
}

// What ./tq release makes: prehashed signatures of the minisign tool, bound to the file and the
// version, verify, over an installed program the tool signed for its version; a legacy one does not. The
// tool's own trusted comment binds nothing: refused on a payload, and on the installed program it names no
// version.
void TestUpdater::signedByTheMinisignTool_data() {
    // Both signature columns hold names of files in the fixture folder, in which upper and lower
    // case matter: minisign marks its prehashed signatures with ED and its legacy ones with Ed.
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("installedSignature");
    QTest::addColumn<QString>("failure"); // empty: installed
    const QString unbound = QStringLiteral("UpdateFile0.dat does not carry a valid signature of the maker: "
                                           "Its signature does not name the file and the version it is for.");
    const QString legacy =
        QStringLiteral("UpdateFile0.dat does not carry a valid signature of the maker: It is "
                       "signed the legacy way, not prehashed: sign it with minisign's default.");
    QTest::newRow("ED (hashed)") << "UpdateFile0.dat.ED.minisig"
                                 << "Tesquil_120.minisig" << QString();
    // A payload is read in pieces: only its hash may be signed.
    QTest::newRow("Ed (legacy)") << "UpdateFile0.dat.Ed.minisig"
                                 << "Tesquil_120.minisig" << legacy;
    QTest::newRow("ED, the tool's comment") << "UpdateFile0.dat.unbound-ED.minisig"
                                            << "Tesquil_120.minisig" << unbound;
    // This signature is legacy and unbound at once. The legacy form is what gets reported, so it
    // takes precedence over the missing binding.
    QTest::newRow("Ed, the tool's comment") << "UpdateFile0.dat.unbound-Ed.minisig"
                                            << "Tesquil_120.minisig" << legacy;
    QTest::newRow("installed program with the tool's comment")
        << "UpdateFile0.dat.ED.minisig"
        << "Tesquil_120.unbound.minisig"
        << "The installed version cannot be known, so nothing is installed: the signature of Tesquil_120 "
           "does not name its version.";
}

void TestUpdater::signedByTheMinisignTool() {
    QFETCH(QString, signature);
    QFETCH(QString, installedSignature);
    QFETCH(QString, failure);
    // The release in this folder is signed with the maker key stored beside it, so that key is
    // passed to run() and the folder's own signer takes no part.
    const QString made = QStringLiteral(TQ_FIXTURES "/update-key/minisign-release/");
    UpdateFolder folder;
    for (const char* name : {"Tesquil_120", "UpdateFile0.dat", "UpdateFile1.dat", "UpdateFile1.dat.minisig"})
        QVERIFY(folder.write(name, readFile(made + name)));
    // The signatures of the installed program and of the first payload are what the rows vary.
    // Each is stored under the name that belongs to its file, whatever the fixture is called.
    QVERIFY(folder.write("Tesquil_120.minisig", readFile(made + installedSignature)));
    QVERIFY(folder.write("UpdateFile0.dat.minisig", readFile(made + signature)));
    // The signed text of the description stops before its last line end, so the CR LF added here
    // is outside what the signature covers. bindings() takes the same two bytes off before it
    // signs a description by hand.
    QVERIFY(folder.write("UpdateData.dat", readFile(made + "UpdateData.dat") + "\r\n"));
    QVERIFY(folder.write("UpdateData.dat.minisig", readFile(made + "UpdateData.dat.minisig")));
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder, QString::fromLatin1(readFile(made + "maker.pub")));

    if (!failure.isEmpty()) {
        QVERIFY(!outcome.ok);
        // The whole list is compared, so a row of this table has to give its failure in full,
        // unlike in signatures(), where a part of the text is enough.
        QCOMPARE(outcome.failures, QStringList{failure});
        QVERIFY(outcome.started.isEmpty());
        QCOMPARE(folder.snapshot(), before);
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    QCOMPARE(folder.read("Help/TQIIHelp.Htm"), readFile(made + "UpdateFile0.dat"));
    QCOMPARE(folder.read("Help/TQIIHelp.Htm.minisig"), readFile(made + signature));
    QCOMPARE(folder.read("Tesquil_120"), readFile(made + "UpdateFile1.dat"));
    QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
}

// Each signature bound to its file and to the one version of the update, newer than the
// installed program's: any other is refused and nothing changes.
void TestUpdater::bindings_data() {
    // A fault beginning with "installed " carries the version for which the installed program is
    // signed. The other words are compared in bindings(), where each makes its own change.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("failure"); // empty: installed
    QTest::newRow("bound as released") << ""
                                       << "";
    QTest::newRow("installed program signed for an older version") << "installed 2.0.0.09"
                                                                   << "";
    // Key, bytes and version are all right in this row; just the name in the signature is another.
    // If the name were not checked, a signed HNUninstall could be put in the program's place.
    QTest::newRow("HNUninstall's signed file as Tesquil_120")
        << "other file"
        << "UpdateFile0.dat does not carry a valid signature of the maker: It is signed as "
           "\"HNUninstall\", not as \"Tesquil_120\".";
    // The signature is genuine and names the right file. It is the mix of two versions in one
    // offer that is refused.
    QTest::newRow("a file of 2.0.0.10 in an offer of 2.0.0.11")
        << "other version"
        << "UpdateFile1.dat does not carry a valid signature of the maker: It is signed for "
           "version 2.0.0.10, not for 2.0.0.11.";
    QTest::newRow("a payload without a binding") << "payload unbound"
                                                 << "UpdateFile1.dat does not carry a valid "
                                                    "signature of the maker: Its signature "
                                                    "does not name the file";
    QTest::newRow("description unsigned")
        << "description unsigned"
        << "UpdateData.dat does not carry a valid signature of the maker: It is not signed.";
    QTest::newRow("description signed as another file")
        << "description other file"
        << "UpdateData.dat does not carry a valid signature of the maker: It is signed "
           "as \"VerNum.dat\", not as \"UpdateData.dat\".";
    QTest::newRow("description without a binding")
        << "description unbound"
        << "UpdateData.dat does not carry a valid signature of the maker: Its signature";
    // The same version is refused here because the folder does not hold this update: Tesquil_120
    // is still the old program and the help page is absent. anUpdateInstalledAlreadyIsNoFailure
    // has the case where the targets are in place.
    QTest::newRow("the installed version again")
        << "installed 2.0.0.10"
        << "UpdateData.dat is for version 2.0.0.10, which is not newer than the installed "
           "version, 2.0.0.10.";
    QTest::newRow("an older version than the installed") << "installed 2.0.0.11"
                                                         << "not newer than the installed version, 2.0.0.11.";
    // The installed version is Tesquil_120's, whichever program the description starts.
    QTest::newRow("a description starting HNUninstall over a newer Tesquil_120")
        << "starts HNUninstall"
        << "UpdateData.dat is for version 2.0.0.10, which is not newer than the installed version, 2.0.0.11.";
}

void TestUpdater::bindings() {
    QFETCH(QString, fault);
    QFETCH(QString, failure);
    UpdateFolder folder;
    if (fault == "other version") folder.version = "2.0.0.11";
    QVERIFY(folder.install("HNUninstall", kOldProgram));
    if (fault.startsWith("installed ") || fault == "starts HNUninstall") {
        const QString installed = fault == "starts HNUninstall" ? QStringLiteral("2.0.0.11") : fault.mid(10);
        QVERIFY(folder.write("Tesquil_120", kOldProgram));
        QVERIFY(folder.write("Tesquil_120.minisig",
                             folder.signer.signFor(kOldProgram, "Tesquil_120", installed)));
    } else {
        QVERIFY(folder.install("Tesquil_120", kOldProgram));
    }
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, "<html>help</html>"));
    QVERIFY(folder.describe(fault == "starts HNUninstall" ? "HNUninstall" : "Tesquil_120",
                            {"\\Tesquil_120", "\\Help\\Getting Started.Htm"}));
    // chopped(2) takes off the last CR LF, which is not part of the signed text. With it left on,
    // the signatures made below would fail because of the bytes and not because of the name or the
    // binding under test.
    const QByteArray text = folder.read("UpdateData.dat").chopped(2);
    if (fault == "other file")
        QVERIFY(folder.write("UpdateFile0.dat.minisig",
                             folder.signer.signFor(kNewProgram, "HNUninstall", "2.0.0.10")));
    if (fault == "other version")
        QVERIFY(
            folder.write("UpdateFile1.dat.minisig",
                         folder.signer.signFor("<html>help</html>", "Help/Getting Started.Htm", "2.0.0.10")));
    // sign() takes no file name and no version, unlike signFor(). The signature fits the bytes and
    // the key but says nothing about what it is for.
    if (fault == "payload unbound")
        QVERIFY(folder.write("UpdateFile1.dat.minisig", folder.signer.sign("<html>help</html>")));
    if (fault == "description unsigned") QVERIFY(QFile::remove(folder.path("UpdateData.dat.minisig")));
    if (fault == "description other file")
        QVERIFY(
            folder.write("UpdateData.dat.minisig", folder.signer.signFor(text, "VerNum.dat", "2.0.0.10")));
    if (fault == "description unbound")
        QVERIFY(folder.write("UpdateData.dat.minisig", folder.signer.sign(text)));
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder);

    if (failure.isEmpty()) {
        QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
        QCOMPARE(folder.read("Tesquil_120"), kNewProgram);
        QCOMPARE(folder.read("Help/Getting Started.Htm"), QByteArray("<html>help</html>"));
        // The signature names the file with forward slashes and without the leading one, while the
        // description spells the target \Help\Getting Started.Htm. The two spellings have to be
        // brought to one form before they are compared.
        QCOMPARE(folder.read("Help/Getting Started.Htm.minisig"),
                 folder.signer.signFor("<html>help</html>", "Help/Getting Started.Htm", "2.0.0.10"));
        QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
    } else if (failure.contains("not newer")) {
        // Files that can never install go, and the installed program starts again.
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY2(outcome.failures.first().contains(failure), qPrintable(outcome.failures.first()));
        // Tesquil_120 is what starts again, also in the row whose description asks for
        // HNUninstall.
        QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
        QCOMPARE(folder.snapshot(), withoutUpdateFiles(before));
    } else {
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY2(outcome.failures.first().contains(failure), qPrintable(outcome.failures.first()));
        QVERIFY(outcome.started.isEmpty());
        QCOMPARE(folder.snapshot(), before);
    }
}

// Offers against an installed version, compared field by field as numbers: only a strictly
// newer one is installed; any other leaves the program folder byte for byte as it was.
void TestUpdater::versionOrder_data() {
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("installs");
    const struct {
        const char* installed;
        const char* offered;
        bool installs;
        // This goes into the title of the row and is not checked.
        const char* why;
    } rows[] = {
        {"2.0.0.09", "1.0.0.09", false, "older by the first field"},
        {"2.0.0.09", "1.5.2.10", false, "older by the first field, later fields larger"},
        {"2.0.0.09", "1.9", false, "older by the first field, shorter"},
        {"2.0.0.09", "2.0.0.08", false, "older by the fourth field"},
        {"2.0.0.09", "2.0.0.09", false, "equal"},
        {"2.0.0.09", "2.0.0.9", false, "equal, no leading zero"},
        {"2.0.0.09", "2.0", false, "2.0"},
        {"2.0.0.09", "2.0.0.1x", false, "not numeric"},
        {"2.0.0.09", "v2.0.0.10", false, "a letter before"},
        {"2.0.0.09", "2.0..10", false, "an empty field"},
        {"2.0.0.09", "2.0.0.10", true, "newer by the fourth field"},
        {"2.0.0.09", "2.0.1.00", true, "newer by the third field"},
        {"2.0.0.09", "2.1.0.00", true, "newer by the second field"},
        {"2.0.0.09", "3.0.0.00", true, "newer by the first field"},
        {"2.0.0.09", "2.0.0.09.1", true, "newer by a fifth field"},
        {"3.0.0.00", "2.0.0.09", false, "older by the first field"},
        {"3.0.0.00", "2.9.9.99", false, "older by the first field, later fields larger"},
        {"3.0.0.00", "3.0.0.00", false, "equal"},
        {"3.0.0.00", "3.0", false, "equal, shorter"},
        {"3.0.0.00", "3", false, "equal, one field"},
        {"3.0.0.00", "3.0.0.01", true, "newer by the fourth field"},
        {"3.0.0.00", "3.0.1.00", true, "newer by the third field"},
        {"3.0.0.00", "3.1.0.00", true, "newer by the second field"},
        {"3.0.0.00", "4.0.0.00", true, "newer by the first field"},
    };
    // The title holds both versions beside the reason, because several rows share a reason such as
    // "equal" and would otherwise have the same title.
    for (const auto& row : rows)
        QTest::addRow("%s over %s: %s", row.offered, row.installed, row.why)
            << QString::fromLatin1(row.installed) << QString::fromLatin1(row.offered) << row.installs;
}

void TestUpdater::versionOrder() {
    QFETCH(QString, installed);
    QFETCH(QString, offered);
    QFETCH(bool, installs);
    UpdateFolder folder;
    // Both versions are set before anything is installed or described, since a signature made
    // earlier would still name the former version.
    folder.installed = installed;
    folder.version = offered;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.install("HNUninstall", kOldProgram));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, "<html>help</html>"));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\Getting Started.Htm"}));
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder);

    if (installs) {
        QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
        QCOMPARE(folder.read("Tesquil_120"), kNewProgram);
        // The new signature takes the place of the old one. As it names the offered version, the
        // next update will be measured against that version.
        QCOMPARE(folder.read("Tesquil_120.minisig"), folder.signatureFor(kNewProgram, "\\Tesquil_120"));
        QCOMPARE(folder.read("Help/Getting Started.Htm"), QByteArray("<html>help</html>"));
        QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
        return;
    }
    QVERIFY(!outcome.ok);
    // The text repeats both versions as they were written, with leading zeros and letters, and not
    // the numbers they were compared as.
    QCOMPARE(outcome.failures,
             QStringList{QStringLiteral("UpdateData.dat is for version %1, which is not newer than the "
                                        "installed version, %2.")
                             .arg(offered, installed)});
    // They can never install: they go, and the installed program starts again.
    QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
    QCOMPARE(folder.snapshot(), withoutUpdateFiles(before));
}

// Without a signature that names the installed version, nothing is installed, and the box says why.
void TestUpdater::installedVersionUnknown_data() {
    QTest::addColumn<QString>("installedSignature");
    QTest::addColumn<QString>("why");
    QTest::newRow("no program installed") << "none"
                                          << "Tesquil_120: No such file or directory";
    QTest::newRow("installed without a signature") << "unsigned"
                                                   << "Tesquil_120 does not carry a valid signature of the "
                                                      "maker: It is not signed.";
    QTest::newRow("a signature that names no version")
        << "unbound"
        << "the signature of Tesquil_120 does not name its version.";
    QTest::newRow("signed with another key") << "other key"
                                             << "Tesquil_120 does not carry a valid signature of the maker: "
                                                "The file is signed with another key.";
}

void TestUpdater::installedVersionUnknown() {
    QFETCH(QString, installedSignature);
    QFETCH(QString, why);
    UpdateFolder folder;
    // install() is not used here, because it would give the program a signature that names its
    // version. The row "unsigned" writes the program and meets neither of the two conditions that
    // follow, so no signature is made.
    if (installedSignature != "none") QVERIFY(folder.write("Tesquil_120", kOldProgram));
    if (installedSignature == "unbound")
        QVERIFY(folder.write("Tesquil_120.minisig", folder.signer.sign(kOldProgram)));
    // This signature names the file and a version, but a version is worth nothing when it is
    // signed with another key.
    if (installedSignature == "other key")
        QVERIFY(folder.write("Tesquil_120.minisig",
                             TestSigner().signFor(kOldProgram, "Tesquil_120", "2.0.0.09")));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120"}));
    const auto before = folder.snapshot();

    const Outcome outcome = run(folder);

    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.failures,
             QStringList{"The installed version cannot be known, so nothing is installed: " + why});
    QVERIFY(outcome.started.isEmpty());
    // The update files are part of this comparison. They stay where they are, unlike those of an
    // offer that is not newer, which are removed.
    QCOMPARE(folder.snapshot(), before);
}

// Between the check of the targets and the first write, Help is moved out of the program folder
// and a link to another folder put in its place: nothing is written through either.
void TestUpdater::aFolderSwappedForALinkIsNeverWrittenThrough() {
    UpdateFolder folder;
    QTemporaryDir outside;
    // After the swap, Help in the program folder leads to elsewhere, and the real folder lies at
    // moved. Both places are looked at after the run.
    QVERIFY(QDir().mkpath(outside.path() + "/elsewhere"));
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.install("Help/TQIIHelp.Htm", "<html>old help</html>"));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, "<html>new help</html>"));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\TQIIHelp.Htm"}));
    const QStringList help{"TQIIHelp.Htm", "TQIIHelp.Htm.minisig"};

    Outcome outcome;
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    hooks.reportFailure = [&](const QString& text) { outcome.failures << text; };
    hooks.start = [&](const QString& program, const QString&, QString*) {
        outcome.started << program;
        return true;
    };
    bool swapped = false;
    // The result is kept in swapped and checked after the run. A QVERIFY in here would return from
    // the hook and not from the test, which would go on as if the folders had been exchanged.
    hooks.beforeWrite = [&] {
        swapped = QDir().rename(folder.path("Help"), outside.path() + "/moved") &&
                  QFile::link(outside.path() + "/elsewhere", folder.path("Help"));
    };
    outcome.ok = Updater::Run(folder.dir, key, clock, hooks).Form_Load();

    QVERIFY(swapped);
    QVERIFY(!outcome.ok);
    QCOMPARE(
        outcome.failures,
        QStringList{"The folder of Help/TQIIHelp.Htm was moved or replaced while the update was installed."});
    QVERIFY(outcome.started.isEmpty());
    // Hidden entries are listed too, because the names of staged files begin with a dot and would
    // otherwise go unseen. The same holds for the moved folder below.
    QCOMPARE(
        QDir(outside.path() + "/elsewhere").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    QCOMPARE(
        QDir(outside.path() + "/moved").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        help);
    QCOMPARE(readFile(outside.path() + "/moved/TQIIHelp.Htm"), QByteArray("<html>old help</html>"));
    // The program lies in the top folder, which was not moved, yet it is not replaced: one target
    // that cannot be written holds back the others.
    QCOMPARE(folder.read("Tesquil_120"), kOldProgram);
    for (const QString& name : folder.snapshot().keys())
        QVERIFY2(!name.contains("swapstep"), qPrintable(name));
}

// Before it installs, the updater removes what earlier runs of its own and the main program's
// writes left: by their names, in the folders it writes, and nothing else.
void TestUpdater::removesItsOwnTemporariesByName() {
    UpdateFolder folder;
    QVERIFY(QDir().mkpath(folder.path("Sounds")));
    QVERIFY(QDir().mkpath(folder.path("Saved Items")));
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    // A staged file is named .swapstep- with six characters after it and is removed in the program
    // folder, in Help and in Sounds. The .tmp names are for the program folder alone: they start
    // with the name of a numbered payload, of the description, of Swapstep or of its journal, with
    // .minisig after it in some cases.
    const QStringList stale{
        ".swapstep-abc123",        "Help/.swapstep-Zz9900",         "Sounds/.swapstep-q1w2e3",
        "UpdateFile0.dat.tmp1a2b", "UpdateFile0.dat.minisig.tmpzz", "UpdateFile12.dat.tmp9",
        "UpdateData.dat.tmpk",     "UpdateData.dat.minisig.tmp3",   "Swapstep.tmp1",
        "Swapstep.minisig.tmp2",   "Swapstep.journal.tmpa"};
    // Each of these misses the pattern in one point: eight characters or two in place of six,
    // something before the dot, a folder the updater does not write to, a file that is not its
    // own, a letter where the payload number belongs, or a payload's temporary in the wrong
    // folder.
    const QStringList kept{".swapstep-toolong1",           "notes.swapstep-abc123", "Help/.swapstep-ab",
                           "Saved Items/.swapstep-abc123", "Letter.dat.tmp1",       "UpdateFileX.dat.tmp1",
                           "Help/UpdateFile0.dat.tmp1"};
    // All the files, those to go and those to stay, are dated one hour back. With the same age and
    // the same content, just their names and folders can tell them apart.
    utimbuf earlier{};
    earlier.actime = earlier.modtime = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
    for (const QString& name : stale + kept) {
        QVERIFY(folder.write(name, "x"));
        QCOMPARE(::utime(QFile::encodeName(folder.path(name)).constData(), &earlier), 0);
    }
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120"}));

    const Outcome outcome = run(folder);

    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    for (const QString& name : stale)
        QVERIFY2(!folder.exists(name), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(folder.exists(name), qPrintable(name));
}

// A journal that cannot be read may name any temporary beside any target: the update stops,
// changing nothing, and every temporary stays for it.
void TestUpdater::aJournalThatCannotBeHandledStopsTheUpdate() {
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.write(".swapstep-abc123", kNewProgram));
    // The header and one line are there, but not the "end" line that closes the complete journal
    // in aTargetHoldingNeitherIsSetAsideAndUpdatedOver. Cut off like this, the journal does not
    // tell which files it was written for.
    QVERIFY(folder.write("Swapstep.journal", "Swapstep journal 1\nprogram\tTesquil_120\n"));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120"}));
    const auto before = folder.snapshot();
    QStringList logged;
    Outcome outcome;
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    hooks.reportFailure = [&](const QString& text) { outcome.failures << text; };
    hooks.start = [&](const QString& program, const QString&, QString*) {
        outcome.started << program;
        return true;
    };
    hooks.log = [&](const QString& text) { logged << text; };

    QVERIFY(!Updater::Run(folder.dir, key, clock, hooks).Form_Load());

    const QString said =
        "An update stopped part way could be neither finished nor undone, so its files are left "
        "as they are: Swapstep.journal cannot be read: it is not whole.";
    // The box and the log get the same sentence, once each. The update itself is well signed and
    // newer, so it is the journal alone that stops the run.
    QCOMPARE(outcome.failures, QStringList{said});
    QCOMPARE(logged, QStringList{said});
    QVERIFY(outcome.started.isEmpty());
    QCOMPARE(folder.snapshot(), before);
}

namespace {
// The hash that minisign signs in its prehashed form. It is used below to write a journal with the
// hashes of its files.
QByteArray hashOf(const QByteArray& bytes) {
    Minisign::Prehash h;
    h.add(bytes);
    return h.finish();
}

// What a kill leaves the next Swapstep: the update files restored as they were handed over.
struct HandedOver {
    QMap<QString, QByteArray> files;
    // Writes the files back over whatever the folder holds under their names. The return type is
    // void because QVERIFY leaves its function with a plain return.
    void restore(const UpdateFolder& folder) const {
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY(folder.write(it.key(), it.value()));
    }
};
} // namespace

// The rows stand for a clean-up cut off at different points. The description and its signature are
// left in each of them, because without them the next run would have no update to recognise.
void TestUpdater::anUpdateInstalledAlreadyIsNoFailure_data() {
    QTest::addColumn<QString>("left");
    QTest::newRow("every update file left (stopped before they went)") << "all";
    QTest::newRow("a payload gone already") << "payload 0 gone";
    QTest::newRow("only the description and its signature left") << "description";
}

// The update the description names is in place, every target signed for its version: the next
// Swapstep says so in the log, removes the update files and starts the program, with no box.
void TestUpdater::anUpdateInstalledAlreadyIsNoFailure() {
    QFETCH(QString, left);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.install("Help/TQIIHelp.Htm", "<html>old help</html>"));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, "<html>new help</html>"));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\TQIIHelp.Htm"}));
    HandedOver handed;
    // asKeyValueRange() on the temporary snapshot takes the map over into the range, so the names
    // and bytes stay valid throughout the loop. The prefix picks the description, the payloads and
    // their signatures.
    for (const auto& [name, bytes] : folder.snapshot().asKeyValueRange())
        if (name.startsWith("Update")) handed.files.insert(name, bytes);
    // A complete update comes first. It removes the update files itself, so the snapshot taken
    // after it is the state in which the second run has to leave the folder.
    QVERIFY2(run(folder).ok, "the first run");
    const auto installed = folder.snapshot();
    handed.restore(folder);
    if (left == "payload 0 gone") {
        QVERIFY(QFile::remove(folder.path("UpdateFile0.dat")));
        QVERIFY(QFile::remove(folder.path("UpdateFile0.dat.minisig")));
    }
    // The prefix UpdateFile takes the payloads and their signatures and spares UpdateData.dat and
    // UpdateData.dat.minisig.
    if (left == "description")
        for (const QString& name : handed.files.keys())
            if (name.startsWith("UpdateFile")) QVERIFY(QFile::remove(folder.path(name)));

    Outcome outcome;
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    QStringList logged;
    hooks.reportFailure = [&](const QString& text) { outcome.failures << text; };
    // run() sets no log hook, which is why the second run is set up by hand. The line in the log
    // is what tells an update found in place from one that was installed again.
    hooks.log = [&](const QString& text) { logged << text; };
    hooks.start = [&](const QString& program, const QString&, QString*) {
        outcome.started << program;
        return true;
    };
    outcome.ok = Updater::Run(folder.dir, key, clock, hooks).Form_Load();

    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    QCOMPARE(outcome.failures, QStringList());
    QCOMPARE(
        logged,
        QStringList{"The update to version 2.0.0.10 was installed already: Tesquil_120, Help/TQIIHelp.Htm"});
    QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
    QCOMPARE(folder.snapshot(), installed);
}

// A journal whose target holds neither its old nor its new file, with no copy of either left:
// kept aside, said in the log and in a box, the other target put back; the update that brings
// that target installs over it.
void TestUpdater::aTargetHoldingNeitherIsSetAsideAndUpdatedOver_data() {
    QTest::addColumn<bool>("byTheStart");
    QTest::newRow("found by the start") << true;
    QTest::newRow("found by Swapstep") << false;
}

void TestUpdater::aTargetHoldingNeitherIsSetAsideAndUpdatedOver() {
    QFETCH(bool, byTheStart);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.install("Help/TQIIHelp.Htm", "<html>old help</html>"));
    // Taken before the leftovers are added. It supplies the bytes of the old signatures for the
    // journal, and it is the state to which the folder should return apart from the page.
    const auto installed = folder.snapshot();
    // Makes a hard link, so the target and its kept copy are one file under two names. When a new
    // file later takes the target's name, the old one lives on under the other.
    auto link = [&](const QString& from, const QString& to) {
        return ::link(QFile::encodeName(folder.path(from)).constData(),
                      QFile::encodeName(folder.path(to)).constData()) == 0;
    };
    // Both targets staged with their signatures and kept; then the page is written over by
    // something else, its staged copy damaged and its kept copy lost.
    QVERIFY(folder.write(".swapstep-NewPrg", kNewProgram));
    QVERIFY(folder.write(".swapstep-NewSig", "new signature"));
    QVERIFY(link("Tesquil_120", ".swapstep-OldPrg"));
    QVERIFY(link("Tesquil_120.minisig", ".swapstep-OldSig"));
    // One letter is missing compared with the page whose hash the journal holds, so the staged
    // copy does not match and cannot be used to finish the update.
    QVERIFY(folder.write("Help/.swapstep-NewPag", "<html>new hel</html>"));
    QVERIFY(folder.write("Help/.swapstep-NewSig", "new page signature"));
    // Just the page's old signature is kept. The journal also names Help/.swapstep-OldPag for the
    // page itself, but that file is not made: it is the copy that was lost.
    QVERIFY(link("Help/TQIIHelp.Htm.minisig", "Help/.swapstep-OldSig"));
    QVERIFY(folder.write("Help/TQIIHelp.Htm", "<html>garbled</html>"));
    auto hex = [](const QByteArray& bytes) { return hashOf(bytes).toHex(); };
    // The fields of a line are parted by tabs. After the header come the program, a hash for the
    // description, the number of entries, the entries and a closing line. An entry has the target
    // and then four pairs of a temporary's name and the hash of its content: new file, old file,
    // new signature, old signature. A hash is written as 128 hex digits, which is 64 bytes.
    const QByteArray journal =
        "Swapstep journal 2\nprogram\tTesquil_120\ndescription\t" + QByteArray(128, '0') + "\nfiles\t2\n" +
        "entry\tTesquil_120\t.swapstep-NewPrg\t" + hex(kNewProgram) + "\t.swapstep-OldPrg\t" +
        hex(kOldProgram) + "\t.swapstep-NewSig\t" + hex("new signature") + "\t.swapstep-OldSig\t" +
        hex(installed["Tesquil_120.minisig"]) + "\n" + "entry\tHelp/TQIIHelp.Htm\t.swapstep-NewPag\t" +
        hex("<html>new help</html>") + "\t.swapstep-OldPag\t" + hex("<html>old help</html>") +
        "\t.swapstep-NewSig\t" + hex("new page signature") + "\t.swapstep-OldSig\t" +
        hex(installed["Help/TQIIHelp.Htm.minisig"]) + "\nend\n";
    QVERIFY(folder.write("Swapstep.journal", journal));
    // %1 is filled in later, since the name under which the journal is kept is known only after it
    // has been set aside.
    const QString said =
        "An update stopped part way could be neither finished nor undone: Help/TQIIHelp.Htm "
        "holds neither the old nor the new file, and no copy is left. Every other target holds "
        "a whole file; the journal is kept as \"%1\", and an update that brings "
        "Help/TQIIHelp.Htm installs over it.";
    // The ending of the name is not known beforehand, so the file is found by pattern. The folder
    // is read anew at each call, which lets the same function serve before and after the update.
    auto aside = [&] { return QDir(folder.dir).entryList({"Swapstep.journal.set-aside-*"}, QDir::Files); };

    if (byTheStart) {
        // These are the two steps of a start, called directly. removeTemporaries() takes the
        // result of handle(), so the journal has to be dealt with before any temporary goes.
        const SwapJournal::Handled handled = SwapJournal::handle(folder.dir);
        SwapJournal::removeTemporaries(folder.dir, handled);
        QCOMPARE(handled.outcome, SwapJournal::Handled::SetAside);
        QCOMPARE(aside().size(), 1);
        QCOMPARE(handled.text, said.arg(aside().first()));
        QCOMPARE(folder.read(aside().first()), journal);
        // The program and both signatures are as they were installed, and the temporaries are
        // gone. The page keeps its garbled bytes, because no copy is left to put in its place.
        auto expected = installed;
        expected["Help/TQIIHelp.Htm"] = "<html>garbled</html>";
        expected[aside().first()] = journal;
        QCOMPARE(folder.snapshot(), expected);
    }

    // The next update brings the page: it installs over what is there.
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.payload(1, "<html>new help</html>"));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120", "\\Help\\TQIIHelp.Htm"}));
    const Outcome outcome = run(folder);
    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    QCOMPARE(aside().size(), 1);
    // A run that sets a journal aside reports this and still succeeds. When the start has dealt
    // with the journal already, Swapstep finds none and has nothing to report, and the number of
    // kept journals stays at one.
    QCOMPARE(outcome.failures, byTheStart ? QStringList() : QStringList{said.arg(aside().first())});
    QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
    QCOMPARE(folder.read("Tesquil_120"), kNewProgram);
    QCOMPARE(folder.read("Help/TQIIHelp.Htm"), QByteArray("<html>new help</html>"));
    QCOMPARE(folder.read("Help/TQIIHelp.Htm.minisig"),
             folder.signatureFor("<html>new help</html>", "\\Help\\TQIIHelp.Htm"));
    for (const QString& name : folder.snapshot().keys())
        QVERIFY2(!name.contains(".swapstep-") && !name.startsWith("Update"), qPrintable(name));
}

void TestUpdater::aJournalThatIsNoPlainFileIsSetAside_data() {
    // The rows and their columns, kind and reason, come from addOddJournalRows(). A kind added
    // there also has to be one that placeOddJournal() can make.
    addOddJournalRows();
}

// Never opened as a journal, never waited on: kept aside with its reason, in the log and a box,
// and the update installs.
void TestUpdater::aJournalThatIsNoPlainFileIsSetAside() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120"}));
    const QString journal = folder.path("Swapstep.journal");
    QVERIFY(placeOddJournal(kind, journal, "UpdateData.dat"));
    // Were it opened, the pipe would hold the run until a writer came: one comes if nothing
    // else ends the wait.
    PipeGuard guard(kind == "pipe" ? journal : QString());

    QStringList logged;
    Outcome outcome;
    FakeClock clock;
    const Minisign key(folder.signer.publicKey());
    Updater::Hooks hooks;
    hooks.reportFailure = [&](const QString& text) { outcome.failures << text; };
    hooks.log = [&](const QString& text) { logged << text; };
    hooks.start = [&](const QString& program, const QString&, QString*) {
        outcome.started << program;
        return true;
    };
    outcome.ok = Updater::Run(folder.dir, key, clock, hooks).Form_Load();

    // This is checked before the rest, because a run that the guard had to free could still
    // install everything, and the checks below would not show that the pipe had been opened.
    QVERIFY(!guard.gaveUp());
    QVERIFY2(outcome.ok, qPrintable(outcome.failures.join("; ")));
    // QDir leaves pipes and other special files out of a listing unless QDir::System is given, so
    // without it the journal set aside would not be found in the row for the pipe.
    const QStringList aside =
        QDir(folder.dir).entryList({"Swapstep.journal.set-aside-*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(aside.size(), 1);
    const QString said =
        QStringLiteral("Swapstep.journal was %1, not an update's journal, so it was kept aside as \"%2\".")
            .arg(reason, aside.first());
    QCOMPARE(logged, QStringList{said});
    QCOMPARE(outcome.failures, QStringList{said});
    QCOMPARE(folder.read("Tesquil_120"), kNewProgram);
    QCOMPARE(outcome.started, QStringList{folder.path("Tesquil_120")});
}

// A start of the program holds the folder all through the wait: nothing is installed, the box
// says why.
void TestUpdater::waitsWhileAStartHoldsTheFolder() {
    UpdateFolder folder;
    QVERIFY(folder.install("Tesquil_120", kOldProgram));
    QVERIFY(folder.payload(0, kNewProgram));
    QVERIFY(folder.describe("Tesquil_120", {"\\Tesquil_120"}));
    const auto before = folder.snapshot();
    QString error;
    // The handle stays in a local until the test ends, so the lock is held all through the run. It
    // is taken in the same process as the run, so the lock has to keep two handles of one process
    // apart, not just two processes.
    const SwapJournal::Folder start = SwapJournal::openProgramFolder(folder.dir, &error);
    QVERIFY(SwapJournal::tryLock(start));

    const Outcome outcome = run(folder);

    QVERIFY(!outcome.ok);
    // The second entry comes from run(), which expects the clock to stand at kPauseMs alone. Here
    // the updater has also waited for the lock, so the entry shows that it waited exactly
    // kLockWaitMs more before it gave up.
    QCOMPARE(outcome.failures,
             QStringList({"The program folder is held by a start of the program, so nothing is installed: " +
                              folder.dir,
                          "paused " + QString::number(Updater::kPauseMs + Updater::kLockWaitMs)}));
    QVERIFY(outcome.started.isEmpty());
    QCOMPARE(folder.snapshot(), before);
}

// With the Widgets module in use, QTEST_MAIN creates a QApplication, which failureShowsOneBox
// needs for its message box. The .moc file is included after it because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
