#include "platform/FileSettingsStore.h"

#include "platform/Cp1252.h"
#include "platform/PrivateFiles.h"
#include "platform/SettingsNames.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// File layout:
//   [Section]
//   key=value
// Names escape "\", "=", "[", "]", ";", "#", control characters and blanks at either end;
// values escape "\", control characters and blanks at either end. Raw blanks around names
// and values are ignored on reading, so a hand-edited "key = value" still reads.

namespace {
constexpr QLatin1String kSuffix(".ini");

void appendHex(QString& out, char16_t c) {
    out += u"\\x";
    out += QString::number(int(c), 16).toUpper().rightJustified(2, u'0');
}

bool needsEscape(char16_t c, bool atEdge, bool isName) {
    return c == u'\\' || c < 0x20 || c == 0x7f || (c == u' ' && atEdge) ||
           (isName && (c == u'=' || c == u'[' || c == u']' || c == u';' || c == u'#'));
}

void appendEscaped(QString& out, const QString& text, bool isName) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !needsEscape(text[i].unicode(), i == 0 || i == n - 1, isName))
        ++i;
    if (i == n) {
        out += text;
        return;
    }
    out += QStringView(text).left(i);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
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
        if (needsEscape(c, i == 0 || i == n - 1, isName))
            appendHex(out, c);
        else
            out += QChar(c);
    }
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

QString unescape(QStringView text) {
    if (!text.contains(u'\\')) return text.toString();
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

// The writer escapes every control character, so a line holding one was not written by it.
bool holdsControl(QStringView s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7f) return true;
    }
    return false;
}

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileSettingsStore::Stamp stampOf(const struct stat& st) {
    FileSettingsStore::Stamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = nanoseconds(st.st_mtim);
    s.changedNs = nanoseconds(st.st_ctim);
    return s;
}

// The clock the file system stamps files with, less a margin for its granularity.
qint64 settledBeforeNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now) - 50'000'000;
}

FileSettingsStore::Stamp stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return stampOf(st);
}

// The lines without their line ends, as views into text, which holds them: no line is copied.
// A file the store wrote is UTF-8 throughout; an older or damaged one is decoded line by line, so
// a line cut inside a character or a blob of junk does not turn the file's other lines into the
// Windows code page.
QList<QStringView> linesOf(const QByteArray& bytes, QString& text) {
    const auto withoutCr = [](QStringView line) { return line.endsWith(u'\r') ? line.chopped(1) : line; };
    QList<QStringView> lines;
    text = QString::fromUtf8(bytes);
    if (!text.contains(QChar::ReplacementCharacter)) {
        for (QStringView line : QStringView(text).split(u'\n'))
            lines.append(withoutCr(line));
        return lines;
    }
    text.clear();
    QList<QPair<qsizetype, qsizetype>> spans;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString decoded = Cp1252::decodeUtf8OrCp1252(line);
        spans.append({text.size(), decoded.size()});
        text += decoded;
    }
    for (const auto& [at, size] : spans)
        lines.append(withoutCr(QStringView(text).mid(at, size)));
    return lines;
}

} // namespace

const QString FileSettingsStore::kOpeningLine = QStringLiteral("; Tessaly Quillon II settings, format 1");
const QString FileSettingsStore::kClosingLine = QStringLiteral("; end of settings");

QString settingsNoticeTitle(const SettingsNotice& n) {
    return n.unreadable ? QStringLiteral("Settings File Not Read") : QStringLiteral("Settings File Damaged");
}

QString settingsNoticeText(const SettingsNotice& n) {
    const QString kept = QDir::toNativeSeparators(n.keptAs);
    if (n.empty)
        return QStringLiteral("The Settings File Was Empty! The Settings It Held, The Users And Their Stored "
                              "Passwords Among Them, Are Lost; There Was Nothing To Copy Aside. The Program "
                              "Starts On Its Defaults: Please Enter Your Users Again In Setup.\r\n\r\n") +
               QDir::toNativeSeparators(n.file);
    if (n.unreadable) return QStringLiteral("The Settings File Could Not Be Read! It Was Kept As ") + kept;
    QString text = n.cut ? QStringLiteral("The Settings File Was Cut Short! ")
                         : QStringLiteral("The Settings File Was Damaged! ");
    text += n.linesNotRead == 1 ? QStringLiteral("1 Line Could Not Be Read")
                                : QStringLiteral("%1 Lines Could Not Be Read").arg(n.linesNotRead);
    text += QStringLiteral("; Every Setting It Still Holds Was Kept.\r\n\r\n");
    text += n.keptAs.isEmpty() ? QStringLiteral("No Copy Could Be Kept - ") + n.error
                               : QStringLiteral("A Copy Was Kept As ") + kept;
    return text;
}

struct FileSettingsStore::OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

size_t qHash(const FileSettingsStore::Name& name, size_t seed) noexcept {
    // The folding compare() uses, one code point at a time, so equal names hash alike; then Qt's
    // own hash of the folded text: names that differ in a last digit or two ("Other1", "Other2")
    // must not land side by side, where the table's probes would walk through all of them.
    const QString& t = name.text;
    // Hashed a piece at a time, each piece's hash the seed of the next.
    char32_t piece[32];
    size_t n = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        char32_t c = t[i].unicode();
        if (c < 0x80) {
            piece[n++] = c >= U'A' && c <= U'Z' ? c + 32 : c;
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(t[i], t[i + 1]);
                ++i;
            }
            piece[n++] = QChar::toCaseFolded(c);
        }
        if (n == std::size(piece)) {
            seed = qHashBits(piece, sizeof piece, seed);
            n = 0;
        }
    }
    return qHashBits(piece, n * sizeof(char32_t), seed);
}

const FileSettingsStore::Section* FileSettingsStore::Document::find(const QString& name) const {
    const auto it = index.constFind(Name{name});
    return it == index.cend() ? nullptr : &sections[*it];
}

FileSettingsStore::Section* FileSettingsStore::Document::find(const QString& name) {
    const auto it = index.constFind(Name{name});
    return it == index.cend() ? nullptr : &sections[*it];
}

FileSettingsStore::Section& FileSettingsStore::Document::findOrAdd(const QString& name) {
    const auto it = index.constFind(Name{name});
    if (it != index.cend()) return sections[*it];
    index.insert(Name{name}, sections.size());
    sections.append({name, {}, {}, {}});
    return sections.last();
}

namespace {
// Up to this many keys a section is searched in order.
constexpr qsizetype kKeysWithoutIndex = 8;
} // namespace

qsizetype FileSettingsStore::Section::find(const QString& key) const {
    if (values.size() <= kKeysWithoutIndex) {
        for (qsizetype i = 0; i < values.size(); ++i)
            if (Name{values[i].first} == Name{key}) return i;
        return -1;
    }
    return index.value(Name{key}, -1);
}

void FileSettingsStore::Section::set(const QString& key, const QString& value) {
    if (const qsizetype at = find(key); at >= 0) {
        values[at].second = value;
        return;
    }
    values.append({key, value});
    if (values.size() > kKeysWithoutIndex + 1)
        index.insert(Name{key}, values.size() - 1);
    else
        reindex();
}

void FileSettingsStore::Section::removeAt(qsizetype at) {
    values.removeAt(at);
    reindex();
}

void FileSettingsStore::Section::reindex() {
    index.clear();
    if (values.size() > kKeysWithoutIndex)
        for (qsizetype i = 0; i < values.size(); ++i)
            index.insert(Name{values[i].first}, i);
}

FileSettingsStore::FileSettingsStore(const QString& folder) : folder_(QDir::cleanPath(folder)) {}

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
        if (name.endsWith(kSuffix) && Name{name.chopped(kSuffix.size())} == Name{app})
            return folder_ + u'/' + name;
    return exact;
}

FileSettingsStore::Entry* FileSettingsStore::entryFor(const QString& app) const {
    if (!settingsApplicationNameAllowed(app)) return nullptr;
    auto it = entries_.find(Name{app});
    if (it == entries_.end()) {
        it = entries_.insert(Name{app}, Entry{});
        it->folder = stampOf(folder_);
        it->path = fileOf(app);
        // Copies that writes of an earlier run left behind when it was killed: they may hold
        // the passwords.
        WholeFile::removeStaleTemporaries(folder_, QStringList{QFileInfo(it->path).fileName()});
        load(*it);
        return &*it;
    }
    Entry& e = *it;
    if (e.open && !e.racy) {
        struct stat st {};
        if (::fstat(e.open->fd, &st) == 0 && st.st_nlink > 0 && stampOf(st) == e.file) return &e;
    }
    const Stamp now = stampOf(e.path);
    if (now.exists) {
        if (now != e.file || e.racy) load(e);
        return &e;
    }
    const Stamp folder = stampOf(folder_);
    // Still missing, and nothing came into the folder under another spelling of the name.
    if (!e.file.exists && e.failure.isEmpty() && folder == e.folder) return &e;
    e.folder = folder;
    e.path = fileOf(app);
    load(e);
    return &e;
}

void FileSettingsStore::load(Entry& e) const {
    e.doc = {};
    e.failure.clear();
    e.dropsLines = false;
    e.racy = false;
    e.open.reset();
    const qint64 settledBefore = settledBeforeNs();
    auto fail = [&](const QString& why) {
        e.failure = QStringLiteral("The settings file \"%1\" could not be read: %2")
                        .arg(QDir::toNativeSeparators(e.path), why);
    };
    const int fd = ::open(QFile::encodeName(e.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        e.file = stampOf(e.path);
        if (e.file.exists) fail(QString::fromLocal8Bit(std::strerror(err)));
        return;
    }
    auto open = std::make_shared<const OpenFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        e.file = {};
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    e.file = stampOf(st);
    if (S_ISDIR(st.st_mode)) {
        e.failure = WholeFile::failureReason(e.path, QString());
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        fail(file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString());
        return;
    }
    file.close();
    e.open = std::move(open);
    e.racy = e.file.modifiedNs >= settledBefore;
    ++parses_;
    if (bytes.isEmpty()) {
        // Only a first run has no settings; a 0-byte file beside what the program keeps there
        // lost them. Told once a run.
        if (heldOthers(e.path) && !toldEmpty_.contains(e.path)) {
            toldEmpty_.insert(e.path);
            SettingsNotice notice;
            notice.file = e.path;
            notice.empty = true;
            notices_.append(notice);
        }
        return;
    }
    QString text;
    const QList<QStringView> lines = linesOf(bytes, text);
    // A file the store wrote opens with the format line and ends with the closing line: one
    // with the first and not the second was cut short, and its last line may be cut too. Lines
    // after the closing line (a hand edit) read as any other.
    qsizetype first = 0;
    while (first < lines.size() && trimBlanks(lines[first]).isEmpty())
        ++first;
    const bool formatted = first < lines.size() && trimBlanks(lines[first]) == kOpeningLine;
    bool closed = false;
    // The last line of a cut file is whole only when a line end follows it.
    const bool lastLineWhole = bytes.endsWith('\n');

    // Lines that are neither section headers nor key=value lines count against the file; a
    // key=value line before any section, or after a broken header, is not loaded.
    qsizetype nonBlank = 0, headers = 0, keyLines = 0, loaded = 0, comments = 0;
    // Lines read only in part, whose rest a rewrite drops: text after a header on its line, a
    // key's value given again by a later line.
    qsizetype partly = 0;
    qsizetype cutLine = -1;
    if (formatted) {
        qsizetype last = lines.size() - 1;
        while (last > first && trimBlanks(lines[last]).isEmpty())
            --last;
        for (qsizetype i = first + 1; i < lines.size(); ++i)
            if (trimBlanks(lines[i]) == kClosingLine) closed = true;
        if (!closed && !lastLineWhole && last > first) {
            // Cut inside the closing line itself, the file lost nothing.
            if (kClosingLine.startsWith(trimBlanks(lines[last])))
                closed = true;
            else
                cutLine = last;
        }
    }
    Document& doc = e.doc;
    qsizetype current = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = trimBlanks(lines[i]);
        if (line.isEmpty()) continue;
        if (formatted && (i == first || line == kClosingLine)) continue;
        ++nonBlank;
        if (i == cutLine) continue;
        if (line.startsWith(u';') || line.startsWith(u'#')) {
            ++comments;
            continue;
        }
        const bool clean = !holdsControl(line);
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0 || !clean) {
                current = -1;
                continue;
            }
            ++headers;
            if (!trimBlanks(line.mid(close + 1)).isEmpty()) ++partly;
            const QString name = unescape(trimBlanks(line.mid(1, close - 1)));
            current = &doc.findOrAdd(name) - doc.sections.data();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !clean) continue;
        ++keyLines;
        if (current < 0) continue;
        ++loaded;
        Section& s = doc.sections[current];
        const QString key = unescape(trimBlanks(line.left(eq)));
        if (s.find(key) >= 0) ++partly;
        s.set(key, unescape(trimBlanks(line.mid(eq + 1))));
    }
    SettingsNotice notice;
    notice.file = e.path;
    notice.cut = formatted && !closed;
    notice.linesNotRead = int(nonBlank - headers - loaded - comments + partly);
    notice.unreadable = nonBlank > 0 && (headers == 0 || (headers + keyLines) * 2 < nonBlank);
    if (!notice.damaged()) {
        // Comments are read, but a rewrite drops them: they are copied aside before it.
        e.dropsLines = comments > 0;
        return;
    }
    QString error;
    if (!notice.unreadable) {
        // Every key that reads is used; the file as it stands is kept in a copy at once, and
        // the user told, unless an earlier run kept the same bytes already.
        if (hasCopy(e.path, bytes)) return;
        notice.keptAs = setAside(e.path, false, &error);
        notice.error = error;
        e.dropsLines = notice.keptAs.isEmpty();
        notices_.append(notice);
        return;
    }
    // Mostly junk: it goes out of the way first, and the keys that read go into a new file.
    e.open.reset();
    // Said once: the file stays unread until it changes.
    e.racy = false;
    notice.keptAs = setAside(e.path, true, &error);
    notice.error = error;
    if (notice.keptAs.isEmpty()) {
        e.failure = QStringLiteral("The settings file \"%1\" could not be read nor set aside: %2")
                        .arg(QDir::toNativeSeparators(e.path), error);
        notice.keptAs = e.path;
        notices_.append(notice);
        return;
    }
    notices_.append(notice);
    if (loaded > 0) {
        Document kept = e.doc;
        QString ignored;
        // When it cannot be written now, the next write tries again; the keys stay in memory.
        WholeFile::write(e.path, encode(kept), &ignored, WholeFile::Private);
        e.doc = std::move(kept);
        reopen(e);
        e.racy = false;
    } else {
        e.file = stampOf(e.path);
    }
    e.folder = stampOf(folder_);
}

void FileSettingsStore::reopen(Entry& e) const {
    e.open.reset();
    e.file = {};
    const int fd = ::open(QFile::encodeName(e.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    auto open = std::make_shared<const OpenFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    e.file = stampOf(st);
    e.open = std::move(open);
}

QString FileSettingsStore::setAside(const QString& path, bool move, QString* error) const {
    const QString base = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    if (move) {
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
            // It may hold the passwords: the owner's alone, as a copy is.
            ::chmod(QFile::encodeName(target).constData(), 0600);
            return target;
        }
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return {};
    }
    if (!WholeFile::write(target, bytes, error, WholeFile::Private)) return {};
    return target;
}

QByteArray FileSettingsStore::encode(Document& doc) {
    QByteArray bytes = kOpeningLine.toUtf8() + '\n';
    for (Section& s : doc.sections) {
        if (s.text.isEmpty()) {
            QString text;
            text += u'[';
            appendEscaped(text, s.name, true);
            text += QLatin1String("]\n");
            for (const auto& [k, v] : s.values) {
                appendEscaped(text, k, true);
                text += u'=';
                appendEscaped(text, v, false);
                text += u'\n';
            }
            text += u'\n';
            s.text = text.toUtf8();
        }
        bytes += s.text;
    }
    bytes += kClosingLine.toUtf8() + '\n';
    return bytes;
}

bool FileSettingsStore::heldOthers(const QString& path) const {
    const QString own = QFileInfo(path).fileName();
    const QStringList keys = passwordKeyFileNames();
    const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(names.begin(), names.end(), [&](const QString& name) {
        return name != own && (keys.contains(name) || name.endsWith(kSuffix) ||
                               name.startsWith(own + QStringLiteral(".unreadable-")));
    });
}

bool FileSettingsStore::hasCopy(const QString& path, const QByteArray& bytes) const {
    const QFileInfo info(path);
    const QFileInfoList copies =
        QDir(info.absolutePath())
            .entryInfoList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& copy : copies) {
        if (copy.isSymLink() || copy.size() != bytes.size()) continue;
        QFile file(copy.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) return true;
    }
    return false;
}

bool FileSettingsStore::save(Entry& e, Document doc) {
    lastError_.clear();
    if (!e.failure.isEmpty()) {
        lastError_ = e.failure;
        return false;
    }
    if (!PrivateFiles::ensureFolder(folder_)) {
        lastError_ = WholeFile::failureReason(e.path, QString());
        return false;
    }
    if (e.dropsLines && e.file.exists) {
        // The rewrite drops the lines that could not be read: they are kept in a copy first.
        QString error;
        const QString keptAs = setAside(e.path, false, &error);
        if (keptAs.isEmpty()) {
            lastError_ =
                QStringLiteral("The settings file holds lines that could not be read, and could not be "
                               "copied aside before it is rewritten: ") +
                error;
            return false;
        }
        SettingsNotice notice;
        notice.file = e.path;
        notice.keptAs = keptAs;
        notices_.append(notice);
        e.dropsLines = false;
    }
    const QByteArray bytes = encode(doc);
    QString error;
    // Passwords live here: the file is the owner's alone from its first byte.
    if (!WholeFile::write(e.path, bytes, &error, WholeFile::Private)) {
        lastError_ = WholeFile::failureReason(e.path, error);
        return false;
    }
    e.doc = std::move(doc);
    reopen(e);
    e.folder = stampOf(folder_);
    e.racy = false;
    return true;
}

QList<SettingsNotice> FileSettingsStore::takeNotices() {
    return std::exchange(notices_, {});
}

bool FileSettingsStore::foundEmpty(const QString& app) const {
    const Entry* e = entryFor(app);
    return e && toldEmpty_.contains(e->path);
}

std::optional<QString> FileSettingsStore::value(const QString& app, const QString& section,
                                                const QString& key) const {
    const Entry* e = entryFor(app);
    if (!e) return std::nullopt;
    const Section* s = e->doc.find(section);
    if (!s) return std::nullopt;
    const qsizetype at = s->find(key);
    if (at < 0) return std::nullopt;
    return s->values[at].second;
}

bool FileSettingsStore::setValue(const QString& app, const QString& section, const QString& key,
                                 const QString& value) {
    lastError_.clear();
    Entry* e = entryFor(app);
    if (!e) return false;
    if (const Section* s = e->doc.find(section)) {
        const qsizetype at = s->find(key);
        if (at >= 0 && s->values[at].second == value && e->file.exists && e->failure.isEmpty()) return true;
    }
    Document doc = e->doc;
    Section& s = doc.findOrAdd(section);
    s.set(key, value);
    s.text.clear();
    return save(*e, std::move(doc));
}

std::optional<SettingsList> FileSettingsStore::list(const QString& app, const QString& section) const {
    const Entry* e = entryFor(app);
    if (!e || !e->failure.isEmpty()) return std::nullopt;
    const Section* s = e->doc.find(section);
    if (!s || s->values.isEmpty()) return std::nullopt;
    return s->values;
}

bool FileSettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    lastError_.clear();
    Entry* e = entryFor(app);
    if (!e) return false;
    if (!e->failure.isEmpty()) {
        lastError_ = e->failure;
        return false;
    }
    const Section* found = e->doc.find(section);
    if (!found) return false;
    const qsizetype at = found->find(key);
    if (at < 0) return false;
    Document doc = e->doc;
    Section* s = doc.find(section);
    s->text.clear();
    s->removeAt(at);
    return save(*e, std::move(doc));
}

bool FileSettingsStore::removeApplication(const QString& app) {
    lastError_.clear();
    if (!settingsApplicationNameAllowed(app)) return false;
    const QString path = fileOf(app);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    // Read again at the next use, whatever happened.
    entries_.remove(Name{app});
    QFile file(path);
    if (file.remove()) return true;
    lastError_ = file.errorString();
    return false;
}

std::optional<QStringList> FileSettingsStore::sections(const QString& app) const {
    const Entry* e = entryFor(app);
    if (!e || !e->failure.isEmpty()) return std::nullopt;
    QStringList names;
    names.reserve(e->doc.sections.size());
    for (const Section& s : e->doc.sections)
        names.append(s.name);
    return names;
}

std::optional<QList<QPair<QString, SettingsList>>>
FileSettingsStore::sectionValues(const QString& app) const {
    const Entry* e = entryFor(app);
    if (!e || !e->failure.isEmpty()) return std::nullopt;
    QList<QPair<QString, SettingsList>> all;
    all.reserve(e->doc.sections.size());
    for (const Section& s : e->doc.sections)
        all.append({s.name, s.values});
    return all;
}

bool FileSettingsStore::removeSection(const QString& app, const QString& section) {
    lastError_.clear();
    Entry* e = entryFor(app);
    if (!e) return false;
    if (!e->failure.isEmpty()) {
        lastError_ = e->failure;
        return false;
    }
    if (!e->doc.find(section)) return false;
    Document doc = e->doc;
    doc.sections.removeAt(doc.index.value(Name{section}));
    doc.index.clear();
    for (qsizetype i = 0; i < doc.sections.size(); ++i)
        doc.index.insert(Name{doc.sections[i].name}, i);
    return save(*e, std::move(doc));
}
