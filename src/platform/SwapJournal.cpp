#include "platform/SwapJournal.h"

#include "platform/Minisign.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SwapJournal {

namespace {

constexpr qint64 kJournalCap = 4 * 1024 * 1024;
const QByteArray kHeader = "Swapstep journal 1";
const QString kSignatureSuffix = QStringLiteral(".minisig");
const QString kDescription = QStringLiteral("UpdateData.dat");

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nameOf(const QString& name) {
    return QFile::encodeName(name);
}

bool existsAt(const Folder& folder, const QString& name) {
    struct stat st {};
    return ::fstatat(folder.fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isTempName(const QString& name) {
    static const QRegularExpression temp(QStringLiteral("^\\.swapstep-[A-Za-z0-9]{6}$"));
    return temp.match(name).hasMatch();
}

// A relative path of plain parts: no empty part, ".", "..", "\", ":" or control character.
bool isPlainRelative(const QString& path) {
    if (path.isEmpty()) return false;
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..") return false;
        for (QChar c : part)
            if (c == u':' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    return true;
}

QString folderPart(const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

QString namePart(const QString& relative) {
    return relative.mid(relative.lastIndexOf(u'/') + 1);
}

void syncFolder(const Folder& folder) {
    ::fsync(folder.fd());
}

void unlinkAt(const Folder& folder, const QString& name) {
    if (!name.isEmpty()) ::unlinkat(folder.fd(), nameOf(name).constData(), 0);
}

// One file of the swap: a target or its signature.
struct Pair {
    const Folder* folder;
    QString target; // in its folder
    QString newFile;
    QByteArray hash;
    QString kept;
    bool program = false; // the main program itself, not its signature
};

QString targetsText(const Journal& journal) {
    QStringList targets;
    for (const Entry& e : journal.entries)
        targets << e.target;
    return targets.join(QStringLiteral(", "));
}

} // namespace

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder openProgramFolder(const QString& canonicalDir, QString* error) {
    const int fd = ::open(nameOf(canonicalDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && error) *error = QStringLiteral("%1: %2").arg(canonicalDir, systemError(errno));
    return Folder(fd);
}

std::optional<Folder> openFolderOf(const Folder& root, const QString& relative, QString* error) {
    const QStringList parts = relative.split(u'/');
    Folder current(::dup(root.fd()));
    if (!current.isOpen()) {
        *error = QStringLiteral("%1: %2").arg(relative, systemError(errno));
        return std::nullopt;
    }
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString named = parts.mid(0, i + 1).join(u'/');
        const int fd = ::openat(current.fd(), nameOf(parts[i]).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int failed = errno;
            struct stat st {};
            if (::fstatat(current.fd(), nameOf(parts[i]).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                *error = QStringLiteral("%1 is a symbolic link.").arg(named);
            else if (failed == ENOENT || failed == ENOTDIR)
                *error = QStringLiteral("The folder of %1 does not exist.").arg(relative);
            else
                *error = QStringLiteral("%1: %2").arg(named, systemError(failed));
            return std::nullopt;
        }
        current = Folder(fd);
    }
    return current;
}

bool stillInPlace(const Folder& root, const QString& relative, const Folder& folder) {
    const QString path = folderPart(relative);
    struct stat held {};
    if (::fstat(folder.fd(), &held) != 0) return false;
    if (path.isEmpty()) {
        struct stat top {};
        return ::fstat(root.fd(), &top) == 0 && top.st_dev == held.st_dev && top.st_ino == held.st_ino;
    }
    QString error;
    const std::optional<Folder> again = openFolderOf(root, path + QStringLiteral("/x"), &error);
    struct stat now {};
    return again && ::fstat(again->fd(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

std::optional<QByteArray> hashAt(const Folder& folder, const QString& name) {
    const int fd = ::openat(folder.fd(), nameOf(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Minisign::Prehash hash;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), size_t(piece.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        hash.add(piece.constData(), qsizetype(n));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return hash.finish();
}

std::optional<QByteArray> descriptionHash(const Folder& root) {
    Minisign::Prehash hash;
    for (const QString& name : {kDescription, kDescription + kSignatureSuffix}) {
        const int fd = ::openat(root.fd(), nameOf(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return std::nullopt;
        }
        // Each is small: the updater reads no larger description.
        const QByteArray bytes = file.read(kJournalCap);
        hash.add(QByteArray::number(bytes.size()) + ':');
        hash.add(bytes);
    }
    return hash.finish();
}

std::optional<QString> createTemp(const Folder& folder, unsigned mode, int* fd, QString* error) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = kTempPrefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        *fd = ::openat(folder.fd(), nameOf(name).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        if (*fd >= 0) return name;
        if (errno != EEXIST) break;
    }
    *error = systemError(errno);
    return std::nullopt;
}

bool isProgramFile(const QString& relative) {
    if (!isPlainRelative(relative) || relative.endsWith(kSignatureSuffix)) return false;
    if (relative == u"Tesquil_120" || relative == u"HNUninstall" || relative == u"Swapstep") return true;
    return relative.startsWith(QStringLiteral("Help/")) || relative.startsWith(QStringLiteral("Sounds/"));
}

bool isUpdateFileName(const QString& name) {
    static const QRegularExpression payload(QStringLiteral("^UpdateFile[0-9]+\\.dat(\\.minisig)?$"));
    return name == kDescription || name == kDescription + kSignatureSuffix ||
           name == QStringLiteral("Swapstep") || name == QStringLiteral("Swapstep") + kSignatureSuffix ||
           payload.match(name).hasMatch();
}

QByteArray encode(const Journal& journal) {
    QByteArray text = kHeader + '\n';
    text += "program\t" + journal.program.toUtf8() + '\n';
    text += "description\t" + journal.descriptionHash.toHex() + '\n';
    text += "files\t" + QByteArray::number(journal.updateFiles) + '\n';
    for (const Entry& e : journal.entries)
        text += "entry\t" + e.target.toUtf8() + '\t' + e.newFile.toUtf8() + '\t' + e.newHash.toHex() + '\t' +
                e.keptFile.toUtf8() + '\t' + e.newSignature.toUtf8() + '\t' + e.signatureHash.toHex() + '\t' +
                e.keptSignature.toUtf8() + '\n';
    return text + "end\n";
}

std::optional<Journal> decode(const QByteArray& text, QString* error) {
    auto bad = [error](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    if (!text.endsWith("\nend\n")) return bad(QStringLiteral("it is not whole."));
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    if (lines.size() < 5 || lines.first() != kHeader) return bad(QStringLiteral("it is not a journal."));
    auto field = [&](int i, const QByteArray& key) -> std::optional<QByteArray> {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() != 2 || parts[0] != key) return std::nullopt;
        return parts[1];
    };
    auto hash = [](const QByteArray& hex) -> std::optional<QByteArray> {
        if (hex.size() != 128) return std::nullopt;
        for (char c : hex)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
        return QByteArray::fromHex(hex);
    };
    Journal journal;
    const auto program = field(1, "program");
    const auto description = field(2, "description");
    const auto files = field(3, "files");
    if (!program || !description || !files) return bad(QStringLiteral("its head is damaged."));
    journal.program = QString::fromUtf8(*program);
    const auto descriptionSum = hash(*description);
    bool ok = false;
    journal.updateFiles = files->toInt(&ok);
    if (!isPlainRelative(journal.program) || !descriptionSum || !ok || journal.updateFiles < 0)
        return bad(QStringLiteral("its head is damaged."));
    journal.descriptionHash = *descriptionSum;
    QSet<QString> seen;
    for (qsizetype i = 4; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() != 8 || parts[0] != "entry")
            return bad(QStringLiteral("line %1 is damaged.").arg(i + 1));
        Entry e;
        e.target = QString::fromUtf8(parts[1]);
        e.newFile = QString::fromUtf8(parts[2]);
        e.keptFile = QString::fromUtf8(parts[4]);
        e.newSignature = QString::fromUtf8(parts[5]);
        e.keptSignature = QString::fromUtf8(parts[7]);
        const auto newHash = hash(parts[3]);
        const auto signatureHash = hash(parts[6]);
        // Only the program's own files and the temporaries beside them, each target once.
        if (!isProgramFile(e.target) || seen.contains(e.target) || !isTempName(e.newFile) ||
            !isTempName(e.newSignature) || (!e.keptFile.isEmpty() && !isTempName(e.keptFile)) ||
            (!e.keptSignature.isEmpty() && !isTempName(e.keptSignature)) || !newHash || !signatureHash)
            return bad(QStringLiteral("line %1 is damaged.").arg(i + 1));
        seen.insert(e.target);
        e.newHash = *newHash;
        e.signatureHash = *signatureHash;
        journal.entries << e;
    }
    if (lines.last() != "end") return bad(QStringLiteral("it is not whole."));
    return journal;
}

bool write(const QString& canonicalDir, const Journal& journal, QString* error) {
    return WholeFile::write(canonicalDir + u'/' + kFileName, encode(journal), error, WholeFile::Sync::Durable,
                            WholeFile::Private);
}

Handled handle(const QString& canonicalDir) {
    Handled handled;
    QString error;
    const Folder root = openProgramFolder(canonicalDir, &error);
    if (!root.isOpen()) return handled;
    auto failed = [&](const QString& why) {
        handled.outcome = Handled::Failed;
        handled.text =
            QStringLiteral("An update stopped part way could be neither finished nor undone, so its "
                           "files are left as they are: %1")
                .arg(why);
        return handled;
    };
    const int fd = ::openat(root.fd(), nameOf(kFileName).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return handled;
        handled.spareAll = true;
        return failed(QStringLiteral("%1: %2").arg(kFileName, systemError(errno)));
    }
    QFile file;
    QByteArray text;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        text = file.read(kJournalCap + 1);
    else
        ::close(fd);
    file.close();
    const std::optional<Journal> journal = decode(text, &error);
    if (!journal) {
        handled.spareAll = true;
        return failed(QStringLiteral("%1 cannot be read: %2").arg(kFileName, error));
    }
    for (const Entry& e : journal->entries) {
        const QString folder = folderPart(e.target);
        for (const QString& temp : {e.newFile, e.keptFile, e.newSignature, e.keptSignature})
            if (!temp.isEmpty()) handled.spared << (folder.isEmpty() ? temp : folder + u'/' + temp);
    }

    std::vector<Folder> folders;
    folders.reserve(size_t(journal->entries.size()));
    for (const Entry& e : journal->entries) {
        std::optional<Folder> folder = openFolderOf(root, e.target, &error);
        if (!folder) return failed(error);
        folders.push_back(std::move(*folder));
    }
    QList<Pair> pairs;
    for (qsizetype i = 0; i < journal->entries.size(); ++i) {
        const Entry& e = journal->entries[i];
        const QString name = namePart(e.target);
        pairs << Pair{&folders[size_t(i)], name,       e.newFile,
                      e.newHash,           e.keptFile, e.target == QLatin1String("Tesquil_120")}
              << Pair{&folders[size_t(i)], name + kSignatureSuffix, e.newSignature, e.signatureHash,
                      e.keptSignature};
    }

    // Forward when every new file is whole, staged or already in its place.
    bool whole = true;
    for (const Pair& p : pairs) {
        const bool staged = existsAt(*p.folder, p.newFile);
        if (hashAt(*p.folder, staged ? p.newFile : p.target) != p.hash) whole = false;
    }
    if (whole) {
        for (const Pair& p : pairs) {
            if (!existsAt(*p.folder, p.newFile)) continue;
            if (::renameat(p.folder->fd(), nameOf(p.newFile).constData(), p.folder->fd(),
                           nameOf(p.target).constData()) != 0)
                return failed(QStringLiteral("%1: %2").arg(p.target, systemError(errno)));
            if (p.program) handled.programReplaced = true;
        }
        for (const Folder& f : folders)
            syncFolder(f);
        for (const Pair& p : pairs)
            unlinkAt(*p.folder, p.kept);
        // The update files go as the swap would have removed them, unless a later update's are there.
        if (descriptionHash(root) == journal->descriptionHash) {
            for (int i = 0; i < journal->updateFiles; ++i) {
                unlinkAt(root, QStringLiteral("UpdateFile%1.dat").arg(i));
                unlinkAt(root, QStringLiteral("UpdateFile%1.dat").arg(i) + kSignatureSuffix);
            }
            unlinkAt(root, kDescription);
            unlinkAt(root, kDescription + kSignatureSuffix);
        }
        handled.outcome = Handled::Finished;
        handled.program = journal->program;
        handled.text =
            QStringLiteral("An update stopped part way was finished: %1").arg(targetsText(*journal));
    } else {
        for (const Pair& p : pairs) {
            const bool renamed = !existsAt(*p.folder, p.newFile);
            if (!p.kept.isEmpty() && existsAt(*p.folder, p.kept)) {
                if (::renameat(p.folder->fd(), nameOf(p.kept).constData(), p.folder->fd(),
                               nameOf(p.target).constData()) != 0)
                    return failed(QStringLiteral("%1: %2").arg(p.target, systemError(errno)));
                // Two names of one file: the rename left both.
                unlinkAt(*p.folder, p.kept);
                if (p.program && renamed) handled.programReplaced = true;
            } else if (!p.kept.isEmpty() && renamed) {
                return failed(QStringLiteral("the old %1 is gone.").arg(p.target));
            } else if (p.kept.isEmpty() && renamed && hashAt(*p.folder, p.target) == p.hash) {
                unlinkAt(*p.folder, p.target);
            }
            unlinkAt(*p.folder, p.newFile);
        }
        for (const Folder& f : folders)
            syncFolder(f);
        handled.outcome = Handled::PutBack;
        handled.text = QStringLiteral("An update stopped part way was undone, its old files put back: %1")
                           .arg(targetsText(*journal));
    }
    handled.spared.clear();
    unlinkAt(root, kFileName);
    syncFolder(root);
    return handled;
}

int removeTemporaries(const QString& canonicalDir, const Handled& handled, qint64 olderThanUtcMs) {
    int removed = WholeFile::removeStaleTemporaries(
        canonicalDir, [](const QString& name) { return name == kFileName || isUpdateFileName(name); },
        olderThanUtcMs < 0 ? WholeFile::processStartUtcMs() : olderThanUtcMs);
    if (handled.spareAll) return removed;
    const QSet<QString> spared(handled.spared.begin(), handled.spared.end());
    QString error;
    const Folder root = openProgramFolder(canonicalDir, &error);
    if (!root.isOpen()) return removed;
    for (const QString& sub : {QString(), QStringLiteral("Help"), QStringLiteral("Sounds")}) {
        Folder folder;
        if (sub.isEmpty()) {
            folder = Folder(::dup(root.fd()));
        } else {
            std::optional<Folder> opened = openFolderOf(root, sub + QStringLiteral("/x"), &error);
            if (!opened) continue;
            folder = std::move(*opened);
        }
        const int listFd = ::dup(folder.fd());
        if (listFd < 0) continue;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            continue;
        }
        ::rewinddir(dir);
        QStringList names;
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (isTempName(name) && !spared.contains(sub.isEmpty() ? name : sub + u'/' + name)) names << name;
        }
        ::closedir(dir);
        for (const QString& name : names) {
            struct stat st {};
            if (::fstatat(folder.fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
                continue;
            if (::unlinkat(folder.fd(), nameOf(name).constData(), 0) == 0) ++removed;
        }
    }
    return removed;
}

} // namespace SwapJournal
