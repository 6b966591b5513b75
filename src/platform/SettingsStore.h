#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

using SettingsList = QList<QPair<QString, QString>>;

// What a store did with a damaged file of its own, for the user to be told.
struct SettingsNotice {
    // Unreadable: the file was mostly junk and was set aside (keptAs is the file itself when it
    // could not be moved; writes are then refused); the keys that read are kept. Otherwise it
    // was cut short (cut) or held lines that could not be read (linesNotRead), and was copied
    // to keptAs at once; or it held only comments a rewrite drops, and was copied before its
    // first rewrite. keptAs is empty when no copy could be made (error says why).
    bool unreadable = false;
    QString file;
    QString keptAs;
    bool cut = false;
    int linesNotRead = 0;
    QString error;
    // The file was empty (0 bytes) beside other files of the program's: the store never writes
    // one, so whatever it held is lost. There is nothing to copy aside.
    bool empty = false;

    // Whether the user is told in a box: keys or lines were lost, not only comments.
    bool damaged() const { return unreadable || cut || linesNotRead > 0 || empty; }
};

// The box's text for a damaged settings file ("Settings File Not Read" or "Settings File
// Damaged"), naming the copy and how many lines were not read.
QString settingsNoticeTitle(const SettingsNotice& notice);
QString settingsNoticeText(const SettingsNotice& notice);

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
    // Whether the application's file was found empty beside the program's other files (the
    // notice "empty"): it held settings once, so this is no first run.
    virtual bool foundEmpty(const QString& app) const {
        Q_UNUSED(app);
        return false;
    }
};
