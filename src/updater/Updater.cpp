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
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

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

// The temporary of that name made in the folder, filled by `fill` (0 or the error), given the
// mode and synced. False with the reason otherwise.
bool stageWith(const SwapJournal::Folder& folder, const QString& name, const QString& label, unsigned mode,
               const std::function<int(int fd)>& fill, QString* error) {
    const int fd = SwapJournal::createAt(folder, name, 0600);
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(label, systemError(errno));
        return false;
    }
    int failed = fill(fd);
    if (!failed && ::fchmod(fd, mode_t(mode)) != 0) failed = errno;
    if (!failed && ::fsync(fd) != 0) failed = errno;
    if (::close(fd) != 0 && !failed) failed = errno;
    if (failed) {
        ::unlinkat(folder.fd(), nameOf(name).constData(), 0);
        *error = QStringLiteral("%1: %2").arg(label, systemError(failed));
        return false;
    }
    return true;
}

bool stage(const SwapJournal::Folder& folder, const QString& name, const QString& label,
           const QByteArray& bytes, unsigned mode, QString* error) {
    return stageWith(
        folder, name, label, mode, [&](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); },
        error);
}

// The source copied into the folder in pieces, its Prehash taken on the way, so that what is
// staged is what was verified, whatever its size.
bool stageCopy(const SwapJournal::Folder& folder, const QString& name, const QString& label, QFile& source,
               unsigned mode, QByteArray* hash, QString* error) {
    return stageWith(
        folder, name, label, mode,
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
bool keep(const SwapJournal::Folder& folder, const QString& name, const QString& second, const QString& label,
          QString* error) {
    if (::linkat(folder.fd(), nameOf(name).constData(), folder.fd(), nameOf(second).constData(), 0) == 0)
        return true;
    *error = QStringLiteral("%1: %2").arg(label, systemError(errno));
    return false;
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
    release();
    if (hooks_.reportFailure) hooks_.reportFailure(description);
    return false;
}

void Run::release() {
    lock_ = SwapJournal::Folder();
    const QStringList notices = std::exchange(notices_, {});
    if (hooks_.reportFailure)
        for (const QString& notice : notices)
            hooks_.reportFailure(notice);
}

QString Run::undo(const QString& dir) {
    // Part of the refusal the box shows, so not logged apart.
    const SwapJournal::Handled handled = SwapJournal::handle(dir);
    return handled.outcome == SwapJournal::Handled::PutBack || handled.outcome == SwapJournal::Handled::None
               ? QString()
               : u' ' + handled.text;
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
    release();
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

bool Run::alreadyInstalled(const SwapJournal::Folder& root, const QStringList& relatives,
                           const QStringList& targets, const QString& version) {
    for (qsizetype i = 0; i < relatives.size(); ++i) {
        QString error;
        const std::optional<SwapJournal::Folder> folder =
            SwapJournal::openFolderOf(root, relatives[i], &error);
        if (!folder) return false;
        const QString name = QFileInfo(relatives[i]).fileName();
        const std::optional<QByteArray> held = SwapJournal::hashAt(*folder, name);
        if (!held) return false;
        // Its own signature, bound to this version and place: it holds this release's file.
        const ReleaseBinding::Verdict verdict = ReleaseBinding::checkOfferedHash(
            key_, *held, readSignature(programDir_ + u'/' + relatives[i] + kSignatureSuffix),
            ReleaseBinding::targetFile(targets[i]), version);
        if (!verdict.passed()) return false;
        // And the payload, where it is still there, is that file.
        const int n = int(i);
        if (QFileInfo::exists(programDir_ + u'/' + payloadName(n)) &&
            SwapJournal::hashAt(root, payloadName(n)) != held)
            return false;
    }
    return true;
}

// What the steps of one run share.
struct Run::Swap {
    QString dir;
    // Every file is reached from this handle, folder by folder, never through a link.
    SwapJournal::Folder root;
    Description description;
    QString version;
    int n = 0;
    // Each target's path and its folder's handle.
    QStringList relatives;
    std::vector<SwapJournal::Folder> folders;
    QString programRel;
    struct Payload {
        QByteArray hash;
        QByteArray signature;
    };
    QList<Payload> payloads;
    SwapJournal::Journal journal;
    // The steps of the swap told so far.
    int k = 0;

    QString local(const QString& name) const { return dir + u'/' + name; }
};

bool Run::Form_Load() {
    // The main program ends in this time; it does not wait for anything else.
    EventPump pump(clock_);
    pump.pauseMs(kPauseMs);
    Swap s;
    if (!takeFolder(pump, s)) return false;
    if (const std::optional<bool> done = handleEarlierSwap(s)) return *done;
    if (!readDescription(s) || !checkTargets(s) || !checkProgramToStart(s)) return false;
    if (const std::optional<bool> done = checkInstalledVersion(s)) return *done;
    if (!verifyPayloads(s) || !writeJournal(s) || !stagePayloads(s) || !renameOverTargets(s) ||
        !removeUpdateFiles(s))
        return false;
    // The folder is let go before the program starts: its start takes the lock.
    release();
    step(++s.k);
    return startProgram(s.dir, s.programRel);
}

bool Run::takeFolder(EventPump& pump, Swap& s) {
    const QString dir = QFileInfo(programDir_).canonicalFilePath();
    if (dir.isEmpty()) return fail(QStringLiteral("%1: No such file or directory").arg(programDir_));
    programDir_ = dir;
    s.dir = dir;
    QString error;
    s.root = SwapJournal::openProgramFolder(dir, &error);
    if (!s.root.isOpen()) return fail(error);
    // No start of the program works on the update's files from here until the journal is gone.
    lock_ = SwapJournal::openProgramFolder(dir, &error);
    if (!lock_.isOpen()) return fail(error);
    if (!SwapJournal::tryLock(lock_) &&
        !pump.waitUntil([this] { return SwapJournal::tryLock(lock_); }, kLockWaitMs))
        return fail(QStringLiteral("The program folder is held by a start of the program, so nothing is "
                                   "installed: %1")
                        .arg(dir));
    return true;
}

std::optional<bool> Run::handleEarlierSwap(Swap& s) {
    // A swap stopped part way is finished or undone before anything else, and the temporaries
    // of earlier runs go.
    const SwapJournal::Handled earlier = SwapJournal::handle(s.dir, hooks_.handlerStep);
    if (!earlier.text.isEmpty()) hooks_.log(earlier.text);
    SwapJournal::removeTemporaries(s.dir, earlier);
    if (earlier.outcome == SwapJournal::Handled::Failed) return fail(earlier.text);
    if (earlier.outcome == SwapJournal::Handled::SetAside) notices_ << earlier.text;
    if (earlier.outcome == SwapJournal::Handled::Finished && !QFileInfo::exists(s.local(kUpdateData)))
        return startProgram(s.dir, earlier.program);
    return std::nullopt;
}

bool Run::readDescription(Swap& s) {
    QFile dataFile(s.local(kUpdateData));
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
        key_, signedText, readSignature(s.local(kUpdateData + kSignatureSuffix)), kUpdateData, QString());
    if (!passed(kUpdateData, descriptionVerdict)) return false;
    s.version = descriptionVerdict.binding.version;
    QString error;
    const std::optional<Description> description = parseDescription(text, &error);
    if (!description) return fail(error);
    s.description = *description;
    s.n = int(s.description.targets.size());
    return true;
}

bool Run::checkTargets(Swap& s) {
    // Every target and the program to start, before anything is written: each one of the
    // program's own files, each folder on the way opened without following a link.
    QString error;
    s.folders.reserve(size_t(s.n));
    for (int i = 0; i < s.n; ++i) {
        const QString& raw = s.description.targets[i];
        const std::optional<QString> relative = targetRelative(raw);
        if (!relative)
            return fail(QStringLiteral("The target of %1, \"%2\", is not a path inside the program folder.")
                            .arg(payloadName(i), raw));
        if (!SwapJournal::isProgramFile(*relative))
            return fail(QStringLiteral("The target of %1, \"%2\", is not one of the program's files.")
                            .arg(payloadName(i), raw));
        if (s.relatives.contains(*relative))
            return fail(QStringLiteral("The target of %1, \"%2\", is named twice.").arg(payloadName(i), raw));
        std::optional<SwapJournal::Folder> folder = SwapJournal::openFolderOf(s.root, *relative, &error);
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
        s.relatives << *relative;
        s.folders.push_back(std::move(*folder));
    }
    // An update brings the program whose signature names the version: without it, the next
    // check would offer the same update again.
    if (!s.relatives.contains(kProgramFile))
        return fail(QStringLiteral("%1 carries no %2, so it is no update.").arg(kUpdateData, kProgramFile));
    return true;
}

bool Run::checkProgramToStart(Swap& s) {
    const std::optional<QString> programRel = programRelative(s.description.program);
    if (!programRel)
        return fail(QStringLiteral("The program to start, \"%1\", is not a path inside the program folder.")
                        .arg(s.description.program));
    s.programRel = *programRel;
    QString error;
    const std::optional<SwapJournal::Folder> folder = SwapJournal::openFolderOf(s.root, *programRel, &error);
    if (!folder) return fail(QStringLiteral("The program to start: %1").arg(error));
    struct stat st;
    // It is there, or the update brings it.
    if (::fstatat(folder->fd(), nameOf(QFileInfo(*programRel).fileName()).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !s.relatives.contains(*programRel))
            return fail(QStringLiteral("The program to start: %1: %2").arg(*programRel, systemError(errno)));
        st.st_mode = S_IFREG;
    }
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("The program to start: %1 is a symbolic link.").arg(*programRel));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("The program to start: %1 is not a file.").arg(*programRel));
    if (SwapJournal::isUpdateFileName(*programRel) && *programRel != ReleaseBinding::kUpdaterFile)
        return fail(
            QStringLiteral("The program to start, \"%1\", is an update file.").arg(s.description.program));
    return true;
}

void Run::dropUpdateFiles(const Swap& s) {
    for (int i = 0; i < s.n; ++i) {
        QFile::remove(s.local(payloadName(i)));
        QFile::remove(s.local(payloadName(i) + kSignatureSuffix));
    }
    QFile::remove(s.local(kUpdateData));
    QFile::remove(s.local(kUpdateData + kSignatureSuffix));
    ::fsync(s.root.fd());
}

std::optional<bool> Run::checkInstalledVersion(Swap& s) {
    // The installed version is the one the main program's own signature names, whichever
    // program the update starts: only a newer one goes over it, and nothing when it cannot be known.
    const QString installedPath = s.local(kProgramFile);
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
    // The update files go with the installed program started again: when they can never install,
    // and when they are installed already (the last step was stopped, or a start finished the
    // swap), which is no failure.
    if (ReleaseBinding::compareVersions(s.version, installedVersion) == 0 &&
        alreadyInstalled(s.root, s.relatives, s.description.targets, s.version)) {
        hooks_.log(QStringLiteral("The update to version %1 was installed already: %2")
                       .arg(s.version, s.relatives.join(QStringLiteral(", "))));
        dropUpdateFiles(s);
        return startProgram(s.dir, s.programRel);
    }
    if (!ReleaseBinding::isNewer(s.version, installedVersion)) {
        fail(QStringLiteral("%1 is for version %2, which is not newer than the installed version, %3.")
                 .arg(kUpdateData, s.version, installedVersion));
        // These files can never install, and the program that handed them over has ended: they
        // go, and the installed program, whose signature was just checked, starts again.
        dropUpdateFiles(s);
        startProgram(s.dir, kProgramFile);
        return false;
    }
    return std::nullopt;
}

std::optional<QString> Run::movedFolder(const Swap& s) {
    // A folder moved or swapped for a link since it was opened: refused, whatever was written
    // through the handle is taken back.
    for (int i = 0; i < s.n; ++i)
        if (!SwapJournal::stillInPlace(s.root, s.relatives[i], s.folders[size_t(i)]))
            return QStringLiteral("The folder of %1 was moved or replaced while the update was installed.")
                .arg(s.relatives[i]);
    return std::nullopt;
}

bool Run::verifyPayloads(Swap& s) {
    if (hooks_.beforeWrite) hooks_.beforeWrite();
    if (const auto why = movedFolder(s)) return fail(*why);

    // Each payload verified, read in pieces, never whole: once here, once to stage it.
    for (int i = 0; i < s.n; ++i) {
        const QString name = payloadName(i);
        QFile payload(s.local(name));
        if (!payload.open(QIODevice::ReadOnly)) return fail(fileError(name, payload));
        payload.close();
        const std::optional<QByteArray> signature = readSignature(s.local(name + kSignatureSuffix));
        // Signed for this target and this version.
        const QString targetFile = ReleaseBinding::targetFile(s.description.targets[i]);
        const std::optional<QByteArray> verified =
            signature ? Minisign::hashFile(payload.fileName()) : QByteArray();
        if (!verified) return fail(fileError(name, payload));
        if (!passed(name,
                    ReleaseBinding::checkOfferedHash(key_, *verified, signature, targetFile, s.version)))
            return false;
        s.payloads << Swap::Payload{*verified, signature.value_or(QByteArray())};
    }
    return true;
}

bool Run::writeJournal(Swap& s) {
    // The journal names every file of the swap, with the hashes of the old and the new ones,
    // before the first is staged: whatever stops the swap, the next handler knows each file.
    SwapJournal::Journal& journal = s.journal;
    journal.program = s.programRel;
    journal.descriptionHash = SwapJournal::descriptionHash(s.root).value_or(QByteArray(64, '\0'));
    journal.updateFiles = s.n;
    QString error;
    // The names given in each folder so far.
    QHash<QString, QSet<QString>> taken;
    for (int i = 0; i < s.n; ++i) {
        const SwapJournal::Folder& folder = s.folders[size_t(i)];
        QSet<QString>& names = taken[QFileInfo(s.relatives[i]).path()];
        auto freeName = [&]() -> std::optional<QString> {
            const std::optional<QString> name = SwapJournal::freeTempName(folder, names, &error);
            if (name) names.insert(*name);
            return name;
        };
        SwapJournal::Entry entry;
        entry.target = s.relatives[i];
        const QString targetName = QFileInfo(s.relatives[i]).fileName();
        const std::optional<QString> newFile = freeName();
        const std::optional<QString> newSignature = freeName();
        if (!newFile || !newSignature) return fail(QStringLiteral("%1: %2").arg(s.relatives[i], error));
        entry.newFile = *newFile;
        entry.newHash = s.payloads[i].hash;
        entry.newSignature = *newSignature;
        Minisign::Prehash signatureHash;
        signatureHash.add(s.payloads[i].signature);
        entry.signatureHash = signatureHash.finish();
        for (const auto& [old, kept, hash] :
             {std::tuple{targetName, &entry.keptFile, &entry.oldHash},
              std::tuple{targetName + kSignatureSuffix, &entry.keptSignature, &entry.oldSignatureHash}}) {
            if (!modeAt(folder, old)) continue;
            const std::optional<QByteArray> oldHash = SwapJournal::hashAt(folder, old);
            if (!oldHash) return fail(QStringLiteral("%1: %2").arg(s.relatives[i], systemError(errno)));
            const std::optional<QString> second = freeName();
            if (!second) return fail(QStringLiteral("%1: %2").arg(s.relatives[i], error));
            *kept = *second;
            *hash = *oldHash;
        }
        journal.entries << entry;
    }
    step(++s.k);
    if (modeAt(s.root, SwapJournal::kFileName))
        return fail(QStringLiteral("%1 is in the way.").arg(SwapJournal::kFileName));
    if (!SwapJournal::write(s.dir, journal, &error))
        return fail(QStringLiteral("%1: %2").arg(SwapJournal::kFileName, error));
    return true;
}

bool Run::stagePayloads(Swap& s) {
    // Each payload staged beside its target, its old file and signature kept under second names;
    // no target changes until all are. A failure on the way takes everything back.
    QList<Staged> staged;
    auto refuse = [&](const QString& why) {
        discard(staged);
        return fail(why + undo(s.dir));
    };
    QString error;
    for (int i = 0; i < s.n; ++i) {
        step(++s.k);
        const SwapJournal::Folder& folder = s.folders[size_t(i)];
        const SwapJournal::Entry& entry = s.journal.entries[i];
        const QString& relative = s.relatives[i];
        const QString targetName = QFileInfo(relative).fileName();
        const QString signatureName = targetName + kSignatureSuffix;
        const QString name = payloadName(i);
        QFile payload(s.local(name));
        if (!payload.open(QIODevice::ReadOnly)) return refuse(fileError(name, payload));
        const QByteArray head = payload.peek(4);
        QByteArray stagedHash;
        if (!stageCopy(folder, entry.newFile, relative, payload,
                       modeAt(folder, targetName).value_or(newFileMode(head)), &stagedHash, &error))
            return refuse(error);
        staged << Staged{&folder, entry.newFile};
        if (stagedHash != entry.newHash)
            return refuse(QStringLiteral("%1 changed while it was installed.").arg(name));
        if (!stage(folder, entry.newSignature, relative + kSignatureSuffix, s.payloads[i].signature,
                   modeAt(folder, signatureName).value_or(0644u), &error))
            return refuse(error);
        staged << Staged{&folder, entry.newSignature};
        for (const auto& [old, kept] :
             {std::pair{targetName, entry.keptFile}, std::pair{signatureName, entry.keptSignature}}) {
            if (kept.isEmpty()) continue;
            if (!keep(folder, old, kept, relative, &error)) return refuse(error);
            staged << Staged{&folder, kept};
        }
    }
    if (const auto why = movedFolder(s)) return refuse(*why);
    return true;
}

bool Run::renameOverTargets(Swap& s) {
    // Renaming over a file replaces it whole, also while the old program still runs.
    for (int i = 0; i < s.n; ++i) {
        const SwapJournal::Entry& entry = s.journal.entries[i];
        const SwapJournal::Folder& folder = s.folders[size_t(i)];
        const QString targetName = QFileInfo(entry.target).fileName();
        for (const auto& [from, to] : {std::pair{entry.newFile, targetName},
                                       std::pair{entry.newSignature, targetName + kSignatureSuffix}}) {
            step(++s.k);
            if (::renameat(folder.fd(), nameOf(from).constData(), folder.fd(), nameOf(to).constData()) != 0) {
                const int failed = errno;
                const SwapJournal::Handled handled = SwapJournal::handle(s.dir);
                hooks_.log(handled.text);
                return fail(QStringLiteral("%1: %2 %3").arg(entry.target, systemError(failed), handled.text));
            }
        }
    }
    for (const SwapJournal::Folder& folder : s.folders)
        ::fsync(folder.fd());
    step(++s.k);
    for (int i = 0; i < s.n; ++i)
        for (const QString& kept : {s.journal.entries[i].keptFile, s.journal.entries[i].keptSignature})
            if (!kept.isEmpty()) ::unlinkat(s.folders[size_t(i)].fd(), nameOf(kept).constData(), 0);
    step(++s.k);
    ::unlinkat(s.root.fd(), nameOf(SwapJournal::kFileName).constData(), 0);
    ::fsync(s.root.fd());
    return true;
}

bool Run::removeUpdateFiles(Swap& s) {
    step(++s.k);
    for (int i = 0; i < s.n; ++i) {
        for (const QString& name : {payloadName(i), payloadName(i) + kSignatureSuffix}) {
            QFile file(s.local(name));
            if (file.exists() && !file.remove()) return fail(fileError(name, file));
        }
    }
    QFile dataFile(s.local(kUpdateData));
    if (!dataFile.remove()) return fail(fileError(kUpdateData, dataFile));
    QFile::remove(s.local(kUpdateData + kSignatureSuffix));
    ::fsync(s.root.fd());
    return true;
}

} // namespace Updater
