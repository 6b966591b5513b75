#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The whole program's folders, fresh: program, settings, runtime and data folders in a temporary
// folder, and no session bus, so the desktop's real keyring is never written (the key file serves).
struct FreshFolders {
    explicit FreshFolders(const char* programSub = "program") {
        qputenv("TQ_PROGRAM_DIR", QFile::encodeName(dir.filePath(QStringLiteral("program"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QFile::encodeName(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"))));
        for (const char* sub : {programSub, "config", "run", "data"})
            QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    }
    QString filePath(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};
