/*
 * Pure helpers around a save dialog: one turns a proposed name into a starting path, the other
 * reads an extension out of a filter.
 */
#include "platform/FileChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace FileChoice {

QString startPath(const QString& lastFolder, const QString& suggested) {
    if (QFileInfo(suggested).isAbsolute()) return suggested;
    QString folder = lastFolder;
    // A remembered folder may have been deleted since, so it is checked again.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return suggested.isEmpty() ? folder : QDir(folder).filePath(suggested);
}

QString typeExtension(const QString& typeFilter) {
    // The type's first pattern: "*.txt" in "Text File (*.txt *.text)" or alone.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)(?=[\\s);]|$)"));
    // Without a match the capture is empty: "*.tar.gz" gives nothing, as a dot follows "tar".
    return pattern.match(typeFilter).captured(1);
}

} // namespace FileChoice
