// A list that cannot be saved says so: the first failure of a run in a box naming the file and
// the reason, every failure on the status line and in the log, the next good save clears it,
// and nothing in memory is dropped. Also the modes of the files that hold the site's keys.
#include "LocalSite.h"
#include "OperationLog.h"
#include "Settings.h"
#include "TestContext.h"
#include "items/AddItem.h"
#include "items/Categories.h"
#include "items/Comments.h"
#include "items/ItemList.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers can't tell
// the two apart.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns -1 when stat fails, which no expected mode equals, so a missing file fails the
// comparison. The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

QString listPath(const TestContext& t) {
    return t.ctx.paths.file(QStringLiteral("Auction Items.dat"));
}

// Index 0 of AucItems is not an item: ItemCount is the list size less one, and items run from 1.
// ItemNum carries on from the current count, so the first item in a fresh context is 5001 and a
// later call does not repeat numbers, though the number in the title starts again at 1.
void addItems(TestContext& t, int count, const QString& category = QStringLiteral("General")) {
    for (int i = 1; i <= count; ++i) {
        AuctionItem a;
        a.ItemNum = QString::number(5000 + t.ctx.items.ItemCount + 1);
        // The "full" fault only stops writes past 4096 bytes, so forty items must make a longer
        // file than that. Shorten this title and the save may fit and succeed.
        a.Title = QStringLiteral("A lamp with a long enough title to fill the file, number %1").arg(i);
        a.Category = category;
        a.BidKey = QStringLiteral("key");
        t.ctx.items.AucItems.append(a);
        t.ctx.items.ItemCount = qint16(t.ctx.items.AucItems.size() - 1);
    }
}

// Counts occurrences of the text, not lines, in what has reached the file on disk, since the log
// may still be open.
int logCount(const TestContext& t, const QString& text) {
    return int(QString::fromUtf8(readFile(OpLog::FilePath(t.ctx))).count(text));
}

// A fault in place for the life of the object.
class Fault {
public:
    // Puts the fault in place at once; an unknown kind does nothing here or in end(). Declare it
    // after the context it refers to, so that it is destroyed first. The "folder" kind deletes the
    // saved list before making a directory of the same name.
    Fault(TestContext& t, const QString& kind) : t_(t), kind_(kind) {
        if (kind == QLatin1String("folder")) {
            QFile::remove(listPath(t));
            QDir().mkpath(listPath(t));
        } else if (kind == QLatin1String("full")) {
            // Any write past a few KB fails, as on a full disk.
            getrlimit(RLIMIT_FSIZE, &before_);
            // Only the soft limit is lowered. The hard limit stays as it was, which lets an
            // ordinary process raise the soft one again in end().
            rlimit small = before_;
            small.rlim_cur = 4096;
            // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
            // the save can report, so this must come before the limit is lowered. The limit covers
            // every file the process writes, the log too.
            oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
        } else if (kind == QLatin1String("read-only")) {
            // Without write permission on the folder, entries can't be created, renamed or removed
            // in it; files already there keep their own modes.
            QFile::setPermissions(t.programDir(), QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~Fault() { end(); }
    // Undoes the fault once; done_ makes a further call, such as the destructor's, do nothing.
    void end() {
        if (done_) return;
        done_ = true;
        if (kind_ == QLatin1String("folder")) {
            // rmdir removes only an empty directory, so a save that left something inside would
            // keep the fault in place.
            QDir().rmdir(listPath(t_));
        } else if (kind_ == QLatin1String("full")) {
            // The reverse of the constructor's order: the limit goes back up while the signal is
            // still ignored.
            setrlimit(RLIMIT_FSIZE, &before_);
            std::signal(SIGXFSZ, oldHandler_);
        } else if (kind_ == QLatin1String("read-only")) {
            QFile::setPermissions(t_.programDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

private:
    TestContext& t_;
    QString kind_;
    rlimit before_{};
    void (*oldHandler_)(int) = nullptr;
    bool done_ = false;
};

} // namespace

// Each test builds its own context. The one-box-per-run state must belong to that context, because
// every data row expects a box of its own.
class TestItemListSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failedSaveSaysSo_data();
    void failedSaveSaysSo();
    void unwritableFolderIsReportedAtStart();
    void categoryNotDeletedWhenItsSaveFails();
    void commentSaveFailureSaysSo();
    void addedItemThatCannotBeSavedSaysSo();
    void filesWithTheSiteKeysAreTheOwners();
};

void TestItemListSave::failedSaveSaysSo_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the system's own words
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "A folder is in the place of \"Auction Items.dat\"";
    QTest::newRow("full disk") << "full"
                               << "";
    QTest::newRow("read-only folder") << "read-only"
                                      << "";
}

void TestItemListSave::failedSaveSaysSo() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Permission bits do not stop the superuser, so the save would succeed and the row would fail.
    if (kind == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    TestContext t;
    OpLog::Open(t.ctx);
    addItems(t, 40);
    QVERIFY(Save_Auction_Items(t.ctx, false));
    const QByteArray before = readFile(listPath(t));

    t.ctx.items.AucItems[3].Comment = QStringLiteral("changed");
    addItems(t, 1);
    const AuctionItemList inMemory = t.ctx.items.AucItems;
    {
        Fault fault(t, kind);
        QVERIFY(!Save_Auction_Items(t.ctx, false));
        QCOMPARE(t.dialogs.messages.size(), 1);
        const Dialogs::Message box = t.dialogs.messages.first();
        QCOMPARE(box.icon, Dialogs::Icon::Critical);
        QVERIFY2(box.text.contains(listPath(t)), qPrintable(box.text));
        QVERIFY(t.status.text().startsWith(QStringLiteral("Item List Not Saved - ")));
        // The reason is cut from the status line so that the same words can be looked for in the
        // box and the log, even in rows where the system supplies them.
        const QString shown = t.status.text().mid(QStringLiteral("Item List Not Saved - ").size());
        QVERIFY(!shown.isEmpty());
        if (!reason.isEmpty()) QCOMPARE(shown, reason);
        QVERIFY(box.text.contains(shown));
        // Only the first failure of the run opens a box; every one is shown and logged.
        QVERIFY(!Save_Auction_Items(t.ctx, true));
        QCOMPARE(t.dialogs.messages.size(), 1);
        // Two entries, one for each failed save above.
        QCOMPARE(logCount(t, QStringLiteral(" - Item List Not Saved - ") + shown), 2);
        QCOMPARE(t.ctx.items.AucItems.size(), inMemory.size());
        QCOMPARE(t.ctx.items.AucItems[3].Comment, QStringLiteral("changed"));
        QCOMPARE(t.ctx.items.ItemCount, 41);
        // The failed save must leave the earlier file byte for byte. The "folder" row is left out
        // because its fault deleted that file.
        if (kind != QLatin1String("folder")) QCOMPARE(readFile(listPath(t)), before);
    }
    // The next good save clears it and takes every change.
    QVERIFY(Save_Auction_Items(t.ctx, false));
    QCOMPARE(t.status.text(), QString());
    QCOMPARE(logCount(t, QStringLiteral(" - Item List Saved Again")), 1);
    // Emptying the items first means that what is checked next can only have come from the file.
    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, 41);
    QCOMPARE(t.ctx.items.AucItems[3].Comment, QStringLiteral("changed"));
    OpLog::Close(t.ctx);
}

void TestItemListSave::unwritableFolderIsReportedAtStart() {
    TestContext t;
    QVERIFY(CheckProgramFolder(t.ctx));
    QVERIFY(t.dialogs.messages.isEmpty());
    QDir().mkpath(listPath(t));
    QVERIFY(!CheckProgramFolder(t.ctx));
    QCOMPARE(t.dialogs.messages.size(), 1);
    QCOMPARE(t.status.text(),
             QStringLiteral("Item List Not Saved - A folder is in the place of \"Auction Items.dat\""));
    // Nothing is left behind by the probe.
    QCOMPARE(QDir(t.programDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestItemListSave::categoryNotDeletedWhenItsSaveFails() {
    TestContext t;
    WriteSetting(t.ctx, kAppName, QStringLiteral("Categories"), QStringLiteral("General"),
                 QStringLiteral("1"));
    WriteSetting(t.ctx, kAppName, QStringLiteral("Categories"), QStringLiteral("Books"), QStringLiteral("0"));
    Load_Categories_Menu(t.ctx);
    addItems(t, 2, QStringLiteral("General"));
    addItems(t, 2, QStringLiteral("Books"));
    t.ctx.items.AucItems[3].BidLead = 10;
    QVERIFY(Save_Auction_Items(t.ctx, false));
    int index = -1;
    // The entry is found by its caption, so the test does not depend on the menu's order; -1 means
    // it was not found.
    const MenuArray& del = t.ctx.main.MnuSubDeleteAucCat;
    for (int i = 0; i <= del.lastIndex(); ++i)
        if (del.caption(i) == QLatin1String("Books")) index = i;
    QVERIFY(index >= 0);

    // The answer has to be queued before the click that asks for it.
    t.dialogs.answers << Dialogs::Answer::Yes;
    {
        Fault fault(t, QStringLiteral("folder"));
        MnuSubDeleteAucCat_Click(t.ctx, index);
    }
    QCOMPARE(t.status.text(), QStringLiteral("Category Not Deleted - The Item List Could Not Be Saved"));
    QCOMPARE(t.ctx.items.ItemCount, 4);
    // Items 1 and 2 are General, 3 and 4 are Books, so item 3 shows whether the failed delete
    // touched the category.
    QCOMPARE(t.ctx.items.AucItems[3].Category, QStringLiteral("Books"));
    QVERIFY(ReadSetting(t.ctx, kAppName, QStringLiteral("Categories"), QStringLiteral("Books"), "").size() >
            0);

    // Once the list can be saved, the same command deletes it.
    t.dialogs.answers << Dialogs::Answer::Yes;
    // The same index still serves because the failed delete left the menu entry. Both Books items
    // go, taking the count from 4 to 2.
    MnuSubDeleteAucCat_Click(t.ctx, index);
    QCOMPARE(t.status.text(), QStringLiteral("Category Deleted...."));
    QCOMPARE(t.ctx.items.ItemCount, 2);
}

void TestItemListSave::commentSaveFailureSaysSo() {
    TestContext t;
    addItems(t, 2);
    QVERIFY(Save_Auction_Items(t.ctx, false));
    // Must be set before Add_Comment, since the text is put into CommentTxt straight afterwards.
    t.mainWindow.onCommentEditor = [&t] { Comment::Form_Load(t.ctx, QSize(316, 146)); };
    t.ctx.main.ItemNumBox.setText(t.ctx.items.AucItems[2].ItemNum);
    Add_Comment(t.ctx);
    t.ctx.items.CommentTxt->setText(QStringLiteral("boxed, mint"));
    {
        Fault fault(t, QStringLiteral("folder"));
        // True even though the save fails; the failure shows on the status line, not in the return
        // value.
        QVERIFY(Comment::Cmd_Click(t.ctx, 0, QPoint(2, 3)));
    }
    QCOMPARE(t.status.text(), QStringLiteral("Comment Not Saved - The Item List Could Not Be Saved"));
    // Kept in memory for the next save.
    QCOMPARE(t.ctx.items.AucItems[2].Comment, QStringLiteral("boxed, mint"));
    QVERIFY(Save_Auction_Items(t.ctx, false));
    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.AucItems[2].Comment, QStringLiteral("boxed, mint"));
}

void TestItemListSave::addedItemThatCannotBeSavedSaysSo() {
    LocalSite s;
    MockAuction a;
    a.item = QStringLiteral("8101");
    a.title = QStringLiteral("Brass lamp");
    a.seller = QStringLiteral("seller");
    // One hour ahead on the site's own clock, so the auction is still open when added.
    a.endUtcMs = s.clock.nowUtcMs() + 3'600'000;
    s.site.addAuction(a);
    s.ctx().settings.CurrentUser = QStringLiteral("bidder");
    // Lasts to the end of the test and is destroyed before s, whose context it uses.
    Fault fault(s.t, QStringLiteral("folder"));
    s.ctx().main.ItemNumBox.setText(QStringLiteral("8101"));
    Add_Auction_Item(s.ctx(), QStringLiteral("8101"));
    QCOMPARE(s.ctx().items.ItemCount, 1); // in memory, for the next save
    QCOMPARE(s.t.status.text(),
             QStringLiteral("Item List Not Saved - A folder is in the place of \"Auction Items.dat\""));
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    QVERIFY(s.logText().contains(QLatin1String(" - Item List Not Saved - ")));
}

void TestItemListSave::filesWithTheSiteKeysAreTheOwners() {
    TestContext t;
    // The backup and the saved page are both looked for in this folder.
    QDir().mkpath(t.ctx.paths.savedItemsDir());
    OpLog::Open(t.ctx);
    OpLog::Write(t.ctx, QStringLiteral(" - a line"));
    addItems(t, 1);
    QVERIFY(Save_Auction_Items(t.ctx, true));
    QVERIFY(WriteSavedPage(t.ctx, QStringLiteral("5001"), QStringLiteral("<html></html>")));
    QCOMPARE(modeOf(listPath(t)), 0600);
    QCOMPARE(modeOf(t.ctx.paths.savedItemsDir() + QStringLiteral("/Auction Items.bak")), 0600);
    QCOMPARE(modeOf(t.ctx.paths.savedItemsDir() + QStringLiteral("/5001.html")), 0600);
    QCOMPARE(modeOf(OpLog::FilePath(t.ctx)), 0600);
    OpLog::Close(t.ctx);
    // An older log of another mode is made the owner's when it is opened.
    QFile::setPermissions(OpLog::FilePath(t.ctx), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    OpLog::Open(t.ctx);
    QCOMPARE(modeOf(OpLog::FilePath(t.ctx)), 0600);
    OpLog::Close(t.ctx);
}

// Runs with a core application only, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestItemListSave)
#include "tst_itemlistsave.moc"
