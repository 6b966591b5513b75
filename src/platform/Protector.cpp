/*
 * Encrypts secrets into hexadecimal text, decrypts them again, and looks after the key this needs.
 * Before a value is encrypted or decrypted, loadKeys() fills vaultKey_ from the keyring and
 * fileKey_ from the key file; for protect() alone it may also make a key. The marker file steers
 * it: once that exists, a keyring that does not give the key is reported through problem_ and no
 * new key is made. A loaded key stays in its member, so later calls do not read it again, and the
 * destructor wipes both.
 */
#include "platform/Protector.h"

#include "platform/KeyVault.h"
#include "platform/PrivateFiles.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <sodium.h>
#include <unistd.h>

namespace {
constexpr qsizetype kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr qsizetype kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype kMacBytes = crypto_secretbox_MACBYTES;

// Needed before decoding, because QByteArray::fromHex() skips characters that are not hexadecimal
// and a damaged text would still decode to something. Both letter cases pass.
bool isHexText(const QString& text) {
    if (text.size() % 2 != 0) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f'))) return false;
    }
    return true;
}

auto bytes(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}
auto bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// sodium_memzero() is not optimised away, as a plain memset before a release may be. data()
// detaches a shared array, so the bytes are really zeroed only when this array is their sole
// holder.
void wipe(QByteArray& key) {
    if (!key.isEmpty()) sodium_memzero(key.data(), size_t(key.size()));
    key.clear();
}

// The box must hold at least nonce and MAC, or the size below goes negative; unprotect() checks
// that first. A key that is not loaded is empty and fails the size test, so callers need not ask.
// The MAC is verified too: a wrong key or an altered box gives nothing, not garbage.
std::optional<QByteArray> open(const QByteArray& box, const QByteArray& key) {
    if (key.size() != kKeyBytes) return std::nullopt;
    QByteArray secret(box.size() - kNonceBytes - kMacBytes, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(bytes(secret), bytes(box) + kNonceBytes, quint64(box.size() - kNonceBytes),
                                   bytes(box), bytes(key)) != 0)
        return std::nullopt;
    return secret;
}
} // namespace

Protector::Protector(const QString& folder, KeyVault* vault)
    : folder_(QDir::cleanPath(folder)), vault_(vault) {
    // sodium_init() gives 1 when the library was already initialised, so 0 and 1 both count as
    // ready.
    sodiumReady_ = sodium_init() >= 0;
}

Protector::~Protector() {
    wipe(vaultKey_);
    wipe(fileKey_);
}

QString Protector::keyFile() const {
    return folder_ + QStringLiteral("/protector.key");
}

QString Protector::keyringMarker() const {
    return folder_ + QStringLiteral("/protector.keyring");
}

QString Protector::vaultEntry() const {
    // One entry per settings folder: the demo's or a second install's key is not the user's.
    return QStringLiteral("protector key of ") + QDir(folder_).absolutePath();
}

bool Protector::readFileKey() {
    QFile file(keyFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // One byte more than a key is asked for, so that a file that is too long is noticed: with
    // 32-byte keys, a longer file reads as 33 bytes and is refused like a short one.
    QByteArray key = file.read(kKeyBytes + 1);
    if (key.size() != kKeyBytes) {
        wipe(key);
        return false;
    }
    fileKey_ = key;
    return true;
}

bool Protector::createFileKey() {
    if (!PrivateFiles::ensureFolder(folder_)) return false;
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));

    // Written whole under a name of its own, then put in place only when no key is there yet:
    // a second program making its key at the same moment never replaces the one in use.
    QByteArray suffix(8, Qt::Uninitialized);
    randombytes_buf(suffix.data(), size_t(suffix.size()));
    const QString temp = keyFile() + QStringLiteral(".new-") + QString::fromLatin1(suffix.toHex());
    QFile file(temp);
    // The bytes are flushed and synced before the rename, so the final name does not come to stand
    // for a key that is only partly on disk.
    bool written =
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
        file.write(key) == key.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    wipe(key);
    if (written) QFile::rename(temp, keyFile()); // refuses to replace an existing key
    QFile::remove(temp);
    // Read back instead of kept from memory: when another program's key was there first, the
    // rename was refused and that key is the one to use.
    return written && readFileKey();
}

// The text is for a person who opens the file; loadKeys() only asks whether the file exists.
bool Protector::writeMarker() {
    if (!PrivateFiles::ensureFolder(folder_)) return false;
    return WholeFile::write(keyringMarker(),
                            "The key of the stored passwords is in the desktop's keyring, entry \"" +
                                vaultEntry().toUtf8() + "\" of Tessaly Quillon II.\n",
                            nullptr, WholeFile::Private);
}

void Protector::loadVaultKey() {
    QByteArray key;
    QString error;
    const KeyVault::Status status =
        vault_ ? vault_->read(vaultEntry(), &key, &error) : KeyVault::Status::Unavailable;
    if (status == KeyVault::Status::Found && key.size() == kKeyBytes) {
        vaultKey_ = key;
        return;
    }
    wipe(key);
    if (status == KeyVault::Status::Found)
        problem_ = QStringLiteral("The password key in the keyring is damaged");
    else if (status == KeyVault::Status::NotFound)
        problem_ = QStringLiteral("The password key is no longer in the keyring");
    else
        problem_ = QStringLiteral("The keyring holding the password key did not answer") +
                   (error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'));
}

void Protector::moveFileKeyIntoVault() {
    QByteArray there;
    QString error;
    // Read before writing, so that a different key already under this entry is not overwritten. In
    // that case the file key stays in its file and unprotect() goes on trying it.
    const KeyVault::Status status = vault_->read(vaultEntry(), &there, &error);
    const bool stored =
        (status == KeyVault::Status::NotFound && vault_->write(vaultEntry(), fileKey_, &error)) ||
        (status == KeyVault::Status::Found && there == fileKey_);
    wipe(there);
    // The file goes only once the keyring holds the same key and the marker says so.
    if (!stored || !writeMarker()) return;
    vaultKey_ = fileKey_;
    // Both members share one buffer after the assignment, so this only lets go of it; the key
    // lives on in vaultKey_.
    fileKey_.clear();
    QFile::remove(keyFile());
}

void Protector::loadKeys(bool create) {
    problem_.clear();
    if (!sodiumReady_) {
        problem_ = QStringLiteral("The encryption library could not start");
        return;
    }
    const bool inVault = QFile::exists(keyringMarker());
    // A failed read leaves vaultKey_ empty, which is what makes the next call ask the keyring
    // again.
    if (inVault && vaultKey_.isEmpty()) loadVaultKey();
    if (fileKey_.isEmpty() && QFile::exists(keyFile())) readFileKey();
    if (!fileKey_.isEmpty() && vault_ && !inVault) moveFileKeyIntoVault();
    // Either key is enough to work with, so a key file beside a silent keyring also clears the
    // problem that loadVaultKey() noted.
    if (!vaultKey_.isEmpty() || !fileKey_.isEmpty()) {
        problem_.clear();
        return;
    }
    // A key that should be there and is not is never replaced: what it protects would be lost.
    if (!create || inVault || QFile::exists(keyFile())) {
        if (problem_.isEmpty() && QFile::exists(keyFile()))
            problem_ = QStringLiteral("The password key file \"%1\" cannot be read").arg(keyFile());
        return;
    }
    if (vault_) {
        QByteArray key(kKeyBytes, Qt::Uninitialized);
        randombytes_buf(key.data(), size_t(key.size()));
        QString error;
        QByteArray there;
        const KeyVault::Status status = vault_->read(vaultEntry(), &there, &error);
        if (status == KeyVault::Status::Found && there.size() == kKeyBytes) {
            // Left by an earlier run whose marker was lost: it may protect stored values.
            wipe(key);
            if (writeMarker()) {
                vaultKey_ = there;
                return;
            }
        } else if (status == KeyVault::Status::NotFound && vault_->write(vaultEntry(), key, &error) &&
                   writeMarker()) {
            vaultKey_ = key;
            return;
        }
        wipe(key);
        wipe(there);
    }
    // Reached without a keyring, and also when it did not answer, held a key of the wrong size,
    // refused the write, or the marker could not be written. The key then lives in the file.
    if (!createFileKey()) problem_ = QStringLiteral("No password key could be made in \"%1\"").arg(folder_);
}

QString Protector::protect(const QByteArray& secret, bool* ok) {
    if (ok) *ok = true;
    if (secret.isEmpty()) return QString();
    loadKeys(true);
    // With both keys loaded, new values go under the keyring's key; older ones under the file key
    // stay readable, as unprotect() tries both.
    const QByteArray& key = !vaultKey_.isEmpty() ? vaultKey_ : fileKey_;
    if (key.isEmpty()) {
        if (ok) *ok = false;
        return QString();
    }
    // The box is nonce, MAC, then ciphertext. With libsodium's 24 and 16 bytes, a 5-byte secret
    // makes 45 bytes, or 90 hexadecimal digits.
    QByteArray box(kNonceBytes + kMacBytes + secret.size(), Qt::Uninitialized);
    // A fresh nonce for each call: the same secret gives a different text each time, so protected
    // texts cannot be compared to see whether the secrets match.
    randombytes_buf(box.data(), size_t(kNonceBytes));
    crypto_secretbox_easy(bytes(box) + kNonceBytes, bytes(secret), quint64(secret.size()), bytes(box),
                          bytes(key));
    return QString::fromLatin1(box.toHex().toUpper());
}

std::optional<QByteArray> Protector::unprotect(const QString& text) {
    problem_.clear();
    if (text.isEmpty()) return QByteArray();
    if (!isHexText(text) || text.size() < 2 * (kNonceBytes + kMacBytes)) return std::nullopt;
    // Reading never makes a key: without one nothing was protected here.
    loadKeys(false);
    const QByteArray box = QByteArray::fromHex(text.toLatin1());
    // Each key it may have been stored under: the keyring's, and a key file kept beside it.
    for (const QByteArray* key : {&vaultKey_, &fileKey_})
        if (std::optional<QByteArray> secret = open(box, *key)) return secret;
    return std::nullopt;
}
