/*
 * Keeps settings as nested lists, applications holding sections holding key and value pairs, in
 * the order they were first written. Names at each level are matched without regard to case by a
 * linear search. Writes and removals first pass through refused(), which also resets the last
 * error, while reads leave that error alone.
 */
#include "platform/MemorySettingsStore.h"

#include "platform/SettingsNames.h"

namespace {
bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The return type follows the list's constness. The pointer leads into the list, so it holds only
// until that list is next changed in size.
template <typename List, typename Name>
auto findIn(List& list, const QString& name, Name nameOf) -> decltype(&list[0]) {
    for (auto& entry : list)
        if (same(nameOf(entry), name)) return &entry;
    return nullptr;
}
} // namespace

bool MemorySettingsStore::refused(const QString& app) {
    lastError_ = writable_ ? QString() : QStringLiteral("The settings store can not be written");
    return !writable_ || !settingsApplicationNameAllowed(app);
}

MemorySettingsStore::Application* MemorySettingsStore::findApp(const QString& app) {
    return findIn(apps_, app, [](const Application& a) { return a.name; });
}

const MemorySettingsStore::Application* MemorySettingsStore::findApp(const QString& app) const {
    return const_cast<MemorySettingsStore*>(this)->findApp(app);
}

std::optional<QString> MemorySettingsStore::value(const QString& app, const QString& section,
                                                  const QString& key) const {
    // Going through list() applies the same check on the application's name.
    const auto values = list(app, section);
    if (!values) return std::nullopt;
    for (const auto& [k, v] : *values)
        if (same(k, key)) return v;
    return std::nullopt;
}

bool MemorySettingsStore::setValue(const QString& app, const QString& section, const QString& key,
                                   const QString& value) {
    // This must come before the appends below, or a refused write would leave an empty application
    // behind.
    if (refused(app)) return false;
    Application* a = findApp(app);
    if (!a) {
        apps_.append({app, {}});
        // The pointer is taken after the append, which may move the elements.
        a = &apps_.last();
    }
    Section* s = findIn(a->sections, section, [](const Section& s) { return s.name; });
    if (!s) {
        a->sections.append({section, {}});
        s = &a->sections.last();
    }
    for (auto& [k, v] : s->values)
        if (same(k, key)) {
            // Only the value changes: writing "WIDTH" over "Width" keeps the key as "Width", in
            // its old place.
            v = value;
            return true;
        }
    s->values.append({key, value});
    return true;
}

std::optional<SettingsList> MemorySettingsStore::list(const QString& app, const QString& section) const {
    if (!settingsApplicationNameAllowed(app)) return std::nullopt;
    const Application* a = findApp(app);
    if (!a) return std::nullopt;
    // A section emptied by remove() stays in memory but reads as missing; a later setValue() fills
    // it again under its first spelling.
    for (const Section& s : a->sections)
        if (same(s.name, section))
            return s.values.isEmpty() ? std::nullopt : std::optional<SettingsList>(s.values);
    return std::nullopt;
}

bool MemorySettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    if (refused(app)) return false;
    Application* a = findApp(app);
    if (!a) return false;
    for (Section& s : a->sections)
        if (same(s.name, section))
            for (qsizetype i = 0; i < s.values.size(); ++i)
                if (same(s.values[i].first, key)) {
                    s.values.removeAt(i);
                    return true;
                }
    return false;
}

bool MemorySettingsStore::removeApplication(const QString& app) {
    if (refused(app)) return false;
    for (qsizetype i = 0; i < apps_.size(); ++i)
        if (same(apps_[i].name, app)) {
            // setValue() never adds a second name differing only in case, so the first match is
            // the only one.
            apps_.removeAt(i);
            return true;
        }
    return false;
}
