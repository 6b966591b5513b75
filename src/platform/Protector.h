#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Protects stored secrets for the current user: libsodium secretbox with a random key kept
// in a file of the user's own (0600) beside the settings, made on first use. A protected
// value is the upper-case hexadecimal text of nonce and ciphertext.
class Protector {
public:
    // The key file is "protector.key" in this folder (the settings folder).
    explicit Protector(QString folder);
    ~Protector();
    Protector(const Protector&) = delete;
    Protector& operator=(const Protector&) = delete;

    QString keyFile() const;

    // The empty secret protects to the empty text. Without a usable key (the file cannot be
    // made or read) the result is the empty text and *ok is false.
    QString protect(const QByteArray& secret, bool* ok = nullptr);
    // The secret; the empty secret for the empty text; nothing for a text that is not a
    // protected value (not hexadecimal, too short, or does not decrypt with this user's key).
    std::optional<QByteArray> unprotect(const QString& text);

private:
    bool haveKey(bool create);
    bool readKey();
    bool createKey();

    QString folder_;
    QByteArray key_;
    bool sodiumReady_ = false;
};
