#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sodium.h>

// Checks detached signatures in minisign's format with libsodium (Ed25519).
//
// The public key is given in minisign's text form: the base64 line of "Ed", the 8-byte key id
// and the 32-byte key, alone or under its "untrusted comment:" line. A signature file is four
// lines: "untrusted comment: ...", base64 of the algorithm ("Ed": the data itself is signed;
// "ED": its BLAKE2b-512 hash is), the key id and the 64-byte signature, "trusted comment: ...",
// and base64 of the global signature over the signature and the trusted comment's text.
// A data file is valid only when both signatures check.
class Minisign {
public:
    enum class Result {
        Valid,
        NoKey,     // no public key was given, or it is not a key: nothing verifies
        Malformed, // the signature file is not in the format
        UnknownAlgorithm,
        WrongKey,          // signed with another key id
        BadSignature,      // the data does not match the signature
        BadTrustedComment, // the trusted comment was changed
        Unreadable,        // a file could not be read
        Legacy,            // signed the legacy way ("Ed", the data itself) where only its hash may be
    };

    // BLAKE2b-512 of data taken piece by piece, as it streams: what an "ED" signature signs.
    class Prehash {
    public:
        Prehash();
        void add(const char* data, qsizetype size);
        void add(const QByteArray& data) { add(data.constData(), data.size()); }
        // The hash of everything added; the hash starts again.
        QByteArray finish();

    private:
        crypto_generichash_state state_;
    };

    explicit Minisign(const QString& publicKey);

    // False when the key was empty or not a key.
    bool hasKey() const { return hasKey_; }
    // The key id as minisign shows it: 16 upper-case hexadecimal digits, the last byte first.
    QString keyId() const;

    // trustedComment (when given) receives the trusted comment of a valid signature. Either
    // algorithm, unless the legacy one is refused.
    enum class Legacy { Accepted, Refused };
    Result verify(const QByteArray& data, const QByteArray& signatureFile, QString* trustedComment = nullptr,
                  Legacy legacy = Legacy::Accepted) const;
    // Data known by its Prehash: only a prehashed signature can match it.
    Result verifyPrehashed(const QByteArray& hash, const QByteArray& signatureFile,
                           QString* trustedComment = nullptr) const;
    // The file against its signature file (path + ".minisig" when signaturePath is empty), read
    // in pieces, so memory stays bounded whatever its size: prehashed signatures only.
    Result verifyFile(const QString& path, const QString& signaturePath = {},
                      QString* trustedComment = nullptr) const;
    // The Prehash of a whole file read in pieces; nothing when it cannot be read.
    static std::optional<QByteArray> hashFile(const QString& path);
    // The first bytes of a signature file, as much as one can hold.
    static std::optional<QByteArray> readSignatureFile(const QString& path);

    static QString describe(Result result);

private:
    struct Signature {
        QByteArray algorithm;
        QByteArray sig;
        QByteArray global;
        QByteArray comment;
    };
    Result parse(const QByteArray& signatureFile, Signature* out) const;
    Result check(const Signature& signature, const QByteArray& message, QString* trustedComment) const;

    bool hasKey_ = false;
    QByteArray keyId_; // 8 bytes
    QByteArray key_;   // 32 bytes
};
