/*
 * Keeps keys by name in a hash that a test can fill or inspect directly. One switch makes reading,
 * writing and removing fail alike, with an error text and the entries left untouched.
 */
#pragma once

#include "platform/KeyVault.h"

#include <QHash>

// A keyring in memory: it answers, or not (locked, no Secret Service), as the test says.
class FakeKeyVault : public KeyVault {
public:
    Status read(const QString& name, QByteArray* key, QString* error) override {
        // Counted before the switch is checked, so refused reads count too.
        ++reads;
        if (!answers) {
            if (error) *error = QStringLiteral("The keyring is locked");
            return Status::Unavailable;
        }
        // A missing name sets neither key nor error, unlike a locked keyring.
        if (!entries.contains(name)) return Status::NotFound;
        *key = entries.value(name);
        return Status::Found;
    }
    bool write(const QString& name, const QByteArray& key, QString* error) override {
        if (!answers) {
            if (error) *error = QStringLiteral("The keyring is locked");
            return false;
        }
        entries.insert(name, key);
        return true;
    }

    bool remove(const QString& name, QString* error) override {
        if (!answers) {
            if (error) *error = QStringLiteral("The keyring is locked");
            return false;
        }
        // Removing a name that has no entry succeeds as well.
        entries.remove(name);
        return true;
    }

    bool answers = true;
    QHash<QString, QByteArray> entries;
    int reads = 0;
};
