/*
 * Recovers an update that stopped while files were being swapped into the program folder, using a
 * text journal that names each target, its staged new file, its kept old file and their hashes.
 * handle() reads and decodes the journal, opens the folder of each target and passes on to the
 * handler for the journal's format, which finishes or undoes the swap by renames and lets the
 * journal go last. removeTemporaries() takes that result, so that files a failed recovery may
 * still need are left alone. The swap's files are reached through open folder descriptors, so a
 * folder renamed meanwhile does not redirect the work.
 */
#include "platform/SwapJournal.h"

#include "platform/Minisign.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SwapJournal {

namespace {

// In bytes: 4 * 1024 * 1024 is 4194304. A journal of exactly this size is still read; one byte
// more and handle() sets it aside.
constexpr qint64 kJournalCap = 4 * 1024 * 1024;
const QByteArray kHeaderFirst = "Swapstep journal 1";
const QByteArray kHeader = "Swapstep journal 2";
const QString kSignatureSuffix = QStringLiteral(".minisig");
const QString kDescription = QStringLiteral("UpdateData.dat");

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nameOf(const QString& name) {
    return QFile::encodeName(name);
}

// Looks at the entry itself, so a link whose target is missing still counts as there. Any failure
// of the look-up gives false, not only a missing name.
bool existsAt(const Folder& folder, const QString& name) {
    struct stat st {};
    return ::fstatat(folder.fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The six characters come from the same set that freeTempName() draws from; change one with the
// other, or decode() refuses the journal and removeTemporaries() passes the files over.
bool isTempName(const QString& name) {
    static const QRegularExpression temp(QStringLiteral("^\\.swapstep-[A-Za-z0-9]{6}$"));
    return temp.match(name).hasMatch();
}

// What a folder entry is, for a reason: "a named pipe", "a folder", ...
QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("not a plain file");
}

// A plain file of the folder opened for reading: never through a link, never waiting on a pipe,
// never opening a device. -1 otherwise, with errno (EINVAL for an entry that is no plain file).
int openPlain(const Folder& folder, const QString& name) {
    struct stat st {};
    if (::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        // The look-up succeeded, so errno is set by hand: handle() tells an entry of the wrong
        // kind from a real read error by EINVAL.
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK matters when a pipe took the name after the look above: opening it for reading
    // would otherwise wait for a writer. It makes no difference to a plain file.
    const int fd = ::openat(folder.fd(), QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // Swapped for something else since it was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Up to cap + 1 bytes of a descriptor; nothing when reading fails.
std::optional<QByteArray> readUpTo(int fd, qint64 cap) {
    QByteArray bytes;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    // The loop still runs at exactly cap bytes, so a longer file gives a result larger than cap,
    // which is how handle() notices it. Without that extra read a file that is too long would look
    // like one that just fits.
    while (bytes.size() <= cap) {
        const ssize_t n = ::read(fd, piece.data(), size_t(piece.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(piece.constData(), qsizetype(n));
    }
    return bytes;
}

// A relative path of plain parts: no empty part, ".", "..", "\", ":" or control character.
bool isPlainRelative(const QString& path) {
    if (path.isEmpty()) return false;
    // Splitting keeps empty parts, so a leading, trailing or doubled slash is refused as well:
    // "/x", "Help/" and "Help//x" each give one.
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..") return false;
        for (QChar c : part)
            if (c == u':' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    return true;
}

// "Help/img/a.png" gives "Help/img"; a file directly in the program folder gives an empty string,
// which callers take as the program folder itself.
QString folderPart(const QString& relative) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

QString namePart(const QString& relative) {
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole text is the name.
    return relative.mid(relative.lastIndexOf(u'/') + 1);
}

// Puts the folder's own entries, meaning renames and removals, on the disk; syncing a file does
// not promise that for its name. A failure is not reported.
void syncFolder(const Folder& folder) {
    ::fsync(folder.fd());
}

void unlinkAt(const Folder& folder, const QString& name) {
    // A name is empty when a target had no old file to keep. A file already gone is no error here,
    // which lets a recovery that was itself cut off run again.
    if (!name.isEmpty()) ::unlinkat(folder.fd(), nameOf(name).constData(), 0);
}

// One file of the swap: a target or its signature.
struct Pair {
    // Points into the folders handed to handleFirstForm(), which must outlive the pairs.
    const Folder* folder;
    QString target; // in its folder
    QString newFile;
    // The new file's hash; this form of the journal records none for the old file.
    QByteArray hash;
    // Empty when the target did not exist before the update, so undoing means removing it.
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

// Each Folder owns its descriptor. The one held is closed before the other's is taken over, which
// is what lets openFolderOf() step down a path without leaving the parents open; the self check
// keeps a folder from closing the descriptor it is to keep.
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

// O_NOFOLLOW covers only the last part of the path, so the caller must have resolved links in the
// parts before it. On failure the returned Folder is not open; error may be null here, unlike in
// openFolderOf().
Folder openProgramFolder(const QString& canonicalDir, QString* error) {
    const int fd = ::open(nameOf(canonicalDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && error) *error = QStringLiteral("%1: %2").arg(canonicalDir, systemError(errno));
    return Folder(fd);
}

// Opens the folder that holds relative, one part at a time, so that a link at any level is
// refused. The last part is taken as a file name and not looked at: "Help/img/a.png" opens "Help"
// and then "img". To open a folder itself, callers append a made-up last part such as "/x".
std::optional<Folder> openFolderOf(const Folder& root, const QString& relative, QString* error) {
    const QStringList parts = relative.split(u'/');
    // A duplicate, because the walk closes each folder as it steps into the next and root must
    // stay open for the caller.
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
            // Saved before the look-up below, which may overwrite errno.
            const int failed = errno;
            struct stat st {};
            // A link opened with O_DIRECTORY can fail as ENOTDIR, just like a plain file in the
            // way, so it is looked for explicitly. handle() tests for the words "The folder of "
            // to tell a missing folder from the other failures; keep the text and that test in
            // step.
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

// Tells whether the path still leads to the folder that is held open, by comparing device and
// inode numbers. It gives false when the folder was renamed, replaced by another of the same name,
// or is now reached through a link, since openFolderOf() follows none.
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

// Gives nothing for a file that is missing, not plain or not readable. Callers compare the result
// directly with an expected hash, and nothing is unequal to any hash, so those cases count as
// "does not hold this file" without a check of their own.
std::optional<QByteArray> hashAt(const Folder& folder, const QString& name) {
    const int fd = openPlain(folder, name);
    if (fd < 0) return std::nullopt;
    Minisign::Prehash hash;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), size_t(piece.size()));
        if (n < 0 && errno == EINTR) continue;
        // A read error must not pass for the end of the file, or the hash of a part would be
        // returned as that of the whole.
        if (n < 0) ok = false;
        if (n <= 0) break;
        hash.add(piece.constData(), qsizetype(n));
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return hash.finish();
}

// One hash over the description and its signature, which ties a journal to the update it came
// from. Nothing when either file is missing, so removeUpdateFiles() then leaves everything in
// place.
std::optional<QByteArray> descriptionHash(const Folder& root) {
    Minisign::Prehash hash;
    for (const QString& name : {kDescription, kDescription + kSignatureSuffix}) {
        const int fd = openPlain(root, name);
        if (fd < 0) return std::nullopt;
        // Each is small: the updater reads no larger description.
        const std::optional<QByteArray> bytes = readUpTo(fd, kJournalCap - 1);
        ::close(fd);
        if (!bytes) return std::nullopt;
        // The length goes in first so that the border between the two files counts: "ab" and "c"
        // hash as "2:ab1:c", "a" and "bc" as "1:a2:bc". Journals on the disk hold this hash, so a
        // change to the scheme would stop them from matching.
        hash.add(QByteArray::number(bytes->size()) + ':');
        hash.add(*bytes);
    }
    return hash.finish();
}

// Proposes a name but does not reserve it: another process may take it before createAt(), which
// then fails. taken is for names already chosen that are not on the disk yet.
std::optional<QString> freeTempName(const Folder& folder, const QSet<QString>& taken, QString* error) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = kTempPrefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        if (taken.contains(name)) continue;
        struct stat st {};
        if (::fstatat(folder.fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // ENOENT is the answer wanted here. Any other error would most likely come back for every
        // name, so it ends the search instead of using up the attempts.
        if (errno == ENOENT) return name;
        *error = systemError(errno);
        return std::nullopt;
    }
    *error = systemError(EEXIST);
    return std::nullopt;
}

// With O_EXCL an existing entry, even a link, makes this fail rather than be written to. The
// caller owns the descriptor; on -1 errno says why. The process's umask may take bits away from
// mode.
int createAt(const Folder& folder, const QString& name, unsigned mode) {
    return ::openat(folder.fd(), nameOf(name).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
}

// The lock belongs to the open folder, not to the process: opening the same folder a second time,
// even in this process, gives a descriptor that is refused. False means that someone else holds
// it; true can also mean that no lock was possible.
bool tryLock(const Folder& programFolder) {
    for (;;) {
        if (::flock(programFolder.fd(), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        // A folder whose file system takes no lock cannot be guarded: waiting would not help.
        return errno != EWOULDBLOCK;
    }
}

void unlock(const Folder& programFolder) {
    ::flock(programFolder.fd(), LOCK_UN);
}

// Decides what a journal may name as a target. Signatures are refused because each goes with its
// target's entry: "Help/a.html" is allowed and "Help/a.html.minisig" is not. The test for plain
// parts comes first, so "Help/../x" fails although it begins with "Help/".
bool isProgramFile(const QString& relative) {
    if (!isPlainRelative(relative) || relative.endsWith(kSignatureSuffix)) return false;
    // A start removes these by name: installed, the file would go again.
    const QString name = namePart(relative);
    if (name.startsWith(kTempPrefix) || !WholeFile::temporaryFor(name).isEmpty()) return false;
    if (relative == u"Tesquil_120" || relative == u"HNUninstall" || relative == u"Swapstep") return true;
    return relative.startsWith(QStringLiteral("Help/")) || relative.startsWith(QStringLiteral("Sounds/"));
}

// The number is required: "UpdateFile0.dat" and "UpdateFile12.dat.minisig" match, "UpdateFile.dat"
// does not. removeTemporaries() hands this test to WholeFile to pick names.
bool isUpdateFileName(const QString& name) {
    static const QRegularExpression payload(QStringLiteral("^UpdateFile[0-9]+\\.dat(\\.minisig)?$"));
    return name == kDescription || name == kDescription + kSignatureSuffix ||
           name == QStringLiteral("Swapstep") || name == QStringLiteral("Swapstep") + kSignatureSuffix ||
           payload.match(name).hasMatch();
}

// Writes one line per fact with tabs between the fields. Nothing is escaped, so names must hold no
// tab or line break; decode() accepts only names that meet this. A target without an old file has
// an empty kept name and an empty old hash, which still take up their fields. Format 1 writes the
// first form, any other value the current one.
QByteArray encode(const Journal& journal) {
    const bool first = journal.format == 1;
    QByteArray text = (first ? kHeaderFirst : kHeader) + '\n';
    text += "program\t" + journal.program.toUtf8() + '\n';
    text += "description\t" + journal.descriptionHash.toHex() + '\n';
    text += "files\t" + QByteArray::number(journal.updateFiles) + '\n';
    for (const Entry& e : journal.entries) {
        if (first)
            text += "entry\t" + e.target.toUtf8() + '\t' + e.newFile.toUtf8() + '\t' + e.newHash.toHex() +
                    '\t' + e.keptFile.toUtf8() + '\t' + e.newSignature.toUtf8() + '\t' +
                    e.signatureHash.toHex() + '\t' + e.keptSignature.toUtf8() + '\n';
        else
            text += "entry\t" + e.target.toUtf8() + '\t' + e.newFile.toUtf8() + '\t' + e.newHash.toHex() +
                    '\t' + e.keptFile.toUtf8() + '\t' + e.oldHash.toHex() + '\t' + e.newSignature.toUtf8() +
                    '\t' + e.signatureHash.toHex() + '\t' + e.keptSignature.toUtf8() + '\t' +
                    e.oldSignatureHash.toHex() + '\n';
    }
    // The closing line lets decode() recognise a journal that was cut short.
    return text + "end\n";
}

// Accepts a journal only as a whole: one bad line refuses it all, because a swap carried out from
// part of its entries would mix old and new files. error must not be null.
std::optional<Journal> decode(const QByteArray& text, QString* error) {
    auto bad = [error](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    if (!text.endsWith("\nend\n")) return bad(QStringLiteral("it is not whole."));
    // The last line break is dropped first, so that the split ends with "end" and not with an
    // empty line.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    // Five lines are the least there can be: the form, program, description, files and end. A
    // journal without entries passes.
    if (lines.size() < 5 || (lines.first() != kHeader && lines.first() != kHeaderFirst))
        return bad(QStringLiteral("it is not a journal."));
    Journal journal;
    journal.format = lines.first() == kHeaderFirst ? 1 : 2;
    auto field = [&](int i, const QByteArray& key) -> std::optional<QByteArray> {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() != 2 || parts[0] != key) return std::nullopt;
        return parts[1];
    };
    auto hash = [](const QByteArray& hex) -> std::optional<QByteArray> {
        // 128 hex digits stand for 64 bytes. The digits are checked by hand because fromHex skips
        // characters it does not know and would return a shorter hash instead of failing.
        if (hex.size() != 128) return std::nullopt;
        for (char c : hex)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
        return QByteArray::fromHex(hex);
    };
    // An old file's hash goes with its kept name: both or neither.
    auto oldHash = [&](const QByteArray& hex, const QString& kept) -> std::optional<QByteArray> {
        // An empty value and no value differ here: an empty hash beside an empty kept name is
        // correct and gives an empty array, while a hash without a kept name gives nothing, which
        // the caller reports as damage.
        if (kept.isEmpty()) return hex.isEmpty() ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        return hash(hex);
    };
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
    // The word "entry" counts as a field: 1 + 7 in the first form, 1 + 9 in the current one.
    const int fields = journal.format == 1 ? 8 : 10;
    QSet<QString> seen;
    for (qsizetype i = 4; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() != fields || parts[0] != "entry")
            return bad(QStringLiteral("line %1 is damaged.").arg(i + 1));
        // The first form: target, new, its hash, kept, new signature, its hash, kept signature;
        // the current one has the old file's hash after each kept name.
        const int o = journal.format == 1 ? 0 : 1;
        Entry e;
        e.target = QString::fromUtf8(parts[1]);
        e.newFile = QString::fromUtf8(parts[2]);
        e.keptFile = QString::fromUtf8(parts[4]);
        e.newSignature = QString::fromUtf8(parts[5 + o]);
        e.keptSignature = QString::fromUtf8(parts[7 + o]);
        const auto newHash = hash(parts[3]);
        const auto signatureHash = hash(parts[6 + o]);
        // Both start as empty arrays, not as nothing, so that the first form, which has no such
        // fields, passes the check below.
        std::optional<QByteArray> old = QByteArray(), oldSignature = QByteArray();
        if (o) {
            old = oldHash(parts[5], e.keptFile);
            oldSignature = oldHash(parts[9], e.keptSignature);
        }
        // Only the program's own files and the temporaries beside them, each target once.
        if (!isProgramFile(e.target) || seen.contains(e.target) || !isTempName(e.newFile) ||
            !isTempName(e.newSignature) || (!e.keptFile.isEmpty() && !isTempName(e.keptFile)) ||
            (!e.keptSignature.isEmpty() && !isTempName(e.keptSignature)) || !newHash || !signatureHash ||
            !old || !oldSignature)
            return bad(QStringLiteral("line %1 is damaged.").arg(i + 1));
        seen.insert(e.target);
        e.newHash = *newHash;
        e.signatureHash = *signatureHash;
        e.oldHash = *old;
        e.oldSignatureHash = *oldSignature;
        journal.entries << e;
    }
    if (lines.last() != "end") return bad(QStringLiteral("it is not whole."));
    return journal;
}

// Synced to the disk, because without its journal a swap that a power cut stops could be neither
// finished nor undone by handle().
bool write(const QString& canonicalDir, const Journal& journal, QString* error) {
    return WholeFile::write(canonicalDir + u'/' + kFileName, encode(journal), error, WholeFile::Sync::Durable,
                            WholeFile::Private);
}

namespace {

QString failedText(const QString& why) {
    return QStringLiteral("An update stopped part way could be neither finished nor undone, so its "
                          "files are left as they are: %1")
        .arg(why);
}

// The journal renamed out of the way, not over anything: the name it now has, or nothing.
std::optional<QString> setAside(const Folder& root) {
    const QString base =
        kFileName + kAsideMark + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    // A rename would silently replace a file of that name, so a free one is looked for first: the
    // plain base, then base-2, base-3 and so on. When the rename fails, errno is left for the
    // caller's message.
    for (int n = 2; n < 1000; ++n) {
        if (!existsAt(root, aside)) {
            if (::renameat(root.fd(), nameOf(kFileName).constData(), root.fd(), nameOf(aside).constData()) !=
                0)
                return std::nullopt;
            syncFolder(root);
            return aside;
        }
        aside = base + u'-' + QString::number(n);
    }
    return std::nullopt;
}

// The update files go with a finished swap as the swap would have removed them, unless a later
// update's are there.
void removeUpdateFiles(const Folder& root, const Journal& journal) {
    // A missing or unreadable description gives nothing, which is unequal to the journal's hash,
    // so the files then stay too.
    if (descriptionHash(root) != journal.descriptionHash) return;
    // With updateFiles 2 this removes UpdateFile0.dat and UpdateFile1.dat with their signatures.
    // The description goes after them: if the loop is cut off, the next start still finds its hash
    // matching and removes the rest.
    for (int i = 0; i < journal.updateFiles; ++i) {
        unlinkAt(root, QStringLiteral("UpdateFile%1.dat").arg(i));
        unlinkAt(root, QStringLiteral("UpdateFile%1.dat").arg(i) + kSignatureSuffix);
    }
    unlinkAt(root, kDescription);
    unlinkAt(root, kDescription + kSignatureSuffix);
}

// A swap of the first form, which knows the new files' hashes only: finished when every new
// file is whole, else undone as far as the kept files allow.
Handled handleFirstForm(const Folder& root, const Journal& journal, const std::vector<Folder>& folders,
                        Handled handled) {
    // Leaves handled.spared filled and the journal in place, so removeTemporaries() keeps the
    // staged and kept files and a later start can try again.
    auto failed = [&](const QString& why) {
        handled.outcome = Handled::Failed;
        handled.text = failedText(why);
        return handled;
    };
    QList<Pair> pairs;
    for (qsizetype i = 0; i < journal.entries.size(); ++i) {
        const Entry& e = journal.entries[i];
        const QString name = namePart(e.target);
        pairs << Pair{&folders[size_t(i)], name,       e.newFile,
                      e.newHash,           e.keptFile, e.target == QLatin1String("Tesquil_120")}
              << Pair{&folders[size_t(i)], name + kSignatureSuffix, e.newSignature, e.signatureHash,
                      e.keptSignature};
    }

    // Forward when every new file is whole, staged or already in its place.
    bool whole = true;
    for (const Pair& p : pairs) {
        // A new file still under its temporary name has not been renamed yet; if that name is
        // gone, the target itself must already hold it. So a swap that stopped after 3 of 4
        // renames is whole when the last staged file and the 3 targets all match.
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
        // The renames must be on the disk before the old files go; otherwise a power cut could
        // keep the removals and lose the renames.
        for (const Folder& f : folders)
            syncFolder(f);
        for (const Pair& p : pairs)
            unlinkAt(*p.folder, p.kept);
        removeUpdateFiles(root, journal);
        handled.outcome = Handled::Finished;
        handled.program = journal.program;
        handled.text =
            QStringLiteral("An update stopped part way was finished: %1").arg(targetsText(journal));
    } else {
        // A new file no longer under its temporary name counts as renamed onto its target. With a
        // kept file there, that goes back over the target. With a kept name but no such file, a
        // renamed target cannot be undone. With no kept name the target was new, and it is removed
        // only if it holds exactly the new file, so other content stays.
        for (const Pair& p : pairs) {
            const bool renamed = !existsAt(*p.folder, p.newFile);
            if (!p.kept.isEmpty() && existsAt(*p.folder, p.kept)) {
                if (::renameat(p.folder->fd(), nameOf(p.kept).constData(), p.folder->fd(),
                               nameOf(p.target).constData()) != 0)
                    return failed(QStringLiteral("%1: %2").arg(p.target, systemError(errno)));
                // Two names of one file: the rename left both.
                unlinkAt(*p.folder, p.kept);
                // If the new file was still staged, the target had not changed and the program was
                // not replaced.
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
                           .arg(targetsText(journal));
    }
    // No temporary is needed any more, so any left over may be cleared by removeTemporaries(). The
    // journal goes after the files: until then a start that was cut off can repeat the work.
    handled.spared.clear();
    unlinkAt(root, kFileName);
    syncFolder(root);
    return handled;
}

// One file of a swap of the current form, with what the disk holds of it.
struct File {
    const Folder* folder;
    QString target; // in its folder
    QString newFile;
    QByteArray newHash;
    QString kept;
    QByteArray oldHash; // empty: the target is new
    bool program = false;

    // Read from the disk at each call and not remembered, so each check sees what the renames
    // before it did. The price is hashing the whole file every time.
    std::optional<QByteArray> held() const { return hashAt(*folder, target); }
    // Its new file is whole, in its place or staged.
    bool canFinish() const { return held() == newHash || hashAt(*folder, newFile) == newHash; }
    // Its old state can come back: the old file in its place or kept, or, for a new target,
    // nothing or the new file in its place.
    bool canUndo() const {
        // Anything other than the new file under a new target's name came from elsewhere, and
        // undoing must not remove it.
        if (oldHash.isEmpty()) return !existsAt(*folder, target) || held() == newHash;
        return held() == oldHash || (!kept.isEmpty() && hashAt(*folder, kept) == oldHash);
    }
    bool isNew() const { return held() == newHash; }
    bool isOld() const { return oldHash.isEmpty() ? !existsAt(*folder, target) : held() == oldHash; }

    // Each step looks again, so that it is the same whether done before or not.
    bool finish(QString* why, bool* replaced) const {
        // When the target already holds the new file, the staged name may be gone and the rename
        // would fail, so this must be tested first. undo() begins with its own test for the same
        // reason.
        if (held() == newHash) return true;
        if (::renameat(folder->fd(), nameOf(newFile).constData(), folder->fd(), nameOf(target).constData()) !=
            0) {
            *why = QStringLiteral("%1: %2").arg(target, systemError(errno));
            return false;
        }
        // Set only when this call changed the file, not when an earlier run had already done so.
        if (program) *replaced = true;
        return true;
    }
    bool undo(QString* why, bool* replaced) const {
        if (isOld()) return true;
        // A target that did not exist before is undone by removing it; one that did gets its kept
        // file renamed back over it. Callers must have seen canUndo() give true, since the hash is
        // not checked again here.
        const bool moved = oldHash.isEmpty() ? ::unlinkat(folder->fd(), nameOf(target).constData(), 0) == 0
                                             : ::renameat(folder->fd(), nameOf(kept).constData(),
                                                          folder->fd(), nameOf(target).constData()) == 0;
        if (!moved) {
            *why = QStringLiteral("%1: %2").arg(target, systemError(errno));
            return false;
        }
        if (program) *replaced = true;
        return true;
    }
    // Drops whichever temporary names are left. After this the swap cannot be turned round, so it
    // belongs after the renames of the file and its signature.
    void letGo() const {
        unlinkAt(*folder, newFile);
        unlinkAt(*folder, kept);
    }
};

// Chooses one direction for the whole swap: forward if every file can be finished, otherwise back
// if every file can be undone. If one staged file is damaged but all old files are kept, even
// targets already renamed go back. When neither direction fits the whole set, each target is
// settled by itself and the journal is set aside.
Handled handleCurrentForm(const Folder& root, const Journal& journal, const std::vector<Folder>& folders,
                          const std::function<void(int)>& step, Handled handled) {
    int k = 0;
    auto tick = [&] {
        // step receives 1, 2, 3 and so on, each just before a piece of work. A journal with one
        // entry has two files, so finishing gives 2 renames, 2 removals, the update files and the
        // last check, 6 in all; undoing gives 5.
        if (step) step(++k);
    };
    auto failed = [&](const QString& why) {
        handled.outcome = Handled::Failed;
        handled.text = failedText(why);
        return handled;
    };
    QList<File> files;
    for (qsizetype i = 0; i < journal.entries.size(); ++i) {
        const Entry& e = journal.entries[i];
        const Folder* folder = &folders[size_t(i)];
        const QString name = namePart(e.target);
        // Two per entry, the target and then its signature, so entry i is files 2 * i and 2 * i +
        // 1. The code for lost targets below relies on this order.
        files << File{folder,
                      name,
                      e.newFile,
                      e.newHash,
                      e.keptFile,
                      e.oldHash,
                      e.target == QLatin1String("Tesquil_120")}
              << File{folder,          name + kSignatureSuffix, e.newSignature,
                      e.signatureHash, e.keptSignature,         e.oldSignatureHash};
    }
    auto syncAll = [&] {
        // A folder that no longer exists is in the list as an unopened one.
        for (const Folder& f : folders)
            if (f.isOpen()) syncFolder(f);
    };
    QString why;
    // Every file is checked before the first rename, and going forward is preferred when both
    // directions are possible.
    const bool forward = std::all_of(files.begin(), files.end(), [](const File& f) { return f.canFinish(); });
    const bool back =
        !forward && std::all_of(files.begin(), files.end(), [](const File& f) { return f.canUndo(); });
    if (forward || back) {
        for (const File& f : files) {
            tick();
            // A failure part way leaves the journal and the remaining temporaries as they are.
            // Files already done are recognised by their hash at the next start and passed over.
            if (!(forward ? f.finish(&why, &handled.programReplaced)
                          : f.undo(&why, &handled.programReplaced)))
                return failed(why);
        }
        // The renames have to reach the disk before the other copies are removed, or a power cut
        // could leave a target with neither.
        syncAll();
        for (const File& f : files) {
            tick();
            f.letGo();
        }
        syncAll();
        if (forward) {
            tick();
            // Done while the journal still exists, because it holds the description's hash and the
            // number of files; if this is cut off, the next start does it again.
            removeUpdateFiles(root, journal);
        }
        tick();
        // The journal goes only with the whole set in place.
        for (const File& f : files)
            if (!(forward ? f.isNew() : f.isOld()))
                return failed(
                    QStringLiteral("%1 changed while the update was %2.")
                        .arg(f.target, forward ? QStringLiteral("finished") : QStringLiteral("undone")));
        handled.spared.clear();
        unlinkAt(root, kFileName);
        syncFolder(root);
        if (forward) {
            handled.outcome = Handled::Finished;
            handled.program = journal.program;
            handled.text =
                QStringLiteral("An update stopped part way was finished: %1").arg(targetsText(journal));
        } else {
            handled.outcome = Handled::PutBack;
            handled.text = QStringLiteral("An update stopped part way was undone, its old files put back: %1")
                               .arg(targetsText(journal));
        }
        return handled;
    }

    // Some target holds neither its old nor its new file and no copy is left: every other target
    // is put back (or, where only its new file is left, finished), and the journal kept aside, so
    // that an update bringing that target installs over it.
    QStringList lost;
    for (qsizetype i = 0; i < journal.entries.size(); ++i) {
        const File& file = files[2 * i];
        const File& signature = files[2 * i + 1];
        bool done = true;
        // A target and its signature go the same way or not at all, so that a new file does not
        // end up beside an old signature. If one of them can only be finished and the other only
        // undone, the target counts as lost and is left untouched.
        if (file.canUndo() && signature.canUndo()) {
            done =
                file.undo(&why, &handled.programReplaced) && signature.undo(&why, &handled.programReplaced);
        } else if (file.canFinish() && signature.canFinish()) {
            done = file.finish(&why, &handled.programReplaced) &&
                   signature.finish(&why, &handled.programReplaced);
        } else {
            lost << journal.entries[i].target;
            continue;
        }
        // Here the journal stays under its own name, so the next start tries again; it is set
        // aside only after the targets that can be settled have been.
        if (!done) return failed(why);
        file.letGo();
        signature.letGo();
    }
    syncAll();
    const std::optional<QString> aside = setAside(root);
    if (!aside) return failed(QStringLiteral("%1: %2").arg(kFileName, systemError(errno)));
    handled.spared.clear();
    handled.outcome = Handled::SetAside;
    const QString named = lost.join(QStringLiteral(", "));
    handled.text =
        QStringLiteral("An update stopped part way could be neither finished nor undone: %1 %2 "
                       "neither the old nor the new file, and no copy is left. Every other target "
                       "holds a whole file; the journal is kept as \"%3\", and an update that "
                       "brings %1 installs over it.")
            .arg(named, lost.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"), *aside);
    return handled;
}

} // namespace

// Settles a swap that was cut off, if there is one. The result keeps its starting values when the
// folder cannot be opened or holds no journal. Otherwise it tells what was done, what to show the
// user, and through spared and spareAll which temporaries removeTemporaries() must leave.
Handled handle(const QString& canonicalDir, const std::function<void(int step)>& step) {
    Handled handled;
    QString error;
    const Folder root = openProgramFolder(canonicalDir, &error);
    if (!root.isOpen()) return handled;
    auto failed = [&](const QString& why) {
        handled.outcome = Handled::Failed;
        handled.text = failedText(why);
        return handled;
    };
    // Only a plain file of a journal's size is read: anything else in its place (a pipe would
    // block the start until a writer came) is kept aside, unread.
    struct stat st {};
    if (::fstatat(root.fd(), nameOf(kFileName).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return handled;
        // Without the journal's content there is no telling which temporaries it needs, so all of
        // the swap's are kept. The same holds for each place below that sets this.
        handled.spareAll = true;
        return failed(QStringLiteral("%1: %2").arg(kFileName, systemError(errno)));
    }
    QString oddity;
    if (!S_ISREG(st.st_mode))
        oddity = kindOf(st.st_mode);
    else if (st.st_size > kJournalCap)
        oddity = QStringLiteral("larger than a journal can be (%1 bytes)").arg(st.st_size);
    QByteArray text;
    if (oddity.isEmpty()) {
        const int fd = openPlain(root, kFileName);
        // The entry was a plain file when looked at and was something else by the time it was
        // opened, so it is treated like any other odd entry.
        if (fd < 0 && errno == EINVAL) {
            oddity = QStringLiteral("not a plain file");
        } else if (fd < 0) {
            handled.spareAll = true;
            return failed(QStringLiteral("%1: %2").arg(kFileName, systemError(errno)));
        } else {
            const std::optional<QByteArray> read = readUpTo(fd, kJournalCap);
            ::close(fd);
            if (!read) {
                handled.spareAll = true;
                // readUpTo() passes no reason on and the close may have changed errno, so a
                // general input error is named.
                return failed(QStringLiteral("%1: %2").arg(kFileName, systemError(EIO)));
            }
            text = *read;
            // Measured again, because the file may have grown since its size was looked up.
            if (text.size() > kJournalCap) oddity = QStringLiteral("larger than a journal can be");
        }
    }
    if (!oddity.isEmpty()) {
        const std::optional<QString> aside = setAside(root);
        if (!aside) {
            handled.spareAll = true;
            return failed(QStringLiteral("%1 is %2, and it could not be moved aside: %3")
                              .arg(kFileName, oddity, systemError(errno)));
        }
        handled.outcome = Handled::SetAside;
        handled.text = QStringLiteral("%1 was %2, not an update's journal, so it was kept aside as \"%3\".")
                           .arg(kFileName, oddity, *aside);
        return handled;
    }
    const std::optional<Journal> journal = decode(text, &error);
    if (!journal) {
        // A journal of the right kind and size that does not decode stays where it is, unlike an
        // odd entry, and its swap's temporaries stay with it.
        handled.spareAll = true;
        return failed(QStringLiteral("%1 cannot be read: %2").arg(kFileName, error));
    }
    // Filled before the steps that can fail, so an early return still protects these files.
    // Temporaries lie in their target's folder, so an entry for "Help/a.html" gives paths like
    // "Help/.swapstep-Ab12Cd", the form in which removeTemporaries() looks them up.
    for (const Entry& e : journal->entries) {
        const QString folder = folderPart(e.target);
        for (const QString& temp : {e.newFile, e.keptFile, e.newSignature, e.keptSignature})
            if (!temp.isEmpty()) handled.spared << (folder.isEmpty() ? temp : folder + u'/' + temp);
    }

    // folders[i] belongs to entries[i], and a folder shared by several targets is opened once for
    // each. The handlers keep pointers to the elements, so the list must be complete before they
    // run.
    std::vector<Folder> folders;
    folders.reserve(size_t(journal->entries.size()));
    for (const Entry& e : journal->entries) {
        std::optional<Folder> folder = openFolderOf(root, e.target, &error);
        if (!folder) {
            // A folder gone holds nothing of the swap; one through a link is not looked into.
            if (journal->format == 1 || !error.startsWith(QStringLiteral("The folder of ")))
                return failed(error);
            // Look-ups in an unopened folder fail, so its target reads as absent: undone already
            // if it was new, and impossible to finish or undo if it had an old file.
            folder = Folder();
        }
        folders.push_back(std::move(*folder));
    }
    if (journal->format == 1) return handleFirstForm(root, *journal, folders, std::move(handled));
    return handleCurrentForm(root, *journal, folders, step, std::move(handled));
}

// Clears two kinds of leftovers and returns how many files went: WholeFile's own temporaries, and
// those of a swap. The age limit applies to the first kind, a negative one meaning the start of
// this process; the second kind is chosen by name, kind and owner, whatever its age. Pass the
// result of handle(), or files that a failed recovery still needs would be removed.
int removeTemporaries(const QString& canonicalDir, const Handled& handled, qint64 olderThanUtcMs) {
    int removed = WholeFile::removeStaleTemporaries(
        canonicalDir, [](const QString& name) { return name == kFileName || isUpdateFileName(name); },
        olderThanUtcMs < 0 ? WholeFile::processStartUtcMs() : olderThanUtcMs);
    if (handled.spareAll) return removed;
    const QSet<QString> spared(handled.spared.begin(), handled.spared.end());
    QString error;
    const Folder root = openProgramFolder(canonicalDir, &error);
    if (!root.isOpen()) return removed;
    // The empty name stands for the program folder itself. Folders below Help and Sounds are not
    // searched.
    for (const QString& sub : {QString(), QStringLiteral("Help"), QStringLiteral("Sounds")}) {
        Folder folder;
        if (sub.isEmpty()) {
            folder = Folder(::dup(root.fd()));
        } else {
            std::optional<Folder> opened = openFolderOf(root, sub + QStringLiteral("/x"), &error);
            if (!opened) continue;
            folder = std::move(*opened);
        }
        // fdopendir takes over the descriptor and closedir closes it, while folder's own is still
        // needed for the removals. A duplicate shares its reading position with the original,
        // hence the rewind before the names are read.
        const int listFd = ::dup(folder.fd());
        if (listFd < 0) continue;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            continue;
        }
        ::rewinddir(dir);
        // Collected first and removed after the listing is closed, so that the removals do not
        // disturb the reading of the folder.
        QStringList names;
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (isTempName(name) && !spared.contains(sub.isEmpty() ? name : sub + u'/' + name)) names << name;
        }
        ::closedir(dir);
        for (const QString& name : names) {
            struct stat st {};
            // Looked at without following links: a link, a folder or a file of another user stays,
            // even if its name fits.
            if (::fstatat(folder.fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
                continue;
            if (::unlinkat(folder.fd(), nameOf(name).constData(), 0) == 0) ++removed;
        }
    }
    return removed;
}

} // namespace SwapJournal
