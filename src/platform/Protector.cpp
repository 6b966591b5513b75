#include "platform/Protector.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <sodium.h>
#include <unistd.h>

namespace {
constexpr qsizetype kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr qsizetype kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr qsizetype kMacBytes = crypto_secretbox_MACBYTES;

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
} // namespace

Protector::Protector(QString folder) : folder_(QDir::cleanPath(std::move(folder))) {
    sodiumReady_ = sodium_init() >= 0;
}

Protector::~Protector() {
    if (!key_.isEmpty()) sodium_memzero(key_.data(), size_t(key_.size()));
}

QString Protector::keyFile() const {
    return folder_ + QStringLiteral("/protector.key");
}

bool Protector::readKey() {
    QFile file(keyFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray key = file.read(kKeyBytes + 1);
    if (key.size() != kKeyBytes) {
        sodium_memzero(key.data(), size_t(key.size()));
        return false;
    }
    key_ = key;
    return true;
}

bool Protector::createKey() {
    if (!PrivateFiles::ensureFolder(folder_)) return false;
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));

    // Written whole under a name of its own, then put in place only when no key is there yet:
    // a second program making its key at the same moment never replaces the one in use.
    QByteArray suffix(8, Qt::Uninitialized);
    randombytes_buf(suffix.data(), size_t(suffix.size()));
    const QString temp = keyFile() + QStringLiteral(".new-") + QString::fromLatin1(suffix.toHex());
    QFile file(temp);
    bool written =
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
        file.write(key) == key.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    sodium_memzero(key.data(), size_t(key.size()));
    if (written) QFile::rename(temp, keyFile()); // refuses to replace an existing key
    QFile::remove(temp);
    return written && readKey();
}

bool Protector::haveKey(bool create) {
    if (!sodiumReady_) return false;
    if (!key_.isEmpty()) return true;
    if (readKey()) return true;
    return create && !QFile::exists(keyFile()) && createKey();
}

QString Protector::protect(const QByteArray& secret, bool* ok) {
    if (ok) *ok = true;
    if (secret.isEmpty()) return QString();
    if (!haveKey(true)) {
        if (ok) *ok = false;
        return QString();
    }
    QByteArray box(kNonceBytes + kMacBytes + secret.size(), Qt::Uninitialized);
    randombytes_buf(box.data(), size_t(kNonceBytes));
    crypto_secretbox_easy(bytes(box) + kNonceBytes, bytes(secret), quint64(secret.size()), bytes(box),
                          bytes(key_));
    return QString::fromLatin1(box.toHex().toUpper());
}

std::optional<QByteArray> Protector::unprotect(const QString& text) {
    if (text.isEmpty()) return QByteArray();
    if (!isHexText(text) || text.size() < 2 * (kNonceBytes + kMacBytes)) return std::nullopt;
    // Reading never makes a key: without one nothing was protected here.
    if (!haveKey(false)) return std::nullopt;
    const QByteArray box = QByteArray::fromHex(text.toLatin1());
    QByteArray secret(box.size() - kNonceBytes - kMacBytes, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(bytes(secret), bytes(box) + kNonceBytes, quint64(box.size() - kNonceBytes),
                                   bytes(box), bytes(key_)) != 0)
        return std::nullopt;
    return secret;
}
