/*
 * Checks how settings are read, written, listed and removed through the context, and how
 * SettingValue turns them into text and back. Fixture runs the same calls on the store that
 * TestContext brings or on a FileSettingsStore in its temporary folder. The first tests pin
 * defaults, number forms and case-blind names. The later ones block or damage the settings file
 * and follow what the user is told through the dialogs, the status line and the operation log,
 * where the order of opening the log, reading and reporting matters.
 */
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "TestContext.h"
#include "WriteFaults.h"
#include "platform/FileSettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace Opt = Catalogue::Options;

namespace {
// What every box on a damaged settings file ends with: the items keep their categories.
const QString kCategoriesTaken = QStringLiteral("\r\n\r\nAt Each Start, Categories Missing From It Are Taken "
                                                "From The Item List, So Every Item Still Shows.");

// The test's context on a file store in its temporary folder when asked.
struct Fixture {
    // Any kind but "file" leaves the store that TestContext set up. The context gets a pointer to
    // this object's own member, so a Fixture must stay where it was built.
    explicit Fixture(const QString& kind) {
        if (kind == u"file") t.ctx.ports.settings = &file;
    }
    // Must be declared before file: members are built in this order, and the path of file is taken
    // from t.dir.
    TestContext t;
    FileSettingsStore file{t.dir.path() + "/config/tessaly-quillon"};
    Context& ctx() { return t.ctx; }
};

// Gives an empty text when the log cannot be opened, so a count made on it is 0 and the checks
// that expect a line fail.
QString logOf(const TestContext& t) {
    QFile f(OpLog::FilePath(t.ctx));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Brings a default from a test table back to its own C++ type, because the table can only carry
// QVariant. QVariant(60) has the type Int and is returned as an int, QVariant(false) as a bool.
// Types not named here become text, which would hide a missing case for a new row type.
SettingDefault defaultOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::UInt:
        return v.toUInt();
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return v.toDouble();
    default:
        return v.toString();
    }
}
} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsBecomeText_data();
    void defaultsBecomeText();
    void storedTextWinsOverTheDefault();
    void readingNeverWrites();
    void readingPointsWithTheirOwnDefaults();
    void flagAndNumberReaders_data();
    void flagAndNumberReaders();
    void integerReaderRounds_data();
    void integerReaderRounds();
    void writersUseOneForm();
    void colours_data();
    void colours();
    void missingOrEmptiedSectionListsNothing_data();
    void missingOrEmptiedSectionListsNothing();
    void usersDifferingOnlyInCaseAreOneKey_data();
    void usersDifferingOnlyInCaseAreOneKey();
    void removeApplication_data();
    void removeApplication();
    void failedWriteIsReported();
    void failedSaveIsSaid_data();
    void failedSaveIsSaid();
    void unreadableFileIsSaidInABox();
    void fileWithUnreadableLinesIsToldOnce();
};

void TestSettings::defaultsBecomeText_data() {
    QTest::addColumn<QVariant>("def");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QVariant(QStringLiteral("eBay Home")) << "eBay Home";
    QTest::newRow("empty text") << QVariant(QString()) << "";
    QTest::newRow("number") << QVariant(60) << "60";
    QTest::newRow("negative") << QVariant(-5) << "-5";
    // 16777215 is 0xFFFFFF, so the colour is written as a plain decimal number.
    QTest::newRow("colour") << QVariant(Opt::ColorGridDefault) << "16777215";
    // 2 to the power of 40 does not fit in 32 bits. The cast comes before the shift so that the
    // shift itself is done in 64 bits.
    QTest::newRow("large") << QVariant(qint64(1) << 40) << "1099511627776";
    QTest::newRow("false") << QVariant(false) << "False";
    QTest::newRow("true") << QVariant(true) << "True";
    QTest::newRow("fraction") << QVariant(1234.5) << "1234.5";
    // A double without a fraction is written like a whole number, with no ".0".
    QTest::newRow("whole double") << QVariant(1000.0) << "1000";
}

void TestSettings::defaultsBecomeText() {
    QFETCH(QVariant, def);
    QFETCH(QString, text);
    TestContext t;
    // Also in a locale whose decimal separator is a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Nothing is stored under "Missing", so the text returned is the default after its conversion.
    const QString read = ReadSetting(t.ctx, kAppName, Opt::Section, "Missing", defaultOf(def));
    // The default locale belongs to the whole process. It is put back before the comparison,
    // because a failing QCOMPARE leaves the function at once and would hand the German locale to
    // the tests after it.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(read, text);
}

void TestSettings::storedTextWinsOverTheDefault() {
    TestContext t;
    QCOMPARE(ReadSetting(t.ctx, kAppName, Opt::Section, Opt::LastUser, Opt::LastUserDefault), QString());
    QCOMPARE(ReadSetting(t.ctx, kAppName, Catalogue::Locale::Section, Catalogue::Locale::Day,
                         Catalogue::Locale::DayDefault),
             "Day");
    // A stored "0" and a stored empty text are both values: they win over the default of 60 and
    // over "someone". Only a key that is not there falls back to its default.
    QVERIFY(WriteSetting(t.ctx, kAppName, Opt::Section, Opt::Refresh, "0"));
    QVERIFY(WriteSetting(t.ctx, kAppName, Opt::Section, Opt::LastUser, ""));
    QCOMPARE(ReadSetting(t.ctx, kAppName, Opt::Section, Opt::Refresh, Opt::RefreshDefaultInDialog), "0");
    QCOMPARE(ReadSetting(t.ctx, kAppName, Opt::Section, Opt::LastUser, "someone"), QString());
    // Application, section and key are matched without regard to case, so this replaces the "0"
    // written above under other spellings.
    QVERIFY(WriteSetting(t.ctx, "tqREV12", "OPTIONS", "refresh", "90"));
    QCOMPARE(ReadSetting(t.ctx, kAppName, Opt::Section, Opt::Refresh, 60), "90");
}

void TestSettings::readingNeverWrites() {
    Fixture f("file");
    // The store starts without a folder. A default, a flag and a listing are all asked for, and
    // none of them may create anything on disk.
    QCOMPARE(ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, Opt::SoundDefault), "False");
    QCOMPARE(ReadSettingFlag(f.ctx(), kAppName, Opt::Section, Opt::Sound, true), std::optional<bool>(true));
    QCOMPARE(ListSection(f.ctx(), kAppName, Opt::Section), std::nullopt);
    QVERIFY2(!QFileInfo::exists(f.file.folder()), "no folder and no file after reading");

    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::AutoAdd, "1"));
    const QDateTime written = QFileInfo(f.file.fileOf(kAppName)).lastModified();
    // Taken after the first write, as the state that the reads below must leave alone.
    const QByteArray before = [&] {
        QFile file(f.file.fileOf(kAppName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The results are of no interest here; the calls are made for any trace they might leave, once
    // in a section that exists and once in one that does not.
    ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, Opt::SoundDefault);
    ReadSetting(f.ctx(), kAppName, "Other", "Key", 5);
    // Asks the store directly, where no default can stand in: the key and the section must still
    // be missing, not stored with the default as their value.
    QCOMPARE(f.file.value(kAppName, Opt::Section, Opt::Sound), std::nullopt);
    QCOMPARE(f.file.list(kAppName, "Other"), std::nullopt);
    QFile file(f.file.fileOf(kAppName));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // The time is compared as well as the bytes, since a rewrite with the same content would leave
    // the bytes equal.
    QCOMPARE(QFileInfo(f.file.fileOf(kAppName)).lastModified(), written);
}

void TestSettings::readingPointsWithTheirOwnDefaults() {
    TestContext t;
    // Reads one key with the default of the place that asks. With nothing stored the toggle sees 0
    // and the dialog 60, so the two defaults must not be merged into one.
    auto refreshAt = [&](int def) {
        return ReadSettingInteger(t.ctx, kAppName, Opt::Section, Opt::Refresh, def);
    };
    QCOMPARE(refreshAt(Opt::RefreshDefaultAtToggle), std::optional<qint64>(0));
    QCOMPARE(refreshAt(Opt::RefreshDefaultInDialog), std::optional<qint64>(60));
    QVERIFY(WriteSetting(t.ctx, kAppName, Opt::Section, Opt::Refresh,
                         SettingValue::numberText(Opt::RefreshAtStartUp)));
    // Once a value is stored the caller's default no longer counts: the toggle now gets 60 instead
    // of its own 0.
    QCOMPARE(refreshAt(Opt::RefreshDefaultAtToggle), std::optional<qint64>(60));

    // The same key again has two defaults: "0" at start-up and an empty text at the users' list.
    QCOMPARE(
        ReadSetting(t.ctx, kAppName, Catalogue::LogIn::Section, "me", Catalogue::LogIn::DefaultAtStartUp),
        "0");
    QCOMPARE(ReadSetting(t.ctx, kAppName, Catalogue::LogIn::Section, "me", Catalogue::LogIn::DefaultAtUsers),
             "");
    QCOMPARE(ReadSetting(t.ctx, kAppName, Opt::Section, Opt::ColorOutBid, Opt::ColorOutBidDefault), "255");
    QCOMPARE(ReadSetting(t.ctx, kAppName, Catalogue::DUN::Section, Catalogue::DUN::Conidx,
                         Catalogue::DUN::ConidxDefault),
             "0");
}

void TestSettings::flagAndNumberReaders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("flag");   // invalid: does not convert
    QTest::addColumn<QVariant>("number"); // invalid: does not convert
    QTest::newRow("check box on") << "1" << QVariant(true) << QVariant(1.0);
    QTest::newRow("check box off") << "0" << QVariant(false) << QVariant(0.0);
    // The two readers are independent: the words True and False convert to a flag but not to a
    // number.
    QTest::newRow("True") << "True" << QVariant(true) << QVariant();
    QTest::newRow("False") << "False" << QVariant(false) << QVariant();
    QTest::newRow("true in lower case") << "true" << QVariant(true) << QVariant();
    // As a flag, any number other than zero is true.
    QTest::newRow("any other number") << "-1" << QVariant(true) << QVariant(-1.0);
    QTest::newRow("zero with a fraction") << "0.0" << QVariant(false) << QVariant(0.0);
    QTest::newRow("point") << "2.5" << QVariant(true) << QVariant(2.5);
    // A single comma is taken as the decimal separator, so "2,5" and "2.5" are the same number.
    QTest::newRow("comma") << "2,5" << QVariant(true) << QVariant(2.5);
    QTest::newRow("twips") << "1234.75" << QVariant(true) << QVariant(1234.75);
    QTest::newRow("blanks around") << " 7 " << QVariant(true) << QVariant(7.0);
    QTest::newRow("exponent") << "1e3" << QVariant(true) << QVariant(1000.0);
    QTest::newRow("empty") << "" << QVariant() << QVariant();
    QTest::newRow("word") << "yes" << QVariant() << QVariant();
    // With a comma and a point together the text is refused; it is read neither as 1000.5 nor as
    // 1. The next row refuses a second comma in the same way.
    QTest::newRow("both separators") << "1,000.5" << QVariant() << QVariant();
    QTest::newRow("two commas") << "1,2,3" << QVariant() << QVariant();
    QTest::newRow("trailing text") << "5 min" << QVariant() << QVariant();
    // Qt's own text conversion accepts "inf" and "nan" as doubles, so the readers have to turn
    // them away themselves.
    QTest::newRow("infinity") << "inf" << QVariant() << QVariant();
    QTest::newRow("not a number") << "nan" << QVariant() << QVariant();
}

void TestSettings::flagAndNumberReaders() {
    QFETCH(QString, text);
    QFETCH(QVariant, flag);
    QFETCH(QVariant, number);
    const auto f = SettingValue::readFlag(text);
    // Whether there is a value is compared first. The value itself is compared only when there is
    // one, as an empty optional must not be dereferenced.
    QCOMPARE(f.has_value(), flag.isValid());
    if (f) QCOMPARE(*f, flag.toBool());
    const auto n = SettingValue::readNumber(text);
    QCOMPARE(n.has_value(), number.isValid());
    if (n) QCOMPARE(*n, number.toDouble());
}

void TestSettings::integerReaderRounds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("whole") << "60" << QVariant(qint64(60));
    QTest::newRow("whole with fraction") << "60.0" << QVariant(qint64(60));
    // A half goes to the even neighbour: 2.5 becomes 2, and 3.5 in the next row becomes 4.
    // Rounding halves up would give 3 here.
    QTest::newRow("half to even down") << "2.5" << QVariant(qint64(2));
    QTest::newRow("half to even up") << "3,5" << QVariant(qint64(4));
    QTest::newRow("small negative") << "-0.4" << QVariant(qint64(0));
    // The largest unsigned 32-bit value must come through unchanged, which an int could not hold.
    QTest::newRow("colour") << "4294967295" << QVariant(qint64(4294967295LL));
    // 1e30 is far beyond the 64-bit range, so there is no value rather than a clipped one.
    QTest::newRow("too large") << "1e30" << QVariant();
    QTest::newRow("text") << "x" << QVariant();
}

void TestSettings::integerReaderRounds() {
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const auto n = SettingValue::readInteger(text);
    QCOMPARE(n.has_value(), value.isValid());
    if (n) QCOMPARE(*n, value.toLongLong());
}

void TestSettings::writersUseOneForm() {
    // In this locale 1234.5 would normally be written with a comma. The stored form must not
    // follow it, or a file would depend on the locale of the machine that wrote it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList texts{SettingValue::numberText(1234.5), SettingValue::numberText(0.1),
                            SettingValue::numberText(60.0),   SettingValue::numberText(12345678),
                            SettingValue::numberText(-3),     SettingValue::numberText(1e6)};
    QLocale::setDefault(QLocale::c());
    // The parentheses are needed: the macro would otherwise split the list at its commas. The
    // values 12345678 and 1e6 show that large numbers are written out in digits, without an
    // exponent.
    QCOMPARE(texts, (QStringList{"1234.5", "0.1", "60", "12345678", "-3", "1000000"}));
    QCOMPARE(SettingValue::checkText(true), "1");
    QCOMPARE(SettingValue::checkText(false), "0");
    QCOMPARE(SettingValue::flagWord(true), "True");
    QCOMPARE(SettingValue::flagWord(false), "False");
    // Writing and reading back must give the same double, so numberText has to write enough digits
    // even for 1/3, which has no exact decimal form.
    for (double d : {1234.5, 0.1, 1.0 / 3.0, -987.125})
        QCOMPARE(SettingValue::readNumber(SettingValue::numberText(d)), std::optional<double>(d));
}

void TestSettings::colours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("red") << "255" << 255 << 0 << 0;
    QTest::newRow("yellow") << "65535" << 255 << 255 << 0;
    QTest::newRow("cyan") << "16776960" << 0 << 255 << 255;
    // Red is in the lowest byte, then green, then blue: 255 + 128 * 256 = 33023. Read in the usual
    // RGB order the same number would swap red and blue.
    QTest::newRow("orange") << "33023" << 255 << 128 << 0;
    QTest::newRow("green") << "65280" << 0 << 255 << 0;
    QTest::newRow("white") << "16777215" << 255 << 255 << 255;
    QTest::newRow("blue") << "16711680" << 0 << 0 << 255;
}

void TestSettings::colours() {
    QFETCH(QString, text);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    const auto color = SettingValue::readColor(text);
    QVERIFY(color);
    QCOMPARE(WinColor::toRgb(*color), (Rgb{red, green, blue}));
    // The way back must give the same text, so both directions agree on the byte order.
    QCOMPARE(SettingValue::numberText(WinColor::fromRgb(red, green, blue)), text);
}

void TestSettings::missingOrEmptiedSectionListsNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("memory") << "memory";
    QTest::newRow("file") << "file";
}

void TestSettings::missingOrEmptiedSectionListsNothing() {
    QFETCH(QString, kind);
    Fixture f(kind);
    namespace Links = Catalogue::Links;
    // A section that does not exist gives no value, which is not the same as an empty list.
    QCOMPARE(ListSection(f.ctx(), kAppName, Links::Section), std::nullopt);
    QVERIFY(!RemoveSetting(f.ctx(), kAppName, Links::Section, "Home"));
    QVERIFY(WriteSetting(f.ctx(), kAppName, Links::Section, "Home", "http://127.0.0.1/"));
    QVERIFY(WriteSetting(f.ctx(), kAppName, Links::Section, "Help", "http://127.0.0.1/help"));
    QCOMPARE(ListSection(f.ctx(), kAppName, Links::Section)->size(), 2);
    // Removes both keys under spellings that differ in case from the ones written. With the last
    // key gone the section must look as if it had never existed, in both stores.
    QVERIFY(RemoveSetting(f.ctx(), kAppName, Links::Section, "home"));
    QVERIFY(RemoveSetting(f.ctx(), kAppName, Links::Section, "HELP"));
    QCOMPARE(ListSection(f.ctx(), kAppName, Links::Section), std::nullopt);
    // Removing a key that is no longer there returns false, and so does removing from a section
    // that was never written.
    QVERIFY(!RemoveSetting(f.ctx(), kAppName, Links::Section, "Home"));
    QVERIFY(!RemoveSetting(f.ctx(), kAppName, Catalogue::Searches::Section, "Home"));
}

void TestSettings::usersDifferingOnlyInCaseAreOneKey_data() {
    // Borrows the two store kinds, so a kind added there is also run here.
    missingOrEmptiedSectionListsNothing_data();
}

void TestSettings::usersDifferingOnlyInCaseAreOneKey() {
    QFETCH(QString, kind);
    Fixture f(kind);
    namespace Users = Catalogue::Users;
    namespace LogIn = Catalogue::LogIn;
    QVERIFY(WriteSetting(f.ctx(), kAppName, Users::Section, "JohnDoe", "first"));
    QVERIFY(WriteSetting(f.ctx(), kAppName, LogIn::Section, "JohnDoe", LogIn::Asked));
    // Writes to the same key as "JohnDoe". The list below must show one entry with the first
    // spelling and the second value, so a change of case replaces the value but does not rename
    // the key.
    QVERIFY(WriteSetting(f.ctx(), kAppName, Users::Section, "JOHNDOE", "second"));
    QVERIFY(WriteSetting(f.ctx(), kAppName, LogIn::Section, "johndoe", LogIn::NotAsked));
    QCOMPARE(ListSection(f.ctx(), kAppName, Users::Section),
             std::optional<SettingsList>(SettingsList{{"JohnDoe", "second"}}));
    // The value written under "johndoe" is found under yet another spelling, and the default is
    // not used.
    QCOMPARE(ReadSetting(f.ctx(), kAppName, LogIn::Section, "JOHNdoe", LogIn::DefaultAtUsers), "0");
    QVERIFY(RemoveSetting(f.ctx(), kAppName, Users::Section, "johnDOE"));
    QCOMPARE(ListSection(f.ctx(), kAppName, Users::Section), std::nullopt);
}

void TestSettings::removeApplication_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    // Both stores must answer alike, so every name is tried on each of them.
    for (const char* kind : {"memory", "file"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s own", kind) << k << "TQRev12" << true;
        QTest::addRow("%s other case", kind) << k << "tqrev12" << true;
        QTest::addRow("%s missing", kind) << k << "TQRev11" << false;
        QTest::addRow("%s empty", kind) << k << "" << false;
        // Joined to the folder of the file store this path leads back to its own settings file. As
        // an application name it must match nothing and leave that file in place.
        QTest::addRow("%s path", kind) << k << "../tessaly-quillon/TQRev12" << false;
        QTest::addRow("%s backslash", kind) << k << "x\\TQRev12" << false;
        QTest::addRow("%s dots", kind) << k << ".." << false;
        // The null character is added as a QChar because a C string literal would end at it. The
        // name must not be cut down to "TQRev12" and then match.
        QTest::addRow("%s nul", kind) << k << QString("TQRev12") + QChar(0) << false;
    }
}

void TestSettings::removeApplication() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(bool, removed);
    Fixture f(kind);
    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "1"));
    QVERIFY(WriteSetting(f.ctx(), kAppName, Catalogue::Users::Section, "me", "x"));
    QCOMPARE(RemoveApplication(f.ctx(), name), removed);
    // After a removal the read falls back to the default "False"; after a refused name the stored
    // "1" must still be there.
    QCOMPARE(ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, Opt::SoundDefault),
             removed ? "False" : "1");
    QCOMPARE(ListSection(f.ctx(), kAppName, Catalogue::Users::Section).has_value(), !removed);
    // A second removal finds nothing, so it reports false.
    if (removed) QVERIFY(!RemoveApplication(f.ctx(), kAppName));
}

void TestSettings::failedWriteIsReported() {
    TestContext t;
    QVERIFY(WriteSetting(t.ctx, kAppName, Opt::Section, Opt::Sound, "1"));
    // From here the store refuses changes. Writing, removing a key and removing the application
    // must each return false, and the old value must stay readable.
    t.settings.setWritable(false);
    QVERIFY(!WriteSetting(t.ctx, kAppName, Opt::Section, Opt::Sound, "0"));
    QVERIFY(!RemoveSetting(t.ctx, kAppName, Opt::Section, Opt::Sound));
    QVERIFY(!RemoveApplication(t.ctx, kAppName));
    QCOMPARE(ReadSetting(t.ctx, kAppName, Opt::Section, Opt::Sound, Opt::SoundDefault), "1");

    Fixture f("file");
    // Assigned in place, so the pointer that the context holds to this member stays valid and now
    // leads to the new store.
    f.file = FileSettingsStore(f.t.dir.path() + "/plain-file/tessaly-quillon");
    // An ordinary file takes the name that the store needs as a folder, so the folder cannot be
    // created and the write fails. Reading still gives the default.
    QFile plain(f.t.dir.path() + "/plain-file");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(!WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "1"));
    QCOMPARE(ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, Opt::SoundDefault), "False");
}

void TestSettings::failedSaveIsSaid_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // empty: the system's own words
    QTest::newRow("full disk") << "full"
                               << "";
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "A folder is in the place of \"TQRev12.ini\"";
    QTest::newRow("read-only folder") << "read-only"
                                      << "";
}

void TestSettings::failedSaveIsSaid() {
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    Fixture f("file");
    // Opened first, because the failures below must also be found in the log.
    OpLog::Open(f.ctx());
    const QString path = f.file.folder() + "/TQRev12.ini";
    // 12 KB of users; the disk has room for 8 KB more of any file, so the log still writes.
    for (int i = 0; i < 140; ++i)
        QVERIFY(WriteSetting(f.ctx(), kAppName, "Users", QStringLiteral("user%1").arg(i), QString(80, u'P')));
    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "1"));
    // The content before the fault, to be compared once the fault is over.
    const QByteArray old = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // Lives until the end of this block; the write after the block is expected to go through.
        WriteFault w(fault, path, 8192);
        QVERIFY(w.binds());
        QVERIFY(!WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "0"));
        // Once in a box...
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        const Dialogs::Message& m = f.t.dialogs.messages[0];
        QCOMPARE(m.title, QStringLiteral("Settings Not Saved"));
        QCOMPARE(m.icon, Dialogs::Icon::Critical);
        const QString status = f.t.status.text();
        QVERIFY2(status.startsWith("Settings Not Saved - "), qPrintable(status));
        // When the system supplies the words they differ between platforms, so only the start of
        // the line was checked above. A reason given in the table is compared in full.
        if (!reason.isEmpty()) QCOMPARE(status, "Settings Not Saved - " + reason);
        // The box must give the same reason as the status line, so the prefix is cut off and the
        // rest looked for in its text.
        QVERIFY(m.text.contains(status.mid(int(qstrlen("Settings Not Saved - ")))));
        // ...and each time on the status line and in the log.
        f.t.status.setText(QString());
        // The status line was emptied just before, so finding the message there again shows that
        // the second failure set it anew while the number of boxes stayed at 1.
        QVERIFY(!RemoveSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound));
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.status.text(), status);
        // One log line for the failed write and one for the failed removal.
        QCOMPARE(logOf(f.t).count(" - " + status), 2);
    }
    // With the folder fault there are no old bytes at this path to compare. In the other cases a
    // failed save must leave the earlier file complete, neither cut short nor half replaced.
    if (fault != u"folder") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    // A write that goes through again clears the status line.
    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "0"));
    QCOMPARE(f.t.status.text(), QString());
    QVERIFY(logOf(f.t).contains(" - Settings Saved Again"));
    // The recovery is told on the status line and in the log, without another box.
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    // A key that is not there is no failure of the store.
    QVERIFY(!RemoveSetting(f.ctx(), kAppName, Opt::Section, "NoSuchKey"));
    QCOMPARE(f.t.status.text(), QString());
    OpLog::Close(f.ctx());
}

void TestSettings::unreadableFileIsSaidInABox() {
    Fixture f("file");
    // The store has not written yet, so its folder has to be made before a file can be put into
    // it.
    QVERIFY(QDir().mkpath(f.file.folder()));
    const QString path = f.file.folder() + "/TQRev12.ini";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x01\x02garbage=\xff\xfe\n\x03\x04 more garbage\n"));
    }
    // The start's first read, before the log is open.
    QCOMPARE(ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, Opt::SoundDefault), "False");
    // Shows the box although the log is not open yet. The log line has to be kept for a later
    // call, or it would be lost.
    ReportSettingsFile(f.ctx());
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    // The end of the copy's name is not known in advance, so it is looked up by pattern. Exactly
    // one copy must exist.
    const QStringList kept =
        QDir(f.file.folder()).entryList({QStringLiteral("TQRev12.ini.unreadable-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The messages name the path with the platform's own separators, so the expected path is
    // converted in the same way.
    const QString keptPath = QDir::toNativeSeparators(f.file.folder() + '/' + kept[0]);
    QCOMPARE(f.t.dialogs.messages[0].text,
             "The Settings File Could Not Be Read! It Was Kept As " + keptPath + kCategoriesTaken);
    // The log line waits for the log.
    OpLog::Open(f.ctx());
    // The second call adds the log line that was held back but shows no second box. The write
    // after it must repeat neither of them.
    ReportSettingsFile(f.ctx());
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(logOf(f.t).count(keptPath), 1);
    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "1"));
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(logOf(f.t).count(keptPath), 1);
    OpLog::Close(f.ctx());
}

void TestSettings::fileWithUnreadableLinesIsToldOnce() {
    Fixture f("file");
    QVERIFY(QDir().mkpath(f.file.folder()));
    const QString path = f.file.folder() + "/TQRev12.ini";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the third line is no setting. Sound stands before it and Refresh after it, so the
        // reads show that a bad line does not end the reading.
        file.write("[Options]\nSound=1\nnot a setting\nRefresh=60\n");
    }
    OpLog::Open(f.ctx());
    QCOMPARE(ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Refresh, 0), "60");
    // Nothing here calls ReportSettingsFile: after this read and this write the copy, the box and
    // the log line must already be there.
    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "0"));
    const QStringList kept =
        QDir(f.file.folder()).entryList({QStringLiteral("TQRev12.ini.unreadable-*")}, QDir::Files);
    // One copy only, although the file was both read and written by now.
    QCOMPARE(kept.size(), 1);
    // Once, in a box that names the copy and how many lines were not read.
    const QString keptPath = QDir::toNativeSeparators(f.file.folder() + '/' + kept[0]);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages[0].title, QStringLiteral("Settings File Damaged"));
    QCOMPARE(f.t.dialogs.messages[0].text,
             "The Settings File Was Damaged! 1 Line Could Not Be Read; Every Setting "
             "It Still Holds Was Kept.\r\n\r\nA Copy Was Kept As " +
                 keptPath + kCategoriesTaken);
    QCOMPARE(logOf(f.t).count(keptPath), 1);
    // A further write must not bring the box back.
    QVERIFY(WriteSetting(f.ctx(), kAppName, Opt::Section, Opt::Sound, "1"));
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    // Refresh stood behind the bad line and was never written by the test, so it must have been
    // carried through both rewrites of the file.
    QCOMPARE(ReadSetting(f.ctx(), kAppName, Opt::Section, Opt::Refresh, 0), "60");
    OpLog::Close(f.ctx());
}

// Runs without a GUI application, which works because the dialogs and the status line are objects
// of TestContext that record what they are given.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
