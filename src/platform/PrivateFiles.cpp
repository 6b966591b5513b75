#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

bool PrivateFiles::ensureFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    if (info.exists()) return false;
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) return false;
    // Created with its mode at once, so there is no moment at which others may look in.
    QDir(parent).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(folder).isDir();
}

bool PrivateFiles::makePrivate(QFileDevice& file) {
    return file.handle() >= 0 && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
}
