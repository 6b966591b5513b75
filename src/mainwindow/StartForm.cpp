#include "mainwindow/StartForm.h"

#include "Context.h"
#include "OperationLog.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "items/ItemList.h"
#include "platform/Dialogs.h"
#include "platform/ItemListNumbers.h"
#include "platform/PrivateFiles.h"
#include "platform/SingleInstance.h"
#include "platform/SwapJournal.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace Splash {

QString AlreadyRunningText() {
    return kProgramTitle + QStringLiteral(" is Already Running.....!");
}

void ShowAlreadyRunning(Context& ctx) {
    Dialogs::Message m;
    m.text = AlreadyRunningText();
    m.title = kProgramTitle;
    m.buttons = Dialogs::Buttons::Ok;
    ctx.dialogs().message(m);
}

QString FolderNotWritableText(const QString& reason) {
    return QStringLiteral("The Settings Folder Cannot Be Written - ") + reason;
}

namespace {

void showFolderNotWritable(Context& ctx, const QString& reason) {
    Dialogs::Message m;
    m.text = FolderNotWritableText(reason);
    m.title = kProgramTitle;
    m.buttons = Dialogs::Buttons::Ok;
    m.icon = Dialogs::Icon::Critical;
    ctx.dialogs().message(m);
}

// Why nothing can be written in the folder; empty when a small file can be.
QString writeProblem(const QString& folder) {
    if (!PrivateFiles::ensureFolder(folder)) {
        const QFileInfo info(folder);
        return info.exists() && !info.isDir() ? QStringLiteral("A file is in the place of the folder \"%1\"")
                                                    .arg(QDir::toNativeSeparators(folder))
                                              : QStringLiteral("The folder \"%1\" could not be made")
                                                    .arg(QDir::toNativeSeparators(folder));
    }
    const QString probe = folder + QStringLiteral("/.write-check");
    QString error;
    if (!WholeFile::write(probe, QByteArrayLiteral("1\n"), &error, WholeFile::Sync::Cache,
                          WholeFile::Private))
        return WholeFile::failureReason(probe, error);
    QFile::remove(probe);
    return {};
}

} // namespace

bool EnsureSingleInstance(Context& ctx, SingleInstance& instance, const QString& settingsFolder) {
    // A folder that cannot take a file would lose every setting, and the lock beside them could
    // not be written either.
    if (const QString problem = writeProblem(settingsFolder); !problem.isEmpty()) {
        showFolderNotWritable(ctx, problem);
        return false;
    }
    if (instance.acquire()) return true;
    if (instance.error() == SingleInstance::Error::HeldElsewhere) {
        ShowAlreadyRunning(ctx);
        return false;
    }
    const QString lockFolder = QFileInfo(instance.lockPath()).absolutePath();
    QString problem = writeProblem(lockFolder);
    if (problem.isEmpty())
        problem = QStringLiteral("The lock file \"%1\" could not be written")
                      .arg(QDir::toNativeSeparators(instance.lockPath()));
    showFolderNotWritable(ctx, problem);
    return false;
}

namespace {

// The files the program writes in each of its folders, by name: the folders may be the user's own
// (a portable install), so a temporary copy of anything else is not the program's to remove.
QStringList settingsFiles() {
    return {QLatin1String(kAppName) + QStringLiteral(".ini"), QStringLiteral(".write-check"),
            QStringLiteral("protector.key"), QStringLiteral("protector.keyring")};
}

// The update files and their temporaries are the updater's: SwapJournal names them.
QStringList programFiles() {
    return {QStringLiteral("Auction Items.dat"), QStringLiteral("OperationLog.txt"),
            QStringLiteral("Connect.mac"), QStringLiteral("BuyerComments.txt"),
            QStringLiteral("SellerComments.txt")};
}

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The file this process runs when it was started from the program folder's program (also when
// that has been replaced since), else that program as the start finds it.
std::optional<FileId> runningProgram(const QString& program) {
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    exe.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    if (exe == program) return fileIdOf(QStringLiteral("/proc/self/exe"));
    return fileIdOf(program);
}

// The backup and the pages of the items the list and the backup hold.
QStringList savedItemsFiles(const Context& ctx) {
    const QString backup = ctx.paths.savedItemsDir() + QStringLiteral("/Auction Items.bak");
    QStringList names{QStringLiteral("Auction Items.bak")};
    for (const QString& list : {ctx.paths.file(QStringLiteral("Auction Items.dat")), backup})
        for (const QString& itemNum : ItemListNumbers::readFile(list).value_or(QStringList{}))
            names << ItemListNumbers::pageNames(itemNum);
    return names;
}

} // namespace

bool PrepareFiles(Context& ctx, const QString& settingsFolder) {
    WholeFile::removeStaleTemporaries(settingsFolder, settingsFiles());
    WholeFile::removeStaleTemporaries(ctx.paths.programDir(), programFiles());
    // An update stopped part way is finished or undone before the program reads its files; then
    // the update's temporaries go, but those a journal still needs. A swap running meanwhile
    // (the program started by hand while Swapstep works) is waited for: the folder's lock.
    const QString programDir = QFileInfo(ctx.paths.programDir()).canonicalFilePath();
    if (!programDir.isEmpty()) {
        const QString program = programDir + QStringLiteral("/Tesquil_120");
        const std::optional<FileId> own = runningProgram(program);
        QString error;
        const SwapJournal::Folder lock = SwapJournal::openProgramFolder(programDir, &error);
        const bool held =
            lock.isOpen() && (SwapJournal::tryLock(lock) ||
                              ctx.pump().waitUntil([&] { return SwapJournal::tryLock(lock); }, kSwapWaitMs));
        if (!held) {
            ctx.settings.PendingLogLines << QStringLiteral(
                "An update was being installed all through the start, so its files were left as they are.");
        } else {
            const SwapJournal::Handled swap = SwapJournal::handle(programDir);
            SwapJournal::removeTemporaries(programDir, swap);
            SwapJournal::unlock(lock);
            if (swap.outcome == SwapJournal::Handled::SetAside) {
                Dialogs::Message m;
                m.text = swap.text;
                m.title = kProgramTitle;
                m.buttons = Dialogs::Buttons::Ok;
                m.icon = Dialogs::Icon::Warning;
                ctx.dialogs().message(m);
            }
            // The swap replaced the file this process was started from, here or while the start
            // waited: the program in its place goes on.
            const std::optional<FileId> now = fileIdOf(program);
            if (swap.programReplaced || (own && now && now != own)) {
                if (!swap.text.isEmpty()) {
                    OpLog::Open(ctx);
                    OpLog::Write(ctx, QStringLiteral(" - ") + swap.text);
                    OpLog::Close(ctx);
                }
                return true;
            }
            if (!swap.text.isEmpty()) ctx.settings.PendingLogLines << swap.text;
        }
    }
    WholeFile::removeStaleTemporaries(ctx.paths.savedItemsDir(), savedItemsFiles(ctx));
    // The settings, the password key and the item pages are the user's alone, also when the
    // folders or files were made before, by hand or by another program: said once in the log.
    PrivateFiles::ensureFolder(ctx.paths.savedItemsDir());
    QStringList corrected;
    for (const auto& [folder, files] :
         {std::pair{settingsFolder, true}, std::pair{ctx.paths.savedItemsDir(), false}})
        for (const PrivateFiles::Correction& c : PrivateFiles::tighten(folder, files))
            corrected << QStringLiteral("\"%1\" %2 to %3")
                             .arg(QDir::toNativeSeparators(c.path))
                             .arg(c.from, 4, 8, QLatin1Char('0'))
                             .arg(c.to, 4, 8, QLatin1Char('0'));
    if (!corrected.isEmpty())
        ctx.settings.PendingLogLines << QStringLiteral(
                                            "Made the user's own, as other users could read them: ") +
                                            corrected.join(QStringLiteral(", "));
    // An empty list as a save writes it, the owner's alone: it will hold the site's bid keys.
    const QString list = ctx.paths.file(QStringLiteral("Auction Items.dat"));
    const QFileInfo info(list);
    QString ignored;
    if (!info.exists() && !info.isSymLink()) WriteEmptyItemList(list, &ignored);
    return false;
}

bool CheckFirstStart(Context& ctx) {
    const std::optional<QString> record = ctx.store().value(
        QLatin1String(kAppName), QLatin1String(kFirstStartSection), QLatin1String(kFirstStartKey));
    if (record) return ctx.main.NewInstallPending;
    // A file found empty held the settings of earlier starts: the program goes on with its
    // defaults, and the box (at the write below) tells the user what to set up again.
    const bool emptied = ctx.store().foundEmpty(QLatin1String(kAppName));
    if (!emptied) ctx.main.NewInstallPending = true;
    // When it cannot be written the next start is a first start again.
    WriteSetting(ctx, QLatin1String(kAppName), QLatin1String(kFirstStartSection),
                 QLatin1String(kFirstStartKey), QStringLiteral("1"));
    return ctx.main.NewInstallPending;
}

QString VersionLabelText() {
    return QStringLiteral("Version ") + kProgramVersion;
}

} // namespace Splash
