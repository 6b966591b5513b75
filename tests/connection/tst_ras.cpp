/*
 * Tests dialling, the entry list and the fixed-size byte fields. DialFixture supplies a context, a
 * way to store dial-up settings and a fake dialer, which notes each dial as one line of text and
 * answers from a phone book the test fills. The dialling tests store settings, call RAS and
 * compare that line; the list and phone tests compare what RAS makes of the phone book. The byte
 * field tests call the General functions directly and need no fixture.
 */
#include "DialFixture.h"
#include "connection/ByteFields.h"
#include "connection/RAS.h"

#include <QTest>

// The dial's choice of user, password and number, the entry list, and the byte fields.
class TestRas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialBranches_data();
    void dialBranches();
    void protectedAndPlainPasswords();
    void entryNameCut();
    void listEntries_data();
    void listEntries();
    void entryPhone();
    void hangupAllWaitsFourSeconds();
    void byteArrayToStr_data();
    void byteArrayToStr();
    void strToByteArray_data();
    void strToByteArray();
    void copyPtrToStr();
};

void TestRas::dialBranches_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("own");      // user, password, phone
    QTest::addColumn<QStringList>("defaults"); // user, password, phone
    QTest::addColumn<QString>("call");
    const QStringList own{QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("555")};
    const QStringList defs{QStringLiteral("du"), QStringLiteral("dp"), QStringLiteral("777")};
    const QStringList none{QString(), QString(), QString()};
    // The stored phone 555 is not passed on: with own values the number is left empty, so the
    // dialer uses the one in the entry.
    QTest::newRow("own values: entry's number")
        << "0" << own << defs << "dial Mobile user=me password=pw phone=";
    QTest::newRow("DefaultStatus missing") << "" << own << defs << "dial Mobile user=me password=pw phone=";
    // User and password go together: without the password, "me" is not sent either.
    QTest::newRow("own password missing")
        << "0" << QStringList{QStringLiteral("me"), QString(), QStringLiteral("555")} << defs
        << "dial Mobile user= password= phone=";
    QTest::newRow("defaults on") << "1" << own << defs << "dial Mobile user=du password=dp phone=777";
    // One missing default empties all three values. There is no falling back to the own "me" and
    // "pw", complete as they are.
    QTest::newRow("defaults on, phone missing")
        << "1" << own << QStringList{QStringLiteral("du"), QStringLiteral("dp"), QString()}
        << "dial Mobile user= password= phone=";
    QTest::newRow("nothing stored") << "0" << none << none << "dial Mobile user= password= phone=";
}

void TestRas::dialBranches() {
    QFETCH(QString, status);
    QFETCH(QStringList, own);
    QFETCH(QStringList, defaults);
    QFETCH(QString, call);
    DialFixture f;
    // An empty status in the table means that the key is not written at all, which has to act like
    // "0".
    if (!status.isEmpty()) f.dun(QStringLiteral("DefaultStatus"), status);
    f.dun(QStringLiteral("Username"), own[0]);
    f.dun(QStringLiteral("Password"), f.t.protector.protect(own[1].toUtf8()));
    f.dun(QStringLiteral("Phone"), own[2]);
    f.dun(QStringLiteral("DefaultUser"), defaults[0]);
    f.dun(QStringLiteral("DefaultPassword"), f.t.protector.protect(defaults[1].toUtf8()));
    f.dun(QStringLiteral("DefaultPhone"), defaults[2]);
    f.dial.dialScript = {{0, 0}};
    QCOMPARE(RAS::DialConnection(f.ctx()), 0);
    // Comparing the whole list also proves that there was one dial and no more.
    QCOMPARE(f.dial.calls, QStringList{call});
}

void TestRas::protectedAndPlainPasswords() {
    DialFixture f;
    // Stored without the protector, as plain text. Reading has to accept this form and the
    // protected one, telling them apart by itself.
    f.dun(QStringLiteral("Password"), QStringLiteral("oldplain"));
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), QStringLiteral("Password")), QStringLiteral("oldplain"));
    f.dun(QStringLiteral("Password"), f.t.protector.protect("s3cret"));
    QCOMPARE(RAS::ReadDunPassword(f.ctx(), QStringLiteral("Password")), QStringLiteral("s3cret"));
}

void TestRas::entryNameCut() {
    DialFixture f;
    const QString exact(256, QLatin1Char('a'));
    f.dun(QStringLiteral("ConName"), exact);
    RAS::DialConnection(f.ctx());
    QCOMPARE(f.dial.calls.last(), QStringLiteral("dial %1 user= password= phone=").arg(exact));
    // Now 258 characters, of which the first 256 are dialled, so the expected line is the same as
    // for the exact name. One character less in the cut would fail the first dial.
    f.dun(QStringLiteral("ConName"), exact + QStringLiteral("bc"));
    RAS::DialConnection(f.ctx());
    QCOMPARE(f.dial.calls.last(), QStringLiteral("dial %1 user= password= phone=").arg(exact));
}

void TestRas::listEntries_data() {
    QTest::addColumn<QString>("conidx");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("selected");
    const QStringList lines{QStringLiteral("?? - DSL Home"), QStringLiteral("Mobile"),
                            QStringLiteral("?? - No Number"), QStringLiteral("?? - Refused")};
    QTest::newRow("default index") << "" << false << lines << 0;
    QTest::newRow("stored index") << "1" << false << lines << 1;
    // A stored index beyond the four lines selects nothing and is not moved to the last line.
    QTest::newRow("index past the end") << "9" << false << lines << -1;
    // The list is never left blank: the notice takes the place of the entries and is selected like
    // an ordinary line.
    QTest::newRow("no entries") << "" << true << QStringList{QStringLiteral("No Connections Available")} << 0;
}

void TestRas::listEntries() {
    QFETCH(QString, conidx);
    QFETCH(bool, empty);
    QFETCH(QStringList, lines);
    QFETCH(int, selected);
    DialFixture f;
    if (!conidx.isEmpty()) f.dun(QStringLiteral("Conidx"), conidx);
    if (!empty) {
        f.dial.phoneBook[QStringLiteral("Mobile")] = {QStringLiteral("u"), QStringLiteral("p"), QString(),
                                                      QStringLiteral("*99#")};
        f.dial.phoneBook[QStringLiteral("DSL Home")] = {QStringLiteral("u"), QString(), QString(),
                                                        QStringLiteral("1")};
        f.dial.phoneBook[QStringLiteral("No Number")] = {QStringLiteral("u"), QStringLiteral("p"), QString(),
                                                         QString()};
        f.dial.phoneBook[QStringLiteral("Refused")] = {QString(), QString(), QString(), QStringLiteral("1")};
    }
    const RAS::DialEntryList list = RAS::ListDialEntries(f.ctx());
    QCOMPARE(list.lines, lines);
    QCOMPARE(list.selected, selected);
}

void TestRas::entryPhone() {
    DialFixture f;
    f.dial.phoneBook[QStringLiteral("Mobile")] = {QString(), QString(), QStringLiteral("030"),
                                                  QStringLiteral("12345")};
    // The fifth value is the error code the fake returns for this entry, even though it has an
    // area code and a number.
    f.dial.phoneBook[QStringLiteral("Broken")] = {QString(), QString(), QStringLiteral("1"),
                                                  QStringLiteral("2"), 621};
    QCOMPARE(RAS::GetEntryPhone(f.ctx(), QStringLiteral("Mobile")), 0);
    QCOMPARE(f.c().DUNAreaCode, QStringLiteral("030"));
    QCOMPARE(f.c().DUNPhoneNumber, QStringLiteral("12345"));
    // Asked after the successful "Mobile" on purpose: the failure has to empty both fields, or
    // "030" and "12345" would be taken for this entry's number.
    QCOMPARE(RAS::GetEntryPhone(f.ctx(), QStringLiteral("Broken")), 621);
    QVERIFY(f.c().DUNAreaCode.isEmpty());
    QVERIFY(f.c().DUNPhoneNumber.isEmpty());
    QCOMPARE(RAS::GetEntryPhone(f.ctx(), QStringLiteral("Missing")), 623);
}

void TestRas::hangupAllWaitsFourSeconds() {
    DialFixture f;
    // Two connections are up, yet the wait expected below is 4000 ms in all and not for each of
    // them. It passes on the test's clock, with 20 ms of leeway.
    f.dial.up = 2;
    const qint64 start = f.t.clock.monotonicMs();
    RAS::HangupAll(f.ctx());
    QCOMPARE(f.dial.up, 0);
    QVERIFY(qAbs(f.t.clock.monotonicMs() - start - 4000) <= 20);
}

void TestRas::byteArrayToStr_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The lengths are given because the literals contain a NUL, where the constructor would
    // otherwise stop.
    QTest::newRow("cut at the NUL") << QByteArray("abc\0def", 7) << "abc";
    // Without an end mark the whole field counts as empty; it is not read to its end.
    QTest::newRow("no NUL") << QByteArray("abcdef") << "";
    QTest::newRow("leading NUL") << QByteArray("\0abc", 4) << "";
    // Byte 0xE9 alone is é in Windows-1252 but not valid UTF-8, so this row shows which decoding
    // is used.
    QTest::newRow("Windows-1252") << QByteArray("caf\xe9\0", 5) << QString::fromUtf8("café");
}

void TestRas::byteArrayToStr() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(General::ByteArrayToStr(bytes), text);
}

void TestRas::strToByteArray_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("cut");
    // A field of 5 takes at most 4 characters. The two of "ab" are followed by NULs up to index 3,
    // and index 4 keeps its 0xFF.
    QTest::newRow("shorter") << "ab" << 5 << QByteArray("ab\0\0\xff", 5) << false;
    QTest::newRow("exact") << "abcd" << 5 << QByteArray("abcd\xff", 5) << false;
    QTest::newRow("longer") << "abcdef" << 5 << QByteArray("abcd\xff", 5) << true;
    // The edge of a 257-byte field: 256 characters fit whole, while the 257th is dropped and
    // reported as cut.
    QTest::newRow("256 into 257") << QString(256, QLatin1Char('x')) << 257 << QByteArray(256, 'x') + '\xff'
                                  << false;
    QTest::newRow("257 into 257") << QString(257, QLatin1Char('x')) << 257 << QByteArray(256, 'x') + '\xff'
                                  << true;
}

void TestRas::strToByteArray() {
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QByteArray, field);
    QFETCH(bool, cut);
    // The last byte is never written: 0xFF stays.
    QByteArray f(size, '\xff');
    // The result tells whether text was lost, not whether the copy worked: true means that the
    // text was longer than the size less one.
    QCOMPARE(General::StrToByteArray(text, f), cut);
    QCOMPARE(f, field);
}

void TestRas::copyPtrToStr() {
    QString out = QStringLiteral("old");
    const char bytes[] = {'0', '3', '0', '\0', '9'};
    // Copying stops at the NUL although the length of 5 reaches past it, so the 9 does not appear
    // and the old text is gone.
    General::CopyPtrToStr(out, bytes, 5);
    QCOMPARE(out, QStringLiteral("030"));
    // Here the length ends the copy before any NUL is met, giving "03".
    General::CopyPtrToStr(out, bytes, 2);
    QCOMPARE(out, QStringLiteral("03"));
}

QTEST_GUILESS_MAIN(TestRas)
#include "tst_ras.moc"
