#include "uninstaller/Uninstaller.h"

#include "platform/Cp1252.h"
#include "platform/FileSettingsStore.h"
#include "platform/KeyVault.h"
#include "platform/Protector.h"
#include "platform/SettingsNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace Uninstaller {

namespace {
const QString kKitPrefix = QStringLiteral("ST6UNST.");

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

bool isKitFile(const QFileInfo& entry) {
    return !isRealFolder(entry) && entry.fileName().startsWith(kKitPrefix, Qt::CaseSensitive);
}

// A file, or a symlink itself (its target is left alone).
void removeEntry(const QFileInfo& entry) {
    QFile::remove(entry.absoluteFilePath());
}
} // namespace

Places Places::fromEnvironment() {
    return Places{FileSettingsStore::defaultFolder(), QDir::homePath(), InstalledPrograms::fromEnvironment()};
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
    const auto title = titleOf(Cp1252::decodeUtf8OrCp1252(bytes));
    // An empty title would match every program, and so delete another program's settings.
    if (!title || title->isEmpty()) return {std::nullopt, kCantOpenLog};
    p.AppTitle = *title;

    for (const QString& key : places.programs.keyNames())
        if (GetRegString(places.programs, key, InstalledPrograms::kDisplayName)
                .startsWith(p.AppTitle, Qt::CaseSensitive)) {
            p.AppKeyName = key;
            break;
        }
    if (p.AppKeyName.isEmpty()) return {std::nullopt, kCantFindProgram};

    p.SettingsAppName = GetRegString(places.programs, p.AppKeyName, InstalledPrograms::kProgRegKey);
    p.UnstCmd = {places.programs.kitUninstaller(), QStringLiteral("-n"), p.LogPath, QStringLiteral("-f"),
                 QStringLiteral("-q")};
    p.mayClean = mayCleanFolder(
        p.AppDir, GetRegString(places.programs, p.AppKeyName, InstalledPrograms::kInstallLocation),
        places.home);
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

void removeSettings(const Program& program, const Places& places) {
    if (!program.mayClean) return;
    if (!settingsApplicationNameAllowed(program.SettingsAppName)) return;
    FileSettingsStore(places.settingsFolder).removeApplication(program.SettingsAppName);
    removePasswordKey(places);
}

void cleanUp(const Program& program, const Places& places) {
    if (!program.mayClean || program.AppDir.size() < 4) return;
    const FolderState state = ChkForFiles(program.AppDir);
    if (state == FolderState::NoDirectory) return;
    if (state != FolderState::DirectoryEmpty) {
        const auto entries = entriesOf(program.AppDir);
        for (const QFileInfo& entry : entries.value_or(QFileInfoList{})) {
            if (isRealFolder(entry)) {
                // One level deep: the folder's files go, a folder inside it stays (and so does it).
                for (const QFileInfo& inner : entriesOf(entry.absoluteFilePath()).value_or(QFileInfoList{}))
                    if (!isRealFolder(inner)) removeEntry(inner);
                QDir().rmdir(entry.absoluteFilePath());
            } else if (!isKitFile(entry)) {
                removeEntry(entry);
            }
        }
    }
    QDir().rmdir(program.AppDir);
    const QString cache = places.programs.cacheEntry(program.AppKeyName);
    if (!cache.isEmpty()) QFile::remove(cache);
}

bool removedCompletely(const Program& program, const Places& places, bool fullRemoval) {
    const QFileInfo dir(program.AppDir);
    if (dir.exists() || dir.isSymLink()) {
        const auto entries = entriesOf(program.AppDir);
        if (!entries) return false;
        for (const QFileInfo& entry : *entries)
            if (!isKitFile(entry)) return false;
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
