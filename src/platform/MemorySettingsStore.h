#pragma once

#include "platform/SettingsStore.h"

#include <QMap>

// A settings store held in memory only, with the file store's rules on names.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<QString> value(const QString& app, const QString& section,
                                 const QString& key) const override;
    bool setValue(const QString& app, const QString& section, const QString& key,
                  const QString& value) override;
    std::optional<SettingsList> list(const QString& app, const QString& section) const override;
    bool remove(const QString& app, const QString& section, const QString& key) override;
    bool removeApplication(const QString& app) override;

    // A store that cannot be written, for the callers' failure paths: writes and removals
    // fail and change nothing.
    void setWritable(bool writable) { writable_ = writable; }
    QString lastError() const override { return lastError_; }

private:
    struct Section {
        QString name;
        SettingsList values;
    };
    struct Application {
        QString name;
        QList<Section> sections;
    };
    // Sets lastError_ for the write about to be made; true when it must not be made.
    bool refused(const QString& app);
    Application* findApp(const QString& app);
    const Application* findApp(const QString& app) const;

    QList<Application> apps_;
    bool writable_ = true;
    QString lastError_;
};
