/*
 * Manages the desktop entry that starts the program at login. install() builds the entry text and
 * writes it through WholeFile, exists() and remove() work on the same entryPath(), and
 * execArguments() takes an Exec value apart again. The quoting in execArgument() and the parsing
 * in execArguments() are inverse to each other and must be changed together.
 */
#include "platform/Autostart.h"

#include "platform/InstalledPrograms.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Quotes an Exec argument as the desktop entry rules ask: in double quotes, with ", `, $ and
// \ escaped; "%" doubled since it starts a field code.
QString execArgument(const QString& path) {
    // Two layers of escaping, in this order: "a$b" first becomes "a\$b", then "a\\$b". A single
    // backslash in the path ends up as four.
    QString out;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += QLatin1Char('\\');
        if (c == u'%') out += QLatin1Char('%');
        out += c;
    }
    // The value itself is a string: its backslashes are escaped once more.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The icon the install gave the program of this folder; else the program's name, which the
// desktop looks up in its icon theme.
QString iconFor(const QString& programDir) {
    const InstalledPrograms programs = InstalledPrograms::fromEnvironment();
    const QString folder = QFileInfo(programDir).canonicalFilePath();
    // A folder that does not exist has an empty canonical path. Without this check it would match
    // any installed entry whose location is missing too.
    if (!folder.isEmpty())
        for (const InstalledPrograms::Entry& program : programs.entries()) {
            const QString at = program.value(InstalledPrograms::kInstallLocation).value_or(QString());
            const QString icon = program.value(InstalledPrograms::kIcon).value_or(QString());
            // Canonical paths are compared, so a symbolic link to the install folder still
            // matches. An entry whose icon file is gone is passed over.
            if (QFileInfo(at).canonicalFilePath() == folder && QFileInfo::exists(icon)) return icon;
        }
    return QStringLiteral("Tesquil_120");
}

} // namespace

namespace Autostart {

QString entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/TessalyQuillon.desktop");
}

bool exists() {
    return QFileInfo::exists(entryPath());
}

bool install(const QString& program, const QString& programDir, QString* error) {
    const QString path = entryPath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error) *error = QStringLiteral("Cannot create the folder %1").arg(dir);
        return false;
    }
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Tessaly Quillon II\n");
    // env sets the variable and then runs the program. The whole assignment is quoted as one
    // argument, so a folder with spaces stays in one piece.
    text += QStringLiteral("Exec=env ") + execArgument(QStringLiteral("TQ_PROGRAM_DIR=") + programDir) +
            QLatin1Char(' ') + execArgument(program) + QLatin1Char('\n');
    QString icon = iconFor(programDir);
    // Icon is a plain string value: its backslashes are doubled, but it takes no argument quoting.
    icon.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text += QStringLiteral("Icon=") + icon + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    const QByteArray bytes = text.toUtf8();
    return WholeFile::write(path, bytes, error);
}

QStringList execArguments(const QString& exec) {
    // The value's own escapes first, then the quoting of the arguments.
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == u'\\' && i + 1 < exec.size()) {
            const QChar c = exec[++i];
            // Any other escaped character stands for itself, so "\\" gives one backslash. A lone
            // backslash at the very end is kept by the else branch.
            value += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
        } else {
            value += exec[i];
        }
    }
    QStringList out;
    QString arg;
    // any records that an argument has begun, even an empty one: "" in quotes yields an empty
    // argument, while several spaces in a row yield none.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < value.size()) {
                arg += value[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                arg += c;
            }
        } else if (c == u'"') {
            // A quote may open in the middle of a word: a"b c" becomes the single argument "ab c".
            quoted = any = true;
        } else if (c == u' ') {
            if (any) out << arg;
            arg.clear();
            any = false;
        } else {
            arg += c;
            any = true;
        }
    }
    // The last argument has no space after it. One whose closing quote is missing is still
    // returned.
    if (any) out << arg;
    // "%%" is a percent sign.
    for (QString& a : out)
        a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return out;
}

bool remove(QString* error) {
    QFile file(entryPath());
    // Checked first, because QFile::remove() would report a missing file as a failure.
    if (!file.exists()) return true;
    if (file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

} // namespace Autostart
