// Tesquil_120 as it is started: marked not dumpable before it holds a password, so a crash
// writes no core image and no other process of the user reads its memory.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

class TestNotDumpable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programIsNotDumpable();
};

void TestNotDumpable::programIsNotDumpable() {
    // Seen from outside: the files of a dumpable process under /proc are its user's, those of one
    // that is not are root's. So the program runs as a user other than root.
    if (::geteuid() != 0) QSKIP("needs root to start the program as another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), dir.filePath(QString::fromLatin1(name).toLower()));
    env.insert(QStringLiteral("TQ_PROGRAM_DIR"), dir.filePath(QStringLiteral("program")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), QStringLiteral(TQ_PROGRAM_BIN)});
    QVERIFY(program.waitForStarted());
    // Past its start: it holds its lock beside the settings.
    const QString lock = dir.filePath(QStringLiteral("xdg_config_home/tessaly-quillon/tessaly-quillon.lock"));
    const bool started = QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 60'000);
    struct stat st {};
    const QByteArray status = "/proc/" + QByteArray::number(program.processId()) + "/status";
    const int statted = ::stat(status.constData(), &st);
    program.kill();
    program.waitForFinished();
    QVERIFY2(started, program.readAllStandardError().constData());
    QCOMPARE(statted, 0);
    QCOMPARE(st.st_uid, uid_t(0));
}

QTEST_GUILESS_MAIN(TestNotDumpable)
#include "tst_notdumpable.moc"
