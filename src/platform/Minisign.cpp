/*
 * Verifies minisign signatures in two stages: parse() takes the signature file apart and checks
 * its form and key id, then check() does the cryptography on the data or its hash. The public
 * methods differ in where the data comes from and whether they take the legacy algorithm. The key
 * is decoded once in the constructor, and without a usable key each verification ends in NoKey.
 * Prehash supplies the hash for streamed data, whole files and in-memory data alike.
 */
#include "platform/Minisign.h"

#include <QFile>
#include <QList>
#include <algorithm>
#include <sodium.h>

namespace {
constexpr int kKeyIdBytes = 8;
// 2 + 8 + 32 = 42 bytes, which base64 writes as 56 characters; a signature is 2 + 8 + 64 = 74
// bytes, or 100 characters.
constexpr qsizetype kPublicKeyBytes = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype kSignatureBytes = 2 + kKeyIdBytes + crypto_sign_BYTES;

const QByteArray kUntrusted = "untrusted comment: ";
const QByteArray kTrusted = "trusted comment: ";

// Exactly `size` bytes from a whole base64 text; empty on anything else.
QByteArray fromBase64(const QByteArray& text, qsizetype size) {
    QByteArray out(size + 1, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium stops at a foreign character and still reports success.
    // Comparing end with the text's end refuses such a tail, and comparing the length refuses a
    // text that decodes to fewer or more bytes.
    if (text.isEmpty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), text.constData(),
                          size_t(text.size()), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.constData() + text.size() || qsizetype(length) != size)
        return {};
    out.truncate(size);
    return out;
}

// Lines without their CR LF or LF; trailing empty lines dropped.
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    // A file ending in a newline splits into one empty part too many, and parse() insists on four
    // lines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// No length is passed for the signature or the key, so callers must bring exactly 64 and 32 bytes;
// parse() and the constructor see to that.
bool checks(const QByteArray& signature, const QByteArray& message, const QByteArray& key) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}
} // namespace

Minisign::Minisign(const QString& publicKey) {
    // sodium_init() returns 1 when it has already run, so only a negative value is a failure. Each
    // early return here leaves hasKey_ false.
    if (sodium_init() < 0) return;
    QList<QByteArray> lines = linesOf(publicKey.trimmed().toUtf8());
    if (lines.size() == 2 && lines.first().startsWith(kUntrusted)) lines.removeFirst();
    if (lines.size() != 1) return;
    const QByteArray raw = fromBase64(lines.first().trimmed(), kPublicKeyBytes);
    // This also catches a failed decoding, which gives an empty array. In the 42 bytes the key id
    // takes 2 to 9 and the key 10 to 41.
    if (!raw.startsWith("Ed")) return;
    keyId_ = raw.mid(2, kKeyIdBytes);
    key_ = raw.mid(2 + kKeyIdBytes);
    hasKey_ = true;
}

QString Minisign::keyId() const {
    // Stored bytes 01 02 03 04 05 06 07 08 are shown as "0807060504030201".
    QByteArray reversed = keyId_;
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

Minisign::Prehash::Prehash() {
    // A constructor has no result to report the failure with, and hashing must not go on without
    // the library.
    if (sodium_init() < 0) qFatal("libsodium does not start");
    crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void Minisign::Prehash::add(const char* data, qsizetype size) {
    if (size > 0)
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(data), quint64(size));
}

QByteArray Minisign::Prehash::finish() {
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state_, reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()));
    // A finished state cannot take more data, so it is set up anew for the next hash.
    crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
    return hash;
}

// Valid here means only that the form and key id fit; no signature has been checked until check()
// runs. Use out only after Valid, since other results may leave it partly filled.
Minisign::Result Minisign::parse(const QByteArray& signatureFile, Signature* out) const {
    if (!hasKey_) return Result::NoKey;
    const QList<QByteArray> lines = linesOf(signatureFile);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrusted) || !lines[2].startsWith(kTrusted))
        return Result::Malformed;
    const QByteArray signature = fromBase64(lines[1], kSignatureBytes);
    const QByteArray global = fromBase64(lines[3], crypto_sign_BYTES);
    if (signature.isEmpty() || global.isEmpty()) return Result::Malformed;
    out->algorithm = signature.left(2);
    // The two names differ only in the case of the second letter, so this comparison must stay
    // case-sensitive.
    if (out->algorithm != "Ed" && out->algorithm != "ED") return Result::UnknownAlgorithm;
    // The id merely says which key was used. Testing it first lets a file signed with another key
    // be told from a changed one.
    if (signature.mid(2, kKeyIdBytes) != keyId_) return Result::WrongKey;
    out->sig = signature.mid(2 + kKeyIdBytes);
    out->global = global;
    out->comment = lines[2].mid(kTrusted.size());
    return Result::Valid;
}

Minisign::Result Minisign::check(const Signature& signature, const QByteArray& message,
                                 QString* trustedComment) const {
    if (!checks(signature.sig, message, key_)) return Result::BadSignature;
    // The global signature covers the 64 signature bytes followed by the comment's text, which
    // ties the comment to this signature. The comment is handed out only after both checks pass.
    if (!checks(signature.global, signature.sig + signature.comment, key_)) return Result::BadTrustedComment;
    if (trustedComment) *trustedComment = QString::fromUtf8(signature.comment);
    return Result::Valid;
}

Minisign::Result Minisign::verify(const QByteArray& data, const QByteArray& signatureFile,
                                  QString* trustedComment, Legacy legacy) const {
    Signature signature;
    if (const Result parsed = parse(signatureFile, &signature); parsed != Result::Valid) return parsed;
    if (signature.algorithm == "Ed") {
        if (legacy == Legacy::Refused) return Result::Legacy;
        return check(signature, data, trustedComment);
    }
    // parse() lets only "Ed" and "ED" through, so this is "ED", whose signature covers the 64-byte
    // hash.
    Prehash hash;
    hash.add(data);
    return check(signature, hash.finish(), trustedComment);
}

Minisign::Result Minisign::verifyPrehashed(const QByteArray& hash, const QByteArray& signatureFile,
                                           QString* trustedComment) const {
    Signature signature;
    if (const Result parsed = parse(signatureFile, &signature); parsed != Result::Valid) return parsed;
    // A legacy signature covers the data itself, which cannot be checked from its hash.
    if (signature.algorithm != "ED") return Result::Legacy;
    return check(signature, hash, trustedComment);
}

std::optional<QByteArray> Minisign::hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    Prehash hash;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        // A read error gives nothing, not the hash of the part read so far. Otherwise only the
        // first n bytes of the buffer count, as the rest may be left from an earlier piece.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        hash.add(piece.constData(), qsizetype(n));
    }
    return hash.finish();
}

std::optional<QByteArray> Minisign::readSignatureFile(const QString& path) {
    QFile signature(path);
    if (!signature.open(QIODevice::ReadOnly)) return std::nullopt;
    // A signature file is a few hundred bytes; anything much larger is not one.
    return signature.read(64 * 1024);
}

Minisign::Result Minisign::verifyFile(const QString& path, const QString& signaturePath,
                                      QString* trustedComment) const {
    // Asked before any file is opened, so a missing key is reported as NoKey even when the
    // signature file is missing too.
    if (!hasKey_) return Result::NoKey;
    const std::optional<QByteArray> signature =
        readSignatureFile(signaturePath.isEmpty() ? path + ".minisig" : signaturePath);
    if (!signature) return Result::Unreadable;
    // The signature first: a legacy one is refused before the file is read.
    Signature parsed;
    if (const Result result = parse(*signature, &parsed); result != Result::Valid) return result;
    if (parsed.algorithm != "ED") return Result::Legacy;
    const std::optional<QByteArray> hash = hashFile(path);
    if (!hash) return Result::Unreadable;
    return check(parsed, *hash, trustedComment);
}

// Each result has its own sentence; the empty text is left for a value outside the enumeration.
QString Minisign::describe(Result result) {
    switch (result) {
    case Result::Valid:
        return QStringLiteral("The signature is valid.");
    case Result::NoKey:
        return QStringLiteral("No public key to verify signatures with.");
    case Result::Malformed:
        return QStringLiteral("The signature file is damaged.");
    case Result::UnknownAlgorithm:
        return QStringLiteral("The signature uses an unknown algorithm.");
    case Result::WrongKey:
        return QStringLiteral("The file is signed with another key.");
    case Result::BadSignature:
        return QStringLiteral("The file does not match its signature.");
    case Result::BadTrustedComment:
        return QStringLiteral("The signature's trusted comment was changed.");
    case Result::Unreadable:
        return QStringLiteral("The file or its signature could not be read.");
    case Result::Legacy:
        return QStringLiteral("It is signed the legacy way, not prehashed: sign it with minisign's default.");
    }
    return {};
}
