// The item list saved off the thread: a save on its way holds no tick, the newest list is the one
// that reaches the disk, the end and a reload wait for it, and a failed write is reported as a
// failed save always was.
#include "OperationLog.h"
#include "TestContext.h"
#include "items/ItemList.h"
#include "items/ItemListFormat.h"
#include "mainwindow/MainForm.h"
#include "platform/SnapshotWriter.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kWaitMs = 60'000;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString listPath(const TestContext& t) {
    return t.ctx.paths.file(QStringLiteral("Auction Items.dat"));
}

QString backupPath(const TestContext& t) {
    return t.ctx.paths.savedItemsDir() + QStringLiteral("/Auction Items.bak");
}

void addItems(TestContext& t, int count) {
    for (int i = 1; i <= count; ++i) {
        AuctionItem a;
        a.ItemNum = QString::number(7000 + t.ctx.items.ItemCount + 1);
        a.Title = QStringLiteral("A clock with a long enough title to fill the file, number %1").arg(i);
        a.Category = QStringLiteral("General");
        a.BidKey = QStringLiteral("key");
        t.ctx.items.AucItems.append(a);
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
}

QString commentInFile(const QString& path, int index) {
    AuctionItemList items;
    if (!ItemListFormat::decode(readFile(path), items) || index >= items.size()) return QStringLiteral("?");
    return items[index].Comment;
}

// A disk that takes each file only when the test lets it: the writer thread says when it is at a
// file and waits there; fail makes the writes fail once let through.
struct HeldDisk {
    QSemaphore atFile;
    QSemaphore letThrough;
    QMutex mutex;
    QStringList written;
    bool fail = false;

    SnapshotWriter::WriteFile writeFile() {
        return
            [this](const QString& path, const QByteArray& bytes, WholeFile::Access access, QString* error) {
                atFile.release();
                letThrough.acquire();
                QMutexLocker lock(&mutex);
                if (fail) {
                    *error = QStringLiteral("cannot write: No space left on device");
                    return false;
                }
                written << QFileInfo(path).fileName();
                return WholeFile::write(path, bytes, error, WholeFile::Sync::Durable, access);
            };
    }
    // Lets every write through from now on.
    void open() { letThrough.release(1'000'000); }
};

// A fault the writer thread meets too (the limit and the folder are the process's).
class Fault {
public:
    Fault(TestContext& t, const QString& kind) : t_(t), kind_(kind) {
        if (kind == QLatin1String("folder")) {
            QFile::remove(listPath(t));
            QDir().mkpath(listPath(t));
        } else {
            getrlimit(RLIMIT_FSIZE, &before_);
            rlimit small = before_;
            small.rlim_cur = 4096;
            oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    ~Fault() {
        if (kind_ == QLatin1String("folder")) {
            QDir().rmdir(listPath(t_));
        } else {
            setrlimit(RLIMIT_FSIZE, &before_);
            std::signal(SIGXFSZ, oldHandler_);
        }
    }

private:
    TestContext& t_;
    QString kind_;
    rlimit before_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

class TestListWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSaveOnItsWayHoldsNoTick();
    void theNewestListReachesTheDisk();
    void aReloadReadsTheLastSave();
    void theEndWaitsForTheLastSave();
    void failedWriteSaysSo_data();
    void failedWriteSaysSo();
};

void TestListWriter::aSaveOnItsWayHoldsNoTick() {
    TestContext t;
    HeldDisk disk;
    SnapshotWriter writer(disk.writeFile());
    t.ctx.ports.listWriter = &writer;
    addItems(t, 3);
    // A one-second tick that changes the list and saves it, as the program's ticks do.
    int ticks = 0;
    PumpTimer tick(t.pump, 1000, [&] {
        ++ticks;
        t.ctx.items.AucItems[1].Comment = QString::number(ticks);
        QVERIFY(Save_Auction_Items(t.ctx, false));
    });
    tick.setEnabled(true);

    QVERIFY(t.pump.waitUntil([&] { return ticks >= 1; }, kWaitMs));
    // The first tick's list is at the disk, which does not take it; the ticks go on meanwhile.
    disk.atFile.acquire();
    QVERIFY(t.pump.waitUntil([&] { return ticks >= 4; }, kWaitMs));
    QVERIFY(writer.busy());
    QCOMPARE(t.ctx.items.ListSaveCount, quint64(4));
    tick.setEnabled(false);

    disk.open();
    FinishListSaves(t.ctx);
    // The first list, then only the newest: the two between were replaced while they waited.
    QCOMPARE(disk.written, QStringList({"Auction Items.dat", "Auction Items.dat"}));
    QCOMPARE(commentInFile(listPath(t), 1), QStringLiteral("4"));
    QVERIFY(t.status.text().isEmpty());
}

void TestListWriter::theNewestListReachesTheDisk() {
    TestContext t;
    QDir().mkpath(t.ctx.paths.savedItemsDir());
    HeldDisk disk;
    SnapshotWriter writer(disk.writeFile());
    t.ctx.ports.listWriter = &writer;
    addItems(t, 2);
    t.ctx.items.AucItems[2].Comment = QStringLiteral("a");
    Save_Auction_Items(t.ctx, false);
    disk.atFile.acquire();
    // Two more wait behind it: the first asks for the backup too, the second does not.
    t.ctx.items.AucItems[2].Comment = QStringLiteral("b");
    Save_Auction_Items(t.ctx, true);
    t.ctx.items.AucItems[2].Comment = QStringLiteral("c");
    addItems(t, 1);
    Save_Auction_Items(t.ctx, false);
    disk.open();
    FinishListSaves(t.ctx);

    // The replaced list's backup is written too, with the newest list.
    QCOMPARE(disk.written, QStringList({"Auction Items.dat", "Auction Items.dat", "Auction Items.bak"}));
    QCOMPARE(commentInFile(listPath(t), 2), QStringLiteral("c"));
    QCOMPARE(readFile(backupPath(t)), readFile(listPath(t)));
    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, 3);
    // The files hold the site's keys: the owner's alone, as when written at once.
    QCOMPARE(QFile::permissions(listPath(t)) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void TestListWriter::aReloadReadsTheLastSave() {
    TestContext t;
    HeldDisk disk;
    SnapshotWriter writer(disk.writeFile());
    t.ctx.ports.listWriter = &writer;
    addItems(t, 2);
    t.ctx.items.AucItems[1].Comment = QStringLiteral("kept");
    Save_Auction_Items(t.ctx, false);
    // The disk takes it only once the reload has begun to wait for it.
    std::thread letGo([&] {
        disk.atFile.acquire();
        disk.open();
    });
    Load_Auction_Items(t.ctx);
    letGo.join();
    QCOMPARE(t.ctx.items.ItemCount, 2);
    QCOMPARE(t.ctx.items.AucItems[1].Comment, QStringLiteral("kept"));
}

void TestListWriter::theEndWaitsForTheLastSave() {
    TestContext t;
    OpLog::Open(t.ctx);
    HeldDisk disk;
    {
        SnapshotWriter writer(disk.writeFile());
        t.ctx.ports.listWriter = &writer;
        addItems(t, 2);
        Save_Auction_Items(t.ctx, false);
        disk.atFile.acquire();
        // The disk fails the writes it holds, and a later save waits behind them; only the end
        // is left to report the failure.
        {
            QMutexLocker lock(&disk.mutex);
            disk.fail = true;
        }
        Save_Auction_Items(t.ctx, false);
        disk.open();
        Main::Form_Unload(t.ctx);
        const QString log = QString::fromUtf8(readFile(OpLog::FilePath(t.ctx)));
        const qsizetype failed =
            log.indexOf(QLatin1String(" - Item List Not Saved - cannot write: No space left"));
        QVERIFY2(failed >= 0, qPrintable(log));
        QVERIFY(failed < log.indexOf(QLatin1String(" - Program Ended")));
        QCOMPARE(t.dialogs.messages.size(), 1);

        // A save after the end is still written before the writer goes.
        {
            QMutexLocker lock(&disk.mutex);
            disk.fail = false;
        }
        t.ctx.items.AucItems[2].Comment = QStringLiteral("last");
        t.ctx.ports.listWriter = &writer;
        Save_Auction_Items(t.ctx, false);
    }
    t.ctx.ports.listWriter = nullptr;
    QCOMPARE(commentInFile(listPath(t), 2), QStringLiteral("last"));
}

void TestListWriter::failedWriteSaysSo_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the system's own words
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "A folder is in the place of \"Auction Items.dat\"";
    QTest::newRow("full disk") << "full"
                               << "";
}

void TestListWriter::failedWriteSaysSo() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestContext t;
    OpLog::Open(t.ctx);
    SnapshotWriter writer;
    t.ctx.ports.listWriter = &writer;
    addItems(t, 40);
    Save_Auction_Items(t.ctx, false);
    FinishListSaves(t.ctx);
    const QByteArray before = readFile(listPath(t));
    QVERIFY(!before.isEmpty());
    t.ctx.items.AucItems[3].Comment = QStringLiteral("changed");
    const QString notSaved = QStringLiteral("Item List Not Saved - ");
    {
        Fault fault(t, kind);
        // Taken at once; the failure is told when the writer has met it, on this thread.
        QVERIFY(Save_Auction_Items(t.ctx, false));
        QTRY_VERIFY_WITH_TIMEOUT(t.status.text().startsWith(notSaved), kWaitMs);
        QCOMPARE(t.dialogs.messages.size(), 1);
        const Dialogs::Message box = t.dialogs.messages.first();
        QCOMPARE(box.icon, Dialogs::Icon::Critical);
        QVERIFY2(box.text.contains(listPath(t)), qPrintable(box.text));
        const QString shown = t.status.text().mid(notSaved.size());
        QVERIFY(!shown.isEmpty());
        if (!reason.isEmpty()) QCOMPARE(shown, reason);
        // A caller that waits for its save learns of the failure; still one box.
        QVERIFY(!SaveItemListNow(t.ctx, false));
        QCOMPARE(t.dialogs.messages.size(), 1);
        QCOMPARE(QString::fromUtf8(readFile(OpLog::FilePath(t.ctx)))
                     .count(QStringLiteral(" - ") + notSaved + shown),
                 2);
        QCOMPARE(t.ctx.items.AucItems[3].Comment, QStringLiteral("changed"));
        if (kind != QLatin1String("folder")) QCOMPARE(readFile(listPath(t)), before);
    }
    // The next good save clears it.
    QVERIFY(Save_Auction_Items(t.ctx, false));
    QTRY_COMPARE_WITH_TIMEOUT(t.status.text(), QString(), kWaitMs);
    QCOMPARE(commentInFile(listPath(t), 3), QStringLiteral("changed"));
    OpLog::Close(t.ctx);
}

QTEST_GUILESS_MAIN(TestListWriter)
#include "tst_listwriter.moc"
