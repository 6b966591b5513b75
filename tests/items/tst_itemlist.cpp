/*
 * Tests saving, loading, sorting and searching the item list, and what happens when its file is
 * damaged. A test sets the list with setList or writes raw bytes to the list file, calls the list
 * functions, and compares the list, the files on disk, the message boxes and the log. Entry 0 of
 * the list is the header, whose ItemNum holds the count; items start at index 1 and ItemCount must
 * agree with them. Tests that read a save back first replace the items state, so that what they
 * see comes from the file. Names of kept copies depend on the test clock, which stands still.
 */
#include "OperationLog.h"
#include "TestContext.h"
#include "items/ItemList.h"
#include "items/ItemListFormat.h"
#include "items/RemainingTime.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A fixture of hex bytes; "#" starts a comment.
QByteArray fixture(const QString& name) {
    // TQ_FIXTURES is joined to the path by the compiler, so the build must define it as a string
    // literal.
    QFile f(QStringLiteral(TQ_FIXTURES "/itemlist/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    QByteArray hex;
    for (const QByteArray& line : f.readAll().split('\n'))
        hex += line.contains('#') ? line.left(line.indexOf('#')) : line;
    // fromHex skips characters that are not hex digits, so blanks between the bytes do no harm.
    return QByteArray::fromHex(hex);
}

// A missing file and an empty one both read as no bytes; tests that need the difference ask
// QFileInfo::exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check in here leaves this helper but not the test that called it, which goes on with
// its next line.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString listPath(const TestContext& t) {
    return t.ctx.paths.file(QStringLiteral("Auction Items.dat"));
}
QString backupPath(const TestContext& t) {
    return t.ctx.paths.savedItemsDir() + "/Auction Items.bak";
}

// A header record whose ItemNum is the given bytes, the rest empty.
QByteArray header(const QByteArray& itemNum) {
    QByteArray out;
    out += char(itemNum.size() & 0xFF);
    out += char(itemNum.size() >> 8);
    out += itemNum;
    return out + QByteArray(46, '\0');
}

// These values are the ones stored in one-item.hex, so a change here needs the same change in that
// fixture.
AuctionItem fixtureItem() {
    AuctionItem it;
    it.ItemNum = "12345";
    it.Title = "Lamp";
    it.EndTime = "2024-06-01";
    it.HighBid = "US $5.00";
    it.NumBids = "3";
    it.MinBid = "US $5.50";
    it.HighBidder = "bidder";
    it.Seller = "seller";
    it.Comment = QString::fromUtf8("é€");
    it.Category = "Lamps";
    it.BidUser = "me";
    it.ChangeFlags = "0";
    it.MaxBid = "7.00";
    it.BidLead = 15;
    it.Qty = "1";
    it.IntelliBid = 1;
    it.AlarmValue = "1281";
    return it;
}

// Puts an empty header entry in front, so items[0] becomes index 1, and keeps ItemCount in step
// with the list.
void setList(Context& ctx, const QList<AuctionItem>& items) {
    ctx.items.AucItems = AuctionItemList(1);
    ctx.items.AucItems += items;
    ctx.items.ItemCount = static_cast<qint16>(items.size());
}

QStringList itemNums(const Context& ctx) {
    QStringList out;
    for (int i = 1; i <= ctx.items.ItemCount; ++i)
        out << ctx.items.AucItems[i].ItemNum;
    return out;
}

// The pattern asks for more after ".dat.", so it finds kept copies but not the list file itself.
// Sorting by name puts the first copy before its "-2" and "-3" followers.
QStringList setAsideFiles(const TestContext& t) {
    return QDir(t.programDir()).entryList({"Auction Items.dat.*-*"}, QDir::Files, QDir::Name);
}

// The name a damaged list is kept under at the fake clock's moment.
const QString kKept = QStringLiteral("Auction Items.dat.damaged-20231114-221320");
// Built from kKept, which must stay defined above it: constants of one file are initialised from
// top to bottom.
const QString kDamagedBox = QStringLiteral("The Item List Was Damaged! A Copy Was Kept As ") + kKept;
const QString kRestoreHint = QStringLiteral("\r\n\r\nFile > Restore Backup File Restores The Backup");

QStringList boxTexts(const TestContext& t) {
    QStringList out;
    for (const Dialogs::Message& m : t.dialogs.messages)
        out << m.text;
    return out;
}

// The twenty text members in the order of the record, without the three numbers. The pointers lead
// into the given item, so they are good only as long as it lives and can be used to change it.
QList<QString*> texts(AuctionItem& a) {
    return {&a.ItemNum,    &a.Title,     &a.EndTime, &a.HighBid,    &a.NumBids, &a.Spare1,      &a.MinBid,
            &a.HighBidder, &a.Seller,    &a.Comment, &a.Category,   &a.BidUser, &a.ChangeFlags, &a.MaxBid,
            &a.Qty,        &a.BidStatus, &a.BidKey,  &a.AlarmValue, &a.PassKey, &a.Spare2};
}

// Items with every member set, each text of the given length, and their end instants read.
AuctionItemList filledList(int count, int length) {
    // Entry 0 stays empty. Item 1 is filled with the letter b, item 2 with c and so on, so a value
    // left over from the wrong item can be recognised.
    AuctionItemList out(1);
    for (int i = 1; i <= count; ++i) {
        AuctionItem a;
        for (QString* s : texts(a))
            *s = QString(length, QChar(u'a' + i % 26));
        a.BidLead = 99;
        a.AutoDial = 1;
        a.IntelliBid = 1;
        // The end instant is marked as read, so that a load which left an old mark in place would
        // be noticed.
        a.End.checked = a.End.known = a.End.fromPage = true;
        a.End.utcMs = 1;
        out.append(a);
    }
    return out;
}

// The list with strings of its own, none shared with the original, each end instant's text
// shared with its EndTime as a read one is.
AuctionItemList ownCopy(const AuctionItemList& list) {
    AuctionItemList out;
    // The loop variable is a copy, so the list passed in is not changed.
    for (AuctionItem a : list) {
        // Building the string from its characters forces new storage, where a plain assignment
        // would share the old one. A null text is left null.
        for (QString* s : texts(a))
            if (!s->isNull()) *s = QString(s->constData(), s->size());
        // Comes after the texts were replaced, so that forText shares the new EndTime and not the
        // original one.
        if (a.End.checked) a.End.forText = a.EndTime;
        out.append(a);
    }
    return out;
}

} // namespace

class TestItemList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savesExactBytes_data();
    void savesExactBytes();
    void recordByteForms_data();
    void recordByteForms();
    void roundTripsEveryMember();
    void loadsReadableFiles_data();
    void loadsReadableFiles();
    void readOverAnEarlierList_data();
    void readOverAnEarlierList();
    void missingFileIsCreatedEmpty();
    void emptyFileIsDamaged_data();
    void emptyFileIsDamaged();
    void damageReportKeepsTheWholeBackup_data();
    void damageReportKeepsTheWholeBackup();
    void unreadableFileIsSetAside_data();
    void unreadableFileIsSetAside();
    void damagedFileIsKept_data();
    void damagedFileIsKept();
    void boxPointsToAWholeBackup_data();
    void boxPointsToAWholeBackup();
    void damagedFileThatCannotBeCopiedStays();
    void setAsideNeverOverwritesAnEarlierOne();
    void backup_data();
    void backup();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void longTextIsCut_data();
    void longTextIsCut();
    void endsReadAtLoadAsAlone_data();
    void endsReadAtLoadAsAlone();
    void shortTextsLoadAsWritten();
    void sortsByEndTime_data();
    void sortsByEndTime();
    void sortsAFullList();
    void findItemIndex_data();
    void findItemIndex();
};

void TestItemList::savesExactBytes_data() {
    QTest::addColumn<QList<AuctionItem>>("items");
    QTest::addColumn<QString>("fixtureName");
    QTest::newRow("empty list") << QList<AuctionItem>{} << "empty-list.hex";
    QTest::newRow("one item") << QList<AuctionItem>{fixtureItem()} << "one-item.hex";
}

void TestItemList::savesExactBytes() {
    QFETCH(QList<AuctionItem>, items);
    QFETCH(QString, fixtureName);
    TestContext t;
    // The header entry is empty here, so the count in the expected bytes has to come from the save
    // itself.
    setList(t.ctx, items);
    Save_Auction_Items(t.ctx, false);
    const QByteArray expected = fixture(fixtureName);
    QCOMPARE(readFile(listPath(t)).toHex(' '), expected.toHex(' '));

    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, items.size());
    // mid(1) leaves out the header entry, which holds the count and is no item.
    QCOMPARE(t.ctx.items.AucItems.mid(1), AuctionItemList(items));
}

// Each row sets at most one member, so the offset of its bytes follows from the empty members
// before it. An empty record is 48 bytes: 20 text lengths of 2 bytes, then 4, 2 and 2 for the
// numbers.
void TestItemList::recordByteForms_data() {
    QTest::addColumn<AuctionItem>("item");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    AuctionItem it;
    QTest::newRow("empty text") << it << 0 << QByteArray::fromHex("0000") << 48;
    it.ItemNum = "54321";
    QTest::newRow("five-digit item number") << it << 0 << QByteArray::fromHex("05003534333231") << 53;
    it = {};
    it.Title = QString::fromUtf8("€é");
    // The length counts encoded bytes: the two characters take one byte each in Windows-1252,
    // though they would take five in UTF-8.
    QTest::newRow("Windows-1252 text") << it << 2 << QByteArray::fromHex("020080E9") << 50;
    it = {};
    it.BidLead = 15;
    // Fourteen empty texts come first, hence offset 28. The number takes four bytes, low byte
    // first, and a negative one is stored in two's complement, as the next row shows.
    QTest::newRow("BidLead 15") << it << 28 << QByteArray::fromHex("0F000000") << 48;
    it.BidLead = -2;
    QTest::newRow("BidLead -2") << it << 28 << QByteArray::fromHex("FEFFFFFF") << 48;
    it = {};
    it.AutoDial = 1;
    // Offset 34 is 28 plus the four bytes of BidLead and the two of an empty Qty.
    QTest::newRow("AutoDial 1") << it << 34 << QByteArray::fromHex("0100") << 48;
    it = {};
    it.IntelliBid = 1;
    // The two bytes of AutoDial and an empty BidStatus lie between, so 34 becomes 38.
    QTest::newRow("IntelliBid 1") << it << 38 << QByteArray::fromHex("0100") << 48;
}

void TestItemList::recordByteForms() {
    QFETCH(AuctionItem, item);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    QByteArray out;
    ItemListFormat::appendRecord(out, item);
    QCOMPARE(out.size(), size);
    QCOMPARE(out.mid(offset, bytes.size()).toHex(' '), bytes.toHex(' '));
}

// Numbers every text, so that two members swapped between save and load would not compare equal.
// The line breaks in the texts survive because a record is read by lengths and not by lines.
void TestItemList::roundTripsEveryMember() {
    TestContext t;
    AuctionItem a;
    int n = 0;
    for (QString* s : texts(a))
        *s = QString::fromUtf8("m%1 é€Ÿ\r\n").arg(++n);
    // Too large in size for two bytes, so it also proves that all four bytes are read, sign
    // included.
    a.BidLead = -123456;
    a.AutoDial = -1;
    a.IntelliBid = 1;
    AuctionItem b = fixtureItem();
    b.Comment = QString::fromUtf8("arrow → and emoji 😀"); // outside the code page
    // Values repeated from earlier records, and one that differs only in its last byte.
    AuctionItem c = a;
    c.Category = a.Category.chopped(1) + 'X';
    // The list takes copies, so the later change to b.Comment alters the expected value and not
    // what was saved.
    setList(t.ctx, {a, b, a, c});
    Save_Auction_Items(t.ctx, false);

    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, 4);
    // Characters outside the code page come back as question marks. The emoji is two units in a
    // QString but gives a single one.
    b.Comment = "arrow ? and emoji ?";
    QCOMPARE(t.ctx.items.AucItems.mid(1), (AuctionItemList{a, b, a, c}));
    QCOMPARE(t.ctx.items.AucItems[0].ItemNum, "4");
    // A change to one item's text leaves the same text of the others alone.
    t.ctx.items.AucItems[1].Category += "!";
    QCOMPARE(t.ctx.items.AucItems[3].Category, a.Category);
}

void TestItemList::loadsReadableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("nums");
    const QByteArray one = fixture("one-item.hex");
    // Skips the fixture's header, which is 49 bytes long because its count has one digit.
    const QByteArray item = one.mid(49);
    // An empty file is damaged now: emptyFileIsDamaged.
    QTest::newRow("written by the program") << one << QStringList{"12345"};
    // Halves go to the even neighbour, so 2.5 and 1.5 both mean two records. Rounding 2.5 up would
    // ask for a third record and make this file a damaged one.
    QTest::newRow("header 2.5 rounds to even")
        << header("2.5") + item + item << QStringList{"12345", "12345"};
    QTest::newRow("header 1.5 rounds to even")
        << header("1.5") + item + item << QStringList{"12345", "12345"};
    QTest::newRow("header with blanks") << header(" 1 ") + item << QStringList{"12345"};
    // The number at the front counts and the letters after it are ignored.
    QTest::newRow("header 3abc") << header("3abc") + item + item + item
                                 << QStringList{"12345", "12345", "12345"};
}

void TestItemList::loadsReadableFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, nums);
    TestContext t;
    writeFile(listPath(t), bytes);
    Load_Auction_Items(t.ctx);
    QCOMPARE(itemNums(t.ctx), nums);
    QCOMPARE(t.ctx.items.AucItems.size(), nums.size() + 1);
    // A readable file causes no copy, no box and no rewrite, even where its count is written
    // oddly.
    QVERIFY(setAsideFiles(t).isEmpty());
    QCOMPARE(boxTexts(t), QStringList{});
    QCOMPARE(readFile(listPath(t)), bytes);
}

void TestItemList::readOverAnEarlierList_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AuctionItemList>("earlier");
    const QByteArray one = fixture("one-item.hex");
    AuctionItemList three(1);
    three << fixtureItem() << fixtureItem() << fixtureItem();
    three[2].Title = "Vase";
    three[3].Comment.clear();
    // The header entry needs the true count before encoding, or the bytes would not form a whole
    // list.
    three[0].ItemNum = "3";
    const QByteArray threeBytes = ItemListFormat::encode(three);
    AuctionItemList reloaded;
    QVERIFY(ItemListFormat::decode(threeBytes, reloaded));
    // Reads one item's end instant, so that the earlier list of the first row is not in the state
    // a fresh read leaves.
    General::ItemEnd(TestContext().ctx, reloaded[1]);
    QTest::newRow("the same file again") << threeBytes << reloaded;
    // The earlier lists differ from the file in number of items and in text length, both above and
    // below, because old strings may be too short, too long or too many for what is read over
    // them.
    QTest::newRow("over more items, texts as long") << threeBytes << filledList(5, 8);
    QTest::newRow("over fewer items, longer texts") << threeBytes << filledList(1, 40);
    QTest::newRow("over one-letter texts") << threeBytes << filledList(3, 1);
    QTest::newRow("record cut in its title") << fixture("short-file.hex") << filledList(3, 5);
    QTest::newRow("cut in its last member") << threeBytes.chopped(1) << filledList(3, 8);
    QTest::newRow("short of its count") << header("4") + one.mid(49) << filledList(4, 8);
    QTest::newRow("bytes after the count") << one + header("7") << filledList(2, 8);
    QTest::newRow("empty file") << QByteArray() << filledList(2, 8);
    QTest::newRow("unreadable header") << header("abc") + one.mid(49) << filledList(2, 8);
}

// A list read over the one it replaces, in place or not, is the list read afresh; a copy of the
// earlier list held elsewhere keeps what it held.
void TestItemList::readOverAnEarlierList() {
    QFETCH(QByteArray, bytes);
    QFETCH(AuctionItemList, earlier);
    // Reading into an empty list gives the reference: nothing old can show through there.
    AuctionItemList fresh;
    ItemListFormat::Damage freshDamage = ItemListFormat::Damage::None;
    const bool readable = ItemListFormat::decode(bytes, fresh, &freshDamage);
    for (const bool held : {false, true}) {
        // Without strings of its own, items would share them with the fetched row, and the case
        // where nobody else holds them would not be tested.
        AuctionItemList items = ownCopy(earlier);
        // When held, the copy shares its data with items, so reading over items must not write
        // into the shared strings.
        const AuctionItemList copy = held ? items : AuctionItemList();
        ItemListFormat::Damage damage = ItemListFormat::Damage::None;
        QCOMPARE(ItemListFormat::decode(bytes, items, &damage), readable);
        // Bytes that cannot be read at all must leave the earlier list as it was.
        if (!readable) {
            QCOMPARE(items, earlier);
            continue;
        }
        QCOMPARE(damage, freshDamage);
        QCOMPARE(items, fresh);
        for (qsizetype i = 0; i < items.size(); ++i) {
            QVERIFY(!items[i].End.checked);
            // Null and empty texts compare equal, so the comparison of the lists above would miss
            // this difference.
            QCOMPARE(items[i].Spare1.isNull(), fresh[i].Spare1.isNull());
        }
        if (held) QCOMPARE(copy, earlier);
    }
}

void TestItemList::missingFileIsCreatedEmpty() {
    TestContext t;
    // Leaves one item behind from before, which the load has to drop when there is no file.
    t.ctx.items.ItemCount = 1;
    t.ctx.items.AucItems.resize(2);
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, 0);
    QCOMPARE(t.ctx.items.AucItems.size(), 1);
    // Written as a save writes an empty list: a 0-byte list is a damaged one.
    QCOMPARE(readFile(listPath(t)), fixture("empty-list.hex"));
    // The new file must give no read right to the group or to others.
    QCOMPARE(QFileInfo(listPath(t)).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void TestItemList::emptyFileIsDamaged_data() {
    QTest::addColumn<QString>("backup"); // "missing", "items", "empty", "garbage"
    QTest::addColumn<bool>("hint");
    QTest::newRow("no backup") << "missing" << false;
    QTest::newRow("a backup holding items") << "items" << true;
    QTest::newRow("an empty backup") << "empty" << false;
    QTest::newRow("a garbage backup") << "garbage" << false;
}

void TestItemList::emptyFileIsDamaged() {
    QFETCH(QString, backup);
    QFETCH(bool, hint);
    TestContext t;
    // The log must be open before the load, as the test looks for the load's entry in it.
    OpLog::Open(t.ctx);
    QVERIFY(QDir().mkpath(t.ctx.paths.savedItemsDir()));
    if (backup == "items") writeFile(backupPath(t), fixture("one-item.hex"));
    if (backup == "empty") writeFile(backupPath(t), fixture("empty-list.hex"));
    if (backup == "garbage") writeFile(backupPath(t), "garbage");
    // With no backup this is empty, and the comparison after the load then expects it to be empty
    // still.
    const QByteArray backupBytes = readFile(backupPath(t));
    writeFile(listPath(t), QByteArray());
    Load_Auction_Items(t.ctx);

    QCOMPARE(t.ctx.items.ItemCount, 0);
    // There is nothing to copy aside, and the box says so; the backup is where the items are.
    QVERIFY(setAsideFiles(t).isEmpty());
    const QString kept = QStringLiteral("Saved Items/Auction Items.bak.before-damage-20231114-221320");
    // The box is put together from up to three parts. A backup file that exists is copied and
    // named even when it is empty or garbage, but the restore hint appears only for one that holds
    // items; otherwise the box says that no backup does.
    QCOMPARE(
        boxTexts(t),
        QStringList{"The Item List Was Damaged! It Was Empty, So There Was Nothing To Copy Aside" +
                    (backup == "missing" ? QString() : "\r\n\r\nA Copy Of The Backup Was Kept As " + kept) +
                    (hint ? kRestoreHint : QStringLiteral("\r\n\r\nNo Backup Holds Items"))});
    QCOMPARE(t.dialogs.messages.first().title, QStringLiteral("Item List Damaged"));
    const QString log = QString::fromUtf8(readFile(OpLog::FilePath(t.ctx)));
    QVERIFY(log.contains("nothing to copy aside"));
    QCOMPARE(readFile(backupPath(t)), backupBytes);
    QCOMPARE(QFileInfo::exists(t.programDir() + "/" + kept), backup != "missing");
    // Never taken as a new list: the file is the empty list now, and the next start says nothing.
    QCOMPARE(readFile(listPath(t)), fixture("empty-list.hex"));
    // The first load has replaced the 0-byte file with a proper empty list, so a second one must
    // raise no box.
    t.dialogs.messages.clear();
    Load_Auction_Items(t.ctx);
    QCOMPARE(boxTexts(t), QStringList{});
}

void TestItemList::damageReportKeepsTheWholeBackup_data() {
    QTest::addColumn<QByteArray>("list");
    const QByteArray one = fixture("one-item.hex");
    // The count says three and one record follows, so part of the list survives. The other two
    // rows leave no items at all.
    QTest::newRow("fewer items than the count") << header("3") + one.mid(49);
    QTest::newRow("garbage") << QByteArray("garbage");
    QTest::newRow("empty") << QByteArray();
}

void TestItemList::damageReportKeepsTheWholeBackup() {
    QFETCH(QByteArray, list);
    TestContext t;
    QVERIFY(QDir().mkpath(t.ctx.paths.savedItemsDir()));
    setList(t.ctx, QList<AuctionItem>(3, fixtureItem()));
    // Different numbers make the three items distinct, so the backup's bytes stand for this very
    // list.
    for (int i = 1; i <= 3; ++i)
        t.ctx.items.AucItems[i].ItemNum = QString::number(100 + i);
    // Saving with backup writes the list and its backup; the list is then overwritten with damaged
    // bytes while the backup stays whole.
    QVERIFY(Save_Auction_Items(t.ctx, true));
    const QByteArray whole = readFile(backupPath(t));
    writeFile(listPath(t), list);
    Load_Auction_Items(t.ctx);

    const QString name = QStringLiteral("Auction Items.bak.before-damage-20231114-221320");
    const QString kept = t.ctx.paths.savedItemsDir() + "/" + name;
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(t.dialogs.messages.first().text.contains("A Copy Of The Backup Was Kept As Saved Items/" + name),
             qPrintable(boxTexts(t).join("|")));
    QCOMPARE(readFile(kept), whole);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
    // The copy may be read and written by its owner alone.
    QCOMPARE(int(st.st_mode & 07777), 0600);

    // An Add saves what is left of the list with backup: the copy still holds the three items.
    AuctionItem added = fixtureItem();
    added.ItemNum = QStringLiteral("200");
    t.ctx.items.AucItems.append(added);
    ++t.ctx.items.ItemCount;
    QVERIFY(Save_Auction_Items(t.ctx, true));
    // This save has replaced the backup with the shorter list. The copy made at the time of the
    // damage is therefore the one place where the three items remain.
    QVERIFY(readFile(backupPath(t)) != whole);
    QCOMPARE(readFile(kept), whole);
}

void TestItemList::unreadableFileIsSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray item = fixture("one-item.hex").mid(49);
    // A count must fit 0 to 32767, the range of ItemCount without its negative half. Outside it,
    // or with no number to read, the whole file is refused, even though a good record follows.
    QTest::newRow("negative") << header("-1") + item;
    QTest::newRow("above 32767") << header("40000") + item;
    // The half goes to the even neighbour, 32768, which is one too many.
    QTest::newRow("rounds above 32767") << header("32767.5") + item;
    QTest::newRow("not a number") << header("abc") + item;
    // The length promises five bytes and two follow.
    QTest::newRow("ItemNum cut short") << QByteArray::fromHex("05003132");
    QTest::newRow("count cut short") << QByteArray::fromHex("01");
}

void TestItemList::unreadableFileIsSetAside() {
    QFETCH(QByteArray, bytes);
    TestContext t;
    OpLog::Open(t.ctx);
    writeFile(listPath(t), bytes);
    Load_Auction_Items(t.ctx);

    QCOMPARE(t.ctx.items.ItemCount, 0);
    QCOMPARE(t.ctx.items.AucItems.size(), 1);
    const QString kept = kKept;
    // Nothing could be read from the file, so its bytes survive only in this copy, compared below.
    QCOMPARE(setAsideFiles(t), QStringList{kept});
    QCOMPARE(boxTexts(t), QStringList{kDamagedBox});
    QCOMPARE(t.dialogs.messages.first().icon, Dialogs::Icon::Warning);
    QCOMPARE(readFile(t.ctx.paths.file(kept)), bytes);
    // In its place an empty list as a save writes it, never an empty file.
    QCOMPARE(readFile(listPath(t)), fixture("empty-list.hex"));
    const QString log = QString::fromUtf8(readFile(OpLog::FilePath(t.ctx)));
    QVERIFY2(log.contains(" - ") && log.contains(kept) && log.endsWith("\r\n"), qPrintable(log));

    // The next save writes the new list and leaves the kept file alone.
    Save_Auction_Items(t.ctx, false);
    QCOMPARE(readFile(t.ctx.paths.file(kept)), bytes);
    QCOMPARE(readFile(listPath(t)), fixture("empty-list.hex"));
}

// In these rows the header can be read but does not fit what follows. The records up to the
// smaller of count and content are kept, and one cut short is kept as long as its item number is
// whole.
void TestItemList::damagedFileIsKept_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("nums");   // the items kept
    QTest::addColumn<QStringList>("titles"); // their titles
    const QByteArray one = fixture("one-item.hex");
    const QByteArray item = one.mid(49);
    AuctionItem other = fixtureItem();
    other.ItemNum = "678";
    other.Title = "Vase";
    QByteArray second;
    ItemListFormat::appendRecord(second, other);
    QTest::newRow("count smaller: bytes after the last record")
        << one + header("99999") << QStringList{"12345"} << QStringList{"Lamp"};
    // The second item is complete but not counted, so it is not loaded; it stays in the copy of
    // the file.
    QTest::newRow("count smaller: an item after the counted ones")
        << header("1") + item + second << QStringList{"12345"} << QStringList{"Lamp"};
    // An empty count text reads as 0, so the record behind it is surplus.
    QTest::newRow("count 0 with an item after it") << header("") + item << QStringList{} << QStringList{};
    QTest::newRow("count larger: ends between records")
        << header("5") + item + second << QStringList{"12345", "678"} << QStringList{"Lamp", "Vase"};
    QTest::newRow("count larger: no records at all") << header("32767") << QStringList{} << QStringList{};
    QTest::newRow("record cut in its title")
        << fixture("short-file.hex") << QStringList{"11111"} << QStringList{""};
    // The missing byte belongs to the last, empty text. The members before it are whole, so the
    // item is kept with its number and title.
    QTest::newRow("record cut in its last member")
        << header("2") + item + second.chopped(1) << QStringList{"12345", "678"}
        << QStringList{"Lamp", "Vase"};
    // The length says five and two digits follow. With no whole number to know it by, this record
    // is dropped.
    QTest::newRow("record cut in its item number") << header("2") + item + QByteArray::fromHex("05003637")
                                                   << QStringList{"12345"} << QStringList{"Lamp"};
    // The count of 1 can be read, but the header's other members and the item are missing.
    QTest::newRow("header cut after its item number")
        << QByteArray::fromHex("010031") << QStringList{} << QStringList{};
}

void TestItemList::damagedFileIsKept() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, nums);
    QFETCH(QStringList, titles);
    TestContext t;
    OpLog::Open(t.ctx);
    writeFile(listPath(t), bytes);
    Load_Auction_Items(t.ctx);

    QCOMPARE(itemNums(t.ctx), nums);
    QCOMPARE(t.ctx.items.AucItems.size(), nums.size() + 1);
    QStringList loadedTitles;
    for (int i = 1; i <= t.ctx.items.ItemCount; ++i)
        loadedTitles << t.ctx.items.AucItems[i].Title;
    QCOMPARE(loadedTitles, titles);
    // The file as it was, whole, under a name of its own; the user is told which.
    QCOMPARE(setAsideFiles(t), QStringList{kKept});
    QCOMPARE(readFile(t.ctx.paths.file(kKept)), bytes);
    QCOMPARE(boxTexts(t), QStringList{kDamagedBox});
    const QString log = QString::fromUtf8(readFile(OpLog::FilePath(t.ctx)));
    QVERIFY2(log.contains(kKept), qPrintable(log));

    // The list file now holds the kept items under their true count.
    AuctionItemList written = t.ctx.items.AucItems;
    written[0].ItemNum = QString::number(nums.size());
    QCOMPARE(readFile(listPath(t)).toHex(' '), ItemListFormat::encode(written).toHex(' '));
    // The next load finds it whole: no second copy, no box; an item added after it counts.
    t.dialogs.messages.clear();
    Load_Auction_Items(t.ctx);
    QCOMPARE(itemNums(t.ctx), nums);
    QCOMPARE(boxTexts(t), QStringList{});
    QCOMPARE(setAsideFiles(t), QStringList{kKept});
    // The rewritten file has a true count, so adding an item and saving gives a list that loads
    // whole, with the new item last.
    t.ctx.items.AucItems.append(fixtureItem());
    ++t.ctx.items.ItemCount;
    Save_Auction_Items(t.ctx, false);
    Load_Auction_Items(t.ctx);
    QCOMPARE(itemNums(t.ctx), nums + QStringList{"12345"});
    QCOMPARE(boxTexts(t), QStringList{});
}

void TestItemList::boxPointsToAWholeBackup_data() {
    QTest::addColumn<QString>("backup"); // "missing", "whole", "short", "garbage", "zero"
    QTest::addColumn<bool>("hint");
    QTest::newRow("no backup") << "missing" << false;
    QTest::newRow("a whole backup") << "whole" << true;
    // Restoring it would write a 0-byte list, which the next start reports as damaged.
    QTest::newRow("a 0-byte backup") << "zero" << false;
    QTest::newRow("a backup short of its count") << "short" << false;
    QTest::newRow("a garbage backup") << "garbage" << false;
}

void TestItemList::boxPointsToAWholeBackup() {
    QFETCH(QString, backup);
    QFETCH(bool, hint);
    TestContext t;
    QVERIFY(QDir().mkpath(t.ctx.paths.savedItemsDir()));
    const QByteArray one = fixture("one-item.hex");
    if (backup == "whole") writeFile(backupPath(t), one);
    // Two records are announced and one is there, so this backup is damaged itself and gets no
    // restore hint.
    if (backup == "short") writeFile(backupPath(t), header("2") + one.mid(49));
    if (backup == "garbage") writeFile(backupPath(t), "garbage");
    if (backup == "zero") writeFile(backupPath(t), QByteArray());
    // Runs both kinds of damage, a list that still yields an item and one that cannot be read, as
    // the hint must follow the same rule for both.
    for (const QByteArray& damaged : {header("3") + one.mid(49), QByteArray("garbage")}) {
        writeFile(listPath(t), damaged);
        // Cleared for each round, so that the count of one box applies to this load.
        t.dialogs.messages.clear();
        Load_Auction_Items(t.ctx);
        QCOMPARE(t.dialogs.messages.size(), 1);
        // Compares the start alone. The clock stands still, so the second round's copy has "-2"
        // after the same name, and a line about the kept backup may follow.
        QVERIFY2(t.dialogs.messages.first().text.startsWith(kDamagedBox), qPrintable(boxTexts(t).join("|")));
        QCOMPARE(t.dialogs.messages.first().text.endsWith(kRestoreHint), hint);
    }
}

void TestItemList::damagedFileThatCannotBeCopiedStays() {
    TestContext t;
    OpLog::Open(t.ctx);
    QList<AuctionItem> many(200, fixtureItem());
    setList(t.ctx, many);
    Save_Auction_Items(t.ctx, false);
    QByteArray bytes = readFile(listPath(t));
    // The count 200 takes two length bytes and three digits. Writing 300 over them keeps the
    // length, so the records after it stay in place.
    bytes.replace(0, 5, header("300").left(5)); // the count says 300
    writeFile(listPath(t), bytes);

    // Any write past 1000 bytes fails, as on a full disk: no copy can be made.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Lowers the soft limit alone, so that it can be raised again afterwards.
    small.rlim_cur = 1000;
    // By default this signal ends the process. Once it is ignored, the write fails with an error
    // that the program can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    Load_Auction_Items(t.ctx);
    // Put back before the checks, because a failed check returns at once and the limit would then
    // hold for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    // The damage does not cost the user the items: the 200 records present are loaded although no
    // copy could be made.
    QCOMPARE(t.ctx.items.ItemCount, 200);
    // Without a copy the file is not written over, and the box says no copy was kept.
    QCOMPARE(readFile(listPath(t)), bytes);
    QVERIFY(setAsideFiles(t).isEmpty());
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(
        t.dialogs.messages.first().text.startsWith("The Item List Was Damaged! No Copy Could Be Kept - "),
        qPrintable(t.dialogs.messages.first().text));
}

// Each load leaves an empty list in place of the bad file, so the test writes the next bad one.
// The three loads happen at the same clock moment and would want the same name, which is why "-2"
// and "-3" are added.
void TestItemList::setAsideNeverOverwritesAnEarlierOne() {
    TestContext t;
    writeFile(listPath(t), header("-1"));
    Load_Auction_Items(t.ctx);
    writeFile(listPath(t), header("-2"));
    Load_Auction_Items(t.ctx);
    writeFile(listPath(t), header("-3"));
    Load_Auction_Items(t.ctx);
    const QString base = kKept;
    QCOMPARE(setAsideFiles(t), (QStringList{base, base + "-2", base + "-3"}));
    QCOMPARE(readFile(t.ctx.paths.file(base)), header("-1"));
    QCOMPARE(readFile(t.ctx.paths.file(base + "-2")), header("-2"));
    QCOMPARE(readFile(t.ctx.paths.file(base + "-3")), header("-3"));
}

void TestItemList::backup_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("backUp");
    QTest::addColumn<bool>("written");
    QTest::newRow("asked, folder present") << true << true << true;
    QTest::newRow("not asked") << true << false << false;
    // A missing folder is not created: the list itself is saved, the backup is left out, and the
    // folder must still be missing at the end.
    QTest::newRow("asked, Saved Items missing") << false << true << false;
}

void TestItemList::backup() {
    QFETCH(bool, folder);
    QFETCH(bool, backUp);
    QFETCH(bool, written);
    TestContext t;
    if (folder) QVERIFY(QDir().mkpath(t.ctx.paths.savedItemsDir()));
    setList(t.ctx, {fixtureItem()});
    Save_Auction_Items(t.ctx, backUp);
    QCOMPARE(readFile(listPath(t)), fixture("one-item.hex"));
    QCOMPARE(QFileInfo::exists(backupPath(t)), written);
    if (written) QCOMPARE(readFile(backupPath(t)), fixture("one-item.hex"));
    QCOMPARE(QFileInfo::exists(t.ctx.paths.savedItemsDir()), folder);
}

void TestItemList::failedSaveKeepsTheOldFile_data() {
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("disk refuses the bytes") << false;
    QTest::newRow("read-only program folder") << true;
}

void TestItemList::failedSaveKeepsTheOldFile() {
    QFETCH(bool, readOnlyFolder);
    TestContext t;
    QVERIFY(QDir().mkpath(t.ctx.paths.savedItemsDir()));
    const QByteArray old = fixture("one-item.hex");
    writeFile(listPath(t), old);
    writeFile(backupPath(t), old);
    // The list must be longer than the 1000 bytes allowed below. Each record takes at least 48, so
    // 200 of them are well above that.
    QList<AuctionItem> many(200, fixtureItem());
    setList(t.ctx, many);

    if (readOnlyFolder) {
        const auto perms = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(t.programDir(), perms);
        QFile::setPermissions(t.ctx.paths.savedItemsDir(), perms);
        // Some users, such as root, can write in spite of the permissions. The probe file finds
        // this out, and the test is skipped then, since the save would succeed.
        const bool canStillWrite = QFile(t.programDir() + "/probe").open(QIODevice::WriteOnly);
        if (canStillWrite) {
            QFile::remove(t.programDir() + "/probe");
            QFile::setPermissions(t.programDir(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("folder permissions do not bind this user");
        }
        Save_Auction_Items(t.ctx, true);
        // The rights come back before the checks, as the last part of the test saves into the same
        // folders again.
        const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(t.programDir(), rw);
        QFile::setPermissions(t.ctx.paths.savedItemsDir(), rw);
    } else {
        // Any write past 1000 bytes fails, as on a full disk.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 1000;
        // As in damagedFileThatCannotBeCopiedStays, the signal must be ignored or the first write
        // beyond the limit would end the test program.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        Save_Auction_Items(t.ctx, true);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
    }

    QCOMPARE(readFile(listPath(t)), old);
    QCOMPARE(readFile(backupPath(t)), old);
    // No half-written temporary file is left beside them.
    QCOMPARE(QDir(t.programDir()).entryList(QDir::Files), QStringList{"Auction Items.dat"});
    QCOMPARE(QDir(t.ctx.paths.savedItemsDir()).entryList(QDir::Files), QStringList{"Auction Items.bak"});

    // Once the disk takes the bytes again the whole list is written.
    Save_Auction_Items(t.ctx, true);
    // Empties the state, so that the 200 items counted next can only have come from the file.
    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, 200);
}

void TestItemList::longTextIsCut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    const QString plain(70000, QChar('a'));
    // The length has two bytes, so 65535 is the longest text a record can hold; the other 4465
    // letters are lost.
    QTest::newRow("plain letters") << plain << plain.left(65535);
    // The cut falls among the euro signs: 65530 letters and five of the ten signs remain. Each
    // sign takes one byte in the code page, so cutting at 65535 bytes or characters is the same.
    const QString mixed = QString(65530, QChar('b')) + QString(10, QChar(0x20AC));
    QTest::newRow("code page letters at the cut") << mixed << mixed.left(65535);
}

void TestItemList::longTextIsCut() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    TestContext t;
    AuctionItem it = fixtureItem();
    it.Comment = text;
    setList(t.ctx, {it});
    Save_Auction_Items(t.ctx, false);
    const QByteArray bytes = readFile(listPath(t));
    // The header's 49 bytes come first, then the nine texts before Comment, each with its two
    // length bytes: "12345" takes 7, "Lamp" 6, and the empty Spare1 2. The sum is 115.
    const int commentAt = 49 + 7 + 6 + 12 + 10 + 3 + 2 + 10 + 8 + 8;
    QCOMPARE(bytes.mid(commentAt, 2).toHex(), QByteArray("ffff"));

    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    AuctionItem expected = fixtureItem();
    expected.Comment = kept;
    // Compares the whole item, so the members stored after the long text must have been read from
    // the right places.
    QCOMPARE(t.ctx.items.AucItems[1], expected);
}

void TestItemList::endsReadAtLoadAsAlone_data() {
    // Each end: seconds from now, "date" for the date of the one before alone, else the text.
    QTest::addColumn<QStringList>("ends");
    QTest::newRow("one text twice") << QStringList{"60", "60", "60"};
    QTest::newRow("one date, other times") << QStringList{"60", "120", "3600", "61"};
    // An unreadable text must neither take over the instant read before it nor spoil the equal
    // text that follows.
    QTest::newRow("unreadable between") << QStringList{"60", "soon", "60", "", "60", "31-31-31 99:99", "60"};
    QTest::newRow("blanks around") << QStringList{"60", " 60 ", "60"};
    // Three days later and one day earlier, so the date changes between neighbours in both
    // directions.
    QTest::newRow("other dates") << QStringList{"60", "259200", "60", "-86400"};
    QTest::newRow("the date alone") << QStringList{"60", "date", "60"};
}

// The end instants a load reads are those each text reads as alone.
void TestItemList::endsReadAtLoadAsAlone() {
    QFETCH(QStringList, ends);
    TestContext t;
    const qint64 now = t.clock.nowUtcMs();
    QList<AuctionItem> list;
    QString last;
    for (const QString& end : ends) {
        AuctionItem it;
        it.ItemNum = QString::number(list.size() + 1);
        bool number = false;
        // Trimming lets " 60 " count as a number; the blanks are put back around the formatted
        // time below. "soon", "date" and the empty text fail here and take the other branches.
        const qint64 secs = end.trimmed().toLongLong(&number);
        // Takes the part before the first blank of the previous item's text, so "date" needs an
        // entry in front of it.
        if (end == "date")
            it.EndTime = last.section(' ', 0, 0);
        else if (number)
            it.EndTime = end.startsWith(' ')
                             ? ' ' + General::FormatItemEndTime(t.ctx, now + secs * 1000) + ' '
                             : General::FormatItemEndTime(t.ctx, now + secs * 1000);
        else
            it.EndTime = end;
        last = it.EndTime;
        list << it;
    }
    setList(t.ctx, list);
    Save_Auction_Items(t.ctx, false);
    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.ItemCount, ends.size());
    for (int i = 1; i <= ends.size(); ++i) {
        const AuctionItem& it = t.ctx.items.AucItems[i];
        // Reading the text by itself is the reference for what the load stored. An empty result
        // means unreadable, and more than one means that the text fits several instants.
        const std::vector<qint64> alone = General::ReadItemEndTimes(t.ctx, it.EndTime);
        QVERIFY(it.End.checked);
        QCOMPARE(it.End.forText, it.EndTime);
        QCOMPARE(it.End.known, !alone.empty());
        // An empty result has no first or last instant to compare with.
        if (alone.empty()) continue;
        QCOMPARE(it.End.utcMs, alone.front());
        // For a text with a single reading, first and last are the same instant, so the later one
        // equals utcMs.
        QCOMPARE(it.End.laterUtcMs, alone.back());
        QCOMPARE(it.End.uncertain, alone.size() > 1);
    }
}

// Texts of one or two bytes, some of which share a place where equal ones are kept, load as
// written, and a change to one leaves the others alone.
void TestItemList::shortTextsLoadAsWritten() {
    TestContext t;
    const QStringList values{"1", "0M", "1", "f8", "x1", "0M", "2", "1M", QString::fromUtf8("é"), "1"};
    QList<AuctionItem> list;
    for (const QString& v : values) {
        AuctionItem it = fixtureItem();
        it.NumBids = v;
        // Gives two members of one item the same text, so that equal texts occur within an item as
        // well as between items.
        it.ChangeFlags = it.NumBids;
        // Makes a text of two characters that often differs from the others in its second one: "1"
        // gives "1x", while "0M" stays as it is.
        it.Qty = QString(v).append('x').left(2);
        list << it;
    }
    setList(t.ctx, list);
    Save_Auction_Items(t.ctx, false);
    t.ctx.items = ItemsState();
    Load_Auction_Items(t.ctx);
    QCOMPARE(t.ctx.items.AucItems.mid(1), AuctionItemList(list));
    // Items 1 and 3 both hold "1" in NumBids, and item 1 holds it in ChangeFlags too. The change
    // may reach neither of those.
    t.ctx.items.AucItems[1].NumBids += "!";
    QCOMPARE(t.ctx.items.AucItems[3].NumBids, "1");
    QCOMPARE(t.ctx.items.AucItems[1].ChangeFlags, "1");
}

void TestItemList::sortsByEndTime_data() {
    // Each item: its number and its end in seconds from now, or "?" for an unreadable end time.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("one item") << QStringList{"1:?"} << QStringList{"1"};
    QTest::newRow("by end time") << QStringList{"1:300", "2:60", "3:120"} << QStringList{"2", "3", "1"};
    QTest::newRow("ended first") << QStringList{"1:60", "2:-10", "3:30", "4:-3600"}
                                 << QStringList{"4", "2", "3", "1"};
    // Items 2 and 4 end together, as do 1, 3 and 5; within each group the earlier place in the
    // list comes first.
    QTest::newRow("equal end times keep order")
        << QStringList{"1:60", "2:30", "3:60", "4:30", "5:60"} << QStringList{"2", "4", "1", "3", "5"};
    // An ended item still sorts by its time, so 4 comes first. Items without a readable end go
    // behind the rest and keep their order.
    QTest::newRow("unreadable last in order")
        << QStringList{"1:?", "2:60", "3:?", "4:-5", "5:?"} << QStringList{"4", "2", "1", "3", "5"};
    QTest::newRow("none readable") << QStringList{"1:?", "2:?", "3:?"} << QStringList{"1", "2", "3"};
}

void TestItemList::sortsByEndTime() {
    QFETCH(QStringList, items);
    QFETCH(QStringList, order);
    TestContext t;
    const qint64 now = t.clock.nowUtcMs();
    QList<AuctionItem> list;
    int unreadable = 0;
    for (const QString& entry : items) {
        AuctionItem it;
        it.ItemNum = entry.section(':', 0, 0);
        const QString end = entry.section(':', 1);
        // The "?" entries take these three texts in turn, so a row with several of them covers
        // several ways of being unreadable.
        const QStringList bad{"soon", "", "31-31-31 99:99"};
        it.EndTime = end == "?" ? bad[unreadable++ % bad.size()]
                                : General::FormatItemEndTime(t.ctx, now + end.toLongLong() * 1000);
        list << it;
    }
    setList(t.ctx, list);
    Sort_Auction_Items(t.ctx);
    QCOMPARE(itemNums(t.ctx), order);
    // The header entry must still be there after the sort, neither lost nor moved in among the
    // items.
    QCOMPARE(t.ctx.items.AucItems.size(), items.size() + 1);
}

void TestItemList::sortsAFullList() {
    TestContext t;
    const qint64 now = t.clock.nowUtcMs();
    // 32767 is the largest count that ItemCount, a qint16, can hold.
    QList<AuctionItem> list(32767);
    for (int i = 0; i < list.size(); ++i) {
        list[i].ItemNum = QString::number(i);
        // Descending, in pairs of equal end times, and every tenth unreadable.
        list[i].EndTime = i % 10 == 9 ? QString("never")
                                      : General::FormatItemEndTime(t.ctx, now + (40000 - i / 2) * 1000LL);
    }
    setList(t.ctx, list);
    Sort_Auction_Items(t.ctx);
    const auto& items = t.ctx.items.AucItems;
    int i = 1;
    std::optional<qint64> last;
    // Walks the readable items up to the first unreadable one. Ends may not go down, and for equal
    // ends the numbers, given in list order, must rise.
    for (; i <= 32767; ++i) {
        const auto end = General::ReadItemEndTime(t.ctx, items[i].EndTime);
        if (!end) break;
        QVERIFY(!last || *last <= *end);
        if (last && *last == *end) QVERIFY(items[i - 1].ItemNum.toInt() < items[i].ItemNum.toInt());
        last = end;
    }
    // Numbers 9, 19 and so on up to 32759 are unreadable, which makes 3276. The walk must
    // therefore stop at index 29492, right after the 29491 readable items.
    QCOMPARE(i, 32767 - 3276 + 1);
    // Goes on from where the first loop stopped: from here on the items are unreadable, still in
    // the order in which they were set.
    for (int prev = -1; i <= 32767; ++i) {
        QCOMPARE(items[i].EndTime, QString("never"));
        QVERIFY(items[i].ItemNum.toInt() > prev);
        prev = items[i].ItemNum.toInt();
    }
}

void TestItemList::findItemIndex_data() {
    QTest::addColumn<QString>("num");
    QTest::addColumn<int>("index");
    QTest::newRow("found") << "300" << 3;
    QTest::newRow("twice: the lower index") << "200" << 2;
    // 0 means not found, which works because index 0 is the header and never an item.
    QTest::newRow("missing") << "999" << 0;
    QTest::newRow("a prefix is no match") << "10" << 0;
    // An empty number is compared like any other text, so a caller that passes one gets the first
    // item without a number.
    QTest::newRow("empty text matches a deleted record") << "" << 5;
}

void TestItemList::findItemIndex() {
    QFETCH(QString, num);
    QFETCH(int, index);
    TestContext t;
    QList<AuctionItem> list(6);
    // The items start at index 1, so "300", third in this list, is found at 3, and "200" stands at
    // 2 and 4.
    const QStringList nums{"100", "200", "300", "200", "", "100"};
    for (int i = 0; i < nums.size(); ++i)
        list[i].ItemNum = nums[i];
    setList(t.ctx, list);
    QCOMPARE(FindItemIndex(t.ctx, num), index);
}

QTEST_GUILESS_MAIN(TestItemList)
#include "tst_itemlist.moc"
