#pragma once

#include "platform/SettingsStore.h"

#include <QStringList>

#include <memory>

// The settings store as one INI-like UTF-8 file per application in a private folder.
// Every call reads the file afresh, so another store (or program) on the same folder is
// always seen; every write replaces the whole file atomically, mode 0600.
class FileSettingsStore : public SettingsStore {
public:
    explicit FileSettingsStore(QString folder);

    // $XDG_CONFIG_HOME/tessaly-quillon, with ~/.config when the variable is unset or relative.
    static QString defaultFolder();
    static std::unique_ptr<FileSettingsStore> atDefaultLocation();

    const QString& folder() const { return folder_; }
    // The file that holds the application: an existing one whose name matches without regard
    // to case, else the one a first write creates.
    QString fileOf(const QString& app) const;

    std::optional<QString> value(const QString& app, const QString& section,
                                 const QString& key) const override;
    bool setValue(const QString& app, const QString& section, const QString& key,
                  const QString& value) override;
    std::optional<SettingsList> list(const QString& app, const QString& section) const override;
    bool remove(const QString& app, const QString& section, const QString& key) override;
    bool removeApplication(const QString& app) override;

    // The application's sections in the file's order, empty ones included; nothing when the
    // file exists but cannot be read (or the name is refused).
    std::optional<QStringList> sections(const QString& app) const;
    // Removes a section with all its keys; false when it does not exist or cannot be written.
    bool removeSection(const QString& app, const QString& section);

private:
    struct Section {
        QString name;
        SettingsList values;
    };
    using Document = QList<Section>;

    // Nothing when the file exists but cannot be read: writing then would lose its content.
    std::optional<Document> load(const QString& path) const;
    bool save(const QString& path, const Document& doc) const;

    QString folder_;
};
