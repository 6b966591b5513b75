/*
 * Checks signature verification by making minisign key pairs and signature files with libsodium
 * and then damaging them in one chosen place. KeyPair writes the signature text, the small line
 * helpers alter it, and the data rows pair each altered file with the result the verifier must
 * give. The two key pairs are made once, with the test object, and are shared by the tests; they
 * are random, so expected values are computed from them and not written down. The last test takes
 * the same signatures through files on disk and through a hash taken in pieces.
 */
#include "platform/Minisign.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <sodium.h>

namespace {
// The id is random and not derived from the key, so a signature can be made that carries one
// pair's id over another pair's signature. That separates the check of the id from the check of
// the signature.
struct KeyPair {
    QByteArray id = QByteArray(8, '\0');
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    KeyPair() {
        // The pairs are members of the test object and are built before initTestCase runs, so the
        // library has to be started here. A repeated sodium_init returns 1, which is why only a
        // negative value counts as failure.
        if (sodium_init() < 0) qFatal("libsodium does not start");
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
        randombytes_buf(id.data(), size_t(id.size()));
    }
    // Two letters of tag, 8 bytes of id and 32 of key make 42 bytes, or 56 characters of base64
    // without padding. The tag is "Ed" whichever form the signatures take.
    QString text() const { return QString::fromLatin1(("Ed" + id + publicKey).toBase64()); }
    // A detached signature has a fixed length, so the buffer is sized beforehand and no length is
    // asked for.
    QByteArray signRaw(const QByteArray& message) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             quint64(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
    // A signature file as minisign writes it; keyId overrides the pair's own id.
    QByteArray sign(const QByteArray& data, const QByteArray& algorithm,
                    const QByteArray& comment = "timestamp:1", const QByteArray& keyId = {}) const {
        QByteArray message = data;
        // With "ED" the 64-byte BLAKE2b hash of the data is signed in place of the data. Any other
        // tag signs the data itself.
        if (algorithm == "ED") {
            message = QByteArray(crypto_generichash_BYTES_MAX, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), size_t(message.size()),
                               reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                               nullptr, 0);
        }
        // The first signature covers the data or its hash. The last line signs these 64 bytes
        // followed by the comment, without its "trusted comment: " prefix, which ties the comment
        // to this very signature. The second line decodes to 2 + 8 + 64 = 74 bytes.
        const QByteArray sig = signRaw(message);
        return "untrusted comment: signature from a test key\n" +
               (algorithm + (keyId.isEmpty() ? id : keyId) + sig).toBase64() +
               "\ntrusted comment: " + comment + "\n" + signRaw(sig + comment).toBase64() + "\n";
    }
};

// Lines count from 0, and the index must exist. A file ending in a newline splits into one more,
// empty, element, so joining restores that newline.
QByteArray withLine(const QByteArray& file, int index, const std::function<QByteArray(QByteArray)>& edit) {
    QList<QByteArray> lines = file.split('\n');
    lines[index] = edit(lines[index]);
    return lines.join('\n');
}

// The line's base64 decoded, edited and encoded again.
QByteArray withDecoded(const QByteArray& file, int index, const std::function<QByteArray(QByteArray)>& edit) {
    return withLine(file, index,
                    [&](const QByteArray& line) { return edit(QByteArray::fromBase64(line)).toBase64(); });
}

// The lines behind the removed one move up, so the verifier meets each of them in the place of
// another.
QByteArray withoutLine(const QByteArray& file, int index) {
    QList<QByteArray> lines = file.split('\n');
    lines.removeAt(index);
    return lines.join('\n');
}

const char kRaw[] = "ELF\x01 a payload\n\0with a NUL";
// The length is given because the payload contains a NUL, at which a plain C string would end; the
// 1 taken off is the literal's own terminator.
const QByteArray kData(kRaw, sizeof kRaw - 1);
} // namespace

using Result = Minisign::Result;
// Lets Result travel through QVariant, as a test data column does.
Q_DECLARE_METATYPE(Minisign::Result)

class TestMinisign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void verify_data();
    void verify();
    void publicKeyForms_data();
    void publicKeyForms();
    void verifyFileReadsTheSignatureBeside();

private:
    KeyPair maker_;
    KeyPair other_;
};

void TestMinisign::verify_data() {
    QTest::addColumn<QString>("publicKey");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<Result>("expected");

    const QString key = maker_.text();
    const QByteArray ed = maker_.sign(kData, "Ed");
    const QByteArray prehashed = maker_.sign(kData, "ED");

    QTest::newRow("Ed") << key << kData << ed << Result::Valid;
    QTest::newRow("ED prehashed") << key << kData << prehashed << Result::Valid;
    QTest::newRow("empty data") << key << QByteArray() << maker_.sign({}, "ED") << Result::Valid;
    QTest::newRow("CR LF lines") << key << kData << QByteArray(ed).replace("\n", "\r\n") << Result::Valid;
    QTest::newRow("no final newline") << key << kData << ed.chopped(1) << Result::Valid;
    QTest::newRow("UTF-8 trusted comment")
        << key << kData << maker_.sign(kData, "ED", "timestamp:1\tfile:Tesquil_120 \xc3\xa4")
        << Result::Valid;

    // The signature itself was made with the right key; the foreign id alone must lead to
    // WrongKey.
    QTest::newRow("wrong key id") << key << kData << maker_.sign(kData, "Ed", "timestamp:1", other_.id)
                                  << Result::WrongKey;
    QTest::newRow("another key") << key << kData << other_.sign(kData, "ED") << Result::WrongKey;
    // Here the id matches, so the verifier gets past it and must fail on the signature.
    QTest::newRow("another key under our id")
        << key << kData << other_.sign(kData, "ED", "timestamp:1", maker_.id) << Result::BadSignature;

    QTest::newRow("tampered data Ed") << key << kData + "!" << ed << Result::BadSignature;
    QTest::newRow("tampered data ED")
        << key << QByteArray(kData).replace('a', 'b') << prehashed << Result::BadSignature;
    // The form names what was signed: a prehashed signature is not one over the data itself.
    QTest::newRow("ED relabelled Ed")
        << key << kData << withDecoded(prehashed, 1, [](QByteArray b) { return b.replace(0, 2, "Ed"); })
        << Result::BadSignature;
    QTest::newRow("Ed relabelled ED")
        << key << kData << withDecoded(ed, 1, [](QByteArray b) { return b.replace(0, 2, "ED"); })
        << Result::BadSignature;
    // Neither signature covers the first line's text, so changing it behind the prefix leaves the
    // file valid.
    QTest::newRow("untrusted comment changed") << key << kData << withLine(ed, 0, [](const QByteArray&) {
        return QByteArray("untrusted comment: anything at all");
    }) << Result::Valid;

    // The data's signature still holds, so the result must name the comment and not the data.
    QTest::newRow("tampered trusted comment") << key << kData << withLine(prehashed, 2, [](QByteArray l) {
        return l.replace("timestamp:1", "timestamp:2");
    }) << Result::BadTrustedComment;
    // The line put in is a genuine signature by the same key, but over another file's signature,
    // so it does not fit this one.
    QTest::newRow("global signature of another file")
        << key << kData
        << withLine(ed, 3, [&](const QByteArray&) { return maker_.sign("other", "Ed").split('\n')[3]; })
        << Result::BadTrustedComment;

    QTest::newRow("empty file") << key << kData << QByteArray() << Result::Malformed;
    QTest::newRow("no untrusted comment") << key << kData << withoutLine(ed, 0) << Result::Malformed;
    QTest::newRow("no signature line") << key << kData << withoutLine(ed, 1) << Result::Malformed;
    QTest::newRow("no trusted comment") << key << kData << withoutLine(ed, 2) << Result::Malformed;
    QTest::newRow("no global signature") << key << kData << withoutLine(ed, 3) << Result::Malformed;
    QTest::newRow("a fifth line") << key << kData << ed + "more\n" << Result::Malformed;
    // Cutting two letters from "untrusted comment: " leaves "trusted comment: ", a prefix that
    // belongs to the third line and is refused on the first.
    QTest::newRow("untrusted prefix missing")
        << key << kData << withLine(ed, 0, [](const QByteArray& l) { return l.mid(2); }) << Result::Malformed;
    QTest::newRow("trusted prefix missing") << key << kData << withLine(ed, 2, [](QByteArray l) {
        return l.replace("trusted comment: ", "comment: ");
    }) << Result::Malformed;
    QTest::newRow("bad base64") << key << kData
                                << withLine(ed, 1, [](QByteArray l) { return l.replace(5, 1, "!"); })
                                << Result::Malformed;
    // Qt's lenient base64 decoding would skip the blank and return the full, correct bytes, so
    // this row passes only with strict decoding.
    QTest::newRow("base64 with a blank")
        << key << kData << withLine(ed, 1, [](QByteArray l) { return l.insert(8, ' '); })
        << Result::Malformed;
    QTest::newRow("bad global base64")
        << key << kData << withLine(ed, 3, [](QByteArray l) { return l.replace(0, 1, "*"); })
        << Result::Malformed;
    QTest::newRow("signature a byte short")
        << key << kData << withDecoded(ed, 1, [](const QByteArray& b) { return b.chopped(1); })
        << Result::Malformed;
    QTest::newRow("signature a byte long")
        << key << kData << withDecoded(ed, 1, [](const QByteArray& b) { return b + 'x'; })
        << Result::Malformed;
    QTest::newRow("global signature a byte short")
        << key << kData << withDecoded(ed, 3, [](const QByteArray& b) { return b.chopped(1); })
        << Result::Malformed;
    QTest::newRow("unknown algorithm")
        << key << kData << withDecoded(ed, 1, [](QByteArray b) { return b.replace(0, 2, "EE"); })
        << Result::UnknownAlgorithm;

    QTest::newRow("empty public key") << QString() << kData << ed << Result::NoKey;
    QTest::newRow("public key a byte short")
        << QString::fromLatin1(QByteArray::fromBase64(key.toLatin1()).chopped(1).toBase64()) << kData << ed
        << Result::NoKey;
    // The "ED" tag belongs to signatures; on a public key it means no usable key, even next to a
    // prehashed signature.
    QTest::newRow("public key of another algorithm")
        << QString::fromLatin1(QByteArray::fromBase64(key.toLatin1()).replace(0, 2, "ED").toBase64()) << kData
        << prehashed << Result::NoKey;
}

void TestMinisign::verify() {
    QFETCH(QString, publicKey);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, signature);
    QFETCH(Result, expected);
    const Minisign verifier(publicKey);
    // Only the rows expecting NoKey hand over an unusable key, so the expected result also tells
    // what hasKey must say.
    QCOMPARE(verifier.hasKey(), expected != Result::NoKey);
    // A start value no signature contains shows whether a refused file has written to the comment.
    QString comment = "untouched";
    QCOMPARE(verifier.verify(data, signature, &comment), expected);
    // The prefix "trusted comment: " is 17 characters long. The row with CR LF lines leaves a CR
    // at the end of the split line, which the verifier must not return.
    if (expected == Result::Valid)
        QCOMPARE(comment.toUtf8(), signature.split('\n')[2].mid(17).replace("\r", ""));
    else
        QCOMPARE(comment, QString("untouched"));
    QVERIFY(!Minisign::describe(expected).isEmpty());
}

void TestMinisign::publicKeyForms_data() {
    QTest::addColumn<QString>("text");
    const QString key = maker_.text();
    QTest::newRow("base64 line") << key;
    QTest::newRow("with blanks and newline") << "  " + key + "\n";
    // The key stands on the second line here, so the comment line has to be recognised and passed
    // over.
    QTest::newRow("public key file") << "untrusted comment: minisign public key " + key.left(4) + "\n" + key +
                                            "\n";
}

void TestMinisign::publicKeyForms() {
    QFETCH(QString, text);
    const Minisign verifier(text);
    QVERIFY(verifier.hasKey());
    // Verifying a signature shows that the key was read correctly, which hasKey alone would not.
    QCOMPARE(verifier.verify(kData, maker_.sign(kData, "ED")), Result::Valid);
    // Shown as a little-endian number, the way minisign names keys.
    QByteArray reversed = maker_.id;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(verifier.keyId(), QString::fromLatin1(reversed.toHex().toUpper()));
}

void TestMinisign::verifyFileReadsTheSignatureBeside() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Swapstep");
    const QByteArray payload(300000, 'p');
    // Returns true only if all the bytes were taken. The file object is destroyed on return, which
    // flushes and closes it before the verifier reads the path.
    auto write = [](const QString& p, const QByteArray& bytes) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write(path, payload));
    const Minisign verifier(maker_.text());
    // This has to come before the signature is written: with the payload alone, the missing
    // signature makes the result Unreadable.
    QCOMPARE(verifier.verifyFile(path), Result::Unreadable);
    QVERIFY(write(path + ".minisig", maker_.sign(payload, "ED", "timestamp:9\tfile:Swapstep")));
    QString comment;
    // An empty signature path stands for the file's own path with ".minisig" added.
    QCOMPARE(verifier.verifyFile(path, {}, &comment), Result::Valid);
    QCOMPARE(comment, QString("timestamp:9\tfile:Swapstep"));
    QVERIFY(write(dir.filePath("other.sig"), maker_.sign("other", "ED")));
    // A path given explicitly wins over the valid signature lying beside the file.
    QCOMPARE(verifier.verifyFile(path, dir.filePath("other.sig")), Result::BadSignature);
    // A file streams: only its hash can be signed, a legacy signature is refused unread.
    QVERIFY(write(dir.filePath("legacy.sig"), maker_.sign(payload, "Ed")));
    QCOMPARE(verifier.verifyFile(path, dir.filePath("legacy.sig")), Result::Legacy);
    // verify takes the "Ed" form by default, as the rows above show; Legacy::Refused turns the
    // same correct signature down.
    QCOMPARE(verifier.verify(payload, maker_.sign(payload, "Ed"), nullptr, Minisign::Legacy::Refused),
             Result::Legacy);
    // The hash taken in pieces is the hash of the whole.
    Minisign::Prehash pieces;
    pieces.add(payload.left(1000));
    pieces.add(payload.mid(1000));
    QCOMPARE(verifier.verifyPrehashed(pieces.finish(), maker_.sign(payload, "ED")), Result::Valid);
    // hashFile's result is dereferenced unchecked because the payload was written above. An "Ed"
    // signature is over the data, so a hash alone cannot settle it.
    QCOMPARE(verifier.verifyPrehashed(*Minisign::hashFile(path), maker_.sign(payload, "Ed")), Result::Legacy);
    QCOMPARE(verifier.verifyFile(dir.filePath("missing")), Result::Unreadable);
    QCOMPARE(Minisign(QString()).verifyFile(path), Result::NoKey);
}

QTEST_GUILESS_MAIN(TestMinisign)
#include "tst_minisign.moc"
