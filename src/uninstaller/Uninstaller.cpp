#include "uninstaller/Uninstaller.h"

#include "platform/Autostart.h"
#include "platform/Cp1252.h"
#include "platform/FileSettingsStore.h"
#include "platform/ItemListNumbers.h"
#include "platform/KeyVault.h"
#include "platform/Protector.h"
#include "platform/SettingsNames.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace Uninstaller {

namespace {
const QStringList kOwnFolders{QStringLiteral("Help"), QStringLiteral("Sounds")};
const QString kSavedItems = QStringLiteral("Saved Items");

// The program's own files directly in its folder, and a save's temporary copy of one of them
// (the whole-file writer's ".tmp" and a random base-36 word).
const QRegularExpression
    kOwnFile(QStringLiteral("^(?:(?:Tesquil_120|Swapstep|HNUninstall)(?:\\.minisig)?"
                            "|Auction Items\\.dat(?:\\.(?:damaged|unreadable)-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?)?"
                            "|OperationLog\\.txt|Connect\\.mac|tessaly-quillon\\.lock"
                            "|(?:UpdateData|UpdateFile[0-9]+)\\.dat(?:\\.minisig)?"
                            "|Swapstep\\.journal(?:\\.set-aside-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?)?"
                            ")(?:\\.tmp[0-9a-z]+)?$"));
// A file an update staged or kept beside its target (in the program folder, Help or Sounds),
// left by an update that was stopped.
const QRegularExpression kSwapFile(QStringLiteral("^\\.swapstep-[0-9A-Za-z]{6}$"));
// The backup, the copies of it kept at a damage report, and a save's temporary copy of either.
const QRegularExpression kOwnBackup(QStringLiteral(
    "^Auction Items\\.bak(?:\\.before-damage-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?)?(?:\\.tmp[0-9a-z]+)?$"));

// The pages of the items the list and the backup hold, with a save's temporary copy of each
// (write's ".tmp" and its word).
bool isOwnPage(const QString& name, const QSet<QString>& pages) {
    if (pages.contains(name)) return true;
    const qsizetype at = name.lastIndexOf(QLatin1String(".tmp"));
    if (at <= 0 || at + 4 == name.size()) return false;
    for (QChar c : QStringView(name).mid(at + 4))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'))) return false;
    return pages.contains(name.left(at));
}

// Entries of a folder without "." and "..", hidden ones and broken links included, symlinks
// not followed; nothing when the folder cannot be listed.
std::optional<QFileInfoList> entriesOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) return std::nullopt;
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
}

bool isRealFolder(const QFileInfo& entry) {
    return entry.isDir() && !entry.isSymLink();
}

// A file, or a symlink itself (its target is left alone).
void removeEntry(const QFileInfo& entry) {
    QFile::remove(entry.absoluteFilePath());
}

// A folder resolved; empty when it does not exist.
QString resolved(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The setup log's name when it lies directly in the program folder; empty otherwise.
QString setupLogName(const Program& program) {
    const QFileInfo log(program.LogPath);
    return QDir::cleanPath(log.absolutePath()) ==
                   QDir::cleanPath(QFileInfo(program.AppDir).absoluteFilePath())
               ? log.fileName()
               : QString();
}

// Whether a file directly in one of the program's folders is the program's own: in Saved Items
// its backup and pages, in Help and Sounds only what the install put there and its signatures.
bool isOwnInFolder(const Program& program, const QString& folder, const QString& name) {
    if (folder == kSavedItems) return isOwnSavedItem(name, program.savedPages);
    if (kSwapFile.match(name).hasMatch()) return true;
    // An update installs each file with its signature beside it.
    static const QString kSignature = QStringLiteral(".minisig");
    const QString file = name.endsWith(kSignature) ? name.chopped(kSignature.size()) : name;
    return !file.isEmpty() && isInstalledFile(folder + u'/' + file, program.installedFiles);
}

// Removes the program's own entries of one folder of it, and the folder when it is then empty.
void cleanOwnFolder(const Program& program, const QFileInfo& folder) {
    for (const QFileInfo& inner : entriesOf(folder.absoluteFilePath()).value_or(QFileInfoList{}))
        if (!isRealFolder(inner) && isOwnInFolder(program, folder.fileName(), inner.fileName()))
            removeEntry(inner);
    QDir().rmdir(folder.absoluteFilePath());
}

// Whether a folder of the program's still holds something of its own.
bool holdsOwn(const Program& program, const QFileInfo& folder) {
    for (const QFileInfo& inner : entriesOf(folder.absoluteFilePath()).value_or(QFileInfoList{}))
        if (!isRealFolder(inner) && isOwnInFolder(program, folder.fileName(), inner.fileName())) return true;
    return false;
}

// A lock file no live process holds; taking it and letting it go removes it.
void removeStaleLock(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) lock.unlock();
}

// Once no install is recorded, what served all installs goes too.
void forgetLastInstall(const Places& places) {
    const InstalledPrograms& programs = places.programs;
    const auto sections = FileSettingsStore(programs.folder()).sections(InstalledPrograms::kListName);
    if (!sections || !sections->isEmpty()) return;
    const QFileInfo list(programs.listFile());
    if (list.isFile() && !list.isSymLink()) QFile::remove(list.absoluteFilePath());
    QFile::remove(programs.kitUninstaller());
    QDir().rmdir(programs.kitFolder());
    QDir().rmdir(programs.cacheFolder());
    QDir().rmdir(QFileInfo(programs.cacheFolder()).absolutePath());
    QDir().rmdir(programs.folder());
}

} // namespace

Places Places::fromEnvironment() {
    Places places{FileSettingsStore::defaultFolder(), QDir::homePath(), InstalledPrograms::fromEnvironment(),
                  nullptr, Autostart::entryPath()};
    return places;
}

QString folderStateName(FolderState state) {
    switch (state) {
    case FolderState::NoDirectory:
        return QStringLiteral("NoDirectory");
    case FolderState::DirectoryEmpty:
        return QStringLiteral("DirectoryEmpty");
    case FolderState::FolderExists:
        return QStringLiteral("FolderExists");
    case FolderState::FileExists:
        return QStringLiteral("FileExists");
    }
    return {};
}

QString cmdLineOf(const QStringList& args) {
    return args.join(u' ').trimmed();
}

QString logPathOf(const QString& cmdLine) {
    QString path = cmdLine;
    path.remove(u'"');
    return path;
}

std::optional<QString> appDirOf(const QString& logPath) {
    const qsizetype at = logPath.indexOf(QStringLiteral("/ST6UNST"), 0, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    return logPath.left(at);
}

std::optional<QString> titleOf(const QString& logText) {
    const qsizetype title = logText.indexOf(QStringLiteral("Title:"), 0, Qt::CaseInsensitive);
    if (title < 0) return std::nullopt;
    const qsizetype open = logText.indexOf(u'"', title + 6);
    if (open < 0) return std::nullopt;
    const qsizetype close = logText.indexOf(u'"', open + 1);
    if (close < 0) return std::nullopt;
    return logText.mid(open + 1, close - open - 1);
}

bool mayCleanFolder(const QString& appDir, const QString& installLocation, const QString& home) {
    if (appDir.isEmpty() || installLocation.isEmpty()) return false;
    const QString dir = QFileInfo(appDir).canonicalFilePath();
    if (dir.isEmpty() || dir == u"/" || dir != QFileInfo(installLocation).canonicalFilePath()) return false;
    const QString homeDir = QFileInfo(home).canonicalFilePath();
    if (!homeDir.isEmpty() && (homeDir == dir || homeDir.startsWith(dir + u'/'))) return false;
    return QFileInfo::exists(dir + QStringLiteral("/Tesquil_120")) ||
           QFileInfo::exists(dir + QStringLiteral("/Swapstep"));
}

Loaded load(const QStringList& args, const Places& places) {
    Program p;
    p.CmdLine = cmdLineOf(args);
    p.LogPath = logPathOf(p.CmdLine);
    const auto appDir = appDirOf(p.LogPath);
    if (!appDir) return {std::nullopt, kCantOpenLog};
    p.AppDir = *appDir;

    QFile log(p.LogPath);
    if (!log.open(QIODevice::ReadOnly)) return {std::nullopt, kCantOpenLog};
    const QByteArray bytes = log.readAll();
    if (log.error() != QFileDevice::NoError) return {std::nullopt, kCantOpenLog};
    const QString logText = Cp1252::decodeUtf8OrCp1252(bytes);
    const auto title = titleOf(logText);
    // An empty title would match every program, and so delete another program's settings.
    if (!title || title->isEmpty()) return {std::nullopt, kCantOpenLog};
    p.AppTitle = *title;
    p.installedFiles = installedFilesOf(logText);
    // Read before the kit or the clean-up removes the list.
    p.savedPages = savedPagesOf(p.AppDir);

    // Two installs of the program share its title: the log's folder tells which one this is.
    const QString logFolder = resolved(p.AppDir);
    // One read of the whole list: a long list is not read again for every value, nor looked up
    // again for the chosen program's.
    const auto regString = [](const InstalledPrograms::Entry& program, const QString& valueName) {
        return TrimNull(program.value(valueName).value_or(QString()));
    };
    const QList<InstalledPrograms::Entry> programs = places.programs.entries();
    const InstalledPrograms::Entry* chosen = nullptr;
    for (const InstalledPrograms::Entry& program : programs) {
        if (!regString(program, InstalledPrograms::kDisplayName).startsWith(p.AppTitle, Qt::CaseSensitive))
            continue;
        if (!chosen) chosen = &program;
        const QString location = resolved(regString(program, InstalledPrograms::kInstallLocation));
        if (!logFolder.isEmpty() && location == logFolder) {
            chosen = &program;
            break;
        }
    }
    if (!chosen || chosen->keyName.isEmpty()) return {std::nullopt, kCantFindProgram};
    p.AppKeyName = chosen->keyName;

    p.SettingsAppName = regString(*chosen, InstalledPrograms::kProgRegKey);
    p.UnstCmd = {places.programs.kitUninstaller(), QStringLiteral("-n"), p.LogPath, QStringLiteral("-f"),
                 QStringLiteral("-q")};
    // A folder too short to clean (a root's) is not touched at all: the kit does not run either.
    p.mayClean =
        p.AppDir.size() >= 4 &&
        mayCleanFolder(p.AppDir, regString(*chosen, InstalledPrograms::kInstallLocation), places.home);
    return {p, {}};
}

QString TrimNull(const QString& startstr) {
    const qsizetype nul = startstr.indexOf(QChar(0));
    return nul < 0 ? startstr : startstr.left(nul);
}

QString GetRegString(const InstalledPrograms& root, const QString& subkey, const QString& valueName) {
    return TrimNull(root.value(subkey, valueName).value_or(QString()));
}

FolderState ChkForFiles(const QString& strPath) {
    const auto entries = entriesOf(strPath);
    if (!entries) return FolderState::NoDirectory;
    if (entries->isEmpty()) return FolderState::DirectoryEmpty;
    return isRealFolder(entries->first()) ? FolderState::FolderExists : FolderState::FileExists;
}

int ExecCmd(const QStringList& cmdline) {
    if (cmdline.isEmpty()) return -1;
    QProcess process;
    process.setProgram(cmdline.first());
    process.setArguments(cmdline.mid(1));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) return -1;
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

void removePasswordKey(const Places& places) {
    // The key that protects the stored passwords goes with them, wherever it lives.
    const Protector protector(places.settingsFolder);
    QFile::remove(protector.keyFile());
    QFile::remove(protector.keyringMarker());
    if (places.vault) places.vault->remove(protector.vaultEntry(), nullptr);
}

bool isOwnEntry(const QString& name, const QString& setupLog) {
    return (!setupLog.isEmpty() && name == setupLog) || kOwnFolders.contains(name) || name == kSavedItems ||
           kOwnFile.match(name).hasMatch() || kSwapFile.match(name).hasMatch();
}

QStringList installedFilesOf(const QString& logText) {
    QStringList files;
    for (QStringView line : QStringView(logText).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.startsWith(InstalledPrograms::kLogFileLine))
            files << QDir::cleanPath(line.mid(InstalledPrograms::kLogFileLine.size()).toString());
    }
    return files;
}

bool isInstalledFile(const QString& relative, const QStringList& installedFiles) {
    static const QStringList kCopied{QStringLiteral("Help/Getting Started.Htm"),
                                     QStringLiteral("Help/TQIIHelp.Htm"),
                                     QStringLiteral("Sounds/AddItem.wav"),
                                     QStringLiteral("Sounds/Alert.wav"),
                                     QStringLiteral("Sounds/ClockAlarm.wav"),
                                     QStringLiteral("Sounds/DLComplete.wav"),
                                     QStringLiteral("Sounds/General.wav"),
                                     QStringLiteral("Sounds/Lose.wav"),
                                     QStringLiteral("Sounds/Win.wav")};
    return installedFiles.contains(relative) || kCopied.contains(relative);
}

bool isOwnSavedItem(const QString& name, const QSet<QString>& savedPages) {
    return kOwnBackup.match(name).hasMatch() || isOwnPage(name, savedPages);
}

QSet<QString> savedPagesOf(const QString& appDir) {
    // A list that does not read whole names no page: what it held is not known.
    QSet<QString> pages;
    for (const QString& list : {appDir + QStringLiteral("/Auction Items.dat"),
                                appDir + u'/' + kSavedItems + QStringLiteral("/Auction Items.bak")})
        for (const QString& itemNum : ItemListNumbers::readFile(list).value_or(QStringList{}))
            for (const QString& page : ItemListNumbers::pageNames(itemNum))
                pages.insert(page);
    return pages;
}

void removeSettings(const Program& program, const Places& places) {
    if (!program.mayClean) return;
    if (!settingsApplicationNameAllowed(program.SettingsAppName)) return;
    FileSettingsStore(places.settingsFolder).removeApplication(program.SettingsAppName);
    removePasswordKey(places);
    // The running program's lock beside the settings; a program still running keeps its own.
    removeStaleLock(places.settingsFolder + u'/' + SingleInstance::kLockName);
    QDir().rmdir(places.settingsFolder);
}

void removeAutostart(const Program& program, const Places& places) {
    if (!program.mayClean || places.autostartEntry.isEmpty()) return;
    const QFileInfo entry(places.autostartEntry);
    if (entry.isSymLink() || !entry.isFile()) return;
    QFile file(entry.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString folder = resolved(program.AppDir);
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.startsWith(QLatin1String("Exec="))) continue;
        const QStringList args = Autostart::execArguments(line.mid(5).trimmed());
        // Another install's entry stays.
        if (args.isEmpty() || resolved(QFileInfo(args.last()).absolutePath()) != folder) return;
        file.close();
        QFile::remove(entry.absoluteFilePath());
        return;
    }
}

void cleanUp(const Program& program, const Places& places) {
    if (!program.mayClean || program.AppDir.size() < 4) return;
    const FolderState state = ChkForFiles(program.AppDir);
    if (state == FolderState::NoDirectory) return;
    if (state != FolderState::DirectoryEmpty) {
        const QString setupLog = setupLogName(program);
        const auto entries = entriesOf(program.AppDir);
        for (const QFileInfo& entry : entries.value_or(QFileInfoList{})) {
            // The user's own files and folders beside the program stay.
            if (!isOwnEntry(entry.fileName(), setupLog)) continue;
            if (!isRealFolder(entry))
                removeEntry(entry);
            else if (entry.fileName() == kSavedItems || kOwnFolders.contains(entry.fileName()))
                cleanOwnFolder(program, entry);
            else
                QDir().rmdir(entry.absoluteFilePath());
        }
    }
    QDir().rmdir(program.AppDir);
    const QString cache = places.programs.cacheEntry(program.AppKeyName);
    if (!cache.isEmpty()) QFile::remove(cache);
    forgetLastInstall(places);
}

bool removedCompletely(const Program& program, const Places& places, bool fullRemoval) {
    const QFileInfo dir(program.AppDir);
    if (dir.exists() || dir.isSymLink()) {
        const auto entries = entriesOf(program.AppDir);
        if (!entries) return false;
        const QString setupLog = setupLogName(program);
        for (const QFileInfo& entry : *entries) {
            if (!isOwnEntry(entry.fileName(), setupLog)) continue;
            // A folder of the program's that stays only for what the user put in it.
            const bool ownFolder = entry.fileName() == kSavedItems || kOwnFolders.contains(entry.fileName());
            if (!ownFolder || !isRealFolder(entry) || holdsOwn(program, entry)) return false;
        }
    }
    if (fullRemoval && !program.SettingsAppName.isEmpty()) {
        if (!settingsApplicationNameAllowed(program.SettingsAppName)) return false;
        if (QFileInfo::exists(FileSettingsStore(places.settingsFolder).fileOf(program.SettingsAppName)))
            return false;
        const Protector protector(places.settingsFolder);
        if (QFileInfo(protector.keyFile()).exists() || QFileInfo(protector.keyringMarker()).exists())
            return false;
        QByteArray key;
        if (places.vault &&
            places.vault->read(protector.vaultEntry(), &key, nullptr) == KeyVault::Status::Found)
            return false;
    }
    return true;
}

QString resultText(const Program& program, bool complete) {
    return program.AppTitle + (complete ? QStringLiteral(" has been successfully removed!")
                                        : QStringLiteral(" could not be removed completely!"));
}

} // namespace Uninstaller
