#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {

namespace {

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
    // A link is followed, so the file it names is replaced and the link stays.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) target = info.symLinkTarget();
    const QByteArray finalName = QFile::encodeName(target);

    struct stat old {};
    const bool existed = ::stat(finalName.constData(), &old) == 0;

    // A new name beside the file; the mode asked for is narrowed by the umask, as for any new file.
    int fd = -1;
    QByteArray tempName;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = finalName + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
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
    if (sync == Sync::Durable && ::fsync(fd) != 0) return abandon("cannot write to the disk");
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
    return true;
}

} // namespace WholeFile
