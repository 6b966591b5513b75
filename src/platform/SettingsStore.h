#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

using SettingsList = QList<QPair<QString, QString>>;

// What a store did with a damaged file of its own, for the user to be told.
struct SettingsNotice {
    // Unreadable: the file could not be read and was set aside (keptAs is the file itself when
    // it could not be moved; writes are then refused). Otherwise it held lines that could not be
    // read, and was copied to keptAs before its first rewrite.
    bool unreadable = false;
    QString file;
    QString keptAs;
};

// The per-user store of text values addressed by application, section and key.
// Names are compared without regard to case; the first spelling is kept.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored text, or nothing when the section or key does not exist.
    virtual std::optional<QString> value(const QString& app, const QString& section,
                                         const QString& key) const = 0;
    // Creates application, section and key as needed; false when the store cannot be written.
    virtual bool setValue(const QString& app, const QString& section, const QString& key,
                          const QString& value) = 0;
    // The keys in the store's order; nothing when the section is missing or holds no value.
    virtual std::optional<SettingsList> list(const QString& app, const QString& section) const = 0;
    // False when the key does not exist or the store cannot be written.
    virtual bool remove(const QString& app, const QString& section, const QString& key) = 0;
    // False when the application does not exist or cannot be removed.
    virtual bool removeApplication(const QString& app) = 0;

    // Why the last write or removal failed for want of a writable store; empty after one that
    // succeeded or found nothing to remove.
    virtual QString lastError() const { return {}; }
    // The notices since the last call, oldest first.
    virtual QList<SettingsNotice> takeNotices() { return {}; }
};
