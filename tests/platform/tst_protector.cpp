/*
 * Checks how secrets become hexadecimal text and back under a key that lives in a file or in a
 * keyring. The first tests use a folder alone: text shape, key creation, refusal of spoiled text,
 * and failure when no usable key can be had. The later ones pass in a fake vault whose answers and
 * entries the test changes, and check where the key ends up. Several tests build a second
 * Protector on the same folder, which stands for a later run and has just the folder and vault to
 * go by.
 */
#include "FakeKeyVault.h"
#include "TestContext.h"
#include "platform/Protector.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sodium.h>
#include <sys/stat.h>

namespace {
// Gives -1 when the path cannot be examined, which equals no real mode, so a missing file fails a
// mode check.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

// A file that cannot be opened reads the same as an empty one, so callers that need it present
// check its size or existence as well.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes a protected value carries beyond its secret: a 24-byte nonce and a 16-byte tag, 40 in all,
// or 80 hexadecimal digits.
constexpr int kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
} // namespace

class TestProtector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void keyFileMadeOnFirstUseAndKept();
    void twoProtectorsOnOneFolderAgree();
    void notAProtectedValue_data();
    void notAProtectedValue();
    void anotherUsersValueIsNotProtected();
    void emptySecretIsStoredEmpty();
    void noKeyNoProtection();
    void damagedKeyFileIsNotReplaced();
    void testContextKeepsItsKeyInTheTemporaryFolder();
    void keyLivesInTheKeyringWhenOneAnswers();
    void keyFileWhereNoKeyringAnswers();
    void fileKeyMovesIntoTheKeyringWhenOneAppears();
    void keyringThatStopsAnsweringIsAProblemNotANewKey();
};

void TestProtector::roundTrip_data() {
    QTest::addColumn<QByteArray>("secret");
    QTest::newRow("ascii") << QByteArray("hunter2");
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("code page bytes") << QByteArray("p\xe4ss w\xf6rd");
    // The explicit length keeps all four bytes; without it the array would end before the first
    // NUL and hold one byte.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0", 4);
    QTest::newRow("long") << QByteArray(1000, 'z');
}

void TestProtector::roundTrip() {
    QFETCH(QByteArray, secret);
    QTemporaryDir dir;
    Protector p(dir.path());
    bool ok = false;
    const QString text = p.protect(secret, &ok);
    QVERIFY(ok);
    QVERIFY(QRegularExpression("^[0-9A-F]+$").match(text).hasMatch());
    // Two digits a byte: "hunter2" has 7 bytes, so its text has 2 * (40 + 7) = 94 digits.
    QCOMPARE(text.size(), 2 * (kOverhead + secret.size()));
    QCOMPARE(p.unprotect(text), std::optional<QByteArray>(secret));
    // A fresh nonce each time: equal secrets do not show as equal texts.
    QVERIFY(p.protect(secret) != text);
    // Lower-case digits are still hexadecimal text.
    QCOMPARE(p.unprotect(text.toLower()), std::optional<QByteArray>(secret));
}

void TestProtector::keyFileMadeOnFirstUseAndKept() {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/config/tessaly-quillon";
    Protector p(folder);
    QCOMPARE(p.keyFile(), folder + "/protector.key");
    // 82 digits have the shape of a protected one-byte secret, so the length gives no reason to
    // refuse them; there is simply no key yet.
    QCOMPARE(p.unprotect(QString(2 * kOverhead + 2, u'A')), std::nullopt);
    QVERIFY2(!QFile::exists(p.keyFile()), "reading makes no key");

    const QString text = p.protect("secret");
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(p.keyFile()), 0600);
    const QByteArray key = readAll(p.keyFile());
    QCOMPARE(key.size(), int(crypto_secretbox_KEYBYTES));
    // Hidden files are listed too, so a leftover temporary file would show up here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"protector.key"});

    Protector later(folder);
    QCOMPARE(later.unprotect(text), std::optional<QByteArray>("secret"));
    later.protect("more");
    QCOMPARE(readAll(p.keyFile()), key);
}

void TestProtector::twoProtectorsOnOneFolderAgree() {
    QTemporaryDir dir;
    Protector a(dir.path()), b(dir.path());
    // b has looked for the key before a made it, and finds it later.
    QCOMPARE(b.unprotect(QString(2 * kOverhead, u'0')), std::nullopt);
    const QString fromA = a.protect("one");
    // Had b made a key of its own here, it would replace or differ from a's key, and one of the
    // reads below would fail.
    const QString fromB = b.protect("two");
    QCOMPARE(b.unprotect(fromA), std::optional<QByteArray>("one"));
    QCOMPARE(a.unprotect(fromB), std::optional<QByteArray>("two"));
}

void TestProtector::notAProtectedValue_data() {
    QTest::addColumn<QString>("mangle");
    // How to spoil a good protected text; the marks are read by the test.
    QTest::newRow("plain text password") << "plain";
    QTest::newRow("odd number of digits") << "drop-one";
    QTest::newRow("shorter than nonce and tag") << "short";
    QTest::newRow("hex with a blank") << "blank";
    QTest::newRow("one digit changed") << "flip";
    // 90 of 92 digits remain, still even and above the 80-digit minimum, so length alone does not
    // give the damage away.
    QTest::newRow("cut by one byte") << "cut";
    QTest::newRow("nonce of another value") << "swap-nonce";
}

void TestProtector::notAProtectedValue() {
    QFETCH(QString, mangle);
    QTemporaryDir dir;
    Protector p(dir.path());
    const QString good = p.protect("secret");
    // As long as "secret", so the spliced nonce row has an ordinary length and fails on its
    // content.
    const QString other = p.protect("other!");
    QString text;
    if (mangle == u"plain")
        text = "secret";
    else if (mangle == u"drop-one")
        text = good.chopped(1);
    else if (mangle == u"short")
        text = good.left(2 * kOverhead - 2);
    else if (mangle == u"blank")
        text = good.left(10) + ' ' + good.mid(11);
    else if (mangle == u"flip") {
        text = good;
        // For six secret bytes the text has 92 digits, so this is index 89, the low digit of the
        // last byte but one.
        const int i = text.size() - 3;
        // Always a different digit: 0 becomes 1, anything else becomes 0.
        text[i] = text[i] == u'0' ? u'1' : u'0';
    } else if (mangle == u"cut")
        text = good.chopped(2);
    else if (mangle == u"swap-nonce")
        text = other.left(2 * crypto_secretbox_NONCEBYTES) + good.mid(2 * crypto_secretbox_NONCEBYTES);
    // Empty text would read back as an empty secret, and a mark that no branch knows leaves the
    // text empty.
    QVERIFY(!text.isEmpty());
    QCOMPARE(p.unprotect(text), std::nullopt);
}

void TestProtector::anotherUsersValueIsNotProtected() {
    QTemporaryDir mine, theirs;
    Protector me(mine.path()), them(theirs.path());
    const QString text = them.protect("their secret");
    // With a key of its own, the refusal below comes from the wrong key and not from a missing
    // one.
    me.protect("make my key");
    QCOMPARE(me.unprotect(text), std::nullopt);
}

void TestProtector::emptySecretIsStoredEmpty() {
    QTemporaryDir dir;
    Protector p(dir.path());
    bool ok = false;
    // Failure returns an empty string as well, so ok is what tells the two apart.
    QCOMPARE(p.protect(QByteArray(), &ok), QString());
    QVERIFY(ok);
    QVERIFY(!QFile::exists(p.keyFile()));
    const auto secret = p.unprotect(QString());
    QVERIFY(secret.has_value());
    QVERIFY(secret->isEmpty());
}

void TestProtector::noKeyNoProtection() {
    QTemporaryDir dir;
    // A plain file stands where a parent folder is needed, so the key folder cannot be created,
    // even by root, whom permissions would not stop.
    QFile file(dir.path() + "/plain-file");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Protector p(dir.path() + "/plain-file/tessaly-quillon");
    // Starts true so that the check below proves protect() cleared it.
    bool ok = true;
    QCOMPARE(p.protect("secret", &ok), QString());
    QVERIFY(!ok);
    QCOMPARE(p.unprotect(QString(2 * kOverhead + 2, u'A')), std::nullopt);
}

void TestProtector::damagedKeyFileIsNotReplaced() {
    QTemporaryDir dir;
    QFile file(dir.path() + "/protector.key");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    Protector p(dir.path());
    bool ok = true;
    QCOMPARE(p.protect("secret", &ok), QString());
    QVERIFY(!ok);
    // The five bytes must survive: overwriting a damaged key would end any chance of restoring it
    // and reading older values.
    QCOMPARE(readAll(dir.path() + "/protector.key"), QByteArray("short"));
}

void TestProtector::testContextKeepsItsKeyInTheTemporaryFolder() {
    TestContext t;
    const QString text = t.ctx.protector().protect("secret");
    // The slash keeps a sibling folder whose name merely begins the same from matching.
    QVERIFY(t.ctx.protector().keyFile().startsWith(t.dir.path() + '/'));
    QVERIFY(QFile::exists(t.ctx.protector().keyFile()));
    QCOMPARE(t.ctx.protector().unprotect(text), std::optional<QByteArray>("secret"));
}

void TestProtector::keyLivesInTheKeyringWhenOneAnswers() {
    QTemporaryDir dir;
    FakeKeyVault vault;
    Protector p(dir.path(), &vault);
    bool ok = false;
    const QString text = p.protect("secret", &ok);
    QVERIFY(ok);
    QVERIFY(!QFile::exists(p.keyFile()));
    QCOMPARE(vault.entries.value(p.vaultEntry()).size(), int(crypto_secretbox_KEYBYTES));
    // The folder says where the key is, and holds nothing that opens the values.
    QVERIFY(QFile::exists(p.keyringMarker()));
    QCOMPARE(modeOf(p.keyringMarker()), 0600);
    QVERIFY(!readAll(p.keyringMarker()).contains(vault.entries.value(p.vaultEntry())));

    Protector later(dir.path(), &vault);
    QCOMPARE(later.unprotect(text), std::optional<QByteArray>("secret"));
    // A copy of the folder alone does not open the value.
    Protector copy(dir.path(), nullptr);
    QCOMPARE(copy.unprotect(text), std::nullopt);
    // With the marker present and no vault to ask, the failure must be reported and not pass as
    // plain bad text.
    QVERIFY(!copy.keyProblem().isEmpty());
}

void TestProtector::keyFileWhereNoKeyringAnswers() {
    QTemporaryDir dir;
    FakeKeyVault vault;
    vault.answers = false;
    Protector p(dir.path(), &vault);
    const QString text = p.protect("secret");
    QVERIFY(!text.isEmpty());
    QVERIFY(QFile::exists(p.keyFile()));
    QVERIFY(!QFile::exists(p.keyringMarker()));
    // A fresh Protector finds the key in the file while the vault is still silent.
    QCOMPARE(Protector(dir.path(), &vault).unprotect(text), std::optional<QByteArray>("secret"));
}

void TestProtector::fileKeyMovesIntoTheKeyringWhenOneAppears() {
    QTemporaryDir dir;
    FakeKeyVault vault;
    vault.answers = false;
    // The temporary Protector is gone after this statement, so the one built below must find the
    // key on disk.
    const QString before = Protector(dir.path(), &vault).protect("stored under the file");
    const QByteArray fileKey = readAll(dir.path() + "/protector.key");
    QCOMPARE(fileKey.size(), int(crypto_secretbox_KEYBYTES));

    // The desktop's keyring answers now: the old password still reads, and the key has moved.
    vault.answers = true;
    Protector p(dir.path(), &vault);
    // Reading is enough to trigger the move; no protect() call comes before the checks below.
    QCOMPARE(p.unprotect(before), std::optional<QByteArray>("stored under the file"));
    QVERIFY(!QFile::exists(p.keyFile()));
    QVERIFY(QFile::exists(p.keyringMarker()));
    // The same bytes moved, not a new key, which is why text from before the move still opens.
    QCOMPARE(vault.entries.value(p.vaultEntry()), fileKey);
    const QString after = p.protect("stored under the keyring");
    Protector later(dir.path(), &vault);
    QCOMPARE(later.unprotect(before), std::optional<QByteArray>("stored under the file"));
    QCOMPARE(later.unprotect(after), std::optional<QByteArray>("stored under the keyring"));
}

void TestProtector::keyringThatStopsAnsweringIsAProblemNotANewKey() {
    QTemporaryDir dir;
    FakeKeyVault vault;
    const QString text = Protector(dir.path(), &vault).protect("secret");

    // Started at login before the keyring is unlocked.
    vault.answers = false;
    Protector p(dir.path(), &vault);
    QCOMPARE(p.unprotect(text), std::nullopt);
    QVERIFY2(p.keyProblem().contains("did not answer"), qPrintable(p.keyProblem()));
    bool ok = true;
    // A new key here would split the stored values between two keys once the keyring answers
    // again.
    QCOMPARE(p.protect("new", &ok), QString());
    QVERIFY(!ok);
    QVERIFY2(!QFile::exists(p.keyFile()), "no key is made in place of the one in the keyring");

    // Asked again when next needed, it answers.
    const int reads = vault.reads;
    vault.answers = true;
    // The same object recovers, so an earlier failure must not be remembered as final.
    QCOMPARE(p.unprotect(text), std::optional<QByteArray>("secret"));
    QVERIFY(vault.reads > reads);
    QVERIFY(p.keyProblem().isEmpty());

    // A keyring that lost the entry is a problem too, never a new key.
    vault.entries.clear();
    // A new Protector, because p has already obtained the key and might still open the text.
    Protector q(dir.path(), &vault);
    QCOMPARE(q.unprotect(text), std::nullopt);
    QVERIFY2(q.keyProblem().contains("no longer"), qPrintable(q.keyProblem()));
    QCOMPARE(q.protect("new"), QString());
    QVERIFY(vault.entries.isEmpty());
}

// Runs under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestProtector)
#include "tst_protector.moc"
