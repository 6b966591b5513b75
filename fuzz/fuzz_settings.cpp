// The settings file: every key that reads survives a rewrite, in its place and spelling.
#include "FuzzSupport.h"

#include "platform/FileSettingsStore.h"

#include <QDir>
#include <QFile>

namespace {
// Writes the input as a settings file in a fresh folder, lists it through one store, sets a single
// key and lists it again through a second store. withOurKey works out the second listing from the
// first, so the other sections and keys must come back in the same order with the same text. The
// second store is a new object made after the first is gone, so it cannot answer from what the
// first one held.
const QString kApp = QStringLiteral("Fuzz");
const QString kSection = QStringLiteral("Fuzz Rewrite");
const QString kKey = QStringLiteral("Written");

using Sections = QList<QPair<QString, SettingsList>>;

QString describe(const Sections& sections) {
    QString out;
    for (const auto& [name, values] : sections) {
        out += u'[' + name + QStringLiteral("]\n");
        for (const auto& [k, v] : values)
            out += QStringLiteral("  \"%1\" = \"%2\"\n").arg(k, v);
    }
    return out;
}

// Uses the store's own equality of names, so the expected listing treats two spellings as one name
// just where the store does.
bool sameName(const QString& a, const QString& b) {
    return FileSettingsStore::Name{a} == FileSettingsStore::Name{b};
}

// What the file must hold after our key was written into what was read.
Sections withOurKey(Sections sections) {
    // Works on its own copy, so the first listing stays as read for the failure message. A section
    // [Fuzz Rewrite] with A=2 becomes A=2, Written=1; if no section has that name, a new one goes
    // last.
    for (auto& [name, values] : sections) {
        if (!sameName(name, kSection)) continue;
        for (auto& [k, v] : values)
            if (sameName(k, kKey)) {
                // The value alone changes; the key keeps its place and the spelling it was read
                // with.
                v = QStringLiteral("1");
                return sections;
            }
        values.append({kKey, QStringLiteral("1")});
        return sections;
    }
    sections.append({kSection, SettingsList{{kKey, QStringLiteral("1")}}});
    return sections;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = Fuzz::freshFolder();
    {
        // The enclosing block closes the file, which flushes what was written, before a store
        // reads it.
        QFile file(folder + u'/' + kApp + QStringLiteral(".ini"));
        if (!file.open(QIODevice::WriteOnly) || file.write(Fuzz::bytes(data, size)) != qint64(size))
            Fuzz::failed(__FILE__, __LINE__, "write", QStringLiteral("the input file could not be written"));
    }

    Sections before;
    {
        FileSettingsStore store(folder);
        const std::optional<Sections> read = store.sectionValues(kApp);
        FUZZ_CHECK(read, QStringLiteral("a file that exists is read"));
        before = *read;
        // Every key is found by its name as listed: the names' table and their comparison agree.
        for (const auto& [section, values] : before)
            for (const auto& [k, v] : values)
                FUZZ_CHECK(store.value(kApp, section, k) == v,
                           QStringLiteral("[%1] \"%2\" lists \"%3\" but reads \"%4\"")
                               .arg(section, k, v,
                                    store.value(kApp, section, k).value_or(QStringLiteral("(none)"))));
        FUZZ_CHECK(store.setValue(kApp, kSection, kKey, QStringLiteral("1")),
                   QStringLiteral("not written: ") + store.lastError());
    }
    {
        FileSettingsStore store(folder);
        const std::optional<Sections> after = store.sectionValues(kApp);
        const Sections expected = withOurKey(before);
        FUZZ_CHECK(after && *after == expected,
                   QStringLiteral("read first:\n%1rewritten:\n%2")
                       .arg(describe(before), after ? describe(*after) : QStringLiteral("(unreadable)")));
    }
    // Done after both stores are gone. A folder is made for each input, so leaving them would fill
    // the disk over a long run.
    QDir(folder).removeRecursively();
    return 0;
}
