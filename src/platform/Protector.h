#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class KeyVault;

// Protects stored secrets for the current user: libsodium secretbox with a random key made on
// first use. A protected value is the upper-case hexadecimal text of nonce and ciphertext.
//
// Where the key lives: in the desktop's keyring (the vault) when one answers, so a copy of the
// settings folder alone does not give the passwords; else in "protector.key" (0600) in the
// settings folder. "protector.keyring" in the folder says that the key is in the keyring, so a
// keyring that does not answer later (locked, not yet started) is a key that cannot be read,
// never a reason to make a new one. A key file from before a keyring answered is moved into it.
class Protector {
public:
    // folder: the settings folder. vault: the keyring, or null for the key file alone.
    explicit Protector(const QString& folder, KeyVault* vault = nullptr);
    ~Protector();
    Protector(const Protector&) = delete;
    Protector& operator=(const Protector&) = delete;

    QString keyFile() const;
    QString keyringMarker() const;
    // The name of the key's entry in the keyring.
    QString vaultEntry() const;

    // The empty secret protects to the empty text. Without a usable key (none can be made or
    // read) the result is the empty text and *ok is false.
    QString protect(const QByteArray& secret, bool* ok = nullptr);
    // The secret; the empty secret for the empty text; nothing for a text that is not a
    // protected value (not hexadecimal, too short, or does not decrypt with this user's key),
    // and nothing when the key cannot be read now (keyProblem() then says why).
    std::optional<QByteArray> unprotect(const QString& text);

    // Why the last protect() or unprotect() had no key to work with; empty when it had one.
    // The keyring is asked again on the next call.
    QString keyProblem() const { return problem_; }

private:
    void loadKeys(bool create);
    bool readFileKey();
    bool createFileKey();
    void loadVaultKey();
    void moveFileKeyIntoVault();
    bool writeMarker();

    QString folder_;
    KeyVault* vault_;
    QByteArray vaultKey_;
    QByteArray fileKey_;
    QString problem_;
    bool sodiumReady_ = false;
};
