/*
 * Installs the program into a folder of its own and later removes what that install recorded.
 * install checks the folder before it writes anything, then copies the files and leaves two
 * traces: a log inside the folder and a record in InstalledPrograms. uninstall starts from the
 * log's path, finds the record by the folder's canonical path, and deletes from both lists. Paths
 * read back from either are checked to lie inside the expected folder before a file goes. install
 * stops at the first failed step, with the reason in its notes.
 */
#include "SetupKit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace SetupKit {

namespace {

// Makes the parent folders, then writes through QSaveFile, which fills a temporary file and
// renames it on commit. A reader sees the old content or the whole new one, and a failure before
// the commit leaves the old file as it was.
bool writeWhole(const QString& path, const QByteArray& bytes, QFileDevice::Permissions perms) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(perms);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Mode 0644: the owner may write, everyone may read.
const QFileDevice::Permissions kFilePerms =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Replaces the target: a copy never writes through a symlink left at its place.
bool copyOver(const QString& source, const QString& target) {
    // QFile::copy does not overwrite, so the old entry has to go first. exists() follows links and
    // is false for a dangling one, hence the separate symlink test.
    if (QFileInfo(target).isSymLink() || QFileInfo::exists(target)) QFile::remove(target);
    return QFile::copy(source, target);
}

// The folder's path is written into files that are read line by line, the desktop entry and the
// cache entry, where a line break in it would start a line of its own.
bool hasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// A desktop entry's string value: "\" doubled.
QString desktopString(const QString& value) {
    QString out = value;
    out.replace(u'\\', QStringLiteral("\\\\"));
    return out;
}

// The launcher's and icon's file name: the key name in lower case, other than letters and
// digits turned into "-".
QString fileBase(const QString& keyName) {
    // "Tessaly Quillon II #2" becomes "tessaly-quillon-ii--2": the blank and the "#" each give a
    // "-". Letters outside ASCII give one too.
    QString base;
    for (QChar c : keyName.toLower())
        base += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : u'-';
    return base;
}

// A folder that is already recorded keeps its key, so a repeated install updates its record
// instead of adding one. The folder must exist by now: the canonical path of a missing one is
// empty and would equal that of a record without a location.
QString keyNameFor(const InstalledPrograms& programs, const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QStringList keys = programs.keyNames();
    for (const QString& key : keys)
        if (QFileInfo(programs.value(key, InstalledPrograms::kInstallLocation).value_or(QString()))
                .canonicalFilePath() == canonical)
            return key;
    QString name = kTitle;
    // The first install takes the plain title, the next folder gets " #2", then " #3"; a number
    // that has become free is used again.
    for (int n = 2; keys.contains(name, Qt::CaseInsensitive); ++n)
        name = kTitle + QStringLiteral(" #%1").arg(n);
    return name;
}

// The path inside `root` that `relative` names, with no symlink on the way to it; empty when it
// would leave the folder or pass a symlink.
QString insidePath(const QString& root, const QString& relative) {
    // With root "/p", "Help/a.htm" gives "/p/Help/a.htm", while "/etc/x", "../x" and "Help/../x"
    // give an empty string.
    if (relative.isEmpty() || relative.startsWith(u'/')) return {};
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    QString path = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] == u"." || parts[i] == u"..") return {};
        path += u'/' + parts[i];
        // The last part is not tested, since the file may be gone or be a symlink itself; callers
        // look at it on their own.
        if (i + 1 < parts.size()) {
            const QFileInfo step(path);
            if (step.isSymLink() || !step.isDir()) return {};
        }
    }
    return path;
}

// A file or a symlink (not its target); folders stay.
void removeFileItself(const QString& path) {
    const QFileInfo info(path);
    // isFile() follows a link, so a dangling one is caught by the first test. QFile::remove takes
    // away the link and leaves what it points to.
    if (info.isSymLink() || info.isFile()) QFile::remove(path);
}

// The folders between `root` (not itself) and `path`'s folder that do not exist yet, relative
// to root, outermost first.
QStringList missingFolders(const QString& root, const QString& path) {
    QStringList missing;
    const QString relative = QDir(root).relativeFilePath(QFileInfo(path).absolutePath());
    if (relative.startsWith(QStringLiteral(".."))) return missing;
    QString at;
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        at += (at.isEmpty() ? QString() : QStringLiteral("/")) + part;
        // For an icon in "icons/hicolor/256x256/apps" where just "icons" exists, the result is
        // "icons/hicolor", "icons/hicolor/256x256" and "icons/hicolor/256x256/apps".
        if (!QFileInfo(root + u'/' + at).exists()) missing << at;
    }
    return missing;
}

// The recorded folders that the install made, innermost first, each removed when it is empty
// and no symlink; nothing outside root. Returns those that stay, since they hold files still.
QStringList removeEmptyFolders(const QString& root, const QString& recorded) {
    QStringList folders = recorded.split(u':', Qt::SkipEmptyParts);
    // More slashes mean deeper: "icons/hicolor" goes before "icons", because rmdir takes an empty
    // folder and the parent is not empty until its child has gone.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    QStringList kept;
    for (const QString& relative : folders) {
        const QString path = insidePath(root, relative);
        if (path.isEmpty() || QFileInfo(path).isSymLink()) continue;
        // A folder that is already gone also makes rmdir fail, but it is not reported as kept.
        if (!QDir().rmdir(path) && QFileInfo(path).isDir()) kept << relative;
    }
    return kept;
}

bool under(const QString& path, const QString& folder) {
    // Compares by name, after cleaning away "..". The added slash keeps "/d/icons2/x" from
    // counting as under "/d/icons"; an empty path is under nothing.
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

// "/", the home folder or a folder above it, by name or once resolved.
bool homeOrAbove(const QString& folder) {
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    // Both spellings are compared, so a symlink that leads to the home folder is caught as well.
    // The canonical path is empty for a folder that does not exist yet and is then passed over.
    for (const QString& dir : {QDir::cleanPath(folder), QFileInfo(folder).canonicalFilePath()}) {
        if (dir.isEmpty()) continue;
        // Needs its own test, since "/" with a slash added is "//", which no home path starts
        // with. For home "/home/u", "/home" is refused by the next test and "/home/u/app" is
        // accepted.
        if (dir == u"/") return true;
        for (const QString& h : {home, canonicalHome})
            if (!h.isEmpty() && (h == dir || h.startsWith(dir + u'/'))) return true;
    }
    return false;
}

// An earlier install of this program: its setup log, naming this program.
bool holdsEarlierInstall(const QString& folder) {
    const QFileInfo log(folder + u'/' + kLogName);
    if (log.isSymLink() || !log.isFile()) return false;
    QFile file(log.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Must stay in step with the first line that install writes. Trimming drops the line end, so a
    // log with CR LF is recognised too; a long first line is cut at 4096 bytes.
    const QByteArray first = file.readLine(4096);
    return first.trimmed() == QByteArrayLiteral("Title: \"") + kTitle.toUtf8() + '"';
}

// Why the folder cannot take the program; empty when it can (it is new, empty, or an earlier
// install of it). A folder holding anything else would mix the user's files with the program's.
QString folderRefusal(const QString& folder) {
    const QFileInfo info(folder);
    // A dangling symlink does not exist for exists() but still occupies the name, so it goes on to
    // be refused as no folder.
    if (!info.exists() && !info.isSymLink()) return {};
    if (!info.isDir()) return QStringLiteral("%1 is not a folder").arg(folder);
    // Hidden and system entries count, so a folder with a single dot file is not empty.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (entries.isEmpty() || holdsEarlierInstall(folder)) return {};
    const QStringList shown = entries.mid(0, 3);
    return QStringLiteral("%1 already holds other files (%2%3) and no earlier install of %4: give an empty "
                          "or new folder")
        .arg(folder, shown.join(QStringLiteral(", ")),
             entries.size() > 3 ? QStringLiteral(", ...") : QString(), kTitle);
}

} // namespace

// Escapes in two layers, in the reverse of the order a reader undoes them: first the quoting of
// the Exec argument, with "%" doubled against field codes, then the string value. For "/a$b%" the
// result is "/a\\$b%%" inside quotes, and one backslash in the path ends up as four.
QString desktopExec(const QString& program) {
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    return desktopString(u'"' + quoted + u'"');
}

InstallResult install(const QString& from, const QString& folderIn, InstalledPrograms& programs,
                      const QByteArray& iconPng) {
    InstallResult result;
    // The absolute path goes into the record and the launcher, which are used later from other
    // working folders.
    const QString folder = QDir::cleanPath(QDir(folderIn).absolutePath());
    if (hasControl(folder)) {
        result.notes << QStringLiteral("the folder's name holds a control character");
        return result;
    }
    // The uninstaller never cleans such a folder, so the program would not go again.
    if (homeOrAbove(folder)) {
        result.notes
            << QStringLiteral("%1 is the home folder or above it: give a folder of its own").arg(folder);
        return result;
    }
    // This program is required; the others in kPrograms are skipped with a note when they were not
    // built.
    if (!QFileInfo::exists(from + QStringLiteral("/Tesquil_120"))) {
        result.notes << QStringLiteral("no Tesquil_120 in %1").arg(from);
        return result;
    }
    if (const QString refusal = folderRefusal(folder); !refusal.isEmpty()) {
        result.notes << refusal;
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.notes << QStringLiteral("cannot make %1").arg(folder);
        return result;
    }

    QStringList files;
    // Records a path after its copy succeeded, relative to the folder, in the form that insidePath
    // expects when uninstall reads it back.
    auto copy = [&](const QString& relative) {
        if (!copyOver(from + u'/' + relative, folder + u'/' + relative)) {
            result.notes << QStringLiteral("cannot copy %1").arg(relative);
            return false;
        }
        files << relative;
        return true;
    };
    for (const QString& program : kPrograms) {
        if (!QFileInfo::exists(from + u'/' + program)) {
            result.notes << QStringLiteral("%1 is not built: skipped").arg(program);
            continue;
        }
        if (!copy(program)) return result;
        // A signature travels with its program when there is one; a missing one is no error, a
        // failed copy is.
        const QString signature = program + QStringLiteral(".minisig");
        if (QFileInfo::exists(from + u'/' + signature) && !copy(signature)) return result;
    }
    for (const QString& sub : {QStringLiteral("Help"), QStringLiteral("Sounds")}) {
        QDir().mkpath(folder + u'/' + sub);
        // Takes the files directly in the folder, not those in subfolders; a source folder that is
        // missing gives an empty list.
        const QStringList names = QDir(from + u'/' + sub).entryList(QDir::Files, QDir::Name);
        for (const QString& name : names)
            if (!copy(sub + u'/' + name)) return result;
    }

    QByteArray log = QByteArrayLiteral("Title: \"") + kTitle.toUtf8() + QByteArrayLiteral("\"\n");
    for (const QString& file : files)
        log += (kFileLine + file).toUtf8() + '\n';
    if (!writeWhole(folder + u'/' + kLogName, log, kFilePerms)) {
        result.notes << QStringLiteral("cannot write the setup log");
        return result;
    }

    const QString kit = programs.kitUninstaller();
    QDir().mkpath(programs.kitFolder());
    // The kit's uninstaller lies outside the program folder and is not in the log, so uninstall
    // leaves it in place. A kit folder that could not be made shows up here as a failed copy.
    if (!copyOver(from + QStringLiteral("/ST6UNST"), kit)) {
        result.notes << QStringLiteral("cannot put ST6UNST into %1").arg(programs.kitFolder());
        return result;
    }

    const QString key = keyNameFor(programs, folder);
    const QString base = fileBase(key);
    const QString icon =
        programs.dataHome() + QStringLiteral("/icons/hicolor/256x256/apps/") + base + QStringLiteral(".png");
    const QString launcher =
        programs.dataHome() + QStringLiteral("/applications/") + base + QStringLiteral(".desktop");
    // This form of arg() fills all places in one pass, so a "%1" in a folder's name is not
    // replaced in turn. Exec needs both layers of escaping, Path and Icon just the string layer.
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Comment=Watches auctions and bids in their last seconds\n"
                                            "Exec=%2\n"
                                            "Path=%3\n"
                                            "Icon=%4\n"
                                            "Terminal=false\n"
                                            "Categories=Network;\n"
                                            // The window class the program's windows carry.
                                            "StartupWMClass=Tesquil_120\n")
                                 .arg(kTitle, desktopExec(folder + QStringLiteral("/Tesquil_120")),
                                      desktopString(folder), desktopString(icon))
                                 .toUtf8();

    // The folders made here for the launcher and the icon, with those an earlier install into
    // this folder made.
    QStringList created = programs.value(key, InstalledPrograms::kCreatedFolders)
                              .value_or(QString())
                              .split(u':', Qt::SkipEmptyParts);
    // Has to run before writeWhole makes these folders, as they would no longer be missing
    // afterwards and uninstall would leave them behind.
    for (const QString& path : {launcher, icon})
        for (const QString& folder : missingFolders(programs.dataHome(), path))
            if (!created.contains(folder)) created << folder;
    // Written before the icon and launcher, so that uninstall can find and remove them even when a
    // later step fails. The chain stops at the first value that cannot be stored.
    const bool recorded = programs.setValue(key, InstalledPrograms::kDisplayName, kTitle) &&
                          programs.setValue(key, InstalledPrograms::kCreatedFolders, created.join(u':')) &&
                          programs.setValue(key, InstalledPrograms::kProgRegKey, kSettingsApp) &&
                          programs.setValue(key, InstalledPrograms::kInstallLocation, folder) &&
                          programs.setValue(key, InstalledPrograms::kLauncher, launcher) &&
                          programs.setValue(key, InstalledPrograms::kIcon, icon);
    if (!recorded) {
        result.notes << QStringLiteral("cannot write the record in %1").arg(programs.listFile());
        return result;
    }
    if (!writeWhole(programs.cacheEntry(key), folder.toUtf8() + '\n', kFilePerms)) {
        result.notes << QStringLiteral("cannot write the cache entry");
        return result;
    }
    // The icon comes first, so the launcher appears when the icon it names is in place.
    if (!writeWhole(icon, iconPng, kFilePerms) || !writeWhole(launcher, entry, kFilePerms)) {
        result.notes << QStringLiteral("cannot write the launcher or its icon");
        return result;
    }
    result.ok = true;
    result.keyName = key;
    return result;
}

// Returns 2 for wrong usage, 3 for a folder it will not touch, 4 for an unreadable log and 5 when
// the record stays. Files are deleted after the checks for 2 to 4 have passed. The -f and -q
// switches are accepted without effect here.
int uninstall(const QStringList& args, InstalledPrograms& programs, QString* error) {
    auto fail = [&](int code, const QString& why) {
        if (error) *error = why;
        return code;
    };
    const qsizetype n = args.indexOf(QStringLiteral("-n"));
    if (n < 0 || n + 1 >= args.size()) return fail(2, QStringLiteral("usage: ST6UNST -n LOGPATH [-f] [-q]"));
    const QFileInfo logInfo(args[n + 1]);
    const QString folder = QFileInfo(logInfo.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return fail(3, QStringLiteral("no folder for %1").arg(args[n + 1]));
    // Whatever a record says, the user's own folders are never the program's.
    if (homeOrAbove(folder)) return fail(3, QStringLiteral("%1 is the home folder or above it").arg(folder));

    QString key;
    // folder is not empty here, so a record without a location, whose canonical path is empty,
    // cannot match.
    for (const QString& name : programs.keyNames())
        if (QFileInfo(programs.value(name, InstalledPrograms::kInstallLocation).value_or(QString()))
                .canonicalFilePath() == folder) {
            key = name;
            break;
        }
    if (key.isEmpty()) return fail(3, QStringLiteral("%1 is not an installed program's folder").arg(folder));

    QFile log(logInfo.absoluteFilePath());
    if (!log.open(QIODevice::ReadOnly)) return fail(4, QStringLiteral("cannot read %1").arg(log.fileName()));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (!line.startsWith(kFileLine)) continue;
        // Lines without the prefix, such as the title, were passed over above. A path that
        // insidePath refuses is skipped and the rest of the log is still worked through.
        const QString path = insidePath(folder, line.mid(kFileLine.size()));
        if (!path.isEmpty()) removeFileItself(path);
    }

    const QString launcher = programs.value(key, InstalledPrograms::kLauncher).value_or(QString());
    // The record's path is deleted when it lies in the folder where install puts launchers; a
    // missing value is an empty path and fails the test.
    if (under(launcher, programs.dataHome() + QStringLiteral("/applications"))) removeFileItself(launcher);
    const QString icon = programs.value(key, InstalledPrograms::kIcon).value_or(QString());
    if (under(icon, programs.dataHome() + QStringLiteral("/icons"))) removeFileItself(icon);
    // A folder another install's launcher or icon still holds is that install's to remove.
    const QStringList kept = removeEmptyFolders(
        programs.dataHome(), programs.value(key, InstalledPrograms::kCreatedFolders).value_or(QString()));
    for (const QString& other : programs.keyNames()) {
        if (other == key || kept.isEmpty() ||
            programs.value(other, InstalledPrograms::kDisplayName).value_or(QString()) != kTitle)
            continue;
        QStringList theirs = programs.value(other, InstalledPrograms::kCreatedFolders)
                                 .value_or(QString())
                                 .split(u':', Qt::SkipEmptyParts);
        // If the first install made "applications" and a second one's launcher is still in it, the
        // folder moves to the second record, and uninstalling that one removes it.
        for (const QString& folder : kept)
            if (!theirs.contains(folder)) theirs << folder;
        programs.setValue(other, InstalledPrograms::kCreatedFolders, theirs.join(u':'));
    }

    // Comes last, because the steps above read the record and a run that stops earlier must find
    // it again.
    if (!programs.removeProgram(key)) return fail(5, QStringLiteral("cannot remove the record %1").arg(key));
    return 0;
}

} // namespace SetupKit
