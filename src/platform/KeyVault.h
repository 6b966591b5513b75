#pragma once

#include <QByteArray>
#include <QString>

// A store for one secret key outside the settings folder: the desktop's Secret Service in the
// program, a fake in tests.
class KeyVault {
public:
    enum class Status {
        Found,       // the key was read
        NotFound,    // the vault answers and holds no key of this name
        Unavailable, // no vault answers, or it refused (locked, access denied)
    };

    virtual ~KeyVault() = default;
    virtual Status read(const QString& name, QByteArray* key, QString* error) = 0;
    virtual bool write(const QString& name, const QByteArray& key, QString* error) = 0;
    // Deletes the entry; true when it is gone (or was never there).
    virtual bool remove(const QString& name, QString* error) = 0;
};
