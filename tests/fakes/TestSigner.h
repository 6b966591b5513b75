#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sodium.h>

// Signs files in minisign's format with a key the tests own. The fixed pair is derived from a
// fixed seed; its public key is tests/fixtures/update-key/test.pub, which test builds of the
// programs are given as their update key.
class TestSigner {
public:
    // A new random pair.
    TestSigner() : TestSigner(randomSeed(), randomId()) {}
    static TestSigner fixed() {
        QByteArray seed(crypto_sign_SEEDBYTES, '\0');
        for (int i = 0; i < seed.size(); ++i)
            seed[i] = char(0x51 + i * 7);
        return TestSigner(seed, QByteArray("TQ-TEST1", 8));
    }

    // The public key as minisign's base64 line.
    QString publicKey() const { return QString::fromLatin1(("Ed" + id_ + publicKey_).toBase64()); }

    // A signature file as minisign writes it ("Ed" signs the data, "ED" its BLAKE2b-512 hash).
    QByteArray sign(const QByteArray& data, const QByteArray& algorithm = "ED",
                    const QByteArray& comment = "timestamp:1 file:test") const {
        QByteArray message = data;
        if (algorithm == "ED") {
            message = QByteArray(crypto_generichash_BYTES_MAX, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), size_t(message.size()),
                               reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                               nullptr, 0);
        }
        const QByteArray sig = raw(message);
        return "untrusted comment: signature from a test key\n" + (algorithm + id_ + sig).toBase64() +
               "\ntrusted comment: " + comment + "\n" + raw(sig + comment).toBase64() + "\n";
    }

    // A prehashed signature of data known by its BLAKE2b-512 hash (a file too large to hold).
    QByteArray signPrehashed(const QByteArray& hash, const QByteArray& comment) const {
        const QByteArray sig = raw(hash);
        return "untrusted comment: signature from a test key\n" + ("ED" + id_ + sig).toBase64() +
               "\ntrusted comment: " + comment + "\n" + raw(sig + comment).toBase64() + "\n";
    }

    // A release file's signature: bound to its place in the program folder and its version.
    QByteArray signFor(const QByteArray& data, const QString& file, const QString& version) const {
        return sign(data, "ED", "file:" + file.toUtf8() + "\tversion:" + version.toUtf8());
    }

    // Writes path + ".minisig" for the file at path.
    bool signFile(const QString& path) const {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) return false;
        QFile out(path + ".minisig");
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(sign(in.readAll())) > 0;
    }

private:
    TestSigner(const QByteArray& seed, const QByteArray& id) : id_(id) {
        if (sodium_init() < 0) qFatal("libsodium does not start");
        publicKey_.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey_.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(publicKey_.data()),
                                 reinterpret_cast<unsigned char*>(secretKey_.data()),
                                 reinterpret_cast<const unsigned char*>(seed.constData()));
    }
    static QByteArray randomSeed() {
        if (sodium_init() < 0) qFatal("libsodium does not start");
        QByteArray s(crypto_sign_SEEDBYTES, '\0');
        randombytes_buf(s.data(), size_t(s.size()));
        return s;
    }
    static QByteArray randomId() {
        QByteArray s(8, '\0');
        randombytes_buf(s.data(), size_t(s.size()));
        return s;
    }
    QByteArray raw(const QByteArray& message) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             quint64(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey_.constData()));
        return sig;
    }

    QByteArray id_;
    QByteArray publicKey_;
    QByteArray secretKey_;
};
