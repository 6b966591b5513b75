/*
 * Runs WholeFile against real files in temporary folders and judges it mostly by what is on disk
 * afterwards: the content under the final name, links still being links, and no extra entries in
 * the folder. Failing writes are staged by a WriteFault that lives for one block, so the last
 * checks run after it is gone. The order of syncs leaves no trace on disk, so that test installs
 * recordingSyncer, which reports through the global synced pointer. Each test makes its own folder
 * and shares no files with the others.
 */
#include "WriteFaults.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A file that can't be opened gives the same empty result as an empty one, so the callers compare
// with content that is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void setModified(const QString& path, qint64 utcMs) {
    utimbuf times{};
    // utime takes whole seconds, so the milliseconds are dropped: 1999 becomes 1. The test shifts
    // times by an hour, which this can't blur.
    times.actime = times.modtime = time_t(utcMs / 1000);
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// What the syncer saw: each path synced, a folder with "/" after it, and what the file held then.
struct Synced {
    QStringList paths;
    // Tells whether the rename came before the folder's sync: the old bytes here would mean it had
    // not.
    QByteArray fileAtFolderSync;
    QString file;
    int failFolder = 0; // the errno a folder's sync fails with; 0: none fails
};
// recordingSyncer is a plain function and has no other way to reach a test's record. This points
// at a local of the test, so it must be cleared before that test returns.
Synced* synced = nullptr;

int recordingSyncer(int fd, const QByteArray& path) {
    struct stat st {};
    ::fstat(fd, &st);
    // st starts zeroed, so if fstat fails the descriptor counts as a file.
    const bool folder = S_ISDIR(st.st_mode);
    synced->paths << QFile::decodeName(path) + (folder ? QStringLiteral("/") : QString());
    if (!folder) return 0;
    synced->fileAtFolderSync = readAll(synced->file);
    if (synced->failFolder == 0) return 0;
    // Set last, because reading the file above may change errno.
    errno = synced->failFolder;
    return -1;
}

} // namespace

class TestWholeFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void durableWriteSyncsTheFileAndThenItsFolder();
    // Qt Test runs a slot ending in _data first, then its namesake once for each row.
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void staleTemporariesAreRemoved();
    void aChainOfLinksIsFollowedToTheFile_data();
    void aChainOfLinksIsFollowedToTheFile();
};

void TestWholeFile::aChainOfLinksIsFollowedToTheFile_data() {
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute links") << false;
    QTest::newRow("relative links") << true;
}

void TestWholeFile::aChainOfLinksIsFollowedToTheFile() {
    QFETCH(bool, relative);
    // The settings file is a link into a stow folder, whose entry is a link into the dotfiles.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("config/tessaly-quillon"));
    QVERIFY(QDir(dir.path()).mkpath("stow/tq"));
    QVERIFY(QDir(dir.path()).mkpath("dotfiles"));
    const QString real = dir.filePath("dotfiles/TQRev12.ini");
    const QString middle = dir.filePath("stow/tq/TQRev12.ini");
    const QString settings = dir.filePath("config/tessaly-quillon/TQRev12.ini");
    writeFile(real, "old");
    // A relative target is resolved from the folder holding the link, not from the working folder:
    // two steps up from stow/tq is the temporary folder itself.
    QVERIFY(::symlink(relative ? "../../dotfiles/TQRev12.ini" : QFile::encodeName(real).constData(),
                      QFile::encodeName(middle).constData()) == 0);
    QVERIFY(::symlink(relative ? "../../stow/tq/TQRev12.ini" : QFile::encodeName(middle).constData(),
                      QFile::encodeName(settings).constData()) == 0);

    QString error;
    QVERIFY2(WholeFile::write(settings, "new", &error), qPrintable(error));
    // Renaming a new file onto the settings path itself would put a plain file where the link was
    // and leave the dotfiles copy old.
    QVERIFY(QFileInfo(settings).isSymLink());
    QVERIFY(QFileInfo(middle).isSymLink());
    QCOMPARE(readAll(real), QByteArray("new"));
    QCOMPARE(readAll(settings), QByteArray("new"));
    QVERIFY(WholeFile::write(settings, "newer", &error));
    QCOMPARE(readAll(real), QByteArray("newer"));
    // The link is the sole entry, so no temporary stays behind in the folder the chain merely
    // passes through.
    QCOMPARE(QDir(dir.filePath("stow/tq"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"TQRev12.ini"});
}

void TestWholeFile::failedWriteKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QString>("reason"); // empty: the system's own words
    QTest::newRow("full disk") << "full" << qint64(0) << 100 << "";
    // The new content is 4096 bytes more than fits, so this row covers a write that can begin but
    // not finish.
    QTest::newRow("8 KB free, 12 KB to write") << "full" << qint64(8192) << 12288 << "";
    QTest::newRow("a folder in the file's place")
        << "folder" << qint64(0) << 100 << "A folder is in the place of \"settings.ini\"";
    QTest::newRow("read-only folder") << "read-only" << qint64(0) << 100 << "";
}

void TestWholeFile::failedWriteKeepsTheOldFile() {
    QFETCH(QString, fault);
    QFETCH(qint64, freeBytes);
    QFETCH(int, newSize);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray old(5000, 'o');
    QVERIFY(WholeFile::write(path, old, nullptr, WholeFile::Private));
    // Only names are listed, so a folder standing in for settings.ini still matches, while a
    // leftover temporary does not.
    QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString error;
    bool written = true;
    {
        WriteFault f(fault, path, freeBytes);
        QVERIFY(f.binds());
        written = WholeFile::write(path, QByteArray(newSize, 'n'), &error, WholeFile::Private);
        // Asked while the fault still stands, since the folder row expects a text about what is at
        // the path now.
        if (!written) error = WholeFile::failureReason(path, error);
        if (fault == u"folder") {
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(readAll(path + QStringLiteral("/inside.txt")), QByteArray("kept\n"));
        }
        // Nothing is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    if (!reason.isEmpty()) QCOMPARE(error, reason);
    // In the folder row the fault itself displaced the file, so there are no old bytes to compare.
    if (fault != u"folder") QCOMPARE(readAll(path), old);
}

void TestWholeFile::staleTemporariesAreRemoved() {
    QTemporaryDir dir;
    const qint64 start = WholeFile::processStartUtcMs();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The start must lie within the last day; the extra second allows for rounding in the reported
    // time.
    QVERIFY2(start > now - 24 * 3600 * 1000LL && start <= now + 1000,
             qPrintable(QString::number(now - start)));

    const qint64 earlier = start - 3600 * 1000;
    const QStringList stale{"TQRev12.ini.tmp1z2y3x", "Auction Items.dat.tmp0", "123.html.tmpabcdefg"};
    // Not the writer's names, this run's own, or not plain files of this user.
    const QStringList kept{"notes.tmp",       "notes.tmp1z2y3x4w", "letter.tmpl",
                           "notes.tmp2024",   "old.tmpbackup",     "page.html.tmpl",
                           "notes.tmpABC",    "TQRev12.ini",       "TQRev12.ini.unreadable-20261216-080000",
                           "fresh.ini.tmpabc"};
    for (const QString& name : stale + kept) {
        writeFile(dir.filePath(name), "x");
        // fresh.ini.tmpabc keeps its creation time, which is later than the process start. The
        // second removal names fresh.ini, so age alone saves it and the count is 2, not 3.
        if (name != u"fresh.ini.tmpabc") setModified(dir.filePath(name), earlier);
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.tmpabc")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("TQRev12.ini")),
                        dir.filePath(QStringLiteral("link.tmpabc"))));

    // Only the named file's, when a file is named.
    QCOMPARE(WholeFile::removeStaleTemporaries(dir.path(), {QStringLiteral("TQRev12.ini")}), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("TQRev12.ini.tmp1z2y3x"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Auction Items.dat.tmp0"))));

    // Only the named files': the user's own names that look like temporaries stay.
    QCOMPARE(WholeFile::removeStaleTemporaries(dir.path(),
                                               {QStringLiteral("Auction Items.dat"),
                                                QStringLiteral("123.html"), QStringLiteral("fresh.ini")}),
             2);
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.tmpabc"))).isDir());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.tmpabc"))).isSymLink());
    // A missing folder counts as nothing to remove.
    QCOMPARE(WholeFile::removeStaleTemporaries(dir.filePath(QStringLiteral("missing")),
                                               {QStringLiteral("TQRev12.ini")}),
             0);
}

void TestWholeFile::durableWriteSyncsTheFileAndThenItsFolder() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Auction Items.dat";
    writeFile(path, "old");
    Synced seen;
    seen.file = path;
    // Must be set before the syncer is installed, because recordingSyncer uses the pointer
    // unchecked.
    synced = &seen;
    WholeFile::setSyncer(recordingSyncer);
    // A failed check returns from the test at once, so the reset can't wait for the last line.
    // Without it, later tests would sync through a pointer to a dead local.
    auto restore = qScopeGuard([] {
        WholeFile::setSyncer(nullptr);
        synced = nullptr;
    });

    // The new bytes are synced in the temporary file, then the folder once the rename is made.
    QVERIFY(WholeFile::write(path, "new"));
    // Checked before indexing, as the next lines read both entries.
    QCOMPARE(seen.paths.size(), 2);
    QVERIFY2(seen.paths[0].startsWith(path + ".tmp"), qPrintable(seen.paths[0]));
    QCOMPARE(seen.paths[1], dir.path() + "/");
    QCOMPARE(seen.fileAtFolderSync, QByteArray("new"));

    // A page copy is not synced at all.
    seen.paths.clear();
    QVERIFY(WholeFile::write(dir.path() + "/123.html", "page", nullptr, WholeFile::Sync::Cache));
    QVERIFY(seen.paths.isEmpty());

    // A folder that cannot be synced is no save the user can count on.
    seen.paths.clear();
    seen.failFolder = EIO;
    QString error;
    QVERIFY(!WholeFile::write(path, "newer", &error));
    QVERIFY2(error.contains("folder"), qPrintable(error));
    // The file's sync succeeded and the folder's was tried once, so the failure comes from the
    // folder alone.
    QCOMPARE(seen.paths.size(), 2);
}

// Needs no display, as no GUI application is created.
QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
