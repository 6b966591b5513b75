#include "updater/Updater.h"

#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/EventPump.h"
#include "platform/SwapJournal.h"
#include "platform/TimeLocale.h"

#include <QDateTime>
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

QByteArray nameOf(const QString& name) {
    return QFile::encodeName(name);
}

// The mode of an entry in the folder, links not followed; nothing when there is none.
std::optional<unsigned> modeAt(const SwapJournal::Folder& folder, const QString& name) {
    struct stat st;
    if (::fstatat(folder.fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return unsigned(st.st_mode & 07777);
}

// A file made beside the target and not yet renamed: removed when the update is refused.
struct Staged {
    const SwapJournal::Folder* folder;
    QString name;
};

void discard(const QList<Staged>& staged) {
    for (const Staged& s : staged)
        ::unlinkat(s.folder->fd(), nameOf(s.name).constData(), 0);
}

// A new temporary in the folder, filled by `fill` (0 or the error), given the mode and synced.
// Its name, or nothing with the reason.
std::optional<QString> stageWith(const SwapJournal::Folder& folder, const QString& label, unsigned mode,
                                 const std::function<int(int fd)>& fill, QString* error) {
    int fd = -1;
    QString why;
    const std::optional<QString> name = SwapJournal::createTemp(folder, 0600, &fd, &why);
    if (!name) {
        *error = QStringLiteral("%1: %2").arg(label, why);
        return std::nullopt;
    }
    int failed = fill(fd);
    if (!failed && ::fchmod(fd, mode_t(mode)) != 0) failed = errno;
    if (!failed && ::fsync(fd) != 0) failed = errno;
    if (::close(fd) != 0 && !failed) failed = errno;
    if (failed) {
        ::unlinkat(folder.fd(), nameOf(*name).constData(), 0);
        *error = QStringLiteral("%1: %2").arg(label, systemError(failed));
        return std::nullopt;
    }
    return name;
}

std::optional<QString> stage(const SwapJournal::Folder& folder, const QString& label, const QByteArray& bytes,
                             unsigned mode, QString* error) {
    return stageWith(
        folder, label, mode, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); }, error);
}

// The source copied into the folder in pieces, its Prehash taken on the way, so that what is
// staged is what was verified, whatever its size.
std::optional<QString> stageCopy(const SwapJournal::Folder& folder, const QString& label, QFile& source,
                                 unsigned mode, QByteArray* hash, QString* error) {
    return stageWith(
        folder, label, mode,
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

// A second name of an existing file beside it, so that the old file can be put back.
std::optional<QString> keep(const SwapJournal::Folder& folder, const QString& name, const QString& label,
                            QString* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = -1;
        QString why;
        // A free name: made, then taken by the link.
        const std::optional<QString> temp = SwapJournal::createTemp(folder, 0600, &fd, &why);
        if (!temp) {
            *error = QStringLiteral("%1: %2").arg(label, why);
            return std::nullopt;
        }
        ::close(fd);
        ::unlinkat(folder.fd(), nameOf(*temp).constData(), 0);
        if (::linkat(folder.fd(), nameOf(name).constData(), folder.fd(), nameOf(*temp).constData(), 0) == 0)
            return temp;
        if (errno != EEXIST) break;
    }
    *error = QStringLiteral("%1: %2").arg(label, systemError(errno));
    return std::nullopt;
}

} // namespace

QString payloadName(int index) {
    return QStringLiteral("UpdateFile%1.dat").arg(index);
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
    if (!hooks_.log) hooks_.log = [dir = programDir](const QString& text) { appendToLog(dir, text); };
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

void appendToLog(const QString& programDir, const QString& text) {
    const TimeLocale locale = TimeLocale::system();
    const QString line = locale.formatGeneralDateTime(locale.toLocal(QDateTime::currentMSecsSinceEpoch())) +
                         QStringLiteral(" - ") + text + QStringLiteral("\r\n");
    QFile log(programDir + QStringLiteral("/OperationLog.txt"));
    // The log names items and bids: the owner's alone, as the program keeps it.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        log.write(line.toUtf8());
}

void Run::step(int k) {
    if (hooks_.step) hooks_.step(k);
}

bool Run::startProgram(const QString& dir, const QString& relative) {
    const QString program = dir + u'/' + relative;
    QFile started(program);
    if (!started.open(QIODevice::ReadOnly)) return fail(fileError(relative, started));
    started.close();
    if (!passed(relative, ReleaseBinding::checkInstalledFile(
                              key_, program, readSignature(program + kSignatureSuffix), relative)))
        return false;
    QString error;
    if (!hooks_.start(program, dir, &error))
        return fail(QStringLiteral("%1 could not be started: %2").arg(relative, error));
    return true;
}

bool Run::Form_Load() {
    // The main program ends in this time; it does not wait for anything else.
    EventPump(clock_).pauseMs(kPauseMs);

    const QString dir = QFileInfo(programDir_).canonicalFilePath();
    if (dir.isEmpty()) return fail(QStringLiteral("%1: No such file or directory").arg(programDir_));
    auto local = [&](const QString& name) { return dir + u'/' + name; };
    QString error;
    // Every file is reached from this handle, folder by folder, never through a link.
    const SwapJournal::Folder root = SwapJournal::openProgramFolder(dir, &error);
    if (!root.isOpen()) return fail(error);

    // A swap stopped part way is finished or undone before anything else, and the temporaries
    // of earlier runs go.
    const SwapJournal::Handled earlier = SwapJournal::handle(dir);
    if (!earlier.text.isEmpty()) hooks_.log(earlier.text);
    SwapJournal::removeTemporaries(dir, earlier);
    if (earlier.outcome == SwapJournal::Handled::Failed) return fail(earlier.text);
    if (earlier.outcome == SwapJournal::Handled::Finished && !QFileInfo::exists(local(kUpdateData)))
        return startProgram(dir, earlier.program);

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
    const std::optional<Description> description = parseDescription(text, &error);
    if (!description) return fail(error);
    const int n = int(description->targets.size());

    // Every target and the program to start, before anything is written: each one of the
    // program's own files, each folder on the way opened without following a link.
    QStringList relatives;
    std::vector<SwapJournal::Folder> folders;
    folders.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const QString& raw = description->targets[i];
        const std::optional<QString> relative = targetRelative(raw);
        if (!relative)
            return fail(QStringLiteral("The target of %1, \"%2\", is not a path inside the program folder.")
                            .arg(payloadName(i), raw));
        if (!SwapJournal::isProgramFile(*relative))
            return fail(QStringLiteral("The target of %1, \"%2\", is not one of the program's files.")
                            .arg(payloadName(i), raw));
        if (relatives.contains(*relative))
            return fail(QStringLiteral("The target of %1, \"%2\", is named twice.").arg(payloadName(i), raw));
        std::optional<SwapJournal::Folder> folder = SwapJournal::openFolderOf(root, *relative, &error);
        if (!folder) return fail(QStringLiteral("The target of %1: %2").arg(payloadName(i), error));
        const QString name = QFileInfo(*relative).fileName();
        struct stat st;
        if (::fstatat(folder->fd(), nameOf(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return fail(QStringLiteral("The target of %1: %2 is a symbolic link.")
                                .arg(payloadName(i), *relative));
            if (!S_ISREG(st.st_mode))
                return fail(
                    QStringLiteral("The target of %1: %2 is not a file.").arg(payloadName(i), *relative));
        } else if (errno != ENOENT) {
            return fail(QStringLiteral("The target of %1: %2: %3")
                            .arg(payloadName(i), *relative, systemError(errno)));
        }
        // Its signature goes beside it, under a name 8 characters longer.
        if (nameOf(name + kSignatureSuffix).size() > NAME_MAX)
            return fail(
                QStringLiteral("The target of %1, \"%2\", has too long a name.").arg(payloadName(i), raw));
        relatives << *relative;
        folders.push_back(std::move(*folder));
    }
    // An update brings the program whose signature names the version: without it, the next
    // check would offer the same update again.
    if (!relatives.contains(kProgramFile))
        return fail(QStringLiteral("%1 carries no %2, so it is no update.").arg(kUpdateData, kProgramFile));
    const std::optional<QString> programRel = programRelative(description->program);
    if (!programRel)
        return fail(QStringLiteral("The program to start, \"%1\", is not a path inside the program folder.")
                        .arg(description->program));
    {
        const std::optional<SwapJournal::Folder> folder =
            SwapJournal::openFolderOf(root, *programRel, &error);
        if (!folder) return fail(QStringLiteral("The program to start: %1").arg(error));
        struct stat st;
        // It is there, or the update brings it.
        if (::fstatat(folder->fd(), nameOf(QFileInfo(*programRel).fileName()).constData(), &st,
                      AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !relatives.contains(*programRel))
                return fail(
                    QStringLiteral("The program to start: %1: %2").arg(*programRel, systemError(errno)));
            st.st_mode = S_IFREG;
        }
        if (S_ISLNK(st.st_mode))
            return fail(QStringLiteral("The program to start: %1 is a symbolic link.").arg(*programRel));
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("The program to start: %1 is not a file.").arg(*programRel));
        if (SwapJournal::isUpdateFileName(*programRel) && *programRel != ReleaseBinding::kUpdaterFile)
            return fail(
                QStringLiteral("The program to start, \"%1\", is an update file.").arg(description->program));
    }
    // The installed version is the one the main program's own signature names, whichever
    // program the update starts: only a newer one goes over it, and nothing when it cannot be known.
    const QString installedPath = local(kProgramFile);
    QFile installedProgram(installedPath);
    if (!installedProgram.open(QIODevice::ReadOnly))
        return unknownVersion(fileError(kProgramFile, installedProgram));
    installedProgram.close();
    const ReleaseBinding::Verdict installed = ReleaseBinding::checkInstalledFile(
        key_, installedPath, readSignature(installedPath + kSignatureSuffix), kProgramFile);
    if (!installed.passed())
        return unknownVersion(QStringLiteral("%1 does not carry a valid signature of the maker: %2")
                                  .arg(kProgramFile, installed.refusal));
    const QString& installedVersion = installed.binding.version;
    if (installedVersion.isEmpty())
        return unknownVersion(
            QStringLiteral("the signature of %1 does not name its version.").arg(kProgramFile));
    if (!ReleaseBinding::isNewer(version, installedVersion)) {
        fail(QStringLiteral("%1 is for version %2, which is not newer than the installed version, %3.")
                 .arg(kUpdateData, version, installedVersion));
        // These files can never install, and the program that handed them over has ended: they
        // go, and the installed program, whose signature was just checked, starts again.
        for (int i = 0; i < n; ++i) {
            QFile::remove(local(payloadName(i)));
            QFile::remove(local(payloadName(i) + kSignatureSuffix));
        }
        QFile::remove(local(kUpdateData));
        QFile::remove(local(kUpdateData + kSignatureSuffix));
        ::fsync(root.fd());
        startProgram(dir, kProgramFile);
        return false;
    }

    if (hooks_.beforeWrite) hooks_.beforeWrite();
    // A folder moved or swapped for a link since it was opened: refused, whatever was written
    // through the handle is taken back.
    auto moved = [&]() -> std::optional<QString> {
        for (int i = 0; i < n; ++i)
            if (!SwapJournal::stillInPlace(root, relatives[i], folders[size_t(i)]))
                return QStringLiteral(
                           "The folder of %1 was moved or replaced while the update was installed.")
                    .arg(relatives[i]);
        return std::nullopt;
    };
    if (const auto why = moved()) return fail(*why);

    // Each payload verified and staged beside its target, its old file and signature kept under
    // second names; no target changes until all are. A payload is read in pieces, never whole:
    // once to verify it, once to stage it.
    int k = 0;
    QList<Staged> staged;
    SwapJournal::Journal journal;
    journal.program = *programRel;
    journal.descriptionHash = SwapJournal::descriptionHash(root).value_or(QByteArray(64, '\0'));
    journal.updateFiles = n;
    for (int i = 0; i < n; ++i) {
        step(++k);
        const SwapJournal::Folder& folder = folders[size_t(i)];
        const QString& relative = relatives[i];
        const QString targetName = QFileInfo(relative).fileName();
        const QString signatureName = targetName + kSignatureSuffix;
        const QString name = payloadName(i);
        QFile payload(local(name));
        if (!payload.open(QIODevice::ReadOnly)) {
            discard(staged);
            return fail(fileError(name, payload));
        }
        const std::optional<QByteArray> signature = readSignature(local(name + kSignatureSuffix));
        // Signed for this target and this version.
        const QString targetFile = ReleaseBinding::targetFile(description->targets[i]);
        const std::optional<QByteArray> verified =
            signature ? Minisign::hashFile(payload.fileName()) : QByteArray();
        if (!verified) {
            discard(staged);
            return fail(fileError(name, payload));
        }
        if (!passed(name,
                    ReleaseBinding::checkOfferedHash(key_, *verified, signature, targetFile, version))) {
            discard(staged);
            return false;
        }

        SwapJournal::Entry entry;
        entry.target = relative;
        const QByteArray head = payload.peek(4);
        QByteArray stagedHash;
        const std::optional<QString> payloadTemp =
            stageCopy(folder, relative, payload, modeAt(folder, targetName).value_or(newFileMode(head)),
                      &stagedHash, &error);
        if (!payloadTemp) {
            discard(staged);
            return fail(error);
        }
        staged << Staged{&folder, *payloadTemp};
        if (stagedHash != *verified) {
            discard(staged);
            return fail(QStringLiteral("%1 changed while it was installed.").arg(name));
        }
        entry.newFile = *payloadTemp;
        entry.newHash = stagedHash;
        const std::optional<QString> signatureTemp =
            stage(folder, relative + kSignatureSuffix, *signature,
                  modeAt(folder, signatureName).value_or(0644u), &error);
        if (!signatureTemp) {
            discard(staged);
            return fail(error);
        }
        staged << Staged{&folder, *signatureTemp};
        entry.newSignature = *signatureTemp;
        Minisign::Prehash signatureHash;
        signatureHash.add(*signature);
        entry.signatureHash = signatureHash.finish();
        for (const auto& [old, kept] :
             {std::pair{targetName, &entry.keptFile}, std::pair{signatureName, &entry.keptSignature}}) {
            if (!modeAt(folder, old)) continue;
            const std::optional<QString> second = keep(folder, old, relative, &error);
            if (!second) {
                discard(staged);
                return fail(error);
            }
            staged << Staged{&folder, *second};
            *kept = *second;
        }
        journal.entries << entry;
    }
    if (const auto why = moved()) {
        discard(staged);
        return fail(*why);
    }

    // From here the journal says how to finish or undo the swap, whatever stops it.
    step(++k);
    if (modeAt(root, SwapJournal::kFileName)) {
        discard(staged);
        return fail(QStringLiteral("%1 is in the way.").arg(SwapJournal::kFileName));
    }
    if (!SwapJournal::write(dir, journal, &error)) {
        discard(staged);
        return fail(QStringLiteral("%1: %2").arg(SwapJournal::kFileName, error));
    }
    // Renaming over a file replaces it whole, also while the old program still runs.
    for (int i = 0; i < n; ++i) {
        const SwapJournal::Entry& entry = journal.entries[i];
        const SwapJournal::Folder& folder = folders[size_t(i)];
        const QString targetName = QFileInfo(entry.target).fileName();
        for (const auto& [from, to] : {std::pair{entry.newFile, targetName},
                                       std::pair{entry.newSignature, targetName + kSignatureSuffix}}) {
            step(++k);
            if (::renameat(folder.fd(), nameOf(from).constData(), folder.fd(), nameOf(to).constData()) != 0) {
                const int failed = errno;
                const SwapJournal::Handled handled = SwapJournal::handle(dir);
                hooks_.log(handled.text);
                return fail(QStringLiteral("%1: %2 %3").arg(entry.target, systemError(failed), handled.text));
            }
        }
    }
    for (const SwapJournal::Folder& folder : folders)
        ::fsync(folder.fd());
    step(++k);
    for (int i = 0; i < n; ++i)
        for (const QString& kept : {journal.entries[i].keptFile, journal.entries[i].keptSignature})
            if (!kept.isEmpty()) ::unlinkat(folders[size_t(i)].fd(), nameOf(kept).constData(), 0);
    step(++k);
    ::unlinkat(root.fd(), nameOf(SwapJournal::kFileName).constData(), 0);
    ::fsync(root.fd());

    step(++k);
    for (int i = 0; i < n; ++i) {
        for (const QString& name : {payloadName(i), payloadName(i) + kSignatureSuffix}) {
            QFile file(local(name));
            if (file.exists() && !file.remove()) return fail(fileError(name, file));
        }
    }
    if (!dataFile.remove()) return fail(fileError(kUpdateData, dataFile));
    QFile::remove(local(kUpdateData + kSignatureSuffix));
    ::fsync(root.fd());

    step(++k);
    return startProgram(dir, *programRel);
}

} // namespace Updater
