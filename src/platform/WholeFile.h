#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace WholeFile {

enum class Sync {
    // The data reaches the disk (the file synced before the rename, its folder after it): files
    // the user would lose.
    Durable,
    // No sync: caches the program can lose without harm (page copies); still whole or not at all.
    Cache,
};

// Who may read the file: Shared keeps the usual mode (the old file's, else the umask's),
// Private makes it the owner's alone (0600), from its first byte.
enum Access { Shared, Private };

// Replaces the file by the bytes, whole or not at all: a temporary file beside it, written,
// synced when asked, renamed over the old one. On failure the old file stays and error (when
// given) says why.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr, Sync sync = Sync::Durable,
           Access access = Shared);
inline bool write(const QString& path, const QByteArray& bytes, QString* error, Access access) {
    return write(path, bytes, error, Sync::Durable, access);
}

// A text for the user of why a write of the file failed, from write's error: a folder in the
// file's place, a missing or unwritable folder, else the system's own words.
QString failureReason(const QString& path, const QString& error);

// When this process started, UTC milliseconds; 0 when the system does not say.
qint64 processStartUtcMs();

// The name of the file a write's temporary is for ("x.dat" for "x.dat.tmp3kq"); empty when the
// name is no such temporary.
QString temporaryFor(const QString& name);

// Removes the temporary files that writes interrupted by an earlier process left in the folder:
// those of the files named (each name, then write's ".tmp" and its random word), modified before
// olderThanUtcMs, plain files owned by this user. A folder may be the user's own, so nothing
// else goes whatever its name. Returns how many were removed.
int removeStaleTemporaries(const QString& folder, const QStringList& fileNames,
                           qint64 olderThanUtcMs = processStartUtcMs());
// The same for the files whose names the test accepts.
int removeStaleTemporaries(const QString& folder, const std::function<bool(const QString&)>& isOwnName,
                           qint64 olderThanUtcMs = processStartUtcMs());

// A test's stand-in for fsync, called with the descriptor and the path of each file or folder
// synced; nullptr restores fsync.
using Syncer = int (*)(int fd, const QByteArray& path);
void setSyncer(Syncer syncer);

} // namespace WholeFile
