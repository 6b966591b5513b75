#include "platform/WholeFile.h"

#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {

bool write(const QString& path, const QByteArray& bytes, QString* error, Access access) {
    // Qt 6.4's QSaveFile commits a short file after a failed write or flush, so the bytes go
    // out unbuffered, the count is checked and the data synced before the rename.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok && access == Private && ::fchmod(file.handle(), 0600) != 0) {
        ok = false;
        file.cancelWriting();
    }
    if (ok && (file.write(bytes) != bytes.size() || ::fsync(file.handle()) != 0)) {
        ok = false;
        file.cancelWriting();
    }
    if (!ok && error) *error = file.errorString();
    // After cancelWriting, commit only removes the temporary file.
    if (file.isOpen() && !file.commit() && ok) {
        ok = false;
        if (error) *error = file.errorString();
    }
    return ok;
}

} // namespace WholeFile
