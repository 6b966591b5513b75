#include "platform/FileSettingsStore.h"

#include "platform/Cp1252.h"
#include "platform/PrivateFiles.h"
#include "platform/SettingsNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// File layout:
//   [Section]
//   key=value
// Names escape "\", "=", "[", "]", ";", "#", control characters and blanks at either end;
// values escape "\", control characters and blanks at either end. Raw blanks around names
// and values are ignored on reading, so a hand-edited "key = value" still reads.

namespace {
constexpr QLatin1String kSuffix(".ini");

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void appendHex(QString& out, char16_t c) {
    out += u"\\x";
    out += QString::number(int(c), 16).toUpper().rightJustified(2, u'0');
}

QString escape(const QString& text, bool isName) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool atEdge = i == 0 || i == text.size() - 1;
        switch (c) {
        case u'\\':
            out += u"\\\\";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7f || (c == u' ' && atEdge) ||
            (isName && (c == u'=' || c == u'[' || c == u']' || c == u';' || c == u'#')))
            appendHex(out, c);
        else
            out += QChar(c);
    }
    return out;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

QString unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[i + 1];
        if (n == u'\\') {
            out += u'\\';
            ++i;
        } else if (n == u'n') {
            out += u'\n';
            ++i;
        } else if (n == u'r') {
            out += u'\r';
            ++i;
        } else if (n == u't') {
            out += u'\t';
            ++i;
        } else if (n == u'x' && i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 &&
                   hexDigit(text[i + 3]) >= 0) {
            out += QChar(char16_t(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
            i += 3;
        } else {
            out += c; // not an escape we write: keep it as it stands
        }
    }
    return out;
}

QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

template <typename List, typename NameOf>
auto findIn(List& list, const QString& name, NameOf nameOf) -> decltype(&list[0]) {
    for (auto& entry : list)
        if (same(nameOf(entry), name)) return &entry;
    return nullptr;
}
} // namespace

FileSettingsStore::FileSettingsStore(QString folder) : folder_(QDir::cleanPath(std::move(folder))) {}

QString FileSettingsStore::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tessaly-quillon");
}

std::unique_ptr<FileSettingsStore> FileSettingsStore::atDefaultLocation() {
    return std::make_unique<FileSettingsStore>(defaultFolder());
}

QString FileSettingsStore::fileOf(const QString& app) const {
    const QString exact = folder_ + u'/' + app + kSuffix;
    if (QFileInfo::exists(exact)) return exact;
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        if (name.endsWith(kSuffix) && same(name.chopped(kSuffix.size()), app)) return folder_ + u'/' + name;
    return exact;
}

std::optional<FileSettingsStore::Document> FileSettingsStore::load(const QString& path) const {
    Document doc;
    QFile file(path);
    if (!file.exists()) return doc;
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = Cp1252::decodeUtf8OrCp1252(file.readAll());
    if (file.error() != QFileDevice::NoError) return std::nullopt;

    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = trimBlanks(line.endsWith(u'\r') ? line.chopped(1) : line);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) {
                current = nullptr;
                continue;
            }
            const QString name = unescape(trimBlanks(line.mid(1, close - 1)));
            current = findIn(doc, name, [](const Section& s) { return s.name; });
            if (!current) {
                doc.append({name, {}});
                current = &doc.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !current) continue;
        const QString key = unescape(trimBlanks(line.left(eq)));
        const QString value = unescape(trimBlanks(line.mid(eq + 1)));
        auto* entry = findIn(current->values, key, [](const auto& kv) { return kv.first; });
        if (entry)
            entry->second = value;
        else
            current->values.append({key, value});
    }
    return doc;
}

bool FileSettingsStore::save(const QString& path, const Document& doc) const {
    if (!PrivateFiles::ensureFolder(folder_)) return false;
    QString text;
    for (const Section& s : doc) {
        text += u'[' + escape(s.name, true) + QLatin1String("]\n");
        for (const auto& [k, v] : s.values)
            text += escape(k, true) + u'=' + escape(v, false) + u'\n';
        text += u'\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Passwords live here: the file is the owner's alone from its first byte.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> FileSettingsStore::value(const QString& app, const QString& section,
                                                const QString& key) const {
    const auto values = list(app, section);
    if (!values) return std::nullopt;
    for (const auto& [k, v] : *values)
        if (same(k, key)) return v;
    return std::nullopt;
}

bool FileSettingsStore::setValue(const QString& app, const QString& section, const QString& key,
                                 const QString& value) {
    if (!settingsApplicationNameAllowed(app)) return false;
    const QString path = fileOf(app);
    auto doc = load(path);
    if (!doc) return false;
    Section* s = findIn(*doc, section, [](const Section& s) { return s.name; });
    if (!s) {
        doc->append({section, {}});
        s = &doc->last();
    }
    auto* entry = findIn(s->values, key, [](const auto& kv) { return kv.first; });
    if (entry) {
        if (entry->second == value && QFileInfo::exists(path)) return true;
        entry->second = value;
    } else {
        s->values.append({key, value});
    }
    return save(path, *doc);
}

std::optional<SettingsList> FileSettingsStore::list(const QString& app, const QString& section) const {
    if (!settingsApplicationNameAllowed(app)) return std::nullopt;
    const auto doc = load(fileOf(app));
    if (!doc) return std::nullopt;
    for (const Section& s : *doc)
        if (same(s.name, section))
            return s.values.isEmpty() ? std::nullopt : std::optional<SettingsList>(s.values);
    return std::nullopt;
}

bool FileSettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    if (!settingsApplicationNameAllowed(app)) return false;
    const QString path = fileOf(app);
    auto doc = load(path);
    if (!doc) return false;
    Section* s = findIn(*doc, section, [](const Section& s) { return s.name; });
    if (!s) return false;
    for (qsizetype i = 0; i < s->values.size(); ++i)
        if (same(s->values[i].first, key)) {
            s->values.removeAt(i);
            return save(path, *doc);
        }
    return false;
}

bool FileSettingsStore::removeApplication(const QString& app) {
    if (!settingsApplicationNameAllowed(app)) return false;
    const QString path = fileOf(app);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    return QFile::remove(path);
}

std::optional<QStringList> FileSettingsStore::sections(const QString& app) const {
    if (!settingsApplicationNameAllowed(app)) return std::nullopt;
    const auto doc = load(fileOf(app));
    if (!doc) return std::nullopt;
    QStringList names;
    for (const Section& s : *doc)
        names.append(s.name);
    return names;
}

bool FileSettingsStore::removeSection(const QString& app, const QString& section) {
    if (!settingsApplicationNameAllowed(app)) return false;
    const QString path = fileOf(app);
    auto doc = load(path);
    if (!doc) return false;
    for (qsizetype i = 0; i < doc->size(); ++i)
        if (same((*doc)[i].name, section)) {
            doc->removeAt(i);
            return save(path, *doc);
        }
    return false;
}
