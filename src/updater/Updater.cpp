#include "updater/Updater.h"

#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/EventPump.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Updater {

namespace {

QString systemError(int error) {
    return qt_error_string(error);
}

QString fileError(const QString& label, const QFile& file) {
    return QStringLiteral("%1: %2").arg(label, file.errorString());
}

// A plain file's mode bits; nothing when it does not exist.
std::optional<unsigned> modeOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return unsigned(st.st_mode & 07777);
}

// Removes what was staged and not yet renamed.
void discard(const QStringList& temps) {
    for (const QString& temp : temps)
        ::unlink(QFile::encodeName(temp).constData());
}

// Writes all of the bytes; 0 or the error.
int writeAll(int fd, const char* data, qsizetype left) {
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// A new file beside `finalPath`, filled by `fill` (0 or the error), given the mode and synced.
// Its path, or nothing with the reason.
std::optional<QString> stageWith(const QString& finalPath, unsigned mode,
                                 const std::function<int(int fd)>& fill, QString* error) {
    const QFileInfo info(finalPath);
    // A short name of its own: the target's name may already be as long as a name can be.
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.swapstep-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(finalPath, systemError(errno));
        return std::nullopt;
    }
    int failed = fill(fd);
    if (!failed && ::fchmod(fd, mode_t(mode)) != 0) failed = errno;
    if (!failed && ::fsync(fd) != 0) failed = errno;
    if (::close(fd) != 0 && !failed) failed = errno;
    if (failed) {
        ::unlink(name.constData());
        *error = QStringLiteral("%1: %2").arg(finalPath, systemError(failed));
        return std::nullopt;
    }
    return QFile::decodeName(name);
}

std::optional<QString> stage(const QString& finalPath, const QByteArray& bytes, unsigned mode,
                             QString* error) {
    return stageWith(
        finalPath, mode, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); }, error);
}

// The source copied beside `finalPath` in pieces, its Prehash taken on the way, so that what is
// staged is what was verified, whatever its size.
std::optional<QString> stageCopy(const QString& finalPath, QFile& source, unsigned mode, QByteArray* hash,
                                 QString* error) {
    return stageWith(
        finalPath, mode,
        [&](int fd) {
            Minisign::Prehash prehash;
            QByteArray piece(64 * 1024, Qt::Uninitialized);
            for (;;) {
                const qint64 n = source.read(piece.data(), piece.size());
                if (n < 0) return EIO;
                if (n == 0) break;
                prehash.add(piece.constData(), qsizetype(n));
                if (const int failed = writeAll(fd, piece.constData(), qsizetype(n))) return failed;
            }
            *hash = prehash.finish();
            return 0;
        },
        error);
}

void syncFolder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString payloadName(int index) {
    return QStringLiteral("UpdateFile%1.dat").arg(index);
}

bool isUpdateFileName(const QString& name) {
    static const QRegularExpression payload(QStringLiteral("^UpdateFile[0-9]+\\.dat(\\.minisig)?$"));
    return name == kUpdateData || name == kUpdateData + kSignatureSuffix || payload.match(name).hasMatch();
}

int countOf(const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    qint64 n = 0;
    for (; i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i) {
        n = n * 10 + (line[i].unicode() - u'0');
        if (n > INT_MAX) return INT_MAX;
    }
    return int(n);
}

std::optional<Description> parseDescription(const QByteArray& bytes, QString* error) {
    const QStringList lines = Cp1252::decodeUtf8OrCp1252(bytes).split(QStringLiteral("\r\n"));
    if (lines.size() < 4) {
        *error = QStringLiteral("%1 has too few lines: %2.").arg(kUpdateData).arg(lines.size());
        return std::nullopt;
    }
    const int n = countOf(lines[3]);
    if (qint64(lines.size()) < 4 + 2 * qint64(n)) {
        *error = QStringLiteral("%1 has too few lines for its %2 files.").arg(kUpdateData).arg(n);
        return std::nullopt;
    }
    Description description;
    description.program = lines[2];
    for (int i = 0; i < n; ++i)
        description.targets << lines[5 + 2 * i];
    return description;
}

std::optional<QString> relativePath(const QString& raw) {
    QString path = raw;
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.startsWith(u'/')) return std::nullopt;
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..") return std::nullopt;
        for (QChar c : part)
            if (c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    }
    return path;
}

std::optional<QString> targetRelative(const QString& raw) {
    if (!raw.startsWith(u'\\')) return std::nullopt;
    return relativePath(raw.mid(1));
}

std::optional<QString> programRelative(const QString& raw) {
    return relativePath(raw.startsWith(u'\\') ? raw.mid(1) : raw);
}

std::optional<QString> resolveInside(const QString& canonicalProgramDir, const QString& relative,
                                     QString* error) {
    // Each part as it is named, links not followed: a link below the program folder would send
    // the write elsewhere, or onto another of the program's files under a signature of this name.
    const QStringList parts = relative.split(u'/');
    QString path = canonicalProgramDir;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += u'/' + parts[i];
        const bool last = i + 1 == parts.size();
        const QString named = last ? relative : parts.mid(0, i + 1).join(u'/');
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            const int failed = errno;
            if (failed == ENOENT && last) return path; // a new file
            *error = failed == ENOENT || failed == ENOTDIR
                         ? QStringLiteral("The folder of %1 does not exist.").arg(relative)
                         : QStringLiteral("%1: %2").arg(named, systemError(failed));
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 is a symbolic link.").arg(named);
            return std::nullopt;
        }
        if (!last && !S_ISDIR(st.st_mode)) {
            *error = QStringLiteral("The folder of %1 does not exist.").arg(relative);
            return std::nullopt;
        }
        if (last && !S_ISREG(st.st_mode)) {
            *error = QStringLiteral("%1 is not a file.").arg(relative);
            return std::nullopt;
        }
    }
    return path;
}

unsigned newFileMode(const QByteArray& head) {
    return head.startsWith("\x7f"
                           "ELF") ||
                   head.startsWith("#!")
               ? 0755u
               : 0644u;
}

bool startDetached(const QString& program, const QString& workingDir, QString* error) {
    QProcess process;
    process.setProgram(program);
    process.setWorkingDirectory(workingDir);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    *error = process.errorString();
    return false;
}

Run::Run(const QString& programDir, const Minisign& key, Clock& clock, Hooks hooks)
    : programDir_(programDir), key_(key), clock_(clock), hooks_(std::move(hooks)) {
    if (!hooks_.start) hooks_.start = startDetached;
}

bool Run::fail(const QString& description) {
    if (hooks_.reportFailure) hooks_.reportFailure(description);
    return false;
}

std::optional<QByteArray> readSignature(const QString& path) {
    QFile signature(path);
    if (!signature.open(QIODevice::ReadOnly)) return std::nullopt;
    // A signature file is a few hundred bytes; anything much larger is not one.
    return signature.read(64 * 1024);
}

bool Run::unknownVersion(const QString& why) {
    return fail(
        QStringLiteral("The installed version cannot be known, so nothing is installed: %1").arg(why));
}

bool Run::passed(const QString& label, const ReleaseBinding::Verdict& verdict) {
    if (verdict.passed()) return true;
    return fail(
        QStringLiteral("%1 does not carry a valid signature of the maker: %2").arg(label, verdict.refusal));
}

bool Run::Form_Load() {
    // The main program ends in this time; it does not wait for anything else.
    EventPump(clock_).pauseMs(kPauseMs);

    const QString dir = QFileInfo(programDir_).canonicalFilePath();
    if (dir.isEmpty()) return fail(QStringLiteral("%1: No such file or directory").arg(programDir_));
    auto local = [&](const QString& name) { return dir + u'/' + name; };

    QFile dataFile(local(kUpdateData));
    if (!dataFile.open(QIODevice::ReadOnly)) return fail(fileError(kUpdateData, dataFile));
    // A description is a few lines; one larger than the main program takes is not one.
    const QByteArray text = dataFile.read(kDescriptionCap + 1);
    if (dataFile.error() != QFileDevice::NoError) return fail(fileError(kUpdateData, dataFile));
    if (text.size() > kDescriptionCap) return fail(QStringLiteral("%1 is too large.").arg(kUpdateData));
    dataFile.close();
    // Signed as the description of one version, which every payload must be signed for. The
    // main program added a CR LF to what was signed.
    const QByteArray signedText = text.endsWith("\r\n") ? text.chopped(2) : text;
    const ReleaseBinding::Verdict descriptionVerdict = ReleaseBinding::checkOffered(
        key_, signedText, readSignature(local(kUpdateData + kSignatureSuffix)), kUpdateData, QString());
    if (!passed(kUpdateData, descriptionVerdict)) return false;
    const QString version = descriptionVerdict.binding.version;
    QString error;
    const std::optional<Description> description = parseDescription(text, &error);
    if (!description) return fail(error);
    const int n = int(description->targets.size());

    // Every target and the program to start, before anything is written.
    auto isUpdateFile = [&](const QString& resolved) {
        const QFileInfo info(resolved);
        return info.absolutePath() == dir && isUpdateFileName(info.fileName());
    };
    QStringList targets;
    for (int i = 0; i < n; ++i) {
        const QString& raw = description->targets[i];
        const std::optional<QString> relative = targetRelative(raw);
        if (!relative)
            return fail(QStringLiteral("The target of %1, \"%2\", is not a path inside the program folder.")
                            .arg(payloadName(i), raw));
        const std::optional<QString> resolved = resolveInside(dir, *relative, &error);
        if (!resolved) return fail(QStringLiteral("The target of %1: %2").arg(payloadName(i), error));
        // Its signature goes beside it, under a name 8 characters longer.
        if (QFile::encodeName(QFileInfo(*resolved).fileName() + kSignatureSuffix).size() > NAME_MAX)
            return fail(
                QStringLiteral("The target of %1, \"%2\", has too long a name.").arg(payloadName(i), raw));
        if (isUpdateFile(*resolved))
            return fail(
                QStringLiteral("The target of %1, \"%2\", is an update file.").arg(payloadName(i), raw));
        if (*resolved == local(SingleInstance::kLockName))
            return fail(QStringLiteral("The target of %1, \"%2\", is the program's lock file.")
                            .arg(payloadName(i), raw));
        targets << *resolved;
    }
    const std::optional<QString> programRel = programRelative(description->program);
    if (!programRel)
        return fail(QStringLiteral("The program to start, \"%1\", is not a path inside the program folder.")
                        .arg(description->program));
    const std::optional<QString> program = resolveInside(dir, *programRel, &error);
    if (!program) return fail(QStringLiteral("The program to start: %1").arg(error));
    if (isUpdateFile(*program))
        return fail(
            QStringLiteral("The program to start, \"%1\", is an update file.").arg(description->program));
    // The installed program's signature names the installed version: only a newer one goes over
    // it, and nothing when that version cannot be known.
    QFile installedProgram(*program);
    if (!installedProgram.open(QIODevice::ReadOnly))
        return unknownVersion(fileError(*programRel, installedProgram));
    installedProgram.close();
    const ReleaseBinding::Verdict installed = ReleaseBinding::checkInstalledFile(
        key_, *program, readSignature(*program + kSignatureSuffix), *programRel);
    if (!installed.passed())
        return unknownVersion(QStringLiteral("%1 does not carry a valid signature of the maker: %2")
                                  .arg(*programRel, installed.refusal));
    const QString& installedVersion = installed.binding.version;
    if (installedVersion.isEmpty())
        return unknownVersion(
            QStringLiteral("the signature of %1 does not name its version.").arg(*programRel));
    if (!ReleaseBinding::isNewer(version, installedVersion))
        return fail(QStringLiteral("%1 is for version %2, which is not newer than the installed version, %3.")
                        .arg(kUpdateData, version, installedVersion));

    // Each payload verified and staged beside its target; no target changes until all are. A
    // payload is read in pieces, never whole: once to verify it, once to stage it.
    QStringList temps;
    QStringList finals;
    for (int i = 0; i < n; ++i) {
        const QString name = payloadName(i);
        QFile payload(local(name));
        if (!payload.open(QIODevice::ReadOnly)) {
            discard(temps);
            return fail(fileError(name, payload));
        }
        const std::optional<QByteArray> signature = readSignature(local(name + kSignatureSuffix));
        // Signed for this target and this version.
        const QString targetFile = ReleaseBinding::targetFile(description->targets[i]);
        const std::optional<QByteArray> verified =
            signature ? Minisign::hashFile(payload.fileName()) : QByteArray();
        if (!verified) {
            discard(temps);
            return fail(fileError(name, payload));
        }
        if (!passed(name,
                    ReleaseBinding::checkOfferedHash(key_, *verified, signature, targetFile, version))) {
            discard(temps);
            return false;
        }

        const QString target = targets[i];
        const QByteArray head = payload.peek(4);
        QByteArray staged;
        const std::optional<QString> payloadTemp =
            stageCopy(target, payload, modeOf(target).value_or(newFileMode(head)), &staged, &error);
        if (!payloadTemp) {
            discard(temps);
            return fail(error);
        }
        temps << *payloadTemp;
        finals << target;
        if (staged != *verified) {
            discard(temps);
            return fail(QStringLiteral("%1 changed while it was installed.").arg(name));
        }
        const QString targetSignature = target + kSignatureSuffix;
        const std::optional<QString> signatureTemp =
            stage(targetSignature, *signature, modeOf(targetSignature).value_or(0644u), &error);
        if (!signatureTemp) {
            discard(temps);
            return fail(error);
        }
        temps << *signatureTemp;
        finals << targetSignature;
    }

    // Renaming over a file replaces it whole, also while the old program still runs.
    QSet<QString> folders;
    for (qsizetype k = 0; k < temps.size(); ++k) {
        if (::rename(QFile::encodeName(temps[k]).constData(), QFile::encodeName(finals[k]).constData()) !=
            0) {
            const int failed = errno;
            discard(temps.mid(k));
            return fail(QStringLiteral("%1: %2").arg(finals[k], systemError(failed)));
        }
        folders.insert(QFileInfo(finals[k]).absolutePath());
    }
    for (const QString& folder : std::as_const(folders))
        syncFolder(folder);

    for (int i = 0; i < n; ++i) {
        for (const QString& name : {payloadName(i), payloadName(i) + kSignatureSuffix}) {
            QFile file(local(name));
            if (file.exists() && !file.remove()) return fail(fileError(name, file));
        }
    }
    if (!dataFile.remove()) return fail(fileError(kUpdateData, dataFile));
    QFile::remove(local(kUpdateData + kSignatureSuffix));
    syncFolder(dir);

    QFile started(*program);
    if (!started.open(QIODevice::ReadOnly)) return fail(fileError(*programRel, started));
    started.close();
    if (!passed(*programRel, ReleaseBinding::checkInstalledFile(
                                 key_, *program, readSignature(*program + kSignatureSuffix), *programRel)))
        return false;
    if (!hooks_.start(*program, dir, &error))
        return fail(QStringLiteral("%1 could not be started: %2").arg(*programRel, error));
    return true;
}

} // namespace Updater
