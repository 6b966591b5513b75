#include "UpdateFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <sys/resource.h>
#include <unistd.h>

// The updater as the main program leaves it to run: the test build (with the tests' key) in a
// temporary program folder with an update signed by that key. It installs the update and
// starts the stand-in program the update brings, which records that it ran.
class TestSwapstepEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QVERIFY(folder.describe("Tesquil_120", {"\\Help\\big.dat"}));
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
