#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace {
// Changes the mode of a folder or plain file (links not followed) to `mode` when it has group
// or other bits; the change, if one was made.
void narrow(const QString& path, bool folder, QList<PrivateFiles::Correction>& out) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0) return;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return;
    const unsigned from = unsigned(st.st_mode & 07777);
    if ((from & 077) == 0) return;
    const unsigned to = folder ? 0700u : from & 0700u;
    if (::chmod(name.constData(), mode_t(to)) == 0) out.append({path, from, to});
}
} // namespace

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

QList<PrivateFiles::Correction> PrivateFiles::tighten(const QString& folder, bool files) {
    QList<Correction> out;
    narrow(folder, true, out);
    if (!files) return out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        narrow(folder + u'/' + name, false, out);
    return out;
}
