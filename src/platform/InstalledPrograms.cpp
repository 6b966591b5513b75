/*
 * Finds the per-user places that record installed programs and reads and edits the list kept
 * there. The data and cache roots are fixed at construction, taken from the environment or passed
 * in, and the other paths are built from them. The list goes through one settings store rooted in
 * the data folder, where a section is a program and its name is the key name that also names the
 * cache file.
 */
#include "platform/InstalledPrograms.h"

#include "platform/SettingsNames.h"

#include <QDir>

namespace {
QString xdgFolder(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    // A relative path would depend on the current directory, so it gets the fallback: "data" gives
    // ~/.local/share for XDG_DATA_HOME.
    if (value.isEmpty() || QDir::isRelativePath(value)) return QDir::homePath() + fallback;
    return value;
}
} // namespace

InstalledPrograms InstalledPrograms::fromEnvironment() {
    return InstalledPrograms(xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")),
                             xdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache")));
}

// list_ is built from dataHome_, so dataHome_ must stay declared before it in the class. Cleaning
// drops a trailing slash, so "/srv/data/" gives "/srv/data/tessaly-quillon".
InstalledPrograms::InstalledPrograms(const QString& dataHome, const QString& cacheHome)
    : dataHome_(QDir::cleanPath(dataHome)), cacheHome_(QDir::cleanPath(cacheHome)),
      list_(dataHome_ + QStringLiteral("/tessaly-quillon")) {}

QString InstalledPrograms::folder() const {
    return list_.folder();
}

QString InstalledPrograms::listFile() const {
    return list_.fileOf(kListName);
}

QString InstalledPrograms::kitFolder() const {
    return folder() + QStringLiteral("/setup-kit");
}

QString InstalledPrograms::kitUninstaller() const {
    return kitFolder() + QStringLiteral("/ST6UNST");
}

QString InstalledPrograms::cacheFolder() const {
    return cacheHome_ + QStringLiteral("/tessaly-quillon/installed");
}

QString InstalledPrograms::cacheEntry(const QString& keyName) const {
    // The same check as a settings application's name: the key name becomes a file name.
    if (!settingsApplicationNameAllowed(keyName)) return {};
    return cacheFolder() + u'/' + keyName;
}

QStringList InstalledPrograms::keyNames() const {
    return list_.sections(kListName).value_or(QStringList{});
}

std::optional<QString> InstalledPrograms::Entry::value(const QString& valueName) const {
    // The first match in stored order wins, whatever its case.
    for (const auto& [name, value] : values)
        if (name.compare(valueName, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

QList<InstalledPrograms::Entry> InstalledPrograms::entries() const {
    QList<Entry> all;
    // One call brings the sections with their values, so names and values come from the same
    // reading.
    const auto sections = list_.sectionValues(kListName);
    if (!sections) return all;
    all.reserve(sections->size());
    for (const auto& [keyName, values] : *sections)
        all.append({keyName, values});
    return all;
}

std::optional<QString> InstalledPrograms::value(const QString& keyName, const QString& valueName) const {
    return list_.value(kListName, keyName, valueName);
}

bool InstalledPrograms::setValue(const QString& keyName, const QString& valueName, const QString& value) {
    return list_.setValue(kListName, keyName, valueName, value);
}

bool InstalledPrograms::removeProgram(const QString& keyName) {
    return list_.removeSection(kListName, keyName);
}
