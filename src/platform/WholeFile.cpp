#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {

namespace {

constexpr char kTempMark[] = ".tmp";

int realSync(int fd, const QByteArray&) {
    return ::fsync(fd);
}

Syncer syncer = realSync;

// The folder's entry for the new name reaches the disk: without it a power cut after the rename
// can bring the old file back.
bool syncFolder(const QByteArray& file) {
    qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = syncer(fd, folder) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

QString systemError(const char* what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error, Sync sync, Access access) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Links are followed to the end of their chain (a stow folder of dotfiles), so the file they
    // name is replaced and every link stays. A loop ends at the system's own limit of hops.
    QString target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink()) break;
        target = info.symLinkTarget();
    }
    const QByteArray finalName = QFile::encodeName(target);

    // A shared file keeps the old one's mode; a private one's is set whatever it was.
    struct stat old {};
    const bool existed = access == Shared && ::stat(finalName.constData(), &old) == 0;

    // A new name beside the file; the mode asked for is narrowed by the umask, as for any new file.
    int fd = -1;
    QByteArray tempName;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = finalName + kTempMark + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    access == Private ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(systemError("cannot create the temporary file", errno));

    auto abandon = [&](const char* what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tempName.constData());
        return fail(systemError(what, err));
    };
    if (access == Private) {
        // The owner's alone from the first byte, whatever the old file allowed.
        if (::fchmod(fd, 0600) != 0) return abandon("cannot make the file private");
    } else if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return abandon("cannot keep the file's mode");
    }
    if (!writeAll(fd, bytes)) return abandon("cannot write");
    if (sync == Sync::Durable && syncer(fd, tempName) != 0) return abandon("cannot write to the disk");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return fail(systemError("cannot close", err));
    }
    if (::rename(tempName.constData(), finalName.constData()) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return fail(systemError("cannot replace the file", err));
    }
    if (sync == Sync::Durable && !syncFolder(QFile::encodeName(QFileInfo(target).absoluteFilePath())))
        return fail(systemError("cannot write the folder to the disk", errno));
    return true;
}

void setSyncer(Syncer s) {
    syncer = s ? s : realSync;
}

QString failureReason(const QString& path, const QString& error) {
    const QFileInfo info(path);
    if (info.isDir()) return QStringLiteral("A folder is in the place of \"%1\"").arg(info.fileName());
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("The folder \"%1\" does not exist").arg(folder.absoluteFilePath());
    if (!folder.isWritable())
        return QStringLiteral("The folder \"%1\" can not be written").arg(folder.absoluteFilePath());
    return error.isEmpty() ? QStringLiteral("The file could not be written") : error;
}

qint64 processStartUtcMs() {
    // The start in clock ticks after boot is field 22 of /proc/self/stat; the name before it
    // (in parentheses) may hold blanks, so fields are counted after its closing parenthesis.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state).
    if (fields.size() < 20) return 0;
    bool ok = false;
    const qint64 startTicks = fields[19].toLongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot{}, real{};
    if (!ok || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &real) != 0)
        return 0;
    const qint64 bootMs = qint64(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    const qint64 realMs = qint64(real.tv_sec) * 1000 + real.tv_nsec / 1000000;
    return realMs - (bootMs - startTicks * 1000 / ticksPerSecond);
}

QString temporaryFor(const QString& name) {
    // write's names: the file's own name, ".tmp", a random 32-bit number in base 36.
    const QLatin1String mark(kTempMark);
    const qsizetype at = name.lastIndexOf(mark);
    if (at <= 0) return {};
    const QStringView word = QStringView(name).mid(at + mark.size());
    if (word.isEmpty() || word.size() > 7 || !std::all_of(word.begin(), word.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
        }))
        return {};
    return name.left(at);
}

int removeStaleTemporaries(const QString& folder, const QStringList& fileNames, qint64 olderThanUtcMs) {
    const QSet<QString> own(fileNames.begin(), fileNames.end());
    return removeStaleTemporaries(
        folder, [&own](const QString& name) { return own.contains(name); }, olderThanUtcMs);
}

int removeStaleTemporaries(const QString& folder, const std::function<bool(const QString&)>& isOwnName,
                           qint64 olderThanUtcMs) {
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString of = temporaryFor(name);
        if (of.isEmpty() || !isOwnName(of)) continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const qint64 modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (modifiedMs >= olderThanUtcMs) continue;
        if (::unlink(path.constData()) == 0) ++removed;
    }
    return removed;
}

} // namespace WholeFile
