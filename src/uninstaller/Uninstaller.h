#pragma once

#include "platform/InstalledPrograms.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class KeyVault;

// The uninstaller's logic, apart from its window: reading the setup log, finding the program's
// record, and each removal step.
namespace Uninstaller {

inline const QString kMessageTitle = QStringLiteral("HNUninstaller");
inline const QString kCantOpenLog = QStringLiteral("Error! Can't Open Log File!");
inline const QString kCantFindProgram = QStringLiteral("Error! Can't Find Program!");
inline const QString kVersion = QStringLiteral("1.0.0");

// Where the removal reaches: the settings folder (the settings store's and the password key's),
// the home folder (never cleaned) and the installed-program entries.
struct Places {
    QString settingsFolder;
    QString home;
    InstalledPrograms programs;
    // The desktop's keyring, where the password key may live; null: none is asked.
    KeyVault* vault = nullptr;
    // The autostart entry File > Auto Run writes.
    QString autostartEntry;
    static Places fromEnvironment();
};

// The window's values, and whether the program folder may be cleaned, decided at load: only
// then do the settings, the kit's run, the clean-up and the autostart entry go.
struct Program {
    QString CmdLine;
    QString LogPath;
    QString AppDir;
    QString AppTitle;
    QString AppKeyName;
    QString SettingsAppName;
    QStringList UnstCmd;
    bool mayClean = false;
    // The files the setup log names, relative to the program folder.
    QStringList installedFiles;
    // The names of the pages in Saved Items of the items the list and its backup hold.
    QSet<QString> savedPages;
};

struct Loaded {
    std::optional<Program> program;
    QString error; // the message that refuses to start, when there is no program
};

enum class FolderState { NoDirectory, DirectoryEmpty, FolderExists, FileExists };
QString folderStateName(FolderState state);

// The arguments joined by blanks, without blanks around them; quotes stay.
QString cmdLineOf(const QStringList& args);
QString logPathOf(const QString& cmdLine);
// The path up to the first "/ST6UNST" (letter case ignored); nothing when it holds none.
std::optional<QString> appDirOf(const QString& logPath);
// The text between the two double quotes after the first "Title:" (letter case ignored).
std::optional<QString> titleOf(const QString& logText);
// Whether the folder is this program's own: the record's install location (both resolved),
// holding the main program or the updater, and neither "/", the home folder nor above it.
bool mayCleanFolder(const QString& appDir, const QString& installLocation, const QString& home);

// Form_Load's work: the program to remove, or the message that ends the uninstaller. Of the
// records whose display name begins with the title, the one whose install location is the log's
// folder; else the first.
Loaded load(const QStringList& args, const Places& places);

QString TrimNull(const QString& startstr);
// The record's value cut at its first NUL; empty when the record or the value is missing.
QString GetRegString(const InstalledPrograms& root, const QString& subkey, const QString& valueName);
FolderState ChkForFiles(const QString& strPath);
// Runs the program with its arguments (no shell) and waits for it without a time limit and
// without processing events. Its exit code; -1 when it cannot be started or crashed.
int ExecCmd(const QStringList& cmdline);

// Whether a file or folder directly in the program folder is the program's own: the programs
// and their signatures, Help, Sounds, Saved Items, the item list and its set-aside copies, the
// operation log, the connect macro, the update files, the setup log, and the temporary files
// of a save of any of them.
bool isOwnEntry(const QString& name, const QString& setupLog);
// The files a setup log names ("File: " lines), relative to the program folder.
QStringList installedFilesOf(const QString& logText);
// Whether a file of Help or Sounds ("Help/<name>") is the install's: named by the setup log, or
// one of the files the install copies. The user's own files there stay.
bool isInstalledFile(const QString& relative, const QStringList& installedFiles);
// Inside Saved Items: the item list's backup, its copies kept at a damage report (and a save's
// temporary copy of each), and the pages of the items the list and the backup hold (savedPages).
// The user's own pages stay, whatever their names.
bool isOwnSavedItem(const QString& name, const QSet<QString>& savedPages);
// The names of the pages (an item's page and its bid-reply page) of the items the item list and
// its backup in the program folder hold; none of a file that is missing or does not read whole.
QSet<QString> savedPagesOf(const QString& appDir);

// Step 1 of a full removal: the settings application and the password key; the settings
// folder goes when nothing else is left in it.
void removeSettings(const Program& program, const Places& places);
// The key that protects the stored passwords: the key file beside the settings, the note that
// it is in the keyring, and the keyring's entry.
void removePasswordKey(const Places& places);
// Before the kit runs: the autostart entry, when it starts the program of this folder.
void removeAutostart(const Program& program, const Places& places);
// Steps 6 to 8: the program's own files the setup kit left in the program folder (the user's
// files stay, in Help and Sounds too: only what the install put there goes), the folder when
// it is then empty, and the cache entry; then, when no install is recorded any more, the empty
// record file, the setup kit and the cache folder.
void cleanUp(const Program& program, const Places& places);
// Whether nothing of the program is left: no file or folder of its own in the program folder,
// and after a full removal the settings and the password key are gone.
bool removedCompletely(const Program& program, const Places& places, bool fullRemoval);
QString resultText(const Program& program, bool complete);

} // namespace Uninstaller
