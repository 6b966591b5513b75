/*
 * Checks a settings store that keeps each application's sections and keys in an INI file, by
 * calling the store and then looking at the bytes, modes and names in a temporary folder. Small
 * helpers write, age and list files, and a second store opened on the same folder shows what
 * really reached the disk, because the first may answer from what it holds in memory. Behaviour
 * shared with the memory store runs through one factory, once for each kind. The damage cases cut
 * or spoil a file the store itself wrote, then follow it through reading, the notice to the user,
 * the copy set aside and the next write.
 */
#include "WriteFaults.h"
#include "platform/FileSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <utime.h>

namespace {
// The store derives the file name TQRev12.ini from this name. That file name is also spelled out
// in keptCopies and in the paths of the cases, so a change here has to be made there too.
const QString kApp = QStringLiteral("TQRev12");

// Gives -1 when the file cannot be looked up, which equals no mode a case expects. The mask keeps
// the set-id and sticky bits along with the permissions, so a comparison with 0600 also fails if
// one of those is set.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// A file that cannot be opened and an empty one both come back as empty bytes. Cases where that
// difference matters check the file's presence separately.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check in here leaves only this helper: the failure is recorded, but the calling case
// runs on. The file is closed when f goes out of scope, so the bytes are in place for a store that
// reads next.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An hour back: the store takes a file changed just before it was read as possibly changing still.
void backdate(const QString& path) {
    utimbuf times{};
    times.actime = times.modtime = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Takes in hidden entries and folders as well, so a half-written copy left beside the settings
// file shows up. Sorting by name lets two listings be compared directly as lists.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Only the prefix is fixed, since the store chooses the rest of the name. Comparing this list
// before and after a write tells whether another copy was made.
QStringList keptCopies(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("TQRev12.ini.unreadable-*")}, QDir::Files | QDir::Hidden);
}

// The keys of a settings file as users have it: users, a stored password, site addresses.
struct Key {
    QString section, key, value;
};
// Gives 8 + 6 + 4 + 5 = 23 keys, a count that is checked where the damage rows are built. Hosts
// must stay the last section, because cutting the file at its header is expected to lose the host
// keys and nothing else.
QList<Key> sampleKeys() {
    QList<Key> keys;
    for (int i = 0; i < 8; ++i)
        keys.append({"Options", QStringLiteral("Option%1").arg(i), QString::number(i * 7)});
    // Each user name is a key in both Users and LogIn, so a search for the name alone could land
    // in the wrong section. That is why lostAfter begins its search at the section's header.
    for (const char* user : {"ann_collects", "bob", "carol"}) {
        keys.append({"Users", user, "0A1B2C3D4E5F60718293A4B5C6D7E8F9"});
        keys.append({"LogIn", user, "0"});
    }
    for (const char* key : {"Currency", "Day", "TimeFormat", "SiteIndex"})
        keys.append({"Locale", key, QStringLiteral("value of %1").arg(key)});
    for (const char* host : {"SignIn", "Cgi", "ItemPage", "Bid", "Feedback"})
        keys.append({"Hosts", host, QStringLiteral("https://%1.example.com").arg(host)});
    return keys;
}

// The keys of the sample whose lines a file cut after cutAt bytes does not hold whole.
QStringList lostAfter(const QByteArray& whole, qsizetype cutAt) {
    QStringList lost;
    for (const Key& k : sampleKeys()) {
        const qsizetype section = whole.indexOf("[" + k.section.toUtf8() + "]");
        const qsizetype line = whole.indexOf("\n" + k.key.toUtf8() + "=", section);
        // Here line is the break before the key, so the search from line + 1 finds the break that
        // ends it. If that break is at offset 120, a cut after 120 bytes holds offsets 0 to 119
        // and loses the key, while a cut after 121 keeps it.
        if (whole.indexOf('\n', line + 1) >= cutAt) lost << k.section + '/' + k.key;
    }
    return lost;
}

// The sample as the store writes it.
QByteArray sampleFile() {
    // Letting the store write the sample keeps the damage rows in step with the format it writes
    // now. An empty result means that a write failed, and the caller checks for it before
    // computing any offset.
    QTemporaryDir dir;
    FileSettingsStore store(dir.path());
    for (const Key& k : sampleKeys())
        if (!store.setValue(kApp, k.section, k.key, k.value)) return {};
    return readAll(dir.path() + "/TQRev12.ini");
}

// Any kind other than "file" gives the memory store, which is not handed the folder. Files a case
// puts there beforehand then have no bearing on it, so the same checks can run for both kinds.
std::unique_ptr<SettingsStore> makeStore(const QString& kind, const QString& folder) {
    if (kind == u"file") return std::make_unique<FileSettingsStore>(folder);
    return std::make_unique<MemorySettingsStore>();
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a slot once for each row
// that the slot of the same name ending in _data adds. A case that is not declared here does not
// run.
class TestFileSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The ending _data keeps this from being run as a case of its own. Three cases share its rows
    // by forwarding their own _data slots to it.
    void storeKinds_data();
    void namesIgnoreCaseAndKeepFirstSpelling_data() { storeKinds_data(); }
    void namesIgnoreCaseAndKeepFirstSpelling();
    void orderIsKept_data() { storeKinds_data(); }
    void orderIsKept();
    void everyKeyFoundInAnyCase_data();
    void everyKeyFoundInAnyCase();
    void missingAndEmptiedSections_data() { storeKinds_data(); }
    void missingAndEmptiedSections();
    void removeApplicationRefusesUnsafeNames_data();
    void removeApplicationRefusesUnsafeNames();

    void namesAndValuesRoundTrip_data();
    void namesAndValuesRoundTrip();
    void applicationFileFoundWithoutRegardToCase();
    void handEditedFileReads();
    void fileIsPrivate();
    void twoStoresOnOneFolderSeeEachOther();
    void fileThatVanishedIsReadAgain();
    void writeThatCannotFinishKeepsTheOldFile();
    void folderThatCannotBeMadeFails();
    void readOnlyFolderFails();
    void defaultFolderFollowsXdg();
    void sectionsListedInFileOrder();

    void writeFaultsKeepTheOldFile_data();
    void writeFaultsKeepTheOldFile();
    void unreadableFileIsSetAside_data();
    void unreadableFileIsSetAside();
    void unreadableFileThatCannotMoveStaysAndIsNotWritten();
    void readableFiles_data();
    void readableFiles();
    void commentsAreCopiedAsideOnceBeforeTheFirstRewrite();
    void tenMegabyteLine();
    void readsParseOnlyAChangedFile();
    void caseFoldingAgreesWithTheMemoryStore_data();
    void caseFoldingAgreesWithTheMemoryStore();
    void staleCopiesOfTheFileAreRemoved();

    void damagedFilesKeepEveryKeyThatReads_data();
    void damagedFilesKeepEveryKeyThatReads();
    void writtenFileOpensAndCloses();
    void linesReadInPartAreCopiedAside_data();
    void linesReadInPartAreCopiedAside();
    void emptyFileBesideTheProgramsIsDamaged_data();
    void emptyFileBesideTheProgramsIsDamaged();
};

void TestFileSettingsStore::storeKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("memory") << QStringLiteral("memory");
}

void TestFileSettingsStore::namesIgnoreCaseAndKeepFirstSpelling() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    auto store = makeStore(kind, dir.path());
    QVERIFY(store->setValue(kApp, "Users", "JohnDoe", "first"));
    // Application, section and key are all spelled differently from the first call, yet this
    // replaces the value. The list below still shows JohnDoe, because the spelling that came first
    // is the one kept.
    QVERIFY(store->setValue("tqrev12", "USERS", "JOHNDOE", "second"));
    QCOMPARE(store->value("TQREV12", "users", "johndoe"), std::optional<QString>("second"));
    const SettingsList expected{{"JohnDoe", "second"}};
    QCOMPARE(store->list(kApp, "uSeRs"), std::optional<SettingsList>(expected));
    QVERIFY(store->remove(kApp, "users", "JOHNdoe"));
    QCOMPARE(store->value(kApp, "Users", "JohnDoe"), std::nullopt);
    // Two things are checked at once: writing as "tqrev12" made no second file, and removing the
    // last key left the application's file in place.
    if (kind == u"file") QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"TQRev12.ini"});
}

void TestFileSettingsStore::orderIsKept() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    auto store = makeStore(kind, dir.path());
    // The names are added in neither alphabetical nor reverse order, so a store that sorted its
    // keys would be caught: it would list Alpha, mid, zeta.
    for (const char* key : {"zeta", "Alpha", "mid"})
        QVERIFY(store->setValue(kApp, "Links", key, QString::fromLatin1(key).toUpper()));
    QVERIFY(store->setValue(kApp, "Links", "ALPHA", "again")); // replaced in its place
    const SettingsList expected{{"zeta", "ZETA"}, {"Alpha", "again"}, {"mid", "MID"}};
    QCOMPARE(store->list(kApp, "Links"), std::optional<SettingsList>(expected));
}

void TestFileSettingsStore::everyKeyFoundInAnyCase_data() {
    QTest::addColumn<int>("keys");
    for (int n : {1, 8, 9, 10, 40})
        QTest::addRow("%d keys", n) << n;
}

// Small and large sections alike, read, rewritten and emptied key by key, through the file too.
void TestFileSettingsStore::everyKeyFoundInAnyCase() {
    QFETCH(int, keys);
    QTemporaryDir dir;
    FileSettingsStore store(dir.path());
    QStringList names;
    for (int i = 0; i < keys; ++i) {
        names << QStringLiteral("Key%1").arg(i);
        QVERIFY(store.setValue(kApp, "Many", names.last(), QString::number(i)));
    }
    QVERIFY(store.setValue(kApp, "Many", names.first().toUpper(), "first again"));
    QCOMPARE(store.list(kApp, "Many")->size(), keys);
    auto expected = [&](int i) { return i == 0 ? QStringLiteral("first again") : QString::number(i); };
    // This store is opened after the writes, so its answers come from parsing the file, while the
    // first store may answer from what it already holds. Both have to agree in either case of the
    // names.
    FileSettingsStore reread(dir.path());
    for (FileSettingsStore* s : {&store, &reread}) {
        for (int i = 0; i < keys; ++i) {
            QCOMPARE(s->value(kApp, "many", names[i].toLower()), std::optional<QString>(expected(i)));
            QCOMPARE(s->value(kApp, "MANY", names[i].toUpper()), std::optional<QString>(expected(i)));
        }
        // "Key" is the beginning of every name in the section, so this fails if a lookup is
        // satisfied with a matching prefix.
        QCOMPARE(s->value(kApp, "Many", "Key"), std::nullopt);
    }
    // Emptied from the middle: the rest stay found as the section shrinks.
    while (!names.isEmpty()) {
        // With 8 names this takes Key4, then Key3 out of the remaining 7, then Key5 out of 6.
        // Removing from the middle shifts the entries behind it, so a position remembered from
        // before the removal would find the wrong key or none. With one name left the index is 0.
        const QString gone = names.takeAt(names.size() / 2);
        QVERIFY(store.remove(kApp, "Many", gone.toLower()));
        QCOMPARE(store.value(kApp, "Many", gone), std::nullopt);
        for (const QString& name : names)
            QVERIFY(store.value(kApp, "Many", name.toUpper()).has_value());
    }
}

void TestFileSettingsStore::missingAndEmptiedSections() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    auto store = makeStore(kind, dir.path());
    QCOMPARE(store->list(kApp, "Links"), std::nullopt);
    QVERIFY(!store->remove(kApp, "Links", "a"));
    QVERIFY(!store->removeApplication(kApp));
    QVERIFY(store->setValue(kApp, "Links", "a", "1"));
    QVERIFY(!store->remove(kApp, "Links", "b"));
    QVERIFY(!store->remove(kApp, "Other", "a"));
    QVERIFY(store->remove(kApp, "Links", "a"));
    // Removing the last key takes the section with it: the list is missing, not empty, just as it
    // was before the first write. The application itself remains, which is why removeApplication
    // succeeds once more below and fails only the second time.
    QCOMPARE(store->list(kApp, "Links"), std::nullopt);
    QVERIFY(!store->remove(kApp, "Links", "a"));
    QVERIFY(store->removeApplication(kApp));
    QVERIFY(!store->removeApplication(kApp));
}

void TestFileSettingsStore::removeApplicationRefusesUnsafeNames_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // "TQ..Rev12" would make an ordinary file name inside the folder, yet it is refused like the
    // others: two dots in a row are enough. The NUL is appended as a QChar because a NUL inside
    // the literal would be easy to lose in conversions that stop at it.
    const QList<QPair<const char*, QString>> names{
        {"empty", QString()},
        {"slash", QStringLiteral("sub/TQRev12")},
        {"backslash", QStringLiteral("sub\\TQRev12")},
        {"dot dot", QStringLiteral("..")},
        {"parent", QStringLiteral("../outside")},
        {"inner dots", QStringLiteral("TQ..Rev12")},
        {"nul", QStringLiteral("TQRev12") + QChar(0)},
    };
    for (const char* kind : {"file", "memory"})
        for (const auto& [tag, name] : names)
            QTest::addRow("%s %s", kind, tag) << QString::fromLatin1(kind) << name;
}

void TestFileSettingsStore::removeApplicationRefusesUnsafeNames() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/settings";
    // The settings folder lies one level below the temporary one, so "../outside" points at a real
    // file that is still within it. Each file put here is what one of the refused names would
    // reach, so a name that got through would find or delete something.
    QVERIFY(QDir().mkpath(folder + "/sub"));
    writeFile(dir.path() + "/outside.ini", "[S]\nk=v\n");
    writeFile(folder + "/sub/TQRev12.ini", "[S]\nk=v\n");
    writeFile(folder + "/TQ..Rev12.ini", "[S]\nk=v\n");
    auto store = makeStore(kind, folder);
    QVERIFY(store->setValue(kApp, "S", "k", "v"));

    QVERIFY(!store->setValue(name, "S", "k", "v"));
    // The files reached by these names hold the very same key with a value, so a missing result
    // shows that the name was refused and not merely that nothing was there.
    QCOMPARE(store->value(name, "S", "k"), std::nullopt);
    QVERIFY(!store->remove(name, "S", "k"));
    QVERIFY(!store->removeApplication(name));
    QVERIFY(QFile::exists(dir.path() + "/outside.ini"));
    QVERIFY(QFile::exists(folder + "/sub/TQRev12.ini"));
    QVERIFY(QFile::exists(folder + "/TQ..Rev12.ini"));
    QCOMPARE(store->value(kApp, "S", "k"), std::optional<QString>("v"));
}

void TestFileSettingsStore::namesAndValuesRoundTrip_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "Options"
                           << "Sound"
                           << "1";
    QTest::newRow("slash") << "Links/Old"
                           << "a/b"
                           << "http://host/path?x=1&y=2";
    QTest::newRow("equals") << "S=1"
                            << "k=v"
                            << "a=b=c";
    QTest::newRow("brackets") << "[Options]"
                              << "[key]"
                              << "[value]";
    QTest::newRow("comment marks") << ";S"
                                   << "#k"
                                   << "; not a comment";
    QTest::newRow("backslash") << "C:\\Dir\\"
                               << "\\"
                               << "C:\\Program Files\\";
    // These are texts that already look like escapes. Unless the backslash itself is escaped on
    // writing, reading would turn the four characters \x41 into the letter A.
    QTest::newRow("escape look-alike") << "\\x41"
                                       << "\\n"
                                       << "\\x5D\\r";
    // A break written as it stands would end the line in the file, and the rest would be read as a
    // line of its own.
    QTest::newRow("line breaks") << "two\nlines"
                                 << "k\r\n"
                                 << "line 1\r\nline 2\n";
    // Blanks around names and values are dropped when a hand-edited file is read, so blanks that
    // belong to the text must be written in a form that survives this.
    QTest::newRow("blanks at ends") << " S "
                                    << " key "
                                    << "  padded\t ";
    QTest::newRow("only blanks") << " "
                                 << "  "
                                 << "   ";
    QTest::newRow("control") << "a\tb"
                             << "\x01" << QString("x") + QChar(0x7f) + "\x1b";
    // An empty section name, key and value together must still read back as a key that is present,
    // distinct from one that is missing.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("non-ASCII") << "Día"
                               << "Ünïcödé €"
                               << "días 日本 \U0001F600";
    // Qt counts the no-break space U+00A0 as white space, so trimming the line would take it off
    // the end of the value if it were written as it stands.
    QTest::newRow("nbsp at end") << "S"
                                 << "k" << QString("v") + QChar(0xa0);
}

void TestFileSettingsStore::namesAndValuesRoundTrip() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    FileSettingsStore writer(dir.path());
    // The sections on either side are there to catch text that escapes its own line: a stray
    // header or line break in the middle one would swallow or split a neighbour.
    QVERIFY(writer.setValue(kApp, "Before", "b", "1"));
    QVERIFY(writer.setValue(kApp, section, key, value));
    QVERIFY(writer.setValue(kApp, "After", "a", "2"));

    FileSettingsStore reader(dir.path());
    QCOMPARE(reader.value(kApp, section, key), std::optional<QString>(value));
    const SettingsList expected{{key, value}};
    QCOMPARE(reader.list(kApp, section), std::optional<SettingsList>(expected));
    QCOMPARE(reader.value(kApp, "Before", "b"), std::optional<QString>("1"));
    QCOMPARE(reader.value(kApp, "After", "a"), std::optional<QString>("2"));
}

void TestFileSettingsStore::applicationFileFoundWithoutRegardToCase() {
    QTemporaryDir dir;
    writeFile(dir.path() + "/tqrev12.ini", "[Options]\nSound=1\n");
    FileSettingsStore store(dir.path());
    QCOMPARE(store.value(kApp, "Options", "Sound"), std::optional<QString>("1"));
    // The write goes to the file that is already there under its own spelling. Creating
    // TQRev12.ini beside it would leave two files for one application on a file system that tells
    // case apart.
    QVERIFY(store.setValue(kApp, "Options", "Refresh", "60"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tqrev12.ini"});
    QVERIFY(store.removeApplication("TQREV12"));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestFileSettingsStore::handEditedFileReads() {
    QTemporaryDir dir;
    // The literals with an accented letter are split after the last hex escape, because the "a"
    // that follows is a hex digit too and would be taken as part of the escape.
    writeFile(dir.path() + "/TQRev12.ini", "ignored=before any section\r\n"
                                           "; a comment\r\n"
                                           "[ Options ]\r\n"
                                           "  Sound = 1  \r\n"
                                           "no equals sign\r\n"
                                           "\r\n"
                                           "[options]\r\n"
                                           "SOUND=0\r\n"
                                           "Refresh=60\r\n"
                                           "[Locale]\r\n"
                                           "Day=d\xc3\xad"
                                           "as\r\n");
    FileSettingsStore store(dir.path());
    // "[ Options ]" and "[options]" read as one section. SOUND=0 comes later and so replaces the
    // value 1, while the key keeps its first spelling and its first place ahead of Refresh.
    const SettingsList options{{"Sound", "0"}, {"Refresh", "60"}};
    QCOMPARE(store.list(kApp, "Options"), std::optional<SettingsList>(options));
    QCOMPARE(store.value(kApp, "Locale", "Day"), std::optional<QString>(QStringLiteral("días")));

    // An older file in the Windows code page is read as such and rewritten in UTF-8.
    writeFile(dir.path() + "/TQRev12.ini", "[Locale]\nDay=d\xed"
                                           "as\n");
    // The byte 0xED followed by a plain "a" is not valid UTF-8, which marks the file as one in the
    // older code page, where that byte is the letter í. After the rewrite the same letter takes
    // the two bytes 0xC3 0xAD.
    QCOMPARE(store.value(kApp, "Locale", "Day"), std::optional<QString>(QStringLiteral("días")));
    QVERIFY(store.setValue(kApp, "Locale", "Currency", "EUR"));
    QVERIFY(readAll(dir.path() + "/TQRev12.ini")
                .contains("Day=d\xc3\xad"
                          "as\n"));
}

void TestFileSettingsStore::fileIsPrivate() {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/config/tessaly-quillon";
    FileSettingsStore store(folder);
    // Constructing a store must leave the disk alone. The folder, with its missing parent, is made
    // by the first write.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(store.setValue(kApp, "Users", "me", "secret"));
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(folder + "/TQRev12.ini"), 0600);

    // A file left readable by others becomes private at the next write.
    QVERIFY(QFile::setPermissions(folder + "/TQRev12.ini", QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(store.setValue(kApp, "Users", "you", "secret"));
    QCOMPARE(modeOf(folder + "/TQRev12.ini"), 0600);
    // Hidden entries are listed too, so this also shows that neither write left a working copy of
    // the passwords behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"TQRev12.ini"});
}

void TestFileSettingsStore::twoStoresOnOneFolderSeeEachOther() {
    QTemporaryDir dir;
    FileSettingsStore a(dir.path()), b(dir.path());
    QVERIFY(a.setValue(kApp, "Options", "Sound", "1"));
    QCOMPARE(b.value(kApp, "Options", "Sound"), std::optional<QString>("1"));
    QVERIFY(b.setValue(kApp, "Options", "Refresh", "60"));
    // Since this store last read the file, the other one has added Refresh. The write must start
    // from the file as it is now; started from what was remembered, it would drop that key.
    QVERIFY(a.setValue(kApp, "Options", "Sound", "0"));
    const SettingsList expected{{"Sound", "0"}, {"Refresh", "60"}};
    QCOMPARE(b.list(kApp, "Options"), std::optional<SettingsList>(expected));
    QVERIFY(b.removeApplication(kApp));
    QCOMPARE(a.value(kApp, "Options", "Sound"), std::nullopt);
}

void TestFileSettingsStore::fileThatVanishedIsReadAgain() {
    QTemporaryDir dir;
    FileSettingsStore store(dir.path());
    QVERIFY(store.setValue(kApp, "Options", "Sound", "1"));
    QVERIFY(QFile::remove(dir.path() + "/TQRev12.ini"));
    QCOMPARE(store.value(kApp, "Options", "Sound"), std::nullopt);
    writeFile(dir.path() + "/TQRev12.ini", "[Options]\nAutoAdd=1\n");
    // The file was removed and then made anew by someone else. The store adds its key to the new
    // contents, so AutoAdd stays and comes first, and the old Sound=1 it once held does not
    // return.
    QVERIFY(store.setValue(kApp, "Options", "Sound", "0"));
    const SettingsList expected{{"AutoAdd", "1"}, {"Sound", "0"}};
    QCOMPARE(store.list(kApp, "Options"), std::optional<SettingsList>(expected));
}

void TestFileSettingsStore::writeThatCannotFinishKeepsTheOldFile() {
    // The file's own name fits, but the name of the new copy written beside it does not: the
    // write fails after it began, which works alike for every user, root included.
    QTemporaryDir dir;
    // With ".ini" the name has 254 characters, within the usual limit of 255 bytes for one file
    // name. A copy beside it needs a longer name still, and that one goes over the limit.
    const QString app(250, u'a');
    const QString path = dir.path() + '/' + app + ".ini";
    const QByteArray old = "[Options]\nSound=1\n";
    writeFile(path, old);
    FileSettingsStore store(dir.path());
    QCOMPARE(store.value(app, "Options", "Sound"), std::optional<QString>("1"));
    QVERIFY(!store.setValue(app, "Options", "Sound", "0"));
    QVERIFY(!store.remove(app, "Options", "Sound"));
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestFileSettingsStore::folderThatCannotBeMadeFails() {
    QTemporaryDir dir;
    writeFile(dir.path() + "/plain-file", "x");
    // A plain file stands where a parent folder would have to be, so the folder cannot be made by
    // any user. Each call has to report this by its result, and the plain file must come through
    // unchanged.
    FileSettingsStore store(dir.path() + "/plain-file/tessaly-quillon");
    QVERIFY(!store.setValue(kApp, "Options", "Sound", "1"));
    QCOMPARE(store.value(kApp, "Options", "Sound"), std::nullopt);
    QVERIFY(!store.remove(kApp, "Options", "Sound"));
    QVERIFY(!store.removeApplication(kApp));
    QCOMPARE(readAll(dir.path() + "/plain-file"), QByteArray("x"));
}

void TestFileSettingsStore::readOnlyFolderFails() {
    QTemporaryDir dir;
    FileSettingsStore store(dir.path());
    QVERIFY(store.setValue(kApp, "Options", "Sound", "1"));
    const QByteArray old = readAll(dir.path() + "/TQRev12.ini");
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Root may write here whatever the folder's mode says, and the refusals below would not
    // happen. Trying a plain write shows whether the mode has any effect for this user.
    const bool bypassed = QFile(dir.path() + "/probe").open(QIODevice::WriteOnly);
    if (!bypassed) {
        QVERIFY(!store.setValue(kApp, "Options", "Sound", "0"));
        QCOMPARE(readAll(dir.path() + "/TQRev12.ini"), old);
    }
    // The write permission has to be back before the skip, which leaves the function at once: the
    // temporary folder can only be emptied and removed while it is writable.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (bypassed) QSKIP("file modes do not bind this user");
}

void TestFileSettingsStore::defaultFolderFollowsXdg() {
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // With both variables set to known values the expected paths do not depend on who runs this.
    // Each call below gives a different answer after a change, so the function has to read the
    // environment anew every time.
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/xdg/config");
    QCOMPARE(FileSettingsStore::defaultFolder(), QStringLiteral("/xdg/config/tessaly-quillon"));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(FileSettingsStore::defaultFolder(), QStringLiteral("/home/someone/.config/tessaly-quillon"));
    // A relative path would name a different folder for each working directory, so it is passed
    // over and the folder under HOME is used, as if the variable were not set.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    QCOMPARE(FileSettingsStore::defaultFolder(), QStringLiteral("/home/someone/.config/tessaly-quillon"));
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedXdg);
}

void TestFileSettingsStore::sectionsListedInFileOrder() {
    QTemporaryDir dir;
    FileSettingsStore store(dir.path());
    // With no file there yet, a valid name gives an empty list. The missing result is reserved for
    // a refused name, as checked below.
    QCOMPARE(store.sections(kApp), std::optional<QStringList>(QStringList{}));
    writeFile(dir.path() + "/TQRev12.ini", "[Zeta]\na=1\n[Empty]\n[alpha]\nb=2\n[ZETA]\nc=3\n");
    // ZETA joins the section that was first spelled Zeta and keeps that one's place. A section
    // without keys is listed as well, and it stays listed after the rewrite below.
    QCOMPARE(store.sections(kApp), std::optional<QStringList>(QStringList({"Zeta", "Empty", "alpha"})));
    QCOMPARE(store.sections("../TQRev12"), std::nullopt);
    // The values in one read, as value() gives them one at a time.
    using Sections = QList<QPair<QString, SettingsList>>;
    QCOMPARE(store.sectionValues(kApp),
             std::optional<Sections>(
                 Sections({{"Zeta", {{"a", "1"}, {"c", "3"}}}, {"Empty", {}}, {"alpha", {{"b", "2"}}}})));
    QCOMPARE(store.sectionValues("../TQRev12"), std::nullopt);

    // Both spellings were merged when the file was read, so a single call removes a=1 and c=3
    // together, and there is nothing left for the second call.
    QVERIFY(store.removeSection(kApp, "ZETA"));
    QVERIFY(!store.removeSection(kApp, "Zeta"));
    QCOMPARE(store.sections(kApp), std::optional<QStringList>(QStringList({"Empty", "alpha"})));
    QCOMPARE(store.value(kApp, "alpha", "b"), std::optional<QString>("2"));
    QCOMPARE(modeOf(dir.path() + "/TQRev12.ini"), 0600);
}

void TestFileSettingsStore::writeFaultsKeepTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<QString>("reason"); // empty: the system's own words
    QTest::newRow("full disk") << "full" << qint64(0) << "";
    // The file written in this case is larger than 12,000 bytes, so 8,192 free bytes let a new
    // copy begin but not finish. A store that wrote straight over the old file would leave it cut
    // here.
    QTest::newRow("8 KB free for a 12 KB file") << "full" << qint64(8192) << "";
    // The only row with a fixed message. In the others the text comes from the system and may
    // differ between machines, so the case checks only that there is one.
    QTest::newRow("a folder in the file's place")
        << "folder" << qint64(0) << "A folder is in the place of \"TQRev12.ini\"";
    QTest::newRow("read-only folder") << "read-only" << qint64(0) << "";
}

void TestFileSettingsStore::writeFaultsKeepTheOldFile() {
    QFETCH(QString, fault);
    QFETCH(qint64, freeBytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    FileSettingsStore store(dir.path());
    // About 12 KB: users with their protected passwords, and the options.
    for (int i = 0; i < 140; ++i)
        QVERIFY(store.setValue(kApp, "Users", QStringLiteral("user%1").arg(i),
                               QString(80, QChar(char16_t(u'A' + i % 26)))));
    QVERIFY(store.setValue(kApp, "Options", "Sound", "1"));
    const QByteArray old = readAll(path);
    // The 140 user lines take 87 to 89 bytes each, 10 × 87 + 90 × 88 + 40 × 89 = 12,350 in all.
    // The check keeps the row with 8 KB free meaningful should the sample ever shrink.
    QVERIFY(old.size() > 12000);
    const QStringList before = filesIn(dir.path());

    {
        WriteFault f(fault, path, freeBytes);
        QVERIFY(f.binds());
        QVERIFY(!store.setValue(kApp, "Options", "Sound", "0"));
        QVERIFY(!store.lastError().isEmpty());
        if (!reason.isEmpty()) QCOMPARE(store.lastError(), reason);
        // Removing a key rewrites the file just as setting one does, so it must fail in the same
        // way and leave the key in memory too.
        QVERIFY(!store.remove(kApp, "Users", "user1"));
        QVERIFY(!store.lastError().isEmpty());
        if (fault != u"folder") {
            // What the store holds is what the file holds.
            QCOMPARE(store.value(kApp, "Options", "Sound"), std::optional<QString>("1"));
            // The value for user i repeats the letter 'A' + i % 26 eighty times, so user1 holds
            // eighty times B.
            QCOMPARE(store.value(kApp, "Users", "user1"), std::optional<QString>(QString(80, u'B')));
        }
    }
    if (fault == u"folder") return;
    QCOMPARE(readAll(path), old);
    // The same listing as before the fault shows that no unfinished copy was left behind by either
    // failed write.
    QCOMPARE(filesIn(dir.path()), before);
    QCOMPARE(FileSettingsStore(dir.path()).value(kApp, "Options", "Sound"), std::optional<QString>("1"));
    // Once the disk has room again the next write goes through.
    QVERIFY(store.setValue(kApp, "Options", "Sound", "0"));
    // A write that succeeds clears the message of the earlier failure, so callers can take an
    // empty text to mean that the last write went through.
    QVERIFY(store.lastError().isEmpty());
    QCOMPARE(FileSettingsStore(dir.path()).value(kApp, "Options", "Sound"), std::optional<QString>("0"));
}

void TestFileSettingsStore::unreadableFileIsSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sound"); // "-": no key reads
    // The generator has a fixed seed, so the bytes are the same on every run and so is the
    // expected outcome.
    QByteArray random(3000, Qt::Uninitialized);
    QRandomGenerator generator(26);
    for (char& c : random)
        c = char(generator.bounded(256));
    QTest::newRow("3,000 random bytes") << random << "-";
    QTest::newRow("no section header") << QByteArray("Sound=1\nRefresh=60\n") << "-";
    QTest::newRow("only comments") << QByteArray("; Sound=1\n# Refresh=60\n") << "-";
    // Two lines read, the header and Sound=1, against three of junk: 2 of 5 is less than half. The
    // three blank lines are not counted, since with them 5 of 8 would pass. The one key that reads
    // is still rescued.
    QTest::newRow("fewer than half readable")
        << QByteArray("[Options]\nSound=1\njunk\n\njunk\n\n\njunk\n") << "1";
    QTest::newRow("control characters") << QByteArray("[Options]\nSo\x01und=1\nRe\x02"
                                                      "fresh=60\nAuto\x7f=1\n")
                                        << "-";
    QTest::newRow("a 10 MB line of junk")
        << QByteArray("[Options]\n") + QByteArray(10'000'000, 'j') + QByteArray("\n; end\n") << "-";
}

void TestFileSettingsStore::unreadableFileIsSetAside() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sound);
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    writeFile(path, bytes);
    FileSettingsStore store(dir.path());
    // The program starts on defaults but for the keys that read...
    const std::optional<QString> keys = sound == u"-" ? std::nullopt : std::optional<QString>(sound);
    QCOMPARE(store.value(kApp, "Options", "Sound"), keys);
    QCOMPARE(store.list(kApp, "Options"),
             keys ? std::optional<SettingsList>(SettingsList{{"Sound", sound}}) : std::nullopt);
    // ...and the file is out of the way before anything is written; those keys are in a new one.
    QCOMPARE(QFile::exists(path), keys.has_value());
    // A new store on the folder finds the rescued key, so it was written to a fresh file during
    // the read, without waiting for a setting to change.
    if (keys) QCOMPARE(FileSettingsStore(dir.path()).value(kApp, "Options", "Sound"), keys);
    const QStringList kept = keptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    const QString keptPath = dir.path() + '/' + kept[0];
    QCOMPARE(readAll(keptPath), bytes);
    const QList<SettingsNotice> notices = store.takeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices[0].unreadable);
    QCOMPARE(notices[0].file, path);
    QCOMPARE(notices[0].keptAs, keptPath);

    QVERIFY(store.setValue(kApp, "Options", "Sound", "1"));
    // The exact bytes are compared, so nothing of the damaged file may come back with the first
    // write. The result is the same for every row, because Sound is set to 1 even where it was
    // lost.
    QCOMPARE(readAll(path), FileSettingsStore::kOpeningLine.toUtf8() + "\n[Options]\nSound=1\n\n" +
                                FileSettingsStore::kClosingLine.toUtf8() + "\n");
    QCOMPARE(readAll(keptPath), bytes);
    // Taking the notices also clears them, so the earlier call left none, and an ordinary write
    // after the rescue adds none of its own.
    QVERIFY(store.takeNotices().isEmpty());

    // A second damaged file gets a name of its own.
    writeFile(path, bytes);
    QCOMPARE(store.value(kApp, "Options", "Sound"), keys);
    // The second copy holds the same bytes and may be made within moments of the first, yet it
    // must not replace it.
    QCOMPARE(keptCopies(dir.path()).size(), 2);
    QCOMPARE(store.takeNotices().size(), 1);
}

void TestFileSettingsStore::unreadableFileThatCannotMoveStaysAndIsNotWritten() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    const QByteArray bytes = "\x01\x02 not a settings file \x03\n\x04\x05\n";
    writeFile(path, bytes);
    {
        WriteFault f(QStringLiteral("read-only"), path);
        QVERIFY(f.binds());
        FileSettingsStore store(dir.path());
        // Each read finds the same unreadable file still in place, but the user is told only once.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(store.value(kApp, "Options", "Sound"), std::nullopt);
        const QList<SettingsNotice> notices = store.takeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices[0].unreadable);
        // With no copy made, the notice names the file itself as the place where its contents are
        // kept.
        QCOMPARE(notices[0].keptAs, path);
        // The file is the only holder of its contents while it cannot be moved, so writing is
        // refused rather than replacing it.
        QVERIFY(!store.setValue(kApp, "Options", "Sound", "1"));
        QVERIFY(!store.lastError().isEmpty());
        QVERIFY(store.takeNotices().isEmpty());
    }
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(filesIn(dir.path()), QStringList{"TQRev12.ini"});
}

void TestFileSettingsStore::readableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sound"); // "-": missing
    QTest::newRow("empty") << QByteArray() << "-";
    QTest::newRow("blank lines") << QByteArray("\n  \r\n\t\n") << "-";
    // Comments beside readable lines leave the file in order, though a file of nothing but
    // comments is set aside as unreadable.
    QTest::newRow("half comments") << QByteArray("[Options]\nSound=1\n; one\n# two\n") << "1";
    QTest::newRow("an empty section") << QByteArray("[Options]\n") << "-";
    // Length alone does not make a line junk: this one has a name and an equals sign, and the key
    // after it must be found as well.
    QTest::newRow("a 10 MB value") << QByteArray("[Options]\nBig=") + QByteArray(10'000'000, 'v') +
                                          QByteArray("\nSound=0\n")
                                   << "0";
}

void TestFileSettingsStore::readableFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sound);
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    writeFile(path, bytes);
    FileSettingsStore store(dir.path());
    QCOMPARE(store.value(kApp, "Options", "Sound"),
             sound == u"-" ? std::nullopt : std::optional<QString>(sound));
    QCOMPARE(readAll(path), bytes);
    QVERIFY(keptCopies(dir.path()).isEmpty());
    QVERIFY(store.takeNotices().isEmpty());
}

void TestFileSettingsStore::commentsAreCopiedAsideOnceBeforeTheFirstRewrite() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    // Comments read, but a rewrite drops them (junk lines are copied aside when read).
    const QByteArray bytes = "[Options]\r\nSound=1\r\n# a note\r\n; a comment\r\nRefresh=60\r\n"
                             "[Users]\r\nme=0A1B\r\n";
    writeFile(path, bytes);
    FileSettingsStore store(dir.path());
    // The good keys load, and nothing is copied while nothing is written.
    QCOMPARE(store.value(kApp, "Options", "Refresh"), std::optional<QString>("60"));
    QCOMPARE(store.value(kApp, "Users", "me"), std::optional<QString>("0A1B"));
    QVERIFY(keptCopies(dir.path()).isEmpty());
    QVERIFY(store.takeNotices().isEmpty());

    QVERIFY(store.setValue(kApp, "Options", "AutoAdd", "1"));
    QStringList kept = keptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    // The copy holds the old bytes with their comments and carriage returns, so it has to be made
    // before the new contents take the file's place.
    QCOMPARE(readAll(dir.path() + '/' + kept[0]), bytes);
    // The copy holds the same stored passwords as the settings file, so it needs the same private
    // mode even though the original here was written with ordinary permissions.
    QCOMPARE(modeOf(dir.path() + '/' + kept[0]), 0600);
    const QList<SettingsNotice> notices = store.takeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY(!notices[0].unreadable);
    QCOMPARE(notices[0].keptAs, dir.path() + '/' + kept[0]);
    QVERIFY(!readAll(path).contains("comment"));
    QCOMPARE(store.value(kApp, "Options", "Sound"), std::optional<QString>("1"));

    // Once only.
    QVERIFY(store.setValue(kApp, "Options", "AutoAdd", "0"));
    // The first rewrite already left the comments out, so the file now holds nothing that another
    // rewrite would lose.
    QCOMPARE(keptCopies(dir.path()), kept);
    QVERIFY(store.takeNotices().isEmpty());
}

void TestFileSettingsStore::tenMegabyteLine() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    const QString big(10'000'000, u'x');
    writeFile(path, "[Links]\nbig=" + big.toLatin1() + "\n[Options]\nSound=1\n");
    // Without this the file would count as possibly still changing, and the store could parse its
    // 10 MB again on later reads, which would spoil the count of one below.
    backdate(path);
    FileSettingsStore store(dir.path());
    for (int i = 0; i < 200; ++i)
        QCOMPARE(store.value(kApp, "Options", "Sound"), std::optional<QString>("1"));
    QCOMPARE(store.value(kApp, "Links", "big"), std::optional<QString>(big));
    QCOMPARE(store.parses(), quint64(1));
    QVERIFY(store.setValue(kApp, "Options", "Sound", "0"));
    QCOMPARE(FileSettingsStore(dir.path()).value(kApp, "Links", "big"), std::optional<QString>(big));
}

void TestFileSettingsStore::readsParseOnlyAChangedFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    QString text = "[Options]\n";
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("Key%1=%2\n").arg(i).arg(i * 7);
    writeFile(path, text.toUtf8());
    backdate(path);
    FileSettingsStore store(dir.path());
    for (int i = 0; i < 10000; ++i)
        QCOMPARE(store.value(kApp, "options", QStringLiteral("KEY%1").arg(i)),
                 std::optional<QString>(QString::number(i * 7)));
    QCOMPARE(store.parses(), quint64(1));

    // Its own write is not read back.
    QVERIFY(store.setValue(kApp, "Options", "Key5", "five"));
    QCOMPARE(store.value(kApp, "Options", "Key5"), std::optional<QString>("five"));
    // The count is still one although the file on disk has changed: the store knows its own write
    // and goes on from what it holds.
    QCOMPARE(store.parses(), quint64(1));

    // Another writer's is.
    QVERIFY(WholeFile::write(path, "[Options]\nKey5=other\n"));
    backdate(path);
    QCOMPARE(store.value(kApp, "Options", "Key5"), std::optional<QString>("other"));
    QCOMPARE(store.value(kApp, "Options", "Key6"), std::nullopt);
    // Another program's write costs one parse, and both reads above share it. Key6 is gone because
    // that write replaced the whole file.
    QCOMPARE(store.parses(), quint64(2));

    // A missing file is not looked for again until the folder changes, under any spelling.
    QVERIFY(QFile::remove(path));
    for (int i = 0; i < 100; ++i)
        QCOMPARE(store.value(kApp, "Options", "Key5"), std::nullopt);
    writeFile(dir.path() + "/tqrev12.INI", "[Options]\nKey5=again\n");
    QCOMPARE(store.value(kApp, "Options", "Key5"), std::nullopt); // not an ".ini" by case
    QVERIFY(QFile::rename(dir.path() + "/tqrev12.INI", dir.path() + "/tqrev12.ini"));
    QCOMPARE(store.value(kApp, "Options", "Key5"), std::optional<QString>("again"));
    // Only the renamed file adds to the count. The hundred reads of a missing file and the one
    // that met the ending ".INI" parsed nothing.
    QCOMPARE(store.parses(), quint64(3));
}

void TestFileSettingsStore::caseFoldingAgreesWithTheMemoryStore_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("ASCII") << "JohnDoe"
                           << "jOHNdOE";
    QTest::newRow("accents") << "Ünïcödé"
                             << "üNÏCÖDÉ";
    // The capital sigma has two small forms, σ and, at the end of a word, ς. Turning both names to
    // small letters one character at a time would leave the last letters different, while case
    // folding brings all three to σ.
    QTest::newRow("Greek sigma forms") << "ΣΊΣΥΦΟΣ"
                                       << "σίσυφος";
    QTest::newRow("final sigma") << "ς"
                                 << "σ";
    QTest::newRow("title case digraph") << "ǅ"
                                        << "ǆ";
    // Each of these letters takes two UTF-16 units, and neither unit has a case of its own. They
    // match only if the pair is folded as one character.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U00010400x")
                                     << QString::fromUcs4(U"\U00010428X");
    // The 31 letters put the two units of the next character at positions 31 and 32, so folding in
    // pieces of 32 units would cut the pair in half unless the piece ends earlier.
    QTest::newRow("long, outside the BMP where a piece ends")
        << QString(31, u'x') + QString::fromUcs4(U"\U00010400") + QString(40, u'y')
        << QString(31, u'X') + QString::fromUcs4(U"\U00010428") + QString(40, u'Y');
    // Whether these two match depends on how far the folding goes, as ß may become ss. The case
    // does not settle that; it only asks that both stores treat the names alike.
    QTest::newRow("sharp s") << "straße"
                             << "STRASSE";
    QTest::newRow("different") << "alpha"
                               << "alpha ";
}

void TestFileSettingsStore::caseFoldingAgreesWithTheMemoryStore() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QTemporaryDir dir;
    FileSettingsStore file(dir.path());
    MemorySettingsStore memory;
    // Each name serves as section and as key. If the two fold alike there is one section with one
    // key, holding "2" under the first spelling; if not, there are two sections with one key each.
    // The memory store's answer is then the yardstick for the file store.
    for (SettingsStore* store : {static_cast<SettingsStore*>(&file), static_cast<SettingsStore*>(&memory)}) {
        QVERIFY(store->setValue(kApp, first, first, "1"));
        QVERIFY(store->setValue(kApp, second, second, "2"));
    }
    QCOMPARE(file.list(kApp, first), memory.list(kApp, first));
    QCOMPARE(file.list(kApp, second), memory.list(kApp, second));
    QCOMPARE(file.value(kApp, second, first), memory.value(kApp, second, first));
    // A store that parses the file has to fold the names it reads just as the writing store folded
    // the names it was given.
    QCOMPARE(FileSettingsStore(dir.path()).list(kApp, first), memory.list(kApp, first));
}

void TestFileSettingsStore::staleCopiesOfTheFileAreRemoved() {
    QTemporaryDir dir;
    for (const char* name : {"TQRev12.ini.tmp1k2j3h", "Other.ini.tmp1k2j3h"}) {
        writeFile(dir.path() + '/' + name, "[Users]\nme=secret\n");
        backdate(dir.path() + '/' + name);
    }
    writeFile(dir.path() + "/TQRev12.ini.tmpnew", "[Users]\nme=secret\n"); // this run's own
    FileSettingsStore store(dir.path());
    QCOMPARE(store.value(kApp, "Users", "me"), std::nullopt);
    // Age and name must both fit before a copy goes: the recent one is kept, and so is the old one
    // that belongs to another application. The read above found nothing, so such copies are never
    // taken for the settings either.
    QCOMPARE(filesIn(dir.path()), QStringList({"Other.ini.tmp1k2j3h", "TQRev12.ini.tmpnew"}));
}

void TestFileSettingsStore::damagedFilesKeepEveryKeyThatReads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lost"); // section/key of the keys that do not read
    QTest::addColumn<QString>("notice");   // "-": none; else unreadable, cut, or damaged
    QTest::addColumn<int>("linesNotRead");
    const QByteArray whole = sampleFile();
    QVERIFY(!whole.isEmpty());
    QCOMPARE(sampleKeys().size(), 23);
    const qsizetype bob = whole.indexOf("bob=");
    const qsizetype carol = whole.indexOf("carol=");
    const qsizetype hosts = whole.indexOf("[Hosts]");
    const qsizetype closing = whole.indexOf(FileSettingsStore::kClosingLine.toUtf8());
    // The rows below cut and insert at these offsets and take this order for granted. If the store
    // ever arranged its sections otherwise, the lists of lost keys would be wrong, so the order is
    // checked first.
    QVERIFY(bob > 0 && carol > bob && hosts > carol && closing > hosts);
    QStringList all;
    for (const Key& k : sampleKeys())
        all << k.section + '/' + k.key;
    QStringList allButOption1 = all;
    allButOption1.removeAll(QStringLiteral("Options/Option1"));
    QStringList hostKeys;
    for (const char* host : {"SignIn", "Cgi", "ItemPage", "Bid", "Feedback"})
        hostKeys << QStringLiteral("Hosts/") + host;

    QTest::newRow("whole") << whole << QStringList() << QStringLiteral("-") << 0;
    // Every line that is left is whole, so no line counts as unread. The file is still known to be
    // cut, because it has the opening line and lacks the closing one.
    QTest::newRow("cut at the start of the hosts")
        << whole.left(hosts) << hostKeys << QStringLiteral("cut") << 0;
    // Three bytes past the start leave "[Ho" at the end, which makes the one line not read.
    QTest::newRow("cut inside the hosts' header")
        << whole.left(hosts + 3) << hostKeys << QStringLiteral("cut") << 1;
    QTest::newRow("cut at a line end before the closing line")
        << whole.left(closing) << QStringList() << QStringLiteral("cut") << 0;
    // The first six bytes of the closing line are enough: everything of the user's comes before
    // it, so the file counts as complete.
    QTest::newRow("cut inside the closing line")
        << whole.left(closing + 6) << QStringList() << QStringLiteral("-") << 0;
    // The cut line is lost, and every one after it.
    const qsizetype inBobsPassword = whole.indexOf('\n', bob) - 5;
    // The cut falls five bytes before the line's end and leaves 27 of the 32 characters. Such a
    // line still has the form of a key, and keeping it would hand back a wrong password, so it is
    // dropped.
    QTest::newRow("cut inside a stored password")
        << whole.left(inBobsPassword) << lostAfter(whole, inBobsPassword) << QStringLiteral("cut") << 1;
    // One byte past the break keeps bob's line whole, so bob is kept and only what follows is
    // lost.
    QTest::newRow("cut at the end of a stored password")
        << whole.left(whole.indexOf('\n', bob) + 1) << lostAfter(whole, whole.indexOf('\n', bob) + 1)
        << QStringLiteral("cut") << 0;
    QVERIFY(lostAfter(whole, inBobsPassword).contains("Users/bob"));
    QVERIFY(!lostAfter(whole, whole.indexOf('\n', bob) + 1).contains("Users/bob"));
    const QByteArray junk = "this line is junk\nso is this one\nand a third\n";
    QTest::newRow("junk before") << junk + whole << QStringList() << QStringLiteral("damaged") << 3;
    // Two lines of four read, the header and Option1. Exactly half is still enough to count as
    // damaged; the file is set aside only when fewer read.
    QTest::newRow("half junk") << QByteArray("[Options]\nOption1=7\njunk\njunk\n") << allButOption1
                               << QStringLiteral("damaged") << 2;
    QTest::newRow("junk inside") << whole.left(carol) + junk + whole.mid(carol) << QStringList()
                                 << QStringLiteral("damaged") << 3;
    // The section after the closing line reads in full, so only the sentence before it counts as a
    // line not read.
    QTest::newRow("junk after the closing line") << whole + "a hand edit gone wrong\n[Extra]\nkey=value\n"
                                                 << QStringList() << QStringLiteral("damaged") << 1;
    // Line breaks are drawn again, so the 300 bytes stay one line and the count of lines not read
    // is exactly one.
    QByteArray blob(300, Qt::Uninitialized);
    QRandomGenerator generator(37);
    for (char& c : blob)
        do
            c = char(generator.bounded(256));
        while (c == '\n');
    QTest::newRow("a binary blob inside") << whole.left(carol) + blob + "\n" + whole.mid(carol)
                                          << QStringList() << QStringLiteral("damaged") << 1;
    // The whole file has 28 lines of its own, 23 keys and 5 headers. Against 40 of junk that is
    // less than half, so the file is set aside although every key in it reads.
    QByteArray forty;
    for (int i = 0; i < 40; ++i)
        forty += "junk line " + QByteArray::number(i) + '\n';
    QTest::newRow("forty lines of junk after")
        << whole + forty << QStringList() << QStringLiteral("unreadable") << 40;
    // Nothing else lies in the folder, so an empty file passes for a first run and raises no
    // notice.
    QTest::newRow("0 bytes") << QByteArray() << all << QStringLiteral("-") << 0;
    // A file from before the format lines, its last line without a line end.
    QByteArray old = whole;
    // The opening line goes first and the closing line after it. Without the opening line no
    // closing one is expected, so a last line that lacks its break is read as whole and not as
    // cut.
    old.remove(0, old.indexOf('\n') + 1);
    old.truncate(old.indexOf(FileSettingsStore::kClosingLine.toUtf8()));
    while (old.endsWith('\n'))
        old.chop(1);
    QTest::newRow("from before, without a closing line") << old << QStringList() << QStringLiteral("-") << 0;
}

void TestFileSettingsStore::damagedFilesKeepEveryKeyThatReads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lost);
    QFETCH(QString, notice);
    QFETCH(int, linesNotRead);
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    writeFile(path, bytes);
    backdate(path);
    FileSettingsStore store(dir.path());

    // Every key that reads is kept, the cut one is not.
    for (const Key& k : sampleKeys()) {
        const bool isLost = lost.contains(k.section + '/' + k.key);
        QCOMPARE(store.value(kApp, k.section, k.key),
                 isLost ? std::nullopt : std::optional<QString>(k.value));
    }
    // A copy of the file as it was, once, and the user told where it is and what was not read.
    const QList<SettingsNotice> notices = store.takeNotices();
    const QStringList kept = keptCopies(dir.path());
    if (notice == u"-") {
        QVERIFY(notices.isEmpty());
        QVERIFY(kept.isEmpty());
        // Where there is nothing to report, reading must not touch the file, not even to add the
        // missing format lines.
        QCOMPARE(readAll(path), bytes);
        return;
    }
    QCOMPARE(notices.size(), 1);
    const SettingsNotice& n = notices[0];
    QVERIFY(n.damaged());
    QCOMPARE(n.unreadable, notice == u"unreadable");
    QCOMPARE(n.cut, notice == u"cut");
    QCOMPARE(n.linesNotRead, linesNotRead);
    QCOMPARE(n.file, path);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(n.keptAs, dir.path() + '/' + kept[0]);
    QCOMPARE(readAll(n.keptAs), bytes);
    QCOMPARE(modeOf(n.keptAs), 0600);
    const QString text = settingsNoticeText(n);
    QVERIFY2(text.contains(QDir::toNativeSeparators(n.keptAs)), qPrintable(text));
    if (!n.unreadable) QVERIFY2(text.contains(QString::number(linesNotRead) + " Line"), qPrintable(text));

    if (n.unreadable) {
        // Set aside; the keys that read are in a new file of their own.
        QVERIFY(!readAll(path).contains("junk"));
        // No sample key is lost in the row that gets here, so every one must be in the new file as
        // well.
        for (const Key& k : sampleKeys())
            QCOMPARE(FileSettingsStore(dir.path()).value(kApp, k.section, k.key),
                     std::optional<QString>(k.value));
    } else {
        // Nothing is written over it until a setting is, and another store on it (the next
        // start) copies nothing again.
        QCOMPARE(readAll(path), bytes);
        FileSettingsStore next(dir.path());
        // This read has to come before the checks below: it is what makes the second store load
        // the file, and without it there could be no notice or copy to find.
        QVERIFY(next.value(kApp, "Options", "Option1") || lost.contains("Options/Option1"));
        QVERIFY(next.takeNotices().isEmpty());
        QCOMPARE(keptCopies(dir.path()), kept);
    }
    // The next write keeps every key that read, and nothing is copied again.
    QVERIFY(store.setValue(kApp, "Options", "Sound", "1"));
    QVERIFY(store.takeNotices().isEmpty());
    QCOMPARE(keptCopies(dir.path()), kept);
    // The write above put a complete file in place of the damaged one, so a store opened now has
    // nothing to report.
    FileSettingsStore after(dir.path());
    for (const Key& k : sampleKeys())
        if (!lost.contains(k.section + '/' + k.key))
            QCOMPARE(after.value(kApp, k.section, k.key), std::optional<QString>(k.value));
    QVERIFY(after.takeNotices().isEmpty());
}

void TestFileSettingsStore::writtenFileOpensAndCloses() {
    QTemporaryDir dir;
    FileSettingsStore store(dir.path());
    QVERIFY(store.setValue(kApp, "Options", "Sound", "1"));
    QCOMPARE(readAll(dir.path() + "/TQRev12.ini"), FileSettingsStore::kOpeningLine.toUtf8() +
                                                       "\n[Options]\nSound=1\n\n" +
                                                       FileSettingsStore::kClosingLine.toUtf8() + "\n");
    // The two lines are no lines of the file's own: they never make it a file to copy aside.
    QVERIFY(store.setValue(kApp, "Options", "Sound", "0"));
    QVERIFY(keptCopies(dir.path()).isEmpty());
    QVERIFY(store.takeNotices().isEmpty());
}

void TestFileSettingsStore::linesReadInPartAreCopiedAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sound");
    // The header is understood, but a rewrite would drop the words after it, so the line counts as
    // one not read in full.
    QTest::newRow("text after a header") << QByteArray("[Options] ; note\nSound=1\n") << "1";
    // The later line gives the value and the earlier 0 is dropped. That loss is why a repeated key
    // counts as a line not read, even though both lines are well formed.
    QTest::newRow("a key given twice in another case") << QByteArray("[Options]\nsound=0\nSound=1\n") << "1";
    QTest::newRow("a key given twice") << QByteArray("[Options]\nSound=0\nRefresh=60\nSound=1\n") << "1";
}

void TestFileSettingsStore::linesReadInPartAreCopiedAside() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sound);
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    writeFile(path, bytes);
    backdate(path);
    FileSettingsStore store(dir.path());
    QCOMPARE(store.value(kApp, "Options", "Sound"), std::optional<QString>(sound));
    const QList<SettingsNotice> notices = store.takeNotices();
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices[0].damaged());
    QCOMPARE(notices[0].linesNotRead, 1);
    const QStringList kept = keptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(readAll(dir.path() + '/' + kept[0]), bytes);
    // The next write drops what was not read, and the copy still holds it.
    QVERIFY(store.setValue(kApp, "Options", "AutoAdd", "1"));
    QCOMPARE(readAll(dir.path() + '/' + kept[0]), bytes);
}

void TestFileSettingsStore::emptyFileBesideTheProgramsIsDamaged_data() {
    QTest::addColumn<QString>("beside"); // a file in the folder, or "" for none
    QTest::addColumn<bool>("told");
    // What lies beside the empty file decides. A file the program itself would have made shows
    // that it has run here before, so the settings must have been lost; the user's own notes show
    // nothing of the kind.
    QTest::newRow("alone: a first run") << "" << false;
    QTest::newRow("the password key") << "protector.key" << true;
    QTest::newRow("the keyring's note") << "protector.keyring" << true;
    QTest::newRow("another application's settings") << "Other.ini" << true;
    QTest::newRow("a copy set aside") << "TQRev12.ini.unreadable-20261216-080000" << true;
    QTest::newRow("a file of the user's") << "notes.txt" << false;
}

void TestFileSettingsStore::emptyFileBesideTheProgramsIsDamaged() {
    QFETCH(QString, beside);
    QFETCH(bool, told);
    QTemporaryDir dir;
    const QString path = dir.path() + "/TQRev12.ini";
    writeFile(path, QByteArray());
    if (!beside.isEmpty()) writeFile(dir.path() + '/' + beside, "x");
    FileSettingsStore store(dir.path());
    // The read comes first because loading the file is what raises the notice that is taken next.
    QCOMPARE(store.value(kApp, "Options", "Sound"), std::nullopt);
    QList<SettingsNotice> notices = store.takeNotices();
    QCOMPARE(notices.size(), told ? 1 : 0);
    // What the start asks before it takes the run as a first one.
    QCOMPARE(store.foundEmpty(kApp), told);
    if (told) {
        const SettingsNotice& n = notices[0];
        QVERIFY(n.empty);
        QVERIFY(n.damaged());
        QCOMPARE(n.file, path);
        QCOMPARE(settingsNoticeTitle(n), QStringLiteral("Settings File Damaged"));
        QVERIFY2(settingsNoticeText(n).startsWith("The Settings File Was Empty!"),
                 qPrintable(settingsNoticeText(n)));
    }
    // Told once, and the file is not taken as a new one: nothing is written over it.
    QCOMPARE(store.value(kApp, "Options", "Refresh"), std::nullopt);
    // A read of another key meets the same empty file, and it must neither repeat the notice nor
    // fill the file with the format lines.
    QVERIFY(store.takeNotices().isEmpty());
    QCOMPARE(readAll(path), QByteArray());
}

// The main function made here sets up a core application without a window system, so this runs on
// a machine with no display. The include after it is needed because the class with Q_OBJECT is
// declared in a source file.
QTEST_GUILESS_MAIN(TestFileSettingsStore)
#include "tst_filesettingsstore.moc"
