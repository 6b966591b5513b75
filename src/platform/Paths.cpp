/*
 * Settles on one cleaned program folder at construction, from which the header's accessors build
 * their paths; fromEnvironment() returns the first candidate that fits.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

Paths::Paths(const QString& programDir)
    : programDir_(QDir::cleanPath(QDir::fromNativeSeparators(programDir))) {}

Paths Paths::fromEnvironment() {
    const QString env = qEnvironmentVariable("TQ_PROGRAM_DIR");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return Paths(env);
    }
    // applicationDirPath() needs a living QCoreApplication, so without one the choice falls
    // through to the data folder.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo(exeDir).isWritable()) return Paths(exeDir);
    }
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = data + QStringLiteral("/Tessaly Quillon II");
    QDir().mkpath(dir);
    return Paths(dir);
}
